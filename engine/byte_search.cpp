/*
 * Finds byte patterns in memory buffers, one pattern at a time or many in one pass. A BytePattern
 * picks its two rarest bytes as a cheap filter and builds a prefix table. FindIn scans with a
 * 16-byte SSE2 pair filter where available, else with memchr on the rarest byte, and either one
 * switches to the linear prefix-table scan once failed comparisons cost too much. A PatternSet
 * gives each pattern a two-byte mark, keeps the marks sorted with a 65536-bit presence map and
 * nibble tables, and sweeps mark positions with AVX2, SSSE3 or plain code. Each candidate is
 * compared in full and its address appended to that pattern's list.
 */
#include "engine/byte_search.h"

#include <cstring>

#include <algorithm>

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#include <immintrin.h>
#include <tmmintrin.h>
#define QUELMAR_SSE2_SEARCH 1
#else
#define QUELMAR_SSE2_SEARCH 0
#endif
// 32 bytes at a time natively only: mingw's GCC keeps the stack 16-byte aligned, which
// spilled AVX registers need at 32.
#if QUELMAR_SSE2_SEARCH && !defined(_WIN32)
#define QUELMAR_AVX2_SEARCH 1
#else
#define QUELMAR_AVX2_SEARCH 0
#endif

namespace {

// On x86-64 SSE2 is part of the base instruction set. On 32-bit x86 the processor is asked once
// and the answer kept in a static.
bool HaveSse2() {
#if defined(__x86_64__)
  return true;
#elif QUELMAR_SSE2_SEARCH
  static const bool have = __builtin_cpu_supports("sse2");
  return have;
#else
  return false;
#endif
}

bool HaveSsse3() {
#if QUELMAR_SSE2_SEARCH
  static const bool have = __builtin_cpu_supports("ssse3");
  return have;
#else
  return false;
#endif
}

#if QUELMAR_AVX2_SEARCH
bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}
#endif

// Rough commonness of a byte value in process memory; higher is more common.
int Commonness(uint8_t b) {
  // Zero bytes score highest, then 0xFF, control bytes, digits and a few marks, letters, and bytes
  // at or above 0x80 lowest; 'x' scores 20, 0xC8 scores 10.
  if (b == 0x00) return 100;
  if (b == 0xFF) return 60;
  if (b < 0x10) return 50;
  if (b < 0x20) return 30;
  if (b == ' ' || b == '?' || b == '@' || (b >= '0' && b <= '9')) return 25;
  if (b >= 'a' && b <= 'z') return 20;
  if (b >= 'A' && b <= 'Z') return 15;
  if (b < 0x80) return 12;
  return 10;
}

}  // namespace

BytePattern::BytePattern(std::string_view pattern) : bytes_(pattern) {
  const size_t m = bytes_.size();
  if (m == 0) return;
  auto at = [&](size_t i) { return static_cast<uint8_t>(bytes_[i]); };
  for (size_t i = 1; i < m; ++i) {
    // The strict comparison keeps the earliest of equally rare bytes; for "\0\0Z" the anchor is
    // the 'Z' at position 2.
    if (Commonness(at(i)) < Commonness(at(anchor_))) anchor_ = i;
  }
  second_ = anchor_;
  for (size_t i = 0; i < m; ++i) {
    if (i == anchor_) continue;
    // This picks the rarest byte at any other position. A one-byte pattern has no other, so
    // second_ stays equal to anchor_ and both filters test the same byte.
    if (second_ == anchor_ || Commonness(at(i)) < Commonness(at(second_))) second_ = i;
  }
  prefix_.assign(m, 0);
  uint32_t k = 0;
  // prefix_[i] is the length of the longest proper prefix of bytes [0, i] that also ends at i; for
  // "abab" the table is 0, 0, 1, 2.
  for (size_t i = 1; i < m; ++i) {
    while (k > 0 && at(i) != at(k)) k = prefix_[k - 1];
    if (at(i) == at(k)) ++k;
    prefix_[i] = k;
  }
}

