/*
 * Keeps the current hit list and up to kEarlierSteps earlier ones; Start and Clear drop the
 * earlier ones, and Push and Undo move lists between them without copying.
 */
#include "engine/hit_history.h"

#include <utility>

void HitHistory::Start(HitList hits) {
  earlier_.clear();
  current_ = std::move(hits);
}

void HitHistory::Push(HitList hits) {
  earlier_.push_back(std::move(current_));
  if (earlier_.size() > kEarlierSteps) earlier_.pop_front();
  current_ = std::move(hits);
}

bool HitHistory::Undo() {
  if (earlier_.empty()) return false;
  current_ = std::move(earlier_.back());
  earlier_.pop_back();
  return true;
}

void HitHistory::Clear() {
  earlier_.clear();
  current_ = HitList{};
}
