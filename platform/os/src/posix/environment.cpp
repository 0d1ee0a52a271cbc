/*
 * Finds the user's folders, the program and its modules on a POSIX system from the environment,
 * the password database, the loader and /proc. The config and data folders come from an absolute
 * XDG variable, else from a path under HomeFolder; an empty path means not found.
 */
#include "platform/os/environment.h"

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/text/windows1252.h"

namespace platform::os {
namespace {

// An absolute folder named by the variable; relative ones are ignored, as the XDG rules say.
std::filesystem::path AbsoluteFolderFrom(const char* variable) {
  const auto value = GetEnv(variable);
  // front() is valid here because GetEnv returns nullopt for a variable that is set but empty.
  if (value && value->front() == '/') return *value;
  return {};
}

}  // namespace

std::optional<std::string> GetEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::filesystem::path HomeFolder() {
  if (auto home = GetEnv("HOME")) return *home;
  // A later password lookup may overwrite this entry; the returned path holds its own copy of
  // pw_dir.
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return {};
}

std::filesystem::path UserConfigFolder() {
  if (auto xdg = AbsoluteFolderFrom("XDG_CONFIG_HOME"); !xdg.empty()) return xdg;
  const auto home = HomeFolder();
  // Appending to an empty home would give a relative ".config" in the current folder.
  return home.empty() ? home : home / ".config";
}

std::filesystem::path UserDataFolder() {
  if (auto xdg = AbsoluteFolderFrom("XDG_DATA_HOME"); !xdg.empty()) return xdg;
  const auto home = HomeFolder();
  return home.empty() ? home : home / ".local/share";
}

std::filesystem::path ModulePath(const void* address) {
  Dl_info info{};
  if (::dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname) return {};
  std::error_code ec;
  // The loader may record a relative name, which is resolved against the current folder at the
  // time of this call.
  auto path = std::filesystem::absolute(info.dli_fname, ec);
  if (ec) return {};
  return path.lexically_normal();
}

std::filesystem::path ExecutablePath() {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return self;
}

std::optional<std::u16string> ModuleString(const void*, unsigned) {
  return std::nullopt;
}

std::u16string AnsiToUtf16(std::string_view text) {
  return text::Cp1252ToUtf16(text);
}

std::string Utf16ToAnsi(std::u16string_view text) {
  return text::Utf16ToCp1252(text);
}

}  // namespace platform::os
