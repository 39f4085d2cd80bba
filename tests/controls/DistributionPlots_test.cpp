/*
 * Checks the routines that turn an image into plots of its colours: pixel counts in the cells of a
 * plane, curves over hue, shading and background pictures. The inputs are small made-up images, so
 * the expected cells, counts and colours can be worked out by hand; in the 32-bit plots a count
 * sits in the top byte, above the colour. Conversions depend on the model chosen by
 * SelectColorModel, a shared setting that several tests set first. Some later tests change the
 * number of image workers, put it back and demand the same pixels however the rows were split.
 */
#include "controls/DistributionPlots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "ScopeTestImages.h"
#include "base/ImageHolder.h"
#include "base/ImageRowWorkers.h"
#include "colour/LibColorModels.h"
#include "base/RandomGenerator.h"
#include "lut/Lib3DLUT.h"
#include "platform/TBitmap.h"

using namespace vantorel::test;

namespace {

// The values are copied into storage that the returned holder owns, so the vector may be a
// temporary.
TSample32Holder SamplesOf(const std::vector<float>& values) {
  TSample32Holder s(static_cast<int32_t>(values.size()));
  std::copy(values.begin(), values.end(), s.I.Data);
  return s;
}

std::vector<float> ValuesOf(const TSample32& s) { return std::vector<float>(s.Data, s.Data + s.Count); }

// A zero in Curve stands for an empty bin, and Filled is the curve expected after the call.
struct TFillCase {
  std::vector<float> Curve;
  std::vector<float> Filled;
};

class FillEmptyHueBinsCases : public ::testing::TestWithParam<TFillCase> {};

TEST_P(FillEmptyHueBinsCases, EmptyRunsTakeTheLineBetweenTheirFilledEnds) {
  TSample32Holder curve = SamplesOf(GetParam().Curve);
  // A separate copy, so that bins filled during the walk still read as empty in the mask.
  const TSample32Holder mask = SamplesOf(GetParam().Curve);
  FillEmptyHueBins(curve.I, mask.I);
  EXPECT_EQ(ValuesOf(curve.I), GetParam().Filled);
}

// In a gap of d bins the k-th empty one takes weight k / (d - 1), so the last empty bin already
// holds the right end's value. In the third case 2 at bin 2 and 8 at bin 6 give d = 4: 2 + 6 x 1/3
// = 4, then 6, then 8. In the fourth, d = 6 between 6 and 1 gives 5, 4, 3, 2, 1, and bin 7, with d
// = 2 through the wrap, takes the 6 of bin 0.
INSTANTIATE_TEST_SUITE_P(DistributionPlots, FillEmptyHueBinsCases,
                         ::testing::Values(
                             // Bin 3 is found at distance 3: weights 1/2 and 1.
                             TFillCase{{1, 0, 0, 4, 4, 4, 4, 4}, {1, 2.5f, 4, 4, 4, 4, 4, 4}},
                             // Four bins: the search stops after distances 1 and 2.
                             TFillCase{{1, 0, 0, 4}, {1, 0, 0, 4}},
                             // Bins before the first filled one stay unless a wrap reaches them.
                             TFillCase{{0, 0, 2, 0, 0, 0, 8, 8}, {0, 0, 2, 4, 6, 8, 8, 8}},
                             // The last run ends at bin 0 through the wrap.
                             TFillCase{{6, 0, 0, 0, 0, 0, 1, 0}, {6, 5, 4, 3, 2, 1, 1, 6}},
                             TFillCase{{3, 0, 0, 0, 0, 0, 0, 0}, {3, 0, 0, 0, 0, 0, 0, 0}}));

TEST(DistributionPlots, DensityStretchIsIdleOutsideItsRange) {
  // Divided by 256 as in the worked case below, 200 gives 0 and the other two give 255. At these
  // ends of the scale the plot has to stay as it was.
  for (uint16_t densest : {uint16_t(200), uint16_t(65280), uint16_t(65535)}) {
    TImage64Holder plot(4, 1);
    TImage64::Clear(plot.I);
    plot.I.Data[0].A = densest;
    plot.I.Data[1].A = 100;
    NormalizeDensity64Range(plot.I, 0, 0);
    EXPECT_EQ(plot.I.Data[0].A, densest);
    EXPECT_EQ(plot.I.Data[1].A, 100);
  }
  TImage64Holder plot(4, 1);
  TImage64::Clear(plot.I);
  plot.I.Data[0].A = 1000;  // m = 3
  plot.I.Data[1].A = 100;
  NormalizeDensity64Range(plot.I, 512, 256);  // lo 2, hi 1
  EXPECT_EQ(plot.I.Data[0].A, 65535);         // 1000 * 258 div 3 - 2, clipped
  EXPECT_EQ(plot.I.Data[1].A, 100 * 258 / 3 - 2);
  // An empty cell stays at 0, although the same sum would give -2 for it, which wraps to a high
  // count in 16 unsigned bits.
  EXPECT_EQ(plot.I.Data[2].A, 0);
}

TEST(DistributionPlots, UnequalImagesReportOnceAndDrawNothing) {
  ReportLog reports;
  // First the width alone differs, then the height alone, so each run can earn one message.
  for (auto [w, h] : {std::pair{40, 30}, std::pair{32, 31}}) {
    TImage32Holder al(32, 30), bl(w, h);
    TImage32::Fill(al.I, 0x123456);
    TImage32::Fill(bl.I, 0x123456);
    DrawABLDistribution(al.I, bl.I, false, 0, 1);
    for (const TImage32Holder* image : {&al, &bl})
      EXPECT_TRUE(
          std::all_of(image->I.Data, image->I.Data + image->I.Size, [&](uint32_t p) { return p == al.I.Data[0]; }));
  }
  EXPECT_EQ(reports.Texts(), (std::vector<std::string>{"Error in DrawABLDistribution: ImgAL and ImgBL width differ",
                                                       "Error in DrawABLDistribution: ImgAL and ImgBL Height differ"}));
}

TEST(DistributionPlots, CountsStopAtTheirLimit) {
  TImage128Holder lab(300, 1);
  // The 300 pixels share one colour and so one cell. A count running on past 255 in the top byte
  // would wrap to 300 - 256 = 44.
  for (int64_t i = 0; i < lab.I.Size; ++i) PixelSetF(lab.I.Data[i], 50, 10, -5, 1);
  TImage32Holder plot(20, 20);
  TImage32::Clear(plot.I);
  // The second axis is subtracted because rows run downwards: 10 - 0.5 x (-5) = 12.5, and the half
  // rounds to the even 12.
  PlotABDistribution(lab.I, plot.I, {10, 10, 0.5, 0.5});
  // Cell (round(10 + 5), round(10 + 2.5)) = (15, 12).
  EXPECT_EQ(plot.I.Data[12 * 20 + 15] >> 24, 255u);
}

TEST(DistributionPlots, SplitPlotsClipToTheirOwnSize) {
  TImage128Holder lab(2, 1);
  PixelSetF(lab.I.Data[0], 80, 60, -60, 1);  // light: the high plot
  PixelSetF(lab.I.Data[1], 20, 60, -60, 1);  // dark: the small low plot
  TImage32Holder high(40, 40), low(8, 6);
  TImage32::Clear(high.I);
  TImage32::Clear(low.I);
  // Lightness 50 decides which plot a pixel goes to. Both pixels aim at (20 + 0.5 x 60, 20 + 0.5 x
  // 60) = (50, 50), outside either image, and are held at width - 2 on x and height - 1 on y.
  PlotABDensitySplit(lab.I, high.I, low.I, 50, {20, 20, 0.5, 0.5});
  EXPECT_EQ(high.I.Data[39 * 40 + 38] >> 24, 1u);  // (50, 50) clipped to (38, 39)
  EXPECT_EQ(low.I.Data[5 * 8 + 6] >> 24, 1u);      // clipped to (6, 5)
}

TEST(DistributionPlots, ShadingLeavesUncountedPixelsAlone) {
  // The alpha values 0, 4 and 2 are the counts to shade by; the densest cell, 4, sets the scale.
  TImage32Holder image = RowOf({Px(10, 20, 30, 0), Px(96, 48, 0, 4), Px(96, 48, 0, 2)});
  ShadeDensityImage(image.I, 96, 0, 20);
  EXPECT_EQ(image.I.Data[0], Px(10, 20, 30, 0));
  // Densest: g = min(256, 4 * 159 * 8 div 4 + 96) = 256, h = 20.
  EXPECT_EQ(image.I.Data[1], Px(255, 48 * 256 / 96 + 20, 20, 255));
  // Half: g = 2 * 159 * 8 div 4 + 96 = 732 -> 256 as well; h = 20.
  EXPECT_EQ(image.I.Data[2] >> 24, 255u);
}

TEST(DistributionPlots, TwoDCurvePlotsLeaveTheSourceAlone) {
  const TImage32Holder source = ImageOf(16, 16, {Px(10, 200, 90), Px(240, 30, 60), Px(128, 128, 128)});
  // Copied out before the call, because comparing the image with itself afterwards would show no
  // damage.
  std::vector<uint32_t> before(source.I.Data, source.I.Data + source.I.Size);
  T3DLut darken, swap;
  ASSERT_TRUE(darken.SetSize(5));
  ASSERT_TRUE(swap.SetSize(5));
  for (int b = 0; b < 5; ++b)
    for (int g = 0; g < 5; ++g)
      for (int r = 0; r < 5; ++r) {
        // Red runs fastest in the table, then green, then blue. With nodes 0 to 4 the identity
        // would be r / 4, so darken halves each channel and swap trades red for blue.
        const int i = r + 5 * (g + 5 * b);
        darken.R[i] = r / 8.0f, darken.G[i] = g / 8.0f, darken.B[i] = b / 8.0f;
        swap.R[i] = b / 4.0f, swap.G[i] = g / 4.0f, swap.B[i] = r / 4.0f;
      }
  TBitmap b1(40, 40, pf32bit), b2(40, 40, pf32bit), g3(40, 40, pf32bit);
  Draw2DCurvesDistributionImages(source.I, b1, b2, darken, swap, 0x202020, g3);
  EXPECT_EQ(std::vector<uint32_t>(source.I.Data, source.I.Data + source.I.Size), before);
}

TEST(DistributionPlots, HueCurvesFindTheHueOfAnOffCentreCell) {
  TImage64Holder plot(64, 64);
  TImage64::Clear(plot.I);
  plot.I.Data[32 * 64 + 56].A = 10;  // right of the centre: angle 0
  TSample32Holder hue(32), chroma(32);
  HueHistogramFromABPlane(plot.I, hue.I, chroma.I);
  // m = 24 / 32 * 100 = 75; weight round(8 * 75 / 32) + 1 = 20 per hit.
  EXPECT_FLOAT_EQ(hue.I.Data[0], 200.0f);
  // That is 750 / 10.1, about 74.26 and a little under the cell's own 75, since a hundredth of the
  // count is added to the divisor.
  EXPECT_NEAR(chroma.I.Data[0], 10 * 75.0 / (10 / 100.0 + 10), 1e-3);
  // One cell feeds one hue bin and must not spread to the others.
  for (int i = 1; i < 32; ++i) EXPECT_EQ(hue.I.Data[i], 0.0f);
}

TEST(DistributionPlots, PlaneBackgroundHasAGreyBorderAndCentre) {
  // The background is painted through the selected colour model, so it is set here and the result
  // does not depend on what ran before.
  SelectColorModel(DefaultColorModelId);
  TImage32Holder image(40, 40);
  DrawABPlaneBackground(image.I, true, 50);
  EXPECT_EQ(image.I.Data[0], 0x606060u);
  // This pixel is in row 1, so the border is at least two pixels deep at the top.
  EXPECT_EQ(image.I.Data[1 * 40 + 20], 0x606060u);
  EXPECT_EQ(image.I.Data[20 * 40 + 20], 0x606060u);
  const uint32_t plane = image.I.Data[5 * 40 + 5];
  EXPECT_NE(plane, 0x606060u);
  EXPECT_EQ(plane & 0x010101u, 0u);  // the lowest bit of each channel is cleared
}

TEST(DistributionPlots, HuesScaleReportsMissingInputs) {
  ReportLog reports;
  TImage32Holder none;
  TSample32Holder hue(8), chroma(8), lightness(8), empty;
  // Each of the two calls lacks one input, first the image and then the hue curve, and the report
  // must name the right one.
  DrawHuesScale(none.I, hue.I, chroma.I, lightness.I);
  TImage32Holder scale(4, 10);
  DrawHuesScale(scale.I, empty.I, chroma.I, lightness.I);
  EXPECT_EQ(reports.Texts(), (std::vector<std::string>{"Error in DrawHuesScale - ScaleImg is nil",
                                                       "Error in DrawHuesScale - HueValues is nil"}));
}

TEST(DistributionPlots, HuesScaleRowsAreFlatAndFollowTheHues) {
  SelectColorModel(DefaultColorModelId);
  TSample32Holder hue(16), chroma(16), lightness(16);
  // An even hue curve gives each hue the same share of the height. Chroma and lightness are
  // constant, so a change of colour between rows can come from the hue alone.
  for (int i = 0; i < 16; ++i) hue.I.Data[i] = 1, chroma.I.Data[i] = 30, lightness.I.Data[i] = 60;
  TImage32Holder scale(5, 32);
  DrawHuesScale(scale.I, hue.I, chroma.I, lightness.I);
  std::set<uint32_t> colours;
  for (int y = 0; y < 32; ++y) {
    for (int x = 1; x < 5; ++x) EXPECT_EQ(scale.I.Data[y * 5 + x], scale.I.Data[y * 5]) << y;
    colours.insert(scale.I.Data[y * 5]);
  }
  EXPECT_GT(colours.size(), 8u) << "even hues spread over the rows";
}

TEST(DistributionPlots, MappedPlotKeepsTheMeanLightnessOfEachCell) {
  SelectColorModel(DefaultColorModelId);
  const uint32_t colors[2] = {Px(200, 60, 40), Px(40, 90, 210)};
  // Two pixels of the first colour, one of the second and a transparent one, which should not be
  // counted.
  const TImage32Holder image = RowOf({colors[0], colors[0], colors[1], Px(10, 10, 10, 0)});
  TImage96Holder plot(64, 64);
  TImage96::Clear(plot.I);
  const TPlotPlacement at{32, 32, 0.25, 0.25};
  PlotABPointsMapped(image.I, plot.I, nullptr, at, 100, 0);
  const TColorModelConverter forward = ColorModelForward();
  int total = 0;
  for (int k = 0; k < 2; ++k) {
    float l, x, y;
    forward(l, x, y, RedOf(colors[k]) / 255.0f, GreenOf(colors[k]) / 255.0f, BlueOf(colors[k]) / 255.0f);
    // The expected cell is worked out from the placement: centre 32, a quarter cell per unit, the
    // second axis subtracted. The column is held at 62 and the row at 63.
    const int cx = std::clamp<int>(int(std::nearbyint(32 + 0.25 * x)), 0, 62),
              cy = std::clamp<int>(int(std::nearbyint(32 - 0.25 * y)), 0, 63);
    const TRGBAPixel96& cell = plot.I.Data[cy * 64 + cx];
    EXPECT_EQ(cell.A, k == 0 ? 2 : 1);
    // The first colour has two equal pixels, so a plot that kept the sum of the lightness instead
    // of the mean would show twice this value.
    EXPECT_EQ(cell.Extra, static_cast<uint32_t>(std::nearbyint(l)));
  }
  for (int64_t i = 0; i < plot.I.Size; ++i) total += plot.I.Data[i].A;
  EXPECT_EQ(total, 3) << "the transparent pixel is not counted";
}

TEST(DistributionPlots, DitheredPointsRepeatWithTheGeneratorsSeedAndKeepTheirFilters) {
  SelectColorModel(DefaultColorModelId);
  const TImage32Holder image = ImageOf(50, 4, {Px(200, 60, 40), Px(90, 90, 90), Px(0, 0, 255, 0)});
  const auto plot = [&](double lMax, double lMin) {
    TImage64Holder p(64, 64);
    TImage64::Clear(p.I);
    // Seeding inside the lambda gives each plot the same run of random numbers, without which the
    // dithered cells would differ between calls.
    RandomSeed(5166);
    PlotABPoints(image.I, p.I, {32, 32, 0.25, 0.25}, lMax, lMin);
    return std::vector<uint16_t>([&] {
      std::vector<uint16_t> a;
      for (int64_t i = 0; i < p.I.Size; ++i) a.push_back(p.I.Data[i].A);
      return a;
    }());
  };
  const std::vector<uint16_t> first = plot(100, 0), second = plot(100, 0);
  EXPECT_EQ(first, second);
  // Only the red pixels count: the greys have no chroma, the blue ones no alpha.
  int total = 0;
  for (uint16_t n : first) total += n;
  // The 200 pixels take the three colours in turn, so red falls on pixels 0, 3, ... 198, which
  // makes 67.
  EXPECT_EQ(total, 67);
  float l, x, y;
  ColorModelForward()(l, x, y, 200 / 255.0f, 60 / 255.0f, 40 / 255.0f);
  // The upper limit lies 2 below the red's own lightness, so a small rounding difference cannot
  // let those pixels in.
  const std::vector<uint16_t> above = plot(l - 2, 0);
  EXPECT_EQ(std::count(above.begin(), above.end(), 0), 64 * 64) << "lightness above the range";
}

}  // namespace

