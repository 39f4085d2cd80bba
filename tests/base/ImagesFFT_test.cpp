#include "base/ImagesFFT.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "ImagesTestSupport.h"

using vantorel::test::ImageTest;
using vantorel::test::Owned64;

namespace {

class ImagesFFTTest : public ImageTest {
protected:
  // Green stripes along the rows with the given period (in pixels); every
  // column is constant.
  void Stripes(int w, int h, double period) {
    ASSERT_TRUE(TImage64::Alloc(*FImg, w, h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double g = 32768 + 20000 * std::sin(2 * std::numbers::pi * x / period);
        FImg->Data[y * w + x] = TRGBAPixel64{0, uint16_t(std::lround(g)), 0, 65535};
      }
  }
  Owned64 FImg;
  std::vector<float> FOut = std::vector<float>(64, -1.0f);
  TSample32 FSpectrum{64, FOut.data(), 0};
};

TEST_F(ImagesFFTTest, StripesPeakAtTheirFrequency) {
  const int w = 1100, h = 8, bins = 64;
  const double period = 16;  // 64 cycles in a 1024-sample window
  Stripes(w, h, period);
  CalcImage32FFT(*FImg, FSpectrum, bins);
  const auto peak = std::max_element(FOut.begin(), FOut.end());
  EXPECT_FLOAT_EQ(*peak, 1.0f);
  // The bin read at the peak: f = FLow * 2^(log2(FHigh / FLow) * i / Count),
  // k = Round(f / Rate * 1024).
  const double fLow = 8 * w / bins, fHigh = 8 * w, rate = 16 * w;
  const int i = static_cast<int>(peak - FOut.begin());
  const double f = fLow * std::exp2(std::log2(fHigh / fLow) * i / bins);
  EXPECT_NEAR(f / rate * 1024, 1024 / period, 1.5);
  for (float v : FOut) EXPECT_GE(v, 0.0f);
}

TEST_F(ImagesFFTTest, OnlyLinesInsideTheMarginsCount) {
  Stripes(1100, 8, 16);
  FImg->MarginTop = 4;
  FImg->MarginBottom = 4;  // no row left
  CalcImage32FFT(*FImg, FSpectrum, 64);
  EXPECT_EQ(FOut, std::vector<float>(64, 0.0f)) << "cleared, nothing added";
}

TEST_F(ImagesFFTTest, ShortLinesAddNothing) {
  // 1025 pixels give lines of 1024 samples: one window. 1024 give none.
  Stripes(1025, 3, 16);
  CalcImage32FFT(*FImg, FSpectrum, 64);
  EXPECT_FLOAT_EQ(*std::max_element(FOut.begin(), FOut.end()), 1.0f);
  TImage64::Dispose(*FImg);
  Stripes(1024, 3, 16);
  CalcImage32FFT(*FImg, FSpectrum, 64);
  EXPECT_EQ(FOut, std::vector<float>(64, 0.0f));
  EXPECT_TRUE(Texts().empty());
}

TEST_F(ImagesFFTTest, ColumnsAreTransformedToo) {
  // The stripes turned: constant rows, sine down the columns.
  const int w = 8, h = 1100;
  ASSERT_TRUE(TImage64::Alloc(*FImg, w, h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      FImg->Data[y * w + x] =
          TRGBAPixel64{0, uint16_t(std::lround(32768 + 20000 * std::sin(2 * std::numbers::pi * y / 16))), 0, 0};
  CalcImage32FFT(*FImg, FSpectrum, 64);
  EXPECT_FLOAT_EQ(*std::max_element(FOut.begin(), FOut.end()), 1.0f);
}

}  // namespace
