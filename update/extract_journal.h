// The moves of an extraction into place, written down before the first of them, and how they
// are undone: by the extraction itself when a move fails, and at the next start when the
// program ended halfway (a power cut, a crash), so that the folder holds either every old
// file or every new one, never a mix.
//
// The working folder holds the entries as "<n>.new" (n: the entry's number in the archive).
// Moving entry n into place takes the old file aside as "<n>.old" first, then renames
// "<n>.new" to its place. Which of the two files are still there tells how far it got.
// The journal ("journal", whole only with its last line "end") lists the folders that the
// moves create and each file entry's number and path; renamed to "journal.done" after the
// last move, it tells that the new files stand whole.
#pragma once
#include <string>
#include <vector>

struct PlacementPlan {
  using Path = std::vector<std::u16string>;  // a path below the folder, component by component
  std::vector<Path> newFolders;              // in the order they are created
  struct File {
    size_t number = 0;
    Path path;
  };
  std::vector<File> files;  // in the order they are moved
};

namespace extract_journal {

extern const char16_t kJournal[];
extern const char16_t kDone[];

// `folder` and the components joined with the platform's separator.
std::u16string Join(const std::u16string& folder, const PlacementPlan::Path& parts, size_t count);
std::u16string Child(const std::u16string& folder, const std::u16string& name);
std::u16string NewFile(const std::u16string& work, size_t number);  // "<n>.new"
std::u16string OldFile(const std::u16string& work, size_t number);  // "<n>.old"

// The journal's bytes (UTF-8 lines), and the plan back from them; false unless they are whole.
std::string Text(const PlacementPlan& plan);
bool Parse(const std::string& bytes, PlacementPlan& plan);

// Puts back whatever the moves of `plan` did in `folder` from the working folder `work`:
// each new file back to "<n>.new", each old file back to its place, each folder made removed
// when empty. It may itself be cut off and run again. True when every old file stands in its
// place again.
bool RollBack(const std::u16string& folder, const std::u16string& work, const PlacementPlan& plan);

}  // namespace extract_journal
