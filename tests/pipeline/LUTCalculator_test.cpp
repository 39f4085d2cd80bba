/*
 * Drives the calculator's request, pause and termination protocol against a fake host that counts
 * edits and records the edit count each calculation saw. The test thread acts as the GUI thread:
 * it edits, serves completions through ServeUntil and pauses the calculator before counting.
 * Closing the host's gate holds a calculation in progress, so further requests or a pause can be
 * placed inside it.
 */
#include "pipeline/LUTCalculator.h"

#include <gtest/gtest.h>

#include <thread>

#include "LutThreadsTestSupport.h"

using namespace vantorel::test;

namespace {

class LUTCalculatorTest : public ::testing::Test {
protected:
  void Edit() {
    {
      std::lock_guard lock(Host.FLock);
      ++Host.Edits;
    }
    Calculator.Request();
    Calculator.Kick();
  }
  int Calculations() {
    std::lock_guard lock(Host.FLock);
    return static_cast<int>(Host.SeenEdits.size());
  }

  FakeHost Host;
  // Declared after Host, so it is destroyed first and does not outlive the host it refers to.
  TLUTCalculator Calculator{Host};
};

TEST_F(LUTCalculatorTest, KickWithoutRequestComputesNothing) {
  Calculator.Kick();
  ASSERT_TRUE(Calculator.Pause());
  Calculator.Unpause();
  Edit();
  ServeUntil([&] { return Host.Finished == 1; });
  ASSERT_TRUE(Calculator.Pause());
  EXPECT_EQ(Calculations(), 1);
  EXPECT_TRUE(Host.FinishedOnGui);
  EXPECT_TRUE(Calculator.Idle());
}

TEST_F(LUTCalculatorTest, TerminationWhileIdleEndsWithoutACalculation) {
  Calculator.Kick();
  Calculator.Terminate();
  EXPECT_EQ(Calculations(), 0);
}

TEST_F(LUTCalculatorTest, PausedRequestWaitsForUnpauseThenRunsOnce) {
  Calculator.Kick();
  ASSERT_TRUE(Calculator.Pause());
  Edit();
  Edit();
  EXPECT_TRUE(Calculator.Idle());
  Calculator.Unpause();
  ServeUntil([&] { return Host.Finished == 1; });
  ASSERT_TRUE(Calculator.Pause());
  EXPECT_EQ(Calculations(), 1);
  // Both edits were made during the pause, so the single run sees them together.
  EXPECT_EQ(Host.SeenEdits.back(), 2);
}

class Coalescing : public LUTCalculatorTest, public ::testing::WithParamInterface<int> {};

TEST_P(Coalescing, RequestsDuringACalculationGiveExactlyOneMore) {
  Host.CalcGate.Close();
  Edit();
  // Without this wait the edits below could merge into the first calculation, which would then be
  // the only one.
  Host.CalcGate.WaitArrivals(1);
  EXPECT_TRUE(Calculator.Busy());
  EXPECT_FALSE(Calculator.Idle());
  // With a parameter of 3 the count goes from 1 to 4, and the second calculation has to see 4.
  for (int i = 0; i < GetParam(); ++i) Edit();
  Host.CalcGate.Open();
  ServeUntil([&] { return Host.Finished == 2; });
  ASSERT_TRUE(Calculator.Pause());
  EXPECT_EQ(Calculations(), 2);
  // The further calculation sees the last edit.
  EXPECT_EQ(Host.SeenEdits.back(), GetParam() + 1);
}

INSTANTIATE_TEST_SUITE_P(Requests, Coalescing, ::testing::Values(1, 3, 100));

TEST_F(LUTCalculatorTest, PauseDuringACalculationReturnsAfterItsCompletion) {
  Host.CalcGate.Close();
  Edit();
  Host.CalcGate.WaitArrivals(1);
  // The calculation goes on while this thread already waits in Pause, and
  // ends with a call that only this thread can run.
  std::thread opener([&] { Host.CalcGate.Open(); });
  EXPECT_TRUE(Calculator.Pause());
  opener.join();
  EXPECT_EQ(Host.Finished, 1);
  EXPECT_TRUE(Host.FinishedOnGui);
  EXPECT_FALSE(Calculator.Busy());
}

TEST_F(LUTCalculatorTest, RequestPendingAtCloseIsCarriedOut) {
  Calculator.Kick();
  {
    std::lock_guard lock(Host.FLock);
    ++Host.Edits;
  }
  Calculator.Request();
  // No Kick follows the request, so Terminate has to see it through before it returns.
  Calculator.Terminate();
  EXPECT_EQ(Calculations(), 1);
  EXPECT_EQ(Host.Finished, 1);
}

TEST_F(LUTCalculatorTest, RequestPendingAtCloseIsDroppedWhilePaused) {
  Calculator.Kick();
  ASSERT_TRUE(Calculator.Pause());
  Edit();
  Calculator.Terminate();
  EXPECT_EQ(Calculations(), 0);
  EXPECT_EQ(Host.Finished, 0);
}

}  // namespace
