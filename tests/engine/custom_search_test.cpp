// The custom window's narrowing search without its window: CustomModifier and its
// CustomSearch against a real memory target, whose integers the test writes itself.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>

#include "engine/client_generation.h"
#include "engine/custom_modification.h"
#include "engine/in_memory_view.h"
#include "tests/engine/memory_target.h"

namespace {

// Status texts and type names are compared as GBK Text.
Text G(const char* utf8) { return Utf8ToGbk(utf8); }

// A value nothing else in the target holds.
constexpr int32_t kPlanted = 0x1234ABCD;

// Plants three copies of kPlanted, 0x40 bytes apart from 0x4000 into the target's "text" region,
// so a fresh search finds exactly three hits (0x1234ABCD is 305441741 as typed). access_ is
// declared after target_ because it opens target_'s pid.
class CustomSearchTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(target_.Ready()) << target_.Problem();
    const uint64_t base = target_.Region("text").address + 0x4000;
    for (int i = 0; i < 3; ++i) {
      places_[i] = base + 0x40 * i;
      Put(i, kPlanted);
    }
  }
  // Stands for the game changing its own value, outside the modifier.
  void Put(int place, int32_t value) {
    ASSERT_TRUE(access_->Write(places_[place], &value, sizeof value));
  }
  int32_t At(int place) {
    int32_t value = 0;
    const std::string bytes = target_.ReadBack(places_[place], sizeof value);
    // Copied out of the string's bytes rather than cast, so the string's buffer alignment does not
    // matter.
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
  }
  void Restore(int row) {
    view_.SelectRestoreRow(row);
    custom_.OnRestoreListDoubleClick();
  }
  CustomSearch& Search() { return custom_.Search(); }
  // Values are typed as decimal text, so kPlanted - 10 is "305441731".
  static Text Int(int32_t value) { return std::to_string(value); }

  MemoryTarget target_;
  std::unique_ptr<ProcessAccess> access_ = OpenProcessAccess(target_.Pid());
  uint64_t places_[3] = {};
  InMemoryModificationView view_;
  ProcessMemory engine_;
  CustomModifier custom_{view_, engine_, [this] { return IdentifyProcess(target_.Pid()); }};
  const Text integer_ = G("整数");
};

TEST_F(CustomSearchTest, NarrowsStepsBackAndModifiesOnlyAtTheHitsWithARestoreRow) {
  int changes = 0;
  Search().onHitsChanged = [&] { ++changes; };
  // onHitsChanged fires once for the search.
  Search().OnSearchClicked(Int(kPlanted), integer_);
  ASSERT_EQ(Search().Count(), 3u);
  EXPECT_EQ(Search().FoundText(), G("找到 3 处"));
  EXPECT_EQ(view_.StatusText(), G(" 提示：搜索完成 ━ 找到 3 处"));
  EXPECT_EQ(changes, 1);

  Put(1, kPlanted - 10);  // the game spends
  // Only place 1 now equals kPlanted - 10, so the hits narrow from three to one.
  Search().OnNarrowClicked(Int(kPlanted - 10), static_cast<int>(Narrowing::Equals));
  ASSERT_EQ(Search().Count(), 1u);
  EXPECT_EQ(Search().History().Current().addresses[0], places_[1]);
  Search().OnUndoClicked();
  EXPECT_EQ(Search().Count(), 3u);
  EXPECT_EQ(view_.StatusText(), G(" 提示：已撤销搜索 ━ 找到 3 处"));
  Search().OnUndoClicked();  // the first search has no step before it
  EXPECT_EQ(Search().Count(), 3u);
  EXPECT_EQ(view_.StatusText(), G(" 提示：没有可以撤销的搜索。"));
  // After the undo, the current step holds kPlanted at all three places; only place 1 fell, so
  // Decreased keeps one hit without a typed value.
  Search().OnNarrowClicked({}, static_cast<int>(Narrowing::Decreased));
  ASSERT_EQ(Search().Count(), 1u);
  EXPECT_EQ(view_.StatusText(), G(" 提示：再次搜索完成 ━ 找到 1 处"));
  // Both value columns of row 0 read kPlanted - 10.
  EXPECT_EQ(Search().Cell(0, 1, 0, 1), Int(kPlanted - 10));
  EXPECT_EQ(Search().Cell(0, 2, 0, 1), Int(kPlanted - 10));

  // The search value matches all three places' history, yet only the single current hit is
  // written, and the row's name carries that count, "（1 处）".
  custom_.OnModifyClicked(Int(kPlanted - 10), "999999", integer_);
  EXPECT_EQ(At(1), 999999);
  EXPECT_EQ(At(0), kPlanted);
  EXPECT_EQ(At(2), kPlanted);
  const Text name = Int(kPlanted - 10) + G(" 改成 999999（1 处）");
  EXPECT_EQ(view_.StatusText(), G(" 提示：修改完成 ━ ") + name);
  ASSERT_EQ(view_.RestoreRows().size(), 1u);
  EXPECT_EQ(view_.RestoreRows()[0][0], name);
  // The cell rereads the target, so it shows the written value.
  EXPECT_EQ(Search().Cell(0, 1, 0, 1), "999999");
  Restore(0);
  EXPECT_EQ(At(1), kPlanted - 10);
  EXPECT_TRUE(view_.RestoreRows().empty());
}

