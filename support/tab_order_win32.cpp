#include "support/tab_order_win32.h"

namespace {

constexpr wchar_t kTabOrderProperty[] = L"QuelmarTabOrder";

bool Pressed(int key) { return (GetKeyState(key) & 0x8000) != 0; }

bool Reachable(HWND control) { return IsWindowVisible(control) && IsWindowEnabled(control); }

}  // namespace

void SetTabOrder(HWND topLevel, const std::vector<HWND>* order) {
  if (order) {
    SetPropW(topLevel, kTabOrderProperty, const_cast<std::vector<HWND>*>(order));
  } else {
    RemovePropW(topLevel, kTabOrderProperty);
  }
}

bool HandleTabKey(const MSG& message) {
  if (message.message != WM_KEYDOWN || message.wParam != VK_TAB || !message.hwnd) return false;
  if (Pressed(VK_CONTROL) || Pressed(VK_MENU)) return false;
  const HWND root = GetAncestor(message.hwnd, GA_ROOT);
  const auto* order = root ? static_cast<const std::vector<HWND>*>(GetPropW(root, kTabOrderProperty)) : nullptr;
  if (!order || order->empty()) return false;
  const int count = static_cast<int>(order->size());
  // The control that has the key, or the one it belongs to (the edit box inside a combo).
  int current = -1;
  for (int i = 0; i < count && current < 0; ++i) {
    const HWND control = (*order)[i];
    if (control == message.hwnd || IsChild(control, message.hwnd)) current = i;
  }
  const int step = Pressed(VK_SHIFT) ? -1 : 1;
  int at = current >= 0 ? current : (step > 0 ? -1 : count);
  for (int tried = 0; tried < count; ++tried) {
    at = (at + step + count) % count;
    const HWND candidate = (*order)[at];
    if (!Reachable(candidate)) continue;
    SetFocus(candidate);
    wchar_t className[16] = {};
    GetClassNameW(candidate, className, 16);
    // As in a dialog: an edit box reached by the keyboard has its text selected.
    if (lstrcmpiW(className, L"Edit") == 0) SendMessageW(candidate, EM_SETSEL, 0, -1);
    break;
  }
  return true;
}
