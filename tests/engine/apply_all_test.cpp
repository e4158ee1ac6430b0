// "全部修改" against applying the favourites one by one, on a real target: random sets of
// text, byte-array and double features whose values overlap on purpose (chains from one
// favourite to the next, byte arrays cut from the doubles' bytes, text favourites sharing
// search texts so that later ones conflict), each set applied both ways to the same memory;
// and the run's own behaviour: its statuses, the skipped favourites, the busy rule and the
// stops.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/feature_application.h"
#include "feature_list/favourites_database.h"
#include "feature_list/favourites_store.h"
#include "tests/engine/child_process.h"
#include "engine/in_memory_view.h"
#include "engine/message_pump.h"
#include "tests/engine/memory_target.h"
#include "tests/engine/hand_made_rows.h"

namespace {

// A real process of which only the given stretches are memory, each a region of its own:
// what the favourites find then depends on nothing but the bytes a test puts there.
class StretchesAccess : public ProcessAccess {
 public:
  StretchesAccess(const ProcessIdentity& target, std::vector<TargetRange> stretches)
      : inner_(OpenProcessAccess(target)), stretches_(std::move(stretches)) {}
  bool QueryRegion(uint64_t address, MemoryRegion& region) override {
    for (const TargetRange& s : stretches_) {
      if (s.address + s.size > address) {
        region = {s.address, s.size, true};
        return true;
      }
    }
    return false;
  }
  bool Read(uint64_t address, void* buffer, size_t size) override { return inner_->Read(address, buffer, size); }
  bool Write(uint64_t address, const void* data, size_t size) override { return inner_->Write(address, data, size); }
  ProcessIdentity Identity() const override { return inner_->Identity(); }

 private:
  std::unique_ptr<ProcessAccess> inner_;
  std::vector<TargetRange> stretches_;
};

// The bytes of the area both ways start from and are compared on.
using Snapshot = std::string;

// What an application leaves behind, beyond the memory.
struct Outcome {
  std::vector<std::array<Text, 2>> restoreRows;  // as the window's restore list shows them
  std::vector<std::pair<Text, std::vector<uintptr_t>>> lists;  // MainAddressLists: tag, addresses
  std::vector<uintptr_t> bytesList, doublesList;
  std::vector<bool> skipped;
  std::vector<std::vector<std::pair<int, size_t>>> pairs;  // per favourite: pair, addresses
  Snapshot memory;
};

std::string Difference(const Outcome& a, const Outcome& b) {
  if (a.restoreRows != b.restoreRows) return "restore rows";
  if (a.lists != b.lists) return "restore lists";
  if (a.bytesList != b.bytesList) return "列表框_字节数组";
  if (a.doublesList != b.doublesList) return "列表框_双浮点数";
  if (a.skipped != b.skipped) return "skipped favourites";
  if (a.pairs != b.pairs) return "pair outcomes";
  for (size_t i = 0; i < a.memory.size() && i < b.memory.size(); ++i) {
    if (a.memory[i] != b.memory[i]) {
      std::ostringstream out;
      out << "memory at area offset 0x" << std::hex << i;
      return out.str();
    }
  }
  return {};
}

struct Way {
  bool together;
  ScanOptions options;
};

class ApplyAllTest : public testing::Test {
 protected:
  Outcome Run(const Snapshot& start, const std::vector<FeatureRow>& before, const std::vector<FeatureRow>& favourites,
              const Way& way);
  void SetUp() override {
    ASSERT_TRUE(target_.Ready()) << "memory_target did not start";
    process_ = OpenProcessAccess(target_.Pid());
    area_ = target_.Region("bulk0");
    ASSERT_GE(area_.size, uint64_t{1} << 20);
    area_.size = 0x9000;  // the favourites' values are put here
    // two regions, the second ending where the area ends
    stretches_ = {{area_.address, 0x6000}, {area_.address + 0x7000, 0x2000}};
  }
  void TearDown() override { SetMessagePumpHook({}); }

