/*
 * Builds and parses the favourites layout declared in favourites_format.h. The field table, the
 * empty-file template and the file name are each built once, on first use, in function-local
 * statics. The template also serves as the reference that InspectFavouritesHeader compares a
 * file's fixed header bytes against. Records are encoded and decoded through RowField, which maps
 * a 1-based field number to a FeatureRow member. InspectFavourites returns record views into the
 * bytes it was given, so those bytes must outlive the result.
 */
#include "feature_list/favourites_format.h"

#include <algorithm>
#include <cstring>

#include "support/data_folder_files.h"

namespace {

constexpr std::uint32_t kFormatVersion = 0x00010000;
constexpr double kTemplateCreationTime = 44251.0315625;  // days since 1899-12-30
constexpr std::size_t kRecordLengthOffset = 24;
constexpr std::size_t kFieldCountOffset = 112;
constexpr std::size_t kFieldTableOffset = 116;
constexpr std::size_t kFieldDescriptorSize = 72;
constexpr std::size_t kFieldNameSize = 20;
constexpr std::uint32_t kFixedTextType = 10;

// The fields run one after another from offset 4, after the 4-byte id: 4+50 = 54, 54+20 = 74, and
// so on to 274+512 = 786. That equals kFavouritesRecordSize, so the fields fill the record with no
// gap.
std::vector<FavouritesField> BuildFields() {
  struct Spec { const char* name; std::uint32_t offset, width; };
  static const Spec kSpecs[kFavouritesFieldCount] = {
      {"功能名称", 4, 50},   {"类型", 54, 20},   {"搜索1", 74, 20},  {"替换1", 94, 20},
      {"搜索2", 114, 20},    {"替换2", 134, 20}, {"搜索3", 154, 20}, {"替换3", 174, 20},
      {"搜索4", 194, 20},    {"替换4", 214, 20}, {"搜索5", 234, 20}, {"替换5", 254, 20},
      {"使用说明", 274, 512},
  };
  std::vector<FavouritesField> fields;
  for (const Spec& s : kSpecs) fields.push_back({Utf8ToGbk(s.name), s.offset, s.width});
  return fields;
}

// Descriptor k starts at 116 + 72·(k−1). It holds the name in its first 20 bytes, then type,
// offset and width as 32-bit integers. The 13 descriptors end at 116 + 936 = 1052, exactly the
// header size, and bytes not written stay NUL.
std::string BuildTemplate() {
  std::string bytes(kFavouritesHeaderSize, '\0');
  std::memcpy(bytes.data(), "WEDB", 4);
  WriteInt32(bytes, 4, static_cast<std::int32_t>(kFormatVersion));
  std::uint64_t time;
  static_assert(sizeof time == sizeof kTemplateCreationTime);
  std::memcpy(&time, &kTemplateCreationTime, sizeof time);
  // Copies the double's bit pattern lowest byte first, so the stored bytes are little-endian on
  // any host.
  for (int i = 0; i < 8; ++i) bytes[8 + i] = static_cast<char>((time >> (8 * i)) & 0xFF);
  WriteInt32(bytes, kFavouritesCountOffset, 0);
  WriteInt32(bytes, kFavouritesNextIdOffset, 1);
  WriteInt32(bytes, kRecordLengthOffset, static_cast<std::int32_t>(kFavouritesRecordSize));
  WriteInt32(bytes, kFieldCountOffset, kFavouritesFieldCount);
  std::size_t at = kFieldTableOffset;
  for (const FavouritesField& f : FavouritesFields()) {
    bytes.replace(at, f.name.size(), f.name);
    WriteInt32(bytes, at + kFieldNameSize, static_cast<std::int32_t>(kFixedTextType));
    WriteInt32(bytes, at + kFieldNameSize + 4, static_cast<std::int32_t>(f.offset));
    WriteInt32(bytes, at + kFieldNameSize + 8, static_cast<std::int32_t>(f.width));
    at += kFieldDescriptorSize;
  }
  return bytes;
}

// The text of field k (1-based) of a row, in file order.
const Text& RowField(const FeatureRow& row, int field) {
  if (field == 1) return row.功能名称;
  if (field == 2) return row.类型;
  if (field == kFavouritesFieldCount) return row.使用说明;
  // Field 3 gives pair (3−1)/2 = 1 and, being odd, Search(1); field 4 gives pair 1 and Replace(1);
  // field 12 gives Replace(5).
  int pair = (field - 1) / 2;  // fields 3, 4 are pair 1; 5, 6 pair 2; …
  return field % 2 == 1 ? row.Search(pair) : row.Replace(pair);
}

Text& RowField(FeatureRow& row, int field) {
  return const_cast<Text&>(RowField(static_cast<const FeatureRow&>(row), field));
}

// Whether bytes [from, to) hold what the template holds there.
bool SameAsTemplate(std::string_view bytes, std::size_t from, std::size_t to) {
  // Called for the record-length slot and for the span from the field count to the header's end,
  // so any difference in field names, types, offsets or widths counts as kLayout.
  return bytes.substr(from, to - from) == std::string_view(EmptyFavouritesTemplate()).substr(from, to - from);
}

}  // namespace