size_t BytePattern::FindIn(const uint8_t* data, size_t size, size_t from) const {
  const size_t m = bytes_.size();
  // An empty pattern, or fewer than m bytes from `from` to the end, finds nothing.
  if (m == 0 || from > size || size - from < m) return kNotFound;
  // The pair filter also where memchr is fast (glibc): it does not slow down on patterns
  // whose rarest byte is common. Windows' C runtime has only a byte-by-byte memchr.
  if (HaveSse2()) return FindByPairFilter(data, size, from);
  return FindByMemchr(data, size, from);
}

size_t BytePattern::FindInWithoutVectors(const uint8_t* data, size_t size, size_t from) const {
  const size_t m = bytes_.size();
  if (m == 0 || from > size || size - from < m) return kNotFound;
  return FindByMemchr(data, size, from);
}

#if QUELMAR_SSE2_SEARCH
__attribute__((target("sse2"))) size_t BytePattern::FindByPairFilter(const uint8_t* data, size_t size,
                                                                    size_t from) const {
  const size_t m = bytes_.size();
  const auto* pattern = reinterpret_cast<const uint8_t*>(bytes_.data());
  const uint8_t anchorByte = pattern[anchor_], secondByte = pattern[second_];
  const __m128i anchorBytes = _mm_set1_epi8(static_cast<char>(anchorByte));
  const __m128i secondBytes = _mm_set1_epi8(static_cast<char>(secondByte));
  // 16 offsets from `at`: where both bytes stand in their places
#define PAIRS_AT(at)                                                                                \
  _mm_and_si128(                                                                                    \
      _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + (at) + anchor_)), anchorBytes), \
      _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + (at) + second_)), secondBytes))
  const size_t lastStart = size - m;
  size_t start = from;
  size_t failedCost = 0;
  // Each round tests the 64 starts [start, start + 64), all at or below lastStart. The highest
  // byte loaded is then lastStart + max(anchor_, second_) at most, still inside the buffer.
  while (start <= lastStart && lastStart - start >= 63) {
    const __m128i p0 = PAIRS_AT(start), p1 = PAIRS_AT(start + 16), p2 = PAIRS_AT(start + 32),
                  p3 = PAIRS_AT(start + 48);
    const __m128i any = _mm_or_si128(_mm_or_si128(p0, p1), _mm_or_si128(p2, p3));
    if (_mm_movemask_epi8(any) != 0) {
      const __m128i blocks[4] = {p0, p1, p2, p3};
      for (size_t block = 0; block < 4; ++block) {
        // Blocks and bits go from low to high, so the first full match returned is the earliest
        // start; mask &= mask - 1 clears the bit just tried.
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(blocks[block]));
        while (mask != 0) {
          const size_t candidate = start + 16 * block + static_cast<size_t>(__builtin_ctz(mask));
          if (std::memcmp(data + candidate, pattern, m) == 0) return candidate;
          // Each failed comparison adds the pattern length to the cost handed to TooManyFailures.
          failedCost += m;
          mask &= mask - 1;
        }
      }
      // Every start of this round has been tried, so the prefix-table scan takes over at start +
      // 64 without skipping or repeating a start.
      if (TooManyFailures(failedCost, from, start + 64)) return FindByPrefixTable(data, size, start + 64);
    }
    start += 64;
  }
#undef PAIRS_AT
  // Fewer than 64 starts remain, and each is tested with both filter bytes before the full
  // comparison.
  for (; start <= lastStart; ++start) {
    if (data[start + anchor_] == anchorByte && data[start + second_] == secondByte &&
        std::memcmp(data + start, pattern, m) == 0) {
      return start;
    }
  }
  return kNotFound;
}

#else
size_t BytePattern::FindByPairFilter(const uint8_t* data, size_t size, size_t from) const {
  return FindByMemchr(data, size, from);
}
#endif

size_t BytePattern::FindByMemchr(const uint8_t* data, size_t size, size_t from) const {
  const size_t m = bytes_.size();
  const auto* pattern = reinterpret_cast<const uint8_t*>(bytes_.data());
  const uint8_t anchorByte = pattern[anchor_];
  const uint8_t secondByte = pattern[second_];
  const size_t lastStart = size - m;
  size_t start = from;
  size_t failedCost = 0;
  while (start <= lastStart) {
    // memchr covers only the anchor positions of starts start to lastStart, which is lastStart -
    // start + 1 bytes. A hit at 10 with anchor_ 2 is candidate start 8.
    const void* hit = std::memchr(data + start + anchor_, anchorByte, lastStart - start + 1);
    if (hit == nullptr) return kNotFound;
    const size_t candidate = static_cast<size_t>(static_cast<const uint8_t*>(hit) - data) - anchor_;
    if (data[candidate + second_] == secondByte && std::memcmp(data + candidate, pattern, m) == 0) {
      return candidate;
    }
    // The search resumes one past the failed candidate, so overlapping matches are still found.
    start = candidate + 1;
    failedCost += m;
    if (TooManyFailures(failedCost, from, start)) return FindByPrefixTable(data, size, start);
  }
  return kNotFound;
}

