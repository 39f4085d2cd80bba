/*
 * Checks the filters for 16-bit images on tiny pictures whose results can be worked out by hand:
 * neighbourhood filters, per-pixel steps and the mixing of two layers. The median is also compared
 * with a brute-force sort and run with several thread counts. Apart from CombineLayers, which has
 * a separate output, the filters change their image in place, so a test that needs the input
 * afterwards copies it first.
 */
#include "base/Images64Filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ImagesTestSupport.h"
#include "base/ImageRowWorkers.h"

using vantorel::test::ImageTest;
using vantorel::test::Owned64;

namespace {

class Image64FilterTest : public ImageTest {
protected:
  // The thread settings outlive a test, so without this reset later tests would run with whatever
  // the last one left behind.
  void TearDown() override {
    vantorel::detail::SetImageFilterThreads(0);
    vantorel::detail::SetImageFilterParallelMinPixels(512 * 1024);
    ImageTest::TearDown();
  }
  // A W x H image of one colour.
  void Make(Owned64& img, int w, int h, TRGBAPixel64 colour = {}) {
    ASSERT_TRUE(TImage64::Alloc(*img, w, h));
    TImage64::Fill(*img, colour);
  }
};

TRGBAPixel64& At(Owned64& img, int x, int y) { return img->Data[y * img->Width + x]; }

// The same seed gives the same picture in every run. The shift leaves the top 12 bits, values 0 to
// 4095.
void FillPattern(TImage64& image, uint32_t seed) {
  uint32_t s = seed;
  auto next = [&] {
    s = s * 1664525u + 1013904223u;
    return static_cast<uint16_t>(s >> 20);  // few levels: many ties
  };
  for (int64_t i = 0; i < image.Size; ++i) image.Data[i] = TRGBAPixel64{next(), next(), next(), next()};
}

TEST_F(Image64FilterTest, MedianRemovesSpikeAndKeepsBlock) {
  Owned64 img;
  Make(img, 7, 7);
  At(img, 1, 1) = TRGBAPixel64{65535, 65535, 65535, 65535};
  for (int y = 3; y < 6; ++y)
    for (int x = 3; x < 6; ++x) At(img, x, y) = TRGBAPixel64{100, 200, 300, 400};
  // In spite of its name the filter takes the median of 3 x 3, the fifth of nine sorted values.
  // Between two levels, the one that fills at least 5 of the 9 places wins.
  FilterMin(*img);
  EXPECT_EQ(At(img, 1, 1), TRGBAPixel64{});
  EXPECT_EQ(At(img, 4, 4), (TRGBAPixel64{100, 200, 300, 400})) << "the block's centre stays";
  EXPECT_EQ(At(img, 3, 3), TRGBAPixel64{}) << "a corner sees 4 of 9 block pixels";
  EXPECT_EQ(At(img, 4, 3), (TRGBAPixel64{100, 200, 300, 400})) << "an edge sees 6 of 9";
}

TEST_F(Image64FilterTest, MedianMatchesSortedNeighbourhoodWithRepeatedEdges) {
  Owned64 img;
  ASSERT_TRUE(TImage64::Alloc(*img, 23, 11));
  FillPattern(*img, 5);
  const std::vector<TRGBAPixel64> before(img->Data, img->Data + img->Size);
  FilterMin(*img);
  const int w = img->Width, h = img->Height;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) {
        // Channels are sorted separately, so one result pixel can combine values of different
        // neighbours.
        std::vector<uint16_t> v;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const TRGBAPixel64& p = before[std::clamp(y + dy, 0, h - 1) * w + std::clamp(x + dx, 0, w - 1)];
            const uint16_t words[4] = {p.R, p.G, p.B, p.A};
            v.push_back(words[c]);
          }
        std::sort(v.begin(), v.end());
        const TRGBAPixel64& q = At(img, x, y);
        const uint16_t got[4] = {q.R, q.G, q.B, q.A};
        ASSERT_EQ(got[c], v[4]) << x << "," << y << " channel " << c;
      }
}

