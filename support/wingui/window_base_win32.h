// What the program's top-level windows share: the design scale, the window handle and the
// names of the controls; the arguments a control of the window is made from; and the start
// of the window procedure, which binds the object to its window and routes control messages
// (see controls_win32.h), so that each window handles only its own messages.
#pragma once
#include <windows.h>

#include <functional>
#include <vector>

#include "support/wingui/controls_win32.h"

class WindowBase {
 public:
  WindowBase(const WindowBase&) = delete;
  WindowBase& operator=(const WindowBase&) = delete;

  HWND Handle() const { return hwnd_; }
  // A control by its design name in UTF-8 ("列表_功能列表"); null for an unknown name.
  HWND ControlNamed(const char* utf8Name) const;

 protected:
  explicit WindowBase(int dpi) : design_(dpi) {}
  ~WindowBase() = default;

  // Makes the window (CreateTopLevel) with this object's procedure; false when it could not
  // be made. WM_NCCREATE has set hwnd_ and WM_CREATE has reached OnMessage by the return.
  bool CreateTopLevelWindow(const wchar_t* className, const Text& title, int designWidth, int designHeight);
  void Show();
  // A message that no control took. On WM_NCDESTROY the window no longer leads to this
  // object, which may therefore be deleted from here on.
  virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

  // The arguments of a control inside `parent`, with its design name and text in UTF-8.
  ControlArgs Args(HWND parent, DesignRect rect, const char* name, const char* text = "");
  template <typename A>
  A ArgsOf(HWND parent, DesignRect rect, const char* name, const char* text = "") {
    A a;
    static_cast<ControlArgs&>(a) = Args(parent, rect, name, text);
    return a;
  }

  Design design_;
  HWND hwnd_ = nullptr;
  ControlNames names_;
  std::vector<HWND> tabOrder_;  // the controls Tab moves through, in reading order

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};

// A tool window: non-modal, without owner, closed by the user. `onClosed` runs once the
// window is gone; the object may then be deleted.
class ToolWindow : public WindowBase {
 protected:
  ToolWindow(int dpi, std::function<void()> onClosed) : WindowBase(dpi), onClosed_(std::move(onClosed)) {}
  ~ToolWindow() = default;

  // Destroys the window without running onClosed, for the owner is deleting the object.
  // Each tool window's destructor calls it first, while its controls still exist.
  void DestroyQuietly();
  // WM_CREATE makes the controls and WM_NCDESTROY runs onClosed; a window that handles
  // more messages passes the others on to this.
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  virtual void CreateControls() = 0;

 private:
  std::function<void()> onClosed_;
};
