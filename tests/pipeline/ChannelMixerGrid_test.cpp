#include "pipeline/ChannelMixerGrid.h"

#include <gtest/gtest.h>

#include "pipeline/Envelope2DTestUtil.h"
#include "base/RandomGenerator.h"
#include "platform/PlatformMessages.h"

namespace {

TMixerMatrix Make(std::initializer_list<double> v) {
  TMixerMatrix M;
  int k = 0;
  for (double x : v) (&M.m00)[k++] = x;
  return M;
}

}  // namespace

TEST(ChannelMixerGrid, EveryModeReadsBackWhatItWrote) {
  const TMixerMatrix M = Make({0.9, 0.2, -0.1, 0.15, 0.7, 0.15, 0.0, 0.25, 0.75});
  for (bool tri : {false, true})
    for (bool columns : {false, true}) {
      T2DEnvelopeDots L;
      vantorel::test::InitRect(L, 3, 1);
      int fired = 0;
      L.OnChange = [&](T2DEnvelopeDots*) { ++fired; };
      ChannelMixerToGridBox(M, &L, tri, columns);
      EXPECT_EQ(fired, 1);
      TMixerMatrix back;
      GridBoxToChannelMixer(&L, back, true, tri, columns);
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
          EXPECT_NEAR(back.At(r, c), M.At(r, c), columns ? 0.02 : 0.005) << tri << columns << r << c;
    }
}

TEST(ChannelMixerGrid, RowModeDotsAreThePlanePoints) {
  TMixerMatrix id;
  MatrixIdentity(id);
  T2DEnvelopeDots L;
  vantorel::test::InitRect(L, 3, 1);
  ChannelMixerToGridBox(id, &L, false, false);
  EXPECT_EQ(L.Dots[0][0].X, 0);
  EXPECT_EQ(L.Dots[0][0].Y, 1000);
  EXPECT_EQ(L.Dots[1][0].X, -866);
  EXPECT_EQ(L.Dots[2][0].Y, -500);
  EXPECT_EQ(L.Dots[2][0].Z, 0);
}

TEST(ChannelMixerGrid, TooFewColumnsAreReportedAndTheMatrixKept) {
  ScopedRecordingSink sink;
  T2DEnvelopeDots L;
  L.Name = "Mixer";
  vantorel::test::InitRect(L, 2, 1);
  TMixerMatrix M;
  MatrixIdentity(M);
  GridBoxToChannelMixer(&L, M, true, false, false);
  EXPECT_TRUE(IsIdentityMatrix(M));
  ASSERT_EQ(sink->Count(), 1u);
  EXPECT_EQ(sink->Texts()[0], "MixerGridBoxToChannelMixer error: colcount=2");
  GridBoxToChannelMixer(nullptr, M, true, false, false);
  EXPECT_EQ(sink->Texts()[1], "GridBoxToChannelMixer error: gridbox=nil");
}

TEST(ChannelMixerGrid, RandomizeDrawsFromTheProgramGenerator) {
  TRandomSource prev = SetRandomSource([] { return 0.5; });
  TMixerMatrix M;
  MatrixIdentity(M);
  RandomizeMatrixKeepColor(M, 0.5f, 0.3f, 0.2f);
  SetRandomSource(prev);
  EXPECT_NEAR(M.m01, 0.5, 1e-12);
  EXPECT_NEAR(M.m11, 0.5, 1e-12);
}
