// The custom modification window "自定义修改": one hand-typed search/replace pair with a
// restore list, a status label and an always-on-top box of its own, and a narrowing search:
// 搜索 finds every place holding the value, 再次搜索 keeps those that still hold it (or have
// changed as chosen), 撤销搜索 steps back, and a ticked row of the results is locked to its
// value. The logic is CustomModifier's and CustomSearch's; this is their window.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>

#include "support/wingui/virtual_list_win32.h"
#include "support/wingui/window_base_win32.h"
#include "engine/modification_view.h"
#include "engine/process_memory.h"

class CustomModifier;

class CustomWindow : public ModificationView, public ToolWindow {
 public:
  // Opens the window, modeless and without owner, and registers its modifier
  // (SetCustomModifier). `onClosed` runs once the window is gone; the object may then be
  // deleted, which unregisters the modifier and drops the window's restore state, its hits
  // and its locks. `target` names the client process each operation acts on.
  // engine: the program's MemoryEngine; target: the client as the main window knows it.
  CustomWindow(int dpi, std::function<void()> onClosed, ProcessMemory& engine, TargetSource target);
  ~CustomWindow() override;
  CustomWindow(const CustomWindow&) = delete;
  CustomWindow& operator=(const CustomWindow&) = delete;

  CustomModifier& Modifier() { return *modifier_; }
  // True while a modification, restore or search of this window is scanning the client.
  bool Scanning() const { return scans_ > 0; }
  // Opened again while a close waits for a scan to end: the window stays.
  void CancelPendingClose() { closePending_ = false; }
  bool ClosePending() const { return closePending_; }

  // ModificationView
  void SetStatusText(const Text& text) override;
  int SelectedRestoreRow() const override;
  void AppendRestoreRow() override;
  void SetRestoreCell(int row, int column, const Text& text) override;
  void DeleteRestoreRow(int row) override;
  void ClearRestoreRows() override;
  void ShowMessageBox(const Text& text, const Text& title) override;

 private:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void CreateControls() override;
  void CreateSearchControls();
  void WireEvents();
  // Runs a scan of this window; a close asked for meanwhile is carried out afterwards.
  void Scan(const std::function<void()>& scan);
  // A search or narrowing: refused while any scan of this window runs.
  void SearchScan(const std::function<void()>& scan);
  void ShowHits();
  void Close();

  std::unique_ptr<Label> searchLabel_, replaceLabel_, status_, found_;
  std::unique_ptr<EditBox> search_, replace_;
  std::unique_ptr<ComboBox> type_, narrowing_;
  std::unique_ptr<Button> modify_, find_, narrow_, undo_;
  std::unique_ptr<ReportList> restoreList_;
  std::unique_ptr<VirtualList> hits_;
  std::unique_ptr<CheckBox> onTop_;
  int scans_ = 0;
  bool closePending_ = false;
  UINT_PTR timer_ = 0;
  std::unique_ptr<CustomModifier> modifier_;  // last: it goes first, while the controls exist
};
