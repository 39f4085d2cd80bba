#include "matching/GradientMatching.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/ImageHolder.h"
#include "lut/EnvelopeDots.h"
#include "pipeline/units/LUTProcessing_ModelCurves.h"

namespace {

void Direct(float& h, float& s, float& l, float r, float g, float b) {
  h = r;
  s = g;
  l = b;
}
void DirectBack(float& r, float& g, float& b, float h, float s, float l) {
  r = h;
  g = s;
  b = l;
}

// A gradient from (hue, sat) at lightness 0.1 to (hue2, sat2) at 0.9.
TGradientAnalyzer Gradient(float h1, float s1, float h2, float s2, float l1 = 0.1f, float l2 = 0.9f) {
  TGradientAnalyzer g;
  g.ForwardConverter = &Direct;
  g.InverseConverter = &DirectBack;
  TImage128Holder c(2, 1);
  c->Data[0] = {l1, s1, h1, 1};
  c->Data[1] = {l2, s2, h2, 1};
  g.CalculateGradientBounds(*c);
  return g;
}

TGradientAnalyzer Levels(int32_t low, int32_t high) {
  TGradientAnalyzer g;
  g.LevelLow = low;
  g.LevelHigh = high;
  return g;
}

// The luminance curve is the model curves unit's own, read through the
// unit's read-out as the dialog does.
struct TCurves {
  TModelCurvesAdjustments Model{nullptr, nullptr};
  TEnvelopeDots& Lum = *Model.Luminance->Dots;
  TEnvelopeDots SatLuma, R, G, B;
  TCurves() {
    SatLuma.ResetFlat(16384, 2);
    for (TEnvelopeDots* c : {&Lum, &R, &G, &B}) c->Reset(2);
    // A curve left from an earlier match.
    R.AddPoint(8000, 20000, 100);
  }
  TGradientMatchCurves Targets() {
    return {&Lum, &SatLuma, &R, &G, &B, false, {}, [this](float x) { return Model.CurveValue(x); }};
  }
};

}  // namespace

TEST(GradientMatching, Refusals) {
  struct TCase {
    int32_t SLow, SHigh, RLow, RHigh;
    std::string Starts;
  };
  const std::vector<TCase> cases{
      {0, 0, 50, 200, "No source swatches found."},
      {50, 200, 0, 0, "No reference swatches found."},
      {100, 115, 50, 200, "Source swatches have too narrow luminance range."},
      {50, 200, 100, 110, "Reference swatches have too narrow luminance range."},
      {100, 200, 190, 250, "Source and reference gradients have too narrow luminance overlapping."},
      {190, 250, 100, 200, "Source and reference gradients have too narrow luminance overlapping."},
      {50, 200, 60, 220, ""},
  };
  for (const TCase& c : cases) {
    const std::string text = GradientMatchingRefusal(Levels(c.SLow, c.SHigh), Levels(c.RLow, c.RHigh));
    if (c.Starts.empty())
      EXPECT_EQ(text, "");
    else
      EXPECT_EQ(text.rfind(c.Starts, 0), 0u) << text;
  }
}

TEST(GradientMatching, VariabilityScale) {
  struct TCase {
    float SatMax;
    double Variability, V, Knob;
  };
  for (const TCase c : {TCase{0.8f, 200, 1.6875, 0.84375}, TCase{0.5f, 200, 2.0, 1.0}, TCase{0.5f, 100, 1.0, 0.5},
                        TCase{0.04f, 200, 2.0, 1.0}}) {
    const TGradientAnalyzer src = Gradient(0.1f, c.SatMax / 2, 0.2f, c.SatMax);
    TCurves curves;
    TGradientMatchCurves t = curves.Targets();
    const TGradientMatchResult r = MatchGradientCurves(src, src, {50, c.Variability, 80}, t);
    EXPECT_NEAR(r.V, c.V, 1e-6) << c.SatMax;
    EXPECT_NEAR(r.SaturationKnob, c.Knob, 1e-6) << c.SatMax;
  }
}

TEST(GradientMatching, LuminanceCurve) {
  const TGradientAnalyzer src = Gradient(0.1f, 0.2f, 0.3f, 0.6f, 0.2f, 0.6f);
  const TGradientAnalyzer ref = Gradient(0.1f, 0.2f, 0.3f, 0.6f, 0.3f, 0.9f);
  {
    TCurves curves;
    TGradientMatchCurves t = curves.Targets();
    const TGradientMatchResult r = MatchGradientCurves(src, ref, {0, 100, 80}, t);
    EXPECT_FALSE(r.LuminanceCurveOn);
    ASSERT_EQ(curves.Lum.Count(), 2);
    EXPECT_EQ(curves.Lum.Point(0).X, 0);
    EXPECT_EQ(curves.Lum.Point(0).Y, 0);
    EXPECT_EQ(curves.Lum.Point(1).X, 16384);
    EXPECT_EQ(curves.Lum.Point(1).Y, 32767);
  }
  {
    TCurves curves;
    TGradientMatchCurves t = curves.Targets();
    const TGradientMatchResult r = MatchGradientCurves(src, ref, {100, 100, 80}, t);
    EXPECT_TRUE(r.LuminanceCurveOn);
    ASSERT_EQ(curves.Lum.Count(), 4);
    EXPECT_EQ(curves.Lum.Point(1).X, src.LevelLow * 16384 / 255);
    EXPECT_EQ(curves.Lum.Point(1).Y, (ref.LevelLow * 32767 + 127) / 255);
    EXPECT_EQ(curves.Lum.Point(2).X, src.LevelHigh * 16384 / 255);
    EXPECT_EQ(curves.Lum.Point(2).Y, (ref.LevelHigh * 32767 + 127) / 255);
  }
}

