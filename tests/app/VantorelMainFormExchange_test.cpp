#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>

#include "app/commands/ExchangeCommands.h"
#include "app/commands/FileCommands.h"
#include "app/commands/MainFormPages.h"
#include "app/dialogs/VantorelPreferencesForm.h"
#include "app/document/DocumentLut.h"
#include "app/pages/TransformPage.h"
#include "app/view/ImageViewFeed.h"
#include "app/FormsTestSupport.h"
#include "colour/LibColorSpaces.h"
#include "controls/Knob.h"
#include "controls/QelFileDialogs.h"
#include "base/ImageHolder.h"
#include "io/Images_FreeImage.h"
#include "io/PhotoshopAutomation.h"
#include "platform/PlatformRegistry.h"
#include "support/ImageIdentify.h"
#include "support/JpegReference.h"

using namespace vantorel::test;

namespace {

int CustomPhotoshopItem() {
  const auto items = VantorelPreferences().Items("MacPhotoshopRadioGroup");
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == "Custom Adobe Photoshop") return int(i);
  return -1;
}

// The configured Photoshop folder with Program as its "photoshop.exe".
class ExchangeTest : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    std::filesystem::create_directories(dir / "tmp");
    std::filesystem::create_directories(dir / "ps");
    TImage64Holder source(24, 16);
    for (int64_t i = 0; i < source.I.Size; ++i)
      source.I.Data[i] = TRGBAPixel64{uint16_t(i * 200), uint16_t(60000 - i * 100), 12345, 65535};
    ASSERT_TRUE(SaveImage64ToFile(source.I, dir / "source.tif", TICCProfileBlob{}));
    VantorelPreferences().SetItemIndex("MacPhotoshopRadioGroup", CustomPhotoshopItem());
    VantorelPreferences().SetText("CustomPhotoshopPathDirectorySelector", (dir / "ps").string());
  }
  void TearDown() override {
    SetBridgeSleep({});
    MainFormTest::TearDown();
  }
  void UseProgram(const std::filesystem::path& program) {
    std::filesystem::create_symlink(program, dir / "ps" / "photoshop.exe");
  }
  ScopedEnv Temp{"TEMP", (dir / "tmp").string()};
  ScopedEnv Source{"VANTOREL_FAKE_HOST_IMAGE", (dir / "source.tif").string()};
  ScopedEnv Log{"VANTOREL_FAKE_HOST_LOG", (dir / "host.log").string()};
};

// The Adobe RGB profile as a photo embeds it.
TICCProfileBlob AdobeProfile() {
  TICCProfileBlob blob;
  cmsHPROFILE profile = CreateAdobeRGBProfile();
  if (profile) {
    SaveProfileToBlob(profile, blob);
    cmsCloseProfile(profile);
  }
  return blob;
}