namespace {

// Runs F with the image workers set to Threads, every image split.
template <class F>
void WithWorkers(int threads, F f) {
  // Both settings are shared by the whole program, so the old values are read first and put back
  // at the end. A failed ASSERT inside f returns from f alone, and the restoring lines still run.
  const int was = vantorel::detail::ImageFilterThreads();
  const int64_t minPixels = vantorel::detail::ImageFilterParallelMinPixels();
  vantorel::detail::SetImageFilterThreads(threads);
  // With the limit at one pixel, even the small images used here are split among the workers.
  vantorel::detail::SetImageFilterParallelMinPixels(1);
  f();
  vantorel::detail::SetImageFilterThreads(was);
  vantorel::detail::SetImageFilterParallelMinPixels(minPixels);
}

std::vector<uint32_t> PixelsOf(const TImage32& image) { return {image.Data, image.Data + image.Size}; }

// Goes through a TImage32, so bitmaps and images are compared in the same pixel layout.
std::vector<uint32_t> PixelsOf(TBitmap& bitmap) {
  TImage32Holder image(bitmap.Width(), bitmap.Height());
  TImage32::CopyFrom(image.I, bitmap);
  return PixelsOf(image.I);
}

// A 5-level LUT of F(r, g, b) at every node.
template <class F>
void FillLut5(T3DLut& lut, F f) {
  ASSERT_TRUE(lut.SetSize(5));
  for (int b = 0; b < 5; ++b)
    for (int g = 0; g < 5; ++g)
      for (int r = 0; r < 5; ++r) {
        const int i = r + 5 * (g + 5 * b);
        // f gets the node's place as inputs from 0 to 1 and writes its results through references
        // straight into the table.
        f(r / 4.0f, g / 4.0f, b / 4.0f, lut.R[i], lut.G[i], lut.B[i]);
      }
}

// Pixels of few colours, so that many plot cells reach the cap, with some
// transparent and some half-transparent ones.
TImage32Holder CrowdedImage(int32_t w, int32_t h) {
  TImage32Holder image(w, h);
  // A fixed seed and wrapping unsigned arithmetic give the same pixels on each run, which
  // comparing two runs needs.
  uint32_t s = 7;
  for (int64_t i = 0; i < image.I.Size; ++i) {
    s = s * 1664525u + 1013904223u;
    const uint32_t alpha = i % 11 == 0 ? 0u : i % 7 == 0 ? (s >> 8) & 0xFF : 255u;
    // The masks keep 4 bits of red, 3 of green and 2 of blue, at most 16 x 8 x 4 = 512 colours. An
    // image of 90 x 250 thus has some 44 pixels for each of them.
    image.I.Data[i] = alpha << 24 | ((s >> 24) & 0xF0) << 16 | ((s >> 16) & 0xE0) << 8 | ((s >> 20) & 0xC0);
  }
  return image;
}

}  // namespace

