#include "matching/CurveExtraction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "MatchingTestSupport.h"
#include "base/ImageHolder.h"

using vantorel::test::MatchingReportRecorder;

namespace {

constexpr uint32_t Opaque(int r, int g, int b) {
  return 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

struct TBlock {
  int R, G, B;
  int Copies = 1;
};

// Uniform 8x8 blocks on a transparent background, 6 pixels apart: the range
// filters grow and shrink every block alike but never mix two, so each block
// keeps its colour and all blocks keep equal pixel counts.
TImage32Holder BlockImage(const std::vector<TBlock>& blocks) {
  std::vector<uint32_t> colours;
  for (const TBlock& b : blocks)
    for (int i = 0; i < b.Copies; ++i) colours.push_back(Opaque(b.R, b.G, b.B));
  const int n = static_cast<int>(colours.size());
  TImage32Holder image(6 + 14 * n, 20);
  for (int64_t i = 0; i < image->Size; ++i) image->Data[i] = 0;
  for (int k = 0; k < n; ++k)
    for (int y = 6; y < 14; ++y)
      for (int x = 6 + 14 * k; x < 14 + 14 * k; ++x) image->Data[y * image->Width + x] = colours[size_t(k)];
  return image;
}

// Single pixels, then transparent ones up to a 4x4 image (for the methods
// that neither filter nor search a range, so counts are exact).
TImage32Holder PixelImage(const std::vector<std::pair<uint32_t, int>>& runs) {
  TImage32Holder image(4, 4);
  int64_t i = 0;
  for (const auto& [colour, count] : runs)
    for (int c = 0; c < count; ++c) image->Data[i++] = colour;
  for (; i < image->Size; ++i) image->Data[i] = 0x00808080u;
  return image;
}

// The scale that moves a colour onto its level's lightness, for the equal-
// weight methods on a 0..255 range: s = (k / (L - 1)) / v.
double EqualWeightScale(const TBlock& c, int k, int levels) {
  const double v = 0.3333 * (c.R + c.G + c.B) / 255.0;
  return (static_cast<double>(k) / (levels - 1)) / v;
}

void ExpectColour(const TCurveLevelColours& got, int level, double r, double g, double b, double tol,
                  const std::string& what) {
  SCOPED_TRACE(what + ", level " + std::to_string(level));
  const auto& c = got.Levels.at(size_t(level)).Colour;
  EXPECT_NEAR(c[0], r, tol);
  EXPECT_NEAR(c[1], g, tol);
  EXPECT_NEAR(c[2], b, tol);
}

void ExpectPoint(const TCurveLevelColours& got, int level, bool r, bool g, bool b, const std::string& what) {
  SCOPED_TRACE(what + ", level " + std::to_string(level));
  const auto& h = got.Levels.at(size_t(level)).HasPoint;
  EXPECT_EQ(h[0], r);
  EXPECT_EQ(h[1], g);
  EXPECT_EQ(h[2], b);
}

TCurveLevelColours LevelColours(TImage32& image, int levels, int method) {
  TCurveLevelColours out;
  EXPECT_TRUE(ExtractCurveLevelColours(image, levels, method, out));
  return out;
}

std::vector<TEnvelopePoint> PointsOf(const TEnvelopeDots& c) {
  std::vector<TEnvelopePoint> out;
  for (int i = 0; i < c.Count(); ++i) out.push_back(c.Point(i));
  return out;
}

}  // namespace

// What sets each extractor method apart, one row a method.
TEST(CurveExtraction, EachMethodReadsTheLevelsItsOwnWay) {
  MatchingReportRecorder reports;
  // Two colours of one level under the 0.35/0.5/0.2 weights (both exactly a
  // quarter of the range: 0.35 R + 0.5 G + 0.2 B = 63.75), P twice.
  const std::vector<TBlock> weighted{{0, 0, 0}, {95, 45, 40, 2}, {25, 90, 50}, {255, 255, 255}};
  // A green that the 0.5 weight of G lifts one level above the equal weights.
  const std::vector<TBlock> green{{0, 0, 0}, {0, 200, 0}, {255, 255, 255}};
  // Two colours per level for equal weights (sums 60, 191, 382, 574: levels
  // 0..3 of 5); the top level holds white and a colour scaled up to it.
  const TBlock topColour{255, 180, 255};
  const std::vector<TBlock> minMax{{0, 0, 0},       {30, 10, 20},    {100, 50, 41},   {40, 80, 71},    {200, 100, 82},
                                   {100, 150, 132}, {230, 200, 144}, {170, 210, 194}, {255, 255, 255}, topColour};
  // Level 2: three colours with red above their grey, one below.
  const std::vector<TBlock> split{{0, 0, 0},     {255, 255, 255}, {100, 50, 41},  {200, 100, 82},
                                  {190, 95, 97}, {180, 110, 92},  {100, 150, 132}};
  // Six pixels of one colour and five of another; levels of 6 fall on
  // multiples of 51, so no scaling.
  const std::vector<std::pair<uint32_t, int>> sixAndFive{{Opaque(51, 204, 0), 6}, {Opaque(153, 0, 255), 5}};

  struct Row {
    const char* What;
    int Method;
    int Levels;
    std::function<TImage32Holder()> Image;
    bool Filters;  // the pixels go through the range filters
    std::function<void(TImage32&)> Check;
  };
  const std::vector<Row> rows{
      {"Average: the mean, no point below 6 pixels", CurveExtractorMethod::Average, 5,
       [&] { return BlockImage(weighted); }, true,
       [&](TImage32& img) {
         const auto c = LevelColours(img, 5, CurveExtractorMethod::Average);
         ExpectColour(c, 1, (2 * 95 + 25) / 3.0, (2 * 45 + 90) / 3.0, (2 * 40 + 50) / 3.0, 0.01, "mean");
         EXPECT_EQ(c.Levels[2].Count, 0);
         ExpectPoint(c, 2, false, false, false, "empty level");
         ExpectPoint(c, 3, false, false, false, "empty level");
         ExpectPoint(c, 1, true, true, true, "used level");
       }},
      {"MinMaxMid: (min + max + mean) / 3, empty levels still get a colour", CurveExtractorMethod::MinMaxMid, 5,
       [&] { return BlockImage(weighted); }, true,
       [&](TImage32& img) {
         const auto c = LevelColours(img, 5, CurveExtractorMethod::MinMaxMid);
         const double meanR = (2 * 95 + 25) / 3.0, meanG = 60, meanB = (2 * 40 + 50) / 3.0;
         ExpectColour(c, 1, (25 + 95 + meanR) / 3, (45 + 90 + meanG) / 3, (40 + 50 + meanB) / 3, 0.01, "mmm");
         ExpectPoint(c, 2, true, true, true, "empty level");
         ExpectColour(c, 2, 32767.5, 32767.5, 32767.5, 0.01, "empty level: (65535 + 0) / 2");
       }},
      {"MinMaxMid: G weighs 0.5, the green goes to level 2", CurveExtractorMethod::MinMaxMid, 5,
       [&] { return BlockImage(green); }, true,
       [&](TImage32& img) {
         const auto c = LevelColours(img, 5, CurveExtractorMethod::MinMaxMid);
         EXPECT_EQ(c.Levels[2].Count, c.Levels[0].Count);
         EXPECT_EQ(c.Levels[1].Count, 0);
       }},
      {"MinMaxMid 2: equal weights, the green goes to level 1", CurveExtractorMethod::MinMaxMid2, 5,
       [&] { return BlockImage(green); }, true,
       [&](TImage32& img) {
         const auto c = LevelColours(img, 5, CurveExtractorMethod::MinMaxMid2);
         EXPECT_EQ(c.Levels[1].Count, c.Levels[0].Count);
         EXPECT_EQ(c.Levels[2].Count, 0);
         // One colour in the level: min, max and mean agree, scaled onto the level.
         ExpectColour(c, 1, 0, 200 * EqualWeightScale({0, 200, 0}, 1, 5), 0, 0.01, "single colour");
       }},
      {"MinMax: a third, the middle, two thirds, the mean at the top", CurveExtractorMethod::MinMax, 5,
       [&] { return BlockImage(minMax); }, true,
       [&](TImage32& img) {
         const auto c = LevelColours(img, 5, CurveExtractorMethod::MinMax);
         // The level scales of these colours lie within 0.15 % of 1.
         ExpectColour(c, 0, 30 / 3.0, 10 / 3.0, 20 / 3.0, 1e-9, "min + (max - min) / 3");
         ExpectColour(c, 1, 40 + 60 / 3.0, 50 + 30 / 3.0, 41 + 30 / 3.0, 0.4, "min + (max - min) / 3");
         ExpectColour(c, 2, 150, 125, 107, 0.4, "the middle");
         ExpectColour(c, 3, 170 + 60 * 2 / 3.0, 200 + 10 * 2 / 3.0, 144 + 50 * 2 / 3.0, 0.4, "two thirds");
         const double sw = EqualWeightScale({255, 255, 255}, 4, 5), st = EqualWeightScale(topColour, 4, 5);
         ExpectColour(c, 4, (255 * sw + 255 * st) / 2, (255 * sw + 180 * st) / 2, (255 * sw + 255 * st) / 2, 1e-6,
                      "the mean");
         for (int k = 0; k < 5; ++k) ExpectPoint(c, k, true, true, true, "every level");
       }},
      {"MinMaxAvg: means above and below the grey, points where both exist", CurveExtractorMethod::MinMaxAvg, 5,
       [&] { return BlockImage(split); }, true,
       [&](TImage32& img) {
         const auto c = LevelColours(img, 5, CurveExtractorMethod::MinMaxAvg);
         // Red: 200, 190, 180 above, 100 below; green and blue: one above.
         ExpectColour(c, 2, (190 + 100) / 2.0, (150 + (100 + 95 + 110) / 3.0) / 2, (132 + (82 + 97 + 92) / 3.0) / 2,
                      0.4, "mean of the two means");
         ExpectPoint(c, 2, true, true, true, "both groups");
         // (100, 50, 41): red only above its grey, green and blue only below.
         ExpectPoint(c, 1, false, false, false, "one group");
         ExpectPoint(c, 0, true, true, true, "first level always");
         ExpectPoint(c, 4, true, true, true, "last level always");
       }},
      {"Red: levels by red alone, no point at 5 pixels", CurveExtractorMethod::Red, 6,
       [&] { return PixelImage(sixAndFive); }, false,
       [&](TImage32& img) {
         const auto c = LevelColours(img, 6, CurveExtractorMethod::Red);
         EXPECT_EQ(c.Levels[1].Count, 6);
         ExpectColour(c, 1, 51, 204, 0, 1e-9, "six pixels");
         EXPECT_EQ(c.Levels[3].Count, 5);
         ExpectPoint(c, 3, false, false, false, "five pixels");
         EXPECT_EQ(c.Min, (std::array<int32_t, 3>{0, 0, 0}));
         EXPECT_EQ(c.Max, (std::array<int32_t, 3>{255, 255, 255}));
       }},
      {"Green: levels by green alone", CurveExtractorMethod::Green, 6, [&] { return PixelImage(sixAndFive); }, false,
       [&](TImage32& img) {
         const auto c = LevelColours(img, 6, CurveExtractorMethod::Green);
         EXPECT_EQ(c.Levels[4].Count, 6);
         ExpectColour(c, 4, 51, 204, 0, 1e-9, "six pixels");
         EXPECT_EQ(c.Levels[0].Count, 5);
         ExpectPoint(c, 0, false, false, false, "five pixels");
       }},
      {"Blue: levels by blue alone", CurveExtractorMethod::Blue, 6, [&] { return PixelImage(sixAndFive); }, false,
       [&](TImage32& img) {
         const auto c = LevelColours(img, 6, CurveExtractorMethod::Blue);
         EXPECT_EQ(c.Levels[0].Count, 6);
         ExpectColour(c, 0, 51, 204, 0, 1e-9, "six pixels");
         EXPECT_EQ(c.Levels[5].Count, 5);
         ExpectPoint(c, 5, false, false, false, "five pixels");
       }},
      {"Equalize: points at the cumulative shares of the channel's histogram", CurveExtractorMethod::Equalize, 5,
       [&] {
         return BlockImage({{0, 0, 0}, {64, 64, 64}, {128, 128, 128}, {192, 192, 192}, {255, 255, 255}});
       },
       true,
       [&](TImage32& img) {
         TEnvelopeDots r, g, b;
         ASSERT_TRUE(ExtractCurvesFromImage(img, r, g, 5, false, CurveExtractorMethod::Equalize, b));
         // Five equally full bins: shares 0, 1/5 .. 4/5 against levels 0, 1/4 .. 1.
         ASSERT_EQ(r.Count(), 5);
         for (int j = 0; j < 5; ++j) {
           EXPECT_NEAR(r.Point(j).X, 16384.0 * j / 5, 1) << j;
           EXPECT_NEAR(r.Point(j).Y, 32767.0 * j / 4, 1) << j;
         }
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.What);
    TImage32Holder image = row.Image();
    TImage32Holder before(image->Width, image->Height);
    TImage32::Copy(before.I, image.I);
    row.Check(image.I);
    EXPECT_EQ(!TImage32::SameAs(image.I, before.I), row.Filters);
  }
  EXPECT_TRUE(reports.Texts().empty());
}

TEST(CurveExtraction, EqualizeInvertedMapsLevelsToShares) {
  TImage32Holder image = BlockImage({{0, 0, 0}, {64, 64, 64}, {128, 128, 128}, {192, 192, 192}, {255, 255, 255}});
  TEnvelopeDots r, g, b;
  ASSERT_TRUE(ExtractCurvesFromImage(image.I, r, g, 5, true, CurveExtractorMethod::Equalize, b));
  for (TEnvelopeDots* c : {&r, &g, &b}) {
    ASSERT_EQ(c->Count(), 5);
    for (int j = 0; j < 5; ++j) {
      EXPECT_EQ(c->Point(j).X, 4096 * j);
      EXPECT_NEAR(c->Point(j).Y, 32767.0 * j / 5, 1);
    }
  }
}

// Level colours become points at k * 16384 div (L - 1); the mean-based
// methods stretch Y by (L + 1) / L; the range methods pin the ends to the
// channel's range; Inverted swaps X and Y.
TEST(CurveExtraction, PointsFromLevels) {
  MatchingReportRecorder reports;
  {
    SCOPED_TRACE("Average, L = 5");
    TImage32Holder image = BlockImage({{0, 0, 0}, {95, 45, 40, 2}, {25, 90, 50}, {255, 255, 255}});
    TEnvelopeDots r, g, b;
    ASSERT_TRUE(ExtractCurvesFromImage(image.I, r, g, 5, false, CurveExtractorMethod::Average, b));
    // Levels 2 and 3 are empty: the first, level 1 and the last.
    ASSERT_EQ(r.Count(), 3);
    EXPECT_EQ(r.Point(0), (TEnvelopePoint{0, 0, 0}));
    EXPECT_EQ(r.Point(1).X, 4096);
    EXPECT_EQ(r.Point(1).Y, std::lround((2 * 95 + 25) / 3.0 / 255 * 32767 * 6 / 5));
    EXPECT_EQ(r.Point(2), (TEnvelopePoint{16384, 32767, 0}));
  }
  {
    SCOPED_TRACE("MinMax pins both ends to the channel range");
    // Range of red 40..200 (the black and white of other channels come
    // from elsewhere).
    TImage32Holder image = BlockImage({{40, 0, 0}, {120, 128, 128}, {200, 255, 255}});
    TEnvelopeDots r, g, b;
    ASSERT_TRUE(ExtractCurvesFromImage(image.I, r, g, 5, false, CurveExtractorMethod::MinMax, b));
    ASSERT_EQ(r.Count(), 5);
    EXPECT_EQ(r.Point(0).Y, std::lround(40 * 32767.0 / 255));
    EXPECT_EQ(r.Point(4).Y, std::lround(200 * 32767.0 / 255));
    for (int k = 0; k < 5; ++k) EXPECT_EQ(r.Point(k).X, 4096 * k);
  }
  {
    SCOPED_TRACE("Red keeps its ends, L = 6");
    TImage32Holder image = PixelImage({{Opaque(51, 204, 0), 6}, {Opaque(255, 102, 51), 6}});
    TEnvelopeDots r, g, b;
    ASSERT_TRUE(ExtractCurvesFromImage(image.I, r, g, 6, false, CurveExtractorMethod::Red, b));
    // Level 0 is empty: (0, 0); level 1; level 5 holds the second colour.
    ASSERT_EQ(g.Count(), 3);
    EXPECT_EQ(g.Point(0), (TEnvelopePoint{0, 0, 0}));
    EXPECT_EQ(g.Point(1), (TEnvelopePoint{3276, 26214, 0}));  // 16384 div 5; 204 / 255 * 32767
    EXPECT_EQ(g.Point(2), (TEnvelopePoint{16384, 13107, 0}));
    TImage32Holder again = PixelImage({{Opaque(51, 204, 0), 6}, {Opaque(255, 102, 51), 6}});
    TEnvelopeDots ir, ig, ib;
    ASSERT_TRUE(ExtractCurvesFromImage(again.I, ir, ig, 6, true, CurveExtractorMethod::Red, ib));
    TEnvelopeDots swapped;
    swapped.CopyFrom(&g);
    swapped.SwapXY();
    swapped.Recalc();
    EXPECT_EQ(PointsOf(ig), PointsOf(swapped));
  }
  EXPECT_TRUE(reports.Texts().empty());
}

TEST(CurveExtraction, RefusalsLeaveTheCurvesAlone) {
  MatchingReportRecorder reports;
  struct Case {
    const char* What;
    bool EmptyImage;
    int Levels;
    int Method;
    const char* Message;
  };
  const std::vector<Case> cases{
      {"empty image", true, 10, 0, "ExtractCurvesFromImage: image is empty"},
      {"one level", false, 1, 0, "ExtractCurvesFromImage: 1 levels, 2 to 130 are possible"},
      {"no levels", false, 0, 3, "ExtractCurvesFromImage: 0 levels, 2 to 130 are possible"},
      {"more levels than points", false, 131, 5, "ExtractCurvesFromImage: 131 levels, 2 to 130 are possible"},
      {"unknown method", false, 10, 9, "ExtractCurvesFromImage: unknown method 9"},
      {"negative method", false, 10, -1, "ExtractCurvesFromImage: unknown method -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    vantorel::test::MatchingReports().clear();
    TImage32Holder image;
    if (!c.EmptyImage) image = BlockImage({{0, 0, 0}, {255, 255, 255}});
    TEnvelopeDots r, g, b;
    r.Randomize(5);
    const auto before = PointsOf(r);
    EXPECT_FALSE(ExtractCurvesFromImage(image.I, r, g, c.Levels, false, c.Method, b));
    EXPECT_EQ(PointsOf(r), before);
    EXPECT_EQ(reports.Texts(), (std::vector<std::string>{c.Message}));
  }
}

// No pixel with alpha above 128: not an error; the level colours keep their
// start values and the ends span the whole range.
TEST(CurveExtraction, FullyMaskedImageGivesCurvesFromTheStartValues) {
  MatchingReportRecorder reports;
  for (int method = 0; method < CurveExtractorMethod::Count; ++method) {
    SCOPED_TRACE(method);
    TImage32Holder image(16, 16);
    for (int64_t i = 0; i < image->Size; ++i) image->Data[i] = 0x80A0B0C0u;  // alpha 128
    TEnvelopeDots r, g, b;
    ASSERT_TRUE(ExtractCurvesFromImage(image.I, r, g, 10, false, method, b));
    ASSERT_GE(r.Count(), 2);
    EXPECT_EQ(r.Point(0).X, 0);
    EXPECT_EQ(r.Point(r.Count() - 1).X, 16384);
    for (int i = 0; i < r.Count(); ++i) EXPECT_LE(r.Point(i).Y, 32767);
  }
  EXPECT_TRUE(reports.Texts().empty());
}

TEST(CurveExtraction, DegradeLevelsOfItem) {
  const std::vector<std::pair<int, int>> cases{{-1, 10}, {0, 5}, {1, 10}, {2, 15}, {3, 20}, {4, 40}, {5, 60}, {6, 10}};
  for (const auto& [item, levels] : cases) EXPECT_EQ(DegradeLevelsOfItem(item), levels) << item;
}

TEST(EqualizeHistogramByCurve, Ranges) {
  struct Case {
    const char* What;
    std::vector<float> Bins;
    int Low, High;
    bool FromDistribution;
    std::vector<TEnvelopePoint> Points;
  };
  const std::vector<Case> cases{
      // Shares before each bin 0, 1/4, 1/2, 3/4, 1 (the last bin empty).
      // (The share at the last bin is read a hair inside it: 32766.)
      {"level to share",
       {1, 1, 1, 1, 0},
       0,
       255,
       false,
       {{0, 0, 0}, {4096, 8192, 0}, {8192, 16384, 0}, {12288, 24575, 0}, {16384, 32766, 0}}},
      {"share to level",
       {1, 1, 1, 1, 0},
       0,
       255,
       true,
       {{0, 0, 0}, {4096, 8192, 0}, {8192, 16384, 0}, {12288, 24575, 0}, {16384, 32767, 0}}},
      // Levels of 51..204: Y from 51/255 to 204/255.
      {"low and high",
       {1, 1, 1, 1, 0},
       51,
       204,
       true,
       {{0, 6553, 0}, {4096, 11468, 0}, {8192, 16384, 0}, {12288, 21299, 0}, {16384, 26214, 0}}},
      // Automatic: used bins 3..4 keep the points from bin 1 to bin 5.
      {"automatic range",
       {0, 0, 0, 2, 2, 0, 0, 0, 0},
       -1,
       -1,
       false,
       {{2048, 0, 0}, {4096, 0, 0}, {6144, 0, 0}, {8192, 16384, 0}, {10240, 32767, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TSample32Holder h(static_cast<int32_t>(c.Bins.size()));
    std::memcpy(h->Data, c.Bins.data(), c.Bins.size() * sizeof(float));
    TEnvelopeDots curve;
    EqualizeHistogramByCurve(*h, curve, c.Low, c.FromDistribution, static_cast<int32_t>(c.Bins.size()), c.High);
    EXPECT_EQ(PointsOf(curve), c.Points);
    // The caller's histogram is left as it was.
    EXPECT_EQ(std::vector<float>(h->Data, h->Data + h->Count), c.Bins);
  }
}

TEST(EqualizeHistogramByCurve, EmptyHistogramLeavesTheDiagonal) {
  for (int bins : {0, 1, 8}) {
    SCOPED_TRACE(bins);
    TSample32Holder h;
    if (bins > 0) {
      TSample32::Alloc(h.I, bins);
      TSample32::Clear(h.I);
    }
    TEnvelopeDots curve;
    curve.Randomize(4);
    EqualizeHistogramByCurve(*h, curve, 0, true, 6, 255);
    ASSERT_EQ(curve.Count(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(curve.Point(i), (TEnvelopePoint{i * 16384 / 5, i * 32767 / 5, 0}));
  }
}

TEST(ApplyCurvesToImage32, AmountBlendsCurveAndOriginal) {
  TEnvelopeDots identity, negative, half;
  identity.Reset(2);
  negative.Reset(2);
  negative.SetPoint(0, 0, 32767);
  negative.SetPoint(1, 16384, 0);
  negative.Recalc();
  half.ResetFlat(16384, 2);  // 16384 / 128.502 = 127.498
  struct Case {
    const char* What;
    const TEnvelopeDots* Curve;
    float Amount;
    std::function<int(int)> Expected;
  };
  const std::vector<Case> cases{
      {"identity", &identity, 1.0f, [](int c) { return c; }},
      {"amount 0", &negative, 0.0f, [](int c) { return c; }},
      {"negative", &negative, 1.0f, [](int c) { return 255 - c; }},
      {"half of the negative", &negative, 0.5f, [](int) { return 128; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TImage32Holder image(256, 1);
    for (int i = 0; i < 256; ++i) image->Data[i] = (uint32_t(i) << 24) | (Opaque(i, 255 - i, i) & 0xFFFFFFu);
    ApplyCurvesToImage32(image.I, *c.Curve, *c.Curve, c.Amount, *c.Curve);
    for (int i = 0; i < 256; ++i) {
      const uint32_t px = image->Data[i];
      ASSERT_EQ(px >> 24, uint32_t(i));
      EXPECT_NEAR(int(px >> 16 & 0xFF), c.Expected(i), 1) << i;
      EXPECT_NEAR(int(px >> 8 & 0xFF), c.Expected(255 - i), 1) << i;
      EXPECT_NEAR(int(px & 0xFF), c.Expected(i), 1) << i;
    }
  }
  // Each channel its own curve.
  TImage32Holder image(1, 1);
  image->Data[0] = Opaque(10, 20, 30);
  ApplyCurvesToImage32(image.I, negative, half, 1.0f, identity);
  EXPECT_EQ(image->Data[0], Opaque(245, 127, 30));
}

// Master and the new channel curves together give the old channel curves.
TEST(ExtractMasterCurveFromRGB, MasterAndNewCurvesGiveTheOldOnes) {
  auto make = [](TEnvelopeDots& c, std::vector<std::pair<int, int>> pts) {
    c.Clear();
    for (auto [x, y] : pts) c.AddPoint(x, y, 0);
    c.Recalc();
  };
  for (bool masterFirst : {true, false}) {
    SCOPED_TRACE(masterFirst ? "master first" : "master after");
    TEnvelopeDots r, g, b, oldR, oldG, oldB, master;
    make(r, {{0, 0}, {4000, 12000}, {10000, 26000}, {16384, 32767}});
    make(g, {{0, 1000}, {8192, 18000}, {16384, 31000}});
    make(b, {{0, 0}, {6000, 9000}, {12000, 24000}, {16384, 32767}});
    oldR.CopyFrom(&r);
    oldG.CopyFrom(&g);
    oldB.CopyFrom(&b);
    master.Reset(2);
    ExtractMasterCurveFromRGB(r, g, b, masterFirst, master);
    // The master is the mean of the three.
    for (int x = 0; x <= 16384; x += 512)
      EXPECT_NEAR(master.GetValueS(x), (oldR.GetValueS(x) + oldG.GetValueS(x) + oldB.GetValueS(x)) / 3, 0.01 * 32767)
          << x;
    const std::vector<std::pair<TEnvelopeDots*, TEnvelopeDots*>> pairs{{&r, &oldR}, {&g, &oldG}, {&b, &oldB}};
    for (auto [now, old] : pairs) {
      for (int x = 0; x <= 16384; x += 256) {
        // Master after the channel curve can only give what Master reaches.
        const float want = old->GetValueS(x);
        if (!masterFirst && (want < master.GetValueS(0) || want > master.GetValueS(16384))) continue;
        const float through = masterFirst ? now->GetValueS(master.GetValueS(x) / 32767.0f * 16384.0f)
                                          : master.GetValueS(now->GetValueS(x) / 32767.0f * 16384.0f);
        // Master first: within 1 %. Master after reads the inverse of Master
        // (a spline through its swapped points) near Master's own ends too,
        // where it strays a little more.
        EXPECT_NEAR(through, want, (masterFirst ? 0.01 : 0.02) * 32767) << x;
      }
    }
  }
}
