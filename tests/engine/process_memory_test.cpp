#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <memory>

#include "engine/find_all.h"
#include "engine/process_memory.h"
#include "tests/engine/memory_target.h"
#include "tests/engine/programs/target_plan.h"

namespace {

Text G(const char* utf8) { return Utf8ToGbk(utf8); }

std::vector<Text> TextsOf(std::initializer_list<uint64_t> addresses) {
  std::vector<Text> texts;
  for (uint64_t a : addresses) texts.push_back(AddressToText(a));
  return texts;
}

// Each test scans and writes a target of its own.
class ProcessMemoryTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(target_.Ready()) << target_.Problem(); }
  uint32_t pid() const { return target_.Pid(); }
  // Zero bytes in the text region that nothing is planted in.
  uint64_t Scratch(size_t offset = 0) const { return target_.Region("text").address + 0x4000 + offset; }

  MemoryTarget target_;
  ProcessMemory engine_;
};

TEST_F(ProcessMemoryTest, TextIsReplacedAtEveryMatchAndWrittenBack) {
  const TargetRange one = target_.Plant("repeat1"), two = target_.Plant("repeat2");
  AddressList list;
  engine_.SearchAndReplaceText(pid(), "RepeatMe", "Replaced", list);
  EXPECT_EQ(list.Texts(), TextsOf({one.address, two.address}));
  EXPECT_EQ(target_.ReadBack(one), "Replaced");
  EXPECT_EQ(target_.ReadBack(two), "Replaced");

  engine_.WriteBackText(pid(), list, "RepeatMe");
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(target_.ReadBack(one), "RepeatMe");
  EXPECT_EQ(target_.ReadBack(two), "RepeatMe");
}

TEST_F(ProcessMemoryTest, AShorterReplacementOverwritesOnlyItsOwnLength) {
  AddressList list;
  engine_.SearchAndReplaceText(pid(), "LongerValueToShorten", "Short", list);
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(target_.ReadBack(target_.Plant("shorter")), "ShortrValueToShorten");
}

TEST_F(ProcessMemoryTest, TheListIsAppendedToNotEmptiedFirst) {
  AddressList list;
  list.AppendText("123");
  engine_.SearchAndReplaceText(pid(), "FeatureSearchOne", "FeatureSearchOne", list);
  EXPECT_EQ(list.Texts(), (std::vector<Text>{"123", AddressToText(target_.Plant("apply1").address)}));
}

TEST_F(ProcessMemoryTest, AReadOnlyPageIsWrittenLikeWriteProcessMemoryDoes) {
  AddressList list;
  engine_.SearchAndReplaceText(pid(), "ReadOnlyValue#1", "ReadOnlyValue#2", list);
  EXPECT_EQ(list.Count(), 1u);
  EXPECT_EQ(target_.ReadBack(target_.Plant("readonly")), "ReadOnlyValue#2");
}

TEST_F(ProcessMemoryTest, TextMatchesByteForByte) {
  AddressList list;
  engine_.SearchAndReplaceText(pid(), "<abc>", "<XYZ>", list);
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(target_.ReadBack(target_.Plant("case")), "<Abc>");
  engine_.SearchAndReplaceText(pid(), G("镇魂花坠zhhz-q1"), G("破幻花链"), list);
  EXPECT_EQ(list.Count(), 1u);
  EXPECT_EQ(target_.ReadBack(target_.Plant("gbk")), G("破幻花链") + "zhhz-q1");
}

TEST_F(ProcessMemoryTest, DoublesAreSearchedAsTheirEightBytes) {
  // "1" and the full-width "１．５" are the doubles 1.0 and 1.5 planted in the text region
  // (other copies of such common values elsewhere are not looked at).
  const TargetRange text = target_.Region("text");
  const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(pid());
  RestrictedSource source(*process, {text});
  const auto one = FindAll(source, EncodeValue(ValueKind::Double, "1"));
  const auto oneAndAHalf = FindAll(source, EncodeValue(ValueKind::Double, G("１．５")));
  EXPECT_NE(std::find(one.begin(), one.end(), target_.Plant("double1").address), one.end());
  EXPECT_NE(std::find(oneAndAHalf.begin(), oneAndAHalf.end(), target_.Plant("double15").address), oneAndAHalf.end());

  AddressList at{};
  at.Append(Scratch());
  engine_.WriteBackDouble(pid(), at, "98765.4321");
  AddressList list;
  engine_.SearchAndReplaceDouble(pid(), "98765.4321", G("１．５"), list);
  EXPECT_EQ(list.Texts(), TextsOf({Scratch()}));
  EXPECT_EQ(target_.ReadBack(Scratch(), 8), std::string("\0\0\0\0\0\0\xf8\x3f", 8));
}