  void Aim(MainModifier& modifier) {
    modifier.SetProcessOpener(
        [this](const ProcessIdentity& target) { return std::make_unique<StretchesAccess>(target, stretches_); });
  }
  Snapshot Area() {
    std::string bytes(static_cast<size_t>(area_.size), '\0');
    process_->Read(area_.address, bytes.data(), bytes.size());
    return bytes;
  }
  void PutArea(const Snapshot& bytes) { process_->Write(area_.address, bytes.data(), bytes.size()); }

  MemoryTarget target_{{"--bulk", "1"}};
  std::unique_ptr<ProcessAccess> process_;
  TargetRange area_;
  std::vector<TargetRange> stretches_;
};

// ---- random favourites ------------------------------------------------------------------

struct Generator {
  explicit Generator(uint32_t seed) : random(seed) {}
  size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); }
  std::string Word(std::string_view alphabet, size_t minLength, size_t maxLength) {
    std::string word;
    for (size_t n = minLength + Below(maxLength - minLength + 1); n > 0; --n) word.push_back(alphabet[Below(alphabet.size())]);
    return word;
  }
  std::mt19937 random;
};

// Values seldom found in a process of their own accord, made of few distinct bytes so that
// they meet each other all the time.
constexpr std::string_view kLetters = "QQZ";
constexpr std::string_view kByteAlphabet = std::string_view("\xe7\xe7\x9c\x5a", 4);
const char* const kDoubles[] = {"-1234.5", "2.75e9", "-1234.5", "0.0625", "-3.5e-7"};

Text RandomValue(Generator& g, ValueKind kind, bool replacement) {
  switch (kind) {
    case ValueKind::Text: return g.Word(g.Below(4) == 0 && replacement ? "QZ#" : kLetters, replacement ? 0 : 1, 4);
    case ValueKind::Bytes: {
      if (g.Below(3) == 0) {
        // a piece of a double's bytes: byte arrays and doubles overlap
        const std::string d = EncodeValue(ValueKind::Double, kDoubles[g.Below(std::size(kDoubles))]);
        const size_t from = g.Below(6);
        return HexText(d.substr(from, 2 + g.Below(8 - from - 1)));
      }
      return HexText(g.Word(kByteAlphabet, replacement ? 0 : 1, 4));
    }
    default: return kDoubles[g.Below(std::size(kDoubles))];
  }
}

std::vector<FeatureRow> RandomFavourites(Generator& g) {
  const char* const types[] = {"文本型", "字节数组", "双浮点数"};
  const ValueKind kinds[] = {ValueKind::Text, ValueKind::Bytes, ValueKind::Double};
  std::vector<FeatureRow> rows;
  std::vector<std::pair<ValueKind, Text>> replacements;  // every replacement so far
  for (size_t n = 2 + g.Below(6); rows.size() < n;) {
    const size_t t = g.Below(3);
    FeatureRow row;
    row.功能名称 = G("收藏") + std::to_string(rows.size() + 1);
    row.类型 = G(types[t]);
    const size_t pairs = 1 + g.Below(5);
    for (size_t k = 1; k <= pairs; ++k) {
      Text search = RandomValue(g, kinds[t], false);
      // chains within the favourite and from an earlier one of the same kind
      if (g.Below(3) == 0) {
        for (const auto& [kind, value] : replacements) {
          if (kind == kinds[t] && !value.empty() && g.Below(2) == 0) search = value;
        }
      }
      // a text favourite often shares a search text with an earlier one, and then conflicts
      if (kinds[t] == ValueKind::Text && g.Below(4) == 0) {
        for (const FeatureRow& earlier : rows) {
          if (earlier.类型 == row.类型 && g.Below(2) == 0) search = earlier.Search(1);
        }
      }
      const Text replace = RandomValue(g, kinds[t], true);
      row.Search(static_cast<int>(k)) = search;
      row.Replace(static_cast<int>(k)) = replace;
      replacements.emplace_back(kinds[t], replace);
    }
    // now and then a gap: an empty pair between two others
    if (pairs >= 3 && g.Below(4) == 0) row.Search(2).clear();
    rows.push_back(row);
  }
  return rows;
}

