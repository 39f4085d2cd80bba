#include "controls/ImageStatistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "ScopeTestImages.h"
#include "base/ImageHolder.h"
#include "base/ImageRowWorkers.h"

using namespace vantorel::test;

namespace {

std::vector<int> NonZeroBins(const TSample32& s) {
  std::vector<int> bins;
  for (int i = 0; i < s.Count; ++i)
    if (s.Data[i] != 0) bins.push_back(i);
  return bins;
}

TEST(ImageStatistics, HueBinsOfPrimariesAndGreyIsSkipped) {
  const TImage32Holder image = RowOf({Px(255, 0, 0), Px(255, 255, 0), Px(255, 0, 255), Px(128, 128, 128)});
  TImage64Holder table(256, 1);
  TSample32Holder hue(256);
  CalcHueHistogram(image.I, table.I, hue.I);
  struct Bin {
    int Index, R, G, B;
  };
  int counted = 0;
  for (const Bin& b : {Bin{43, 255, 0, 0}, Bin{86, 255, 255, 0}, Bin{0, 255, 0, 255}}) {
    const TRGBAPixel64& e = table.I.Data[b.Index];
    EXPECT_EQ(e.A, 1) << b.Index;
    EXPECT_EQ(e.R, b.R) << b.Index;
    EXPECT_EQ(e.G, b.G) << b.Index;
    EXPECT_EQ(e.B, b.B) << b.Index;
  }
  for (int i = 0; i < 256; ++i) counted += table.I.Data[i].A;
  EXPECT_EQ(counted, 3) << "the grey pixel has no hue";
  // Smoothing spreads each hit to its two neighbours, cyclically.
  EXPECT_EQ(NonZeroBins(hue.I), (std::vector<int>{0, 1, 42, 43, 44, 85, 86, 87, 255}));
  EXPECT_FLOAT_EQ(hue.I.Data[43], 1.0f);
}

TEST(ImageStatistics, TransparentImageGivesZerosEverywhere) {
  const TImage32Holder image = ImageOf(8, 4, {Px(200, 10, 30, 0), Px(0, 90, 250, 0)});
  TImage64Holder table(256, 1);
  TSample32Holder a(256), b(256), c(256), d(256);
  const auto allZero = [](const TSample32& s) { return NonZeroBins(s).empty(); };
  for (TSample32* s : {&a.I, &b.I, &c.I, &d.I}) TSample32::Clear(*s), s->Data[7] = 5;  // stale values
  CalcHistograms(image.I, &d.I, a.I, b.I, c.I, 0);
  EXPECT_TRUE(allZero(a.I) && allZero(b.I) && allZero(c.I) && allZero(d.I));
  using TRoutine = void (*)(const TImage32&, TImage64&, TSample32&);
  for (TRoutine routine :
       {TRoutine(CalcHueHistogram), TRoutine(CalcSaturationByLumaHistogram), TRoutine(CalcLumaHistogramColored)}) {
    a.I.Data[3] = 1;
    routine(image.I, table.I, a.I);
    EXPECT_TRUE(allZero(a.I));
  }
  a.I.Data[3] = 1;
  CalcSaturationHistogram(image.I, a.I);
  EXPECT_TRUE(allZero(a.I));
  a.I.Data[3] = 1;
  CalcChannelHistogram(image.I, a.I);
  EXPECT_TRUE(allZero(a.I));
}

struct TModeCase {
  uint8_t Mode;
  int Luma, Red, Green, Blue;
};

class HistogramModes : public ::testing::TestWithParam<TModeCase> {};

TEST_P(HistogramModes, SinglePixelLandsInTheModesBins) {
  const TModeCase& c = GetParam();
  const TImage32Holder image = RowOf({Px(200, 100, 50)});
  TSample32Holder luma(256), red(256), green(256), blue(256);
  CalcHistograms(image.I, &luma.I, red.I, green.I, blue.I, c.Mode);
  EXPECT_EQ(NonZeroBins(luma.I), std::vector<int>{c.Luma});
  EXPECT_EQ(NonZeroBins(red.I), std::vector<int>{c.Red});
  EXPECT_EQ(NonZeroBins(green.I), std::vector<int>{c.Green});
  EXPECT_EQ(NonZeroBins(blue.I), std::vector<int>{c.Blue});
  // One pixel: each channel bin is capped at 1/8, then lifted by 1 - (1 - v)^2.
  EXPECT_FLOAT_EQ(red.I.Data[c.Red], 1.0f - 0.875f * 0.875f);
  EXPECT_FLOAT_EQ(luma.I.Data[c.Luma], 1.0f);
}

INSTANTIATE_TEST_SUITE_P(ImageStatistics, HistogramModes,
                         ::testing::Values(TModeCase{0, (35 * 200 + 50 * 100 + 15 * 50) / 100, 200, 100, 50},
                                           TModeCase{3, 200, 255, 128, 64}, TModeCase{4, 244, 210, 105, 53},
                                           TModeCase{5, 50, 150, 50, 0}, TModeCase{6, 9, 191, 91, 41}));

TEST(ImageStatistics, FullColourBinIgnoresLaterPixels) {
  // 255 pixels of saturation 100 fill luma bin 100; 45 more of saturation
  // 200 in the same bin are ignored. A pixel of saturation 50 far away shows
  // the ratio of the two bins' mean saturations.
  std::vector<uint32_t> pixels(255, Px(140, 90, 40));
  pixels.insert(pixels.end(), 45, Px(200, 74, 0));
  pixels.push_back(Px(30, 10, 0));
  const TImage32Holder image = ImageOf(static_cast<int32_t>(pixels.size()), 1, pixels);
  const auto luma16 = [](int r, int g, int b) { return (4 * r + 10 * g + 2 * b) >> 4; };
  ASSERT_EQ(luma16(140, 90, 40), luma16(200, 74, 0));
  TImage64Holder table(256, 1);
  TSample32Holder h(256);
  CalcSaturationByLumaHistogram(image.I, table.I, h.I);
  const int full = luma16(140, 90, 40), other = luma16(30, 10, 0);
  EXPECT_EQ(table.I.Data[full].A, 255);
  EXPECT_EQ(table.I.Data[full].R, 140);
  EXPECT_EQ(table.I.Data[full].B, 40);
  // Bins far apart: smoothing divides both by three, so the ratio stays.
  EXPECT_NEAR(h.I.Data[full] / h.I.Data[other], (100.0 / 255) / (30.0 / 255), 1e-5);
}

TEST(ImageStatistics, AverageOfOneRowIsZeroWithWhiteAndBlack) {
  const TImage32Holder image = RowOf({Px(10, 20, 30), Px(200, 200, 200), Px(90, 90, 90)});
  uint32_t dark = 1, bright = 1;
  EXPECT_EQ(CalcAverageColor(image.I, dark, bright, true), 0u);
  EXPECT_EQ(dark, 0xFFFFFFu);
  EXPECT_EQ(bright, 0u);
}

TEST(ImageStatistics, AverageDarkestAndBrightestByLumaAndByChannel) {
  // 3 x 3: positions 0..4 are walked (Size - Width - 1 = 5); the 2 x 2 blocks
  // at 0, 1, 3, 4 are whole, 2 wraps into the next row.
  const TImage32Holder image = ImageOf(3, 3,
                                       {Px(0, 0, 0), Px(40, 0, 0), Px(0, 0, 80), Px(0, 40, 0), Px(40, 40, 40),
                                        Px(120, 0, 0), Px(0, 0, 0), Px(0, 0, 200), Px(0, 200, 0)});
  uint32_t dark = 0, bright = 0;
  const uint32_t average = CalcAverageColor(image.I, dark, bright, true);
  // Mean of the single pixels 0..4.
  EXPECT_EQ(average, 16u | 16u << 8 | 24u << 16);
  // Blocks: p0 (20, 20, 10), p1 (50, 10, 30), p2 (30, 10, 20), p3 (10, 20, 60),
  // p4 (40, 60, 60); by 29R + 58G + 11B p2 is the darkest, p4 the brightest.
  EXPECT_EQ(dark, 30u | 10u << 8 | 20u << 16);
  EXPECT_EQ(bright, 40u | 60u << 8 | 60u << 16);
  CalcAverageColor(image.I, dark, bright, false);
  EXPECT_EQ(dark, 10u | 10u << 8 | 10u << 16);
  EXPECT_EQ(bright, 50u | 60u << 8 | 60u << 16);
}

TEST(ImageStatistics, AverageColourPartsMergeToTheSingleWalk) {
  std::mt19937 rng(5162);
  std::vector<uint32_t> pixels(61 * 17);
  // Few distinct levels, so that ties between blocks are common.
  for (uint32_t& p : pixels) p = Px(int(rng() % 4) * 60, int(rng() % 4) * 60, int(rng() % 4) * 60, rng() % 5 ? 255 : 0);
  const TImage32Holder image = ImageOf(61, 17, pixels);
  for (bool luma : {true, false}) {
    uint32_t dark, bright;
    const uint32_t whole = CalcAverageColor(image.I, dark, bright, luma);
    const int64_t n = AverageColorPositions(image.I);
    TAverageColorPart merged;
    int64_t at = 0;
    for (int64_t cut : {int64_t(7), n / 3, n / 2, n - 5, n}) {
      TAverageColorPart part;
      AccumulateAverageColor(image.I, at, cut, luma, part);
      MergeAverageColor(merged, part, luma);
      at = cut;
    }
    EXPECT_EQ(AverageColorResult(merged), whole);
    EXPECT_EQ(merged.Darkest, dark);
    EXPECT_EQ(merged.Brightest, bright);
  }
}

// A walk longer than the runs the blocks are taken in (2^20 groups of four
// positions): two blocks of equal luma key but different colours straddle
// the first run's end, and the earlier one is the darkest whichever comes
// first.
TEST(ImageStatistics, DarkestBlockTieAcrossALongWalkGoesToTheEarlierBlock) {
  constexpr int32_t w = 2100, h = 2100;
  const int64_t runEnd = int64_t(4) << 20;
  // Keys 29 * 2 and 58 * 1.
  const uint32_t redish = Px(2, 0, 0), greenish = Px(0, 1, 0);
  for (bool redFirst : {true, false}) {
    TImage32Holder image(w, h);
    std::fill(image.I.Data, image.I.Data + image.I.Size, Px(255, 255, 255));
    const auto patch = [&](int64_t p, uint32_t colour) {
      for (int64_t q : {p, p + 1, p + w, p + w + 1}) image.I.Data[q] = colour;
    };
    patch(runEnd - 2, redFirst ? redish : greenish);
    patch(runEnd + 5, redFirst ? greenish : redish);
    TAverageColorPart part;
    AccumulateAverageColor(image.I, 0, AverageColorPositions(image.I), true, part);
    EXPECT_EQ(part.Darkest, redFirst ? 2u : 1u << 8);
    EXPECT_EQ(part.DarkKey, 58);
    EXPECT_EQ(part.Brightest, 0xFFFFFFu);
  }
}

TEST(ImageStatistics, MidtoneAverageSkipsSaturatedAndExtremePixels) {
  // The walked positions of a 4 x 2 image are 0..2.
  const TImage32Holder image = ImageOf(4, 2, {Px(100, 100, 100), Px(250, 0, 0), Px(20, 20, 20), Px(60, 70, 80)});
  EXPECT_EQ(AverageMidtoneColor(image.I, 50), 100u | 100u << 8 | 100u << 16);
  // Without a limit the red pixel counts too.
  EXPECT_EQ(AverageMidtoneColor(image.I, 255), 175u | 50u << 8 | 50u << 16);
}

TEST(ImageStatistics, ChromaBinStaysInsideAShortArray) {
  TImage128Holder lab(3, 1);
  const float ab[3][2] = {{200, 0}, {0, 0}, {65, 0}};
  for (int i = 0; i < 3; ++i) PixelSetF(lab.I.Data[i], 50, ab[i][0], ab[i][1], 1);
  TSample32Holder l(256), c(256), ch(16);
  CalcLightnessChromaHistograms128(lab.I, l.I, c.I, false, ch.I);
  // 200 / 130 * 15 is past the end: held at the last bin; 65 sits at 7.5 -> 8.
  EXPECT_EQ(NonZeroBins(ch.I), (std::vector<int>{0, 8, 15}));
  EXPECT_EQ(NonZeroBins(l.I), std::vector<int>{128});
}

}  // namespace

