#include "pipeline/units/LUTUnitNodeLoop.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/ImageRowWorkers.h"
#include "lut/LUTColorOperations.h"
#include "platform/PlatformMessages.h"

using vantorel::detail::GuardedStep;
using vantorel::detail::NodeIndexText;
using vantorel::detail::RunNodeLoop;
using vantorel::detail::TNodeFaults;

namespace {

// N workers, and (unless Small is false) small loops split as well; both
// put back after the test.
struct TThreads {
  explicit TThreads(int n, bool Small = true) : FMinPixels(vantorel::detail::ImageFilterParallelMinPixels()) {
    vantorel::detail::SetImageFilterThreads(n);
    if (Small) vantorel::detail::SetImageFilterParallelMinPixels(0);
  }
  ~TThreads() {
    vantorel::detail::SetImageFilterThreads(0);
    vantorel::detail::SetImageFilterParallelMinPixels(FMinPixels);
  }
  int64_t FMinPixels;
};

constexpr int kLevels = 17;
constexpr int64_t kNodes = int64_t(kLevels) * kLevels * kLevels;

TEST(UnitNodeLoop, NodeIndicesNameRedFirst) {
  EXPECT_EQ(NodeIndexText(0, 17), "0 G=0 B=0");
  EXPECT_EQ(NodeIndexText(1 + 17 * 2 + 289 * 3, 17), "1 G=2 B=3");
  EXPECT_EQ(NodeIndexText(4912, 17), "16 G=16 B=16");
}

// With the workers' own threshold a 33-level loop is split (a few parts a
// worker, at most one a plane when aligned) and a 17-level one is not;
// aligned parts start on whole planes; a one-thread loop never splits.
TEST(UnitNodeLoop, SplitsLargeLoopsOnAlignedBounds) {
  TThreads threads(8, false);
  using vantorel::detail::NodeLoopBounds;
  using vantorel::detail::NodeLoopParts;
  const int64_t n33 = 33 * 33 * 33;
  EXPECT_EQ(NodeLoopParts(kNodes), 1);
  EXPECT_EQ(NodeLoopParts(n33), 8 * vantorel::detail::kSharedPartsPerWorker);
  EXPECT_EQ(NodeLoopParts(n33, vantorel::detail::kOneThread), 1);
  const std::vector<int64_t> b = NodeLoopBounds(n33, {33 * 33, true});
  ASSERT_EQ(b.size(), size_t(std::min<int64_t>(8 * vantorel::detail::kSharedPartsPerWorker, 33)) + 1);
  EXPECT_EQ(b.front(), 0);
  EXPECT_EQ(b.back(), n33);
  for (size_t i = 0; i + 1 < b.size(); ++i) {
    EXPECT_EQ(b[i] % (33 * 33), 0) << i;
    EXPECT_LT(b[i], b[i + 1]);
  }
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

TEST(UnitNodeLoop, AFailureThatEndsTheCallStopsAfterItsNode) {
  for (int n : {1, 8}) {
    TThreads threads(n);
    ScopedRecordingSink boxes;
    std::vector<int> visits(static_cast<size_t>(kNodes), 0);
    const float in[3] = {0.5f, -1, 2.25f};
    RunNodeLoop(kNodes, kLevels, "Exception in Escaped R=", [&](int64_t begin, int64_t end, TNodeFaults& f) {
      for (int64_t i = begin; i < end && !f.Stopped(i); ++i) {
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
    // Nothing after node 700 was started on one thread; other workers may
    // have gone past it before they saw the failure.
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
    // Eight workers take 32 parts; the second starts at node 153 = 9 * 17,
    // and the 30 after it fail too.
    ASSERT_EQ(vantorel::detail::NodeLoopParts(kNodes), 32);
    EXPECT_EQ(boxes->Texts()[0], "Exception in Escaped R=0 G=9 B=0 (further failures: 30)");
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

// Converting slice by slice gives the nodes, tags, preferences and gains
// of the whole-LUT conversion, for every pair, on one thread or eight, in
// place or not; Then sees each converted node once.
TEST(UnitNodeLoop, SlicedConversionMatchesTheWholeLutConversion) {
  TColorModelPreferences prefs;
  prefs.Init();
  prefs.Param = 0.1f;
  for (int threads : {1, 8})
    for (TLutColorSpace from : {lcsProfileRGB, lcsLinearRGB, lcsLAB, lcsCustom})
      for (TLutColorSpace to : {lcsProfileRGB, lcsLinearRGB})
        for (bool inPlace : {false, true}) {
          TThreads t(threads);
          T3DLut in, whole, out;
          ASSERT_TRUE(in.SetSize(kLevels));
          in.SetDefault();
          in.ColorSpace = from;
          in.GainR = 2;
          in.GainB = 0.5f;
          ASSERT_TRUE(whole.SetSize(kLevels));
          ASSERT_TRUE(out.SetSize(kLevels));
          // Pairs the conversion does not convert leave the output's own
          // nodes: in place those are the input's.
          if (inPlace) {
            whole.CopyFrom(&in);
            ProcessColorModelConversion(&whole, &whole, to, &prefs);
          } else {
            ProcessColorModelConversion(&in, &whole, to, &prefs);
          }
          std::vector<int> seen(static_cast<size_t>(kNodes), 0);
          T3DLut* target = inPlace ? &in : &out;
          vantorel::detail::ConvertToRGBInSlices(&in, target, to, &prefs, "x",
                                                 [&](T3DLut& lut, int64_t begin, TNodeFaults&) {
                                                   for (int32_t i = 0; i < lut.NodeCount; ++i)
                                                     ++seen[static_cast<size_t>(begin + i)];
                                                 });
          const std::string where = std::to_string(from) + ">" + std::to_string(to);
          for (int v : seen) ASSERT_EQ(v, 1) << where;
          for (int32_t i = 0; i < kNodes; ++i) {
            ASSERT_EQ(target->R[i], whole.R[i]) << where << " " << i;
            ASSERT_EQ(target->G[i], whole.G[i]) << where;
            ASSERT_EQ(target->B[i], whole.B[i]) << where;
          }
          EXPECT_EQ(target->ColorSpace, whole.ColorSpace) << where;
          EXPECT_EQ(target->GainR, whole.GainR) << where;
          EXPECT_EQ(target->GainB, whole.GainB) << where;
          EXPECT_EQ(target->ColorModel.Param, whole.ColorModel.Param) << where;
        }
}

}  // namespace
