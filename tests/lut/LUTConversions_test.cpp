/*
 * Checks LUT conversions between colour models and between ICC profiles, and images put through a
 * LUT whose nodes may be held in another colour space. The model conversions are judged by a round
 * trip to the source, the profile conversions by what must stay the same. The image tests build
 * their reference by another route: the LUT is converted to profile RGB with
 * ProcessColorModelConversion, the plain method runs on that copy, and the pixels must be equal.
 * Results that pass through a transform and back get a tolerance, while runs on different worker
 * counts must agree exactly. Refused calls are checked through captured messages.
 */
#include "lut/LUTConversions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "LutTestSupport.h"
#include "base/ImageHolder.h"
#include "base/ImageRowWorkers.h"
#include "base/Images.h"
#include "base/ImagesVariableBits.h"
#include "colour/LcmsHandles.h"
#include "colour/LibColorSpaces.h"
#include "lut/LUTColorOperations.h"
#include "lut/LUTInProfile.h"
#include "colour/LibColorModels.h"
#include "platform/PlatformMessages.h"
#include "support/ImageWorkersScope.h"
#include "support/LutNodeCompare.h"
#include "support/TestSupport.h"

using luttest::MakeIdentity;
using luttest::MakeTwisted;
using luttest::ScopedReportCapture;

using vantorel::test::MaxNodeDiff;

