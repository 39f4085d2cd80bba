#include "app/view/DistributionOverlays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/pages/CLPlaneGeometry.h"
#include "base/ImageHolder.h"
#include "base/ImageRowWorkers.h"
#include "base/Images128.h"
#include "base/ImagesVariableBits.h"
#include "base/Samples.h"
#include "colour/LibColorModels.h"
#include "lut/Lib3DLUT.h"
#include "platform/TBitmap.h"

namespace {

// Splits every image into stripes, so the per-stripe counting is what runs.
class Striped : public ::testing::Test {
protected:
  void SetUp() override {
    threads = vantorel::detail::ImageFilterThreads();
    minPixels = vantorel::detail::ImageFilterParallelMinPixels();
    vantorel::detail::SetImageFilterThreads(4);
    vantorel::detail::SetImageFilterParallelMinPixels(1);
  }
  void TearDown() override {
    vantorel::detail::SetImageFilterThreads(threads);
    vantorel::detail::SetImageFilterParallelMinPixels(minPixels);
  }
  int threads = 0;
  int64_t minPixels = 0;
};

// A Lab image of Rows rows of 10 pixels, each (L, a, b).
TImage128Holder LabImage(int32_t pixels, float l, float a, float b) {
  TImage128Holder image(10, (pixels + 9) / 10);
  for (int64_t i = 0; i < image->Size; ++i) PixelSetF(image->Data[i], l, a, b, i < pixels ? 1.0f : 0.0f);
  return image;
}

TImage32Holder Plot(int32_t w, int32_t h) {
  TImage32Holder plot(w, h);
  TImage32::Clear(*plot);
  return plot;
}

uint32_t CountAt(const TImage32& plot, int32_t x, int32_t y) { return plot.Data[int64_t(y) * plot.Width + x] >> 24; }

uint64_t TotalCount(const TImage32& plot) {
  uint64_t n = 0;
  for (int64_t i = 0; i < plot.Size; ++i) n += plot.Data[i] >> 24;
  return n;
}

}  // namespace

using DistributionOverlays = Striped;

TEST_F(DistributionOverlays, ABCountsCapAt255AcrossStripes) {
  struct Case {
    int32_t pixels;
    uint32_t count;
  };
  for (const Case c : {Case{300, 255}, Case{100, 100}, Case{255, 255}, Case{254, 254}}) {
    const TImage128Holder lab = LabImage(c.pixels, 60, 50, -20);
    TImage32Holder plot = Plot(202, 202);
    CountABDistribution(*lab, *plot, nullptr, ABPlotPlacement(202, 202, 2000, 2000), 50);
    EXPECT_EQ(CountAt(*plot, 150, 120), c.count) << c.pixels;
    EXPECT_EQ(TotalCount(*plot), c.count) << c.pixels;
  }
}

TEST_F(DistributionOverlays, ABLightnessFiltersAndTheDoubleSplit) {
  struct Case {
    float l;
    bool doubleOn;
    uint32_t high, low;
  };
  const int32_t split = ABSplitLightness(20);  // threshold shown 20: lightness 60
  ASSERT_EQ(split, 60);
  for (const Case c : {Case{95, false, 0, 0}, Case{5, false, 0, 0}, Case{90, false, 7, 0}, Case{60, true, 0, 7},
                       Case{60.5f, true, 7, 0}, Case{95, true, 7, 0}}) {
    const TImage128Holder lab = LabImage(7, c.l, 50, -20);
    TImage32Holder high = Plot(202, 202), low = Plot(202, 202);
    CountABDistribution(*lab, *high, c.doubleOn ? &*low : nullptr, ABPlotPlacement(202, 202, 2000, 2000), split);
    EXPECT_EQ(TotalCount(*high), c.high) << c.l << (c.doubleOn ? " double" : "");
    EXPECT_EQ(TotalCount(*low), c.low) << c.l << (c.doubleOn ? " double" : "");
  }
  // Near-neutral colours count in neither Double plot.
  const TImage128Holder grey = LabImage(7, 50, 1, 0.5f);
  TImage32Holder high = Plot(202, 202), low = Plot(202, 202);
  CountABDistribution(*grey, *high, &*low, ABPlotPlacement(202, 202, 2000, 2000), split);
  EXPECT_EQ(TotalCount(*high) + TotalCount(*low), 0u);
}

