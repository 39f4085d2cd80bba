#include "app/commands/ImageToolCommands.h"
#include "app/view/DisplayColor.h"
#include "app/view/ImageViewFeed.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/LutViewStandIn.h"
#include "app/commands/CommandTable.h"
#include "app/pages/ChannelsPage.h"
#include "app/MonitorProfiles.h"
#include "app/ProgramPartsTestSupport.h"
#include "controls/ImageWithZoom.h"
#include "colour/LcmsHandles.h"
#include "controls/ColorReadouts.h"
#include "controls/LabelBox.h"
#include "controls/QelColorWatch.h"
#include "colour/LibColorSpaces.h"
#include "io/ImagesCMS.h"
#include "base/ImageHolder.h"
#include "io/Images_FreeImage.h"
#include "platform/TBitmap.h"
#include "controls/QelFileDialogs.h"

using namespace vantorel::test;

namespace {

// An RGB profile with sRGB's primaries and Curve in each channel.
TProfileHolder ProfileWithCurve(cmsToneCurve* curve, const std::string& description) {
  cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
  cmsCIExyY white = {0.3127, 0.3290, 1};
  cmsToneCurve* curves[3] = {curve, curve, curve};
  TProfileHolder p(cmsCreateRGBProfile(&white, &primaries, curves));
  cmsFreeToneCurve(curve);
  SetProfileDescription(p.get(), description);
  return p;
}

TProfileHolder GammaProfile(double gamma, const std::string& description) {
  return ProfileWithCurve(cmsBuildGamma(nullptr, gamma), description);
}

TProfileHolder SRGBCurveProfile(const std::string& description) {
  const double p[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  return ProfileWithCurve(cmsBuildParametricToneCurve(nullptr, 4, p), description);
}

std::filesystem::path SaveProfile(cmsHPROFILE profile, const std::filesystem::path& file) {
  EXPECT_TRUE(cmsSaveProfileToFile(profile, file.string().c_str()));
  return file;
}

class DisplayColorTest : public ProgramPartsTest {};

TEST_F(DisplayColorTest, TheWorkingCurveIsMeasuredThenReadFromTheName) {
  struct TCase {
    const char* What;
    TProfileHolder Profile;
    int Expected;
  } cases[] = {
      {"sRGB curve named ProPhoto", SRGBCurveProfile("ProPhoto lookalike"), 0},
      {"gamma 563/256", GammaProfile(563.0 / 256.0, "Some RGB"), 4},
      {"gamma 1.8", GammaProfile(1.8, "Another"), 5},
      {"linear", GammaProfile(1.0, "Plain"), 1},
      {"gamma 2.6", GammaProfile(2.6, "Cinema"), 15},
      {"off the table, Rec709 linear", GammaProfile(3.0, "Rec709 linear"), 1},
      {"off the table, ProPhoto", GammaProfile(3.0, "My ProPhoto"), 5},
      {"off the table, Adobe RGB", GammaProfile(3.0, "Adobe RGB compatible"), 4},
      {"off the table, nothing known", GammaProfile(3.0, "Mystery"), 0},
  };
  for (const TCase& c : cases) {
    const std::string name = GetProfileDescription(c.Profile.get());
    EXPECT_EQ(WorkingColorSpaceOf(c.Profile.get(), name), c.Expected) << c.What;
  }
  EXPECT_EQ(WorkingColorSpaceOf(nullptr, "REC.2020 PQ"), 3);
  EXPECT_EQ(WorkingColorSpaceOf(nullptr, "eciRGB v2"), 7);
}

TEST_F(DisplayColorTest, AnImageWithoutProfileReadsAsSRGBAndHasNothingToExport) {
  auto form = Start({});
  Parts(*form).ColourManagement()->LoadInputProfile();
  EXPECT_EQ(DisplayColor().ImageProfileName, "sRGB");
  EXPECT_FLOAT_EQ(DisplayColor().ImageGamma, 2.4f);
  EXPECT_EQ(form->GetWorkingColorSpace(), 0);
  EXPECT_EQ(Parts(*form).ColourManagement()->MenuImageExportimageprofileClick(dir / "out.icc"),
            "No image profile loaded, can't export.");
  EXPECT_FALSE(std::filesystem::exists(dir / "out.icc"));
  Close(*form);
}

TEST_F(DisplayColorTest, AssignKeepsThePixelsAndSetsTheCurve) {
  const auto work = WriteImage("w.tif", 32, 16);
  auto form = Start({work.string()});
  const TRGBAPixel64 before = form->Doc.SourceImage.Image64.Data[5 * 32 + 20];
  ASSERT_TRUE(Parts(*form).ColourManagement()->MenuEditConvertClick("sRGB Linear", true));
  const TRGBAPixel64 after = form->Doc.SourceImage.Image64.Data[5 * 32 + 20];
  EXPECT_EQ(before, after);
  EXPECT_EQ(form->GetWorkingColorSpace(), 1);
  EXPECT_FLOAT_EQ(DisplayColor().ImageGamma, 1.0f);
  EXPECT_NE(DisplayColor().ImageProfileName.find(" v."), std::string::npos);
  // Now there are bytes to export, and they are the profile's.
  const auto out = dir / "exported.icc";
  EXPECT_EQ(Parts(*form).ColourManagement()->MenuImageExportimageprofileClick(out), "Image profile is saved.");
  std::ifstream in(out, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, form->Doc.SourceProfile.Data);
  Close(*form);
}

TEST_F(DisplayColorTest, ConvertMatchesTificc) {
  if (std::system("command -v tificc >/dev/null 2>&1") != 0) GTEST_SKIP() << "tificc (liblcms2-utils) is absent";
  const auto work = WriteImage("convert.tif", 64, 64);
  TProfileHolder srgb(cmsCreate_sRGBProfile());
  TProfileHolder linear(CreateSRGBLinearProfile());
  const auto srgbFile = SaveProfile(srgb.get(), dir / "srgb.icc");
  const auto linearFile = SaveProfile(linear.get(), dir / "linear.icc");
  const auto reference = dir / "tificc.tif";
  const std::string command = "tificc -t1 -w16 -n '-i" + srgbFile.string() + "' '-o" + linearFile.string() + "' '" +
                              work.string() + "' '" + reference.string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);

  auto form = Start({work.string()});
  ASSERT_TRUE(Parts(*form).ColourManagement()->ApplyProfileFile(linearFile, false));
  TImage64 expected{};
  ASSERT_TRUE(LoadImage64FromFile(expected, reference, false, 1.0f));
  ASSERT_EQ(expected.Width, form->Doc.SourceImage.GetWidth());
  int worst = 0;
  for (int64_t i = 0; i < expected.Size; ++i) {
    const TRGBAPixel64& a = expected.Data[i];
    const TRGBAPixel64& b = form->Doc.SourceImage.Image64.Data[i];
    worst = std::max({worst, std::abs(a.R - b.R), std::abs(a.G - b.G), std::abs(a.B - b.B)});
  }
  EXPECT_LE(worst, 1);
  EXPECT_EQ(form->GetWorkingColorSpace(), 1);
  // The buffer the renderer reads is the view's picture of the converted
  // pixels: its centre is the image's centre.
  const TImage64& part = Parts(*form).ViewFeed()->ImageView()->VisiblePart;
  ASSERT_EQ(form->Doc.ProcessingImage().Image64.Width, part.Width);
  const int64_t centre = int64_t(part.Height / 2) * part.Width + part.Width / 2;
  EXPECT_EQ(form->Doc.ProcessingImage().Image64.Data[centre], part.Data[centre]);
  const TRGBAPixel64& source = form->Doc.SourceImage.Image64.Data[32 * 64 + 32];
  EXPECT_NEAR(part.Data[centre].R, source.R, 2048);
  EXPECT_NEAR(part.Data[centre].G, source.G, 2048);
  TImage64::Dispose(expected);
  Close(*form);
}

TEST_F(DisplayColorTest, AFailedConversionChangesNothing) {
  const auto work = WriteImage("w.tif", 16, 16);
  const auto ref = WriteImage("r.tif", 8, 8);
  auto form = Start({work.string(), ref.string()});
  const TICCProfileBlob profileBefore = form->Doc.SourceProfile;
  const TRGBAPixel64 pixelBefore = form->Doc.SourceImage.Image64.Data[40];
  const TRGBAPixel64 refBefore = Parts(*form).ReferenceImage().I.Data[10];
  TICCProfileBlob garbage;
  garbage.Data.assign(300, 7);
  EXPECT_FALSE(Parts(*form).ColourManagement()->SetImageColorProfile(garbage, false));
  EXPECT_EQ(form->Doc.SourceProfile.Data, profileBefore.Data);
  EXPECT_EQ(form->Doc.SourceImage.Image64.Data[40], pixelBefore);
  EXPECT_EQ(Parts(*form).ReferenceImage().I.Data[10], refBefore);
  EXPECT_FALSE(Parts(*form).ColourManagement()->ApplyProfileFile(dir / "absent.icc", false));
  EXPECT_EQ(Shown("File not found: " + (dir / "absent.icc").string()).size(), 1u);
  Close(*form);
}

TEST_F(DisplayColorTest, MonitorProfileModes) {
  TProfileHolder adobe(CreateAdobeRGBProfile());
  const auto monitorFile = SaveProfile(adobe.get(), dir / "monitor.icc");
  std::string systemAnswer = monitorFile.string();
  SetMonitorProfileSource([&](QWidget*) { return systemAnswer; });
  auto form = Start({});
  const std::string named = "AdobeRGB (1998) (" + monitorFile.string() + ")";
  EXPECT_EQ(DisplayColor().MonitorProfileName, named);
  EXPECT_EQ(DisplayColor().DetectedMonitorProfileFile, monitorFile.string());
  EXPECT_EQ(MonitorProfileCaption(), "Current profile loaded: " + named);
  EXPECT_EQ(ColorManagementCaptionSuffix(), "");
  ASSERT_NE(DisplayTransformsNow(), nullptr);
  EXPECT_NE(DisplayTransformsNow()->Display16, nullptr);

  // No profile from the system: sRGB named "<none>", without a message.
  systemAnswer.clear();
  Parts(*form).ColourManagement()->ManageColorProfile(false, false);
  EXPECT_EQ(DisplayColor().MonitorProfileName, "<none>");
  EXPECT_NE(DisplayColor().MonitorProfile, nullptr);
  EXPECT_TRUE(sink->Texts().empty());

  Parts(*form).ColourManagement()->Discardmonitorcolorprofile1Click();
  EXPECT_EQ(MainSettings().ICCMode, 2);
  EXPECT_EQ(DisplayColor().MonitorProfileName, "<none>");

  Parts(*form).ColourManagement()->mnuDisableCMSClick();
  EXPECT_EQ(DisplayColor().MonitorProfileName, "<CMS DISABLED>");
  EXPECT_EQ(DisplayColor().MonitorProfile, nullptr);
  EXPECT_EQ(LabTransformsNow(), nullptr);
  EXPECT_EQ(DisplayTransformsNow()->Proof16, nullptr);
  EXPECT_EQ(ColorManagementCaptionSuffix(), " !CMS DISABLED!");

  // A cancelled custom choice keeps the mode and loads nothing.
  Parts(*form).ColourManagement()->LoadColorProfile1Click("");
  EXPECT_EQ(MainSettings().ICCMode, 1);
  EXPECT_EQ(DisplayColor().MonitorProfileName, "<CMS DISABLED>");
  Parts(*form).ColourManagement()->LoadColorProfile1Click(monitorFile.string());
  EXPECT_EQ(DisplayColor().MonitorProfileName, named);

  Parts(*form).ColourManagement()->LoadColorProfile((dir / "missing.icc").string());
  EXPECT_EQ(Shown("Failed to load color profile: " + (dir / "missing.icc").string() + ". Using sRGB").size(), 1u);
  EXPECT_EQ(DisplayColor().MonitorProfileName, "<none>");
  // The choices were saved.
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", false));
  EXPECT_EQ(reg.ReadInteger("ICCMode"), 1);
  EXPECT_EQ(reg.ReadString("CustomICC"), monitorFile.string());
  Close(*form);
}

TEST_F(DisplayColorTest, NoCmsLeavesTheMonitorCommandsWithoutEffect) {
  auto form = Start({"/NOCMS"});
  const std::string name = DisplayColor().MonitorProfileName;
  Parts(*form).ColourManagement()->mnuDisableCMSClick();
  EXPECT_EQ(MainSettings().ICCMode, 3);
  EXPECT_EQ(DisplayColor().MonitorProfileName, name);
  Close(*form);
}

TEST_F(DisplayColorTest, TheFirstSoftProofingClickLeavesProofingOn) {
  TProfileHolder adobe(CreateAdobeRGBProfile());
  const auto proof = SaveProfile(adobe.get(), dir / "proof paper.icc");
  MainSettings().ProofingProfileFileName = proof.string();
  auto form = Start({});
  MainSettings().ProofingProfileFileName = proof.string();
  ASSERT_EQ(DisplayColor().ProofingProfile, nullptr);
  Parts(*form).ColourManagement()->Softproofing1Click();
  EXPECT_NE(DisplayColor().ProofingProfile, nullptr);
  EXPECT_TRUE(DisplayColor().SoftProofing);
  EXPECT_EQ(MainSettings().LoadProofingCaption, "Load proofing profile: proof paper.icc");
  Parts(*form).ColourManagement()->Softproofing1Click();
  EXPECT_FALSE(DisplayColor().SoftProofing);
  Parts(*form).ColourManagement()->Gamutwarning1Click();
  EXPECT_TRUE(DisplayColor().GamutWarning);

  EXPECT_FALSE(Parts(*form).ColourManagement()->LoadProofingProfile((dir / "none.icc").string()));
  EXPECT_EQ(MainSettings().ProofingProfileFileName, "<none>");
  EXPECT_FALSE(MainSettings().ProofingItemsEnabled);
  Close(*form);
}

// An image of one colour (16-bit sRGB) and where its painted frame and the
// renderer's result stand after the last pass.
struct TPaintedPixel {
  uint8_t B = 0, G = 0, R = 0;
  uint32_t Result = 0;  // 0xAARRGGBB
};

std::filesystem::path FlatImage(const std::filesystem::path& file, uint16_t r, uint16_t g, uint16_t b) {
  TImage64Holder image(32, 24);
  for (int64_t i = 0; i < image->Size; ++i) image->Data[i] = {r, g, b, 65535};
  TICCProfileBlob profile;
  TProfileHolder srgb(cmsCreate_sRGBProfile());
  SaveProfileToBlob(srgb.get(), profile);
  EXPECT_TRUE(SaveImage64ToFile(image.I, file, profile));
  return file;
}

TPaintedPixel Painted(TVantorelMainForm& form) {
  SettleThreads(form);
  TPaintedPixel p;
  const TBitmap frame = Parts(form).ViewFeed()->ImageView()->MainFrameCopy();
  const TImage32& result = form.Doc.ResultImage();
  EXPECT_EQ(frame.Width(), result.Width);
  EXPECT_EQ(frame.Height(), result.Height);
  if (frame.Width() != result.Width || frame.Height() != result.Height || !result.Data) return p;
  const int y = frame.Height() / 2, x = frame.Width() / 2;
  const uint8_t* at = frame.ScanLine(y) + 3 * x;
  p.B = at[0], p.G = at[1], p.R = at[2];
  p.Result = result.Data[int64_t(y) * result.Width + x];
  return p;
}

// The result pixel through a transform from the image (BGRA 8) to the screen (BGR 8).
std::array<uint8_t, 3> Through(cmsHTRANSFORM t, uint32_t result) {
  std::array<uint8_t, 3> out{};
  cmsDoTransform(t, &result, out.data(), 1);
  return out;
}

// The renderer's frames reach the screen through the monitor profile, and
// through the proofing profile while soft proofing or the gamut warning is on.
TEST_F(DisplayColorTest, ThePaintedViewGoesThroughTheMonitorAndProofing) {
  TProfileHolder adobe(CreateAdobeRGBProfile());
  const auto monitorFile = SaveProfile(adobe.get(), dir / "monitor.icc");
  SetMonitorProfileSource([&](QWidget*) { return monitorFile.string(); });
  // A small-gamut press, with its primaries near white.
  cmsCIExyYTRIPLE narrowPrimaries = {{0.40, 0.34, 1}, {0.30, 0.42, 1}, {0.27, 0.29, 1}};
  cmsCIExyY white = {0.3127, 0.3290, 1};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  TProfileHolder narrow(cmsCreateRGBProfile(&white, &narrowPrimaries, curves));
  cmsFreeToneCurve(gamma);
  const auto proofFile = SaveProfile(narrow.get(), dir / "press.icc");

  auto form = Start({FlatImage(dir / "green.tif", 0x2000, 0xE000, 0x3000).string()});
  TProfileHolder srgb(cmsCreate_sRGBProfile());
  const TPaintedPixel plain = Painted(*form);
  TTransformHolder toMonitor(cmsCreateTransform(srgb.get(), TYPE_BGRA_8, adobe.get(), TYPE_BGR_8, 0, 0));
  const std::array<uint8_t, 3> expected = Through(toMonitor.get(), plain.Result);
  EXPECT_EQ((std::array<uint8_t, 3>{plain.B, plain.G, plain.R}), expected);
  // The monitor profile moved the colour: the frame is not the result's bytes.
  EXPECT_NE(plain.G, uint8_t(plain.Result >> 8));

  ASSERT_TRUE(Parts(*form).ColourManagement()->LoadProofingProfile(proofFile.string()));
  const TPaintedPixel proofed = Painted(*form);
  TTransformHolder proof(cmsCreateProofingTransform(srgb.get(), TYPE_BGRA_8, adobe.get(), TYPE_BGR_8, narrow.get(), 0,
                                                    0, cmsFLAGS_SOFTPROOFING));
  EXPECT_EQ((std::array<uint8_t, 3>{proofed.B, proofed.G, proofed.R}), Through(proof.get(), proofed.Result));
  EXPECT_NE((std::array<uint8_t, 3>{proofed.B, proofed.G, proofed.R}), expected);

  // The green lies outside the press: the warning paints it mid grey.
  Parts(*form).ColourManagement()->Gamutwarning1Click();
  const TPaintedPixel warned = Painted(*form);
  for (uint8_t c : {warned.B, warned.G, warned.R}) EXPECT_NEAR(c, 0x7F, 1);
  Close(*form);
}

// Without a monitor transform the frame holds the result's own colour, in
// the bitmap's byte order (blue, green, red).
TEST_F(DisplayColorTest, AnUnmanagedDisplayPaintsTheResultAsItIs) {
  struct TCase {
    const char* What;
    bool NoCms;
  } cases[] = {{"/NOCMS", true}, {"Disable CMS", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    ResetCommandLineState();
    ResetDisplayColor();
    ResetMainSettings();
    std::vector<std::string> args{FlatImage(dir / "flat.tif", 0x2000, 0xE000, 0x9000).string()};
    if (c.NoCms) args.push_back("/NOCMS");
    auto form = Start(args);
    if (!c.NoCms) Parts(*form).ColourManagement()->mnuDisableCMSClick();
    const TPaintedPixel p = Painted(*form);
    EXPECT_EQ(p.R, uint8_t(p.Result >> 16));
    EXPECT_EQ(p.G, uint8_t(p.Result >> 8));
    EXPECT_EQ(p.B, uint8_t(p.Result));
    EXPECT_NEAR(p.G, 0xE0, 2);
    EXPECT_NE(form->windowTitle().toStdString().find(" !CMS DISABLED!"), std::string::npos);
    Close(*form);
  }
}

// The picker's plates show its colours through the monitor profile and its
// Lab numbers come from the image profile; a new monitor profile reaches the
// plates without the pointer moving.
TEST_F(DisplayColorTest, ThePickerReadoutUsesTheImageAndMonitorProfiles) {
  TProfileHolder adobe(CreateAdobeRGBProfile());
  const auto monitorFile = SaveProfile(adobe.get(), dir / "monitor.icc");
  std::string systemAnswer = monitorFile.string();
  SetMonitorProfileSource([&](QWidget*) { return systemAnswer; });
  auto form = Start({FlatImage(dir / "flat.tif", 0x2000, 0xE000, 0x3000).string()});
  TQelColorWatch* picker = Parts(*form).ToolControls().PickerColorWatch;
  ASSERT_NE(picker, nullptr);
  Parts(*form).ToolState().PickerMode = 6;
  Parts(*form).EditorState().PickerSourceColor = 0xFF20E030u;
  if (Parts(*form).OnImageTools()) Parts(*form).OnImageTools()->UpdatePickerReadout();
  const uint32_t shown = picker->Color1();
  TProfileHolder srgb(cmsCreate_sRGBProfile());
  TTransformHolder toAdobe(cmsCreateTransform(srgb.get(), TYPE_BGR_8, adobe.get(), TYPE_BGR_8, 0, 0));
  EXPECT_EQ(picker->Plate1()->FillColor(), cmsProcessTColor(shown, toAdobe.get()));
  EXPECT_NE(picker->Plate1()->FillColor(), shown) << "the monitor profile moves this green";
  ASSERT_NE(LabTransformsNow(), nullptr);
  const std::string lab = TColorToTextFull(shown, 6, LabTransformsNow()->ImageToLab8.get(), 2.4f);
  EXPECT_NE(lab, TColorToTextFull(shown, 6, nullptr, 2.4f)) << "without a transform the numbers differ";
  EXPECT_NE(picker->ValuesBox()->Caption().find(lab), std::string::npos) << picker->ValuesBox()->Caption();

  // "Discard monitor color profile": the plates show the colour as it is.
  Parts(*form).ColourManagement()->Discardmonitorcolorprofile1Click();
  EXPECT_EQ(picker->Plate1()->FillColor(), shown);
  Close(*form);
}

// ---- the monitor profile the desktop gives ----

// The result's colour at the middle of the frame as the screen gets it
// through the display transform to Monitor (the image being sRGB).
std::array<uint8_t, 3> ThroughMonitor(cmsHPROFILE monitor, uint32_t result) {
  TProfileHolder srgb(cmsCreate_sRGBProfile());
  TTransformHolder t(cmsCreateTransform(srgb.get(), TYPE_BGRA_8, monitor, TYPE_BGR_8, 0, 0));
  return Through(t.get(), result);
}

std::string CurrentProfileItem(TVantorelMainForm& form) {
  QAction* item = MenuItem(form, "File", "Current profile loaded:");
  return item ? PlainCaption(item->text()) : std::string("(no item)");
}

// Runs the program's events until Done holds (a few seconds at most).
bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 500 && !done(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// The desktop publishes the monitor's profile (the bytes of the root
// window's _ICC_PROFILE, or a file colord names): the File menu names the
// profile in use by its description (and its file where it has one), from
// the start; "Automatic monitor color profile" takes the desktop's profile
// as it is now, and so does the end of a move of the window.
TEST_F(DisplayColorTest, TheMenuNamesTheMonitorProfileTheDesktopGives) {
  TProfileHolder studioA = MonitorProfile("Studio Monitor A", 0.21, 0.71);
  TProfileHolder studioB = MonitorProfile("Studio Monitor B", 0.265, 0.69);
  TMonitorProfileData published;
  published.Bytes = ProfileBytes(studioA.get());
  SetMonitorProfileSource([&](QWidget*) { return published; });
  auto form = Start({FlatImage(dir / "green.tif", 0x2000, 0xE000, 0x3000).string()});
  EXPECT_EQ(CurrentProfileItem(*form), "Current profile loaded: Studio Monitor A");
  TPaintedPixel p = Painted(*form);
  EXPECT_EQ((std::array<uint8_t, 3>{p.B, p.G, p.R}), ThroughMonitor(studioA.get(), p.Result));
  EXPECT_EQ(form->windowTitle().toStdString().find("!CMS DISABLED!"), std::string::npos);

  // The desktop changes the profile; Automatic takes the new one.
  published.Bytes = ProfileBytes(studioB.get());
  QAction* automatic = MenuItem(*form, "File", "Automatic monitor color profile");
  ASSERT_NE(automatic, nullptr);
  ASSERT_TRUE(ClickMenuItem(*form, automatic));
  EXPECT_EQ(CurrentProfileItem(*form), "Current profile loaded: Studio Monitor B");
  p = Painted(*form);
  EXPECT_EQ((std::array<uint8_t, 3>{p.B, p.G, p.R}), ThroughMonitor(studioB.get(), p.Result));
  EXPECT_TRUE(automatic->isChecked());

  // Changed again, and the window moved: the end of the move takes it.
  published.Bytes = ProfileBytes(studioA.get());
  form->move(form->pos() + QPoint(40, 30));
  EXPECT_TRUE(Eventually([&] { return CurrentProfileItem(*form) == "Current profile loaded: Studio Monitor A"; }))
      << CurrentProfileItem(*form);
  p = Painted(*form);
  EXPECT_EQ((std::array<uint8_t, 3>{p.B, p.G, p.R}), ThroughMonitor(studioA.get(), p.Result));

  // A file colord names shows with its name; the same file rewritten with
  // another profile is a new profile.
  const auto file = SaveProfile(studioB.get(), dir / "edid-monitor.icc");
  published = TMonitorProfileData(file.string());
  ASSERT_TRUE(ClickMenuItem(*form, automatic));
  EXPECT_EQ(CurrentProfileItem(*form), "Current profile loaded: Studio Monitor B (" + file.string() + ")");
  SaveProfile(studioA.get(), file);
  ASSERT_TRUE(ClickMenuItem(*form, automatic));
  EXPECT_EQ(CurrentProfileItem(*form), "Current profile loaded: Studio Monitor A (" + file.string() + ")");
  p = Painted(*form);
  EXPECT_EQ((std::array<uint8_t, 3>{p.B, p.G, p.R}), ThroughMonitor(studioA.get(), p.Result));

  // No profile from the desktop: sRGB is assumed, and the item says none.
  published = TMonitorProfileData();
  ASSERT_TRUE(ClickMenuItem(*form, automatic));
  EXPECT_EQ(CurrentProfileItem(*form), "Current profile loaded: <none>");
  EXPECT_TRUE(sink->Texts().empty()) << AllShown();
  Close(*form);
}

std::filesystem::path SavePressProfile(const std::filesystem::path& file) {
  return SaveProfile(PressProfile().get(), file);
}

// The colours of the painted frame at a fifth and at four fifths of its
// width, on its middle row.
std::pair<std::array<uint8_t, 3>, std::array<uint8_t, 3>> PaintedHalves(TVantorelMainForm& form) {
  SettleThreads(form);
  const TBitmap frame = Parts(form).ViewFeed()->ImageView()->MainFrameCopy();
  if (frame.Width() < 5 || frame.Height() < 1) {
    ADD_FAILURE() << "no frame painted";
    return {};
  }
  const auto at = [&](int x) {
    const uint8_t* p = frame.ScanLine(frame.Height() / 2) + 3 * x;
    return std::array<uint8_t, 3>{p[0], p[1], p[2]};
  };
  return {at(frame.Width() / 5), at(frame.Width() * 4 / 5)};
}

bool IsAlarm(const std::array<uint8_t, 3>& c) {
  return std::all_of(c.begin(), c.end(), [](uint8_t v) { return v == 0x7F || v == 0x80; });
}

// "Gamut warning" paints the colours the press cannot print in the alarm's
// mid grey whether "Soft proofing" is on or off; the colours it can print
// keep theirs, and switching the warning off gives the colours back.
TEST_F(DisplayColorTest, TheGamutWarningShowsWithAndWithoutSoftProofing) {
  const auto press = SavePressProfile(dir / "press.icc");
  const auto image = dir / "halves.tif";
  {
    TImage64Holder halves(40, 20);
    for (int64_t i = 0; i < halves->Size; ++i)
      halves->Data[i] = i % 40 < 20 ? TRGBAPixel64{0x1800, 0xE000, 0x2800, 65535}   // saturated green
                                    : TRGBAPixel64{0xB400, 0x8C00, 0x6E00, 65535};  // muted orange
    TICCProfileBlob profile;
    TProfileHolder srgb(cmsCreate_sRGBProfile());
    SaveProfileToBlob(srgb.get(), profile);
    ASSERT_TRUE(SaveImage64ToFile(halves.I, image, profile));
  }
  auto form = Start({image.string()});
  std::vector<std::string> answers = {press.string()};
  const TFileDialogRoutine previous = SetFileDialogRoutine(AnswerFileDialogsWith(answers));
  ASSERT_TRUE(ClickMenuItem(*form, MenuItem(*form, "View", "Load proofing profile")));
  SetFileDialogRoutine(previous);
  QAction* softProofing = MenuItem(*form, "View", "Soft proofing");
  QAction* gamutWarning = MenuItem(*form, "View", "Gamut warning");
  ASSERT_TRUE(softProofing && gamutWarning);
  ASSERT_TRUE(softProofing->isChecked()) << AllShown();
  const auto proofed = PaintedHalves(*form);
  EXPECT_FALSE(IsAlarm(proofed.first));

  struct TStep {
    const char* What;
    QKeyCombination Key;
    bool SoftProofing, GamutWarning;
  } steps[] = {
      {"warning on, proofing on", QKeyCombination(Qt::CTRL | Qt::SHIFT | Qt::Key_Y), true, true},
      {"warning on, proofing off", QKeyCombination(Qt::CTRL | Qt::Key_Y), false, true},
      {"warning off, proofing off", QKeyCombination(Qt::CTRL | Qt::SHIFT | Qt::Key_Y), false, false},
      {"warning off, proofing on", QKeyCombination(Qt::CTRL | Qt::Key_Y), true, false},
      {"warning on again, proofing on", QKeyCombination(Qt::CTRL | Qt::SHIFT | Qt::Key_Y), true, true},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.What);
    PressOnWindow(*form, step.Key);
    EXPECT_EQ(softProofing->isChecked(), step.SoftProofing);
    EXPECT_EQ(gamutWarning->isChecked(), step.GamutWarning);
    const auto [green, orange] = PaintedHalves(*form);
    EXPECT_EQ(IsAlarm(green), step.GamutWarning) << int(green[2]) << "," << int(green[1]) << "," << int(green[0]);
    EXPECT_FALSE(IsAlarm(orange)) << int(orange[2]) << "," << int(orange[1]) << "," << int(orange[0]);
    if (step.SoftProofing && !step.GamutWarning) {
      EXPECT_EQ(green, proofed.first);
    }
  }
  Close(*form);
}

// A profile that cannot be used (a file cut short, one that is no profile,
// an empty file) is reported with what stands for it, wherever it was
// chosen: the monitor's falls back to sRGB (the picture stays managed), a
// proofing profile leaves the picture unproofed, a profile assigned to the
// image leaves the image its own.
TEST_F(DisplayColorTest, AProfileThatCannotBeUsedIsReportedWithWhatStandsForIt) {
  TProfileHolder adobe(CreateAdobeRGBProfile());
  const std::vector<uint8_t> whole = ProfileBytes(adobe.get());
  ASSERT_GT(whole.size(), 300u);
  struct TFile {
    const char* What;
    std::vector<uint8_t> Bytes;
  } files[] = {
      {"cut to 300 bytes", std::vector<uint8_t>(whole.begin(), whole.begin() + 300)},
      {"no profile", std::vector<uint8_t>(700, 0x5A)},
      {"empty", {}},
  };
  struct TUse {
    const char* Menu;
    const char* Item;  // a command's name in the command table
    std::string Message;
  } uses[] = {
      {"File", "LoadColorProfile1", ". Using sRGB"},
      {"View", "Loadproofingprofile1", ". The picture is shown without proofing"},
      {"Image", "EditAssignToProfileCustom1", ". The image keeps its profile"},
  };
  auto form = Start({FlatImage(dir / "flat.tif", 0x2000, 0xE000, 0x3000).string()});
  const std::string imageProfile = DisplayColor().ImageProfileName;
  for (const TFile& f : files) {
    const auto file = dir / (std::string(f.What) + ".icc");
    WriteFileBytes(file, std::string(f.Bytes.begin(), f.Bytes.end()));
    for (const TUse& use : uses) {
      SCOPED_TRACE(std::string(f.What) + " as " + use.Item);
      sink->Clear();
      std::vector<std::string> answers = {file.string()};
      const TFileDialogRoutine previous = SetFileDialogRoutine(AnswerFileDialogsWith(answers));
      QAction* item = Parts(*form).CommandTable()->Item(use.Item);
      ASSERT_NE(item, nullptr);
      item->trigger();
      SetFileDialogRoutine(previous);
      const std::string failed = std::string(use.Item) == "Loadproofingprofile1"
                                     ? "Failed to load profile for soft proofing: "
                                     : "Failed to load color profile: ";
      EXPECT_EQ(Shown(failed + file.string() + use.Message).size(), 1u) << AllShown();
      const TPaintedPixel p = Painted(*form);
      // The picture is managed: through the monitor's sRGB and unproofed.
      TProfileHolder srgb(cmsCreate_sRGBProfile());
      EXPECT_EQ((std::array<uint8_t, 3>{p.B, p.G, p.R}), ThroughMonitor(srgb.get(), p.Result));
      EXPECT_EQ(form->windowTitle().toStdString().find("!CMS DISABLED!"), std::string::npos);
      EXPECT_EQ(form->windowTitle().toStdString().find("!WRONG IMAGE PROFILE!"), std::string::npos);
      EXPECT_EQ(CurrentProfileItem(*form), "Current profile loaded: <none>");
      EXPECT_EQ(DisplayColor().ImageProfileName, imageProfile);
    }
  }
  EXPECT_FALSE(MenuItem(*form, "View", "Soft proofing")->isEnabled());

  // The monitor's profile is told of once: opening another photo takes it
  // again without a word, choosing it again tells again.
  sink->Clear();
  std::vector<std::string> answers = {FlatImage(dir / "second.tif", 0x8000, 0x4000, 0x2000).string()};
  TFileDialogRoutine previous = SetFileDialogRoutine(AnswerFileDialogsWith(answers));
  PressOnWindow(*form, QKeyCombination(Qt::CTRL | Qt::Key_O));
  SettleThreads(*form);
  SetFileDialogRoutine(previous);
  EXPECT_NE(form->windowTitle().toStdString().find("second.tif"), std::string::npos);
  EXPECT_TRUE(sink->Texts().empty()) << AllShown();
  const auto empty = dir / "empty.icc";
  answers = {empty.string()};
  previous = SetFileDialogRoutine(AnswerFileDialogsWith(answers));
  Parts(*form).CommandTable()->Item("LoadColorProfile1")->trigger();
  SetFileDialogRoutine(previous);
  EXPECT_EQ(Shown("Failed to load color profile: " + empty.string() + ". Using sRGB").size(), 1u) << AllShown();
  Close(*form);
}

// Where a profile is handed to the program.
enum class TUse { Published, MonitorFile, Assigned, Embedded, ConvertedTo, Proofing };

const char* UseName(TUse use) {
  switch (use) {
    case TUse::Published:
      return "published by the desktop";
    case TUse::MonitorFile:
      return "chosen as the monitor's";
    case TUse::Assigned:
      return "assigned";
    case TUse::Embedded:
      return "a photo's own";
    case TUse::ConvertedTo:
      return "converted to";
    case TUse::Proofing:
      return "chosen for proofing";
  }
  return "";
}

enum class TOutcome { Taken, Refused, NotAsked };

// A picture of one colour carrying Profile (none when empty).
std::filesystem::path FlatImageWith(const std::filesystem::path& file, const std::vector<uint8_t>& profile) {
  TImage64Holder image(32, 24);
  for (int64_t i = 0; i < image->Size; ++i) image->Data[i] = {0x2000, 0xE000, 0x3000, 65535};
  TICCProfileBlob blob;
  blob.Data = profile;
  EXPECT_TRUE(SaveImage64ToFile(image.I, file, blob));
  return file;
}

// A profile is taken only where the program's RGB goes through it. A
// display's is taken everywhere. One that cannot take RGB into its colours
// (a press's inks, a grey, Lab, a camera's, one cut short) is refused as the
// monitor's, however it comes, and as a picture's, told once with what
// stands for it: sRGB for the monitor, the picture's own profile for an
// assignment, sRGB for a photo's own; a camera's profile reads a picture's
// colours but takes no conversion; a press's inks still proof. The picture
// is painted through the profiles in use, as Little CMS gives it.
TEST_F(DisplayColorTest, AProfileIsTakenOnlyWhereTheProgramsRGBGoesThroughIt) {
  const std::vector<uint8_t> studio = ProfileBytes(MonitorProfile("Studio Monitor A", 0.21, 0.71).get());
  struct TCase {
    const char* What;
    std::vector<uint8_t> Bytes;
    TOutcome Monitor;      // published by the desktop, or chosen as a file
    TOutcome Picture;      // assigned, or a photo's own
    TOutcome ConvertedTo;  // the picture converted into it
    TOutcome Proofing;
  };
  const TCase cases[] = {
      {"a display's RGB", studio, TOutcome::Taken, TOutcome::Taken, TOutcome::Taken, TOutcome::Taken},
      {"a press's CMYK", ProfileBytes(PressProfile().get()), TOutcome::Refused, TOutcome::Refused, TOutcome::Refused,
       TOutcome::Taken},
      {"grey", ProfileBytes(GreyProfile().get()), TOutcome::Refused, TOutcome::Refused, TOutcome::Refused,
       TOutcome::NotAsked},
      {"Lab", ProfileBytes(LabProfile().get()), TOutcome::Refused, TOutcome::Refused, TOutcome::Refused,
       TOutcome::NotAsked},
      {"a camera's RGB", ProfileBytes(CameraProfile().get()), TOutcome::Refused, TOutcome::Taken, TOutcome::Refused,
       TOutcome::NotAsked},
      {"cut short", std::vector<uint8_t>(studio.begin(), studio.begin() + 300), TOutcome::Refused, TOutcome::Refused,
       TOutcome::Refused, TOutcome::NotAsked},
  };
  const TUse uses[] = {TUse::Published, TUse::MonitorFile, TUse::Assigned,
                       TUse::Embedded,  TUse::ConvertedTo, TUse::Proofing};
  TProfileHolder srgb(cmsCreate_sRGBProfile());
  int starts = 0;
  for (const TCase& c : cases) {
    const auto file = dir / "profile.icc";
    WriteFileBytes(file, std::string(c.Bytes.begin(), c.Bytes.end()));
    TProfileHolder profile(cmsOpenProfileFromMem(c.Bytes.data(), static_cast<cmsUInt32Number>(c.Bytes.size())));
    const std::string description = GetProfileDescription(profile.get());
    for (const TUse use : uses) {
      const bool monitor = use == TUse::Published || use == TUse::MonitorFile;
      const TOutcome outcome = monitor                    ? c.Monitor
                               : use == TUse::ConvertedTo ? c.ConvertedTo
                               : use == TUse::Proofing    ? c.Proofing
                                                          : c.Picture;
      if (outcome == TOutcome::NotAsked) continue;
      SCOPED_TRACE(std::string(c.What) + " " + UseName(use));
      // Each time a first start: no monitor profile chosen before.
      SetRegistryFile(dir / ("registry-" + std::to_string(++starts) + ".json"));
      ResetDisplayColor();
      ResetMainSettings();
      TMonitorProfileData published;
      SetMonitorProfileSource([&](QWidget*) { return published; });
      const auto photo = use == TUse::Embedded ? FlatImageWith(dir / "own.tif", c.Bytes)
                                               : FlatImage(dir / "flat.tif", 0x2000, 0xE000, 0x3000);
      sink->Clear();
      auto form = Start({photo.string()});
      const std::string pictureBefore = DisplayColor().ImageProfileName;
      std::vector<std::string> answers = {file.string()};
      const TFileDialogRoutine previous = SetFileDialogRoutine(AnswerFileDialogsWith(answers));
      const std::map<TUse, const char*> items = {{TUse::MonitorFile, "LoadColorProfile1"},
                                                 {TUse::Assigned, "EditAssignToProfileCustom1"},
                                                 {TUse::ConvertedTo, "EditConvertToProfileCustom1"},
                                                 {TUse::Proofing, "Loadproofingprofile1"}};
      if (use == TUse::Published) {
        published.Bytes = c.Bytes;
        ASSERT_TRUE(ClickMenuItem(*form, MenuItem(*form, "File", "Automatic monitor color profile")));
      } else if (use != TUse::Embedded) {
        QAction* item = Parts(*form).CommandTable()->Item(items.at(use));
        ASSERT_NE(item, nullptr);
        // Assign and Convert stand in sub-menus of the Image menu.
        if (use == TUse::Assigned || use == TUse::ConvertedTo)
          item->trigger();
        else
          ASSERT_TRUE(ClickMenuItem(*form, item));
      }
      SetFileDialogRoutine(previous);
      const bool taken = outcome == TOutcome::Taken;

      // What is said, and what the menu and the caption name.
      std::string message;
      if (!taken && use == TUse::Published)
        message = "Failed to load color profile: the monitor profile the desktop publishes. Using sRGB";
      else if (!taken && use == TUse::MonitorFile)
        message = "Failed to load color profile: " + file.string() + ". Using sRGB";
      else if (!taken && use == TUse::Embedded)
        message = "Failed to load ICC color profile from image: " + photo.string() + ". Assigning sRGB";
      else if (!taken)
        message = "Failed to load color profile: " + file.string() + ". The image keeps its profile";
      if (taken)
        EXPECT_TRUE(sink->Texts().empty()) << AllShown();
      else
        EXPECT_EQ(Shown(message).size(), 1u) << AllShown();
      const std::string monitorName = !monitor || !taken       ? "<none>"
                                      : use == TUse::Published ? description
                                                               : description + " (" + file.string() + ")";
      EXPECT_EQ(CurrentProfileItem(*form), "Current profile loaded: " + monitorName);
      const bool picture = use == TUse::Assigned || use == TUse::Embedded || use == TUse::ConvertedTo;
      if (picture && taken)
        EXPECT_EQ(DisplayColor().ImageProfileName.rfind(description + " v.", 0), 0u) << DisplayColor().ImageProfileName;
      else if (use == TUse::Embedded)
        EXPECT_EQ(DisplayColor().ImageProfileName, "sRGB");
      else
        EXPECT_EQ(DisplayColor().ImageProfileName, pictureBefore);
      if (!taken) {
        const std::string title = form->windowTitle().toStdString();
        EXPECT_EQ(title.find("!CMS DISABLED!"), std::string::npos) << title;
        EXPECT_EQ(title.find("!WRONG IMAGE PROFILE!"), std::string::npos) << title;
      }
      if (use == TUse::Proofing) {
        EXPECT_TRUE(MenuItem(*form, "View", "Soft proofing")->isEnabled());
        EXPECT_TRUE(MenuItem(*form, "View", "Soft proofing")->isChecked());
      }

      // The picture goes to the screen through the profiles in use.
      const TPaintedPixel p = Painted(*form);
      cmsHPROFILE image = picture && taken ? profile.get() : srgb.get();
      cmsHPROFILE screen = monitor && taken ? profile.get() : srgb.get();
      TTransformHolder shown(use == TUse::Proofing
                                 ? cmsCreateProofingTransform(image, TYPE_BGRA_8, screen, TYPE_BGR_8, profile.get(), 0,
                                                              0, cmsFLAGS_SOFTPROOFING)
                                 : cmsCreateTransform(image, TYPE_BGRA_8, screen, TYPE_BGR_8, 0, 0));
      ASSERT_NE(shown.get(), nullptr);
      EXPECT_EQ((std::array<uint8_t, 3>{p.B, p.G, p.R}), Through(shown.get(), p.Result));
      Close(*form);
    }
  }
}

// The display colour on its own: a document without a window and settings
// of its own; what it asks of the window is recorded from its signals.
struct TColourAlone {
  TLutViewStandIn View;
  TVantorelDocument Doc{View, NoPreviewedLattice};
  int32_t ICCMode = 0;
  std::string CustomICC;
  bool DiscardImageProfile = false;
  std::string ProofingFile, ProofingCaption;
  bool ProofingItems = false;
  bool NoCms = false;
  TImage64Holder Reference;
  TICCProfileBlob ReferenceProfile;
  const std::string WorkName = "work.tif";
  TDisplayColour Part{Doc,
                      {ICCMode, CustomICC, DiscardImageProfile, ProofingFile, ProofingCaption, ProofingItems, NoCms},
                      Reference,
                      ReferenceProfile,
                      WorkName,
                      nullptr};
  std::map<std::string, int> Asked;
  std::vector<std::string> Notes, Opened;

  TColourAlone() {
    const auto count = [this](const char* what) { return [this, what] { ++Asked[what]; }; };
    QObject::connect(&Part, &TDisplayColour::ViewStale, count("view"));
    QObject::connect(&Part, &TDisplayColour::ReadoutTransformsChanged, count("readouts"));
    QObject::connect(&Part, &TDisplayColour::CaptionStale, count("caption"));
    QObject::connect(&Part, &TDisplayColour::SettingsChosen, count("save"));
    QObject::connect(&Part, &TDisplayColour::ReferenceConverted, count("reference"));
    QObject::connect(&Part, &TDisplayColour::WorkImageProfileChanged, count("work"));
    QObject::connect(&Part, &TDisplayColour::PageRefreshDue, count("page"));
    QObject::connect(&Part, &TDisplayColour::Notify, [this](const std::string& text) { Notes.push_back(text); });
    QObject::connect(&Part, &TDisplayColour::ProofingProfileOpened,
                     [this](const std::string& file) { Opened.push_back(file); });
    Part.InitDisplayColor();
  }
};

void Fill(TImage64& image, int w, int h, uint16_t grey) {
  TImage64::Dispose(image);
  TImage64::Alloc(image, w, h);
  for (int64_t i = 0; i < image.Size; ++i) image.Data[i] = {grey, grey, grey, 65535};
}

// The monitor choices land in the settings the part was given (never in the
// program's own) and each click asks for them to be saved and the caption
// redrawn; "/NOCMS" leaves the display as it is.
TEST_F(DisplayColorTest, TheMonitorChoicesGoToTheSettingsThePartWasGiven) {
  TProfileHolder adobe(CreateAdobeRGBProfile());
  const auto monitorFile = SaveProfile(adobe.get(), dir / "monitor.icc").string();
  struct TCase {
    const char* What;
    std::function<void(TDisplayColour&)> Click;
    int32_t Mode;
    std::string MonitorName;
  } cases[] = {
      {"Automatic", [](TDisplayColour& c) { c.Automaticcolorprofile1Click(); }, 0, "<none>"},
      {"Custom file", [&](TDisplayColour& c) { c.LoadColorProfile1Click(monitorFile); }, 1,
       "AdobeRGB (1998) (" + monitorFile + ")"},
      {"Discard", [](TDisplayColour& c) { c.Discardmonitorcolorprofile1Click(); }, 2, "<none>"},
      {"Disable CMS", [](TDisplayColour& c) { c.mnuDisableCMSClick(); }, 3, "<CMS DISABLED>"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    ResetDisplayColor();
    TColourAlone alone;
    alone.ICCMode = 7;
    alone.Asked.clear();
    c.Click(alone.Part);
    EXPECT_EQ(alone.ICCMode, c.Mode);
    EXPECT_EQ(DisplayColor().MonitorProfileName, c.MonitorName);
    EXPECT_EQ(alone.Asked["save"], 1);
    EXPECT_GE(alone.Asked["caption"], 1);
    EXPECT_GE(alone.Asked["readouts"], 1);
    EXPECT_EQ(MainSettings().ICCMode, 0);
    EXPECT_EQ(MainSettings().CustomICC, "");
  }
  ResetDisplayColor();
  TColourAlone alone;
  alone.NoCms = true;
  const std::string before = DisplayColor().MonitorProfileName;
  alone.Part.mnuDisableCMSClick();
  EXPECT_EQ(alone.ICCMode, 3);
  EXPECT_EQ(DisplayColor().MonitorProfileName, before);
  EXPECT_TRUE(sink->Texts().empty());
}

// A conversion takes the reference image it was given along and tells the
// window to take up both images; an assignment leaves the reference alone.
// The proofing profile's file reaches the recent list only when it opened.
TEST_F(DisplayColorTest, ThePartConvertsTheGivenReferenceAndSaysWhatChanged) {
  TColourAlone alone;
  alone.Doc.SourceImage.Realloc(16, 8, true);
  Fill(alone.Doc.SourceImage.Image64, 16, 8, 0x8000);
  Fill(alone.Reference.I, 8, 8, 0x8000);
  alone.Asked.clear();

  ASSERT_TRUE(alone.Part.MenuEditConvertClick("sRGB Linear", false));
  // sRGB mid grey is about a fifth of the light.
  EXPECT_NEAR(alone.Reference.I.Data[10].G, 0x3700, 0x400);
  EXPECT_EQ(alone.Reference.I.Data[10].G, alone.Doc.SourceImage.Image64.Data[10].G);
  ASSERT_TRUE(alone.Doc.SourceProfile.HasData());
  EXPECT_EQ(alone.ReferenceProfile.Data, alone.Doc.SourceProfile.Data);
  EXPECT_EQ(alone.Doc.WorkingColorSpace.load(), 1);
  EXPECT_EQ(alone.Asked["reference"], 1);
  EXPECT_EQ(alone.Asked["work"], 1);
  EXPECT_EQ(alone.Asked["page"], 1);

  const uint16_t converted = alone.Reference.I.Data[10].G;
  ASSERT_TRUE(alone.Part.MenuEditConvertClick("sRGB", true));
  EXPECT_EQ(alone.Reference.I.Data[10].G, converted);
  EXPECT_EQ(alone.Asked["reference"], 1);
  EXPECT_EQ(alone.Asked["work"], 2);

  EXPECT_EQ(alone.Part.MenuImageExportimageprofileClick(dir / "image.icc"), "Image profile is saved.");
  EXPECT_EQ(alone.Notes, std::vector<std::string>{"Image profile is saved."});

  TProfileHolder adobe(CreateAdobeRGBProfile());
  const auto proof = SaveProfile(adobe.get(), dir / "press.icc").string();
  ASSERT_TRUE(alone.Part.LoadProofingProfile(proof));
  EXPECT_EQ(alone.Opened, std::vector<std::string>{proof});
  EXPECT_EQ(alone.ProofingCaption, "Load proofing profile: press.icc");
  EXPECT_TRUE(alone.ProofingItems);
  EXPECT_FALSE(alone.Part.LoadProofingProfile((dir / "absent.icc").string()));
  EXPECT_EQ(alone.Opened.size(), 1u);
  EXPECT_EQ(alone.ProofingFile, "<none>");
  EXPECT_FALSE(alone.ProofingItems);
  EXPECT_EQ(MainSettings().ProofingProfileFileName, "");
}

// A pass that took the transforms keeps using them while the GUI thread
// rebuilds: nothing it holds is freed under it.
TEST_F(DisplayColorTest, ARebuildNeverFreesTransformsAPassUses) {
  auto form = Start({});
  std::atomic<bool> stop{false};
  std::atomic<int> passes{0};
  std::thread renderer([&] {
    uint8_t in[4 * 64], out[3 * 64];
    for (int i = 0; i < 4 * 64; ++i) in[i] = static_cast<uint8_t>(i);
    while (!stop) {
      const auto t = DisplayTransformsNow();
      if (t && t->Display8) cmsDoTransform(t->Display8.get(), in, out, 64);
      const auto lab = LabTransformsNow();
      float labOut[3 * 64];
      if (lab && lab->ImageToLab8) cmsDoTransform(lab->ImageToLab8.get(), in, labOut, 64);
      ++passes;
    }
  });
  for (int i = 0; i < 50; ++i) {
    Parts(*form).ColourManagement()->MakeCMSTransforms();
    Parts(*form).ColourManagement()->MakeLABTransforms();
    Parts(*form).ColourManagement()->MenuViewBlackPointCompensationClick(i % 2 == 0);
  }
  while (passes < 10) std::this_thread::yield();
  stop = true;
  renderer.join();
  Close(*form);
}

// The channel mixer's Auto gamma names the working space the image's
// profile gives, and follows a profile assigned from the Image menu.
TEST_F(DisplayColorTest, TheChannelMixerNamesTheWorkingSpacesGamma) {
  auto form = Start({WriteImage("w.tif", 32, 16).string()});
  ASSERT_NE(Parts(*form).ChannelsEditor(), nullptr);
  const TLabelBox* label = Parts(*form).ChannelsEditor()->ChannelMixerAutoGammaLabel;
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->Caption(), "sRGB (2.4)");
  EXPECT_FALSE(label->isHidden()) << "Auto is on, so the name stands in the Gamma slider's place";
  const std::pair<const char*, const char*> assigned[] = {{"MenuEditAssign.sRGBLinear", "Linear (1.0)"},
                                                          {"MenuEditAssign.ProPhotoRGB", "ProphotoRGB (1.8)"},
                                                          {"MenuEditAssign.AdobeRGB1998", "AdobeRGB (2.2)"},
                                                          {"MenuEditAssign.sRGB", "sRGB (2.4)"}};
  for (const auto& [item, name] : assigned) {
    QAction* action = Parts(*form).CommandTable()->Item(item);
    ASSERT_NE(action, nullptr) << item;
    action->trigger();
    EXPECT_EQ(label->Caption(), name) << item;
  }
  Close(*form);
}

// View > "Recent proofing profiles" lists the proofing profiles opened,
// newest first, keeps them for the next start, reopens the one clicked and
// drops one whose file has gone, saying so.
TEST_F(DisplayColorTest, RecentProofingProfilesReopenTheOneClicked) {
  TProfileHolder adobe(CreateAdobeRGBProfile());
  const std::string paper = SaveProfile(adobe.get(), dir / "paper.icc").string();
  const std::string press = SaveProfile(adobe.get(), dir / "press.icc").string();
  std::string chosen;
  const TFileDialogRoutine previous = SetFileDialogRoutine([&chosen](const TFileDialogRequest&) {
    return TFileDialogAnswer{true, {chosen}, 1};
  });
  // The sub-menu of the View menu, right after "Load proofing profile".
  const auto recentMenu = [](TVantorelMainForm& form) -> QMenu* {
    for (QAction* top : form.menuBar()->actions()) {
      if (PlainCaption(top->text()) != "View" || !top->menu()) continue;
      const QList<QAction*> items = top->menu()->actions();
      for (qsizetype i = 1; i < items.size(); ++i)
        if (items[i]->menu() && PlainCaption(items[i]->text()) == "Recent proofing profiles" &&
            PlainCaption(items[i - 1]->text()).rfind("Load proofing profile", 0) == 0)
          return items[i]->menu();
    }
    return nullptr;
  };
  const auto entries = [](QMenu* menu) {
    std::vector<std::string> names;
    for (QAction* a : menu->actions()) names.push_back(a->text().toStdString());
    return names;
  };

  auto form = Start({});
  QMenu* menu = recentMenu(*form);
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(menu->menuAction()->isEnabled());
  for (const std::string& file : {paper, press}) {
    chosen = file;
    MenuItem(*form, "View", "Load proofing profile")->trigger();
  }
  EXPECT_EQ(entries(menu), (std::vector<std::string>{press, paper}));
  EXPECT_TRUE(menu->menuAction()->isEnabled());
  Close(*form);
  form.reset();

  form = Start({});
  menu = recentMenu(*form);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(entries(menu), (std::vector<std::string>{press, paper}));
  menu->actions()[1]->trigger();
  EXPECT_EQ(MainSettings().LoadProofingCaption, "Load proofing profile: paper.icc");
  EXPECT_NE(DisplayColor().ProofingProfile, nullptr);
  EXPECT_EQ(entries(menu), (std::vector<std::string>{paper, press}));

  std::filesystem::remove(press);
  menu->actions()[1]->trigger();
  EXPECT_EQ(Shown("Failed to load proofing profile from " + press).size(), 1u) << AllShown();
  EXPECT_EQ(entries(menu), (std::vector<std::string>{paper}));
  Close(*form);
  SetFileDialogRoutine(previous);
}

}  // namespace
