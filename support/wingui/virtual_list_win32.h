// VirtualList: a report list view that holds no rows of its own (LVS_OWNERDATA). It asks
// its owner for each cell as it draws it, so a list of many rows costs nothing until rows
// are seen, and a redraw asks again, so what it shows can change without any row being set.
//
// With check boxes the boxes are the owner's as well: the list asks whether a row is
// ticked (its state image comes through LVN_GETDISPINFO, LVM_SETCALLBACKMASK), and a click
// on a box or Space on the focused row is reported as a toggle, which the owner carries out.
// What the list view itself does with the state of a row it does not hold differs between
// systems, so the press is taken before the list sees it and the list's own change is
// ignored.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "support/wingui/controls_win32.h"

class VirtualList : public Control {
 public:
  struct Column {
    Text title;
    int width = 0;  // design pixels
  };
  struct Args : ControlArgs {
    std::vector<Column> columns;
    bool checkBoxes = false;
  };
  explicit VirtualList(const Args& args);

  // The number of rows, all of them new: the selection goes and the rows shown are asked
  // for again.
  void SetRowCount(int rows);
  int RowCount() const;
  // Asks again for every visible cell.
  void Redraw();
  // The first visible row and how many rows the list shows at once.
  int TopRow() const;
  int RowsPerPage() const;
  std::vector<int> SelectedRows() const;

  std::function<Text(int row, int column)> cellText;
  std::function<bool(int row)> rowChecked;
  // A redraw of the list begins: cells asked for from here on are to be read afresh.
  std::function<void()> onPaintBegins;
  // The user clicked the box of a row, or pressed Space on the focused row.
  std::function<void(int row)> onCheckToggled;

 private:
  static LRESULT CALLBACK PressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                    DWORD_PTR self);
  bool OnNotify(const NMHDR& header, LRESULT* result) override;
  // The row whose box lies under a point of the list's client area; -1 for none.
  int BoxAt(LPARAM point) const;

  std::wstring cell_;  // the text last handed out, alive until the list has copied it
};