TEST_F(DistributionOverlays, StripedCountsMatchOneThread) {
  // Colours spread over few cells so that many cells reach the cap.
  TImage128Holder lab(64, 400);
  for (int64_t i = 0; i < lab->Size; ++i)
    PixelSetF(lab->Data[i], float(20 + (i % 3) * 20), float(i % 7) * 10 - 30, float(i % 5) * 10 - 20, 1);
  const TCLPlaneGeometry g = TCLPlaneGeometry::FromAngle(0.4, DefaultColorModelId);
  const auto run = [&](int threads, TImage32Holder& ab, TImage32Holder& la, TImage32Holder& lb) {
    vantorel::detail::SetImageFilterThreads(threads);
    ab = Plot(120, 100);
    la = Plot(90, 70);
    lb = Plot(90, 70);
    CountABDistribution(*lab, *ab, nullptr, ABPlotPlacement(120, 100, 2000, 2000), 50);
    CountCLDistribution(*lab, g, *la, 2000, 1000, *lb, 2000, 1000);
  };
  TImage32Holder ab1, la1, lb1, ab4, la4, lb4;
  run(1, ab1, la1, lb1);
  run(4, ab4, la4, lb4);
  for (auto [one, four] : {std::pair{&ab1, &ab4}, std::pair{&la1, &la4}, std::pair{&lb1, &lb4}}) {
    EXPECT_EQ(std::vector<uint32_t>((*one)->Data, (*one)->Data + (*one)->Size),
              std::vector<uint32_t>((*four)->Data, (*four)->Data + (*four)->Size));
    bool capped = false;
    for (int64_t i = 0; i < (*one)->Size; ++i) capped = capped || ((*one)->Data[i] >> 24) == 255;
    EXPECT_TRUE(capped);
  }
}

TEST_F(DistributionOverlays, CLLandingsCountOnTheirRightNeighbour) {
  const TCLPlaneGeometry g = TCLPlaneGeometry::FromAngle(0, 0);  // LAB: the planes are a and b
  ASSERT_DOUBLE_EQ(g.Scale, 1.0);
  const TImage128Holder lab = LabImage(3, 40, 30, -50);
  TImage32Holder la = Plot(102, 52), lb = Plot(102, 52);
  CountCLDistribution(*lab, g, *la, 2000, 1000, *lb, 2000, 1000);
  // LA: u = 30 -> x = (300 + 1000) * 100 div 2000 = 65, y = (1000 - 400) * 50 div 1000 = 30.
  EXPECT_EQ(CountAt(*la, 65, 30), 3u);
  EXPECT_EQ(CountAt(*la, 66, 30), 3u);
  EXPECT_EQ(TotalCount(*la), 6u);
  // LB: v = -50 -> x = 500 * 100 div 2000 = 25.
  EXPECT_EQ(CountAt(*lb, 25, 30), 3u);
  EXPECT_EQ(CountAt(*lb, 26, 30), 3u);
  EXPECT_EQ(TotalCount(*lb), 6u);
  // At the right edge the landing is held at W - 2, so the neighbour exists.
  const TImage128Holder far = LabImage(1, 100, 400, 0);
  TImage32Holder la2 = Plot(102, 52), lb2 = Plot(102, 52);
  CountCLDistribution(*far, g, *la2, 2000, 1000, *lb2, 2000, 1000);
  EXPECT_EQ(CountAt(*la2, 100, 0), 1u);
  EXPECT_EQ(CountAt(*la2, 101, 0), 1u);
}

