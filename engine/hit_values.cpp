/*
 * Reads, shows and writes the values at a narrowing search's hits. ReadHitValues reads each row in
 * view with its own read and leaves nothing where a read fails, and ValueToText turns such bytes
 * into display text by kind. WriteAtHits checks that the list belongs to the process, encodes the
 * value, reads what each place holds, writes, and passes both to RecordWrites so a restore can put
 * the old bytes back.
 */
#include "engine/hit_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/client_generation.h"
#include "engine/process_memory.h"

std::vector<std::optional<std::string>> ReadHitValues(ProcessAccess& process, const HitList& hits, size_t first,
                                                      size_t count) {
  std::vector<std::optional<std::string>> values;
  // A start past the end gives an empty vector, and the count is clipped: with 10 hits, first 8
  // and count 5 reads only rows 8 and 9.
  if (first >= hits.Count()) return values;
  count = std::min(count, hits.Count() - first);
  values.reserve(count);
  std::string bytes(hits.width, '\0');
  // The rows in view: a few dozen reads at most.
  for (size_t i = first; i < first + count; ++i) {
    if (process.Read(hits.addresses[i], bytes.data(), bytes.size())) {
      values.emplace_back(bytes);
    } else {
      values.emplace_back(std::nullopt);
    }
  }
  return values;
}

namespace {

Text HexPieces(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  Text text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text.push_back(' ');
    const auto b = static_cast<uint8_t>(bytes[i]);
    // Each byte becomes two uppercase digits, high half first, with one space between bytes, so
    // bytes 0x00 0xF0 0x3F show as "00 F0 3F".
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 15]);
  }
  return text;
}

}  // namespace

Text ValueToText(ValueKind kind, std::string_view bytes) {
  if (kind == ValueKind::Int && bytes.size() == 4) {
    int32_t value;
    std::memcpy(&value, bytes.data(), 4);
    return std::to_string(value);
  }
  if (kind == ValueKind::Double && bytes.size() == 8) {
    double value;
    std::memcpy(&value, bytes.data(), 8);
    if (value != value) return "nan";
    if (value == HUGE_VAL) return "inf";
    if (value == -HUGE_VAL) return "-inf";
    char text[64];
    // Without the C library's locale, which could make the point a comma.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
    return Text(text, result.ptr);
  }
  if (kind == ValueKind::Text) return Text(bytes);
  return HexPieces(bytes);
}

HitWriteOutcome WriteAtHits(ProcessAccess& process, const HitList& hits, const Text& value, AddressList& list,
                            const std::vector<size_t>* selected) {
  HitWriteOutcome outcome;
  outcome.refused = CheckBelongs(hits, process);
  if (outcome.refused != HitRefusal::None) return outcome;
  if (value.empty() || !WellFormedValue(hits.kind, value)) {
    outcome.refused = HitRefusal::BadValue;
    outcome.badValueText = value;
    return outcome;
  }
  const Bytes replacement = EncodeValue(hits.kind, value);
  std::vector<uint64_t> places;
  if (selected) {
    // Sorting and removing duplicates means no place is written or recorded twice: {5, 2, 5}
    // writes at hits 2 and 5, in that order.
    std::vector<size_t> indices = *selected;
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    for (const size_t i : indices) {
      if (i < hits.Count()) places.push_back(hits.addresses[i]);
    }
  } else {
    places = hits.addresses;
  }
  if (places.empty()) return outcome;
  // What each place holds now, as far as the replacement reaches, is what a restore puts
  // back; read and written with no window message handled between.
  Tails before = ReadTails(process, places, 0, replacement.size());
  const WriteTally tally = WriteAtEach(process, places, replacement);
  RecordWrites(list, hits.process, hits.generation, places, replacement, Bytes(), std::move(before));
  // written counts every place tried, and allWritten is false when any single write failed.
  outcome.written = places.size();
  outcome.allWritten = tally.allWritten;
  return outcome;
}
