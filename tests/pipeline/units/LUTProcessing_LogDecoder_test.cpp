#include "pipeline/units/LUTProcessing_LogDecoder.h"

#include <gtest/gtest.h>

#include <sstream>

#include "lut/LUTColorOperations.h"
#include "pipeline/LUTEffectChain.h"
#include "pipeline/units/UnitTestSupport.h"
#include "support/LutNodeCompare.h"

using namespace vantorel::test;

namespace {

TEST(LogDecoder, SectionParametersAndTheCustomCurveOutsideTheStream) {
  TLogDecoderAdjustments unit(nullptr, nullptr);
  EXPECT_EQ(unit.SectionName, "LogDecoder");
  EXPECT_EQ(unit.ShortName, "LogDe");
  EXPECT_EQ(unit.ProcessingKind, pkProcess);
  EXPECT_EQ(unit.ColorModel, lcsNone);
  ASSERT_EQ(unit.Count(), 2);
  EXPECT_EQ(unit.Items(0)->Name, "InputLog");
  EXPECT_EQ(unit.Items(1)->Name, "MaxColor");
  EXPECT_EQ(unit.InputLog->Value, 0);
  EXPECT_EQ(unit.MaxColor->Value, 0xFFFFFF);
  EXPECT_EQ(unit.CustomCurve.Name, "Custom Log");
  EXPECT_FALSE(unit.IsActive());
  unit.InputLog->SetValue(11);
  EXPECT_TRUE(unit.IsActive());

  std::ostringstream before;
  unit.SaveToStream(before);
  ASSERT_TRUE(unit.CustomCurve.SetSize(16));
  unit.CustomCurve.SetDefault();
  std::ostringstream after;
  unit.SaveToStream(after);
  EXPECT_EQ(before.str(), after.str());
}

// With InputLog 0 the gains are the plain components and the nodes pass; a
// separate Out (a chain block's own cache) takes In's nodes, not its own.
TEST(LogDecoder, OffSetsRawGainsAndPassesTheNodes) {
  for (bool inPlace : {true, false}) {
    TLogDecoderAdjustments unit(nullptr, nullptr);
    unit.MaxColor->SetValue(0x40C0FF);  // R 255, G 192, B 64
    T3DLut in, out, reference;
    MakeEdgeLut(in, 5);
    in.ColorSpace = lcsLinearRGB;
    MakeEdgeLut(reference, 5);
    T3DLut* target = &in;
    if (!inPlace) {
      ASSERT_TRUE(out.SetSize(5));  // stale zeros
      target = &out;
    }
    const TColorModelPreferences prefs = DefaultPrefs();
    unit.Process(&in, target, &prefs);
    EXPECT_TRUE(SameNodes(*target, reference)) << "in place " << inPlace;
    EXPECT_FLOAT_EQ(target->GainR, 1.0f);
    EXPECT_FLOAT_EQ(target->GainG, 192.0f / 255);
    EXPECT_FLOAT_EQ(target->GainB, 64.0f / 255);
    EXPECT_EQ(target->ColorSpace, lcsLinearRGB);
  }
}

TEST(LogDecoder, WhiteClipColourGivesNoLimitWhateverTheCurve) {
  for (int32_t id : {0, 1, 11, 21, 32}) {
    TLogDecoderAdjustments unit(nullptr, nullptr);
    unit.InputLog->SetValue(id);
    T3DLut in, out;
    MakeIdentity(in, 3);
    ASSERT_TRUE(out.SetSize(3));
    const TColorModelPreferences prefs = DefaultPrefs();
    unit.Process(&in, &out, &prefs);
    EXPECT_EQ(out.GainR, 1000.0f) << id;
    EXPECT_EQ(out.GainG, 1000.0f) << id;
    EXPECT_EQ(out.GainB, 1000.0f) << id;
  }
}

// Decoding: every node as LutLogToLinear gives it, gains the decoded clip
// colour, the result linear RGB and not the identity.
TEST(LogDecoder, DecodesNodesAndClipColourIntoLinearRGB) {
  for (bool inPlace : {true, false}) {
    TLogDecoderAdjustments unit(nullptr, nullptr);
    unit.InputLog->SetValue(1);
    unit.MaxColor->SetValue(0x8090A0);
    T3DLut in, out, want;
    MakeIdentity(in, 9);
    MakeIdentity(want, 9);
    LutLogToLinear(in, want, 1, nullptr);
    ASSERT_TRUE(out.SetSize(9));
    T3DLut* target = inPlace ? &in : &out;
    const TColorModelPreferences prefs = DefaultPrefs();
    unit.Process(&in, target, &prefs);
    EXPECT_TRUE(SameNodes(*target, want));
    float r = 0xA0 / 255.0f, g = 0x90 / 255.0f, b = 0x80 / 255.0f;
    LogToLinearRGB(r, g, b, 1, nullptr);
    EXPECT_EQ(target->GainR, r);
    EXPECT_EQ(target->GainG, g);
    EXPECT_EQ(target->GainB, b);
    EXPECT_EQ(target->ColorSpace, lcsLinearRGB);
    EXPECT_EQ(target->IsDefault, 0);
  }
}

TEST(LogDecoder, CustomDecodesThroughTheOwnedCurve) {
  TLogDecoderAdjustments unit(nullptr, nullptr);
  unit.InputLog->SetValue(32);
  ASSERT_TRUE(unit.CustomCurve.SetSize(2));
  for (float* t : {unit.CustomCurve.R.get(), unit.CustomCurve.G.get(), unit.CustomCurve.B.get()}) {
    t[0] = 0.0f;
    t[1] = 0.5f;  // halves every value
  }
  T3DLut in, out;
  MakeIdentity(in, 5);
  ASSERT_TRUE(out.SetSize(5));
  const TColorModelPreferences prefs = DefaultPrefs();
  unit.Process(&in, &out, &prefs);
  for (int32_t i = 0; i < in.NodeCount; ++i) {
    EXPECT_FLOAT_EQ(out.R[i], in.R[i] / 2);
    EXPECT_FLOAT_EQ(out.B[i], in.B[i] / 2);
  }
}

// A solo block runs even while the decoder is off. Its cache held the
// decoded nodes of an earlier run; switched off, the block must give its
// input again.
TEST(LogDecoder, SoloInTheChainGivesTheInputOnceSwitchedOff) {
  TLUTEffectChain chain(nullptr, nullptr);
  chain.InsertEffect(0, 0);
  auto* unit = dynamic_cast<TLogDecoderAdjustments*>(chain.InsertEffect(2, 999));
  ASSERT_NE(unit, nullptr);
  chain.SetLutSize(9);
  chain.SoloBlock = 1;
  T3DLut identity, result;
  MakeIdentity(identity, 9);
  unit->InputLog->SetValue(1);
  chain.InvalidateBlock(1);
  const TColorModelPreferences prefs = DefaultPrefs();
  chain.Process(result, &prefs);
  EXPECT_GT(MaxNodeDiff(result, identity), 0.1);
  unit->InputLog->SetValue(0);
  chain.InvalidateBlock(1);
  chain.Process(result, &prefs);
  EXPECT_EQ(MaxNodeDiff(result, identity), 0.0);
}

TEST(LogDecoder, InPlaceAndSplitAcrossWorkersGiveTheSameBits) {
  TLogDecoderAdjustments unit(nullptr, nullptr);
  unit.InputLog->SetValue(1);
  unit.MaxColor->SetValue(0x8090A0);
  ExpectSameBitsInPlaceAndAcrossWorkers([&unit](T3DLut& in, T3DLut& out) {
    const TColorModelPreferences prefs = DefaultPrefs();
    unit.Process(&in, &out, &prefs);
  });
}

}  // namespace