TEST_F(ProcessMemoryTest, ByteArraysAreSearchedAsTheirHexBytes) {
  AddressList list;
  engine_.SearchAndReplaceBytes(pid(), "5A A5 00 00 F0 3F ", "5a a5  F8", list);
  EXPECT_EQ(list.Texts(), TextsOf({target_.Plant("bytes").address}));
  EXPECT_EQ(target_.ReadBack(target_.Plant("bytes")), std::string("\x5a\xa5\x00\xf8\xf0\x3f\xa5\x5a\x0f\xde\x3f", 11));
}

TEST_F(ProcessMemoryTest, EveryValueKindWritesBackAndFindsItsBytes) {
  using Search = ReplaceOutcome (ProcessMemory::*)(uint32_t, const Text&, const Text&, AddressList&);
  using WriteBack = WriteBackOutcome (ProcessMemory::*)(uint32_t, AddressList&, const Text&);
  struct Case {
    const char* kind;
    WriteBack writeBack;
    Search search;
    Text value, replacement;
    std::string bytes, replacedBytes;
  } cases[] = {
      // values whose bytes occur nowhere else in the target: every match gets written
      {"text", &ProcessMemory::WriteBackText, &ProcessMemory::SearchAndReplaceText, "Kind-Text-1",
       "Kind-Text-2", "Kind-Text-1", "Kind-Text-2"},
      {"float", &ProcessMemory::WriteBackFloat, &ProcessMemory::SearchAndReplaceFloat, "-12345.678",
       "0.5", "\xb6\xe6\x40\xc6", std::string("\x00\x00\x00\x3f", 4)},
      // two bytes are common: replaced by themselves, so that other copies stay as they are
      {"short", &ProcessMemory::WriteBackShort, &ProcessMemory::SearchAndReplaceShort, "-21555",
       "-21555", std::string("\xcd\xab", 2), std::string("\xcd\xab", 2)},
      {"int", &ProcessMemory::WriteBackInt, &ProcessMemory::SearchAndReplaceInt, "1511375849",
       G("１２"), std::string("\xe9\xc3\x15\x5a", 4), std::string("\x0c\x00\x00\x00", 4)},
      {"long", &ProcessMemory::WriteBackLong, &ProcessMemory::SearchAndReplaceLong,
       "6502237858663035015", "4294967297", "\x87\xf0\xb4\xd2\xe1\x96\x3c\x5a",
       std::string("\x01\x00\x00\x00\x01\x00\x00\x00", 8)},
      {"double", &ProcessMemory::WriteBackDouble, &ProcessMemory::SearchAndReplaceDouble, "-31337.4142",
       "2", std::string("\x80\xb7\x40\x82\x5a\x9a\xde\xc0", 8), std::string("\x00\x00\x00\x00\x00\x00\x00\x40", 8)},
      {"bytes", &ProcessMemory::WriteBackBytes, &ProcessMemory::SearchAndReplaceBytes, "C3 9E 17 D2 44",
       "01 02", "\xc3\x9e\x17\xd2\x44", std::string("\x01\x02\x17\xd2\x44")},
  };
  size_t offset = 0;
  for (const Case& c : cases) {
    const uint64_t at = Scratch(offset);
    offset += 0x40;
    AddressList one;
    one.Append(at);
    (engine_.*c.writeBack)(pid(), one, c.value);
    EXPECT_TRUE(one.Empty()) << c.kind;
    EXPECT_EQ(target_.ReadBack(at, c.bytes.size()), c.bytes) << c.kind;

    AddressList found;
    (engine_.*c.search)(pid(), c.value, c.replacement, found);
    const std::vector<Text> foundTexts = found.Texts();
    EXPECT_NE(std::find(foundTexts.begin(), foundTexts.end(), AddressToText(at)), foundTexts.end()) << c.kind;
    EXPECT_EQ(target_.ReadBack(at, c.replacedBytes.size()), c.replacedBytes) << c.kind;
  }
}

