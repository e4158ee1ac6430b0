// The one pass over all pairs of a row against the plain sequence of scans, on a real
// target: random rows over a small alphabet (so that chains, overlapping matches and matches
// straddling chunks and earlier writes happen all the time), and a few rows built to hit
// each way in which an earlier pair can make or break a later pair's match.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/message_pump.h"
#include "engine/pair_batch.h"
#include "engine/process_memory.h"
#include "tests/engine/memory_target.h"

namespace {

std::string Printable(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    if (c >= 'a' && c <= 'z') {
      out.push_back(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
      out += hex;
    }
  }
  return out;
}

struct Row {
  ValueKind kind = ValueKind::Text;
  std::vector<ValuePair> pairs;
  ScanOptions options;
  std::vector<uint64_t> failingPages;  // offsets into the text region, in pages
};

std::string Describe(const Row& row) {
  std::ostringstream out;
  out << "kind " << static_cast<int>(row.kind) << ", chunk " << row.options.chunkBytes
      << (row.options.readAhead ? " read ahead" : "") << (row.options.patternSet ? "" : " one by one") << ", bound "
      << row.options.maxMatches << ", failing pages " << row.failingPages.size() << ", pairs:";
  for (const ValuePair& p : row.pairs) out << " [" << Printable(p.search) << " -> " << Printable(p.replace) << "]";
  return out.str();
}

// A real process in which only the given stretches are memory: each is a region of its own,
// so that regions end (and writes reach past their end) where a test wants. Writes go
// through `inner`, which may refuse some.
class StretchesAccess : public ProcessAccess {
 public:
  StretchesAccess(ProcessAccess& inner, std::vector<TargetRange> stretches) : inner_(inner), stretches_(std::move(stretches)) {}
  bool QueryRegion(uint64_t address, MemoryRegion& region) override {
    for (const TargetRange& s : stretches_) {
      if (s.address + s.size > address) {
        region = {s.address, s.size, true};
        return true;
      }
    }
    return false;
  }
  bool Read(uint64_t address, void* buffer, size_t size) override { return inner_.Read(address, buffer, size); }
  bool Write(uint64_t address, const void* data, size_t size) override { return inner_.Write(address, data, size); }
  ProcessIdentity Identity() const override { return inner_.Identity(); }

 private:
  ProcessAccess& inner_;
  std::vector<TargetRange> stretches_;
};

// Passes everything on and notes how far reads have reached, for a test that must write
// only once a chunk read on another thread is in.
class ReadWatchingAccess : public ProcessAccess {
 public:
  explicit ReadWatchingAccess(ProcessAccess& inner) : inner_(inner) {}
  bool QueryRegion(uint64_t address, MemoryRegion& region) override { return inner_.QueryRegion(address, region); }
  bool Read(uint64_t address, void* buffer, size_t size) override {
    const bool read = inner_.Read(address, buffer, size);
    uint64_t reached = reached_.load();
    while (read && address + size > reached && !reached_.compare_exchange_weak(reached, address + size)) {
    }
    return read;
  }
  bool Write(uint64_t address, const void* data, size_t size) override { return inner_.Write(address, data, size); }
  ProcessIdentity Identity() const override { return inner_.Identity(); }
  bool WaitForReadPast(uint64_t address) const {
    for (int waited = 0; waited < 5000; ++waited) {
      if (reached_.load() > address) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

 private:
  ProcessAccess& inner_;
  std::atomic<uint64_t> reached_{0};
};

struct Result {
  std::vector<std::string> memory;  // each region's bytes afterwards
  std::vector<std::vector<uintptr_t>> lists;
  std::vector<ReplaceOutcome> outcomes;
  BatchStats stats;
};

// A target of which a stretch of its "text" region and one of its "split" region (over the
// boundary to its read-only page) are the only memory searched; each run puts the given
// bytes into the two regions first.
class PairBatchTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(target_.Ready()) << target_.Problem();
    process_ = OpenProcessAccess(target_.Pid());
    ranges_ = {target_.Region("text"), target_.Region("split")};
    stretches_ = {{ranges_[0].address + 0x1000, 0x1400}, {ranges_[1].address + 0xA00, 0xC00}};
  }
  void TearDown() override { SetMessagePumpHook({}); }

