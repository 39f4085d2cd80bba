/*
 * Checks the Gaussian kernel builder, the blur and its two one-dimensional passes. Pictures come
 * from a fixed colour or a seeded pattern, are filtered in place, and are compared with known
 * values, with a slow blur in double, or with the result of another thread count. The thread
 * settings are shared by the whole process, so the fixture sets them again after each test. Texts
 * collects the messages the library reports, and tests that expect none check that it is empty.
 */
#include "base/GaussianBlur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ImagesTestSupport.h"
#include "base/ImageRowWorkers.h"

using vantorel::test::ImageTest;
using vantorel::test::Owned64;

namespace {

class GaussianBlurTest : public ImageTest {
protected:
  void TearDown() override {
    vantorel::detail::SetImageFilterThreads(0);
    vantorel::detail::SetImageFilterParallelMinPixels(512 * 1024);
    ImageTest::TearDown();
  }
};

// A linear congruential generator, so one seed gives the same picture on every run. The upper 16
// bits of the state are used because the low bits of such a generator repeat after short periods.
// The braces below fix the order of the four calls from left to right.
void FillPattern(TImage64& image, uint32_t seed) {
  uint32_t s = seed;
  for (int64_t i = 0; i < image.Size; ++i) {
    auto next = [&] {
      s = s * 1664525u + 1013904223u;
      return static_cast<uint16_t>(s >> 16);
    };
    image.Data[i] = TRGBAPixel64{next(), next(), next(), next()};
  }
}

std::vector<double> KernelValues(const TSample32& k) { return std::vector<double>(k.Data, k.Data + k.Count); }

// A plain separable blur in double with clamped edges: the filter's result
// may differ from it only by the rounding of its float sums.
std::vector<double> ReferenceBlur(const TImage64& image, const TSample32& kernel) {
  const int w = image.Width, h = image.Height, n = kernel.Count, half = n / 2;
  std::vector<double> a(static_cast<size_t>(image.Size) * 4), b(a.size());
  for (int64_t i = 0; i < image.Size; ++i) {
    const TRGBAPixel64& p = image.Data[i];
    a[i * 4] = p.R, a[i * 4 + 1] = p.G, a[i * 4 + 2] = p.B, a[i * 4 + 3] = p.A;
  }
  // The vertical pass comes first and its sums are rounded to whole numbers before the horizontal
  // pass reads them. Swapping the passes or dropping that rounding would move some results.
  // Clamping repeats the border: with 3 rows and 19 taps, y = 0 asks for rows -9 to 9 and gets row
  // 0 ten times, row 1 once and row 2 eight times.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) {
        double s = 0;
        for (int i = 0; i < n; ++i) s += kernel.Data[i] * a[(std::clamp(y + i - half, 0, h - 1) * w + x) * 4 + c];
        b[(y * w + x) * 4 + c] = std::nearbyint(s);
      }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) {
        double s = 0;
        for (int i = 0; i < n; ++i) s += kernel.Data[i] * b[(y * w + std::clamp(x + i - half, 0, w - 1)) * 4 + c];
        a[(y * w + x) * 4 + c] = std::nearbyint(s);
      }
  return a;
}

TEST_F(GaussianBlurTest, KernelOfRadiusOne) {
  TSample32Holder k;
  Init1DGaussianBlurKernel(k.I, 1);
  ASSERT_EQ(k.I.Count, 9);
  const double expected[] = {0.000132, 0.004430, 0.053990, 0.241973, 0.398947};
  double sum = 0;
  for (int i = 0; i < 9; ++i) {
    // Five values describe all nine taps, as the right half mirrors the left: i = 6 reads
    // expected[2].
    EXPECT_NEAR(k.I.Data[i], expected[i < 5 ? i : 8 - i], 1e-6) << i;
    EXPECT_EQ(k.I.Data[i], k.I.Data[8 - i]) << "symmetric at " << i;
    sum += k.I.Data[i];
  }
  EXPECT_NEAR(sum, 1.0, 1e-6);
}

// All the expected lengths are odd, so each kernel has a centre tap. A radius of zero or below
// gives a single tap, whose weight must be 1 for the sum to hold.
TEST_F(GaussianBlurTest, KernelLengthGrowsWithRadius) {
  const struct {
    float Radius;
    int Count;
  } cases[] = {{1, 9}, {2, 11}, {4, 19}, {25, 93}, {0.5f, 7}, {0, 1}, {-3, 1}};
  for (const auto& c : cases) {
    TSample32Holder k;
    Init1DGaussianBlurKernel(k.I, c.Radius);
    EXPECT_EQ(k.I.Count, c.Count) << c.Radius;
    double sum = 0;
    for (double v : KernelValues(k.I)) sum += v;
    EXPECT_NEAR(sum, 1.0, 1e-5) << c.Radius;
  }
}

