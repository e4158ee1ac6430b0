// 人物修改: job changes, wearing the others' equipment, skill levels.
#include "catalogue/generators.h"
#include "catalogue/section_helpers.h"
#include "catalogue/table_reader.h"

namespace {
// Reads name/pair lines from JobChangeTable into 字节数组 rows, with the tip ending built from
// kTipTail.
void JobChangeSection(FeatureRow& row, GeneratorRun& run) {
  static const Text kType = Gbk("字节数组");
  static const Text kTipTail = Gbk("】需要【进入副本】修改，修改完成后退出副本，然后【保存游戏】。");
  AppendNamedPairRows("JobChangeTable", kType, kTipTail, row, run);
}

// The character's name replaces the other three in the client's memory (UTF-16).
void CrossWearSection(FeatureRow& row, GeneratorRun& run) {
  static const Text kType = Gbk("字节数组");
  static const Text kNameTail = Gbk("互穿所有");
  static const Text kTipMiddle = Gbk("】直接修改，修改完成后【");
  static const Text kTipTail = Gbk("】就可以穿所有人的装备了。");
  // Pairs 4 and 5 are cleared once and never written, so every row carries just three pairs.
  ClearPairs(row);
  TableMatches m = TableMatches::OfTable("CrossWearTable", "(.*?)--(.*?)--(.*?)--(.*?)\\r");
  for (int i = 1; i <= m.Count(); ++i) {
    if (run.Stopped()) return;
    const Text wearer = m.Sub(i, 1);
    // Computed once, because the same wearer form becomes all three replacements.
    const Text wearerForm = UnicodeForm(wearer);
    row.类型 = kType;
    row.功能名称 = wearer + kNameTail;
    for (int pair = 1; pair <= 3; ++pair) {
      // Pair k searches for the name in column k+1. For example, pair 1 uses column 2 and pair 3
      // uses column 4.
      row.Search(pair) = UnicodeForm(m.Sub(i, pair + 1));
      row.Replace(pair) = wearerForm;
    }
    // The tip names the feature and then the wearer between its fixed parts.
    row.使用说明 = TipHead() + row.功能名称 + kTipMiddle + wearer + kTipTail;
    run.rows.push_back(row);
  }
}

// Same as the job-change section but reads SkillUpgradeTable, with type 文本型 and its own tip
// ending.
void SkillSection(FeatureRow& row, GeneratorRun& run) {
  static const Text kType = Gbk("文本型");
  static const Text kTipTail = Gbk("】直接修改，修改完成后记得【保存游戏】。");
  AppendNamedPairRows("SkillUpgradeTable", kType, kTipTail, row, run);
}
}  // namespace

void GenerateCharacter(const Text& key, bool accumulate, GeneratorRun& run) {
  // The section names and their order match the 人物修改 entries of SubFeatureEntries.
  static const KeyedSection kSections[] = {{Gbk("人物转职"), JobChangeSection},
                                           {Gbk("人物装备互穿"), CrossWearSection},
                                           {Gbk("人物技能修改"), SkillSection}};
  // Unlike 逆天修改, no all-entry key is passed here.
  RunKeyedSections(kSections, key, accumulate, run);
}