// Zeros with stretches of all three kinds of value mixed, one reaching the area's end.
std::string RandomContent(Generator& g, size_t size) {
  std::string bytes(size, '\0');
  for (size_t stretch = 0; stretch < 6; ++stretch) {
    const size_t length = 200 + g.Below(1500);
    const size_t at = stretch == 0 ? size - length : g.Below(size - length);
    for (size_t i = at; i < at + length;) {
      std::string piece;
      switch (g.Below(3)) {
        case 0: piece = g.Word(kLetters, 1, 6); break;
        case 1: piece = g.Word(kByteAlphabet, 1, 6); break;
        default: piece = EncodeValue(ValueKind::Double, kDoubles[g.Below(std::size(kDoubles))]); break;
      }
      for (size_t j = 0; j < piece.size() && i < at + length; ++j) bytes[i++] = piece[j];
    }
  }
  return bytes;
}

// Applies `before` one by one and then the favourites, one by one or all together, to the
// area as `start` holds it.
Outcome ApplyAllTest::Run(const Snapshot& start, const std::vector<FeatureRow>& before,
                          const std::vector<FeatureRow>& favourites, const Way& way) {
  PutArea(start);
  InMemoryModificationView view;
  ProcessMemory engine;
  const uint32_t pid = target_.Pid();
  const ProcessIdentity target = IdentifyProcess(pid);
  MainModifier modifier(view, engine, [target] { return target; });
  Aim(modifier);
  modifier.SetScanOptions(way.options);
  for (size_t i = 0; i < before.size(); ++i) {
    modifier.SetApplyBusy(true);
    modifier.ApplyFeature(static_cast<int>(i) + 1, before);
  }
  Outcome outcome;
  if (way.together) {
    modifier.SetApplyBusy(true);
    const ApplyAllOutcome all = modifier.ApplyAllFeatures(favourites);
    EXPECT_FALSE(all.stopped);
    for (const FavouriteOutcome& f : all.favourites) {
      outcome.skipped.push_back(f.skipped);
      outcome.pairs.emplace_back();
      for (const PairOutcome& p : f.outcome.pairs) outcome.pairs.back().emplace_back(p.pair, p.addresses);
    }
  } else {
    const size_t messagesBefore = view.Messages().size();
    for (size_t i = 0; i < favourites.size(); ++i) {
      modifier.SetApplyBusy(true);
      const ApplyOutcome one = modifier.ApplyFeature(static_cast<int>(i) + 1, favourites);
      outcome.skipped.push_back(one.conflict);
      outcome.pairs.emplace_back();
      for (const PairOutcome& p : one.pairs) outcome.pairs.back().emplace_back(p.pair, p.addresses);
    }
    size_t conflicts = 0;
    for (const bool s : outcome.skipped) conflicts += s ? 1 : 0;
    EXPECT_EQ(view.Messages().size() - messagesBefore, conflicts);
  }
  EXPECT_FALSE(modifier.ApplyBusy());
  outcome.restoreRows = view.RestoreRows();
  for (const TaggedList& t : modifier.Restores().Lists()) outcome.lists.emplace_back(t.list->Tag(), t.list->Addresses());
  outcome.bytesList = modifier.BytesList().Addresses();
  outcome.doublesList = modifier.DoublesList().Addresses();
  outcome.memory = Area();
  return outcome;
}

