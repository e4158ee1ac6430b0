/*
 * Builds the custom modification window and hands its work to a CustomModifier and its
 * CustomSearch, which call back through the ModificationView methods to set the status, edit the
 * restore list and show message boxes. Button handlers read the controls, then run the modifier's
 * work through Scan or SearchScan, which count running scans in scans_. A close asked for
 * meanwhile hides the window, and the window is destroyed once that count returns to zero. The
 * hits list is virtual: it asks the search for each cell and check state, and a one-second timer
 * has the search act on its locks and the list repaint.
 */
#include "app/custom_window_win32.h"

#include "support/win32_text.h"
#include "engine/custom_modification.h"
#include "engine/custom_search.h"
#include "feature_list/subclassed_list_win32.h"

namespace {
constexpr wchar_t kClassName[] = L"QuelmarCustomWindow";
// Locked rows are written again, and the shown values read again, once a second.
constexpr UINT_PTR kLockTimer = 1;
constexpr UINT kLockTimerMs = 1000;
}  // namespace

CustomWindow::CustomWindow(int dpi, std::function<void()> onClosed, ProcessMemory& engine, TargetSource target)
    : ToolWindow(dpi, std::move(onClosed)) {
  // When creation fails, no modifier, events or timer exist; Scan, SearchScan and the timer
  // handler test modifier_ for this case.
  if (!CreateTopLevelWindow(kClassName, Utf8ToGbk("自定义修改"), 610, 358)) return;
  // The window itself serves as the modifier's view.
  modifier_ = std::make_unique<CustomModifier>(*this, engine, std::move(target));
  // This registers the modifier for code outside the window. The destructor unregisters it only if
  // it is still the registered one.
  SetCustomModifier(modifier_.get());
  WireEvents();
  // timer_ stays zero when SetTimer fails, and the destructor then skips KillTimer.
  timer_ = SetTimer(hwnd_, kLockTimer, kLockTimerMs, nullptr);
  Show();
}

CustomWindow::~CustomWindow() {
  // Another custom window may have registered its own modifier since; that registration is left in
  // place.
  if (TheCustomModifier() == modifier_.get()) SetCustomModifier(nullptr);
  if (timer_ && IsWindow(hwnd_)) KillTimer(hwnd_, kLockTimer);
  // The modifier goes before the window is destroyed, while the controls it reaches through the
  // view still exist.
  modifier_.reset();
  DestroyQuietly();
}

// The left half is the one-pair modification as it always was; the narrowing search and
// its results stand to its right, and the status spans the foot of the window.
void CustomWindow::CreateControls() {
  searchLabel_ = std::make_unique<Label>(Args(hwnd_, {10, 13, 40, 20}, "标签3", "搜索："));
  search_ = std::make_unique<EditBox>(ArgsOf<EditBox::Args>(hwnd_, {50, 10, 240, 22}, "编辑框_搜索"));
  replaceLabel_ = std::make_unique<Label>(Args(hwnd_, {10, 43, 40, 20}, "标签1", "替换："));
  replace_ = std::make_unique<EditBox>(ArgsOf<EditBox::Args>(hwnd_, {50, 40, 240, 22}, "编辑框_替换"));
  type_ = std::make_unique<ComboBox>(Args(hwnd_, {50, 71, 120, 22}, "组合框_类型", ""));
  // The modifier receives the selected text of this combo box, not its index.
  for (const char* type : {"文本型", "字节数组", "双浮点数", "整数"}) type_->Add(Utf8ToGbk(type));
  type_->Select(0);
  modify_ = std::make_unique<Button>(ArgsOf<Button::Args>(hwnd_, {180, 69, 110, 26}, "按钮_修改", "修  改"));
  auto restore = ArgsOf<ReportList::Args>(hwnd_, {10, 104, 280, 150}, "列表_还原列表");
  restore.columns = {{Utf8ToGbk("双击还原"), 220}, {Utf8ToGbk("列表信息"), 0}};
  restoreList_ = std::make_unique<ReportList>(restore);
  InstallSubclassedListProc(restoreList_->Handle());
  CreateSearchControls();
  status_ = std::make_unique<Label>(Args(hwnd_, {10, 262, 590, 34}, "标签_提示标签", " 提示：已就绪"));
  onTop_ = std::make_unique<CheckBox>(Args(hwnd_, {10, 300, 80, 22}, "选择框_窗口置顶", "窗口置顶"));
}

void CustomWindow::CreateSearchControls() {
  find_ = std::make_unique<Button>(ArgsOf<Button::Args>(hwnd_, {300, 9, 70, 26}, "按钮_搜索", "搜  索"));
  narrow_ = std::make_unique<Button>(ArgsOf<Button::Args>(hwnd_, {376, 9, 80, 26}, "按钮_再次搜索", "再次搜索"));
  narrowing_ = std::make_unique<ComboBox>(Args(hwnd_, {462, 11, 138, 22}, "组合框_搜索方式", ""));
  // In the order of Narrowing.
  for (const char* how : {"等于", "已改变", "未改变", "增加了", "减少了"}) narrowing_->Add(Utf8ToGbk(how));
  // OnNarrowClicked receives the index, so these items must keep Narrowing's order; index 0, 等于,
  // is the default.
  narrowing_->Select(0);
  undo_ = std::make_unique<Button>(ArgsOf<Button::Args>(hwnd_, {520, 39, 80, 26}, "按钮_撤销搜索", "撤销搜索"));
  found_ = std::make_unique<Label>(Args(hwnd_, {300, 45, 214, 20}, "标签_搜索结果", ""));
  auto hits = ArgsOf<VirtualList::Args>(hwnd_, {300, 70, 300, 184}, "列表_搜索结果");
  hits.columns = {{Utf8ToGbk("地址"), 110}, {Utf8ToGbk("当前值"), 80}, {Utf8ToGbk("先前值"), 80}};
  // The row check boxes show and toggle locks through rowChecked and onCheckToggled below.
  hits.checkBoxes = true;
  hits_ = std::make_unique<VirtualList>(hits);
}

