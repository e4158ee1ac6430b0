#include "engine/hit_search.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/byte_search.h"
#include "engine/client_generation.h"
#include "engine/message_pump.h"
#include "engine/number_text.h"
#include "engine/process_memory.h"
#include "engine/read_ahead.h"

// A first search walks the private regions from address 0 upwards as FindAll does: each
// region read in chunks, each chunk searched together with the bytes of the chunk before
// that a value could still start in, pending window messages handled between chunks and
// regions, and a region whose read fails contributing nothing. What differs is what a place
// must hold (aligned numbers, a double's range) and that every hit keeps its bytes.

namespace {

constexpr uint64_t kPage = 4096;
// The game's fields are 4-byte aligned (its integers and doubles sit in objects laid out by
// its runtime), so a number found at any other offset is two fields read across their
// border: noise that would only make the list longer.
constexpr uint64_t kAlign = 4;
// A double's range whose top two bytes take at most this many values is found through the
// pair filter of those bytes; a wider one (around zero) is checked place by place.
constexpr uint64_t kMaxDoubleKeys = 4;

bool Aligned(uint64_t address) { return address % kAlign == 0; }

// ---- reading the typed double --------------------------------------------------------

struct TypedNumber {
  bool negative = false;
  std::string digits;  // significant digits, no leading zeros; "0" for zero
  long long decimals = 0;  // the value is digits × 10^-decimals
};

std::optional<TypedNumber> ReadTypedNumber(std::string_view text) {
  const Text ascii = FullWidthToAscii(text);
  size_t at = ascii.find_first_not_of(" \t\n\v\f\r");
  if (at == Text::npos) return std::nullopt;
  TypedNumber number;
  if (ascii[at] == '+' || ascii[at] == '-') number.negative = ascii[at++] == '-';
  const auto digit = [&](size_t i) { return i < ascii.size() && ascii[i] >= '0' && ascii[i] <= '9'; };
  std::string all;
  long long fraction = 0;
  while (digit(at)) all.push_back(ascii[at++]);
  if (at < ascii.size() && ascii[at] == '.') {
    ++at;
    while (digit(at)) {
      all.push_back(ascii[at++]);
      ++fraction;
    }
  }
  if (all.empty()) return std::nullopt;
  long long exponent = 0;
  if (at < ascii.size() && (ascii[at] == 'e' || ascii[at] == 'E')) {
    size_t e = at + 1;
    bool negativeExponent = false;
    if (e < ascii.size() && (ascii[e] == '+' || ascii[e] == '-')) negativeExponent = ascii[e++] == '-';
    if (digit(e)) {
      while (digit(e)) {
        exponent = std::min<long long>(exponent * 10 + (ascii[e++] - '0'), 1'000'000);
      }
      if (negativeExponent) exponent = -exponent;
    }
  }
  const size_t firstNonZero = all.find_first_not_of('0');
  number.digits = firstNonZero == std::string::npos ? "0" : all.substr(firstNonZero);
  number.decimals = fraction - exponent;
  return number;
}

// digits × 10^-decimals as the nearest double; nothing when out of range.
std::optional<double> DecimalToDouble(const std::string& digits, long long decimals) {
  const std::string text = digits + "e" + std::to_string(-decimals);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A string of decimal digits, not zero, less one.
std::string Decrement(std::string digits) {
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '0') {
      --digits[i];
      break;
    }
    digits[i] = '9';
  }
  return digits;
}

// ---- the first search ----------------------------------------------------------------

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

struct DoubleSearch {
  DoubleMatch match;
  std::vector<std::string> keys;  // the top two bytes the range's doubles can have
  std::unique_ptr<PatternSet> keySet;
};

