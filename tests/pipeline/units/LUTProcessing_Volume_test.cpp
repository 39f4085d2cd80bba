#include "pipeline/units/LUTProcessing_Volume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

#include "base/ImagesColorRoutines.h"
#include "lut/LUTColorOperations.h"
#include "platform/PlatformMessages.h"
#include "pipeline/units/UnitTestSupport.h"
#include "support/LutNodeCompare.h"

using namespace vantorel::test;

namespace {

// Gamma slider value whose working exponent 3.5 v + 0.5 is exactly 1.
constexpr float kUnitGamma = 1.0f / 7.0f;

void RunUnit(TVolumeAdjustments& unit, T3DLut& in, T3DLut& out) {
  ASSERT_TRUE(out.SetSize(in.NumLevels));
  const TColorModelPreferences prefs = DefaultPrefs();
  unit.Process(&in, &out, &prefs);
}

TEST(Volume, SectionParametersAndDot) {
  TVolumeAdjustments unit(nullptr, nullptr);
  EXPECT_EQ(unit.SectionName, "Volume");
  EXPECT_EQ(unit.ShortName, "Volume");  // no short name of its own
  const char* order[] = {"Enabled", "Darken", "Lighten", "Gamma", "Limit", "LumaMode", "Mode", "VolumeGrid"};
  ASSERT_EQ(unit.Count(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(unit.Items(i)->Name, order[i]);
  EXPECT_EQ(std::bit_cast<uint32_t>(unit.Gamma->Value), 0x3F0AC083u);
  EXPECT_EQ(unit.Limit->Value, 1.0f);
  EXPECT_EQ(unit.LumaMode->Value, 2);
  EXPECT_EQ(unit.Mode->Value, 0);
  const T2DEnvelopeDots& grid = *unit.VolumeGrid->Lattice;
  ASSERT_EQ(grid.Cols, 1);
  ASSERT_EQ(grid.Rows, 1);
  EXPECT_EQ(grid.MinX, -2000);
  EXPECT_EQ(grid.MaxY, 2000);
  EXPECT_EQ(grid.Dots[0][0].X, 0);
  EXPECT_EQ(grid.Dots[0][0].Y, 0);
  EXPECT_EQ(grid.StartDots[0][0].X, 0);
  EXPECT_EQ(grid.StartDots[0][0].Y, 0);
  EXPECT_FALSE(unit.IsActive());
  unit.SetActive(true);
  EXPECT_TRUE(unit.IsActive());
}

TEST(Volume, BlackPassesInEveryMode) {
  for (int mode = 0; mode <= 3; ++mode)
    for (int luma = 0; luma <= 2; ++luma) {
      TVolumeAdjustments unit(nullptr, nullptr);
      unit.Mode->SetValue(mode);
      unit.LumaMode->SetValue(luma);
      unit.VolumeGrid->Lattice->Dots[0][0].X = 500;
      unit.VolumeGrid->Lattice->Dots[0][0].Z = 90;
      T3DLut in, out;
      MakeIdentity(in, 5);
      RunUnit(unit, in, out);
      EXPECT_EQ(out.R[0], 0.0f);
      EXPECT_EQ(out.G[0], 0.0f);
      EXPECT_EQ(out.B[0], 0.0f);
      EXPECT_EQ(out.ColorSpace, lcsProfileRGB);
    }
}

// Without a second column the second dot is the plane's centre (equal
// weights) at brightness 0.
TEST(Volume, SingleDotComparesWithAnEqualWeightDot) {
  for (int mode = 1; mode <= 3; ++mode) {
    TVolumeAdjustments single(nullptr, nullptr), two(nullptr, nullptr);
    for (TVolumeAdjustments* u : {&single, &two}) {
      u->Mode->SetValue(mode);
      u->VolumeGrid->Lattice->Dots[0][0].X = -600;
      u->VolumeGrid->Lattice->Dots[0][0].Y = 300;
      u->VolumeGrid->Lattice->Dots[0][0].Z = -70;
    }
    T2DEnvelopeDots& grid = *two.VolumeGrid->Lattice;
    grid.SetNumberOfDotsCol(2);
    grid.Dots[0][0].X = -600;
    grid.Dots[0][0].Y = 300;
    grid.Dots[0][0].Z = -70;
    grid.Dots[1][0].X = grid.Dots[1][0].Y = grid.Dots[1][0].Z = 0;
    T3DLut in, a, b;
    MakeIdentity(in, 9);
    RunUnit(single, in, a);
    RunUnit(two, in, b);
    EXPECT_LT(MaxNodeDiff(a, b), 1e-6) << mode;
    T3DLut none;
    single.Mode->SetValue(0);
    RunUnit(single, in, none);
    EXPECT_GT(MaxNodeDiff(a, none), 0.01) << mode;  // the second dot takes part
  }
}

// Brightness 0 at the centre dot measures the mean itself: "Add" and
// "Multiply" leave the node. (Through the working exponent the rounding of
// that mean grows near 0, so the default exponent gets a wider tolerance.)
TEST(Volume, ZeroBrightnessLeavesTheNodeInAddAndMultiply) {
  for (int luma : {0, 1})
    for (bool unitGamma : {true, false}) {
      TVolumeAdjustments unit(nullptr, nullptr);
      unit.LumaMode->SetValue(luma);
      unit.Lighten->SetValue(0.8f);
      unit.Darken->SetValue(0.2f);
      if (unitGamma) unit.Gamma->SetValue(kUnitGamma);
      T3DLut in, out;
      MakeIdentity(in, 9);
      RunUnit(unit, in, out);
      EXPECT_LT(MaxNodeDiff(out, in), unitGamma ? 1e-6 : 3e-3) << luma;
    }
}

// A drop beyond Limit is halved past it: with Limit 0.2 a drop of 0.6
// becomes (-0.6 + 0.2)/2 - 0.2 = -0.4.
TEST(Volume, LimitHalvesLargeDrops) {
  TVolumeAdjustments free(nullptr, nullptr), limited(nullptr, nullptr);
  for (TVolumeAdjustments* u : {&free, &limited}) {
    u->Gamma->SetValue(kUnitGamma);
    u->LumaMode->SetValue(0);
    u->VolumeGrid->Lattice->Dots[0][0].Z = -128;
  }
  limited.Limit->SetValue(0.2f);
  T3DLut in, a, b;
  MakeIdentity(in, 9);
  RunUnit(free, in, a);
  RunUnit(limited, in, b);
  int large = 0;
  for (int32_t i = 0; i < in.NodeCount; ++i) {
    const float* got[3] = {b.R.get(), b.G.get(), b.B.get()};
    const float* ref[3] = {a.R.get(), a.G.get(), a.B.get()};
    const float* g[3] = {in.R.get(), in.G.get(), in.B.get()};
    for (int c = 0; c < 3; ++c) {
      const float d = ref[c][i] - g[c][i];
      const float want = d < -0.2f ? g[c][i] + ((d + 0.2f) / 2 - 0.2f) : ref[c][i];
      large += d < -0.5f;
      EXPECT_NEAR(got[c][i], std::max(want, 0.0f), 1e-5) << i << " " << c;
    }
  }
  EXPECT_GT(large, 0);
  // The worked example on one grey node.
  TVolumeAdjustments grey(nullptr, nullptr);
  grey.Gamma->SetValue(kUnitGamma);
  grey.LumaMode->SetValue(0);
  grey.Limit->SetValue(0.2f);
  T3DLut one, result;
  MakeIdentity(one, 2);
  SetNode(one, 0, 0.8f, 0.8f, 0.8f);
  // 0.8^e = 0.2: the measure drops by 0.6.
  const double e = std::log(0.2) / std::log(0.8);
  grey.VolumeGrid->Lattice->Dots[0][0].Z = static_cast<int32_t>(std::lround(-100 * std::log2(e)));
  RunUnit(grey, one, result);
  const double measured = std::pow(0.8, std::pow(2.0, -grey.VolumeGrid->Lattice->Dots[0][0].Z / 100.0));
  const double drop = measured - 0.8;
  EXPECT_NEAR(drop, -0.6, 0.01);
  EXPECT_NEAR(result.R[0], 0.8 + (drop + 0.2) / 2 - 0.2, 1e-5);
}

TEST(Volume, ShowWeightPaintsShadowsAndHighlights) {
  for (int mode = 0; mode <= 3; ++mode) {
    TVolumeAdjustments unit(nullptr, nullptr);
    unit.Mode->SetValue(mode);
    unit.ShowWeight = 1;
    T3DLut in, out;
    MakeIdentity(in, 5);
    RunUnit(unit, in, out);
    const int32_t white = in.NodeCount - 1;
    if (mode == 1) {
      EXPECT_EQ(out.R[0], 0.0f);  // black: shadow
      EXPECT_EQ(out.B[0], 1.0f);
      EXPECT_NEAR(out.R[white], 1.0f, 1e-6);  // white: highlight
      EXPECT_NEAR(out.G[white], 1.0f, 1e-6);
      EXPECT_NEAR(out.B[white], 0.0f, 1e-6);
    } else {
      for (int32_t i = 0; i < out.NodeCount; ++i) {
        EXPECT_EQ(out.R[i], 0.0f);
        EXPECT_EQ(out.G[i], 0.0f);
        EXPECT_EQ(out.B[i], 1.0f);
      }
    }
  }
}

TEST(Volume, ClipToWhiteSpreadsOverflow) {
  TVolumeAdjustments plain(nullptr, nullptr), clipped(nullptr, nullptr);
  for (TVolumeAdjustments* u : {&plain, &clipped}) {
    u->LumaMode->SetValue(0);
    u->Lighten->SetValue(1.0f);
    u->VolumeGrid->Lattice->Dots[0][0].Z = 100;
  }
  clipped.ClipToWhite = 1;
  T3DLut in, a, b;
  MakeIdentity(in, 9);
  RunUnit(plain, in, a);
  RunUnit(clipped, in, b);
  int over = 0;
  for (int32_t i = 0; i < in.NodeCount; ++i) {
    float r = a.R[i], g = a.G[i], bl = a.B[i];
    over += std::max({r, g, bl}) > 1;
    SpreadOverflowRGB(r, g, bl);
    EXPECT_EQ(b.R[i], r);
    EXPECT_EQ(b.G[i], g);
    EXPECT_EQ(b.B[i], bl);
  }
  EXPECT_GT(over, 0);
}

TEST(Volume, InvalidModesAreToldAndLeaveTheConvertedInput) {
  struct Case {
    int mode, luma;
    const char* text;
  };
  for (const Case& c : {Case{4, 2, "Invalid Volume mode: 4"}, Case{0, 3, "Invalid Volume Luma mode: 3"}}) {
    ScopedRecordingSink boxes;
    TVolumeAdjustments unit(nullptr, nullptr);
    unit.Mode->SetValue(c.mode);
    unit.LumaMode->SetValue(c.luma);
    unit.VolumeGrid->Lattice->Dots[0][0].Z = 50;
    T3DLut in, out;
    MakeIdentity(in, 5);
    RunUnit(unit, in, out);
    ASSERT_EQ(boxes->Count(), 1u);
    EXPECT_EQ(boxes->Texts()[0], c.text);
    EXPECT_TRUE(SameNodes(out, in));
  }
}

TEST(Volume, InPlaceAndSplitAcrossWorkersGiveTheSameBits) {
  TVolumeAdjustments unit(nullptr, nullptr);
  unit.Enabled->SetValue(1);
  unit.Mode->SetValue(1);
  T2DEnvelopeDots& grid = *unit.VolumeGrid->Lattice;
  grid.SetNumberOfDotsCol(2);
  grid.Dots[0][0].X = 400;
  grid.Dots[0][0].Z = 60;
  grid.Dots[1][0].Y = -500;
  grid.Dots[1][0].Z = -40;
  ExpectSameBitsInPlaceAndAcrossWorkers([&unit](T3DLut& in, T3DLut& out) {
    const TColorModelPreferences prefs = DefaultPrefs();
    unit.Process(&in, &out, &prefs);
  });
}

}  // namespace
