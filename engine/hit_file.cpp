/*
 * Writes a HitList in the byte layout that hit_file.h gives and reads it back, refusing any file
 * whose magic, size, kind, width, checksum or address order does not hold. Put and Get move
 * little-endian integers of a given byte count, and Fnv1a covers every byte before the trailing
 * checksum.
 */
#include "engine/hit_file.h"

#include <cstring>

namespace {

constexpr std::string_view kMagic = "QLHITS01";
// The fixed part before the addresses: magic, process id, start time, kind, width and count,
// 8+4+8+4+4+8 = 36 bytes.
constexpr size_t kHeaderBytes = 8 + 4 + 8 + 4 + 4 + 8;
// The widest value a list holds: a text or byte array typed by a player.
constexpr uint32_t kMaxWidth = 1u << 16;

void Put(std::string& out, uint64_t value, size_t bytes) {
  // Least significant byte first, so the file is little-endian whatever the host.
  for (size_t i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

uint64_t Get(std::string_view in, size_t at, size_t bytes) {
  uint64_t value = 0;
  // The cast to uint8_t keeps a char above 0x7F from sign-extending into the higher bits.
  for (size_t i = 0; i < bytes; ++i) value |= uint64_t{static_cast<uint8_t>(in[at + i])} << (8 * i);
  return value;
}

uint32_t Fnv1a(std::string_view bytes) {
  uint32_t hash = 2166136261u;
  for (const char c : bytes) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 16777619u;
  }
  return hash;
}

bool KnownKind(uint32_t kind) { return kind <= static_cast<uint32_t>(ValueKind::Long); }

}  // namespace

std::string HitsToFile(const HitList& hits) {
  std::string out(kMagic);
  out.reserve(kHeaderBytes + hits.Count() * hits.BytesPerHit() + 4);
  Put(out, hits.process.id, 4);
  Put(out, hits.process.startTime, 8);
  Put(out, static_cast<uint32_t>(hits.kind), 4);
  Put(out, hits.width, 4);
  Put(out, hits.Count(), 8);
  for (const uint64_t address : hits.addresses) Put(out, address, 8);
  out += hits.previous;
  // out already holds the magic and header, so the checksum covers them as well as the body.
  Put(out, Fnv1a(out), 4);
  return out;
}

std::optional<HitList> HitsFromFile(std::string_view bytes, std::string* why) {
  const auto fail = [&](const char* reason) -> std::optional<HitList> {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (bytes.size() < kMagic.size() || bytes.substr(0, kMagic.size()) != kMagic) return fail("not a hits file");
  // The header and checksum must both be present, while a body of zero hits (count 0) is still
  // accepted.
  if (bytes.size() < kHeaderBytes + 4) return fail("truncated");
  HitList hits;
  hits.process.id = static_cast<uint32_t>(Get(bytes, 8, 4));
  hits.process.startTime = Get(bytes, 12, 8);
  const uint32_t kind = static_cast<uint32_t>(Get(bytes, 20, 4));
  const uint64_t width = Get(bytes, 24, 4);
  const uint64_t count = Get(bytes, 28, 8);
  if (!KnownKind(kind) || width == 0 || width > kMaxWidth) return fail("an unknown kind or width of value");
  // Checked by division first: a damaged count could make the product wrap around.
  const uint64_t body = bytes.size() - kHeaderBytes - 4;
  // Each hit takes 8 + width bytes: with width 4, a 64-byte file has a body of 64 - 36 - 4 = 24,
  // so count must be exactly 2.
  if (count > body / (8 + width)) return fail("truncated: its counts ask for more bytes than it holds");
  if (count * (8 + width) != body) return fail("its counts do not add up to its size");
  if (Get(bytes, bytes.size() - 4, 4) != Fnv1a(bytes.substr(0, bytes.size() - 4))) return fail("its checksum does not hold");
  hits.kind = static_cast<ValueKind>(kind);
  hits.width = static_cast<size_t>(width);
  hits.addresses.resize(static_cast<size_t>(count));
  for (size_t i = 0; i < hits.addresses.size(); ++i) {
    hits.addresses[i] = Get(bytes, kHeaderBytes + 8 * i, 8);
    // Addresses must be strictly ascending, so a duplicate address is refused too.
    if (i > 0 && hits.addresses[i] <= hits.addresses[i - 1]) return fail("its addresses are out of order");
  }
  // The previous values follow the addresses directly, and the size checks above guarantee that
  // these count × width bytes exist.
  hits.previous.assign(bytes.substr(kHeaderBytes + 8 * hits.addresses.size(), hits.addresses.size() * hits.width));
  return hits;
}