TEST(DistributionPlots, StripedPlotsMatchOneWorker) {
  TImage128Holder lab(97, 300);
  // The periods 9, 7 and 5 share no factor, so the pixels run through all 315 combinations. Every
  // 13th pixel has alpha 0.
  for (int64_t i = 0; i < lab.I.Size; ++i)
    PixelSetF(lab.I.Data[i], float(5 + (i % 9) * 11), float(i % 7) * 10 - 30, float(i % 5) * 10 - 20, i % 13 ? 1 : 0);
  const TImage32Holder source = CrowdedImage(90, 250);
  T3DLut darken, warm;
  FillLut5(darken, [](float r, float g, float b, float& R, float& G, float& B) { R = r / 2, G = g * g, B = b; });
  FillLut5(warm, [](float r, float g, float b, float& R, float& G, float& B) { R = g, G = b * 0.8f, B = r; });
  const auto run = [&](int threads) {
    // Pictures are kept in the order drawn: 0 the background, 1 the shaded plot, 2 and 3 the split
    // plots, 4 and 5 the DrawABLDistribution pair, 6 to 8 the bitmaps. The cap check at the end
    // relies on index 2.
    std::vector<std::vector<uint32_t>> out;
    WithWorkers(threads, [&] {
      TImage32Holder ab(120, 100), high(120, 100), low(60, 50), al(81, 67), bl(81, 67);
      DrawABPlaneBackground(ab.I, true, 40);
      out.push_back(PixelsOf(ab.I));
      // The counts go into the top byte over the colours of the background, and shading then reads
      // them, so these three calls must keep their order.
      PlotABDistribution(lab.I, ab.I, {60, 50, 0.9, 0.8});
      ShadeDensityImage(ab.I, 256, 256, 20);
      out.push_back(PixelsOf(ab.I));
      TImage32::Fill(high.I, 0x01000000u);  // counts already there add up too
      TImage32::Clear(low.I);
      PlotABDensitySplit(lab.I, high.I, low.I, 40, {60, 50, 0.9, 0.8});
      out.push_back(PixelsOf(high.I));
      out.push_back(PixelsOf(low.I));
      DrawABLDistribution(al.I, bl.I, true, 0.3, 0.8);
      out.push_back(PixelsOf(al.I));
      out.push_back(PixelsOf(bl.I));
      TBitmap b1(70, 70, pf32bit), b2(70, 70, pf32bit), g3(64, 75, pf32bit);
      Draw2DCurvesDistributionFromStages(source.I, b1, b2, darken, warm, 0x202020, g3);
      for (TBitmap* b : {&b1, &b2, &g3}) out.push_back(PixelsOf(*b));
    });
    return out;
  };
  // One worker gives the reference. With eight, the counts of the stripes are joined, and the
  // joined sum has to be capped just as a single pass would cap it.
  const auto one = run(1), eight = run(8);
  ASSERT_EQ(one.size(), eight.size());
  for (size_t k = 0; k < one.size(); ++k) EXPECT_EQ(one[k], eight[k]) << "picture " << k;
  // The counts did reach the cap (before shading, the split plots).
  EXPECT_TRUE(std::any_of(one[2].begin(), one[2].end(), [](uint32_t p) { return p >> 24 == 255; }));
}

