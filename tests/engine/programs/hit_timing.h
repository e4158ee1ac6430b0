// Timing the narrowing search for both builds' benchmarks: a first search against one plain
// read of the client, and a search again among 1 000 to 1 000 000 hits, spread evenly over
// the whole client (every page holds some once they are many) or packed one per 64 bytes
// (as a game's objects keep their fields together).
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/client_generation.h"
#include "engine/hit_search.h"
#include "engine/process_access.h"
#include "tests/engine/programs/plain_read.h"

namespace hit_timing {

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One plain read of the client in 1 MiB calls, as a first search reads it.
inline double TimePlainRead(uint32_t pid) {
  const auto start = std::chrono::steady_clock::now();
  const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(pid);
  PlainRead(*process, size_t{1} << 20);
  return SecondsSince(start);
}

struct SearchFigures {
  double seconds = 0;
  size_t hits = 0;
  bool tooCommon = false;
};

inline SearchFigures TimeFirstSearch(uint32_t pid, ValueKind kind, const Text& value) {
  const auto start = std::chrono::steady_clock::now();
  const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(pid);
  const FirstSearchOutcome outcome = FirstSearch(*process, kind, value);
  return {SecondsSince(start), outcome.hits.Count(), outcome.tooCommon};
}

// `count` integer hits in the large regions of the client, `step` bytes apart (0: spread
// evenly over all of them), with their current values as previous values.
inline HitList MakeHits(ProcessAccess& process, size_t count, uint64_t step) {
  uint64_t total = 0;
  const std::vector<MemoryRegion> regions = LargeSearchableRegions(process, total);
  HitList hits;
  hits.process = process.Identity();
  hits.generation = ClientGeneration();
  hits.kind = ValueKind::Int;
  hits.width = 4;
  if (total == 0 || count == 0) return hits;
  if (step == 0) step = std::max<uint64_t>(total / count, 4) & ~uint64_t{3};
  std::string chunk;
  uint64_t offset = 0;
  for (const MemoryRegion& r : regions) {
    for (; offset + 4 <= r.size && hits.Count() < count; offset += step) hits.addresses.push_back(r.base + offset);
    offset = offset >= r.size ? offset - r.size : 0;
  }
  hits.previous.assign(hits.Count() * 4, '\0');
  HitList copy = hits;
  Narrow(process, copy, Narrowing::Changed);  // reads every value; none changed from zero is dropped
  // The values as they are now: a search again for Unchanged then keeps every hit.
  for (size_t i = 0, k = 0; i < hits.Count(); ++i) {
    if (k < copy.Count() && copy.addresses[k] == hits.addresses[i]) {
      hits.previous.replace(i * 4, 4, copy.PreviousAt(k));
      ++k;
    }
  }
  return hits;
}

struct NarrowFigures {
  double seconds = 0;
  size_t hits = 0;
  size_t kept = 0;
};

inline NarrowFigures TimeNarrow(uint32_t pid, const HitList& made) {
  HitList hits = made;
  const auto start = std::chrono::steady_clock::now();
  const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(pid);
  const NarrowOutcome outcome = Narrow(*process, hits, Narrowing::Unchanged);
  return {SecondsSince(start), outcome.before, outcome.after};
}

}  // namespace hit_timing
