/*
 * Checks the mask table built from an image's marked pixels, and the picture drawn from such a
 * table. Building counts marked pixels per hue, saturation and lightness node and turns the counts
 * into values from 0 to 1; drawing puts strokes for the set nodes over a grey gradient. The build
 * tests find their nodes through NodeOf, while the drawing tests compare the result with a bare
 * gradient through ChangedRows.
 */
#include "controls/HSLMaskPreview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <set>
#include <vector>

#include "base/ImageHolder.h"
#include "base/ImagesDrawing.h"
#include "lut/LUTMasks.h"
#include "lut/Lib3DLUT.h"

namespace {

constexpr double kPi = std::numbers::pi;

TEST(HSLMaskPreview, ZoomSetsTheTilt) {
  // The tilt follows 40 per unit of zoom, held between 2 and 80: zoom 0 still gives 2, and zoom 5
  // gives 80 instead of 200.
  for (auto [zoom, tilt] : {std::pair{0.0, 2}, std::pair{1.0, 40}, std::pair{2.0, 80}, std::pair{5.0, 80}})
    EXPECT_EQ(HSLMaskTilt(zoom), tilt) << zoom;
}

TEST(HSLMaskPreview, AnglesFoldIntoOneTurnButTwoPiStays) {
  // Whole turns are added or removed, as in 7 pi - 6 pi = pi, but exactly 2 pi is not folded to 0.
  for (auto [angle, drawn] :
       {std::pair{-kPi, kPi}, std::pair{7 * kPi, kPi}, std::pair{2 * kPi, 2 * kPi}, std::pair{0.5, 0.5}})
    EXPECT_NEAR(HSLMaskAngle(angle), drawn, 1e-9) << angle;
}

struct TMarked {
  uint16_t R, G, B;
  int Count;
};

// Marks Count pixels of each colour (alpha above 30000) among unmarked ones.
TImage64Holder Marked(const std::vector<TMarked>& colors) {
  // Starts at 1 to leave room for the unmarked pixel at the end.
  int total = 1;
  for (const TMarked& c : colors) total += c.Count;
  TImage64Holder image(total, 1);
  int i = 0;
  for (const TMarked& c : colors)
    for (int k = 0; k < c.Count; ++k) image.I.Data[i++] = MakeRGBA64(c.R, c.G, c.B, 40000);
  image.I.Data[i] = MakeRGBA64(0, 0, 65535, 30000);  // not marked: alpha not above 30000
  return image;
}

// Finds a colour's node by adding it to a fresh table and taking the position of the largest
// value, which spares the tests from repeating the colour arithmetic. The table size must match
// that of the table under test, or the index means another node.
int NodeOf(uint16_t r, uint16_t g, uint16_t b) {
  T3DLut lut;
  lut.SetSize3(144, 10, 16);
  AddAtHSLNode(lut, r / 65535.0f, g / 65535.0f, b / 65535.0f, 1, 1, 1);
  return static_cast<int>(std::max_element(lut.R.get(), lut.R.get() + lut.NodeCount) - lut.R.get());
}

TEST(HSLMaskPreview, NodeValuesRampBetweenFourAndEightPercentOfTheLargest) {
  const std::vector<TMarked> colors = {
      {65535, 0, 0, 1000}, {0, 65535, 0, 40}, {0, 0, 65535, 60}, {65535, 65535, 0, 80}};
  T3DLut lut;
  ASSERT_TRUE(lut.SetSize3(144, 10, 16));
  Build3DLUTHSLMaskFromSelection(Marked(colors).I, lut);
  // The largest count is 1000, so the ramp runs from 40 to 80 pixels: 40 gives 0, 60 gives (60 -
  // 40) / 40 = 0.5, and 80 and above give 1.
  const float expected[] = {1.0f, 0.0f, 0.5f, 1.0f};
  for (size_t k = 0; k < colors.size(); ++k) {
    const int node = NodeOf(colors[k].R, colors[k].G, colors[k].B);
    EXPECT_NEAR(lut.R[node], expected[k], 1e-5) << k;
    EXPECT_EQ(lut.R[node], lut.B[node]);
  }
}

TEST(HSLMaskPreview, OneMarkedPixelSelectsNothingTwoSelectTheirNode) {
  for (auto [count, value] : {std::pair{1, 0.0f}, std::pair{2, 1.0f}}) {
    T3DLut lut;
    ASSERT_TRUE(lut.SetSize3(144, 10, 16));
    lut.R[5] = 7;  // stale values go
    Build3DLUTHSLMaskFromSelection(Marked({{30000, 20000, 10000, count}}).I, lut);
    const int node = NodeOf(30000, 20000, 10000);
    EXPECT_FLOAT_EQ(lut.R[node], value);
    // The expected number of set nodes is count - 1, none for one pixel and one for two, which
    // also shows that the stale value is gone.
    EXPECT_EQ(std::count_if(lut.R.get(), lut.R.get() + lut.NodeCount, [](float v) { return v != 0; }), count - 1);
  }
}

TImage32Holder Background(int w, int h) {
  TImage32Holder image(w, h);
  // Must stay the same gradient that Draw3DLUTHSLMask paints first, or untouched rows would count
  // as changed.
  FillVerticalGreyGradient(image.I, 0, 64, 255);
  return image;
}

// Rows that differ from the background.
std::set<int> ChangedRows(const TImage32Holder& image) {
  const TImage32Holder bg = Background(image.I.Width, image.I.Height);
  std::set<int> rows;
  for (int64_t i = 0; i < image.I.Size; ++i)
    if (image.I.Data[i] != bg.I.Data[i]) rows.insert(static_cast<int>(i / image.I.Width));
  return rows;
}

TEST(HSLMaskPreview, SingleStepLutsDrawOnlyTheBackground) {
  for (auto [s, l] : {std::pair{1, 4}, std::pair{4, 1}}) {
    T3DLut lut;
    ASSERT_TRUE(lut.SetSize3(8, s, l));
    // Every node is set, so an unchanged picture comes from the single step and not from an empty
    // mask.
    std::fill(lut.R.get(), lut.R.get() + lut.NodeCount, 1.0f);
    TImage32Holder image(60, 50);
    Draw3DLUTHSLMask(image.I, lut, 1, 0);
    EXPECT_TRUE(ChangedRows(image).empty());
  }
}

TEST(HSLMaskPreview, TopLevelDrawsNothingAndTheNextOnlyRadialStrokes) {
  const int W = 80, H = 100, L = 4;
  const int e = HSLMaskTilt(1);
  // With H = 100 and a tilt of 40 these are g = 59, y0 = 80 and ry = 18. Level 2 then has its base
  // at 80 - 118 / 3 = 41, and its strokes may touch rows 22 to 60.
  const int g = H * (100 - e) / 100 - 1, y0 = H * (100 - e / 2) / 100, ry = (H * e / 100) / 2 - 2;
  for (int level : {L - 1, L - 2}) {
    T3DLut lut;
    ASSERT_TRUE(lut.SetSize3(8, 3, L));
    // Hue runs fastest, then saturation, then level: h = 1, s = 2, level = 2 is node 1 + 8 * (2 +
    // 6) = 65.
    for (int h = 0; h < 8; ++h)
      for (int s = 0; s < 3; ++s) lut.R[h + 8 * (s + 3 * level)] = 1.0f;
    TImage32Holder image(W, H);
    Draw3DLUTHSLMask(image.I, lut, 1, 0.3);
    const std::set<int> rows = ChangedRows(image);
    if (level == L - 1) {
      EXPECT_TRUE(rows.empty());
      continue;
    }
    // Radial strokes stay within the tilted disc of their level; a vertical
    // stroke would reach a whole level spacing higher.
    const int base = y0 - level * g / (L - 1);
    ASSERT_FALSE(rows.empty());
    EXPECT_GE(*rows.begin(), base - ry - 1);
    EXPECT_LE(*rows.rbegin(), base + ry + 1);
  }
}

TEST(HSLMaskPreview, TinyImagesAreClippedNotOverrun) {
  T3DLut lut;
  ASSERT_TRUE(lut.SetSize3(144, 10, 16));
  std::fill(lut.R.get(), lut.R.get() + lut.NodeCount, 1.0f);
  // Strokes still land, but only inside the image (the sanitizer build
  // catches a write past it).
  for (auto [w, h] : {std::pair{2, 3}, std::pair{5, 4}}) {
    // Zoom 0 means a tilt of 2, and by the formulas of the test above a height of 3 gives ry = 0 /
    // 2 - 2 = -2, so the geometry degenerates while strokes must still appear.
    TImage32Holder image(w, h);
    Draw3DLUTHSLMask(image.I, lut, 0, 1);
    EXPECT_FALSE(ChangedRows(image).empty()) << w << "x" << h;
  }
}

}  // namespace
