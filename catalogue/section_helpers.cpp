/*
 * Shared row builders for table-driven sections. AppendNamedPairRows and AppendInstructedPairRows
 * both forward to one loop, which matches a carried table against a pattern and pushes one row per
 * match. RunKeyedSections walks a category's section list on a single working row. Pairs therefore
 * carry over from section to section, and each builder empties them with ClearPairs before writing
 * pair 1.
 */
#include "catalogue/section_helpers.h"

#include "catalogue/table_reader.h"

const Text& TipHead() {
  static const Text head = Gbk("提示：【");
  return head;
}

namespace {
// With `tipTail` the table lines are "name--search--replace" and the instructions quote the
// name; without, the lines carry their instructions as a fourth field.
void AppendPairRows(std::string_view table, const Text& type, const Text* tipTail,
                    FeatureRow& row, GeneratorRun& run) {
  ClearPairs(row);
  // A null tipTail selects the four-field pattern, and the instructions then come from group 4.
  TableMatches m = TableMatches::OfTable(
      table, tipTail ? "(.*?)--(.*?)--(.*?)\\r" : "(.*?)--(.*?)--(.*?)--(.*?)\\r");
  for (int i = 1; i <= m.Count(); ++i) {
    if (run.Stopped()) return;
    row.类型 = type;
    row.功能名称 = m.Sub(i, 1);
    row.搜索1 = m.Sub(i, 2);
    row.替换1 = m.Sub(i, 3);
    row.使用说明 = tipTail ? TipHead() + row.功能名称 + *tipTail : m.Sub(i, 4);
    run.rows.push_back(row);
  }
}
}  // namespace

void AppendNamedPairRows(std::string_view table, const Text& type, const Text& tipTail,
                         FeatureRow& row, GeneratorRun& run) {
  AppendPairRows(table, type, &tipTail, row, run);
}

void AppendInstructedPairRows(std::string_view table, const Text& type, FeatureRow& row,
                              GeneratorRun& run) {
  AppendPairRows(table, type, nullptr, row, run);
}

void RunKeyedSections(std::span<const KeyedSection> sections, const Text& key, bool accumulate,
                      GeneratorRun& run, const Text& allKey) {
  // One row serves every section, so each section overwrites or clears what the previous one left.
  FeatureRow row;
  for (const KeyedSection& section : sections) {
    if (run.Stopped()) return;
    if (SectionRuns(key, section.key, accumulate, allKey)) section.append(row, run);
  }
}
