/*
 * Builds the length-matched swap rows. Every base code becomes a search, and the candidate item's
 * code is the replacement of each pair, so all pairs of a row install the same item.
 */
#include "catalogue/swap_by_code_length.h"

#include <algorithm>

#include "catalogue/table_reader.h"

void SwapByCodeLength(const Text& length, const std::vector<Text>& baseCodes,
                      const Text& namePrefix, const Text& instructionHead,
                      const Text& instructionTail, FeatureRow& row, GeneratorRun& run) {
  static const Text kType = Gbk("文本型");
  ClearPairs(row);
  for (const ItemEntry& item : ItemsOfLength(length)) {
    if (run.Stopped()) return;
    row.类型 = kType;
    row.功能名称 = namePrefix + item.name;
    int pair = 1;
    for (const Text& base : baseCodes) {
      // Base codes beyond FeatureRow::kPairs are dropped, so a row has at most kPairs pairs.
      if (pair > FeatureRow::kPairs) break;
      row.Search(pair) = base;
      row.Replace(pair) = item.code;
      ++pair;
    }
    row.使用说明 = instructionHead + item.name + instructionTail;
    // The product's, shop's, medal's or monster's own ware would only be swapped for itself.
    if (std::find(baseCodes.begin(), baseCodes.end(), item.code) != baseCodes.end()) continue;
    run.rows.push_back(row);
  }
}
