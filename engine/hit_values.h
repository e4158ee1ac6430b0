// What the window shows and writes of a narrowing search's hits: the current values of the
// rows in view, a value's display text, and a replacement written at the hits with a record
// of what it replaced (so 恢复 puts back the bytes only where ours still stand).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/address_list.h"
#include "engine/hit_list.h"
#include "engine/hit_search.h"
#include "engine/process_access.h"
#include "support/text.h"

// The current bytes of hits [first, first + count) (clipped to the list), each nothing
// where it cannot be read. One read a hit: meant for the few dozen rows in view.
std::vector<std::optional<std::string>> ReadHitValues(ProcessAccess& process, const HitList& hits, size_t first,
                                                      size_t count);

// A value's bytes for display, GBK: Int as decimal, Double with up to 15 significant digits
// (no trailing zeros, "nan"/"inf"/"-inf" for the special values), Text as the bytes
// themselves, Bytes as hexadecimal pieces "00 F0 3F". Bytes of the wrong width for a number
// show as Bytes.
Text ValueToText(ValueKind kind, std::string_view bytes);

struct HitWriteOutcome {
  HitRefusal refused = HitRefusal::None;
  Text badValueText;
  size_t written = 0;  // places written (each write may still have failed)
  bool allWritten = true;
};

// Writes `value` at every hit, or at the hits whose indices `selected` names (indices out
// of range are ignored), and appends them to `list` with what each held just before (the
// bytes the replacement covers), as RecordWrites does. Refused as Narrow refuses; no window
// messages are handled between the read and the write.
HitWriteOutcome WriteAtHits(ProcessAccess& process, const HitList& hits, const Text& value, AddressList& list,
                            const std::vector<size_t>* selected = nullptr);
