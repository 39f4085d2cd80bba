#include "pipeline/units/LUTProcessing_2DCurves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "lut/LUTColorOperations.h"
#include "pipeline/units/UnitTestSupport.h"
#include "support/LutNodeCompare.h"

using namespace vantorel::test;

namespace {

void RunUnit(T2DCurvesAdjustments& unit, T3DLut& in, T3DLut& out, T3DLut* stage1 = nullptr, T3DLut* stage2 = nullptr) {
  ASSERT_TRUE(out.SetSize(in.NumLevels));
  const TColorModelPreferences prefs = DefaultPrefs();
  unit.Process2i(&in, stage1, stage2, &out, &prefs);
}

void UseAll(T2DCurvesAdjustments& unit) {
  unit.Enabled->SetValue(1);
  unit.RBEnabled->SetValue(1);
  unit.RGEnabled->SetValue(1);
  unit.GBEnabled->SetValue(1);
}

// Moves an inner dot of each lattice and gives it some brightness.
void Edit(T2DCurvesAdjustments& unit) {
  int k = 0;
  for (TControlledParameterGrid* p : {unit.RB, unit.RG, unit.GB}) {
    TDotPoint& d = p->Lattice->Dots[3][3];
    d.X += 60 - 40 * k;
    d.Y -= 30;
    d.Z = 70 - 50 * k;
    d.Pinned = 1;
    p->Lattice->InterpolateUntouchedDots();
    ++k;
  }
}

TEST(Curves2D, SectionParametersAndActivity) {
  T2DCurvesAdjustments unit(nullptr, nullptr);
  EXPECT_EQ(unit.SectionName, "2DCurves");
  EXPECT_EQ(unit.ShortName, "2D");
  EXPECT_EQ(unit.ProcessingKind, pkProcess2i);
  EXPECT_EQ(unit.ColorModel, lcsProfileRGB);
  const char* order[] = {"Enabled", "Blend", "RBEnabled", "RGEnabled", "GBEnabled", "Proportional", "RB", "RG", "GB"};
  ASSERT_EQ(unit.Count(), 9);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(unit.Items(i)->Name, order[i]);
  for (TControlledParameterGrid* p : {unit.RB, unit.RG, unit.GB}) {
    EXPECT_EQ(p->Lattice->Cols, 7);
    EXPECT_EQ(p->Lattice->Rows, 7);
    EXPECT_EQ(p->Lattice->MinX, 0);
    EXPECT_EQ(p->Lattice->MaxY, 1000);
  }
  EXPECT_EQ(unit.Blend->Value, 0.5f);
  EXPECT_FALSE(unit.IsActive());
  unit.Enabled->SetValue(1);
  EXPECT_FALSE(unit.IsActive());  // no pair
  unit.GBEnabled->SetValue(1);
  EXPECT_TRUE(unit.IsActive());
}

TEST(Curves2D, NoPairGivesTheConvertedInputClamped) {
  T2DCurvesAdjustments unit(nullptr, nullptr);
  unit.Enabled->SetValue(1);
  Edit(unit);
  T3DLut in, out;
  MakeEdgeLut(in, 5);
  RunUnit(unit, in, out);
  for (int32_t i = 0; i < in.NodeCount; ++i) {
    EXPECT_EQ(out.R[i], std::clamp(in.R[i], 0.0f, 1.0f)) << i;
    EXPECT_EQ(out.G[i], std::clamp(in.G[i], 0.0f, 1.0f)) << i;
    EXPECT_EQ(out.B[i], std::clamp(in.B[i], 0.0f, 1.0f)) << i;
  }
  EXPECT_EQ(out.ColorSpace, lcsProfileRGB);
}

// Up to the rounding of the dots' integer positions (each lattice is laid
// out, then resampled, on whole plane units of 1/1000), which three stages
// add up to about 1e-3.
TEST(Curves2D, UntouchedLatticesLeaveEveryNode) {
  for (int proportional : {0, 1}) {
    T2DCurvesAdjustments unit(nullptr, nullptr);
    UseAll(unit);
    unit.Proportional->SetValue(proportional);
    T3DLut in, out;
    MakeIdentity(in, 9);
    RunUnit(unit, in, out);
    EXPECT_LT(MaxNodeDiff(out, in), 2e-3) << proportional;
  }
}

// Blend 0 gives the converted input, 0.25 half of the full change.
TEST(Curves2D, BlendSharesTheChange) {
  T3DLut in, full, none, half;
  MakeIdentity(in, 9);
  for (float blend : {0.5f, 0.0f, 0.25f}) {
    T2DCurvesAdjustments unit(nullptr, nullptr);
    UseAll(unit);
    Edit(unit);
    unit.Blend->SetValue(blend);
    RunUnit(unit, in, blend == 0.5f ? full : blend == 0.0f ? none : half);
  }
  EXPECT_GT(MaxNodeDiff(full, in), 0.02);
  EXPECT_TRUE(SameNodes(none, in));
  for (int32_t i = 0; i < in.NodeCount; ++i) {
    EXPECT_NEAR(half.R[i] - in.R[i], (full.R[i] - in.R[i]) / 2, 1e-6) << i;
    EXPECT_NEAR(half.G[i] - in.G[i], (full.G[i] - in.G[i]) / 2, 1e-6) << i;
  }
}

// Brightness 128 everywhere maps the third channel t to 2 t - t^2 / 1000.
TEST(Curves2D, FullBrightnessCurvesTheThirdChannel) {
  T2DCurvesAdjustments unit(nullptr, nullptr);
  unit.Enabled->SetValue(1);
  unit.RBEnabled->SetValue(1);  // third channel green
  T2DEnvelopeDots& rb = *unit.RB->Lattice;
  for (auto& column : rb.Dots)
    for (TDotPoint& d : column) d.Z = 128;
  T3DLut in, out;
  MakeIdentity(in, 3);  // green 0, 0.5, 1
  RunUnit(unit, in, out);
  const float want[3] = {0.0f, 0.75f, 1.0f};
  for (int32_t i = 0; i < in.NodeCount; ++i) {
    const int g = static_cast<int>(std::lround(in.G[i] * 2));
    EXPECT_NEAR(out.G[i], want[g], 1e-5) << i;
    EXPECT_NEAR(out.R[i], in.R[i], 1e-5) << i;
    EXPECT_NEAR(out.B[i], in.B[i], 1e-5) << i;
  }
}

// Preview step 12 with the GB editor active shows the edited GB dot's
// influence, each channel c as w (2 c + 1) / 1000; another lattice or no
// lattice shows the result.
TEST(Curves2D, PreviewShowsTheEditedDotsInfluence) {
  T2DCurvesAdjustments unit(nullptr, nullptr);
  unit.Enabled->SetValue(1);
  unit.GBEnabled->SetValue(1);
  T2DEnvelopeDots& gb = *unit.GB->Lattice;
  gb.EditCol = 2;
  gb.EditRow = 4;
  T3DLut in, result, preview;
  MakeIdentity(in, 9);
  RunUnit(unit, in, result);
  unit.PreviewStep = 12;
  unit.PreviewLattice = &gb;
  RunUnit(unit, in, preview);
  int lit = 0;
  for (int32_t i = 0; i < in.NodeCount; ++i) {
    float x = in.B[i] * 1000, y = in.G[i] * 1000, z = 0, w = 0;
    gb.InterpolationDotWeight(x, y, z, w, 2, 4);
    lit += w > 0.1f;
    EXPECT_NEAR(preview.R[i], std::clamp(w * (2 * in.R[i] * 1000 + 1) / 1000, 0.0f, 1.0f), 1e-5) << i;
    EXPECT_NEAR(preview.G[i], std::clamp(w * (2 * in.G[i] * 1000 + 1) / 1000, 0.0f, 1.0f), 1e-5) << i;
  }
  EXPECT_GT(lit, 0);
  unit.PreviewLattice = unit.RB->Lattice.get();
  RunUnit(unit, in, preview);
  EXPECT_TRUE(SameNodes(preview, result));
  unit.PreviewLattice = nullptr;
  RunUnit(unit, in, preview);
  EXPECT_TRUE(SameNodes(preview, result));
  EXPECT_EQ(unit.PreviewStep, 0);
}

// Stage 1 holds the node after the RB stage, stage 2 after the RG stage:
// what a unit with only those pairs gives. In may be stage 1.
TEST(Curves2D, StageOutputsHoldTheNodesBetweenStages) {
  T2DCurvesAdjustments all(nullptr, nullptr), rbOnly(nullptr, nullptr), rbRg(nullptr, nullptr);
  for (T2DCurvesAdjustments* u : {&all, &rbOnly, &rbRg}) {
    UseAll(*u);
    Edit(*u);
  }
  rbOnly.RGEnabled->SetValue(0);
  rbOnly.GBEnabled->SetValue(0);
  rbRg.GBEnabled->SetValue(0);
  T3DLut in, out, stage1, stage2, want1, want2;
  MakeIdentity(in, 9);
  in.ColorSpace = lcsProfileRGB;
  ASSERT_TRUE(stage1.SetSize(9));
  ASSERT_TRUE(stage2.SetSize(9));
  stage1.ColorSpace = stage2.ColorSpace = lcsLinearRGB;
  RunUnit(all, in, out, &stage1, &stage2);
  RunUnit(rbOnly, in, want1);
  RunUnit(rbRg, in, want2);
  EXPECT_GT(MaxNodeDiff(want1, in), 0.01);
  EXPECT_GT(MaxNodeDiff(want2, want1), 0.01);
  EXPECT_LT(MaxNodeDiff(stage1, want1), 1e-6);
  EXPECT_LT(MaxNodeDiff(stage2, want2), 1e-6);
  EXPECT_EQ(stage1.ColorSpace, lcsProfileRGB);
  EXPECT_EQ(stage2.ColorSpace, lcsProfileRGB);

  T3DLut shared, out2;
  shared.CopyFrom(&in);
  RunUnit(all, shared, out2, &shared, nullptr);
  EXPECT_TRUE(SameNodes(out2, out));
  EXPECT_LT(MaxNodeDiff(shared, want1), 1e-6);
}

// The proportional rule measures the node's saturation against its mean;
// a black node has none and must not turn into NaN.
TEST(Curves2D, ProportionalRuleOnBlackAndColouredNodes) {
  T2DCurvesAdjustments unit(nullptr, nullptr);
  UseAll(unit);
  Edit(unit);
  unit.Proportional->SetValue(1);
  for (auto& column : unit.RB->Lattice->Dots)
    for (TDotPoint& d : column) d.X = std::min(d.X + 150, 1000);
  T3DLut in, out, plain;
  MakeEdgeLut(in, 9);
  RunUnit(unit, in, out);
  EXPECT_TRUE(AllFinite(out));
  EXPECT_EQ(out.R[0], 0.0f);
  EXPECT_EQ(out.G[0], 0.0f);
  unit.Proportional->SetValue(0);
  RunUnit(unit, in, plain);
  EXPECT_GT(MaxNodeDiff(out, plain), 0.005);
}

// The resampled lattices are kept between calls; an edit in between must
// still show in the next result.
TEST(Curves2D, AnEditBetweenCallsShows) {
  T2DCurvesAdjustments kept(nullptr, nullptr), fresh(nullptr, nullptr);
  for (T2DCurvesAdjustments* u : {&kept, &fresh}) {
    UseAll(*u);
    Edit(*u);
  }
  T3DLut in, first, again, want;
  MakeIdentity(in, 9);
  RunUnit(kept, in, first);
  RunUnit(kept, in, again);
  EXPECT_TRUE(SameNodes(first, again));
  for (T2DCurvesAdjustments* u : {&kept, &fresh}) {
    u->RG->Lattice->Dots[4][2].Z = -100;
    u->GB->Lattice->Dots[1][5].Y += 50;
  }
  RunUnit(kept, in, again);
  RunUnit(fresh, in, want);
  EXPECT_GT(MaxNodeDiff(again, first), 0.01);
  EXPECT_TRUE(SameNodes(again, want));
}

TEST(Curves2D, InPlaceAndSplitAcrossWorkersGiveTheSameBits) {
  T2DCurvesAdjustments unit(nullptr, nullptr);
  UseAll(unit);
  Edit(unit);
  unit.Proportional->SetValue(1);
  unit.Blend->SetValue(0.4f);
  ExpectSameBitsInPlaceAndAcrossWorkers([&unit](T3DLut& in, T3DLut& out) {
    const TColorModelPreferences prefs = DefaultPrefs();
    unit.Process2i(&in, nullptr, nullptr, &out, &prefs);
  });
}

}  // namespace