  // Applies the row to the regions holding `content`, one pass or pair by pair.
  Result Run(const Row& row, const std::vector<std::string>& content, bool onePass) {
    for (size_t r = 0; r < ranges_.size(); ++r) process_->Write(ranges_[r].address, content[r].data(), content[r].size());
    std::vector<uint64_t> failing;
    for (const uint64_t page : row.failingPages) failing.push_back(ranges_[0].address / RestrictedAccess::kPage + page);
    RestrictedAccess refusing(*process_, {}, failing);
    StretchesAccess access(refusing, stretches_);
    PairBatch batch(access, row.kind, row.pairs, row.options, onePass);
    Result result;
    for (size_t i = 0; i < row.pairs.size(); ++i) {
      AddressList list;
      result.outcomes.push_back(batch.Apply(i, list));
      result.lists.push_back(list.Addresses());
    }
    result.stats = batch.Stats();
    for (const TargetRange& range : ranges_) {
      std::string bytes(range.size, '\0');
      process_->Read(range.address, bytes.data(), bytes.size());
      result.memory.push_back(bytes);
    }
    return result;
  }

  // Both ways from the same content; they must agree in every byte and every address.
  Result ExpectSameBothWays(const Row& row, const std::vector<std::string>& content, const std::string& what) {
    const Result plain = Run(row, content, false);
    const Result batch = Run(row, content, true);
    for (size_t r = 0; r < plain.memory.size(); ++r) {
      EXPECT_TRUE(plain.memory[r] == batch.memory[r]) << what << ": region " << r << " differs\n" << Describe(row);
    }
    for (size_t i = 0; i < row.pairs.size(); ++i) {
      EXPECT_EQ(plain.lists[i], batch.lists[i]) << what << ": pair " << i + 1 << "\n" << Describe(row);
      EXPECT_EQ(plain.outcomes[i].addresses, batch.outcomes[i].addresses) << what << ": pair " << i + 1;
      EXPECT_EQ(plain.outcomes[i].tooBroad, batch.outcomes[i].tooBroad) << what << ": pair " << i + 1;
    }
    return batch;
  }

  MemoryTarget target_;
  std::unique_ptr<ProcessAccess> process_;
  std::vector<TargetRange> ranges_;     // the regions, whose bytes are compared
  std::vector<TargetRange> stretches_;  // the memory searched
};

// ---- random rows ----------------------------------------------------------------------

struct Generator {
  explicit Generator(uint32_t seed) : random(seed) {}
  size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); }
  char Of(std::string_view alphabet) { return alphabet[Below(alphabet.size())]; }
  std::string Word(std::string_view alphabet, size_t minLength, size_t maxLength) {
    std::string word;
    for (size_t n = minLength + Below(maxLength - minLength + 1); n > 0; --n) word.push_back(Of(alphabet));
    return word;
  }
  std::mt19937 random;
};

// Values of each kind made from few distinct bytes; the memory content is made of the same.
constexpr std::string_view kLetters = "aab";
constexpr std::string_view kBytes = std::string_view("\x00\x01\xff\x01", 4);
const char* const kDoubles[] = {"0", "1", "2", "0.5", "1.5", "256"};

Row RandomRow(Generator& g) {
  Row row;
  row.kind = std::vector<ValueKind>{ValueKind::Text, ValueKind::Bytes, ValueKind::Double}[g.Below(3)];
  const size_t pairs = 1 + g.Below(5);
  for (size_t i = 0; i < pairs; ++i) {
    ValuePair pair;
    if (row.kind == ValueKind::Text) {
      // the replacement may bring a letter that the content lacks, or none at all
      pair = {g.Word(kLetters, 1, 4), g.Word(g.Below(4) == 0 ? "abc" : kLetters, 0, 5)};
    } else if (row.kind == ValueKind::Bytes) {
      pair = {HexText(g.Word(kBytes, 1, 4)), HexText(g.Word(kBytes, 0, 5))};
    } else {
      pair = {kDoubles[g.Below(std::size(kDoubles))], kDoubles[g.Below(std::size(kDoubles))]};
    }
    // chains: a later pair often searches what an earlier one wrote
    if (i > 0 && g.Below(3) == 0) pair.search = row.pairs[g.Below(i)].replace;
    if (pair.search.empty()) pair.search = row.kind == ValueKind::Double ? "1" : (row.kind == ValueKind::Text ? "a" : "00");
    row.pairs.push_back(pair);
  }
  const size_t chunks[] = {64, 1000, 4096, size_t{1} << 20};
  row.options.chunkBytes = chunks[g.Below(std::size(chunks))];
  const size_t bounds[] = {kMaxMatchesPerSearch, kMaxMatchesPerSearch, kMaxMatchesPerSearch, 40, 5000};
  row.options.maxMatches = bounds[g.Below(std::size(bounds))];
  row.options.readAhead = g.Below(2) == 0;
  row.options.patternSet = g.Below(4) != 0;
  if (g.Below(6) == 0) row.failingPages.push_back(1 + g.Below(2));
  return row;
}

