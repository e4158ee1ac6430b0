#include "engine/hit_search.h"

#include <algorithm>
#include <cstring>
#include <string>

// A search again reads only the pages that hold hits and compares each hit's bytes there
// with the typed value or with its previous value; no window message is handled.

namespace {

constexpr uint64_t kPage = 4096;

double DoubleAt(const char* p) {
  double value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// What a hit's current bytes are compared with.
struct Condition {
  Narrowing narrowing;
  ValueKind kind;
  std::string equalBytes;           // Equals, except for doubles
  std::optional<DoubleMatch> equalDouble;

  bool Keeps(std::string_view now, std::string_view before) const {
    switch (narrowing) {
      case Narrowing::Equals:
        if (equalDouble) return equalDouble->Matches(DoubleAt(now.data()));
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
    const double a = DoubleAt(now.data());
    const double b = DoubleAt(before.data());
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
