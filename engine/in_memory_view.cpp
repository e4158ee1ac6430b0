/*
 * Holds a ModificationView's effects as plain data. The status label sits behind a mutex because
 * one writer runs on another thread, and every text it takes is kept in order. The restore rows
 * and message boxes are vectors with no lock.
 */
#include "engine/in_memory_view.h"

void InMemoryModificationView::SetStatusText(const Text& text) {
  std::lock_guard<std::mutex> lock(statusMutex_);
  status_ = text;
  history_.push_back(text);
}

Text InMemoryModificationView::StatusText() const {
  std::lock_guard<std::mutex> lock(statusMutex_);
  return status_;
}

std::vector<Text> InMemoryModificationView::StatusHistory() const {
  std::lock_guard<std::mutex> lock(statusMutex_);
  return history_;
}

void InMemoryModificationView::SetRestoreCell(int row, int column, const Text& text) {
  // Rows out of range and any column other than 0 or 1 are ignored, since each row holds two
  // cells.
  if (row >= 0 && row < static_cast<int>(rows_.size()) && (column == 0 || column == 1)) {
    rows_[row][column] = text;
  }
}

void InMemoryModificationView::DeleteRestoreRow(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  rows_.erase(rows_.begin() + row);
  // As a list view does: the deleted row's selection goes, later rows move up.
  if (selected_ == row) {
    selected_ = -1;
  } else if (selected_ > row) {
    --selected_;
  }
}

void InMemoryModificationView::ClearRestoreRows() {
  rows_.clear();
  selected_ = -1;
}

void InMemoryModificationView::ShowMessageBox(const Text& text, const Text& title) {
  messages_.push_back({text, title});
}
