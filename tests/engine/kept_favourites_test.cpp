// The favourites page's kept favourites without the window: the kept file, the schedule,
// the passes and the releases, against a real target process, a real favourites file and
// the store the window uses.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/kept_favourites.h"
#include "engine/in_memory_view.h"
#include "feature_list/favourites_database.h"
#include "feature_list/gui_task_queue.h"
#include "feature_list/memory_list_view.h"
#include "tests/engine/memory_target.h"
#include "tests/engine/hand_made_rows.h"

// The kept settings as their file holds them, in a failure message.
static void PrintTo(const KeptSettings& settings, std::ostream* out) { *out << KeptFileText(settings); }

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
    WriteFavourites(favourites_, {Row("保持文本", "文本型", "FeatureSearchOne", "FeatureKeptOne!!"),
                                  Row("保持双", "双浮点数", "1.5", "99"), Row("不在", "文本型", "NotThereAtAll", "x")});
    OpenPage();
  }
  // A new favourites file at `path` holding `rows`, with ids from 1.
  static void WriteFavourites(const Text& path, const std::vector<FeatureRow>& rows) {
    std::filesystem::remove(GbkToUtf8(path));
    ASSERT_EQ(EnsureFavouritesFile(path), FavouritesStatus::kOk);
    FavouritesDatabase db;
    ASSERT_EQ(db.Open(path, true), FavouritesStatus::kOk);
    for (const FeatureRow& row : rows) ASSERT_EQ(db.AppendRecord(row), FavouritesStatus::kOk);
    db.Close();
  }
  void TearDown() override {
    kept_.reset();
    store_.reset();
    std::filesystem::remove_all(path_);
  }
  // The favourites page as the program opens it: the store loads, then the kept favourites
  // (`beforeKeptLoad` runs between the two).
  void OpenPage(const std::function<void()>& beforeKeptLoad = {}) {
    kept_.reset();
    store_.reset();
    FavouritesHooks hooks;
    hooks.removed = [this](int32_t id) { kept_->OnRemoved(id, now_); };
    store_ = std::make_unique<FavouritesStore>(favourites_, list_, [this](std::function<void()> t) { gui_.Post(std::move(t)); },
                                               hooks);
    store_->StartLoad();
    ASSERT_TRUE(gui_.RunUntil([this] { return store_->Loaded(); }, std::chrono::seconds(120)));
    KeptFavourites::Hooks keptHooks;
    keptHooks.tell = [this](const Text& message) { told_.push_back(message); };
    keptHooks.showChecks = [this] { ++checksShown_; };
    kept_ = std::make_unique<KeptFavourites>(favourites_, modifier_, *store_, [this] { return IdentifyProcess(target_.Pid()); },
                                             keptHooks);
    if (beforeKeptLoad) beforeKeptLoad();
    kept_->Load(now_);
  }
  // The kept file's lines of favourite `position` of the page's favourites file.
  std::string Entry(size_t position) const {
    const std::string id = std::to_string(store_->FavouriteIds()[position]);
    return "kept " + id + "\r\nmark " + id + " " + KeptMark(store_->FavouriteRecords()[position]) + "\r\n";
  }
  void GameWrites(const char* plant, const std::string& bytes) {
    const std::unique_ptr<ProcessAccess> access = OpenProcessAccess(target_.Pid());
    ASSERT_TRUE(access->Write(target_.Plant(plant).address, bytes.data(), bytes.size()));
  }
  std::string At(const char* plant) { return target_.ReadBack(target_.Plant(plant)); }
  std::string KeptFile() { return ReadWholeFile(GbkToUtf8(KeptFilePath(favourites_).Gbk())); }
  KeptSettings KeptOnDisk() {
    KeptSettings settings;
    EXPECT_EQ(ReadKeptSettings(favourites_, &settings), FileAccess::kOk);
    return settings;
  }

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
  EXPECT_EQ(KeptFile(), "interval 10\r\n" + Entry(0));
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
  EXPECT_EQ(KeptFile(), "interval 60\r\n" + Entry(0));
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
  EXPECT_EQ(KeptFile(), "interval 30\r\n" + Entry(0) + Entry(2));
  kept_->Tick(now_);  // kept ones are applied at the start
  EXPECT_EQ(At("apply1"), "FeatureKeptOne!!");

  list_.Select(0);
  store_->RemoveFavourite();
  EXPECT_FALSE(kept_->IsKept(1));
  EXPECT_EQ(KeptFile(), "interval 30\r\n" + Entry(1));
  kept_->Tick(now_ + seconds(1));
  EXPECT_EQ(modifier_.KeptPlacesOf(1), 0u);
}

