// The favourites database file "收藏的功能.edb": a 1052-byte header with a field table,
// then 786-byte records of a signed id and 13 fixed-width GBK text fields. All integers
// are little-endian.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/feature_row.h"
#include "support/text.h"

constexpr std::size_t kFavouritesHeaderSize = 1052;
constexpr std::size_t kFavouritesRecordSize = 786;
constexpr int kFavouritesFieldCount = 13;
constexpr std::size_t kFavouritesCountOffset = 16;   // records, signed 32-bit
constexpr std::size_t kFavouritesNextIdOffset = 20;  // next record id, signed 32-bit
// The most records one file may hold (15.7 MB of them). The whole catalogue has 2573
// rows; a file that counts more than this is not one the program wrote, and reading it
// whole could exhaust the memory of a 32-bit process.
constexpr std::size_t kFavouritesMaxRecords = 20000;

// "收藏的功能.edb" in GBK.
const Text& FavouritesFileName();

struct FavouritesField {
  Text name;            // GBK, at most 20 bytes
  std::uint32_t offset;  // inside a record
  std::uint32_t width;   // bytes
};
// The 13 fields in file order: 功能名称, 类型, 搜索1, 替换1, … 搜索5, 替换5, 使用说明.
const std::vector<FavouritesField>& FavouritesFields();

// The file of a new installation: the header with 0 records and next id 1, 1052 bytes.
const std::string& EmptyFavouritesTemplate();

// One record: `id` at offset 0, then each field's GBK bytes cut to its width in bytes
// and padded with NULs.
std::string EncodeFavouriteRecord(std::int32_t id, const FeatureRow& row);
// Field k (1-based) of a 786-byte record: its bytes up to the first NUL, or all of them.
Text RecordField(std::string_view record, int field);
FeatureRow DecodeFavouriteRecord(std::string_view record);
std::int32_t RecordId(std::string_view record);

// What a file's bytes are worth. Only a sound file is written to; any other is read as
// far as it holds whole records and left as it is.
enum class FavouritesFault {
  kNone,
  kShort,           // shorter than the header
  kMagic,           // does not begin with "WEDB"
  kLayout,          // record length or field table differ from this format
  kNegativeCount,   // record count below 0
  kCountBeyondEnd,  // more records counted than the file holds
  kTooMany,         // more records counted than kFavouritesMaxRecords
};

struct FavouritesContents {
  FavouritesFault fault = FavouritesFault::kNone;
  std::int32_t storedCount = 0;  // as in the header
  std::int32_t nextId = 1;       // as in the header (0 when the file is short)
  // The records the count covers that are whole in the file, in file order.
  std::vector<std::string_view> records;
};
// Never reads outside `bytes`; the record views point into `bytes`.
FavouritesContents InspectFavourites(std::string_view bytes);

// What the header says of a file of `fileSize` bytes whose first bytes (up to the whole
// header) are `header`, and how many records a reader takes from it: those the count
// covers that are whole in the file, at most kFavouritesMaxRecords. `records` is left
// empty. InspectFavourites judges a file the same way.
struct FavouritesHeader {
  FavouritesContents contents;
  std::size_t recordsToRead = 0;
};
FavouritesHeader InspectFavouritesHeader(std::string_view header, std::uint64_t fileSize);

// Live records have a positive id; a deleted one carries its id negated.
bool IsLiveRecord(std::string_view record);

// Little-endian 32-bit helpers for the header and the records.
std::int32_t ReadInt32(std::string_view bytes, std::size_t offset);
void WriteInt32(std::string& bytes, std::size_t offset, std::int32_t value);
