#include "pipeline/units/LUTProcessing_ABGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "pipeline/ParamsTestSupport.h"
#include "pipeline/units/UnitTestSupport.h"
#include "support/LutNodeCompare.h"

using vantorel::test::MaxNodeDiff;
using vantorel::test::ModelIdentity;
using vantorel::test::NodeAt;
using vantorel::test::NodesLut;
using vantorel::test::TNode;

using vantorel::test::DefaultPrefs;

using vantorel::test::ShiftLattice;

namespace {

// The weight of the unit for lightness L and exponent e, written out.
double Weight(double L, double e) {
  const double pi = std::numbers::pi;
  return std::sin(-std::cos(pi * std::pow(std::max(L, 0.0) / 100, e)) * pi / 2) / 2 + 0.5;
}

TEST(ABGridAdjustments, ParametersInOrderWithDefaultsAndActivity) {
  TABGridAdjustments unit(nullptr, nullptr);
  EXPECT_EQ(unit.SectionName, "ABGrid");
  EXPECT_EQ(unit.ShortName, "A/B");
  EXPECT_EQ(unit.ProcessingKind, pkProcess);
  EXPECT_EQ(unit.ColorModel, lcsCustom);
  const char* names[] = {"Enabled",          "Highlights", "Shadows",  "HSThreshold", "AffectShadows",
                         "AffectHighlights", "Double",     "LumaMode", "Brightness"};
  ASSERT_EQ(unit.Count(), 9);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(unit.Items(i)->Name, names[i]);
  EXPECT_EQ(unit.Enabled->Value, 0);
  EXPECT_EQ(unit.AffectShadows->Value, 1);
  EXPECT_EQ(unit.AffectHighlights->Value, 1);
  EXPECT_EQ(unit.Double->Value, 0);
  EXPECT_EQ(unit.LumaMode->Value, 0);
  EXPECT_EQ(unit.HSThreshold->Value, 0.5f);
  EXPECT_EQ(unit.Brightness->Value, 0.5f);
  for (const TControlledParameterGrid* g : {unit.Highlights, unit.Shadows}) {
    EXPECT_EQ(g->Lattice->Cols, 9);
    EXPECT_EQ(g->Lattice->Rows, 9);
    EXPECT_EQ(g->Lattice->MinX, -1000);
    EXPECT_EQ(g->Lattice->MaxX, 1000);
    EXPECT_EQ(g->Lattice->MinY, -1000);
    EXPECT_EQ(g->Lattice->MaxY, 1000);
  }
  EXPECT_FALSE(unit.IsActive());
  unit.Brightness->SetValue(0.4f);
  EXPECT_TRUE(unit.IsActive());
  unit.Brightness->SetValue(0.5f);
  unit.SetActive(true);
  EXPECT_EQ(unit.Enabled->Value, 1);
  EXPECT_TRUE(unit.IsActive());
  unit.SetActive(false);
  EXPECT_FALSE(unit.IsActive());
}

// Inactive by default; called anyway, every node comes back, also when the
// input is the output.
TEST(ABGridAdjustments, DefaultsReturnTheInputAt17Levels) {
  const TColorModelPreferences prefs = DefaultPrefs();
  TABGridAdjustments unit(nullptr, nullptr);
  unit.UseBrightness = 1;
  T3DLut in, out;
  ModelIdentity(in, 17, prefs);
  ASSERT_TRUE(out.SetSize(17));
  unit.Process(&in, &out, &prefs);
  EXPECT_EQ(out.ColorSpace, lcsCustom);
  EXPECT_LT(MaxNodeDiff(out, in), 1e-4);
  T3DLut same;
  ModelIdentity(same, 17, prefs);
  unit.Process(&same, &same, &prefs);
  EXPECT_LT(MaxNodeDiff(same, in), 1e-4);
}

// Preview 14 shows the weight h as (h, 0.5, 1 - h) in profile RGB.
TEST(ABGridAdjustments, Preview14ShowsTheShadowsHighlightsWeight) {
  const TColorModelPreferences prefs = DefaultPrefs();
  struct TCase {
    float Threshold;
    float L;
    double H;
  };
  // e = 4^(2v - 1): the weight is 0.5 where (L/100)^e is 0.5.
  const TCase cases[] = {{0.5f, 0, 0.0},
                         {0.5f, 50, 0.5},
                         {0.5f, 100, 1.0},
                         {0.5f, 25, Weight(25, 1)},
                         {1.0f, 100 * std::pow(0.5f, 0.25f), 0.5},
                         {0.0f, 100 * std::pow(0.5f, 4.0f), 0.5},
                         {0.5f, -20, 0.0}};
  for (const TCase& c : cases) {
    TABGridAdjustments unit(nullptr, nullptr);
    unit.HSThreshold->SetValue(c.Threshold);
    unit.PreviewStep = 14;
    T3DLut lut;
    NodesLut(lut, {{c.L, 30, -20}}, lcsCustom);
    unit.Process(&lut, &lut, &prefs);
    EXPECT_EQ(lut.ColorSpace, lcsProfileRGB);
    EXPECT_NEAR(lut.R[0], c.H, 1e-5) << c.Threshold << " " << c.L;
    EXPECT_EQ(lut.G[0], 0.5f);
    EXPECT_NEAR(lut.B[0], 1 - c.H, 1e-5);
  }
}

// Brightness alone (grid off) changes lightness by the luma mode, with
// offset 1 - 2v; chroma stays; a log-decoded input ignores it.
TEST(ABGridAdjustments, BrightnessAloneChangesLightnessByLumaMode) {
  const TColorModelPreferences prefs = DefaultPrefs();
  struct TCase {
    int32_t Mode;
    float Brightness;  // 0.25: d = -0.5; 0.75: d = +0.5
    float L;
    double Expected;
  };
  const TCase cases[] = {
      // Gamma: the cubic bend keeps 0 and 100.
      {0, 0.25f, 50, 31.25},
      {0, 0.25f, 0, 0},
      {0, 0.25f, 100, 100},
      {0, 0.75f, 50, 68.75},
      // Multiply: L * 2^(d / 1.5), within 0..100.
      {1, 0.25f, 60, 60 * std::pow(2.0, -1.0 / 3)},
      {1, 0.75f, 90, 100},
      // Add: L + 20 d, not below 0.
      {2, 0.25f, 60, 50},
      {2, 0.25f, 5, 0},
      {2, 0.75f, 60, 70},
      // Compress: beyond the limit, half-way to it.
      {3, 0.25f, 75, 62.5},
      {3, 0.25f, 25, 25},
      {3, 0.75f, 20, 35},
      {3, 0.75f, 80, 80},
      // An unknown mode leaves lightness alone.
      {7, 0.25f, 40, 40},
  };
  for (const TCase& c : cases) {
    TABGridAdjustments unit(nullptr, nullptr);
    unit.LumaMode->SetValue(c.Mode);
    unit.Brightness->SetValue(c.Brightness);
    unit.UseBrightness = 1;
    ASSERT_TRUE(unit.IsActive());
    T3DLut lut;
    NodesLut(lut, {{c.L, 12.5f, -40}}, lcsCustom);
    unit.Process(&lut, &lut, &prefs);
    EXPECT_NEAR(lut.R[0], c.Expected, 1e-4) << "mode " << c.Mode << " L " << c.L;
    EXPECT_EQ(lut.G[0], 12.5f);
    EXPECT_EQ(lut.B[0], -40.0f);

    unit.UseBrightness = 0;
    NodesLut(lut, {{c.L, 12.5f, -40}}, lcsCustom);
    unit.Process(&lut, &lut, &prefs);
    EXPECT_NEAR(lut.R[0], c.L, 1e-5);
  }
}

// A grid moved by +10 in a acts with weight p: 1 - h with only
// AffectShadows, h with only AffectHighlights, 1 with both, 0 when off.
TEST(ABGridAdjustments, AffectSwitchesWeighTheGridByLightness) {
  const TColorModelPreferences prefs = DefaultPrefs();
  struct TCase {
    int Shadows, Highlights;
    bool On;
  };
  const TCase cases[] = {{1, 0, true}, {0, 1, true}, {1, 1, true}, {0, 0, true}, {1, 1, false}};
  for (const TCase& c : cases) {
    TABGridAdjustments unit(nullptr, nullptr);
    ShiftLattice(*unit.Highlights->Lattice, 100, 0, 0);
    unit.AffectShadows->SetValue(c.Shadows);
    unit.AffectHighlights->SetValue(c.Highlights);
    unit.Enabled->SetValue(c.On ? 1 : 0);
    for (float L : {0.0f, 30.0f, 50.0f, 100.0f}) {
      T3DLut lut;
      NodesLut(lut, {{L, 20, 5}}, lcsCustom);
      unit.Process(&lut, &lut, &prefs);
      const double h = Weight(L, 1);
      double p = 0;
      if (c.On && c.Shadows && c.Highlights)
        p = 1;
      else if (c.On && c.Shadows)
        p = 1 - h;
      else if (c.On && c.Highlights)
        p = h;
      EXPECT_NEAR(lut.G[0], 20 + 10 * p, 1e-4) << c.Shadows << c.Highlights << c.On << " L " << L;
      EXPECT_NEAR(lut.B[0], 5, 1e-4);
      EXPECT_NEAR(lut.R[0], L, 1e-4);
    }
  }
}

// "Double" blends the two lattices by h: untouched, every node maps to
// itself; moved apart, highlights take the Highlights lattice and shadows
// the Shadows lattice.
TEST(ABGridAdjustments, DoubleBlendsTheTwoLatticesByTheWeight) {
  const TColorModelPreferences prefs = DefaultPrefs();
  TABGridAdjustments unit(nullptr, nullptr);
  unit.Enabled->SetValue(1);
  unit.Double->SetValue(1);
  T3DLut in, out;
  ModelIdentity(in, 17, prefs);
  // The lattices reach chroma 100 along each axis; the identity stays inside.
  for (int32_t i = 0; i < in.NodeCount; ++i) {
    ASSERT_LE(std::fabs(in.G[i]), 100.0f);
    ASSERT_LE(std::fabs(in.B[i]), 100.0f);
  }
  ASSERT_TRUE(out.SetSize(17));
  unit.Process(&in, &out, &prefs);
  EXPECT_LT(MaxNodeDiff(out, in), 1e-4);

  ShiftLattice(*unit.Highlights->Lattice, 100, 0, 0);
  ShiftLattice(*unit.Shadows->Lattice, 0, -100, 0);
  for (float L : {0.0f, 25.0f, 50.0f, 90.0f}) {
    T3DLut lut;
    NodesLut(lut, {{L, 0, 0}}, lcsCustom);
    unit.Process(&lut, &lut, &prefs);
    const double h = Weight(L, 1);
    EXPECT_NEAR(lut.G[0], 10 * h, 1e-4) << L;
    EXPECT_NEAR(lut.B[0], -10 * (1 - h), 1e-4) << L;
  }
  // With one side switched off, that side's lattice stands still.
  unit.AffectShadows->SetValue(0);
  T3DLut lut;
  NodesLut(lut, {{25, 0, 0}}, lcsCustom);
  unit.Process(&lut, &lut, &prefs);
  EXPECT_NEAR(lut.G[0], 10 * Weight(25, 1), 1e-4);
  EXPECT_NEAR(lut.B[0], 0, 1e-4);
}

// The interpolated dot brightness z gives d = z / 127 (minus the offset).
TEST(ABGridAdjustments, DotBrightnessDrivesTheLumaMode) {
  const TColorModelPreferences prefs = DefaultPrefs();
  TABGridAdjustments unit(nullptr, nullptr);
  unit.Enabled->SetValue(1);
  unit.LumaMode->SetValue(2);
  ShiftLattice(*unit.Highlights->Lattice, 0, 0, 127);
  T3DLut lut;
  NodesLut(lut, {{40, 10, 10}, {100, 0, 0}}, lcsCustom);
  unit.Process(&lut, &lut, &prefs);
  EXPECT_NEAR(lut.R[0], 60, 1e-4);
  EXPECT_NEAR(lut.R[1], 120, 1e-4);  // "Add" has no upper limit
  unit.Brightness->SetValue(0.75f);  // offset -0.5 adds 0.5 to d
  unit.UseBrightness = 1;
  NodesLut(lut, {{40, 10, 10}}, lcsCustom);
  unit.Process(&lut, &lut, &prefs);
  EXPECT_NEAR(lut.R[0], 70, 1e-4);
}

// Preview 5 shows the edited dot's influence and preview 2 the selection's
// as lightness, even with the grid off; chroma still moves through the grid.
TEST(ABGridAdjustments, Previews2And5ShowInfluenceAsLightness) {
  const TColorModelPreferences prefs = DefaultPrefs();
  TABGridAdjustments unit(nullptr, nullptr);
  T2DEnvelopeDots& high = *unit.Highlights->Lattice;
  high.EditCol = 4;  // the dot at the origin; one cell is 25 chroma units wide
  high.EditRow = 4;
  high.Dots[4][4].Selected = 1;
  unit.PreviewLattice = &high;
  for (uint8_t step : {uint8_t(5), uint8_t(2)}) {
    unit.PreviewStep = step;
    T3DLut lut;
    NodesLut(lut, {{30, 0, 0}, {30, 12.5f, 0}, {80, 25, 0}, {80, -6.25f, 0}}, lcsCustom);
    unit.Process(&lut, &lut, &prefs);
    EXPECT_NEAR(lut.R[0], 100, 1e-4) << int(step);
    EXPECT_NEAR(lut.R[1], 50, 1e-4) << int(step);
    EXPECT_NEAR(lut.R[2], 0, 1e-4) << int(step);
    EXPECT_NEAR(lut.R[3], 75, 1e-4) << int(step);
    EXPECT_NEAR(lut.G[1], 12.5, 1e-4);
  }
  // Without an edited dot the influence is nowhere.
  high.EditCol = -1;
  unit.PreviewStep = 5;
  T3DLut lut;
  NodesLut(lut, {{30, 0, 0}}, lcsCustom);
  unit.Process(&lut, &lut, &prefs);
  EXPECT_NEAR(lut.R[0], 0, 1e-6);
  // In "Double" mode the two lattices' influences blend by h.
  unit.Double->SetValue(1);
  unit.PreviewStep = 2;
  NodesLut(lut, {{50, 0, 0}}, lcsCustom);
  unit.Process(&lut, &lut, &prefs);
  EXPECT_NEAR(lut.R[0], 50, 1e-4);  // h = 0.5, Shadows has no selection
}

TEST(ABGridAdjustments, TransformColorGoesThroughTheHighlightsLatticeOnly) {
  TABGridAdjustments unit(nullptr, nullptr);
  unit.Brightness->SetValue(0.1f);
  unit.UseBrightness = 1;
  unit.LumaMode->SetValue(2);
  ShiftLattice(*unit.Shadows->Lattice, 300, 300, 100);
  const THSLPixel128 colours[] = {{0.1f, 0.3f, 0.5f, 7}, {0.6f, 0.9f, 0.2f, 0}, {0.35f, 0.05f, 0.95f, 0}};
  for (const THSLPixel128& c : colours) {
    THSLPixel128 r{0, 0, 0, 42};
    unit.TransformColor(c, r);
    EXPECT_NEAR(r.H, c.H, 1e-4);
    EXPECT_NEAR(r.S, c.S, 1e-4);
    EXPECT_NEAR(r.L, c.L, 1e-4);
    EXPECT_EQ(r.Extra, 42);
  }
  // Moved by +10 in a: the Lab point follows, lightness does not.
  ShiftLattice(*unit.Highlights->Lattice, 100, 0, 127);
  THSLPixel128 r;
  unit.TransformColor(colours[0], r);
  TPolarLab before, after;
  HSLPixelToLab(colours[0], before);
  HSLPixelToLab(r, after);
  EXPECT_NEAR(after.a, before.a + 10, 1e-3);
  EXPECT_NEAR(after.b, before.b, 1e-3);
  EXPECT_NEAR(r.L, colours[0].L, 1e-6);
}

}  // namespace
