/*
 * Implements FavouritesDatabase over the lock and handle of favourites_file_io. Open takes the
 * lock, opens the file, and copies the header and the whole counted records into memory.
 * GoToRecord, CurrentId, ReadField and ReadRow then read only that copy. AppendRecord and Purge
 * write to the file first and then update the copy. MarkDeleted changes only the copy until a
 * Purge. Close drops the lock, the handle and all state, and Open calls it first, so a reopened
 * database starts clean.
 */
#include "feature_list/favourites_database.h"

namespace {

// kFailed, and any value not listed, becomes kUnreadable.
FavouritesStatus FromAccess(FileAccess access) {
  switch (access) {
    case FileAccess::kOk: return FavouritesStatus::kOk;
    case FileAccess::kMissing: return FavouritesStatus::kMissing;
    case FileAccess::kLocked: return FavouritesStatus::kLocked;
    case FileAccess::kFailed: break;
  }
  return FavouritesStatus::kUnreadable;
}

// With the sizes the header comments give (1052 and 786), record index 2 begins at 1052 + 2 × 786
// = 2624.
std::uint64_t RecordOffset(std::size_t index) {
  return kFavouritesHeaderSize + static_cast<std::uint64_t>(index) * kFavouritesRecordSize;
}

}  // namespace

FavouritesStatus FavouritesDatabase::Open(const FilePath& path, bool forWriting) {
  Close();
  path_ = path;
  FileAccess locked;
  lock_ = FavouritesFileLock::Acquire(path, lockWait, &locked, betweenLockTries);
  // A lock failure ends Open, except when opening for reading and the lock file could not be
  // created (kFailed). Reading then goes on without the lock, and lock_ stays unheld, so
  // AppendRecord and Purge later refuse.
  if (locked != FileAccess::kOk && (forWriting || locked != FileAccess::kFailed)) {
    return FromAccess(locked);
  }
  FileAccess access;
  file_ = FavouritesFileHandle::Open(path, forWriting, &access);
  if (access != FileAccess::kOk) {
    // Close also releases the lock taken above.
    Close();
    return FromAccess(access);
  }
  // The header first, then only the records it counts: the file's size is never
  // trusted to fit in memory.
  std::uint64_t size = 0;
  std::string records;
  if (!file_.Size(&size) || !file_.ReadAt(0, kFavouritesHeaderSize, &header_)) {
    Close();
    return FavouritesStatus::kUnreadable;
  }
  const FavouritesHeader header = InspectFavouritesHeader(header_, size);
  if (!file_.ReadAt(kFavouritesHeaderSize, header.recordsToRead * kFavouritesRecordSize, &records)) {
    Close();
    return FavouritesStatus::kUnreadable;
  }
  fault_ = header.contents.fault;
  // A file cut short meanwhile by another program keeps its whole records.
  if (records.size() < header.recordsToRead * kFavouritesRecordSize &&
      fault_ == FavouritesFault::kNone) {
    fault_ = FavouritesFault::kCountBeyondEnd;
  }
  // Integer division drops a trailing partial record.
  const std::size_t whole = records.size() / kFavouritesRecordSize;
  records_.reserve(whole);
  for (std::size_t i = 0; i < whole; ++i) {
    records_.push_back(records.substr(i * kFavouritesRecordSize, kFavouritesRecordSize));
  }
  // current_ is 1-based; 0 means there is no current record.
  current_ = records_.empty() ? 0 : 1;
  return FavouritesStatus::kOk;
}

void FavouritesDatabase::Close() {
  file_.Close();
  lock_.Release();
  fault_ = FavouritesFault::kNone;
  header_.clear();
  records_.clear();
  current_ = 0;
}

void FavouritesDatabase::GoToRecord(int n) {
  if (records_.empty()) {
    current_ = 0;
    return;
  }
  // With 3 records, GoToRecord(0) makes record 1 current and GoToRecord(9) makes record 3 current.
  current_ = n < 1 ? 1 : (n > RecordCount() ? RecordCount() : n);
}

std::int32_t FavouritesDatabase::CurrentId() const {
  return current_ ? RecordId(records_[current_ - 1]) : 0;
}

Text FavouritesDatabase::ReadField(int field) const {
  // With no current record, or a field number outside 1 … kFavouritesFieldCount, the result is an
  // empty text.
  if (!current_ || field < 1 || field > kFavouritesFieldCount) return {};
  return RecordField(records_[current_ - 1], field);
}

