#include "engine/pair_batch.h"

#include <algorithm>
#include <cstring>

#include "engine/byte_search.h"
#include "engine/client_generation.h"
#include "engine/message_pump.h"
#include "engine/read_ahead.h"

namespace {

// The pass searches a chunk in blocks of this many start positions, every pattern in turn,
// so that each block is searched while it is still in the processor's cache.
constexpr size_t kPassBlock = size_t{128} << 10;
// Start positions decided together, and read again together when needed.
constexpr uint64_t kSliceStarts = uint64_t{64} << 10;
// Window messages are handled after this many stretches read again.
constexpr uint64_t kRereadsBetweenMessages = 256;

}  // namespace

namespace {

std::vector<ValuePair> OfKind(ValueKind kind, std::vector<ValuePair> pairs) {
  for (ValuePair& pair : pairs) pair.kind = kind;
  return pairs;
}

}  // namespace

PairBatch::PairBatch(ProcessAccess& process, ValueKind kind, std::vector<ValuePair> pairs,
                     const ScanOptions& options, bool onePass)
    : PairBatch(process, OfKind(kind, std::move(pairs)), options, onePass) {}

PairBatch::PairBatch(ProcessAccess& process, std::vector<ValuePair> pairs, const ScanOptions& options,
                     bool onePass)
    : process_(process), pairs_(std::move(pairs)), options_(options), generation_(ClientGeneration()) {
  // One pair gains nothing from a batch, and a bound of 0 matches stops every scan at once.
  plainFrom_ = onePass && pairs_.size() >= 2 && options_.maxMatches > 0 ? pairs_.size() : 0;
  if (plainFrom_ == 0) stats_.plainFrom = pairs_.empty() ? -1 : 0;
}

void PairBatch::GoPlainFrom(size_t index) {
  if (index >= plainFrom_) return;
  plainFrom_ = index;
  stats_.plainFrom = static_cast<int>(index);
  active_ = std::min(active_, index);
  for (size_t j = index; j < candidates_.size(); ++j) std::vector<uint64_t>().swap(candidates_[j]);
  if (active_ == 0) {
    std::vector<Piece>().swap(overlay_);
    std::string().swap(arena_);
  }
}

ReplaceOutcome PairBatch::Apply(size_t index, AddressList& list) {
  if (index < next_ || index >= pairs_.size()) return {};
  next_ = index + 1;
  const bool firstTurn = !passRan_;
  passRan_ = true;
  ReplaceOutcome reloaded;
  reloaded.reloaded = true;
  if (ClientGeneration() != generation_) return reloaded;
  if (firstTurn && plainFrom_ > 0) RunPass();
  if (!firstTurn && index < plainFrom_) {
    // A pair's turn handles window messages before it writes, as its scan would; whatever
    // they write through the engine, the pair must see.
    ProcessPendingMessages();
    if (EngineWriteCalls() != expectedWrites_) GoPlainFrom(index);
  }
  const ValuePair& pair = pairs_[index];
  // Made before the pair is worked out: a byte array's conversion handles window messages.
  const Bytes replacement = EncodeValue(pair.kind, pair.replace);
  if (ClientGeneration() != generation_) return reloaded;
  if (index >= plainFrom_) return SearchAndReplaceIn(process_, pair.kind, pair.search, pair.replace, list, options_);

  bool tooBroad = false;
  const uint64_t writesBefore = EngineWriteCalls();
  const std::vector<uint64_t> found = Matches(index, tooBroad);
  // Working it out may have handled window messages (reads of stretches again): a reload
  // leaves addresses of the old game, another write memory the overlay does not describe.
  if (ClientGeneration() != generation_) return reloaded;
  if (EngineWriteCalls() != writesBefore) {
    GoPlainFrom(index);
    return SearchAndReplaceIn(process_, pair.kind, pair.search, pair.replace, list, options_);
  }
  // From here to the record nothing handles window messages.
  ReplaceOutcome outcome{found.size(), tooBroad};
  if (found.empty()) return outcome;
  const Bytes& pattern = patterns_[index];
  Tails tails;
  // The bytes past the match as they are now, the earlier pairs' writes included.
  if (replacement.size() > pattern.size()) tails = ReadTails(process_, found, pattern.size(), replacement.size() - pattern.size());
  const WriteTally tally = WriteAtEach(process_, found, replacement);
  expectedWrites_ += tally.calls;
  // A write that failed leaves memory the overlay does not describe.
  if (!tally.allWritten) GoPlainFrom(index + 1);
  if (index + 1 < plainFrom_) AddToOverlay(found, replacement);
  RecordWrites(list, process_.Identity(), generation_, found, replacement, pattern, std::move(tails));
  return outcome;
}

