/*
 * Tests the byte pattern searcher and the pattern set against plain scans. Each search runs once
 * with vectors and once without, and the tests require both results to equal the plain scan.
 * Single-pattern hits are collected without overlap by restarting past each match. Set hits
 * include overlaps, are limited to a start range per pattern and are reported shifted by a base
 * offset. Random rounds use seeded generators, so a failing round repeats.
 */
#include <gtest/gtest.h>

#include <random>

#include "engine/byte_search.h"
#include "tests/engine/memory_target.h"

namespace {

// Every match, found with the vector search and (checked to agree) without it.
std::vector<uint64_t> AllMatches(const std::string& haystack, const std::string& pattern) {
  // Each loop below restarts the search at `from`. An empty pattern must give kNotFound at once
  // (the table expects no hits), or `from` would never advance.
  const BytePattern searcher(pattern);
  const auto* data = reinterpret_cast<const uint8_t*>(haystack.data());
  std::vector<uint64_t> found, foundWithoutVectors;
  for (size_t from = 0, hit; (hit = searcher.FindIn(data, haystack.size(), from)) != BytePattern::kNotFound;) {
    found.push_back(hit);
    // Skipping the whole match keeps hits from overlapping: in "aaaaa" with "aa" the hits are 0
    // and 2, never 1 or 3.
    from = hit + pattern.size();
  }
  for (size_t from = 0, hit;
       (hit = searcher.FindInWithoutVectors(data, haystack.size(), from)) != BytePattern::kNotFound;) {
    foundWithoutVectors.push_back(hit);
    from = hit + pattern.size();
  }
  // Both paths must give the same list, not just the expected one, so that a fault in either path
  // shows here.
  EXPECT_EQ(found, foundWithoutVectors);
  return found;
}

TEST(BytePattern, MatchesThePlainDefinition) {
  using namespace std::string_literals;
  struct Case {
    std::string haystack, pattern;
    // Starts of non-overlapping matches, in increasing order.
    std::vector<uint64_t> offsets;
  } cases[] = {
      {"abcabcabc", "abcabc", {0}},
      {"aaaa", "aa", {0, 2}},
      {"aaaaa", "aa", {0, 2}},
      {"xAbcx abc", "abc", {6}},
      {"abc", "abcd", {}},
      {"abc", "", {}},
      {"", "a", {}},
      {"\0\0\0\0\0\0\xf0\x3f\0\0\xf0\x3f"s, "\0\0\xf0\x3f"s, {4, 8}},
      {std::string(4096, '\0') + "\xf0\x3f"s, "\0\0\xf0\x3f"s, {4094}},
      {std::string(10, '\0'), std::string(4, '\0'), {0, 4}},
      {"q", "q", {0}},
      {"xyz", "z", {2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AllMatches(c.haystack, c.pattern), c.offsets) << c.pattern;
  }
}

TEST(BytePattern, AgreesWithTheDefinitionOnNearMatchesEverywhere) {
  // Small alphabets make candidates that fail late, which also drives the search into its
  // linear fallback.
  std::mt19937 random(7);
  for (int round = 0; round < 400; ++round) {
    // The alphabet cycles through 2, 3 and 4 symbols, the bytes 0 up to alphabet-1.
    const int alphabet = 2 + round % 3;
    auto pick = [&] { return static_cast<char>(random() % alphabet); };
    std::string haystack(1 + random() % 3000, '\0');
    // Only one byte in eight is drawn from the alphabet and the rest are zero, so zeros dominate
    // both strings.
    for (char& c : haystack) c = random() % 8 == 0 ? pick() : '\0';
    std::string pattern(1 + random() % 40, '\0');
    for (char& c : pattern) c = random() % 6 == 0 ? pick() : '\0';
    EXPECT_EQ(AllMatches(haystack, pattern), NaiveMatches(haystack, pattern, 0))
        << "round " << round;
  }
}

TEST(BytePattern, RunsOfCommonBytesThatNearlyMatch) {
  // Each block is 63 zeros and then 0x01, and 2000 blocks make 128000 bytes.
  std::string block(63, '\0');
  block += '\x01';
  std::string haystack;
  for (int i = 0; i < 2000; ++i) haystack += block;
  const std::string zeros(64, '\0');
  // No zero run is longer than 63, so 64 zeros never occur.
  EXPECT_TRUE(AllMatches(haystack, zeros).empty());
  EXPECT_EQ(AllMatches(haystack, block), NaiveMatches(haystack, block, 0));
  // This pattern fits at offset 1 of each block: bytes 1 to 62 are zero, byte 63 is 0x01 and the
  // next block's first byte is zero. The last block has no following byte, so it has no hit.
  const std::string shifted = std::string(62, '\0') + "\x01" + std::string(1, '\0');
  EXPECT_EQ(AllMatches(haystack, shifted), NaiveMatches(haystack, shifted, 0));
}

// Every occurrence, overlapping ones included, of each pattern whose start lies in
// [from, to): the definition the set's sweep must meet.
std::vector<uint64_t> AllOccurrences(const std::string& haystack, const std::string& pattern, size_t from, size_t to) {
  std::vector<uint64_t> found;
  // The second condition stops before a window would run past the end. The 1000 added matches the
  // base passed to FindAll.
  for (size_t s = from; s < to && s + pattern.size() <= haystack.size(); ++s) {
    if (haystack.compare(s, pattern.size(), pattern) == 0) found.push_back(1000 + s);
  }
  return found;
}

TEST(PatternSet, FindsEveryOccurrenceOfEachPatternInItsRangeWithAndWithoutVectors) {
  std::mt19937 random(11);
  // Bytes of all kinds of commonness, so that marks fall on zeros, letters and high bytes,
  // sets share marks, and many positions pass the byte-set test without a mark there.
  const std::string alphabet = std::string("\0\0\x01\xff", 4) + "aAz?" + "\xd5\xf2\x3f\xf0";
  for (int round = 0; round < 300; ++round) {
    // `letters` runs from 2 to 12, so later rounds use all 12 alphabet bytes, zero among them
    // twice.
    const size_t letters = 2 + round % (alphabet.size() - 1);
    auto pick = [&] { return alphabet[random() % letters]; };
    std::string haystack(1 + random() % 2000, '\0');
    for (char& c : haystack) c = random() % 3 == 0 ? '\0' : pick();
    std::vector<std::string> patterns(1 + random() % 12);
    for (std::string& p : patterns) {
      // Lengths run from kMinSize to kMinSize+6.
      p.resize(PatternSet::kMinSize + random() % 7);
      for (char& c : p) c = pick();
      // often one cut out of the haystack, so that it is there
      if (random() % 2 == 0 && haystack.size() > p.size()) p = haystack.substr(random() % (haystack.size() - p.size()), p.size());
    }
    std::vector<std::string_view> views(patterns.begin(), patterns.end());
    const PatternSet set(views);
    std::vector<size_t> from(patterns.size()), to(patterns.size());
    for (size_t j = 0; j < patterns.size(); ++j) {
      // About a quarter of the patterns get a random start range. `to` is never below `from` and
      // may pass the haystack end, which AllOccurrences bounds.
      from[j] = random() % 4 == 0 ? random() % (haystack.size() + 1) : 0;
      to[j] = random() % 4 == 0 ? from[j] + random() % (haystack.size() + 1) : haystack.size();
    }
    for (const bool vectors : {true, false}) {
      std::vector<std::vector<uint64_t>> found(patterns.size());
      std::vector<std::vector<uint64_t>*> into;
      // `found` is not resized after this, so the pointers in `into` stay valid.
      for (auto& f : found) into.push_back(&f);
      const auto* data = reinterpret_cast<const uint8_t*>(haystack.data());
      if (vectors) {
        // Every reported offset has 1000 added, the base also used by AllOccurrences.
        set.FindAll(data, haystack.size(), from.data(), to.data(), 1000, into);
      } else {
        set.FindAllWithoutVectors(data, haystack.size(), from.data(), to.data(), 1000, into);
      }
      for (size_t j = 0; j < patterns.size(); ++j) {
        ASSERT_EQ(found[j], AllOccurrences(haystack, patterns[j], from[j], to[j]))
            << "round " << round << ", pattern " << j << (vectors ? "" : ", without vectors");
      }
    }
  }
}

}  // namespace
