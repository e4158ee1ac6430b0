// 玄铁反串合成: ingredient codes become 玄铁, the product code any item of its length.
#include <gtest/gtest.h>

#include <string>

#include "tests/catalogue/expected_rows.h"

namespace {
using namespace catalogue_test;

// kTipHead is shared by every reverse row. The instructions close with the product's name and 】。
const std::string kTipHead = "提示：先进入炼丹炉，修改后放入 【3个玄铁】 即可合成【";

// The product keys give 33+84+41+60+34 = 252 rows, the same count as the all-key and the
// accumulated run. A key with an added prefix matches nothing.
TEST(Reverse, RowCountsPerKey) {
  struct Case {
    const char* key;
    size_t rows;
  };
  for (Case c : {Case{"青云剑", 33}, Case{"三级昆仑玉", 84}, Case{"混元珍珠伞", 41},
                 Case{"一品生命丹", 60}, Case{"花宴", 34}, Case{"全部反串修改", 252},
                 Case{"反串_花宴", 0}, Case{"", 0}}) {
    EXPECT_EQ(Generate(GenerateReverse, c.key).size(), c.rows) << c.key;
  }
  EXPECT_EQ(Generate(GenerateReverse, "", /*accumulate=*/true).size(), 252u);
}

// The first row replaces each of the three ingredient codes with one common code and replaces the
// product code with the target item's code.
TEST(Reverse, FirstRowSwapsIngredientsAndProduct) {
  const auto rows = Generate(GenerateReverse, "青云剑");
  ASSERT_FALSE(rows.empty());
  EXPECT_ROW(rows.front(),
             TextRow("三个玄铁合成虬龙棍",
                     {{"qybd", "wpxt"}, {"qyfp", "wpxt"}, {"qysz", "wpxt"}, {"qyj", "qlg"}},
                     kTipHead + "虬龙棍】。"));
}

// Asking for the product itself leaves out the product pair; where the key names no
// item (the all-key, the whole catalogue) the pair swaps the code for itself.
TEST(Reverse, ProductRowCarriesThePairOnlyUnderOtherKeys) {
  // Under the product's own key its row carries only the ingredient pairs: 3, or 1 for 三级昆仑玉,
  // which has a single ingredient. Under the all-key or in accumulation one extra pair swaps the
  // product code for itself.
  struct Case {
    const char* key;
    bool accumulate;
    const char* product;
    int pairs;
  };
  for (Case c : {Case{"青云剑", false, "青云剑", 3}, Case{"全部反串修改", false, "青云剑", 4},
                 Case{"", true, "青云剑", 4}, Case{"花宴", false, "花宴", 3},
                 Case{"全部反串修改", false, "花宴", 4}, Case{"三级昆仑玉", false, "三级昆仑玉", 1},
                 Case{"", true, "三级昆仑玉", 2}}) {
    const auto rows = Generate(GenerateReverse, c.key, c.accumulate);
    const FeatureRow* row = FindRow(rows, std::string("三个玄铁合成") + c.product);
    ASSERT_NE(row, nullptr) << c.key << " " << c.product;
    EXPECT_EQ(PairCount(*row), c.pairs) << c.key << " " << Show(*row);
  }
  const auto feast = Generate(GenerateReverse, "花宴");
  EXPECT_ROW(*FindRow(feast, "三个玄铁合成花宴"),
             TextRow("三个玄铁合成花宴",
                     {{"bxhy", "wpxt"}, {"phhl", "wpxt"}, {"zhhz", "wpxt"}}, kTipHead + "花宴】。"));
  const auto all = Generate(GenerateReverse, "全部反串修改");
  EXPECT_ROW(*FindRow(all, "三个玄铁合成青云剑"),
             TextRow("三个玄铁合成青云剑",
                     {{"qybd", "wpxt"}, {"qyfp", "wpxt"}, {"qysz", "wpxt"}, {"qyj", "qyj"}},
                     kTipHead + "青云剑】。"));
}

// Sections start at the running totals 0, 33, 117, 158 and 218. Each first row carries k
// ingredient pairs followed by one product pair.
TEST(Reverse, SectionsUseTheirRecipeLine) {
  const auto rows = Generate(GenerateReverse, "全部反串修改");
  ASSERT_EQ(rows.size(), 252u);
  struct Section {
    size_t first;
    std::vector<std::string> ingredients;
    const char* product;
  };
  for (const Section& s : {Section{0, {"qybd", "qyfp", "qysz"}, "qyj"},
                           Section{33, {"kly2"}, "kly3"},
                           Section{33 + 84, {"hylk", "hylc", "hylz"}, "hyzzs"},
                           Section{33 + 84 + 41, {"wplh", "wpxm", "wpll"}, "wpsmd1"},
                           Section{33 + 84 + 41 + 60, {"bxhy", "phhl", "zhhz"}, "cs_sp_hy"}}) {
    const FeatureRow& r = rows[s.first];
    const int k = static_cast<int>(s.ingredients.size());
    ASSERT_EQ(PairCount(r), k + 1) << Show(r);
    for (int i = 0; i < k; ++i) {
      EXPECT_EQ(r.Search(i + 1), s.ingredients[i]) << Show(r);
      EXPECT_EQ(r.Replace(i + 1), "wpxt") << Show(r);
    }
    EXPECT_EQ(r.Search(k + 1), s.product) << Show(r);
    // The product's replacement has the same length as its code. For example, three-letter "qyj"
    // is swapped only for another three-letter code.
    EXPECT_EQ(r.Replace(k + 1).size(), r.Search(k + 1).size()) << Show(r);
  }
}

}  // namespace
