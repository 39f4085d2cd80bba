#include "pipeline/units/LUTProcessing_LogEncoder.h"

#include <gtest/gtest.h>

#include "lut/LUTColorOperations.h"
#include "pipeline/units/LUTProcessing_LogDecoder.h"
#include "pipeline/units/UnitTestSupport.h"
#include "support/LutNodeCompare.h"

using namespace vantorel::test;

namespace {

TEST(LogEncoder, SectionAndParameter) {
  TLogEncoderAdjustments unit(nullptr, nullptr);
  EXPECT_EQ(unit.SectionName, "LogEncoder");
  EXPECT_EQ(unit.ShortName, "LogEn");
  ASSERT_EQ(unit.Count(), 1);
  EXPECT_EQ(unit.Items(0)->Name, "OutputLog");
  EXPECT_EQ(unit.OutputLog->Value, 0);
  EXPECT_FALSE(unit.IsActive());
  unit.OutputLog->SetValue(-1);
  EXPECT_FALSE(unit.IsActive());
  unit.OutputLog->SetValue(3);
  EXPECT_TRUE(unit.IsActive());
}

TEST(LogEncoder, OffCopiesExactlyWithGainsAndTags) {
  for (bool inPlace : {true, false}) {
    TLogEncoderAdjustments unit(nullptr, nullptr);
    T3DLut in, out;
    MakeEdgeLut(in, 5);
    in.ColorSpace = lcsLinearRGB;
    in.IsDefault = 0;
    in.GainR = 2.5f, in.GainG = 0.7f, in.GainB = 1000.0f;
    T3DLut reference;
    reference.CopyFrom(&in);
    ASSERT_TRUE(out.SetSize(3));
    T3DLut* target = inPlace ? &in : &out;
    const TColorModelPreferences prefs = DefaultPrefs();
    unit.Process(&in, target, &prefs);
    EXPECT_TRUE(SameNodes(*target, reference));
    EXPECT_EQ(target->GainR, 2.5f);
    EXPECT_EQ(target->GainG, 0.7f);
    EXPECT_EQ(target->GainB, 1000.0f);
    EXPECT_EQ(target->ColorSpace, lcsLinearRGB);
    EXPECT_EQ(target->IsDefault, 0);
  }
}

// Whatever the input's tag, the result is profile RGB flagged as default,
// and the gains are the linear values of code 0.
TEST(LogEncoder, OutputIsTaggedProfileRGBWithCodeZeroGains) {
  for (TLutColorSpace tag : {lcsProfileRGB, lcsLinearRGB}) {
    TLogEncoderAdjustments unit(nullptr, nullptr);
    unit.OutputLog->SetValue(11);
    T3DLut in, out;
    MakeIdentity(in, 5);
    in.ColorSpace = tag;
    in.IsDefault = 0;
    ASSERT_TRUE(out.SetSize(5));
    const TColorModelPreferences prefs = DefaultPrefs();
    unit.Process(&in, &out, &prefs);
    EXPECT_EQ(out.ColorSpace, lcsProfileRGB);
    EXPECT_EQ(out.IsDefault, 1);
    float r = 0, g = 0, b = 0;
    LogToLinearRGB(r, g, b, 11, nullptr);
    EXPECT_EQ(out.GainR, r);
    EXPECT_EQ(out.GainB, b);
    EXPECT_TRUE(AllFinite(out));
  }
}

// Decoding then encoding with one curve gives the input back, in place and
// into a separate LUT.
TEST(LogEncoder, DecodeThenEncodeReturnsTheInput) {
  for (int32_t id : {1, 2, 3, 9, 11, 19, 21}) {
    for (bool inPlace : {true, false}) {
      TLogDecoderAdjustments decoder(nullptr, nullptr);
      TLogEncoderAdjustments encoder(nullptr, nullptr);
      decoder.InputLog->SetValue(id);
      encoder.OutputLog->SetValue(id);
      T3DLut in, mid, out, identity;
      MakeIdentity(in, 17);
      MakeIdentity(identity, 17);
      ASSERT_TRUE(mid.SetSize(17));
      ASSERT_TRUE(out.SetSize(17));
      const TColorModelPreferences prefs = DefaultPrefs();
      if (inPlace) {
        decoder.Process(&in, &in, &prefs);
        encoder.Process(&in, &in, &prefs);
        EXPECT_LT(MaxNodeDiff(in, identity), 1e-4) << LogCurveName(static_cast<TLogCurveId>(id));
      } else {
        decoder.Process(&in, &mid, &prefs);
        encoder.Process(&mid, &out, &prefs);
        EXPECT_LT(MaxNodeDiff(out, identity), 1e-4) << LogCurveName(static_cast<TLogCurveId>(id));
      }
    }
  }
}

TEST(LogEncoder, InPlaceAndSplitAcrossWorkersGiveTheSameBits) {
  TLogEncoderAdjustments unit(nullptr, nullptr);
  unit.OutputLog->SetValue(11);
  ExpectSameBitsInPlaceAndAcrossWorkers([&unit](T3DLut& in, T3DLut& out) {
    const TColorModelPreferences prefs = DefaultPrefs();
    unit.Process(&in, &out, &prefs);
  });
}

}  // namespace