TEST_F(ApplyAllTest, RandomFavouritesGiveWhatApplyingThemOneByOneGives) {
  size_t skippedSeen = 0, changedSeen = 0;
  for (uint32_t seed = 1; seed <= 25; ++seed) {
    Generator g(seed);
    const std::vector<FeatureRow> favourites = RandomFavourites(g);
    const std::string content = RandomContent(g, static_cast<size_t>(area_.size));
    const Snapshot start = content;
    // Sometimes one of them was applied before the run: a text one then conflicts.
    std::vector<FeatureRow> before;
    if (g.Below(3) == 0) before.push_back(favourites[g.Below(favourites.size())]);
    Way way{false, {}};
    const size_t chunks[] = {256, 4096, size_t{1} << 20};
    way.options.chunkBytes = chunks[g.Below(std::size(chunks))];
    way.options.readAhead = g.Below(2) == 0;
    const Outcome oneByOne = Run(start, before, favourites, way);
    way.together = true;
    const Outcome together = Run(start, before, favourites, way);
    const std::string difference = Difference(oneByOne, together);
    ASSERT_EQ(difference, "") << "seed " << seed << ": " << favourites.size() << " favourites, chunk "
                              << way.options.chunkBytes << (way.options.readAhead ? ", read ahead" : "");
    for (const bool s : together.skipped) skippedSeen += s ? 1 : 0;
    if (!(together.memory == start)) ++changedSeen;
  }
  // the sets must have changed memory and had favourites to skip
  EXPECT_GT(changedSeen, 15u);
  EXPECT_GT(skippedSeen, 3u);
}

// ---- the run itself ---------------------------------------------------------------------

class ApplyAllRunTest : public ApplyAllTest {
 protected:
  void SetUp() override {
    ApplyAllTest::SetUp();
    Aim(modifier_);
    std::string content(static_cast<size_t>(area_.size), '\0');
    content.replace(0x100, 12, "AllTextOne__");
    content.replace(0x200, 8, EncodeValue(ValueKind::Double, "-1234.5"));
    content.replace(0x300, 4, "\xe7\x9c\x5a\xe7");
    content.replace(0x400, 12, "AllTextTwo__");
    process_->Write(area_.address, content.data(), content.size());
  }
  std::string At(uint64_t offset, size_t n) {
    std::string bytes(n, '\0');
    process_->Read(area_.address + offset, bytes.data(), n);
    return bytes;
  }
  ApplyAllOutcome ApplyAll(const std::vector<FeatureRow>& rows) {
    modifier_.SetApplyBusy(true);
    return modifier_.ApplyAllFeatures(rows);
  }

  InMemoryModificationView view_;
  ProcessMemory engine_;
  uint32_t pid_ = target_.Pid();
  MainModifier modifier_{view_, engine_, [this] { return IdentifyProcess(pid_); }};
  const FeatureRow text_ = Row("文本一", "文本型", {{"AllTextOne__", "AllTextOneX_"}});
  const FeatureRow double_ = Row("双浮点", "双浮点数", {{"-1234.5", "99"}});
  const FeatureRow bytes_ = Row("字节", "字节数组", {{"E7 9C 5A E7", "01 02"}});
  const FeatureRow sameText_ = Row("文本一又一次", "文本型", {{"AllTextTwo__", "AllTextTwoX_"}, {"AllTextOne__", "x"}});
};

TEST_F(ApplyAllRunTest, SkipsTheConflictingTextFavouritesAndNamesThemOnceInTheEndStatus) {
  const ApplyAllOutcome all = ApplyAll({text_, double_, sameText_, bytes_});
  EXPECT_FALSE(modifier_.ApplyBusy());
  EXPECT_FALSE(all.stopped);
  EXPECT_EQ(all.Applied(), 3u);
  EXPECT_EQ(all.Skipped(), 1u);
  ASSERT_EQ(all.favourites.size(), 4u);
  EXPECT_TRUE(all.favourites[2].skipped);
  EXPECT_TRUE(view_.Messages().empty()) << "no message box for a skipped favourite";
  EXPECT_EQ(At(0x100, 12), "AllTextOneX_");
  EXPECT_EQ(At(0x200, 8), EncodeValue(ValueKind::Double, "99"));
  EXPECT_EQ(At(0x300, 4), std::string("\x01\x02\x5a\xe7", 4));
  EXPECT_EQ(At(0x400, 12), "AllTextTwo__") << "the skipped favourite wrote nothing";
  ASSERT_EQ(view_.RestoreRows().size(), 3u);  // the double and the byte-array ones have rows too
  EXPECT_EQ(view_.RestoreRows()[0][0], G("文本一"));
  const std::vector<Text> history = view_.StatusHistory();
  ASSERT_GE(history.size(), 2u);
  EXPECT_EQ(history[history.size() - 2], G("提示：正在修改全部收藏 ━ 共4个，请稍候。"));
  EXPECT_EQ(view_.StatusText(), G("提示：全部收藏 ━ 已修改完成！修改3个，跳过1个。\r\n"
                                  "与先前的修改冲突，已跳过（还原后可重试）：【文本一又一次】"));

  // Restored, the text favourite no longer stands in the way: a second run applies both
  // text favourites and skips none.
  view_.SelectRestoreRow(0);
  modifier_.OnRestoreListDoubleClick();
  EXPECT_EQ(At(0x100, 12), "AllTextOne__");
  const ApplyAllOutcome again = ApplyAll({text_, sameText_});
  EXPECT_EQ(again.Applied(), 1u);
  EXPECT_EQ(again.Skipped(), 1u) << "the second shares a search text with the first of the same run";
  EXPECT_EQ(view_.StatusText(), G("提示：全部收藏 ━ 已修改完成！修改1个，跳过1个。\r\n"
                                  "与先前的修改冲突，已跳过（还原后可重试）：【文本一又一次】"));
}

