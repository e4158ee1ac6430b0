#include <gtest/gtest.h>

#include "app/kept_schedule.h"

namespace {

using std::chrono::seconds;
using std::chrono::milliseconds;

class KeptScheduleTest : public testing::Test {
 protected:
  KeptSchedule::TimePoint At(milliseconds ms) const { return start_ + ms; }
  KeptSchedule schedule_;
  const KeptSchedule::TimePoint start_ = KeptSchedule::Clock::now();
};

TEST_F(KeptScheduleTest, PassesComeAtOnceWhenAskedAndThenEveryInterval) {
  schedule_.SetInterval(10, At(milliseconds(0)));
  EXPECT_FALSE(schedule_.Due(At(milliseconds(9999))));
  EXPECT_TRUE(schedule_.Due(At(seconds(10))));
  schedule_.PassNow(At(seconds(3)));
  EXPECT_TRUE(schedule_.Due(At(seconds(3))));
  schedule_.PassDone(At(seconds(3)), true);
  EXPECT_FALSE(schedule_.Due(At(seconds(12))));  // the interval counts from the last pass
  EXPECT_TRUE(schedule_.Due(At(seconds(13))));
  // A pass put off (another application was running) stays due until it runs.
  EXPECT_TRUE(schedule_.Due(At(seconds(20))));
  schedule_.PassDone(At(seconds(20)), true);
  schedule_.SetInterval(0, At(seconds(21)));  // 关闭
  EXPECT_FALSE(schedule_.Due(At(seconds(3600))));
  schedule_.PassNow(At(seconds(22)));
  EXPECT_TRUE(schedule_.Due(At(seconds(22))));
}

TEST_F(KeptScheduleTest, AfterAReloadItRetriesEveryTwoSecondsUntilAllAreWrittenOrTwoMinutesPass) {
  schedule_.SetInterval(60, At(milliseconds(0)));
  schedule_.ClientReloaded(At(seconds(1)));
  EXPECT_TRUE(schedule_.Due(At(seconds(1))));
  schedule_.PassDone(At(seconds(1)), false);  // the game is still loading
  EXPECT_FALSE(schedule_.Due(At(milliseconds(2999))));
  EXPECT_TRUE(schedule_.Due(At(seconds(3))));
  schedule_.PassDone(At(seconds(3)), true);
  EXPECT_FALSE(schedule_.Retrying());
  EXPECT_FALSE(schedule_.Due(At(seconds(62))));
  EXPECT_TRUE(schedule_.Due(At(seconds(63))));

  schedule_.ClientReloaded(At(seconds(100)));
  int passes = 0;
  for (auto now = At(seconds(100)); schedule_.Retrying() && passes < 1000; now += milliseconds(500)) {
    if (!schedule_.Due(now)) continue;
    schedule_.PassDone(now, false);
    ++passes;
  }
  EXPECT_FALSE(schedule_.Retrying());
  EXPECT_EQ(passes, 61);  // at 100 s, then every 2 s up to and including 220 s
}

// What arrives while a pass runs (its writes handle window messages) is for the next pass:
// with the interval at 关闭 nothing else would ever run it.
TEST_F(KeptScheduleTest, WhatIsAskedWhileAPassRunsComesRightAfterIt) {
  struct Case {
    const char* what;
    bool reload;          // a reload meanwhile, else a favourite turned on
    bool everyWritten;    // what the running pass wrote
  };
  const Case cases[] = {
      {"a favourite turned on", false, true},
      {"a reload, the running pass writing all into the old game", true, true},
      {"a reload, the running pass finding nothing", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeptSchedule schedule;
    schedule.SetInterval(0, At(seconds(0)));  // 关闭
    schedule.PassNow(At(seconds(1)));
    schedule.PassStarted();
    if (c.reload) {
      schedule.ClientReloaded(At(seconds(2)));
    } else {
      schedule.PassNow(At(seconds(2)));
    }
    schedule.PassDone(At(seconds(3)), c.everyWritten);
    EXPECT_TRUE(schedule.Due(At(seconds(3))));
    EXPECT_EQ(schedule.Retrying(), c.reload);
    // The pass that follows, in the new game, ends it.
    schedule.PassStarted();
    schedule.PassDone(At(seconds(4)), true);
    EXPECT_FALSE(schedule.Retrying());
    EXPECT_FALSE(schedule.Due(At(seconds(3600))));
  }
}

}  // namespace
