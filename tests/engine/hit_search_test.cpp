// The narrowing search against a real process: hits_target plants a value at many places
// and changes one on command, as the game changes the value the player watches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/client_generation.h"
#include "engine/hit_history.h"
#include "engine/hit_search.h"
#include "engine/hit_values.h"
#include "engine/locked_hits.h"
#include "engine/message_pump.h"
#include "engine/process_memory.h"
#include "tests/engine/memory_target.h"
#include "tests/gbk_literal.h"

namespace {

// Spacing in bytes between neighbouring copies of one group in hits_target; At() multiplies it by
// the copy index.
constexpr uint64_t kStride = 64;

// Uppercase hex with two digits per byte and no separators; for example "\x5a\xa5" becomes "5AA5".
// Used for the target's command-line groups and for its "set" command.
std::string Hex(const std::string& bytes) {
  std::string hex;
  char digits[3];
  // Going through unsigned char keeps bytes above 0x7F from being sign-extended into long runs of
  // F.
  for (const unsigned char b : bytes) {
    // The three-byte buffer holds the two digits plus the terminating zero that snprintf always
    // writes.
    std::snprintf(digits, sizeof digits, "%02X", b);
    hex += digits;
  }
  return hex;
}

// The four bytes of the value in host byte order, which is how the target holds an int32. On a
// little-endian host kValue gives 68 24 57 13.
std::string IntBytes(int32_t value) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}

// The eight bytes of the double in its host representation, which is what the double search
// compares and what the target is told to plant.
std::string DoubleBytes(double value) {
  std::string bytes(8, '\0');
  std::memcpy(bytes.data(), &value, 8);
  return bytes;
}

// A value unlikely to stand anywhere else in a process.
constexpr int32_t kValue = 324478056;  // 0x13572468

// hits_target with groups of (value, count); the copies of group k lie at Group(k) + 64·i,
// the unaligned one 2 bytes past the last aligned slot.
class HitsTarget {
 public:
  // One planted value: the bytes to plant and how many aligned copies of them the target makes.
  struct Group {
    std::string bytes;
    size_t count;
  };
  // Starts the target first, because the process access needs its pid. restricted_ keeps a
  // reference into *access_, and access_ is declared before it, so restricted_ is destroyed first.
  explicit HitsTarget(const std::vector<Group>& groups)
      : target_(Args(groups), HelperProgramPath("hits_target")), counts_() {
    for (const Group& g : groups) counts_.push_back(g.count);
    access_ = OpenProcessAccess(target_.Pid());
    restricted_ = std::make_unique<RestrictedAccess>(*access_, std::vector<TargetRange>{target_.Region("values")});
  }
  // False if the target did not start, has no "values" block, or the access could not identify the
  // process (id 0).
  bool Ready() const { return target_.Ready() && target_.HasRegion("values") && access_->Identity().id != 0; }
  uint32_t Pid() const { return target_.Pid(); }
  // Only the planted block is searched, so the hits are exactly the planted places.
  ProcessAccess& Planted() { return *restricted_; }
  ProcessAccess& Whole() { return *access_; }
  // Copy i of group k lies at region "g<k>" plus 64·i; for example copy 2 is 128 bytes past that
  // region's base.
  uint64_t At(size_t group, size_t i) const { return target_.Region("g" + std::to_string(group)).address + kStride * i; }
  // The slot just past the last aligned copy, moved 2 bytes. With count 40 that is At(group, 40) +
  // 2, so it can never line up with a 4- or 8-byte boundary of the slots.
  uint64_t Unaligned(size_t group) const { return At(group, counts_[group]) + 2; }
  std::vector<uint64_t> Aligned(size_t group) const {
    std::vector<uint64_t> places;
    for (size_t i = 0; i < counts_[group]; ++i) places.push_back(At(group, i));
    return places;
  }
  // The target writes the bytes itself, as a game would, rather than this process writing into it.
  // The result is whether the target took the command.
  bool Set(uint64_t address, const std::string& bytes) {
    char head[48];
    // 48 bytes leaves room for "set ", up to 16 hex digits of address, the space and the
    // terminator.
    std::snprintf(head, sizeof head, "set %llx ", static_cast<unsigned long long>(address));
    return target_.Say(head + Hex(bytes));
  }
  std::string Read(uint64_t address, size_t length) { return target_.ReadBack(address, length); }
  int End() { return target_.End(); }

