#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <chrono>
#include <memory>
#include <thread>

#include "engine/find_all.h"
#include "engine/message_pump.h"
#include "engine/process_memory.h"
#include "engine/value_encoding.h"
#include "tests/engine/memory_target.h"
#include "tests/engine/programs/target_plan.h"

namespace {

using namespace std::string_literals;

class FindAllTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { target_ = new MemoryTarget(); }
  static void TearDownTestSuite() {
    delete target_;
    target_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(target_->Ready()) << target_->Problem(); }
  void TearDown() override { SetMessagePumpHook({}); }

  static std::string Bytes(const char* name) {
    for (const target_plan::Plant& p : target_plan::kPlants) {
      if (std::string(p.name) == name) return std::string(p.bytes);
    }
    return {};
  }
  // FindAll over the target with only the named regions searched.
  static std::vector<uint64_t> FindIn(const std::vector<std::string>& regions, const std::string& pattern,
                                      size_t chunkBytes = ScanOptions{}.chunkBytes) {
    std::vector<TargetRange> ranges;
    for (const std::string& r : regions) ranges.push_back(target_->Region(r));
    const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(target_->Pid());
    RestrictedSource source(*process, ranges);
    return FindAll(source, pattern, ScanOptions{chunkBytes});
  }

  static MemoryTarget* target_;
};

MemoryTarget* FindAllTest::target_ = nullptr;

TEST_F(FindAllTest, FindsExactlyThePlantedOccurrencesInTheWholeProcess) {
  struct Case {
    std::string pattern;
    std::vector<std::string> plants;
  } cases[] = {
      {"abcabc", {"abc9"}},                 // abcabcabc holds it once, not twice
      {"<Abc>", {"case"}},
      {"<abc>", {}},                        // byte for byte: no case folding
      {"NoTerminatorHere", {"noterm"}},    // no zero byte needed after it
      {Bytes("gbk"), {"gbk"}},
      {Bytes("utf16"), {"utf16"}},
      {"RepeatMe", {"repeat1", "repeat2"}},
      {"ChunkEdgeValue", {"bigstart", "edge4m", "edge16m"}},  // across read chunk boundaries
      {"BigRegionEnd", {"bigend"}},         // the last bytes of a region
      {"SPLIT", {"splitA"}},
      {"PATTERN", {"splitB"}},
      {"SPLITPATTERN", {}},                 // never across two regions
      {"ReadOnlyValue#1", {"readonly"}},
      {"VisibleExecRW", {"exec"}},
      {"HiddenNoAccess", {}},
      {"HiddenExecOnly", {}},
      {"HiddenGuardPage", {}},
      {"HighAddressValue", {"high"}},
  };
  for (const Case& c : cases) {
    std::vector<uint64_t> expected;
    for (const std::string& plant : c.plants) {
      if (target_->Plant(plant).size != 0) {  // some plants exist on one platform only
        expected.push_back(target_->Plant(plant).address);
      }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FindAll(target_->Pid(), c.pattern), expected) << c.pattern;
  }
}

TEST_F(FindAllTest, OverlappingRepeatsGiveNonOverlappingMatches) {
  const TargetRange aaaa = target_->Plant("aaaa");
  std::vector<uint64_t> inside;
  for (uint64_t a : FindIn({"text"}, "aa")) {
    if (aaaa.Contains(a)) inside.push_back(a);
  }
  EXPECT_EQ(inside, (std::vector<uint64_t>{aaaa.address, aaaa.address + 2}));
}

TEST_F(FindAllTest, EveryChunkSizeFindsWhatAWholeRegionSearchFinds) {
  // Compared with the plain definition over the bytes the target reads itself.
  const TargetRange text = target_->Region("text");
  const TargetRange split = target_->Region("split");
  const std::string textBytes = target_->ReadBack(text);
  const std::string page0 = target_->ReadBack(split.address, target_plan::kPage);
  const std::string page1 = target_->ReadBack(split.address + target_plan::kPage, target_plan::kPage);
  ASSERT_EQ(textBytes.size(), text.size);
  const std::string patterns[] = {
      "abcabc", "aa", "a", "RepeatMe", "SPLIT", "\0\0\0\0"s, Bytes("double1"),
      HexTextToBytes("00 00 F0 3F"), HexTextToBytes("5A A5 00 00 F0 3F"), "\0\0\0\0\0\0\0\0\0\0\0\0"s};
  for (const std::string& pattern : patterns) {
    std::vector<uint64_t> splitExpected = NaiveMatches(page0, pattern, split.address);
    for (uint64_t a : NaiveMatches(page1, pattern, split.address + target_plan::kPage)) splitExpected.push_back(a);
    std::vector<uint64_t> bothExpected = NaiveMatches(textBytes, pattern, text.address);
    bothExpected.insert(bothExpected.end(), splitExpected.begin(), splitExpected.end());
    std::sort(bothExpected.begin(), bothExpected.end());
    for (size_t chunk : {1, 3, 7, 64, 1000}) {
      EXPECT_EQ(FindIn({"split"}, pattern, chunk), splitExpected) << "chunk " << chunk;
    }
    for (size_t chunk : {4096, 4099, 65536, 1 << 20}) {
      EXPECT_EQ(FindIn({"text", "split"}, pattern, chunk), bothExpected) << "chunk " << chunk;
    }
  }
}

