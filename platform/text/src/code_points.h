// Code-point steps shared by the UTF-8, UTF-16 and Windows-1252 converters.
#pragma once

#include <string>
#include <string_view>

namespace platform::text::detail {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `i`, advancing it. A malformed sequence gives U+FFFD and leaves `i`
// after the bytes examined (a truncated sequence is replaced once, the byte that broke it kept).
char32_t NextUtf8(std::string_view s, size_t& i);
// An unpaired surrogate gives U+FFFD.
char32_t NextUtf16(std::u16string_view s, size_t& i);

void AppendUtf8(std::string& out, char32_t cp);
void AppendUtf16(std::u16string& out, char32_t cp);

}  // namespace platform::text::detail