TEST(DistributionOverlayRules, CLPlotPixelClampsIntoTheBox) {
  struct Case {
    int32_t gx, gy, x, y;
  };
  for (const Case c : {Case{0, 500, 50, 25}, Case{-1000, 1000, 0, 0}, Case{-3000, -200, 0, 51},
                       Case{5000, 0, 100, 50}}) {
    int32_t x = -1, y = -1;
    CLPlotPixel(c.gx, c.gy, 102, 52, 2000, 1000, x, y);
    EXPECT_EQ(x, c.x) << c.gx << "," << c.gy;
    EXPECT_EQ(y, c.y) << c.gx << "," << c.gy;
  }
}

TEST(DistributionOverlayRules, HistogramBoundsAndCaption) {
  TSample32Holder h(8);
  TSample32::Clear(*h);
  int32_t first = -1, last = -1;
  HistogramBounds(*h, first, last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 7);
  h->Data[2] = 0.5f;
  h->Data[5] = 0.1f;
  HistogramBounds(*h, first, last);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 5);
  EXPECT_EQ(ImageStateCaption(true, true), "AfterMask");
  EXPECT_EQ(ImageStateCaption(false, true), "Mask");
  EXPECT_EQ(ImageStateCaption(true, false), "After");
  EXPECT_EQ(ImageStateCaption(false, false), "");
  EXPECT_EQ(MaskStripIndex(9), 23);
  EXPECT_EQ(MaskStripIndex(20), 23);
  EXPECT_EQ(MaskStripIndex(21), 24);
  EXPECT_EQ(MaskStripIndex(4), 4);
}

TEST_F(DistributionOverlays, StageImageGoesThroughTheStageWhenItHasLevels) {
  TImageVBPP source;
  source.Realloc(4, 3, false);
  for (int64_t i = 0; i < source.Image32.Size; ++i) source.Image32.Data[i] = 0xFF204060u;
  T3DLut invert;
  ASSERT_TRUE(invert.SetSize(5));
  for (int b = 0; b < 5; ++b)
    for (int g = 0; g < 5; ++g)
      for (int r = 0; r < 5; ++r) {
        const int i = r + 5 * (g + 5 * b);
        invert.R[i] = 1 - r / 4.0f, invert.G[i] = 1 - g / 4.0f, invert.B[i] = 1 - b / 4.0f;
      }
  TImage32Holder out;
  ASSERT_TRUE(StageImage32(source, &invert, 2, *out));
  EXPECT_EQ(out->Data[5] & 0xFFFFFFu, 0xDFBF9Fu);
  // Levels at or below the floor: the source as it is.
  ASSERT_TRUE(StageImage32(source, &invert, 5, *out));
  EXPECT_EQ(out->Data[5] & 0xFFFFFFu, 0x204060u);
  TImageVBPP empty;
  EXPECT_FALSE(StageImage32(empty, &invert, 2, *out));
}

namespace {

// The opaque (counted) pixels of a shaded plot bitmap.
std::vector<int64_t> CountedCells(TBitmap& bitmap) {
  TImage32Holder image(bitmap.Width(), bitmap.Height());
  TImage32::CopyFrom(*image, bitmap);
  std::vector<int64_t> cells;
  for (int64_t i = 0; i < image->Size; ++i)
    if ((image->Data[i] >> 24) == 255) cells.push_back(i);
  return cells;
}

// A LUT of 5 levels giving F(r, g, b) at every node.
template <class F>
void FillLut(T3DLut& lut, F f) {
  lut.SetSize(5);
  for (int b = 0; b < 5; ++b)
    for (int g = 0; g < 5; ++g)
      for (int r = 0; r < 5; ++r) {
        const int i = r + 5 * (g + 5 * b);
        f(r / 4.0f, g / 4.0f, b / 4.0f, lut.R[i], lut.G[i], lut.B[i]);
      }
}

}  // namespace