// A photo of smooth colours with the Adobe RGB profile, in the type its
// name gives.
void WritePhoto(const std::filesystem::path& file, int w, int h) {
  TImage32Holder photo(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      photo->Data[int64_t{y} * w + x] = 0xFF000000u | uint32_t(40 + x * 170 / w) << 16 |
                                        uint32_t(200 - y * 120 / h) << 8 | uint32_t(60 + (x + y) * 60 / (w + h));
  ASSERT_TRUE(SaveImage32ToFile(photo.I, file, AdobeProfile()));
}

// File > "Preferences..." as a user chooses it, with Set doing in the dialog
// what the user does there before OK.
void SetInPreferences(TVantorelMainForm& form, const std::function<void(TVantorelPreferencesForm&)>& set) {
  const TPreferencesDialogRunner previous = SetPreferencesDialogRunner([&set](TVantorelPreferencesForm& f) {
    set(f);
    return int(QDialog::Accepted);
  });
  EXPECT_TRUE(ClickMenuItem(form, MenuItem(form, "File", "Preferences...")));
  SetPreferencesDialogRunner(previous);
}

// A file dialog that takes the name it proposes (cancelled when it proposes
// none), each request kept in Requests.
TFileDialogRoutine TakingTheProposal(std::vector<TFileDialogRequest>& requests) {
  return [&requests](const TFileDialogRequest& r) {
    requests.push_back(r);
    TFileDialogAnswer a;
    a.Accepted = !r.InitialFile.empty();
    a.Names = {r.InitialFile};
    a.FilterIndex = r.FilterIndex;
    return a;
  };
}

// How far a saved JPEG is from the work image through the grade the
// window holds, and from the work image itself: the mean difference of a
// channel in 8-bit codes.
struct TDistances {
  double FromGraded = 256, FromPhoto = 0;
};

TDistances DistancesOf(TVantorelMainForm& form, const std::filesystem::path& file) {
  TDistances d;
  const TJpegPixels saved = DecodeJpegStandard(file);
  const TImage64& work = form.Doc.SourceImage.Image64;
  if (saved.Width != work.Width || saved.Height != work.Height) return d;
  const auto lut = CompileDocumentLut(form.Doc, ExportLutSize(form.Doc));
  TImage64Holder graded;
  const bool useAlpha = Parts(form).Navigation()->MenuImageUseAlphaChannel->isChecked();
  if (!lut || !form.Doc.ProcessedWorkImage(*lut, useAlpha, graded.I)) return d;
  double fromGraded = 0, fromPhoto = 0;
  for (int y = 0; y < saved.Height; ++y)
    for (int x = 0; x < saved.Width; ++x) {
      const TRGBAPixel64& g = graded->Data[int64_t{y} * work.Width + x];
      const TRGBAPixel64& p = work.Data[int64_t{y} * work.Width + x];
      const int gs[3] = {g.R >> 8, g.G >> 8, g.B >> 8}, ps[3] = {p.R >> 8, p.G >> 8, p.B >> 8};
      for (int c = 0; c < 3; ++c) {
        fromGraded += std::abs(saved.At(x, y, c) - gs[c]);
        fromPhoto += std::abs(saved.At(x, y, c) - ps[c]);
      }
    }
  const double values = 3.0 * saved.Width * saved.Height;
  d.FromGraded = fromGraded / values;
  d.FromPhoto = fromPhoto / values;
  return d;
}

}  // namespace

TEST_F(ExchangeTest, ConfiguredPhotoshopHandsTheImageOver) {
  ASSERT_GE(CustomPhotoshopItem(), 0);
  UseProgram(VANTOREL_FAKE_HOST);
  auto form = StartedForm();
  Parts(*form).ExchangeCommands()->ImageFromPhotoshopButtonClick(false, false);
  EXPECT_TRUE(Shown("").empty()) << sink->Texts().front();
  EXPECT_EQ(Parts(*form).WorkFileName(), "*** Photoshop Image ***");
  EXPECT_TRUE(form->windowTitle().contains("*** Photoshop Image ***"));
  EXPECT_EQ(form->Doc.SourceImage.GetWidth(), 24);
  EXPECT_EQ(form->Doc.SourceImage.GetHeight(), 16);
  EXPECT_FALSE(std::filesystem::exists(BridgeFile("VantorelFlag.txt")));
  EXPECT_EQ(Parts(*form).ReferenceImage()->Data, nullptr);
  // Ctrl: as the reference, which the view then shows.
  Parts(*form).ExchangeCommands()->ImageFromPhotoshopButtonClick(true, false);
  EXPECT_EQ(Parts(*form).ReferenceImage()->Width, 24);
  EXPECT_EQ(Parts(*form).ReferenceImage()->Height, 16);
  EXPECT_EQ(Parts(*form).ReferenceFileName(), "*** Photoshop Image ***");
  EXPECT_TRUE(Parts(*form).ViewFeed()->ShowingReference());
  // While the view shows the reference, a plain click replaces the
  // reference and leaves the work image alone.
  Parts(*form).WorkFileName() = "kept.tif";
  TImage64::Dispose(Parts(*form).ReferenceImage().I);
  Parts(*form).ExchangeCommands()->ImageFromPhotoshopButtonClick(false, false);
  EXPECT_EQ(Parts(*form).WorkFileName(), "kept.tif");
  EXPECT_EQ(Parts(*form).ReferenceImage()->Width, 24);
  CloseAndWait(*form);
}

