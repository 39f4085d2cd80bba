// The roads of a work image through the started window that the other file
// tests leave open: an OpenEXR source encoded as the preferences choose,
// with the profile the raw colour choice names and its transparency kept,
// and a raw file's LOG maximum and white balance.

#include <gtest/gtest.h>

#include <FreeImage.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "app/MainFormTestSupport.h"
#include "app/commands/FileCommands.h"
#include "app/pages/TransformPage.h"
#include "app/commands/MainFormPages.h"
#include "controls/Knob.h"
#include "io/Images_FreeImage.h"
#include "io/TestDng.h"
#include "pipeline/UndoRedoList.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_LogDecoder.h"
#include "support/ImageIdentify.h"

using namespace vantorel::test;
namespace fs = std::filesystem;

namespace {

// A flat OpenEXR picture of linear Value in all three channels, half
// transparent.
void WriteFlatExr(const fs::path& file, float value) {
  FIBITMAP* b = FreeImage_AllocateT(FIT_RGBAF, 16, 12);
  ASSERT_NE(b, nullptr);
  for (unsigned y = 0; y < 12; ++y) {
    auto* p = reinterpret_cast<FIRGBAF*>(FreeImage_GetScanLine(b, y));
    for (unsigned x = 0; x < 16; ++x) p[x] = {value, value, value, 0.5f};
  }
  const bool saved = FreeImage_Save(FIF_EXR, b, file.c_str(), 0);
  FreeImage_Unload(b);
  ASSERT_TRUE(saved);
}

// The two transfer curves written out here, not taken from the program.
double SRGBCurve(double linear) {
  return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}
double LogCCurve(double linear) {
  const double a = 5.367655 * linear + 0.092809;
  return a <= 0.1496582 ? a : 0.2471896 * std::log10(5.555556 * linear + 0.052272) + 0.385537;
}

constexpr float ExrValue = 0.25f;

struct TExrCase {
  const char* Name;
  bool OpenInSRGB;        // "Open EXR in sRGB profile"
  int RawColourItem;      // the raw colour choice, which also names an OpenEXR file's profile
  bool StandsInAsLogC;    // a "_LogC.tif" is written and becomes the work file
  const char* Profile;    // how the image profile's name begins after the load
  double ExpectedLevel;   // the pixel level, 0..1
};

class ExrLoadTable : public MainFormTest, public ::testing::WithParamInterface<TExrCase> {};

TEST_P(ExrLoadTable, EncodesAsThePreferencesChooseAndNamesTheProfile) {
  const TExrCase& c = GetParam();
  const fs::path exr = dir / "flat.exr";
  WriteFlatExr(exr, ExrValue);
  const fs::path logc = dir / "flat_LogC.tif";
  auto form = StartedForm();
  VantorelPreferences().SetChecked("OpenEXRinSRGBCheckBox", c.OpenInSRGB);
  VantorelPreferences().SetItemIndex("LibRawColorRadioGroup", c.RawColourItem);
  const int32_t steps = form->Doc.ActiveUndoList->Count();

  ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(exr.string(), false, true, true));

