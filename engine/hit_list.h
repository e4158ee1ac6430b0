// The places a narrowing search has kept: the process and client generation they were
// found in, the kind and width of the value, the ascending addresses and, for each place,
// the bytes it held at the last search (its previous value, what Changed/Increased/...
// compare with).
//
// Kept lean because a first search may keep millions: an address (8 bytes) and the
// value's own bytes, nothing else: 12 bytes a place for an integer, 16 for a double.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/process_access.h"
#include "engine/value_encoding.h"

struct HitList {
  ProcessIdentity process;
  uint64_t generation = 0;
  ValueKind kind = ValueKind::Int;
  size_t width = 0;                  // bytes of each value
  std::vector<uint64_t> addresses;   // ascending
  std::string previous;              // width bytes per hit, in the order of the addresses

  size_t Count() const { return addresses.size(); }
  bool Empty() const { return addresses.empty(); }
  std::string_view PreviousAt(size_t i) const { return std::string_view(previous).substr(i * width, width); }
  // The bytes the list holds for each hit.
  size_t BytesPerHit() const { return sizeof(uint64_t) + width; }
  static size_t BytesPerHit(size_t width) { return sizeof(uint64_t) + width; }
  // Whether the hits may be read and written in `process` now: found there, in `generation`.
  bool BelongsTo(const ProcessIdentity& process, uint64_t generation) const;
  void Clear();
};