size_t BytePattern::FindByPrefixTable(const uint8_t* data, size_t size, size_t from) const {
  const size_t m = bytes_.size();
  const auto* pattern = reinterpret_cast<const uint8_t*>(bytes_.data());
  size_t matched = 0;
  for (size_t i = from; i < size; ++i) {
    while (matched > 0 && data[i] != pattern[matched]) matched = prefix_[matched - 1];
    if (data[i] == pattern[matched]) ++matched;
    // A match ending at i began m - 1 bytes earlier: m = 4 ending at 11 starts at 8.
    if (matched == m) return i + 1 - m;
  }
  return kNotFound;
}

// ---- several patterns at once ---------------------------------------------------------

PatternSet::PatternSet(const std::vector<std::string_view>& patterns) : markBits_(65536 / 64, 0) {
  // Each pattern's mark is the adjacent byte pair with the lowest summed commonness, earliest on a
  // tie; its offset is where the pair starts in the pattern.
  for (const std::string_view pattern : patterns) {
    const auto* p = reinterpret_cast<const uint8_t*>(pattern.data());
    size_t best = 0;
    for (size_t i = 1; i + 1 < pattern.size(); ++i) {
      if (Commonness(p[i]) + Commonness(p[i + 1]) < Commonness(p[best]) + Commonness(p[best + 1])) best = i;
    }
    const uint8_t first = p[best], second = p[best + 1];
    // The first byte goes in the low half, the same way Check builds a key from data[at] and
    // data[at + 1].
    const uint16_t key = static_cast<uint16_t>(first | second << 8);
    marks_.push_back({key, static_cast<uint32_t>(patterns_.size()), static_cast<uint32_t>(best)});
    patterns_.emplace_back(pattern);
    // markBits_ has 1024 words of 64 bits, one bit per possible key.
    markBits_[key >> 6] |= uint64_t{1} << (key & 63);
    // Below, each mark byte enters a nibble table. The low nibble picks one of 16 rows, high
    // nibbles 0–7 use the Low table and 8–15 the High one, and the bit is the high nibble mod 8.
    // So 0x41 sets bit 4 of firstLow_[1], and 0xC8 sets bit 4 of firstHigh_[8].
    maxOffset_ = std::max(maxOffset_, best);
    (first >> 4 < 8 ? firstLow_ : firstHigh_)[first & 15] |= static_cast<uint8_t>(1u << ((first >> 4) & 7));
    (second >> 4 < 8 ? secondLow_ : secondHigh_)[second & 15] |= static_cast<uint8_t>(1u << ((second >> 4) & 7));
  }
  // The sort by key lets Check find every mark of one key with lower_bound. It is stable, so
  // patterns sharing a key stay in the order given.
  std::stable_sort(marks_.begin(), marks_.end(), [](const Mark& a, const Mark& b) { return a.key < b.key; });
}

// The mark positions: the start of every pattern whose mark stands at `at`.
void PatternSet::Check(const uint8_t* data, size_t size, size_t at, const size_t* from, const size_t* to,
                       uint64_t base, std::vector<std::vector<uint64_t>*>& found) const {
  const uint16_t key = static_cast<uint16_t>(data[at] | data[at + 1] << 8);
  if ((markBits_[key >> 6] >> (key & 63) & 1) == 0) return;
  auto mark = std::lower_bound(marks_.begin(), marks_.end(), key, [](const Mark& m, uint16_t k) { return m.key < k; });
  for (; mark != marks_.end() && mark->key == key; ++mark) {
    // A mark at `at` means its pattern starts `offset` bytes earlier. Starts outside that
    // pattern's [from, to), or leaving too few bytes for it, are skipped.
    if (at < mark->offset) continue;
    const size_t start = at - mark->offset;
    const std::string& pattern = patterns_[mark->pattern];
    if (start < from[mark->pattern] || start >= to[mark->pattern] || size - start < pattern.size()) continue;
    // Found addresses are base + start: base 0x400000 and start 0x10 give 0x400010.
    if (std::memcmp(data + start, pattern.data(), pattern.size()) == 0) found[mark->pattern]->push_back(base + start);
  }
}

