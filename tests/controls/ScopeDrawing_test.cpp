#include "controls/ScopeDrawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "ScopeTestImages.h"
#include "base/ImageHolder.h"
#include "base/ImageRowWorkers.h"
#include "base/ImagesColorRoutines.h"
#include "platform/TBitmap.h"
#include "controls/ImageStatistics.h"

using namespace vantorel::test;

namespace {

// One white column of N opaque pixels beside a column with M (the rest transparent).
TImage32Holder TwoWhiteColumns(int n, int m) {
  const int h = std::max(n, m);
  TImage32Holder image(2, h);
  for (int y = 0; y < h; ++y) {
    image.I.Data[y * 2] = y < n ? Px(255, 255, 255) : 0;
    image.I.Data[y * 2 + 1] = y < m ? Px(255, 255, 255) : 0;
  }
  return image;
}

struct TTallCase {
  bool Parade;
  int Height;
  bool SecondRowHit;
};

class WaveformRows : public ::testing::TestWithParam<TTallCase> {};

TEST_P(WaveformRows, OnlyATallWaveformRepeatsEachHitOneRowLower) {
  const TTallCase& c = GetParam();
  const TImage32Holder source = TwoWhiteColumns(3, 0);
  TImage32Holder dest(c.Parade ? 9 : 3, c.Height);
  (c.Parade ? BuildWaveform2 : BuildWaveform)(source.I, dest.I, false, WaveformScaleWidth);
  // White lands on row 0 of the first column; 3 hits of 2 give 6, below the
  // floor of 16, so the scaled value is 6 * 191 div 16 + 63.
  EXPECT_EQ(RedOf(dest.I.Data[0]), 6 * 191 / 16 + 63);
  EXPECT_EQ(RedOf(dest.I.Data[dest.I.Width]) != 0, c.SecondRowHit);
}

INSTANTIATE_TEST_SUITE_P(ScopeDrawing, WaveformRows,
                         ::testing::Values(TTallCase{false, 256, true}, TTallCase{false, 255, false},
                                           TTallCase{true, 256, false}, TTallCase{true, 300, false}));

TEST(ScopeDrawing, WaveformHitsStopAt250AndScaleByTheBrightest) {
  // Column 0: 200 white pixels reach 250 and stop; column 1: 10 give 20.
  const TImage32Holder source = TwoWhiteColumns(200, 10);
  TImage32Holder dest(3, 40);
  BuildWaveform(source.I, dest.I, false);
  EXPECT_EQ(GreenOf(dest.I.Data[0]), 250 * 191 / 250 + 63);
  EXPECT_EQ(GreenOf(dest.I.Data[1]), 20 * 191 / 250 + 63);
  EXPECT_EQ(GreenOf(dest.I.Data[2]), 0);
}

TEST(ScopeDrawing, ParadePutsEachChannelInItsThird) {
  const TImage32Holder source = RowOf({Px(255, 0, 0)});
  TImage32Holder dest(30, 20);
  BuildWaveform2(source.I, dest.I, false);
  const int h = dest.I.Height - 4;
  // Red at full level on row 0 of the first third; green and blue at 0 on
  // row h of the second and third.
  EXPECT_GT(RedOf(dest.I.Data[0]), 0);
  EXPECT_GT(GreenOf(dest.I.Data[h * 30 + 10]), 0);
  EXPECT_GT(BlueOf(dest.I.Data[h * 30 + 20]), 0);
  EXPECT_EQ(GreenOf(dest.I.Data[h * 30 + 0]), 0);
}

TEST(ScopeDrawing, VectorscopeCellKeepsItsFirst255Pixels) {
  std::vector<uint32_t> pixels(300, Px(100, 50, 20));
  const TImage32Holder source = ImageOf(300, 1, pixels);
  TImage32Holder dest(256, 256);
  BuildVectorscope(source.I, dest.I, false, false, 0, 1);
  // U = 1.07 (-14.8 - 14.55 + 8.78), V = 1.07 (43.9 - 18.4 - 1.42).
  const double u = 1.07 * (-0.148 * 100 - 0.291 * 50 + 0.439 * 20), v = 1.07 * (0.439 * 100 - 0.368 * 50 - 0.071 * 20);
  const int x = static_cast<int>(std::nearbyint((u + 128) * 255 / 256)),
            y = static_cast<int>(std::nearbyint((128 - v) * 255 / 256));
  const uint32_t p = dest.I.Data[y * 256 + x];
  // Sums of 255 pixels, scaled by (255 + 32) / 255 and the largest count 255.
  EXPECT_EQ(RedOf(p), (255 * 100 * 287 / 255) / 255 + 16);
  EXPECT_EQ(GreenOf(p), (255 * 50 * 287 / 255) / 255 + 16);
  EXPECT_EQ(BlueOf(p), (255 * 20 * 287 / 255) / 255 + 16);
}

TEST(ScopeDrawing, VectorscopeLoneHitAgainstALargestCellOf16) {
  std::vector<uint32_t> pixels(16, Px(200, 30, 30));
  pixels.push_back(Px(120, 80, 60));
  const TImage32Holder source = ImageOf(17, 1, pixels);
  TImage32Holder dest(256, 256);
  BuildVectorscope(source.I, dest.I, false, false, 0, 1);
  const double u = 1.07 * (-0.148 * 120 - 0.291 * 80 + 0.439 * 60), v = 1.07 * (0.439 * 120 - 0.368 * 80 - 0.071 * 60);
  const int x = static_cast<int>(std::nearbyint((u + 128) * 255 / 256)),
            y = static_cast<int>(std::nearbyint((128 - v) * 255 / 256));
  ASSERT_NE(x, 128);
  ASSERT_NE(y, 128);
  const uint32_t p = dest.I.Data[y * 256 + x];
  EXPECT_EQ(RedOf(p), 255);  // 120 * 33 div 16 + 16 = 263, held at 255
  EXPECT_EQ(GreenOf(p), 80 * 33 / 16 + 16);
  EXPECT_EQ(BlueOf(p), 60 * 33 / 16 + 16);
}

TEST(ScopeDrawing, SortStripOfATransparentSourceIsBlackKeyedByTheHiddenHues) {
  const TImage32Holder source =
      RowOf({Px(0, 0, 255, 0), Px(0, 255, 0, 0), Px(255, 255, 0, 0), Px(0, 255, 255, 0), Px(255, 0, 255, 0)});
  TImage32Holder strip(5, 3);
  BuildColorSortStrip(source.I, strip.I, true);
  // Samples i * 4 div 5: blue, blue, green, yellow, cyan.
  const std::vector<uint32_t> keys = {43, 85, 128, 171, 171};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(strip.I.Data[y * 5 + x] & 0xFFFFFF, 0u);
      EXPECT_EQ(strip.I.Data[y * 5 + x] >> 24, keys[static_cast<size_t>(x)]) << x << "," << y;
    }
}

