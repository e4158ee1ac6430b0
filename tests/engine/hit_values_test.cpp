// The parts of the narrowing search that need no process: which doubles a typed number
// stands for, a value's display text, the hits file and the steps of 撤销搜索.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/hit_file.h"
#include "engine/hit_history.h"
#include "engine/hit_search.h"
#include "engine/hit_values.h"
#include "tests/gbk_literal.h"

namespace {

// A typed number stands for the doubles in a half-unit band around it, where the unit is one in
// its last typed decimal: "12.5" covers 12.45 up to but not including 12.55. The boundary nearer
// zero is in and the far one is out, for either sign, so "-3.25" takes -3.245 but not -3.255. For
// "0" both 0.5 and -0.5 are far boundaries, so both are out. An exponent moves the unit: "1.25E1"
// has two mantissa decimals less one for the exponent, so its unit is 0.1 and 12.45 matches.
TEST(DoubleMatch, ATypedNumberStandsForTheDoublesThatRoundToItAtItsDecimals) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* typed;
    double value;
    bool matches;
  } cases[] = {
      {"12.5", 12.5, true},
      {"12.5", 12.45, true},  // the boundary nearer zero rounds to the typed number
      {"12.5", std::nextafter(12.45, 0.0), false},
      {"12.5", std::nextafter(12.55, 0.0), true},
      {"12.5", 12.55, false},  // the far boundary rounds away
      {"12.5", 12.44, false},
      {"12", 11.5, true},
      {"12", std::nextafter(11.5, 0.0), false},
      {"12", 12.4999, true},
      {"12", 12.5, false},
      {"-3.25", -3.25, true},
      {"-3.25", -3.245, true},
      {"-3.25", std::nextafter(-3.245, 0.0), false},
      {"-3.25", std::nextafter(-3.255, 0.0), true},
      {"-3.25", -3.255, false},
      {"0", 0.0, true},
      {"0", -0.0, true},
      {"0", 0.4999, true},
      {"0", -0.4999, true},
      {"0", 0.5, false},
      {"0", -0.5, false},
      {"0.1", 0.05, true},
      {"0.1", 0.149999, true},
      {"0.1", 0.15, false},
      {"12.50", 12.495, true},  // a typed trailing zero is a typed decimal
      {"12.50", 12.505, false},
      {"12.50", 12.45, false},
      {".5", 0.45, true},
      {".5", 0.55, false},
      {"5.", 4.5, true},
      {"5.", 5.5, false},
      {"1e2", 50.0, true},  // one significant digit in the hundreds
      {"1e2", 150.0, false},
      {"1.25E1", 12.45, true},
      {"  +12.5 ", 12.5, true},
      {"１２．５", 12.45, true},  // full-width forms
      {"1234567.5", 1234567.45, true},
      {"1234567.5", 1234567.55, false},
      // Seventeen significant digits: exactly that double and no neighbour.
      {"0.10000000000000001", 0.1, true},
      {"0.10000000000000001", std::nextafter(0.1, 1.0), false},
      {"0.10000000000000001", std::nextafter(0.1, 0.0), false},
      {"12.5", nan, false},
      {"0", nan, false},
      {"1e308", std::numeric_limits<double>::infinity(), false},
  };
  // Every case text must parse before it is matched; the message names both the text and the
  // value, so a failing row can be found in the table.
  for (const Case& c : cases) {
    const std::optional<DoubleMatch> match = DoubleMatch::FromText(G(c.typed));
    ASSERT_TRUE(match.has_value()) << c.typed;
    EXPECT_EQ(match->Matches(c.value), c.matches) << c.typed << " against " << c.value;
  }
  // These are refused: nothing typed, letters, a sign or a point with no digits, an exponent with
  // no mantissa, and a number beyond the range of a double.
  for (const char* bad : {"", "abc", "-", ".", "e5", "1e999"}) {
    EXPECT_FALSE(DoubleMatch::FromText(G(bad)).has_value()) << bad;
  }
}

// The value's raw object bytes in host byte order, the form that ValueToText and a HitList's
// previous values are given here; the int32_t overload below yields four bytes.
std::string Bits(double value) {
  std::string bytes(8, '\0');
  std::memcpy(bytes.data(), &value, 8);
  return bytes;
}

std::string Bits(int32_t value) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}

// Doubles show with at most fifteen significant digits (1/3 gives fifteen threes), with no
// fractional part when whole, in exponent form when large, and as lower-case nan and inf. Bytes,
// and an Int whose bytes are not four long, show as upper-case hex pairs separated by spaces.
TEST(HitValues, AValueShowsAsThePlayerTypesIt) {
  struct Case {
    ValueKind kind;
    std::string bytes;
    Text text;
  } cases[] = {
      {ValueKind::Int, Bits(int32_t{123}), "123"},
      {ValueKind::Int, Bits(int32_t{-2147483647 - 1}), "-2147483648"},
      {ValueKind::Double, Bits(12.5), "12.5"},
      {ValueKind::Double, Bits(0.1), "0.1"},
      {ValueKind::Double, Bits(1.0 / 3), "0.333333333333333"},
      {ValueKind::Double, Bits(-3.0), "-3"},
      {ValueKind::Double, Bits(1e20), "1e+20"},
      {ValueKind::Double, Bits(std::numeric_limits<double>::quiet_NaN()), "nan"},
      {ValueKind::Double, Bits(-std::numeric_limits<double>::infinity()), "-inf"},
      {ValueKind::Text, G("镇魂花坠"), G("镇魂花坠")},
      {ValueKind::Bytes, std::string("\x00\xf0\x3f", 3), "00 F0 3F"},
      {ValueKind::Int, std::string("\x01\x02", 2), "01 02"},  // not an integer's width
  };
  // The expected text doubles as the failure message, so a failing row names itself.
  for (const Case& c : cases) EXPECT_EQ(ValueToText(c.kind, c.bytes), c.text) << c.text;
}

