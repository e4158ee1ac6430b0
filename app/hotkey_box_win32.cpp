/*
 * Shows a small window that asks for one key combination and reports the result through `done`. A
 * subclassed hotkey control reads the keys and turns Esc and Delete into callbacks. The box checks
 * each finished combination with `check_`. A refused combination shows its reason and clears the
 * control for another try. Every way out goes through Finish, which runs once, re-enables the
 * owner and hands the outcome to `done`; destroying the window is left to the box's destructor.
 */
#include "app/hotkey_box_win32.h"

#include <commctrl.h>

#include "support/win32_text.h"

namespace {

constexpr wchar_t kClassName[] = L"QuelmarHotkeyBox";
constexpr int kWidth = 290, kHeight = 170;

}  // namespace

// msctls_hotkey32, which shows the combination as it is pressed. Esc and Delete alone are
// the box's own keys, taken before the control sees them.
class HotkeyField : public Control {
 public:
  // The subclass gets `this` as its reference data so that the static KeyProc can reach this
  // field. The current combination is packed as MAKEWORD(key, flags), key in the low byte and
  // HOTKEYF flags in the high byte.
  HotkeyField(const ControlArgs& args, KeyCombination current) {
    Create(HOTKEY_CLASSW, args, WS_TABSTOP | WS_BORDER);
    SetWindowSubclass(hwnd_, KeyProc, 0, reinterpret_cast<DWORD_PTR>(this));
    WORD flags = 0;
    if (current.modifiers & kComboShift) flags |= HOTKEYF_SHIFT;
    if (current.modifiers & kComboCtrl) flags |= HOTKEYF_CONTROL;
    if (current.modifiers & kComboAlt) flags |= HOTKEYF_ALT;
    SendMessageW(hwnd_, HKM_SETHOTKEY, MAKEWORD(current.key, flags), 0);
  }
  // The subclass is removed only while the control's window still exists.
  ~HotkeyField() override {
    if (hwnd_ && IsWindow(hwnd_)) RemoveWindowSubclass(hwnd_, KeyProc, 0);
  }
  // Zero empties the control, so a refused combination disappears and the next one starts from
  // nothing.
  void Clear() { SendMessageW(hwnd_, HKM_SETHOTKEY, 0, 0); }

  std::function<void(KeyCombination)> onPressed;  // a whole combination (a key, not only modifiers)
  std::function<void()> onEscape, onDelete;

 private:
  // A value with key 0 means only modifiers are held so far (for example Ctrl+Alt), so nothing is
  // reported and the box keeps waiting.
  void OnCommand(int code) override {
    if (code != EN_CHANGE) return;
    const LRESULT value = SendMessageW(hwnd_, HKM_GETHOTKEY, 0, 0);
    const int key = LOBYTE(LOWORD(value)), flags = HIBYTE(LOWORD(value));
    if (key == 0 || !onPressed) return;
    KeyCombination keys;
    keys.key = key;
    if (flags & HOTKEYF_SHIFT) keys.modifiers |= kComboShift;
    if (flags & HOTKEYF_CONTROL) keys.modifiers |= kComboCtrl;
    if (flags & HOTKEYF_ALT) keys.modifiers |= kComboAlt;
    onPressed(keys);
  }
  static LRESULT CALLBACK KeyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self) {
    auto* field = reinterpret_cast<HotkeyField*>(self);
    // GetKeyState is negative while a key is down, so `plain` means none of Ctrl, Shift or Alt is
    // held. Ctrl+Esc or Shift+Delete therefore reaches the control as an ordinary combination.
    const bool plain = GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_MENU) >= 0;
    if (message == WM_KEYDOWN && plain && (wParam == VK_ESCAPE || wParam == VK_DELETE)) {
      const auto& handler = wParam == VK_ESCAPE ? field->onEscape : field->onDelete;
      if (handler) handler();
      // Returning without DefSubclassProc keeps the control from taking Esc or Delete as a hotkey.
      return 0;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
  }
};

