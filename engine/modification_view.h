// What the engine needs from a window that modifies the client: the main window and the
// custom modification window each implement it over their own controls.
#pragma once
#include "engine/status_service.h"
#include "support/text.h"

class ModificationView : public StatusLabel {
 public:
  // 标签_提示标签 is the StatusLabel. The restore list 列表_还原列表 has two columns:
  // 0 "双击还原" (what the user sees) and 1 "列表信息" (hidden, the search texts).
  virtual int SelectedRestoreRow() const = 0;  // -1 when no row is selected
  virtual void AppendRestoreRow() = 0;         // an empty row at the end
  virtual void SetRestoreCell(int row, int column, const Text& text) = 0;
  virtual void DeleteRestoreRow(int row) = 0;
  virtual void ClearRestoreRows() = 0;
  // A message box with an OK button, owned by the window; returns when it is closed.
  virtual void ShowMessageBox(const Text& text, const Text& title) = 0;
};
