#include "feature_list/first_letter_search.h"

#include <gtest/gtest.h>


#include "feature_list/pinyin_table.h"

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
  int withReadings = 0;
  for (int lead = 0xB0; lead <= 0xF7; ++lead) {
    for (int trail = 0xA1; trail <= 0xFE; ++trail) {
      const std::vector<Text>& readings = PinyinReadings(lead, trail);
      if (readings.empty()) continue;
      ++withReadings;
      EXPECT_LE(readings.size(), 3u);
      for (const Text& r : readings) EXPECT_TRUE(IsSyllable(r)) << r;
    }
  }
  // GB2312 has 6763 Chinese characters; nearly all of them must be readable.
  EXPECT_GE(withReadings, 6700);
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

TEST(FirstLetters, ContainsHanziOnlyForTheCjkBlock) {
  struct Case { const char* text; bool hanzi; } cases[] = {
      {"中", true}, {"a龙g", true}, {"abc", false}, {"【】", false},
      {"ｑｌｇ", false}, {"", false}, {"★", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ContainsHanzi(G(c.text)), c.hanzi) << c.text;
}

TEST(FirstLetters, ContainmentStartsOnlyOnCharacterBoundaries) {
  EXPECT_TRUE(ContainsAtCharacterBoundary(G("虬龙棍"), G("龙")));
  EXPECT_TRUE(ContainsAtCharacterBoundary(G("abc"), ""));
  EXPECT_FALSE(ContainsAtCharacterBoundary(G("乯"), "j"));              // trail byte 0x6A
  EXPECT_FALSE(ContainsAtCharacterBoundary(G("啊啊"), "\xA1\xB0"));     // B0A1 B0A1
  EXPECT_TRUE(ContainsAtCharacterBoundary(G("乯j"), "j"));
  EXPECT_FALSE(ContainsAtCharacterBoundary(G("龙"), G("龙棍")));
}

TEST(FirstLetters, TrimsAsciiAndFullWidthSpaces) {
  EXPECT_EQ(TrimSearchKeyword("  "), "");
  EXPECT_EQ(TrimSearchKeyword(G("　 qlg　")), "qlg");
  EXPECT_EQ(TrimSearchKeyword(G(" 啊　")), G("啊"));  // B0 A1 then A1 A1
  EXPECT_EQ(TrimSearchKeyword(G("a b")), "a b");
}

class SearchFeaturesTest : public ::testing::Test {
 protected:
  static FeatureRow Row(const char* name, const char* instructions = "") {
    FeatureRow row;
    row.功能名称 = G(name);
    row.类型 = G("字节数组");
    row.搜索1 = "00 00 F0 3F";
    row.替换1 = "00 00 24 40";
    row.使用说明 = G(instructions);
    return row;
  }
  static std::vector<Text> Names(const std::vector<FeatureRow>& rows) {
    std::vector<Text> names;
    for (const FeatureRow& r : rows) names.push_back(GbkToUtf8(r.功能名称));
    return names;
  }
  std::vector<FeatureRow> rows_ = {Row("虬龙棍", "提示：一"), Row("BOSS爆率"), Row("龙g之刃"),
                                   Row("青龙剑"), Row("弹弓"), Row("调和")};
};

TEST_F(SearchFeaturesTest, MatchesByFirstLettersOrLiterally) {
  using V = std::vector<Text>;
  struct Case { const char* keyword; V names; } cases[] = {
      {"lg", {"虬龙棍", "龙g之刃"}},  // qlg and lgzr
      {"qlg", {"虬龙棍"}},
      {"QLG", {}},                    // case-sensitive
      {"bl", {"BOSS爆率"}},
      {"SSb", {"BOSS爆率"}},
      {"boss", {}},
      {"ｑｌｇ", {"虬龙棍"}},
      {"龙g", {"龙g之刃"}},           // Chinese keyword: literal only
      {"龙", {"虬龙棍", "龙g之刃", "青龙剑"}},
      {"t", {"弹弓", "调和"}},
      {"", {"虬龙棍", "BOSS爆率", "龙g之刃", "青龙剑", "弹弓", "调和"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Names(SearchFeatures(G(c.keyword), rows_)), c.names) << c.keyword;
}

TEST_F(SearchFeaturesTest, HitsAreWholeCopiesInRowOrder) {
  std::vector<FeatureRow> hits = SearchFeatures("qlg", rows_);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0], rows_[0]);
  EXPECT_TRUE(SearchFeatures("zzz", rows_).empty());
  EXPECT_TRUE(SearchFeatures("a", {}).empty());
}

}  // namespace
