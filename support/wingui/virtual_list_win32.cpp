/*
 * Implements VirtualList over a report list view that holds no data of its own. Cells are fetched
 * through cellText while the list draws. Check marks come from rowChecked in the same
 * notification. A subclass procedure takes box clicks and Space before the list sees them and
 * hands them to onCheckToggled. The owner's Control base forwards WM_NOTIFY to OnNotify, which
 * answers display-info requests and reports the start of each paint.
 */
#include "support/wingui/virtual_list_win32.h"

#include <windowsx.h>

#include <algorithm>

#include "support/win32_text.h"

namespace {
// This identifies this subclass on the list window, so RemoveWindowSubclass removes only this one.
constexpr UINT_PTR kPressSubclassId = 2;
}  // namespace

VirtualList::VirtualList(const Args& args) {
  Create(WC_LISTVIEWW, args, WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS, WS_EX_CLIENTEDGE);
  if (!hwnd_) return;
  // Full-row select lets a click anywhere on a row select it, not only on the first column's text.
  ListView_SetExtendedListViewStyle(hwnd_, LVS_EX_FULLROWSELECT | (args.checkBoxes ? LVS_EX_CHECKBOXES : 0));
  // The boxes' state is asked for with each row instead of being kept by the list.
  if (args.checkBoxes) SendMessageW(hwnd_, LVM_SETCALLBACKMASK, LVIS_STATEIMAGEMASK, 0);
  for (size_t i = 0; i < args.columns.size(); ++i) {
    std::wstring title = ToWide(args.columns[i].title);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = title.data();
    // Column widths are given in design pixels and are scaled here through the window's Design.
    column.cx = (*args.design)(args.columns[i].width);
    SendMessageW(hwnd_, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
  }
  // The subclass stores this object's address, so the VirtualList must stay at that address for as
  // long as the window exists.
  if (args.checkBoxes) SetWindowSubclass(hwnd_, PressProc, kPressSubclassId, reinterpret_cast<DWORD_PTR>(this));
}

void VirtualList::SetRowCount(int rows) {
  // A selection names rows by position, and the new rows are other places.
  LVITEMW none{};
  none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  // Index -1 applies the cleared selected and focused bits to every row at once.
  SendMessageW(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
  // A negative count becomes 0. LVSICF_NOSCROLL keeps the current scroll position instead of
  // scrolling back to the top.
  SendMessageW(hwnd_, LVM_SETITEMCOUNT, std::max(rows, 0), LVSICF_NOSCROLL);
  Redraw();
}

int VirtualList::RowCount() const { return static_cast<int>(SendMessageW(hwnd_, LVM_GETITEMCOUNT, 0, 0)); }

void VirtualList::Redraw() { InvalidateRect(hwnd_, nullptr, FALSE); }

int VirtualList::TopRow() const { return static_cast<int>(SendMessageW(hwnd_, LVM_GETTOPINDEX, 0, 0)); }

int VirtualList::RowsPerPage() const { return static_cast<int>(SendMessageW(hwnd_, LVM_GETCOUNTPERPAGE, 0, 0)); }

std::vector<int> VirtualList::SelectedRows() const {
  std::vector<int> rows;
  int row = -1;
  // The search starts at -1, which finds the first selected row, and continues from each row found
  // until -1 comes back, so rows come out in ascending order.
  while ((row = static_cast<int>(SendMessageW(hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(row), LVNI_SELECTED))) >= 0) {
    rows.push_back(row);
  }
  return rows;
}

int VirtualList::BoxAt(LPARAM point) const {
  LVHITTESTINFO hit{};
  hit.pt = {GET_X_LPARAM(point), GET_Y_LPARAM(point)};
  const int row = static_cast<int>(SendMessageW(hwnd_, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  // A hit on the row's text or elsewhere in the row returns -1. Only the state-icon area, the box,
  // counts.
  return row >= 0 && (hit.flags & LVHT_ONITEMSTATEICON) ? row : -1;
}

LRESULT CALLBACK VirtualList::PressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                        DWORD_PTR self) {
  auto* list = reinterpret_cast<VirtualList*>(self);
  // The subclass is removed on the window's last message, which is still passed on to
  // DefSubclassProc below.
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, PressProc, id);
  // The second click of a quick pair arrives as WM_LBUTTONDBLCLK, and it is handled the same way,
  // so two fast clicks toggle twice.
  if ((message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) && list->onCheckToggled) {
    const int row = list->BoxAt(lParam);
    if (row >= 0) {
      // The press goes no further: the row is neither selected nor changed by the list.
      SetFocus(hwnd);
      list->onCheckToggled(row);
      return 0;
    }
  }
  if (message == WM_KEYDOWN && wParam == VK_SPACE && list->onCheckToggled) {
    const int row = static_cast<int>(SendMessageW(hwnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    if (row >= 0) list->onCheckToggled(row);
    // Space is swallowed whenever onCheckToggled is set, even when no row has focus, so the list
    // never toggles on its own.
    return 0;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

// Returns true for the notifications it handles, with *result holding the reply. Other
// notifications return false.
bool VirtualList::OnNotify(const NMHDR& header, LRESULT* result) {
  *result = 0;
  switch (header.code) {
    case LVN_GETDISPINFOW: {
      LVITEMW& item = reinterpret_cast<NMLVDISPINFOW&>(const_cast<NMHDR&>(header)).item;
      if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0) {
        // The text is kept in cell_ rather than a temporary, because the list reads pszText after
        // this handler returns.
        cell_ = cellText ? ToWide(cellText(item.iItem, item.iSubItem)) : std::wstring();
        // This leaves room for the terminator. For example, with cchTextMax 260 a 300-character
        // cell is cut to 259 characters plus L'\0'.
        const size_t n = std::min(cell_.size(), static_cast<size_t>(item.cchTextMax - 1));
        std::copy_n(cell_.c_str(), n, item.pszText);
        item.pszText[n] = L'\0';
      }
      if ((item.mask & LVIF_STATE) && item.iSubItem == 0 && rowChecked) {
        // State image 1 is the unticked box and state image 2 is the ticked one. Only the
        // state-image bits are replaced.
        item.state = (item.state & ~LVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(rowChecked(item.iItem) ? 2 : 1);
        item.stateMask |= LVIS_STATEIMAGEMASK;
      }
      return true;
    }
    case NM_CUSTOMDRAW: {
      const auto& draw = reinterpret_cast<const NMCUSTOMDRAW&>(header);
      // CDDS_PREPAINT arrives once per paint cycle, before any cell is asked for. CDRF_DODEFAULT
      // requests no per-item notifications.
      if (draw.dwDrawStage == CDDS_PREPAINT && onPaintBegins) onPaintBegins();
      *result = CDRF_DODEFAULT;
      return true;
    }
  }
  return false;
}
