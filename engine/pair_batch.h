// PairBatch: the search/replace pairs of one feature applied to one process with one read
// of its memory, giving exactly what applying them one after another gives.
//
// How it works. The first pair's turn reads every searchable region once, chunk by chunk
// (the last bytes of the chunk before kept in front, as FindAll does; with
// ScanOptions::readAhead the next chunk is read on a thread of its own while one is
// searched), and finds in it every
// occurrence, overlapping ones included, of every pair's search bytes: the candidates,
// against the memory as it was before this feature wrote anything. No pair is scanned after
// that; pair k is worked out. Its occurrences in the memory as pairs 1 … k-1 left it differ
// from its candidates only at start positions whose m bytes touch a byte those pairs wrote,
// and the batch keeps every byte it wrote (the overlay), so exactly those positions are
// decided again: a written byte unlike the pattern's rules a position out; a position whose
// bytes are all written, or that was a candidate (its unwritten bytes are still the
// pattern's), is a match when its written bytes agree; only for a position that is neither
// is that stretch of memory read again. From the occurrences, FindAll's choice (left to
// right, never overlapping, at most ScanOptions::maxMatches) gives the pair's matches,
// which are written and recorded as SearchAndReplaceIn does.
//
// From the pair concerned on, the batch scans plainly (SearchAndReplaceIn) wherever it could
// not vouch for the result: a search with as many candidates as the match bound (or the
// batch's candidates together above twice that bound), a write that failed, or any other
// write through the engine (a restore, the custom window) while window messages were handled.
// A batch of one pair is always a plain scan.
//
// A batch works in the client generation it was made in: once another has begun (a reload
// handled among window messages) no pair of it writes or records anything.
//
// The pairs may be of different kinds (the favourites applied together), and a pair may be
// passed over (a feature that is not applied after all): it writes nothing, so the pairs
// after it are worked out as if it were not there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/address_list.h"
#include "engine/byte_search.h"
#include "engine/find_all.h"
#include "engine/process_access.h"
#include "engine/process_memory.h"
#include "engine/read_ahead.h"
#include "engine/value_encoding.h"
#include "support/text.h"

struct ValuePair {
  Text search;
  Text replace;
  ValueKind kind = ValueKind::Text;  // set by the batch that takes a kind for all its pairs
};

struct BatchStats {
  uint64_t bytesRead = 0;        // by the one pass
  uint64_t rereads = 0;          // stretches read again to decide a position
  uint64_t rereadBytes = 0;
  size_t peakBufferBytes = 0;    // the pass's chunk buffers at their largest
  size_t peakCandidates = 0;     // candidates held at once
  int plainFrom = -1;            // the first pair (0-based) scanned plainly; -1: none
};

class PairBatch {
 public:
  // pairs: the pairs that take part, in order. onePass false gives the plain sequence, each
  // pair a scan of its own (the reference the one pass must equal).
  PairBatch(ProcessAccess& process, ValueKind kind, std::vector<ValuePair> pairs,
            const ScanOptions& options = {}, bool onePass = true);
  // Each pair of its own kind.
  PairBatch(ProcessAccess& process, std::vector<ValuePair> pairs, const ScanOptions& options = {},
            bool onePass = true);
  PairBatch(const PairBatch&) = delete;
  PairBatch& operator=(const PairBatch&) = delete;

  // Searches pair `index` and replaces its matches, appending them to the list. Pairs are
  // applied in ascending order, each at most once; the pairs passed over (and those after
  // the last one applied) are never searched for or written. After a new client generation
  // has begun it does nothing and says so (ReplaceOutcome::reloaded).
  ReplaceOutcome Apply(size_t index, AddressList& list);
  size_t Size() const { return pairs_.size(); }
  const BatchStats& Stats() const { return stats_; }

 private:
  struct Span {
    uint64_t base = 0;
    uint64_t size = 0;
  };
  struct Piece {  // written bytes: arena_[offset, offset + length) at start
    uint64_t start = 0;
    size_t offset = 0;
    size_t length = 0;
    uint64_t End() const { return start + length; }
  };

  void RunPass();
  using ChunkBuffers = std::vector<uint8_t>[2];
  bool PassRegion(const Span& region, ChunkBuffers& buffers, ReadAhead& readAhead);
  void GoPlainFrom(size_t index);
  void BuildSet();
  std::vector<uint64_t> Matches(size_t index, bool& tooBroad);
  bool RegionOccurrences(size_t index, const Span& region, std::vector<uint64_t>& out);
  bool DecideSlice(size_t index, uint64_t first, uint64_t last, const uint64_t* candidates,
                   size_t candidateCount, std::vector<uint64_t>& out);
  void AddToOverlay(const std::vector<uint64_t>& at, const Bytes& bytes);

  ProcessAccess& process_;
  std::vector<ValuePair> pairs_;
  const ScanOptions options_;
  const uint64_t generation_;  // the client generation the batch works in
  std::vector<Bytes> patterns_;
  std::vector<BytePattern> searchers_;
  std::unique_ptr<PatternSet> set_;  // the active patterns searched in one sweep
  size_t setFor_ = SIZE_MAX;         // the active_ the set was made for
  std::vector<size_t> setPairs_;     // the set's patterns by pair index
  std::vector<bool> inSet_;
  std::vector<size_t> setFrom_, setTo_;
  std::vector<std::vector<uint64_t>*> setFound_;
  std::vector<std::vector<uint64_t>> candidates_;
  size_t active_ = 0;     // pairs [0, active_) have candidates
  size_t plainFrom_ = 0;  // pairs from here on are scanned plainly
  size_t next_ = 0;       // the first pair Apply may still be asked for
  bool passRan_ = false;
  uint64_t expectedWrites_ = 0;
  std::vector<Span> regions_;  // searchable regions read whole by the pass
  std::vector<Piece> overlay_;  // sorted, disjoint, not touching
  std::string arena_;
  std::vector<uint8_t> sliceBytes_, sliceKnown_, sliceVerdict_, sliceMemory_;
  BatchStats stats_;
};