 private:
  // Two arguments per group, the hex bytes and then the count, in group order; this order is why
  // At() can name regions g0, g1 and so on by index.
  static std::vector<std::string> Args(const std::vector<Group>& groups) {
    std::vector<std::string> args;
    for (const Group& g : groups) {
      args.push_back(Hex(g.bytes));
      args.push_back(std::to_string(g.count));
    }
    return args;
  }
  MemoryTarget target_;
  std::vector<size_t> counts_;
  // Access to the whole process; Whole() hands it out and Identity() is taken from it.
  std::unique_ptr<ProcessAccess> access_;
  // Wraps access_ so that reads outside the "values" block fail or are skipped.
  std::unique_ptr<RestrictedAccess> restricted_;
};

TEST(FirstSearch, FindsEveryPlantedValueOfEachKind) {
  // Group indexes in this list are the numbers used in each case's groups field below.
  HitsTarget target({{IntBytes(kValue), 40},
                     {DoubleBytes(12.45), 3},
                     {DoubleBytes(12.5), 3},
                     {DoubleBytes(12.55), 3},
                     {"HitsTargetText", 5},
                     {std::string("\x5a\xa5\x00\x0f\xde", 5), 5},
                     {DoubleBytes(-3.245), 3},
                     {DoubleBytes(0.3), 70},  // its range's top two bytes take seven values
                     {DoubleBytes(0.34999), 2}});
  ASSERT_TRUE(target.Ready());
  struct Case {
    ValueKind kind;
    Text value;
    std::vector<size_t> groups;  // whose aligned copies are found
    bool unalignedToo;           // text and bytes: any offset
  } cases[] = {
      {ValueKind::Int, "324478056", {0}, false},
      {ValueKind::Int, G("  ３２４４７８０５６ "), {0}, false},
      {ValueKind::Double, "12.5", {1, 2}, false},  // 12.45 rounds to 12.5, 12.55 does not
      {ValueKind::Double, "12.55", {3}, false},
      {ValueKind::Text, "HitsTargetText", {4}, true},
      {ValueKind::Bytes, "5A A5 00 0F DE", {5}, true},
      {ValueKind::Double, "-3.25", {6}, false},
      {ValueKind::Double, "0.3", {7, 8}, false},
      {ValueKind::Double, "0.35", {8}, false},
  };
  // Only the planted block is searched, so the hit list must equal exactly the aligned copies of
  // the named groups in group order, followed by each group's unaligned copy where text or bytes
  // allow any offset.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const FirstSearchOutcome outcome = FirstSearch(target.Planted(), c.kind, c.value);
    ASSERT_FALSE(outcome.tooCommon || outcome.noProcess || outcome.reloaded || outcome.badValue);
    std::vector<uint64_t> expected;
    for (const size_t g : c.groups) {
      const std::vector<uint64_t> aligned = target.Aligned(g);
      expected.insert(expected.end(), aligned.begin(), aligned.end());
      if (c.unalignedToo) expected.push_back(target.Unaligned(g));
    }
    EXPECT_EQ(outcome.hits.addresses, expected);
    EXPECT_EQ(outcome.hits.process, target.Whole().Identity());
    EXPECT_EQ(outcome.hits.generation, ClientGeneration());
    EXPECT_EQ(outcome.hits.kind, c.kind);
    // previous holds width bytes for each hit, laid end to end; each slice must equal what memory
    // holds now, since nothing changed after the search.
    ASSERT_EQ(outcome.hits.previous.size(), expected.size() * outcome.hits.width);
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(outcome.hits.PreviousAt(i), target.Read(expected[i], outcome.hits.width));
    }
  }
  // Over the whole process, in small chunks so that values straddle chunk borders: every
  // planted integer among the hits, the unaligned copy not.
  HitSearchOptions small;
  // The odd chunk size moves chunk borders against the 64-byte slots from one chunk to the next.
  small.chunkBytes = 4096 + 2;
  // The whole process may hold other copies of the value, so only the presence of the planted ones
  // is checked, not equality.
  const FirstSearchOutcome whole = FirstSearch(target.Whole(), ValueKind::Int, "324478056", small);
  for (const uint64_t place : target.Aligned(0)) {
    EXPECT_TRUE(std::binary_search(whole.hits.addresses.begin(), whole.hits.addresses.end(), place));
  }
  // Int hits are taken at aligned offsets only, so the copy 2 bytes off must not appear even when
  // the whole process is searched.
  EXPECT_FALSE(std::binary_search(whole.hits.addresses.begin(), whole.hits.addresses.end(), target.Unaligned(0)));
  EXPECT_TRUE(std::is_sorted(whole.hits.addresses.begin(), whole.hits.addresses.end()));
  // 0.34999 rounds to 0.3 at the precision typed, so the copies of group 8 must be among the hits
  // too.
  const FirstSearchOutcome doubles = FirstSearch(target.Whole(), ValueKind::Double, "0.3", small);
  for (const size_t g : {7, 8}) {
    for (const uint64_t place : target.Aligned(g)) {
      EXPECT_TRUE(std::binary_search(doubles.hits.addresses.begin(), doubles.hits.addresses.end(), place));
    }
  }
}

