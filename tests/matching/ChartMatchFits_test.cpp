#include "matching/ChartMatchFits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "ChartMatchTestPairs.h"
#include "MatchingTestSupport.h"
#include "base/ImageHolder.h"
#include "base/Rounding.h"

using namespace vantorel::test;

namespace {

TMixerMatrix Identity() {
  TMixerMatrix M;
  MatrixIdentity(M);
  return M;
}

// ------------------------------------------------------------ matrix error

struct TErrorCase {
  const char* Name;
  TBGRAPixel128 Source, Target;
  TMixerMatrix W;
  double Expected;
};

TEST(ColorMatrixError, SinglePairCases) {
  TMixerMatrix offset = Identity();
  offset.OffsetR = 0.05f;
  TMixerMatrix scaled = Identity();
  scaled.m00 = 1.1;
  const double scale = 0.5333333333 + 0.001;  // mean target + 0.001
  const std::vector<TErrorCase> cases = {
      // Largest (0.01 / 0.534333) plus the mean of one pair: twice the pair error.
      {"plain", Rgb(0.5, 0.5, 0.5), Rgb(0.6, 0.5, 0.5), Identity(), 0.03743},
      // A clipped source channel counts a fifth.
      {"clipped source", Rgb(0.5, 0.5, 1.0), Rgb(0.6, 0.5, 0.9), Identity(), 2 * 0.2 * 0.02 / (2.0 / 3 + 0.001)},
      // A positive offset is added as it is; the model moves with it.
      {"offset", Rgb(0.5, 0.5, 0.5), Rgb(0.6, 0.5, 0.5), offset, 2 * (0.05 * 0.05) / scale + 0.05},
      // Distance from the identity weighs 0.001.
      {"coefficient", Rgb(0.5, 0.5, 0.5), Rgb(0.6, 0.5, 0.5), scaled, 2 * (0.05 * 0.05) / scale + 0.1 * 0.001},
      // A negative model colour: 10 x (0.1 - M) on top.
      {"negative", Rgb(-0.1, 0.5, 0.5), Rgb(0.1, 0.5, 0.5), Identity(),
       2 * (0.04 + 10 * 0.2) / (1.1 / 3 + 0.001)},
  };
  for (const TErrorCase& c : cases) {
    TImage128Holder s, t;
    FillList(s, {c.Source});
    FillList(t, {c.Target});
    EXPECT_NEAR(ColorMatrixError(s.I, t.I, c.W), c.Expected, 1e-5) << c.Name;
  }
}

TEST(ColorMatrixError, WeightsAndEmptyLists) {
  TImage128Holder s, t;
  FillList(s, {Rgb(0.5, 0.5, 0.5)});
  FillList(t, {Rgb(0.6, 0.5, 0.5, 0)});
  EXPECT_EQ(ColorMatrixError(s.I, t.I, Identity()), -1);
  TImage128Holder none;
  EXPECT_EQ(ColorMatrixError(none.I, t.I, Identity()), -1);
  // The weighted mean counts the weight; the largest pair error does not.
  FillList(s, {Rgb(0.5, 0.5, 0.5), Rgb(0.5, 0.5, 0.5)});
  FillList(t, {Rgb(0.6, 0.5, 0.5, 3), Rgb(0.5, 0.5, 0.5, 1)});
  const double e = 0.01 / (0.5333333333 + 0.001);
  EXPECT_NEAR(ColorMatrixError(s.I, t.I, Identity()), e + 3 * e / 2, 1e-6);
}

// ------------------------------------------------------- white balance

// Grey targets and the sources a camera with the given gains would see.
void NeutralPairsThroughGains(TImage128Holder& s, TImage128Holder& t) {
  std::vector<TBGRAPixel128> src, dst;
  for (double level : {0.05, 0.12, 0.2, 0.35, 0.5, 0.7, 0.9}) {
    dst.push_back(Rgb(level, level, level));
    src.push_back(Rgb(level / kSampleGains[0], level / kSampleGains[1], level / kSampleGains[2]));
  }
  // Colourful pairs that would pull the gains elsewhere: ignored.
  dst.push_back(Rgb(0.8, 0.1, 0.1));
  src.push_back(Rgb(0.2, 0.3, 0.6));
  dst.push_back(Rgb(0.1, 0.7, 0.2));
  src.push_back(Rgb(0.6, 0.1, 0.1));
  FillList(s, src);
  FillList(t, dst);
}

TEST(FindWhiteBalanceGains, NeutralPairsGiveTheGainsBack) {
  TImage128Holder s, t;
  NeutralPairsThroughGains(s, t);
  TMixerMatrix W = Identity();
  W.m01 = 0.3;  // replaced whole
  MatchingReportRecorder reports;
  ASSERT_TRUE(FindWhiteBalanceGains(s.I, t.I, W, {}, false));
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(W.At(c, c), kSampleGains[size_t(c)], 1e-5) << c;
  EXPECT_EQ(W.m01, 0.0);
  EXPECT_EQ(W.OffsetR, 0.0f);
  EXPECT_TRUE(reports.Texts().empty());
}

TEST(FindWhiteBalanceGains, MissingChannelDataFailsAndColouredChartsFallBack) {
  // Sources with no blue: the blue gain has no data.
  TImage128Holder s, t;
  FillList(s, {Rgb(0.4, 0.4, 0.0), Rgb(0.6, 0.6, 0.001)});
  FillList(t, {Rgb(0.4, 0.4, 0.4), Rgb(0.6, 0.6, 0.6)});
  TMixerMatrix W = Identity();
  EXPECT_FALSE(FindWhiteBalanceGains(s.I, t.I, W, {}, false));
  EXPECT_EQ(W.m22, 1.0);
  EXPECT_NEAR(W.m00, 1.0, 1e-6);

  // No target below a saturation of 0.33: told, and the colours are used.
  MatchingReportRecorder reports;
  FillList(s, {Rgb(0.5, 0.25, 0.2), Rgb(0.2, 0.5, 0.25)});
  FillList(t, {Rgb(0.6, 0.25, 0.2), Rgb(0.24, 0.5, 0.25)});
  W = Identity();
  EXPECT_TRUE(FindWhiteBalanceGains(s.I, t.I, W, {}, false));
  ASSERT_EQ(reports.Texts().size(), 1u);
  EXPECT_EQ(reports.Texts()[0], "No neutral colors found. Will try to match exposure by colored colors.");
  EXPECT_NEAR(W.m00, (0.6 / 0.5 * 0.6 + 0.24 / 0.2 * 0.24) / 0.84, 1e-5);

  // Nothing of weight: no fit at all.
  FillList(t, {Rgb(0.6, 0.25, 0.2, 0), Rgb(0.24, 0.5, 0.25, 0)});
  EXPECT_FALSE(FindWhiteBalanceGains(s.I, t.I, W, {}, false));
}

// The random search: grey sources with a cast and a lifted black; it finds
// gains and offsets that bring them close (the offsets negative, which cost
// nothing, unlike positive ones), the same ones on every run, and reports
// its progress in even percents.
TEST(FindWhiteBalanceGains, OffsetsSearchIsRepeatableAndFitsTheGreys) {
  std::vector<TBGRAPixel128> src, dst;
  for (double level : {0.05, 0.1, 0.2, 0.3, 0.45, 0.6, 0.75, 0.9}) {
    dst.push_back(Rgb(level, level, level));
    src.push_back(Rgb(level / 0.9 + 0.01, level, level / 1.1 + 0.005));
  }
  TImage128Holder s, t;
  FillList(s, src);
  FillList(t, dst);
  TMixerMatrix start = Identity();
  const double before = ColorMatrixError(s.I, t.I, start);
  std::vector<int32_t> percents;
  TMixerMatrix first = start;
  ASSERT_TRUE(FindWhiteBalanceGains(s.I, t.I, first, [&](int32_t p) {
    if (percents.empty() || percents.back() != p) percents.push_back(p);
  }, true));
  EXPECT_LT(ColorMatrixError(s.I, t.I, first), before / 5);
  EXPECT_NEAR(first.m00, 0.9, 0.01);
  EXPECT_NEAR(first.m22, 1.1, 0.01);
  EXPECT_NEAR(first.OffsetR, -0.01, 0.003);
  EXPECT_NEAR(first.OffsetB, -0.005, 0.003);
  EXPECT_EQ(first.m01, 0.0);
  ASSERT_EQ(percents.size(), 50u);
  for (size_t k = 0; k < percents.size(); ++k) EXPECT_EQ(percents[k], int32_t(2 * k));

  TMixerMatrix second = start;
  ASSERT_TRUE(FindWhiteBalanceGains(s.I, t.I, second, {}, true));
  for (int k = 0; k < 9; ++k) EXPECT_EQ((&second.m00)[k], (&first.m00)[k]) << k;
  EXPECT_EQ(second.OffsetR, first.OffsetR);
  EXPECT_EQ(second.OffsetB, first.OffsetB);

  // An injected generator is what the search draws from: six numbers a step.
  int64_t draws = 0;
  std::mt19937 engine(7);
  TMixerMatrix third = start;
  ASSERT_TRUE(FindWhiteBalanceGains(s.I, t.I, third, {}, true, [&] {
    ++draws;
    return std::uniform_real_distribution<double>(0, 1)(engine);
  }));
  EXPECT_EQ(draws, 6 * 2000000);
  EXPECT_LT(ColorMatrixError(s.I, t.I, third), before / 5);
}

// ---------------------------------------------------------- matrix fit

TEST(FitColorMatrix, ReferencesThroughARowSumOneMatrixComeBack) {
  const TMixerMatrix M = SampleRowSumOneMatrix();
  std::vector<TBGRAPixel128> src = ColorChecker24(), dst;
  for (const TBGRAPixel128& p : src) dst.push_back(Apply(M, p));
  TImage128Holder s, t;
  FillList(s, src);
  FillList(t, dst);
  TMixerMatrix F;
  F.OffsetR = 0.5f;
  int32_t lastPercent = -1;
  MatchingReportRecorder reports;
  ASSERT_TRUE(FitColorMatrix(s.I, t.I, F, [&](int32_t p) { lastPercent = p; }));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(F.At(r, c), M.At(r, c), 1e-4) << r << c;
  EXPECT_EQ(F.OffsetR, 0.0f);
  EXPECT_EQ(lastPercent, 100);
  EXPECT_TRUE(reports.Texts().empty());
}

TEST(FitColorMatrix, TooFewOrBlackPairsLeaveTheMatrix) {
  MatchingReportRecorder reports;
  TImage128Holder s, t;
  // One usable pair, one black target, one excluded pair.
  FillList(s, {Rgb(0.5, 0.2, 0.1), Rgb(0.1, 0.5, 0.2), Rgb(0.2, 0.1, 0.6)});
  FillList(t, {Rgb(0.6, 0.2, 0.1), Rgb(0, 0, 0), Rgb(0.2, 0.1, 0.5, 0)});
  TMixerMatrix F = SampleRowSumOneMatrix();
  EXPECT_FALSE(FitColorMatrix(s.I, t.I, F));
  EXPECT_EQ(F.m00, 1.2);
  ASSERT_EQ(reports.Texts().size(), 1u);
  EXPECT_EQ(reports.Texts()[0], "Matrix optimization error: not enough colors found");
}

// ------------------------------------------------------ linearise curves

struct TCurves {
  TEnvelopeDots R, G, B;
  TCurves() {
    R.Reset(2);
    G.Reset(2);
    B.Reset(2);
  }
};

std::vector<std::array<int32_t, 2>> Points(const TEnvelopeDots& c) {
  std::vector<std::array<int32_t, 2>> v;
  for (int32_t i = 0; i < c.Count(); ++i) v.push_back({c.Point(i).X, c.Point(i).Y});
  return v;
}

TEST(ColorCheckerMakeLinearizeCurves, RawPointsPerNeutralGroup) {
  // Greys with a cast; two patches share a target and are averaged; a
  // coloured pair is not neutral.
  TImage128Holder s, t;
  FillList(s, {Rgb(0.2, 0.22, 0.25), Rgb(0.41, 0.45, 0.5), Rgb(0.43, 0.47, 0.52), Rgb(0.7, 0.72, 0.75),
               Rgb(0.5, 0.1, 0.1)});
  FillList(t, {Rgb(0.18, 0.18, 0.18), Rgb(0.4, 0.4, 0.4), Rgb(0.405, 0.405, 0.405), Rgb(0.75, 0.75, 0.75),
               Rgb(0.6, 0.1, 0.1)});
  std::vector<bool> flags = {true, true, true, true, false};
  TCurves curves;
  std::string error;
  ASSERT_TRUE(ColorCheckerMakeLinearizeCurves(s.I, t.I, flags, true, false, curves.R, curves.G, curves.B, error));
  EXPECT_EQ(error, "");
  const auto X = [](double v) { return RoundHalfEven<int32_t>(v * 16384); };
  const auto Y = [](double v) { return RoundHalfEven<int32_t>(v * 32768); };
  const double mid = (0.4 + 0.405) / 2;
  // Means in float as the lists hold them.
  const double r1 = (double(0.41f) + double(0.43f)) / 2;
  EXPECT_EQ(Points(curves.R), (std::vector<std::array<int32_t, 2>>{
                                  {0, 0}, {X(double(0.2f)), Y(double(0.18f))}, {X(r1), Y(mid)},
                                  {X(double(0.7f)), Y(double(0.75f))}, {16384, 32767}}));
  const double b1 = (double(0.5f) + double(0.52f)) / 2;
  EXPECT_EQ(curves.B.Point(2).X, X(b1));
  EXPECT_EQ(curves.G.Count(), 5);
}

TEST(ColorCheckerMakeLinearizeCurves, TooFewNeutralsRefuseAndLeaveTheCurves) {
  TImage128Holder s, t;
  FillList(s, {Rgb(0.2, 0.05, 0.05), Rgb(0.05, 0.3, 0.05), Rgb(0.05, 0.05, 0.4), Rgb(0.5, 0.5, 0.1)});
  FillList(t, {Rgb(0.25, 0.05, 0.05), Rgb(0.05, 0.35, 0.05), Rgb(0.05, 0.05, 0.45), Rgb(0.5, 0.55, 0.1)});
  std::vector<bool> flags(4, false);
  TCurves curves;
  std::string error;
  EXPECT_FALSE(ColorCheckerMakeLinearizeCurves(s.I, t.I, flags, false, true, curves.R, curves.G, curves.B, error));
  EXPECT_EQ(error, "Error: less than 3 neutral colors were found! Please check your reference values");
  EXPECT_EQ(curves.R.Count(), 2);
  EXPECT_EQ(curves.B.Count(), 2);
  // Strict: a series that does not rise is refused too.
  EXPECT_FALSE(ColorCheckerMakeLinearizeCurves(s.I, t.I, flags, true, true, curves.R, curves.G, curves.B, error));
  EXPECT_EQ(error,
            "Error: less than 3 neutral colors were found and color series are not monotonous! Please check your "
            "reference values");
  EXPECT_EQ(curves.G.Count(), 2);
}

TEST(ColorCheckerMakeLinearizeCurves, StrictRisingSeriesCountsAsNeutralAndSmooths) {
  // A saturated but rising ramp: strict mode takes every pair.
  std::vector<TBGRAPixel128> src, dst;
  for (int k = 1; k <= 6; ++k) {
    src.push_back(Rgb(0.12 * k, 0.05 * k, 0.02 * k));
    dst.push_back(Rgb(0.13 * k, 0.06 * k, 0.02 * k));
  }
  TImage128Holder s, t;
  FillList(s, src);
  FillList(t, dst);
  std::vector<bool> flags(6, false);
  TCurves curves;
  std::string error;
  ASSERT_TRUE(ColorCheckerMakeLinearizeCurves(s.I, t.I, flags, true, true, curves.R, curves.G, curves.B, error));
  for (bool f : flags) EXPECT_TRUE(f);
  // The curve passes near the pairs and rises.
  EXPECT_NEAR(curves.R.GetValueS(0.36f * 16384) / 32768, 0.39, 0.03);
  for (int32_t i = 1; i < curves.R.Count(); ++i) EXPECT_GT(curves.R.Point(i).Y, curves.R.Point(i - 1).Y);
}

// ------------------------------------------------------------ hue curves

// A model with lightness from the mean and the chroma plane straight from
// two colour differences: enough to put a known hue turn into the pairs.
void PlaneModel(float& l, float& x, float& y, float r, float g, float b) {
  l = (r + g + b) / 3 * 100;
  x = (r - g) * 100;
  y = (b - (r + g) / 2) * 100;
}

TEST(HueCurvesFromPairs, HueTurnAndChromaRatioAtTheSourceHues) {
  std::vector<TBGRAPixel128> src, dst;
  const double turn = 0.2;
  for (int k = 0; k < 8; ++k) {
    // Around a mid grey, at chroma 0.2, targets turned and 1.5 times farther out.
    const double a = k * std::numbers::pi / 4 + 0.1;
    auto at = [](double angle, double radius) {
      const double x = radius * std::sin(angle), y = radius * std::cos(angle);
      // Invert PlaneModel around L = 50.
      const double g = 0.5 - x / 200 - y / 300, r = g + x / 100, b = (r + g) / 2 + y / 100;
      const double shift = 0.5 - (r + g + b) / 3;
      return Rgb(r + shift, g + shift, b + shift);
    };
    src.push_back(at(a, 20));
    dst.push_back(at(a + turn, 30));
  }
  TImage128Holder s, t;
  FillList(s, src);
  FillList(t, dst);
  THueCurves curves;
  HueCurvesFromPairs(s.I, t.I, std::vector<bool>(8, false), &PlaneModel, curves);
  ASSERT_EQ(curves.HueShift.Count(), 8);
  EXPECT_TRUE(curves.HueShift.Cyclic());
  for (int32_t i = 0; i < 8; ++i) {
    EXPECT_NEAR(curves.HueShift.Point(i).Y, -turn / (2 * std::numbers::pi) * 32768, 40) << i;
    EXPECT_NEAR(curves.Chroma.Point(i).Y, 1.5 / 8 * 32768, 40) << i;
  }
  // Neutral pairs and excluded ones add nothing.
  HueCurvesFromPairs(s.I, t.I, std::vector<bool>(8, true), &PlaneModel, curves);
  EXPECT_EQ(curves.Chroma.Count(), 0);
}

}  // namespace
