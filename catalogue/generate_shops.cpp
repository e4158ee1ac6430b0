// 神秘商店修改 and 珍珠商店修改: each shop cell sells items of one code length; swapping
// the cell's ware codes for another item's code makes the cell sell that item.
#include "catalogue/generators.h"
#include "catalogue/swap_by_code_length.h"
#include "catalogue/table_reader.h"

namespace {
// A function-local static shared by both shops' instructions, built on its first use.
const Text& ShopTail() {
  static const Text tail = Gbk("】。如果不是，就回去买第一格，直到变成你想要的东西！");
  return tail;
}

// `key` is the sub-feature key, such as "578" for the fifth cell. `length` is the code length this
// sub-section swaps.
struct MysterySection {
  const char* key;
  const char* length;
  std::vector<Text> baseCodes;
  Text instructionHead;
};

// The three "578" entries all run when that key is selected. The 7- and 8-length entries use the
// generic "对应的格数" head.
std::vector<MysterySection> MakeMysterySections() {
  const Text matching = Gbk("提示：修改后打开神秘商店，购买到对应的格数，即可购买【");
  // The fifth cell sells items of three code lengths, one sub-section each.
  return {
      {"4", "4", {"wpxt", "wpsc", "wptm"},
       Gbk("提示：修改后打开神秘商店，购买到【第1-3格】，即可购买【")},
      {"6", "6", {"wpqhs1", "wpgjs1", "wpfys1", "wpsms1", "wpmfs1"},
       Gbk("提示：修改后打开神秘商店，购买到【第4格】，即可购买【")},
      {"578", "5", {"slzsp", "hlzsp", "flzsp", "llzsp", "tlzsp"},
       Gbk("提示：修改后打开神秘商店，购买到【第5格】，即可购买【")},
      {"578", "7", {"hmzjns2", "tmcjns2", "mdsjns2", "smbjns2", "mmwjns2"}, matching},
      {"578", "8", {"ptsmsrsz"}, matching},
  };
}
}  // namespace

void GenerateMysteryShop(const Text& key, bool accumulate, GeneratorRun& run) {
  static const std::vector<MysterySection> kSections = MakeMysterySections();
  static const Text kPrefix = Gbk("神秘商店买");
  FeatureRow row;
  for (const MysterySection& section : kSections) {
    if (run.Stopped()) return;
    // Every selected sub-section gets rows for its length under the single prefix 神秘商店买, with the
    // shared ShopTail.
    if (SectionRuns(key, section.key, accumulate))
      SwapByCodeLength(section.length, section.baseCodes, kPrefix, section.instructionHead,
                       ShopTail(), row, run);
  }
}

void GeneratePearlShop(const Text& key, bool accumulate, GeneratorRun& run) {
  static const Text kPrefix = Gbk("珍珠商店买");
  static const Text kHead = Gbk("提示：修改后打开珍珠商店，购买到对应的格数，即可购买【");
  struct Cell {
    const char* key;
    const char* length;
    const char* baseCode;
  };
  // Keys "1" to "5" are the 1-based positions of the sub-feature entries. Each cell has one base
  // code, so each row carries one pair.
  static const Cell kCells[] = {{"1", "5", "wplwl"},
                                {"2", "6", "wpqhs1"},
                                {"3", "5", "slzsp"},
                                {"4", "7", "wplvdyl"},
                                {"5", "6", "gcxdyy"}};
  FeatureRow row;
  for (const Cell& cell : kCells) {
    if (run.Stopped()) return;
    // Cells with equal lengths, such as 1 and 3, list the same candidate items but search for
    // different base codes.
    if (SectionRuns(key, cell.key, accumulate))
      SwapByCodeLength(cell.length, {cell.baseCode}, kPrefix, kHead, ShopTail(), row, run);
  }
}
