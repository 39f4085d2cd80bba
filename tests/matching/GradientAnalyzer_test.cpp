/*
 * Checks how a short list of colours becomes a gradient over lightness: hue and saturation bounds,
 * a range of levels, and lower and upper tables with 256 entries. Most tests use pass-through
 * converters, so the numbers in a colour list are the hue, saturation and lightness the analyzer
 * sees. The bounds have to be calculated before values are looked up, drawn or shifted. The double
 * analyzer holds a source and a reference, and Align, called after their bounds are known, brings
 * both onto one turn of hue and one common range.
 */
#include "matching/GradientAnalyzer.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/ImageHolder.h"

namespace {

// Converters that read a colour's R, G, B as hue, saturation and lightness
// directly, so a test states the gradient it means.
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

struct THSL {
  float H, S, L;
};

TImage128Holder Colours(const std::vector<THSL>& list) {
  TImage128Holder image(int32_t(list.size()), 1);
  // The pixel is filled in the order blue, green, red, alpha, so lightness goes first and hue
  // third. Direct then reads red as hue and gets the right value back. An empty list gives an
  // image of width 0.
  for (size_t i = 0; i < list.size(); ++i) image->Data[i] = {list[i].L, list[i].S, list[i].H, 1};
  return image;
}

TGradientAnalyzer Analyzer() {
  TGradientAnalyzer g;
  g.ForwardConverter = &Direct;
  g.InverseConverter = &DirectBack;
  return g;
}

bool TablesEmpty(const TGradientAnalyzer& g) {
  // The zeros are compared exactly, over all four components of both tables, so a single leftover
  // entry is enough to fail.
  for (size_t i = 0; i < 256; ++i)
    for (size_t c = 0; c < 4; ++c)
      if (g.Lower[i][c] != 0 || g.Upper[i][c] != 0) return false;
  return true;
}

}  // namespace

TEST(GradientAnalyzer, NoneOrOneColourGivesAnEmptyGradient) {
  TGradientAnalyzer g = Analyzer();
  const TImage128Holder full = Colours({{0.1f, 0.3f, 0.2f}, {0.2f, 0.5f, 0.8f}});
  for (const size_t count : {size_t(0), size_t(1)}) {
    // A full gradient is calculated first on the same analyzer, so values left from it would show
    // when the short list follows.
    g.CalculateGradientBounds(*full);
    ASSERT_GT(g.LevelHigh, 0);
    std::vector<THSL> list;
    if (count == 1) list.push_back({0.4f, 0.4f, 0.4f});
    const TImage128Holder few = Colours(list);
    g.CalculateGradientBounds(*few);
    EXPECT_EQ(g.HueMin, 0);
    EXPECT_EQ(g.HueMax, 0);
    EXPECT_EQ(g.SatMin, 0);
    EXPECT_EQ(g.SatMax, 0);
    EXPECT_EQ(g.LevelLow, 0);
    EXPECT_EQ(g.LevelHigh, 0);
    EXPECT_TRUE(TablesEmpty(g));
  }
  TDoubleGradientAnalyzer d;
  d.Align();
  for (float hue = -1.0f; hue <= 2.0f; hue += 0.05f) EXPECT_EQ(d.HueToX(200, hue), -1) << hue;
  // With no data even saturation 0 gives -1, although it equals both bounds, which are 0 too.
  EXPECT_EQ(d.SaturationToX(200, 0), -1);
}

TEST(GradientAnalyzer, BoundsLevelsAndTables) {
  TGradientAnalyzer g = Analyzer();
  // Given out of order; sorted by lightness.
  const TImage128Holder c = Colours({{0.3f, 0.6f, 0.6f}, {0.1f, 0.2f, 0.2f}});
  g.CalculateGradientBounds(*c);
  EXPECT_FLOAT_EQ(g.HueMin, 0.1f);
  EXPECT_FLOAT_EQ(g.HueMax, 0.3f);
  EXPECT_FLOAT_EQ(g.SatMin, 0.2f);
  EXPECT_FLOAT_EQ(g.SatMax, 0.6f);
  // Levels are lightness times 255: 0.2 gives 51 and 0.6 gives 153. Level 102 lies halfway, so
  // ValueAt below returns hue 0.2 and saturation 0.4.
  EXPECT_EQ(g.LevelLow, 51);
  EXPECT_EQ(g.LevelHigh, 153);
  // A straight gradient: both envelopes follow the line.
  for (int i = 51; i <= 153; ++i) {
    const double t = (i - 51) / 102.0;
    EXPECT_NEAR(g.Upper[size_t(i)][0], 0.1 + 0.2 * t, 1e-5) << i;
    EXPECT_NEAR(g.Lower[size_t(i)][1], 0.2 + 0.4 * t, 1e-5) << i;
    EXPECT_FLOAT_EQ(g.Upper[size_t(i)][2], i / 255.0f);
  }
  // Entries just outside the level range stay zero. Component 2 shows this well, because a filled
  // entry holds i / 255 there.
  EXPECT_EQ(g.Upper[50][2], 0);
  EXPECT_EQ(g.Upper[154][2], 0);
  float h, s, l;
  g.ValueAt(102 / 255.0f, h, s, l);
  EXPECT_NEAR(h, 0.2f, 1e-5);
  EXPECT_NEAR(s, 0.4f, 1e-5);
  EXPECT_NEAR(l, 102 / 255.0f, 1e-6);
}