FeatureRow FavouritesDatabase::ReadRow() const {
  return current_ ? DecodeFavouriteRecord(records_[current_ - 1]) : FeatureRow{};
}

FavouritesStatus FavouritesDatabase::AppendRecord(const FeatureRow& row) {
  // Also refuses a database that was opened for reading without the lock.
  if (!file_.IsOpen() || !lock_.Held()) return FavouritesStatus::kUnreadable;
  if (fault_ != FavouritesFault::kNone) return FavouritesStatus::kUntrusted;
  const std::size_t count = records_.size();
  if (count >= kFavouritesMaxRecords) return FavouritesStatus::kFull;
  std::int32_t id = ReadInt32(header_, kFavouritesNextIdOffset);
  // A next id of zero or less restarts at 1.
  if (id <= 0) id = 1;
  const std::uint64_t offset = RecordOffset(count);

  // The record reaches the disk before the count that makes it part of the file: a
  // crash in between leaves bytes after the last counted record, which the next
  // append overwrites.
  if (!file_.WriteAt(offset, EncodeFavouriteRecord(id, row)) || !file_.Flush()) {
    return FavouritesStatus::kWriteFailed;
  }
  if (beforeCountRaised) beforeCountRaised();
  // The header is changed in a copy, so header_ keeps the old count and next id when a write below
  // fails.
  std::string header = header_;
  WriteInt32(header, kFavouritesCountOffset, static_cast<std::int32_t>(count + 1));
  // Adding through unsigned avoids signed overflow. A next id beyond the 32-bit range reads back
  // as non-positive, and the following append restarts at 1.
  WriteInt32(header, kFavouritesNextIdOffset,
             static_cast<std::int32_t>(static_cast<std::uint32_t>(id) + 1u));
  // Only the 8 bytes from kFavouritesCountOffset are rewritten; the rest of the header on disk is
  // not touched.
  if (!file_.WriteAt(kFavouritesCountOffset, std::string_view(header).substr(kFavouritesCountOffset, 8)) ||
      !file_.Flush()) {
    return FavouritesStatus::kWriteFailed;
  }
  header_ = std::move(header);

  // What is kept is what the file holds.
  std::string stored;
  if (!file_.ReadAt(offset, kFavouritesRecordSize, &stored) || stored.size() != kFavouritesRecordSize) {
    // If the read-back fails or comes up short, the encoded bytes stand in for what the file
    // holds.
    stored = EncodeFavouriteRecord(id, row);
  }
  records_.push_back(std::move(stored));
  current_ = RecordCount();
  return FavouritesStatus::kOk;
}

void FavouritesDatabase::MarkDeleted() {
  if (!current_) return;
  std::string& record = records_[current_ - 1];
  std::int32_t id = RecordId(record);
  // An id of 0 or an already negative id is left alone. The mark changes records_ only, not the
  // file.
  if (id > 0) WriteInt32(record, 0, -id);
}

FavouritesStatus FavouritesDatabase::Purge() {
  if (!file_.IsOpen() || !lock_.Held()) return FavouritesStatus::kUnreadable;
  if (fault_ != FavouritesFault::kNone) return FavouritesStatus::kUntrusted;
  std::vector<std::string> live;
  for (std::string& record : records_) {
    if (IsLiveRecord(record)) live.push_back(record);
  }
  // The image is the old header with the new count, followed by the live records. The next id is
  // unchanged, so the ids of purged records are not handed out again.
  std::string image = header_;
  WriteInt32(image, kFavouritesCountOffset, static_cast<std::int32_t>(live.size()));
  for (const std::string& record : live) image += record;

  // The replacement needs the file closed; the lock keeps every other program out
  // until Close(). A temporary file left by an operation that died half-way goes now.
  file_.Close();
  DeleteLeftoverTemps(path_);
  FileAccess replaced = ReplaceFileAtomically(path_, image, beforeReplace);
  FileAccess reopened;
  // The file is reopened whether or not the replacement worked. If reopening fails, file_ stays
  // closed and later writes return kUnreadable.
  file_ = FavouritesFileHandle::Open(path_, true, &reopened);
  // header_ and records_ are left as they were, so the deletion marks remain in memory.
  if (replaced != FileAccess::kOk) {
    // The old file is untouched.
    return replaced == FileAccess::kLocked ? FavouritesStatus::kLocked : FavouritesStatus::kWriteFailed;
  }
  header_ = image.substr(0, kFavouritesHeaderSize);
  records_ = std::move(live);
  current_ = records_.empty() ? 0 : 1;
  return FavouritesStatus::kOk;
}
