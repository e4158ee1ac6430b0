/*
 * Tests the GBK text helpers behind first-letter search: spotting hanzi, matching only at
 * character boundaries, trimming ASCII and full-width spaces, and SearchFeatures, which matches
 * rows by pinyin first letters or literally. The literals are written in UTF-8 and turned into GBK
 * through G, because the helpers work on GBK Text.
 */
#include "feature_list/first_letter_search.h"

#include <gtest/gtest.h>

namespace {

Text G(const char* utf8) { return Utf8ToGbk(utf8); }

// Full-width Latin letters, brackets and symbols are not counted as hanzi, and neither is an empty
// string.
TEST(FirstLetters, ContainsHanziOnlyForTheCjkBlock) {
  struct Case { const char* text; bool hanzi; } cases[] = {
      {"中", true}, {"a龙g", true}, {"abc", false}, {"【】", false},
      {"ｑｌｇ", false}, {"", false}, {"★", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ContainsHanzi(G(c.text)), c.hanzi) << c.text;
}

// A match must begin where a character begins, so an ASCII byte inside a double-byte character, or
// a pair spanning two characters, does not count; an empty needle always matches.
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
  // Names are converted back to UTF-8 for comparison with the case literals.
  static std::vector<Text> Names(const std::vector<FeatureRow>& rows) {
    std::vector<Text> names;
    for (const FeatureRow& r : rows) names.push_back(GbkToUtf8(r.功能名称));
    return names;
  }
  std::vector<FeatureRow> rows_ = {Row("虬龙棍", "提示：一"), Row("BOSS爆率"), Row("龙g之刃"),
                                   Row("青龙剑"), Row("弹弓"), Row("调和")};
};

// Latin keywords are matched case-sensitively against literal text or first letters, so bl and SSb
// hit BOSS爆率 but boss does not; full-width ｑｌｇ matches like qlg. Any keyword containing hanzi is
// matched literally only, and an empty keyword returns every row.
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

// Hits are copies of whole rows that compare equal to their source rows; no match, or no rows at
// all, gives an empty result.
TEST_F(SearchFeaturesTest, HitsAreWholeCopiesInRowOrder) {
  std::vector<FeatureRow> hits = SearchFeatures("qlg", rows_);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0], rows_[0]);
  EXPECT_TRUE(SearchFeatures("zzz", rows_).empty());
  EXPECT_TRUE(SearchFeatures("a", {}).empty());
}

}  // namespace
