/*
 * Pins down, with worked numbers, the arithmetic behind a grid of movable colour dots: lattice
 * shapes, hue and saturation of a dot, drags, selections, white balance, the gradient strip and
 * the panel layout. Dot coordinates and saturation are in tenths, so 1000 reads as 100.0, and a
 * hue in tenths of a degree is the angle from +X less 45 degrees, wrapped to a full turn. Most
 * expectations rest on these two conventions, so a change to either shows up in several tests at
 * once. The tests share no state and can run in any order.
 */
#include "app/pages/ABGridLogic.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

#include "base/Images.h"
#include "pipeline/Envelope2DDots.h"

namespace {

TEST(ABGridLogic, ShapeOfEachSizeAndForm) {
  struct TCase {
    int32_t Size;
    bool Circular;
    int32_t Cols, Rows;
  };
  // A square form has one more point than its size on each side (32 gives 33), while a circular
  // one has as many columns as its size and its rows stop growing at 12.
  const TCase cases[] = {{4, false, 5, 5},   {32, false, 33, 33}, {4, true, 4, 4},    {12, true, 12, 12},
                         {16, true, 16, 12}, {20, true, 20, 12},  {24, true, 24, 12}, {32, true, 32, 12}};
  for (const TCase& c : cases) {
    const TABGridShape s = ABGridShape(c.Size, c.Circular, 1.0f);
    EXPECT_EQ(s.Cols, c.Cols) << c.Size << " " << c.Circular;
    EXPECT_EQ(s.Rows, c.Rows) << c.Size << " " << c.Circular;
  }
  // The scale argument acts on the circular form alone: 1170 x 1.24 = 1450.8 rounds to 1451 and
  // 1170 x 0.92 = 1076.4 to 1076, but the square stays at 1000.
  EXPECT_EQ(ABGridShape(8, false, 1.24f).Radius, 1000);
  EXPECT_EQ(ABGridShape(8, true, 1.24f).Radius, 1451);
  EXPECT_EQ(ABGridShape(8, true, 1.0f).Radius, 1170);
  EXPECT_EQ(ABGridShape(8, true, 0.92f).Radius, 1076);
}

TEST(ABGridLogic, SelectorItemOfALattice) {
  // The lookup takes the column count, not the size: 9 square columns are size 8, and 16 circular
  // columns are size 16. A count that fits no item gives -1, and in the other direction item -1
  // falls back to size 6.
  EXPECT_EQ(ABGridItemOfLattice(9, false), 2);
  EXPECT_EQ(ABGridItemOfLattice(16, true), 4);
  EXPECT_EQ(ABGridItemOfLattice(10, false), -1);
  EXPECT_EQ(ABGridSizeOfItem(7), 32);
  EXPECT_EQ(ABGridSizeOfItem(-1), 6);
}

TEST(ABGridLogic, ResizeKeepsCountsButTakesTheNewRadius) {
  T2DEnvelopeDots l;
  l.SetBounds(-1451, -1451, 1451, 1451);
  l.SetSize(16, 12);
  l.InitializeCircular(true);
  // One dot leaves its initial place, so the resize below works on an edited lattice.
  l.Dots[3][5].X += 40;
  ResizeABLattice(l, ABGridShape(16, true, 1.0f), true);
  EXPECT_EQ(l.MaxX, 1170);
  EXPECT_EQ(l.MinY, -1170);
  EXPECT_EQ(l.Cols, 16);
  // Going from circular to square has to change the counts, the Circular flag and the bounds
  // together.
  ResizeABLattice(l, ABGridShape(8, false, 1.0f), false);
  EXPECT_EQ(l.Cols, 9);
  EXPECT_EQ(l.Rows, 9);
  EXPECT_FALSE(l.Circular);
  EXPECT_EQ(l.MaxX, 1000);
}

TEST(ABGridLogic, HueAndSaturationOfADot) {
  struct TCase {
    int32_t X, Y, Hue, Sat;
  };
  // +X is hue -45 (3150), +Y is 45 degrees.
  const TCase cases[] = {{0, 1000, 450, 1000}, {1000, 0, 3150, 1000}, {0, -500, 2250, 500},
                         {-300, 0, 1350, 300},  {300, 400, 81, 500},  {0, 0, 450, 0}};
  // For (300, 400) the angle is 53.13 degrees, less 45 is 8.13, hence 81, and the distance is 500.
  // The centre has no angle and is given hue 450, not the 3150 that an angle of 0 would yield.
  for (const TCase& c : cases) {
    EXPECT_EQ(DotHue(c.X, c.Y), c.Hue) << c.X << "," << c.Y;
    EXPECT_EQ(DotSat(c.X, c.Y), c.Sat) << c.X << "," << c.Y;
  }
}

TEST(ABGridLogic, ReadoutCaptions) {
  EXPECT_EQ(HueReadoutCaption("Hue ", DotHue(0, 1000), DotHue(0, 1000)), "Hue 45.0->45.0");
  EXPECT_EQ(SatReadoutCaption("Sat ", DotSat(0, 1000), DotSat(0, 1000)), "Sat 100.0->100.0");
  // A drag past the full turn wraps in the caption.
  EXPECT_EQ(HueReadoutCaption("Hue ", 450, 3700), "Hue 45.0->10.0");
  EXPECT_EQ(HueReadoutCaption("Hue ", 450, -100), "Hue 45.0->350.0");
  EXPECT_EQ(LumReadoutCaption("Lum ", 5), "Lum +5");
  EXPECT_EQ(LumReadoutCaption("Lum ", -3), "Lum -3");
  // Zero takes a space where the sign would stand, so the caption keeps its length.
  EXPECT_EQ(LumReadoutCaption("Lum ", 0), "Lum  0");
  EXPECT_EQ(EmptyReadoutCaption("Hue "), "Hue -");
}

TEST(ABGridLogic, HueDragTakesQuarterPiFromX) {
  int32_t x, y;
  // No change of hue still moves a dot: pi/4 is subtracted from the
  // coordinate, not added to the angle.
  RotateDotHue(0, 1000, 0, x, y);
  // Subtracting pi/4 from x at a distance of 1000 turns the dot by only about 0.000785 radians, so
  // x becomes -0.785 and rounds to -1. Adding pi/4 to the angle would move it by some 700 units.
  const double a = std::atan2(std::numbers::pi / 4, 1000.0);
  EXPECT_EQ(x, static_cast<int32_t>(std::lround(-1000 * std::sin(a))));
  EXPECT_EQ(y, 1000);
  // A quarter turn moves (0, 1000) to (-1000, 0) within a unit.
  RotateDotHue(0, 1000, 900, x, y);
  EXPECT_NEAR(x, -1000, 1);
  EXPECT_NEAR(y, 0, 1);
}

TEST(ABGridLogic, SaturationDragScalesFromAtLeastTen) {
  // The radius grows by the ratio of the drag's ends: 300 x 400 / 200 = 600. The floor of 10 also
  // keeps a press at 0 from dividing by zero: 300 x 20 / 10 = 600.
  EXPECT_DOUBLE_EQ(ScaledDotRadius(300, 200, 400), 600);
  // A press below 10 counts as 10.
  EXPECT_DOUBLE_EQ(ScaledDotRadius(300, 4, 20), 600);
  EXPECT_DOUBLE_EQ(ScaledDotRadius(300, 0, 20), 600);
  int32_t x, y;
  // A negative radius stops at the centre; the dot must not come out on the opposite side with its
  // hue reversed.
  SetDotRadius(0, 500, -20, x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

TEST(ABGridLogic, TypedHueKeepsRadius) {
  int32_t x, y;
  SetDotHueDegrees(1000, 45, x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 1000);
  // The typed hue is in whole degrees, whereas DotHue answers in tenths, so 135 comes back as
  // 1350.
  SetDotHueDegrees(500, 135, x, y);
  EXPECT_EQ(x, -500);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(DotHue(x, y), 1350);
}

TEST(ABGridLogic, ChartPointsOnTheThresholdGoToTheHighlights) {
  // Chart lines use the strict test.
  EXPECT_FALSE(ChartPointInShadowsGrid(50, 0, true));
  EXPECT_TRUE(ChartPointInShadowsGrid(49.9, 0, true));
}

TEST(ABGridLogic, SelectByHue) {
  // A point at hue h degrees lies at angle h + 45 degrees from +X.
  auto at = [](double hueDegrees, double r) {
    const double a = (hueDegrees + 45) * std::numbers::pi / 180;
    // At radius 800, rounding to whole coordinates shifts the angle by about 0.05 degrees at most,
    // too little to carry the cases at 11 and 12 degrees over the limit between them.
    return std::pair<int32_t, int32_t>(static_cast<int32_t>(std::lround(r * std::cos(a))),
                                       static_cast<int32_t>(std::lround(r * std::sin(a))));
  };
  struct TCase {
    int32_t Tag;
    double Hue;
    bool In;
  };
  // Tag 0 reaches across the wrap, holding both 355 and 11. Tags 8 and 9 overlap the narrower
  // ranges: hue 100 belongs to 3 and to 9.
  const TCase cases[] = {{0, 0, true},      {0, 11, true},    {0, 12, false},   {0, 355, true},  {1, 22.5, true},
                         {1, 34, false},    {2, 56, true},    {3, 100, true},   {3, 136, false}, {4, 200, true},
                         {5, 225, true},    {6, 270, true},   {7, 315, true},   {7, 338, false}, {8, 85, true},
                         {8, 95, false},    {9, 300, true},   {9, 100, true},   {9, 85, false}};
  for (const TCase& c : cases) {
    const auto [x, y] = at(c.Hue, 800);
    EXPECT_EQ(HueSelectionContains(c.Tag, x, y), c.In) << c.Tag << " " << c.Hue;
  }
  // DotHue reports 450 for the centre, yet no hue range may select it, because a dot there has no
  // hue.
  for (int32_t tag = 0; tag < 10; ++tag) EXPECT_FALSE(HueSelectionContains(tag, 0, 0)) << tag;
}

TEST(ABGridLogic, SelectBySaturation) {
  // Each band includes its lower limit and excludes its upper one, so 150 and 700 fall in exactly
  // one band. The last has no upper limit: (1000, 1000) lies at about 1414 and is still selected.
  EXPECT_TRUE(SaturationSelectionContains(0, 149, 0));
  EXPECT_FALSE(SaturationSelectionContains(0, 150, 0));
  EXPECT_TRUE(SaturationSelectionContains(0, 0, 0));
  EXPECT_TRUE(SaturationSelectionContains(1, 0, -150));
  EXPECT_TRUE(SaturationSelectionContains(1, 699, 0));
  EXPECT_FALSE(SaturationSelectionContains(1, 700, 0));
  EXPECT_TRUE(SaturationSelectionContains(2, 700, 0));
  EXPECT_TRUE(SaturationSelectionContains(2, 1000, 1000));
}

TEST(ABGridLogic, WhiteBalanceFromColor) {
  const TWhiteBalanceSetting a = WhiteBalanceFromColor(false, false, 1, 1, 4, 0, 0.5);
  EXPECT_NEAR(a.TemperaturePosition, 0.7174, 0.00005);
  EXPECT_NEAR(a.TintPosition, 0.2917, 0.00005);
  EXPECT_FALSE(a.SetsExposure);
  // A missing channel gives neutral gains, never log2(0).
  for (const auto& rgb : {std::array<double, 3>{0.5, 0.5, 0}, {0, 1, 1}, {1, 0, 1}}) {
    const TWhiteBalanceSetting n = WhiteBalanceFromColor(false, false, rgb[0], rgb[1], rgb[2], 0, 0.5);
    EXPECT_DOUBLE_EQ(n.TemperaturePosition, 0.5);
    EXPECT_DOUBLE_EQ(n.TintPosition, 0.5);
    EXPECT_TRUE(std::isfinite(n.TemperaturePosition));
  }
  const TWhiteBalanceSetting inv = WhiteBalanceFromColor(true, false, 1, 1, 4, 0, 0.5);
  // The first flag mirrors both positions about the neutral 0.5, so 0.7174 becomes 0.2826.
  EXPECT_NEAR(inv.TemperaturePosition, 1 - a.TemperaturePosition, 1e-9);
  EXPECT_NEAR(inv.TintPosition, 1 - a.TintPosition, 1e-9);
}

TEST(ABGridLogic, WhiteBalanceSetsExposure) {
  // Grey: unit gains; the exposure brings R x Exposure to the slider.
  const TWhiteBalanceSetting s = WhiteBalanceFromColor(false, true, 0.25, 0.25, 0.25, 2, 0.5);
  ASSERT_TRUE(s.SetsExposure);
  // Ten stops span the slider, with 0.5 for a factor of 1: log2(0.5) = -1 gives 0.4.
  EXPECT_NEAR(s.ExposurePosition, std::log2(0.25 * 2) / 10 + 0.5, 1e-6);
  // Exposure 0 takes the current one: 2^(10 x 0.5 - 5) = 1.
  const TWhiteBalanceSetting c = WhiteBalanceFromColor(false, true, 0.5, 0.5, 0.5, 0, 0.5);
  EXPECT_NEAR(c.ExposurePosition, std::log2(0.5) / 10 + 0.5, 1e-6);
  // A negative exposure makes the product negative, which has no logarithm, so no exposure is set.
  EXPECT_FALSE(WhiteBalanceFromColor(false, true, 0.5, 0.5, 0.5, -1, 0.5).SetsExposure);
}

TEST(ABGridLogic, GradientStripBlendsTheTwoGrids) {
  EXPECT_NEAR(GradientHighlightsWeight(1, 0), 1, 1e-12);
  EXPECT_NEAR(GradientHighlightsWeight(0, 0), 0, 1e-12);
  EXPECT_NEAR(GradientHighlightsWeight(0.5, 0), 0.5, 1e-12);
  // A higher threshold leaves more of the strip to the shadows.
  EXPECT_LT(GradientHighlightsWeight(0.5, 100), 0.5);

  TImage32 strip{};
  ASSERT_TRUE(TImage32::Alloc(strip, 22, 11));
  // Grey by lightness; the A coordinate goes into red.
  const TLabToRgb toRgb = [](double l, double a, double, double& r, double& g, double& b) {
    // Red goes below 0 at the dark end (0 - 0.2), so the 0 expected there also checks clamping.
    r = l / 100 + a / 100;
    g = b = l / 100;
  };
  const TPlaneMap hi = [](double& x, double&) { x += 200; };  // +20 in A
  const TPlaneMap sh = [](double& x, double&) { x -= 200; };  // -20 in A
  DrawABGradientStrip(strip, 0, 0, 0, toRgb, hi, sh);
  auto red = [&](int x, int y) { return (strip.Data[y * 22 + x] >> 16) & 0xFF; };
  auto green = [&](int x, int y) { return (strip.Data[y * 22 + x] >> 8) & 0xFF; };
  EXPECT_EQ(red(0, 0), 255u);
  EXPECT_EQ(green(0, 10), 0u);
  EXPECT_EQ(red(10, 5), green(10, 5));
  // Top row all highlights (+20), bottom all shadows (-20, clamped), middle even.
  EXPECT_EQ(green(11, 0), 255u);
  EXPECT_EQ(red(21, 10), 0u);
  // Row 5 of 11 is lightness 50, where both grids weigh one half: 0.5 x 20 - 0.5 x 20 = 0, leaving
  // grey.
  EXPECT_EQ(red(15, 5), green(15, 5));
  DrawABGradientStrip(strip, 0, 0, 0, toRgb, hi, nullptr);
  // Without a shadows map the highlights map acts at full strength: 0.7 x 255 = 178.5, where half
  // weight would give 153. The tolerance admits rounding either way.
  EXPECT_NEAR(double(red(15, 5)), 178.5, 0.6);  // 0.5 + 0.2
  TImage32::Dispose(strip);
  EXPECT_EQ(GradientMarkerRow(50, 11), 5);
  EXPECT_EQ(GradientMarkerRow(100, 11), 0);
}

TEST(ABGridLogic, LayoutOfThePanel) {
  // Single grid: square, the strip and the slider beside it.
  TABGridLayout a = ABGridLayout(500, 400, false, 20);
  // Height limits the side here, 400 - 57 = 343; in the taller panel below width does, 500 - 49 =
  // 451.
  EXPECT_EQ(a.Box1, QRect(5, 27, 343, 343));
  EXPECT_FALSE(a.Box2Visible);
  EXPECT_EQ(a.Gradient, QRect(349, 51, 22, 296));
  EXPECT_EQ(a.Threshold, QRect(371, 51, 17, 296));
  EXPECT_EQ(a.AffectHighlights, QPoint(348, 27));
  EXPECT_EQ(a.AffectShadows, QPoint(348, 350));
  // A panel far taller than wide still gets a square box.
  EXPECT_EQ(ABGridLayout(500, 1600, false, 20).Box1, QRect(5, 27, 451, 451));
  // Double, wide: side by side, shadows on the left.
  TABGridLayout b = ABGridLayout(700, 400, true, 20);
  EXPECT_EQ(b.Box2, QRect(5, 27, 319, 319));
  EXPECT_EQ(b.Box1, QRect(374, 27, 319, 319));
  EXPECT_EQ(b.ButtonsTop, 346);
  EXPECT_TRUE(b.Box2Visible);
  // Double, tall: stacked, highlights on top.
  TABGridLayout c = ABGridLayout(300, 600, true, 20);
  // Width sets both sides, 300 - 49 = 251, and the second box starts 24 below the first: 27 + 251
  // + 24 = 302.
  EXPECT_EQ(c.Box1, QRect(5, 27, 251, 251));
  EXPECT_EQ(c.Box2, QRect(5, 302, 251, 251));
}

}  // namespace
