// Catalogue rows made by hand for the engine's tests: a name and a type written in UTF-8,
// and search/replace pairs already in the program's GBK.
#pragma once
#include <utility>
#include <vector>

#include "catalogue/feature_row.h"
#include "tests/gbk_literal.h"

inline FeatureRow Row(const char* name, const char* type, std::vector<std::pair<Text, Text>> pairs) {
  FeatureRow row;
  row.功能名称 = G(name);
  row.类型 = G(type);
  for (size_t i = 0; i < pairs.size(); ++i) {
    row.Search(static_cast<int>(i) + 1) = pairs[i].first;
    row.Replace(static_cast<int>(i) + 1) = pairs[i].second;
  }
  return row;
}

inline FeatureRow Row(const char* name, const char* type, const Text& search, const Text& replace) {
  return Row(name, type, {{search, replace}});
}