const Text& FavouritesFileName() {
  static const Text name = Utf8ToGbk(kFavouritesFileName);
  return name;
}

const std::vector<FavouritesField>& FavouritesFields() {
  static const std::vector<FavouritesField> fields = BuildFields();
  return fields;
}

const std::string& EmptyFavouritesTemplate() {
  static const std::string bytes = BuildTemplate();
  return bytes;
}

std::int32_t ReadInt32(std::string_view bytes, std::size_t offset) {
  std::uint32_t v = 0;
  // Builds the value from the highest byte down, so the bytes 01 02 00 00 give 0x201 = 513.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[offset + i]);
  return static_cast<std::int32_t>(v);
}

void WriteInt32(std::string& bytes, std::size_t offset, std::int32_t value) {
  std::uint32_t v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string EncodeFavouriteRecord(std::int32_t id, const FeatureRow& row) {
  std::string record(kFavouritesRecordSize, '\0');
  WriteInt32(record, 0, id);
  for (int k = 1; k <= kFavouritesFieldCount; ++k) {
    const FavouritesField& f = FavouritesFields()[k - 1];
    const Text& text = RowField(row, k);
    // The replaced span and the inserted text are both min(size, width) long, so the record stays
    // 786 bytes. A 60-byte name in the 50-byte field keeps its first 50 bytes, and a shorter text
    // leaves the rest NUL.
    record.replace(f.offset, std::min<std::size_t>(text.size(), f.width), text, 0, f.width);
  }
  return record;
}

Text RecordField(std::string_view record, int field) {
  const FavouritesField& f = FavouritesFields()[field - 1];
  std::string_view bytes = record.substr(f.offset, f.width);
  // If there is no NUL, find gives npos and the whole width is kept.
  return Text(bytes.substr(0, bytes.find('\0')));
}

FeatureRow DecodeFavouriteRecord(std::string_view record) {
  FeatureRow row;
  for (int k = 1; k <= kFavouritesFieldCount; ++k) RowField(row, k) = RecordField(record, k);
  return row;
}

std::int32_t RecordId(std::string_view record) { return ReadInt32(record, 0); }

// An id of 0 counts as not live, just like a negative id.
bool IsLiveRecord(std::string_view record) { return RecordId(record) > 0; }

FavouritesHeader InspectFavouritesHeader(std::string_view header, std::uint64_t fileSize) {
  FavouritesHeader result;
  FavouritesContents& contents = result.contents;
  // A short file gets nextId 0 and recordsToRead 0, so nothing past the given bytes is read.
  if (header.size() < kFavouritesHeaderSize || fileSize < kFavouritesHeaderSize) {
    contents.fault = FavouritesFault::kShort;
    contents.nextId = 0;
    return result;
  }
  header = header.substr(0, kFavouritesHeaderSize);
  contents.storedCount = ReadInt32(header, kFavouritesCountOffset);
  contents.nextId = ReadInt32(header, kFavouritesNextIdOffset);
  // A 2724-byte file holds (2724−1052)/786 = 2 whole records. With a stored count of 3 it gets
  // kCountBeyondEnd, and min(3, 2, 20000) = 2 records are read.
  const std::uint64_t whole = (fileSize - kFavouritesHeaderSize) / kFavouritesRecordSize;
  const std::uint64_t counted = contents.storedCount < 0 ? 0 : static_cast<std::uint64_t>(contents.storedCount);
  // Only the first fault in this order is kept: magic, then layout, negative count, count beyond
  // the end, and too many.
  if (header.substr(0, 4) != "WEDB") {
    contents.fault = FavouritesFault::kMagic;
  } else if (!SameAsTemplate(header, kRecordLengthOffset, kRecordLengthOffset + 4) ||
             !SameAsTemplate(header, kFieldCountOffset, kFavouritesHeaderSize)) {
    contents.fault = FavouritesFault::kLayout;
  } else if (contents.storedCount < 0) {
    contents.fault = FavouritesFault::kNegativeCount;
  } else if (counted > whole) {
    contents.fault = FavouritesFault::kCountBeyondEnd;
  } else if (counted > kFavouritesMaxRecords) {
    contents.fault = FavouritesFault::kTooMany;
  }
  // Whatever the fault, the records the count covers that are whole are read.
  result.recordsToRead = static_cast<std::size_t>(
      std::min<std::uint64_t>({counted, whole, static_cast<std::uint64_t>(kFavouritesMaxRecords)}));
  return result;
}

FavouritesContents InspectFavourites(std::string_view bytes) {
  FavouritesHeader header = InspectFavouritesHeader(bytes, bytes.size());
  FavouritesContents& contents = header.contents;
  contents.records.reserve(header.recordsToRead);
  for (std::size_t i = 0; i < header.recordsToRead; ++i) {
    contents.records.push_back(
        bytes.substr(kFavouritesHeaderSize + i * kFavouritesRecordSize, kFavouritesRecordSize));
  }
  return std::move(contents);
}
