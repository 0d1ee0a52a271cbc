// UTF-8 (paths and settings on this platform, the registry file) to and from UTF-16 (BSTRs and
// everything else that crosses the binary interface).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::text {

// Malformed sequences and unpaired surrogates become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// UTF-8 only when every character converts unchanged: std::nullopt for an unpaired surrogate.
std::optional<std::string> Utf16ToUtf8Exact(std::u16string_view text);

// Each byte of a malformed sequence becomes the unpaired surrogate U+DC80..U+DCFF of its value,
// so bytes that are not UTF-8 stay recognisable across UTF-16 (Utf16ToUtf8Exact refuses them)
// instead of turning into U+FFFD like a real replacement character.
std::u16string Utf8ToUtf16KeepingInvalidBytes(std::string_view text);

}  // namespace platform::text