void PatternSet::FindAll(const uint8_t* data, size_t size, const size_t* from, const size_t* to, uint64_t base,
                         std::vector<std::vector<uint64_t>*>& found) const {
  // The vector sweep needs SSSE3 for its byte shuffles.
  Find(data, size, from, to, base, found, HaveSsse3());
}

void PatternSet::FindAllWithoutVectors(const uint8_t* data, size_t size, const size_t* from, const size_t* to,
                                       uint64_t base, std::vector<std::vector<uint64_t>*>& found) const {
  Find(data, size, from, to, base, found, false);
}

void PatternSet::Find(const uint8_t* data, size_t size, const size_t* from, const size_t* to, uint64_t base,
                      std::vector<std::vector<uint64_t>*>& found, bool vectors) const {
  // The mark positions that can matter: [first, last), the second byte inside the buffer.
  size_t first = SIZE_MAX, last = 0;
  for (const Mark& mark : marks_) {
    const size_t j = mark.pattern;
    if (from[j] >= to[j]) continue;
    // A pattern's mark positions run from from[j] + offset up to to[j] + offset, and patterns with
    // an empty range take no part.
    first = std::min(first, from[j] + mark.offset);
    last = std::max(last, to[j] + mark.offset);
  }
  if (size < 2 || first == SIZE_MAX) return;
  // Clipping to size - 1 keeps each mark position's second byte inside the buffer. One pattern
  // with offset 3 and range [0, 100) in a 50-byte buffer gives [3, 49).
  last = std::min(last, size - 1);
  if (first < last) Sweep(data, size, first, last, from, to, base, found, vectors);
}

namespace {

#if QUELMAR_SSE2_SEARCH
// 0xFF in each of the 16 bytes that belong to the set the nibble tables describe.
__attribute__((target("ssse3"))) inline __m128i InSet(__m128i bytes, __m128i low, __m128i high, __m128i bitOfHigh) {
  const __m128i nibbles = _mm_set1_epi8(0x0F);
  const __m128i lo = _mm_and_si128(bytes, nibbles);
  // The 16-bit shift pulls bits of the neighbouring byte into the top nibble; masking with 0x0F
  // leaves each byte's own high nibble.
  const __m128i hi = _mm_and_si128(_mm_srli_epi16(bytes, 4), nibbles);
  const __m128i isHigh = _mm_cmpgt_epi8(hi, _mm_set1_epi8(7));
  // Each byte's row comes from the High table when its high nibble is 8 or more and from the Low
  // table otherwise.
  const __m128i row = _mm_or_si128(_mm_and_si128(isHigh, _mm_shuffle_epi8(high, lo)),
                                   _mm_andnot_si128(isHigh, _mm_shuffle_epi8(low, lo)));
  // Indexed by the high nibble, bitOfHigh gives 1 << (high nibble mod 8), the bit the constructor
  // set for it.
  const __m128i bit = _mm_shuffle_epi8(bitOfHigh, hi);
  // A byte passes when its row has that bit. The tables can admit bytes no mark uses, so every hit
  // still goes through Check.
  return _mm_cmpeq_epi8(_mm_and_si128(row, bit), bit);
}

// Mark positions in [first, last) whose two bytes both belong to the marks' byte sets are
// handed to `check`, ascending; returns where it stopped (fewer than 17 bytes left).
template <class CheckFn>
__attribute__((target("ssse3"))) size_t SweepVectors(const uint8_t* data, size_t size, size_t first, size_t last,
                                                      const uint8_t* firstLow, const uint8_t* firstHigh,
                                                      const uint8_t* secondLow, const uint8_t* secondHigh,
                                                      CheckFn&& check) {
  const __m128i fLow = _mm_load_si128(reinterpret_cast<const __m128i*>(firstLow));
  const __m128i fHigh = _mm_load_si128(reinterpret_cast<const __m128i*>(firstHigh));
  const __m128i sLow = _mm_load_si128(reinterpret_cast<const __m128i*>(secondLow));
  const __m128i sHigh = _mm_load_si128(reinterpret_cast<const __m128i*>(secondHigh));
  const __m128i bitOfHigh = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  size_t at = first;
  // at + 16 <= last keeps all 16 positions below last, and at + 17 <= size keeps the load at data
  // + at + 1 inside the buffer.
  while (at + 16 <= last && at + 17 <= size) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 1));
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(InSet(a, fLow, fHigh, bitOfHigh), InSet(b, sLow, sHigh, bitOfHigh))));
    while (mask != 0) {
      // Lowest set bit first, so positions reach `check` in ascending order.
      check(at + static_cast<size_t>(__builtin_ctz(mask)));
      mask &= mask - 1;
    }
    at += 16;
  }
  return at;
}