double DoubleAt(const uint8_t* p) {
  double value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

size_t SearchDoubles(const void* context, Collector& collector, const uint8_t* data, size_t length, uint64_t start,
                     size_t from) {
  const auto& search = *static_cast<const DoubleSearch*>(context);
  if (length < 8) return from;
  const size_t end = length - 7;  // values start before this
  if (!search.keySet) {
    size_t at = from + static_cast<size_t>((kAlign - (start + from) % kAlign) % kAlign);
    for (; at < end; at += kAlign) {
      if (search.match.Matches(DoubleAt(data + at)) && !collector.Add(start + at, data + at)) return at;
    }
    return end;
  }
  // Candidates: where one of the keys stands as a value's top two bytes.
  const size_t keyCount = search.keySet->Size();
  std::vector<size_t> froms(keyCount, from + 6), tos(keyCount, length);
  std::vector<std::vector<uint64_t>> found(keyCount);
  std::vector<std::vector<uint64_t>*> foundPointers;
  for (auto& f : found) foundPointers.push_back(&f);
  search.keySet->FindAll(data, length, froms.data(), tos.data(), 0, foundPointers);
  std::vector<uint64_t> candidates;
  for (const auto& f : found) candidates.insert(candidates.end(), f.begin(), f.end());
  if (keyCount > 1) std::sort(candidates.begin(), candidates.end());
  for (const uint64_t top : candidates) {
    const size_t at = static_cast<size_t>(top - 6);
    if (!Aligned(start + at) || !search.match.Matches(DoubleAt(data + at))) continue;
    if (!collector.Add(start + at, data + at)) return at;
  }
  return end;
}

uint16_t TopKey(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return static_cast<uint16_t>(bits >> 48);
}

// The top two bytes of every double in the match's range, when the range lies on one side
// of zero and they are few.
std::vector<std::string> DoubleKeys(const DoubleMatch& match) {
  uint16_t first, last;
  if (match.Low() > 0) {
    first = TopKey(match.Low());
    last = TopKey(match.High());
  } else if (match.High() < 0) {
    first = TopKey(match.High());
    last = TopKey(match.Low());
  } else {
    return {};
  }
  if (last < first || uint64_t{last} - first + 1 > kMaxDoubleKeys) return {};
  std::vector<std::string> keys;
  for (uint32_t key = first; key <= last; ++key) {
    keys.push_back(std::string{static_cast<char>(key & 0xFF), static_cast<char>(key >> 8)});
  }
  return keys;
}

}  // namespace

std::optional<DoubleMatch> DoubleMatch::FromText(std::string_view text) {
  if (!WellFormedValue(ValueKind::Double, text)) return std::nullopt;
  const std::optional<TypedNumber> number = ReadTypedNumber(text);
  if (!number) return std::nullopt;
  const std::optional<double> typed = DecimalToDouble(number->digits, number->decimals);
  if (!typed) return std::nullopt;
  DoubleMatch match;
  const double sign = number->negative ? -1.0 : 1.0;
  // Every digit typed (a double has at most 17 significant ones): the very value.
  if (number->digits.size() >= 17) {
    match.low_ = match.high_ = sign * *typed;
    return match;
  }
  // Half a unit of the last typed digit: digits·10 ± 5 at one more decimal.
  const std::optional<double> away = DecimalToDouble(number->digits + "5", number->decimals + 1);
  const double awayBound = away ? *away : HUGE_VAL;
  if (number->digits == "0") {
    match.low_ = -awayBound;
    match.high_ = awayBound;
    match.lowIncluded_ = match.highIncluded_ = false;
    return match;
  }
  const std::optional<double> toward = DecimalToDouble(Decrement(number->digits) + "5", number->decimals + 1);
  const double towardBound = toward ? *toward : 0.0;
  if (number->negative) {
    match.low_ = -awayBound;
    match.lowIncluded_ = false;
    match.high_ = -towardBound;
    match.highIncluded_ = true;
  } else {
    match.low_ = towardBound;
    match.lowIncluded_ = true;
    match.high_ = awayBound;
    match.highIncluded_ = false;
  }
  return match;
}

bool DoubleMatch::Matches(double value) const {
  const bool aboveLow = lowIncluded_ ? value >= low_ : value > low_;
  const bool belowHigh = highIncluded_ ? value <= high_ : value < high_;
  return aboveLow && belowHigh;  // false for NaN
}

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
    if (!doubleSearch.keys.empty()) {
      std::vector<std::string_view> views(doubleSearch.keys.begin(), doubleSearch.keys.end());
      doubleSearch.keySet = std::make_unique<PatternSet>(views);
    }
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
  ScanOptions scanDefaults;
  RegionScan scan(process, collector, context, search, hits.width, std::max<size_t>(options.chunkBytes, hits.width),
                  scanDefaults.readAhead);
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

// ---- searching again ------------------------------------------------------------------

namespace {

// What a hit's current bytes are compared with.
struct Condition {
  Narrowing narrowing;
  ValueKind kind;
  std::string equalBytes;           // Equals, except for doubles
  std::optional<DoubleMatch> equalDouble;

  bool Keeps(std::string_view now, std::string_view before) const {
    switch (narrowing) {
      case Narrowing::Equals:
        if (equalDouble) return equalDouble->Matches(DoubleAt(reinterpret_cast<const uint8_t*>(now.data())));
        return now == equalBytes;
      case Narrowing::Changed: return now != before;
      case Narrowing::Unchanged: return now == before;
      case Narrowing::Increased: return Compare(now, before) > 0;
      case Narrowing::Decreased: return Compare(now, before) < 0;
    }
    return false;
  }
  // 1, -1, or 0 for equal and for values that have no order (NaN).
  int Compare(std::string_view now, std::string_view before) const {
    if (kind == ValueKind::Int) {
      int32_t a, b;
      std::memcpy(&a, now.data(), 4);
      std::memcpy(&b, before.data(), 4);
      return a > b ? 1 : a < b ? -1 : 0;
    }
    const double a = DoubleAt(reinterpret_cast<const uint8_t*>(now.data()));
    const double b = DoubleAt(reinterpret_cast<const uint8_t*>(before.data()));
    return a > b ? 1 : a < b ? -1 : 0;
  }
};

// Reads of more pages than this are split, to bound the buffer.
constexpr uint64_t kMaxRunBytes = uint64_t{1} << 20;
// Unneeded pages read rather than making another call.
constexpr uint64_t kMaxGapBytes = 16 * kPage;

}  // namespace

