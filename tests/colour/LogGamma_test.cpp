/*
 * Checks the gamma and log curves by exact equality where two routes must share one result, and by
 * small tolerances for round trips and reference values. Curves are reached directly by name,
 * through display gamma ids with GammaToLinear and LinearToGamma, or through the function pointers
 * that LogCurveEncoder and LogCurveDecoder return. The log curves have a numbering of their own,
 * so an id means something different in each family. The tests need no order among themselves; the
 * one that captures an error report swaps the message handler and puts it back.
 */
#include "colour/LogGamma.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/ShowMessageUniversal.h"

namespace {

TEST(LogGammaTest, GammaIdsIgnoreBitSevenAndNameUnknownIds) {
  for (float v : {0.0f, 0.03f, 0.2f, 0.5f, 0.9f, 1.0f}) {
    for (int id = 0; id < 128; ++id) {
      EXPECT_EQ(GammaToLinear(static_cast<uint8_t>(id + 128), v), GammaToLinear(static_cast<uint8_t>(id), v));
      EXPECT_EQ(LinearToGamma(static_cast<uint8_t>(id + 128), v), LinearToGamma(static_cast<uint8_t>(id), v));
    }
  }
  EXPECT_EQ(GammaName(0), "sRGB (2.4)");
  EXPECT_EQ(GammaName(15), "DCI-P3 (2.6)");
  EXPECT_EQ(GammaName(128 + 13), "ACEScct (log)");
  // Id 14 takes a caller's exponent in the Custom functions, yet it has no name of its own here.
  for (int id : {11, 14, 16, 127}) EXPECT_EQ(GammaName(static_cast<uint8_t>(id)), "Unknown") << id;
}

// Encode picks the direction: true calls LinearToGamma, false GammaToLinear.
struct TDispatchCase {
  int Id;
  bool Encode;
  float In;
  float Out;
};

TEST(LogGammaTest, DispatchEdgeCases) {
  // Negative input is treated per curve: ids 1 and 4 return -0.3 unchanged, while id 10 gives 0.
  // Id 12 encodes -1 and 0 to the same floor code, and decoding 1.5 with id 12 or 13 stops at
  // 65504, the largest finite half float.
  const TDispatchCase cases[] = {
      {1, true, -0.3f, -0.3f},
      {4, true, -0.3f, -0.3f},
      {10, true, -0.3f, 0.0f},
      {15, true, 0.0f, 0.0f},
      {12, false, 1.5f, 65504.0f},
      {13, false, 1.5f, 65504.0f},
      {12, true, -1.0f, -0.35844749f},
      {12, true, 0.0f, -0.35844749f},
      // 2.6 as a float exponent, 2.4 for the unknown ids
      {15, false, 0.5f, static_cast<float>(std::pow(0.5, double(2.6f)))},
      {11, false, 0.5f, static_cast<float>(std::pow(0.5, double(2.4f)))},
      {40, true, 0.25f, static_cast<float>(std::pow(0.25, 1.0 / double(2.4f)))},
  };
  for (const auto& c : cases) {
    const float got =
        c.Encode ? LinearToGamma(static_cast<uint8_t>(c.Id), c.In) : GammaToLinear(static_cast<uint8_t>(c.Id), c.In);
    // At 65504 neighbouring floats lie about 0.004 apart, so there this tolerance demands the
    // exact value.
    EXPECT_NEAR(got, c.Out, 1e-7f) << "id " << c.Id << " in " << c.In;
  }
  // Code -0.5 lies below -0.358, the code of zero, so it decodes to a negative value, which must
  // stay above -2^-15.
  const float tiny = ACESccToLinear(-0.5f);
  EXPECT_LT(tiny, 0.0f);
  EXPECT_GT(tiny, -std::ldexp(1.0f, -15));
}

TEST(LogGammaTest, CustomExponentOnlyForId14) {
  for (float v : {0.1f, 0.5f, 0.8f}) {
    EXPECT_EQ(GammaToLinearCustom(14, v, 1.0f), v);
    EXPECT_FLOAT_EQ(GammaToLinearCustom(14, v, 2.0f), v * v);
    // The exponent 3.7 must have no effect for ids other than 14, hence exact equality with the
    // plain decode.
    EXPECT_EQ(GammaToLinearCustom(13, v, 3.7f), GammaToLinear(13, v));
    EXPECT_EQ(GammaToLinearCustom(0, v, 3.7f), GammaToLinear(0, v));
  }
  float r = 0.25f, g = 0.5f, b = 1.0f;
  // The three channels are changed in place, so 0.25 becomes 0.25 * 0.25 = 0.0625.
  GammaToLinear3Custom(r, g, b, 14, 2.0f);
  EXPECT_FLOAT_EQ(r, 0.0625f);
  EXPECT_FLOAT_EQ(g, 0.25f);
  EXPECT_FLOAT_EQ(b, 1.0f);
}

TEST(LogGammaTest, DisplayCurvesRoundTripAndScaleByOne) {
  for (int id = 0; id < 16; ++id) {
    for (int i = 0; i <= 100; ++i) {
      const float v = i / 100.0f;
      // Here v is a gamma code that must come back unchanged at scale 1; the next check takes the
      // same number as a linear value and goes through encode, then decode.
      EXPECT_NEAR(GammaScaleLinear(static_cast<uint8_t>(id), v, 1.0f), v, 2e-6f) << id << " " << v;
      const float x = v;
      EXPECT_NEAR(GammaToLinear(static_cast<uint8_t>(id), LinearToGamma(static_cast<uint8_t>(id), x)), x, 2e-6f)
          << id << " " << x;
    }
  }
  // Doubling exposure of linear 0.1 in sRGB lands on the code of 0.2.
  EXPECT_NEAR(GammaScaleLinear(0, LinearToGammaSRGB(0.1f), 2.0f), LinearToGammaSRGB(0.2f), 1e-6f);
}

TEST(LogGammaTest, PublishedReferenceValues) {
  EXPECT_NEAR(LinearToGammaSRGB(0.5f), 0.735357f, 1e-5f);
  EXPECT_NEAR(GammaSRGBToLinear(0.5f), 0.214041f, 1e-6f);
  EXPECT_NEAR(LinearToGammaLStar(0.18f), 0.494961f, 1e-5f);  // L* of 18 % grey
  EXPECT_NEAR(LinearToGammaPQ(1.0f), 1.0f, 1e-3f);
  // Codes at or below zero must give exactly 0, however close to zero they are.
  for (float v : {0.0f, -0.5f, -1e-20f}) EXPECT_EQ(GammaPQToLinear(v), 0.0f);
  // Camera makers' mid grey.
  EXPECT_NEAR(LogCToLinear(0.391f), 0.18f, 1e-3f);
  EXPECT_NEAR(LinearToSLog3(0.18f), 420.0f / 1023.0f, 1e-5f);
  EXPECT_NEAR(LinearToVLog(0.18f), 0.423f, 1e-3f);
  // V-Log is continuous at its break and its encode meets it there.
  EXPECT_NEAR(VLogToLinear(0.181f), 0.01f, 1e-6f);
  // nextafter gives the largest float below 0.181, which puts this call on the other side of the
  // break from the one before.
  EXPECT_NEAR(VLogToLinear(std::nextafter(0.181f, 0.0f)), 0.01f, 1e-6f);
  EXPECT_NEAR(LinearToVLog(0.01f), 0.181f, 1e-6f);
  EXPECT_NEAR(LinearToFLog(1.0f), 619.0f / 1024.0f, 1e-6f);
  EXPECT_NEAR(FLogToLinear(619.0f / 1024.0f), 1.0f, 1e-6f);
  // The F-Log encode meets the decode's break: 0.3283 lies past the published
  // 0.328 but below the exponential segment's start, so it takes the cube.
  EXPECT_LT(LinearToFLog(0.3283f) * 1024.0f, 452.0f);
  EXPECT_NEAR(FLogToLinear(LinearToFLog(0.3283f)), 0.3283f, 1e-6f);
}

TEST(LogGammaTest, EveryLogCurveDecodesItsEncode) {
  for (int id = 1; id < LogCurveCount; ++id) {
    const auto enc = LogCurveEncoder(static_cast<uint8_t>(id));
    const auto dec = LogCurveDecoder(static_cast<uint8_t>(id));
    // These two ids have a null encoder, so there is no round trip to measure.
    if (id == 29 || id == 32) {
      EXPECT_EQ(enc, nullptr);
      continue;
    }
    ASSERT_NE(enc, nullptr) << id;
    ASSERT_NE(dec, nullptr) << id;
    // D-Log Ph4Pro's decode jumps from 0.0255 to 0.0259 at code 0.19: no code
    // decodes to a value in between, so those values cannot come back.
    const double gapLo = id == 17 ? 0.0255 : 1.0, gapHi = id == 17 ? std::exp(6.56 * 0.19 - 4.9) : 0.0;
    // PQ rounds two intermediates to float as its formula says; near 1 that
    // alone moves the result by up to about 2.5e-5.
    const double tolerance = id == 31 ? 3e-5 : 1e-5;
    double worst = 0;
    float worstX = 0;
    for (int i = 0; i <= 4000; ++i) {
      const float x = i / 4000.0f;
      // For id 17 sample 103 (0.02575) falls into the gap and is left out, while sample 104
      // (0.026) is checked again.
      if (x > gapLo && x <= gapHi) continue;
      const double err = std::fabs(dec(enc(x)) - x);
      if (err > worst) worst = err, worstX = x;
    }
    // Only the largest error is kept, so a failing curve gives one message instead of thousands.
    EXPECT_LE(worst, tolerance) << LogCurveName(static_cast<uint8_t>(id)) << " worst at " << worstX;
  }
}

TEST(LogGammaTest, OpenEncodesStayFiniteEverywhere) {
  const float inputs[] = {-1e6f, -10.0f, -1.0f, -0.2f, -0.1f, -0.0984f, -0.01f, 0.0f, 1e-9f, 0.5f, 1.0f, 16.0f, 1e6f};
  for (int id = 1; id < LogCurveCount; ++id) {
    const auto enc = LogCurveEncoder(static_cast<uint8_t>(id));
    if (enc == nullptr) continue;
    for (float x : inputs) {
      if (id == 31 || id == 2) continue;  // PQ and ACEScc have their own ranges
      EXPECT_TRUE(std::isfinite(enc(x))) << LogCurveName(static_cast<uint8_t>(id)) << " at " << x;
    }
  }
  EXPECT_TRUE(std::isfinite(HLGToLinear(-0.5f)));
  // The F-Log encode holds this negative input at exactly 0.
  EXPECT_EQ(LinearToFLog(-0.5f), 0.0f);
}

TEST(LogGammaTest, LogCurveNameLists) {
  const std::string without = LogCurveNamesList(false);
  const std::string with = LogCurveNamesList(true);
  // rfind with position 0 can match only at the start, which makes it a prefix test.
  EXPECT_EQ(without.rfind("Off;LogC;", 0), 0u);
  // The size check comes first because size() - 3 would wrap round on a shorter string and compare
  // would throw.
  EXPECT_TRUE(without.size() >= 3 && without.compare(without.size() - 3, 3, ";PQ") == 0);
  EXPECT_TRUE(with.compare(with.size() - 10, 10, ";PQ;Custom") == 0);
  EXPECT_EQ(with, without + ";Custom");
  size_t count = 1;
  for (char c : with) count += c == ';';
  // 32 separators make 33 names, "Off" and "Custom" included.
  EXPECT_EQ(count, 33u);
  EXPECT_EQ(LogCurveName(28), "Insta360 I-Log");
}

TEST(LogGammaTest, TableLookupsMatchCurveAtNearestNode) {
  const float* toLin = SRGBToLinearTable();
  for (int i : {0, 1, 663, 8192, 16384}) EXPECT_EQ(toLin[i], GammaSRGBToLinear(i / 16384.0f));
  float r = -0.2f, g = 1.5f, b = 0.5f;
  // Below the range the result is 0, above it the curve itself is evaluated, and 0.5 reads node
  // 0.5 * 16384 = 8192.
  GammaSRGBToLinear3Lut(r, g, b);
  EXPECT_EQ(r, 0.0f);
  EXPECT_EQ(g, GammaSRGBToLinear(1.5f));
  EXPECT_EQ(b, toLin[8192]);
  r = -0.2f, g = 1.5f, b = NAN;
  LinearToGammaSRGB3Lut(r, g, b);
  // The encode does not clamp negatives: its linear part goes on, and -0.2 * 12.92 = -2.584.
  EXPECT_NEAR(r, -2.584f, 1e-6f);
  EXPECT_EQ(g, LinearToGammaSRGB(1.5f));
  EXPECT_TRUE(std::isnan(b));
  float n = NAN, z = 0, o = 0;
  GammaSRGBToLinear3Lut(n, z, o);
  // The two directions differ on not-a-number: decoding turns it into 0, encoding passes it on.
  EXPECT_EQ(n, 0.0f);
  // sRGB lookups take the nearest node, ties to even: 0.5/16384 lies between
  // nodes 0 and 1, 1.5/16384 between 1 and 2.
  float t0 = 0.5f / 16384.0f, t1 = 1.5f / 16384.0f, t2 = 0;
  GammaSRGBToLinear3Lut(t0, t1, t2);
  EXPECT_EQ(t0, toLin[0]);
  EXPECT_EQ(t1, toLin[2]);
  // The L* lookup interpolates between nodes and so follows the curve closely.
  EXPECT_EQ(LinearToGammaLStarLut(2.0f), LinearToGammaLStar(2.0f));
  EXPECT_EQ(LinearToGammaLStarLut(1.0f), LinearToLStarTable()[16384]);
  // Sample i stands at node position 4.096 * i, so except for every 125th sample it falls between
  // two nodes and tests the interpolation.
  for (int i = 0; i <= 4000; ++i) {
    const float x = i / 4000.0f;
    EXPECT_NEAR(LinearToGammaLStarLut(x), LinearToGammaLStar(x), 2e-6f) << x;
  }
}

TEST(LogGammaTest, SaturatingExposureCurveFormula) {
  // At 0 the product vanishes and only the added constant is left.
  EXPECT_NEAR(SaturatingExposureCurve(0.0f), 9.8251388578493945e-6f, 1e-12f);
  const double x = 0.5;
  // Worked out in double and rounded once at the end; for 0.5 it comes to about 0.5019.
  const double want =
      (1 - 0.98239808227816328 * std::exp(-9.2533953955719781 * x)) * (1.0134926319497795 * x) + 9.8251388578493945e-6;
  EXPECT_FLOAT_EQ(SaturatingExposureCurve(0.5f), static_cast<float>(want));
}

// Filled by RecordReport, which has no other place to keep what it receives; the test clears it
// before use.
std::vector<std::string> gReports;
void RecordReport(const std::string& t) { gReports.push_back(t); }

TEST(LogGammaTest, PQFaultIsReportedAndGivesZero) {
  gReports.clear();
  const auto old = SetShowMessageProc(&RecordReport);
  // Beyond v of about 2 the decode's base turns negative.
  const float got = GammaPQToLinear(4.0f);
  // The old handler goes back before any check, since a failed ASSERT leaves the test at once and
  // would otherwise leave RecordReport installed.
  SetShowMessageProc(old);
  EXPECT_EQ(got, 0.0f);
  // Must stop the test on failure, because the next line reads the first report.
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0].rfind("Exception in GammaPQToLinear, V=4 VPower=", 0), 0u) << gReports[0];
}

}  // namespace
