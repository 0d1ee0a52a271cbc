// What the component learns from its surroundings: environment variables, the user's folders,
// where its own module and program live, and the system's single-byte code page.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::os {

// The variable's value (UTF-8); std::nullopt when it is unset or empty.
std::optional<std::string> GetEnv(const char* name);

// $HOME, else the account's home folder; empty when neither is known.
std::filesystem::path HomeFolder();
// Where per-user settings live: $XDG_CONFIG_HOME when it is an absolute path, else
// HomeFolder()/.config; empty when there is no home folder.
std::filesystem::path UserConfigFolder();
// Where per-user data lives: $XDG_DATA_HOME when it is an absolute path, else
// HomeFolder()/.local/share; empty when there is no home folder.
std::filesystem::path UserDataFolder();

// The full path of the loaded module (shared library or program) that holds `address`; empty
// when it cannot be told.
std::filesystem::path ModulePath(const void* address);
// The running program's own file; empty when it cannot be told.
std::filesystem::path ExecutablePath();

// String resource `id` of the loaded module that holds `address` (UTF-16); std::nullopt when the
// module has none. Only Windows modules carry string resources: elsewhere there are none.
std::optional<std::u16string> ModuleString(const void* address, unsigned id);

// The system's single-byte ("ANSI") code page, in which container names and the service's text
// are stored: Windows-1252 here, as on the systems that write those files; on Windows the
// system's own ANSI code page.
std::u16string AnsiToUtf16(std::string_view text);
// Characters the code page cannot hold become '?'.
std::string Utf16ToAnsi(std::u16string_view text);

}  // namespace platform::os
