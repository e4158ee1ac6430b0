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

  // Keeps a view of `pattern`, whose bytes must outlive it. No copy of its own: in a scan of
  // the program's own memory a copy in the scan's frame would be found, and written after
  // that frame has ended, over whatever lives there by then.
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

  std::string_view bytes_;
  size_t anchor_ = 0;  // position of the rarest byte
  size_t second_ = 0;  // position of the next rarest byte (the anchor itself when Size() is 1)
  std::vector<uint32_t> prefix_;  // longest proper border of each prefix
};

// Several patterns found in one sweep over a buffer, every occurrence of each (overlapping
// ones included), for the pass that searches many pairs at once.
//
// Each pattern is known by the two neighbouring bytes in it that are rarest in a process's
// memory (its mark, at some offset). The sweep tests 16 positions at a time (SSSE3) whether
// the byte there belongs to the first bytes of the marks and the next one to the second
// bytes; where both do, a bit table of the marks themselves tells whether a mark stands
// there, and only for the patterns with that mark is the whole pattern compared. Without
// SSSE3 every position goes to the bit table. A sweep therefore costs about the same for
// sixty patterns as for two.
class PatternSet {
 public:
  // Patterns shorter than kMinSize or longer than kMaxSize are searched one by one instead.
  static constexpr size_t kMinSize = 2, kMaxSize = 64;
  explicit PatternSet(const std::vector<std::string_view>& patterns);

  size_t Size() const { return patterns_.size(); }
  // For each pattern j < Size() appends base + s to found[j] for every s in [from[j], to[j])
  // where the pattern lies wholly in data[0, size) — in ascending order of s.
  void FindAll(const uint8_t* data, size_t size, const size_t* from, const size_t* to, uint64_t base,
               std::vector<std::vector<uint64_t>*>& found) const;
  // The same without vector instructions.
  void FindAllWithoutVectors(const uint8_t* data, size_t size, const size_t* from, const size_t* to,
                             uint64_t base, std::vector<std::vector<uint64_t>*>& found) const;

 private:
  struct Mark {
    uint16_t key;     // first byte | second byte << 8
    uint32_t pattern;
    uint32_t offset;  // of the mark in the pattern
  };
  void Check(const uint8_t* data, size_t size, size_t at, const size_t* from, const size_t* to, uint64_t base,
             std::vector<std::vector<uint64_t>*>& found) const;
  void Find(const uint8_t* data, size_t size, const size_t* from, const size_t* to, uint64_t base,
            std::vector<std::vector<uint64_t>*>& found, bool vectors) const;
  void Sweep(const uint8_t* data, size_t size, size_t first, size_t last, const size_t* from, const size_t* to,
             uint64_t base, std::vector<std::vector<uint64_t>*>& found, bool vectors) const;

  std::vector<std::string> patterns_;
  std::vector<Mark> marks_;        // sorted by key
  std::vector<uint64_t> markBits_;  // 65536 bits: which keys are marks
  size_t maxOffset_ = 0;
  // Nibble tables of the marks' first and second bytes: for a low nibble, the bits of the
  // high nibbles 0-7 and 8-15 that make a byte of the set.
  alignas(16) uint8_t firstLow_[16] = {}, firstHigh_[16] = {}, secondLow_[16] = {}, secondHigh_[16] = {};
};
