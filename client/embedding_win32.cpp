// Two ways to embed. Reparent follows the system's own model: the client becomes a child
// and the system moves it with us. OwnedPopup has to do that by hand: the main window is
// subclassed while it hosts a popup, and on every move, resize, minimise and restore the
// popup is put back over the area a child would cover (hidden while we are minimised).
//
// The popup must also stay above the main window, and under Wine ownership alone does not
// keep it there:
// - Wine raises an owner's owned windows with it only when they are above it already, so a
//   popup that became owned while below the main window (the main window was shown after
//   the client) would stay below it for good;
// - Wine's X11 driver raises an unmanaged X window whenever the keyboard focus moves into
//   it, so each click into the main window puts the main window's X window over the
//   popup's; the exposure that follows makes Wine put the main window above the popup in
//   the window order as well, without any message to the main window;
// - and it restacks an X window only when that window becomes the topmost one, so a
//   popup that is put just above the main window would stay covered in X.
// So every placement, and a short watch after each focus change into the main window,
// looks at the window order and raises the popup to the top wherever it lies below the
// main window.
#include "client/embedding_win32.h"

#include <commctrl.h>

#include <cstdint>
#include <vector>

#include "client/client_place.h"

const wchar_t kOldParentProperty[] = L"hwndparentold_tmp";
const wchar_t kOldStyleProperty[] = L"styleold_tmp";