TEST(ScopeDrawing, SortStripByLumaKeepsEqualKeysInOrder) {
  const TImage32Holder source = RowOf({Px(200, 200, 200), Px(10, 0, 0), Px(0, 0, 30), Px(100, 100, 100)});
  TImage32Holder strip(4, 1);
  BuildColorSortStrip(source.I, strip.I, false);
  // Samples i * 3 div 4: 0, 0, 1, 2; keys 200, 200, 2, 5.
  EXPECT_EQ(strip.I.Data[0], Px(10, 0, 0, 2));
  EXPECT_EQ(strip.I.Data[1], Px(0, 0, 30, 5));
  EXPECT_EQ(strip.I.Data[2], Px(200, 200, 200, 200));
  EXPECT_EQ(strip.I.Data[3], Px(200, 200, 200, 200));
}

TEST(ScopeDrawing, HistogramBarsFadeDownFromTheTop) {
  TSample32Holder h(2);
  h.I.Data[0] = 1.0f, h.I.Data[1] = 0.5f;
  TImage32Holder image(6, 10);
  DrawLHistogram(h.I, image.I, false, -1);
  // Columns 1..4 show samples 0, 0, 0, 1 (k = i div 3); column 0 and 5 stay empty.
  std::vector<int> column1, column4;
  for (int y = 0; y < 10; ++y)
    column1.push_back(RedOf(image.I.Data[y * 6 + 1])), column4.push_back(RedOf(image.I.Data[y * 6 + 4]));
  EXPECT_EQ(column1, (std::vector<int>{192, 169, 151, 136, 124, 115, 108, 102, 97, 93}));
  EXPECT_EQ(column4, (std::vector<int>{0, 0, 0, 0, 0, 192, 169, 151, 136, 124}));
  EXPECT_EQ(image.I.Data[0], 0u);
}

