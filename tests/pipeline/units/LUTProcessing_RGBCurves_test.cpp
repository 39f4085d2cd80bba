/*
 * Runs LUTs through the RGB curves unit and compares the nodes with results worked out here from
 * the same curves, matrices and wheel functions. Most tests set up a fresh unit, shape its curves
 * with Bend, and send a LUT through RunUnit, which matches the output size and supplies default
 * preferences. The expected side reads the curves through CurveAt, so both sides share one scale.
 * Other tests cover the parameter list, the limits read from Ranges, the refusal of unequal sizes,
 * and equal bits in place and across workers.
 */
#include "pipeline/units/LUTProcessing_RGBCurves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "lut/LUTColorOperations.h"
#include "pipeline/ColorWheels.h"
#include "platform/PlatformMessages.h"
#include "pipeline/units/UnitTestSupport.h"
#include "support/LutNodeCompare.h"

using namespace vantorel::test;

namespace {

// Sizes the output to the input first, because Process refuses LUTs of different sizes.
void RunUnit(TRGBCurvesAdjustments& unit, T3DLut& in, T3DLut& out) {
  ASSERT_TRUE(out.SetSize(in.NumLevels));
  const TColorModelPreferences prefs = DefaultPrefs();
  unit.Process(&in, &out, &prefs);
}

// A curve through (0, 0), the given middle point and (16384, 32767).
void Bend(TEnvelopeDots& curve, int32_t x, int32_t y) {
  ASSERT_TRUE(curve.SetCount(3));
  curve.SetPoint(0, 0, 0);
  curve.SetPoint(1, x, y);
  curve.SetPoint(2, 16384, 32767);
}

// Reads a curve on the LUT's unit scale: 0..1 maps to x 0..16384, and the value is divided by
// 32768. A curve ending at 32767 therefore gives 32767 / 32768 at c = 1, a little under 1, and
// expected values must include that.
float CurveAt(TEnvelopeDots& curve, float c) { return curve.GetValueS(c * 16384.0f) / 32768.0f; }

TEST(RGBCurves, SectionAndParameters) {
  TRGBCurvesAdjustments unit(nullptr, nullptr);
  EXPECT_EQ(unit.SectionName, "Curves");
  EXPECT_EQ(unit.ShortName, "Curves");  // no short name of its own
  const char* order[] = {"Master",       "Red",           "Green",      "Blue",     "Enabled",     "CurveMode",
                         "MasterBefore", "MasterEnabled", "RGBEnabled", "RGBDepth", "HueRotation", "RGBGamutExtension",
                         "Offset",       "Gamma",         "Gain",       "Ranges"};
  ASSERT_EQ(unit.Count(), 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(unit.Items(i)->Name, order[i]);
  EXPECT_EQ(unit.Ranges->Values, (std::vector<int32_t>{0, 500, 1000}));
  EXPECT_EQ(unit.Ranges->MinParameters, 2);
  EXPECT_EQ(unit.RGBDepth->Value, 0.5f);
  EXPECT_EQ(unit.GamutExtension(), 1.0f);
  EXPECT_FALSE(unit.IsActive());
  unit.SetActive(true);
  EXPECT_EQ(unit.Enabled->Value, 1);
}

TEST(RGBCurves, NeutralGivesTheProfileRGBInput) {
  for (bool inPlace : {true, false}) {
    TRGBCurvesAdjustments unit(nullptr, nullptr);
    Bend(*unit.Red->Dots, 8000, 26000);  // not used while switched off
    unit.CurveMode->SetValue(2);
    T3DLut in, out, want;
    MakeIdentity(in, 9);
    const TColorModelPreferences prefs = DefaultPrefs();
    // The input is put in linear RGB so that a plain copy would not pass: the switched-off unit
    // still has to convert to profile RGB.
    ProcessColorModelConversion(&in, &in, lcsLinearRGB, &prefs);
    ASSERT_TRUE(want.SetSize(9));
    // Worked out before the unit runs, since the in-place pass overwrites the input.
    ProcessColorModelConversion(&in, &want, lcsProfileRGB, &prefs);
    ASSERT_TRUE(out.SetSize(9));
    T3DLut* target = inPlace ? &in : &out;
    unit.Process(&in, target, &prefs);
    EXPECT_TRUE(SameNodes(*target, want));
    EXPECT_EQ(target->ColorSpace, lcsProfileRGB);
  }
}

// "Color": the luminance that raising red adds is taken back from all
// three channels.
TEST(RGBCurves, ColorModeKeepsLuminance) {
  TRGBCurvesAdjustments unit(nullptr, nullptr);
  unit.CurveMode->SetValue(2);
  unit.RGBEnabled->SetValue(1);
  Bend(*unit.Red->Dots, 8192, 22000);
  T3DLut in, out;
  MakeIdentity(in, 17);
  RunUnit(unit, in, out);
  int checked = 0, redRaised = 0;
  for (int32_t i = 0; i < in.NodeCount; ++i) {
    const float o[3] = {out.R[i], out.G[i], out.B[i]};
    // Clamping changes a channel after the luminance has been balanced, so only nodes strictly
    // inside 0..1 can be held to the rule.
    if (std::min({o[0], o[1], o[2]}) <= 0 || std::max({o[0], o[1], o[2]}) >= 1) continue;  // clamped
    ++checked;
    // Counts nodes where red gained on green by more than 0.01. The gap is used because the
    // luminance correction moves red as well, so red alone would not show the curve's effect.
    redRaised += o[0] - o[1] > in.R[i] - in.G[i] + 0.01f;
    // The weights add up to 1, so taking the same amount from all three channels lowers the
    // luminance by just that amount.
    const double before = 0.2126 * in.R[i] + 0.7152 * in.G[i] + 0.0722 * in.B[i];
    const double after = 0.2126 * o[0] + 0.7152 * o[1] + 0.0722 * o[2];
    EXPECT_NEAR(after, before, 1e-4) << i;
  }
  // Guards against an empty pass: with most nodes skipped as clamped, or a curve without effect,
  // the loop above would prove nothing.
  EXPECT_GT(checked, 100);
  EXPECT_GT(redRaised, 100);
}

// "CMYK": only the largest channel K goes through the master curve, and the
// node is rescaled by it.
TEST(RGBCurves, CmykModePassesOnlyTheLargestChannelThroughTheMaster) {
  TRGBCurvesAdjustments unit(nullptr, nullptr);
  unit.CurveMode->SetValue(3);
  unit.MasterEnabled->SetValue(1);
  Bend(*unit.Master->Dots, 8192, 26000);
  T3DLut in, out;
  MakeIdentity(in, 9);
  RunUnit(unit, in, out);
  for (int32_t i = 0; i < in.NodeCount; ++i) {
    const float c[3] = {in.R[i], in.G[i], in.B[i]};
    const float K = std::max({c[0], c[1], c[2]});
    const float* o[3] = {out.R.get(), out.G.get(), out.B.get()};
    for (int k = 0; k < 3; ++k) {
      // The factor before the curve is c / K, so the ratios between channels survive. With K = 0.5
      // and c = 0.25 the node gets half of the curve's value at 0.5. Black has K = 0 and is
      // expected to stay 0, which also avoids dividing by zero.
      const float want = K > 0 ? (1 - (K - c[k]) / K) * CurveAt(*unit.Master->Dots, K) : 0.0f;
      EXPECT_NEAR(o[k][i], want, 1e-6) << i << " " << k;
    }
  }
}

// "3-Way" and "S/M/H" grade with the wheels over the whole LUT: before the
// node loop's master curve with MasterBefore 1, after it with 0. The channel
// curves are never used there.
TEST(RGBCurves, WheelModesGradeBeforeOrAfterTheNodeLoop) {
  for (int mode : {7, 8})
    for (int masterBefore : {0, 1}) {
      TRGBCurvesAdjustments unit(nullptr, nullptr);
      unit.CurveMode->SetValue(mode);
      unit.MasterBefore->SetValue(masterBefore);
      unit.MasterEnabled->SetValue(1);
      // The channel curves are switched on and red is bent below, but the expected LUT leaves them
      // out, so any use of them in these modes shows as a difference.
      unit.RGBEnabled->SetValue(1);
      unit.RGBDepth->SetValue(0.4f);
      // Ranges holds thousandths: these become 0.1, 0.45 and 0.9 below. Likewise the depth of 0.4
      // becomes a strength of 0.8, twice its value.
      unit.Ranges->Values = {100, 450, 900};
      Bend(*unit.Master->Dots, 8192, 20000);
      Bend(*unit.Red->Dots, 8192, 30000);
      unit.Offset->Point.X = 40;
      unit.Gamma->Point.Y = -30;
      unit.Gain->Point.Brightness = 25;
      T3DLut in, out, want;
      MakeIdentity(in, 9);
      MakeIdentity(want, 9);
      RunUnit(unit, in, out);

      // Grades the expected LUT in place. Mode 7 passes only the low and high limits, while mode 8
      // carries all three in entries 12 to 14 of its zone values.
      auto grade = [&] {
        if (mode == 7) {
          TLiftGammaGainRecord w9 = NeutralLiftGammaGain;
          ColorWheelsToLiftGammaGain(unit.Offset->Point, unit.Gamma->Point, unit.Gain->Point, w9);
          ProcessLGG(want, want, w9, 0.8f, 0.1f, 0.9f);
        } else {
          TColorWheelZones w15{};
          ColorWheelsToChannelValues(unit.Offset->Point, unit.Gamma->Point, unit.Gain->Point, w15);
          w15[12] = 0.1f, w15[13] = 0.45f, w15[14] = 0.9f;
          ProcessLGG2(want, want, w15, 0.8f);
        }
      };
      auto master = [&] {
        for (int32_t i = 0; i < want.NodeCount; ++i)
          for (float* p : {want.R.get(), want.G.get(), want.B.get()}) p[i] = CurveAt(*unit.Master->Dots, p[i]);
      };
      // Grading and the bent curve do not commute, so the wrong order would give other nodes.
      if (masterBefore) {
        grade();
        master();
      } else {
        master();
        grade();
      }
      EXPECT_LT(MaxNodeDiff(out, want), 1e-6) << mode << " " << masterBefore;
    }
}

// Above 0.5 the gamut extension G widens the gamut through the matrix and
// divides the channel curves' strength by G; below 0.5 the strength stays.
TEST(RGBCurves, GamutExtensionDividesTheCurveStrength) {
  // One value on each side of 0.5.
  for (float v : {0.8f, 0.3f}) {
    TRGBCurvesAdjustments unit(nullptr, nullptr);
    unit.RGBEnabled->SetValue(1);
    unit.RGBGamutExtension->SetValue(v);
    unit.RGBDepth->SetValue(0.5f);
    Bend(*unit.Green->Dots, 8192, 24000);
    T3DLut in, out;
    MakeIdentity(in, 9);
    RunUnit(unit, in, out);
    TMixerMatrix M, Inv;
    ASSERT_TRUE(unit.HueGamutMatrix(M, Inv));
    const float G = unit.GamutExtension();
    // Holding G at 1 or more keeps d from exceeding 1 when the gamut is narrowed. For G = 2, d
    // would be 0.5 and each channel would end halfway between its input and the curve's value.
    const float d = 1.0f / std::max(G, 1.0f);
    for (int32_t i = 0; i < in.NodeCount; ++i) {
      float c[3] = {in.R[i], in.G[i], in.B[i]};
      ApplyMatrixToRGB(M, c[0], c[1], c[2]);
      // The untouched curves take part too (their top is 32767 / 32768).
      TEnvelopeDots* curves[3] = {unit.Red->Dots.get(), unit.Green->Dots.get(), unit.Blue->Dots.get()};
      for (int k = 0; k < 3; ++k) c[k] = d * CurveAt(*curves[k], c[k]) + (1 - d) * c[k];
      // The clamp belongs in the widened space, before the inverse matrix; the result is clamped
      // again after it, since the inverse can leave 0..1.
      for (float& x : c) x = std::clamp(x, 0.0f, 1.0f);
      ApplyMatrixToRGB(Inv, c[0], c[1], c[2]);
      EXPECT_NEAR(out.G[i], std::clamp(c[1], 0.0f, 1.0f), 1e-5) << v << " " << i;
      EXPECT_NEAR(out.R[i], std::clamp(c[0], 0.0f, 1.0f), 1e-5) << v << " " << i;
    }
  }
}

// Short arrays from a file: low is the first entry (0 when none), high the
// third, or the last when there are fewer (1000 when none).
TEST(RGBCurves, RangeLimitsOfShortArrays) {
  struct Case {
    std::vector<int32_t> values;
    int32_t low, middle, high;
  };
  // The middle limit is the second entry when there are three or more, otherwise halfway between
  // low and high: {100, 900} gives (100 + 900) / 2 = 500.
  const Case cases[] = {{{}, 0, 500, 1000},
                        {{200}, 200, 200, 200},
                        {{100, 900}, 100, 500, 900},
                        {{0, 500, 1000}, 0, 500, 1000},
                        {{100, 400, 800, 950}, 100, 400, 800}};
  for (const Case& c : cases) {
    TRGBCurvesAdjustments unit(nullptr, nullptr);
    unit.Ranges->Values = c.values;
    // Starting at -1, which no case expects, shows whether each limit was really written.
    int32_t low = -1, middle = -1, high = -1;
    unit.RangeLimits(low, middle, high);
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(middle, c.middle);
    EXPECT_EQ(high, c.high);
    // And the wheels run on such an array.
    unit.CurveMode->SetValue(7);
    unit.RGBEnabled->SetValue(1);
    unit.Gain->Point.Brightness = 40;
    T3DLut in, out;
    MakeEdgeLut(in, 5);
    RunUnit(unit, in, out);
    // With {200} low and high coincide, so a division by the width of the range would show up here
    // as a non-finite node.
    EXPECT_TRUE(AllFinite(out));
  }
}

// "Uniform" pulls channels below 0 toward the mean along the line through
// it; a grey node below 0 has no such line and passes that pull.
TEST(RGBCurves, UniformModeWithGreyNodesOutsideTheRange) {
  TRGBCurvesAdjustments unit(nullptr, nullptr);
  unit.CurveMode->SetValue(1);
  unit.MasterEnabled->SetValue(1);
  Bend(*unit.Master->Dots, 8192, 20000);
  T3DLut in, out;
  MakeIdentity(in, 3);
  // All channels equal their mean here, so the distance to it is 0 and cannot serve as a divisor.
  // Node 2 is the coloured counterpart, with red at -0.2 and a mean of about 0.23.
  SetNode(in, 0, -0.3f, -0.3f, -0.3f);
  SetNode(in, 1, 1.6f, 1.6f, 1.6f);
  SetNode(in, 2, -0.2f, 0.3f, 0.6f);
  RunUnit(unit, in, out);
  EXPECT_TRUE(AllFinite(out));
  for (int32_t i = 0; i < out.NodeCount; ++i) {
    EXPECT_GE(out.R[i], 0.0f);
    EXPECT_LE(out.R[i], 1.0f);
  }
}

TEST(RGBCurves, DifferentSizesAreRefused) {
  ScopedRecordingSink boxes;
  TRGBCurvesAdjustments unit(nullptr, nullptr);
  T3DLut in, out;
  MakeIdentity(in, 5);
  MakeIdentity(out, 3);
  // A three-level identity holds only 0, 0.5 and 1, so 0.25 marks the node and shows whether the
  // refused call wrote to it.
  out.R[0] = 0.25f;
  const TColorModelPreferences prefs = DefaultPrefs();
  unit.Process(&in, &out, &prefs);
  ASSERT_EQ(boxes->Count(), 1u);
  EXPECT_EQ(boxes->Texts()[0], "Error in ProcessCurves: sizes differ");
  EXPECT_EQ(out.NumLevels, 3);
  EXPECT_EQ(out.R[0], 0.25f);
}

TEST(RGBCurves, InPlaceAndSplitAcrossWorkersGiveTheSameBits) {
  // Covers the modes below the two wheel modes, 7 and 8, which have their own test above.
  for (int mode = 0; mode <= 6; ++mode) {
    TRGBCurvesAdjustments unit(nullptr, nullptr);
    unit.CurveMode->SetValue(mode);
    unit.RGBEnabled->SetValue(1);
    unit.MasterEnabled->SetValue(1);
    unit.HueRotation->SetValue(0.6f);
    Bend(*unit.Master->Dots, 8192, 20000);
    Bend(*unit.Blue->Dots, 6000, 16000);
    SCOPED_TRACE(mode);
    // The unit is shared by reference, so its settings are the same in every run and only the way
    // the LUT is processed differs.
    ExpectSameBitsInPlaceAndAcrossWorkers([&unit](T3DLut& in, T3DLut& out) {
      const TColorModelPreferences prefs = DefaultPrefs();
      unit.Process(&in, &out, &prefs);
    });
  }
}

}  // namespace
