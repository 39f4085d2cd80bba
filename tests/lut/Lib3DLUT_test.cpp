#include "lut/Lib3DLUT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "LutTestSupport.h"
#include "lut/LUTTricubic.h"
#include "platform/PlatformMessages.h"

namespace {

TEST(TLut, NewLutHasZeroGainsAndNoPlanes) {
  T3DLut lut;
  EXPECT_EQ(lut.GainR, 0.0f);
  EXPECT_EQ(lut.NumLevels, 0);
  EXPECT_FALSE(lut.R);
  EXPECT_EQ(lut.ColorSpace, 1);
  lut.FreeData();
  lut.FreeData();
  EXPECT_EQ(lut.NumLevels, 0);
  EXPECT_EQ(lut.NodeCount, 0);
}

TEST(TLut, ClearZeroesRGBKeepsWAndNotifiesOnce) {
  T3DLut lut;
  int calls = 0;
  lut.OnChange = [&](TLut&) { ++calls; };
  lut.Clear();
  EXPECT_EQ(calls, 0);
  ASSERT_TRUE(lut.SetSize(3));
  lut.SetDefault();
  lut.W[5] = 0.25f;
  lut.Clear();
  EXPECT_EQ(calls, 1);
  for (int i = 0; i < lut.NodeCount; ++i) {
    EXPECT_EQ(lut.R[i], 0.0f);
    EXPECT_EQ(lut.G[i], 0.0f);
    EXPECT_EQ(lut.B[i], 0.0f);
  }
  EXPECT_EQ(lut.W[5], 0.25f);
}

// SetNil on no LUT says so and does nothing else; on a LUT it leaves no
// planes and no levels, and the rest of the LUT as it was.
TEST(TLut, SetNilReportsANullLutAndEmptiesAFreshOne) {
  ScopedRecordingSink sink;
  TLut::SetNil(nullptr);
  ASSERT_EQ(sink->Count(), 1u);
  EXPECT_EQ(sink->Texts()[0], "TLUT.SetNil Error! T3DLut not created!");

  T3DLut fresh;
  fresh.Name = "kept";
  TLut::SetNil(&fresh);
  EXPECT_EQ(fresh.NumLevels, 0);
  EXPECT_EQ(fresh.NodeCount, 0);
  EXPECT_FALSE(fresh.R || fresh.G || fresh.B || fresh.W);
  EXPECT_EQ(fresh.Name, "kept");

  T3DLut sized;
  ASSERT_TRUE(sized.SetSize(3));
  TLut::SetNil(&sized);
  EXPECT_EQ(sized.NumLevels, 0);
  EXPECT_EQ(sized.NodeCount, 0);
  EXPECT_FALSE(sized.HasPlanes());
  EXPECT_EQ(sink->Count(), 1u);
}

TEST(T3DLut, SetSizeDefaultAndResize) {
  T3DLut lut;
  ASSERT_TRUE(lut.SetSize(17));
  EXPECT_EQ(lut.NodeCount, 17 * 17 * 17);
  EXPECT_EQ(lut.HueWraps, 0);
  lut.Name = "x";
  lut.SetDefault();
  EXPECT_EQ(lut.IsDefault, 1);
  EXPECT_EQ(lut.GainB, 1.0f);
  EXPECT_TRUE(lut.Name.empty());
  const int k = 3 + 17 * (5 + 17 * 16);
  EXPECT_EQ(lut.R[k], float(3 / 16.0));
  EXPECT_EQ(lut.G[k], float(5 / 16.0));
  EXPECT_EQ(lut.B[k], 1.0f);
  lut.SetSizeIfDifferent(17);
  EXPECT_EQ(lut.B[k], 1.0f);  // same size keeps the nodes
  lut.SetSizeIfDifferent(9);
  EXPECT_EQ(lut.NumLevels, 9);
  EXPECT_EQ(lut.R[9 * 9 * 9 - 1], 0.0f);
  EXPECT_FALSE(lut.SetSize(0));
  EXPECT_FALSE(lut.R);
}

TEST(T3DLut, SetDefaultReportsZeroAxesInOrder) {
  ScopedRecordingSink sink;
  T3DLut lut;
  lut.SetDefault();
  const auto texts = sink->Texts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], "Error in T3DLut.SetDefault - NLBL=0");
  EXPECT_EQ(texts[1], "Error in T3DLut.SetDefault - NLGS=0");
  EXPECT_EQ(texts[2], "Error in T3DLut.SetDefault - NLRH=0");
}