TEST(GradientAnalyzer, EnvelopesWidenAroundABend) {
  TGradientAnalyzer g = Analyzer();
  // Hue climbs from 0.1 to 0.4 and falls back as lightness rises, so the two envelopes cannot both
  // follow one straight line.
  const TImage128Holder c = Colours({{0.1f, 0.2f, 0.2f}, {0.4f, 0.5f, 0.4f}, {0.1f, 0.2f, 0.6f}});
  g.CalculateGradientBounds(*c);
  bool wider = false;
  for (int i = g.LevelLow; i <= g.LevelHigh; ++i) {
    EXPECT_GE(g.Upper[size_t(i)][0], g.Lower[size_t(i)][0]) << i;
    EXPECT_GE(g.Upper[size_t(i)][1], g.Lower[size_t(i)][1]) << i;
    if (g.Upper[size_t(i)][0] - g.Lower[size_t(i)][0] > 0.01f) wider = true;
  }
  EXPECT_TRUE(wider);
}

TEST(GradientAnalyzer, HuesAcrossZeroAreUnwrapped) {
  TGradientAnalyzer g = Analyzer();
  // From 0.95 to 0.05 is shorter across zero than back through 0.5, so the second hue counts as
  // 1.05 and the range is 0.1 wide, not 0.9.
  const TImage128Holder c = Colours({{0.95f, 0.5f, 0.3f}, {0.05f, 0.5f, 0.7f}});
  g.CalculateGradientBounds(*c);
  EXPECT_FLOAT_EQ(g.HueMin, 0.95f);
  EXPECT_NEAR(g.HueMax, 1.05f, 1e-6);
  // ValueAt brings the hue back into the turn.
  float h, s, l;
  g.ValueAt(0.7f, h, s, l);
  EXPECT_NEAR(h, 0.05f, 1e-5);
}

TEST(GradientAnalyzer, EqualLightnessFillsNoTableEntry) {
  TGradientAnalyzer g = Analyzer();
  const TImage128Holder c = Colours({{0.1f, 0.2f, 0.5f}, {0.3f, 0.6f, 0.5f}, {0.2f, 0.4f, 0.5f}});
  g.CalculateGradientBounds(*c);
  EXPECT_FLOAT_EQ(g.HueMin, 0.1f);
  EXPECT_FLOAT_EQ(g.SatMax, 0.6f);
  // Hue and saturation bounds are still found, but one shared level leaves no span to fill.
  EXPECT_EQ(g.LevelLow, g.LevelHigh);
  EXPECT_TRUE(TablesEmpty(g));
}

TEST(GradientAnalyzer, DrawingWidensANarrowHueRange) {
  TGradientAnalyzer g = Analyzer();
  const TImage128Holder c = Colours({{0.49f, 0.2f, 0.2f}, {0.51f, 0.6f, 0.8f}});
  g.CalculateGradientBounds(*c);
  TImage32Holder picture(256, 100);
  TImage32::Clear(*picture);
  float hMin = 0.49f, hMax = 0.51f, sMin = 0.2f, sMax = 0.6f;
  // The four bounds are passed by reference and come back as the range really drawn. Hue grows
  // from a width of 0.02 to 0.08; saturation, already 0.4 wide, stays.
  g.DrawGradientAnalyzer(*picture, hMin, hMax, sMin, sMax);
  EXPECT_NEAR(hMin, 0.47f, 1e-6);
  EXPECT_NEAR(hMax, 0.55f, 1e-6);
  EXPECT_FLOAT_EQ(sMin, 0.2f);
  EXPECT_FLOAT_EQ(sMax, 0.6f);
  // Columns with data are drawn, those without stay black; the middle line.
  int drawn = 0;
  // Each column is one level. The data covers levels 51 to 204, so column 100 has something drawn
  // in the upper half and column 10 has nothing.
  for (int y = 0; y < 50; ++y) drawn += (picture->Data[y * 256 + 100] & 0xFFFFFF) != 0;
  EXPECT_GT(drawn, 0);
  for (int y = 0; y < 50; ++y) EXPECT_EQ(picture->Data[y * 256 + 10] & 0xFFFFFF, 0u);
  EXPECT_NE(picture->Data[50 * 256 + 10], 0u);
  // A picture smaller than the drawing loses nothing but the pixels outside.
  TImage32Holder small(100, 10);
  g.DrawGradientAnalyzer(*small, hMin, hMax, sMin, sMax);
}