TEST_F(FindAllTest, AMatchAcrossAChunkBoundaryIsFound) {
  const std::vector<uint64_t> expected = {target_->Plant("bigstart").address,
                                          target_->Plant("edge4m").address,
                                          target_->Plant("edge16m").address};
  for (size_t chunk : {size_t{1} << 20, size_t{4} << 20, (size_t{4} << 20) - 3, size_t{16} << 20, size_t{64} << 20}) {
    EXPECT_EQ(FindIn({"big"}, "ChunkEdgeValue", chunk), expected) << "chunk " << chunk;
  }
}

TEST_F(FindAllTest, TheScanStopsAtItsMatchLimitWithTheFirstMatches) {
  const TargetRange text = target_->Region("text");
  const std::string zeros(4, '\0');
  const std::vector<uint64_t> all = NaiveMatches(target_->ReadBack(text), zeros, text.address);
  ASSERT_GT(all.size(), 1000u);
  const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(target_->Pid());
  struct Case {
    size_t chunk, limit;
  } cases[] = {{1 << 20, 1000}, {4096, 1000}, {1000, all.size() / 2}, {7, 1}, {1 << 20, all.size()}, {4096, all.size() + 1}};
  for (const Case& c : cases) {
    RestrictedSource source(*process, {text});
    ScanStats stats;
    const std::vector<uint64_t> found = FindAll(source, zeros, ScanOptions{c.chunk, c.limit}, &stats);
    const size_t expected = std::min(c.limit, all.size());
    EXPECT_EQ(found, std::vector<uint64_t>(all.begin(), all.begin() + expected)) << c.chunk << " " << c.limit;
    EXPECT_EQ(stats.reachedLimit, c.limit <= all.size()) << c.chunk << " " << c.limit;
    if (stats.reachedLimit && !found.empty()) {  // nothing is read after the chunk of the last match
      EXPECT_LE(stats.bytesRead, found.back() + zeros.size() - text.address + c.chunk) << c.chunk << " " << c.limit;
    }
  }
}

TEST_F(FindAllTest, MemoryThatIsNotSearchedGivesNoMatches) {
  // These regions hold zeros beyond their planted value; on Wine a read of them would even
  // succeed.
  const std::string zeros(64, '\0');
  const std::vector<uint64_t> found = FindAll(target_->Pid(), zeros);
  EXPECT_FALSE(found.empty());
#ifdef _WIN32
  const std::vector<const char*> unsearched = {"noaccess", "execonly", "guard", "reserved"};
#else
  const std::vector<const char*> unsearched = {"noaccess", "execonly"};
#endif
  for (const char* name : unsearched) {
    ASSERT_TRUE(target_->HasRegion(name)) << name;
    const TargetRange region = target_->Region(name);
    EXPECT_TRUE(std::none_of(found.begin(), found.end(), [&](uint64_t a) { return region.Contains(a); }))
        << name;
  }
}

TEST_F(FindAllTest, NothingIsFoundInProcessZeroOrForAnEmptyPattern) {
  EXPECT_TRUE(FindAll(0, "abcabc").empty());
  EXPECT_TRUE(FindAll(target_->Pid(), "").empty());
}

TEST_F(FindAllTest, WindowMessagesAreHandledBetweenChunksAndRegions) {
  int calls = 0;
  SetMessagePumpHook([&] { ++calls; });
  const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(target_->Pid());
  RestrictedSource source(*process, {target_->Region("big")});
  ScanStats stats;
  for (const bool readAhead : {false, true}) {
    calls = 0;
    ScanOptions options{1 << 20};
    options.readAhead = readAhead;
    FindAll(source, "ChunkEdgeValue", options, &stats);
    // one after every region, one after every chunk but a region's last
    EXPECT_EQ(static_cast<uint64_t>(calls), stats.regions + target_plan::kBigSize / (1 << 20) - 1);
    // a chunk and the pattern, twice when the next chunk is read meanwhile
    EXPECT_LE(stats.peakBufferBytes, ((size_t{1} << 20) + 13) * (readAhead ? 2 : 1));
  }
}

