/*
 * Builds the code viewer window: a search box with grey cue text, a search button, an
 * always-on-top check box and a multi-line box that starts out showing the whole table. The
 * table's lines are split once here into shared program state. Both the button and Enter run
 * Search, which rebuilds the shown text from those lines.
 */
#include "app/code_viewer_window_win32.h"

#include "app/code_search.h"
#include "app/program_state.h"
#include "feature_list/first_letter_search.h"

namespace {
constexpr wchar_t kClassName[] = L"QuelmarCodeViewerWindow";
constexpr COLORREF kCueColour = RGB(192, 192, 192);
}  // namespace

CodeViewerWindow::CodeViewerWindow(int dpi, std::function<void()> onClosed) : ToolWindow(dpi, std::move(onClosed)) {
  // Show runs only when the window was created.
  if (CreateTopLevelWindow(kClassName, Utf8ToGbk("代码查看器"), 386, 459)) Show();
}

CodeViewerWindow::~CodeViewerWindow() { DestroyQuietly(); }

void CodeViewerWindow::CreateControls() {
  label3_ = std::make_unique<Label>(Args(hwnd_, {20, 20, 40, 25}, "标签3", "搜索："));
  EditBox::Args box;
  static_cast<ControlArgs&>(box) = Args(hwnd_, {60, 20, 180, 25}, "编辑框_搜索代码", "");
  searchBox_ = std::make_unique<EditBox>(box);
  searchBox_->SetText(CueText());
  searchBox_->SetTextColour(kCueColour);
  Button::Args button;
  static_cast<ControlArgs&>(button) = Args(hwnd_, {240, 21, 30, 23}, "按钮_搜索代码", "←┘");
  searchButton_ = std::make_unique<Button>(button);
  onTop_ = std::make_unique<CheckBox>(Args(hwnd_, {280, 20, 80, 25}, "选择框_窗口置顶", "窗口置顶"));
  EditBox::Args codes;
  static_cast<ControlArgs&>(codes) = Args(hwnd_, {20, 60, 340, 350}, "编辑框_代码", "");
  codes.multiLine = true;
  codes_ = std::make_unique<EditBox>(codes);

  const std::string_view table = CodeViewerTable();
  codes_->SetText(Text(table));
  // Search reads these lines from program state, so each new viewer refills them before any search
  // event can fire.
  Program().codeViewerLines = SplitCodeViewerLines(table);

  searchButton_->onClick = [this] { Search(); };
  searchBox_->onEnter = [this] { Search(); };
  // The box is cleared only while it still holds the cue, so typed text survives a refocus.
  searchBox_->onFocus = [this] {
    if (searchBox_->GetText() == CueText()) {
      searchBox_->SetTextColour(RGB(0, 0, 0));
      searchBox_->SetText("");
    }
  };
  // Leaving the box with only blanks puts the grey cue back, and CodeSearch then treats the cue as
  // an empty search.
  searchBox_->onBlur = [this] {
    if (TrimSearchKeyword(searchBox_->GetText()).empty()) {
      searchBox_->SetTextColour(kCueColour);
      searchBox_->SetText(CueText());
    }
  };
  onTop_->onClick = [this] { SetAlwaysOnTop(hwnd_, onTop_->Checked()); };
}

void CodeViewerWindow::Search() {
  // The whole table is passed along with its lines because an empty keyword or the cue shows the
  // table unchanged.
  codes_->SetText(CodeSearch(searchBox_->GetText(), CodeViewerTable(), Program().codeViewerLines));
}
