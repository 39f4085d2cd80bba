#include "lut/LUTConversions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "LutTestSupport.h"
#include "base/ImageHolder.h"
#include "base/ImageRowWorkers.h"
#include "base/Images.h"
#include "colour/LcmsHandles.h"
#include "colour/LibColorSpaces.h"
#include "lut/LUTColorOperations.h"
#include "lut/LUTInProfile.h"
#include "colour/LibColorModels.h"
#include "support/LutNodeCompare.h"

using luttest::MakeIdentity;
using luttest::MakeTwisted;
using luttest::ScopedReportCapture;

using vantorel::test::MaxNodeDiff;

namespace {

TEST(LUTModelConversions, RoundTripsAndScale) {
  T3DLut src, there, back;
  MakeIdentity(src, 17);
  ASSERT_TRUE(there.SetSize(17));
  ASSERT_TRUE(back.SetSize(17));
  ConvertLUT_RGBtoSXY(src, there);
  float a, b, c;
  RGBToSXYe(a, b, c, src.R[100], src.G[100], src.B[100]);
  EXPECT_FLOAT_EQ(there.R[100], a * 0.01f);
  EXPECT_FLOAT_EQ(there.B[100], c * 0.01f);
  ConvertLUT_SXYtoRGB(there, back);
  EXPECT_LT(MaxNodeDiff(back, src), 1e-3);
  ConvertLUT_RGBtoPolarABL(src, there);
  ConvertLUT_PolarABLtoRGB(there, back);
  EXPECT_LT(MaxNodeDiff(back, src), 1e-3);

  ScopedReportCapture capture;
  T3DLut small;
  ASSERT_TRUE(small.SetSize(5));
  ConvertLUT_RGBtoSXY(src, small);
  ConvertLUT_PolarABLtoRGB(src, small);
  ASSERT_EQ(capture.Texts().size(), 2u);
  EXPECT_EQ(capture.Texts()[0], "Error in ConvertLUT_RGBtoSXY: Sizes differ");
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
  EXPECT_EQ(lut.Name, "");
  for (int32_t i = 0; i < lut.NodeCount; ++i) {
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
  const int32_t grey = 4 + 9 * (4 + 9 * 4);
  EXPECT_NEAR(id.R[grey], ref.R[grey], 2e-3);
  EXPECT_NEAR(id.B[grey], ref.B[grey], 2e-3);
  // Without a profile nothing is converted; the LUT is only clamped.
  MakeTwisted(lut, 9);
  before.CopyFrom(&lut);
  ConvertLUTProfile(lut, nullptr, adobe.get());
  for (int32_t i = 0; i < lut.NodeCount; ++i) ASSERT_EQ(lut.B[i], std::clamp(before.B[i], 0.0f, 1.0f));
}

// Runs of nodes go through the transforms on the image workers: the same
// bits on one worker and on several.
TEST(ConvertLUTProfile, WorkerThreadsGiveTheSameNodesAsOneThread) {
  struct ThreadsGuard {
    ~ThreadsGuard() { vantorel::detail::SetImageFilterThreads(0); }
  } restore;
  TProfileHolder srgb(cmsCreate_sRGBProfile()), adobe(CreateAdobeRGBProfile());
  ASSERT_TRUE(srgb.get() && adobe.get());
  T3DLut one;
  MakeTwisted(one, 17);
  vantorel::detail::SetImageFilterThreads(1);
  ConvertLUTProfile(one, srgb.get(), adobe.get());
  for (int threads : {3, 8}) {
    T3DLut many;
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
  for (int i = 0; i < 64; ++i)
    src.I.Data[i] = 0xFF000000u | uint32_t(i * 4) << 16 | uint32_t(255 - i * 3) << 8 | uint32_t(i * 2);
  T3DLut lut;
  MakeTwisted(lut, 9);
  for (int32_t i = 0; i < lut.NodeCount; ++i) lut.B[i] = std::clamp(lut.B[i], 0.0f, 1.0f);
  ProcessImageInProfile(lut, src.I, a.I, false);
  lut.ProcessImage(src.I, b.I, false);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(a.I.Data[i], b.I.Data[i]) << i;

  lut.ColorSpace = lcsLinearRGB;
  T3DLut profile;
  ASSERT_TRUE(profile.SetSize(9));
  ProcessColorModelConversion(&lut, &profile, lcsProfileRGB, &lut.ColorModel);
  ProcessImageInProfile(lut, src.I, a.I, false);
  profile.ProcessImage(src.I, b.I, false);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(a.I.Data[i], b.I.Data[i]) << i;
  EXPECT_EQ(lut.ColorSpace, lcsLinearRGB);
}

}  // namespace
