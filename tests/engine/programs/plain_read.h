// The physical limit the scan is timed against: reading every searchable region with the
// same calls a scan makes, and searching nothing. Shared by both builds' timing programs.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/find_all.h"

inline uint64_t PlainRead(RegionSource& source, size_t chunkBytes) {
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[chunkBytes]);
  uint64_t total = 0, address = 0;
  MemoryRegion region;
  while (source.QueryRegion(address, region) && region.base + region.size > address) {
    if (region.searchable) {
      for (uint64_t at = region.base; at < region.base + region.size; at += chunkBytes) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(chunkBytes, region.base + region.size - at));
        if (!source.Read(at, buffer.get(), n)) break;
        total += n;
      }
    }
    address = region.base + region.size;
  }
  return total;
}

// The target's searchable regions of 1 MiB and more, ascending, and their bytes in `total`:
// where the timing programs spread the places they plant or search again.
inline std::vector<MemoryRegion> LargeSearchableRegions(RegionSource& source, uint64_t& total) {
  std::vector<MemoryRegion> regions;
  uint64_t address = 0;
  total = 0;
  MemoryRegion region;
  while (source.QueryRegion(address, region) && region.base + region.size > address) {
    if (region.searchable && region.size >= (uint64_t{1} << 20)) {
      regions.push_back(region);
      total += region.size;
    }
    address = region.base + region.size;
  }
  return regions;
}
