// One feature: a named row of up to five search/replace pairs of one value type.
#pragma once
#include "support/text.h"

struct FeatureRow {
  Text 功能名称;  // name
  Text 类型;      // "文本型", "字节数组" or "双浮点数" (GBK)
  Text 搜索1, 替换1, 搜索2, 替换2, 搜索3, 替换3, 搜索4, 替换4, 搜索5, 替换5;
  Text 使用说明;  // instructions, usually beginning "提示："
  // Set on a favourite whose saved record lost part of a search or replacement text and
  // that no catalogue row gives back whole: what it holds is not the patch it was saved
  // from, so applying it writes nothing. Catalogue rows never set it.
  bool cannotApply = false;

  static constexpr int kPairs = 5;
  // pair is 1-based (1 … 5)
  Text& Search(int pair);
  Text& Replace(int pair);
  const Text& Search(int pair) const { return const_cast<FeatureRow*>(this)->Search(pair); }
  const Text& Replace(int pair) const { return const_cast<FeatureRow*>(this)->Replace(pair); }

  bool operator==(const FeatureRow&) const = default;
};
