// libFuzzer target: the favourites file reader over arbitrary bytes. It must never read
// outside the input, and what it hands out must hold together.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "feature_list/favourites_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const FavouritesContents contents = InspectFavourites(bytes);

  const std::size_t whole =
      size < kFavouritesHeaderSize ? 0 : (size - kFavouritesHeaderSize) / kFavouritesRecordSize;
  if (contents.records.size() > whole) std::abort();
  if (contents.fault == FavouritesFault::kNone &&
      contents.records.size() != static_cast<std::size_t>(contents.storedCount)) {
    std::abort();
  }
  for (std::string_view record : contents.records) {
    if (record.size() != kFavouritesRecordSize) std::abort();
    if (record.data() < bytes.data() || record.data() + record.size() > bytes.data() + size) std::abort();
    const FeatureRow row = DecodeFavouriteRecord(record);
    if (row.功能名称.size() > 50 || row.使用说明.size() > 512 || row.搜索1.size() > 20) std::abort();
    // What is read back encodes to the same fields.
    if (DecodeFavouriteRecord(EncodeFavouriteRecord(RecordId(record), row)) != row) std::abort();
    (void)IsLiveRecord(record);
  }
  return 0;
}
