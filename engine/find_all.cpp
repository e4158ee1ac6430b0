#include "engine/find_all.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/byte_search.h"
#include "engine/message_pump.h"

namespace {

class ScanBuffer {
 public:
  uint8_t* Reserve(size_t bytes, ScanStats& stats) {
    if (bytes > capacity_) {
      data_ = std::make_unique_for_overwrite<uint8_t[]>(bytes);
      capacity_ = bytes;
      stats.peakBufferBytes = std::max(stats.peakBufferBytes, capacity_);
    }
    return data_.get();
  }

 private:
  std::unique_ptr<uint8_t[]> data_;
  size_t capacity_ = 0;
};

// Searches one region chunk by chunk and appends its matches; on a failed read the
// region's matches are taken back.
void SearchRegion(RegionSource& source, const MemoryRegion& region, const BytePattern& pattern,
                  size_t chunkBytes, ScanBuffer& buffer, std::vector<uint64_t>& found,
                  ScanStats& stats) {
  const size_t m = pattern.Size();
  if (region.size < m) return;
  const size_t foundBefore = found.size();
  const uint64_t regionEnd = region.base + region.size;
  const size_t chunk = static_cast<size_t>(std::min<uint64_t>(chunkBytes, region.size));
  uint8_t* data = buffer.Reserve(chunk + m - 1, stats);

  uint64_t position = region.base;  // next byte to read
  // Bytes at the buffer's front from before `position`; all of them lie after the last hit.
  size_t carried = 0;
  while (position < regionEnd) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk, regionEnd - position));
    if (!source.Read(position, data + carried, n)) {
      found.resize(foundBefore);
      return;
    }
    stats.bytesRead += n;
    const uint64_t bufferStart = position - carried;
    const size_t length = carried + n;
    size_t from = 0;
    for (;;) {
      const size_t hit = pattern.FindIn(data, length, from);
      if (hit == BytePattern::kNotFound) break;
      found.push_back(bufferStart + hit);
      from = hit + m;
    }
    position += n;
    // Keep the bytes a later match could still start in: the last m-1, and none before the
    // end of the last hit.
    size_t keepFrom = length > m - 1 ? length - (m - 1) : 0;
    keepFrom = std::max(keepFrom, std::min(from, length));
    carried = length - keepFrom;
    std::memmove(data, data + keepFrom, carried);
    if (position < regionEnd) ProcessPendingMessages();
  }
  ++stats.searchedRegions;
}

}  // namespace

std::vector<uint64_t> FindAll(RegionSource& source, std::string_view pattern,
                              const ScanOptions& options, ScanStats* statsOut) {
  ScanStats stats;
  std::vector<uint64_t> found;
  const BytePattern searcher(pattern);
  ScanBuffer buffer;
  const size_t chunkBytes = std::max<size_t>(options.chunkBytes, 1);
  uint64_t address = 0;
  MemoryRegion region;
  while (source.QueryRegion(address, region)) {
    // The very last byte of a 64-bit address space is never searched: it keeps the end of
    // every region representable.
    region.size = std::min(region.size, UINT64_MAX - region.base);
    const uint64_t end = region.base + region.size;
    if (end <= address) break;  // nothing above the cursor: the address space is done
    if (region.base < address) {  // never search a byte twice
      region.size = end - address;
      region.base = address;
    }
    ++stats.regions;
    if (region.searchable && searcher.Size() > 0) {
      SearchRegion(source, region, searcher, chunkBytes, buffer, found, stats);
    }
    address = end;
    ProcessPendingMessages();
  }
  if (statsOut) *statsOut = stats;
  return found;
}

std::vector<uint64_t> FindAll(uint32_t processId, std::string_view pattern) {
  const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(processId);
  return FindAll(*process, pattern);
}