TEST_F(ProcessMemoryTest, AnAddressAbove2GiBIsANegativeTextWrittenBackToTheSameAddress) {
  if (sizeof(void*) == 4 && !target_.HasRegion("high")) GTEST_SKIP() << "a 32-bit target that is not large-address-aware";
  const TargetRange high = target_.Plant("high");
  ASSERT_GE(high.address, 0x80000000u);
  ASSERT_LT(high.address, 0x100000000u);
  AddressList list;
  engine_.SearchAndReplaceText(pid(), "HighAddressValue", "HighAddressVALUE", list);
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.Texts()[0][0], '-');
  EXPECT_EQ(list.Texts()[0], std::to_string(static_cast<int64_t>(high.address) - 0x100000000ll));
  EXPECT_EQ(target_.ReadBack(high), "HighAddressVALUE");
  engine_.WriteBackText(pid(), list, "HighAddressValue");
  EXPECT_EQ(target_.ReadBack(high), "HighAddressValue");
}

TEST_F(ProcessMemoryTest, AnAddressAbove4GiBKeepsItsFullValue) {
  if (sizeof(void*) == 4) GTEST_SKIP() << "a 32-bit target has no memory above 4 GiB";
  const TargetRange wide = target_.Plant("wide");
  ASSERT_GE(wide.address, 0x100000000ull);
  AddressList list;
  engine_.SearchAndReplaceText(pid(), "WideAddressValue", "WideAddressVALUE", list);
  ASSERT_EQ(list.Count(), 1u);
  const Text text = list.Texts()[0];
  EXPECT_EQ(text, std::to_string(static_cast<int64_t>(wide.address)));
  EXPECT_EQ(AddressFromText(text), wide.address);
  EXPECT_EQ(target_.ReadBack(wide), "WideAddressVALUE");
  engine_.WriteBackText(pid(), list, "WideAddressValue");
  EXPECT_EQ(target_.ReadBack(wide), "WideAddressValue");
}

TEST_F(ProcessMemoryTest, ProcessZeroFindsAndWritesNothingButWriteBackEmptiesItsList) {
  AddressList list;
  list.AppendText("4096");
  engine_.SearchAndReplaceText(0, "RepeatMe", "Replaced", list);
  engine_.SearchAndReplaceBytes(0, "00", "01", list);
  engine_.SearchAndReplaceDouble(0, "1", "2", list);
  EXPECT_EQ(list.Texts(), std::vector<Text>{"4096"});
  engine_.WriteBackText(0, list, "x");
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(target_.ReadBack(target_.Plant("repeat1")), "RepeatMe");
}

TEST_F(ProcessMemoryTest, AnAddressIsRecordedWhetherOrNotItsWriteSucceeded) {
  // Three matches on three pages of "big"; the page of the middle one fails every write.
  const TargetRange edge4m = target_.Plant("edge4m");
  const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(pid());
  RestrictedAccess access(*process, {target_.Region("big")}, {edge4m.address / RestrictedAccess::kPage});
  AddressList list;
  const ReplaceOutcome outcome = SearchAndReplaceIn(access, ValueKind::Text, "ChunkEdgeValue", "ChunkEdgeVALUE", list);
  EXPECT_EQ(outcome.addresses, 3u);
  EXPECT_FALSE(outcome.tooBroad);
  EXPECT_EQ(list.Texts(), TextsOf({target_.Plant("bigstart").address, edge4m.address, target_.Plant("edge16m").address}));
  EXPECT_EQ(target_.ReadBack(target_.Plant("bigstart")), "ChunkEdgeVALUE");
  EXPECT_EQ(target_.ReadBack(edge4m), "ChunkEdgeValue");
  EXPECT_EQ(target_.ReadBack(target_.Plant("edge16m")), "ChunkEdgeVALUE");
  // the write-back is not retried either, and still empties the list
  EXPECT_EQ(WriteBackIn(access, ValueKind::Text, list, "ChunkEdgeValue"), WriteBackOutcome::Written);
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(target_.ReadBack(target_.Plant("edge16m")), "ChunkEdgeValue");
}

