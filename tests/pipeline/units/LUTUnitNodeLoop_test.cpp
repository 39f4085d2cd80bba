#include "pipeline/units/LUTUnitNodeLoop.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/ImageRowWorkers.h"
#include "platform/PlatformMessages.h"

using vantorel::detail::GuardedStep;
using vantorel::detail::NodeIndexText;
using vantorel::detail::RunNodeLoop;
using vantorel::detail::TNodeFaults;

namespace {

// Puts the image workers' thread count back after a test.
struct TThreads {
  explicit TThreads(int n) { vantorel::detail::SetImageFilterThreads(n); }
  ~TThreads() { vantorel::detail::SetImageFilterThreads(0); }
};

constexpr int kLevels = 17;
constexpr int64_t kNodes = int64_t(kLevels) * kLevels * kLevels;  // enough to be split

TEST(UnitNodeLoop, NodeIndicesNameRedFirst) {
  EXPECT_EQ(NodeIndexText(0, 17), "0 G=0 B=0");
  EXPECT_EQ(NodeIndexText(1 + 17 * 2 + 289 * 3, 17), "1 G=2 B=3");
  EXPECT_EQ(NodeIndexText(4912, 17), "16 G=16 B=16");
}

TEST(UnitNodeLoop, SplitsLargeLoopsOnly) {
  TThreads threads(8);
  EXPECT_EQ(vantorel::detail::NodeLoopParts(9 * 9 * 9), 1);
  EXPECT_EQ(vantorel::detail::NodeLoopParts(kNodes), 8);
  const std::vector<int64_t> b = vantorel::detail::NodeLoopBounds(kNodes);
  ASSERT_EQ(b.size(), 9u);
  EXPECT_EQ(b.front(), 0);
  EXPECT_EQ(b.back(), kNodes);
}

// Failing nodes that let the loop go on give one box: the first failure
// with its node and the count of the others, on one thread or eight.
TEST(UnitNodeLoop, OneBoxForTheFirstFailureWithTheCountOfTheOthers) {
  for (int n : {1, 8}) {
    TThreads threads(n);
    ScopedRecordingSink boxes;
    std::vector<int> visits(static_cast<size_t>(kNodes), 0);
    RunNodeLoop(kNodes, kLevels, "Exception in Escaped R=", [&](int64_t begin, int64_t end, TNodeFaults& f) {
      for (int64_t i = begin; i < end; ++i) {
        if (i % 1000 == 300)
          GuardedStep(f, i, "Exception in TestStep R=", false, [] { throw std::runtime_error("node"); });
        ++visits[static_cast<size_t>(i)];
      }
    });
    ASSERT_EQ(boxes->Count(), 1u) << n;
    EXPECT_EQ(boxes->Requests()[0].Kind, TMessageBoxKind::Plain);
    EXPECT_EQ(boxes->Texts()[0], "Exception in TestStep R=11 G=0 B=1 (further failures: 4)");
    for (int v : visits) ASSERT_EQ(v, 1);
  }
}

TEST(UnitNodeLoop, AFailureThatEndsTheCallStopsEveryWorker) {
  for (int n : {1, 8}) {
    TThreads threads(n);
    ScopedRecordingSink boxes;
    std::vector<int> visits(static_cast<size_t>(kNodes), 0);
    const float in[3] = {0.5f, -1, 2.25f};
    RunNodeLoop(kNodes, kLevels, "Exception in Escaped R=", [&](int64_t begin, int64_t end, TNodeFaults& f) {
      for (int64_t i = begin; i < end && !f.Stopped(); ++i) {
        if (i == 700) {
          f.Fail(i, "Exception in TestRead R=", true, in);
          return;
        }
        ++visits[static_cast<size_t>(i)];
      }
    });
    ASSERT_EQ(boxes->Count(), 1u);
    EXPECT_EQ(boxes->Texts()[0], "Exception in TestRead R=3 G=7 B=2 InR=0.5 InG=-1 InB=2.25");
    for (int64_t i = 0; i < 700; ++i) ASSERT_EQ(visits[static_cast<size_t>(i)], 1) << i;
    // The part holding node 700 ended there; with one part that is the rest.
    if (n == 1) {
      for (int64_t i = 700; i < kNodes; ++i) ASSERT_EQ(visits[static_cast<size_t>(i)], 0) << i;
    }
  }
}

TEST(UnitNodeLoop, AnEscapedFailureIsReportedAndNothingIsShownWithoutOne) {
  TThreads threads(8);
  {
    ScopedRecordingSink boxes;
    RunNodeLoop(kNodes, kLevels, "Exception in Escaped R=", [&](int64_t begin, int64_t, TNodeFaults&) {
      if (begin > 0) throw std::runtime_error("part");
    });
    ASSERT_EQ(boxes->Count(), 1u);
    // The second part starts at node 614 = 2 + 2 * 17 + 2 * 289.
    EXPECT_EQ(boxes->Texts()[0], "Exception in Escaped R=2 G=2 B=2 (further failures: 6)");
  }
  {
    ScopedRecordingSink boxes;
    RunNodeLoop(kNodes, 0, "Exception in Whole", [&](int64_t begin, int64_t, TNodeFaults& f) {
      if (begin == 0) f.Fail(5, "Exception in Whole", true);
    });
    ASSERT_EQ(boxes->Count(), 1u);
    EXPECT_EQ(boxes->Texts()[0], "Exception in Whole");  // levels 0: no node named
  }
  ScopedRecordingSink boxes;
  RunNodeLoop(kNodes, kLevels, "x", [&](int64_t, int64_t, TNodeFaults&) {});
  EXPECT_EQ(boxes->Count(), 0u);
}

}  // namespace
