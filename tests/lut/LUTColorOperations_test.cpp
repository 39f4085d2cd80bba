/*
 * Checks the colour operations on 3-D LUTs, 1-D LUTs and float images: log and gamma curves,
 * colour model conversion, soft clipping, lift/gamma/gain and contrast. A known LUT, either the
 * identity or a twisted one, goes through an operation and its nodes are compared with the scalar
 * function for the same curve or with a formula written out here. Destinations must be sized
 * beforehand, as the LUT operations refuse a mismatch with a report instead of resizing. A LUT
 * carries its own colour space, which selects the conversion and is updated by it. The selected
 * colour model is global, so tests that change it put the default back.
 */
#include "lut/LUTColorOperations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "LutTestSupport.h"
#include "base/ImageHolder.h"
#include "base/Images128.h"
#include "base/ShowMessageUniversal.h"
#include "colour/ColorContrast.h"
#include "colour/LibColorModels.h"
#include "colour/LogGammaImg.h"
#include "support/LutNodeCompare.h"

using luttest::MakeIdentity;
using luttest::MakeTwisted;
using luttest::ScopedReportCapture;
using vantorel::detail::ContrastAndConvert;
using vantorel::detail::ContrastAndConvert2;

using vantorel::test::MaxNodeDiff;

namespace {

TEST(GainsFromRatio, WorkedExamples) {
  struct Case {
    float t, u, r, g, b;
  };
  // The first, second and last rows fit r = t * u, g = 1 / u, b = u / t. For (4, 4) that would be
  // 16, 0.25, 1; the expected gains are 0.48 times those, so their ratios are kept.
  const Case cases[] = {{1, 1, 1, 1, 1}, {2, 1, 2, 1, 0.5f}, {4, 4, 7.68f, 0.12f, 0.48f}, {1, 2, 2, 0.5f, 2}};
  for (const Case& c : cases) {
    float r, g, b;
    GainsFromRatio(r, g, b, c.t, c.u);
    EXPECT_NEAR(r, c.r, 1e-6) << c.t << "," << c.u;
    EXPECT_NEAR(g, c.g, 1e-6) << c.t << "," << c.u;
    EXPECT_NEAR(b, c.b, 1e-6) << c.t << "," << c.u;
  }
}

TEST(LogToLinearRGB, SpecialIdsAndOneReportForAnUnknownId) {
  ScopedReportCapture capture;
  // The same unknown id is used twice below and must be reported once; the reset keeps that count
  // independent of tests that ran earlier.
  ResetShowMessageState();
  float r = 0.25f, g = 0.5f, b = 0.1f;
  // Id 29 doubles the values here (0.25 to 0.5, 0.1 to 0.2), whereas LutLinearToLog with the same
  // id leaves the nodes as they are.
  LogToLinearRGB(r, g, b, 29, nullptr);
  EXPECT_EQ(r, 0.5f);
  EXPECT_EQ(g, 1.0f);
  LogToLinearRGB(r, g, b, 0, nullptr);
  EXPECT_EQ(r, 0.5f);
  // An unknown id keeps the colour. The checks that follow still see the doubled values from the
  // first call.
  LogToLinearRGB(r, g, b, 40, nullptr);
  LogToLinearRGB(r, g, b, 40, nullptr);
  EXPECT_EQ(r, 0.5f);
  EXPECT_EQ(b, 0.2f);
  ASSERT_EQ(capture.Texts().size(), 1u);
  EXPECT_EQ(capture.Texts()[0], "Exception in LogToLinear - Unknown log 40");
  // "Custom" goes through the 1-D LUT; without one the colour is kept.
  T1DLut custom;
  ASSERT_TRUE(custom.SetSize(2));
  custom.SetDefault();
  // Two nodes, 0 and 0.5, make a straight line that halves its input: 0.8 becomes 0.4 and 1.0
  // becomes 0.5.
  for (int i = 0; i < 2; ++i) custom.R[i] = custom.G[i] = custom.B[i] = 0.5f * i;
  r = 0.8f, g = 0.4f, b = 1.0f;
  LogToLinearRGB(r, g, b, 32, &custom);
  EXPECT_FLOAT_EQ(r, 0.4f);
  EXPECT_FLOAT_EQ(b, 0.5f);
  LogToLinearRGB(r, g, b, 32, nullptr);
  EXPECT_FLOAT_EQ(r, 0.4f);
  ResetShowMessageState();
}

TEST(LutLogCurves, EncodeWritesSourceIntoDestAndDecodeInvertsIt) {
  T3DLut src, dest, back;
  MakeIdentity(src, 9);
  for (TLogCurveId id : {TLogCurveId(1), TLogCurveId(8), TLogCurveId(9), TLogCurveId(21)}) {
    MakeTwisted(dest, 9);  // unrelated values that must all be replaced
    LutLinearToLog(src, dest, id);
    const TTransferCurve enc = LogCurveEncoder(id);
    // The scalar encoder serves as reference. It is checked for null first because the loop calls
    // through it.
    ASSERT_NE(enc, nullptr);
    for (int32_t i = 0; i < src.NodeCount; ++i) {
      // Exact equality: the LUT form must apply the very same function to each node, with no
      // rounding of its own.
      ASSERT_EQ(dest.R[i], enc(src.R[i])) << int(id);
      ASSERT_EQ(dest.B[i], enc(src.B[i])) << int(id);
    }
    // LutLogToLinear needs a destination of matching size. Decoding undoes the curve only within a
    // tolerance, unlike the exact check of the encoder.
    ASSERT_TRUE(back.SetSize(9));
    LutLogToLinear(dest, back, id, nullptr);
    EXPECT_LT(MaxNodeDiff(back, src), 2e-4) << "curve " << int(id);
  }
  // "Linear" passes nodes through; "Off" copies.
  MakeTwisted(dest, 9);
  LutLinearToLog(src, dest, 29);
  EXPECT_EQ(MaxNodeDiff(dest, src), 0.0);
  MakeTwisted(dest, 9);
  LutLinearToLog(src, dest, 0);
  EXPECT_EQ(MaxNodeDiff(dest, src), 0.0);
}

TEST(LutGammaCurves, ReducedDispatchAndGains) {
  T3DLut src, dest;
  MakeIdentity(src, 5);
  // Three different gains, so that the gain check in the loop would notice a swapped or default
  // value.
  src.GainR = 2.0f;
  src.GainG = 3.0f;
  src.GainB = 4.0f;
  ASSERT_TRUE(dest.SetSize(5));
  struct Case {
    TGammaProfileId id;
    float (*decode)(float);
  };
  // Ids 7 (L*) and 10 (gamma 1.8) fall back to sRGB in the LUT operations.
  const Case cases[] = {{0, GammaSRGBToLinear},  {2, Rec709ToLinear},        {3, Rec709ToLinear},
                        {4, AdobeRGBToLinear},   {5, ProPhotoToLinear},      {7, GammaSRGBToLinear},
                        {10, GammaSRGBToLinear}, {128 + 4, AdobeRGBToLinear}};
  // Ids 2 and 3 share one curve, and 128 + 4 decodes like 4, so the added 128 does not affect the
  // choice.
  for (const Case& c : cases) {
    LutGammaToLinear(src, dest, c.id, 2.4f);
    for (int32_t i = 0; i < src.NodeCount; ++i) ASSERT_EQ(dest.G[i], c.decode(src.G[i])) << int(c.id);
    EXPECT_EQ(dest.GainB, 4.0f);
  }
  // Id 14 takes its exponent from the last argument: node 2 of 5 holds 0.5, which becomes 0.25
  // with gamma 2. The next call encodes in place and brings 0.5 back.
  LutGammaToLinear(src, dest, 14, 2.0f);
  EXPECT_FLOAT_EQ(dest.R[2], 0.25f);
  LutLinearToGamma(dest, dest, 14, 2.0f);
  EXPECT_FLOAT_EQ(dest.R[2], 0.5f);
  // Id 1 leaves the nodes unchanged in spite of the gamma passed along.
  LutLinearToGamma(src, dest, 1, 2.4f);
  EXPECT_EQ(MaxNodeDiff(dest, src), 0.0);
}

class ColorModelConversion : public ::testing::TestWithParam<int> {
protected:
  // The parameter is a model id and each test selects it globally. TearDown also runs after a
  // failed ASSERT, so the default comes back in that case too.
  void TearDown() override { SelectColorModel(DefaultColorModelId); }
};

// Every node comes back exactly as the model's converter pair (with the
// contrast pair around it) returns it: the LUT conversion adds nothing of its
// own. Without contrast that is within 0.001 except the few nodes whose plane
// point the model's gamut table pulls in; the contrast pair is only a near
// inverse of itself.
TEST_P(ColorModelConversion, ToTheModelAndBackReturnsTheLut) {
  SelectColorModel(uint8_t(GetParam()));
  // Fetched after the selection, so that Forward and Inverse belong to the model under test.
  const TColorModel& m = SelectedColorModel();
  T3DLut src, model, back;
  MakeIdentity(src, 17);
  ASSERT_TRUE(model.SetSize(17));
  ASSERT_TRUE(back.SetSize(17));
  for (float contrast : {0.0f, 0.1f}) {
    TColorModelPreferences p;
    p.Init();
    // Param is the contrast amount: the same value goes into the scalar reference pair below.
    p.Param = contrast;
    p.GammaId = 0;
    ProcessColorModelConversion(&src, &model, lcsCustom, &p);
    EXPECT_EQ(model.ColorSpace, lcsCustom);
    ProcessColorModelConversion(&model, &back, lcsProfileRGB, &p);
    EXPECT_EQ(back.ColorSpace, lcsProfileRGB);
    int far = 0;
    for (int32_t i = 0; i < src.NodeCount; ++i) {
      float a, b, c, r, g, bl;
      // Repeats the round trip for one node with the scalar functions, in the same order as the
      // two LUT conversions. The exact comparison depends on that order.
      ContrastAndConvert(m.Forward, a, b, c, src.R[i], src.G[i], src.B[i], contrast);
      ContrastAndConvert2(m.Inverse, r, g, bl, a, b, c, contrast);
      ASSERT_EQ(back.R[i], r) << "model " << GetParam() << " node " << i;
      ASSERT_EQ(back.G[i], g) << "model " << GetParam() << " node " << i;
      ASSERT_EQ(back.B[i], bl) << "model " << GetParam() << " node " << i;
      const double d = std::max(
          {std::fabs(double(r) - src.R[i]), std::fabs(double(g) - src.G[i]), std::fabs(double(bl) - src.B[i])});
      if (d > 0.001) ++far;
    }
    // 17 levels make 4913 nodes, so at most 24 may be off by more than 0.001. With contrast there
    // is no such limit, as the pair does not invert itself exactly.
    if (contrast == 0.0f) {
      EXPECT_LE(far, src.NodeCount / 200) << "model " << GetParam();
    }
    // Through linear RGB as well: model -> linear -> profile gives the same nodes.
    T3DLut viaLinear;
    ASSERT_TRUE(viaLinear.SetSize(17));
    ProcessColorModelConversion(&model, &viaLinear, lcsLinearRGB, &p);
    EXPECT_EQ(viaLinear.ColorSpace, lcsLinearRGB);
    // In place. The source space is taken from the LUT, which the call before has marked as
    // linear. The extra decode and encode are why a small tolerance replaces equality here.
    ProcessColorModelConversion(&viaLinear, &viaLinear, lcsProfileRGB, &p);
    EXPECT_LT(MaxNodeDiff(viaLinear, back), 1e-5) << "model " << GetParam() << " via linear";
  }
}

// Range excludes its end, so the ids run from 0 to ColorModelCount - 1 and a newly added model is
// covered without a change here.
INSTANTIATE_TEST_SUITE_P(EveryModel, ColorModelConversion, ::testing::Range(0, ColorModelCount));

TEST(ProcessColorModelConversion, PairsRecordAndRefusals) {
  T3DLut src, dest;
  MakeTwisted(src, 9);
  ASSERT_TRUE(dest.SetSize(9));
  TColorModelPreferences p;
  p.Init();
  p.Param = 0.25f;
  p.GammaId = 4;
  // Profile -> linear -> profile is the transfer curve and its inverse.
  ProcessColorModelConversion(&src, &dest, lcsLinearRGB, &p);
  EXPECT_EQ(dest.R[100], AdobeRGBToLinear(src.R[100]));
  // Source and destination are the same LUT; its ColorSpace, set to linear by the first call,
  // makes this the way back.
  ProcessColorModelConversion(&dest, &dest, lcsProfileRGB, &p);
  EXPECT_LT(MaxNodeDiff(dest, src), 1e-5);
  // The destination keeps the preferences it was converted with, so a later conversion can reuse
  // them.
  EXPECT_EQ(dest.ColorModel.GammaId, 4);
  EXPECT_EQ(dest.ColorModel.Param, 0.25f);
  // Same space: a copy. Into LAB: no node changes, but the record is taken.
  T3DLut other;
  MakeIdentity(other, 9);
  // Only the tag changes, the nodes stay an identity. Equal source and target space then means a
  // plain copy, for which null preferences are accepted.
  other.ColorSpace = lcsCustom;
  ProcessColorModelConversion(&other, &dest, lcsCustom, nullptr);
  EXPECT_EQ(MaxNodeDiff(dest, other), 0.0);
  MakeTwisted(dest, 9);
  T3DLut before;
  // The nodes to keep are those of dest, not those of src, hence a snapshot of dest.
  before.CopyFrom(&dest);
  p.Param = 0.5f;
  ProcessColorModelConversion(&src, &dest, lcsLAB, &p);
  EXPECT_EQ(MaxNodeDiff(dest, before), 0.0);
  EXPECT_EQ(dest.ColorModel.Param, 0.5f);

  // Created only now, so it holds nothing but the refusals below, in the order of the calls.
  ScopedReportCapture capture;
  ProcessColorModelConversion(nullptr, &dest, lcsLinearRGB, &p);
  ProcessColorModelConversion(&src, nullptr, lcsLinearRGB, &p);
  T3DLut small;
  ASSERT_TRUE(small.SetSize(5));
  ProcessColorModelConversion(&src, &small, lcsLinearRGB, &p);
  T3DLut freed;
  ASSERT_TRUE(freed.SetSize(9));
  freed.FreeData();  // same level count, no planes
  ProcessColorModelConversion(&src, &freed, lcsLinearRGB, &p);
  ASSERT_EQ(capture.Texts().size(), 4u);
  EXPECT_EQ(capture.Texts()[0], "ProcessColorModelConversion error - Src=nil");
  EXPECT_EQ(capture.Texts()[1], "ProcessColorModelConversion error - Dest=nil");
  EXPECT_EQ(capture.Texts()[2], "ProcessColorModelConversion error - sizes differ");
  EXPECT_EQ(capture.Texts()[3], "ProcessColorModelConversion error - sizes differ");
  // A refused destination keeps the zeros it had after SetSize.
  EXPECT_EQ(small.R[3], 0.0f);
}

TEST(ProcessColorModelConversion, ModelNodesUseTheSelectedConverterWithContrast) {
  SelectColorModel(3);
  T3DLut src, dest;
  MakeIdentity(src, 5);
  ASSERT_TRUE(dest.SetSize(5));
  TColorModelPreferences p;
  p.Init();
  p.Param = 0.3f;
  ProcessColorModelConversion(&src, &dest, lcsCustom, &p);
  // Samples from the 125 nodes; 124 is the last one, white. ApplyContrastAndConvert works with the
  // selected model, so it has to run before the default is put back.
  for (int32_t i : {7, 31, 77, 124}) {
    float a, b, c;
    ApplyContrastAndConvert(a, b, c, src.R[i], src.G[i], src.B[i], 0.3f);
    EXPECT_EQ(dest.R[i], a);
    EXPECT_EQ(dest.G[i], b);
    EXPECT_EQ(dest.B[i], c);
  }
  SelectColorModel(DefaultColorModelId);
}

TEST(LutSoftClip, ClampOrCompressInLinearLight) {
  T3DLut src, dest;
  MakeIdentity(src, 3);
  // Node 4 gets one channel above the range, one below it and one inside.
  src.R[4] = 1.2f, src.G[4] = -0.1f, src.B[4] = 0.5f;
  ASSERT_TRUE(dest.SetSize(3));
  // With both knee values 0 this is a plain clamp: 1.2 becomes 1, -0.1 becomes 0 and 0.5 stays.
  LutSoftClip(src, dest, nullptr, 0.0f, 0.0f);
  EXPECT_EQ(dest.R[4], 1.0f);
  EXPECT_EQ(dest.G[4], 0.0f);
  EXPECT_EQ(dest.B[4], 0.5f);
  // With a knee the LUT goes to linear light and nothing ends above 1.
  MakeTwisted(src, 9);
  // Tripling red pushes nodes well above 1, so the compression has something to do.
  for (int32_t i = 0; i < src.NodeCount; ++i) src.R[i] *= 3.0f;
  src.GainR = src.GainG = src.GainB = 3.0f;
  ASSERT_TRUE(dest.SetSize(9));
  LutSoftClip(src, dest, nullptr, 0.5f, 0.5f);
  EXPECT_EQ(dest.ColorSpace, lcsLinearRGB);
  for (int32_t i = 0; i < dest.NodeCount; ++i) {
    // The upper bound allows a little rounding, the lower one none: a negative result of any size
    // is a failure.
    ASSERT_LE(std::max({dest.R[i], dest.G[i], dest.B[i]}), 1.0f + 1e-5f) << i;
    ASSERT_GE(std::min({dest.R[i], dest.G[i], dest.B[i]}), 0.0f) << i;
  }
}

TEST(ProcessLGG, NeutralIsIdentityAndEndsAreProtected) {
  T3DLut src, dest;
  MakeTwisted(src, 9);
  ASSERT_TRUE(dest.SetSize(9));
  // Low 0 and High 1 (no fading) must not divide by zero for nodes beyond 0..1.
  for (float amount : {0.0f, 0.4f, 1.0f, 2.0f}) {
    // The last three arguments are Amount, Low and High. A neutral grade must return the input for
    // every amount, even 2, which goes beyond a full blend.
    ProcessLGG(src, dest, NeutralLiftGammaGain, amount, 0.0f, 1.0f);
    for (int32_t i = 0; i < src.NodeCount; ++i) {
      // Negative red is left out because the grade lifts it to 0 even when neutral; green is
      // checked for NaN over the full range.
      if (src.R[i] >= 0) {
        ASSERT_NEAR(dest.R[i], src.R[i], 1e-6) << i;
      }
      ASSERT_FALSE(std::isnan(dest.G[i])) << i;
    }
  }
  // Negative inputs are lifted to 0 before the gamma: that is the grade, not a fault.
  TLiftGammaGainRecord lgg = {0.3f, 0.3f, 0.3f, 0.7f, 0.7f, 0.7f, 1.4f, 1.4f, 1.4f};
  T1DLut rail, out;
  // 25 nodes put node 12 exactly at 0.5, between Low 0.2 and High 0.8, where the grade applies in
  // full.
  ASSERT_TRUE(rail.SetSize(25));
  rail.SetDefault();
  ASSERT_TRUE(out.SetSize(25));
  ProcessLGG(rail, out, lgg, 1.0f, 0.2f, 0.8f);
  EXPECT_EQ(out.R[0], 0.0f);  // below Low the result fades back to the input
  EXPECT_NEAR(out.R[24], 1.0f, 1e-6);
  // Gain, then lift, then gamma: 0.5 x 1.4 + 0.3 = 1, and 1 to the power 0.7 stays 1. With Amount
  // 0.5 the later check therefore expects 0.5 x 0.5 + 0.5 x 1 = 0.75.
  const double x = 12 / 24.0;
  EXPECT_NEAR(out.G[12], std::pow(x * 1.4 + 0.3, 0.7), 1e-6);
  // Amount blends towards the graded value.
  ProcessLGG(rail, out, lgg, 0.5f, 0.2f, 0.8f);
  EXPECT_NEAR(out.G[12], 0.5 * x + 0.5 * std::pow(x * 1.4 + 0.3, 0.7), 1e-6);
}

TEST(ProcessLGG2, ZeroWheelsKeepTheLutAndAPushMovesItsZone) {
  T3DLut src, dest;
  MakeIdentity(src, 9);
  ASSERT_TRUE(dest.SetSize(9));
  TColorWheelZones zones{};
  // Slots 12 to 14 hold the zone positions and not a push, so they must be set even when all the
  // wheels are at zero.
  zones[12] = 0.25f, zones[13] = 0.5f, zones[14] = 0.75f;
  ProcessLGG2(src, dest, zones, 1.0f);
  EXPECT_LT(MaxNodeDiff(dest, src), 1e-6);
  zones[ZoneSlot(2, 1)] = 1.0f;  // blue midtones up
  ProcessLGG2(src, dest, zones, 0.5f);
  // Red runs fastest, then green, then blue: 4 + 9 x 40 = 364, the middle of 729 nodes.
  const int32_t mid = 4 + 9 * (4 + 9 * 4);  // grey 0.5
  // A full push adds 0.2 at this node and Amount 0.5 halves it, so blue goes from 0.5 to 0.6 while
  // red stays.
  EXPECT_NEAR(dest.B[mid], 0.5 + 0.5 * 0.2, 1e-6);
  EXPECT_NEAR(dest.R[mid], 0.5, 1e-6);
}

TEST(LutContrastArcTan, KeepsEndsAndClamps) {
  T3DLut src, dest;
  MakeIdentity(src, 5);
  // Node 1 gets red above and green below the range, to show that every amount and pivot still
  // ends within 0..1.
  src.R[1] = 1.5f;
  src.G[1] = -0.5f;
  ASSERT_TRUE(dest.SetSize(5));
  const int32_t last = src.NodeCount - 1;
  for (float amount : {-0.5f, 0.3f, 1.0f})
    for (float pivot : {0.0f, 0.5f, 1.0f}) {
      LutContrastArcTan(src, dest, amount, pivot);
      EXPECT_NEAR(dest.R[0], 0.0f, 1e-6);
      EXPECT_NEAR(dest.R[last], 1.0f, 1e-6);
      EXPECT_LE(dest.R[1], 1.0f);
      EXPECT_GE(dest.G[1], 0.0f);
    }
  // Amount 1, pivot 0.5: 0.25 lies on the steep part just below the centre 0.3.
  LutContrastArcTan(src, dest, 1.0f, 0.5f);
  // The curve is atan(7 * (x - 0.3)), shifted and scaled so that 0 and 1 map to themselves. For
  // 0.25 this gives about 0.316.
  const double a0 = std::atan(-7 * 0.3), span = std::atan(7 * 0.7) - a0;
  // Node 26 has red index 1, that is 0.25, like node 1; node 1 itself cannot be used because its
  // red was replaced by 1.5.
  EXPECT_NEAR(dest.R[5 * 5 + 1], (std::atan(7 * (0.25 - 0.3)) - a0) / span, 1e-6);
  // Amount 0 in place leaves only the clamp: the out-of-range node is limited and 0.75 passes
  // unchanged.
  LutContrastArcTan(src, src, 0.0f, 0.5f);
  EXPECT_EQ(src.R[1], 1.0f);
  EXPECT_EQ(src.G[1], 0.0f);
  EXPECT_EQ(src.R[3], 0.75f);
}

TEST(LUTProcessImage128InGammaProfile, ConvertsALutHeldInLinearLight) {
  T3DLut lut, profile;
  MakeTwisted(lut, 9);
  for (int32_t i = 0; i < lut.NodeCount; ++i) lut.R[i] = std::fabs(lut.R[i]);
  lut.ColorSpace = lcsLinearRGB;
  ASSERT_TRUE(profile.SetSize(9));
  // The expected path by hand: convert to the profile with the LUT's own preferences, then process
  // the image with that result.
  ProcessColorModelConversion(&lut, &profile, lcsProfileRGB, &lut.ColorModel);
  TImage128Holder src, a, b;
  TImage128::Alloc(src.I, 4, 3);
  TImage128::Alloc(a.I, 4, 3);
  TImage128::Alloc(b.I, 4, 3);
  for (int i = 0; i < 12; ++i) src.I.Data[i] = {0.05f * i, 0.3f, 1.0f - 0.07f * i, 0.25f};
  LUTProcessImage128InGammaProfile(lut, src.I, a.I, 0.75f);
  profile.ProcessImage128(src.I, b.I, 0.75f, true);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(a.I.Data[i].R, b.I.Data[i].R);
    EXPECT_EQ(a.I.Data[i].B, b.I.Data[i].B);
    EXPECT_EQ(a.I.Data[i].A, 0.25f);
  }
  EXPECT_EQ(lut.ColorSpace, lcsLinearRGB);  // the LUT itself is untouched
  ScopedReportCapture capture;
  TImage128Holder wrong;
  TImage128::Alloc(wrong.I, 2, 2);
  LUTProcessImage128InGammaProfile(lut, src.I, wrong.I, 1.0f);
  T3DLut empty;
  // The image sizes match here, so the refusal can only come from the LUT without nodes.
  LUTProcessImage128InGammaProfile(empty, src.I, a.I, 1.0f);
  ASSERT_EQ(capture.Texts().size(), 2u);
  EXPECT_EQ(capture.Texts()[0], "Error LUTProcessImage128InGammaProfile - different image sizes!");
  EXPECT_EQ(capture.Texts()[1], "LUTProcessImage128InGammaProfile: LUT not initialized! Processing canceled!");
}