TEST_F(ProcessMemoryTest, AListFoundInOneProcessIsNeverWrittenIntoAnother) {
  MemoryTarget other;
  ASSERT_TRUE(other.Ready());
  const TargetRange theirs = other.Plant("apply1");
  // What a restarted client looks like: the recorded addresses hold the old text in the
  // new process too. Recorded against this target, they must not be written there.
  AddressList list;
  engine_.SearchAndReplaceText(pid(), "FeatureSearchOne", "FeatureChangeOne", list);
  ASSERT_EQ(list.Count(), 1u);
  ASSERT_TRUE(list.Process().has_value());
  list.Append(theirs.address);
  EXPECT_EQ(engine_.WriteBackText(other.Pid(), list, "FeatureStaleText"), WriteBackOutcome::OtherProcess);
  EXPECT_TRUE(list.Empty());
  EXPECT_FALSE(list.Process().has_value());
  EXPECT_EQ(other.ReadBack(theirs), "FeatureSearchOne");
  EXPECT_EQ(target_.ReadBack(target_.Plant("apply1")), "FeatureChangeOne");

  // Found in the other process, the same addresses are written back there.
  engine_.SearchAndReplaceText(other.Pid(), "FeatureSearchOne", "FeatureChangeOne", list);
  EXPECT_EQ(other.ReadBack(theirs), "FeatureChangeOne");
  EXPECT_EQ(engine_.WriteBackText(other.Pid(), list, "FeatureSearchOne"), WriteBackOutcome::Written);
  EXPECT_EQ(other.ReadBack(theirs), "FeatureSearchOne");

  // A list holding matches of both processes belongs to neither.
  engine_.SearchAndReplaceText(pid(), "RepeatMe", "RepeatMe", list);
  engine_.SearchAndReplaceText(other.Pid(), "RepeatMe", "Repeat01", list);
  EXPECT_EQ(list.Count(), 4u);
  EXPECT_EQ(engine_.WriteBackText(other.Pid(), list, "RepeatMe"), WriteBackOutcome::OtherProcess);
  EXPECT_EQ(other.ReadBack(other.Plant("repeat1")), "Repeat01");

  // Once the process has ended, its addresses go nowhere, even if the id comes back.
  engine_.SearchAndReplaceText(other.Pid(), "Repeat01", "RepeatMe", list);
  ASSERT_EQ(list.Count(), 2u);
  other.End();
  EXPECT_EQ(engine_.WriteBackText(other.Pid(), list, "Repeat01"), WriteBackOutcome::NoProcess);
  EXPECT_TRUE(list.Empty());
}

TEST_F(ProcessMemoryTest, AddressesGivenByHandAreWrittenWhereverTheyPoint) {
  AddressList list;
  list.Append(Scratch());
  EXPECT_FALSE(list.Process().has_value());
  EXPECT_EQ(engine_.WriteBackText(pid(), list, "ByHand"), WriteBackOutcome::Written);
  EXPECT_EQ(target_.ReadBack(Scratch(), 6), "ByHand");
}