TEST(ScopeDrawing, RgbHistogramMarksSetTheirOwnChannel) {
  TSample32Holder zero(256);
  TSample32::Clear(zero.I);
  TImage32Holder image(256, 9);
  DrawRGBHistogram(zero.I, zero.I, zero.I, image.I, false, 255, -1, 0);
  // Red mark at the last column, 4 dots on rows 0, 2, 4, 6; blue at column 0
  // with H div 2 = 4 dots as well.
  int red = 0, blue = 0;
  for (int y = 0; y < 9; ++y)
    red += RedOf(image.I.Data[y * 256 + 255]) == 255, blue += BlueOf(image.I.Data[y * 256]) == 255;
  EXPECT_EQ(red, 4);
  EXPECT_EQ(blue, 4);
}

TEST(ScopeDrawing, GradientOfBlackRunsToWhite) {
  TImage32Holder image(256, 2);
  FillGradient(image.I, 0);
  EXPECT_EQ(image.I.Data[0], Px(0, 0, 0));
  EXPECT_EQ(image.I.Data[255], Px(255, 255, 255));
  EXPECT_EQ(image.I.Data[128], Px(128, 128, 128));
}

TEST(ScopeDrawing, CurveImageDotsTheGradientsChannels) {
  TImage32Holder gradient(256, 1);
  FillGradient(gradient.I, Px(255, 128, 0));
  TImage32Holder curve(256, 258);
  BuildCurveImage(gradient.I, curve.I, true, 0, 200, false);
  // Pixel j of the gradient goes to column 255 j div 256: its red j to row
  // 256 (255 - j) div 255, its blue 0 to row 256.
  EXPECT_EQ(RedOf(curve.I.Data[0 * 256 + 254]), 200);
  EXPECT_EQ(RedOf(curve.I.Data[(256 * 155 / 255) * 256 + 99]), 200);
  EXPECT_EQ(BlueOf(curve.I.Data[256 * 256 + 99]), 200);
  EXPECT_EQ(GreenOf(curve.I.Data[256 * 256 + 99]), 0);
}

// Everything the analyzer draws from one source, with a given number of
// image workers.
struct TAnalyzerPictures {
  TImage32Holder Wave{512, 200}, Parade{512, 256}, Tall{300, 256}, Scope{256, 256}, Cube{256, 256}, Wide{300, 300};
  TSample32Holder Luma{256}, Red{256}, Green{256}, Blue{256};
  uint32_t Average = 0, Dark = 0, Bright = 0, ChannelDark = 0, ChannelBright = 0;

  void Draw(const TImage32& source, int threads) {
    vantorel::detail::SetImageFilterThreads(threads);
    const int64_t previous = vantorel::detail::ImageFilterParallelMinPixels();
    vantorel::detail::SetImageFilterParallelMinPixels(1000);
    BuildWaveform(source, Wave.I, true);
    BuildWaveform2(source, Parade.I, true);
    BuildWaveform(source, Tall.I, false);
    BuildVectorscope(source, Scope.I, false, false, 0, 2);
    BuildVectorscope(source, Cube.I, true, true, 0.7f, 1);
    // More cells than 16-bit cell numbers hold.
    BuildVectorscope(source, Wide.I, false, false, 0, 1);
    CalcHistograms(source, &Luma.I, Red.I, Green.I, Blue.I, 0);
    Average = CalcAverageColor(source, Dark, Bright, true);
    CalcAverageColor(source, ChannelDark, ChannelBright, false);
    vantorel::detail::SetImageFilterParallelMinPixels(previous);
    vantorel::detail::SetImageFilterThreads(0);
  }

