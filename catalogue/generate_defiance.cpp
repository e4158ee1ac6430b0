// 逆天修改: unlimited instance entries, one-key patches and the title steps.
#include "catalogue/generators.h"
#include "catalogue/section_helpers.h"
#include "catalogue/table_reader.h"

namespace {
void UnlimitedSection(FeatureRow& row, GeneratorRun& run) {
  static const Text kType = Gbk("文本型");
  static const Text kTipTail = Gbk("】不用进副本直接开始修改，修改成功后点【返回】然后重新进存档即可。");
  static const Text kShopName = Gbk("无限商店购买次数");
  static const Text kShopTail = Gbk("暂时不还原，次数用完再重新进存档次数又满了！");
  ClearPairs(row);
  TableMatches m = TableMatches::OfTable("UnlimitedTable", "(.*?)--(.*?)\\r");
  for (int i = 1; i <= m.Count(); ++i) {
    if (run.Stopped()) return;
    row.类型 = kType;
    row.功能名称 = m.Sub(i, 1);
    row.搜索1 = m.Sub(i, 2);
    row.替换1 = RunOfS(row.搜索1.size());
    row.使用说明 = TipHead() + row.功能名称 + kTipTail;
    if (row.功能名称 == kShopName) row.使用说明 += kShopTail;
    run.rows.push_back(row);
  }
}

void OneKeySection(FeatureRow& row, GeneratorRun& run) {
  static const Text kType = Gbk("字节数组");
  AppendInstructedPairRows("OneKeyTable", kType, row, run);
}

std::vector<Text> SplitFields(const Text& line) {
  std::vector<Text> fields;
  std::size_t start = 0;
  for (std::size_t at; (at = line.find("--", start)) != Text::npos; start = at + 2)
    fields.push_back(line.substr(start, at - start));
  fields.push_back(line.substr(start));
  return fields;
}

// Each line: name, type, one to five search/replace pairs, instructions last.
void TitleStepsSection(FeatureRow& row, GeneratorRun& run) {
  ClearPairs(row);
  for (const Text& line : SplitLines(TableText("TitleStepsTable"))) {
    if (run.Stopped()) return;
    std::vector<Text> f = SplitFields(line);
    const std::size_t c = f.size();
    if (c < 5) continue;  // no pair and instructions: not a step
    row.功能名称 = f[0];
    row.类型 = f[1];
    for (int pair = 1; pair <= FeatureRow::kPairs; ++pair) {
      // pair k is fields 2k+1 and 2k+2 (1-based) when the instructions still follow
      const std::size_t search = 2 * pair;  // 0-based
      if (c < search + 3) break;
      row.Search(pair) = f[search];
      row.Replace(pair) = f[search + 1];
    }
    row.使用说明 = f[c - 1];
    run.rows.push_back(row);
    ClearPairs(row);  // a shorter line never inherits the pairs of the one before
  }
}
}  // namespace

void GenerateDefiance(const Text& key, bool accumulate, GeneratorRun& run) {
  static const Text kAll = Gbk("全部逆天修改");
  static const KeyedSection kSections[] = {{Gbk("无限系列"), UnlimitedSection},
                                           {Gbk("逆天一键"), OneKeySection},
                                           {Gbk("逆天异次元头衔"), TitleStepsSection}};
  RunKeyedSections(kSections, key, accumulate, run, kAll);
}
