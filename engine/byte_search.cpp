#include "engine/byte_search.h"

#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#define QUELMAR_SSE2_SEARCH 1
#else
#define QUELMAR_SSE2_SEARCH 0
#endif

namespace {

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

// Rough commonness of a byte value in process memory; higher is more common.
int Commonness(uint8_t b) {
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
    if (Commonness(at(i)) < Commonness(at(anchor_))) anchor_ = i;
  }
  second_ = anchor_;
  for (size_t i = 0; i < m; ++i) {
    if (i == anchor_) continue;
    if (second_ == anchor_ || Commonness(at(i)) < Commonness(at(second_))) second_ = i;
  }
  prefix_.assign(m, 0);
  uint32_t k = 0;
  for (size_t i = 1; i < m; ++i) {
    while (k > 0 && at(i) != at(k)) k = prefix_[k - 1];
    if (at(i) == at(k)) ++k;
    prefix_[i] = k;
  }
}

size_t BytePattern::FindIn(const uint8_t* data, size_t size, size_t from) const {
  const size_t m = bytes_.size();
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
  while (start <= lastStart && lastStart - start >= 63) {
    const __m128i p0 = PAIRS_AT(start), p1 = PAIRS_AT(start + 16), p2 = PAIRS_AT(start + 32),
                  p3 = PAIRS_AT(start + 48);
    const __m128i any = _mm_or_si128(_mm_or_si128(p0, p1), _mm_or_si128(p2, p3));
    if (_mm_movemask_epi8(any) != 0) {
      const __m128i blocks[4] = {p0, p1, p2, p3};
      for (size_t block = 0; block < 4; ++block) {
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(blocks[block]));
        while (mask != 0) {
          const size_t candidate = start + 16 * block + static_cast<size_t>(__builtin_ctz(mask));
          if (std::memcmp(data + candidate, pattern, m) == 0) return candidate;
          failedCost += m;
          mask &= mask - 1;
        }
      }
      if (TooManyFailures(failedCost, from, start + 64)) return FindByPrefixTable(data, size, start + 64);
    }
    start += 64;
  }
#undef PAIRS_AT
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
    const void* hit = std::memchr(data + start + anchor_, anchorByte, lastStart - start + 1);
    if (hit == nullptr) return kNotFound;
    const size_t candidate = static_cast<size_t>(static_cast<const uint8_t*>(hit) - data) - anchor_;
    if (data[candidate + second_] == secondByte && std::memcmp(data + candidate, pattern, m) == 0) {
      return candidate;
    }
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
    if (matched == m) return i + 1 - m;
  }
  return kNotFound;
}