TEST(FirstSearch, RefusesAValueOfTheWrongFormAndAProcessThatIsNotThere) {
  HitsTarget target({{IntBytes(kValue), 2}});
  ASSERT_TRUE(target.Ready());
  // A fraction for an int, 2147483648 (one past the largest int32), a non-number for a double, a
  // non-hex pair for bytes, and an empty text; each is rejected, echoed back in badValueText, and
  // gives no hits.
  for (const auto& [kind, value] : std::vector<std::pair<ValueKind, Text>>{
           {ValueKind::Int, "1.5"}, {ValueKind::Int, "2147483648"}, {ValueKind::Double, "abc"},
           {ValueKind::Bytes, "GG"}, {ValueKind::Text, ""}}) {
    const FirstSearchOutcome outcome = FirstSearch(target.Planted(), kind, value);
    EXPECT_TRUE(outcome.badValue) << value;
    EXPECT_EQ(outcome.badValueText, value);
    EXPECT_TRUE(outcome.hits.Empty());
  }
  // Process id 0 opens nothing, and the search reports that instead of an empty result.
  const std::unique_ptr<ProcessAccess> none = OpenProcessAccess(0);
  EXPECT_TRUE(FirstSearch(*none, ValueKind::Int, "5").noProcess);
}

TEST(FirstSearch, AValueTooCommonKeepsNoHitsAndWritesNothing) {
  HitsTarget target({{IntBytes(kValue), 1000}});
  ASSERT_TRUE(target.Ready());
  HitSearchOptions options;
  // 1000 hits of width 4 fit exactly; one byte less below must make the search give up as too
  // common.
  options.maxHitBytes = 1000 * HitList::BytesPerHit(4);  // exactly enough
  EXPECT_EQ(FirstSearch(target.Planted(), ValueKind::Int, "324478056", options).hits.Count(), 1000u);
  options.maxHitBytes -= 1;
  const uint64_t writesBefore = EngineWriteCalls();
  const FirstSearchOutcome outcome = FirstSearch(target.Planted(), ValueKind::Int, "324478056", options);
  EXPECT_TRUE(outcome.tooCommon);
  EXPECT_TRUE(outcome.hits.Empty());
  // The engine's write counter stays the same, and the last copy still holds the value, so giving
  // up writes nothing.
  EXPECT_EQ(EngineWriteCalls(), writesBefore);
  EXPECT_EQ(target.Read(target.At(0, 999), 4), IntBytes(kValue));
}

