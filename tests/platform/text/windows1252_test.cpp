#include "platform/text/windows1252.h"

#include <gtest/gtest.h>

namespace platform::text {
namespace {

TEST(Windows1252, MapsItsHighRange) {
  // € (0x80), é (0xE9), Ÿ (0x9F), ñ (0xF1), an unassigned position (0x81) kept as its C1 control.
  const std::string cp = "\x80\xe9\x9f\xf1\x81";
  EXPECT_EQ(Cp1252ToUtf8(cp), "\xe2\x82\xac\xc3\xa9\xc5\xb8\xc3\xb1\xc2\x81");
  EXPECT_EQ(Cp1252ToUtf16(cp), std::u16string(u"\u20ac\u00e9\u0178\u00f1\u0081"));
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(cp)), cp);
  EXPECT_EQ(Utf16ToCp1252(Cp1252ToUtf16(cp)), cp);
}

TEST(Windows1252, WhatItCannotHoldBecomesAQuestionMark) {
  EXPECT_EQ(Utf16ToCp1252(u"a\u4e2db\U0001F600c"), "a?b?c");
  EXPECT_EQ(Utf8ToCp1252("x\xe4\xb8\xad"
                         "y"),
            "x?y");
}

}  // namespace
}  // namespace platform::text