TEST(DistributionPlots, TwoDStagePlotsGiveWhatTheLUTImagesGive) {
  // With an identity second stage, the chained plots of the LUT images and
  // the plots of both stages from the source must agree cell for cell: the
  // shared-split path mixes exactly as T3DLut::ProcessImage does, alpha
  // blending included.
  const TImage32Holder source = CrowdedImage(64, 48);
  T3DLut identity, warm, shaped;
  FillLut5(identity, [](float r, float g, float b, float& R, float& G, float& B) { R = r, G = g, B = b; });
  FillLut5(warm, [](float r, float g, float b, float& R, float& G, float& B) { R = g, G = b * 0.8f, B = r * r; });
  const TImage32Holder same = [&] {
    TImage32Holder out(source.I.Width, source.I.Height);
    identity.ProcessImage(source.I, out.I, false);
    return out;
  }();
  // If the identity changed a byte, the two roads could differ for a reason that has nothing to do
  // with plotting.
  ASSERT_EQ(PixelsOf(same.I), PixelsOf(source.I));  // the identity is exact on bytes
  // Both roads draw the same three plots for the stage LUT given.
  const auto expectSamePlots = [&](const T3DLut& stage) {
    TBitmap a1(50, 50, pf32bit), a2(50, 50, pf32bit), a3(50, 50, pf32bit);
    TBitmap c1(50, 50, pf32bit), c2(50, 50, pf32bit), c3(50, 50, pf32bit);
    Draw2DCurvesDistributionImages(source.I, a1, a2, stage, identity, 0x202020, a3);
    Draw2DCurvesDistributionFromStages(source.I, c1, c2, stage, identity, 0x202020, c3);
    EXPECT_EQ(PixelsOf(a1), PixelsOf(c1));
    EXPECT_EQ(PixelsOf(a2), PixelsOf(c2));
    EXPECT_EQ(PixelsOf(a3), PixelsOf(c3));
  };
  expectSamePlots(warm);
  // LUTs of different shapes take the per-LUT road, with the same plots.
  T3DLut warm9;
  ASSERT_TRUE(warm9.SetSize(9));
  for (int b = 0; b < 9; ++b)
    for (int g = 0; g < 9; ++g)
      for (int r = 0; r < 9; ++r) {
        const int i = r + 9 * (g + 9 * b);
        float R = r / 8.0f, G = g / 8.0f, B = b / 8.0f;
        // Node r / 8 falls on a node of warm when r is even and halfway between two when it is
        // odd, so warm is sampled by interpolation. The result differs in size from the 5-level
        // identity it is paired with.
        warm.ProcessColorTetrahedralSingle(R, G, B);
        warm9.R[i] = R, warm9.G[i] = G, warm9.B[i] = B;
      }
  expectSamePlots(warm9);
}