TEST(T3DLut, IsEmptyCases) {
  EXPECT_TRUE(T3DLut::IsEmpty(nullptr));
  T3DLut lut;
  EXPECT_TRUE(T3DLut::IsEmpty(&lut));
  ASSERT_TRUE(lut.SetSize(2));
  EXPECT_FALSE(T3DLut::IsEmpty(&lut));
  T3DLut mask;
  ASSERT_TRUE(mask.SetSize3(144, 10, 16));
  EXPECT_FALSE(T3DLut::IsEmpty(&mask));
}

TEST(T3DLut, CopyFromResizesCopiesAndKeepsHeaderStrings) {
  T3DLut src, dst;
  luttest::MakeTwisted(src, 65);
  src.W[7] = 0.5f;
  src.GainG = 0.75f;
  src.ColorSpace = 2;
  src.ColorModel.Param = 3.0f;
  src.Settings = std::make_unique<std::stringstream>(std::string("settings"));
  src.Name = "source";
  ASSERT_TRUE(dst.SetSize(33));
  dst.Name = "target";
  dst.ImageProfile = "profile";
  dst.CopyFrom(&src);
  ASSERT_EQ(dst.NumLevels, 65);
  for (int i = 0; i < dst.NodeCount; i += 997) {
    EXPECT_EQ(dst.R[i], src.R[i]);
    EXPECT_EQ(dst.B[i], src.B[i]);
  }
  EXPECT_EQ(dst.W[7], 0.5f);
  EXPECT_EQ(dst.GainG, 0.75f);
  EXPECT_EQ(dst.ColorSpace, 2);
  EXPECT_EQ(dst.ColorModel.Param, 3.0f);
  ASSERT_TRUE(dst.Settings);
  EXPECT_EQ(dst.Settings->str(), "settings");
  EXPECT_EQ(dst.Name, "target");
  EXPECT_EQ(dst.ImageProfile, "profile");
}

TEST(T3DLut, CopyFromFreeShapeOrNullAndMaskedCopy) {
  ScopedRecordingSink sink;
  T3DLut mask, dst;
  ASSERT_TRUE(mask.SetSize3(144, 10, 16));
  luttest::MakeIdentity(dst, 9);
  dst.CopyFrom(&mask);
  EXPECT_FALSE(dst.R);
  {
    luttest::ScopedReportCapture reports;
    dst.CopyFrom(nullptr);
    ASSERT_EQ(reports.Texts().size(), 1u);
    EXPECT_EQ(reports.Texts()[0], "Error in T3DLut.CopyFrom - src=nil");
  }

  T3DLut a, b;
  luttest::MakeIdentity(a, 33);
  luttest::MakeTwisted(b, 65);
  a.CopyMaskedFrom(b);
  EXPECT_EQ(sink->Texts().back(), "Error in T3DLut.CopyMaskedFrom: LUT Sizes differ");
  EXPECT_EQ(a.NumLevels, 33);

  T3DLut c;
  luttest::MakeTwisted(c, 33);
  for (int i = 0; i < a.NodeCount; ++i) a.W[i] = (i % 2) ? 1.0f : 0.0f;
  const float keep = a.R[1];
  a.CopyMaskedFrom(c);
  EXPECT_EQ(a.R[1], keep);    // W = 1 keeps its own
  EXPECT_EQ(a.R[2], c.R[2]);  // W = 0 takes the source
  a.CopyRGBFrom(b);
  EXPECT_EQ(sink->Texts().back(), "Error in T3DLut.CopyRGBFrom - Sizes mismatch");
}