TEST(FirstSearch, ANewClientGenerationDuringTheSearchKeepsNoHits) {
  HitsTarget target({{IntBytes(kValue), 4}});
  ASSERT_TRUE(target.Ready());
  // The hook runs between chunks and starts a new client generation each time, so the search sees
  // the generation change while it runs and drops everything it found.
  SetMessagePumpHook([] { BeginClientGeneration(); });
  HitSearchOptions options;
  // Small chunks over the whole process make sure the hook runs before the search ends.
  options.chunkBytes = 4096;
  const FirstSearchOutcome outcome = FirstSearch(target.Whole(), ValueKind::Int, "324478056", options);
  SetMessagePumpHook({});
  EXPECT_TRUE(outcome.reloaded);
  EXPECT_TRUE(outcome.hits.Empty());
}

// Copy 0 goes up, copy 1 goes down, copy 2 changes to the other double in range; the rest stay.
TEST(Narrow, EachConditionKeepsExactlyTheHitsThatMeetIt) {
  struct Case {
    const char* name;
    ValueKind kind;
    Text first;
    std::vector<std::string> changedTo;  // the new bytes of copies 0, 1, 2
    Narrowing narrowing;
    Text value;
    std::vector<size_t> kept;
  } cases[] = {
      {"int changed", ValueKind::Int, "324478056", {IntBytes(kValue + 5), IntBytes(kValue - 5)}, Narrowing::Changed, "", {0, 1}},
      {"int unchanged", ValueKind::Int, "324478056", {IntBytes(kValue + 5), IntBytes(kValue - 5)}, Narrowing::Unchanged, "", {2, 3, 4, 5}},
      {"int increased", ValueKind::Int, "324478056", {IntBytes(kValue + 5), IntBytes(kValue - 5)}, Narrowing::Increased, "", {0}},
      {"int decreased", ValueKind::Int, "324478056", {IntBytes(kValue + 5), IntBytes(kValue - 5)}, Narrowing::Decreased, "", {1}},
      {"int equals", ValueKind::Int, "324478056", {IntBytes(kValue + 5), IntBytes(kValue - 5)}, Narrowing::Equals, "324478061", {0}},
      {"int signed order", ValueKind::Int, "324478056", {IntBytes(-1)}, Narrowing::Decreased, "", {0}},
      {"double increased", ValueKind::Double, "12.5", {DoubleBytes(13.0), DoubleBytes(12.0), DoubleBytes(12.46)}, Narrowing::Increased, "", {0}},
      {"double decreased", ValueKind::Double, "12.5", {DoubleBytes(13.0), DoubleBytes(12.0), DoubleBytes(12.46)}, Narrowing::Decreased, "", {1, 2}},
      {"double changed within its rounding", ValueKind::Double, "12.5", {DoubleBytes(13.0), DoubleBytes(12.0), DoubleBytes(12.46)}, Narrowing::Changed, "", {0, 1, 2}},
      {"double equals rounds", ValueKind::Double, "12.5", {DoubleBytes(13.0), DoubleBytes(12.0), DoubleBytes(12.46)}, Narrowing::Equals, "12.5", {2, 3, 4, 5}},
      {"double equals 12", ValueKind::Double, "12.5", {DoubleBytes(13.0), DoubleBytes(12.0), DoubleBytes(12.46)}, Narrowing::Equals, "12", {1, 2}},
      {"double nan has no order", ValueKind::Double, "12.5", {DoubleBytes(std::nan(""))}, Narrowing::Increased, "", {}},
  };
  // One target serves every case: group 0 for the ints and group 1 for the doubles, six copies
  // each.
  HitsTarget target({{IntBytes(kValue), 6}, {DoubleBytes(12.5), 6}});
  ASSERT_TRUE(target.Ready());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t group = c.kind == ValueKind::Int ? 0 : 1;
    const std::string original = c.kind == ValueKind::Int ? IntBytes(kValue) : DoubleBytes(12.5);
    // A case changes copies 0 to 2, so every copy is reset to the original before the first search
    // of the next case.
    for (const uint64_t place : target.Aligned(group)) ASSERT_TRUE(target.Set(place, original));
    FirstSearchOutcome first = FirstSearch(target.Planted(), c.kind, c.first);
    ASSERT_EQ(first.hits.addresses, target.Aligned(group));
    // Copies 3 to 5, and any of 0 to 2 that a case leaves out of changedTo, keep the original
    // value. In "int signed order" -1 counts as a decrease, so values are compared as signed. In
    // "double equals 12" 12.46 is kept because the value is rounded to the precision typed.
    for (size_t i = 0; i < c.changedTo.size(); ++i) ASSERT_TRUE(target.Set(target.At(group, i), c.changedTo[i]));

    // A copy is narrowed, so first stays as it was found.
    HitList hits = first.hits;
    const NarrowOutcome outcome = Narrow(target.Planted(), hits, c.narrowing, c.value);
    EXPECT_EQ(outcome.refused, HitRefusal::None);
    std::vector<uint64_t> expected;
    for (const size_t i : c.kept) expected.push_back(target.At(group, i));
    EXPECT_EQ(hits.addresses, expected);
    // before counts all six aligned copies from the first search; ints and doubles are found at
    // aligned offsets only.
    EXPECT_EQ(outcome.before, 6u);
    EXPECT_EQ(outcome.after, expected.size());
    // The values just read are the previous values of the next search.
    for (size_t k = 0; k < hits.Count(); ++k) EXPECT_EQ(hits.PreviousAt(k), target.Read(hits.addresses[k], hits.width));
  }
}