// With the luminance curve on, each sample's lightness goes through the
// curve (read by the model curves unit) before the reference is looked up:
// the saturation-by-luma points move from the source's lightness range to
// the reference's.
TEST(GradientMatching, SamplesTakeTheLuminanceCurvesLightness) {
  const TGradientAnalyzer src = Gradient(0.1f, 0.2f, 0.3f, 0.6f, 0.2f, 0.6f);
  const TGradientAnalyzer ref = Gradient(0.1f, 0.2f, 0.3f, 0.6f, 0.3f, 0.9f);
  const auto innerRange = [](const TEnvelopeDots& c) {
    std::pair<int32_t, int32_t> range{16384, 0};
    for (int32_t i = 1; i + 1 < c.Count(); ++i)
      range = {std::min(range.first, c.Point(i).X), std::max(range.second, c.Point(i).X)};
    return range;
  };
  TCurves off, on;
  TGradientMatchCurves t = off.Targets();
  MatchGradientCurves(src, ref, {0, 100, 80}, t);
  t = on.Targets();
  ASSERT_TRUE(MatchGradientCurves(src, ref, {100, 100, 80}, t).LuminanceCurveOn);
  const auto [offLow, offHigh] = innerRange(off.SatLuma);
  const auto [onLow, onHigh] = innerRange(on.SatLuma);
  ASSERT_LT(offLow, offHigh);
  ASSERT_LT(onLow, onHigh);
  // The brightest sample's lightness taken through the luminance curve the
  // match wrote: its point moves up to where that curve sends it (the
  // darkest ones stay at the reference's own darkest level either way).
  const auto through = [&](int32_t x) { return on.Model.CurveValue(float(x) / 16384) * 16384; };
  EXPECT_NEAR(onHigh, through(offHigh), 0.01 * 16384) << offLow << " " << offHigh << " " << onLow << " " << onHigh;
  EXPECT_GT(onHigh, offHigh + 0.1 * 16384);
  EXPECT_GE(onLow, offLow);
  // Unread, the curve changes nothing: the unit's read-out is the one used.
  TCurves unread;
  t = unread.Targets();
  t.LuminanceAt = nullptr;
  MatchGradientCurves(src, ref, {100, 100, 80}, t);
  EXPECT_EQ(innerRange(unread.SatLuma), innerRange(off.SatLuma));
}

TEST(GradientMatching, ColourPointsFollowTheGradient) {
  // Source and reference alike: the RGB curves come out on the diagonal.
  // (A hue span of half a turn or more would be unwrapped the other way.)
  const TGradientAnalyzer g = Gradient(0.1f, 0.1f, 0.5f, 0.9f, 0.3f, 0.7f);
  TCurves curves;
  TGradientMatchCurves t = curves.Targets();
  const TGradientMatchResult r = MatchGradientCurves(g, g, {50, 100, 80}, t);
  EXPECT_GE(r.ColourPoints, 8);
  // The earlier point is gone: two reset points plus one per sample.
  EXPECT_EQ(curves.R.Count(), 2 + r.ColourPoints);
  for (int32_t i = 1; i + 1 < curves.R.Count(); ++i)
    EXPECT_NEAR(curves.R.Point(i).Y, 2 * curves.R.Point(i).X, 0.02 * 32768) << i;
  // Saturation already matches: factors near 1 on the saturation-by-luma curve.
  EXPECT_GT(curves.SatLuma.Count(), 2);
  for (int32_t i = 0; i < curves.SatLuma.Count(); ++i) EXPECT_NEAR(curves.SatLuma.Point(i).Y, 16384, 400) << i;
}

TEST(GradientMatching, SamplesOutsideTheRangeOrNotRisingAddNoPoint) {
  {
    // Hue 0.99 (red channel of the direct converter) is outside (0.04, 0.98).
    const TGradientAnalyzer g = Gradient(0.99f, 0.5f, 0.99f, 0.6f);
    TCurves curves;
    TGradientMatchCurves t = curves.Targets();
    const TGradientMatchResult r = MatchGradientCurves(g, g, {50, 100, 80}, t);
    EXPECT_EQ(r.ColourPoints, 0);
    for (const TEnvelopeDots* c : {&curves.R, &curves.G, &curves.B}) EXPECT_EQ(c->Count(), 2);
  }
  {
    // A flat hue rises by nothing: only the first sample adds points.
    const TGradientAnalyzer g = Gradient(0.3f, 0.2f, 0.3f, 0.9f);
    TCurves curves;
    TGradientMatchCurves t = curves.Targets();
    EXPECT_EQ(MatchGradientCurves(g, g, {50, 100, 80}, t).ColourPoints, 1);
  }
}

TEST(GradientMatching, ABGridMovesTheSamples) {
  const TGradientAnalyzer g = Gradient(0.1f, 0.2f, 0.5f, 0.6f);
  TCurves curves;
  TGradientMatchCurves t = curves.Targets();
  int calls = 0;
  // A grid that halves saturation: matching then asks for more of it.
  t.ABGrid = [&](const THSLPixel128& in, THSLPixel128& out) {
    ++calls;
    out = in;
    out.S = in.S / 2;
  };
  MatchGradientCurves(g, g, {50, 100, 100}, t);
  EXPECT_GT(calls, 10);
  bool raised = false;
  for (int32_t i = 0; i < curves.SatLuma.Count(); ++i) raised |= curves.SatLuma.Point(i).Y > 30000;
  EXPECT_TRUE(raised);
}