TEST_F(ApplyAllRunTest, LeavesAFavouriteSavedIncompleteOutOfThePassAndNamesIt) {
  // What a cut byte-array favourite that matches no catalogue row looks like: its search
  // still matches the planted bytes, and must not be written.
  FeatureRow cut = Row("被截断", "字节数组", {{"E7 9C", "00 00"}});
  cut.cannotApply = true;
  const ApplyAllOutcome all = ApplyAll({cut, double_});
  EXPECT_FALSE(all.stopped);
  ASSERT_EQ(all.favourites.size(), 2u);
  EXPECT_TRUE(all.favourites[0].incomplete);
  EXPECT_TRUE(all.favourites[0].skipped);
  EXPECT_TRUE(all.favourites[0].outcome.pairs.empty());
  EXPECT_EQ(At(0x300, 4), "\xe7\x9c\x5a\xe7") << "the incomplete favourite wrote nothing";
  EXPECT_EQ(At(0x200, 8), EncodeValue(ValueKind::Double, "99"));
  EXPECT_EQ(view_.StatusText(), G("提示：全部收藏 ━ 已修改完成！修改1个，跳过1个。\r\n"
                                  "保存得不完整，未修改（请从功能列表重新收藏）：【被截断】"));
}

TEST_F(ApplyAllRunTest, WithoutFavouritesOnlyTheStatusSaysSo) {
  const ApplyAllOutcome all = ApplyAll({});
  EXPECT_FALSE(modifier_.ApplyBusy());
  EXPECT_TRUE(all.favourites.empty());
  EXPECT_EQ(view_.StatusText(), G("提示：还没有收藏的功能，没有可修改的。"));
  EXPECT_TRUE(view_.RestoreRows().empty());
}

TEST_F(ApplyAllRunTest, IsBusyThroughoutAndStopsAtADiscardOrAStop) {
  struct Case {
    const char* what;
    std::function<void(MainModifier&)> during;  // at the first handling of window messages
    size_t reached;                              // favourites the run reached
  };
  const Case cases[] = {
      {"a discard (refresh, crash repair)", [](MainModifier& m) { m.DiscardRestoreState(); }, 1},
      {"the program closing", [](MainModifier& m) { m.StopApplying(); }, 1},
  };
  for (const Case& c : cases) {
    SetUp();
    bool busyInside = false, done = false;
    SetMessagePumpHook([&] {
      busyInside = modifier_.ApplyBusy();
      if (!done) c.during(modifier_);
      done = true;
    });
    modifier_.SetScanOptions(ScanOptions{4096});
    const ApplyAllOutcome all = ApplyAll({Row("两段", "文本型", {{"AllTextOne__", "AllTextOneY_"}, {"AllTextTwo__", "AllTextTwoY_"}}), double_, bytes_});
    SetMessagePumpHook({});
    EXPECT_TRUE(busyInside) << c.what;
    EXPECT_FALSE(modifier_.ApplyBusy()) << c.what;
    EXPECT_TRUE(all.stopped) << c.what;
    EXPECT_EQ(all.favourites.size(), c.reached) << c.what;
    EXPECT_EQ(At(0x400, 12), "AllTextTwo__") << c.what << ": the favourite's next pair ran";
    EXPECT_EQ(At(0x200, 8), EncodeValue(ValueKind::Double, "-1234.5")) << c.what << ": a later favourite ran";
    EXPECT_NE(view_.StatusText().find(G("已中断")), Text::npos) << c.what;
    if (!modifier_.Restores().Rows().empty()) modifier_.DiscardRestoreState();
  }
}

