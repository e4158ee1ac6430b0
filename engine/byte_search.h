// Finding a byte pattern inside a buffer.
//
// The search picks the pattern's two rarest bytes (by how common each byte value is in a
// process's memory: 00 most, then FF and small numbers, ASCII, high bytes least), finds the
// offsets where both stand in their places, 64 offsets at a time with SSE2, and only there
// compares the whole pattern. A zero-led byte array in zero-filled memory therefore
// costs no more than any other pattern. Without SSE2 it finds the rarest byte with memchr
// instead. Should candidates keep failing anyway (a pattern made of common bytes in memory
// that nearly matches everywhere), the rest of the buffer is searched with Knuth-Morris-
// Pratt, so no input is quadratic.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class BytePattern {
 public:
  static constexpr size_t kNotFound = static_cast<size_t>(-1);

  explicit BytePattern(std::string_view pattern);

  size_t Size() const { return bytes_.size(); }
  // Offset of the first occurrence that starts at or after `from` and lies wholly inside
  // data[0, size), or kNotFound. The empty pattern is never found.
  size_t FindIn(const uint8_t* data, size_t size, size_t from) const;
  // The same search as the processor without SSE2 does it: memchr for the rarest byte.
  size_t FindInWithoutVectors(const uint8_t* data, size_t size, size_t from) const;

 private:
  size_t FindByPairFilter(const uint8_t* data, size_t size, size_t from) const;  // SSE2
  size_t FindByMemchr(const uint8_t* data, size_t size, size_t from) const;
  size_t FindByPrefixTable(const uint8_t* data, size_t size, size_t from) const;
  bool TooManyFailures(size_t failedCost, size_t from, size_t reached) const {
    // Comparing costs at most m a candidate; once that outweighs the ground covered, the
    // rest is searched in linear time.
    return failedCost > 2 * (reached - from) + 8 * bytes_.size();
  }

  std::string bytes_;
  size_t anchor_ = 0;  // position of the rarest byte
  size_t second_ = 0;  // position of the next rarest byte (the anchor itself when Size() is 1)
  std::vector<uint32_t> prefix_;  // longest proper border of each prefix
};
