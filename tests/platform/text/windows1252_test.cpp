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

// The five positions Windows-1252 leaves unassigned stand for the C1 controls of the same value,
// both ways, so that no two names decode alike.
TEST(Windows1252, UnassignedBytesRoundTripAsTheirC1Controls) {
  const std::string bytes = "\x81\x8d\x8f\x90\x9d";
  const std::u16string controls = u"\u0081\u008d\u008f\u0090\u009d";
  EXPECT_EQ(Cp1252ToUtf16(bytes), controls);
  EXPECT_EQ(Utf16ToCp1252(controls), bytes);
  EXPECT_EQ(Cp1252ToUtf8(bytes), "\xc2\x81\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9d");
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(bytes)), bytes);
}

TEST(Windows1252, WhatItCannotHoldBecomesAQuestionMark) {
  EXPECT_EQ(Utf16ToCp1252(u"a\u4e2db\U0001F600c"), "a?b?c");
  EXPECT_EQ(Utf8ToCp1252("x\xe4\xb8\xad"
                         "y"),
            "x?y");
}

}  // namespace
}  // namespace platform::text