TEST(GradientAnalyzer, ShiftAndPixels) {
  TGradientAnalyzer g = Analyzer();
  const TImage128Holder c = Colours({{0.2f, 0.2f, 0.2f}, {0.3f, 0.6f, 0.8f}});
  g.CalculateGradientBounds(*c);
  const float before = g.Upper[100][0];
  // Moves the hue bounds and the table entries together; level 100 is inside the filled range of
  // 51 to 204.
  g.Shift(-1);
  EXPECT_FLOAT_EQ(g.HueMin, 0.2f - 1);
  EXPECT_FLOAT_EQ(g.Upper[100][0], before - 1);
  // For a height of 200, hue uses the upper half: 0.5 in a range of 0 to 1 lands on 50. A range of
  // zero width still gives a row, 0 or 99. Saturation uses the lower half, from 100 at the maximum
  // to 200 at the minimum.
  EXPECT_EQ(TGradientAnalyzer::HueToPixel(200, 0.5f, 1.0f, 0.0f), 50);
  EXPECT_EQ(TGradientAnalyzer::HueToPixel(200, 0.5f, 0.5f, 0.5f), 0);
  EXPECT_EQ(TGradientAnalyzer::HueToPixel(200, 0.51f, 0.5f, 0.5f), 99);
  EXPECT_EQ(TGradientAnalyzer::SatToPixel(200, 1.0f, 1.0f, 0.0f), 100);
  EXPECT_EQ(TGradientAnalyzer::SatToPixel(200, 0.0f, 1.0f, 0.0f), 200);
}

TEST(GradientAnalyzer, AlignBringsTheReferenceOntoTheSourcesTurn) {
  TDoubleGradientAnalyzer d;
  d.SetColorModel(&Direct, &DirectBack);
  const TImage128Holder src = Colours({{0.2f, 0.2f, 0.2f}, {0.3f, 0.6f, 0.8f}});
  const TImage128Holder ref = Colours({{1.2f, 0.1f, 0.3f}, {1.3f, 0.7f, 0.7f}});
  d.Source.CalculateGradientBounds(*src);
  d.Reference.CalculateGradientBounds(*ref);
  // The reference hues, 1.2 to 1.3, are a full turn above the source, so they move down by 1. The
  // common saturation range then spans both lists, from 0.1 to 0.7.
  d.Align();
  EXPECT_NEAR(d.Reference.HueMin, 0.2f, 1e-6);
  EXPECT_NEAR(d.Reference.HueMax, 0.3f, 1e-6);
  EXPECT_NEAR(d.HueMin, 0.2f, 1e-6);
  EXPECT_NEAR(d.HueMax, 0.3f, 1e-6);
  EXPECT_FLOAT_EQ(d.SatMin, 0.1f);
  EXPECT_FLOAT_EQ(d.SatMax, 0.7f);
  EXPECT_EQ(d.HueToX(200, 0.25f), TGradientAnalyzer::HueToPixel(200, 0.25f, d.HueMax, d.HueMin));
  EXPECT_EQ(d.HueToX(200, 0.5f), -1);
  // A hue below the range counts a turn higher.
  EXPECT_EQ(d.HueToX(200, -0.75f), TGradientAnalyzer::HueToPixel(200, 0.25f, d.HueMax, d.HueMin));
  EXPECT_EQ(d.SaturationToX(200, 0.8f), -1);
  // The upper bound itself still counts as inside and lands on the first row of the lower half,
  // while 0.8 above gives -1.
  EXPECT_EQ(d.SaturationToX(200, 0.7f), 100);

  // An empty reference takes the source's bounds.
  TDoubleGradientAnalyzer e;
  e.SetColorModel(&Direct, &DirectBack);
  e.Source.CalculateGradientBounds(*src);
  e.Align();
  EXPECT_FLOAT_EQ(e.Reference.HueMin, 0.2f);
  EXPECT_FLOAT_EQ(e.Reference.SatMax, 0.6f);
}

TEST(GradientAnalyzer, DefaultsAreHSL) {
  const TGradientAnalyzer g;
  float h, s, l;
  // Pure red has hue 0, full saturation and lightness 0.5 in HSL, and no converter has been set
  // before this call.
  g.ForwardConverter(h, s, l, 1.0f, 0.0f, 0.0f);
  EXPECT_NEAR(h, 0.0f, 1e-6);
  EXPECT_NEAR(s, 1.0f, 1e-6);
  EXPECT_NEAR(l, 0.5f, 1e-6);
}