// Each favourites file keeps its own kept state, and a kept id counts only for the record
// it was kept for: a favourites file copied over this one (an older copy, a friend's file)
// may hold other favourites under the same ids.
TEST_F(KeptFavouritesTest, AKeptIdCountsOnlyForItsOwnFavouritesFileAndRecord) {
  const FeatureRow ownText = store_->FavouriteRecords()[0];
  const FeatureRow friends = Row("朋友的", "文本型", "FeatureSearchOne", "FriendsFeature!!");
  const Text own = favourites_;
  // A second favourites file in the same folder: checking one there keeps nothing here.
  const Text other = path_ + "/other.edb";
  EXPECT_NE(KeptFilePath(other), KeptFilePath(own));
  WriteFavourites(other, {friends});
  ASSERT_EQ(ChangeKeptSettings(other, [&](KeptSettings& s) { s.Keep(1, KeptMark(friends)); }), FileAccess::kOk);
  kept_->Tick(now_ + seconds(1));
  EXPECT_FALSE(kept_->IsKept(1));
  EXPECT_EQ(At("apply1"), "FeatureSearchOne");

  struct Case {
    const char* what;
    FeatureRow record1;     // what the favourites file holds under id 1
    const char* keptText;   // the kept file as left before (its mark: that of ownText)
    bool kept;
    const char* applied;    // at apply1 after a pass
    bool entryStays;        // in the kept file after the page opened
  } cases[] = {
      {"a kept file of an older version, without marks", ownText, "interval 10\r\nkept 1\r\n", true,
       "FeatureKeptOne!!", true},
      {"kept for this very record", ownText, "", true, "FeatureKeptOne!!", true},
      {"the favourites file replaced by a friend's", friends, "", false, "FeatureSearchOne", false},
      // No mark to tell by: taken as the favourite it names, as before marks.
      {"a friend's file and a kept file without marks", friends, "interval 10\r\nkept 1\r\n", true,
       "FriendsFeature!!", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFavourites(own, {c.record1, Row("保持双", "双浮点数", "1.5", "99")});
    const std::string keptText =
        *c.keptText ? std::string(c.keptText) : "interval 10\r\nkept 1\r\nmark 1 " + KeptMark(ownText) + "\r\n";
    std::filesystem::remove(GbkToUtf8(KeptFilePath(own).Gbk()));
    ASSERT_EQ(ChangeKeptSettings(own, [&](KeptSettings& s) { s = ParseKeptFile(keptText); }), FileAccess::kOk);
    OpenPage();
    EXPECT_EQ(kept_->IsKept(1), c.kept);
    EXPECT_EQ(kept_->KeptAt(0), c.kept);
    kept_->Tick(now_);
    EXPECT_EQ(At("apply1"), c.applied);
    // The entry now names the record it was taken for; one that names another is gone.
    EXPECT_EQ(KeptFile(), c.entryStays ? "interval 10\r\n" + Entry(0) : "interval 10\r\n");
    // Checked again here: kept for the record this file holds.
    kept_->OnCheckChanged(0, true, now_);
    EXPECT_TRUE(kept_->IsKept(1));
    EXPECT_EQ(At("apply1"), c.record1.替换1);
    EXPECT_EQ(KeptFile(), "interval 10\r\n" + Entry(0));
    kept_->OnCheckChanged(0, false, now_);
    GameWrites("apply1", "FeatureSearchOne");
  }
  EXPECT_TRUE(told_.empty());
  // The other file's state is its own still.
  KeptSettings otherKept;
  ASSERT_EQ(ReadKeptSettings(other, &otherKept), FileAccess::kOk);
  EXPECT_EQ(otherKept.kept, std::set<int32_t>{1});
}

// A favourites file read only in part (damaged) or not at all tells nothing of the ids it
// does not show: the kept file loses none of them.
TEST_F(KeptFavouritesTest, ADamagedFavouritesFileErasesNoKeptState) {
  kept_->OnCheckChanged(0, true, now_);
  kept_->OnCheckChanged(2, true, now_);
  const KeptSettings keptBefore = KeptOnDisk();
  ASSERT_EQ(keptBefore.kept, (std::set<int32_t>{1, 3}));
  const std::string path = GbkToUtf8(favourites_);
  const std::string whole = ReadWholeFile(path);
  struct Case {
    const char* what;
    std::string bytes;
    size_t shown;  // favourites the page shows
  } cases[] = {
      {"its last record cut short", whole.substr(0, whole.size() - 100), 2},
      {"not a favourites file", "not a favourites file at all", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << c.bytes;
    }
    OpenPage();
    ASSERT_EQ(store_->FavouriteIds().size(), c.shown);
    EXPECT_FALSE(store_->FileReadWhole());
    EXPECT_EQ(KeptOnDisk(), keptBefore);
    EXPECT_EQ(kept_->IsKept(1), c.shown > 0);
  }
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << whole;
  }
  OpenPage();
  EXPECT_TRUE(kept_->IsKept(1));
  EXPECT_TRUE(kept_->IsKept(3));
  EXPECT_EQ(KeptOnDisk(), keptBefore);
}

