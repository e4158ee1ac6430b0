// A favourites operation that dies half-way (a real process ending abruptly) leaves a
// file that still holds every favourite, and the next operation works on it.
#include <gtest/gtest.h>

#include "tests/feature_list/favourites_files.h"
#include "tests/feature_list/run_program.h"

namespace {

class FavouritesCrashTest : public ::testing::Test {
 protected:
  std::filesystem::path File() const { return folder_.path() / "favourites.edb"; }

  TempFolder folder_;
  const FeatureRow a_ = MakeRow("虬龙棍"), b_ = MakeRow("BOSS爆率"), c_ = MakeRow("青云剑");
};

TEST_F(FavouritesCrashTest, APurgeInterruptedBeforeTheReplaceLeavesTheOldFileWhole) {
  const std::string before = FavouritesFileOf({a_, b_, c_});
  WriteBytes(File(), before);
  ASSERT_EQ(RunHelperProgram("favourites_crash", {File().string(), "purge", "2"}), 3);
  EXPECT_EQ(ReadBytes(File()), before);
  EXPECT_EQ(TemporaryFilesIn(folder_.path()).size(), 1u);  // the compacted file, never put in place

  StoreHarness h(GbkPath(File()));
  h.Load();
  EXPECT_EQ(h.store.FavouriteRows(), (std::vector<FeatureRow>{a_, b_, c_}));
  EXPECT_TRUE(h.messages.empty());
  // The removal, done again, goes through and clears away the leftover of the
  // interrupted one.
  h.list.Select(1);
  h.store.RemoveFavourite();
  std::string after = FavouritesFileOf({a_, c_});
  WriteInt32(after, kFavouritesNextIdOffset, 4);
  after.replace(1052 + 786, 786, EncodeFavouriteRecord(3, c_));
  EXPECT_EQ(ReadBytes(File()), after);
  EXPECT_EQ(TemporaryFilesIn(folder_.path()), std::vector<std::string>{});
}

TEST_F(FavouritesCrashTest, AnAppendInterruptedBeforeTheCountIsRaisedKeepsTheOldRecords) {
  const std::string before = FavouritesFileOf({a_, b_});
  WriteBytes(File(), before);
  ASSERT_EQ(RunHelperProgram("favourites_crash", {File().string(), "append", "half"}), 3);
  const std::string crashed = ReadBytes(File());
  EXPECT_EQ(crashed.size(), before.size() + 786);  // the record is there, not yet counted
  EXPECT_EQ(crashed.substr(0, before.size()), before);

  StoreHarness h(GbkPath(File()));
  h.Load();
  EXPECT_EQ(h.store.FavouriteRows(), (std::vector<FeatureRow>{a_, b_}));
  EXPECT_TRUE(h.messages.empty());
  h.store.AddFavourite(c_);
  EXPECT_EQ(ReadBytes(File()), FavouritesFileOf({a_, b_, c_}));
}

}  // namespace
