// 基础修改: one section, one row per line of BasicTable, each line naming its own type.
#include "catalogue/generators.h"
#include "catalogue/table_reader.h"

void GenerateBasic(bool accumulate, GeneratorRun& run) {
  static const Text kTipHead = Gbk("提示：");
  static const Text kTipTail = Gbk("需要【进入副本修改】，修改成功后，退出副本，重新进入副本即可。");
  FeatureRow row;
  ClearPairs(row);
  TableMatches m = TableMatches::OfTable("BasicTable", "(.*?)--(.*?)--(.*?)--(.*?)\\r");
  for (int i = 1; i <= m.Count(); ++i) {
    if (run.Stopped()) return;
    row.类型 = m.Sub(i, 2);
    row.功能名称 = m.Sub(i, 1);
    row.搜索1 = m.Sub(i, 3);
    row.替换1 = m.Sub(i, 4);
    row.使用说明 = kTipHead + row.功能名称 + kTipTail;
    run.rows.push_back(row);
  }
}