TEST_F(Image64FilterTest, MedianDoesNotDependOnThreadCount) {
  // A minimum of 0 lets even these 899 pixels be split among threads; 29 threads leave one row
  // each.
  vantorel::detail::SetImageFilterParallelMinPixels(0);
  Owned64 source;
  ASSERT_TRUE(TImage64::Alloc(*source, 31, 29));
  FillPattern(*source, 11);
  std::vector<TRGBAPixel64> first;
  for (int threads : {1, 2, 4, 7, 29}) {
    vantorel::detail::SetImageFilterThreads(threads);
    Owned64 img;
    ASSERT_TRUE(TImage64::Alloc(*img, 31, 29));
    TImage64::Copy(*img, *source);
    FilterMin(*img);
    std::vector<TRGBAPixel64> got(img->Data, img->Data + img->Size);
    if (first.empty())
      first = got;
    else
      EXPECT_TRUE(got == first) << threads << " threads";
  }
}

TEST_F(Image64FilterTest, AlphaShrinksAndGrowsSelection) {
  Owned64 img;
  Make(img, 5, 5, TRGBAPixel64{7, 8, 9, 0});
  At(img, 2, 2).A = 1000;
  Owned64 grown;
  Make(grown, 5, 5);
  TImage64::Copy(*grown, *img);
  FilterMinAlpha(*img);
  EXPECT_EQ(At(img, 2, 2).A, 0);
  // Growth uses the neighbours as they were before the pass. If freshly grown pixels counted, (3,
  // 1) would take 1000 from (2, 1).
  FilterMaxAlpha(*grown);
  int selected = 0;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      const bool plus = std::abs(x - 2) + std::abs(y - 2) <= 1;
      EXPECT_EQ(At(grown, x, y).A, plus ? 1000 : 0) << x << "," << y;
      EXPECT_EQ(At(grown, x, y).R, 7);
      selected += At(grown, x, y).A != 0;
    }
  EXPECT_EQ(selected, 5);
  // Border pixels use only the neighbours inside the image.
  Owned64 full;
  Make(full, 3, 2, TRGBAPixel64{0, 0, 0, 500});
  At(full, 2, 1).A = 100;
  FilterMinAlpha(*full);
  EXPECT_EQ(At(full, 0, 0).A, 500);
  EXPECT_EQ(At(full, 1, 1).A, 100);
  EXPECT_EQ(At(full, 2, 0).A, 100);
  EXPECT_EQ(At(full, 0, 1).A, 500);
}

TEST_F(Image64FilterTest, PerPixelSteps) {
  Owned64 img;
  Make(img, 4, 1);
  img->Data[0] = {100, 100, 100, 9};
  img->Data[1] = {100, 100, 101, 9};
  img->Data[2] = {0, 65535, 32767, 9};
  img->Data[3] = {40000, 10, 20, 9};
  Owned64 folded;
  Make(folded, 4, 1);
  TImage64::Copy(*folded, *img);
  // The sum of the channels decides: 301 is above 3 * 100, although 301 / 3 cut to an integer is
  // 100 as well.
  ThresholdGrey(*img, 100);
  EXPECT_EQ(img->Data[0], (TRGBAPixel64{0, 0, 0, 9}));
  EXPECT_EQ(img->Data[1], (TRGBAPixel64{65535, 65535, 65535, 9}));
  // Each channel becomes its distance from 32767.
  FoldAroundMid(*folded);
  EXPECT_EQ(folded->Data[2], (TRGBAPixel64{32767, 32768, 0, 9}));
  // Works on the folded pixels: 40000, 10, 20 had become 7233, 32757, 32747, and the largest wins.
  MaxChannelToGrey(*folded);
  EXPECT_EQ(folded->Data[2], (TRGBAPixel64{32768, 32768, 32768, 9}));
  EXPECT_EQ(folded->Data[3], (TRGBAPixel64{32757, 32757, 32757, 9}));
}

TEST_F(Image64FilterTest, CombineLayersAddsAndClips) {
  Owned64 base, detail, out;
  Make(base, 2, 1, TRGBAPixel64{1000, 60000, 0, 1});
  Make(detail, 2, 1, TRGBAPixel64{2000, 6000, 0, 2});
  Make(out, 2, 1, TRGBAPixel64{0, 0, 0, 77});
  CombineLayers(*base, *detail, *out, 1, 1, 0);
  EXPECT_EQ(out->Data[1], (TRGBAPixel64{3000, 65535, 0, 77}));
  // The formula is (base + k * detail) * scale + offset. G: (60000 - 6000) * 0.5 + 100 = 27100. R:
  // (1000 - 2000) * 0.5 + 100 = -400, which clips to 0.
  CombineLayers(*base, *detail, *out, -1, 0.5f, 100);
  EXPECT_EQ(out->Data[0], (TRGBAPixel64{0, 27100, 100, 77})) << "the offset is added before clipping";
  Owned64 small;
  Make(small, 1, 1);
  CombineLayers(*base, *detail, *small, 1, 1, 0);
  EXPECT_EQ(Texts().size(), 1u) << "a smaller output is refused, not overrun";
}

