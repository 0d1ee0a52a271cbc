// UTF-8 (paths and settings on this platform, the registry file) to and from UTF-16 (BSTRs and
// everything else that crosses the binary interface).
#pragma once

#include <string>
#include <string_view>

namespace platform::text {

// Malformed sequences and unpaired surrogates become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace platform::text