TEST(T3DLut, TetrahedralSingleClampsAndHitsNodes) {
  T3DLut lut;
  luttest::MakeIdentity(lut, 17);
  for (int k = 0; k <= 16; ++k) {
    float r = k / 16.0f, g = (16 - k) / 16.0f, b = 0.5f;
    lut.ProcessColorTetrahedralSingle(r, g, b);
    EXPECT_EQ(r, k / 16.0f);
    EXPECT_EQ(g, (16 - k) / 16.0f);
    EXPECT_EQ(b, 0.5f);
  }
  float r = 1, g = 1, b = 1;
  lut.ProcessColorTetrahedralSingle(r, g, b);
  EXPECT_EQ(r, 1.0f);
  EXPECT_EQ(g, 1.0f);
  EXPECT_EQ(b, 1.0f);
  r = -0.2f;
  g = std::numeric_limits<float>::quiet_NaN();
  b = 1.7f;
  lut.ProcessColorTetrahedralSingle(r, g, b);
  EXPECT_EQ(r, 0.0f);
  EXPECT_EQ(g, 0.0f);
  EXPECT_EQ(b, 1.0f);

  T3DLut empty;
  r = -0.2f;
  g = 5.0f;
  empty.ProcessColorTetrahedralSingle(r, g, b);
  EXPECT_EQ(r, -0.2f);
  EXPECT_EQ(g, 5.0f);
}

// Tie rules: with equal fractions only the last formula applies; its weights
// are (1-f) at c000 and f at c111, so a LUT that differs only at c011 and
// c101 shows which tetrahedron was taken.
TEST(T3DLut, TetrahedronChoiceOnTies) {
  T3DLut lut;
  ASSERT_TRUE(lut.SetSize(2));
  for (int i = 0; i < 8; ++i) lut.R[i] = lut.G[i] = lut.B[i] = 0;
  lut.R[7] = 1.0f;       // c111
  lut.G[1 + 2 * 2] = 1;  // c101 (r=1, b=1): used by formulas 2 and 3 only
  lut.B[2 + 4] = 1;      // c011 (g=1, b=1): used by formulas 1 and 6
  struct Case {
    float r, g, b;
    bool usesC101, usesC011;
  } cases[] = {
      {0.5f, 0.5f, 0.5f, false, false},  // equal: last formula, weight of c011 is 0
      {0.2f, 0.6f, 0.6f, false, true},   // fB = fG > fR: sixth formula (c011 weight fB - fR)
      {0.6f, 0.2f, 0.6f, true, false},   // fB > fG, fB = fR: third (c101 weight fB - fG)
  };
  for (const auto& c : cases) {
    float r = c.r, g = c.g, b = c.b;
    lut.ProcessColorTetrahedralSingle(r, g, b);
    EXPECT_EQ(g > 0, c.usesC101) << c.r << " " << c.g << " " << c.b;
    EXPECT_EQ(b > 0, c.usesC011) << c.r << " " << c.g << " " << c.b;
  }
}

TEST(T3DLut, TetrahedralMatchesFloat64Reference) {
  T3DLut lut;
  luttest::MakeTwisted(lut, 33);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  for (int i = 0; i < 20000; ++i) {
    float r = u(rng), g = u(rng), b = u(rng);
    const auto ref = luttest::ReferenceTetra(lut, r, g, b);
    lut.ProcessColorTetrahedralSingle(r, g, b);
    EXPECT_NEAR(r, ref[0], 2e-6);
    EXPECT_NEAR(g, ref[1], 2e-6);
    EXPECT_NEAR(b, ref[2], 2e-6);
  }
}

TEST(T3DLut, FreeShapeSampledWithPerAxisSizes) {
  T3DLut mask;
  ASSERT_TRUE(mask.SetSize3(144, 10, 16));
  EXPECT_EQ(mask.NumLevels, 0);
  EXPECT_EQ(mask.HueWraps, 1);
  mask.SetDefault();
  float r = 71 / 143.0f, g = 4 / 9.0f, b = 1.0f;
  const float r0 = r, g0 = g;
  mask.ProcessColorTetrahedralSingle(r, g, b);
  EXPECT_NEAR(r, r0, 1e-6);
  EXPECT_NEAR(g, g0, 1e-6);
  EXPECT_EQ(b, 1.0f);
}