TEST_F(GaussianBlurTest, ConstantImageStaysConstant) {
  // Radius 25 means 93 taps, more than either side of this picture. Equality is exact here, which
  // asks more than a weight sum close to 1: an error of 1e-5 would already move 65535 by about
  // 0.66.
  for (float radius : {1.0f, 4.0f, 25.0f}) {
    Owned64 img;
    ASSERT_TRUE(TImage64::Alloc(*img, 37, 23));
    const TRGBAPixel64 colour{12345, 65535, 0, 40001};
    TImage64::Fill(*img, colour);
    GaussianBlur(*img, radius);
    for (int64_t i = 0; i < img->Size; ++i) ASSERT_EQ(img->Data[i], colour) << "radius " << radius << " pixel " << i;
  }
  EXPECT_TRUE(Texts().empty());
}

TEST_F(GaussianBlurTest, MatchesPlainSeparableConvolution) {
  // Shapes smaller than the kernel use clamped edge samples only.
  const struct {
    int W, H;
    float Radius;
  } cases[] = {{40, 30, 2}, {3, 17, 4}, {19, 3, 4}, {1, 1, 3}, {64, 5, 1}};
  for (const auto& c : cases) {
    Owned64 img;
    ASSERT_TRUE(TImage64::Alloc(*img, c.W, c.H));
    FillPattern(*img, 7);
    TSample32Holder k;
    Init1DGaussianBlurKernel(k.I, c.Radius);
    // The reference must be computed before the blur, which overwrites the picture it reads.
    const std::vector<double> expected = ReferenceBlur(*img, k.I);
    GaussianBlur(*img, c.Radius);
    for (int64_t i = 0; i < img->Size; ++i) {
      const TRGBAPixel64& p = img->Data[i];
      const uint16_t got[4] = {p.R, p.G, p.B, p.A};
      for (int ch = 0; ch < 4; ++ch)
        ASSERT_NEAR(got[ch], expected[i * 4 + ch], 1.0) << c.W << "x" << c.H << " pixel " << i << " ch " << ch;
    }
  }
}

TEST_F(GaussianBlurTest, ResultDoesNotDependOnThreadCount) {
  // A threshold of 0 keeps this picture of 203 x 157 = 31871 pixels from counting as too small to
  // be shared among threads.
  vantorel::detail::SetImageFilterParallelMinPixels(0);
  Owned64 source;
  ASSERT_TRUE(TImage64::Alloc(*source, 203, 157));
  FillPattern(*source, 99);
  std::vector<TRGBAPixel64> first;
  for (int threads : {1, 2, 3, 8, 13}) {
    vantorel::detail::SetImageFilterThreads(threads);
    Owned64 img;
    ASSERT_TRUE(TImage64::Alloc(*img, source->Width, source->Height));
    // Each round starts from a fresh copy, since blurring the last result again would differ for
    // any thread count. The single-threaded round becomes the reference.
    TImage64::Copy(*img, *source);
    GaussianBlur(*img, 6.5f);
    std::vector<TRGBAPixel64> got(img->Data, img->Data + img->Size);
    if (first.empty())
      first = got;
    else
      EXPECT_TRUE(got == first) << threads << " threads";
  }
}

TEST_F(GaussianBlurTest, EvenKernelWarnsAndStillFilters) {
  Owned64 img;
  ASSERT_TRUE(TImage64::Alloc(*img, 4, 6));
  TImage64::Fill(*img, TRGBAPixel64{1000, 1000, 1000, 1000});
  TSample32Holder k;
  ASSERT_TRUE(TSample32::Alloc(k.I, 2));
  k.I.Data[0] = k.I.Data[1] = 0.5f;
  ConvoluteVerticalNormalized(*img, k.I);
  ConvoluteHorizontalNormalized(*img, k.I);
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         "Warning! TImage64.ConvoluteVerticalNormalized is optimized for odd kernel length only!"}));
  // The pass runs: edge rows use the whole kernel, the middle rows pair it
  // around a centre that an even kernel does not have.
  EXPECT_EQ(img->Data[1], (TRGBAPixel64{1000, 1000, 1000, 1000}));
  // Row 2, column 1. The vertical pass counts the row once and both neighbours once, each at 0.5:
  // 0.5 * 1000 + 0.5 * (1000 + 1000) = 1500. The horizontal pass then leaves 1500 as it is, and it
  // adds no warning of its own.
  EXPECT_EQ(img->Data[2 * 4 + 1], (TRGBAPixel64{1500, 1500, 1500, 1500}));
}

TEST_F(GaussianBlurTest, EmptyImageOrKernelIsLeftAlone) {
  Owned64 img;
  GaussianBlur(*img, 3);
  TSample32 none;
  ASSERT_TRUE(TImage64::Alloc(*img, 2, 2));
  TImage64::Fill(*img, TRGBAPixel64{1, 2, 3, 4});
  ConvoluteVerticalNormalized(*img, none);
  ConvoluteHorizontalNormalized(*img, none);
  EXPECT_EQ(img->Data[3], (TRGBAPixel64{1, 2, 3, 4}));
  GaussianBlur(*img, 0);
  EXPECT_EQ(img->Data[3], (TRGBAPixel64{1, 2, 3, 4})) << "radius 0 is no blur";
  EXPECT_TRUE(Texts().empty());
}

}  // namespace