// Four addresses of an eight-byte double kind, two of them above 32 bits so that the file's
// addresses are checked at full width; previous holds one eight-byte value per address, 32 bytes
// in all.
HitList SomeHits() {
  HitList hits;
  hits.process = {4321, 987654321987ull};
  hits.kind = ValueKind::Double;
  hits.width = 8;
  hits.addresses = {0x1000, 0x1008, 0x7FFF0000, 0x7F1234567000ull};
  for (const double d : {1.0, 2.5, -3.0, 12.45}) hits.previous += Bits(d);
  return hits;
}

TEST(HitFile, HitsComeBackAsTheyWereSaved) {
  const HitList hits = SomeHits();
  std::string why;
  const std::optional<HitList> back = HitsFromFile(HitsToFile(hits), &why);
  ASSERT_TRUE(back.has_value()) << why;
  EXPECT_EQ(back->process, hits.process);
  EXPECT_EQ(back->kind, hits.kind);
  EXPECT_EQ(back->width, hits.width);
  EXPECT_EQ(back->addresses, hits.addresses);
  EXPECT_EQ(back->previous, hits.previous);

  // A list with a width and a kind but no addresses and no previous bytes must round-trip as well.
  HitList none;
  none.process = {1, 2};
  none.kind = ValueKind::Text;
  none.width = 5;
  EXPECT_TRUE(HitsFromFile(HitsToFile(none), &why).has_value()) << why;
}

// A file made whole again (a valid checksum) with one field changed.
std::string Resealed(std::string file) {
  // The last four bytes are the checksum. They are dropped, every remaining byte is XORed into the
  // hash and then multiplied, and the 32-bit result is appended lowest byte first, so that only
  // the changed field can make HitsFromFile refuse the file.
  file.resize(file.size() - 4);
  uint32_t hash = 2166136261u;
  for (const char c : file) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 16777619u;
  }
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>(hash >> (8 * i) & 0xFF));
  return file;
}

// Each damaged file must be refused, and its reason must contain the cause. The unsealed ones
// (flipped, cut, one byte more) reach the length and checksum checks. The resealed ones get past
// the checksum, so the field checks behind it are reached.
TEST(HitFile, ADamagedFileIsRefusedWithItsReason) {
  const std::string good = HitsToFile(SomeHits());
  std::string badMagic = good, flipped = good, moreCount = good, lessCount = good, disorder = good, wideWidth = good;
  badMagic[0] = 'X';
  flipped[40] ^= 0x01;
  // The case names take byte 28 as the hit count: one more than the body holds reads as truncated,
  // and one fewer leaves bytes that do not add up.
  moreCount[28] += 1;
  lessCount[28] -= 1;
  // Bytes 36 and 44 are eight apart, the width of one address, so swapping them swaps the low
  // bytes 0x00 and 0x08 of the two little-endian addresses, and the list reads 0x1008, 0x1000.
  std::swap(disorder[36], disorder[44]);  // the first two addresses: 0x1000 and 0x1008 change places
  wideWidth[26] = 0x7F;
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"empty", "", "not a hits file"},
      {"bad magic", badMagic, "not a hits file"},
      {"header cut", good.substr(0, 20), "truncated"},
      {"body cut", good.substr(0, good.size() - 9), "truncated"},
      {"one byte more", good + "x", "do not add up"},
      {"flipped bit", flipped, "checksum"},
      {"count too high", Resealed(moreCount), "truncated"},
      {"count too low", Resealed(lessCount), "do not add up"},
      {"addresses out of order", Resealed(disorder), "out of order"},
      {"absurd width", Resealed(wideWidth), "kind or width"},
  };
  // why is made anew for each case, so a reason left over from an earlier case cannot satisfy the
  // find.
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(HitsFromFile(c.bytes, &why).has_value()) << c.name;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
  }
}

// A width-4 list of count int32_t values 0 to count-1 at addresses four apart, so that each
// history step can be told apart by its Count.
HitList Numbered(size_t count) {
  HitList hits;
  hits.width = 4;
  for (size_t i = 0; i < count; ++i) {
    hits.addresses.push_back(0x1000 + 4 * i);
    hits.previous += Bits(static_cast<int32_t>(i));
  }
  return hits;
}

// The history holds the current list and at most three earlier ones. After Start(100) and four
// pushes, 100 has been dropped, so undo yields 10, 20 and 50, and a fourth undo fails with 50
// still current. Start drops all earlier steps, even right after a push.
TEST(HitHistory, UndoGoesBackOneStepAtATimeUpToThreeSteps) {
  HitHistory history;
  history.Start(Numbered(100));
  EXPECT_FALSE(history.CanUndo());
  for (const size_t count : {50, 20, 10, 5}) history.Push(Numbered(count));
  EXPECT_EQ(history.Current().Count(), 5u);
  EXPECT_EQ(history.EarlierSteps(), 3u);  // the first list has fallen out
  for (const size_t count : {10, 20, 50}) {
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(history.Current().Count(), count);
  }
  EXPECT_FALSE(history.Undo());
  EXPECT_EQ(history.Current().Count(), 50u);

  history.Push(Numbered(7));
  history.Start(Numbered(3));  // a first search begins anew
  EXPECT_FALSE(history.CanUndo());
  EXPECT_EQ(history.Current().Count(), 3u);
}

}  // namespace