// ---- the one pass ---------------------------------------------------------------------

void PairBatch::RunPass() {
  expectedWrites_ = EngineWriteCalls();
  patterns_.reserve(pairs_.size());  // the searchers keep views of these bytes
  for (const ValuePair& pair : pairs_) {
    patterns_.push_back(EncodeValue(pair.kind, pair.search));
    searchers_.emplace_back(patterns_.back());
  }
  candidates_.assign(pairs_.size(), {});
  active_ = pairs_.size();
  size_t longest = 0;
  for (const Bytes& p : patterns_) longest = std::max(longest, p.size());
  ChunkBuffers buffers;
  ReadAhead readAhead(process_);  // after the buffers: it is stopped before they go
  uint64_t address = 0;
  MemoryRegion region;
  while (active_ > 0 && process_.QueryRegion(address, region)) {
    region.size = std::min(region.size, UINT64_MAX - region.base);
    const uint64_t end = region.base + region.size;
    if (end <= address) break;
    if (region.base < address) {
      region.size = end - address;
      region.base = address;
    }
    if (region.searchable && longest > 0 && region.size > 0) {
      const Span span{region.base, region.size};
      if (PassRegion(span, buffers, readAhead)) regions_.push_back(span);
    }
    address = end;
    ProcessPendingMessages();
  }
  if (active_ == 0) {
    // The first pair's own search was too broad: the pass found nothing it can use.
    GoPlainFrom(0);
    regions_.clear();
  }
}