// Zeros with stretches of the row's kind of content, one of them reaching the region's end.
std::vector<std::string> RandomContent(Generator& g, const Row& row, const std::vector<TargetRange>& ranges,
                                       const std::vector<TargetRange>& searched) {
  std::vector<std::string> content;
  for (size_t r = 0; r < ranges.size(); ++r) {
    const TargetRange& range = ranges[r];
    std::string bytes(range.size, '\0');
    const size_t from = static_cast<size_t>(searched[r].address - range.address);
    for (size_t stretch = 0; stretch < 3; ++stretch) {
      const size_t length = 100 + g.Below(1000);
      // one stretch runs over the searched stretch's end
      const size_t at = from + (stretch == 0 ? searched[r].size - length / 2 : g.Below(searched[r].size - length));
      for (size_t i = at; i < at + length;) {
        if (row.kind == ValueKind::Text) {
          bytes[i++] = g.Of(kLetters);
        } else if (row.kind == ValueKind::Bytes) {
          bytes[i++] = g.Of(kBytes);
        } else {
          // doubles at any offset, between a few stray bytes of the same kinds
          const std::string value = EncodeValue(ValueKind::Double, kDoubles[g.Below(std::size(kDoubles))]);
          for (size_t j = 0; j < value.size() && i < at + length; ++j) bytes[i++] = value[j];
          for (size_t n = g.Below(3); n > 0 && i < at + length; --n) bytes[i++] = g.Below(2) ? '\0' : '\x3f';
        }
      }
    }
    content.push_back(bytes);
  }
  return content;
}

TEST_F(PairBatchTest, RandomRowsGiveWhatThePairsOneAfterAnotherGive) {
  size_t onePassRows = 0, rowsWithRereads = 0, plainRows = 0;
  for (uint32_t seed = 1; seed <= 120; ++seed) {
    Generator g(seed);
    const Row row = RandomRow(g);
    const std::vector<std::string> content = RandomContent(g, row, ranges_, stretches_);
    const Result batch = ExpectSameBothWays(row, content, "seed " + std::to_string(seed));
    if (HasFailure()) {
      ADD_FAILURE() << "first failing seed: " << seed;
      return;
    }
    if (row.pairs.size() > 1 && batch.stats.plainFrom == -1) ++onePassRows;
    if (batch.stats.plainFrom >= 0) ++plainRows;
    if (batch.stats.rereads > 0) ++rowsWithRereads;
  }
  // the rows must mostly have gone the one-pass way, some reading stretches again
  EXPECT_GT(onePassRows, 40u);
  EXPECT_GT(rowsWithRereads, 5u);
  std::printf("one pass throughout: %zu rows, plain from some pair on: %zu, with stretches read again: %zu\n",
              onePassRows, plainRows, rowsWithRereads);
}

// ---- rows built for one effect each --------------------------------------------------

TEST_F(PairBatchTest, EachWayAnEarlierPairChangesALaterMatch) {
  struct Case {
    const char* what;
    std::vector<ValuePair> pairs;
    std::string content;  // at the start of the text region, zeros after
    size_t chunk;
    std::string expected;  // the text region's first bytes afterwards
  } cases[] = {
      {"a chain: the later pair finds what the earlier one wrote", {{"ab", "cd"}, {"cd", "ef"}}, "ab_ab_cd", 4096, "ef_ef_ef"},
      {"an earlier write destroys a later match", {{"xa", "xx"}, {"ab", "ZZ"}}, "xab_ab", 4096, "xxb_ZZ"},
      {"an earlier write creates a match across its edge", {{"q", "a"}, {"ab", "YY"}}, "qb_qq", 4096, "YY_aa"},
      {"a later pattern inside an earlier replacement", {{"k", "wxyz"}, {"xy", "XY"}}, "k___", 4096, "wXYz"},
      {"overlapping occurrences re-chosen after a write", {{"b", "a"}, {"aa", "C"}}, "abaaa", 4096, "CaCaa"},
      {"a match straddling two chunks and an earlier write", {{"m", "n"}, {"nop", "NOP"}}, "mop_nop", 3, "NOP_NOP"},
      {"a write reaching past its match makes a later one", {{"s", "tuv"}, {"uvw", "UVW"}}, "s__w", 4096, "tUVW"},
      {"equal search texts: the second finds nothing", {{"rr", "ss"}, {"rr", "tt"}}, "rrrr", 4096, "ssss"},
  };
  for (const Case& c : cases) {
    Row row;
    row.pairs = c.pairs;
    row.options.chunkBytes = c.chunk;
    std::vector<std::string> content;
    for (const TargetRange& range : ranges_) content.emplace_back(range.size, '\0');
    content[0].replace(0x1100, c.content.size(), c.content);
    const Result batch = ExpectSameBothWays(row, content, c.what);
    EXPECT_EQ(batch.memory[0].substr(0x1100, c.expected.size()), c.expected) << c.what;
    EXPECT_EQ(batch.stats.plainFrom, -1) << c.what;
  }
}

