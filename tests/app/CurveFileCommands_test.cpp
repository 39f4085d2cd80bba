#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QTest>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/commands/CurveFileCommands.h"
#include "app/view/ImageViewFeed.h"
#include "app/pages/ModelCurvesPage.h"
#include "app/commands/FileCommands.h"
#include "app/CurvesWindowTestSupport.h"
#include "base/ShowMessageUniversal.h"
#include "controls/EnvelopeGraphBox.h"
#include "controls/GlyphSwitch.h"
#include "controls/QelFileDialogs.h"
#include "controls/QelRadioGroup.h"
#include "io/CurveFiles.h"
#include "io/Images_FreeImage.h"
#include "base/ImageHolder.h"
#include "lut/EnvelopeDots.h"
#include "pipeline/ControlledParameterKinds.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ModelCurves.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"
#include "platform/PlatformKeys.h"
#include "support/TestSupport.h"

using namespace vantorel::test;
namespace fs = std::filesystem;

namespace {

// Answers every file dialog with Name (empty: cancelled) and keeps the requests.
class DialogAnswers {
public:
  DialogAnswers() {
    FPrevious = SetFileDialogRoutine([this](const TFileDialogRequest& r) {
      Requests.push_back(r);
      TFileDialogAnswer a;
      a.Accepted = !Name.empty();
      if (a.Accepted) a.Names = {Name};
      return a;
    });
  }
  ~DialogAnswers() { SetFileDialogRoutine(FPrevious); }
  std::string Name;
  std::vector<TFileDialogRequest> Requests;

private:
  TFileDialogRoutine FPrevious;
};

// The curve records of an .acv file: the bytes after the header, up to the
// end of the fourth record.
std::string FourRecords(const std::string& bytes) {
  size_t at = 4;
  for (int record = 0; record < 4; ++record) {
    if (at + 2 > bytes.size()) return {};
    const size_t count = static_cast<uint8_t>(bytes[at]) << 8 | static_cast<uint8_t>(bytes[at + 1]);
    at += 2 + count * 4;
  }
  return at <= bytes.size() ? bytes.substr(4, at - 4) : std::string{};
}

// The records as the program reads them back: a record that starts after
// input 0 gets a copy of its first pair at input 0, one that ends before
// input 255 a copy of its last pair at 255 (the RGB curves keep end points).
std::string WithEndPoints(const std::string& records) {
  const auto word = [&](size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(records[at]) << 8 | static_cast<uint8_t>(records[at + 1]));
  };
  const auto put = [](std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v & 0xFF));
  };
  std::string out;
  for (size_t at = 0; at + 2 <= records.size();) {
    const size_t count = word(at);
    const size_t first = at + 2, last = first + (count - 1) * 4;
    const bool head = word(first + 2) != 0, tail = word(last + 2) != 255;
    put(out, static_cast<uint16_t>(count + head + tail));
    if (head) put(out, word(first)), put(out, 0);
    out += records.substr(first, count * 4);
    if (tail) put(out, word(last)), put(out, 255);
    at = first + count * 4;
  }
  return out;
}

class CurveFilesTest : public CurvesWindowTest {
protected:
  std::string CurvesText() const {
    const TRGBCurvesAdjustments& u = *Form->Doc.Preset->RGBCurves;
    return u.Master->Dots->AsText() + u.Red->Dots->AsText() + u.Green->Dots->AsText() + u.Blue->Dots->AsText();
  }
  void Shape() {
    TRGBCurvesAdjustments& u = *Form->Doc.Preset->RGBCurves;
    u.Red->Dots->AddPoint(5000, 14000, 100);
    u.Master->Dots->AddPoint(9000, 20000, 100);
  }
  DialogAnswers Dialogs;
};

