// Restoring what was written, for every kind of feature, and favourites kept on: the
// original bytes go back only where the memory still holds what this program wrote.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/feature_application.h"
#include "engine/in_memory_view.h"
#include "engine/message_pump.h"
#include "tests/engine/memory_target.h"
#include "tests/engine/hand_made_rows.h"

namespace {

class KeptRestoreTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(target_.Ready()) << target_.Problem(); }

  ApplyOutcome Apply(const FeatureRow& row) {
    modifier_.SetApplyBusy(true);
    return modifier_.ApplyFeature(1, {row});
  }
  void Restore(int row) {
    view_.SelectRestoreRow(row);
    modifier_.OnRestoreListDoubleClick();
  }
  ApplyAllOutcome Keep(const std::vector<KeptRow>& rows) {
    modifier_.SetApplyBusy(true);
    return modifier_.KeepPass(rows);
  }
  // What the game does: writes its own bytes into its memory.
  void GameWrites(uint64_t address, const std::string& bytes) {
    const std::unique_ptr<ProcessAccess> access = OpenProcessAccess(target_.Pid());
    ASSERT_TRUE(access->Write(address, bytes.data(), bytes.size()));
  }
  uint64_t Plant(const char* name) { return target_.Plant(name).address; }
  std::string Read(uint64_t address, size_t length) { return target_.ReadBack(address, length); }

  MemoryTarget target_;
  InMemoryModificationView view_;
  ProcessMemory engine_;
  std::optional<ProcessIdentity> client_;
  MainModifier modifier_{view_, engine_, [this] { return client_ ? *client_ : IdentifyProcess(target_.Pid()); }};
};

