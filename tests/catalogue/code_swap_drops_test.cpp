// 掉落物修改: counts per monster, sub-sections of the common minions, instruction forms.
#include <gtest/gtest.h>

#include <string>

#include "tests/catalogue/expected_rows.h"

namespace {
using namespace catalogue_test;

// kTail is the ending shared by most drop instructions. The second common-minion sub-section drops
// the comma after 背包, which is checked below.
const char kTail[] = "】后打开背包，【还原修改】，然后捡起。";

// Each section key returns only its own rows. The parent name and the empty key return none unless
// the run accumulates. Accumulating combines every section: 174+31+58+32+40+82+30 = 447.
TEST(Drops, RowCountsPerKey) {
  struct Case {
    const char* key;
    size_t rows;
  };
  for (Case c : {Case{"普通小怪掉落", 81 + 36 + 57}, Case{"巨灵神掉落", 31}, Case{"李靖掉落", 58},
                 Case{"金银角大王掉落", 32}, Case{"杨戬掉落", 40}, Case{"增长天王掉落", 82},
                 Case{"赤月神君掉落", 30}, Case{"掉落物修改", 0}, Case{"", 0}}) {
    EXPECT_EQ(Generate(GenerateDrops, c.key).size(), c.rows) << c.key;
  }
  EXPECT_EQ(Generate(GenerateDrops, "", /*accumulate=*/true).size(), 447u);
}

// Every boss row searches the same four base codes and replaces all four with one item, which is
// never one of those four codes.
TEST(Drops, BossRowsSwapEveryBaseCode) {
  const auto rows = Generate(GenerateDrops, "赤月神君掉落");
  ASSERT_EQ(rows.size(), 30u);
  for (const FeatureRow& r : rows) {
    EXPECT_EQ(PairCount(r), 4) << Show(r);
    EXPECT_EQ(r.搜索1, "cs_wq_qs");
    EXPECT_EQ(r.搜索2, "cs_wq_rc");
    EXPECT_EQ(r.搜索3, "cs_wq_yt");
    EXPECT_EQ(r.搜索4, "cs_wq_ll");
    for (const char* own : {"cs_wq_qs", "cs_wq_rc", "cs_wq_yt", "cs_wq_ll"})
      EXPECT_NE(r.替换1, own) << Show(r);
    EXPECT_EQ(r.替换1, r.替换4);
  }
  EXPECT_ROW(rows.front(),
             TextRow("赤月神君掉落花宴",
                     {{"cs_wq_qs", "cs_sp_hy"}, {"cs_wq_rc", "cs_sp_hy"},
                      {"cs_wq_yt", "cs_sp_hy"}, {"cs_wq_ll", "cs_sp_hy"}},
                     std::string("提示：建议先修改赤月神君爆率，然后开始修改，修改完成后去打副本，掉落【花宴") +
                         kTail));
}

// The boss form of the instructions names the section key, also inside the whole catalogue.
TEST(Drops, BossInstructionsNameTheSectionKey) {
  const std::string head = "提示：建议先修改杨戬掉落爆率，然后开始修改，修改完成后去打副本，掉落【";
  // The run is made both for the section key and for the whole catalogue with accumulation. In the
  // catalogue the section's rows are found by their name prefix, and 40 in both runs shows no rows
  // are lost or doubled.
  for (bool accumulate : {false, true}) {
    const auto rows = Generate(GenerateDrops, accumulate ? "" : "杨戬掉落", accumulate);
    int found = 0;
    for (const FeatureRow& r : rows) {
      if (r.功能名称.rfind(G("杨戬掉落"), 0) != 0) continue;
      ++found;
      // Instructions are built as head, then the name without the section prefix, then the tail.
      // For example, 杨戬掉落X gives head + X + kTail.
      EXPECT_EQ(r.使用说明, G(head) + r.功能名称.substr(G("杨戬掉落").size()) + G(kTail));
      EXPECT_EQ(r.搜索1, "shsjt");
    }
    EXPECT_EQ(found, 40) << accumulate;
  }
  const auto giant = Generate(GenerateDrops, "巨灵神掉落");
  ASSERT_FALSE(giant.empty());
  EXPECT_ROW(giant.front(),
             TextRow("巨灵神掉落虬龙棍", {{"xhc", "qlg"}, {"xhp", "qlg"}},
                     std::string("提示：建议先修改巨灵神掉落爆率，然后开始修改，修改完成后去打副本，掉落【虬龙棍") +
                         kTail));
}

// The 174 common-minion rows run in three sub-sections of 81, 36 and 57, so the second starts at
// index 81 and the third at 117.
TEST(Drops, CommonMinionsRunThreeSubSections) {
  const auto rows = Generate(GenerateDrops, "普通小怪掉落");
  ASSERT_EQ(rows.size(), 174u);
  const std::string head = "提示：建议先修改普通小怪爆率，然后开始修改，修改完成后去打副本，掉落【";
  EXPECT_ROW(rows.front(),
             TextRow("普通小怪掉落天殇", {{"wpxt", "xlts"}, {"wpsc", "xlts"}, {"wptm", "xlts"}},
                     head + "天殇" + kTail));
  // The second sub-section's tail has no comma after 背包.
  const FeatureRow& second = rows[81];
  EXPECT_EQ(PairCount(second), 5) << Show(second);
  EXPECT_EQ(second.搜索1, "ptdcz");
  EXPECT_EQ(second.使用说明, G(head) + second.功能名称.substr(G("普通小怪掉落").size()) +
                                 G("】后打开背包【还原修改】，然后捡起。"));
  const FeatureRow& third = rows[81 + 36];
  EXPECT_EQ(PairCount(third), 3) << Show(third);
  EXPECT_EQ(third.搜索3, "ptdxzf");
  EXPECT_EQ(third.使用说明.substr(third.使用说明.size() - G(kTail).size()), G(kTail));
  // The last row's replacement is six bytes long.
  EXPECT_EQ(rows.back().替换1.size(), 6u);
}

}  // namespace
