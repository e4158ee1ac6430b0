// 勋章开物品修改: two medals, the key doubling as name prefix and quoted whole.
#include <gtest/gtest.h>

#include "tests/catalogue/expected_rows.h"

namespace {
using namespace catalogue_test;

// Medal rows come only from a medal's own key, never from the parent name or an empty key.
// Accumulating gives 59+51 = 110 with gold first, so index 58 is the last gold row and index 59
// the first diamond row.
TEST(Medal, RowCountsPerKey) {
  EXPECT_EQ(Generate(GenerateMedal, "黄金勋章开出").size(), 59u);
  EXPECT_EQ(Generate(GenerateMedal, "钻石勋章开出").size(), 51u);
  EXPECT_TRUE(Generate(GenerateMedal, "勋章开物品修改").empty());
  EXPECT_TRUE(Generate(GenerateMedal, "").empty());
  const auto all = Generate(GenerateMedal, "", /*accumulate=*/true);
  ASSERT_EQ(all.size(), 110u);
  EXPECT_EQ(all[58].功能名称.rfind(G("黄金勋章开出"), 0), 0u);
  EXPECT_EQ(all[59].功能名称.rfind(G("钻石勋章开出"), 0), 0u);
}

// A medal never offers its own base item. Every row has one pair and quotes its full name in 【】 in
// the instructions.
TEST(Medal, RowsQuoteTheirWholeName) {
  const auto diamond = Generate(GenerateMedal, "钻石勋章开出");
  ASSERT_FALSE(diamond.empty());
  EXPECT_ROW(diamond.front(),
             TextRow("钻石勋章开出龙女的眼泪", {{"ptnmwsz", "wplvdyl"}},
                     "提示：直接修改，修改成功后即可使用【钻石勋章开出龙女的眼泪】。"));
  EXPECT_EQ(FindRow(diamond, "钻石勋章开出普通牛魔王时装"), nullptr);

  const auto gold = Generate(GenerateMedal, "黄金勋章开出");
  ASSERT_FALSE(gold.empty());
  EXPECT_EQ(FindRow(gold, "黄金勋章开出一级强化石"), nullptr);
  for (const FeatureRow& r : gold) {
    EXPECT_EQ(PairCount(r), 1) << Show(r);
    EXPECT_EQ(r.搜索1, "wpqhs1");
    EXPECT_EQ(r.使用说明, G("提示：直接修改，修改成功后即可使用【") + r.功能名称 + G("】。"));
  }
}

}  // namespace
