// What the two combo boxes of the catalogue do when their selection changes, as logic
// over the selected texts: the window forwards its events here and carries out the
// answer (cue text, sub-feature entries, which generator to start).
#pragma once
#include <optional>
#include <vector>

#include "catalogue/categories.h"
#include "support/text.h"

// A generator run to start: the category's generator with `key`, not accumulating
// (全部功能 runs GenerateAll and 基础修改 GenerateBasic, which take no key).
struct GeneratorStart {
  Category category = Category::All;
  Text key;
  bool operator==(const GeneratorStart&) const = default;
};

struct SelectionResponse {
  // Put the cue text back into the search box in silver grey, stop every generator and
  // discard the search results.
  bool resetSearch = false;
  // Replace the entries of 组合框_详功能选择 by `subFeatures` and select entry 0.
  bool refillSubFeatures = false;
  std::vector<Text> subFeatures;
  // Stop every generator, then start this run on a new worker.
  std::optional<GeneratorStart> start;
};

// The category box changed to `category`; it holds `categoryCount` entries.
SelectionResponse OnCategoryChanged(int categoryCount, const Text& category);

// The sub-feature box, holding `subFeatureCount` entries, changed to `entry` (0-based
// `entryIndex`) while the category box shows `category`.
SelectionResponse OnSubFeatureChanged(int subFeatureCount, const Text& category,
                                      const Text& entry, int entryIndex);
