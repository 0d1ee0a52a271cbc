/*
 * Converts text between UTF-8 and UTF-16 one code point at a time: a Next function decodes at an
 * index and moves it on, an Append function encodes the result, and the converters at the end loop
 * over such pairs. The Next functions read s[i] before any bounds check, so i must be below the
 * size on entry. Bad input surfaces as U+FFFD, so the two stricter converters look back at the
 * source to tell a real U+FFFD from a failure.
 */
#include "platform/text/utf.h"

#include "code_points.h"

namespace platform::text {
namespace detail {

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

char32_t NextUtf8(std::string_view s, size_t& i) {
  const auto c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80) return c;
  int extra = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((c & 0xE0) == 0xC0) {
    extra = 1, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3, cp = c & 0x07, min = 0x10000;
  } else {
    return kReplacement;
  }
  for (int k = 0; k < extra; ++k) {
    // A byte that is no continuation stays unread, so E2 41 gives U+FFFD and then 'A'.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return kReplacement;
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  // min rejects overlong forms: C0 80 decodes to 0, below 0x80.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  return cp;
}

char32_t NextUtf16(std::u16string_view s, size_t& i) {
  const char16_t c = s[i++];
  if (c >= 0xD800 && c <= 0xDBFF && i < s.size() && s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
    // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (s[i++] - 0xDC00);
  }
  if (c >= 0xD800 && c <= 0xDFFF) return kReplacement;
  return c;
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

}  // namespace detail

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // UTF-16 never needs more units than the UTF-8 had bytes, so this room is enough.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) detail::AppendUtf16(out, detail::NextUtf8(text, i));
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) detail::AppendUtf8(out, detail::NextUtf16(text, i));
  return out;
}

std::optional<std::string> Utf16ToUtf8Exact(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    // Looked up before NextUtf16 moves i; a U+FFFD already in the text is valid and passes.
    const bool replacement = text[i] == detail::kReplacement;
    const char32_t cp = detail::NextUtf16(text, i);
    if (cp == detail::kReplacement && !replacement) return std::nullopt;
    detail::AppendUtf8(out, cp);
  }
  return out;
}

std::u16string Utf8ToUtf16KeepingInvalidBytes(std::string_view text) {
  static constexpr std::string_view kEncodedReplacement = "\xEF\xBF\xBD";
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    const char32_t cp = detail::NextUtf8(text, i);
    if (cp == detail::kReplacement && text.substr(start, i - start) != kEncodedReplacement) {
      // Each byte here is 0x80 or above, as an ASCII byte either decodes alone or is left unread.
      // The units are all low surrogates, and AppendUtf16 writes a high one only with its partner,
      // so they never form a pair by accident.
      for (size_t k = start; k < i; ++k)
        out += static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(text[k]));
    } else {
      detail::AppendUtf16(out, cp);
    }
  }
  return out;
}

}  // namespace platform::text
