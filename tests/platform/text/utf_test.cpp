#include "platform/text/utf.h"

#include <gtest/gtest.h>

namespace platform::text {
namespace {

TEST(Utf, Utf8AndUtf16RoundTripAndRepairMalformedInput) {
  const std::u16string text = u"Factura ñ \u20ac \U0001F600";
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
  EXPECT_EQ(Utf8ToUtf16("a\xff"
                        "b\xc3"),
            u"a\ufffdb\ufffd");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t{0xD800})), "\xef\xbf\xbd");
}

}  // namespace
}  // namespace platform::text
