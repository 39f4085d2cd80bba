/*
 * Checks the RGB profiles that the library builds with Little CMS, and the helpers that measure a
 * profile or send a packed colour through a transform. One table drives the text and serialisation
 * test, so a new builder is covered by adding a row with its exact description. The other tests
 * compare tone curves, primaries, white and adaptation with expected numbers. Handles from the
 * builders go straight into holders, which own them until the scope ends.
 */
#include "colour/LibColorSpaces.h"

#include <gtest/gtest.h>

#include <memory>

#include "colour/LcmsHandles.h"

namespace {

struct BuiltSpace {
  cmsHPROFILE (*Build)();
  const char* Description;
};

const BuiltSpace kSpaces[] = {
    {&CreateAdobeRGBProfile, "AdobeRGB (1998)"},
    {&CreateProPhotoProfile, "ProPhoto RGB"},
    {&CreateProPhotoLinearProfile, "ProPhoto RGB Linear"},
    {&CreateMelissaRGBProfile, "Melissa RGB"},
    {&CreateSRGBLinearProfile, "SRGB Linear"},
    {&CreateRec709Profile, "Rec 709 (HDTV)"},
    {&CreateRec601Profile, "Rec 601-5"},
    {&CreateDCIP3Profile, "DCI-P3"},
    {&CreateDisplayP3Profile, "Display P3"},
    {&CreateACESLinearProfile, "ACES Linear"},
    {&CreateACESccProfile, "ACEScc AP1"},
    {&CreateACEScctProfile, "ACEScct AP1"},
};

TEST(LibColorSpacesTest, EveryBuiltProfileCarriesItsTextsAndSurvivesSerialisation) {
  for (const auto& space : kSpaces) {
    TProfileHolder p(space.Build());
    ASSERT_NE(p, nullptr) << space.Description;
    EXPECT_EQ(GetProfileDescription(p.get()), space.Description);
    // The text has 24 characters, so 64 bytes leave room for it and the terminator; a cut-off text
    // would fail the comparison.
    char cprt[64] = {};
    cmsGetProfileInfoASCII(p.get(), cmsInfoCopyright, "en", "US", cprt, sizeof cprt);
    EXPECT_STREQ(cprt, "No copyright, use freely") << space.Description;
    // Embedded in files, so the bytes must open again as the same space.
    cmsUInt32Number size = 0;
    // With a null buffer the call only reports the size; the second call writes that many bytes.
    ASSERT_TRUE(cmsSaveProfileToMem(p.get(), nullptr, &size));
    std::vector<char> bytes(size);
    ASSERT_TRUE(cmsSaveProfileToMem(p.get(), bytes.data(), &size));
    TProfileHolder again(cmsOpenProfileFromMem(bytes.data(), size));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetProfileDescription(again.get()), space.Description);
    EXPECT_EQ(cmsGetColorSpace(again.get()), cmsSigRgbData);
  }
}

TEST(LibColorSpacesTest, AcesTablesStartAndSaturateWhereTheCurvesSay) {
  TToneCurveHolder cc(BuildACESccToneCurve());
  TToneCurveHolder cct(BuildACEScctToneCurve());
  ASSERT_TRUE(cc && cct);
  // Code 0 decodes to 2^-9.72 = 0.001186, so this curve does not start at 0.
  EXPECT_NEAR(cmsEvalToneCurveFloat(cc.get(), 0.0f), 0.001186f, 2e-6);
  // In ACEScc linear 1.0 has the code 9.72 / 17.52 = 0.5548. That lies between 141/255 = 0.5529
  // and 142/255 = 0.5569, so the table first saturates at entry 142.
  EXPECT_LT(cmsEvalToneCurveFloat(cc.get(), 141.0f / 255), 1.0f);
  EXPECT_FLOAT_EQ(cmsEvalToneCurveFloat(cc.get(), 142.0f / 255), 1.0f);
  EXPECT_FLOAT_EQ(cmsEvalToneCurveFloat(cc.get(), 1.0f), 1.0f);
  // ACEScct is a straight line near black and goes below 0 there, so the curve must keep negative
  // values.
  EXPECT_NEAR(cmsEvalToneCurveFloat(cct.get(), 0.0f), -0.006917f, 2e-6);
}

