// 神秘商店修改 and 珍珠商店修改: counts per cell, sub-section order, the rows byte for byte.
#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "tests/catalogue/expected_rows.h"

namespace {
using namespace catalogue_test;

// kShopTail ends every shop instruction, in both the mystery and the pearl shop.
const char kShopTail[] = "】。如果不是，就回去买第一格，直到变成你想要的东西！";

// Keys are cell strings that must match whole. "4", "6" and "578" give 81+59+116 = 256 rows, while
// "5" or "第4格" give none.
TEST(MysteryShop, RowCountsPerKey) {
  struct Case {
    const char* key;
    size_t rows;
  };
  for (Case c : {Case{"4", 81}, Case{"6", 59}, Case{"578", 116}, Case{"5", 0}, Case{"", 0},
                 Case{"第4格", 0}}) {
    EXPECT_EQ(Generate(GenerateMysteryShop, c.key).size(), c.rows) << c.key;
  }
  EXPECT_EQ(Generate(GenerateMysteryShop, "", /*accumulate=*/true).size(), 256u);
}

// The cell's three wares are never offered as targets. Every row swaps those three codes for one
// item.
TEST(MysteryShop, FirstCellsRowsSwapTheThreeWares) {
  const auto rows = Generate(GenerateMysteryShop, "4");
  ASSERT_FALSE(rows.empty());
  EXPECT_ROW(rows.front(),
             TextRow("神秘商店买天殇", {{"wpxt", "xlts"}, {"wpsc", "xlts"}, {"wptm", "xlts"}},
                     std::string("提示：修改后打开神秘商店，购买到【第1-3格】，即可购买【天殇") +
                         kShopTail));
  for (const char* ware : {"神秘商店买玄铁", "神秘商店买丝绸", "神秘商店买檀木"})
    EXPECT_EQ(FindRow(rows, ware), nullptr) << ware;
  for (const FeatureRow& r : rows) EXPECT_EQ(PairCount(r), 3) << Show(r);
}

// Rows under key "6" replace five base codes with the same item. Their instructions name 第4格, and
// the cell's own first ware is left out.
TEST(MysteryShop, FourthCellHasFiveBaseCodes) {
  const auto rows = Generate(GenerateMysteryShop, "6");
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(FindRow(rows, "神秘商店买一级强化石"), nullptr);
  const FeatureRow& first = rows.front();
  EXPECT_EQ(PairCount(first), 5);
  EXPECT_EQ(first.搜索1, "wpqhs1");
  EXPECT_EQ(first.搜索5, "wpmfs1");
  EXPECT_EQ(first.替换1, first.替换5);
  EXPECT_EQ(first.使用说明.rfind(G("提示：修改后打开神秘商店，购买到【第4格】，即可购买【"), 0), 0u);
}

// The fifth cell runs its three sub-sections in order: codes of length 5, then 7, then 8.
TEST(MysteryShop, FifthCellRunsThreeSubSectionsInOrder) {
  const auto rows = Generate(GenerateMysteryShop, "578");
  ASSERT_EQ(rows.size(), 116u);
  const Text cell5 = G("提示：修改后打开神秘商店，购买到【第5格】，即可购买【");
  const Text matching = G("提示：修改后打开神秘商店，购买到对应的格数，即可购买【");
  for (size_t i = 0; i < rows.size(); ++i) {
    const FeatureRow& r = rows[i];
    // Rows 0 to 35 use five-byte codes with five pairs and the 第5格 wording. Rows 36 to 82 use
    // seven-byte codes with five pairs. From row 83 on, codes are eight bytes with one pair. For
    // example, row 40 has length 7 and 5 pairs.
    const size_t length = i < 36 ? 5 : i < 36 + 47 ? 7 : 8;
    const int pairs = i < 36 + 47 ? 5 : 1;
    EXPECT_EQ(r.替换1.size(), length) << i << " " << Show(r);
    EXPECT_EQ(PairCount(r), pairs) << i << " " << Show(r);
    EXPECT_EQ(r.使用说明.rfind(i < 36 ? cell5 : matching, 0), 0u) << i << " " << Show(r);
    EXPECT_EQ(r.使用说明.substr(r.使用说明.size() - G(kShopTail).size()), G(kShopTail));
  }
  EXPECT_EQ(rows[36].搜索1, "hmzjns2");
  EXPECT_EQ(rows[36].搜索5, "mmwjns2");
  EXPECT_EQ(rows[83].搜索1, "ptsmsrsz");
  // The five 灵珠碎片 are the cell's own wares.
  for (const char* shard : {"水灵珠碎片", "火灵珠碎片", "风灵珠碎片", "雷灵珠碎片", "土灵珠碎片"})
    EXPECT_EQ(FindRow(rows, std::string("神秘商店买") + shard), nullptr) << shard;
}

// The pearl shop has cells "1" to "5", each with one base code and one pair per row. Row names are
// unique within a cell, "0" and "6" give nothing, and accumulating gives 40+59+40+51+59 = 249.
TEST(PearlShop, RowCountsAndBaseCodePerCell) {
  struct Case {
    const char* key;
    size_t rows;
    const char* base;
  };
  for (Case c : {Case{"1", 40, "wplwl"}, Case{"2", 59, "wpqhs1"}, Case{"3", 40, "slzsp"},
                 Case{"4", 51, "wplvdyl"}, Case{"5", 59, "gcxdyy"}}) {
    const auto rows = Generate(GeneratePearlShop, c.key);
    ASSERT_EQ(rows.size(), c.rows) << c.key;
    std::set<Text> names;
    for (const FeatureRow& r : rows) {
      EXPECT_EQ(PairCount(r), 1) << Show(r);
      EXPECT_EQ(r.搜索1, c.base);
      EXPECT_NE(r.替换1, c.base);
      EXPECT_EQ(r.替换1.size(), r.搜索1.size()) << Show(r);
      EXPECT_EQ(r.功能名称.rfind(G("珍珠商店买"), 0), 0u);
      names.insert(r.功能名称);
    }
    EXPECT_EQ(names.size(), rows.size()) << c.key;
  }
  EXPECT_TRUE(Generate(GeneratePearlShop, "0").empty());
  EXPECT_TRUE(Generate(GeneratePearlShop, "6").empty());
  EXPECT_EQ(Generate(GeneratePearlShop, "", /*accumulate=*/true).size(), 249u);
}

// Cell 4 skips its own ware, so its first row offers the item that follows it in the list.
TEST(PearlShop, FourthCellStartsAfterItsOwnWare) {
  const auto rows = Generate(GeneratePearlShop, "4");
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(FindRow(rows, "珍珠商店买龙女的眼泪"), nullptr);
  EXPECT_ROW(rows.front(),
             TextRow("珍珠商店买普通牛魔王时装", {{"wplvdyl", "ptnmwsz"}},
                     std::string("提示：修改后打开珍珠商店，购买到对应的格数，即可购买【普通牛魔王时装") +
                         kShopTail));
}

// The stop flag is already set before the runs begin, so even accumulating both shops adds no
// rows.
TEST(MysteryShop, StoppedRunAddsNothing) {
  std::atomic<bool> stop{true};
  GeneratorRun run;
  run.stop = &stop;
  GenerateMysteryShop("", true, run);
  GeneratePearlShop("", true, run);
  EXPECT_TRUE(run.rows.empty());
}

}  // namespace
