/*
 * Finds the user's folders, module paths, environment variables and string resources through the
 * Windows API, and converts text to and from the ANSI code page. Lengths are not known beforehand,
 * so the code either enlarges its buffer and asks again or measures first and then converts. A
 * path that is not found comes back empty, a missing variable or string as std::nullopt.
 */
#include "platform/os/environment.h"

#include <windows.h>
// needs the types of windows.h
#include <knownfolders.h>
#include <shlobj.h>

#include <string>

#include "wide.h"

namespace platform::os {
namespace {

using win32::Narrow;
using win32::Widen;

std::filesystem::path KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::filesystem::path folder;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) folder = path;
  // The string is the caller's to free whether or not the call succeeded, and CoTaskMemFree
  // accepts null.
  CoTaskMemFree(path);
  return folder;
}

// GetModuleFileNameW of a module (null: the program), however long its path.
std::filesystem::path FileOfModule(HMODULE module) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    // When the buffer is too small the path is cut and n equals the buffer's size, so only a
    // smaller n means a whole path. The size doubles from 260 up to 33280 before the search gives
    // up.
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

}  // namespace

std::optional<std::string> GetEnv(const char* name) {
  const std::wstring wideName = Widen(name);
  std::wstring value(256, L'\0');
  for (;;) {
    const DWORD n = GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) return std::nullopt;  // unset or empty
    if (n < value.size()) {
      value.resize(n);
      return Narrow(value);
    }
    // Here n counts the terminating NUL too: a value of 300 characters gives 301, and the next
    // call returns 300, which fits. The loop also covers a value that grows between two calls.
    value.resize(n);
  }
}

std::filesystem::path HomeFolder() {
  return KnownFolder(FOLDERID_Profile);
}

// %APPDATA%: settings roam with the user.
std::filesystem::path UserConfigFolder() {
  return KnownFolder(FOLDERID_RoamingAppData);
}

std::filesystem::path UserDataFolder() {
  return KnownFolder(FOLDERID_LocalAppData);
}

std::filesystem::path ModulePath(const void* address) {
  HMODULE module = nullptr;
  // The address may be that of code or data inside the module. The reference count stays as it
  // was, so the handle must not be freed.
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(address), &module)) {
    return {};
  }
  return FileOfModule(module);
}

std::filesystem::path ExecutablePath() {
  return FileOfModule(nullptr);
}

std::optional<std::u16string> ModuleString(const void* address, unsigned id) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(address), &module)) {
    return std::nullopt;
  }
  // With no buffer, LoadStringW hands out the resource's own text and its length.
  const wchar_t* text = nullptr;
  const int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
  if (length <= 0 || text == nullptr) return std::nullopt;
  // The resource text need not end with a NUL, so the length bounds the copy.
  return std::u16string(text, text + length);
}

// The system's ANSI code page (1252 on the systems the component serves).
std::u16string AnsiToUtf16(std::string_view text) {
  if (text.empty()) return {};
  // This call only measures. As the length is passed in, no terminating NUL is counted or written.
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return win32::ToU16(wide);
}

std::string Utf16ToAnsi(std::u16string_view text) {
  if (text.empty()) return {};
  const std::wstring wide(text.begin(), text.end());
  const int n =
      WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, "?", nullptr);
  std::string ansi(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), ansi.data(), n, "?", nullptr);
  return ansi;
}

}  // namespace platform::os