TEST(ProcessMemoryRuns, AdjacentMatchesGetTheBytesSingleWritesWouldGive) {
  // Runs of 31 zero bytes in the text region, over page boundaries: matches follow each
  // other directly, and replacements shorter than, as long as and longer than the match
  // (longer than two matches, too) overlap them in every way. The result must be that of
  // one write per match, in order; and where one page refuses every write (as a page the
  // target freed would), exactly the writes that touch it fail, as single writes would.
  const std::string zeros(31, '\0');
  const auto touches = [](uint64_t at, size_t n, uint64_t page) {
    return at / RestrictedAccess::kPage <= page && page <= (at + n - 1) / RestrictedAccess::kPage;
  };
  for (const size_t length : {size_t{1}, zeros.size(), size_t{45}, size_t{70}}) {
    std::string replacement;
    for (size_t i = 0; i < length; ++i) replacement.push_back(static_cast<char>(i + 1));
    MemoryTarget target;
    ASSERT_TRUE(target.Ready());
    const TargetRange text = target.Region("text");
    // No zeros at the very end, so that no replacement reaches past the region.
    AddressList end;
    end.Append(text.address + text.size - 80);
    ProcessMemory().WriteBackBytes(target.Pid(), end, HexText(std::string(80, '\xff')));
    std::string expected = target.ReadBack(text);
    ASSERT_EQ(expected.size(), text.size);
    const std::vector<uint64_t> matches = NaiveMatches(expected, zeros, text.address);
    ASSERT_GT(matches.size(), 1000u);
    const uint64_t failing = (text.address + 0x6000) / RestrictedAccess::kPage;
    for (const uint64_t at : matches) {
      if (!touches(at, length, failing)) expected.replace(static_cast<size_t>(at - text.address), length, replacement);
    }

    const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(target.Pid());
    RestrictedAccess access(*process, {text}, {failing});
    AddressList list;
    const ReplaceOutcome outcome = SearchAndReplaceIn(access, ValueKind::Bytes, HexText(zeros), HexText(replacement), list);
    EXPECT_EQ(outcome.addresses, matches.size());
    EXPECT_EQ(target.ReadBack(text), expected) << length << "-byte replacement";
    if (length == zeros.size()) {
      EXPECT_LT(access.WriteCalls(), matches.size() / 20) << "adjacent matches are written page by page";
    }
    // and back, each address getting its zeros again
    std::string restored = expected;
    for (const uint64_t at : matches) {
      if (!touches(at, zeros.size(), failing)) restored.replace(static_cast<size_t>(at - text.address), zeros.size(), zeros);
    }
    WriteBackIn(access, ValueKind::Bytes, list, HexText(zeros));
    EXPECT_EQ(target.ReadBack(text), restored) << length << "-byte replacement";
  }
}

TEST(ProcessMemoryBroad, ASearchStopsAtItsBoundAndWhatItWroteIsRestored) {
  constexpr size_t kCopies = 3'000'000;
  MemoryTarget target({"--broad", std::to_string(kCopies)});
  ASSERT_TRUE(target.Ready());
  ASSERT_TRUE(target.HasRegion("broad"));
  const TargetRange broad = target.Region("broad");
  const std::string word(target_plan::kBroadWord);
  ASSERT_EQ(target.Count(broad, word), static_cast<long long>(kCopies));

  ProcessMemory engine;
  AddressList list;
  const ReplaceOutcome outcome = engine.SearchAndReplaceText(target.Pid(), word, "NarrowHt", list);
  EXPECT_TRUE(outcome.tooBroad);
  EXPECT_EQ(outcome.addresses, kMaxMatchesPerSearch);
  ASSERT_EQ(list.Count(), kMaxMatchesPerSearch);
  // the first matches in address order, and nothing past them
  EXPECT_EQ(list.Addresses().front(), broad.address);
  EXPECT_EQ(list.Addresses().back(), broad.address + word.size() * (kMaxMatchesPerSearch - 1));
  EXPECT_EQ(target.Count(broad, "NarrowHt"), static_cast<long long>(kMaxMatchesPerSearch));
  EXPECT_EQ(target.Count(broad, word), static_cast<long long>(kCopies - kMaxMatchesPerSearch));

  EXPECT_EQ(engine.WriteBackText(target.Pid(), list, word), WriteBackOutcome::Written);
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(target.Count(broad, word), static_cast<long long>(kCopies));
}

TEST(ProcessMemoryOwnProcess, WithoutAnIdTheProgramsOwnProcessIsMeant) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory is terabytes of readable private mappings";
#endif
  // Built from two halves, so that the whole value exists only in this buffer (and in the
  // search text itself, which the scan finds and overwrites too). Fourteen bytes, so that no
  // copy of it lives on the heap: a heap block freed between the scan and the write would
  // have its free-list links overwritten.
  std::unique_ptr<char[]> buffer(new char[64]());
  std::memcpy(buffer.get(), "OwnProc", 7);
  std::memcpy(buffer.get() + 7, "Planted", 7);
  ProcessMemory engine;
  AddressList list;
  engine.SearchAndReplaceText(Text("OwnProc") + "Planted", Text("OwnProc") + "Changed", list);
  EXPECT_EQ(std::string(buffer.get(), 14), "OwnProcChanged");
  const Text mine = AddressToText(reinterpret_cast<uintptr_t>(buffer.get()));
  const std::vector<Text> texts = list.Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), mine), texts.end());
  EXPECT_NE(engine.Copy(), nullptr);
  engine.Release();
}

}  // namespace
