#include "engine/hit_search.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "engine/byte_search.h"
#include "engine/client_generation.h"
#include "engine/message_pump.h"
#include "engine/process_memory.h"
#include "engine/read_ahead.h"

// A first search walks the private regions from address 0 upwards as FindAll does: each
// region read in chunks, each chunk searched together with the bytes of the chunk before
// that a value could still start in, pending window messages handled between chunks and
// regions, and a region whose read fails contributing nothing. What differs is what a place
// must hold (aligned numbers, a double's range) and that every hit keeps its bytes.

namespace {

// The game's fields are 4-byte aligned (its integers and doubles sit in objects laid out by
// its runtime), so a number found at any other offset is two fields read across their
// border: noise that would only make the list longer.
constexpr uint64_t kAlign = 4;

bool Aligned(uint64_t address) { return address % kAlign == 0; }

// Where the hits of one first search go, up to the bound.
struct Collector {
  HitList& hits;
  uint64_t maxHits;
  bool full = false;

  bool Add(uint64_t address, const uint8_t* bytes) {
    if (hits.addresses.size() >= maxHits) {
      full = true;
      return false;
    }
    hits.addresses.push_back(address);
    hits.previous.append(reinterpret_cast<const char*>(bytes), hits.width);
    return true;
  }
  void TakeBackTo(size_t count) {
    hits.addresses.resize(count);
    hits.previous.resize(count * hits.width);
  }
};

// Searches `data[from, length)` (whose first byte lies at `start`) and returns the first
// offset at which a value may still begin; the bytes from there on (at most width - 1)
// are searched again with the next chunk.
using ChunkSearch = size_t (*)(const void* context, Collector& collector, const uint8_t* data, size_t length,
                               uint64_t start, size_t from);

class ScanBuffer {
 public:
  uint8_t* Reserve(size_t bytes) {
    if (bytes > capacity_) {
      data_ = std::make_unique_for_overwrite<uint8_t[]>(bytes);
      capacity_ = bytes;
    }
    return data_.get();
  }

