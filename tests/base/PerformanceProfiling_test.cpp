#include "base/PerformanceProfiling.h"

#include <gtest/gtest.h>

#include "platform/PlatformThreads.h"

namespace {

TEST(PerformanceProfiling, LapMeasuresAndRestarts) {
  ProfileStart();
  SleepMs(50);
  const int32_t first = ProfileLap();
  EXPECT_GE(first, 50);
  EXPECT_LT(first, 1000);
  EXPECT_EQ(ProfileLastLap.load(), first);
  SleepMs(20);
  ProfileLapStore();
  EXPECT_GE(ProfileLastLap.load(), 20);
  EXPECT_LT(ProfileLastLap.load(), first + 1000) << "lapping restarted the stopwatch";
}

TEST(PerformanceProfiling, StopwatchesAreIndependent) {
  ProfileStart2();
  ProfileStart();
  SleepMs(30);
  ProfileLap();  // restarts A only
  SleepMs(10);
  EXPECT_GE(ProfileLap2(), 40);
  EXPECT_LT(ProfileLap(), 1000);
  EXPECT_LT(ProfileLap2(), 30);
}

}  // namespace