// Finds every occurrence of every active pattern in the region; false when a read failed
// (the region's candidates are taken back: it counts as not searched). In a region of more
// than one chunk the next chunk is read while this one is searched.
bool PairBatch::PassRegion(const Span& region, ChunkBuffers& buffers, ReadAhead& readAhead) {
  size_t longest = 0;
  for (size_t j = 0; j < active_; ++j) longest = std::max(longest, patterns_[j].size());
  const size_t front = longest > 0 ? longest - 1 : 0;
  const size_t chunk = static_cast<size_t>(std::min<uint64_t>(std::max<size_t>(options_.chunkBytes, 1), region.size));
  const bool ahead = options_.readAhead && region.size > chunk;
  size_t held = 0;
  for (size_t b = 0; b < (ahead ? 2u : 1u); ++b) {
    std::vector<uint8_t>& buffer = buffers[b];
    if (buffer.size() < front + chunk) {
      buffer.clear();
      buffer.shrink_to_fit();
      buffer.resize(front + chunk);
    }
    held += buffer.size();
  }
  stats_.peakBufferBytes = std::max(stats_.peakBufferBytes, held);
  std::vector<size_t> before(active_);
  std::vector<uint64_t> nextStart(active_, region.base);  // the first start not yet examined
  for (size_t j = 0; j < active_; ++j) before[j] = candidates_[j].size();
  const uint64_t regionEnd = region.base + region.size;
  const size_t cap = options_.maxMatches;

  size_t current = 0;
  size_t carried = 0;
  uint64_t position = region.base;
  size_t n = static_cast<size_t>(std::min<uint64_t>(chunk, regionEnd - position));
  bool read = process_.Read(position, buffers[0].data() + front, n);
  for (;;) {
    if (!read) {
      for (size_t j = 0; j < active_; ++j) candidates_[j].resize(before[j]);
      return false;
    }
    stats_.bytesRead += n;
    const uint64_t next = position + n;
    const size_t nextN = static_cast<size_t>(std::min<uint64_t>(chunk, regionEnd - next));
    uint8_t* const following = buffers[ahead ? 1 - current : current].data();
    if (ahead && nextN > 0) readAhead.Start(next, following + front, nextN);
    const uint8_t* data = buffers[current].data() + front - carried;
    const size_t length = carried + n;
    const uint64_t dataStart = position - carried;
    for (size_t block = 0; block < length && active_ > 0; block += kPassBlock) {
      const size_t blockEnd = std::min(length, block + kPassBlock);  // starts before this
      if (setFor_ != active_) BuildSet();
      if (set_) {
        // the patterns of the set in one sweep over the block
        for (size_t i = 0; i < setPairs_.size(); ++i) {
          const size_t j = setPairs_[i];
          const size_t m = patterns_[j].size();
          setFrom_[i] = std::max<size_t>(block, static_cast<size_t>(nextStart[j] - dataStart));
          setTo_[i] = length < m ? 0 : std::min(blockEnd, length - m + 1);
        }
        set_->FindAll(data, length, setFrom_.data(), setTo_.data(), dataStart, setFound_);
      }
      for (size_t j = 0; j < active_; ++j) {
        const size_t m = patterns_[j].size();
        if (m == 0 || length < m) continue;
        const size_t limit = std::min(length, blockEnd + m - 1);
        if (!inSet_[j]) {
          const BytePattern& pattern = searchers_[j];
          size_t from = std::max<size_t>(block, static_cast<size_t>(nextStart[j] - dataStart));
          std::vector<uint64_t>& found = candidates_[j];
          for (;;) {
            const size_t hit = pattern.FindIn(data, limit, from);
            if (hit == BytePattern::kNotFound) break;
            found.push_back(dataStart + hit);
            from = hit + 1;
            if (found.size() >= cap) break;
          }
        }
        nextStart[j] = std::max(nextStart[j], dataStart + (limit - m + 1));
      }
      for (size_t j = 0; j < active_; ++j) {
        if (candidates_[j].size() >= cap) {
          GoPlainFrom(j);
          break;
        }
      }
      size_t candidates = 0;
      for (size_t j = 0; j < active_; ++j) candidates += candidates_[j].size();
      while (active_ > 1 && candidates / 2 >= cap) {
        candidates -= candidates_[active_ - 1].size();
        GoPlainFrom(active_ - 1);
      }
      stats_.peakCandidates = std::max(stats_.peakCandidates, candidates);
    }
    if (active_ == 0) {
      readAhead.Finish();
      return false;
    }
    if (nextN == 0) break;
    carried = std::min(length, front);
    std::memmove(following + front - carried, data + length - carried, carried);
    const uint64_t writesBefore = EngineWriteCalls();
    ProcessPendingMessages();
    if (ahead) {
      read = readAhead.Finish();
      // The next chunk was read before the messages were handled; what they wrote through
      // the engine a scan would see, so that chunk is read again.
      if (read && EngineWriteCalls() != writesBefore) read = process_.Read(next, following + front, nextN);
      current = 1 - current;
    } else {
      read = process_.Read(next, following + front, nextN);
    }
    position = next;
    n = nextN;
  }
  return true;
}

// The active patterns that a PatternSet can take, searched in one sweep; the others one by
// one. Worth it from two patterns on.
void PairBatch::BuildSet() {
  setFor_ = active_;
  set_.reset();
  setPairs_.clear();
  inSet_.assign(patterns_.size(), false);
  std::vector<std::string_view> members;
  for (size_t j = 0; j < active_; ++j) {
    const size_t m = patterns_[j].size();
    if (m >= PatternSet::kMinSize && m <= PatternSet::kMaxSize) {
      setPairs_.push_back(j);
      members.emplace_back(patterns_[j]);
    }
  }
  if (members.size() < 2 || !options_.patternSet) {
    setPairs_.clear();
    return;
  }
  for (const size_t j : setPairs_) inSet_[j] = true;
  set_ = std::make_unique<PatternSet>(members);
  setFrom_.assign(setPairs_.size(), 0);
  setTo_.assign(setPairs_.size(), 0);
  setFound_.clear();
  for (const size_t j : setPairs_) setFound_.push_back(&candidates_[j]);
}