  void ExpectSame(const TAnalyzerPictures& other) const {
    for (auto [a, b] : {std::pair{&Wave, &other.Wave}, std::pair{&Parade, &other.Parade}, std::pair{&Tall, &other.Tall},
                        std::pair{&Scope, &other.Scope}, std::pair{&Cube, &other.Cube}, std::pair{&Wide, &other.Wide}})
      EXPECT_TRUE(std::equal(a->I.Data, a->I.Data + a->I.Size, b->I.Data));
    for (auto [a, b] : {std::pair{&Luma, &other.Luma}, std::pair{&Red, &other.Red}, std::pair{&Green, &other.Green},
                        std::pair{&Blue, &other.Blue}})
      EXPECT_TRUE(std::equal(a->I.Data, a->I.Data + 256, b->I.Data));
    EXPECT_EQ(Average, other.Average);
    EXPECT_EQ(Dark, other.Dark);
    EXPECT_EQ(Bright, other.Bright);
    EXPECT_EQ(ChannelDark, other.ChannelDark);
    EXPECT_EQ(ChannelBright, other.ChannelBright);
  }
};

// Twelve colours with jittered blue, some pixels hidden: many vectorscope
// cells pass 255 hits, in every part of a split.
TImage32Holder TwelveColours(int32_t w, int32_t h, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (uint32_t& p : pixels) {
    const int k = int(rng() % 12);
    p = Px(k * 20, 255 - k * 20, int(rng() % 8) * 30, rng() % 7 ? 255 : 0);
  }
  return ImageOf(w, h, pixels);
}

// The split across workers gives what one thread gives, the 255-pixel caps
// of the vectorscope and the ties of the darkest and brightest blocks included.
TEST(ScopeDrawing, ThreadedScopesMatchTheSingleThreadedPictures) {
  const TImage32Holder source = TwelveColours(640, 360, 5163);
  TAnalyzerPictures one;
  one.Draw(source.I, 1);
  for (int threads : {2, 6, 8}) {
    SCOPED_TRACE(threads);
    TAnalyzerPictures many;
    many.Draw(source.I, threads);
    one.ExpectSame(many);
  }
}

// A source larger than the vectorscope's chunk of 2^21 pixels: a cell's room
// carries over from one chunk to the next. The rare colour is first met in
// the second chunk; the common ones fill their cells in the first.
TEST(ScopeDrawing, ThreadedScopesMatchAcrossChunksOfALargeSource) {
  TImage32Holder source = TwelveColours(2048, 1100, 5164);
  for (int64_t i = int64_t(1) << 21; i < source.I.Size; i += 97) source.I.Data[i] = Px(30, 200, 250);
  TAnalyzerPictures one, eight;
  one.Draw(source.I, 1);
  eight.Draw(source.I, 8);
  one.ExpectSame(eight);
}

TEST(ScopeDrawing, MarkCrossSitsWhereTheColourFalls) {
  TBitmap bitmap(256, 256, pf32bit);
  VectorscopeDrawMark(bitmap, false, 120, 80, 60, 0x0000FF, 0, 1);  // a red pen
  const double u = 1.07 * (-0.148 * 120 - 0.291 * 80 + 0.439 * 60), v = 1.07 * (0.439 * 120 - 0.368 * 80 - 0.071 * 60);
  const int x = int(std::nearbyint(255 * (u + 128) / 256)), y = int(std::nearbyint(255 * (256 - v - 128) / 256));
  int marked = 0;
  for (int yy = 0; yy < 256; ++yy)
    for (int xx = 0; xx < 256; ++xx) {
      const uint8_t* p = bitmap.ScanLine(yy) + 4 * xx;
      const bool red = p[2] == 255 && p[1] == 0 && p[0] == 0;
      marked += red;
      if (red) {
        EXPECT_TRUE((yy == y && std::abs(xx - x) <= 2) || (xx == x && std::abs(yy - y) <= 2)) << xx << "," << yy;
      }
    }
  EXPECT_EQ(marked, 9);
}

