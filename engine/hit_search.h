// The narrowing search: a first search for a value over the client's whole private
// memory, then searches again among its hits only (equal to a value, changed, unchanged,
// increased, decreased), each keeping fewer places, until the few left are written.
//
// Values are compared as the game holds them: 整数 (Int) as 4-byte little-endian integers
// at 4-byte aligned places; 双浮点数 (Double) as 8-byte doubles at 4-byte aligned places
// whose value rounds to the typed number at its typed decimals (DoubleMatch); 文本型 and
// 字节数组 as their exact bytes at any offset.
//
// A first search handles pending window messages between chunks, as FindAll does; a search
// again reads only the pages that hold hits and handles none. A list is only narrowed
// or written in the process and client generation it was made in.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/double_match.h"
#include "engine/hit_list.h"
#include "engine/process_access.h"
#include "engine/value_encoding.h"
#include "support/text.h"

// 64 MiB of hits: about 5.6 million integers or 4.2 million doubles. A value more common
// than that is no value worth narrowing; the player types a rarer one.
constexpr uint64_t kMaxHitBytes = uint64_t{64} << 20;

struct HitSearchOptions {
  uint64_t maxHitBytes = kMaxHitBytes;  // HitList::BytesPerHit × count may not exceed it
  size_t chunkBytes = size_t{1} << 20;
  // Reading the next chunk on a second thread while one is searched (as FindAll can). Off:
  // the search of a chunk costs a fraction of its read, so in turn a first search stays
  // near one plain read, and measured on a busy machine (both processors taken) the second
  // thread made it twice as slow instead.
  bool readAhead = false;
};

struct FirstSearchOutcome {
  HitList hits;
  bool tooCommon = false;  // more hits than maxHitBytes holds: none kept
  bool noProcess = false;  // the process could not be opened
  bool reloaded = false;   // a new client generation began during the search: none kept
  bool badValue = false;   // the value is not of its kind (badValueText says which)
  Text badValueText;
};

FirstSearchOutcome FirstSearch(ProcessAccess& process, ValueKind kind, const Text& value,
                               const HitSearchOptions& options = {});

enum class Narrowing { Equals, Changed, Unchanged, Increased, Decreased };

// Why an operation on a list did nothing.
enum class HitRefusal {
  None,
  NoProcess,          // the process has ended (or cannot be opened)
  OtherProcess,       // the list was made in another process
  EarlierGeneration,  // the list was made in an earlier client generation
  BadValue,           // the value typed is not of the list's kind
  NoOrder,            // Increased/Decreased asked of text or bytes
};

struct NarrowOutcome {
  HitRefusal refused = HitRefusal::None;
  Text badValueText;  // with BadValue: the text refused
  size_t before = 0;  // hits before
  size_t after = 0;   // hits kept
  size_t unreadable = 0;  // dropped because their page could not be read
};

// Keeps the hits that meet the condition and stores their current values as previous
// values. Equals compares with `value` (doubles by DoubleMatch); the others with each hit's
// previous value (Increased/Decreased as signed integers or doubles; a NaN neither). Refused
// with nothing changed as HitRefusal says. Reads only the pages that hold hits, each run of
// them with one read (short gaps read along); a hit whose page cannot be read is dropped.
NarrowOutcome Narrow(ProcessAccess& process, HitList& hits, Narrowing narrowing, const Text& value = {});

// Whether the list may be used in `process` now (its process, the current generation).
HitRefusal CheckBelongs(const HitList& hits, ProcessAccess& process);