TEST(LibColorSpacesTest, MeasuredPrimariesAndWhiteOfAD50Space) {
  TProfileHolder p(CreateProPhotoProfile());
  cmsCIExyYTRIPLE prim{};
  // The white of this space is D50, like that of the profile connection space, so the primaries
  // are measured without an adaptation shift.
  ASSERT_TRUE(GetProfilePrimaries(p.get(), prim, INTENT_RELATIVE_COLORIMETRIC));
  EXPECT_NEAR(prim.Red.x, 0.7347, 2e-3);
  EXPECT_NEAR(prim.Red.y, 0.2653, 2e-3);
  EXPECT_NEAR(prim.Green.x, 0.1596, 2e-3);
  EXPECT_NEAR(prim.Green.y, 0.8404, 2e-3);
  EXPECT_NEAR(prim.Blue.x, 0.0366, 2e-3);
  cmsCIExyY white{};
  ASSERT_TRUE(GetProfileWhitePoint(p.get(), white, INTENT_RELATIVE_COLORIMETRIC));
  EXPECT_NEAR(white.x, 0.3457, 1e-3);
  EXPECT_NEAR(white.y, 0.3585, 1e-3);
  EXPECT_NEAR(white.Y, 1.0, 1e-3);
}

TEST(LibColorSpacesTest, DisplayP3IsAD65Space) {
  // Version 4 profiles keep their white as the adaptation to D50: the same
  // adaptation as the D65 Rec 709 space means the same white.
  TProfileHolder p3(CreateDisplayP3Profile());
  TProfileHolder rec709(CreateRec709Profile());
  // The tag data belongs to the profile, so both holders must outlive these pointers.
  const auto* a = static_cast<const cmsFloat64Number*>(cmsReadTag(p3.get(), cmsSigChromaticAdaptationTag));
  const auto* b = static_cast<const cmsFloat64Number*>(cmsReadTag(rec709.get(), cmsSigChromaticAdaptationTag));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(a[k], b[k], 1e-6) << k;
}

TEST(LibColorSpacesTest, ProcessTColor) {
  // Without a transform the value comes back whole, top byte included; with one, as below, the top
  // byte is cleared.
  EXPECT_EQ(cmsProcessTColor(0xAB123456u, nullptr), 0xAB123456u);
  TProfileHolder srgb(cmsCreate_sRGBProfile());
  TTransformHolder identity(
      cmsCreateTransform(srgb.get(), TYPE_BGR_8, srgb.get(), TYPE_BGR_8, INTENT_RELATIVE_COLORIMETRIC, 0));
  ASSERT_NE(identity, nullptr);
  EXPECT_EQ(cmsProcessTColor(0xAB123456u, identity.get()), 0x00123456u);
  // A transform that swaps nothing but changes colour: to linear sRGB, mid
  // grey gets darker in every channel, red stays the strongest.
  TProfileHolder lin(CreateSRGBLinearProfile());
  TTransformHolder toLinear(
      cmsCreateTransform(srgb.get(), TYPE_BGR_8, lin.get(), TYPE_BGR_8, INTENT_RELATIVE_COLORIMETRIC, 0));
  const uint32_t out = cmsProcessTColor(0x00204080u, toLinear.get());  // R=0x80, G=0x40, B=0x20
  // Had the transform failed to build, the null handle would return 0x80 unchanged and this check
  // would fail.
  EXPECT_LT(out & 0xFF, 0x80u);
  EXPECT_GT(out & 0xFF, (out >> 8) & 0xFF);
}

}  // namespace
