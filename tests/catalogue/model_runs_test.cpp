// Catalogue runs on workers: at most one run, a stopped run publishes nothing, a
// finished run becomes CatalogueRows in one step on the GUI thread, then the refill.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "catalogue/catalogue_runs.h"
#include "catalogue/generate_all.h"
#include "tests/gbk_literal.h"

namespace {

// Stands in for the GUI thread's message queue: workers post, the test thread runs.
class GuiQueue {
 public:
  CatalogueRuns::PostToGui Poster() {
    return [this](CatalogueRuns::Task task) {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(std::move(task));
      posted_.notify_all();
    };
  }
  // Waits for a posted task and runs it here; false after the timeout.
  bool RunNext(std::chrono::seconds timeout = std::chrono::seconds(60)) {
    CatalogueRuns::Task task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!posted_.wait_for(lock, timeout, [this] { return !tasks_.empty(); })) return false;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
    return true;
  }
  void RunAll() {
    while (RunNext(std::chrono::seconds(0))) {
    }
  }
  std::size_t Pending() {
    std::lock_guard<std::mutex> lock(mutex_);
    return tasks_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<CatalogueRuns::Task> tasks_;
};

struct Fixture {
  GuiQueue gui;
  std::vector<FeatureRow> catalogueRows;
  int refills = 0;
  std::size_t rowsAtRefill = 0;
  CatalogueRuns runs{catalogueRows, gui.Poster(), [this] {
                       ++refills;
                       rowsAtRefill = catalogueRows.size();
                     }};
};

FeatureRow Marker() {
  FeatureRow row;
  row.功能名称 = G("上一次的行");
  return row;
}

void WaitUntilIdle(const CatalogueRuns& runs) {
  for (int i = 0; i < 6000 && runs.Busy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(runs.Busy());
}

TEST(CatalogueRuns, AFinishedRunIsPublishedOnTheGuiThreadThenRefilled) {
  Fixture f;
  f.catalogueRows = {Marker()};
  const GeneratorStart start{Category::MysteryShop, "578"};
  f.runs.Start(start);
  // nothing changes until the GUI thread runs the posted task
  WaitUntilIdle(f.runs);
  EXPECT_EQ(f.catalogueRows.size(), 1u);
  EXPECT_EQ(f.refills, 0);
  ASSERT_TRUE(f.gui.RunNext());
  EXPECT_TRUE(f.catalogueRows == GenerateRows(start));
  EXPECT_EQ(f.catalogueRows.size(), 116u);
  EXPECT_EQ(f.refills, 1);
  EXPECT_EQ(f.rowsAtRefill, 116u);  // the whole list is in place before the refill
  EXPECT_EQ(f.gui.Pending(), 0u);
}

TEST(CatalogueRuns, AStoppedRunLeavesCatalogueRowsAsTheyWere) {
  Fixture f;
  f.catalogueRows = {Marker()};
  f.runs.Start(GeneratorStart{Category::All, Text()});
  f.runs.StopGenerators();  // mid-run or already finished and waiting: either way
  EXPECT_FALSE(f.runs.Busy());
  f.gui.RunAll();
  ASSERT_EQ(f.catalogueRows.size(), 1u);
  EXPECT_EQ(f.catalogueRows[0], Marker());
  EXPECT_EQ(f.refills, 0);

  // also when the run had finished and its task was already waiting in the queue
  f.runs.Start(GeneratorStart{Category::Basic, Text()});
  WaitUntilIdle(f.runs);
  ASSERT_EQ(f.gui.Pending(), 1u);
  f.runs.StopGenerators();
  f.gui.RunAll();
  ASSERT_EQ(f.catalogueRows.size(), 1u);
  EXPECT_EQ(f.refills, 0);
}

TEST(CatalogueRuns, ANewSelectionReplacesTheRunInProgress) {
  Fixture f;
  f.runs.Start(GeneratorStart{Category::All, Text()});
  // 全部功能 then 爆率修改 before the first run is shown: only the second appears
  f.runs.Respond(OnCategoryChanged(kCategoryCount, G("爆率修改")));
  WaitUntilIdle(f.runs);
  f.gui.RunAll();
  EXPECT_EQ(f.catalogueRows.size(), 58u);
  EXPECT_EQ(f.refills, 1);

  // the same category again: the slot's earlier run is replaced
  f.runs.Respond(OnSubFeatureChanged(4, G("爆率修改"), G("BOSS爆率"), 2));
  f.runs.Respond(OnSubFeatureChanged(4, G("爆率修改"), G("摇光石爆率"), 3));
  WaitUntilIdle(f.runs);
  f.gui.RunAll();
  ASSERT_EQ(f.catalogueRows.size(), 1u);
  EXPECT_EQ(f.catalogueRows[0].功能名称, G("摇光石100%爆率"));
  EXPECT_EQ(f.refills, 2);
}

TEST(CatalogueRuns, ChoosingTheOnlyEntryAgainStopsAndKeepsTheRows) {
  Fixture f;
  f.catalogueRows = {Marker()};
  f.runs.Respond(OnCategoryChanged(kCategoryCount, G("全部功能")));
  f.runs.Respond(OnSubFeatureChanged(1, G("全部功能"), G("全部功能"), 0));
  EXPECT_FALSE(f.runs.Busy());
  f.gui.RunAll();
  ASSERT_EQ(f.catalogueRows.size(), 1u);
  EXPECT_EQ(f.refills, 0);
}

TEST(CatalogueRuns, ATaskArrivingAfterTheRunsAreGoneDoesNothing) {
  GuiQueue gui;
  std::vector<FeatureRow> rows = {Marker()};
  int refills = 0;
  {
    CatalogueRuns runs(rows, gui.Poster(), [&] { ++refills; });
    runs.Start(GeneratorStart{Category::Basic, Text()});
    WaitUntilIdle(runs);
  }
  gui.RunAll();
  EXPECT_EQ(rows.size(), 1u);
  EXPECT_EQ(refills, 0);
}

}  // namespace