// Passes reads on and notes how far they have reached, for a test that must write only once
// a chunk read on another thread is in.
class ReadWatchingSource : public RegionSource {
 public:
  explicit ReadWatchingSource(RegionSource& inner) : inner_(inner) {}
  bool QueryRegion(uint64_t address, MemoryRegion& region) override { return inner_.QueryRegion(address, region); }
  bool Read(uint64_t address, void* buffer, size_t size) override {
    const bool read = inner_.Read(address, buffer, size);
    uint64_t reached = reached_.load();
    while (read && address + size > reached && !reached_.compare_exchange_weak(reached, address + size)) {
    }
    return read;
  }
  bool ReadSomething() const { return reached_.load() != 0; }
  bool WaitForReadPast(uint64_t address) const {
    for (int waited = 0; waited < 5000; ++waited) {
      if (reached_.load() > address) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

 private:
  RegionSource& inner_;
  std::atomic<uint64_t> reached_{0};
};

TEST_F(FindAllTest, ReadingAheadAChunkWrittenWhileMessagesWereHandledIsReadAgain) {
  // The next chunk is read while the messages after the first are handled; a restore
  // writing the value there must be seen, as a scan reading in turn sees it.
  const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(target_->Pid());
  const TargetRange text = target_->Region("text");
  RestrictedSource restricted(*process, {text});
  const uint64_t at = text.address + 0x1500;  // in the second chunk of 4 KiB
  const std::string before = target_->ReadBack(at, 8);
  for (const bool readAhead : {false, true}) {
    process->Write(at, before.data(), before.size());
    ReadWatchingSource source(restricted);
    bool written = false;
    SetMessagePumpHook([&] {
      if (written || !source.ReadSomething()) return;  // after the first chunk
      written = true;
      if (readAhead) {
        EXPECT_TRUE(source.WaitForReadPast(at));  // the next chunk is in
      }
      WriteAtEach(*process, {at}, "ReReadMe");
    });
    ScanOptions options{4096};
    options.readAhead = readAhead;
    const std::vector<uint64_t> found = FindAll(source, "ReReadMe", options);
    SetMessagePumpHook({});
    EXPECT_EQ(found, std::vector<uint64_t>{at}) << (readAhead ? "read ahead" : "in turn");
  }
  process->Write(at, before.data(), before.size());
}

// Address spaces that a real process cannot produce.
class ScriptedSource : public RegionSource {
 public:
  struct Block {
    MemoryRegion region;
    std::string bytes;  // for searchable regions: the region's content
    bool failFromSecondRead = false;
    int reads = 0;
  };
  explicit ScriptedSource(std::vector<Block> blocks) : blocks_(std::move(blocks)) {}

  bool QueryRegion(uint64_t address, MemoryRegion& region) override {
    ++queries;
    if (queries > 100) return false;  // a scan that never ends fails the test, not the run
    for (const Block& b : blocks_) {  // the region there, or the next one above
      if (address < b.region.base || address - b.region.base < b.region.size) {
        region = b.region;
        return true;
      }
    }
    return false;
  }
  bool Read(uint64_t address, void* buffer, size_t size) override {
    for (Block& b : blocks_) {
      if (address >= b.region.base && address - b.region.base < b.region.size) {
        if (b.failFromSecondRead && ++b.reads > 1) return false;
        std::memcpy(buffer, b.bytes.data() + (address - b.region.base), size);
        return true;
      }
    }
    return false;
  }
  int queries = 0;

 private:
  std::vector<Block> blocks_;
};

TEST(FindAllScripted, TheScanEndsWhereTheAddressWouldWrapAround) {
  const uint64_t top = UINT64_MAX - 0xFFF;  // the last page of a 64-bit address space
  ScriptedSource source({
      {{0, 0x1000, true}, std::string(0xFF0, 'x') + "needle" + std::string(10, 'x')},
      {{0x1000, top - 0x1000, false}, {}},
      {{top, 0x1000, true}, "needle" + std::string(0xFFA, 'y')},
  });
  const std::vector<uint64_t> found = FindAll(source, "needle");
  EXPECT_EQ(found, (std::vector<uint64_t>{0xFF0, top}));
  EXPECT_LT(source.queries, 10);
}

TEST(FindAllScripted, ARegionWhoseReadFailsContributesNothing) {
  const std::string content = "needle" + std::string(100, '-') + "needle";
  ScriptedSource source({
      {{0x1000, content.size(), true}, content, true},  // its second chunk cannot be read
      {{0x1000 + content.size(), content.size(), true}, content},
  });
  const std::vector<uint64_t> found = FindAll(source, "needle", ScanOptions{16});
  const uint64_t second = 0x1000 + content.size();
  EXPECT_EQ(found, (std::vector<uint64_t>{second, second + 106}));
}

}  // namespace