TEST_F(PairBatchTest, AWriteByAnythingElseDuringThePassIsSeenAsAPlainScanWouldSeeIt) {
  // A restore while the pass handles window messages (after its first chunk of 1024 bytes)
  // writes a search text: where the pass has already been, a plain scan of the second pair
  // would see it; in the chunk the pass has read ahead, the first pair's plain scan would.
  struct Case {
    const char* what;
    uint64_t offset;
    const char* text;
    size_t first, second;
    const char* after;
  };
  const Case cases[] = {
      {"behind the pass, the second pair's text", 0x40, "two_", 1, 1, "TWO_"},
      {"in the next chunk, the first pair's text", 0x500, "one_", 2, 0, "ONE_"},
  };
  for (const Case& c : cases) {
    for (const bool readAhead : {false, true}) {
      const std::string what = std::string(c.what) + (readAhead ? ", read ahead" : "");
      std::vector<std::string> content;
      for (const TargetRange& range : ranges_) content.emplace_back(range.size, '\0');
      content[0].replace(0x100, 4, "one_");
      const uint64_t at = ranges_[0].address + c.offset;
      for (size_t r = 0; r < ranges_.size(); ++r) process_->Write(ranges_[r].address, content[r].data(), content[r].size());
      // The text range alone as the only region, so the first messages come right after its
      // first chunk.
      StretchesAccess stretch(*process_, {ranges_[0]});
      ReadWatchingAccess access(stretch);
      bool written = false;
      SetMessagePumpHook([&] {
        if (written) return;
        written = true;
        // Reading ahead, the next chunk is in by now: the write lands after it was read.
        if (readAhead) {
          EXPECT_TRUE(access.WaitForReadPast(at)) << what;
        }
        WriteAtEach(*process_, {at}, c.text);
      });
      ScanOptions options{1024};
      options.readAhead = readAhead;
      PairBatch batch(access, ValueKind::Text, {{"one_", "ONE_"}, {"two_", "TWO_"}}, options);
      AddressList first, second;
      EXPECT_EQ(batch.Apply(0, first).addresses, c.first) << what;
      EXPECT_EQ(batch.Apply(1, second).addresses, c.second) << what;
      SetMessagePumpHook({});
      ASSERT_TRUE(written) << what;
      EXPECT_EQ(batch.Stats().plainFrom, 1) << what;
      EXPECT_EQ(target_.ReadBack(at, 4), c.after) << what;
      if (c.second > 0) {
        EXPECT_EQ(second.Addresses(), std::vector<uintptr_t>{static_cast<uintptr_t>(at)}) << what;
      }
    }
  }
}

TEST_F(PairBatchTest, OnePassReadsTheMemoryOnceAndStopsBeforeABroadSearch) {
  std::vector<std::string> content;
  for (const TargetRange& range : ranges_) content.emplace_back(range.size, 'z');
  Row row;
  row.pairs = {{"yy", "xx"}, {"x", "w"}, {"zz", "vv"}};
  row.options.maxMatches = 1000;  // "zz" occurs about 70000 times
  const Result batch = ExpectSameBothWays(row, content, "a broad third pair");
  uint64_t total = 0;
  for (const TargetRange& stretch : stretches_) total += stretch.size;
  EXPECT_EQ(batch.stats.bytesRead, total);
  EXPECT_EQ(batch.stats.plainFrom, 2);
  EXPECT_TRUE(batch.outcomes[2].tooBroad);
}

}  // namespace