 private:
  std::unique_ptr<uint8_t[]> data_;
  size_t capacity_ = 0;
};

struct RegionScan {
  RegionScan(ProcessAccess& process, Collector& collector, const void* context, ChunkSearch search, size_t width,
             size_t chunkBytes, bool readAhead)
      : process(process), collector(collector), context(context), search(search), width(width),
        chunkBytes(chunkBytes), readAhead(readAhead) {}
  ProcessAccess& process;
  Collector& collector;
  const void* context;
  ChunkSearch search;
  size_t width;
  size_t chunkBytes;
  bool readAhead;
  ScanBuffer buffers[2];
  ReadAhead reader{process};  // after the buffers: its thread is stopped before they go
};

// One region chunk by chunk; its hits are taken back when a read fails. As in FindAll, a
// chunk read ahead before window messages were handled is read again if they wrote.
void ScanRegion(RegionScan& scan, const MemoryRegion& region) {
  const size_t m = scan.width;
  if (region.size < m) return;
  const size_t before = scan.collector.hits.Count();
  const uint64_t regionEnd = region.base + region.size;
  const size_t chunk = static_cast<size_t>(std::min<uint64_t>(scan.chunkBytes, region.size));
  const bool ahead = scan.readAhead && region.size > chunk;
  const size_t front = m - 1;
  uint8_t* buffers[2] = {scan.buffers[0].Reserve(front + chunk), ahead ? scan.buffers[1].Reserve(front + chunk) : nullptr};
  size_t current = 0, carried = 0;
  uint64_t position = region.base;
  size_t n = static_cast<size_t>(std::min<uint64_t>(chunk, regionEnd - position));
  bool read = scan.process.Read(position, buffers[0] + front, n);
  for (;;) {
    if (!read) {
      scan.collector.TakeBackTo(before);
      return;
    }
    const uint64_t next = position + n;
    const size_t nextN = static_cast<size_t>(std::min<uint64_t>(chunk, regionEnd - next));
    uint8_t* const following = buffers[ahead ? 1 - current : current];
    if (ahead && nextN > 0) scan.reader.Start(next, following + front, nextN);
    uint8_t* data = buffers[current] + front - carried;
    const size_t length = carried + n;
    const size_t from = scan.search(scan.context, scan.collector, data, length, position - carried, 0);
    if (scan.collector.full) {
      scan.reader.Finish();
      return;
    }
    if (nextN == 0) return;
    const size_t keepFrom = std::min(length, std::max(length > front ? length - front : 0, from));
    carried = length - keepFrom;
    std::memmove(following + front - carried, data + keepFrom, carried);
    const uint64_t writesBefore = EngineWriteCalls();
    ProcessPendingMessages();
    if (ahead) {
      read = scan.reader.Finish();
      if (read && EngineWriteCalls() != writesBefore) read = scan.process.Read(next, following + front, nextN);
      current = 1 - current;
    } else {
      read = scan.process.Read(next, following + front, nextN);
    }
    position = next;
    n = nextN;
  }
}

void ScanAll(RegionScan& scan) {
  uint64_t address = 0;
  MemoryRegion region;
  while (scan.process.QueryRegion(address, region)) {
    region.size = std::min(region.size, UINT64_MAX - region.base);
    const uint64_t end = region.base + region.size;
    if (end <= address) break;
    if (region.base < address) {
      region.size = end - address;
      region.base = address;
    }
    if (region.searchable) ScanRegion(scan, region);
    if (scan.collector.full) return;
    address = end;
    ProcessPendingMessages();
  }
}

// Exact bytes at any offset, never overlapping, as FindAll finds them.
size_t SearchBytes(const void* context, Collector& collector, const uint8_t* data, size_t length, uint64_t start,
                   size_t from) {
  const auto& pattern = *static_cast<const BytePattern*>(context);
  for (;;) {
    const size_t hit = pattern.FindIn(data, length, from);
    if (hit == BytePattern::kNotFound) return from;
    if (!collector.Add(start + hit, data + hit)) return from;
    from = hit + pattern.Size();
  }
}

// The integer's bytes at aligned places. After a match at an unaligned offset the search
// goes on at the next aligned one, so an overlapping aligned match is never skipped.
size_t SearchAlignedBytes(const void* context, Collector& collector, const uint8_t* data, size_t length,
                          uint64_t start, size_t from) {
  const auto& pattern = *static_cast<const BytePattern*>(context);
  for (;;) {
    const size_t hit = pattern.FindIn(data, length, from);
    if (hit == BytePattern::kNotFound) return from;
    const uint64_t address = start + hit;
    if (Aligned(address)) {
      if (!collector.Add(address, data + hit)) return from;
      from = hit + pattern.Size();
    } else {
      from = hit + static_cast<size_t>(kAlign - address % kAlign);
    }
  }
}

// The top two bytes (sign, exponent, first bits of the fraction) of the doubles of a range:
// key - first <= span, as unsigned 16-bit numbers. A range on one side of zero has one,
// one across zero two.
struct KeyRange {
  uint16_t first = 0;
  uint16_t span = 0;
  bool Holds(uint16_t key) const { return static_cast<uint16_t>(key - first) <= span; }
};

struct DoubleSearch {
  DoubleMatch match;
  std::vector<KeyRange> keys;
  mutable std::vector<size_t> candidates;  // kept from chunk to chunk
};

double DoubleAt(const uint8_t* p) {
  double value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

uint16_t KeyAt(const uint8_t* value) { return static_cast<uint16_t>(value[6] | value[7] << 8); }

uint16_t TopKey(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return static_cast<uint16_t>(bits >> 48);
}

std::vector<KeyRange> DoubleKeys(const DoubleMatch& match) {
  const auto range = [](uint16_t a, uint16_t b) { return KeyRange{a, static_cast<uint16_t>(b - a)}; };
  if (match.Low() > 0) return {range(TopKey(match.Low()), TopKey(match.High()))};
  if (match.High() < 0) return {range(TopKey(match.High()), TopKey(match.Low()))};
  std::vector<KeyRange> keys;
  if (match.High() >= 0) keys.push_back(range(0x0000, TopKey(match.High())));
  if (match.Low() <= 0) keys.push_back(range(0x8000, TopKey(match.Low())));
  return keys;
}

#if defined(__i386__) || defined(__x86_64__)
bool HaveSse2() {
#if defined(__x86_64__)
  return true;
#else
  static const bool have = __builtin_cpu_supports("sse2");
  return have;
#endif
}

// Four aligned places per 16 bytes: the vector loaded 4 bytes past a place holds the top two
// bytes of it and of the next three in its 16-bit lanes 1, 3, 5 and 7. A lane is in a range
// when key - first <= span, unsigned: the saturating subtraction of span leaves zero.
template <int kRanges>
__attribute__((target("sse2"))) size_t FilterByKeysOf(const std::vector<KeyRange>& keys, const uint8_t* data,
                                                      size_t at, size_t end, std::vector<size_t>& out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i first0 = _mm_set1_epi16(static_cast<short>(keys[0].first));
  const __m128i span0 = _mm_set1_epi16(static_cast<short>(keys[0].span));
  const __m128i first1 = _mm_set1_epi16(static_cast<short>(keys[kRanges - 1].first));
  const __m128i span1 = _mm_set1_epi16(static_cast<short>(keys[kRanges - 1].span));
  constexpr int kTopLanes = 0xCCCC;  // the mask bits of lanes 1, 3, 5, 7
  __m128i blocks[4];
  while (at + 60 < end) {
    for (size_t b = 0; b < 4; ++b) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 16 * b + 4));
      blocks[b] = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, first0), span0), zero);
      if (kRanges > 1) {
        blocks[b] = _mm_or_si128(blocks[b], _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, first1), span1), zero));
      }
    }
    const __m128i any = _mm_or_si128(_mm_or_si128(blocks[0], blocks[1]), _mm_or_si128(blocks[2], blocks[3]));
    if ((_mm_movemask_epi8(any) & kTopLanes) != 0) {
      for (size_t b = 0; b < 4; ++b) {
        const int mask = _mm_movemask_epi8(blocks[b]);
        for (size_t k = 0; k < 4; ++k) {
          if (mask >> (4 * k + 2) & 1) out.push_back(at + 16 * b + 4 * k);
        }
      }
    }
    at += 64;
  }
  return at;
}

