// 丹炉修改: enhancement rates, which slots may be enhanced or recast, slot misplacement,
// and forging from a blueprint without materials.
#include <cstdlib>

#include "catalogue/generators.h"
#include "catalogue/section_helpers.h"
#include "catalogue/table_reader.h"
#include "support/text_helpers.h"

namespace {
// One 双浮点数 row per EnhanceRateTable line "name--value": the table's value is the search, and 1
// replaces it.
void EnhanceRateSection(FeatureRow& row, GeneratorRun& run) {
  static const Text kType = Gbk("双浮点数");
  static const Text kTipTail = Gbk("】直接开始修改，修改成功后放入【1个4级强化石】即可强化。");
  // The working row is shared by every section RunKeyedSections runs, so pairs left by an earlier
  // section are emptied before pair 1 is written.
  ClearPairs(row);
  // A line matches only if it ends in \r, and the non-greedy groups split it at the first "--".
  TableMatches m = TableMatches::OfTable("EnhanceRateTable", "(.*?)--(.*?)\\r");
  for (int i = 1; i <= m.Count(); ++i) {
    if (run.Stopped()) return;
    row.类型 = kType;
    row.功能名称 = m.Sub(i, 1);
    row.搜索1 = m.Sub(i, 2);
    row.替换1 = "1";
    row.使用说明 = TipHead() + row.功能名称 + kTipTail;
    run.rows.push_back(row);
  }
}

// The slot is passed off as armour (zbfj), which may always be enhanced.
void AllowEnhanceSection(FeatureRow& row, GeneratorRun& run) {
  static const Text kType = Gbk("文本型");
  static const Text kNameTail = Gbk("允许强化");
  static const Text kTipMiddle = Gbk("】直接开始修改，修改成功后【");
  static const Text kTipTail = Gbk("】即可强化，强化后记得【还原】。");
  ClearPairs(row);
  // SlotTypeTable lines read "slot--code". Every row searches for zbfj and writes that slot's code
  // in its place.
  TableMatches m = TableMatches::OfTable("SlotTypeTable", "(.*?)--(.*?)\\r");
  for (int i = 1; i <= m.Count(); ++i) {
    if (run.Stopped()) return;
    const Text slot = m.Sub(i, 1);
    row.类型 = kType;
    row.功能名称 = slot + kNameTail;
    row.搜索1 = "zbfj";
    row.替换1 = m.Sub(i, 2);
    row.使用说明 = TipHead() + row.功能名称 + kTipMiddle + slot + kTipTail;
    run.rows.push_back(row);
  }
}

// Every quality is passed off as 传 说, which may be recast.
void AllowRecastSection(FeatureRow& row, GeneratorRun& run) {
  static const Text kType = Gbk("字节数组");
  static const Text kLegendForm = UnicodeForm(Gbk("传 说"));
  static const Text kNameTail = Gbk(" 品质允许重铸");
  static const Text kTipMiddle = Gbk("】直接开始修改，修改成功后【");
  static const Text kTipTail = Gbk("】品质即可重铸。");
  ClearPairs(row);
  // QualityList holds one quality per line. Each row replaces the quality's UnicodeForm with that
  // of 传 说.
  for (const Text& quality : SplitLines(TableText("QualityList"))) {
    if (run.Stopped()) return;
    row.类型 = kType;
    row.功能名称 = quality + kNameTail;
    row.搜索1 = UnicodeForm(quality);
    row.替换1 = kLegendForm;
    row.使用说明 = TipHead() + row.功能名称 + kTipMiddle + quality + kTipTail;
    run.rows.push_back(row);
  }
}

// A name reads "A错位到B": the equipment A lands in the slot B.
void MisplaceSection(FeatureRow& row, GeneratorRun& run) {
  static const Text kType = Gbk("文本型");
  static const Text kCuo = Gbk("错");
  static const Text kDao = Gbk("到");
  static const Text kFurnacePut = Gbk("】进入丹炉，把要错位的");
  static const Text kFurnaceMiddle = Gbk("放入合成栏，然后开始修改，修改成功后取下合成栏里的");
  static const Text kDungeonPut = Gbk("】进入副本，把要错位的");
  static const Text kDungeonMiddle = Gbk("穿在身上，然后开始修改，修改成功后脱下");
  static const Text kComma = Gbk("，");
  static const Text kLands = Gbk("就到");
  static const Text kTipTail = Gbk("里面了，错位后记得【还原】。");
  ClearPairs(row);
  // Both tables share the name--search--replace layout. They differ only in the instruction text,
  // which sends the player to the furnace's crafting bar or to a dungeon.
  const struct {
    const char* table;
    const Text& put;
    const Text& middle;
  } kTables[] = {{"FurnaceMisplaceTable", kFurnacePut, kFurnaceMiddle},
                 {"DungeonMisplaceTable", kDungeonPut, kDungeonMiddle}};
  for (const auto& t : kTables) {
    TableMatches m = TableMatches::OfTable(t.table, "(.*?)--(.*?)--(.*?)\\r");
    for (int i = 1; i <= m.Count(); ++i) {
      if (run.Stopped()) return;
      row.类型 = kType;
      row.功能名称 = m.Sub(i, 1);
      row.搜索1 = m.Sub(i, 2);
      row.替换1 = m.Sub(i, 3);
      // For a name "A错位到B", a is the text before 错 ("A") and b the text after 到 ("B"). Both are
      // spliced into the instructions, with a quoted three times.
      const Text a = TextBefore(row.功能名称, kCuo);
      const Text b = TextAfter(row.功能名称, kDao);
      row.使用说明 = TipHead() + row.功能名称 + t.put + a + t.middle + a + kComma + a + kLands + b +
                     kTipTail;
      run.rows.push_back(row);
    }
  }
}

// The blueprint's code is blanked out, so forging consumes no blueprint materials.
void NoMaterialsSection(FeatureRow& row, GeneratorRun& run) {
  static const Text kType = Gbk("文本型");
  static const Text kNameHead = Gbk("打造 ");
  static const Text kNameTail = Gbk(" 不废材料");
  static const Text kTipMiddle = Gbk("】直接开始修改，修改成功后放入【");
  static const Text kTipTail =
      Gbk("制作书】即可免费打造，可以放入石头和灵珠，打造后记得【还原】！。");
  ClearPairs(row);
  // Only lines whose name ends in 制作书 match. Group 1 is the item without that suffix, group 2 the
  // digits inside the brackets, and group 3 the code to blank.
  TableMatches m = TableMatches::OfTable("ItemCodeTable",
                                         Gbk("(.*?)制作书--\\[(\\d+)\\]--(.*?)\\r"));
  for (int i = 1; i <= m.Count(); ++i) {
    if (run.Stopped()) return;
    const Text item = m.Sub(i, 1);
    row.类型 = kType;
    row.功能名称 = kNameHead + item + kNameTail;
    row.搜索1 = m.Sub(i, 3);
    // The bracketed digits are parsed in base 10 and passed to RunOfS as a count; the pattern
    // admits only digits there.
    row.替换1 = RunOfS(static_cast<std::size_t>(std::strtoul(m.Sub(i, 2).c_str(), nullptr, 10)));
    row.使用说明 = TipHead() + row.功能名称 + kTipMiddle + item + kTipTail;
    run.rows.push_back(row);
  }
}
}  // namespace

// The five sections run in the listed order. 全部丹炉修改 is handed to RunKeyedSections as the all-key,
// tested alongside each section's own key.
void GenerateFurnace(const Text& key, bool accumulate, GeneratorRun& run) {
  static const Text kAll = Gbk("全部丹炉修改");
  static const KeyedSection kSections[] = {{Gbk("强化修改"), EnhanceRateSection},
                                           {Gbk("允许强化"), AllowEnhanceSection},
                                           {Gbk("允许重铸"), AllowRecastSection},
                                           {Gbk("装备错位"), MisplaceSection},
                                           {Gbk("打造不费材料"), NoMaterialsSection}};
  RunKeyedSections(kSections, key, accumulate, run, kAll);
}