namespace {

TEST(ImageStatistics, LightnessChromaHistogramsInStripesMatchOneWorker) {
  // Many pixels in few lightness bins with chroma values of all sizes: the
  // float sums round at every step, so only the one-pass order gives these
  // bits.
  TImage128Holder lab(301, 700);
  uint32_t s = 99;
  for (int64_t i = 0; i < lab.I.Size; ++i) {
    s = s * 1664525u + 1013904223u;
    const float l = float(40 + (s >> 29)), a = float(s >> 8 & 0xFFFF) / 311.7f - 100, b = float(s & 0xFF) / 3.3f;
    PixelSetF(lab.I.Data[i], l, a, b, i % 17 ? 1.0f : 0.0f);
  }
  const auto run = [&](int threads, bool cap, int32_t chromaBins) {
    const int was = vantorel::detail::ImageFilterThreads();
    const int64_t minPixels = vantorel::detail::ImageFilterParallelMinPixels();
    vantorel::detail::SetImageFilterThreads(threads);
    vantorel::detail::SetImageFilterParallelMinPixels(1);
    TSample32Holder l(256), c(chromaBins), ch(64);
    CalcLightnessChromaHistograms128(lab.I, l.I, c.I, cap, ch.I);
    vantorel::detail::SetImageFilterThreads(was);
    vantorel::detail::SetImageFilterParallelMinPixels(minPixels);
    std::vector<float> out(l.I.Data, l.I.Data + l.I.Count);
    out.insert(out.end(), c.I.Data, c.I.Data + c.I.Count);
    out.insert(out.end(), ch.I.Data, ch.I.Data + ch.I.Count);
    return out;
  };
  for (const bool cap : {false, true})
    for (const int32_t chromaBins : {256, 100}) {
      const std::vector<float> one = run(1, cap, chromaBins);
      EXPECT_EQ(one, run(8, cap, chromaBins)) << cap << " " << chromaBins;
      EXPECT_EQ(one, run(3, cap, chromaBins)) << cap << " " << chromaBins;
      EXPECT_EQ(std::count_if(one.begin(), one.begin() + 256, [](float v) { return v > 0; }), 8);
    }
}

}  // namespace
