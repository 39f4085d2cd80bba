/*
 * Checks the arithmetic behind tools that work on a colour picked in the picture, calling free
 * functions with colours and pointer positions and opening no window. Mixer drags take two steps:
 * StartMixerDrag records the state at the press, and MixerDragMatrix derives a matrix from that
 * record and the current pointer position, so one start serves many positions. Functions that can
 * refuse return false or a message, and both outcomes are tested. Expected values are worked out
 * by hand or through the colour library. The tests share only the small helpers and no state, so
 * their order is free.
 */
#include "app/pages/OnImageTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "app/pages/EditorPattern.h"
#include "base/Images128.h"
#include "colour/ColorHSL.h"
#include "colour/ColorModelPreferences.h"
#include "colour/LibColorModels.h"
#include "colour/LogGamma.h"
#include "lut/Lib3DLUT.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "pipeline/units/LUTProcessing_LogDecoder.h"

namespace {

// Scaling a colour about its grey scales this difference by the same factor, so the ratio of two
// spreads gives the saturation factor of a drag.
double Spread(const TBGRAPixel128& p) {
  return std::max({p.R, p.G, p.B}) - std::min({p.R, p.G, p.B});
}
// The cast on R makes the whole sum run in double, which keeps float rounding out of the 2e-5
// comparisons.
double Mean(const TBGRAPixel128& p) { return (double(p.R) + p.G + p.B) / 3; }

// Each row sums to 1, and the entries off the diagonal are not zero, so a drag has to build on a
// real starting matrix and cannot pass by assuming the identity.
TMixerMatrix SomeMixer() {
  TMixerMatrix m;
  m.m00 = 0.9, m.m01 = 0.2, m.m02 = -0.1;
  m.m10 = 0.05, m.m11 = 0.85, m.m12 = 0.1;
  m.m20 = -0.05, m.m21 = 0.15, m.m22 = 0.9;
  return m;
}

// ---------------------------------------------------------------- channel mixer drag

TEST(OnImageTools, MixerDragUpwardsScalesSaturationUpToTwiceAndNoFurther) {
  TBGRAPixel128 c;
  c.R = 0.6f, c.G = 0.35f, c.B = 0.2f;
  // The press is at x 200, y 400, without Shift. The image p of the colour under M0 is the
  // baseline for every factor below.
  const TMixerDragStart start = StartMixerDrag(SomeMixer(), c, 200, 400, false);
  TBGRAPixel128 p;
  ApplyMatrixToPixel(start.M0, c, p);
  struct TCase {
    int32_t Y;
    double Factor;
  };
  // 150 px up: 1.5; 300 px up: 2; 600 px up: still 2; 150 px down: 0.5; 600 down: 0.
  const TCase cases[] = {{250, 1.5}, {100, 2.0}, {-200, 2.0}, {550, 0.5}, {1000, 0.0}, {400, 1.0}};
  // The factor is 1 + (400 - Y) / 300, held within 0 and 2. Y 550 gives 1 - 150/300 = 0.5, while Y
  // 1000 would give -1 and stops at 0. Each position starts again from the same record.
  for (const TCase& k : cases) {
    TMixerMatrix m;
    ASSERT_TRUE(MixerDragMatrix(start, 200, k.Y, m)) << k.Y;
    TBGRAPixel128 q;
    ApplyMatrixToPixel(m, c, q);
    EXPECT_NEAR(Spread(q), k.Factor * Spread(p), 2e-5) << k.Y;
    EXPECT_NEAR(Mean(q), Mean(p), 2e-5) << k.Y;
    // The quarter-turned colour keeps its image.
    TBGRAPixel128 q90, p90;
    // C90 is a second direction the drag must leave alone. Without this check a matrix could give
    // the picked colour its right image and still shift other hues.
    ApplyMatrixToPixel(m, start.C90, q90);
    ApplyMatrixToPixel(start.M0, start.C90, p90);
    EXPECT_NEAR(q90.R, p90.R, 2e-5);
    EXPECT_NEAR(q90.G, p90.G, 2e-5);
    EXPECT_NEAR(q90.B, p90.B, 2e-5);
  }
  // 300 px up just reaches the limit and 900 px up goes far past it. All nine entries are
  // compared, so the limit must hold for the whole matrix and not just for one colour.
  TMixerMatrix twice, further;
  ASSERT_TRUE(MixerDragMatrix(start, 200, 100, twice));
  ASSERT_TRUE(MixerDragMatrix(start, 200, -500, further));
  for (int r = 0; r < 3; ++r)
    for (int col = 0; col < 3; ++col) EXPECT_DOUBLE_EQ(twice.At(r, col), further.At(r, col));
}

TEST(OnImageTools, MixerDragSidewaysTurnsHueAndShiftScalesTheWholeColour) {
  TBGRAPixel128 c;
  c.R = 0.7f, c.G = 0.3f, c.B = 0.25f;
  TMixerMatrix id;
  // With the identity as the starting matrix, the image of c is c itself, so the expected colours
  // follow directly from c.
  MatrixIdentity(id);
  // 400 px to the left turns the hue by one radian.
  const TMixerDragStart turn = StartMixerDrag(id, c, 500, 300, false);
  TMixerMatrix m;
  ASSERT_TRUE(MixerDragMatrix(turn, 100, 300, m));
  TBGRAPixel128 got, want;
  ApplyMatrixToPixel(m, c, got);
  PixelRotateHueToF(c, want, 1.0f);
  EXPECT_NEAR(got.R, want.R, 2e-5);
  EXPECT_NEAR(got.G, want.G, 2e-5);
  EXPECT_NEAR(got.B, want.B, 2e-5);
  // With Shift at the press the colour is scaled as a whole.
  const TMixerDragStart bright = StartMixerDrag(id, c, 500, 300, true);
  // 150 px up gives the factor 1.5 again, now on each channel. Red becomes 1.05, so the result
  // must not be clamped to 1.
  ASSERT_TRUE(MixerDragMatrix(bright, 500, 150, m));
  ApplyMatrixToPixel(m, c, got);
  EXPECT_NEAR(got.R, 1.5f * c.R, 2e-5);
  EXPECT_NEAR(got.G, 1.5f * c.G, 2e-5);
  EXPECT_NEAR(got.B, 1.5f * c.B, 2e-5);
}

TEST(OnImageTools, MixerDragOnAGreyColourHasNoMatrixAndLeavesItAlone) {
  TBGRAPixel128 grey;
  grey.R = grey.G = grey.B = 0.4f;
  // A grey has no hue direction to scale or turn. The pointer below is 300 px above the press, so
  // the refusal comes from the colour and not from a drag of no length.
  const TMixerDragStart start = StartMixerDrag(SomeMixer(), grey, 0, 300, false);
  TMixerMatrix m;
  MatrixIdentity(m);
  m.m01 = 7;  // a marker the refusal must keep
  EXPECT_FALSE(MixerDragMatrix(start, 0, 0, m));
  EXPECT_EQ(m.m01, 7);
}

TEST(OnImageTools, LinearMixerColourFollowsTheCurveOrTheExponent) {
  // The bytes are R 128, G 64 and B 32. With the flag set, the expected values come from curve 0
  // alone; without it, from the exponent, so red is (128/255)^2, about 0.252.
  const uint32_t color = 0xFF804020u;
  const TBGRAPixel128 byCurve = LinearMixerColor(color, true, 0, 2.2);
  EXPECT_FLOAT_EQ(byCurve.R, GammaToLinear(0, 128 / 255.0f));
  EXPECT_FLOAT_EQ(byCurve.B, GammaToLinear(0, 32 / 255.0f));
  const TBGRAPixel128 byPower = LinearMixerColor(color, false, 0, 2.0);
  EXPECT_NEAR(byPower.R, std::pow(128 / 255.0, 2.0), 1e-6);
  EXPECT_NEAR(byPower.G, std::pow(64 / 255.0, 2.0), 1e-6);
}

// ---------------------------------------------------------------- C/L pick, refusals, names

TEST(OnImageTools, CLPickAngleIsTheHueFoldedIntoHalfATurn) {
  struct TCase {
    double A, B;
    int32_t Angle;
  };
  // Opposite hues share one axis: (-10, 10) lies at 135 degrees and folds to -45. Both 90 and -90
  // occur, so the ends of the range are not merged. The last case rounds atan(3/10), 16.7 degrees,
  // to 17.
  const TCase cases[] = {{-10, -10, 45}, {10, 10, 45}, {10, -10, -45}, {-10, 10, -45}, {0, 10, 90},
                         {-10, 0, 0},    {0, -10, -90}, {10, 3, 17}};
  for (const TCase& c : cases) EXPECT_EQ(CLPickAxisAngle(c.A, c.B), c.Angle) << c.A << " " << c.B;
}

TEST(OnImageTools, WhiteBalanceRefusesDarkAndSaturatedColours) {
  struct TCase {
    uint32_t Color;
    std::string Message;
  };
  const std::string head = "Can't calculate white balance for this point: color is too ";
  // A single channel at 4 beside bright ones is refused as saturated, while 5 in all three is
  // accepted. Only the dark message carries the read-out.
  const TCase cases[] = {
      {0xFF0404C8u, head + "saturated for white balance"},
      {0xFF030303u, head + "dark for white balance: (read-out)"},
      {0xFF04C8C8u, head + "saturated for white balance"},
      {0xFF050505u, ""},
      {0xFFC89664u, ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(WhiteBalanceByteRefusal(c.Color, "(read-out)"), c.Message) << std::hex << c.Color;
  // Every ordered comparison with NaN is false, so a plain "below the limit" test would let it
  // through. The refusal must catch it and report it as dark.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(WhiteBalanceLinearRefusal(0.0005f, 0.0002f, 0.0f), "Point is too dark for white balance");
  EXPECT_EQ(WhiteBalanceLinearRefusal(0.5f, 0.0005f, 0.4f), "Point is too saturated for white balance");
  EXPECT_EQ(WhiteBalanceLinearRefusal(nan, nan, nan), "Point is too dark for white balance");
  // A channel of exactly 0.001 is still accepted.
  EXPECT_EQ(WhiteBalanceLinearRefusal(0.001f, 0.2f, 0.3f), "");
}

TEST(OnImageTools, ReplaceToolsMoveTheirPartsAndNameTheirSteps) {
  struct TCase {
    int32_t Item;
    bool Hue, Chroma, Luminance;
    std::string Caption;
  };
  const TCase cases[] = {{0, true, true, true, "Color Replace in Exact mode"},
                         {1, true, true, false, "Color Replace in Color mode"},
                         {2, true, false, false, "Color Replace in Hue mode"},
                         {3, false, false, true, "Color Replace in Luminance mode"}};
  for (const TCase& c : cases) {
    TReplaceTool t;
    ASSERT_TRUE(ReplaceToolOf(c.Item, t));
    EXPECT_EQ(t.MoveHue, c.Hue);
    EXPECT_EQ(t.MoveChroma, c.Chroma);
    EXPECT_EQ(t.MoveLuminance, c.Luminance);
    EXPECT_EQ(t.Caption, c.Caption);
  }
  // Items outside 0 to 3 are refused, negative ones included; ~2 is -3.
  TReplaceTool t;
  EXPECT_FALSE(ReplaceToolOf(-1, t));
  EXPECT_FALSE(ReplaceToolOf(~2, t));
  EXPECT_FALSE(ReplaceToolOf(4, t));
}

TEST(OnImageTools, TwoDCurvesPointsAndPullPushWithAlt) {
  int32_t x = 0, y = 0;
  const uint32_t c = 0xFFFF8000u;  // R 255, G 128, B 0
  // Channels map to 0 to 1000 and are cut, not rounded: 128/255 gives 501.96 and so 501. The axes
  // don't follow the order of letters in the name: cbRB and cbGB put blue on x, cbRG puts red
  // there.
  Curves2DPoint(cbRB, c, x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 1000);
  Curves2DPoint(cbRG, c, x, y);
  EXPECT_EQ(x, 1000);
  EXPECT_EQ(y, 501);
  Curves2DPoint(cbGB, c, x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 501);
  EXPECT_FALSE(Curves2DPushes(toolPullIn, false));
  EXPECT_TRUE(Curves2DPushes(toolPushOut, false));
  // Alt swaps the two tools, so each direction can be reached from either.
  EXPECT_TRUE(Curves2DPushes(toolPullIn, true));
  EXPECT_FALSE(Curves2DPushes(toolPushOut, true));
  EXPECT_DOUBLE_EQ(Curves2DWeight(false), 0.15);
  EXPECT_DOUBLE_EQ(Curves2DWeight(true), -0.15);
}

TEST(OnImageTools, CurveToolDragScalesChromaOrTurnsHue) {
  // A muted colour, so that twice its chroma stays inside the RGB cube.
  TBGRAPixel128 c;
  c.R = 0.55f, c.G = 0.48f, c.B = 0.42f;
  float h0 = 0, c0 = 0, l0 = 0;
  RGBToSXYeHue(h0, c0, l0, c.R, c.G, c.B);
  struct TCase {
    int32_t Tool, Dy;
    double Hue, Chroma;  // expected change: hue added, chroma factor
  };
  // Dy grows downwards. Tool 4 scales chroma by 1 - Dy/300, so -300 doubles it; tool 3 adds
  // -Dy/800 of a turn, so 400 gives -0.5.
  const TCase cases[] = {{4, 0, 0, 1}, {4, -300, 0, 2}, {4, 150, 0, 0.5}, {3, 400, -0.5, 1}, {3, -80, 0.1, 1}};
  for (const TCase& k : cases) {
    TBGRAPixel128 t;
    ASSERT_TRUE(CurveToolTarget(k.Tool, c, k.Dy, t));
    float h = 0, ch = 0, l = 0;
    RGBToSXYeHue(h, ch, l, t.R, t.G, t.B);
    EXPECT_NEAR(ch, c0 * k.Chroma, 1e-3 * c0 + 1e-3) << k.Tool << " " << k.Dy;
    // The hue is in turns: compared around the circle.
    const double dh = h - (h0 + k.Hue);
    // Taking away the nearest whole turn makes 0.98 and -0.02 equal: their difference is 1, which
    // leaves 0.
    EXPECT_NEAR(dh - std::round(dh), 0.0, 1e-3) << k.Tool << " " << k.Dy;
    EXPECT_NEAR(l, l0, 1e-2);
  }
  TBGRAPixel128 t;
  for (int32_t tool : {0, 1, 2, 5, 6}) EXPECT_FALSE(CurveToolTarget(tool, c, 100, t)) << tool;
  // Mode 0 keeps the channels: the points are the source and target channels.
  ASSERT_TRUE(CurveToolTarget(4, c, -150, t));
  const auto points = CurveToolPoints(c, t, 0);
  float s[3], u[3], lum = 0;
  SaturationByMode(s[0], s[1], s[2], c.R, c.G, c.B, lum, 0);
  SaturationByMode(u[0], u[1], u[2], t.R, t.G, t.B, lum, 0);
  for (int k = 0; k < 3; ++k) {
    // The source coordinate is scaled by 16384 and the target by 32768, so a pair of equal
    // channels gives a second number twice the first. The target may differ by half a unit, which
    // is what rounding to a whole number costs.
    EXPECT_EQ(points[size_t(k)][0], std::lround(s[k] * 16384.0));
    EXPECT_NEAR(points[size_t(k)][1], u[k] * 32768.0, 0.5001);
  }
}

TEST(OnImageTools, CurveToolNamesAndVariabilityText) {
  EXPECT_EQ(CurveToolName(0), "Grey");
  EXPECT_EQ(CurveToolName(4), "Saturation");
  EXPECT_EQ(CurveToolName(11), "A/B");
  EXPECT_EQ(CurveToolName(12), "");
  EXPECT_EQ(CurveToolName(-1), "");
  // The numbers are padded to one width, so 12, 50 and 100 line up on the right.
  EXPECT_EQ(PickerVariabilityText(0.123, 0.5, 1.0), "Variability Hue:   12%\tSat:   50%\tContr:  100%");
}

// The variability of a LUT against the same step without it: the identity
// turns no hue and stretches neither saturation nor contrast, wherever the
// picked colour lies; a LUT that doubles the chroma shows it.
TEST(OnImageTools, TheIdentityLutVariesNothing) {
  T3DLut identity;
  ASSERT_TRUE(identity.SetSize(25));
  identity.SetDefault();
  // The greys, black and white among them, have no chroma, so a bare ratio of chromas would be 0/0
  // there. The corners also leave no room for a step in some directions.
  const float colours[][3] = {{0.5f, 0.5f, 0.5f}, {0.8f, 0.3f, 0.2f}, {0.1f, 0.6f, 0.9f}, {1.0f, 1.0f, 1.0f},
                              {0.0f, 0.0f, 0.0f}, {0.95f, 0.9f, 0.05f}};
  for (const auto& c : colours) {
    TBGRAPixel128 p;
    p.R = c[0], p.G = c[1], p.B = c[2];
    const TLutVariability v = LutVariabilityAt(identity, p);
    EXPECT_NEAR(v.Hue, 0.0, 1e-3) << c[0] << " " << c[1] << " " << c[2];
    EXPECT_NEAR(v.Saturation, 1.0, 0.02) << c[0] << " " << c[1] << " " << c[2];
    EXPECT_NEAR(v.Contrast, 1.0, 0.02) << c[0] << " " << c[1] << " " << c[2];
    // These 21 characters end at the hue's last digit, so a tiny negative hue must read as 0 and
    // not as -0.
    EXPECT_EQ(PickerVariabilityText(v.Hue, v.Saturation, v.Contrast).substr(0, 21), "Variability Hue:    0");
  }
  // Twice the distance from grey: saturation and contrast of the step grow.
  T3DLut stronger;
  ASSERT_TRUE(stronger.SetSize(25));
  stronger.SetDefault();
  for (int32_t i = 0; i < stronger.NodeCount; ++i) {
    // The mean is taken before any channel is overwritten, since all three move about the same
    // grey. A node (0.5, 0.25, 0) has the mean 0.25 and becomes (0.75, 0.25, 0), its blue clamped
    // from -0.25.
    const float y = (stronger.R[i] + stronger.G[i] + stronger.B[i]) / 3;
    for (float* c : {&stronger.R[i], &stronger.G[i], &stronger.B[i]}) *c = std::clamp(y + 2 * (*c - y), 0.0f, 1.0f);
  }
  TBGRAPixel128 p;
  // Doubled about its mean this colour stays inside 0 to 1, at about (0.63, 0.43, 0.33), so
  // clamping does not hide the growth.
  p.R = 0.55f, p.G = 0.45f, p.B = 0.4f;
  EXPECT_GT(LutVariabilityAt(stronger, p).Saturation, 1.5);
}

TEST(OnImageTools, CLAxisPictureAtRestAndTurned) {
  // The lines run 100 px either way from the centre (50, 50), and the labels sit 35 px from it, at
  // 15 and 85.
  TCLAxisOverlay o = CLAxisOverlayGeometry(100, 100, 0, 0, 0);
  EXPECT_EQ(std::vector<int32_t>(o.Line1, o.Line1 + 4), (std::vector<int32_t>{50, 150, 50, -50}));
  EXPECT_EQ(std::vector<int32_t>(o.Label2, o.Label2 + 2), (std::vector<int32_t>{50, 15}));
  EXPECT_EQ(std::vector<int32_t>(o.Line2, o.Line2 + 4), (std::vector<int32_t>{-50, 50, 150, 50}));
  EXPECT_EQ(std::vector<int32_t>(o.Label1, o.Label1 + 2), (std::vector<int32_t>{85, 50}));
  EXPECT_EQ(std::vector<int32_t>(o.Cross, o.Cross + 2), (std::vector<int32_t>{50, 50}));
  // A quarter turn takes Label2 from the top to the right and Label1 from the right to the bottom,
  // clockwise on screen. The cross moves half a pixel per unit here, with y flipped: 50 + 100/2
  // and 50 - (-100)/2 are both 100.
  o = CLAxisOverlayGeometry(100, 100, std::acos(-1.0) / 2, 100, -100);
  EXPECT_EQ(std::vector<int32_t>(o.Label2, o.Label2 + 2), (std::vector<int32_t>{85, 50}));
  EXPECT_EQ(std::vector<int32_t>(o.Label1, o.Label1 + 2), (std::vector<int32_t>{50, 85}));
  EXPECT_EQ(std::vector<int32_t>(o.Cross, o.Cross + 2), (std::vector<int32_t>{100, 100}));
}

// ---------------------------------------------------------------- the input stages

std::string Saved(TBasicAdjustments& b) {
  // One string holds everything the unit saves, so a single comparison shows whether a call
  // changed any of it.
  std::stringstream s;
  b.SaveToStream(s);
  return s.str();
}

TEST(OnImageTools, InputStagesWorkOnCopiesWithWhiteBalanceAndOffsetsNeutral) {
  TLogDecoderAdjustments decoder(nullptr, nullptr);
  TBasicAdjustments basic(nullptr, nullptr);
  TColorModelPreferences prefs{};
  // This baseline must be taken while the unit still has its defaults; both comparisons below rely
  // on it.
  const std::array<float, 3> plain = ApplyInputStagesToColor(0xFFC89664u, true, &decoder, &basic, prefs);
  // The live unit's white balance and offsets play no part, and stay as they are.
  basic.Temperature->SetValue(0.9f);
  basic.Tint->SetValue(0.2f);
  basic.OffsetR = 0.3f;
  basic.WhiteBalanceOff = 0;
  basic.ExposureOff = 0;
  // Taken after the edits and before the call, so that any difference later can only come from the
  // call.
  const std::string before = Saved(basic);
  const std::array<float, 3> warm = ApplyInputStagesToColor(0xFFC89664u, true, &decoder, &basic, prefs);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(warm[static_cast<size_t>(k)], plain[static_cast<size_t>(k)], 1e-6) << k;
  EXPECT_EQ(Saved(basic), before);
  EXPECT_EQ(basic.OffsetR, 0.3f);
  EXPECT_EQ(basic.WhiteBalanceOff, 0);
  EXPECT_EQ(basic.ExposureOff, 0);
  // Without the input stages: the working space's curve.
  const std::array<float, 3> curve = ApplyInputStagesToColor(0xFFC89664u, false, &decoder, &basic, prefs);
  // The bytes are R 200, G 150 and B 100, and the result holds red first and blue last.
  EXPECT_FLOAT_EQ(curve[0], GammaToLinear(prefs.GammaId, 200 / 255.0f));
  EXPECT_FLOAT_EQ(curve[2], GammaToLinear(prefs.GammaId, 100 / 255.0f));
  // At its defaults the basic unit still makes the colour linear, as the
  // input stage does: the two roads agree up to the LUT's interpolation.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(plain[static_cast<size_t>(k)], curve[static_cast<size_t>(k)], 3e-3) << k;
}

}  // namespace
