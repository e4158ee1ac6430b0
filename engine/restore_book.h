// The text modifications of one window that can still be undone: its restore rows (kept
// here and mirrored into the window's restore list) and its tagged AddressLists, oldest
// first. The main window's book holds MainAddressLists, the custom window's
// CustomAddressLists.
//
// Each list belongs to the row of the application that made it, by the row's id. Column 1
// of a row still shows the search texts joined by "-", but a restore never reads it back:
// a search text may itself hold a "-".
//
// A running application handles window messages during its scans, so a restore
// double-click or a discard can arrive in the middle of it. Rows are therefore known by
// a stable id, not by their position, and a row stays "applying" until its application
// has finished: a restore of such a row is refused (the row stays and can be restored
// afterwards), so a list that a scan is still filling is never written back, emptied or
// released. A discard drops rows and lists from the book; a running scan keeps its own
// reference to the list it fills, and the application notices that its row is gone.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/address_list.h"
#include "engine/modification_view.h"
#include "engine/process_memory.h"

using RestoreRowId = uint64_t;

struct RestoreRow {
  RestoreRowId id = 0;
  Text name;      // column 0
  Text searches;  // column 1: the search texts joined by "-"
  bool applying = true;
};

struct TaggedList {
  std::shared_ptr<AddressList> list;  // its tag is the search text that filled it
  RestoreRowId owner = 0;
  ValueKind kind = ValueKind::Text;
};

class RestoreBook {
 public:
  explicit RestoreBook(ModificationView& view) : view_(view) {}
  RestoreBook(const RestoreBook&) = delete;
  RestoreBook& operator=(const RestoreBook&) = delete;

  // The conflict test: does any list of a text feature carry this tag?
  bool HasTag(std::string_view tag) const;

  RestoreRowId AppendRow();  // an empty row, applying until FinishApplying
  bool RowExists(RestoreRowId id) const { return Find(id) >= 0; }
  void SetName(RestoreRowId id, const Text& name);
  void SetSearches(RestoreRowId id, const Text& searches);
  void FinishApplying(RestoreRowId id);
  // A new list tagged `tag`, appended for the row.
  std::shared_ptr<AddressList> AddList(const Text& tag, RestoreRowId owner, ValueKind kind = ValueKind::Text);

  // The selected row, unless none is selected or its application is still running.
  std::optional<RestoreRow> SelectedRow() const;
  // Writes back every list of the row, newest first, into `target`: at every recorded
  // address the bytes that were there before, where the memory still holds the bytes
  // written (RestoreOriginalsIn), and releases it. NoProcess when `target` has ended,
  // OtherProcess when the addresses of any list were found in another process than
  // `target`: such a list writes nothing and goes all the same. A row whose application is
  // still running is left alone.
  RestoreTally RestoreLists(const RestoreRow& row, ProcessMemory& engine, const ProcessIdentity& target);
  // Deletes the row and drops any list of it still left.
  void DeleteRow(RestoreRowId id);
  // Empties the restore list and drops every list without writing anything back.
  void Discard();

  const std::vector<RestoreRow>& Rows() const { return rows_; }
  const std::vector<TaggedList>& Lists() const { return lists_; }

 private:
  int Find(RestoreRowId id) const;

  ModificationView& view_;
  std::vector<RestoreRow> rows_;  // in the order of the window's restore list
  std::vector<TaggedList> lists_;
  RestoreRowId nextId_ = 1;
};
