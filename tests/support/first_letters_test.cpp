// The first-letter form and the pinyin table it reads.
#include "support/first_letters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pinyin_table.h"

namespace {

Text G(const char* utf8) { return Utf8ToGbk(utf8); }

// A plain Hanyu Pinyin syllable: an optional initial and a final, lower case, no tone.
bool IsSyllable(const Text& reading) {
  static const char* const kInitials[] = {"zh", "ch", "sh", "b", "p", "m", "f", "d", "t", "n", "l",
                                          "g",  "k",  "h",  "j", "q", "x", "r", "z", "c", "s", "y",
                                          "w",  ""};
  static const char* const kFinals[] = {
      "ang", "eng", "an",  "ai",  "ao",  "ou",  "er",  "en", "ei", "a",  "o",
      "e",   "uang", "iang", "iong", "ing", "ong", "uai", "uan", "iao", "ian", "ui",
      "iu",  "ie",  "ue",  "in",  "un",  "ia",  "ua",  "uo", "i",  "u"};
  for (const char* initial : kInitials) {
    if (reading.rfind(initial, 0) != 0) continue;
    const Text rest = reading.substr(std::char_traits<char>::length(initial));
    for (const char* final : kFinals) {
      if (rest == final) return true;
    }
  }
  return false;
}

TEST(PinyinTable, TellingRowsHoldTheirReadingsInOrder) {
  struct Case { const char* ch; std::vector<Text> readings; } cases[] = {
      {"中", {"zhong"}}, {"龙", {"long"}}, {"安", {"an"}}, {"儿", {"er"}},
      {"长", {"chang", "zhang"}}, {"行", {"xing", "hang", "heng"}},
      {"重", {"zhong", "chong"}}, {"乐", {"le", "yue"}}, {"说", {"shuo", "shui", "yue"}},
      {"石", {"shi", "dan"}}, {"藏", {"cang", "zang"}}, {"弹", {"tan", "dan"}},
      {"调", {"tiao", "diao"}}, {"觉", {"jue", "jiao"}}, {"种", {"zhong", "chong"}},
      {"没", {"mei", "mo"}},
  };
  for (const Case& c : cases) {
    Text code = G(c.ch);
    ASSERT_EQ(code.size(), 2u);
    auto lead = static_cast<unsigned char>(code[0]), trail = static_cast<unsigned char>(code[1]);
    EXPECT_EQ(PinyinReadings(lead, trail), c.readings) << c.ch;
    EXPECT_EQ(PinyinFirstLetter(lead, trail), c.readings.front().front()) << c.ch;
  }
}

TEST(PinyinTable, CoversGb2312WithPlainSyllables) {
  int withReadings = 0, byCount[4] = {};
  for (int lead = 0xB0; lead <= 0xF7; ++lead) {
    for (int trail = 0xA1; trail <= 0xFE; ++trail) {
      const std::vector<Text>& readings = PinyinReadings(lead, trail);
      if (readings.empty()) continue;
      ++withReadings;
      ASSERT_LE(readings.size(), 3u);
      ++byCount[readings.size()];
      for (const Text& r : readings) EXPECT_TRUE(IsSyllable(r)) << r;
    }
  }
  // The carried table, as data/make_pinyin_table.py makes it from its source: every one of
  // GB2312's 6763 characters has a reading, 627 of them more than one (572 two, 55 three).
  // Any change to the table shows here.
  EXPECT_EQ(withReadings, 6763);
  EXPECT_EQ(byCount[2] + byCount[3], 627);
  EXPECT_EQ(byCount[2], 572);
  EXPECT_EQ(byCount[3], 55);
  EXPECT_TRUE(PinyinReadings(0xA1, 0xBE).empty());  // 【 is no Chinese character
  EXPECT_TRUE(PinyinReadings(0xF7, 0xFF).empty());
  EXPECT_EQ(PinyinFirstLetter(0x81, 0x6A), 0);       // GBK-only 乯
}

TEST(FirstLetters, Forms) {
  struct Case { const char* text; const char* letters; } cases[] = {
      {"虬龙棍", "qlg"},
      {"BOSS爆率", "BOSSbl"},
      {"ｑｌｇ", "qlg"},                 // full-width letters become half-width
      {"ＢＯＳＳ　爆率！", "BOSS bl!"},  // full-width space and punctuation too
      {"～☆★", "~**"},
      {"弹调", "tt"},
      {"长行重乐说石藏觉种没", "cxzlsscjzm"},
      {"【龙】", "l"},                   // full-width brackets contribute nothing
      {"乯j", "j"},                      // GBK-only character with an ASCII trail byte
      {"a亐b", "ab"},                    // GBK-only character outside GB2312
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FirstLetters(G(c.text)), c.letters) << c.text;
}

TEST(FirstLetters, LeavesItsInputAndLoneBytesAlone) {
  const Text name = G("ＡＢ龙");
  const Text copy = name;
  EXPECT_EQ(FirstLetters(name), "ABl");
  EXPECT_EQ(name, copy);
  // A lone lead byte at the end contributes nothing; a space after a lead byte is
  // swallowed with it.
  EXPECT_EQ(FirstLetters("a\xC1"), "a");
  EXPECT_EQ(FirstLetters("\xC1 b"), "b");
}

TEST(FirstLetters, DoubleByteHanziTest) {
  struct Case { std::string bytes; bool hanzi; } cases[] = {
      {G("中"), true},  {G("【"), true},   {"\xC1\x6A", false}, {"\xC1 ", false},
      {"\xC1", false},  {"ab", false},     {"  ", false},       {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsDoubleByteHanzi(c.bytes), c.hanzi) << c.bytes;
}

}  // namespace
