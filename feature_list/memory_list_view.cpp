/*
 * Keeps the items in a vector together with a selected index and a top row. Every call that can
 * shrink the list or move the top row ends in ClampTop, so the top row never passes the last place
 * where a full page of rows still fits.
 */
#include "feature_list/memory_list_view.h"

#include <algorithm>

void MemoryListView::DeleteAllItems() {
  items_.clear();
  selected_ = -1;
  top_ = 0;
}

void MemoryListView::DeleteItem(int index) {
  if (index < 0 || index >= ItemCount()) return;
  items_.erase(items_.begin() + index);
  // Erasing the selected item clears the selection. A selection below the erased item moves up
  // one, so it still names the same item.
  if (selected_ == index) {
    selected_ = -1;
  } else if (selected_ > index) {
    --selected_;
  }
  ClampTop();
}

void MemoryListView::AppendItem(const Text& text, int data) { items_.push_back({text, data}); }

Text MemoryListView::ItemText(int index) const {
  return index >= 0 && index < ItemCount() ? items_[index].text : Text();
}

int MemoryListView::ItemData(int index) const {
  return index >= 0 && index < ItemCount() ? items_[index].data : 0;
}

ScrollValues MemoryListView::VerticalScroll() const {
  ScrollValues values;
  if (ItemCount() <= visibleRows_) return values;  // no scroll bar
  values.nMax = ItemCount() - 1;
  values.nPage = static_cast<unsigned>(visibleRows_);
  values.nPos = top_;
  values.nTrackPos = top_;
  return values;
}

void MemoryListView::Select(int index) {
  selected_ = index >= 0 && index < ItemCount() ? index : -1;
  if (selected_ < 0) return;
  if (selected_ < top_) top_ = selected_;
  if (selected_ >= top_ + visibleRows_) top_ = selected_ - visibleRows_ + 1;
  ClampTop();
}

void MemoryListView::ScrollTo(int topIndex) {
  top_ = topIndex;
  ClampTop();
}

void MemoryListView::ScrollToEnd() { ScrollTo(ItemCount()); }

void MemoryListView::ClampTop() {
  // The top row is held between 0 and count minus rows. With 20 items and 15 rows the top is at
  // most 5, so ScrollToEnd's ScrollTo(20) lands on 5. When all items fit, the top is 0.
  top_ = std::clamp(top_, 0, std::max(0, ItemCount() - visibleRows_));
}
