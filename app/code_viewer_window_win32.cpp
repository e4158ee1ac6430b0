#include "app/code_viewer_window_win32.h"

#include "app/code_search.h"
#include "app/program_state.h"
#include "feature_list/first_letter_search.h"

namespace {
constexpr wchar_t kClassName[] = L"QuelmarCodeViewerWindow";
constexpr COLORREF kCueColour = RGB(192, 192, 192);
}  // namespace

CodeViewerWindow::CodeViewerWindow(int dpi, std::function<void()> onClosed)
    : design_(dpi), onClosed_(std::move(onClosed)) {
  hwnd_ = CreateTopLevel(kClassName, Proc, Utf8ToGbk("代码查看器"), design_, 386, 459, this);
  if (!hwnd_) return;
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  UpdateWindow(hwnd_);
}

CodeViewerWindow::~CodeViewerWindow() {
  if (hwnd_ && IsWindow(hwnd_)) {
    onClosed_ = nullptr;
    DestroyWindow(hwnd_);
  }
}

HWND CodeViewerWindow::ControlNamed(const char* utf8Name) const {
  const auto found = names_.find(Utf8ToGbk(utf8Name));
  return found == names_.end() ? nullptr : found->second;
}

void CodeViewerWindow::CreateControls() {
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
  label3_ = std::make_unique<Label>(args({20, 20, 40, 25}, "标签3", "搜索："));
  EditBox::Args box;
  static_cast<ControlArgs&>(box) = args({60, 20, 180, 25}, "编辑框_搜索代码", "");
  searchBox_ = std::make_unique<EditBox>(box);
  searchBox_->SetText(CueText());
  searchBox_->SetTextColour(kCueColour);
  Button::Args button;
  static_cast<ControlArgs&>(button) = args({240, 21, 30, 23}, "按钮_搜索代码", "←┘");
  searchButton_ = std::make_unique<Button>(button);
  onTop_ = std::make_unique<CheckBox>(args({280, 20, 80, 25}, "选择框_窗口置顶", "窗口置顶"));
  EditBox::Args codes;
  static_cast<ControlArgs&>(codes) = args({20, 60, 340, 350}, "编辑框_代码", "");
  codes.multiLine = true;
  codes_ = std::make_unique<EditBox>(codes);

  const std::string_view table = CodeViewerTable();
  codes_->SetText(Text(table));
  Program().codeViewerLines = SplitCodeViewerLines(table);

  searchButton_->onClick = [this] { Search(); };
  searchBox_->onEnter = [this] { Search(); };
  searchBox_->onFocus = [this] {
    if (searchBox_->GetText() == CueText()) {
      searchBox_->SetTextColour(RGB(0, 0, 0));
      searchBox_->SetText("");
    }
  };
  searchBox_->onBlur = [this] {
    if (TrimSearchKeyword(searchBox_->GetText()).empty()) {
      searchBox_->SetTextColour(kCueColour);
      searchBox_->SetText(CueText());
    }
  };
  onTop_->onClick = [this] { SetAlwaysOnTop(hwnd_, onTop_->Checked()); };
}

void CodeViewerWindow::Search() {
  codes_->SetText(CodeSearch(searchBox_->GetText(), CodeViewerTable(), Program().codeViewerLines));
}

LRESULT CALLBACK CodeViewerWindow::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CodeViewerWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    self = static_cast<CodeViewerWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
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
    case WM_NCDESTROY: {
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      std::function<void()> closed = std::move(self->onClosed_);
      if (closed) closed();
      return 0;
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}
