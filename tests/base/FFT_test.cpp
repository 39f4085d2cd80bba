#include "base/FFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "platform/PlatformMessages.h"

namespace {

constexpr double kPi = std::numbers::pi;

class FFTTest : public ::testing::Test {
protected:
  void SetUp() override { TFFT::Alloc(F); }
  void TearDown() override { TFFT::Dispose(F); }

  void Transform(const std::vector<float>& x) {
    TSample32 s;
    s.Data = const_cast<float*>(x.data());
    s.Count = static_cast<int32_t>(x.size());
    TFFT::SetInput(F, s);
    TFFT::Perform_FFT(F);
  }
  double Magnitude(int k) const { return std::hypot(double(F.Re.Data[k]), double(F.Im.Data[k])); }

  TFFT F;
};

TEST_F(FFTTest, InitTakesTheLargestPowerOfTwoNotAbove) {
  const struct {
    int32_t Asked, Size, Bits, SqrtSize;
  } cases[] = {{1000, 512, 10, 32},       {1024, 1024, 11, 32}, {1023, 512, 10, 32}, {200000, 131072, 18, 362},
               {131072, 131072, 18, 362}, {1, 1, 1, 1},         {0, 1, 1, 1},        {-5, 1, 1, 1}};
  for (const auto& c : cases) {
    TFFT::Init(F, c.Asked);
    EXPECT_EQ(F.Size, c.Size) << c.Asked;
    EXPECT_EQ(F.Bits, c.Bits) << c.Asked;
    EXPECT_EQ(F.SqrtSize, c.SqrtSize) << c.Asked;
  }
  TFFT::Init(F, 16);
  // 16 = 4 low bits reversed.
  const int expected[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(F.BitReverse[i], expected[i]);
  EXPECT_NEAR(F.A.Data[8], 2 * std::pow(std::sin(kPi / 8), 2), 1e-7);
  EXPECT_NEAR(F.B.Data[8], std::sin(2 * kPi / 8), 1e-7);
  EXPECT_EQ(F.InverseB.Data[8], -F.B.Data[8]);
}

TEST_F(FFTTest, MatchesTheDefiningSum) {
  // X[k] = sum x[n] e^(+2 pi i k n / N), complex input.
  const int n = 64;
  TFFT::Init(F, n);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-1, 1);
  std::vector<std::complex<double>> x(n);
  for (int i = 0; i < n; ++i) {
    x[i] = {u(rng), u(rng)};
    F.InputRe.Data[i] = float(x[i].real());
    F.InputIm.Data[i] = float(x[i].imag());
  }
  TFFT::Perform_FFT(F);
  for (int k = 0; k < n; ++k) {
    std::complex<double> sum = 0;
    for (int i = 0; i < n; ++i) sum += x[i] * std::polar(1.0, 2 * kPi * k * i / n);
    EXPECT_NEAR(F.Re.Data[k], sum.real(), 1e-4) << k;
    EXPECT_NEAR(F.Im.Data[k], sum.imag(), 1e-4) << k;
  }
}

TEST_F(FFTTest, PureToneEnergyLandsInItsBin) {
  for (int n : {256, 4096}) {
    TFFT::Init(F, n);
    for (int bin : {1, 37, n / 2 - 3}) {
      std::vector<float> x(n);
      for (int i = 0; i < n; ++i) x[i] = static_cast<float>(0.8 * std::cos(2 * kPi * bin * i / n + 0.3));
      Transform(x);
      double total = 0;
      for (int k = 0; k < n; ++k) total += Magnitude(k) * Magnitude(k);
      // A real cosine: half its energy in bin k, half in its mirror N - k.
      const double inBins = Magnitude(bin) * Magnitude(bin) + Magnitude(n - bin) * Magnitude(n - bin);
      EXPECT_NEAR(Magnitude(bin), 0.4 * n, 1e-3 * n) << n << " " << bin;
      EXPECT_GT(inBins / total, 0.999999) << n << " " << bin;
    }
  }
}

TEST_F(FFTTest, InverseOfForwardGivesTheSamplesBack) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-1, 1);
  for (int n : {2, 8, 1024, 16384, 131072}) {
    TFFT::Init(F, n);
    std::vector<float> x(n), y(n);
    for (int i = 0; i < n; ++i) {
      x[i] = u(rng);
      y[i] = u(rng);
      F.InputRe.Data[i] = x[i];
      F.InputIm.Data[i] = y[i];
    }
    TFFT::Perform_FFT(F);
    TSample32::Copy(F.InputRe, F.Re);
    TSample32::Copy(F.InputIm, F.Im);
    TFFT::Perform_IFFT(F);
    double worst = 0;
    for (int i = 0; i < n; ++i)
      worst = std::max({worst, std::abs(double(F.Re.Data[i]) - x[i]), std::abs(double(F.Im.Data[i]) - y[i])});
    EXPECT_LT(worst, 1e-5) << "N = " << n;
  }
}

TEST_F(FFTTest, WindowIsBlackmanHarris) {
  TFFT::Init(F, 9);  // 8 points
  std::vector<float> ones(8, 1.0f);
  TSample32 s{8, ones.data(), 0};
  TFFT::SetInput(F, s);
  TFFT::ApplyWindow(F);
  for (int i = 0; i < 8; ++i) {
    const double t = 2 * kPi * i / 7;
    const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
    EXPECT_NEAR(F.InputRe.Data[i], w, 1e-7) << i;
  }
  EXPECT_NEAR(F.InputRe.Data[0], 6e-5, 1e-7);
}

TEST_F(FFTTest, SpectrumReadsLogSpacedBinsAndStopsAtN) {
  const int n = 1024;
  TFFT::Init(F, n);
  // Rate 1024: bin k is k Hz. A tone at 64 Hz of amplitude 1: |X| = 512, read as 1.
  std::vector<float> x(n);
  for (int i = 0; i < n; ++i) x[i] = static_cast<float>(std::cos(2 * kPi * 64 * i / n));
  Transform(x);
  std::vector<float> out(4, -1.0f);
  TSample32 spectrum{4, out.data(), 0};
  // f = 16, 32, 64, 128 Hz.
  for (int mode : {0, 1, 2}) {
    TFFT::GetSpectrum(F, spectrum, 16, 256, 1024, mode);
    const double gain = mode == 0 ? 1.0 : mode == 1 ? std::sqrt(64.0) / 25 : 64.0 / 600;
    EXPECT_NEAR(out[2], gain, 1e-4) << mode;
    EXPECT_NEAR(out[0], 0.0, 1e-4);
    EXPECT_NEAR(out[3], 0.0, 1e-4);
  }
  // From 1024 Hz up every bin index reaches N: nothing is written.
  std::fill(out.begin(), out.end(), -1.0f);
  TFFT::GetSpectrum(F, spectrum, 1100, 2400, 1024, 0);
  EXPECT_EQ(out, std::vector<float>(4, -1.0f));
  TFFT::GetSpectrum(F, spectrum, 0, 2400, 1024, 0);
  EXPECT_EQ(out, std::vector<float>(4, -1.0f));
}

TEST(FFTUnallocated, TransformsDoNothing) {
  TFFT f;
  TFFT::Init(f, 64);
  EXPECT_EQ(f.Size, 64);
  TFFT::Perform_FFT(f);
  TFFT::Perform_IFFT(f);
  TFFT::ApplyWindow(f);
  EXPECT_FALSE(TFFT::Allocated(f));
}

}  // namespace