TEST(ProcessColorModelConversionImage128, PixelsFollowTheLutConversions) {
  TImage128Holder src, model, back;
  TImage128::Alloc(src.I, 5, 2);
  TImage128::Alloc(model.I, 5, 2);
  TImage128::Alloc(back.I, 5, 2);
  for (int i = 0; i < 10; ++i) src.I.Data[i] = {0.2f + 0.04f * i, 0.5f, 0.7f - 0.03f * i, 0.5f};  // B, G, R, A
  TColorModelPreferences p;
  p.Init();
  // Images are passed with explicit source and target spaces, where a LUT would supply the source
  // space itself.
  ProcessColorModelConversionImage128(src.I, model.I, lcsProfileRGB, lcsCustom, p);
  ProcessColorModelConversionImage128(model.I, back.I, lcsCustom, lcsProfileRGB, p);
  for (int i = 0; i < 10; ++i) {
    EXPECT_NEAR(back.I.Data[i].R, src.I.Data[i].R, 1e-3);
    EXPECT_NEAR(back.I.Data[i].B, src.I.Data[i].B, 1e-3);
    EXPECT_EQ(back.I.Data[i].A, 0.5f);
  }
  ProcessColorModelConversionImage128(src.I, back.I, lcsProfileRGB, lcsLinearRGB, p);
  // Exact equality with the sRGB curve shows that preferences fresh from Init select sRGB.
  EXPECT_EQ(back.I.Data[3].R, GammaSRGBToLinear(src.I.Data[3].R));
  ScopedReportCapture capture;
  // An image that was never allocated is reported as a nil destination, not as a size mismatch.
  TImage128Holder none, other;
  TImage128::Alloc(other.I, 3, 3);
  ProcessColorModelConversionImage128(src.I, none.I, lcsProfileRGB, lcsLinearRGB, p);
  ProcessColorModelConversionImage128(src.I, other.I, lcsProfileRGB, lcsLinearRGB, p);
  ASSERT_EQ(capture.Texts().size(), 2u);
  EXPECT_EQ(capture.Texts()[0], "ProcessColorModelConversionImage128 error - Dest=nil");
  EXPECT_EQ(capture.Texts()[1], "ProcessColorModelConversionImage128 error - sizes differ");
}

// Three operations with different parameters share one rule: a size mismatch gives one report and
// leaves the destination's zeros alone.
TEST(LutOperations, RefuseADestOfAnotherSize) {
  T3DLut src, small;
  MakeTwisted(src, 9);
  ASSERT_TRUE(small.SetSize(5));
  ScopedReportCapture capture;
  LutGammaToLinear(src, small, 0, 2.4f);
  LutContrastArcTan(src, small, 0.5f, 0.5f);
  ProcessLGG(src, small, NeutralLiftGammaGain, 1.0f, 0.0f, 1.0f);
  EXPECT_EQ(capture.Texts().size(), 3u);
  for (int32_t i = 0; i < small.NodeCount; ++i) ASSERT_EQ(small.R[i], 0.0f);
}

}  // namespace
