// UTF-8 <-> UTF-16 for the layer's own use (registry text is UTF-8, interface text UTF-16).
#pragma once

#include <string>
#include <string_view>

namespace com::detail {

// Malformed sequences become U+FFFD.
std::u16string ToUtf16(std::string_view text);
std::string ToUtf8(std::u16string_view text);
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

}  // namespace com::detail
