/*
 * Checks the routines that put tone curves on a LUT's input, take them off its output, extract
 * them from a LUT and turn them into masks. Known curves are sampled into TEnvelopeDots and read
 * back through At, which works in 0..1. The tests use At to bend node values themselves, then ask
 * the routine under test to undo or recover the bend. The three channels get different curves, so
 * a mix-up between them shows as an error.
 */
#include "lut/LUTCurveRoutines.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pipeline/ParamsTestSupport.h"

using vantorel::test::ReportRecorder;

namespace {

// A failed ASSERT_TRUE leaves only this helper, not the test that called it.
void Identity(T3DLut& lut, int n) {
  ASSERT_TRUE(lut.SetSize(n));
  lut.SetDefault();
}

// A monotone curve sampled from f at 17 points.
template <class F>
void SampleCurve(TEnvelopeDots& c, F f) {
  c.Reset(17);
  for (int i = 0; i < 17; ++i) {
    const double x = i / 16.0;
    // X spans 0..16384 and Y 0..32767. For the B curve at i = 8, x is 0.5 and f is 0.425, which
    // gives the point (8192, 13926).
    c.SetPoint(i, static_cast<int32_t>(std::lround(16384 * x)), static_cast<int32_t>(std::lround(32767 * f(x))));
  }
  c.Recalc();
}

// Dividing by 32768 turns a Y of 32767 into about 0.99997 instead of 1, a gap inside the 1e-4
// tolerances used below.
float At(TEnvelopeDots& c, float v) { return c.GetValueS(16384.0f * v) / 32768.0f; }

// Each curve runs from 0 to 1. The slopes stay within about 0.69..1.31 for R, 0.81..1.19 for G and
// 0.8..1.4 for B, so an inverse never has to cross a flat stretch.
struct Curves {
  TEnvelopeDots R, G, B;
  Curves() {
    // Monotone with slopes kept away from 0 and infinity: invertible everywhere.
    SampleCurve(R, [](double x) { return x + 0.1 * std::sin(3.141592653589793 * x); });
    SampleCurve(G, [](double x) { return x + 0.03 * std::sin(2 * 3.141592653589793 * x); });
    SampleCurve(B, [](double x) { return 0.8 * x + 0.2 * x * x * x; });
  }
};

TEST(LUTCurveRoutines, IdentityCurvesLeaveTheLut) {
  TEnvelopeDots id;
  id.Reset(2);
  T3DLut src, dest;
  Identity(src, 17);
  ASSERT_TRUE(dest.SetSize(17));
  ProcessLUTApplyCurve(src, dest, id, id, id);
  for (int32_t i = 0; i < src.NodeCount; ++i) ASSERT_NEAR(dest.G[i], src.G[i], 1e-4) << i;
  ProcessLUTRemoveCurves(src, dest, id, id, id);
  for (int32_t i = 0; i < src.NodeCount; ++i) ASSERT_NEAR(dest.B[i], src.B[i], 1e-4) << i;
}

TEST(LUTCurveRoutines, CurvesOnTheOutputAreRemovedWithin1e4) {
  Curves c;
  // A smooth LUT, then the same LUT with the curves applied to its output.
  T3DLut base, curved, removed;
  Identity(base, 17);
  for (int32_t i = 0; i < base.NodeCount; ++i) {
    // The inputs are copied first because R is overwritten before G and B are computed from it.
    const float r = base.R[i], g = base.G[i], b = base.B[i];
    // The mixes stay within 0..0.95, so the curves get inputs inside their range and nothing is
    // lost to clipping before removal.
    base.R[i] = 0.8f * r + 0.1f * g + 0.05f;
    base.G[i] = 0.15f * r + 0.7f * g + 0.1f * b;
    base.B[i] = 0.9f * b + 0.05f;
  }
  curved.CopyFrom(&base);
  for (int32_t i = 0; i < curved.NodeCount; ++i) {
    curved.R[i] = At(c.R, curved.R[i]);
    curved.G[i] = At(c.G, curved.G[i]);
    curved.B[i] = At(c.B, curved.B[i]);
  }
  ASSERT_TRUE(removed.SetSize(17));
  ProcessLUTRemoveCurves(curved, removed, c.R, c.G, c.B);
  double worst = 0;
  for (int32_t i = 0; i < base.NodeCount; ++i) {
    const double e[3] = {std::fabs(double(removed.R[i]) - base.R[i]), std::fabs(double(removed.G[i]) - base.G[i]),
                         std::fabs(double(removed.B[i]) - base.B[i])};
    worst = std::max({worst, e[0], e[1], e[2]});
  }
  EXPECT_LT(worst, 1e-4);
}

TEST(LUTCurveRoutines, AppliedCurvesMakeTheLutExpectCurvedInput) {
  Curves c;
  T3DLut src, dest;
  Identity(src, 17);
  ProcessLUTApplyCurve(src, src, c.R, c.G, c.B);  // in place, through a private copy
  // Each node holds the inverse curve of its input: the curve brings it back.
  for (int b = 0; b < 17; b += 4)
    for (int g = 0; g < 17; g += 2)
      for (int r = 0; r < 17; ++r) {
        // Red runs fastest, then green, then blue. The coarser steps in g and b save time but
        // still reach both ends of each axis.
        const int32_t k = r + 17 * (g + 17 * b);
        // At r = 8 the input is 0.5 and the node holds about 0.404, since 0.404 + 0.1 * sin(0.404
        // * pi) is about 0.5.
        ASSERT_NEAR(At(c.R, src.R[k]), r / 16.0, 1e-4) << r;
        ASSERT_NEAR(At(c.G, src.G[k]), g / 16.0, 1e-4) << g;
        ASSERT_NEAR(At(c.B, src.B[k]), b / 16.0, 1e-4) << b;
      }
  ReportRecorder rec;
  // With 9 levels against 17 both calls are refused, each with one message.
  ASSERT_TRUE(dest.SetSize(9));
  ProcessLUTApplyCurve(src, dest, c.R, c.G, c.B);
  ProcessLUTRemoveCurves(src, dest, c.R, c.G, c.B);
  EXPECT_EQ(rec.Count(), 2u);
  EXPECT_TRUE(rec.Contains("ProcessLUTApplyCurve error: Sizes differ"));
}

TEST(LUTCurveRoutines, ExtractionRecoversAKnownCurve) {
  for (int n : {17, 33, 65, 129}) {
    Curves c;
    T3DLut lut;
    Identity(lut, n);
    for (int32_t i = 0; i < lut.NodeCount; ++i) {
      // In an identity each channel depends on its own axis alone, so after this the LUT holds
      // just the three curves.
      lut.R[i] = At(c.R, lut.R[i]);
      lut.G[i] = At(c.G, lut.G[i]);
      lut.B[i] = At(c.B, lut.B[i]);
    }
    TEnvelopeDots r, g, b;
    ExtractCurvesFromLUT(lut, r, g, b, false);
    // From 127 levels on, only every second level becomes a point: 129 levels give 65 points, the
    // same as 65 levels do.
    EXPECT_EQ(r.Count(), n >= 127 ? (n + 1) / 2 : n) << n;
    for (int i = 0; i < n; ++i) {
      const float x = float(i) / (n - 1);
      // The error allowed is 1% of the value, with a floor of 0.0001 near black. At 129 levels the
      // odd ones have no point of their own, so this also tests the curve between points.
      EXPECT_NEAR(At(r, x), At(c.R, x), 0.01 * std::max(At(c.R, x), 0.01f)) << n << " level " << i;
      EXPECT_NEAR(At(g, x), At(c.G, x), 0.01 * std::max(At(c.G, x), 0.01f)) << n << " level " << i;
      EXPECT_NEAR(At(b, x), At(c.B, x), 0.01 * std::max(At(c.B, x), 0.01f)) << n << " level " << i;
    }
  }
  T3DLut id;
  Identity(id, 33);
  TEnvelopeDots r, g, b;
  ExtractCurvesFromLUT(id, r, g, b, true);
  ASSERT_EQ(r.Count(), 33);
  for (int i = 0; i < 33; ++i) {
    EXPECT_EQ(r.Point(i).X, static_cast<int32_t>(std::nearbyint(16384.0 * i / 32)));
    // nearbyint takes ties to the even number by default: level 16 gives 16383.5, which becomes
    // 16384.
    EXPECT_EQ(b.Point(i).Y, static_cast<int32_t>(std::nearbyint(32767.0 * float(i / 32.0))));
  }
}

TEST(LUTCurveRoutines, MasksFromCurves) {
  T3DLut src, dest;
  Identity(src, 5);
  ASSERT_TRUE(dest.SetSize(5));
  TEnvelopeDots ramp, half;
  ramp.Reset(2);
  // A flat 16384 reads as 0.5 whatever the input, so it halves the ramp's mask below: a node with
  // R 0.75 must give 0.375.
  half.ResetFlat(16384, 2);
  ProcessLUTMaskApplyCurve(src, dest, ramp);
  for (int32_t i = 0; i < src.NodeCount; ++i) {
    ASSERT_NEAR(dest.R[i], src.R[i], 1e-4);
    ASSERT_EQ(dest.G[i], dest.R[i]);
    ASSERT_EQ(dest.B[i], dest.R[i]);
  }
  Process2DCurves(src, dest, &ramp, &half, nullptr);
  for (int32_t i = 0; i < src.NodeCount; ++i) ASSERT_NEAR(dest.B[i], src.R[i] * 0.5, 1e-4);
  // A missing curve counts as a factor of 1, so with none at all the mask is 1, even at node 7,
  // whose red is 0.5.
  Process2DCurves(src, dest, nullptr, nullptr, nullptr);
  EXPECT_EQ(dest.R[7], 1.0f);
  ReportRecorder rec;
  T3DLut other;
  ASSERT_TRUE(other.SetSize(3));
  ProcessLUTMaskApplyCurve(src, other, ramp);
  ASSERT_EQ(rec.Count(), 1u);
  EXPECT_EQ(rec.Texts()[0], "ProcessLUTMaskApplyCurve error: Sizes differ: 5 and 3");
}

}  // namespace