TEST(Narrow, RefusesWhatItCannotCompareAndLeavesTheListAsItWas) {
  HitsTarget target({{IntBytes(kValue), 3}, {"NarrowTextValue", 3}});
  ASSERT_TRUE(target.Ready());
  HitList ints = FirstSearch(target.Planted(), ValueKind::Int, "324478056").hits;
  HitList texts = FirstSearch(target.Planted(), ValueKind::Text, "NarrowTextValue").hits;
  ASSERT_EQ(ints.Count(), 3u);
  // Three aligned copies plus the unaligned one, because text is found at any offset.
  ASSERT_EQ(texts.Count(), 4u);
  const HitList intsBefore = ints, textsBefore = texts;
  struct Case {
    HitList* hits;
    Narrowing narrowing;
    Text value;
    HitRefusal refusal;
  } cases[] = {
      {&texts, Narrowing::Increased, "", HitRefusal::NoOrder},
      {&texts, Narrowing::Decreased, "", HitRefusal::NoOrder},
      {&texts, Narrowing::Equals, "Narrow", HitRefusal::BadValue},  // another width
      {&ints, Narrowing::Equals, "1.5", HitRefusal::BadValue},
      {&ints, Narrowing::Equals, "", HitRefusal::BadValue},
  };
  for (const Case& c : cases) {
    const NarrowOutcome outcome = Narrow(target.Planted(), *c.hits, c.narrowing, c.value);
    EXPECT_EQ(outcome.refused, c.refusal) << c.value;
  }
  // None of the refused narrowings touched either list.
  EXPECT_EQ(ints.addresses, intsBefore.addresses);
  EXPECT_EQ(texts.addresses, textsBefore.addresses);
  // Text narrows by its exact bytes.
  ASSERT_TRUE(target.Set(target.At(1, 1), "NarrowTextVALUE"));
  // Copy 1 now differs in case only, so it drops out and copies 0, 2 and the unaligned one are
  // left.
  EXPECT_EQ(Narrow(target.Planted(), texts, Narrowing::Equals, "NarrowTextValue").after, 3u);
}