// A second copy of the program on the same favourites file changes the kept file as this
// one does: what it turned on is applied here by the next pass, what it turned off is
// released here (what this copy wrote goes back), its interval is taken.
TEST_F(KeptFavouritesTest, AnotherCopysChangesReachThisOneByItsNextPass) {
  const std::string dbl = EncodeValue(ValueKind::Double, "1.5");
  kept_->OnCheckChanged(0, true, now_);
  ASSERT_EQ(At("apply1"), "FeatureKeptOne!!");
  const int shownBefore = checksShown_;
  const std::string doubleMark = KeptMark(store_->FavouriteRecords()[1]);
  ASSERT_EQ(ChangeKeptSettings(favourites_,
                               [&](KeptSettings& s) {
                                 s.Drop(1);
                                 s.Keep(2, doubleMark);
                                 s.intervalSeconds = 30;
                               }),
            FileAccess::kOk);
  kept_->Tick(now_ + seconds(1));
  EXPECT_FALSE(kept_->IsKept(1));
  EXPECT_TRUE(kept_->IsKept(2));
  EXPECT_EQ(kept_->Interval(), 30);
  EXPECT_GT(checksShown_, shownBefore);
  EXPECT_EQ(At("apply1"), "FeatureSearchOne");
  EXPECT_EQ(At("double15"), EncodeValue(ValueKind::Double, "99"));
  const std::vector<Text> statuses = view_.StatusHistory();
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), G("提示：保持文本 ━ 已还原！还原1处。")), statuses.end());

  // Turned off there while this copy applies something else: released once that has ended.
  modifier_.SetApplyBusy(true);
  ASSERT_EQ(ChangeKeptSettings(favourites_, [&](KeptSettings& s) { s.Drop(2); }), FileAccess::kOk);
  kept_->Tick(now_ + seconds(2));
  EXPECT_FALSE(kept_->IsKept(2));
  EXPECT_EQ(At("double15"), EncodeValue(ValueKind::Double, "99"));
  modifier_.SetApplyBusy(false);
  kept_->Tick(now_ + seconds(2));
  EXPECT_EQ(At("double15"), dbl);

  // One turned on and off there that this copy never wrote: nothing to restore, nothing said.
  ASSERT_EQ(ChangeKeptSettings(favourites_, [&](KeptSettings& s) { s.Keep(3, KeptMark(store_->FavouriteRecords()[2])); }),
            FileAccess::kOk);
  modifier_.SetApplyBusy(true);  // no pass meanwhile
  kept_->Tick(now_ + seconds(3));
  EXPECT_TRUE(kept_->IsKept(3));
  ASSERT_EQ(ChangeKeptSettings(favourites_, [&](KeptSettings& s) { s.Drop(3); }), FileAccess::kOk);
  kept_->Tick(now_ + seconds(4));
  modifier_.SetApplyBusy(false);
  const size_t said = view_.StatusHistory().size();
  kept_->Tick(now_ + seconds(4));
  EXPECT_FALSE(kept_->IsKept(3));
  EXPECT_EQ(view_.StatusHistory().size(), said);
  EXPECT_EQ(KeptFile(), "interval 30\r\n");
  EXPECT_TRUE(told_.empty());
}

// The kept file held by another copy when the page opens: the status says so, nothing is
// dropped or forgotten, and it is read on a later tick. Changes made meanwhile take effect
// here at once and reach the file once it is free; the window thread never waits for it.
TEST_F(KeptFavouritesTest, AKeptFileHeldByAnotherCopyIsSaidAndReadOnALaterTick) {
  ASSERT_EQ(ChangeKeptSettings(favourites_, [&](KeptSettings& s) { s.Keep(1, KeptMark(store_->FavouriteRecords()[0])); }),
            FileAccess::kOk);
  FavouritesFileLock held;
  OpenPage([&] {
    FileAccess access;
    held = FavouritesFileLock::Acquire(favourites_, std::chrono::milliseconds(0), &access);
    ASSERT_EQ(access, FileAccess::kOk);
  });
  EXPECT_FALSE(kept_->Read());
  EXPECT_EQ(view_.StatusText(), G("提示：保持修改的设置 ") + KeptFilePath(favourites_).Gbk() +
                                    G(" 正被其他程序占用，稍后再读取。"));
  EXPECT_FALSE(kept_->IsKept(1));

  kept_->OnCheckChanged(1, true, now_);
  EXPECT_TRUE(kept_->IsKept(2));
  EXPECT_EQ(At("double15"), EncodeValue(ValueKind::Double, "99"));
  kept_->OnIntervalChosen(5, now_);
  kept_->Tick(now_ + seconds(1));
  EXPECT_EQ(KeptFile(), "interval 10\r\n" + Entry(0));
  EXPECT_TRUE(told_.empty());

  held.Release();
  kept_->Tick(now_ + seconds(2));
  EXPECT_TRUE(kept_->Read());
  EXPECT_TRUE(kept_->IsKept(1));
  EXPECT_TRUE(kept_->IsKept(2));
  EXPECT_EQ(kept_->Interval(), 5);
  EXPECT_EQ(KeptFile(), "interval 5\r\n" + Entry(0) + Entry(1));
  // What was kept before is applied as at any start.
  kept_->Tick(now_ + seconds(2));
  EXPECT_EQ(At("apply1"), "FeatureKeptOne!!");
  EXPECT_TRUE(told_.empty());
}

}  // namespace