size_t FilterByKeys(const std::vector<KeyRange>& keys, const uint8_t* data, size_t at, size_t end,
                    std::vector<size_t>& out) {
  if (keys.size() == 1) return FilterByKeysOf<1>(keys, data, at, end, out);
  if (keys.size() == 2) return FilterByKeysOf<2>(keys, data, at, end, out);
  return at;
}
#else
bool HaveSse2() { return false; }
size_t FilterByKeys(const std::vector<KeyRange>&, const uint8_t*, size_t at, size_t, std::vector<size_t>&) { return at; }
#endif

// Doubles at aligned places: a first filter on the top two bytes (a narrow range of
// doubles shares one or a few values of them), then the range itself.
size_t SearchDoubles(const void* context, Collector& collector, const uint8_t* data, size_t length, uint64_t start,
                     size_t from) {
  const auto& search = *static_cast<const DoubleSearch*>(context);
  if (length < 8) return from;
  const size_t end = length - 7;  // values start before this
  size_t at = from + static_cast<size_t>((kAlign - (start + from) % kAlign) % kAlign);
  std::vector<size_t>& candidates = search.candidates;
  candidates.clear();
  if (HaveSse2()) at = FilterByKeys(search.keys, data, at, end, candidates);
  for (; at < end; at += kAlign) {
    const uint16_t key = KeyAt(data + at);
    for (const KeyRange& range : search.keys) {
      if (range.Holds(key)) {
        candidates.push_back(at);
        break;
      }
    }
  }
  for (const size_t place : candidates) {
    if (search.match.Matches(DoubleAt(data + place)) && !collector.Add(start + place, data + place)) return place;
  }
  return end;
}

}  // namespace

HitRefusal CheckBelongs(const HitList& hits, ProcessAccess& process) {
  const ProcessIdentity identity = process.Identity();
  if (identity.id == 0) return HitRefusal::NoProcess;
  if (!(hits.process == identity)) return HitRefusal::OtherProcess;
  if (hits.generation != ClientGeneration()) return HitRefusal::EarlierGeneration;
  return HitRefusal::None;
}

FirstSearchOutcome FirstSearch(ProcessAccess& process, ValueKind kind, const Text& value,
                               const HitSearchOptions& options) {
  FirstSearchOutcome outcome;
  const auto bad = [&] {
    outcome.badValue = true;
    outcome.badValueText = value;
    return std::move(outcome);
  };
  if (kind != ValueKind::Text && kind != ValueKind::Bytes && kind != ValueKind::Double && kind != ValueKind::Int) {
    return bad();
  }
  if (!WellFormedValue(kind, value) || value.empty()) return bad();
  if (process.Identity().id == 0) {
    outcome.noProcess = true;
    return outcome;
  }
  const uint64_t generation = ClientGeneration();
  HitList& hits = outcome.hits;
  hits.process = process.Identity();
  hits.generation = generation;
  hits.kind = kind;

  // Made before the scan: a byte array's conversion handles window messages.
  const Bytes pattern = kind == ValueKind::Double ? Bytes() : EncodeValue(kind, value);
  std::optional<BytePattern> bytePattern;
  DoubleSearch doubleSearch;
  const void* context = nullptr;
  ChunkSearch search = nullptr;
  if (kind == ValueKind::Double) {
    const std::optional<DoubleMatch> match = DoubleMatch::FromText(value);
    if (!match) return bad();
    doubleSearch.match = *match;
    doubleSearch.keys = DoubleKeys(*match);
    hits.width = 8;
    context = &doubleSearch;
    search = SearchDoubles;
  } else {
    if (pattern.empty()) return bad();
    bytePattern.emplace(pattern);
    hits.width = pattern.size();
    context = &*bytePattern;
    search = kind == ValueKind::Int ? SearchAlignedBytes : SearchBytes;
  }

  Collector collector{hits, options.maxHitBytes / HitList::BytesPerHit(hits.width)};
  RegionScan scan(process, collector, context, search, hits.width, std::max<size_t>(options.chunkBytes, hits.width),
                  options.readAhead);
  ScanAll(scan);
  if (collector.full) {
    outcome.tooCommon = true;
    hits.Clear();
    return outcome;
  }
  // The scan handled window messages: a reload among them leaves addresses of the old game.
  if (ClientGeneration() != generation) {
    outcome.reloaded = true;
    hits.Clear();
  }
  return outcome;
}