TEST_F(CurveFilesTest, EveryInstakitCurveLoadsAndSavesBackItsRecordsWithTheirEndPoints) {
  VANTOREL_REQUIRE_SHARED(folder, "instakit/acv");
  int files = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    if (e.path().extension() != ".acv") continue;
    ++files;
    SCOPED_TRACE(e.path().filename().string());
    const int32_t steps = Form->Doc.ActiveUndoList->Count();
    Dialogs.Name = e.path().string();
    Parts(*Form).CurveFileCommands()->LoadRGBCurvesMenuItemClick();
    EXPECT_EQ(StepsFrom(steps), std::vector<std::string>{"Load RGB curves"});
    const fs::path saved = dir / "saved.acv";
    Dialogs.Name = saved.string();
    Parts(*Form).CurveFileCommands()->SaveRGBCurvesMenuItemClick();
    const std::string original = FourRecords(ReadFileBytes(e.path()));
    ASSERT_FALSE(original.empty());
    EXPECT_EQ(FourRecords(ReadFileBytes(saved)), WithEndPoints(original));
  }
  EXPECT_EQ(files, 20);
}

// A Photoshop curves file whose curves stop short of black or white, read
// by Load RGB curves and by the Open command: the RGB curves the page shows
// reach from input 0 to input 255, the added ends copying the nearest
// point, and the points of the file stay as they were.
TEST_F(CurveFilesTest, AnAcvCurveWithoutEndPointsGetsThem) {
  // Per curve (output, input) pairs: master short at both ends, red whole,
  // green short at white, blue short at black.
  const std::vector<std::vector<std::pair<int, int>>> records = {
      {{30, 20}, {220, 200}}, {{0, 0}, {255, 255}}, {{10, 0}, {200, 240}}, {{50, 40}, {128, 128}, {255, 255}}};
  std::string bytes("\0\4\0\4", 4);
  const auto put = [&](int v) {
    bytes.push_back(static_cast<char>(v >> 8));
    bytes.push_back(static_cast<char>(v & 0xFF));
  };
  for (const auto& r : records) {
    put(static_cast<int>(r.size()));
    for (auto [output, input] : r) put(output), put(input);
  }
  const fs::path file = dir / "short.acv";
  WriteFileBytes(file, bytes);
  const auto expected = [&](size_t curve) {
    std::vector<std::pair<int32_t, int32_t>> points;
    for (auto [output, input] : records[curve]) points.push_back({input * 16384 / 255, output * 32767 / 255});
    if (points.front().first != 0) points.insert(points.begin(), {0, points.front().second});
    if (points.back().first != 16384) points.push_back({16384, points.back().second});
    return points;
  };
  const TRGBCurvesAdjustments& u = *Form->Doc.Preset->RGBCurves;
  const TEnvelopeDots* curves[] = {u.Master->Dots.get(), u.Red->Dots.get(), u.Green->Dots.get(), u.Blue->Dots.get()};
  const std::function<void()> roads[] = {
      [&] {
        Dialogs.Name = file.string();
        Parts(*Form).CurveFileCommands()->LoadRGBCurvesMenuItemClick();
      },
      [&] { Parts(*Form).FileOpening()->OpenFileByType(file.string(), false, false); }};
  for (size_t road = 0; road < 2; ++road) {
    SCOPED_TRACE(road == 0 ? "Load RGB curves" : "Open");
    Shape();
    roads[road]();
    for (size_t c = 0; c < 4; ++c) {
      std::vector<std::pair<int32_t, int32_t>> shown;
      for (int32_t i = 0; i < curves[c]->Count(); ++i) shown.push_back({curves[c]->Point(i).X, curves[c]->Point(i).Y});
      EXPECT_EQ(shown, expected(c)) << "curve " << c;
      EXPECT_EQ(curves[c]->GetValue(0), expected(c).front().second) << "curve " << c;
      EXPECT_EQ(curves[c]->GetValue(16384), expected(c).back().second) << "curve " << c;
    }
  }
}

