#include "app/pages/CurveTargetTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "colour/LibColorModels.h"
#include "lut/EnvelopeDots.h"

namespace {

// Master, red, green, blue at identity, and their snapshots.
struct Curves {
  std::array<std::unique_ptr<TEnvelopeDots>, 4> C, S;
  Curves() {
    for (auto& c : C) {
      c = std::make_unique<TEnvelopeDots>();
      c->Reset(2);
    }
    for (auto& s : S) s = std::make_unique<TEnvelopeDots>();
  }
  std::array<TEnvelopeDots*, 4> Ptr() { return {C[0].get(), C[1].get(), C[2].get(), C[3].get()}; }
  std::array<TEnvelopeDots*, 4> Snap() { return {S[0].get(), S[1].get(), S[2].get(), S[3].get()}; }
  std::array<int32_t, 4> Counts() const { return {C[0]->Count(), C[1]->Count(), C[2]->Count(), C[3]->Count()}; }
};

// The Y of the point of Curve at X (exactly), or -1.
int32_t YAt(const TEnvelopeDots& curve, int32_t x) {
  const int32_t i = curve.FindNearestPoint(x, 0);
  return i < 0 ? -1 : curve.Point(i).Y;
}

int32_t X(float v) { return static_cast<int32_t>(std::nearbyint(double(v) * 16384.0)); }

const TCurveToolColor Picked{0.8f, 0.4f, 0.2f, 0.0f};
const TCurveToolColor Brush{0.3f, 0.5f, 0.7f, 0.0f};

TEST(CurveTargetTools, GreyTakesEachChannelToTheNeutralOfTheCorrectedSource) {
  Curves c;
  // The red curve lifts: the corrected source is what the curves showed.
  c.C[1]->AddPoint(X(0.8f), 30000, 100);
  TCurveToolColor corrected;
  CurvesSetPointCore(c.Ptr(), c.Snap(), 0, ttGrey, false, Picked, Picked, Brush, true, corrected);
  EXPECT_NEAR(corrected.R, 30000 / 32768.0, 1e-4);
  EXPECT_NEAR(corrected.G, 0.4 * 32767 / 32768.0, 1e-4);
  const double grey = std::sqrt(0.241 * corrected.R * corrected.R + 0.691 * corrected.G * corrected.G +
                                0.068 * corrected.B * corrected.B);
  const auto y = static_cast<int32_t>(std::nearbyint(grey * 32768.0));
  EXPECT_EQ(YAt(*c.C[1], X(Picked.R)), y);
  EXPECT_EQ(YAt(*c.C[2], X(Picked.G)), y);
  EXPECT_EQ(YAt(*c.C[3], X(Picked.B)), y);
  EXPECT_EQ(c.C[0]->Count(), 2) << "no master point in the plain modes";
  // The drag moves the selected points to the new source's channels.
  const TCurveToolColor moved{0.7f, 0.3f, 0.1f, 0.0f};
  CurvesSetPointCore(c.Ptr(), c.Snap(), 0, ttGrey, false, Picked, moved, Brush, false, corrected);
  EXPECT_GE(YAt(*c.C[2], X(moved.G)), 0);
  EXPECT_EQ(YAt(*c.C[2], X(Picked.G)), -1);
}

struct RatioCase {
  int32_t Mode, Tool;
  bool Master;
  bool MeanRatio;  // Grey: the mean ratio instead of the full level
};

class CurveTargetRatioModes : public ::testing::TestWithParam<RatioCase> {};

TEST_P(CurveTargetRatioModes, PointsOfTheRatioModes) {
  const RatioCase rc = GetParam();
  Curves c;
  TCurveToolColor corrected;
  CurvesSetPointCore(c.Ptr(), c.Snap(), rc.Mode, rc.Tool, false, Picked, Picked, Brush, true, corrected);
  EXPECT_EQ(corrected, Picked) << "ratio modes take the source as it is";
  float ls = 0;
  std::array<float, 3> s{};
  CurveChannelValues(Picked, rc.Mode, ls, s);
  EXPECT_EQ(c.C[0]->Count(), rc.Master ? 3 : 2);
  // Every channel has its point at its ratio (an end point when the ratio is 0 or 1).
  for (size_t k = 0; k < 3; ++k) EXPECT_GE(YAt(*c.C[k + 1], std::clamp(X(s[k]), 0, 16384)), 0) << "channel " << k;
  const auto y = [](double v) { return std::clamp<long>(std::lround(v * 32768.0), 0, 32767); };
  if (rc.Tool == ttGrey) {
    const double level = rc.MeanRatio ? (double(s[0]) + s[1] + s[2]) / 3.0 * 32767.0 : 32767.0;
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(YAt(*c.C[k + 1], std::clamp(X(s[k]), 0, 16384)), std::lround(level));
  }
  if (rc.Master) {
    float lq = 0;
    std::array<float, 3> q{};
    CurveChannelValues(Brush, rc.Mode, lq, q);
    EXPECT_EQ(YAt(*c.C[0], X(ls)), y(lq));
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(YAt(*c.C[k + 1], std::clamp(X(s[k]), 0, 16384)), y(q[k]));
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, CurveTargetRatioModes,
                         ::testing::Values(RatioCase{3, ttExact, true, false}, RatioCase{4, ttExact, true, false},
                                           RatioCase{3, ttGrey, false, false}, RatioCase{4, ttGrey, false, true},
                                           RatioCase{5, ttGrey, false, false}, RatioCase{6, ttGrey, false, true},
                                           RatioCase{3, ttColor, false, false}, RatioCase{5, ttHue, false, false}));

TEST(CurveTargetTools, WheelModesSetNoPoints) {
  for (const int32_t mode : {7, 8}) {
    Curves c;
    TCurveToolColor corrected;
    CurvesSetPointCore(c.Ptr(), c.Snap(), mode, ttExact, false, Picked, Picked, Brush, true, corrected);
    EXPECT_EQ(c.Counts(), (std::array<int32_t, 4>{2, 2, 2, 2})) << "mode " << mode;
  }
}

TEST(CurveTargetTools, ShiftedHueAndSaturationPressesChangeNoColour) {
  for (const int32_t tool : {ttHue, ttSaturation}) {
    SCOPED_TRACE(tool);
    const TCurveToolColor n = CurveToolNewColor(tool, Picked, Brush, true);
    EXPECT_NEAR(n.R, Picked.R, 2e-3);
    EXPECT_NEAR(n.G, Picked.G, 2e-3);
    EXPECT_NEAR(n.B, Picked.B, 2e-3);
    Curves c;
    TCurveToolColor corrected;
    CurvesSetPointCore(c.Ptr(), c.Snap(), 0, tool, true, Picked, Picked, Brush, true, corrected);
    const float channels[3] = {Picked.R, Picked.G, Picked.B};
    for (size_t k = 0; k < 3; ++k)
      EXPECT_NEAR(c.C[k + 1]->GetValueS(channels[k] * 16384.0f) / 32768.0f, channels[k], 2e-3);
    // Without Shift the same tool turns towards the brush.
    const TCurveToolColor turned = CurveToolNewColor(tool, Picked, Brush, false);
    EXPECT_GT(std::abs(turned.R - Picked.R) + std::abs(turned.B - Picked.B), 0.05f);
  }
}

TEST(CurveTargetTools, ColourToolsKeepWhatTheyMust) {
  float h0, c0, l0, h1, c1, l1, h2, c2, l2;
  RGBToSXYeHue(h0, c0, l0, Picked.R, Picked.G, Picked.B);
  RGBToSXYeHue(h1, c1, l1, Brush.R, Brush.G, Brush.B);
  const TCurveToolColor color = CurveToolNewColor(ttColor, Picked, Brush, false);
  RGBToSXYeHue(h2, c2, l2, color.R, color.G, color.B);
  EXPECT_NEAR(l2, l0, 0.2);
  EXPECT_NEAR(h2, h1, 0.01);
  const TCurveToolColor exact = CurveToolNewColor(ttExact, Picked, Brush, true);
  EXPECT_EQ(exact.R, Brush.R) << "Shift only matters to Hue and Saturation";
}

TEST(CurveTargetTools, PickPositionsAndPointsOfTheBoxes) {
  EXPECT_EQ(ModelCurvePickX(0, 50.0f, 30.0f, 40.0f), 8192);
  EXPECT_EQ(ModelCurvePickX(1, 25.0f, 30.0f, 40.0f), 4096);
  EXPECT_EQ(ModelCurvePickX(2, 50.0f, 30.0f, 40.0f), std::lround(50.0 / 130.0 * 16384));
  EXPECT_EQ(ModelCurvePickX(3, 50.0f, 39.0f, 52.0f), std::lround(65.0 / 130.0 * 16384));
  TEnvelopeDots curve;
  curve.Reset(2);
  curve.AddPoint(8000, 20000, 100);
  EXPECT_EQ(FindOrAddCurvePoint(curve, 8300), 1) << "within 321: the existing point";
  EXPECT_EQ(curve.Count(), 3);
  const int32_t i = FindOrAddCurvePoint(curve, 12000);
  EXPECT_EQ(curve.Count(), 4);
  EXPECT_EQ(curve.Point(i).X, 12000);
}

TEST(CurveTargetTools, LightnessStepsOfThePickerColour) {
  const uint32_t grey = 0x808080;
  const uint32_t lighter = ShiftColorLightness(grey, 2.0f);
  EXPECT_GT(lighter & 0xFF, 0x80u);
  EXPECT_NEAR(double(ShiftColorLightness(lighter, -2.0f) & 0xFF), 0x80, 1.0);
  EXPECT_EQ(ShiftColorLightness(0xFFFFFF, 2.0f), 0xFFFFFFu) << "clamped at white";
  EXPECT_EQ(ShiftColorLightness(0x000000, -2.0f), 0x000000u) << "clamped at black";
}

}  // namespace
