// UTF-8 and the Windows API's UTF-16 (wchar_t) text.
#pragma once

#include <string>
#include <string_view>

namespace platform::os::win32 {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

inline std::u16string ToU16(std::wstring_view wide) {
  return {wide.begin(), wide.end()};
}

}  // namespace platform::os::win32
