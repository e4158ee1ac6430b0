// A ModificationView without a window: the label, the restore list and the message boxes
// as plain data. The command-line tool applies features through it, and tests read it.
#pragma once
#include <array>
#include <mutex>
#include <vector>

#include "engine/modification_view.h"

class InMemoryModificationView : public ModificationView {
 public:
  using Row = std::array<Text, 2>;
  struct Message {
    Text text;
    Text title;
  };

  void SetStatusText(const Text& text) override;
  Text StatusText() const;
  std::vector<Text> StatusHistory() const;  // every text the label has shown, in order

  int SelectedRestoreRow() const override { return selected_; }
  void SelectRestoreRow(int row) { selected_ = row; }
  void AppendRestoreRow() override { rows_.push_back({}); }
  void SetRestoreCell(int row, int column, const Text& text) override;
  void DeleteRestoreRow(int row) override;
  void ClearRestoreRows() override;
  const std::vector<Row>& RestoreRows() const { return rows_; }

  void ShowMessageBox(const Text& text, const Text& title) override;
  const std::vector<Message>& Messages() const { return messages_; }

 private:
  mutable std::mutex statusMutex_;  // the revert waiter writes from its own thread
  Text status_;
  std::vector<Text> history_;
  std::vector<Row> rows_;
  int selected_ = -1;
  std::vector<Message> messages_;
};
