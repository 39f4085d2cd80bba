#include "pipeline/units/LUTProcessing_CLGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "pipeline/units/UnitTestSupport.h"
#include "support/LutNodeCompare.h"

using vantorel::test::MaxNodeDiff;
using vantorel::test::ModelIdentity;
using vantorel::test::NodesLut;

using vantorel::test::DefaultPrefs;

using vantorel::test::ShiftLattice;

namespace {

TEST(CLGridAdjustments, ParametersInOrderWithDefaultsAndActivity) {
  TCLGridAdjustments unit(nullptr, nullptr);
  EXPECT_EQ(unit.SectionName, "CLGrid");
  EXPECT_EQ(unit.ShortName, "C/L");
  EXPECT_EQ(unit.ColorModel, lcsCustom);
  ASSERT_EQ(unit.Count(), 4);
  const char* names[] = {"Enabled", "AL", "BL", "GridRotation"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(unit.Items(i)->Name, names[i]);
  for (const TControlledParameterGrid* g : {unit.AL, unit.BL}) {
    EXPECT_EQ(g->Lattice->Cols, 9);
    EXPECT_EQ(g->Lattice->Rows, 9);
    EXPECT_EQ(g->Lattice->MinX, -1000);
    EXPECT_EQ(g->Lattice->MaxX, 1000);
    EXPECT_EQ(g->Lattice->MinY, 0);
    EXPECT_EQ(g->Lattice->MaxY, 1000);
  }
  EXPECT_EQ(unit.GridRotation->Value, 0.5f);
  EXPECT_EQ(unit.AxisScale, 1.0f);
  EXPECT_FALSE(unit.IsActive());
  unit.SetActive(true);
  EXPECT_EQ(unit.Enabled->Value, 1);
  EXPECT_TRUE(unit.IsActive());
}

// When the unit works: the copied switch on outside the A/B previews, or
// one of its own previews.
TEST(CLGridAdjustments, WorksInComputationByCopiedSwitchAndPreviewStep) {
  TCLGridAdjustments unit(nullptr, nullptr);
  for (int step = 0; step <= 15; ++step) {
    unit.PreviewStep = static_cast<uint8_t>(step);
    const bool own = step == 3 || step == 4 || step == 6 || step == 7;
    unit.EnabledCopy = 0;
    EXPECT_EQ(unit.WorksInComputation(), own) << step;
    unit.EnabledCopy = 1;
    EXPECT_EQ(unit.WorksInComputation(), own || (step != 2 && step != 5)) << step;
  }
  unit.Enabled->SetValue(1);  // the stored switch alone does not count
  unit.EnabledCopy = 0;
  unit.PreviewStep = 0;
  EXPECT_FALSE(unit.WorksInComputation());
}

// Called with the defaults the unit copies; switched on with untouched
// lattices it changes nothing but lightness outside 0..100.
TEST(CLGridAdjustments, UntouchedLatticesOnlyClampLightness) {
  const TColorModelPreferences prefs = DefaultPrefs();
  TCLGridAdjustments unit(nullptr, nullptr);
  T3DLut in, out;
  ModelIdentity(in, 17, prefs);
  ASSERT_TRUE(out.SetSize(17));
  unit.Process(&in, &out, &prefs);
  EXPECT_EQ(MaxNodeDiff(out, in), 0.0);

  unit.EnabledCopy = 1;
  T3DLut same;
  ModelIdentity(same, 17, prefs);
  unit.Process(&in, &out, &prefs);
  unit.Process(&same, &same, &prefs);
  EXPECT_EQ(out.ColorSpace, lcsCustom);
  T3DLut original;
  ModelIdentity(original, 17, prefs);
  for (const T3DLut* result : {&out, &same})
    for (int32_t i = 0; i < original.NodeCount; ++i) {
      // Lightness 100 lies on the lattices' top edge, which the mapping
      // reads a hair inside its last cell (0.00125 of a lightness unit from
      // each lattice).
      const double tolerance = original.R[i] >= 100 ? 3e-4 : 1e-4;
      ASSERT_NEAR(result->R[i], original.R[i], tolerance) << i;
      ASSERT_NEAR(result->G[i], original.G[i], 1e-4) << i;
      ASSERT_NEAR(result->B[i], original.B[i], 1e-4) << i;
    }

  // Lightness above 100 is cut there. Below 0 both lattices read their
  // bottom edge, and each lifts the node by its distance from 0: -5 comes
  // out as 5, not as 0.
  T3DLut lut;
  NodesLut(lut, {{120, 10, -10}, {-5, 3, 4}, {55, -30, 20}}, lcsCustom);
  unit.Process(&lut, &lut, &prefs);
  EXPECT_NEAR(lut.R[0], 100, 3e-4);
  EXPECT_NEAR(lut.R[1], 5, 1e-4);
  EXPECT_NEAR(lut.R[2], 55, 1e-4);
  EXPECT_NEAR(lut.G[0], 10, 1e-4);
  EXPECT_NEAR(lut.B[1], 4, 1e-4);
}

// A dot brightness pushes chroma along the other lattice's axis: AL's along
// the second axis, BL's along the first; GridRotation turns the axes by
// (v - 0.5) pi, 0.5 leaving them on a and b.
TEST(CLGridAdjustments, DotBrightnessMovesChromaAlongTheOtherAxis) {
  const TColorModelPreferences prefs = DefaultPrefs();
  struct TCase {
    float Rotation;
    bool InAL;
    double DA, DB;
  };
  // Brightness 128 gives 128 * 5 / 1.28 = 500 lattice units, 50 in chroma.
  const TCase cases[] = {{0.5f, true, 0, 50},
                         {0.5f, false, 50, 0},
                         {1.0f, true, 50, 0},
                         {1.0f, false, 0, -50},
                         {0.75f, true, 50 * std::sin(std::numbers::pi / 4), 50 * std::cos(std::numbers::pi / 4)}};
  for (const TCase& c : cases) {
    TCLGridAdjustments unit(nullptr, nullptr);
    unit.EnabledCopy = 1;
    unit.GridRotation->SetValue(c.Rotation);
    ShiftLattice(*(c.InAL ? unit.AL : unit.BL)->Lattice, 0, 0, 128);
    T3DLut lut;
    NodesLut(lut, {{50, 10, -20}}, lcsCustom);
    unit.Process(&lut, &lut, &prefs);
    EXPECT_NEAR(lut.R[0], 50, 1e-4) << c.Rotation << c.InAL;
    EXPECT_NEAR(lut.G[0], 10 + c.DA, 1e-3) << c.Rotation << c.InAL;
    EXPECT_NEAR(lut.B[0], -20 + c.DB, 1e-3) << c.Rotation << c.InAL;
  }
}

// Dot positions: X moves chroma along the lattice's own axis (divided by
// AxisScale, which also scales the lookup), Y moves lightness, and both
// lattices' lightness moves add up.
TEST(CLGridAdjustments, DotPositionsMoveChromaAndLightness) {
  const TColorModelPreferences prefs = DefaultPrefs();
  TCLGridAdjustments unit(nullptr, nullptr);
  unit.EnabledCopy = 1;
  ShiftLattice(*unit.AL->Lattice, 100, 50, 0);
  T3DLut lut;
  NodesLut(lut, {{40, 10, -20}}, lcsCustom);
  unit.Process(&lut, &lut, &prefs);
  EXPECT_NEAR(lut.R[0], 45, 1e-4);
  EXPECT_NEAR(lut.G[0], 20, 1e-4);
  EXPECT_NEAR(lut.B[0], -20, 1e-4);

  ShiftLattice(*unit.BL->Lattice, -200, 30, 0);
  unit.AxisScale = 0.5f;
  NodesLut(lut, {{40, 10, -20}}, lcsCustom);
  unit.Process(&lut, &lut, &prefs);
  EXPECT_NEAR(lut.R[0], 48, 1e-4);
  EXPECT_NEAR(lut.G[0], 30, 1e-4);
  EXPECT_NEAR(lut.B[0], -60, 1e-4);
}

// Previews 3 and 4 show the selection's influence, 6 and 7 the edited
// dot's, as lightness, chroma kept, whether the grid is on or not.
TEST(CLGridAdjustments, PreviewsShowInfluenceAsLightnessWithTheGridOff) {
  const TColorModelPreferences prefs = DefaultPrefs();
  TCLGridAdjustments unit(nullptr, nullptr);
  ShiftLattice(*unit.AL->Lattice, 100, 0, 50);  // ignored by the previews
  T2DEnvelopeDots& al = *unit.AL->Lattice;
  T2DEnvelopeDots& bl = *unit.BL->Lattice;
  // Cells are 250 units wide in chroma and 125 in lightness (x10).
  al.Dots[4][4].Selected = 1;  // chroma 0, lightness 50
  bl.Dots[5][4].Selected = 1;  // second axis 25, lightness 50
  for (uint8_t step : {uint8_t(3), uint8_t(4)}) {
    unit.PreviewStep = step;
    T3DLut lut;
    NodesLut(lut, {{50, 0, 0}, {50, 0, 25}, {56.25f, 12.5f, 12.5f}}, lcsCustom);
    unit.Process(&lut, &lut, &prefs);
    if (step == 3) {
      EXPECT_NEAR(lut.R[0], 100, 1e-4);
      EXPECT_NEAR(lut.R[1], 100, 1e-4);  // b is not AL's axis
      EXPECT_NEAR(lut.R[2], 50, 1e-4);
    } else {
      EXPECT_NEAR(lut.R[0], 0, 1e-4);
      EXPECT_NEAR(lut.R[1], 100, 1e-4);
      EXPECT_NEAR(lut.R[2], 0, 1e-4);
    }
    EXPECT_EQ(lut.G[2], 12.5f);
    EXPECT_EQ(lut.B[2], 12.5f);
  }
  bl.EditCol = 4;
  bl.EditRow = 4;  // the dot at chroma 0, lightness 50
  unit.PreviewLattice = &bl;
  for (uint8_t step : {uint8_t(6), uint8_t(7)}) {
    unit.PreviewStep = step;
    T3DLut lut;
    NodesLut(lut, {{50, 0, 0}, {43.75f, 0, 0}, {50, 0, 12.5f}}, lcsCustom);
    unit.Process(&lut, &lut, &prefs);
    // The edited dot's column and row, read in either lattice.
    EXPECT_NEAR(lut.R[0], 100, 1e-4);
    EXPECT_NEAR(lut.R[1], 50, 1e-4);
    EXPECT_NEAR(lut.R[2], step == 6 ? 100 : 50, 1e-4);
    EXPECT_EQ(lut.B[2], 12.5f);
  }
}

}  // namespace