  EXPECT_EQ(fs::exists(logc), c.StandsInAsLogC);
  EXPECT_EQ(Parts(*form).WorkFileName(), c.StandsInAsLogC ? logc.string() : exr.string());
  EXPECT_EQ(Parts(*form).SourceFileName(), c.StandsInAsLogC ? exr.string() : std::string());
  // The profile is named by its own description, which may carry a version.
  EXPECT_EQ(form->Doc.SourceProfile.HasData(), c.StandsInAsLogC);
  EXPECT_EQ(form->Doc.SourceProfileName.rfind(c.Profile, 0), 0u) << form->Doc.SourceProfileName;
  EXPECT_EQ(form->Doc.Preset->LogDecoder->InputLog->Value, c.StandsInAsLogC ? 1 : 0);
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps + (c.StandsInAsLogC ? 1 : 0));
  if (c.StandsInAsLogC) {
    EXPECT_EQ(form->Doc.ActiveUndoList->Caption(steps), "Set settings from RAW file");
  }
  // An OpenEXR file has no clip colour: the LOG maximum stays open.
  EXPECT_EQ(Parts(*form).FileOpening()->LogMaximumColor, (std::array<uint16_t, 3>{65535, 65535, 65535}));
  const TImage64& image = form->Doc.SourceImage.Image64;
  ASSERT_EQ(image.Width, 16);
  ASSERT_EQ(image.Height, 12);
  const TRGBAPixel64& p = image.Data[5 * 16 + 7];
  EXPECT_NEAR(p.G / 65535.0, c.ExpectedLevel, 2e-3);
  EXPECT_EQ(p.R, p.G);
  EXPECT_EQ(p.B, p.G);
  // The picture's transparency stays with it, also in the LogC stand-in
  // that opens in its place later.
  EXPECT_EQ(p.A, 32768);
  if (c.StandsInAsLogC) {
    const TIdentifiedPixels standIn = IdentifyPixels(logc);
    EXPECT_TRUE(standIn.HasAlpha) << standIn.Output;
    EXPECT_EQ(standIn.A.Least, 32768) << standIn.Output;
    EXPECT_EQ(standIn.A.Most, 32768) << standIn.Output;
  }
  CloseAndWait(*form);
}

// Without sRGB the library's float scale of 1/16 applies before the LogC
// encoding, which reads the level as 8 times its 16-bit fraction.
const double LogCLevel = LogCCurve(8.0 * ExrValue / 16.0);

INSTANTIATE_TEST_SUITE_P(
    Cases, ExrLoadTable,
    ::testing::Values(TExrCase{"SRGBCurveKeepsTheFile", true, 3, false, "sRGB", SRGBCurve(ExrValue)},
                      TExrCase{"LogCWithTheSRGBChoice", false, 3, true, "sRGB built-in", LogCLevel},
                      TExrCase{"LogCWithTheAdobeChoice", false, 4, true, "AdobeRGB (1998)", LogCLevel},
                      TExrCase{"LogCWithAnyOtherChoiceIsProPhoto", false, 0, true, "ProPhoto RGB", LogCLevel}),
    [](const auto& info) { return std::string(info.param.Name); });

using RawLoadTest = MainFormTest;

TEST_F(RawLoadTest, TheLogMaximumIsInBytesAndTheWhiteBalanceFollowsThePreference) {
  const fs::path raw = dir / "shot.dng";
  WriteTestDng(raw);
  const fs::path png = dir / "plain.png";
  {
    TImage64Holder image(8, 6);
    for (int64_t i = 0; i < image->Size; ++i) image->Data[i] = {20000, 30000, 40000, 65535};
    ASSERT_TRUE(SaveImage64ToFile(image.I, png, TICCProfileBlob{}));
  }
  for (const bool balance : {false, true}) {
    SCOPED_TRACE(balance ? "white balance from the raw file" : "white balance left alone");
    fs::remove(dir / "shot_LogC.tif");
    auto form = StartedForm();
    VantorelPreferences().SetChecked("LoadWhiteBalanceFromRawCheckBox", balance);
    VantorelPreferences().SetChecked("WarnAboutLogLoadingCheckBox", false);
    TKnob* exposure = Parts(*form).Navigation()->Transform->TransformExposureKnob;
    ASSERT_NE(exposure, nullptr);
    ASSERT_FLOAT_EQ(exposure->ValueS(), 0.5f);

    ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(raw.string(), false, true, true));
    for (const uint16_t v : Parts(*form).FileOpening()->LogMaximumColor) {
      EXPECT_GT(v, 0);
      EXPECT_LE(v, 255);
    }
    // Taking the camera's balance moves an untouched exposure to its raw
    // starting point; without it the exposure stays where it was.
    EXPECT_FLOAT_EQ(exposure->ValueS(), balance ? 0.395f : 0.5f);

    // The next photo that is not raw opens the LOG maximum again.
    ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(png.string(), false, true, true));
    EXPECT_EQ(Parts(*form).FileOpening()->LogMaximumColor, (std::array<uint16_t, 3>{65535, 65535, 65535}));
    CloseAndWait(*form);
  }
}

}  // namespace
