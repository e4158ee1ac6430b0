#include "engine/find_all.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/byte_search.h"
#include "engine/chunk_reader.h"
#include "engine/message_pump.h"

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
      : source(source), pattern(pattern), chunkBytes(std::max<size_t>(options.chunkBytes, 1)),
        readAhead(options.readAhead) {}

  RegionSource& source;
  const BytePattern pattern;
  const size_t chunkBytes;
  const bool readAhead;
  ScanBuffer buffers[2];
  std::unique_ptr<ChunkReader> reader;  // started for the first region of several chunks
  std::vector<uint64_t> found;
  ScanStats stats;
};

// Searches one region chunk by chunk and appends its matches; on a failed read the
// region's matches are taken back.
//
// Each buffer keeps m-1 bytes in front of its chunk for the tail of the chunk before: the
// bytes a match could still start in. With read-ahead, while one buffer is searched the
// other is being filled with the next chunk.
void SearchRegion(Scan& scan, const MemoryRegion& region) {
  const size_t m = scan.pattern.Size();
  if (region.size < m) return;
  const size_t foundBefore = scan.found.size();
  const uint64_t regionEnd = region.base + region.size;
  const size_t chunk = static_cast<size_t>(std::min<uint64_t>(scan.chunkBytes, region.size));
  const size_t front = m - 1;
  const bool pipelined = scan.readAhead && region.size > chunk;
  uint8_t* buffers[2] = {scan.buffers[0].Reserve(front + chunk),
                         pipelined ? scan.buffers[1].Reserve(front + chunk) : nullptr};
  scan.stats.peakBufferBytes =
      std::max(scan.stats.peakBufferBytes, scan.buffers[0].Capacity() + scan.buffers[1].Capacity());
  if (pipelined && !scan.reader) scan.reader = std::make_unique<ChunkReader>(scan.source);

  int current = 0;
  uint64_t position = region.base;  // address of the chunk in buffers[current]
  size_t n = chunk;
  size_t carried = 0;  // bytes in front of it, all after the last hit
  bool ok = true;
  if (pipelined) {
    scan.reader->Start(position, buffers[0] + front, n);
  } else {
    ok = scan.source.Read(position, buffers[0] + front, n);
  }
  for (;;) {
    if (pipelined) ok = scan.reader->Finish();
    if (!ok) {
      scan.found.resize(foundBefore);
      return;
    }
    scan.stats.bytesRead += n;
    const uint64_t nextPosition = position + n;
    const size_t nextN = static_cast<size_t>(std::min<uint64_t>(chunk, regionEnd - nextPosition));
    if (nextN > 0 && pipelined) scan.reader->Start(nextPosition, buffers[1 - current] + front, nextN);

    uint8_t* data = buffers[current] + front - carried;
    const size_t length = carried + n;
    const uint64_t dataStart = position - carried;
    size_t from = 0;
    for (;;) {
      const size_t hit = scan.pattern.FindIn(data, length, from);
      if (hit == BytePattern::kNotFound) break;
      scan.found.push_back(dataStart + hit);
      from = hit + m;
    }
    if (nextN == 0) break;
    const size_t keepFrom = std::max(length > front ? length - front : 0, from);
    carried = length - keepFrom;
    if (pipelined) {
      std::memcpy(buffers[1 - current] + front - carried, data + keepFrom, carried);
      current = 1 - current;
    } else {
      std::memmove(buffers[current] + front - carried, data + keepFrom, carried);
    }
    position = nextPosition;
    n = nextN;
    ProcessPendingMessages();
    if (!pipelined) ok = scan.source.Read(position, buffers[current] + front, n);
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