TEST_F(CustomSearchTest, SelectedRowsAloneAreWrittenAndARestoreLeavesWhatTheGameChanged) {
  Search().OnSearchClicked(Int(kPlanted), integer_);
  ASSERT_EQ(Search().Count(), 3u);
  // An empty search value with rows {0, 2} writes only those two hits, and its name counts them.
  custom_.OnModifyClicked({}, "7", integer_, {0, 2});
  EXPECT_EQ(At(0), 7);
  EXPECT_EQ(At(1), kPlanted);
  EXPECT_EQ(At(2), 7);
  ASSERT_EQ(view_.RestoreRows().size(), 1u);
  EXPECT_EQ(view_.RestoreRows()[0][0], G("搜索结果 改成 7（2 处）"));
  // The restore writes back only where the target still holds the written 7.
  Put(2, 8);  // the game's own change stays
  Restore(0);
  EXPECT_EQ(At(0), kPlanted);
  EXPECT_EQ(At(2), 8);
}

TEST_F(CustomSearchTest, RefusalsSayWhyAndChangeNothing) {
  struct Case {
    const char* name;
    std::function<void()> action;
    const char* status;
  };
  // Caps the hits at 64 four-byte hits' worth, so a value as common as 0xCCCCCCCC (-858993460) is
  // refused.
  Search().searchOptions.maxHitBytes = 64 * HitList::BytesPerHit(4);
  // Cases run in order on one modifier, so each starts from the state the previous case left.
  const Case cases[] = {
      {"search again before a search", [&] { Search().OnNarrowClicked("1", 0); },
       " 提示：请先搜索，再在结果中再次搜索。"},
      {"not an integer", [&] { Search().OnSearchClicked("12.5", integer_); }, " 提示：搜索值不是整数，未搜索 ━ 12.5"},
      // "big" holds millions of CC bytes
      {"too common", [&] { Search().OnSearchClicked(Int(static_cast<int32_t>(0xCCCCCCCC)), integer_); },
       " 提示：-858993460 太常见，无法搜索，请换一个更少见的数值。"},
      {"text cannot decrease",
       [&] {
         Search().OnSearchClicked("FeatureSearchOne", G("文本型"));
         Search().OnNarrowClicked({}, static_cast<int>(Narrowing::Decreased));
       },
       " 提示：文本型和字节数组没有大小，不能按增加或减少搜索。"},
  };
  for (const Case& c : cases) {
    c.action();
    EXPECT_EQ(view_.StatusText(), G(c.status)) << c.name;
  }
  // None of the refusals above wrote into the target.
  EXPECT_EQ(target_.ReadBack(target_.Plant("apply1")), "FeatureSearchOne");
  Search().OnSearchClicked(Int(kPlanted), integer_);
  // Without selected rows all three hits are targets, but "abc" is not an integer, so nothing is
  // written.
  custom_.OnModifyClicked({}, "abc", integer_);
  EXPECT_EQ(view_.StatusText(), G(" 提示：替换值不是整数，未修改 ━ 搜索结果 改成 abc（3 处）"));
  EXPECT_EQ(At(0), kPlanted);
}