HotkeyBox::HotkeyBox(HWND owner, int dpi, const Text& forWhom, KeyCombination current, Check check, Done done)
    : WindowBase(dpi), owner_(owner), check_(std::move(check)), done_(std::move(done)) {
  if (!CreateTopLevelWindow(kClassName, Utf8ToGbk("设置热键 ━ ") + forWhom, kWidth, kHeight)) return;
  prompt_ = std::make_unique<Label>(
      Args(hwnd_, {10, 10, 270, 36}, "标签_热键说明", "请按下热键组合（Ctrl、Alt、Shift 加一个键，或 F1～F11）。Esc 不改，Delete 清除。"));
  field_ = std::make_unique<HotkeyField>(Args(hwnd_, {10, 50, 270, 24}, "热键框_热键"), current);
  reason_ = std::make_unique<Label>(Args(hwnd_, {10, 80, 270, 36}, "标签_热键原因"));
  remove_ = std::make_unique<Button>(ArgsOf<Button::Args>(hwnd_, {116, 124, 78, 28}, "按钮_清除热键", "清除"));
  cancel_ = std::make_unique<Button>(ArgsOf<Button::Args>(hwnd_, {202, 124, 78, 28}, "按钮_取消热键", "取消"));
  // Esc and 取消 both mean Unchanged; Delete and 清除 both mean Removed.
  field_->onPressed = [this](KeyCombination keys) { Pressed(keys); };
  field_->onEscape = [this] { Finish(Outcome::Unchanged); };
  field_->onDelete = [this] { Finish(Outcome::Removed); };
  remove_->onClick = [this] { Finish(Outcome::Removed); };
  cancel_->onClick = [this] { Finish(Outcome::Unchanged); };
  // Owned by the main window and centred over it; the main window waits while it is open.
  SetWindowLongPtrW(hwnd_, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner_));
  RECT over{}, box{};
  GetWindowRect(owner_, &over);
  GetWindowRect(hwnd_, &box);
  // The box is centred on the owner. For example, an owner at left 100 and 800 wide, with the box
  // 290 wide, gives 100 + (800 − 290) / 2 = 355.
  SetWindowPos(hwnd_, HWND_TOP, over.left + ((over.right - over.left) - (box.right - box.left)) / 2,
               over.top + ((over.bottom - over.top) - (box.bottom - box.top)) / 2, 0, 0, SWP_NOSIZE);
  // The owner stays disabled until Finish or the destructor enables it again.
  EnableWindow(owner_, FALSE);
  Show();
  SetForegroundWindow(hwnd_);
  // Focus goes to the field so that the first key pressed goes to the hotkey control.
  SetFocus(field_->Handle());
}

HotkeyBox::~HotkeyBox() {
  // With done_ empty, any Finish reached while the window is being destroyed calls no one.
  done_ = nullptr;
  // Finish already re-enabled the owner; otherwise the owner would stay disabled after the box is
  // gone.
  if (!finished_) EnableWindow(owner_, TRUE);
  if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

void HotkeyBox::Pressed(KeyCombination keys) {
  // Without a check, every combination is taken.
  const Text reason = check_ ? check_(keys) : Text();
  if (reason.empty()) {
    Finish(Outcome::Set, keys);
    return;
  }
  reason_->SetText(reason);
  field_->Clear();
}

void HotkeyBox::Finish(Outcome outcome, KeyCombination keys) {
  // Only the first outcome counts, for example Esc followed by a WM_CLOSE.
  if (finished_) return;
  finished_ = true;
  // The owner first, so that it gets the activation back when the box goes.
  EnableWindow(owner_, TRUE);
  ShowWindow(hwnd_, SW_HIDE);
  SetForegroundWindow(owner_);
  // The box is deleted by whoever runs `done`: nothing of it is touched afterwards.
  if (Done done = std::move(done_)) done(outcome, keys);
}

// Closing from the title bar counts as Unchanged. Returning 0 keeps DefWindowProc from destroying
// the window, which is left to the box's destructor.
LRESULT HotkeyBox::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    Finish(Outcome::Unchanged);
    return 0;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}
