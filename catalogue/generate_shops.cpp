// 神秘商店修改 and 珍珠商店修改: each shop cell sells items of one code length; swapping
// the cell's ware codes for another item's code makes the cell sell that item.
#include "catalogue/generators.h"
#include "catalogue/swap_by_code_length.h"
#include "catalogue/table_reader.h"

namespace {
const Text& ShopTail() {
  static const Text tail = Gbk("】。如果不是，就回去买第一格，直到变成你想要的东西！");
  return tail;
}
}  // namespace

void GenerateMysteryShop(const Text& key, bool accumulate, GeneratorRun& run) {
  static const Text kPrefix = Gbk("神秘商店买");
  static const Text kHeadCells123 = Gbk("提示：修改后打开神秘商店，购买到【第1-3格】，即可购买【");
  static const Text kHeadCell4 = Gbk("提示：修改后打开神秘商店，购买到【第4格】，即可购买【");
  static const Text kHeadCell5 = Gbk("提示：修改后打开神秘商店，购买到【第5格】，即可购买【");
  static const Text kHeadMatching = Gbk("提示：修改后打开神秘商店，购买到对应的格数，即可购买【");
  FeatureRow row;
  if (SectionRuns(key, "4", accumulate))
    SwapByCodeLength("4", {"wpxt", "wpsc", "wptm"}, kPrefix, kHeadCells123, ShopTail(), row, run);
  if (SectionRuns(key, "6", accumulate))
    SwapByCodeLength("6", {"wpqhs1", "wpgjs1", "wpfys1", "wpsms1", "wpmfs1"}, kPrefix,
                     kHeadCell4, ShopTail(), row, run);
  // The fifth cell sells items of three code lengths, one sub-section each.
  if (SectionRuns(key, "578", accumulate)) {
    SwapByCodeLength("5", {"slzsp", "hlzsp", "flzsp", "llzsp", "tlzsp"}, kPrefix, kHeadCell5,
                     ShopTail(), row, run);
    SwapByCodeLength("7", {"hmzjns2", "tmcjns2", "mdsjns2", "smbjns2", "mmwjns2"}, kPrefix,
                     kHeadMatching, ShopTail(), row, run);
    SwapByCodeLength("8", {"ptsmsrsz"}, kPrefix, kHeadMatching, ShopTail(), row, run);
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
  static const Cell kCells[] = {{"1", "5", "wplwl"},
                                {"2", "6", "wpqhs1"},
                                {"3", "5", "slzsp"},
                                {"4", "7", "wplvdyl"},
                                {"5", "6", "gcxdyy"}};
  FeatureRow row;
  for (const Cell& cell : kCells) {
    if (run.Stopped()) return;
    if (SectionRuns(key, cell.key, accumulate))
      SwapByCodeLength(cell.length, {cell.baseCode}, kPrefix, kHead, ShopTail(), row, run);
  }
}