// The real process, with reads that touch one page failing, as after the game freed it.
class PageFreedAccess : public ProcessAccess {
 public:
  PageFreedAccess(ProcessAccess& inner, uint64_t page) : inner_(inner), page_(page) {}
  bool QueryRegion(uint64_t address, MemoryRegion& region) override { return inner_.QueryRegion(address, region); }
  bool Read(uint64_t address, void* buffer, size_t size) override {
    // A read fails if its byte range [address, address + size) overlaps the 4096-byte page at all,
    // even if it only starts before the page or ends inside it.
    if (address < page_ + 4096 && address + size > page_) return false;
    return inner_.Read(address, buffer, size);
  }
  // Writes, region queries and identity go to the real process unchanged.
  bool Write(uint64_t address, const void* data, size_t size) override { return inner_.Write(address, data, size); }
  ProcessIdentity Identity() const override { return inner_.Identity(); }

 private:
  ProcessAccess& inner_;
  uint64_t page_;
};

TEST(Narrow, AHitWhosePageCannotBeReadIsDropped) {
  HitsTarget target({{IntBytes(kValue), 300}});
  ASSERT_TRUE(target.Ready());
  HitList hits = FirstSearch(target.Planted(), ValueKind::Int, "324478056").hits;
  ASSERT_EQ(hits.Count(), 300u);
  // Page 0 is never mapped.
  hits.addresses.insert(hits.addresses.begin(), 0x40);
  hits.previous.insert(0, IntBytes(kValue));
  NarrowOutcome outcome = Narrow(target.Planted(), hits, Narrowing::Unchanged);
  EXPECT_EQ(outcome.unreadable, 1u);
  EXPECT_EQ(hits.addresses, target.Aligned(0));

  // A page in the middle of the hits (they span five) goes: its hits alone are dropped.
  const uint64_t freed = target.At(0, 150) & ~uint64_t{4095};
  PageFreedAccess access(target.Planted(), freed);
  outcome = Narrow(access, hits, Narrowing::Unchanged);
  std::vector<uint64_t> expected;
  for (const uint64_t place : target.Aligned(0)) {
    if ((place & ~uint64_t{4095}) != freed) expected.push_back(place);
  }
  // Every hit dropped is counted as unreadable; hits on the pages around it survive the Unchanged
  // narrowing.
  EXPECT_EQ(outcome.unreadable, 300 - expected.size());
  EXPECT_EQ(hits.addresses, expected);
}

TEST(HitList, AListOfAnEarlierGenerationOrAnotherProcessIsRefused) {
  HitsTarget target({{IntBytes(kValue), 3}});
  HitsTarget other({{IntBytes(kValue), 3}});
  ASSERT_TRUE(target.Ready() && other.Ready());
  HitList hits = FirstSearch(target.Planted(), ValueKind::Int, "324478056").hits;
  ASSERT_EQ(hits.Count(), 3u);
  AddressList list;

  // A list from one process is refused against another, for narrowing and for writing alike.
  EXPECT_EQ(Narrow(other.Planted(), hits, Narrowing::Unchanged).refused, HitRefusal::OtherProcess);
  EXPECT_EQ(WriteAtHits(other.Planted(), hits, "7", list).refused, HitRefusal::OtherProcess);
  BeginClientGeneration();
  ASSERT_TRUE(target.Set(target.At(0, 0), IntBytes(1)));
  // After a new generation the same list is refused although copy 0 really changed; it keeps its
  // three hits, and nothing is written in either process.
  EXPECT_EQ(Narrow(target.Planted(), hits, Narrowing::Changed).refused, HitRefusal::EarlierGeneration);
  EXPECT_EQ(hits.Count(), 3u);
  EXPECT_EQ(WriteAtHits(target.Planted(), hits, "7", list).refused, HitRefusal::EarlierGeneration);
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(target.Read(target.At(0, 1), 4), IntBytes(kValue));
  EXPECT_EQ(other.Read(other.At(0, 1), 4), IntBytes(kValue));
}

