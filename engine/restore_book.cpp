#include "engine/restore_book.h"

#include <algorithm>

bool RestoreBook::HasTag(std::string_view tag) const {
  return std::any_of(lists_.begin(), lists_.end(),
                     [&](const TaggedList& t) { return t.list->Tag() == tag; });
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

std::shared_ptr<AddressList> RestoreBook::AddList(const Text& tag, RestoreRowId owner) {
  auto list = std::make_shared<AddressList>(tag);
  lists_.push_back(TaggedList{list, owner});
  return list;
}

std::optional<RestoreRow> RestoreBook::SelectedRow() const {
  const int selected = view_.SelectedRestoreRow();
  if (selected < 0 || selected >= static_cast<int>(rows_.size())) return std::nullopt;
  if (rows_[selected].applying) return std::nullopt;
  return rows_[selected];
}

void RestoreBook::RestoreLists(const RestoreRow& row, ProcessMemory& engine, uint32_t processId) {
  for (const Text& piece : SplitSearches(row.searches)) {
    const auto it = std::find_if(lists_.begin(), lists_.end(),
                                 [&](const TaggedList& t) { return t.list->Tag() == piece; });
    if (it == lists_.end()) continue;
    // Only an application's own row names its lists, and that row is refused while it is
    // applying; a list still being filled is left alone all the same.
    const int owner = Find(it->owner);
    if (owner >= 0 && rows_[owner].applying) continue;
    const std::shared_ptr<AddressList> list = it->list;
    lists_.erase(it);
    engine.WriteBackText(processId, *list, piece);
  }
}

void RestoreBook::DeleteRow(RestoreRowId id) {
  const int at = Find(id);
  if (at < 0) return;
  rows_.erase(rows_.begin() + at);
  view_.DeleteRestoreRow(at);
}

void RestoreBook::Discard() {
  rows_.clear();
  lists_.clear();
  view_.ClearRestoreRows();
}

std::vector<Text> SplitSearches(std::string_view searches) {
  std::vector<Text> pieces;
  size_t start = 0;
  while (start < searches.size()) {
    size_t dash = searches.find('-', start);
    if (dash == std::string_view::npos) dash = searches.size();
    pieces.emplace_back(searches.substr(start, dash - start));
    start = dash + 1;
  }
  return pieces;
}
