/*
 * The clipping unit is checked here as a thin layer over LutSoftClip: its two sliders become a
 * compression and a colour recovery amount, and the result must match a direct call node for node.
 * At its defaults it counts as inactive but still clamps when called. Runs in place, into a
 * separate LUT and across workers must agree.
 */
#include "pipeline/units/LUTProcessing_Clipping.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "lut/LUTColorOperations.h"
#include "pipeline/units/UnitTestSupport.h"
#include "support/LutNodeCompare.h"

using namespace vantorel::test;

namespace {

TEST(Clipping, SectionParametersAndActivity) {
  TClippingAdjustments unit(nullptr, nullptr);
  EXPECT_EQ(unit.SectionName, "Clipping");
  EXPECT_EQ(unit.ShortName, "Clip");
  ASSERT_EQ(unit.Count(), 2);
  EXPECT_EQ(unit.Items(0)->Name, "HighlightRecovery");
  EXPECT_EQ(unit.Items(1)->Name, "ColorRecovery");
  EXPECT_EQ(unit.HighlightRecovery->Value, 1.0f);
  EXPECT_EQ(unit.ColorRecovery->Value, 0.0f);
  EXPECT_FALSE(unit.IsActive());
  EXPECT_EQ(unit.Compression(), 0.0f);
  unit.HighlightRecovery->SetValue(0.0f);
  // Compression is 4 - 4 * HighlightRecovery, so the slider works backwards: 1 gives 0, 0.5 gives
  // 2 and 0 gives 4.
  EXPECT_EQ(unit.Compression(), 4.0f);
  EXPECT_TRUE(unit.IsActive());
  // Put back to neutral so that the next check depends on ColorRecovery alone.
  unit.HighlightRecovery->SetValue(1.0f);
  unit.ColorRecovery->SetValue(0.2f);
  EXPECT_TRUE(unit.IsActive());
}

// Inactive at its defaults, yet called for its clamp: every channel 0..1.
TEST(Clipping, DefaultsClampEveryChannel) {
  for (bool inPlace : {true, false}) {
    TClippingAdjustments unit(nullptr, nullptr);
    T3DLut in, out;
    MakeEdgeLut(in, 5);
    T3DLut reference;
    // Copied before the call, because the in-place run overwrites its own input.
    reference.CopyFrom(&in);
    ASSERT_TRUE(out.SetSize(5));
    T3DLut* target = inPlace ? &in : &out;
    const TColorModelPreferences prefs = DefaultPrefs();
    unit.Process(&in, target, &prefs);
    for (int32_t i = 0; i < reference.NodeCount; ++i) {
      EXPECT_EQ(target->R[i], std::clamp(reference.R[i], 0.0f, 1.0f)) << i;
      EXPECT_EQ(target->G[i], std::clamp(reference.G[i], 0.0f, 1.0f)) << i;
      EXPECT_EQ(target->B[i], std::clamp(reference.B[i], 0.0f, 1.0f)) << i;
    }
  }
}

// The unit is LutSoftClip with the compression first and the colour
// recovery second.
TEST(Clipping, SoftClipsWithTheSliderAmounts) {
  struct Case {
    float whites, colour;
  };
  // The cases give compressions of 4, 2 and 0; the last leaves colour recovery to work alone.
  for (const Case& c : {Case{0.0f, 0.0f}, Case{0.5f, 0.3f}, Case{1.0f, 0.8f}}) {
    TClippingAdjustments unit(nullptr, nullptr);
    unit.HighlightRecovery->SetValue(c.whites);
    unit.ColorRecovery->SetValue(c.colour);
    T3DLut in, out, want;
    MakeEdgeLut(in, 7);
    in.GainR = in.GainG = in.GainB = 1.5f;
    ASSERT_TRUE(out.SetSize(7));
    ASSERT_TRUE(want.SetSize(7));
    const TColorModelPreferences prefs = DefaultPrefs();
    unit.Process(&in, &out, &prefs);
    // The same input is read again here, so Process must leave a separate source, gains included,
    // untouched.
    LutSoftClip(in, want, &prefs, 4 - 4 * c.whites, c.colour);
    EXPECT_TRUE(SameNodes(out, want)) << c.whites << " " << c.colour;
    EXPECT_EQ(out.ColorSpace, lcsLinearRGB);
  }
}

// The soft clip is split across the row workers; each node depends on itself
// alone, so the split and the in-place run give one worker's bits.
TEST(Clipping, InPlaceAndSplitAcrossWorkersGiveTheSameBits) {
  TClippingAdjustments unit(nullptr, nullptr);
  // Both amounts are non-zero (compression 2.8, recovery 0.4), so both stages take part in the bit
  // comparison.
  unit.HighlightRecovery->SetValue(0.3f);
  unit.ColorRecovery->SetValue(0.4f);
  ExpectSameBitsInPlaceAndAcrossWorkers([&unit](T3DLut& in, T3DLut& out) {
    const TColorModelPreferences prefs = DefaultPrefs();
    unit.Process(&in, &out, &prefs);
  });
}

}  // namespace
