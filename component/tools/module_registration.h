// How this platform has a server module register or unregister itself, for `kaldoven register`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace kaldoven::tools {

// Loads the module and calls its DllRegisterServer or DllUnregisterServer; the HRESULT (negative
// for a failure, one of the loader's when the module cannot be loaded).
int32_t CallModuleRegistration(const std::filesystem::path& module, bool unregister);

// Where the entries go, for the command's help (lines of text) and its report (UTF-16).
extern const char kRegistryHelp[];
std::u16string RegistryName();

}  // namespace kaldoven::tools
