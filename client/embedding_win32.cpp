// Two ways to embed. Reparent follows the system's own model: the client becomes a child
// and the system moves it with us. OwnedPopup has to do that by hand: the main window is
// subclassed while it hosts a popup, and on every move, resize, minimise and restore the
// popup is put back over the area a child would cover (hidden while we are minimised). An
// owned window always stays above its owner, so it is never hidden behind the main window.
#include "client/embedding_win32.h"

#include <commctrl.h>

#include <cstdint>
#include <vector>

#include "client/client_place.h"

const wchar_t kOldParentProperty[] = L"hwndparentold_tmp";
const wchar_t kOldStyleProperty[] = L"styleold_tmp";

namespace {

constexpr UINT_PTR kFollowSubclassId = 0x51E1;

struct HostedPopup {
  HWND host;
  HWND popup;
  int x, y, width, height;  // in the host's client area
};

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

void PlaceOverHost(const HostedPopup& hosted) {
  if (IsIconic(hosted.host)) {
    SetWindowPos(hosted.popup, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  POINT origin{hosted.x, hosted.y};
  ClientToScreen(hosted.host, &origin);
  const UINT show = IsWindowVisible(hosted.host) ? SWP_SHOWWINDOW : 0;
  SetWindowPos(hosted.popup, nullptr, origin.x, origin.y, hosted.width, hosted.height,
               show | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK FollowHost(HWND host, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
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
    if (!PopupOf(host)) RemoveWindowSubclass(host, FollowHost, kFollowSubclassId);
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
}

uint32_t StyleOf(HWND window) { return static_cast<uint32_t>(GetWindowLongW(window, GWL_STYLE)); }

void WriteStyle(HWND window, uint32_t style) { SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(style)); }

}  // namespace

bool RunningUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

EmbedPath DefaultEmbedPath() { return RunningUnderWine() ? EmbedPath::OwnedPopup : EmbedPath::Reparent; }

void EmbedWindow(HWND parent, HWND child, int x, int y, std::optional<int> width, std::optional<int> height,
                 EmbedPath path) {
  if (parent) {
    const HWND oldParent = GetParent(child);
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
    const HWND oldParent = static_cast<HWND>(GetPropW(child, kOldParentProperty));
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
