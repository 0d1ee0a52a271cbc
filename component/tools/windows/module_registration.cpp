// Registration on Windows, as regsvr32 does it: the module's entry point writes the registry.
#include "module_registration.h"

#include <windows.h>

namespace kaldoven::tools {

const char kRegistryHelp[] = "the registry, as regsvr32 does";

int32_t CallModuleRegistration(const std::filesystem::path& module, bool unregister) {
  using EntryPoint = HRESULT(STDAPICALLTYPE*)();
  // The flag makes the module's own folder part of the search for the libraries it depends on; it
  // requires an absolute path, which RunRegister supplies.
  const HMODULE handle = LoadLibraryExW(module.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!handle) return HRESULT_FROM_WIN32(GetLastError());
  const char* name = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  const auto call = reinterpret_cast<EntryPoint>(reinterpret_cast<void (*)()>(GetProcAddress(handle, name)));
  // A missing entry point becomes a negative HRESULT. The error is read before FreeLibrary, which
  // could overwrite it.
  const HRESULT hr = call ? call() : HRESULT_FROM_WIN32(GetLastError());
  FreeLibrary(handle);
  return hr;
}

std::u16string RegistryName() {
  return u"the registry";
}

}  // namespace kaldoven::tools