TEST(ScopeDrawing, OppositeGradientRunsFromTheMirrorToTheSaturatedColour) {
  TImage32Holder image(256, 1);
  FillGradient2(image.I, Px(150, 100, 50, 0));
  const uint32_t c = SaturateColorMax(Px(150, 100, 50, 0)), d = InvertColorChroma(c);
  EXPECT_EQ(image.I.Data[0], 0xFF000000u | (d & 0xFFFFFF));
  EXPECT_EQ(image.I.Data[255], 0xFF000000u | (c & 0xFFFFFF));
}

TEST(ScopeDrawing, ColouredHistogramBarsTakeTheirBinsColour) {
  TSample32Holder h(256);
  for (int i = 0; i < 256; ++i) h.I.Data[i] = 1;
  TImage64Holder table(256, 1);
  TImage64::Clear(table.I);
  for (int i = 0; i < 256; ++i) table.I.Data[i] = MakeRGBA64(uint16_t(i), uint16_t(255 - i), 300, 1);
  TImage32Holder image(258, 4);
  DrawLHistogram2(h.I, image.I, table.I, -1, false);
  // Column i + 1 shows bin i; a channel above 255 is held there.
  EXPECT_EQ(image.I.Data[1 + 10], Px(10, 245, 255, 0));
  EXPECT_EQ(image.I.Data[3 * 258 + 1 + 200], Px(200, 55, 255, 0));
  EXPECT_EQ(image.I.Data[0], 0u);
}

// The lightness histograms of the matching dialogs: one grey bar per inner
// column, the histogram stretched over columns 1 .. W-2, on the dark fill
// unless the caller keeps its own background.
TEST(SampleHistogram, BarsSpanTheInnerColumnsOverTheFill) {
  TSample32Holder histogram(3);
  histogram.I.Data[0] = 0.0f;
  histogram.I.Data[1] = 0.5f;
  histogram.I.Data[2] = 1.0f;
  TBitmap bitmap(13, 10, pf32bit);
  const auto grey = [&](int x, int y) { return bitmap.ScanLine(y)[x * 4]; };
  const auto barHeight = [&](int x) {
    int n = 0;
    for (int y = 0; y < 10; ++y) n += grey(x, y) == 0x50;
    return n;
  };
  DrawSampleHistogram(histogram.I, bitmap, false);
  // Columns 1..5 read entry 0, 6..10 entry 1, 11 entry 2.
  const int expected[13] = {0, 0, 0, 0, 0, 0, 4, 4, 4, 4, 4, 9, 0};
  for (int x = 0; x < 13; ++x) {
    EXPECT_EQ(barHeight(x), expected[x]) << x;
    for (int y = 0; y < 10; ++y) {
      const uint8_t v = grey(x, y);
      EXPECT_TRUE(v == 0x28 || v == 0x50) << x << "," << y;
      if (v == 0x50) {
        EXPECT_GE(y, 10 - expected[x]);  // bars stand on the bottom edge
      }
      EXPECT_EQ(bitmap.ScanLine(y)[x * 4 + 1], v);
      EXPECT_EQ(bitmap.ScanLine(y)[x * 4 + 2], v);
    }
  }
  // Kept background: only the bars are painted.
  for (int y = 0; y < 10; ++y) std::fill(bitmap.ScanLine(y), bitmap.ScanLine(y) + 13 * 4, uint8_t(0x77));
  DrawSampleHistogram(histogram.I, bitmap, true);
  for (int x = 0; x < 13; ++x) {
    EXPECT_EQ(barHeight(x), expected[x]) << x;
    for (int y = 0; y < 10 - expected[x]; ++y) EXPECT_EQ(grey(x, y), 0x77) << x << "," << y;
  }
}

}  // namespace
