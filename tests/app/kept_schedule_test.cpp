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

}  // namespace