#if QUELMAR_AVX2_SEARCH
// The same 32 bytes at a time, where the processor has AVX2 (the nibble tables in both lanes).
__attribute__((target("avx2"), always_inline)) inline __m256i InSet32(__m256i bytes, __m256i low, __m256i high, __m256i bitOfHigh) {
  const __m256i nibbles = _mm256_set1_epi8(0x0F);
  const __m256i lo = _mm256_and_si256(bytes, nibbles);
  const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibbles);
  const __m256i isHigh = _mm256_cmpgt_epi8(hi, _mm256_set1_epi8(7));
  // blendv takes the High-table row where isHigh is set, in place of the and/andnot pair.
  const __m256i row = _mm256_blendv_epi8(_mm256_shuffle_epi8(low, lo), _mm256_shuffle_epi8(high, lo), isHigh);
  const __m256i bit = _mm256_shuffle_epi8(bitOfHigh, hi);
  return _mm256_cmpeq_epi8(_mm256_and_si256(row, bit), bit);
}

template <class CheckFn>
__attribute__((target("avx2"))) size_t SweepVectors32(const uint8_t* data, size_t size, size_t first, size_t last,
                                                       const uint8_t* firstLow, const uint8_t* firstHigh,
                                                       const uint8_t* secondLow, const uint8_t* secondHigh,
                                                       CheckFn&& check) {
  // Both 128-bit lanes get the tables because the 256-bit byte shuffle looks up only within its
  // own lane.
  const __m256i fLow = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(firstLow)));
  const __m256i fHigh = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(firstHigh)));
  const __m256i sLow = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(secondLow)));
  const __m256i sHigh = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(secondHigh)));
  const __m256i bitOfHigh = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128,
                                             1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  size_t at = first;
  while (at + 32 <= last && at + 33 <= size) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at + 1));
    unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(
        _mm256_and_si256(InSet32(a, fLow, fHigh, bitOfHigh), InSet32(b, sLow, sHigh, bitOfHigh))));
    while (mask != 0) {
      check(at + static_cast<size_t>(__builtin_ctz(mask)));
      mask &= mask - 1;
    }
    at += 32;
  }
  return at;
}
#endif
#endif

}  // namespace

void PatternSet::Sweep(const uint8_t* data, size_t size, size_t first, size_t last, const size_t* from,
                       const size_t* to, uint64_t base, std::vector<std::vector<uint64_t>*>& found,
                       bool vectors) const {
  size_t at = first;
#if QUELMAR_SSE2_SEARCH
  if (vectors) {
    const auto check = [&](size_t position) { Check(data, size, position, from, to, base, found); };
#if QUELMAR_AVX2_SEARCH
    // AVX2 covers what it can, the 16-byte sweep continues while 17 bytes remain, and the plain
    // loop finishes. Every position in [first, last) is seen once, in order.
    if (HaveAvx2()) at = SweepVectors32(data, size, at, last, firstLow_, firstHigh_, secondLow_, secondHigh_, check);
#endif
    at = SweepVectors(data, size, at, last, firstLow_, firstHigh_, secondLow_, secondHigh_, check);
  }
#else
  (void)vectors;
#endif
  // Positions the vector sweeps left, or all of them when vectors are off or absent, are checked
  // one at a time.
  for (; at < last; ++at) Check(data, size, at, from, to, base, found);
}