TEST(HitHistory, UndoAfterASearchAgainGivesBackThePreviousHits) {
  HitsTarget target({{IntBytes(kValue), 8}});
  ASSERT_TRUE(target.Ready());
  HitHistory history;
  history.Start(FirstSearch(target.Planted(), ValueKind::Int, "324478056").hits);
  ASSERT_TRUE(target.Set(target.At(0, 3), IntBytes(kValue + 1)));
  // Current() is copied and narrowed, then pushed, so the list Start() received stays in the
  // history for Undo().
  HitList next = history.Current();
  Narrow(target.Planted(), next, Narrowing::Changed);
  history.Push(std::move(next));
  EXPECT_EQ(history.Current().addresses, std::vector<uint64_t>{target.At(0, 3)});
  ASSERT_TRUE(history.Undo());
  EXPECT_EQ(history.Current().addresses, target.Aligned(0));
}

TEST(WriteAtHits, WritesOnlyAtTheHitsAndTheRestorePutsBackWhatStillStands) {
  HitsTarget target({{IntBytes(kValue), 5}});
  ASSERT_TRUE(target.Ready());
  const HitList hits = FirstSearch(target.Planted(), ValueKind::Int, "324478056").hits;
  ASSERT_EQ(hits.Count(), 5u);
  // The game has moved copy 2 on since the search: what is restored there is what it held
  // just before the write.
  ASSERT_TRUE(target.Set(target.At(0, 2), IntBytes(77)));
  AddressList list;
  // Index 99 is past the five hits and is skipped, so three places are written and three entries
  // are added to the restore list.
  const std::vector<size_t> selected = {0, 2, 4, 99};
  const HitWriteOutcome outcome = WriteAtHits(target.Planted(), hits, "-5", list, &selected);
  EXPECT_EQ(outcome.refused, HitRefusal::None);
  EXPECT_EQ(outcome.written, 3u);
  EXPECT_EQ(list.Count(), 3u);
  for (const size_t i : {0, 2, 4}) EXPECT_EQ(target.Read(target.At(0, i), 4), IntBytes(-5)) << i;
  for (const size_t i : {1, 3}) EXPECT_EQ(target.Read(target.At(0, i), 4), IntBytes(kValue)) << i;
  EXPECT_EQ(target.Read(target.Unaligned(0), 4), IntBytes(kValue));
  // Only the four bytes of the value are written; the bytes after copy 0 are still zero.
  EXPECT_EQ(target.Read(target.At(0, 0) + 4, 4), IntBytes(0));  // nothing past the value

  // The game changes copy 4 again: the restore leaves it.
  ASSERT_TRUE(target.Set(target.At(0, 4), IntBytes(1234)));
  // Copies 0 and 2 still hold what was written, so they get back what they held just before the
  // write (kValue and 77). Copy 4 was changed by the game since, so it is counted as left and not
  // written.
  const RestoreTally tally = RestoreOriginalsIn(target.Whole(), list);
  EXPECT_EQ(tally.outcome, WriteBackOutcome::Written);
  EXPECT_EQ(tally.restored, 2u);
  EXPECT_EQ(tally.left, 1u);
  EXPECT_EQ(target.Read(target.At(0, 0), 4), IntBytes(kValue));
  EXPECT_EQ(target.Read(target.At(0, 2), 4), IntBytes(77));
  EXPECT_EQ(target.Read(target.At(0, 4), 4), IntBytes(1234));

  // Every hit, and a value of the wrong form refused.
  EXPECT_EQ(WriteAtHits(target.Planted(), hits, "1.5", list).refused, HitRefusal::BadValue);
  // With no selection every hit is written.
  EXPECT_EQ(WriteAtHits(target.Planted(), hits, "9", list).written, 5u);
  for (const uint64_t place : target.Aligned(0)) EXPECT_EQ(target.Read(place, 4), IntBytes(9));
}

