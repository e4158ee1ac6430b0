// The steps of one narrowing search for 撤销搜索: the current hits and up to three earlier
// lists, taken back one step at a time. A first search starts a new history. A search again
// narrows a copy of the current list and pushes it only when it was not refused:
//   HitList next = history.Current();
//   if (Narrow(process, next, narrowing, value).refused == HitRefusal::None) history.Push(std::move(next));
#pragma once
#include <cstddef>
#include <deque>

#include "engine/hit_list.h"

class HitHistory {
 public:
  static constexpr size_t kEarlierSteps = 3;

  // A first search's list: the earlier steps are forgotten.
  void Start(HitList hits);
  // The list a search again made from the current one: the current one becomes an earlier
  // step (the oldest is dropped beyond kEarlierSteps).
  void Push(HitList hits);
  // Back to the step before; false (nothing changed) when there is none.
  bool Undo();
  bool CanUndo() const { return !earlier_.empty(); }
  size_t EarlierSteps() const { return earlier_.size(); }
  const HitList& Current() const { return current_; }
  HitList& Current() { return current_; }
  void Clear();

 private:
  HitList current_;
  std::deque<HitList> earlier_;  // oldest first
};
