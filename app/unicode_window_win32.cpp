#include "app/unicode_window_win32.h"

#include <cstring>

#include "app/win32_text.h"
#include "engine/delay.h"
#include "support/unicode_hex.h"

namespace {
constexpr wchar_t kClassName[] = L"QuelmarUnicodeWindow";
constexpr UINT kDemonstrate = WM_APP + 1;
}  // namespace

UnicodeWindow::UnicodeWindow(int dpi, std::function<void()> onClosed) : design_(dpi), onClosed_(std::move(onClosed)) {
  hwnd_ = CreateTopLevel(kClassName, Proc, Utf8ToGbk("Unicode转码"), design_, 346, 249, this);
  if (!hwnd_) return;
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  UpdateWindow(hwnd_);
}

UnicodeWindow::~UnicodeWindow() {
  if (hwnd_ && IsWindow(hwnd_)) {
    onClosed_ = nullptr;
    DestroyWindow(hwnd_);
  }
}

HWND UnicodeWindow::ControlNamed(const char* utf8Name) const {
  const auto found = names_.find(Utf8ToGbk(utf8Name));
  return found == names_.end() ? nullptr : found->second;
}

void UnicodeWindow::CreateControls() {
  auto args = [this](DesignRect rect, const char* name, const char* text) {
    ControlArgs a;
    a.parent = hwnd_;
    a.design = &design_;
    a.rect = rect;
    a.name = Utf8ToGbk(name);
    a.names = &names_;
    a.text = Utf8ToGbk(text);
    return a;
  };
  label1_ = std::make_unique<Label>(args({10, 10, 60, 25}, "标签1", "原内容："));
  EditBox::Args edit;
  static_cast<ControlArgs&>(edit) = args({70, 10, 260, 60}, "编辑框_原内容", "");
  edit.multiLine = true;
  source_ = std::make_unique<EditBox>(edit);
  encode_ = std::make_unique<CheckBox>(args({70, 80, 110, 20}, "单选框_Unicode编码", "Unicode编码"), true);
  decode_ = std::make_unique<CheckBox>(args({200, 80, 110, 20}, "单选框_Unicode解码", "Unicode解码"), true);
  label2_ = std::make_unique<Label>(args({10, 110, 60, 25}, "标签2", "转换结果："));
  static_cast<ControlArgs&>(edit) = args({70, 110, 260, 60}, "编辑框_转换结果", "");
  result_ = std::make_unique<EditBox>(edit);
  onTop_ = std::make_unique<CheckBox>(args({160, 184, 80, 24}, "选择框_窗口置顶", "窗口置顶"));
  Button::Args button;
  static_cast<ControlArgs&>(button) = args({250, 180, 80, 32}, "按钮_复制结果", "复制结果");
  copy_ = std::make_unique<Button>(button);

  // Both edit boxes take the font of 标签1.
  const auto labelFont = reinterpret_cast<HFONT>(SendMessageW(label1_->Handle(), WM_GETFONT, 0, 0));
  source_->SetFont(labelFont);
  result_->SetFont(labelFont);
  encode_->SetChecked(true);

  source_->onChange = [this] { Convert(); };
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
  EmptyClipboard();
  const std::wstring wide = ToWide(text);
  const size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  bool placed = false;
  if (memory) {
    std::memcpy(GlobalLock(memory), wide.c_str(), bytes);
    GlobalUnlock(memory);
    // The clipboard owns the memory once it has taken it.
    placed = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    if (!placed) GlobalFree(memory);
  }
  CloseClipboard();
  return placed;
}

LRESULT CALLBACK UnicodeWindow::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<UnicodeWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    self = static_cast<UnicodeWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->hwnd_ = hwnd;
  }
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  LRESULT result = 0;
  if (Control::RouteToControl(message, wParam, lParam, &result)) return result;
  switch (message) {
    case WM_CREATE:
      self->CreateControls();
      return 0;
    case WM_ACTIVATE:
      // The demonstration runs once the activation itself is over.
      if (LOWORD(wParam) != WA_INACTIVE && !self->activated_) {
        self->activated_ = true;
        PostMessageW(hwnd, kDemonstrate, 0, 0);
      }
      break;
    case kDemonstrate:
      self->Demonstrate();
      return 0;
    case WM_NCDESTROY: {
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      std::function<void()> closed = std::move(self->onClosed_);
      if (closed) closed();
      return 0;
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}
