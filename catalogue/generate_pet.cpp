// 宠物修改: the fire ape into other pets, spirits, pet forms, pet skills, attributes.
#include "catalogue/generators.h"
#include "catalogue/section_helpers.h"
#include "catalogue/table_reader.h"
#include "support/first_letters.h"

namespace {
// Every pet but the ape itself gives a change row and the row that undoes it; the codes
// keep their leading spaces, so both sides of a pair are equally long.
void FireApeSection(FeatureRow& row, GeneratorRun& run) {
  static const Text kType = Gbk("字节数组");
  static const Text kApe = Gbk("火猿");
  // The ape's code in UnicodeForm is the search of every change row and the replacement of every
  // repair row.
  static const Text kApeCode = UnicodeForm("monkey3|");
  static const Text kChangeName = Gbk("火猿改成");
  static const Text kChangeTip = Gbk(
      "提示：装备【宣花红葫芦】去蟠桃园抓【火猿】抓到后【保存】【刷新】然后开始修改，"
      "修改成功后【保存】【刷新】。即可得到【");
  static const Text kChangeTipTail = Gbk("】");
  static const Text kRepairHead = Gbk("修改");
  static const Text kRepairTail = Gbk("失败_恢复");
  static const Text kRepairTip =
      Gbk("提示：如果发现刷新之后，进不了副本或者打不开宠物背包，就刷新，然后双击【");
  static const Text kRepairTipTail = Gbk("】，修复成功后【保存】【刷新】即可。");
  ClearPairs(row);
  TableMatches m = TableMatches::OfTable("FireApeTable", "(.*?)--(.*?)\\r");
  for (int i = 1; i <= m.Count(); ++i) {
    if (run.Stopped()) return;
    const Text pet = m.Sub(i, 1);
    // The ape's own line is skipped, as its row would only swap the ape's code for itself.
    if (pet == kApe) continue;
    const Text petCode = UnicodeForm(m.Sub(i, 2));
    row.类型 = kType;
    row.功能名称 = kChangeName + pet;
    row.搜索1 = kApeCode;
    row.替换1 = petCode;
    row.使用说明 = kChangeTip + pet + kChangeTipTail;
    run.rows.push_back(row);
    // A stop is tested between the change row and its repair row, just as between any two rows.
    if (run.Stopped()) return;
    // The repair row keeps the type and reverses the pair (pet code → ape code), under the name 修改
    // + pet + 失败_恢复.
    row.功能名称 = kRepairHead + pet + kRepairTail;
    row.搜索1 = petCode;
    row.替换1 = kApeCode;
    row.使用说明 = kRepairTip + row.功能名称 + kRepairTipTail;
    run.rows.push_back(row);
  }
}

void SpiritSection(FeatureRow& row, GeneratorRun& run) {
  static const Text kType = Gbk("文本型");
  static const Text kSteelCode = "p_cygsjl";
  static const Text kName = Gbk("钢石精灵改成");
  static const Text kTipHead = Gbk("提示：需要完成【玄武阵】任务，然后开始修改，修改成功后领取任务奖励即可得到【");
  static const Text kTipTail = Gbk("】，最后【保存】【刷新】即可。");
  ClearPairs(row);
  TableMatches m = TableMatches::OfTable("SpiritTable", "(.*?)--(.*?)\\r");
  for (int i = 1; i <= m.Count(); ++i) {
    if (run.Stopped()) return;
    const Text code = m.Sub(i, 2);
    if (code == kSteelCode) continue;
    const Text spirit = m.Sub(i, 1);
    row.类型 = kType;
    row.功能名称 = kName + spirit;
    row.搜索1 = kSteelCode;
    row.替换1 = code;
    row.使用说明 = kTipHead + spirit + kTipTail;
    run.rows.push_back(row);
  }
}

void FormSection(FeatureRow& row, GeneratorRun& run) {
  static const Text kType = Gbk("字节数组");
  static const Text kTipTail = Gbk("】直接开始修改，修改成功后【保存】【刷新】即可。");
  ClearPairs(row);
  // PetFormTable lines read name--from--to, and both codes go through UnicodeForm before being
  // stored.
  TableMatches m = TableMatches::OfTable("PetFormTable", "(.*?)--(.*?)--(.*?)\\r");
  for (int i = 1; i <= m.Count(); ++i) {
    if (run.Stopped()) return;
    row.类型 = kType;
    row.功能名称 = m.Sub(i, 1);
    row.搜索1 = UnicodeForm(m.Sub(i, 2));
    row.替换1 = UnicodeForm(m.Sub(i, 3));
    row.使用说明 = TipHead() + row.功能名称 + kTipTail;
    run.rows.push_back(row);
  }
}

// The game keeps a pet skill as the first letters of its name.
void SkillSection(FeatureRow& row, GeneratorRun& run) {
  static const Text kType = Gbk("字节数组");
  static const Text kInto = Gbk("改成");
  static const Text kTipMiddle = Gbk("】直接开始修改，修改成功后【");
  static const Text kTipMiddle2 = Gbk("】就变成了【");
  static const Text kTipTail = Gbk("】。");
  ClearPairs(row);
  // Sources and targets are crossed, giving one row per source and target in source-major order; 3
  // sources and 4 targets make 12 rows.
  const std::vector<Text> sources = SplitLines(TableText("PetSkillSources"));
  const std::vector<Text> targets = SplitLines(TableText("PetSkillTargets"));
  std::vector<Text> targetForms;
  // Target forms are computed once here rather than again for every source.
  for (const Text& b : targets) targetForms.push_back(UnicodeForm(FirstLetters(b)));
  for (const Text& a : sources) {
    const Text sourceForm = UnicodeForm(FirstLetters(a));
    for (std::size_t j = 0; j < targets.size(); ++j) {
      // The stop test sits inside the inner loop, so a stop is noticed after any row, not only
      // between sources.
      if (run.Stopped()) return;
      const Text& b = targets[j];
      row.类型 = kType;
      row.功能名称 = a + kInto + b;
      row.搜索1 = sourceForm;
      row.替换1 = targetForms[j];
      row.使用说明 = TipHead() + row.功能名称 + kTipMiddle + a + kTipMiddle2 + b + kTipTail;
      run.rows.push_back(row);
    }
  }
}

void AttributeSection(FeatureRow& row, GeneratorRun& run) {
  static const Text kType = Gbk("双浮点数");
  // PetAttributeTable lines carry their instructions as a fourth field, so no tip is built here.
  AppendInstructedPairRows("PetAttributeTable", kType, row, run);
}
}  // namespace

void GeneratePet(const Text& key, bool accumulate, GeneratorRun& run) {
  static const KeyedSection kSections[] = {{Gbk("火猿修改"), FireApeSection},
                                           {Gbk("精灵修改"), SpiritSection},
                                           {Gbk("宠物形态修改"), FormSection},
                                           {Gbk("宠物技能修改"), SkillSection},
                                           {Gbk("宠物属性修改"), AttributeSection}};
  // Unlike GenerateFurnace, no all-key is given, so the default allKey reaches SectionRuns.
  RunKeyedSections(kSections, key, accumulate, run);
}
