#include "app/custom_window_win32.h"

#include "support/win32_text.h"
#include "engine/custom_modification.h"
#include "feature_list/subclassed_list_win32.h"

namespace {
constexpr wchar_t kClassName[] = L"QuelmarCustomWindow";
}  // namespace

CustomWindow::CustomWindow(int dpi, std::function<void()> onClosed, ProcessMemory& engine, TargetSource target)
    : ToolWindow(dpi, std::move(onClosed)) {
  if (!CreateTopLevelWindow(kClassName, Utf8ToGbk("自定义修改"), 306, 330)) return;
  modifier_ = std::make_unique<CustomModifier>(*this, engine, std::move(target));
  SetCustomModifier(modifier_.get());
  Show();
}

CustomWindow::~CustomWindow() {
  if (TheCustomModifier() == modifier_.get()) SetCustomModifier(nullptr);
  modifier_.reset();
  DestroyQuietly();
}

void CustomWindow::CreateControls() {
  searchLabel_ = std::make_unique<Label>(Args(hwnd_, {10, 13, 40, 20}, "标签3", "搜索："));
  EditBox::Args edit;
  static_cast<ControlArgs&>(edit) = Args(hwnd_, {50, 10, 240, 22}, "编辑框_搜索", "");
  search_ = std::make_unique<EditBox>(edit);
  replaceLabel_ = std::make_unique<Label>(Args(hwnd_, {10, 43, 40, 20}, "标签1", "替换："));
  static_cast<ControlArgs&>(edit) = Args(hwnd_, {50, 40, 240, 22}, "编辑框_替换", "");
  replace_ = std::make_unique<EditBox>(edit);
  type_ = std::make_unique<ComboBox>(Args(hwnd_, {50, 71, 120, 22}, "组合框_类型", ""));
  for (const char* type : {"文本型", "字节数组", "双浮点数"}) type_->Add(Utf8ToGbk(type));
  type_->Select(0);
  Button::Args button;
  static_cast<ControlArgs&>(button) = Args(hwnd_, {180, 69, 110, 26}, "按钮_修改", "修  改");
  modify_ = std::make_unique<Button>(button);
  ReportList::Args list;
  static_cast<ControlArgs&>(list) = Args(hwnd_, {10, 104, 280, 120}, "列表_还原列表", "");
  list.columns = {{Utf8ToGbk("双击还原"), 220}, {Utf8ToGbk("列表信息"), 0}};
  restoreList_ = std::make_unique<ReportList>(list);
  InstallSubclassedListProc(restoreList_->Handle());
  status_ = std::make_unique<Label>(Args(hwnd_, {10, 232, 280, 34}, "标签_提示标签", " 提示：已就绪"));
  onTop_ = std::make_unique<CheckBox>(Args(hwnd_, {10, 272, 80, 22}, "选择框_窗口置顶", "窗口置顶"));

  modify_->onClick = [this] {
    const Text search = search_->GetText(), replace = replace_->GetText(), type = type_->SelectedText();
    Scan([&] { modifier_->OnModifyClicked(search, replace, type); });
  };
  restoreList_->onDoubleClick = [this] { Scan([this] { modifier_->OnRestoreListDoubleClick(); }); };
  onTop_->onClick = [this] { SetAlwaysOnTop(hwnd_, onTop_->Checked()); };
}

void CustomWindow::Scan(const std::function<void()>& scan) {
  if (!modifier_) return;
  ++scans_;
  scan();
  --scans_;
  // The user closed the window while the scan handled messages: it goes now that nothing
  // of it is in use any more.
  if (scans_ == 0 && closePending_) DestroyWindow(hwnd_);
}

void CustomWindow::Close() {
  if (scans_ > 0) {
    closePending_ = true;
    ShowWindow(hwnd_, SW_HIDE);
    return;
  }
  DestroyWindow(hwnd_);
}

void CustomWindow::SetStatusText(const Text& text) { status_->SetText(text); }
int CustomWindow::SelectedRestoreRow() const { return restoreList_->SelectedIndex(); }
void CustomWindow::AppendRestoreRow() { restoreList_->AppendItem({}, 0); }
void CustomWindow::SetRestoreCell(int row, int column, const Text& text) { restoreList_->SetCell(row, column, text); }
void CustomWindow::DeleteRestoreRow(int row) { restoreList_->DeleteItem(row); }
void CustomWindow::ClearRestoreRows() { restoreList_->DeleteAllItems(); }

void CustomWindow::ShowMessageBox(const Text& text, const Text& title) {
  MessageBoxW(hwnd_, ToWide(text).c_str(), ToWide(title).c_str(), MB_OK);
}

LRESULT CustomWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    Close();
    return 0;
  }
  return ToolWindow::OnMessage(message, wParam, lParam);
}
