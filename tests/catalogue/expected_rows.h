// Helpers of the generator tests: expected rows written in UTF-8, readable failure output,
// runs of one generator.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/generators.h"
#include "tests/gbk_literal.h"

namespace catalogue_test {

using Pairs = std::initializer_list<std::pair<std::string, std::string>>;

// A row written in UTF-8.
inline FeatureRow Row(const std::string& type, const std::string& name, Pairs pairs,
                      const std::string& tip) {
  // Fields hold GBK text, and G converts each UTF-8 argument, so expectations are written in UTF-8
  // but compare byte for byte with generated rows.
  FeatureRow row;
  row.类型 = G(type);
  row.功能名称 = G(name);
  // Pairs fill slots from 1 in list order, so a two-pair list leaves slot 3 onward empty, as
  // PairCount expects.
  int k = 1;
  for (const auto& [search, replace] : pairs) {
    row.Search(k) = G(search);
    row.Replace(k) = G(replace);
    ++k;
  }
  row.使用说明 = G(tip);
  return row;
}

inline FeatureRow TextRow(const std::string& name, Pairs pairs, const std::string& tip) {
  return Row("文本型", name, pairs, tip);
}

// Lists every pair slot, empty ones included, in UTF-8, so a difference in any slot shows in an
// EXPECT_ROW message.
inline std::string Show(const FeatureRow& r) {
  std::string s = GbkToUtf8(r.功能名称) + " | " + GbkToUtf8(r.类型);
  for (int k = 1; k <= FeatureRow::kPairs; ++k)
    s += " | " + GbkToUtf8(r.Search(k)) + " -> " + GbkToUtf8(r.Replace(k));
  return s + " | " + GbkToUtf8(r.使用说明);
}

using Generator = void (*)(const Text&, bool, GeneratorRun&);

inline std::vector<FeatureRow> Generate(Generator generate, const std::string& key,
                                   bool accumulate = false) {
  GeneratorRun run;
  generate(G(key), accumulate, run);
  return std::move(run.rows);
}

// Pairs in use, counted from pair 1; a used pair after an empty one counts as a fault.
inline int PairCount(const FeatureRow& r) {
  // Counts leading slots that have a search, then returns -1 if any later search or replace is
  // set: searches in slots 1 and 3 give -1, searches in 1 and 2 give 2.
  int n = 0;
  while (n < FeatureRow::kPairs && !r.Search(n + 1).empty()) ++n;
  for (int k = n + 1; k <= FeatureRow::kPairs; ++k)
    if (!r.Search(k).empty() || !r.Replace(k).empty()) return -1;
  return n;
}

// The returned pointer is into rows, so it is only good while that vector is unchanged; the first
// match wins.
inline const FeatureRow* FindRow(const std::vector<FeatureRow>& rows, const std::string& name) {
  const Text gbk = G(name);
  for (const FeatureRow& r : rows)
    if (r.功能名称 == gbk) return &r;
  return nullptr;
}

}  // namespace catalogue_test

#define EXPECT_ROW(actual, expected)                                              \
  EXPECT_EQ(actual, expected) << "actual:   " << catalogue_test::Show(actual) << "\n" \
                              << "expected: " << catalogue_test::Show(expected)