NarrowOutcome Narrow(ProcessAccess& process, HitList& hits, Narrowing narrowing, const Text& value) {
  NarrowOutcome outcome;
  outcome.before = hits.Count();
  outcome.after = hits.Count();
  outcome.refused = CheckBelongs(hits, process);
  if (outcome.refused != HitRefusal::None) return outcome;
  const bool numeric = hits.kind == ValueKind::Int || hits.kind == ValueKind::Double;
  if (!numeric && (narrowing == Narrowing::Increased || narrowing == Narrowing::Decreased)) {
    outcome.refused = HitRefusal::NoOrder;
    return outcome;
  }
  Condition condition{narrowing, hits.kind, {}, std::nullopt};
  if (narrowing == Narrowing::Equals) {
    bool good = WellFormedValue(hits.kind, value) && !value.empty();
    if (good && hits.kind == ValueKind::Double) {
      condition.equalDouble = DoubleMatch::FromText(value);
      good = condition.equalDouble.has_value();
    } else if (good) {
      condition.equalBytes = EncodeValue(hits.kind, value);
      good = condition.equalBytes.size() == hits.width;
    }
    if (!good) {
      outcome.refused = HitRefusal::BadValue;
      outcome.badValueText = value;
      return outcome;
    }
  }

  const size_t width = hits.width;
  size_t kept = 0;
  std::string buffer;
  std::string one(width, '\0');
  const auto keep = [&](size_t i, std::string_view now) {
    if (!condition.Keeps(now, hits.PreviousAt(i))) return;
    hits.addresses[kept] = hits.addresses[i];
    std::memcpy(hits.previous.data() + kept * width, now.data(), width);
    ++kept;
  };
  // Hits [i, j) are read with one call over the pages that hold them; pages between them
  // are read too while the gap is small (a call costs more than a few pages' copy, so
  // hits spread over every other page still read about as fast as one plain read).
  const auto pageOf = [](uint64_t address) { return address & ~(kPage - 1); };
  const auto endOf = [&](uint64_t address) { return ((address + width - 1) | (kPage - 1)) + 1; };
  const auto readEach = [&](size_t i, size_t j) {
    for (size_t k = i; k < j; ++k) {
      if (process.Read(hits.addresses[k], one.data(), width)) {
        keep(k, one);
      } else {
        ++outcome.unreadable;
      }
    }
  };
  // Reads [i, j) in one call; false when it failed (nothing kept then).
  const auto readRun = [&](size_t i, size_t j) {
    const uint64_t start = pageOf(hits.addresses[i]);
    buffer.resize(static_cast<size_t>(endOf(hits.addresses[j - 1]) - start));
    if (!process.Read(start, buffer.data(), buffer.size())) return false;
    for (size_t k = i; k < j; ++k) {
      keep(k, std::string_view(buffer).substr(static_cast<size_t>(hits.addresses[k] - start), width));
    }
    return true;
  };
  for (size_t i = 0; i < hits.Count();) {
    const uint64_t start = pageOf(hits.addresses[i]);
    uint64_t end = endOf(hits.addresses[i]);
    bool gaps = false;
    size_t j = i + 1;
    for (; j < hits.Count(); ++j) {
      const uint64_t page = pageOf(hits.addresses[j]);
      const uint64_t pageEnd = endOf(hits.addresses[j]);
      if (page > end + kMaxGapBytes || pageEnd - start > kMaxRunBytes) break;
      gaps = gaps || page > end;
      end = std::max(end, pageEnd);
    }
    if (!readRun(i, j)) {
      // A page in the stretch cannot be read: each run of consecutive pages on its own, and
      // where that fails too, each hit, those that cannot be read dropped.
      for (size_t a = i; a < j;) {
        size_t b = a + 1;
        uint64_t runEnd = endOf(hits.addresses[a]);
        while (b < j && pageOf(hits.addresses[b]) <= runEnd) runEnd = std::max(runEnd, endOf(hits.addresses[b++]));
        if (!gaps || !readRun(a, b)) readEach(a, b);
        a = b;
      }
    }
    i = j;
  }
  hits.addresses.resize(kept);
  hits.previous.resize(kept * width);
  outcome.after = kept;
  return outcome;
}