TEST(ReadHitValues, ReadsTheRowsInViewAsTheyAreNow) {
  HitsTarget target({{DoubleBytes(2.5), 4}});
  ASSERT_TRUE(target.Ready());
  HitList hits = FirstSearch(target.Planted(), ValueKind::Double, "2.5").hits;
  ASSERT_EQ(hits.Count(), 4u);
  ASSERT_TRUE(target.Set(target.At(0, 2), DoubleBytes(-0.125)));
  // Starts at hit 1 and asks for up to ten rows; only three are left, so three values come back,
  // each read now, not taken from previous.
  const auto values = ReadHitValues(target.Planted(), hits, 1, 10);
  ASSERT_EQ(values.size(), 3u);
  std::vector<Text> shown;
  for (const auto& v : values) shown.push_back(v ? ValueToText(hits.kind, *v) : "?");
  EXPECT_EQ(shown, (std::vector<Text>{"2.5", "-0.125", "2.5"}));
  hits.addresses[3] = 0x40;  // a place that cannot be read
  // A place that cannot be read gives an empty optional instead of a value.
  EXPECT_FALSE(ReadHitValues(target.Planted(), hits, 3, 1)[0].has_value());
}

TEST(LockedHits, ALockedValueHoldsAgainstTheGameWritingItsOwnBack) {
  HitsTarget target({{IntBytes(kValue), 2}});
  ASSERT_TRUE(target.Ready());
  const uint64_t place = target.At(0, 1);
  LockedHits locked;
  locked.Lock(target.Whole().Identity(), ClientGeneration(), place, IntBytes(999));
  EXPECT_EQ(locked.Count(), 1u);
  // RewriteIn writes only where the place no longer holds the locked bytes and returns how many it
  // wrote, so a value that still stands gives 0.
  EXPECT_EQ(locked.RewriteIn(target.Whole()), 1u);
  EXPECT_EQ(target.Read(place, 4), IntBytes(999));
  EXPECT_EQ(locked.RewriteIn(target.Whole()), 0u);  // it still stands: nothing written
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(target.Set(place, IntBytes(kValue)));  // the game puts its value back
    EXPECT_EQ(locked.RewriteIn(target.Whole()), 1u);
    EXPECT_EQ(target.Read(place, 4), IntBytes(999));
  }
  // Only the locked place is rewritten; copy 0 keeps its value.
  EXPECT_EQ(target.Read(target.At(0, 0), 4), IntBytes(kValue));

  locked.Unlock(place);
  ASSERT_TRUE(target.Set(place, IntBytes(kValue)));
  EXPECT_EQ(locked.RewriteIn(target.Whole()), 0u);
  EXPECT_EQ(target.Read(place, 4), IntBytes(kValue));

  // A reload ends every lock.
  locked.Lock(target.Whole().Identity(), ClientGeneration(), place, IntBytes(999));
  BeginClientGeneration();
  // After BeginClientGeneration the lock is dropped instead of written, so the count falls to zero
  // and the game's value stays.
  EXPECT_EQ(locked.RewriteIn(target.Whole()), 0u);
  EXPECT_EQ(locked.Count(), 0u);
  EXPECT_EQ(target.Read(place, 4), IntBytes(kValue));

  // So does another process.
  HitsTarget other({{IntBytes(kValue), 1}});
  ASSERT_TRUE(other.Ready());
  locked.Lock(target.Whole().Identity(), ClientGeneration(), place, IntBytes(999));
  // Rewriting into a process other than the one the lock was taken in also drops the lock without
  // writing.
  EXPECT_EQ(locked.RewriteIn(other.Whole()), 0u);
  EXPECT_EQ(locked.Count(), 0u);
}

}  // namespace
