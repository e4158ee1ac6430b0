#include "feature_list/feature_list_model.h"

#include <string>

#include "feature_list/first_letter_search.h"

Text CountRowText(int shown, int total) {
  static const Text dash = Utf8ToGbk("─");
  static const Text more = Utf8ToGbk(" ─ (滚动滚轮↓)");
  static const Text done = Utf8ToGbk(" ─");
  return dash + " " + std::to_string(shown) + " / " + std::to_string(total) +
         (shown < total ? more : done);
}

FeatureListModel::FeatureListModel(ListView& list, const std::vector<FeatureRow>& catalogueRows,
                                   FeatureListHooks hooks)
    : list_(list), catalogueRows_(catalogueRows), hooks_(std::move(hooks)) {}

const std::vector<FeatureRow>& FeatureListModel::ActiveRows() const {
  return searchResultRows_.empty() ? catalogueRows_ : searchResultRows_;
}

void FeatureListModel::FillFeatureList(bool clearFirst, const std::vector<FeatureRow>& rows) {
  const int total = static_cast<int>(rows.size());
  if (clearFirst) list_.DeleteAllItems();
  if (list_.ItemCount() - 1 < total) list_.DeleteItem(list_.ItemCount() - 1);
  for (int i = 0; i < kPageSize; ++i) {
    const int k = list_.ItemCount();
    if (k >= total) break;
    list_.AppendItem(rows[k].功能名称, k + 1);
  }
  const int shown = list_.ItemCount();
  list_.AppendItem(CountRowText(shown, total), 0);
}

void FeatureListModel::ShowMoreRows(int distance) {
  if (distance >= 0 || !ScrolledToBottom(list_.VerticalScroll())) return;
  const std::vector<FeatureRow>& rows = ActiveRows();
  if (list_.ItemCount() - 1 < static_cast<int>(rows.size())) FillFeatureList(false, rows);
}

void FeatureListModel::SearchFeatures(const Text& boxContent) {
  const Text keyword = TrimSearchKeyword(boxContent);
  if (keyword.empty() || boxContent == CueText()) {
    searchResultRows_.clear();
    FillFeatureList(true, catalogueRows_);
    return;
  }
  searchResultRows_ = ::SearchFeatures(keyword, catalogueRows_);
  FillFeatureList(true, searchResultRows_);
}

void FeatureListModel::DiscardSearchResults() { searchResultRows_.clear(); }

void FeatureListModel::OnCurrentItemChanged() {
  const int selected = list_.SelectedIndex();
  if (selected >= 0 && selected == list_.ItemCount() - 1) ShowMoreRows(-1);
}

std::optional<int> FeatureListModel::SelectedPosition() const {
  const int selected = list_.SelectedIndex();
  if (selected < 0 || selected >= list_.ItemCount() - 1) return std::nullopt;
  const int position = list_.ItemData(selected);
  // An item always names a row of ActiveRows; anything else is not a row to act on.
  if (position < 1 || position > static_cast<int>(ActiveRows().size())) return std::nullopt;
  return position;
}

std::optional<FeatureRow> FeatureListModel::SelectedRow() const {
  std::optional<int> position = SelectedPosition();
  if (!position) return std::nullopt;
  return ActiveRows()[*position - 1];
}

void FeatureListModel::OnItemClicked() {
  std::optional<int> position = SelectedPosition();
  if (position && hooks_.showStatus) {
    hooks_.showStatus(ActiveRows()[*position - 1].使用说明, kInstructionsShownMs);
  }
}

void FeatureListModel::OnItemRightClicked() {
  if (SelectedPosition() && hooks_.popupFavouriteMenu) hooks_.popupFavouriteMenu();
}
