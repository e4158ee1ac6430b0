// A list view held in memory, for the command line and tests. It scrolls like a report
// list view: nMax is the last item's index, nPage the rows that fit, nPos the top row;
// with all items fitting there is no scroll bar.
#pragma once
#include <vector>

#include "support/wingui/list_view.h"

class MemoryListView : public ListView {
 public:
  explicit MemoryListView(int visibleRows = 15) : visibleRows_(visibleRows) {}

  int ItemCount() const override { return static_cast<int>(items_.size()); }
  void DeleteAllItems() override;
  void DeleteItem(int index) override;
  void AppendItem(const Text& text, int data) override;
  Text ItemText(int index) const override;
  int ItemData(int index) const override;
  int SelectedIndex() const override { return selected_; }
  ScrollValues VerticalScroll() const override;

  // Selects an item (-1: none) and scrolls it into view, as a click or an arrow key does.
  void Select(int index);
  // Moves the top row, as the scroll bar does.
  void ScrollTo(int topIndex);
  void ScrollToEnd();
  int TopIndex() const { return top_; }

 private:
  struct Item {
    Text text;
    int data;
  };
  void ClampTop();

  std::vector<Item> items_;
  int selected_ = -1;
  int top_ = 0;
  int visibleRows_;
};