TEST_F(CustomSearchTest, ALockHoldsItsValueUntilTheGameIsReloaded) {
  Search().OnSearchClicked(Int(kPlanted), integer_);
  ASSERT_EQ(Search().Count(), 3u);
  Search().OnLockToggled(1);
  EXPECT_TRUE(Search().Locked(1));
  EXPECT_FALSE(Search().Locked(0));
  EXPECT_EQ(view_.StatusText(), G(" 提示：已锁定 1 处"));
  Put(1, 5);
  // The timer writes the locked value back over the game's change.
  Search().OnTimer();
  EXPECT_EQ(At(1), kPlanted);
  Search().OnLockToggled(1);
  EXPECT_EQ(Search().LockedCount(), 0u);
  Put(1, 5);
  // After unlocking, the timer leaves the game's value alone.
  Search().OnTimer();
  EXPECT_EQ(At(1), 5);

  Search().OnLockToggled(0);
  // The lock on row 0 is cleared with the results, not kept for the reloaded game.
  custom_.DiscardRestoreState();  // 刷新: the window's modifier is told
  EXPECT_EQ(Search().Count(), 0u);
  EXPECT_EQ(Search().LockedCount(), 0u);
  EXPECT_EQ(Search().FoundText(), Text());
  EXPECT_EQ(view_.StatusText(), G(" 提示：游戏已刷新或重启，搜索结果已清除。"));

  // A new generation the modifier was not told of: the timer notices it.
  Search().OnSearchClicked(Int(kPlanted), integer_);
  Search().OnLockToggled(0);
  // A new generation starts without the modifier being told; the next timer tick must clear the
  // hits and locks instead of writing kPlanted back.
  BeginClientGeneration();
  Put(0, 6);
  Search().OnTimer();
  EXPECT_EQ(At(0), 6);
  EXPECT_EQ(Search().Count(), 0u);
  EXPECT_EQ(Search().LockedCount(), 0u);
}

TEST_F(CustomSearchTest, OnlyTheRowsInViewAreReadOncePerRedraw) {
  const uint64_t base = target_.Region("text").address + 0x8000;
  // Two hundred more copies, 8 bytes apart from 0x8000 into the region, give 203 hits with the
  // three fixture places.
  for (int i = 0; i < 200; ++i) {
    const int32_t value = kPlanted;
    ASSERT_TRUE(access_->Write(base + 8 * i, &value, sizeof value));
  }
  Search().OnSearchClicked(Int(kPlanted), integer_);
  ASSERT_EQ(Search().Count(), 203u);
  EXPECT_EQ(Search().ShownRows(), 203u);
  const size_t reads = Search().ValueReads();
  for (size_t row = 40; row < 60; ++row) EXPECT_EQ(Search().Cell(row, 1, 40, 20), Int(kPlanted));
  // Twenty cells in the 40..59 window cost a single read of those twenty rows.
  EXPECT_EQ(Search().ValueReads(), reads + 1);
  EXPECT_EQ(Search().LastReadCount(), 20u);
  Search().ForgetReadValues();  // the next redraw
  EXPECT_EQ(Search().Cell(41, 1, 40, 20), Int(kPlanted));
  EXPECT_EQ(Search().ValueReads(), reads + 2);
  EXPECT_EQ(Search().Cell(0, 1, 40, 20), Int(kPlanted));  // a row out of view: itself alone
  EXPECT_EQ(Search().LastReadCount(), 1u);
}

}  // namespace
