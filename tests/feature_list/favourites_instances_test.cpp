// Several running instances on one favourites file: real processes adding and removing
// at the same time lose nothing, see no one else's half-done change and leave no
// temporary files behind.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "tests/feature_list/favourites_files.h"
#include "tests/feature_list/run_program.h"
#include "tests/gbk_literal.h"

namespace {

class FavouritesInstancesTest : public ::testing::Test {
 protected:
  // ASCII, so that the helper programs take it as it is on every platform.
  std::filesystem::path File() const { return folder_.path() / "favourites.edb"; }

  // Waits until `path` exists; false after 30 s.
  static bool AppearsSoon(const std::filesystem::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(path)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  TempFolder folder_;
  const FeatureRow a_ = MakeRow("虬龙棍"), b_ = MakeRow("BOSS爆率"), c_ = MakeRow("青云剑");
};

// The names `favourites_contender FILE churn TAG rounds` keeps: round i adds "TAG i", and
// every third round removes the one added the round before.
std::vector<Text> ChurnKeeps(const std::string& tag, int rounds) {
  std::vector<Text> kept;
  for (int i = 0; i < rounds; ++i) {
    const bool removedLater = i % 3 == 1 && i + 1 < rounds;
    if (!removedLater) kept.push_back(tag + " " + std::to_string(i));
  }
  return kept;
}

TEST_F(FavouritesInstancesTest, AddsAndRemovalsOfSeveralProcessesAtOnceLoseNothing) {
  WriteBytes(File(), FavouritesFileOf({a_, b_}));
  const int rounds = 90, storeAdds = 30;
  HelperProgram first("favourites_contender", {File().string(), "churn", "A", std::to_string(rounds)});
  HelperProgram second("favourites_contender", {File().string(), "churn", "B", std::to_string(rounds)});
  ASSERT_TRUE(first.Started());
  ASSERT_TRUE(second.Started());
  // This process is a third instance, adding through the store meanwhile.
  StoreHarness h(GbkPath(File()));
  h.Load();
  WriteBytes(File().string() + ".go", "");
  for (int i = 0; i < storeAdds; ++i) h.store.AddFavourite(MakeRow("C " + std::to_string(i)));
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(second.Wait(), 0);
  for (const Message& m : h.messages) ADD_FAILURE() << GbkToUtf8(m.text);

  const std::string bytes = ReadBytes(File());
  const FavouritesContents contents = InspectFavourites(bytes);
  ASSERT_EQ(contents.fault, FavouritesFault::kNone);
  EXPECT_EQ(bytes.size(), 1052 + contents.records.size() * 786);  // nothing after the last record
  std::map<std::string, std::vector<Text>> byTag;
  std::int32_t lastId = 0;
  for (std::string_view record : contents.records) {
    EXPECT_GT(RecordId(record), lastId);  // live, and in the order of addition
    lastId = RecordId(record);
    const Text name = RecordField(record, 1);
    byTag[name.substr(0, name.find(' '))].push_back(name);
  }
  ASSERT_GE(contents.records.size(), 2u);
  EXPECT_EQ(DecodeFavouriteRecord(contents.records[0]), a_);
  EXPECT_EQ(DecodeFavouriteRecord(contents.records[1]), b_);
  EXPECT_EQ(byTag["A"], ChurnKeeps("A", rounds));
  EXPECT_EQ(byTag["B"], ChurnKeeps("B", rounds));
  std::vector<Text> storeNames;
  for (int i = 0; i < storeAdds; ++i) storeNames.push_back("C " + std::to_string(i));
  EXPECT_EQ(byTag["C"], storeNames);
  // Every add took its own id, removals gave none back.
  EXPECT_EQ(contents.nextId, 3 + 2 * rounds + storeAdds);
  EXPECT_EQ(TemporaryFilesIn(folder_.path()), std::vector<std::string>{});
}

// `favourites_contender FILE hold MS` keeps the file as an add would, and fails when the
// file changes under it meanwhile. A store operation waits FavouritesFileLock::kWait.
TEST_F(FavouritesInstancesTest, AnOperationWaitsWhileAnotherInstanceWorksAndGivesUpAfterALongHold) {
  const std::filesystem::path held = File().string() + ".held";
  WriteBytes(File(), FavouritesFileOf({a_}));
  StoreHarness h(GbkPath(File()));
  h.Load();
  {
    HelperProgram holder("favourites_contender", {File().string(), "hold", "500"});
    ASSERT_TRUE(AppearsSoon(held));
    h.store.AddFavourite(b_);  // goes through once the other instance is done
    EXPECT_EQ(holder.Wait(), 0);
  }
  EXPECT_TRUE(h.messages.empty());
  EXPECT_EQ(h.store.FavouriteRows(), (std::vector<FeatureRow>{a_, b_}));
  EXPECT_EQ(ReadBytes(File()), FavouritesFileOf({a_, b_}));

  std::filesystem::remove(held);
  {
    HelperProgram holder("favourites_contender", {File().string(), "hold", "60000"});
    ASSERT_TRUE(AppearsSoon(held));
    h.store.AddFavourite(c_);  // both give up while the other instance keeps the file
    h.list.Select(0);
    h.store.RemoveFavourite();
    WriteBytes(File().string() + ".release", "");
    EXPECT_EQ(holder.Wait(), 0);
  }
  EXPECT_EQ(ReadBytes(File()), FavouritesFileOf({a_, b_}));
  EXPECT_EQ(h.store.FavouriteRows(), (std::vector<FeatureRow>{a_, b_}));
  EXPECT_EQ(h.ListTexts(), (std::vector<Text>{a_.功能名称, b_.功能名称}));
  ASSERT_EQ(h.messages.size(), 2u);
  for (const Message& m : h.messages) {
    EXPECT_EQ(m.title, G("信息："));
    EXPECT_NE(m.text.find(G("占用")), Text::npos) << GbkToUtf8(m.text);
  }
}

}  // namespace
