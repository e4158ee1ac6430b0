// The shared reading helpers of the generators.
#include <gtest/gtest.h>

#include "catalogue/table_reader.h"
#include "tests/gbk_literal.h"

namespace {

TEST(TableReader, ALineWithoutItsFinalCrIsNotMatched) {
  const Text twoField = "(.*?)--(.*?)\\r";
  struct Case {
    Text subject;
    int matches;
  } cases[] = {
      {G("甲--1\r\n乙--2\r\n"), 2},
      {G("甲--1\r\n乙--2"), 1},        // last line without CR LF
      {G("甲--1\r\n乙--2\n"), 1},      // LF alone is no line end for the patterns
      {G("甲--1\r\n\r\n乙--2\r\n"), 2},  // an empty line matches nothing
      {"", 0},
  };
  for (const Case& c : cases) {
    TableMatches m(twoField, c.subject);
    EXPECT_EQ(m.Count(), c.matches) << GbkToUtf8(c.subject);
  }
}

TEST(TableReader, LazyFieldsAndTheMinusSignAfterASeparator) {
  TableMatches m("(.*?)--(.*?)--(.*?)--(.*?)\\r",
                 G("修改宠物等级（永久）--1.0000000000---85--提示：x--y\r\n"));
  ASSERT_EQ(m.Count(), 1);
  EXPECT_EQ(m.Sub(1, 1), G("修改宠物等级（永久）"));
  EXPECT_EQ(m.Sub(1, 2), "1.0000000000");
  EXPECT_EQ(m.Sub(1, 3), "-85");
  EXPECT_EQ(m.Sub(1, 4), G("提示：x--y"));  // the last field takes the rest of the line
  EXPECT_EQ(m.Sub(2, 1), "");                // beyond the last match
  EXPECT_EQ(m.Sub(0, 1), "");
  EXPECT_EQ(TableMatches("(", "x").Count(), 0);  // a pattern that fails finds nothing
}

TEST(TableReader, SplitLines) {
  EXPECT_EQ(SplitLines(""), std::vector<Text>{});
  EXPECT_EQ(SplitLines("a"), (std::vector<Text>{"a"}));
  EXPECT_EQ(SplitLines("a\r\nb"), (std::vector<Text>{"a", "b"}));
  EXPECT_EQ(SplitLines("a\r\nb\r\n"), (std::vector<Text>{"a", "b", ""}));
  EXPECT_EQ(SplitLines("a\nb\r\n\r\nc"), (std::vector<Text>{"a\nb", "", "c"}));
}

TEST(TableReader, ItemLookUps) {
  // the first line whose name ends with the text
  ItemLookup qyj = LookUpItem(G("青云剑"));
  EXPECT_EQ(qyj.length, "3");
  EXPECT_EQ(qyj.code, "qyj");
  ItemLookup first = LookUpItem(G("虬龙棍"));
  EXPECT_EQ(first.code, "qlg");
  ItemLookup none = LookUpItem(G("没有这个东西"));
  EXPECT_EQ(none.length, "");
  EXPECT_EQ(none.code, "");
  EXPECT_EQ(LookUpItemCode(G("玄铁"), "4"), "wpxt");
  EXPECT_EQ(LookUpItemCode(G("玄铁"), "5"), "");

  const std::vector<ItemEntry> three = ItemsOfLength("3");
  ASSERT_EQ(three.size(), 33u);
  EXPECT_EQ(three[0].name, G("虬龙棍"));
  EXPECT_EQ(three[0].code, "qlg");
  EXPECT_EQ(ItemsOfLength("4")[0].code, "xlts");
  EXPECT_EQ(ItemsOfLength("10").size(), 0u);
  const std::size_t byLength[][2] = {{3, 33}, {4, 84}, {5, 41}, {6, 60}, {7, 52},
                                     {8, 34}, {9, 13}, {11, 8}, {12, 8}, {16, 1}};
  for (const auto& [length, count] : byLength)
    EXPECT_EQ(ItemsOfLength(std::to_string(length)).size(), count) << length;
}

TEST(TableReader, ValueForms) {
  EXPECT_EQ(UnicodeForm(G("唐僧")), "10 55 E7 50");
  EXPECT_EQ(UnicodeForm("monkey3|"), "6D 00 6F 00 6E 00 6B 00 65 00 79 00 33 00 7C 00");
  EXPECT_EQ(UnicodeForm(G("传 说")), "20 4F 20 00 F4 8B");
  EXPECT_EQ(UnicodeForm(""), "");
  EXPECT_EQ(RunOfS(10), "ssssssssss");
  EXPECT_EQ(RunOfS(0), "");
}

TEST(TableReader, SectionRuns) {
  const Text all = G("全部丹炉修改"), own = G("强化修改");
  EXPECT_TRUE(SectionRuns(own, own, false, all));
  EXPECT_TRUE(SectionRuns(all, own, false, all));
  EXPECT_TRUE(SectionRuns(G("别的"), own, true, all));
  EXPECT_FALSE(SectionRuns(G("别的"), own, false, all));
  // no all-key: an empty key selects nothing
  EXPECT_FALSE(SectionRuns("", own, false));
  EXPECT_TRUE(SectionRuns("", own, true));
}

}  // namespace