TEST_F(CurveFilesTest, ATruncatedFileChangesNothing) {
  VANTOREL_REQUIRE_SHARED(source, "instakit/acv/green.acv");
  const std::string bytes = ReadFileBytes(source);
  Shape();
  const std::string before = CurvesText();
  const int32_t steps = Form->Doc.ActiveUndoList->Count();
  // Cut inside the fourth record (the first three read whole), in the middle,
  // and right after the first record's count.
  const size_t fourEnd = 4 + FourRecords(bytes).size();
  for (const size_t keep : {fourEnd - 3, bytes.size() / 2, size_t{6}}) {
    SCOPED_TRACE(keep);
    const fs::path cut = dir / "cut.acv";
    WriteFileBytes(cut, bytes.substr(0, keep));
    Dialogs.Name = cut.string();
    Parts(*Form).CurveFileCommands()->LoadRGBCurvesMenuItemClick();
    EXPECT_FALSE(Parts(*Form).CurveFileCommands()->LoadPhotoshopCurves(cut.string()));
    Parts(*Form).CurveFileCommands()->CurvesFileDrop({cut.string()});
    Parts(*Form).FileOpening()->OpenFileByType(cut.string(), false, false);
    EXPECT_EQ(CurvesText(), before);
    EXPECT_EQ(Form->Doc.ActiveUndoList->Count(), steps);
  }
  EXPECT_FALSE(Form->Doc.Preset->RGBCurves->MasterEnabled->GetBoolean()) << "a refused file switches nothing on";
}

// A curve file that holds no curve is refused with a message, changes no
// curve and leaves no undo step behind.
std::vector<std::string> Reports;
void RecordReport(const std::string& text) { Reports.push_back(text); }

TEST_F(CurveFilesTest, AFileWithoutCurvesIsRefusedAndRecordsNoStep) {
  const TShowMessageProc previous = SetShowMessageProc(RecordReport);
  Shape();
  const std::string before = CurvesText();
  const int32_t steps = Form->Doc.ActiveUndoList->Count();
  const std::pair<const char*, std::string> files[] = {
      {"empty.rtc", "Spline\n"},
      {"settings.lrtemplate", "s = {\r\n\tvalue = {\r\n\t},\r\n}"},
      {"none.copreset", "<?xml version=\"1.0\"?>\r\n<SL Engine=\"1200\">\r\n</SL>"},
      {"header.acv", std::string("\0\4\0\1", 4)},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const fs::path file = dir / name;
    WriteFileBytes(file, bytes);
    Reports.clear();
    Parts(*Form).FileOpening()->OpenFileByType(file.string(), false, false);
    ASSERT_FALSE(Reports.empty()) << "the refusal is told";
    EXPECT_NE(Reports.back().find(file.string()), std::string::npos) << Reports.back();
    EXPECT_EQ(CurvesText(), before);
    EXPECT_EQ(Form->Doc.ActiveUndoList->Count(), steps);
  }
  SetShowMessageProc(previous);
  EXPECT_FALSE(Form->Doc.Preset->RGBCurves->MasterEnabled->GetBoolean()) << "a refused file switches nothing on";
}

TEST_F(CurveFilesTest, UpperCaseACVLoadsDirectlyOtherExtensionsByType) {
  VANTOREL_REQUIRE_SHARED(source, "instakit/acv/red.acv");
  const fs::path upper = dir / "RED.ACV";
  fs::copy_file(source, upper);
  int32_t steps = Form->Doc.ActiveUndoList->Count();
  Dialogs.Name = upper.string();
  Parts(*Form).CurveFileCommands()->LoadRGBCurvesMenuItemClick();
  EXPECT_EQ(StepsFrom(steps), std::vector<std::string>{"Load RGB curves"});

  TEnvelopeDots m, r, g, b;
  for (TEnvelopeDots* c : {&m, &r, &g, &b}) c->Reset(2);
  r.AddPoint(8192, 24000, 100);
  const fs::path lr = dir / "look.lrtemplate";
  ASSERT_TRUE(SaveLRTemplateCurves(lr, m, r, g, b));
  steps = Form->Doc.ActiveUndoList->Count();
  Dialogs.Name = lr.string();
  Parts(*Form).CurveFileCommands()->LoadRGBCurvesMenuItemClick();
  EXPECT_EQ(StepsFrom(steps), std::vector<std::string>{"Load curves from look.lrtemplate"})
      << "the open-by-type road records its own step";
  EXPECT_NEAR(Form->Doc.Preset->RGBCurves->Red->Dots->GetValueS(8192.0f), 24000.0f, 200.0f);
}