// "Image from Photoshop" with MLVProducer chosen finds the converter by the
// path it leaves in its own key (the value ExePath of the key MLVProducer
// under the user's software), and takes the still it saves as the work
// image; without that value it says so and loads nothing.
TEST_F(ExchangeTest, MLVProducerIsFoundByThePathItLeavesInItsKey) {
  const auto items = VantorelPreferences().Items("MacPhotoshopRadioGroup");
  const auto mlv = std::find(items.begin(), items.end(), "MLVProducer");
  ASSERT_NE(mlv, items.end());
  VantorelPreferences().SetItemIndex("MacPhotoshopRadioGroup", int(mlv - items.begin()));
  auto form = StartedForm();
  Parts(*form).ExchangeCommands()->ImageFromPhotoshopButtonClick(false, false);
  EXPECT_EQ(Shown("MLVProducer path not found in registry. Please update MLVProducer and run it.").size(), 1u);
  EXPECT_TRUE(Parts(*form).WorkFileName().empty());
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\MLVProducer", true));
    reg.WriteString("ExePath", VANTOREL_FAKE_HOST);
  }
  Parts(*form).ExchangeCommands()->ImageFromPhotoshopButtonClick(false, false);
  EXPECT_EQ(Parts(*form).WorkFileName(), "*** MLVProducer Image ***");
  EXPECT_EQ(form->Doc.SourceImage.GetWidth(), 24);
  EXPECT_EQ(form->Doc.SourceImage.GetHeight(), 16);
  CloseAndWait(*form);
}

TEST_F(ExchangeTest, AFlagNeverRemovedEndsInTheFailureMessage) {
  // A "Photoshop" that starts and does nothing.
  const std::filesystem::path idle = dir / "idle.sh";
  { std::ofstream(idle) << "#!/bin/sh\nexit 0\n"; }
  ::chmod(idle.c_str(), 0755);
  UseProgram(idle);
  int rounds = 0;
  SetBridgeSleep([&](int) { ++rounds; });
  auto form = StartedForm();
  Parts(*form).ExchangeCommands()->ImageFromPhotoshopButtonClick(false, false);
  EXPECT_GE(rounds, 240);  // 25 s of 100 ms pauses, none of them slept
  EXPECT_EQ(Shown("Failed to load image from Photoshop").size(), 1u);
  EXPECT_TRUE(Parts(*form).WorkFileName().empty());
  CloseAndWait(*form);
}

TEST_F(ExchangeTest, SavedImageIsTheWorkImageThroughTheLut) {
  VantorelPreferences().SetChecked("AlwaysSave64CheckBox", false);
  auto form = StartedForm();
  GradePreset(*form);
  form->Doc.SourceImage.Realloc(20, 10, true);
  for (int64_t i = 0; i < form->Doc.SourceImage.Image64.Size; ++i)
    form->Doc.SourceImage.Image64.Data[i] =
        TRGBAPixel64{uint16_t(i * 300), uint16_t(i * 150), uint16_t(65535 - i * 200), 0x8000};
  const auto lut = CompileDocumentLut(form->Doc, form->Doc.LutSize);
  TImage64Holder expected(20, 10);
  // "Use Alpha Channel", checked as the program starts: the half alpha
  // blends the grade with the photo, as the view shows it.
  QAction* useAlpha = Parts(*form).Navigation()->MenuImageUseAlphaChannel;
  ASSERT_TRUE(useAlpha->isChecked());
  lut->ProcessImage64(form->Doc.SourceImage.Image64, expected.I, true);
  const std::filesystem::path file = dir / "processed.tif";
  ASSERT_TRUE(Parts(*form).ExchangeCommands()->SaveProcessedImage(file));
  TImage64Holder back;
  ASSERT_TRUE(LoadImage64FromFile(back.I, file, false, 1.0f));
  ASSERT_EQ(back.I.Size, expected.I.Size);
  int worst = 0;
  for (int64_t i = 0; i < back.I.Size; ++i)
    worst = std::max({worst, std::abs(int(back.I.Data[i].R) - int(expected.I.Data[i].R)),
                      std::abs(int(back.I.Data[i].B) - int(expected.I.Data[i].B))});
  EXPECT_LE(worst, 1);
  // Cancelling the dialog writes nothing.
  const auto previous = SetFileDialogRoutine([](const TFileDialogRequest&) { return TFileDialogAnswer{}; });
  EXPECT_FALSE(Parts(*form).ExchangeCommands()->SaveImageas1Click());
  SetFileDialogRoutine(previous);
  CloseAndWait(*form);
}

