/*
 * Checks that the saturation unit multiplies the two chroma channels, G and B, of a LUT in the
 * lcsCustom model by twice the parameter value and leaves lightness, held in R, alone. One test
 * first runs the neutral unit, then three other settings in place.
 */
#include "pipeline/units/LUTProcessing_ModelSaturation.h"

#include <gtest/gtest.h>

#include "pipeline/units/UnitTestSupport.h"
#include "support/LutNodeCompare.h"

using vantorel::test::MaxNodeDiff;
using vantorel::test::ModelIdentity;
using vantorel::test::NodesLut;

using vantorel::test::DefaultPrefs;

namespace {

TEST(ModelSaturationAdjustments, FactorTwiceTheValueScalesChromaOnly) {
  const TColorModelPreferences prefs = DefaultPrefs();
  {
    TModelSaturationAdjustments unit(nullptr, nullptr);
    EXPECT_EQ(unit.SectionName, "ModelSaturation");
    EXPECT_EQ(unit.ShortName, "Sat");
    EXPECT_EQ(unit.ColorModel, lcsCustom);
    ASSERT_EQ(unit.Count(), 1);
    EXPECT_EQ(unit.Items(0)->Name, "Saturation");
    EXPECT_FALSE(unit.IsActive());
    unit.SetActive(true);  // no switch to set
    EXPECT_FALSE(unit.IsActive());
    // Neutral, called anyway: the input, also in place.
    T3DLut in, out;
    ModelIdentity(in, 17, prefs);
    ASSERT_TRUE(out.SetSize(17));
    unit.Process(&in, &out, &prefs);
    EXPECT_LT(MaxNodeDiff(out, in), 1e-4);
    // The second pass takes the first one's output, so both passes together must stay within 1e-4
    // of the input.
    unit.Process(&out, &out, &prefs);
    EXPECT_LT(MaxNodeDiff(out, in), 1e-4);
  }
  // At 0.25 the factor is 0.5, so chroma (10, -20) becomes (5, -10); 0 removes chroma and 1
  // doubles it.
  for (float v : {0.0f, 0.25f, 1.0f}) {
    TModelSaturationAdjustments unit(nullptr, nullptr);
    unit.Saturation->SetValue(v);
    EXPECT_TRUE(unit.IsActive());
    T3DLut lut;
    NodesLut(lut, {{30, 10, -20}, {0, 0, 0}, {100, -3, 7}}, lcsCustom);
    unit.Process(&lut, &lut, &prefs);
    // Lightness is compared exactly, chroma with a tolerance for the multiplication.
    EXPECT_EQ(lut.R[0], 30.0f);
    EXPECT_EQ(lut.R[2], 100.0f);
    EXPECT_NEAR(lut.G[0], 10 * 2 * v, 1e-5) << v;
    EXPECT_NEAR(lut.B[0], -20 * 2 * v, 1e-5) << v;
    EXPECT_NEAR(lut.G[2], -3 * 2 * v, 1e-5) << v;
  }
}

}  // namespace