TEST_F(CurveFilesTest, CaptureOneCurvesBringTheLuminanceCurveAlong) {
  Shape();
  Form->Doc.Preset->ModelCurves->Luminance->Dots->AddPoint(8192, 22000, 100);
  const fs::path file = dir / "look.copreset";
  Dialogs.Name = file.string();
  Parts(*Form).CurveFileCommands()->SaveRGBCurvesMenuItemClick();
  ASSERT_TRUE(fs::exists(file));
  const float red = Form->Doc.Preset->RGBCurves->Red->Dots->GetValueS(5000.0f);
  for (TEnvelopeDots* c :
       {Form->Doc.Preset->RGBCurves->Red->Dots.get(), Form->Doc.Preset->ModelCurves->Luminance->Dots.get()})
    c->Reset(2);
  const int32_t steps = Form->Doc.ActiveUndoList->Count();
  Dialogs.Name = file.string();
  Parts(*Form).CurveFileCommands()->LoadRGBCurvesMenuItemClick();
  EXPECT_EQ(StepsFrom(steps), std::vector<std::string>{"Load Capture One Curves"});
  EXPECT_NEAR(Form->Doc.Preset->RGBCurves->Red->Dots->GetValueS(5000.0f), red, 300.0f);
  EXPECT_NEAR(Form->Doc.Preset->ModelCurves->Luminance->Dots->GetValueS(8192.0f), 22000.0f, 300.0f);
  EXPECT_TRUE(Form->Doc.Preset->ModelCurves->LuminanceCurveEnabled->GetBoolean());
  EXPECT_TRUE(Form->Doc.Preset->RGBCurves->MasterEnabled->GetBoolean());
}

TEST_F(CurveFilesTest, SavingForOtherProgramsLeavesThePageCurvesAlone) {
  Shape();
  const std::string before = CurvesText();
  for (const char* name : {"look.lrtemplate", "look.xmp"}) {
    SCOPED_TRACE(name);
    const fs::path file = dir / name;
    Dialogs.Name = file.string();
    Parts(*Form).CurveFileCommands()->SaveRGBCurvesMenuItemClick();
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(CurvesText(), before);
  }
  if (std::system("command -v exiv2 >/dev/null 2>&1") != 0) GTEST_SKIP() << "exiv2 is not installed";
  const std::string command = "exiv2 -px '" + (dir / "look.xmp").string() + "' 2>&1";
  std::string printed;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) printed.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << printed;
  for (const char* key : {"Xmp.crs.ToneCurvePV2012 ", "Xmp.crs.ToneCurvePV2012Red", "Xmp.crs.ToneCurvePV2012Green",
                          "Xmp.crs.ToneCurvePV2012Blue"})
    EXPECT_NE(printed.find(key), std::string::npos) << key << "\n" << printed;
}