void CustomWindow::WireEvents() {
  CustomSearch& search = modifier_->Search();
  // When the search's hits change, ShowHits updates the count label and the virtual list's row
  // count.
  search.onHitsChanged = [this] { ShowHits(); };

  modify_->onClick = [this] {
    // The texts and the selected rows are read before the scan, which may handle messages while it
    // runs.
    const Text search = search_->GetText(), replace = replace_->GetText(), type = type_->SelectedText();
    std::vector<size_t> rows;
    for (int row : hits_->SelectedRows()) rows.push_back(static_cast<size_t>(row));
    // A running search refuses the modification outright; the restore double-click below has no
    // such check.
    if (modifier_->Search().Scanning()) {
      modifier_->Search().RefuseWhileScanning();
      return;
    }
    // The by-reference captures need to live only until Scan returns, and Scan runs the lambda
    // before returning.
    Scan([&] { modifier_->OnModifyClicked(search, replace, type, rows); });
    hits_->Redraw();  // the values written
  };
  restoreList_->onDoubleClick = [this] { Scan([this] { modifier_->OnRestoreListDoubleClick(); }); };
  onTop_->onClick = [this] { SetAlwaysOnTop(hwnd_, onTop_->Checked()); };

  find_->onClick = [this] {
    const Text value = search_->GetText(), type = type_->SelectedText();
    // This goes through SearchScan, so a search is refused while any scan of this window is
    // running, including a modification.
    SearchScan([&] { modifier_->Search().OnSearchClicked(value, type); });
  };
  narrow_->onClick = [this] {
    const Text value = search_->GetText();
    // The index is passed, not the text: 0 for 等于 through 4 for 减少了.
    const int how = narrowing_->SelectedIndex();
    SearchScan([&] { modifier_->Search().OnNarrowClicked(value, how); });
  };
  undo_->onClick = [this] { modifier_->Search().OnUndoClicked(); };

  hits_->cellText = [this](int row, int column) {
    // Besides the row, the search gets the first visible row and the rows per page plus one. For
    // example, a top row of 40 with 10 rows per page passes 40 and 11.
    return modifier_->Search().Cell(static_cast<size_t>(row), column, static_cast<size_t>(hits_->TopRow()),
                                    static_cast<size_t>(hits_->RowsPerPage()) + 1);
  };
  hits_->rowChecked = [this](int row) { return modifier_->Search().Locked(static_cast<size_t>(row)); };
  // Each repaint begins by having the search forget the values it read for the previous paint.
  hits_->onPaintBegins = [this] { modifier_->Search().ForgetReadValues(); };
  hits_->onCheckToggled = [this](int row) {
    modifier_->Search().OnLockToggled(static_cast<size_t>(row));
    // The list is repainted at once so the row shows the new lock state.
    hits_->Redraw();
  };
}

void CustomWindow::ShowHits() {
  const CustomSearch& search = modifier_->Search();
  found_->SetText(search.FoundText());
  hits_->SetRowCount(static_cast<int>(search.ShownRows()));
}

// Does nothing without a modifier, which is the case when the window could not be created.
void CustomWindow::Scan(const std::function<void()>& scan) {
  if (!modifier_) return;
  // scans_ counts nested scans, because a handler run by messages the scan processes may start
  // another Scan. Only when the outermost scan ends is the pending close carried out.
  ++scans_;
  scan();
  --scans_;
  // The user closed the window while the scan handled messages: it goes now that nothing
  // of it is in use any more.
  if (scans_ == 0 && closePending_) DestroyWindow(hwnd_);
}

void CustomWindow::SearchScan(const std::function<void()>& scan) {
  if (!modifier_) return;
  // Unlike Scan, a search never nests inside another scan of this window; the search itself
  // reports the refusal.
  if (scans_ > 0) {
    modifier_->Search().RefuseWhileScanning();
    return;
  }
  Scan(scan);
}

void CustomWindow::Close() {
  if (scans_ > 0) {
    closePending_ = true;
    // The window is hidden rather than destroyed because the running scan still uses the controls
    // and the modifier. Scan destroys it when the count returns to zero.
    ShowWindow(hwnd_, SW_HIDE);
    return;
  }
  DestroyWindow(hwnd_);
}

// The ModificationView methods below are the modifier's only way into the controls; their row and
// column indices are those of the restore list.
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
  // WM_CLOSE is handled here so that every close goes through Close and its scan check.
  if (message == WM_CLOSE) {
    Close();
    return 0;
  }
  if (message == WM_TIMER && wParam == kLockTimer) {
    // Without a modifier, the timer message is still consumed.
    if (modifier_) {
      modifier_->Search().OnTimer();
      hits_->Redraw();
    }
    return 0;
  }
  return ToolWindow::OnMessage(message, wParam, lParam);
}
