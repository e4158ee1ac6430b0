// The small box of 设置热键: a standard hotkey control takes the next key combination
// pressed. Esc leaves the hotkey as it was, Delete (or 清除) removes it; a combination the
// rules refuse is said in the box, which waits for another. The box is owned by the main
// window, which stays disabled while it is open, as under a modal box, but no message loop
// of its own runs: the outcome comes through `done`.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>

#include "feature_list/kept_file.h"
#include "support/wingui/window_base_win32.h"

class HotkeyField;

class HotkeyBox : public WindowBase {
 public:
  enum class Outcome { Unchanged, Removed, Set };
  // Why a combination cannot be taken (empty: it is taken and the box closes).
  using Check = std::function<Text(KeyCombination keys)>;
  // Runs once, after the box is gone; the object may then be deleted.
  using Done = std::function<void(Outcome outcome, KeyCombination keys)>;

  HotkeyBox(HWND owner, int dpi, const Text& forWhom, KeyCombination current, Check check, Done done);
  ~HotkeyBox();
  HotkeyBox(const HotkeyBox&) = delete;
  HotkeyBox& operator=(const HotkeyBox&) = delete;

 private:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Pressed(KeyCombination keys);
  void Finish(Outcome outcome, KeyCombination keys = {});

  HWND owner_;
  Check check_;
  Done done_;
  bool finished_ = false;
  std::unique_ptr<Label> prompt_, reason_;
  std::unique_ptr<HotkeyField> field_;
  std::unique_ptr<Button> remove_, cancel_;
};
