/*
 * Binds C++ window objects to their Win32 windows. Proc stores the object pointer when WM_NCCREATE
 * arrives and first offers each message to the controls through Control::RouteToControl. It passes
 * the rest to the object's OnMessage. Controls are built from ControlArgs, which point into the
 * window's design scale, its name table and its tab order. ToolWindow adds control creation on
 * WM_CREATE and a one-time close callback.
 */
#include "support/wingui/window_base_win32.h"

#include "support/tab_order_win32.h"

HWND WindowBase::ControlNamed(const char* utf8Name) const {
  // Names are stored in GBK, so the UTF-8 name is converted before the lookup.
  const auto found = names_.find(Utf8ToGbk(utf8Name));
  return found == names_.end() ? nullptr : found->second;
}

bool WindowBase::CreateTopLevelWindow(const wchar_t* className, const Text& title, int designWidth,
                                      int designHeight) {
  // The procedure gets back exactly the pointer given here, so it is the base's.
  hwnd_ = CreateTopLevel(className, Proc, title, design_, designWidth, designHeight, static_cast<WindowBase*>(this));
  // The tab order list is handed over by address and is filled as controls are made. Proc detaches
  // it on WM_NCDESTROY.
  if (hwnd_) SetTabOrder(hwnd_, &tabOrder_);
  return hwnd_ != nullptr;
}

void WindowBase::Show() {
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  UpdateWindow(hwnd_);
}

// The returned arguments hold addresses of this window's members, which is one reason WindowBase
// cannot be copied.
ControlArgs WindowBase::Args(HWND parent, DesignRect rect, const char* name, const char* text) {
  ControlArgs a;
  a.parent = parent;
  a.design = &design_;
  a.rect = rect;
  a.name = Utf8ToGbk(name);
  a.names = &names_;
  a.tabOrder = &tabOrder_;
  a.text = Utf8ToGbk(text);
  return a;
}

LRESULT CALLBACK WindowBase::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<WindowBase*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    self = static_cast<WindowBase*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->hwnd_ = hwnd;
  }
  // Messages that arrive before WM_NCCREATE, or after the pointer is cleared on WM_NCDESTROY, go
  // straight to DefWindowProcW.
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  LRESULT result = 0;
  if (Control::RouteToControl(message, wParam, lParam, &result)) return result;
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    // OnMessage still receives this WM_NCDESTROY, but later messages no longer reach the object.
    SetTabOrder(hwnd, nullptr);
  }
  return self->OnMessage(message, wParam, lParam);
}

void ToolWindow::DestroyQuietly() {
  if (hwnd_ && IsWindow(hwnd_)) {
    // With the callback cleared, the WM_NCDESTROY sent during DestroyWindow finds nothing to run.
    onClosed_ = nullptr;
    DestroyWindow(hwnd_);
  }
}

LRESULT ToolWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      CreateControls();
      return 0;
    case WM_NCDESTROY: {
      // The callback is moved into a local, so it runs once, and it stays alive even if it deletes
      // this object.
      std::function<void()> closed = std::move(onClosed_);
      if (closed) closed();
      return 0;
    }
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}
