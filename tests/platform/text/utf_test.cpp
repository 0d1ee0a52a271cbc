/*
 * Checks three ways to treat malformed text when converting between UTF-8 and UTF-16: replace it
 * with U+FFFD, refuse the whole conversion, or keep each bad byte in a recoverable form.
 */
#include "platform/text/utf.h"

#include <gtest/gtest.h>

namespace platform::text {
namespace {

TEST(Utf, Utf8AndUtf16RoundTripAndRepairMalformedInput) {
  const std::u16string text = u"Factura ñ \u20ac \U0001F600";
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
  // The literal is split because "\xffb" would be read as one hex escape.
  EXPECT_EQ(Utf8ToUtf16("a\xff"
                        "b\xc3"),
            u"a\ufffdb\ufffd");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t{0xD800})), "\xef\xbf\xbd");
}

TEST(Utf, ExactConversionRefusesWhatItWouldHaveToReplace) {
  EXPECT_EQ(Utf16ToUtf8Exact(u"a\u00f1\ufffd\U0001F600"), "a\xc3\xb1\xef\xbf\xbd\xf0\x9f\x98\x80");
  EXPECT_EQ(Utf16ToUtf8Exact(u""), "");
  // A high surrogate alone, a low one alone, and a high one followed by a letter.
  for (const std::u16string& bad : {std::u16string(1, char16_t{0xD800}), std::u16string(1, char16_t{0xDC00}),
                                    std::u16string(u"a") + char16_t{0xDBFF} + u"b"}) {
    EXPECT_FALSE(Utf16ToUtf8Exact(bad));
  }
}

TEST(Utf, InvalidBytesStayMarkedAsUnpairedSurrogates) {
  // A bad byte becomes 0xDC00 plus its value: E9 gives DCE9.
  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"caf\xc3\xa9", u"caf\u00e9"},   {"caf\xe9.pdf", u"caf\xdce9.pdf"},
      {"\xc0\x80", u"\xdcc0\xdc80"},    // overlong: each byte kept
      {"\xe2\x82x", u"\xdce2\xdc82x"},  // truncated
      {"\xef\xbf\xbd", u"\ufffd"},      // a real replacement character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToUtf16KeepingInvalidBytes(c.utf8), c.utf16) << c.utf8;
  }
}

}  // namespace
}  // namespace platform::text
