#include "engine/restore_book.h"

#include <algorithm>

bool RestoreBook::HasTag(std::string_view tag) const {
  return std::any_of(lists_.begin(), lists_.end(),
                     [&](const TaggedList& t) { return t.kind == ValueKind::Text && t.list->Tag() == tag; });
}

RestoreRowId RestoreBook::AppendRow() {
  const RestoreRowId id = nextId_++;
  rows_.push_back(RestoreRow{id, {}, {}, true});
  view_.AppendRestoreRow();
  return id;
}

int RestoreBook::Find(RestoreRowId id) const {
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

void RestoreBook::SetName(RestoreRowId id, const Text& name) {
  const int at = Find(id);
  if (at < 0) return;
  rows_[at].name = name;
  view_.SetRestoreCell(at, 0, name);
}

void RestoreBook::SetSearches(RestoreRowId id, const Text& searches) {
  const int at = Find(id);
  if (at < 0) return;
  rows_[at].searches = searches;
  view_.SetRestoreCell(at, 1, searches);
}

void RestoreBook::FinishApplying(RestoreRowId id) {
  const int at = Find(id);
  if (at >= 0) rows_[at].applying = false;
}

std::shared_ptr<AddressList> RestoreBook::AddList(const Text& tag, RestoreRowId owner, ValueKind kind) {
  auto list = std::make_shared<AddressList>(tag);
  lists_.push_back(TaggedList{list, owner, kind});
  return list;
}

std::optional<RestoreRow> RestoreBook::SelectedRow() const {
  const int selected = view_.SelectedRestoreRow();
  if (selected < 0 || selected >= static_cast<int>(rows_.size())) return std::nullopt;
  if (rows_[selected].applying) return std::nullopt;
  return rows_[selected];
}

RestoreTally RestoreBook::RestoreLists(const RestoreRow& row, ProcessMemory& engine,
                                       const ProcessIdentity& target) {
  RestoreTally tally;
  const int at = Find(row.id);
  if (at >= 0 && rows_[at].applying) return tally;  // its lists are still being filled
  for (;;) {
    // Looked up afresh each time: a write-back handles window messages, and a discard
    // arriving then empties the book. Newest first, as the writes are undone.
    const auto it = std::find_if(lists_.rbegin(), lists_.rend(),
                                 [&](const TaggedList& t) { return t.owner == row.id; });
    if (it == lists_.rend()) break;
    const std::shared_ptr<AddressList> list = it->list;
    lists_.erase(std::next(it).base());
    tally += engine.RestoreOriginals(target, *list);
  }
  return tally;
}

void RestoreBook::DeleteRow(RestoreRowId id) {
  const int at = Find(id);
  if (at < 0) return;
  // A list without its row could never be restored again, and its tag would block every
  // later application of that text.
  std::erase_if(lists_, [&](const TaggedList& t) { return t.owner == id; });
  rows_.erase(rows_.begin() + at);
  view_.DeleteRestoreRow(at);
}

void RestoreBook::Discard() {
  rows_.clear();
  lists_.clear();
  view_.ClearRestoreRows();
}
