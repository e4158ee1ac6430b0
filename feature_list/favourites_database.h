// The database primitives of the favourites file: open, count, go to a record, append,
// read fields, mark deleted, purge, close. Failures come back as values; a file that is
// not sound (see FavouritesFault) is read as far as it holds whole records and never
// written to.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/feature_row.h"
#include "feature_list/favourites_file_io.h"
#include "feature_list/favourites_format.h"
#include "support/text.h"

enum class FavouritesStatus {
  kOk,
  kMissing,       // the file is not there
  kLocked,        // another program holds it, or it may not be written
  kUnreadable,    // opening or reading failed otherwise
  kUntrusted,     // the file is not sound; see Fault()
  kWriteFailed,   // a write did not reach the file; the records are as they were
  kNoSuchRecord,  // the record asked for is not in the file
};

class FavouritesDatabase {
 public:
  // Opens the file and reads it. With `forWriting` other programs may not write to it
  // until Close().
  FavouritesStatus Open(const Text& path, bool forWriting);
  void Close();

  FavouritesFault Fault() const { return fault_; }
  // The whole records the header counts (a negative count counts as 0).
  int RecordCount() const { return static_cast<int>(records_.size()); }
  // Makes record n (1-based) current, clamped to the last record.
  void GoToRecord(int n);
  int CurrentRecord() const { return current_; }  // 0 when there is none
  std::int32_t CurrentId() const;
  Text ReadField(int field) const;  // field 1 … 13 of the current record
  FeatureRow ReadRow() const;       // all 13 fields of the current record

  // Writes `row` as a new record with the next id at the end of the counted records,
  // and only then raises the count and the next id; the new record, read back from the
  // file, becomes current. Refused (kUntrusted) on a file that is not sound.
  FavouritesStatus AppendRecord(const FeatureRow& row);
  // Negates the current record's id if it is positive; Purge writes it.
  void MarkDeleted();
  // Rewrites the file with the live records in order (ids and next id unchanged) and
  // the new count, replacing the old file in one step. The first record becomes current.
  // On failure the file is as it was (the marks stay in memory only).
  FavouritesStatus Purge();

  // Crash points for tests: they run between the steps named.
  std::function<void()> beforeCountRaised;  // record written, count not yet raised
  std::function<void()> beforeReplace;      // new file written, old one not yet replaced

 private:
  Text path_;
  FavouritesFileHandle file_;
  FavouritesFault fault_ = FavouritesFault::kNone;
  std::string header_;                 // the first 1052 bytes (or fewer, when short)
  std::vector<std::string> records_;   // the whole counted records, 786 bytes each
  int current_ = 0;
};