TEST(DistributionPlots, LandingsAlsoCountOnTheirRightNeighbourWithinTheRow) {
  // Landings on the last column, on the first column of the next row, and
  // on one cell from every row of the image (past the cap in the stripes
  // together): what one pass bumping the cell and its right neighbour gives.
  constexpr int32_t kRows = 64;
  const auto run = [&](int threads, TStripeLanding landing) {
    TImage32Holder plot(5, 3);
    TImage32::Fill(plot.I, 0x00202020u);
    // Cell 7 gets no landing in this test, so it has to keep its count of 2.
    plot.I.Data[7] |= 0x02000000u;  // a count already there adds up too
    WithWorkers(threads, [&] {
      // The callback handles rows first to first + rows - 1 and counts into counts[0], which
      // belongs to the one plot in the list. The counts of the stripes are joined in the plot
      // afterwards.
      CountInRowStripes(kRows, int64_t(kRows) * 100000, {&plot.I},
                        [&](int32_t first, int32_t rows, TStripeCounts* const* counts) {
                          for (int32_t r = first; r < first + rows; ++r) {
                            for (int k = 0; k < 5; ++k) counts[0]->Add(12);  // the middle row's centre
                            if (r == 3) counts[0]->Add(4);                   // the top row's last cell
                            if (r == 40) counts[0]->Add(5);                  // the middle row's first
                          }
                        },
                        landing);
    });
    return PixelsOf(plot.I);
  };
  std::vector<uint32_t> expected(15, 0x00202020u);
  expected[7] |= 0x02000000u;
  // 64 rows with 5 landings make 320, held at 255. Shared evenly by 8 workers that is 40 a stripe,
  // so the cap is passed when the stripes are added and not within one.
  expected[12] |= 255u << 24, expected[13] |= 255u << 24;
  // Cell 4 ends the top row, so its landing has no right neighbour. The 1 in cell 5 comes from
  // that cell's own landing; a spill from cell 4 would make it 2.
  expected[4] |= 1u << 24;
  expected[5] |= 1u << 24, expected[6] |= 1u << 24;
  for (const int threads : {1, 4, 8}) {
    EXPECT_EQ(run(threads, TStripeLanding::AlsoRight), expected) << threads;
    // Plain counting bumps only the cells named.
    const std::vector<uint32_t> plain = run(threads, TStripeLanding::Cell);
    // Cells 13 and 6 are right neighbours and are not named by the callback, so under plain
    // counting they keep the bare background.
    EXPECT_EQ(plain[13], 0x00202020u) << threads;
    EXPECT_EQ(plain[6], 0x00202020u) << threads;
    EXPECT_EQ(plain[12] >> 24, 255u) << threads;
  }
}
