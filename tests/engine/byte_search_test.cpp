#include <gtest/gtest.h>

#include <random>

#include "engine/byte_search.h"
#include "tests/engine/memory_target.h"

namespace {

// Every match, found with the vector search and (checked to agree) without it.
std::vector<uint64_t> AllMatches(const std::string& haystack, const std::string& pattern) {
  const BytePattern searcher(pattern);
  const auto* data = reinterpret_cast<const uint8_t*>(haystack.data());
  std::vector<uint64_t> found, foundWithoutVectors;
  for (size_t from = 0, hit; (hit = searcher.FindIn(data, haystack.size(), from)) != BytePattern::kNotFound;) {
    found.push_back(hit);
    from = hit + pattern.size();
  }
  for (size_t from = 0, hit;
       (hit = searcher.FindInWithoutVectors(data, haystack.size(), from)) != BytePattern::kNotFound;) {
    foundWithoutVectors.push_back(hit);
    from = hit + pattern.size();
  }
  EXPECT_EQ(found, foundWithoutVectors);
  return found;
}

TEST(BytePattern, MatchesThePlainDefinition) {
  using namespace std::string_literals;
  struct Case {
    std::string haystack, pattern;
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
    const int alphabet = 2 + round % 3;
    auto pick = [&] { return static_cast<char>(random() % alphabet); };
    std::string haystack(1 + random() % 3000, '\0');
    for (char& c : haystack) c = random() % 8 == 0 ? pick() : '\0';
    std::string pattern(1 + random() % 40, '\0');
    for (char& c : pattern) c = random() % 6 == 0 ? pick() : '\0';
    EXPECT_EQ(AllMatches(haystack, pattern), NaiveMatches(haystack, pattern, 0))
        << "round " << round;
  }
}

TEST(BytePattern, RunsOfCommonBytesThatNearlyMatch) {
  std::string block(63, '\0');
  block += '\x01';
  std::string haystack;
  for (int i = 0; i < 2000; ++i) haystack += block;
  const std::string zeros(64, '\0');
  EXPECT_TRUE(AllMatches(haystack, zeros).empty());
  EXPECT_EQ(AllMatches(haystack, block), NaiveMatches(haystack, block, 0));
  const std::string shifted = std::string(62, '\0') + "\x01" + std::string(1, '\0');
  EXPECT_EQ(AllMatches(haystack, shifted), NaiveMatches(haystack, shifted, 0));
}

}  // namespace
