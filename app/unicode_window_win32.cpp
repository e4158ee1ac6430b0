/*
 * Builds the converter's controls and writes the converted source text into the result box on
 * every edit or mode click. It also copies the result to the clipboard. The first activation posts
 * a message that fills in a sample text, waits a second while messages keep flowing, then clears
 * it. alive_ and IsWindow guard that wait in case the window is closed meanwhile.
 * PutTextOnClipboard turns GBK text into UTF-16 so it can be placed as CF_UNICODETEXT.
 */
#include "app/unicode_window_win32.h"

#include <cstring>

#include "support/win32_text.h"
#include "engine/delay.h"
#include "support/unicode_hex.h"

namespace {
constexpr wchar_t kClassName[] = L"QuelmarUnicodeWindow";
constexpr UINT kDemonstrate = WM_APP + 1;
}  // namespace

UnicodeWindow::UnicodeWindow(int dpi, std::function<void()> onClosed) : ToolWindow(dpi, std::move(onClosed)) {
  // Show runs only if the top-level window was actually created.
  if (CreateTopLevelWindow(kClassName, Utf8ToGbk("Unicode转码"), 346, 249)) Show();
}

UnicodeWindow::~UnicodeWindow() { DestroyQuietly(); }

void UnicodeWindow::CreateControls() {
  label1_ = std::make_unique<Label>(Args(hwnd_, {10, 10, 60, 25}, "标签1", "原内容："));
  EditBox::Args edit;
  // Only the ControlArgs part is overwritten, so multiLine stays set when the same args are reused
  // for the result box below.
  static_cast<ControlArgs&>(edit) = Args(hwnd_, {70, 10, 260, 60}, "编辑框_原内容", "");
  edit.multiLine = true;
  source_ = std::make_unique<EditBox>(edit);
  encode_ = std::make_unique<CheckBox>(Args(hwnd_, {70, 80, 110, 20}, "单选框_Unicode编码", "Unicode编码"), true);
  decode_ = std::make_unique<CheckBox>(Args(hwnd_, {200, 80, 110, 20}, "单选框_Unicode解码", "Unicode解码"), true);
  label2_ = std::make_unique<Label>(Args(hwnd_, {10, 110, 60, 25}, "标签2", "转换结果："));
  static_cast<ControlArgs&>(edit) = Args(hwnd_, {70, 110, 260, 60}, "编辑框_转换结果", "");
  result_ = std::make_unique<EditBox>(edit);
  onTop_ = std::make_unique<CheckBox>(Args(hwnd_, {160, 184, 80, 24}, "选择框_窗口置顶", "窗口置顶"));
  Button::Args button;
  static_cast<ControlArgs&>(button) = Args(hwnd_, {250, 180, 80, 32}, "按钮_复制结果", "复制结果");
  copy_ = std::make_unique<Button>(button);

  // Both edit boxes take the font of 标签1.
  const auto labelFont = reinterpret_cast<HFONT>(SendMessageW(label1_->Handle(), WM_GETFONT, 0, 0));
  source_->SetFont(labelFont);
  result_->SetFont(labelFont);
  // Convert tests encode first, so it encodes whenever encode is checked, even if decode is
  // checked too.
  encode_->SetChecked(true);

  source_->onChange = [this] { Convert(); };
  // Clicking a mode converts at once instead of waiting for the next edit.
  encode_->onClick = [this] { result_->SetText(UnicodeHexEncode(source_->GetText())); };
  decode_->onClick = [this] { result_->SetText(UnicodeHexDecode(source_->GetText())); };
  copy_->onClick = [this] { CopyResult(); };
  onTop_->onClick = [this] { SetAlwaysOnTop(hwnd_, onTop_->Checked()); };
}

void UnicodeWindow::Convert() {
  if (encode_->Checked()) {
    result_->SetText(UnicodeHexEncode(source_->GetText()));
  } else if (decode_->Checked()) {
    result_->SetText(UnicodeHexDecode(source_->GetText()));
  }
}

// A multi-line box tells no change when its text is set from the program, so each setting
// converts itself.
void UnicodeWindow::Demonstrate() {
  source_->SetText("Quelmar");
  Convert();
  // The weak pointer is taken before the wait because DelayWithMessages dispatches messages that
  // may destroy this object. Once it has expired, no member may be touched.
  std::weak_ptr<bool> alive = alive_;
  DelayWithMessages(1000);
  // The user may have closed the window during the wait.
  if (alive.expired() || !IsWindow(hwnd_)) return;
  source_->SetText("");
  Convert();
}

void UnicodeWindow::CopyResult() { PutTextOnClipboard(hwnd_, result_->GetText()); }

bool PutTextOnClipboard(HWND owner, const Text& text) {
  if (!OpenClipboard(owner)) return false;
  // EmptyClipboard drops the old contents even when no new data ends up placed.
  EmptyClipboard();
  const std::wstring wide = ToWide(text);
  // The size includes the terminating wide zero: "ab" takes (2+1)*2 = 6 bytes.
  const size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  bool placed = false;
  if (memory) {
    std::memcpy(GlobalLock(memory), wide.c_str(), bytes);
    GlobalUnlock(memory);
    // The clipboard owns the memory once it has taken it.
    placed = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    // Only when SetClipboardData refuses the memory is it still this code's to free.
    if (!placed) GlobalFree(memory);
  }
  CloseClipboard();
  return placed;
}

LRESULT UnicodeWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ACTIVATE:
      // The demonstration runs once the activation itself is over.
      if (LOWORD(wParam) != WA_INACTIVE && !activated_) {
        activated_ = true;
        // activated_ limits the demonstration to the first activation; posting the message lets
        // the activation finish first.
        PostMessageW(hwnd_, kDemonstrate, 0, 0);
      }
      break;
    case kDemonstrate:
      Demonstrate();
      return 0;
  }
  return ToolWindow::OnMessage(message, wParam, lParam);
}
