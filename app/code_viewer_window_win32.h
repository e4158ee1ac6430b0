// The code viewer "代码查看器": the table of game item names and codes, filtered by name
// or by first letters.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>

#include "support/wingui/window_base_win32.h"

class CodeViewerWindow : public ToolWindow {
 public:
  // Opens the window, non-modal and without owner; refills CodeViewerLines. `onClosed`
  // runs once the window is gone; the object may then be deleted.
  CodeViewerWindow(int dpi, std::function<void()> onClosed);
  ~CodeViewerWindow();
  CodeViewerWindow(const CodeViewerWindow&) = delete;
  CodeViewerWindow& operator=(const CodeViewerWindow&) = delete;

 private:
  void CreateControls() override;
  void Search();

  std::unique_ptr<Label> label3_;
  std::unique_ptr<EditBox> searchBox_, codes_;
  std::unique_ptr<Button> searchButton_;
  std::unique_ptr<CheckBox> onTop_;
};
