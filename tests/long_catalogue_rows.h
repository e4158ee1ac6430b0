// Catalogue rows for the favourites tests: those whose texts are longer than the fields of
// the favourites file keep (a 16-byte byte array, the longest name, the longest usage
// text) and some that fit, of the three types. Header-only, since each test folder builds
// into a program of its own.
#pragma once
#include <algorithm>
#include <vector>

#include "catalogue/whole_catalogue.h"
#include "tests/gbk_literal.h"

inline const FeatureRow& CatalogueRowNamed(const std::vector<FeatureRow>& catalogue, const Text& name) {
  static const FeatureRow kNone;
  const auto it = std::find_if(catalogue.begin(), catalogue.end(),
                               [&](const FeatureRow& r) { return r.功能名称 == name; });
  return it == catalogue.end() ? kNone : *it;
}

inline std::vector<FeatureRow> LongAndFittingCatalogueRows() {
  const std::vector<FeatureRow>& catalogue = *WholeCatalogue();
  auto longest = [&](auto field) {
    return *std::max_element(catalogue.begin(), catalogue.end(), [&](const FeatureRow& a, const FeatureRow& b) {
      return (a.*field).size() < (b.*field).size();
    });
  };
  return {
      CatalogueRowNamed(catalogue, G("修改攻击（图内修改）")),  // 16-byte search and replacement
      longest(&FeatureRow::功能名称),
      longest(&FeatureRow::使用说明),
      CatalogueRowNamed(catalogue, G("变态回血（装备花宴）")),  // a double that fits
      CatalogueRowNamed(catalogue, G("无限商店购买次数")),      // text that fits
  };
}
