// 玄铁反串合成: the furnace takes 玄铁 in place of a product's ingredients, and the
// product's code is swapped for any item's code of the same length, so three 玄铁 make
// any item of that length.
#include "catalogue/generators.h"
#include "catalogue/table_reader.h"
#include "support/text_helpers.h"

namespace {
struct ReverseSection {
  const char* product;   // UTF-8; also the section key
  const char* length;
  const char* productCode;
  int recipeLine;        // 1-based line of ReverseRecipeTable
  int ingredients;
};

constexpr ReverseSection kSections[] = {
    {"青云剑", "3", "qyj", 1, 3},
    {"三级昆仑玉", "4", "kly3", 2, 1},
    {"混元珍珠伞", "5", "hyzzs", 3, 3},
    {"一品生命丹", "6", "wpsmd1", 4, 3},
    {"花宴", "8", "cs_sp_hy", 5, 3},
};

void RunSection(const ReverseSection& section, const Text& key,
                const std::vector<Text>& recipeLines, FeatureRow& row, GeneratorRun& run) {
  static const Text kType = Gbk("文本型");
  static const Text kNamePrefix = Gbk("三个玄铁合成");
  static const Text kTipHead = Gbk("提示：先进入炼丹炉，修改后放入 【3个玄铁】 即可合成【");
  static const Text kTipTail = Gbk("】。");
  static const Text kIronCode = "wpxt";  // 玄铁
  ClearPairs(row);
  const size_t line = static_cast<size_t>(section.recipeLine);
  const Text recipe = line <= recipeLines.size() ? recipeLines[line - 1] : Text();
  const std::vector<Text> names = SplitText(TextAfter(recipe, "="), "+");
  std::vector<Text> codes;
  for (int i = 0; i < section.ingredients; ++i) {
    const Text name = i < static_cast<int>(names.size()) ? names[i] : Text();
    // A missing ingredient gives an empty search, which applying skips.
    codes.push_back(name.empty() ? Text() : LookUpItemCode(name, "4"));
  }
  const int productPair = section.ingredients + 1;
  for (const ItemEntry& item : ItemsOfLength(section.length)) {
    if (run.Stopped()) return;
    row.类型 = kType;
    row.功能名称 = kNamePrefix + item.name;
    for (int i = 0; i < section.ingredients; ++i) {
      row.Search(i + 1) = codes[i];
      row.Replace(i + 1) = kIronCode;
    }
    // Asking for the product itself needs no code swap; elsewhere (the all-key, the whole
    // catalogue) the key names no item and every row carries the product pair.
    if (item.name != key) {
      row.Search(productPair) = section.productCode;
      row.Replace(productPair) = item.code;
    } else {
      row.Search(productPair).clear();
      row.Replace(productPair).clear();
    }
    row.使用说明 = kTipHead + item.name + kTipTail;
    run.rows.push_back(row);
  }
}
}  // namespace

void GenerateReverse(const Text& key, bool accumulate, GeneratorRun& run) {
  static const Text kAllKey = Gbk("全部反串修改");
  const std::vector<Text> recipeLines = SplitLines(TableText("ReverseRecipeTable"));
  FeatureRow row;
  for (const ReverseSection& section : kSections) {
    if (run.Stopped()) return;
    if (SectionRuns(key, Gbk(section.product), accumulate, kAllKey))
      RunSection(section, key, recipeLines, row, run);
  }
}
