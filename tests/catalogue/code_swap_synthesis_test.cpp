// 合成修改: one section per product, the recipe quoted in the instructions.
#include <gtest/gtest.h>

#include <string>

#include "tests/catalogue/expected_rows.h"

namespace {
using namespace catalogue_test;

// Products are listed in the order the generator runs them, each with its expected row count. The
// counts add up to 736.
struct Product {
  const char* name;
  const char* code;
  size_t rows;
};
const Product kProducts[] = {
    {"青云剑", "qyj", 32},           {"枯叶灵", "kyl", 32},
    {"宣花葫芦", "xhhl", 83},        {"紫金铃铛", "zjld", 83},
    {"太极八卦", "tjbg", 83},        {"通天赦令", "ttsl", 83},
    {"土灵珠", "wptlz", 40},         {"混元珍珠伞", "hyzzs", 40},
    {"一品生命丹", "wpsmd1", 59},    {"史诗转轮王时装", "sszlwsz", 51},
    {"史诗牛魔王时装", "ssnmwsz", 51}, {"花宴", "cs_sp_hy", 33},
    {"史诗神秘商人时装", "sssmsrsz", 33}, {"史诗天庭战神时装", "ssttzssz", 33},
};

// Every row swaps only the product's code, for a different code of the same length. Names start
// with the product name and 改成, and no row swaps a product for itself.
TEST(Synthesis, RowsPerProductSwapItsCode) {
  for (const Product& p : kProducts) {
    const auto rows = Generate(GenerateSynthesis, p.name);
    ASSERT_EQ(rows.size(), p.rows) << p.name;
    for (const FeatureRow& r : rows) {
      EXPECT_EQ(PairCount(r), 1) << Show(r);
      EXPECT_EQ(r.搜索1, p.code) << Show(r);
      EXPECT_NE(r.替换1, p.code) << Show(r);
      EXPECT_EQ(r.替换1.size(), r.搜索1.size()) << Show(r);
      EXPECT_EQ(r.功能名称.rfind(G(p.name) + G("改成"), 0), 0u) << Show(r);
    }
    EXPECT_EQ(FindRow(rows, std::string(p.name) + "改成" + p.name), nullptr) << p.name;
  }
}

// The all-key and an accumulated empty key both produce the products back to back. The offset at
// advances by each count, and the first and last row of each block must carry that product's code.
TEST(Synthesis, AllKeyAndAccumulateRunEveryProductInListOrder) {
  for (bool accumulate : {false, true}) {
    const auto rows = Generate(GenerateSynthesis, accumulate ? "" : "全部合成修改", accumulate);
    ASSERT_EQ(rows.size(), 736u) << accumulate;
    size_t at = 0;
    for (const Product& p : kProducts) {
      EXPECT_EQ(rows[at].搜索1, p.code) << at;
      EXPECT_EQ(rows[at + p.rows - 1].搜索1, p.code) << at;
      at += p.rows;
    }
  }
  EXPECT_TRUE(Generate(GenerateSynthesis, "合成修改").empty());
  EXPECT_TRUE(Generate(GenerateSynthesis, "").empty());
}

// The instructions quote the recipe, either as three ingredients joined by + or in the form 3个
// plus one ingredient, followed by the result item.
TEST(Synthesis, RowsByteForByte) {
  const auto sword = Generate(GenerateSynthesis, "青云剑");
  ASSERT_FALSE(sword.empty());
  EXPECT_ROW(sword.front(),
             TextRow("青云剑改成虬龙棍", {{"qyj", "qlg"}},
                     "提示：先进入炼丹炉，修改后放入 【青云冰刀+青云法袍+青云手镯】 即可合成【虬龙棍】。"));
  const auto pearl = Generate(GenerateSynthesis, "土灵珠");
  ASSERT_FALSE(pearl.empty());
  EXPECT_ROW(pearl.front(),
             TextRow("土灵珠改成水灵珠碎片", {{"wptlz", "slzsp"}},
                     "提示：先进入炼丹炉，修改后放入 【3个土灵珠碎片】 即可合成【水灵珠碎片】。"));
  const auto feast = Generate(GenerateSynthesis, "花宴");
  ASSERT_EQ(feast.size(), 33u);
  EXPECT_ROW(feast.back(),
             TextRow("花宴改成传说护腕", {{"cs_sp_hy", "cs_fj_hw"}},
                     "提示：先进入炼丹炉，修改后放入 【不朽花翼+破幻花链+镇魂花坠】 即可合成【传说护腕】。"));
}

}  // namespace
