/*
 * Converts between UTF-8 and wchar_t text through an intermediate char16_t string, copied across
 * unit by unit.
 */
#include "wide.h"

#include "platform/text/utf.h"

namespace platform::os::win32 {

std::wstring Widen(std::string_view utf8) {
  const std::u16string text = text::Utf8ToUtf16(utf8);
  return {text.begin(), text.end()};
}

std::string Narrow(std::wstring_view wide) {
  return text::Utf16ToUtf8(ToU16(wide));
}

}  // namespace platform::os::win32
