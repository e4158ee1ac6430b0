// The feature list 列表_功能列表 as a model: which rows it shows, page by page, and what
// its events do. The window forwards its events here; the list view is reached through
// ListView.
//
// Paging: a fill shows at most 50 more rows and closes them with a count row, always the
// last item, whose item data is 0. Every other item's data is the 1-based position of
// its row in the array last filled in from the top, which is ActiveRows.
#pragma once
#include <functional>
#include <optional>
#include <vector>

#include "catalogue/feature_row.h"
#include "support/wingui/list_view.h"
#include "support/text.h"

struct FeatureListHooks {
  // ShowStatus: `text` in the status label now, ReadyText back after `revertAfterMs`.
  std::function<void(const Text& text, int revertAfterMs)> showStatus;
  // Pops up 功能列表菜单 (its one item "收藏") at the mouse cursor.
  std::function<void()> popupFavouriteMenu;
};

class FeatureListModel {
 public:
  static constexpr int kPageSize = 50;
  static constexpr int kInstructionsShownMs = 10000;

  // `catalogueRows` is CatalogueRows; it must outlive the model.
  FeatureListModel(ListView& list, const std::vector<FeatureRow>& catalogueRows,
                   FeatureListHooks hooks = {});

  // SearchResultRows when it holds a row, otherwise CatalogueRows.
  const std::vector<FeatureRow>& ActiveRows() const;
  const std::vector<FeatureRow>& SearchResultRows() const { return searchResultRows_; }

  // Shows the next page of `rows` (from the top when `clearFirst`). Without
  // `clearFirst` only while fewer rows are shown than `rows` holds.
  void FillFeatureList(bool clearFirst, const std::vector<FeatureRow>& rows);
  // Appends the next page of ActiveRows when `distance` is negative (the wheel turned
  // toward the user) and the list is scrolled to its end.
  void ShowMoreRows(int distance);

  // The search of 按钮_搜索功能 and of Enter in 编辑框_搜索功能, over the box's content.
  void SearchFeatures(const Text& boxContent);
  // Empties SearchResultRows (a new catalogue entry was chosen).
  void DiscardSearchResults();

  // Events of the list view.
  void OnCurrentItemChanged();
  void OnMouseWheel(int distance) { ShowMoreRows(distance); }
  void OnItemClicked();
  void OnItemRightClicked();

  // The selected row's 1-based position in ActiveRows, when a row (not the count row) is
  // selected: what a double-click applies and "收藏" adds.
  std::optional<int> SelectedPosition() const;
  // The row at SelectedPosition().
  std::optional<FeatureRow> SelectedRow() const;

 private:
  ListView& list_;
  const std::vector<FeatureRow>& catalogueRows_;
  std::vector<FeatureRow> searchResultRows_;
  FeatureListHooks hooks_;
};

// The count row's text for `shown` of `total` rows.
Text CountRowText(int shown, int total);