TEST_F(DistributionOverlays, TwoDPlotsTakeEachStageFromTheStageColours) {
  TImage32Holder source(16, 16);
  for (int64_t i = 0; i < source->Size; ++i) source->Data[i] = 0xFF3070C0u;
  T3DLut identity, grey;
  FillLut(identity, [](float r, float g, float b, float& R, float& G, float& B) { R = r, G = g, B = b; });
  // The R/B lattice moves every colour to one grey.
  FillLut(grey, [](float, float, float, float& R, float& G, float& B) { R = G = B = 0.5f; });
  const auto plots = [&](const T3DLut& afterRB, const T3DLut& afterRG) {
    TBitmap rg(60, 60, pf32bit), rb(60, 60, pf32bit), gb(60, 60, pf32bit);
    Draw2DCurvesPlots(*source, afterRB, afterRG, 0x202020, rg, rb, gb);
    return std::array<std::vector<int64_t>, 3>{CountedCells(rb), CountedCells(rg), CountedCells(gb)};
  };
  const auto plain = plots(identity, identity);
  const auto moved = plots(grey, identity);
  for (const auto& p : plain) ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(moved[0], plain[0]);  // R/B: the stage colours
  EXPECT_NE(moved[1], plain[1]);  // R/G: after the R/B lattice
  // G/B: after the R/G stage, which starts from the stage colours itself
  // (here the identity), not from the R/B stage's output a second time.
  EXPECT_EQ(moved[2], plain[2]);
  const auto both = plots(grey, grey);
  EXPECT_EQ(both[1], moved[1]);
  EXPECT_NE(both[2], plain[2]);
}

TEST_F(DistributionOverlays, CLCountsLandWhereCLPlotPixelPlacesThem) {
  // Zooms of all kinds, the odd ones included: the counts must sit where
  // the placement rule puts every pixel, and nowhere else.
  const TCLPlaneGeometry g = TCLPlaneGeometry::FromAngle(0.7, DefaultColorModelId);
  TImage128Holder lab(50, 40);
  for (int64_t i = 0; i < lab->Size; ++i)
    PixelSetF(lab->Data[i], float(i % 101) * 1.3f - 15, float(i % 37) * 9 - 160, float(i % 23) * 11 - 120, 1);
  struct Case {
    int32_t w, h, zx, zy;
  };
  for (const Case c : {Case{90, 70, 2000, 1000}, Case{90, 70, 3, 7}, Case{90, 70, 0, -5}, Case{40, 3, 777, 1999},
                       Case{2, 2, 2000, 1000}, Case{90, 70, 5000000, 1000}}) {
    TImage32Holder la = Plot(c.w, c.h), lb = Plot(c.w, c.h);
    CountCLDistribution(*lab, g, *la, c.zx, c.zy, *lb, c.zy, c.zx);
    std::vector<uint32_t> wantA(static_cast<size_t>(la->Size), 0), wantB(static_cast<size_t>(lb->Size), 0);
    for (int64_t i = 0; i < lab->Size; ++i) {
      const TBGRAPixel128& p = lab->Data[i];
      int32_t gx = 0, gy = 0, x = 0, y = 0;
      g.ToGrid1(p.R, p.G, p.B, gx, gy);
      CLPlotPixel(gx, gy, c.w, c.h, c.zx, c.zy, x, y);
      ++wantA[static_cast<size_t>(y * c.w + x)];
      if (x + 1 < c.w) ++wantA[static_cast<size_t>(y * c.w + x + 1)];
      g.ToGrid2(p.R, p.G, p.B, gx, gy);
      CLPlotPixel(gx, gy, c.w, c.h, c.zy, c.zx, x, y);
      ++wantB[static_cast<size_t>(y * c.w + x)];
      if (x + 1 < c.w) ++wantB[static_cast<size_t>(y * c.w + x + 1)];
    }
    for (int64_t k = 0; k < la->Size; ++k) {
      ASSERT_EQ(la->Data[k] >> 24, std::min(wantA[static_cast<size_t>(k)], 255u)) << c.zx << "," << c.zy << " @" << k;
      ASSERT_EQ(lb->Data[k] >> 24, std::min(wantB[static_cast<size_t>(k)], 255u)) << c.zx << "," << c.zy << " @" << k;
    }
  }
}
