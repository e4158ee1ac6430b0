#include "engine/find_all.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/byte_search.h"
#include "engine/message_pump.h"
#include "engine/process_memory.h"
#include "engine/read_ahead.h"
#include "support/text.h"

namespace {

class ScanBuffer {
 public:
  uint8_t* Reserve(size_t bytes) {
    if (bytes > capacity_) {
      data_ = std::make_unique_for_overwrite<uint8_t[]>(bytes);
      capacity_ = bytes;
    }
    return data_.get();
  }
  size_t Capacity() const { return capacity_; }

 private:
  std::unique_ptr<uint8_t[]> data_;
  size_t capacity_ = 0;
};

// What one scan keeps from region to region.
struct Scan {
  Scan(RegionSource& source, std::string_view pattern, const ScanOptions& options)
      : source(source),
        pattern(pattern),
        chunkBytes(std::max<size_t>(options.chunkBytes, 1)),
        maxMatches(options.maxMatches),
        readAhead(options.readAhead),
        reader(source) {}

  bool Full() const { return found.size() >= maxMatches; }

  RegionSource& source;
  const BytePattern pattern;
  const size_t chunkBytes;
  const size_t maxMatches;
  const bool readAhead;
  ScanBuffer buffers[2];
  ReadAhead reader;  // after the buffers: its thread is stopped before they go
  std::vector<uint64_t> found;
  ScanStats stats;
};

// Searches one region chunk by chunk and appends its matches, up to the scan's limit; on a
// failed read the region's matches are taken back. A region in which the limit is reached
// is not read any further.
//
// Each buffer keeps m-1 bytes in front of the chunk for the tail of the chunk before: the
// bytes a match could still start in (none before the end of the last hit). Reading ahead,
// the next chunk is read into the other buffer while this one is searched; a chunk that was
// read before window messages were handled is read again if they wrote through the engine,
// so the scan sees what reading in turn would have seen.
void SearchRegion(Scan& scan, const MemoryRegion& region) {
  const size_t m = scan.pattern.Size();
  if (region.size < m) return;
  const size_t foundBefore = scan.found.size();
  const uint64_t regionEnd = region.base + region.size;
  const size_t chunk = static_cast<size_t>(std::min<uint64_t>(scan.chunkBytes, region.size));
  const bool ahead = scan.readAhead && region.size > chunk;
  const size_t front = m - 1;
  uint8_t* buffers[2] = {scan.buffers[0].Reserve(front + chunk), ahead ? scan.buffers[1].Reserve(front + chunk) : nullptr};
  scan.stats.peakBufferBytes =
      std::max(scan.stats.peakBufferBytes, scan.buffers[0].Capacity() + (ahead ? scan.buffers[1].Capacity() : 0));

  size_t current = 0;
  size_t carried = 0;
  uint64_t position = region.base;
  size_t n = static_cast<size_t>(std::min<uint64_t>(chunk, regionEnd - position));
  bool read = scan.source.Read(position, buffers[0] + front, n);
  for (;;) {
    if (!read) {
      scan.found.resize(foundBefore);
      return;
    }
    scan.stats.bytesRead += n;
    const uint64_t next = position + n;
    const size_t nextN = static_cast<size_t>(std::min<uint64_t>(chunk, regionEnd - next));
    uint8_t* const following = buffers[ahead ? 1 - current : current];
    if (ahead && nextN > 0) scan.reader.Start(next, following + front, nextN);
    uint8_t* data = buffers[current] + front - carried;
    const size_t length = carried + n;
    const uint64_t dataStart = position - carried;
    size_t from = 0;
    while (!scan.Full()) {
      const size_t hit = scan.pattern.FindIn(data, length, from);
      if (hit == BytePattern::kNotFound) break;
      scan.found.push_back(dataStart + hit);
      from = hit + m;
    }
    if (scan.Full()) {
      scan.reader.Finish();
      scan.stats.reachedLimit = true;
      return;
    }
    if (nextN == 0) break;
    const size_t keepFrom = std::max(length > front ? length - front : 0, from);
    carried = length - keepFrom;
    std::memmove(following + front - carried, data + keepFrom, carried);
    const uint64_t writesBefore = EngineWriteCalls();
    ProcessPendingMessages();
    if (ahead) {
      read = scan.reader.Finish();
      if (read && EngineWriteCalls() != writesBefore) read = scan.source.Read(next, following + front, nextN);
      current = 1 - current;
    } else {
      read = scan.source.Read(next, following + front, nextN);
    }
    position = next;
    n = nextN;
  }
  ++scan.stats.searchedRegions;
}

}  // namespace

std::vector<uint64_t> FindAll(RegionSource& source, std::string_view pattern,
                              const ScanOptions& options, ScanStats* statsOut) {
  Scan scan(source, pattern, options);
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
    ++scan.stats.regions;
    if (region.searchable && scan.pattern.Size() > 0) SearchRegion(scan, region);
    if (scan.stats.reachedLimit) break;
    address = end;
    ProcessPendingMessages();
  }
  if (statsOut) *statsOut = scan.stats;
  return std::move(scan.found);
}

std::vector<uint64_t> FindAll(uint32_t processId, std::string_view pattern) {
  const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(processId);
  return FindAll(*process, pattern);
}

std::string MatchBoundText() {
  if (kMaxMatchesPerSearch % 10000 == 0) return std::to_string(kMaxMatchesPerSearch / 10000) + Utf8ToGbk("万");
  return std::to_string(kMaxMatchesPerSearch);
}
