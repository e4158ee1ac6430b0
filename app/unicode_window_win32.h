// The Unicode converter "Unicode转码": a text to and from the hexadecimal form of its
// UTF-16LE bytes, converted as the user types.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>

#include "support/wingui/window_base_win32.h"

class UnicodeWindow : public ToolWindow {
 public:
  // Opens the window, non-modal and without owner. `onClosed` runs once the window is gone;
  // the object may then be deleted.
  UnicodeWindow(int dpi, std::function<void()> onClosed);
  ~UnicodeWindow();
  UnicodeWindow(const UnicodeWindow&) = delete;
  UnicodeWindow& operator=(const UnicodeWindow&) = delete;

 private:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void CreateControls() override;
  void Convert();
  void Demonstrate();
  void CopyResult();

  std::unique_ptr<Label> label1_, label2_;
  std::unique_ptr<EditBox> source_, result_;
  std::unique_ptr<CheckBox> encode_, decode_, onTop_;
  std::unique_ptr<Button> copy_;
  bool activated_ = false;
  // Dropped with the object; the demonstration's wait checks it before going on.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Puts GBK text on the clipboard as text; false when the clipboard could not be opened.
bool PutTextOnClipboard(HWND owner, const Text& text);