// Each kind gets a restore row; its restore puts back the bytes the replacement covered
// (a longer replacement's extra bytes too) where they still stand, and leaves a place the
// game has changed since.
TEST_F(KeptRestoreTest, EveryKindRestoresItsOriginalBytesOnlyWhereItsWritesStillStand) {
  // A second 1.5 and a second byte pattern beside the planted ones, for the game to change.
  const uint64_t scratch = target_.Region("text").address + 0x6000;
  const std::string dbl15 = EncodeValue(ValueKind::Double, "1.5");
  GameWrites(scratch, dbl15);
  GameWrites(scratch + 0x100, std::string("\x5a\xa5\x00\x00\xf0\x3f", 6));
  struct Case {
    FeatureRow row;
    uint64_t kept, changed;  // a place left to the restore and one the game changes
    size_t length;           // bytes the replacement covers
    std::string gameBytes;
  } cases[] = {
      {Row("文本", "文本型", {{"RepeatMe", "RepeatMe+Longer"}}), Plant("repeat1"), Plant("repeat2"), 15, "GameOwnValue###"},
      {Row("字节", "字节数组", {{"5A A5 00 00 F0 3F", "11 22 33 44 55 66 77"}}), Plant("bytes"), scratch + 0x100, 7,
       "\x01\x02\x03\x04\x05\x06\x07"},
      {Row("双精度", "双浮点数", {{"1.5", "777.25"}}), Plant("double15"), scratch, 8, EncodeValue(ValueKind::Double, "3")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(GbkToUtf8(c.row.功能名称));
    const std::string before = Read(c.kept, c.length);
    const ApplyOutcome outcome = Apply(c.row);
    ASSERT_EQ(outcome.pairs.size(), 1u);
    ASSERT_EQ(outcome.pairs[0].addresses, 2u);
    ASSERT_EQ(view_.RestoreRows().size(), 1u);
    EXPECT_EQ(view_.RestoreRows()[0][0], c.row.功能名称);
    ASSERT_NE(Read(c.kept, c.length), before);
    GameWrites(c.changed, c.gameBytes);
    Restore(0);
    EXPECT_EQ(Read(c.kept, c.length), before);
    EXPECT_EQ(Read(c.changed, c.length), c.gameBytes);
    EXPECT_EQ(view_.StatusText(), G("提示：") + c.row.功能名称 + G(" ━ 已还原！还原1处，1处已被游戏改动，未还原。"));
    EXPECT_TRUE(view_.RestoreRows().empty());
  }
}

// A double or byte-array feature applied again gets a row of its own, and takes part in no
// conflict test; an application that found nothing says so instead of "done".
TEST_F(KeptRestoreTest, NothingFoundIsSaidAndRepeatedNumberFeaturesRestoreInTurn) {
  const FeatureRow dbl = Row("双", "双浮点数", {{"1.5", "2.5"}});
  Apply(dbl);
  EXPECT_EQ(view_.StatusText(), G("提示：双 ━ 已修改完成！"));
  const ApplyOutcome again = Apply(dbl);
  EXPECT_FALSE(again.conflict);
  EXPECT_TRUE(again.NothingFound());
  EXPECT_EQ(view_.StatusText(), G("提示：双 ━ 没有找到要修改的数据，请按使用说明在游戏中进入对应界面后再试。"));
  Apply(Row("无", "文本型", {{"NowhereAtAll", "x"}, {"NorHere", "y"}}));
  EXPECT_EQ(view_.StatusText(), G("提示：无 ━ 没有找到要修改的数据，请按使用说明在游戏中进入对应界面后再试。"));
  ASSERT_EQ(view_.RestoreRows().size(), 3u);
  Restore(0);
  EXPECT_EQ(Read(Plant("double15"), 8), EncodeValue(ValueKind::Double, "1.5"));
  EXPECT_EQ(view_.StatusText(), G("提示：双 ━ 已还原！还原1处。"));
}

// A text whose replacement a second pair searched for: undone newest first, so the first
// pair's original comes back.
TEST_F(KeptRestoreTest, ChainedPairsAreUndoneNewestFirst) {
  Apply(Row("链", "文本型", {{"FeatureSearchOne", "FeatureMiddleOne"}, {"FeatureMiddleOne", "FeatureFinalOne!"}}));
  EXPECT_EQ(Read(Plant("apply1"), 16), "FeatureFinalOne!");
  Restore(0);
  EXPECT_EQ(Read(Plant("apply1"), 16), "FeatureSearchOne");
}

// Kept favourites: every pass writes where the value is found again, the places gather
// over the passes, and turning one off restores them all (except where the game changed
// them); a favourite with nothing found is named in the status.
TEST_F(KeptRestoreTest, AKeptFavouriteIsWrittenAgainAndReleasedToItsOriginals) {
  const std::vector<KeptRow> rows = {{7, Row("保持文本", "文本型", {{"FeatureSearchOne", "FeatureKeptOne!!"}})},
                                     {9, Row("保持双", "双浮点数", {{"1.5", "99"}})},
                                     {11, Row("找不到", "文本型", {{"NoSuchTextHere", "x"}})}};
  ApplyAllOutcome pass = Keep(rows);
  ASSERT_EQ(pass.favourites.size(), 3u);
  EXPECT_FALSE(modifier_.ApplyBusy());
  EXPECT_EQ(Read(Plant("apply1"), 16), "FeatureKeptOne!!");
  EXPECT_EQ(Read(Plant("double15"), 8), EncodeValue(ValueKind::Double, "99"));
  EXPECT_EQ(view_.StatusText(), G("提示：保持修改 ━ 已写入：【保持文本】【保持双】\r\n没有找到要修改的数据：【找不到】"));
  EXPECT_TRUE(view_.RestoreRows().empty());  // kept writes are no restore rows

  // The game writes its values back; a second copy of the text turns up elsewhere.
  GameWrites(Plant("apply1"), "FeatureSearchOne");
  GameWrites(Plant("double15"), EncodeValue(ValueKind::Double, "1.5"));
  const uint64_t copy = target_.Region("text").address + 0x7000;
  GameWrites(copy, "FeatureSearchOne");
  pass = Keep(rows);  // twice: the same conflict-free pass again
  pass = Keep(rows);
  EXPECT_EQ(Read(Plant("apply1"), 16), "FeatureKeptOne!!");
  EXPECT_EQ(Read(copy, 16), "FeatureKeptOne!!");
  EXPECT_EQ(modifier_.KeptPlacesOf(7), 2u);  // each place once, however often written
  EXPECT_EQ(modifier_.KeptPlacesOf(9), 1u);

  GameWrites(copy, "GameChangedThis!");
  const RestoreTally tally = modifier_.ReleaseKept(7, rows[0].row.功能名称);
  EXPECT_EQ(tally.restored, 1u);
  EXPECT_EQ(tally.left, 1u);
  EXPECT_EQ(Read(Plant("apply1"), 16), "FeatureSearchOne");
  EXPECT_EQ(Read(copy, 16), "GameChangedThis!");
  EXPECT_EQ(view_.StatusText(), G("提示：保持文本 ━ 已还原！还原1处，1处已被游戏改动，未还原。"));
  EXPECT_EQ(modifier_.KeptPlacesOf(7), 0u);
  EXPECT_EQ(modifier_.ReleaseKept(9, rows[1].row.功能名称).restored, 1u);
  EXPECT_EQ(Read(Plant("double15"), 8), EncodeValue(ValueKind::Double, "1.5"));
}

// A longer replacement written again after the game put its value back (with other bytes
// behind it) restores the game's latest bytes, not those from before the first write; a
// place the game has taken over is forgotten at the next pass and never written back.
TEST_F(KeptRestoreTest, AReplacementWrittenAgainRestoresTheGamesLatestBytesAndChangedPlacesAreForgotten) {
  const std::vector<KeptRow> rows = {{5, Row("长", "文本型", {{"RepeatMe", "RepeatMe+Longer"}})}};
  const uint64_t first = Plant("repeat1"), second = Plant("repeat2");
  Keep(rows);
  ASSERT_EQ(Read(first, 15), "RepeatMe+Longer");
  ASSERT_EQ(modifier_.KeptPlacesOf(5), 2u);
  GameWrites(first, "RepeatMeGameNew");  // its value back, and new bytes of its own behind it
  GameWrites(second, "GameOwnValue###");  // taken over
  Keep(rows);
  EXPECT_EQ(Read(first, 15), "RepeatMe+Longer");
  EXPECT_EQ(modifier_.KeptPlacesOf(5), 1u);
  const RestoreTally tally = modifier_.ReleaseKept(5, rows[0].row.功能名称);
  EXPECT_EQ(tally.restored, 1u);
  EXPECT_EQ(Read(first, 15), "RepeatMeGameNew");
  EXPECT_EQ(Read(second, 15), "GameOwnValue###");
}

// An incomplete favourite (part of its text lost from the file) is never searched for nor
// written; a pass that holds only such ones does not say that the game is not running.
TEST_F(KeptRestoreTest, IncompleteKeptFavouritesAreNeverSearchedAndDoNotSayTheGameIsGone) {
  FeatureRow lost = Row("残缺", "文本型", {{"FeatureSearchOne", "FeatureKeptOne!!"}});
  lost.cannotApply = true;
  const uint64_t text = Plant("apply1");
  const std::string before = Read(text, 16);
  ASSERT_EQ(before, "FeatureSearchOne");
  Keep({{3, lost}});
  EXPECT_EQ(Read(text, 16), before);
  EXPECT_EQ(view_.StatusText().find(G("游戏没有运行")), Text::npos) << GbkToUtf8(view_.StatusText());
  // Beside a complete one: that one is written, the incomplete one still not.
  Keep({{3, lost}, {9, Row("保持双", "双浮点数", {{"1.5", "99"}})}});
  EXPECT_EQ(Read(Plant("double15"), 8), EncodeValue(ValueKind::Double, "99"));
  EXPECT_EQ(Read(text, 16), before);
  EXPECT_EQ(modifier_.KeptPlacesOf(3), 0u);
  EXPECT_EQ(view_.StatusText(), G("提示：保持修改 ━ 已写入：【保持双】"));
}

// After a refresh (a discard) the recorded places mean nothing; in another process than the
// one written a release writes nothing.
TEST_F(KeptRestoreTest, KeptPlacesGoWithADiscardAndAreNeverWrittenIntoAnotherProcess) {
  const std::vector<KeptRow> rows = {{1, Row("保持", "文本型", {{"FeatureSearchTwo", "FeatureKeptTwo!!"}})}};
  Keep(rows);
  ASSERT_EQ(modifier_.KeptPlacesOf(1), 1u);
  modifier_.DiscardRestoreState();
  EXPECT_EQ(modifier_.KeptPlacesOf(1), 0u);
  EXPECT_EQ(modifier_.ReleaseKept(1, rows[0].row.功能名称).restored, 0u);
  EXPECT_EQ(Read(Plant("apply2"), 16), "FeatureKeptTwo!!");

  GameWrites(Plant("apply2"), "FeatureSearchTwo");
  Keep(rows);
  const ProcessIdentity real = IdentifyProcess(target_.Pid());
  client_ = ProcessIdentity{real.id, real.startTime + 1};  // the id now names another process
  const RestoreTally refused = modifier_.ReleaseKept(1, rows[0].row.功能名称);
  EXPECT_NE(refused.outcome, WriteBackOutcome::Written);
  EXPECT_EQ(refused.restored, 0u);
  EXPECT_EQ(Read(Plant("apply2"), 16), "FeatureKeptTwo!!");
}

}  // namespace