TEST_F(ApplyAllRunTest, ANewClientProcessStopsTheRun) {
  bool switched = false;
  SetMessagePumpHook([&] {
    if (!switched) pid_ = 0;  // the client is gone
    switched = true;
  });
  modifier_.SetScanOptions(ScanOptions{4096});
  const ApplyAllOutcome all = ApplyAll({double_, bytes_});
  SetMessagePumpHook({});
  EXPECT_TRUE(all.stopped);
  EXPECT_EQ(all.favourites.size(), 1u);
  EXPECT_EQ(At(0x300, 4), std::string("\xe7\x9c\x5a\xe7", 4));
}

// quelmar-cli apply --favourites, the real program built beside this test, on the target.
TEST_F(ApplyAllRunTest, TheCommandLineAppliesAFavouritesFileOrSaysWhyItCannot) {
  const std::string cli = HelperProgramPath("quelmar-cli");
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::u8path(cli))) << cli << " is missing: the build puts it there";
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("apply_all_" + std::to_string(target_.Pid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "favourites.edb").string();
  const std::string pid = std::to_string(target_.Pid());
  // The whole process is searched here: values found nowhere else in it.
  const FeatureRow text = Row("文本", "文本型", {{"AllTextOne__", "AllTextOneZ_"}, {"AllTextTwo__", "AllTextTwoZ_"}});
  const FeatureRow conflicting = Row("又是文本", "文本型", {{"AllTextTwo__", "x"}});
  {
    ASSERT_EQ(EnsureFavouritesFile(path), FavouritesStatus::kOk);
    FavouritesDatabase db;
    ASSERT_EQ(db.Open(path, true), FavouritesStatus::kOk);
    for (const FeatureRow& row : {text, double_, conflicting, bytes_}) ASSERT_EQ(db.AppendRecord(row), FavouritesStatus::kOk);
  }
  auto run = [&](const std::string& file, std::vector<std::string>& lines) {
    ChildProcess cli_run(cli, {"apply", "--pid", pid, "--favourites", file});
    EXPECT_TRUE(cli_run.Started()) << cli_run.StartError();
    for (std::string line; cli_run.ReadLine(line);) lines.push_back(line);
    return cli_run.Finish();
  };
  std::vector<std::string> lines;
  EXPECT_EQ(run(path, lines), 0);
  const std::vector<std::string> expected = {
      "1 文本: pair 1: 1 address, pair 2: 1 address",
      "2 双浮点: pair 1: 1 address",
      "3 又是文本: skipped (it searches a text an earlier favourite changed: restore that one first)",
      "4 字节: pair 1: 1 address",
      "4 favourites: 3 applied, 1 skipped",
  };
  for (std::string& line : lines) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(At(0x100, 12), "AllTextOneZ_");
  EXPECT_EQ(At(0x200, 8), EncodeValue(ValueKind::Double, "99"));
  EXPECT_EQ(At(0x400, 12), "AllTextTwoZ_");

  // A missing file and a damaged one: status 2, no output, nothing applied.
  const std::string before = Area();
  std::ofstream(folder / "damaged.edb", std::ios::binary) << "WEDB and nothing else";
  for (const std::string& file : {(folder / "missing.edb").string(), (folder / "damaged.edb").string()}) {
    lines.clear();
    EXPECT_EQ(run(file, lines), 2) << file;
    EXPECT_TRUE(lines.empty()) << file;
  }
  EXPECT_EQ(Area(), before);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace
