// FindAll: every occurrence of a byte pattern in the private memory of a process.
//
// Regions are visited from address 0 upwards. A searched region is read in chunks; each
// chunk is searched together with the tail of the previous one that a match could still
// start in, so the matches are exactly those of a search over the whole region: every byte
// offset a candidate, ascending, never overlapping (the search goes on after a hit's last
// byte), never spanning two regions. Extra memory is one chunk plus the pattern (two when
// the next chunk is read ahead), whatever the target holds, and the matches themselves are bounded: the scan stops at the
// kMaxMatchesPerSearch-th match, so a search for something as common as eight zero bytes
// keeps a few megabytes of addresses instead of exhausting a 32-bit program. The chunk is
// 1 MiB on both platforms: it reads as fast as larger ones (measured reading another
// process of 512 MiB: natively about 6 GB/s at 1 and 4 MiB; under Wine 1.07, 0.94 and
// 0.90 GB/s at 1, 4 and 16 MiB), is searched while it is still in the processor's cache,
// and keeps the time between two handlings of window messages to a few milliseconds (a
// 16 MiB read under Wine takes longer than 50 ms). A region whose read fails
// contributes nothing, as if it had been read in one piece. Pending window messages are
// processed after every chunk and every region.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/process_access.h"

// A million addresses: 8 MB while the scan holds them, 4 MB in a 32-bit program's
// AddressList afterwards, and still far more than any value of the game needs.
constexpr size_t kMaxMatchesPerSearch = 1'000'000;

// The bound on one search's matches as the status texts write it ("100万").
std::string MatchBoundText();

struct ScanOptions {
  size_t chunkBytes = size_t{1} << 20;
  size_t maxMatches = kMaxMatchesPerSearch;  // the scan stops at this many matches
  // A scan (and the one pass over several pairs) reads the next chunk on a second thread
  // while it searches one. Natively that brings a scan close to the time of one plain read;
  // under Wine every read and every wait is a request to the one wineserver, and measured
  // the pass got slower, so the Windows build reads in turn.
#ifdef _WIN32
  bool readAhead = false;
#else
  bool readAhead = true;
#endif
  // The one pass finds its patterns in one sweep (PatternSet) rather than one by one.
  bool patternSet = true;
};

struct ScanStats {
  uint64_t regions = 0;          // regions visited
  uint64_t searchedRegions = 0;  // regions read and searched to their end
  uint64_t bytesRead = 0;
  size_t peakBufferBytes = 0;    // the scan's own buffer at its largest
  bool reachedLimit = false;     // stopped at maxMatches: there may be more
};

std::vector<uint64_t> FindAll(RegionSource& source, std::string_view pattern,
                              const ScanOptions& options = {}, ScanStats* stats = nullptr);

// Opens the process, scans it and closes it again. Process 0 finds nothing.
std::vector<uint64_t> FindAll(uint32_t processId, std::string_view pattern);