// ---- working out a pair ---------------------------------------------------------------

std::vector<uint64_t> PairBatch::Matches(size_t index, bool& tooBroad) {
  const size_t m = patterns_[index].size();
  const size_t cap = options_.maxMatches;
  std::vector<uint64_t> found;
  std::vector<uint64_t> occurrences;
  for (const Span& region : regions_) {
    occurrences.clear();
    if (!RegionOccurrences(index, region, occurrences)) continue;
    uint64_t free = region.base;
    for (const uint64_t at : occurrences) {
      if (at < free) continue;
      found.push_back(at);
      free = at + m;
      if (found.size() >= cap) {
        tooBroad = true;
        return found;
      }
    }
  }
  return found;
}

// Every occurrence of pattern `index` in the region as the earlier pairs left it, ascending;
// false when a stretch could not be read again (the region then gives nothing, as a
// region whose read fails gives nothing to a scan).
bool PairBatch::RegionOccurrences(size_t index, const Span& region, std::vector<uint64_t>& out) {
  const uint64_t m = patterns_[index].size();
  if (m == 0 || region.size < m) return true;
  const uint64_t regionEnd = region.base + region.size;
  const uint64_t lastStart = regionEnd - m;
  const std::vector<uint64_t>& candidates = candidates_[index];
  auto c = std::lower_bound(candidates.begin(), candidates.end(), region.base);
  const auto cEnd = std::lower_bound(c, candidates.end(), regionEnd);

  // The written pieces that reach into the region, and the start positions they touch.
  auto piece = std::partition_point(overlay_.begin(), overlay_.end(),
                                    [&](const Piece& p) { return p.End() <= region.base; });
  uint64_t windowFirst = 0, windowLast = 0;  // the starts [first, last] of the open window
  bool open = false;
  const auto flush = [&]() -> bool {
    // candidates before the window are unaffected
    while (c != cEnd && *c < windowFirst) out.push_back(*c++);
    const auto inWindow = c;
    while (c != cEnd && *c <= windowLast) ++c;
    for (uint64_t first = windowFirst; first <= windowLast; first += kSliceStarts) {
      const uint64_t last = std::min(windowLast, first + (kSliceStarts - 1));
      const auto from = std::lower_bound(inWindow, c, first);
      const auto to = std::upper_bound(from, c, last);
      const uint64_t* slice = candidates.data() + (from - candidates.begin());
      if (!DecideSlice(index, first, last, slice, static_cast<size_t>(to - from), out)) return false;
      if (last == windowLast) break;
    }
    return true;
  };
  for (; piece != overlay_.end() && piece->start < regionEnd; ++piece) {
    const uint64_t s = std::max(piece->start, region.base);
    const uint64_t e = std::min(piece->End(), regionEnd);
    const uint64_t first = s - region.base >= m - 1 ? s - (m - 1) : region.base;
    if (first > lastStart) break;
    const uint64_t last = std::min(e - 1, lastStart);
    if (open && first <= windowLast + 1) {
      windowLast = std::max(windowLast, last);
      continue;
    }
    if (open && !flush()) return false;
    windowFirst = first;
    windowLast = last;
    open = true;
  }
  if (open && !flush()) return false;
  while (c != cEnd) out.push_back(*c++);
  return true;
}

