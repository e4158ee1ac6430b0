#include "catalogue/selection.h"

#include "catalogue/table_reader.h"

namespace {
// The generator key of an entry of the sub-feature box; none when the entry starts
// nothing.
std::optional<Text> KeyOf(Category category, const Text& entry, int entryIndex) {
  switch (category) {
    case Category::All:
    case Category::Basic:
      return std::nullopt;  // their run is started by the category handler
    case Category::Reverse: {
      // "反串_花宴" runs the section 花宴
      static const Text prefix = Gbk("反串_");
      Text key = entry;
      for (std::size_t at; (at = key.find(prefix)) != Text::npos;) key.erase(at, prefix.size());
      return key;
    }
    case Category::MysteryShop: {
      // the code lengths the shop cell sells, one digit each
      static const std::vector<Text> entries = SubFeatureEntries(Category::MysteryShop);
      static const char* const keys[] = {"4", "6", "578"};
      for (std::size_t i = 0; i < entries.size(); ++i)
        if (entry == entries[i]) return Text(keys[i]);
      return std::nullopt;
    }
    case Category::PearlShop:
      return std::to_string(entryIndex + 1);
    default:
      return entry;
  }
}
}  // namespace

SelectionResponse OnCategoryChanged(int categoryCount, const Text& category) {
  SelectionResponse response;
  response.resetSearch = categoryCount > 0;
  std::optional<Category> which = CategoryNamed(category);
  if (which == Category::All || which == Category::Basic) {
    response.refillSubFeatures = true;
    response.subFeatures = SubFeatureEntries(*which);
    response.start = GeneratorStart{*which, Text()};
    return response;
  }
  response.refillSubFeatures = true;
  if (!which) return response;  // an unknown category leaves the box empty
  response.subFeatures = SubFeatureEntries(*which);
  if (response.subFeatures.empty()) return response;
  SelectionResponse sub = OnSubFeatureChanged(static_cast<int>(response.subFeatures.size()),
                                              category, response.subFeatures[0], 0);
  response.resetSearch = response.resetSearch || sub.resetSearch;
  response.start = sub.start;
  return response;
}

SelectionResponse OnSubFeatureChanged(int subFeatureCount, const Text& category,
                                      const Text& entry, int entryIndex) {
  SelectionResponse response;
  response.resetSearch = subFeatureCount > 0;
  std::optional<Category> which = CategoryNamed(category);
  if (!which) return response;
  if (std::optional<Text> key = KeyOf(*which, entry, entryIndex))
    response.start = GeneratorStart{*which, *key};
  return response;
}