TEST_F(CurveFilesTest, DropsRecordWhatTheyLoaded) {
  const fs::path json = dir / "tone.json";
  WriteFileBytes(json, "{\"RedTRC\": [0, 0.3, 1], \"GreenTRC\": [0, 0.5, 1], \"BlueTRC\": [0, 0.6, 1]}");
  int32_t steps = Form->Doc.ActiveUndoList->Count();
  Parts(*Form).CurveFileCommands()->CurvesFileDrop({json.string()});
  EXPECT_EQ(StepsFrom(steps), std::vector<std::string>{"Load curves from " + json.string()});

  // An image goes to the curve extraction; its step only when curves came out.
  const fs::path image = dir / "graded.png";
  WriteFileBytes(image, "not read here");
  steps = Form->Doc.ActiveUndoList->Count();
  Parts(*Form).CurveFileCommands()->CurvesFileDrop({image.string()});
  EXPECT_EQ(Form->Doc.ActiveUndoList->Count(), steps) << "nothing extracted, nothing recorded";
  // A real grade of the work image: every channel darkened by a curve.
  const int32_t side = 64;
  TImageVBPP::Dispose(&Form->Doc.SourceImage);
  Form->Doc.SourceImage.Realloc(side, side, false);
  TImage32Holder graded(side, side);
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x) {
      const uint32_t v = static_cast<uint32_t>((x + y * side) * 255 / (side * side - 1));
      const uint32_t w = v * v / 255;
      Form->Doc.SourceImage.Image32.Data[y * side + x] = 0xFF000000u | v << 16 | v << 8 | v;
      graded->Data[y * side + x] = 0xFF000000u | w << 16 | w << 8 | w;
    }
  Parts(*Form).ViewFeed()->SourceImageChanged();
  ASSERT_TRUE(SaveImage32ToFile(graded.I, image, TICCProfileBlob{}));
  steps = Form->Doc.ActiveUndoList->Count();
  Parts(*Form).CurveFileCommands()->CurvesFileDrop({image.string()});
  EXPECT_EQ(StepsFrom(steps), std::vector<std::string>{"Extract curves"});

  VANTOREL_REQUIRE_SHARED(acv, "instakit/acv/desert.acv");
  steps = Form->Doc.ActiveUndoList->Count();
  Parts(*Form).CurveFileCommands()->CurvesFileDrop({acv.string()});
  EXPECT_EQ(StepsFrom(steps), std::vector<std::string>{"Load curves"});
  EXPECT_TRUE(Form->Doc.Preset->RGBCurves->MasterEnabled->GetBoolean());
  EXPECT_TRUE(Form->Doc.Preset->RGBCurves->RGBEnabled->GetBoolean());
}

// "Paste" with Alt held on the Curves page takes a graded picture from the
// clipboard as a grade to copy: the RGB curves become the picture's, as
// when the same picture is dropped on the page, in one undo step, and the
// work image stays. On another page the same paste makes the picture the
// work image.
TEST_F(CurveFilesTest, APictureAltPastedOnTheCurvesPageGivesItsCurves) {
  const int32_t side = 64;
  TImageVBPP::Dispose(&Form->Doc.SourceImage);
  Form->Doc.SourceImage.Realloc(side, side, false);
  QImage graded(side, side, QImage::Format_RGB32);
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x) {
      const uint32_t v = static_cast<uint32_t>((x + y * side) * 255 / (side * side - 1));
      const uint32_t w = v * v / 255;
      Form->Doc.SourceImage.Image32.Data[y * side + x] = 0xFF000000u | v << 16 | v << 8 | v;
      graded.setPixel(x, y, qRgb(int(w), int(w / 2), int(255 - w)));
    }
  Parts(*Form).ViewFeed()->SourceImageChanged();
  Parts(*Form).WorkFileName() = "ramp.png";
  QGuiApplication::clipboard()->setImage(graded);
  auto* paste = Form->findChild<TGlyphSwitch*>("PasteImageGlyphSwitch");
  ASSERT_NE(paste, nullptr);
  const auto altPaste = [&] {
    SetKeyStateHook([](int vk) { return vk == VK_MENU; });
    QTest::mouseClick(paste, Qt::LeftButton, Qt::AltModifier);
    SetKeyStateHook({});
    SettleThreads(*Form);
  };

  const std::string before = CurvesText();
  int32_t steps = Form->Doc.ActiveUndoList->Count();
  altPaste();
  EXPECT_EQ(StepsFrom(steps), std::vector<std::string>{"Extract curves"});
  const std::string pasted = CurvesText();
  EXPECT_NE(pasted, before);
  EXPECT_EQ(Parts(*Form).WorkFileName(), "ramp.png");
  ASSERT_FALSE(Form->Doc.SourceImage.Is16());
  EXPECT_EQ(Form->Doc.SourceImage.Image32.Data[side * side / 2] & 0xFFu, 127u) << "the work image stays";
  EXPECT_TRUE(Shown("No image in clipboard").empty());
  // The same picture dropped on the page gives the same curves.
  const fs::path file = dir / "graded.png";
  ASSERT_TRUE(graded.save(QString::fromStdString(file.string())));
  for (TEnvelopeDots* c : {Form->Doc.Preset->RGBCurves->Red->Dots.get(), Form->Doc.Preset->RGBCurves->Blue->Dots.get()})
    c->Reset(2);
  Parts(*Form).CurveFileCommands()->CurvesFileDrop({file.string()});
  EXPECT_EQ(CurvesText(), pasted);

  Parts(*Form).Navigation()->SelectPage(piTransform);
  steps = Form->Doc.ActiveUndoList->Count();
  altPaste();
  EXPECT_EQ(Parts(*Form).WorkFileName(), " *** Image from clipboard ***");
  EXPECT_TRUE(StepsFrom(steps).empty());
}