// The processed image of an opaque photo is opaque wherever it goes: saved
// (Ctrl+Shift+S, with "Save Alpha channel" on) or copied (Ctrl+C). The LUT
// writes colours only; the photo's alpha channel comes along as it was.
TEST_F(ExchangeTest, ProcessedImageOfAnOpaquePhotoIsOpaqueSavedAndCopied) {
  ASSERT_TRUE(VantorelPreferences().Checked("SaveAlphaChannelCheckBox"));
  const std::filesystem::path photo = dir / "photo.png", saved = dir / "saved.png";
  QImage picture(36, 24, QImage::Format_RGB32);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x * 7, 200 - y * 5, 90));
  ASSERT_TRUE(picture.save(QString::fromStdString(photo.string())));
  auto form = StartedForm();
  std::vector<std::string> answers = {photo.string(), saved.string()};
  const TFileDialogRoutine previous = SetFileDialogRoutine(AnswerFileDialogsWith(answers));
  PressOnWindow(*form, QKeyCombination(Qt::CTRL | Qt::Key_O));
  SettleThreads(*form);
  ASSERT_EQ(form->Doc.SourceImage.GetWidth(), 36);
  PressOnWindow(*form, QKeyCombination(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  PressOnWindow(*form, QKeyCombination(Qt::CTRL | Qt::Key_C));
  SetFileDialogRoutine(previous);
  TImage64Holder back;
  ASSERT_TRUE(LoadImage64FromFile(back.I, saved, false, 1.0f));
  ASSERT_EQ(back->Width, 36);
  EXPECT_TRUE(std::all_of(back->Data, back->Data + back->Size, [](const TRGBAPixel64& p) { return p.A == 65535; }));
  const QImage copied = QGuiApplication::clipboard()->image();
  ASSERT_EQ(copied.width(), 36);
  for (int y = 0; y < copied.height(); ++y)
    for (int x = 0; x < copied.width(); ++x) ASSERT_EQ(qAlpha(copied.pixel(x, y)), 255) << x << "," << y;
  QGuiApplication::clipboard()->clear();
  CloseAndWait(*form);
}

// A photo with an alpha channel saved with "Save Image as..." (Ctrl+Shift+S)
// as TIFF or PNG keeps its alpha while Preferences > Expert > "Save Alpha
// channel to TIFF & PNG files" is checked, and is saved opaque while it is
// not; the check box is set in the dialog as the user sets it.
TEST_F(ExchangeTest, SavedTiffAndPngKeepTheAlphaChannelAsThePreferenceSays) {
  const std::filesystem::path photo = dir / "cut-out.png";
  QImage picture(32, 20, QImage::Format_ARGB32);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgba(x * 7, 200 - y * 5, 90, (x * 8 + y) % 256));
  ASSERT_TRUE(picture.save(QString::fromStdString(photo.string())));
  auto form = StartedForm();
  std::vector<std::string> answers = {photo.string()};
  TFileDialogRoutine previous = SetFileDialogRoutine(AnswerFileDialogsWith(answers));
  PressOnWindow(*form, QKeyCombination(Qt::CTRL | Qt::Key_O));
  SettleThreads(*form);
  SetFileDialogRoutine(previous);
  ASSERT_EQ(form->Doc.SourceImage.GetWidth(), 32);
  struct TCase {
    const char* Extension;
    bool KeepAlpha;
  } cases[] = {{".png", true}, {".tif", true}, {".png", false}, {".tif", false}, {".tiff", true}};
  for (const TCase& c : cases) {
    const std::string what = std::string(c.Extension) + (c.KeepAlpha ? " with alpha" : " without alpha");
    SCOPED_TRACE(what);
    const TPreferencesDialogRunner runner = SetPreferencesDialogRunner([&c](TVantorelPreferencesForm& f) {
      f.CheckBox("SaveAlphaChannelCheckBox")->setChecked(c.KeepAlpha);
      return int(QDialog::Accepted);
    });
    ASSERT_TRUE(ClickMenuItem(*form, MenuItem(*form, "File", "Preferences...")));
    SetPreferencesDialogRunner(runner);
    ASSERT_EQ(VantorelPreferences().Checked("SaveAlphaChannelCheckBox"), c.KeepAlpha);
    const std::filesystem::path saved = dir / ("saved " + what + c.Extension);
    answers = {saved.string()};
    previous = SetFileDialogRoutine(AnswerFileDialogsWith(answers));
    PressOnWindow(*form, QKeyCombination(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    SetFileDialogRoutine(previous);
    TImage64Holder back;
    ASSERT_TRUE(LoadImage64FromFile(back.I, saved, false, 1.0f));
    ASSERT_EQ(back->Width, 32);
    int wrong = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        const int alpha = back->Data[y * 32 + x].A;
        const int wanted = c.KeepAlpha ? qAlpha(picture.pixel(x, y)) * 257 : 65535;
        if (std::abs(alpha - wanted) > 257) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }
  CloseAndWait(*form);
}

// With "Add + symbol to image filenames on saving" unchecked, "Save Image
// as..." (Ctrl+Shift+S), and "Save Image" (Ctrl+S) which then asks too,
// propose the photo's own name in its own folder, in the photo's own type
// with that type's filter (TIFF for a type the dialog saves none of); once
// the user saves as another type than the photo's, that type is proposed
// for the photos after it, until the user keeps a photo's own type again. A
// proposal taken writes that file. A pasted image has no name to propose.
TEST_F(ExchangeTest, SaveImageAsProposesThePhotosOwnNameAndType) {
  std::filesystem::create_directories(dir / "trip");
  const auto photo = [&](const std::string& name) { return (dir / "trip" / name).string(); };
  auto form = StartedForm();
  SetInPreferences(*form, [](TVantorelPreferencesForm& f) {
    f.CheckBox("AddPlusSymbolToImageFilenamesCheckBox")->setChecked(false);
  });
  ASSERT_FALSE(VantorelPreferences().Checked("AddPlusSymbolToImageFilenamesCheckBox"));
  const QKeyCombination saveAs(Qt::CTRL | Qt::SHIFT | Qt::Key_S), save(Qt::CTRL | Qt::Key_S);
  const struct {
    const char* Photo;
    QKeyCombination Key;
    const char* Proposed;
    int Filter;           // 1 TIFF, 2 PNG, 3 JPEG
    const char* SavedAs;  // the user's answer; empty: cancelled
  } cases[] = {
      {"harbour at dawn.jpg", saveAs, "harbour at dawn.jpg", 3, ""},
      {"harbour at dawn.jpg", save, "harbour at dawn.jpg", 3, ""},
      {"quay.png", saveAs, "quay.png", 2, ""},
      {"quay.png", save, "quay.png", 2, ""},
      {"boats.tiff", saveAs, "boats.tiff", 1, ""},
      {"map.bmp", saveAs, "map.tif", 1, "map.tif"},
      // Another type chosen: proposed from then on, by both keys.
      {"harbour at dawn.jpg", saveAs, "harbour at dawn.jpg", 3, "harbour at dawn graded.png"},
      {"quay.png", saveAs, "quay.png", 2, ""},
      {"boats.tiff", saveAs, "boats.png", 2, ""},
      {"boats.tiff", save, "boats.png", 2, ""},
      // The photo's own type chosen again: each photo's own type again.
      {"boats.tiff", saveAs, "boats.png", 2, "boats graded.tif"},
      {"harbour at dawn.jpg", saveAs, "harbour at dawn.jpg", 3, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Photo) + (c.Key == save ? ", Ctrl+S" : ", Ctrl+Shift+S"));
    if (!std::filesystem::exists(photo(c.Photo))) WritePhoto(photo(c.Photo), 12, 8);
    ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(photo(c.Photo), false, true, true));
    std::vector<TFileDialogRequest> requests;
    const TFileDialogRoutine previous = SetFileDialogRoutine([&](const TFileDialogRequest& r) {
      requests.push_back(r);
      TFileDialogAnswer a;
      a.Accepted = *c.SavedAs != 0;
      if (a.Accepted) a.Names = {photo(c.SavedAs)};
      a.FilterIndex = r.FilterIndex;
      return a;
    });
    PressOnWindow(*form, c.Key);
    SetFileDialogRoutine(previous);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Kind, TFileDialogKind::Save);
    EXPECT_EQ(requests[0].InitialFolder, (dir / "trip").string() + "/");
    EXPECT_EQ(requests[0].InitialFile, photo(c.Proposed));
    EXPECT_EQ(requests[0].FilterIndex, c.Filter);
    if (*c.SavedAs) {
      EXPECT_EQ(Identify(photo(c.SavedAs)).Width, 12) << Identify(photo(c.SavedAs)).Output;
    }
  }

  Parts(*form).WorkFileName() = " *** Image from clipboard ***";
  std::vector<TFileDialogRequest> requests;
  const TFileDialogRoutine previous = SetFileDialogRoutine(TakingTheProposal(requests));
  PressOnWindow(*form, saveAs);
  SetFileDialogRoutine(previous);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].InitialFile, "");
  CloseEdited(form);
}

