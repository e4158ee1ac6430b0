// 爆率修改: every creature's drop rate becomes 1. The all-section reads DropRateTable,
// which holds the three partial tables in order, so when it runs the partial sections
// do not (全部功能 gets each creature once).
#include "catalogue/generators.h"
#include "catalogue/table_reader.h"

namespace {
void DropRateSection(std::string_view table, GeneratorRun& run) {
  static const Text kType = Gbk("双浮点数");
  static const Text kNameTail = Gbk("100%爆率");
  static const Text kTipHead = Gbk("提示：直接修改，修改成功后【");
  static const Text kTipTail = Gbk("】的爆率就是100%了。");
  FeatureRow row;
  ClearPairs(row);
  TableMatches m = TableMatches::OfTable(table, "(.*?)--(.*?)\\r");
  for (int i = 1; i <= m.Count(); ++i) {
    if (run.Stopped()) return;
    const Text creature = m.Sub(i, 1);
    row.类型 = kType;
    row.功能名称 = creature + kNameTail;
    row.搜索1 = m.Sub(i, 2);
    row.替换1 = "1";
    row.使用说明 = kTipHead + creature + kTipTail;
    run.rows.push_back(row);
  }
}
}  // namespace

void GenerateDropRate(const Text& key, bool accumulate, GeneratorRun& run) {
  static const Text kAll = Gbk("全部爆率");
  static const Text kMinion = Gbk("小怪爆率");
  static const Text kBoss = Gbk("BOSS爆率");
  static const Text kSwingStone = Gbk("摇光石爆率");
  if (key == kAll || accumulate) {
    DropRateSection("DropRateTable", run);
    return;
  }
  if (key == kMinion) DropRateSection("MinionDropRateTable", run);
  if (key == kBoss) DropRateSection("BossDropRateTable", run);
  if (key == kSwingStone) DropRateSection("SwingStoneRateTable", run);
}
