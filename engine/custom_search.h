// The custom modification window's narrowing search, without the window: 搜索 (a first
// search for the typed value), 再次搜索 (narrowing the hits), 撤销搜索 (a step back), the
// rows the results list shows, the locks of its rows and 修改 at the hits.
//
// The hits belong to one client process and generation: 刷新, 清理白屏, 崩溃修复 and a new
// client process clear them (Discard, or the window's timer noticing a new generation),
// and the locks with them. A first search handles window messages while it scans, so every
// other operation asks Scanning() first and is refused while one runs; a narrowing reads
// only the hits' pages and handles none.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/hit_history.h"
#include "engine/hit_search.h"
#include "engine/locked_hits.h"
#include "engine/process_memory.h"
#include "engine/restore_book.h"
#include "engine/status_service.h"

class CustomSearch {
 public:
  // The results list shows the first this many hits.
  static constexpr size_t kShownRows = 1000;

  // `status`, `restores`: the window's own; `ready`: its idle status text.
  CustomSearch(StatusService& status, RestoreBook& restores, TargetSource target, Text ready);
  CustomSearch(const CustomSearch&) = delete;
  CustomSearch& operator=(const CustomSearch&) = delete;

  // 按钮_搜索 with the text of 编辑框_搜索 and of 组合框_类型. A blank value does nothing.
  void OnSearchClicked(const Text& value, const Text& valueType);
  // 按钮_再次搜索 with the text of 编辑框_搜索 and 组合框_搜索方式's index (in the order of
  // Narrowing); the value counts for 等于 only, read as the kind the hits were found as
  // (whatever 组合框_类型 says now).
  void OnNarrowClicked(const Text& value, int narrowing);
  void OnUndoClicked();
  // A row's check box: locks the row's value now, or unlocks it.
  void OnLockToggled(size_t row);
  // The window's one-second timer: writes the locked values again, and clears the hits once
  // a new client generation has begun.
  void OnTimer();
  // 修改 while there are hits: `replace` (of the hits' kind) written at every hit, or at
  // `rows` when some are named, with a restore row of the window's. The search value only
  // names the row.
  void ModifyAtHits(const Text& search, const Text& replace, const std::vector<size_t>& rows);
  // 刷新, 清理白屏, 崩溃修复, a new client process: the hits and locks go; the status says
  // so when there were any.
  void Discard();
  // Says that a search is running and nothing else was done.
  void RefuseWhileScanning();

  bool Scanning() const { return scanning_; }
  bool HasHits() const { return !history_.Current().Empty(); }
  size_t Count() const { return history_.Current().Count(); }
  size_t ShownRows() const { return std::min(Count(), kShownRows); }
  // "找到 N 处" (and that only the first ones are listed), empty before any search.
  Text FoundText() const;
  bool Locked(size_t row) const;
  size_t LockedCount() const { return locks_.Count(); }
  const HitHistory& History() const { return history_; }

  // The text of a shown row's cell: 0 地址, 1 当前值, 2 先前值. Current values are read
  // once per redraw for the rows in view, [firstVisible, firstVisible + visibleCount)
  // (a row outside them alone), and kept until ForgetReadValues.
  Text Cell(size_t row, int column, size_t firstVisible, size_t visibleCount);
  void ForgetReadValues();
  // How many reads of current values there have been, and how many values the last asked for.
  size_t ValueReads() const { return valueReads_; }
  size_t LastReadCount() const { return lastReadCount_; }
  // The bound of a first search (tests make it small).
  HitSearchOptions searchOptions;

  // Raised whenever the hits are others (a search, a narrowing, a step back, a clear); not
  // when only their values change.
  std::function<void()> onHitsChanged;

 private:
  void HitsChanged();
  void ShowFound(const Text& what);
  void ShowLocked();
  // True when the hits still belong to the client as the window knows it now; otherwise
  // they are discarded.
  bool HitsStillValid();

  StatusService& status_;
  RestoreBook& restores_;
  TargetSource target_;
  Text ready_;
  HitHistory history_;
  LockedHits locks_;
  bool scanning_ = false;
  bool searched_ = false;  // a search has been made since the last clear
  // Current values of shown rows, read for one redraw.
  size_t readFirst_ = 0;
  std::vector<std::optional<std::string>> readValues_;
  bool readValid_ = false;
  size_t lastReadCount_ = 0;
  size_t valueReads_ = 0;
};
