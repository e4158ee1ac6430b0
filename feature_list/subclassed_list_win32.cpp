#include "feature_list/subclassed_list_win32.h"

#include <commctrl.h>

namespace {
WNDPROC g_previousListProc = nullptr;
}  // namespace

void InstallSubclassedListProc(HWND list) {
  // The wide calls: the lists are wide windows, and an ANSI procedure in their chain would
  // have their text messages converted twice.
  const auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(list, GWLP_WNDPROC));
  if (previous == SubclassedListProc) return;
  g_previousListProc = previous;
  SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassedListProc));
}

LRESULT CALLBACK SubclassedListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  // The header asks how to paint itself through the same message; answered -1 it would
  // skip its painting and show blank, so that question alone goes through.
  if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code != NM_CUSTOMDRAW) return -1;
  return CallWindowProcW(g_previousListProc, list, message, wParam, lParam);
}
