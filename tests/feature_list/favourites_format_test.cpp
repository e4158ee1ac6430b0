/*
 * Checks the favourites byte format without touching the disk. It covers the exact empty template,
 * records made of an id followed by fixed-width fields padded with NULs, the byte-wise cutting of
 * texts that are too long, and how InspectFavourites and InspectFavouritesHeader judge a file and
 * bound what is read from it. The expected bytes are built by hand with Bytes and Int32, so the
 * encoder is compared with a separate spelling of the layout rather than with itself.
 */
#include "feature_list/favourites_format.h"

#include <gtest/gtest.h>

#include "tests/feature_list/favourites_files.h"
#include "tests/gbk_literal.h"

namespace {

// Each int becomes one byte, so values 0 to 255 give the raw bytes listed.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// Lays the value out exactly as WriteInt32 does, so the hand-built images use the same byte order
// as the code under test.
std::string Int32(std::int32_t v) {
  std::string out(4, '\0');
  WriteInt32(out, 0, v);
  return out;
}

TEST(FavouritesFormat, EmptyTemplateIsExactly1052BytesOfHeaderAndFieldTable) {
  // The header starts with the magic, then 4 bytes and then 8 bytes. The count sits at byte 16,
  // the next id at 20, the record length (786) at 24, then 84 zero bytes, and the field count (13)
  // at 112, with the field table starting at 116.
  std::string expected = "WEDB" + Bytes({0x00, 0x00, 0x01, 0x00}) +
                         Bytes({0x29, 0x5C, 0x8F, 0x02, 0x61, 0x9B, 0xE5, 0x40}) +  // 44251.0315625
                         Int32(0) + Int32(1) + Int32(786) + std::string(84, '\0') + Int32(13);
  // Each offset counts from the record start, after the 4-byte id, and each field ends where the
  // next one begins. For example 274 + 512 = 786, which is the record length.
  struct Field { const char* name; int offset, width; } fields[] = {
      {"功能名称", 4, 50},  {"类型", 54, 20},   {"搜索1", 74, 20},  {"替换1", 94, 20},
      {"搜索2", 114, 20},   {"替换2", 134, 20}, {"搜索3", 154, 20}, {"替换3", 174, 20},
      {"搜索4", 194, 20},   {"替换4", 214, 20}, {"搜索5", 234, 20}, {"替换5", 254, 20},
      {"使用说明", 274, 512},
  };
  for (const Field& f : fields) {
    Text name = G(f.name);
    // Each table entry is 72 bytes: the name padded to 20 bytes, four-byte values for 10, the
    // offset and the width, then 40 zero bytes.
    expected += name + std::string(20 - name.size(), '\0') + Int32(10) + Int32(f.offset) +
                Int32(f.width) + std::string(40, '\0');
  }
  // 116 + 13 × 72 = 1052. This guards the hand-built expectation itself before it is compared.
  ASSERT_EQ(expected.size(), 1052u);
  EXPECT_EQ(EmptyFavouritesTemplate(), expected);
}

TEST(FavouritesFormat, RecordHoldsIdAndNulPaddedFields) {
  FeatureRow row = MakeRow("虬龙棍");
  row.搜索5 = "AA";
  row.替换5 = "BB";
  std::string record = EncodeFavouriteRecord(7, row);
  ASSERT_EQ(record.size(), 786u);
  EXPECT_EQ(record.substr(0, 4), Int32(7));
  EXPECT_EQ(record.substr(4, 50), G("虬龙棍") + std::string(44, '\0'));
  EXPECT_EQ(record.substr(54, 20), G("字节数组") + std::string(12, '\0'));
  EXPECT_EQ(record.substr(74, 20), "00 00 F0 3F" + std::string(9, '\0'));
  // The fifth search and replace pair sits at 234 and 254, the last of the 20-byte fields, just
  // before the 512-byte description at 274.
  EXPECT_EQ(record.substr(234, 20), "AA" + std::string(18, '\0'));
  EXPECT_EQ(record.substr(254, 20), "BB" + std::string(18, '\0'));
  EXPECT_EQ(record.substr(274, 512), G("提示：虬龙棍") + std::string(512 - G("提示：虬龙棍").size(), '\0'));
  EXPECT_EQ(DecodeFavouriteRecord(record), row);
  EXPECT_EQ(RecordId(record), 7);
}

TEST(FavouritesFormat, TextsAreCutToTheFieldWidthInBytes) {
  FeatureRow row = MakeRow("x", "00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 24 40");
  // 49 ASCII bytes, then 龙 across bytes 50 and 51, then more: the name keeps 49 bytes
  // and the lone lead byte of 龙.
  row.功能名称 = std::string(49, 'a') + G("龙") + std::string(9, 'b');
  ASSERT_EQ(row.功能名称.size(), 60u);
  row.使用说明 = std::string(600, 'i');
  FeatureRow stored = DecodeFavouriteRecord(EncodeFavouriteRecord(1, row));
  // A 47-character search text is cut to its first 20 bytes, which ends after "F0".
  EXPECT_EQ(stored.搜索1, "00 00 00 00 00 00 F0");
  // The cut counts bytes, not characters. Fifty bytes are kept, which splits 龙 and leaves only its
  // lead byte.
  EXPECT_EQ(stored.功能名称, std::string(49, 'a') + G("龙").substr(0, 1));
  EXPECT_EQ(stored.使用说明, std::string(512, 'i'));  // a full field has no NUL: all of it
  EXPECT_EQ(stored.替换1, row.替换1);
}

TEST(FavouritesFormat, FieldsEndAtTheirFirstNul) {
  std::string record = EncodeFavouriteRecord(1, MakeRow("ab"));
  // The name "ab" fills bytes 4 and 5, its NUL is at 6, and 'z' lands at 7. RecordField reads
  // field 1, the name, only up to that first NUL.
  record[4 + 3] = 'z';  // a byte after the terminating NUL is not part of the text
  EXPECT_EQ(RecordField(record, 1), "ab");
}

TEST(FavouritesFormat, InspectionJudgesTheFileAndKeepsOnlyWholeCountedRecords) {
  const std::vector<FeatureRow> rows = {MakeRow("一"), MakeRow("二"), MakeRow("三")};
  const std::string sound = FavouritesFileOf(rows);
  auto withCount = [&](std::int32_t count) {
    std::string bytes = sound;
    WriteInt32(bytes, kFavouritesCountOffset, count);
    return bytes;
  };
  auto changed = [&](std::size_t offset, char value) {
    std::string bytes = sound;
    bytes[offset] = value;
    return bytes;
  };
  // Each case pairs a fault with the number of whole records that are still handed out. A count
  // larger than the bytes hold is kCountBeyondEnd even at 20001, one above the most records,
  // because only three whole records exist. Header faults (magic, record length, field count,
  // field width) still keep all three records, while a negative count or a short file keeps none.
  struct Case {
    const char* what;
    std::string bytes;
    FavouritesFault fault;
    std::size_t records;
  } cases[] = {
      {"sound", sound, FavouritesFault::kNone, 3},
      {"template", EmptyFavouritesTemplate(), FavouritesFault::kNone, 0},
      {"bytes after the counted records", sound + std::string(100, 'x'), FavouritesFault::kNone, 3},
      {"count below the records", withCount(2), FavouritesFault::kNone, 2},
      {"empty", "", FavouritesFault::kShort, 0},
      {"short header", sound.substr(0, 1051), FavouritesFault::kShort, 0},
      {"cut in record 3", sound.substr(0, 1052 + 2 * 786 + 300), FavouritesFault::kCountBeyondEnd, 2},
      {"count beyond the end", withCount(1000), FavouritesFault::kCountBeyondEnd, 3},
      {"count at the largest value", withCount(INT32_MAX), FavouritesFault::kCountBeyondEnd, 3},
      {"negative count", withCount(-1), FavouritesFault::kNegativeCount, 0},
      {"wrong magic", changed(0, 'X'), FavouritesFault::kMagic, 3},
      {"record length", changed(24, 0x13), FavouritesFault::kLayout, 3},
      {"field count", changed(112, 12), FavouritesFault::kLayout, 3},
      {"field width", changed(116 + 12 * 72 + 29, 0), FavouritesFault::kLayout, 3},
      {"count above the most records", withCount(20001), FavouritesFault::kCountBeyondEnd, 3},
  };
  for (const Case& c : cases) {
    FavouritesContents contents = InspectFavourites(c.bytes);
    EXPECT_EQ(contents.fault, c.fault) << c.what;
    ASSERT_EQ(contents.records.size(), c.records) << c.what;
    for (std::size_t i = 0; i < c.records; ++i) {
      EXPECT_EQ(DecodeFavouriteRecord(contents.records[i]), rows[i]) << c.what;
    }
  }
}

// A reader takes the header and then only what the header and the file's real size
// allow, never more than the most records; sizes above 4 GiB are not cut to 32 bits.
TEST(FavouritesFormat, TheHeaderBoundsWhatIsReadOfAFileOfAnySize) {
  // The header cases below pass only header bytes and a claimed file size. No record bytes are
  // needed, and contents.records stays empty.
  const std::uint64_t header = 1052, record = 786, max = kFavouritesMaxRecords;
  auto withCount = [](std::int32_t count) {
    std::string bytes = EmptyFavouritesTemplate();
    WriteInt32(bytes, kFavouritesCountOffset, count);
    return bytes;
  };
  struct Case {
    const char* what;
    std::int32_t count;
    std::uint64_t fileSize;
    FavouritesFault fault;
    std::size_t recordsToRead;
  } cases[] = {
      {"as counted", 3, header + 3 * record, FavouritesFault::kNone, 3},
      {"a part record after them", 3, header + 3 * record + 785, FavouritesFault::kNone, 3},
      {"the most records", static_cast<std::int32_t>(max), header + max * record, FavouritesFault::kNone, max},
      {"one more than the most", static_cast<std::int32_t>(max + 1), header + (max + 1) * record,
       FavouritesFault::kTooMany, max},
      {"largest count in a 2 TiB file", INT32_MAX, 1ull << 41, FavouritesFault::kTooMany, max},
      {"largest count, few records", INT32_MAX, header + 2 * record, FavouritesFault::kCountBeyondEnd, 2},
      // Cut to 32 bits these sizes would read as 1000 bytes, or as holding no record.
      {"4 GiB and a bit, 3 counted", 3, (1ull << 32) + 1000, FavouritesFault::kNone, 3},
      {"4 GiB and a header, 3 counted", 3, (1ull << 32) + header, FavouritesFault::kNone, 3},
      {"5 million counted in 3.9 GB", 5000000, header + 5000000ull * record, FavouritesFault::kTooMany, max},
      {"shorter than the header", 0, header - 1, FavouritesFault::kShort, 0},
      {"negative count in a big file", -1, 1ull << 33, FavouritesFault::kNegativeCount, 0},
  };
  for (const Case& c : cases) {
    // In every case, recordsToRead is the smallest of three numbers: the count, the whole records
    // that fit after the 1052-byte header in fileSize, and the most records. The fault says which
    // limit applied: kTooMany when both the count and the size exceed the most, kCountBeyondEnd
    // when the size holds fewer than counted.
    const FavouritesHeader inspected = InspectFavouritesHeader(withCount(c.count), c.fileSize);
    EXPECT_EQ(inspected.contents.fault, c.fault) << c.what;
    EXPECT_EQ(inspected.recordsToRead, c.recordsToRead) << c.what;
    // storedCount repeats the header's count even when it is negative or too large. It is zero
    // only when the header is too short to hold it.
    EXPECT_EQ(inspected.contents.storedCount, c.fault == FavouritesFault::kShort ? 0 : c.count) << c.what;
    EXPECT_TRUE(inspected.contents.records.empty()) << c.what;
  }
  // Fewer header bytes than a header (a file cut while read) are a short file.
  EXPECT_EQ(InspectFavouritesHeader(withCount(3).substr(0, 1000), header + 3 * record).contents.fault,
            FavouritesFault::kShort);
}

}  // namespace
