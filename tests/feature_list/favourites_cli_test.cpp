// quelmar-cli favourites, the real program built beside this test: it ends with a clear
// failure whenever the favourites could not be loaded or changed, and then leaves the
// file as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/feature_list/favourites_files.h"
#include "tests/feature_list/run_program.h"
#include "tests/gbk_literal.h"

namespace {

class FavouritesCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(HelperProgramExists("quelmar-cli")) << "quelmar-cli is missing beside this test: the build puts it there";
  }
  std::filesystem::path File() const { return folder_.path() / "favourites.edb"; }

  int Cli(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"favourites", File().string()};
    all.insert(all.end(), args.begin(), args.end());
    return RunHelperProgram("quelmar-cli", all);
  }

  TempFolder folder_;
};

const std::vector<std::string> kAdd = {"add", "--feature", "修改攻击（图内修改）", "基础修改"};

TEST_F(FavouritesCliTest, AddStoresTheFeatureOrFailsAndLeavesTheFileAlone) {
  EXPECT_EQ(Cli(kAdd), 1);  // no file yet
  EXPECT_FALSE(std::filesystem::exists(File()));
  EXPECT_EQ(Cli({"list"}), 1);

  ASSERT_EQ(Cli({"create"}), 0);
  ASSERT_EQ(ReadBytes(File()), EmptyFavouritesTemplate());
  ASSERT_EQ(Cli(kAdd), 0);
  const std::string added = ReadBytes(File());
  FavouritesContents contents = InspectFavourites(added);
  ASSERT_EQ(contents.records.size(), 1u);
  const FeatureRow stored = DecodeFavouriteRecord(contents.records[0]);
  EXPECT_EQ(stored.功能名称, G("修改攻击（图内修改）"));
  EXPECT_EQ(stored.搜索1, "00 00 00 00 00 00 F0");  // cut to 20 bytes

  {
    // Another instance keeps the file longer than an operation waits.
    HelperProgram holder("favourites_contender", {File().string(), "hold", "60000"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(File().string() + ".held") && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(Cli(kAdd), 1);
    WriteBytes(File().string() + ".release", "");
    EXPECT_EQ(holder.Wait(), 0);
  }
  EXPECT_EQ(ReadBytes(File()), added);

  std::string damaged = added;
  WriteInt32(damaged, kFavouritesCountOffset, 2);  // counts a record the file does not hold
  WriteBytes(File(), damaged);
  EXPECT_EQ(Cli(kAdd), 1);
  EXPECT_EQ(Cli({"remove", "0"}), 1);
  EXPECT_EQ(ReadBytes(File()), damaged);
}

}  // namespace
