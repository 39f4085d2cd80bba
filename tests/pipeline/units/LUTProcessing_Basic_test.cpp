/*
 * These tests pin the white balance, exposure, blacks and dynamic range unit from three sides: its
 * parameters and saved form, its numeric output, and its reports on bad input. Output is checked
 * by running a LUT through the unit and comparing the nodes, in linear light, with a formula
 * written out separately in Reference. An identity input and a scene-linear input follow different
 * rules, so each has its own test. The last test covers the base class, whose processing calls
 * only report, and uses a recorder that must exist before the calls it counts.
 */
#include "pipeline/units/LUTProcessing_Basic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "pipeline/ParamsTestSupport.h"
#include "colour/LogGamma.h"
#include "lut/LUTColorOperations.h"
#include "support/LutNodeCompare.h"
#include "pipeline/units/UnitTestSupport.h"

using vantorel::test::ReportRecorder;

using vantorel::test::MaxNodeDiff;

namespace {

using vantorel::test::MakeIdentity;
using vantorel::test::RunAsChain;

TEST(BasicAdjustments, ShapeParametersAndActivity) {
  TBasicAdjustments unit(nullptr, nullptr);
  EXPECT_EQ(unit.Name, "Basic");
  EXPECT_EQ(unit.ShortName, "WB");
  EXPECT_EQ(unit.SectionName, "Basic");
  EXPECT_EQ(unit.ProcessingKind, 0);
  EXPECT_EQ(unit.ColorModel, 0);
  EXPECT_EQ(unit.EffectType, 0);
  ASSERT_EQ(unit.Count(), 5);
  const char* order[] = {"Exposure", "Temperature", "Tint", "Blacks", "DynamicRange"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(unit.Items(i)->Name, order[i]);
    EXPECT_EQ(static_cast<TControlledParameterSingle*>(unit.Items(i))->Value, 0.5f);
  }
  EXPECT_FALSE(unit.IsActive());
  unit.OffsetR = 0.3f;
  unit.ExposureShift = 2.0f;
  EXPECT_FALSE(unit.IsActive());  // working fields do not count
  unit.Blacks->SetValue(0.49f);
  EXPECT_TRUE(unit.IsActive());
  unit.Blacks->SetValue(0.5f);
  unit.Tint->Value = NAN;  // a NaN counts as neutral
  EXPECT_FALSE(unit.IsActive());
  // There is no stored switch behind SetActive here: activity comes from the five values alone, so
  // asking for it while they are neutral changes nothing.
  unit.SetActive(true);
  EXPECT_FALSE(unit.IsActive());
}

TEST(BasicAdjustments, SecBlockSizeAndHashes) {
  TBasicAdjustments unit(nullptr, nullptr);
  std::ostringstream s;
  // 92 is a 12-byte header plus five records of 16 bytes. Each record begins with its hash, which
  // is why the loop below reads at 12, 28, 44, 60 and 76.
  EXPECT_EQ(unit.SaveToStream(s), 92);
  const std::string bytes = s.str();
  ASSERT_EQ(bytes.size(), 92u);
  EXPECT_EQ(bytes.substr(0, 4), "^Sec");
  const uint32_t hashes[] = {0x25A0C98E, 0xE3933EFC, 0x6AE84077, 0x4004E168, 0xE129D88F};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(vantorel::test::ReadLE32(bytes, 12 + 16 * i), hashes[i]) << i;
  // The text form carries the five values in the same order with six decimals.
  unit.Exposure->SetValue(0.75f);
  const std::string xml = unit.GetXML();
  size_t last = 0;
  for (const char* name : {"Exposure", "Temperature", "Tint", "Blacks", "DynamicRange"}) {
    const size_t at = xml.find(name);
    ASSERT_NE(at, std::string::npos) << name;
    // Strictly rising positions prove the order, not just the presence, of the names.
    EXPECT_GT(at, last);
    last = at;
  }
  EXPECT_NE(xml.find("0.750000"), std::string::npos) << xml;
  EXPECT_NE(xml.find("section=\"Basic\""), std::string::npos) << xml;
  // And it loads back into a fresh unit.
  TBasicAdjustments copy(nullptr, nullptr);
  TBasicAdjustments saved(nullptr, nullptr);
  saved.Temperature->SetValue(0.2f);
  std::ostringstream t;
  saved.SaveToStream(t);
  std::istringstream back(t.str());
  ASSERT_TRUE(copy.LoadFromStream(back));
  EXPECT_EQ(copy.Temperature->Value, 0.2f);
}

TEST(BasicAdjustments, NeutralLeavesA33LevelIdentityUnchanged) {
  TBasicAdjustments unit(nullptr, nullptr);
  T3DLut in, out;
  MakeIdentity(in, 33);
  TColorModelPreferences prefs;
  prefs.Init();
  RunAsChain(unit, in, out, prefs);  // inactive: passed through
  // Exact equality holds because an inactive unit is skipped by the chain, so no colour conversion
  // rounds the nodes.
  EXPECT_EQ(MaxNodeDiff(out, in), 0.0);
  // Called anyway, the result is the input in linear light, unchanged otherwise.
  T3DLut linear;
  // The destination is sized first, since the conversion refuses one whose size differs from its
  // source.
  ASSERT_TRUE(linear.SetSize(33));
  ProcessColorModelConversion(&in, &linear, lcsLinearRGB, &prefs);
  unit.Process(&in, &out, &prefs);
  EXPECT_EQ(out.ColorSpace, lcsLinearRGB);
  EXPECT_LT(MaxNodeDiff(out, linear), 1e-6);
  ProcessColorModelConversion(&out, &out, lcsProfileRGB, &prefs);
  EXPECT_LT(MaxNodeDiff(out, in), 1e-6);
}

// The unit's formulas written out again for an identity-flagged Src: every
// named quantity is a float32.
float Reference(float v, int c, float E, float D, float K, const float g[3], const float off[3]) {
  const double pi = std::acos(-1.0);
  // The weight runs from 0 at black to 1 at white and is 0.5 * 0.75 = 0.375 at v = 0.5.
  float w = float((0.5 - 0.5 * std::cos(pi * v)) * (0.5 * v + 0.5));
  // The gain fades out as w grows, so white stays at 1 whatever the exposure. With g = 1 and E =
  // 2, v = 0.5 gives 0.5 * 2 * 0.625 + 0.5 * 0.375 = 0.8125.
  v = float(double(v) * g[c] * E * (1 - w) + double(v) * w);
  v = float(double(v) + off[c]);
  // Written as a negated test so that a NaN becomes 0 too; a negative base would also make the
  // power below a NaN.
  if (!(v >= 0)) v = 0;
  // The power pivots on 0.18, which stays put: with D = 2, 0.36 becomes 0.18 * 4 = 0.72.
  if (D != 1) v = float(0.18 * std::pow(v / 0.18, double(D)));
  if (K < 0) {
    // This theta makes the curved toe meet the straight part in both value and slope. For K = -0.2
    // it is 0.5504, where both branches give 0.3504.
    const float theta = float(-K / (1 - 2 / pi));
    v = v < theta ? float(theta * (2 / pi) * (1 - std::cos(pi * v / (2.0 * theta)))) : float(double(v) + K);
    // Rescaling brings white back to 1: with K = -0.2, 1 drops to 0.8 and is divided by 0.8.
    v = float(double(v) * float(1.0 / (1.0 + K)));
  } else if (K > 0) {
    // The sine lifts shadows while holding 0 at 0, and reaches v + K with slope 1 at v = K, so the
    // two branches join smoothly.
    v = v <= K ? float(v + K * std::sin(pi * v / (2.0 * K))) : float(double(v) + K);
    v = float(double(v) * float(1.0 / (1.0 + K)));
  }
  return v >= 0 ? v : 0.0f;
}

TEST(BasicAdjustments, ExposureAndBlacksMatchTheFormulas) {
  struct Case {
    float exposure, blacks, temperature, tint, range, shift;
    uint8_t exposureOff;
    float offR;
  };
  const Case cases[] = {
      {1.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.0f, 0, 0.0f},   // +5 stops, blacks crushed
      {0.6f, 0.0f, 0.5f, 0.5f, 0.5f, 0.0f, 0, 0.0f},   // +1 stop
      {0.0f, 1.0f, 0.7f, 0.4f, 0.8f, 0.0f, 0, 0.05f},  // -5 stops, blacks lifted, white balance, range
      {1.0f, 0.5f, 0.5f, 0.5f, 1.0f, -3.0f, 1, 0.0f},  // exposure off
      {0.3f, 0.2f, 0.2f, 0.9f, 0.1f, 1.0f, 0, -0.02f},
  };
  for (const Case& c : cases) {
    TBasicAdjustments unit(nullptr, nullptr);
    unit.Exposure->SetValue(c.exposure);
    unit.Blacks->SetValue(c.blacks);
    unit.Temperature->SetValue(c.temperature);
    unit.Tint->SetValue(c.tint);
    unit.DynamicRange->SetValue(c.range);
    unit.ExposureShift = c.shift;
    unit.ExposureOff = c.exposureOff;
    unit.OffsetR = c.offR;
    T3DLut in, out, linear;
    MakeIdentity(in, 33);
    TColorModelPreferences prefs;
    prefs.Init();
    RunAsChain(unit, in, out, prefs);
    ASSERT_TRUE(linear.SetSize(33));
    ProcessColorModelConversion(&in, &linear, lcsLinearRGB, &prefs);

    // One unit of the slider spans ten stops: 0.6 gives 2^1 = 2 and 0.0 gives 2^-5. With exposure
    // off the shift is dropped as well, so the fourth case expects 1 despite its -3.
    const float E = c.exposureOff ? 1.0f : float(std::pow(2.0, 10.0 * c.exposure - 5 + c.shift));
    const float D = float(std::pow(2.0, 2.0 * c.range - 1));
    // The slider maps to -0.2..0.2, with 0.5 giving 0 and so skipping both black branches.
    const float K = float(0.4 * c.blacks - 0.2);
    const float T = float(std::pow(2.0, (c.temperature - 0.5) * 4.6)), U = float(std::pow(2.0, (c.tint - 0.5) * 2.4));
    // Temperature moves red and blue in opposite directions, while tint moves both of them against
    // green.
    double g[3] = {double(T) * U, 1.0 / U, double(U) / T};
    // Gains are scaled down only when d exceeds 1. Neutral gains give 2 / 6 + 0.5 = 0.833 and stay
    // as they are; the last case has gains of about 0.75, 0.51 and 5.06, so d is about 1.17 and
    // all three are divided by it.
    const double d = (std::max(1.0, g[0]) / 2 + std::max(1.0, g[1]) + std::max(1.0, g[2]) / 2) / 6 + 0.5;
    const float gf[3] = {float(d > 1 ? g[0] / d : g[0]), float(d > 1 ? g[1] / d : g[1]),
                         float(d > 1 ? g[2] / d : g[2])};
    const float off[3] = {c.offR, 0, 0};
    if (c.exposure == 1.0f && c.shift == 0) {
      EXPECT_EQ(E, 32.0f);
    }
    double worst = 0;
    for (int32_t i = 0; i < in.NodeCount; ++i) {
      const float* planes[3] = {linear.R.get(), linear.G.get(), linear.B.get()};
      const float* got[3] = {out.R.get(), out.G.get(), out.B.get()};
      for (int ch = 0; ch < 3; ++ch) {
        const float want = Reference(planes[ch][i], ch, E, D, K, gf, off);
        // The error is absolute for values up to 1 and relative above, so one tolerance suits the
        // +5 stop case too.
        worst = std::max(worst, std::fabs(double(got[ch][i]) - want) / std::max(1.0, std::fabs(double(want))));
      }
    }
    EXPECT_LT(worst, 1e-6) << "exposure " << c.exposure << " blacks " << c.blacks;
    EXPECT_EQ(out.ColorSpace, lcsLinearRGB);
  }
}

TEST(BasicAdjustments, SceneLinearInputIsLimitedAndDesaturatedNearItsWhite) {
  TBasicAdjustments unit(nullptr, nullptr);
  T3DLut in, out;
  MakeIdentity(in, 5);
  // With the identity flag cleared and the space set to linear, the node values and gains below
  // are taken as scene light.
  in.IsDefault = 0;
  in.ColorSpace = lcsLinearRGB;
  in.GainR = in.GainG = in.GainB = 2.0f;  // white limits at 2, knees 1.2
  ASSERT_TRUE(out.SetSize(5));
  in.R[0] = 3.0f, in.G[0] = 0.1f, in.B[0] = 0.1f;   // far above red's limit
  in.R[1] = 0.7f, in.G[1] = 0.25f, in.B[1] = 0.1f;  // below 0.4 of the limit
  TColorModelPreferences prefs;
  prefs.Init();
  unit.Process(&in, &out, &prefs);
  // Red is cut to 2 and, being at its limit (m = 1), the node becomes grey.
  const float Y = float(0.299 * 2.0 + 0.487 * 0.1 + 0.214 * 0.1);
  // Y is 0.598 + 0.0487 + 0.0214 = 0.6681.
  EXPECT_NEAR(out.R[0], Y, 1e-6);
  EXPECT_NEAR(out.G[0], Y, 1e-6);
  EXPECT_FLOAT_EQ(out.R[1], 0.7f);
  EXPECT_FLOAT_EQ(out.G[1], 0.25f);
  // Blacks 0 crushes but does not rescale a scene-linear input.
  unit.Blacks->SetValue(0.0f);
  unit.Process(&in, &out, &prefs);
  // The source was not altered by the first run, so the subtraction starts from 0.7 again.
  // Rescaling by 1 / 0.8 would have given 0.625 instead of 0.5.
  EXPECT_NEAR(out.R[1], 0.7f - 0.2f, 1e-6);  // 0.7 lies above theta = 0.5504
}

TEST(LUTProcessingUnit, BaseOperationsReportAndLeaveOutAlone) {
  ReportRecorder rec;
  TLUTProcessingUnit input(nullptr, nullptr, "Input", "Input");
  EXPECT_TRUE(input.IsActive());
  EXPECT_EQ(input.Count(), 0);
  T3DLut a, out;
  MakeIdentity(a, 3);
  ASSERT_TRUE(out.SetSize(3));
  TColorModelPreferences prefs;
  prefs.Init();
  input.Process(&a, &out, &prefs);
  input.Process1i(&a, nullptr, &out, &prefs);
  input.Process2i(&a, nullptr, nullptr, &out, &prefs);
  input.ProcessCombine(&a, &a, &out, &prefs);
  input.ProcessMask(&a, &a, nullptr, &out, &out, &prefs);
  input.ProcessMask1(&a, &a, nullptr, &out, &out, &prefs);
  const char* expected[] = {"Process", "Process1i", "Process2i", "ProcessCombine", "ProcessMask", "ProcessMask1"};
  // A fatal check, because the loop below indexes six texts.
  ASSERT_EQ(rec.Count(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(rec.Texts()[i], std::string("Virtual ProcessingUnit.") + expected[i] + " call");
  for (int32_t i = 0; i < out.NodeCount; ++i) ASSERT_EQ(out.R[i], 0.0f);
  rec.Clear();
  TBasicAdjustments unit(nullptr, nullptr);
  unit.Process(nullptr, &out, &prefs);
  ASSERT_EQ(rec.Count(), 1u);
  EXPECT_EQ(rec.Texts()[0], "Error in TBasicAdjustments.ProcessBasic: Src=nil");
  // A Dest of another size is refused by the conversion and stays as it was.
  rec.Clear();
  T3DLut big;
  MakeIdentity(big, 9);
  unit.Exposure->SetValue(0.8f);
  unit.Process(&big, &out, &prefs);
  // A single report shows that processing stops at the refused conversion instead of carrying on
  // with unusable nodes.
  EXPECT_EQ(rec.Count(), 1u);
  for (int32_t i = 0; i < out.NodeCount; ++i) ASSERT_EQ(out.G[i], 0.0f);
}

}  // namespace
