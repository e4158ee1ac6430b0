#include <windows.h>

#include "support/wingui/list_view.h"

ScrollValues ReadScrollValues(void* window, int bar) {
  // A list without this scroll bar leaves the zeroed fields as they are, which counts
  // as scrolled to the bottom.
  SCROLLINFO info;
  static_assert(sizeof info == 28);
  ZeroMemory(&info, sizeof info);
  info.cbSize = 28;
  info.fMask = SIF_ALL;
  GetScrollInfo(static_cast<HWND>(window), bar, &info);
  ScrollValues values;
  values.nMin = info.nMin;
  values.nMax = info.nMax;
  values.nPage = info.nPage;
  values.nPos = info.nPos;
  values.nTrackPos = info.nTrackPos;
  return values;
}
