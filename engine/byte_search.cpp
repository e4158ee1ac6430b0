#include "engine/byte_search.h"

#include <cstring>

namespace {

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
  const auto* pattern = reinterpret_cast<const uint8_t*>(bytes_.data());
  const uint8_t anchorByte = pattern[anchor_];
  if (m == 1) {
    const void* hit = std::memchr(data + from, anchorByte, size - from);
    return hit ? static_cast<size_t>(static_cast<const uint8_t*>(hit) - data) : kNotFound;
  }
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
    // Comparing costs at most m a candidate; once that outweighs the ground covered, the
    // rest is searched in linear time.
    failedCost += m;
    if (failedCost > 2 * (start - from) + 8 * m) return FindByPrefixTable(data, size, start);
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