TEST_F(Image64FilterTest, MaxFilterCrossDilatesInnerPixels) {
  Owned64 img;
  Make(img, 5, 5, TRGBAPixel64{0, 0, 0, 3});
  At(img, 2, 2).R = 900;
  At(img, 0, 1).R = 500;  // on the ring: spreads inwards only
  // Each inner pixel takes the largest colour value among itself and its four direct neighbours,
  // written to all four channels, alpha too. Values from before the pass are used, or 900 would
  // travel on from (1, 2) to (1, 3).
  MaxFilterCross(*img);
  EXPECT_EQ(At(img, 2, 1), (TRGBAPixel64{900, 900, 900, 900}));
  EXPECT_EQ(At(img, 1, 1), (TRGBAPixel64{500, 500, 500, 500}));
  EXPECT_EQ(At(img, 1, 3), (TRGBAPixel64{0, 0, 0, 0}));
  EXPECT_EQ(At(img, 0, 1), (TRGBAPixel64{500, 0, 0, 3})) << "the outer ring is untouched";
}

TEST_F(Image64FilterTest, RemoveIsolatedSpotsClearsSpotsButKeepsLines) {
  Owned64 img;
  Make(img, 13, 9, TRGBAPixel64{0, 0, 0, 5});
  for (int y = 2; y <= 4; ++y)
    for (int x = 2; x <= 4; ++x) At(img, x, y) = {60000, 60000, 60000, 5};
  for (int y = 0; y < 9; ++y) At(img, 10, y) = {40000, 1, 2, 5};  // a line reaching every ring
  // A pixel is cleared when the square ring at distance 2 around it is dark. For (3, 3) that ring
  // lies on rows and columns 1 and 5; around a line pixel it meets the line again two rows up or
  // down.
  RemoveIsolatedSpots(*img, 2);
  // With radius 2 only the spot's centre has a dark ring; the cleared centre
  // then counts as dark for later pixels.
  EXPECT_EQ(At(img, 3, 3), (TRGBAPixel64{0, 0, 0, 5}));
  for (int y = 0; y < 9; ++y) EXPECT_EQ(At(img, 10, y).R, 40000) << y;
  EXPECT_EQ(At(img, 2, 2).R, 60000) << "its ring crosses the rest of the spot";
}

TEST_F(Image64FilterTest, AddClampedDifference) {
  Owned64 dest, src;
  Make(dest, 5, 1, TRGBAPixel64{100, 100, 65300, 4});
  Make(src, 5, 1);
  const uint16_t s[] = {0, 500, 1000, 3000, 250};
  for (int i = 0; i < 5; ++i) src->Data[i] = {s[i], s[i], s[i], 0};
  // The amount added is 500 where src equals To (0) and falls linearly to 0 at From (1000),
  // staying 0 beyond it. A source of 250 adds 500 * 750 / 1000 = 375.
  AddClampedDifference(*dest, *src, 1000, 0, 500);
  EXPECT_EQ(dest->Data[0], (TRGBAPixel64{600, 600, 65535, 4}));
  EXPECT_EQ(dest->Data[1], (TRGBAPixel64{350, 350, 65535, 4}));
  EXPECT_EQ(dest->Data[2], (TRGBAPixel64{100, 100, 65300, 4}));
  EXPECT_EQ(dest->Data[3], (TRGBAPixel64{100, 100, 65300, 4}));
  EXPECT_EQ(dest->Data[4], (TRGBAPixel64{475, 475, 65535, 4}));
  AddClampedDifference(*dest, *src, 7, 7, 500);
  EXPECT_EQ(dest->Data[0].R, 600) << "From = To changes nothing";
  EXPECT_TRUE(Texts().empty());
  Owned64 other;
  Make(other, 1, 5);
  // Both images have five pixels, but the shapes must match, not just the count.
  AddClampedDifference(*dest, *other, 0, 1, 10);
  EXPECT_EQ(Texts().size(), 1u);
  EXPECT_EQ(dest->Data[0].R, 600);
}

}  // namespace
