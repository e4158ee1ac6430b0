// What a user can do while memory work runs (the work handles window messages during its
// searches): a reload, a crash repair, the program's close, a restore of an earlier change.
// One table fires each event at the first, a middle and the last point where each kind of
// work handles messages, and checks that nothing it wrote is lost (everything recorded
// goes back), and that nothing is written into, or recorded for, the game that came after
// a reload or a repair.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/custom_modification.h"
#include "engine/feature_application.h"
#include "engine/in_memory_view.h"
#include "engine/message_pump.h"
#include "engine/restore_discard.h"
#include "tests/engine/hand_made_rows.h"
#include "tests/engine/memory_target.h"

namespace {

const char* const kPlants[] = {"apply1", "apply2", "apply3"};
const char* const kSearches[] = {"FeatureSearchOne", "FeatureSearchTwo", "FeatureSearchThree"};

class EventsDuringWorkTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(target_.Ready()) << target_.Problem();
    ASSERT_TRUE(restarted_.Ready()) << restarted_.Problem();
    SetMainModifier(&modifier_);
    SetCustomModifier(&custom_);
  }
  void TearDown() override {
    SetMessagePumpHook({});
    SetMainModifier(nullptr);
    SetCustomModifier(nullptr);
  }
  MemoryTarget& Client() { return onRestarted_ ? restarted_ : target_; }
  // The game as it is at its start: every search value in place.
  void GameAtItsStart(MemoryTarget& target) {
    const std::unique_ptr<ProcessAccess> access = OpenProcessAccess(target.Pid());
    for (size_t i = 0; i < 3; ++i) {
      const std::string bytes = kSearches[i];
      ASSERT_TRUE(access->Write(target.Plant(kPlants[i]).address, bytes.data(), bytes.size()));
    }
  }
  bool AtItsStart(MemoryTarget& target) {
    for (size_t i = 0; i < 3; ++i) {
      if (target.ReadBack(target.Plant(kPlants[i]).address, std::string(kSearches[i]).size()) != kSearches[i]) return false;
    }
    return true;
  }
  // Everything recorded, restored: the main window's rows, the kept favourites, the custom
  // window's rows.
  void UndoEverything() {
    while (!view_.RestoreRows().empty()) {
      view_.SelectRestoreRow(0);
      modifier_.OnRestoreListDoubleClick();
    }
    modifier_.ReleaseKept(1, G("一"));
    modifier_.ReleaseKept(2, G("二"));
    while (!customView_.RestoreRows().empty()) {
      customView_.SelectRestoreRow(0);
      custom_.OnRestoreListDoubleClick();
    }
  }

  MemoryTarget target_;
  MemoryTarget restarted_;  // the client after a crash repair
  bool onRestarted_ = false;
  InMemoryModificationView view_, customView_;
  ProcessMemory engine_;
  MainModifier modifier_{view_, engine_, [this] { return IdentifyProcess(Client().Pid()); }};
  CustomModifier custom_{customView_, engine_, [this] { return IdentifyProcess(Client().Pid()); }};
};

TEST_F(EventsDuringWorkTest, NothingIsLostNorWrittenIntoTheGameAfterAReloadOrARepair) {
  const FeatureRow one = Row("一", "文本型", {{"FeatureSearchOne", "FeatureKeptOne!!"}});
  const FeatureRow two = Row("二", "文本型", {{"FeatureSearchTwo", "FeatureKeptTwo!!"}});
  const FeatureRow both = Row("两", "文本型", {{"FeatureSearchOne", "FeatureKeptOne!!"}, {"FeatureSearchTwo", "FeatureKeptTwo!!"}});
  const FeatureRow third = Row("三", "文本型", {{"FeatureSearchThree", "FeatureKeptThree!!"}});
  struct Work {
    const char* what;
    std::function<void()> run;
  };
  const Work works[] = {
      {"an application", [&] { modifier_.SetApplyBusy(true); modifier_.ApplyFeature(1, {both}); }},
      {"全部修改", [&] { modifier_.SetApplyBusy(true); modifier_.ApplyAllFeatures({one, two}); }},
      {"a kept pass", [&] { modifier_.SetApplyBusy(true); modifier_.KeepPass({{1, one}, {2, two}}); }},
      {"the custom window's modification", [&] { custom_.OnModifyClicked(kSearches[0], "FeatureKeptOne!!", G("文本型")); }},
  };
  enum class After { Kept, Reloaded, Repaired };
  struct Event {
    const char* what;
    std::function<void()> act;
    After after;
  };
  const Event events[] = {
      // The game is built anew with its first values at the same places, and the old
      // addresses would find them: only the generation tells them apart.
      {"刷新", [&] { GameAtItsStart(target_); DiscardRestoreState(); }, After::Reloaded},
      {"崩溃修复", [&] { onRestarted_ = true; DiscardRestoreState(); }, After::Repaired},
      {"the close", [&] { modifier_.StopApplying(); }, After::Kept},
      {"a restore of an earlier change", [&] { view_.SelectRestoreRow(0); modifier_.OnRestoreListDoubleClick(); }, After::Kept},
  };
  for (const Work& work : works) {
    // Where this work handles messages, counted once without any event.
    size_t points = 0;
    SetMessagePumpHook([&] { ++points; });
    work.run();
    SetMessagePumpHook({});
    UndoEverything();
    ASSERT_GT(points, 0u) << work.what;
    ASSERT_TRUE(AtItsStart(target_)) << work.what;
    for (const Event& event : events) {
      for (const size_t at : {size_t{1}, (points + 1) / 2, points}) {
        SCOPED_TRACE(std::string(work.what) + ", " + event.what + " at point " + std::to_string(at) + " of " +
                     std::to_string(points));
        onRestarted_ = false;
        GameAtItsStart(target_);
        GameAtItsStart(restarted_);
        modifier_.SetApplyBusy(true);
        modifier_.ApplyFeature(1, {third});  // the earlier change a restore can undo
        ASSERT_EQ(view_.RestoreRows().size(), 1u);
        size_t calls = 0;
        SetMessagePumpHook([&] {
          if (++calls == at) event.act();
        });
        work.run();
        SetMessagePumpHook({});
        ASSERT_GE(calls, at);
        EXPECT_FALSE(modifier_.ApplyBusy());
        if (event.after == After::Reloaded) {
          // The old game's places were not written after the reload, and nothing is held
          // for the new one.
          EXPECT_TRUE(AtItsStart(target_));
        }
        if (event.after == After::Repaired) {
          EXPECT_TRUE(AtItsStart(restarted_));
        }
        if (event.after != After::Kept) {
          EXPECT_TRUE(view_.RestoreRows().empty());
          EXPECT_TRUE(customView_.RestoreRows().empty());
          EXPECT_EQ(modifier_.KeptPlacesOf(1) + modifier_.KeptPlacesOf(2), 0u);
        }
        // Whatever was written into the client now is recorded, so it all goes back.
        UndoEverything();
        EXPECT_TRUE(AtItsStart(Client()));
      }
    }
  }
}

}  // namespace