namespace {

constexpr UINT_PTR kFollowSubclassId = 0x51E1;
constexpr UINT_PTR kRestackTimerId = 0x51E2;
// After a focus change the main window's exposure arrives within a few messages; the watch
// looks at the order every 20 ms for a second, which also covers a busy main thread that
// handles its messages only between the steps of a long job.
constexpr UINT kRestackCheckMs = 20;
constexpr int kRestackChecks = 50;

struct HostedPopup {
  HWND host;
  HWND popup;
  int x, y, width, height;  // in the host's client area
  int checksLeft = 0;       // of the watch after a focus change
};

// Watches the focus changes of the GUI thread while it hosts a popup.
HHOOK g_focusHook = nullptr;

// The popups hosted now, at most one per host in practice; GUI thread only.
std::vector<HostedPopup>& HostedPopups() {
  static std::vector<HostedPopup> popups;
  return popups;
}

HostedPopup* PopupOf(HWND host) {
  for (HostedPopup& hosted : HostedPopups()) {
    if (hosted.host == host) return &hosted;
  }
  return nullptr;
}

bool TopMost(HWND window) { return (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

// Whether `window` comes after `above` in the z-order of the top-level windows.
bool LiesBelow(HWND window, HWND above) {
  for (HWND next = GetWindow(above, GW_HWNDNEXT); next; next = GetWindow(next, GW_HWNDNEXT)) {
    if (next == window) return true;
  }
  return false;
}

// Where the popup has to go in the z-order so that it is seen over its host: nothing when
// it is above the host already and in the host's always-on-top band. The top of the band,
// not the place just above the host, because only a window that becomes the topmost one
// has its X window restacked.
std::optional<HWND> RestackOverHost(const HostedPopup& hosted) {
  const bool hostTopMost = TopMost(hosted.host);
  if (hostTopMost != TopMost(hosted.popup)) return hostTopMost ? HWND_TOPMOST : HWND_NOTOPMOST;
  if (LiesBelow(hosted.popup, hosted.host)) return hostTopMost ? HWND_TOPMOST : HWND_TOP;
  return std::nullopt;
}

void PlaceOverHost(const HostedPopup& hosted) {
  if (IsIconic(hosted.host)) {
    SetWindowPos(hosted.popup, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  POINT origin{hosted.x, hosted.y};
  ClientToScreen(hosted.host, &origin);
  UINT flags = SWP_NOACTIVATE;
  if (IsWindowVisible(hosted.host)) flags |= SWP_SHOWWINDOW;
  const std::optional<HWND> after = RestackOverHost(hosted);
  if (!after) flags |= SWP_NOZORDER;
  SetWindowPos(hosted.popup, after.value_or(nullptr), origin.x, origin.y, hosted.width, hosted.height, flags);
}

// A focus change into the host raises the host's X window; from then on the order is looked
// at for a while, and the popup raised once the host shows above it.
void WatchOrder(HostedPopup& hosted) {
  hosted.checksLeft = kRestackChecks;
  SetTimer(hosted.host, kRestackTimerId, kRestackCheckMs, nullptr);
}

void CheckOrder(HostedPopup& hosted) {
  if (IsWindowVisible(hosted.popup) && !IsIconic(hosted.host)) {
    if (const std::optional<HWND> after = RestackOverHost(hosted)) {
      SetWindowPos(hosted.popup, *after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
  }
  if (--hosted.checksLeft <= 0) KillTimer(hosted.host, kRestackTimerId);
}

LRESULT CALLBACK WatchFocus(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_SETFOCUS || code == HCBT_ACTIVATE) {
    const HWND root = GetAncestor(reinterpret_cast<HWND>(wParam), GA_ROOT);
    if (HostedPopup* hosted = root ? PopupOf(root) : nullptr) WatchOrder(*hosted);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void UnhookWhenIdle() {
  if (HostedPopups().empty() && g_focusHook) {
    UnhookWindowsHookEx(g_focusHook);
    g_focusHook = nullptr;
  }
}

LRESULT CALLBACK FollowHost(HWND host, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  if (message == WM_TIMER && wParam == kRestackTimerId) {
    if (HostedPopup* hosted = PopupOf(host)) {
      CheckOrder(*hosted);
    } else {
      KillTimer(host, kRestackTimerId);
    }
    return 0;
  }
  const LRESULT result = DefSubclassProc(host, message, wParam, lParam);
  switch (message) {
    case WM_WINDOWPOSCHANGED:
    case WM_SIZE:
    case WM_SHOWWINDOW:
      if (const HostedPopup* hosted = PopupOf(host)) PlaceOverHost(*hosted);
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(host, FollowHost, kFollowSubclassId);
      std::erase_if(HostedPopups(), [host](const HostedPopup& h) { return h.host == host; });
      UnhookWhenIdle();
      break;
  }
  return result;
}

void StopHosting(HWND popup) {
  std::vector<HostedPopup>& popups = HostedPopups();
  for (size_t i = 0; i < popups.size(); ++i) {
    if (popups[i].popup != popup) continue;
    const HWND host = popups[i].host;
    popups.erase(popups.begin() + static_cast<std::ptrdiff_t>(i));
    if (!PopupOf(host)) {
      KillTimer(host, kRestackTimerId);
      RemoveWindowSubclass(host, FollowHost, kFollowSubclassId);
    }
    UnhookWhenIdle();
    return;
  }
}

void StartHosting(HWND host, HWND popup, int x, int y, int width, int height) {
  // One popup per host: a client that was killed while hosted leaves a stale entry behind.
  std::erase_if(HostedPopups(), [&](const HostedPopup& h) {
    return h.host == host || h.popup == popup || !IsWindow(h.popup);
  });
  HostedPopups().push_back({host, popup, x, y, width, height});
  SetWindowSubclass(host, FollowHost, kFollowSubclassId, 0);
  if (!g_focusHook) g_focusHook = SetWindowsHookExW(WH_CBT, WatchFocus, nullptr, GetCurrentThreadId());
}

uint32_t StyleOf(HWND window) { return static_cast<uint32_t>(GetWindowLongW(window, GWL_STYLE)); }

void WriteStyle(HWND window, uint32_t style) { SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(style)); }

}  // namespace

bool RunningUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

EmbedPath DefaultEmbedPath() { return RunningUnderWine() ? EmbedPath::OwnedPopup : EmbedPath::Reparent; }

HWND ParentIfChild(HWND window) { return (StyleOf(window) & WS_CHILD) ? GetParent(window) : nullptr; }

void EmbedWindow(HWND parent, HWND child, int x, int y, std::optional<int> width, std::optional<int> height,
                 EmbedPath path) {
  if (parent) {
    // What the window goes back to on its way out: its parent on the reparenting path, its
    // owner as a popup (the owner of an earlier embedding may be a window that has gone).
    const HWND oldParent = path == EmbedPath::Reparent ? ParentIfChild(child) : GetWindow(child, GW_OWNER);
    if (path == EmbedPath::Reparent) SetParent(child, parent);
    const uint32_t oldStyle = StyleOf(child);
    const uint32_t newStyle = path == EmbedPath::Reparent ? ChildStyle(oldStyle) : BorderlessPopupStyle(oldStyle);
    SetPropW(child, kOldParentProperty, oldParent);
    SetPropW(child, kOldStyleProperty, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(oldStyle)));
    if (newStyle != oldStyle) WriteStyle(child, newStyle);
    if (path == EmbedPath::OwnedPopup) {
      // The owner of a top-level window is set through GWLP_HWNDPARENT; it keeps the popup
      // above the main window and makes it go with it.
      SetWindowLongPtrW(child, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(parent));
      if (newStyle != oldStyle) {
        SetWindowPos(child, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
    }
  } else {
    HWND oldParent = static_cast<HWND>(GetPropW(child, kOldParentProperty));
    if (oldParent && !IsWindow(oldParent)) oldParent = nullptr;
    const uint32_t oldStyle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(GetPropW(child, kOldStyleProperty)));
    WriteStyle(child, oldStyle);
    if (path == EmbedPath::Reparent) {
      SetParent(child, oldParent);
    } else {
      StopHosting(child);
      SetWindowLongPtrW(child, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(oldParent));
      // Shown again as well: it was hidden if the main window was minimised meanwhile.
      SetWindowPos(child, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RemovePropW(child, kOldParentProperty);
    RemovePropW(child, kOldStyleProperty);
  }
  RECT rect{};
  GetWindowRect(child, &rect);
  const int w = width.value_or(rect.right - rect.left);
  const int h = height.value_or(rect.bottom - rect.top);
  if (parent && path == EmbedPath::OwnedPopup) {
    StartHosting(parent, child, x, y, w, h);
    PlaceOverHost(*PopupOf(parent));
    return;
  }
  MoveWindow(child, x, y, w, h, TRUE);
}