namespace {

TEST(LUTModelConversions, RoundTripsAndScale) {
  T3DLut src, there, back;
  MakeIdentity(src, 17);
  // The destinations are sized first because the converters do not resize them: the 5-level LUT
  // further down is refused.
  ASSERT_TRUE(there.SetSize(17));
  ASSERT_TRUE(back.SetSize(17));
  ConvertLUT_RGBtoSXY(src, there);
  float a, b, c;
  // Node 100 of 17 levels is r 15, g 5, b 0, as 100 = 15 + 17 * 5. The LUT holds the direct
  // function's results divided by 100. Only the first and third planes are compared here; the
  // round trip covers the second.
  RGBToSXYe(a, b, c, src.R[100], src.G[100], src.B[100]);
  EXPECT_FLOAT_EQ(there.R[100], a * 0.01f);
  EXPECT_FLOAT_EQ(there.B[100], c * 0.01f);
  ConvertLUT_SXYtoRGB(there, back);
  EXPECT_LT(MaxNodeDiff(back, src), 1e-3);
  ConvertLUT_RGBtoPolarABL(src, there);
  ConvertLUT_PolarABLtoRGB(there, back);
  EXPECT_LT(MaxNodeDiff(back, src), 1e-3);

  // Capturing starts after the good conversions, so the count of 2 belongs to the two refused
  // calls alone.
  ScopedReportCapture capture;
  T3DLut small;
  ASSERT_TRUE(small.SetSize(5));
  ConvertLUT_RGBtoSXY(src, small);
  ConvertLUT_PolarABLtoRGB(src, small);
  ASSERT_EQ(capture.Texts().size(), 2u);
  EXPECT_EQ(capture.Texts()[0], "Error in ConvertLUT_RGBtoSXY: Sizes differ");
  // A refused call leaves the destination's nodes as they were, here still 0.
  EXPECT_EQ(small.R[10], 0.0f);
}

TEST(ConvertLUTProfile, SameProfileKeepsTheLutAndOtherProfilesCompose) {
  TProfileHolder srgb(cmsCreate_sRGBProfile()), adobe(CreateAdobeRGBProfile());
  ASSERT_TRUE(srgb.get() && adobe.get());
  T3DLut lut, before;
  MakeTwisted(lut, 9);
  lut.Name = "Look";
  before.CopyFrom(&lut);
  ConvertLUTProfile(lut, srgb.get(), srgb.get());
  // The name is dropped even when both profiles are the same.
  EXPECT_EQ(lut.Name, "");
  for (int32_t i = 0; i < lut.NodeCount; ++i) {
    // The twisted LUT leaves 0..1 in places and the conversion clamps, so the expected value is
    // clamped too. The 2e-3 leaves room for the trip through the transforms.
    const float want = std::clamp(before.G[i], 0.0f, 1.0f);
    ASSERT_NEAR(lut.G[i], want, 2e-3) << i;
    ASSERT_GE(lut.R[i], 0.0f);
    ASSERT_LE(lut.B[i], 1.0f);
  }
  // An identity made for sRGB stays an identity for Adobe RGB (up to the
  // transform's rounding) wherever the colours fit both.
  T3DLut id;
  MakeIdentity(id, 9);
  ConvertLUTProfile(id, srgb.get(), adobe.get());
  T3DLut ref;
  MakeIdentity(ref, 9);
  // This is node 364 of 729, the centre of the lattice with 0.5 in each channel. A neutral grey
  // lies inside both gamuts, so it comes back unclipped, which a saturated Adobe RGB green would
  // not.
  const int32_t grey = 4 + 9 * (4 + 9 * 4);
  EXPECT_NEAR(id.R[grey], ref.R[grey], 2e-3);
  EXPECT_NEAR(id.B[grey], ref.B[grey], 2e-3);
  // Without a profile nothing is converted; the LUT is only clamped.
  MakeTwisted(lut, 9);
  before.CopyFrom(&lut);
  ConvertLUTProfile(lut, nullptr, adobe.get());
  // Equality is exact here, unlike the 2e-3 above, because no transform runs. One null profile is
  // enough to skip the conversion.
  for (int32_t i = 0; i < lut.NodeCount; ++i) ASSERT_EQ(lut.B[i], std::clamp(before.B[i], 0.0f, 1.0f));
}

// Runs of nodes go through the transforms on the image workers: the same
// bits on one worker and on several.
TEST(ConvertLUTProfile, WorkerThreadsGiveTheSameNodesAsOneThread) {
  // The thread count outlives the test, and a failing ASSERT returns early, so a destructor puts
  // it back to 0 on each way out.
  struct ThreadsGuard {
    ~ThreadsGuard() { vantorel::detail::SetImageFilterThreads(0); }
  } restore;
  TProfileHolder srgb(cmsCreate_sRGBProfile()), adobe(CreateAdobeRGBProfile());
  ASSERT_TRUE(srgb.get() && adobe.get());
  T3DLut one;
  MakeTwisted(one, 17);
  vantorel::detail::SetImageFilterThreads(1);
  ConvertLUTProfile(one, srgb.get(), adobe.get());
  // The 4913 nodes divide evenly by neither 3 nor 8, so the workers cannot all get equal shares.
  for (int threads : {3, 8}) {
    T3DLut many;
    // The LUT is rebuilt in each pass because ConvertLUTProfile overwrites its input.
    MakeTwisted(many, 17);
    vantorel::detail::SetImageFilterThreads(threads);
    ConvertLUTProfile(many, srgb.get(), adobe.get());
    for (int32_t i = 0; i < one.NodeCount; ++i)
      ASSERT_TRUE(many.R[i] == one.R[i] && many.G[i] == one.G[i] && many.B[i] == one.B[i]) << threads << " " << i;
  }
}

TEST(ProcessImageInProfile, ProfileLutIsThePlainOperationOtherSpacesAreConverted) {
  TImage32Holder src, a, b;
  ASSERT_TRUE(TImage32::Alloc(src.I, 16, 4));
  ASSERT_TRUE(TImage32::Alloc(a.I, 16, 4));
  ASSERT_TRUE(TImage32::Alloc(b.I, 16, 4));
  // Over 64 pixels the channels reach at most 252, 255 and 126 and green falls no lower than 66,
  // so no value spills into the neighbouring byte.
  for (int i = 0; i < 64; ++i)
    src.I.Data[i] = 0xFF000000u | uint32_t(i * 4) << 16 | uint32_t(255 - i * 3) << 8 | uint32_t(i * 2);
  T3DLut lut;
  MakeTwisted(lut, 9);
  for (int32_t i = 0; i < lut.NodeCount; ++i) lut.B[i] = std::clamp(lut.B[i], 0.0f, 1.0f);
  ProcessImageInProfile(lut, src.I, a.I, false);
  lut.ProcessImage(src.I, b.I, false);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(a.I.Data[i], b.I.Data[i]) << i;

  // Only the tag changes, not the nodes: the same numbers now count as linear light, so the pixels
  // must come from a converted LUT.
  lut.ColorSpace = lcsLinearRGB;
  T3DLut profile;
  ASSERT_TRUE(profile.SetSize(9));
  ProcessColorModelConversion(&lut, &profile, lcsProfileRGB, &lut.ColorModel);
  ProcessImageInProfile(lut, src.I, a.I, false);
  profile.ProcessImage(src.I, b.I, false);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(a.I.Data[i], b.I.Data[i]) << i;
  // The conversion must work on a copy; the caller's LUT keeps its colour space.
  EXPECT_EQ(lut.ColorSpace, lcsLinearRGB);
}

// The held image through the LUT, its rows shared among the workers: the
// plain operation's pixels for a LUT in profile RGB, at 8 and 16 bits and on
// one worker or several; a LUT held in another space gives the pixels of
// its profile-RGB copy and stays as it was; images of different shapes get
// the plain operation's refusal.
TEST(ProcessImageVBPPInProfile, PlainOperationOnEveryWorkerCountAndConvertedForOtherSpaces) {
  const vantorel::test::ScopedImageWorkers workers(0, 1);
  T3DLut lut;
  MakeTwisted(lut, 9);
  for (int32_t i = 0; i < lut.NodeCount; ++i) lut.B[i] = std::clamp(lut.B[i], 0.0f, 1.0f);
  T3DLut profile;
  ASSERT_TRUE(profile.SetSize(9));
  T3DLut linear;
  linear.CopyFrom(&lut);
  linear.ColorSpace = lcsLinearRGB;
  ProcessColorModelConversion(&linear, &profile, lcsProfileRGB, &linear.ColorModel);
  for (bool is16 : {false, true}) {
    TImageVBPP src;
    // 37 rows split evenly among neither 3 nor 8 workers. The 592 pixels keep the 16-bit ramps in
    // range, the largest being 591 * 97 = 57327, and alpha differs on each third pixel.
    src.Realloc(16, 37, is16);
    for (int64_t i = 0; i < src.GetSize(); ++i) {
      if (is16)
        src.Image64.Data[i] = {uint16_t(i * 97), uint16_t(65535 - i * 31), uint16_t(i * 13), uint16_t(i % 3 ? 65535 : 0)};
      else
        src.Image32.Data[i] = uint32_t(i % 3 ? 0xFF : 0x40) << 24 | uint32_t(i * 4 % 256) << 16 |
                              uint32_t(255 - i % 256) << 8 | uint32_t(i * 2 % 256);
    }
    // The references are made once per bit depth, so each worker count is held to the same pixels.
    TImage32Holder plain(16, 37), converted(16, 37);
    lut.ProcessImageVBPP(src, plain.I, false, true);
    profile.ProcessImageVBPP(src, converted.I, false, true);
    for (int threads : {1, 3, 8}) {
      SCOPED_TRACE(testing::Message() << (is16 ? "16" : "8") << "-bit, " << threads << " workers");
      workers.Set(threads, 1);
      TImage32Holder out(16, 37);
      ProcessImageVBPPInProfile(lut, src, out.I, false, true);
      for (int64_t i = 0; i < out.I.Size; ++i) ASSERT_EQ(out.I.Data[i], plain.I.Data[i]) << i;
      ProcessImageVBPPInProfile(linear, src, out.I, false, true);
      for (int64_t i = 0; i < out.I.Size; ++i) ASSERT_EQ(out.I.Data[i], converted.I.Data[i]) << i;
      EXPECT_EQ(linear.ColorSpace, lcsLinearRGB);
    }
  }
  ScopedRecordingSink sink;
  TImageVBPP src;
  src.Realloc(4, 4, false);
  // One dimension matches and the other does not, so comparing a single side would not be enough
  // to refuse the pair.
  TImage32Holder other(4, 5);
  ProcessImageVBPPInProfile(lut, src, other.I, false, true);
  // This must stop the test on an empty list, since back() on it would be undefined.
  ASSERT_FALSE(sink->Texts().empty());
  EXPECT_NE(sink->Texts().back().find("different image sizes"), std::string::npos) << sink->Texts().back();
}

}  // namespace