TEST_F(CurveFilesTest, SingleCurvesRoundTripAndFailedSavesAreReported) {
  TEnvelopeDots& satSat = *Form->Doc.Preset->ModelCurves->Saturation->Dots;
  satSat.AddPoint(6000, 9000, 100);
  Parts(*Form).ModelCurvesEditor()->SatLumRadioGroup->SetItemIndex(3);
  const fs::path file = dir / "single.acv";
  Dialogs.Name = file.string();
  Parts(*Form).CurveFileCommands()->Savesinglecurve1Click();
  ASSERT_TRUE(fs::exists(file));
  satSat.Reset(2);
  const int32_t steps = Form->Doc.ActiveUndoList->Count();
  Parts(*Form).CurveFileCommands()->Loadsinglecurve1Click();
  EXPECT_EQ(StepsFrom(steps), std::vector<std::string>{"Load single Sat/Sat curve"});
  EXPECT_EQ(satSat.Count(), 3);
  EXPECT_NEAR(satSat.GetValueS(6000.0f), 9000.0f, 200.0f);

  const fs::path missing = dir / "no such folder" / "single.acv";
  Dialogs.Name = missing.string();
  Parts(*Form).CurveFileCommands()->Savesinglecurve1Click();
  EXPECT_EQ(Shown("Failed to save curve to " + missing.string()).size(), 1u);
}

TEST_F(CurveFilesTest, ASingleCurveSaveIntoAReadOnlyFolderIsReported) {
  const fs::path locked = dir / "locked";
  fs::create_directory(locked);
  fs::permissions(locked, fs::perms(0555));
  Dialogs.Name = (locked / "single.rtc").string();
  {
    vantorel::test::ScopedOrdinaryFileRights asAUser;
    Parts(*Form).CurveFileCommands()->Savesinglecurve1Click();
  }
  fs::permissions(locked, fs::perms(0755));
  EXPECT_EQ(Shown("Failed to save curve to " + (locked / "single.rtc").string()).size(), 1u);
  EXPECT_FALSE(fs::exists(locked / "single.rtc"));
}

TEST_F(CurveFilesTest, ARefusedRGBSaveIsReported) {
  // Twenty points are more than the .acv format holds.
  TEnvelopeDots& master = *Form->Doc.Preset->RGBCurves->Master->Dots;
  for (int32_t i = 1; i < 19; ++i) master.AddPoint(i * 800, i * 1600, 10);
  ASSERT_GT(master.Count(), 19);
  const fs::path file = dir / "many.acv";
  Dialogs.Name = file.string();
  Parts(*Form).CurveFileCommands()->SaveRGBCurvesMenuItemClick();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(Shown("Failed to save RGB curves to " + file.string()).size(), 1u);
}

}  // namespace