// At the nodes the three samplers agree exactly (node inputs chosen so that
// (N-1)*x is exact).
TEST(T3DLut, SamplersAgreeAtNodes) {
  for (int n : {17, 33}) {
    T3DLut lut;
    luttest::MakeTwisted(lut, n);
    for (int b = 0; b < n; b += 3)
      for (int g = 0; g < n; g += 2)
        for (int r = 0; r < n; r += 5) {
          const int k = r + n * (g + n * b);
          float tr = r / float(n - 1), tg = g / float(n - 1), tb = b / float(n - 1);
          float cr = tr, cg = tg, cb = tb;
          lut.ProcessColorTetrahedralSingle(tr, tg, tb);
          lut.ProcessColorTricubicSingle(cr, cg, cb);
          EXPECT_EQ(tr, lut.R[k]);
          EXPECT_EQ(cr, lut.R[k]);
          EXPECT_EQ(tg, lut.G[k]);
          EXPECT_EQ(cg, lut.G[k]);
          EXPECT_EQ(tb, lut.B[k]);
          EXPECT_EQ(cb, lut.B[k]);
          EXPECT_EQ(TrilinearInterpolation(lut, lut.R.get(), float(b), float(g), float(r)), lut.R[k]);
          EXPECT_EQ(lut.TetrahedralInterpolation(lut.G.get(), float(b), float(g), float(r)),
                    std::clamp(lut.G[k], 0.0f, 1.0f));
        }
  }
}

TEST(T3DLut, TetrahedralInterpolationEdgesStayOnTheGrid) {
  ScopedRecordingSink sink;
  T3DLut lut;
  luttest::MakeTwisted(lut, 9);
  const int last = 9 * 9 * 9 - 1;
  EXPECT_EQ(lut.TetrahedralInterpolation(lut.R.get(), 8, 8, 8), std::clamp(lut.R[last], 0.0f, 1.0f));
  // Far outside the grid the edge node repeats rather than reading past it.
  EXPECT_EQ(lut.TetrahedralInterpolation(lut.R.get(), 50, 50, 50), std::clamp(lut.R[last], 0.0f, 1.0f));
  EXPECT_EQ(lut.TetrahedralInterpolation(lut.B.get(), -5, -3.5f, -2000.5f), std::clamp(lut.B[0], 0.0f, 1.0f));
  EXPECT_EQ(lut.TetrahedralInterpolation(nullptr, 1, 1, 1), 0.0f);
  EXPECT_EQ(sink->Count(), 0u);
  EXPECT_EQ(lut.TetrahedralInterpolation(lut.R.get(), std::nanf(""), 1, 1), 0.0f);
  EXPECT_EQ(sink->Count(), 2u);
}

TEST(T3DLut, TrilinearMidpointAndClampedCorners) {
  T3DLut lut;
  luttest::MakeIdentity(lut, 5);
  // Identity planes are linear, so trilinear reproduces them between nodes.
  EXPECT_NEAR(TrilinearInterpolation(lut, lut.R.get(), 1.5f, 2.25f, 3.75f), 3.75 / 4, 1e-6);
  EXPECT_NEAR(TrilinearInterpolation(lut, lut.B.get(), 1.5f, 2.25f, 3.75f), 1.5 / 4, 1e-6);
  EXPECT_EQ(TrilinearInterpolation(lut, lut.G.get(), -3, 9, 0), 1.0f);
  lut.W[124] = 0.5f;
  EXPECT_EQ(lut.SampleW(4, 4, 4), 0.5f);
}

TEST(LUTTricubic, KernelEndpointsAndEdges) {
  EXPECT_EQ(CatmullRom(1, 2, 3, 4, 0), 2.0f);
  EXPECT_EQ(CatmullRom(1, 2, 3, 4, 1), 3.0f);
  EXPECT_FLOAT_EQ(CatmullRom(0, 1, 2, 3, 0.5f), 1.5f);  // linear data stays linear
  std::vector<float> grid(4 * 4 * 4);
  for (size_t i = 0; i < grid.size(); ++i) grid[i] = float(i) * 0.5f;
  EXPECT_EQ(LUTTricubicLookup(0, 0, 0, 0, 0, 0, grid.data(), 4), grid[0]);
  EXPECT_EQ(LUTTricubicLookup(3, 3, 3, 0, 0, 0, grid.data(), 4), grid.back());
  // At t = 1 on the last index the edge value repeats.
  EXPECT_EQ(LUTTricubicLookup(3, 3, 3, 1, 1, 1, grid.data(), 4), grid.back());
}

}  // namespace
