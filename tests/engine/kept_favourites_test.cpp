// The favourites page's kept favourites without the window: the kept file, the schedule,
// the passes and the releases, against a real target process, a real favourites file and
// the store the window uses.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "app/kept_favourites.h"
#include "engine/in_memory_view.h"
#include "feature_list/favourites_database.h"
#include "feature_list/gui_task_queue.h"
#include "feature_list/memory_list_view.h"
#include "tests/engine/memory_target.h"
#include "tests/engine/hand_made_rows.h"

namespace {

using std::chrono::seconds;

class KeptFavouritesTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(target_.Ready()) << target_.Problem();
    path_ = (std::filesystem::temp_directory_path() /
             ("kept_favourites_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())))
                .string();
    std::filesystem::create_directory(path_);
    favourites_ = path_ + "/fav.edb";
    ASSERT_EQ(EnsureFavouritesFile(favourites_), FavouritesStatus::kOk);
    FavouritesDatabase db;
    ASSERT_EQ(db.Open(favourites_, true), FavouritesStatus::kOk);
    for (const FeatureRow& row : {Row("保持文本", "文本型", "FeatureSearchOne", "FeatureKeptOne!!"),
                                  Row("保持双", "双浮点数", "1.5", "99"), Row("不在", "文本型", "NotThereAtAll", "x")}) {
      ASSERT_EQ(db.AppendRecord(row), FavouritesStatus::kOk);
    }
    db.Close();
    OpenPage();
  }
  void TearDown() override {
    kept_.reset();
    store_.reset();
    std::filesystem::remove_all(path_);
  }
  // The favourites page as the program opens it: the store loads, then the kept favourites.
  void OpenPage() {
    kept_.reset();
    store_.reset();
    FavouritesHooks hooks;
    hooks.removed = [this](int32_t id) { kept_->OnRemoved(id); };
    store_ = std::make_unique<FavouritesStore>(favourites_, list_, [this](std::function<void()> t) { gui_.Post(std::move(t)); },
                                               hooks);
    store_->StartLoad();
    ASSERT_TRUE(gui_.RunUntil([this] { return store_->Loaded(); }, std::chrono::seconds(120)));
    KeptFavourites::Hooks keptHooks;
    keptHooks.tell = [this](const Text& message) { told_.push_back(message); };
    keptHooks.showChecks = [this] { ++checksShown_; };
    kept_ = std::make_unique<KeptFavourites>(favourites_, modifier_, *store_, [this] { return IdentifyProcess(target_.Pid()); },
                                             keptHooks);
    kept_->Load(now_);
  }
  void GameWrites(const char* plant, const std::string& bytes) {
    const std::unique_ptr<ProcessAccess> access = OpenProcessAccess(target_.Pid());
    ASSERT_TRUE(access->Write(target_.Plant(plant).address, bytes.data(), bytes.size()));
  }
  std::string At(const char* plant) { return target_.ReadBack(target_.Plant(plant)); }
  std::string KeptFile() { return ReadWholeFile(GbkToUtf8(KeptFilePath(favourites_).Gbk())); }

  MemoryTarget target_;
  InMemoryModificationView view_;
  ProcessMemory engine_;
  MainModifier modifier_{view_, engine_, [this] { return IdentifyProcess(target_.Pid()); }};
  GuiTaskQueue gui_;
  MemoryListView list_;
  std::unique_ptr<FavouritesStore> store_;
  std::unique_ptr<KeptFavourites> kept_;
  Text path_, favourites_;
  std::vector<Text> told_;
  int checksShown_ = 0;
  KeptSchedule::TimePoint now_ = KeptSchedule::Clock::now();
};

TEST_F(KeptFavouritesTest, ACheckedFavouriteIsAppliedAtOnceEveryIntervalAndAfterAReloadAndRestoredWhenUnchecked) {
  const std::string text = "FeatureSearchOne", dbl = EncodeValue(ValueKind::Double, "1.5");
  kept_->OnCheckChanged(0, true, now_);
  EXPECT_EQ(At("apply1"), "FeatureKeptOne!!");
  EXPECT_EQ(KeptFile(), "interval 10\r\nkept 1\r\n");
  kept_->OnCheckChanged(1, true, now_);
  EXPECT_EQ(At("double15"), EncodeValue(ValueKind::Double, "99"));

  // The game writes its values back; the next pass comes with the interval.
  GameWrites("apply1", text);
  kept_->Tick(now_ + seconds(9));
  EXPECT_EQ(At("apply1"), text);
  kept_->Tick(now_ + seconds(10));
  EXPECT_EQ(At("apply1"), "FeatureKeptOne!!");
  EXPECT_EQ(view_.StatusText(), G("提示：保持修改 ━ 已写入：【保持文本】"));

  // A refresh: tried every 2 s until both are found again, however long the interval.
  kept_->OnIntervalChosen(60, now_ + seconds(10));
  modifier_.DiscardRestoreState();
  kept_->ClientReloaded(now_ + seconds(11));
  kept_->Tick(now_ + seconds(11));  // the game has not rebuilt its values yet
  EXPECT_TRUE(kept_->Schedule().Retrying());
  GameWrites("apply1", text);
  GameWrites("double15", dbl);
  kept_->Tick(now_ + seconds(12));
  EXPECT_EQ(At("apply1"), text);
  kept_->Tick(now_ + seconds(13));
  EXPECT_EQ(At("apply1"), "FeatureKeptOne!!");
  EXPECT_EQ(At("double15"), EncodeValue(ValueKind::Double, "99"));
  EXPECT_FALSE(kept_->Schedule().Retrying());

  // Unchecked while another application runs: restored once it has ended.
  modifier_.SetApplyBusy(true);
  kept_->OnCheckChanged(1, false, now_ + seconds(14));
  EXPECT_EQ(At("double15"), EncodeValue(ValueKind::Double, "99"));
  modifier_.SetApplyBusy(false);
  kept_->Tick(now_ + seconds(15));
  EXPECT_EQ(At("double15"), dbl);
  EXPECT_EQ(view_.StatusText(), G("提示：保持双 ━ 已还原！还原1处。"));
  EXPECT_EQ(KeptFile(), "interval 60\r\nkept 1\r\n");
  EXPECT_TRUE(told_.empty());
}

TEST_F(KeptFavouritesTest, TheKeptFileSurvivesARestartAndLosesRemovedFavourites) {
  kept_->OnCheckChanged(0, true, now_);
  kept_->OnCheckChanged(2, true, now_);
  kept_->OnIntervalChosen(30, now_);
  // the text is held already, the third favourite is nowhere
  EXPECT_EQ(view_.StatusText(), G("提示：保持修改 ━ 这次没有写入。\r\n没有找到要修改的数据：【不在】"));
  // Another program (a second copy, an older file) named a favourite that is gone.
  ASSERT_EQ(ChangeKeptSettings(favourites_, [](KeptSettings& s) { s.kept.insert(77); }), FileAccess::kOk);

  GameWrites("apply1", "FeatureSearchOne");
  OpenPage();  // the program starts again
  EXPECT_TRUE(kept_->IsKept(1));
  EXPECT_TRUE(kept_->IsKept(3));
  EXPECT_FALSE(kept_->IsKept(77));
  EXPECT_EQ(kept_->Interval(), 30);
  EXPECT_EQ(KeptFile(), "interval 30\r\nkept 1\r\nkept 3\r\n");
  kept_->Tick(now_);  // kept ones are applied at the start
  EXPECT_EQ(At("apply1"), "FeatureKeptOne!!");

  list_.Select(0);
  store_->RemoveFavourite();
  EXPECT_FALSE(kept_->IsKept(1));
  EXPECT_EQ(KeptFile(), "interval 30\r\nkept 3\r\n");
  kept_->Tick(now_ + seconds(1));
  EXPECT_EQ(modifier_.KeptPlacesOf(1), 0u);
}

}  // namespace
