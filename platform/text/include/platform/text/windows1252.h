// Windows-1252, the single-byte code page of container file names and of the verification
// service's text, to and from UTF-8 and UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace platform::text {

std::u16string Cp1252ToUtf16(std::string_view text);
std::string Cp1252ToUtf8(std::string_view text);
// Characters that Windows-1252 cannot hold become '?'.
std::string Utf16ToCp1252(std::u16string_view text);
std::string Utf8ToCp1252(std::string_view text);

}  // namespace platform::text
