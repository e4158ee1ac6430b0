#include <gtest/gtest.h>

#include "support/text.h"
#include "tests/gbk_literal.h"

namespace {

struct ConversionCase {
  const char* name;
  std::string utf8;
  std::string gbk;       // expected bytes
  std::u16string utf16;  // expected code units
};

// The same table runs on both builds: Windows code page 936 and iconv's CP936 agree.
const ConversionCase kCases[] = {
    {"ascii", "abc", "abc", u"abc"},
    {"empty", "", "", u""},
    {"chinese", "中文", "\xD6\xD0\xCE\xC4", u"\u4E2D\u6587"},
    {"full-width space and digit", "　１", "\xA1\xA1\xA3\xB1", u"\u3000\uFF11"},
    {"full-width percent", "％", "\xA3\xA5", u"\uFF05"},
    {"box drawing of the count row", "─", "\xA9\xA4", u"\u2500"},
    {"arrow", "↓", "\xA1\xFD", u"\u2193"},
    {"mixed", "Quelmar首页", "Quelmar\xCA\xD7\xD2\xB3", u"Quelmar\u9996\u9875"},
    {"rare GBK-only character", "镕", "\xE9\x46", u"\u9555"},
};

TEST(TextConversion, RoundTripsThroughEveryForm) {
  for (const ConversionCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk);
    EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8);
    EXPECT_EQ(GbkToUtf16(c.gbk), c.utf16);
    EXPECT_EQ(Utf16ToGbk(c.utf16), c.gbk);
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
  }
}

TEST(TextConversion, WideBufferCarriesItsTerminatorUnlessDropped) {
  const Text text = G("中a");
  EXPECT_EQ(TextToWide(text), std::string("\x2D\x4E\x61\x00\x00\x00", 6));
  EXPECT_EQ(TextToWide(text, true), std::string("\x2D\x4E\x61\x00", 4));
  EXPECT_EQ(TextToWide(""), "");
  // A NUL inside the text ends it, as for any C string.
  EXPECT_EQ(TextToWide(std::string("a\0b", 3), true), std::string("a\0", 2));
}

TEST(TextConversion, WideToTextStopsAtTheFirstNul) {
  EXPECT_EQ(WideToText(std::string("\x2D\x4E\x00\x00\x61\x00", 6)), G("中"));
  EXPECT_EQ(WideToText(""), "");
  EXPECT_EQ(WideToText(std::string("\x61", 1)), "");  // half a unit is no unit
}

TEST(TextConversion, WhatGbkCannotHoldBecomesAQuestionMark) {
  EXPECT_EQ(Utf8ToGbk("a\xF0\x9F\x98\x80z"), "a??z");  // an emoji: one mark per UTF-16 unit
  EXPECT_EQ(Utf8ToGbk("x\xE2\x82"), "x?");            // truncated UTF-8
  EXPECT_EQ(Utf8ToGbk(std::string("ab\0cd", 5)), "ab");
}

TEST(TextConversion, BrokenGbkNeverCrashesAndKeepsTheRest) {
  // A lone lead byte at the end, then a lead byte followed by an invalid trail.
  std::u16string lone = GbkToUtf16("a\xD6");
  ASSERT_FALSE(lone.empty());
  EXPECT_EQ(lone[0], u'a');
  std::u16string bad = GbkToUtf16("\xD6\x7F" "b");
  ASSERT_FALSE(bad.empty());
  EXPECT_EQ(bad.back(), u'b');
}

}  // namespace
