#include "pipeline/units/LUTProcessing_RGBContrast.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pipeline/units/UnitTestSupport.h"
#include "support/LutNodeCompare.h"

using vantorel::test::MakeIdentity;
using vantorel::test::MaxNodeDiff;
using vantorel::test::ModelIdentity;
using vantorel::test::NodesLut;

using vantorel::test::DefaultPrefs;

namespace {

TEST(RGBContrastAdjustments, ParametersAndAmount) {
  TRGBContrastAdjustments unit(nullptr, nullptr);
  EXPECT_EQ(unit.SectionName, "RGBContrast");
  EXPECT_EQ(unit.ShortName, "Contr");
  EXPECT_EQ(unit.ColorModel, lcsNone);
  ASSERT_EQ(unit.Count(), 2);
  EXPECT_EQ(unit.Items(0)->Name, "Contrast");
  EXPECT_EQ(unit.Items(1)->Name, "Pivot");
  EXPECT_EQ(unit.Pivot->Value, 0.5f);
  EXPECT_FALSE(unit.IsActive());
  unit.Contrast->SetValue(0.51f);
  EXPECT_TRUE(unit.IsActive());
  const struct { float V, K; } amounts[] = {{0, -0.75f}, {0.25f, -0.375f}, {0.5f, 0}, {0.75f, 0.5f}, {1, 1}};
  for (const auto& a : amounts) EXPECT_FLOAT_EQ(TRGBContrastAdjustments::ContrastAmount(a.V), a.K) << a.V;
}

// Neutral, the output is the input in profile RGB, unclamped; from the
// working model it is converted back.
TEST(RGBContrastAdjustments, NeutralConvertsToProfileRGBWithoutClamping) {
  const TColorModelPreferences prefs = DefaultPrefs();
  TRGBContrastAdjustments unit(nullptr, nullptr);
  T3DLut lut, copy;
  NodesLut(lut, {{-0.2f, 0.5f, 1.3f}, {0, 1, 0.25f}}, lcsProfileRGB);
  copy.CopyFrom(&lut);
  unit.Process(&lut, &lut, &prefs);
  EXPECT_EQ(MaxNodeDiff(lut, copy), 0.0);
  EXPECT_EQ(lut.ColorSpace, lcsProfileRGB);

  T3DLut model, out, converted;
  ModelIdentity(model, 17, prefs);
  ASSERT_TRUE(out.SetSize(17));
  ASSERT_TRUE(converted.SetSize(17));
  ProcessColorModelConversion(&model, &converted, lcsProfileRGB, &prefs);
  unit.Process(&model, &out, &prefs);
  EXPECT_EQ(out.ColorSpace, lcsProfileRGB);
  EXPECT_EQ(MaxNodeDiff(out, converted), 0.0);
}

// Above 0.5 the S-curve spreads values from the pivot, below it gathers
// them; the ends stay and the result is clamped to 0..1.
TEST(RGBContrastAdjustments, CurveSpreadsOrGathersAroundThePivot) {
  const TColorModelPreferences prefs = DefaultPrefs();
  for (float contrast : {1.0f, 0.0f}) {
    TRGBContrastAdjustments unit(nullptr, nullptr);
    unit.Contrast->SetValue(contrast);
    T3DLut lut, expected;
    NodesLut(lut, {{0, 1, 0.1f}, {0.9f, 0.3f, 0.5f}, {-0.5f, 1.5f, 0.45f}}, lcsProfileRGB);
    expected.CopyFrom(&lut);
    LutContrastArcTan(expected, expected, TRGBContrastAdjustments::ContrastAmount(contrast), 0.5f);
    unit.Process(&lut, &lut, &prefs);
    EXPECT_LT(MaxNodeDiff(lut, expected), 1e-7);
    EXPECT_NEAR(lut.R[0], 0, 1e-6);
    EXPECT_NEAR(lut.G[0], 1, 1e-6);
    EXPECT_EQ(lut.R[2], 0.0f);
    EXPECT_EQ(lut.G[2], 1.0f);
    // Deep shadows and high lights move apart, or together.
    if (contrast > 0.5f) {
      EXPECT_LT(lut.B[0], 0.1f);
      EXPECT_GT(lut.R[1], 0.9f);
    } else {
      EXPECT_GT(lut.B[0], 0.1f);
      EXPECT_LT(lut.R[1], 0.9f);
    }
  }
  // A higher pivot moves the centre up: mid-grey brightens around the
  // default centre 0.3 and darkens around 0.748.
  TRGBContrastAdjustments low(nullptr, nullptr), high(nullptr, nullptr);
  low.Contrast->SetValue(1);
  high.Contrast->SetValue(1);
  high.Pivot->SetValue(0.9f);
  T3DLut a, b;
  NodesLut(a, {{0.5f, 0.5f, 0.5f}}, lcsProfileRGB);
  NodesLut(b, {{0.5f, 0.5f, 0.5f}}, lcsProfileRGB);
  low.Process(&a, &a, &prefs);
  high.Process(&b, &b, &prefs);
  EXPECT_GT(a.R[0], 0.5f);
  EXPECT_LT(b.R[0], 0.5f);
}

}  // namespace
