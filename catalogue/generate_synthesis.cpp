// 合成修改: the furnace makes a product of a fixed code; swapping that code for another
// item's code of the same length makes the furnace produce that item from the product's
// recipe.
#include "catalogue/generators.h"
#include "catalogue/swap_by_code_length.h"
#include "catalogue/table_reader.h"
#include "support/text_helpers.h"

namespace {
void ProductSection(const Text& product, FeatureRow& row, GeneratorRun& run) {
  static const Text kNameMiddle = Gbk("改成");
  static const Text kTipHead = Gbk("提示：先进入炼丹炉，修改后放入 【");
  static const Text kTipMiddle = Gbk("】 即可合成【");
  static const Text kTipTail = Gbk("】。");
  static const Text kRecipes = TableText("RecipeTable");
  // An empty name would be found at the end of every item name.
  if (product.empty()) return;
  // A product the table lacks has no length, so no item is a candidate.
  const ItemLookup found = LookUpItem(product);
  const Text recipe = TextBetween(kRecipes, product + "=", "\r\n");
  SwapByCodeLength(found.length, {found.code}, product + kNameMiddle,
                   kTipHead + recipe + kTipMiddle, kTipTail, row, run);
}
}  // namespace

void GenerateSynthesis(const Text& key, bool accumulate, GeneratorRun& run) {
  static const Text kAllKey = Gbk("全部合成修改");
  // The list's first line is the all-key itself: no item has that name, so it adds nothing.
  const std::vector<Text> products =
      (accumulate || key == kAllKey) ? SplitLines(TableText("SynthesisList")) : std::vector{key};
  FeatureRow row;
  for (const Text& product : products) {
    if (run.Stopped()) return;
    ProductSection(product, row, run);
  }
}
