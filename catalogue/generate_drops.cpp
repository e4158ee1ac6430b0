// 掉落物修改: a monster drops items of fixed codes; swapping those codes for another
// item's code of the same length makes it drop that item.
#include "catalogue/generators.h"
#include "catalogue/swap_by_code_length.h"
#include "catalogue/table_reader.h"

namespace {
// One sub-section of drop swaps. Rows cover the items whose codes are `length` characters long,
// each row replacing every code in baseCodes with the item's code. `key` decides whether the
// sub-section runs, and the instruction head and tail wrap each item's name.
struct DropSection {
  Text key;
  const char* length;
  std::vector<Text> baseCodes;
  Text instructionHead;
  Text instructionTail;
};

// Entries that share a key, such as the three minion entries, all run whenever that key is
// selected, because GenerateDrops tests each entry on its own.
std::vector<DropSection> MakeDropSections() {
  const Text minions = Gbk("普通小怪掉落");
  const Text minionHead = Gbk("提示：建议先修改普通小怪爆率，然后开始修改，修改完成后去打副本，掉落【");
  const Text tail = Gbk("】后打开背包，【还原修改】，然后捡起。");
  const Text tailNoComma = Gbk("】后打开背包【还原修改】，然后捡起。");
  const Text bossHeadStart = Gbk("提示：建议先修改");
  const Text bossHeadEnd = Gbk("爆率，然后开始修改，修改完成后去打副本，掉落【");
  // A boss entry's head quotes its key, so 杨戬掉落 gives bossHeadStart + 杨戬掉落 + bossHeadEnd. 赤月神君 is
  // written out below because its head names the boss without the 掉落 suffix.
  auto boss = [&](const char* key, const char* length, std::vector<Text> bases) {
    const Text k = Gbk(key);
    return DropSection{k, length, std::move(bases), bossHeadStart + k + bossHeadEnd, tail};
  };
  // The common minions drop items of three code lengths, one sub-section each.
  return {
      {minions, "4", {"wpxt", "wpsc", "wptm"}, minionHead, tail},
      {minions, "5", {"ptdcz", "ptddp", "ptdcp", "ptdjs", "ptdcs"}, minionHead, tailNoComma},
      {minions, "6", {"ptdxzg", "ptdyyc", "ptdxzf"}, minionHead, tail},
      boss("杨戬掉落", "5", {"shsjt"}),
      boss("巨灵神掉落", "3", {"xhc", "xhp"}),
      boss("李靖掉落", "6", {"wpst_1", "llyzzs"}),
      boss("金银角大王掉落", "8", {"yjpyansp", "yjpyinsp"}),
      boss("增长天王掉落", "4", {"qybd", "qyfp"}),
      {Gbk("赤月神君掉落"), "8", {"cs_wq_qs", "cs_wq_rc", "cs_wq_yt", "cs_wq_ll"},
       Gbk("提示：建议先修改赤月神君爆率，然后开始修改，修改完成后去打副本，掉落【"), tail},
  };
}
}  // namespace

// Sections are visited in the order MakeDropSections lists them, and a stop between them ends the
// run. The one working row is shared by every section, and SwapByCodeLength empties its pairs
// before each section writes.
void GenerateDrops(const Text& key, bool accumulate, GeneratorRun& run) {
  static const std::vector<DropSection> kSections = MakeDropSections();
  FeatureRow row;
  for (const DropSection& section : kSections) {
    if (run.Stopped()) return;
    if (SectionRuns(key, section.key, accumulate))
      SwapByCodeLength(section.length, section.baseCodes, section.key, section.instructionHead,
                       section.instructionTail, row, run);
  }
}
