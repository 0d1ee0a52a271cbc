/*
 * Converts text between Windows-1252 and UTF-16 or UTF-8 one character at a time, with a code
 * point as the middle step. Decoding cannot fail, because each byte has a code point; encoding
 * turns whatever the code page lacks into '?'. Both directions read the same table, so a byte that
 * is decoded and encoded again comes back unchanged.
 */
#include "platform/text/windows1252.h"

#include <array>

#include "code_points.h"

namespace platform::text {
namespace {

// 0x80..0x9F of Windows-1252; 0 marks the five unassigned positions, which map to the C1
// control of the same value (as the platform's converter does).
constexpr std::array<char16_t, 32> kHigh = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                            0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char16_t FromCp1252(unsigned char c) {
  if (c >= 0x80 && c <= 0x9F && kHigh[c - 0x80] != 0) return kHigh[c - 0x80];
  return c;
}

char ToCp1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  // The zero markers cannot match here, since U+0000 has already returned above.
  for (size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == cp) return static_cast<char>(0x80 + i);
  }
  // U+0081 goes back to byte 0x81, but U+0080 becomes '?' because byte 0x80 stands for U+20AC.
  if (cp >= 0x80 && cp <= 0x9F && kHigh[cp - 0x80] == 0) return static_cast<char>(cp);
  return '?';
}

}  // namespace

std::u16string Cp1252ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (unsigned char c : text) out += FromCp1252(c);
  return out;
}

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  // A lower bound: byte 0x80 alone grows to three UTF-8 bytes.
  out.reserve(text.size());
  for (unsigned char c : text) detail::AppendUtf8(out, FromCp1252(c));
  return out;
}

std::string Utf16ToCp1252(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) out += ToCp1252(detail::NextUtf16(text, i));
  return out;
}

std::string Utf8ToCp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) out += ToCp1252(detail::NextUtf8(text, i));
  return out;
}

}  // namespace platform::text