// A JPEG opened with Ctrl+O, graded with the saturation knob's keys and
// saved with Ctrl+S and with Ctrl+Shift+S to JPEG names is a JPEG either way:
// identify reads the photo's size, the "JPEG Save quality" (Better, 95, as
// the program starts) and the photo's profile, and its pixels are the
// photo through the grade. The photo itself is untouched.
TEST_F(ExchangeTest, AGradedJpegIsSavedAsAJpegByBothSaveKeys) {
  const std::filesystem::path photo = dir / "harbour.jpg";
  WritePhoto(photo, 96, 64);
  const std::string photoBytes = ReadFileBytes(photo);
  auto form = StartedForm();
  std::vector<std::string> answers = {photo.string()};
  int dialogs = 0;
  const TFileDialogRoutine answer = AnswerFileDialogsWith(answers);
  const TFileDialogRoutine previous = SetFileDialogRoutine([&](const TFileDialogRequest& r) {
    ++dialogs;
    return answer(r);
  });
  PressOnWindow(*form, QKeyCombination(Qt::CTRL | Qt::Key_O));
  SettleThreads(*form);
  ASSERT_EQ(form->Doc.SourceImage.GetWidth(), 96);
  TKnob* saturation = Parts(*form).Navigation()->Transform->TransformSaturationKnob;
  ASSERT_NE(saturation, nullptr);
  saturation->setFocus();
  for (int i = 0; i < 40; ++i) QTest::keyClick(saturation, Qt::Key_Down);
  SettleThreads(*form);

  // Ctrl+S: beside the photo, under its name with the "+" (checked as the
  // program starts), in its type; no dialog.
  dialogs = 0;
  PressOnWindow(*form, QKeyCombination(Qt::CTRL | Qt::Key_S));
  EXPECT_EQ(dialogs, 0);
  answers = {(dir / "graded.jpg").string()};
  PressOnWindow(*form, QKeyCombination(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  EXPECT_EQ(dialogs, 1);
  SetFileDialogRoutine(previous);
  for (const std::filesystem::path& saved : {dir / "harbour+.jpg", dir / "graded.jpg"}) {
    SCOPED_TRACE(saved.filename().string());
    EXPECT_TRUE(IdentifyReads(saved, "JPEG", 96, 64, 95, "AdobeRGB (1998)"));
    const TDistances d = DistancesOf(*form, saved);
    EXPECT_LT(d.FromGraded, 1.5);
    EXPECT_GT(d.FromPhoto, 6.0) << "the saved photo is not graded";
  }
  EXPECT_TRUE(ReadFileBytes(photo) == photoBytes) << "the photo changed";
  EXPECT_TRUE(Shown("").empty()) << Shown("").front();
  CloseEdited(form);
}

// "JPEG Save quality", chosen in the Preferences dialog, is the quality of
// the JPEG "Save Image as..." writes.
TEST_F(ExchangeTest, TheJpegSaveQualityChosenIsTheSavedJpegsQuality) {
  const std::filesystem::path photo = dir / "harbour.jpg";
  WritePhoto(photo, 64, 48);
  auto form = StartedForm();
  ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(photo.string(), false, true, true));
  const struct {
    int Item;
    int Quality;
  } cases[] = {{0, 50}, {1, 75}, {2, 95}, {3, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Quality);
    SetInPreferences(*form, [&c](TVantorelPreferencesForm& f) {
      auto* buttons = f.RadioGroup("JPEGQualityRadioGroup")->findChild<QButtonGroup*>();
      ASSERT_TRUE(buttons && buttons->button(c.Item));
      buttons->button(c.Item)->click();
    });
    const std::filesystem::path saved = dir / ("quality " + std::to_string(c.Quality) + ".jpg");
    ScopedDialogAnswer chosen(saved.string());
    PressOnWindow(*form, QKeyCombination(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    EXPECT_TRUE(IdentifyReads(saved, "JPEG", 0, 0, c.Quality));
  }
  CloseEdited(form);
}

// "Add + symbol to image filenames on saving", checked in the Preferences
// dialog: "Save Image as..." proposes the photo's name with a "+" before
// the extension, in the photo's own type, and "Save Image" (Ctrl+S) writes that name in the photo's
// own type beside it without asking, and again there at the next Ctrl+S.
// A file of that name the user did not choose is replaced only through the
// dialog, which proposes it. The photo never changes.
TEST_F(ExchangeTest, ThePlusPreferenceNamesTheSavedImageAndCtrlSWritesThereWithoutAsking) {
  const struct {
    const char* Name;
    const char* Photo;
    bool SaveAs;
    bool Earlier;          // a file of the "+" name stands there already
    const char* Proposed;  // by the dialog; empty: no dialog
    const char* Written;
  } cases[] = {
      {"save as, PNG photo", "dawn.png", true, false, "dawn+.png", "dawn+.png"},
      {"save as, JPEG photo", "noon.jpg", true, false, "noon+.jpg", "noon+.jpg"},
      {"save, PNG photo", "dusk.png", false, false, "", "dusk+.png"},
      {"save, JPEG photo", "night.jpeg", false, false, "", "night+.jpeg"},
      {"save over an earlier file", "rain.jpg", false, true, "rain+.jpg", "rain+.jpg"},
  };
  auto form = StartedForm();
  SetInPreferences(*form, [](TVantorelPreferencesForm& f) {
    f.CheckBox("AddPlusSymbolToImageFilenamesCheckBox")->setChecked(false);
  });
  SetInPreferences(*form, [](TVantorelPreferencesForm& f) {
    f.CheckBox("AddPlusSymbolToImageFilenamesCheckBox")->setChecked(true);
  });
  ASSERT_TRUE(VantorelPreferences().Checked("AddPlusSymbolToImageFilenamesCheckBox"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::filesystem::path photo = dir / c.Photo, written = dir / c.Written;
    WritePhoto(photo, 40, 30);
    const std::string photoBytes = ReadFileBytes(photo);
    if (c.Earlier) WriteFileBytes(written, "an earlier file");
    ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(photo.string(), false, true, true));
    std::vector<TFileDialogRequest> requests;
    const TFileDialogRoutine previous = SetFileDialogRoutine(TakingTheProposal(requests));
    const QKeyCombination key =
        c.SaveAs ? QKeyCombination(Qt::CTRL | Qt::SHIFT | Qt::Key_S) : QKeyCombination(Qt::CTRL | Qt::Key_S);
    PressOnWindow(*form, key);
    std::vector<std::string> proposed;
    for (const TFileDialogRequest& r : requests) proposed.push_back(r.InitialFile);
    EXPECT_EQ(proposed,
              *c.Proposed ? std::vector<std::string>{(dir / c.Proposed).string()} : std::vector<std::string>{});
    EXPECT_EQ(Identify(written).Width, 40) << Identify(written).Output;
    // The next Ctrl+S writes the same file again, without asking.
    std::error_code ec;
    const auto earlier = std::filesystem::last_write_time(written, ec) - std::chrono::hours(1);
    std::filesystem::last_write_time(written, earlier, ec);
    requests.clear();
    PressOnWindow(*form, QKeyCombination(Qt::CTRL | Qt::Key_S));
    EXPECT_TRUE(requests.empty());
    EXPECT_GT(std::filesystem::last_write_time(written, ec), earlier) << "not written again";
    SetFileDialogRoutine(previous);
    EXPECT_TRUE(ReadFileBytes(photo) == photoBytes) << "the photo changed";
  }
  CloseEdited(form);
}