// Decides the start positions [first, last] (all touching written bytes) and appends the
// occurrences among them; `candidates` are those of them that were occurrences before
// anything was written.
bool PairBatch::DecideSlice(size_t index, uint64_t first, uint64_t last, const uint64_t* candidates,
                            size_t candidateCount, std::vector<uint64_t>& out) {
  const Bytes& pattern = patterns_[index];
  const size_t m = pattern.size();
  const size_t starts = static_cast<size_t>(last - first) + 1;
  const size_t span = starts + m - 1;
  std::vector<uint8_t>& bytes = sliceBytes_;
  std::vector<uint8_t>& known = sliceKnown_;
  std::vector<uint8_t>& verdict = sliceVerdict_;
  bytes.assign(span, 0);
  known.assign(span, 0);
  auto piece = std::partition_point(overlay_.begin(), overlay_.end(),
                                    [&](const Piece& p) { return p.End() <= first; });
  for (; piece != overlay_.end() && piece->start < first + span; ++piece) {
    const uint64_t s = std::max(piece->start, first);
    const uint64_t e = std::min(piece->End(), first + span);
    std::memcpy(bytes.data() + (s - first), arena_.data() + piece->offset + (s - piece->start), e - s);
    std::memset(known.data() + (s - first), 1, e - s);
  }
  // 0: no, 1: yes, 2: only the memory itself can tell
  verdict.assign(starts, 0);
  bool undecided = false;
  size_t c = 0;
  for (size_t i = 0; i < starts; ++i) {
    const uint64_t at = first + i;
    while (c < candidateCount && candidates[c] < at) ++c;
    const bool wasCandidate = c < candidateCount && candidates[c] == at;
    bool agrees = true, unwritten = false;
    for (size_t j = 0; j < m; ++j) {
      if (!known[i + j]) {
        unwritten = true;
      } else if (bytes[i + j] != static_cast<uint8_t>(pattern[j])) {
        agrees = false;
        break;
      }
    }
    if (!agrees) continue;
    if (!unwritten || wasCandidate) {
      verdict[i] = 1;
    } else {
      verdict[i] = 2;
      undecided = true;
    }
  }
  if (undecided) {
    std::vector<uint8_t>& memory = sliceMemory_;
    memory.resize(span);
    ++stats_.rereads;
    stats_.rereadBytes += span;
    const bool read = process_.Read(first, memory.data(), span);
    if (stats_.rereads % kRereadsBetweenMessages == 0) ProcessPendingMessages();
    if (!read) return false;
    for (size_t i = 0; i < starts; ++i) {
      if (verdict[i] == 2) verdict[i] = std::memcmp(memory.data() + i, pattern.data(), m) == 0 ? 1 : 0;
    }
  }
  for (size_t i = 0; i < starts; ++i) {
    if (verdict[i] == 1) out.push_back(first + i);
  }
  return true;
}

// Adds the bytes written at every address (ascending; a later write wins where two meet)
// to the overlay.
void PairBatch::AddToOverlay(const std::vector<uint64_t>& at, const Bytes& bytes) {
  if (bytes.empty() || at.empty()) return;
  const size_t r = bytes.size();
  std::vector<Piece> merged;
  std::string arena;
  merged.reserve(overlay_.size() + at.size());
  size_t o = 0, w = 0;
  while (o < overlay_.size() || w < at.size()) {
    // one stretch of touching pieces and writes: its extent first, then its bytes
    const size_t o0 = o, w0 = w;
    const bool oldFirst = w == at.size() || (o < overlay_.size() && overlay_[o].start <= at[w]);
    const uint64_t start = oldFirst ? overlay_[o].start : at[w];
    uint64_t end = start;
    for (;;) {
      if (o < overlay_.size() && overlay_[o].start <= end) {
        end = std::max(end, overlay_[o].End());
        ++o;
      } else if (w < at.size() && at[w] <= end) {
        end = std::max(end, at[w] + r);
        ++w;
      } else {
        break;
      }
    }
    const size_t offset = arena.size();
    arena.resize(offset + static_cast<size_t>(end - start));
    for (size_t i = o0; i < o; ++i) {
      std::memcpy(arena.data() + offset + (overlay_[i].start - start), arena_.data() + overlay_[i].offset,
                  overlay_[i].length);
    }
    for (size_t i = w0; i < w; ++i) std::memcpy(arena.data() + offset + (at[i] - start), bytes.data(), r);
    merged.push_back({start, offset, static_cast<size_t>(end - start)});
  }
  overlay_.swap(merged);
  arena_.swap(arena);
}
