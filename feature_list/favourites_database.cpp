#include "feature_list/favourites_database.h"

namespace {

FavouritesStatus FromAccess(FileAccess access) {
  switch (access) {
    case FileAccess::kOk: return FavouritesStatus::kOk;
    case FileAccess::kMissing: return FavouritesStatus::kMissing;
    case FileAccess::kLocked: return FavouritesStatus::kLocked;
    case FileAccess::kFailed: break;
  }
  return FavouritesStatus::kUnreadable;
}

std::uint64_t RecordOffset(std::size_t index) {
  return kFavouritesHeaderSize + static_cast<std::uint64_t>(index) * kFavouritesRecordSize;
}

}  // namespace

FavouritesStatus FavouritesDatabase::Open(const Text& path, bool forWriting) {
  Close();
  path_ = path;
  FileAccess access;
  file_ = FavouritesFileHandle::Open(path, forWriting, &access);
  if (access != FileAccess::kOk) return FromAccess(access);
  std::string bytes;
  if (!file_.ReadAll(&bytes)) {
    Close();
    return FavouritesStatus::kUnreadable;
  }
  FavouritesContents contents = InspectFavourites(bytes);
  fault_ = contents.fault;
  header_ = bytes.substr(0, kFavouritesHeaderSize);
  for (std::string_view record : contents.records) records_.emplace_back(record);
  current_ = records_.empty() ? 0 : 1;
  return FavouritesStatus::kOk;
}

void FavouritesDatabase::Close() {
  file_.Close();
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
  current_ = n < 1 ? 1 : (n > RecordCount() ? RecordCount() : n);
}

std::int32_t FavouritesDatabase::CurrentId() const {
  return current_ ? RecordId(records_[current_ - 1]) : 0;
}

Text FavouritesDatabase::ReadField(int field) const {
  if (!current_ || field < 1 || field > kFavouritesFieldCount) return {};
  return RecordField(records_[current_ - 1], field);
}

FeatureRow FavouritesDatabase::ReadRow() const {
  return current_ ? DecodeFavouriteRecord(records_[current_ - 1]) : FeatureRow{};
}

FavouritesStatus FavouritesDatabase::AppendRecord(const FeatureRow& row) {
  if (!file_.IsOpen()) return FavouritesStatus::kUnreadable;
  if (fault_ != FavouritesFault::kNone) return FavouritesStatus::kUntrusted;
  const std::size_t count = records_.size();
  std::int32_t id = ReadInt32(header_, kFavouritesNextIdOffset);
  if (id <= 0) id = 1;
  const std::uint64_t offset = RecordOffset(count);

  // The record reaches the disk before the count that makes it part of the file: a
  // crash in between leaves bytes after the last counted record, which the next
  // append overwrites.
  if (!file_.WriteAt(offset, EncodeFavouriteRecord(id, row)) || !file_.Flush()) {
    return FavouritesStatus::kWriteFailed;
  }
  if (beforeCountRaised) beforeCountRaised();
  std::string header = header_;
  WriteInt32(header, kFavouritesCountOffset, static_cast<std::int32_t>(count + 1));
  WriteInt32(header, kFavouritesNextIdOffset,
             static_cast<std::int32_t>(static_cast<std::uint32_t>(id) + 1u));
  if (!file_.WriteAt(kFavouritesCountOffset, std::string_view(header).substr(kFavouritesCountOffset, 8)) ||
      !file_.Flush()) {
    return FavouritesStatus::kWriteFailed;
  }
  header_ = std::move(header);

  // What is kept is what the file holds.
  std::string stored;
  if (!file_.ReadAt(offset, kFavouritesRecordSize, &stored) || stored.size() != kFavouritesRecordSize) {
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
  if (id > 0) WriteInt32(record, 0, -id);
}

FavouritesStatus FavouritesDatabase::Purge() {
  if (!file_.IsOpen()) return FavouritesStatus::kUnreadable;
  if (fault_ != FavouritesFault::kNone) return FavouritesStatus::kUntrusted;
  std::vector<std::string> live;
  for (std::string& record : records_) {
    if (IsLiveRecord(record)) live.push_back(record);
  }
  std::string image = header_;
  WriteInt32(image, kFavouritesCountOffset, static_cast<std::int32_t>(live.size()));
  for (const std::string& record : live) image += record;

  // The replacement needs the file closed; nobody else may write in between because
  // the new file is complete before it takes the old one's place.
  file_.Close();
  FileAccess replaced = ReplaceFileAtomically(path_, image, beforeReplace);
  FileAccess reopened;
  file_ = FavouritesFileHandle::Open(path_, true, &reopened);
  if (replaced != FileAccess::kOk) {
    // The old file is untouched.
    return replaced == FileAccess::kLocked ? FavouritesStatus::kLocked : FavouritesStatus::kWriteFailed;
  }
  header_ = image.substr(0, kFavouritesHeaderSize);
  records_ = std::move(live);
  current_ = records_.empty() ? 0 : 1;
  return FavouritesStatus::kOk;
}
