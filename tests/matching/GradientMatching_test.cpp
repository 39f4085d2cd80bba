#include "matching/GradientMatching.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ImageHolder.h"
#include "lut/EnvelopeDots.h"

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

struct TCurves {
  TEnvelopeDots Lum, SatLuma, R, G, B;
  TCurves() {
    SatLuma.ResetFlat(16384, 2);
    for (TEnvelopeDots* c : {&Lum, &R, &G, &B}) c->Reset(2);
    // A curve left from an earlier match.
    R.AddPoint(8000, 20000, 100);
  }
  TGradientMatchCurves Targets() { return {&Lum, &SatLuma, &R, &G, &B, false, {}}; }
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
