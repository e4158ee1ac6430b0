// The list views of the feature list and the favourites, as the models below see them:
// the window implements this over its report list view; tests and the command line use
// MemoryListView.
#pragma once
#include "support/text.h"

// What GetScrollInfo leaves in a zeroed SCROLLINFO (cbSize 28, fMask SIF_ALL) for one
// bar; a list without that scroll bar leaves every field 0.
struct ScrollValues {
  int nMin = 0;
  int nMax = 0;
  unsigned nPage = 0;
  int nPos = 0;
  int nTrackPos = 0;
};

// True when nMax - (nPage + nPos) is not greater than 0; no scroll bar counts as the
// bottom.
bool ScrolledToBottom(const ScrollValues& bar);

class ListView {
 public:
  virtual ~ListView() = default;
  virtual int ItemCount() const = 0;
  virtual void DeleteAllItems() = 0;
  virtual void DeleteItem(int index) = 0;  // no effect outside 0 … count - 1
  // Appends an item with its text and its 32-bit item data.
  virtual void AppendItem(const Text& text, int data) = 0;
  virtual Text ItemText(int index) const = 0;
  virtual int ItemData(int index) const = 0;
  virtual int SelectedIndex() const = 0;  // -1 when nothing is selected
  virtual ScrollValues VerticalScroll() const = 0;
};

#ifdef _WIN32
// The values of GetScrollInfo for `bar` (SB_VERT = 1) of a window (an HWND), asked with
// a zeroed SCROLLINFO whose cbSize is 28 and fMask SIF_ALL.
ScrollValues ReadScrollValues(void* window, int bar);
#endif
