// The database primitives of the favourites file: open, count, go to a record, append,
// read fields, mark deleted, purge, close. Failures come back as values; a file that is
// not sound (see FavouritesFault) is read as far as it holds whole records and never
// written to.
//
// One open database is one operation: from Open to Close it holds the lock of the file
// (see favourites_file_io.h), so another program's operation runs wholly before or
// wholly after it.
#pragma once
#include <chrono>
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
  kFull,          // the file holds kFavouritesMaxRecords records already
};

class FavouritesDatabase {
 public:
  // Takes the lock of the file, waiting up to `lockWait` for another program to finish,
  // then opens the file and reads the header and the records it counts (never more than
  // the file holds, nor more than kFavouritesMaxRecords). Until Close() no other
  // program's operation runs on the file. Reading goes ahead without the lock where the
  // lock file cannot be created (a folder that may not be written); writing never does.
  FavouritesStatus Open(const FilePath& path, bool forWriting);
  void Close();
  std::chrono::milliseconds lockWait = FavouritesFileLock::kWait;
  std::function<void()> betweenLockTries;  // see FavouritesFileLock::Acquire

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
  // file, becomes current. Refused on a file that is not sound (kUntrusted) and on a
  // full one (kFull).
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
  FilePath path_;
  FavouritesFileLock lock_;
  FavouritesFileHandle file_;
  FavouritesFault fault_ = FavouritesFault::kNone;
  std::string header_;                 // the first 1052 bytes (or fewer, when short)
  std::vector<std::string> records_;   // the whole counted records, 786 bytes each
  int current_ = 0;
};
