// Opening files: the dispatcher by extension, the work image's loads and
// their failures, the raw road through LogC, drops and stepping through a
// folder.

#include <gtest/gtest.h>

#include <QMessageBox>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/MainFormTestSupport.h"
#include "controls/QelFileDialogs.h"
#include "controls/QelTips.h"
#include "io/Images_FreeImage.h"
#include "io/TestDng.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/LutRenderer.h"
#include "pipeline/RecentFiles.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_LogDecoder.h"
#include "platform/GuiCalls.h"
#include "support/ExifJpeg.h"

using namespace vantorel::test;
namespace fs = std::filesystem;

namespace {

// Records which part each file was handed to.
class RecordingFileHooks : public TMainFormHooks {
public:
  std::vector<std::string> Calls;
  bool Load3DLAnswer = false;
  bool CurveAnswer = true;
  std::vector<std::string> Notifications;
  std::vector<fs::path> Folders;

  void Note(const std::string& what, const fs::path& p) { Calls.push_back(what + " " + p.filename().string()); }
  bool Load3DL(TVantorelMainForm&, const fs::path& p) override {
    Note("Load3DL", p);
    return Load3DLAnswer;
  }
  void LoadExternalLUT(TVantorelMainForm&, const fs::path& p) override { Note("LoadExternalLUT", p); }
  bool LoadTessellonFile(TVantorelMainForm&, const fs::path& p) override {
    Note("LoadTessellonFile", p);
    return true;
  }
  bool OpenBatchFile(TVantorelMainForm&, const fs::path& p) override {
    Note("OpenBatchFile", p);
    return true;
  }
  bool LoadChannelMixerPreset(TVantorelMainForm&, const fs::path& p) override {
    Note("LoadChannelMixerPreset", p);
    return true;
  }
  bool LoadColorSwatches(TVantorelMainForm&, const fs::path& p) override {
    Note("LoadColorSwatches", p);
    return true;
  }
  bool LoadPresetXML(TVantorelMainForm&, const fs::path& p) override {
    Note("LoadPresetXML", p);
    return true;
  }
  bool LoadPreset(TVantorelMainForm&, const fs::path& p) override {
    Note("LoadPreset", p);
    return true;
  }
  bool LoadCurveFile(TVantorelMainForm&, const fs::path& p, const std::string& kind) override {
    Note("LoadCurveFile " + kind, p);
    return CurveAnswer;
  }
  void SetToolIndex(TVantorelMainForm&, int index) override { Calls.push_back("SetToolIndex " + std::to_string(index)); }
  void ShowNotification(TVantorelMainForm&, const std::string& text) override { Notifications.push_back(text); }
  void OpenLookManagerFolder(TVantorelMainForm&, const fs::path& p) override { Folders.push_back(p); }
};

// A PNG of W x H with a gradient, written through the image library.
void WritePng(const fs::path& file, int w, int h) {
  TImage64Holder image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image->Data[y * w + x] = {uint16_t(x * 1000), uint16_t(y * 1000), 30000, 65535};
  ASSERT_TRUE(SaveImage64ToFile(image.I, file, TICCProfileBlob{}));
}

class FilesTest : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    hooks = std::make_shared<RecordingFileHooks>();
    AddMainFormHooks(hooks);
  }
  std::shared_ptr<RecordingFileHooks> hooks;
};

struct TDispatchCase {
  const char* Name;
  bool Load3DLAnswer;
  std::vector<std::string> Calls;
  const char* UndoCaption;  // "" when none is recorded
};

class OpenFileByTypeTable : public FilesTest, public ::testing::WithParamInterface<TDispatchCase> {};

TEST_P(OpenFileByTypeTable, RoutesByExtension) {
  const TDispatchCase& c = GetParam();
  hooks->Load3DLAnswer = c.Load3DLAnswer;
  auto form = StartedForm();
  hooks->Calls.clear();
  const int32_t steps = form->ActiveUndoList->Count();
  const std::string file = (dir / c.Name).string();
  WriteFileBytes(file, "x");
  form->OpenFileByType(file, true, false);
  EXPECT_EQ(hooks->Calls, c.Calls);
  if (*c.UndoCaption) {
    ASSERT_EQ(form->ActiveUndoList->Count(), steps + 1);
    EXPECT_EQ(form->ActiveUndoList->Caption(steps), c.UndoCaption);
  } else {
    EXPECT_EQ(form->ActiveUndoList->Count(), steps);
  }
  CloseAndWait(*form);
}

INSTANTIATE_TEST_SUITE_P(
    Extensions, OpenFileByTypeTable,
    ::testing::Values(
        TDispatchCase{"side.XMP", false, {}, ""},
        TDispatchCase{"look.cube", false, {"Load3DL look.cube", "LoadExternalLUT look.cube"}, ""},
        TDispatchCase{"look.cube", true, {"Load3DL look.cube"}, ""},
        TDispatchCase{"look.3dl", false, {"Load3DL look.3dl", "LoadExternalLUT look.3dl"}, ""},
        TDispatchCase{"cam.dcp", false, {"LoadExternalLUT cam.dcp"}, ""},
        TDispatchCase{"chart.cie", false, {"SetToolIndex 7", "LoadTessellonFile chart.cie"}, ""},
        TDispatchCase{"run.lub", false, {"OpenBatchFile run.lub"}, ""},
        TDispatchCase{"mix.cha", false, {"LoadChannelMixerPreset mix.cha"}, ""},
        TDispatchCase{"sw.aco", false, {"LoadColorSwatches sw.aco"}, ""},
        TDispatchCase{"p.lux", false, {"LoadPresetXML p.lux"}, ""},
        TDispatchCase{"p.vrp", false, {"LoadPreset p.vrp"}, ""},
        TDispatchCase{"c.lrtemplate", false, {"LoadCurveFile LRTEMPLATE c.lrtemplate"}, "Load curves from c.lrtemplate"},
        TDispatchCase{"c.acv", false, {"LoadCurveFile ACV c.acv"}, "Load curves"},
        TDispatchCase{"c.copreset", false, {"LoadCurveFile COPRESET c.copreset"}, "Load Capture One Curves"}));

TEST_F(FilesTest, UnknownExtensionsGoToLoadPictureAndDebugWordsDoNothing) {
  auto form = StartedForm();
  hooks->Calls.clear();
  form->OpenFileByType((dir / "nothing.weird").string(), true, false);
  EXPECT_EQ(Shown("not found").size(), 1u);
  form->OpenFileByType("DEBUG", true, false);
  form->OpenFileByType("debug.txt", true, false);
  EXPECT_EQ(Shown("not found").size(), 1u);
  EXPECT_TRUE(hooks->Calls.empty());
  CloseAndWait(*form);
}

TEST_F(FilesTest, LastResolvesTheNewestRecentEntryAndAnEmptyListOpensNothing) {
  auto form = StartedForm();
  hooks->Calls.clear();
  form->OpenFileByType("*LAST*.cube", true, true);
  EXPECT_TRUE(hooks->Calls.empty());
  EXPECT_EQ(Shown("There is no recent file").size(), 1u);
  form->RecentLists[TVantorelMainForm::RecentLuts]->Add((dir / "old.cube").string());
  form->RecentLists[TVantorelMainForm::RecentLuts]->Add((dir / "new.cube").string());
  form->OpenFileByType("*LAST*.cube", true, true);
  EXPECT_EQ(hooks->Calls, (std::vector<std::string>{"Load3DL new.cube", "LoadExternalLUT new.cube"}));

  // Images: "*LAST*" on an empty list keeps everything as it was.
  EXPECT_FALSE(form->LoadPicture("*LAST*.jpg", false, true, true));
  EXPECT_EQ(Shown("There is no recent image").size(), 1u);
  EXPECT_TRUE(form->WorkFileName.empty());
  CloseAndWait(*form);
}

// A photograph stored on its side opens upright: a 40 x 20 JPEG whose Exif
// orientation is 6 becomes a 20 x 40 work image, its top left red.
TEST_F(FilesTest, PhotographsOpenUprightByTheirExifOrientation) {
  const fs::path photo = dir / "sideways.jpg";
  WriteFileBytes(photo, vantorel::test::QuadrantJpeg(40, 20, 6));
  auto form = StartedForm();
  ASSERT_TRUE(form->LoadPicture(photo.string(), false, true, true));
  const TImage64& image = form->SourceImage.Image64;
  ASSERT_EQ(image.Width, 20);
  ASSERT_EQ(image.Height, 40);
  // Orientation 6 puts the stored picture's bottom left (blue) at the top left.
  const TRGBAPixel64& topLeft = image.Data[5 * 20 + 5];
  EXPECT_LT(topLeft.R, 0x3000);
  EXPECT_GT(topLeft.B, 0xC000);
  CloseAndWait(*form);
}

TEST_F(FilesTest, FailedLoadsLeaveThePreviousImageNamesAndProfile) {
  const fs::path photo = SharedDataFolder() / "plantcv" / "source1_img.png";
  if (!fs::exists(photo)) GTEST_SKIP() << "no plantcv photo in " << photo;
  auto form = StartedForm();
  ASSERT_TRUE(form->LoadPicture(photo.string(), false, true, true));
  EXPECT_EQ(form->WorkFileName, photo.string());
  EXPECT_TRUE(form->DocumentUnchanged);
  EXPECT_FALSE(TImage64::IsEmpty(form->SourceImage.Image64));
  EXPECT_EQ(form->RecentLists[TVantorelMainForm::RecentImages]->Files.Get(0), photo.string());

  form->DocumentUnchanged = false;
  const TRGBAPixel64* pixels = form->SourceImage.Image64.Data;
  const int32_t width = form->SourceImage.Image64.Width;
  const std::vector<uint8_t> profile = form->SourceProfile.Data;
  const std::string profileName = form->SourceProfileName;
  const std::shared_ptr<FIBITMAP> metadata = form->MetadataBitmap;

  const std::string truncated = (dir / "truncated.png").string();
  const std::string bytes = ReadFileBytes(photo);
  WriteFileBytes(truncated, bytes.substr(0, bytes.size() / 2));
  const std::string onePixel = (dir / "one.png").string();
  WritePng(onePixel, 1, 1);
  const std::string missing = (dir / "missing.jpg").string();

  for (const std::string& bad : {missing, truncated, onePixel}) {
    SCOPED_TRACE(bad);
    const size_t boxes = sink->Count();
    EXPECT_FALSE(form->LoadPicture(bad, false, true, true));
    EXPECT_GT(sink->Count(), boxes);  // the user is told
    EXPECT_EQ(form->SourceImage.Image64.Data, pixels);
    EXPECT_EQ(form->SourceImage.Image64.Width, width);
    EXPECT_EQ(form->WorkFileName, photo.string());
    EXPECT_EQ(form->SourceProfile.Data, profile);
    EXPECT_EQ(form->SourceProfileName, profileName);
    EXPECT_EQ(form->MetadataBitmap, metadata);
    EXPECT_FALSE(form->DocumentUnchanged);
    EXPECT_EQ(form->RecentLists[TVantorelMainForm::RecentImages]->Count(), 1);
  }
  EXPECT_EQ(Shown("File " + missing + " not found").size(), 1u);
  EXPECT_EQ(Shown("No image loaded from " + onePixel).size(), 1u);
  CloseAndWait(*form);
}

TEST_F(FilesTest, ARawFileStandsInAsLogCTiffWrittenOnce) {
  const fs::path raw = dir / "shot.dng";
  WriteTestDng(raw);
  auto form = StartedForm();
  ASSERT_NE(form->Preset->LogDecoder, nullptr);
  ASSERT_EQ(form->Preset->LogDecoder->InputLog->Value, 0);
  const int32_t steps = form->ActiveUndoList->Count();

  ASSERT_TRUE(form->LoadPicture(raw.string(), false, true, true));
  const fs::path logc = dir / "shot_LogC.tif";
  ASSERT_TRUE(fs::exists(logc));
  EXPECT_EQ(form->WorkFileName, logc.string());
  EXPECT_EQ(form->SourceFileName, raw.string());
  EXPECT_EQ(form->Preset->LogDecoder->InputLog->Value, 1);
  ASSERT_EQ(form->ActiveUndoList->Count(), steps + 1);
  EXPECT_EQ(form->ActiveUndoList->Caption(steps), "Set settings from RAW file");
  EXPECT_EQ(form->SourceImage.Image64.Width, 64);
  EXPECT_TRUE(Shown("already exists").empty());
  // The saved file is the LogC image the document shows.
  TImage64Holder saved;
  ASSERT_TRUE(LoadImage64FromFile(saved.I, logc, false, 1.0f));
  EXPECT_EQ(saved->Width, 64);
  EXPECT_EQ(saved->Data[100].G, form->SourceImage.Image64.Data[100].G);

  const std::string before = ReadFileBytes(logc);
  const auto mtime = fs::last_write_time(logc);
  ASSERT_TRUE(form->LoadPicture(raw.string(), false, true, true));
  EXPECT_EQ(Shown("Warning: " + logc.string() + " already exists").size(), 1u);
  EXPECT_EQ(ReadFileBytes(logc), before);
  EXPECT_EQ(fs::last_write_time(logc), mtime);
  // Without the warning asked for, it is not shown.
  ASSERT_TRUE(form->LoadPicture(raw.string(), false, true, false));
  EXPECT_EQ(Shown("already exists").size(), 1u);
  CloseAndWait(*form);
}

TEST_F(FilesTest, ANonRawImageWithLogDecodingOnAsksAndYesTurnsItOff) {
  const std::string png = (dir / "a.png").string();
  WritePng(png, 8, 6);
  auto form = StartedForm();
  form->Preset->LogDecoder->InputLog->SetValue(3);
  const auto previous = SetModalDialogRunner([](QDialog&) { return int(QMessageBox::Yes); });
  ASSERT_TRUE(form->LoadPicture(png, false, true, true));
  SetModalDialogRunner(previous);
  EXPECT_EQ(form->Preset->LogDecoder->InputLog->Value, 0);
  EXPECT_TRUE(VantorelPreferences().Checked("WarnAboutLogLoadingCheckBox"));
  CloseAndWait(*form);
}

TEST_F(FilesTest, TwoDroppedImagesWithCompareOffGiveWorkAndReference) {
  const std::string first = (dir / "first.png").string(), second = (dir / "second.png").string();
  WritePng(first, 8, 6);
  WritePng(second, 10, 4);
  auto form = StartedForm();
  form->ShowReference = true;
  form->FormDropFiles({first, second});
  EXPECT_EQ(form->WorkFileName, first);
  EXPECT_EQ(form->ReferenceFileName, second);
  EXPECT_EQ(form->SourceImage.Image64.Width, 8);
  EXPECT_EQ(form->ReferenceImage->Width, 10);
  EXPECT_FALSE(form->ShowReference);

  // A folder opens the look manager there; a LUT goes by its extension.
  TFileNameList other;
  other.Add(dir.Path().string() + "/");
  other.Add((dir / "look.cube").string());
  form->OpenDroppedFiles(other);
  ASSERT_EQ(hooks->Folders.size(), 1u);
  EXPECT_EQ(hooks->Calls.back(), "LoadExternalLUT look.cube");
  CloseAndWait(*form);
}

TEST_F(FilesTest, NextAndPreviousStepThroughTheFolderBySortedName) {
  for (const char* n : {"a.png", "b.png", "c.png"}) WritePng(dir / n, 4, 4);
  WriteFileBytes(dir / "notes.txt", "x");
  auto form = StartedForm();
  ASSERT_TRUE(form->LoadPicture((dir / "b.png").string(), false, true, true));
  form->MenuFileLoadNextFileClick(true);
  EXPECT_EQ(form->WorkFileName, (dir / "c.png").string());
  form->MenuFileLoadNextFileClick(true);
  EXPECT_EQ(form->WorkFileName, (dir / "c.png").string());
  EXPECT_EQ(hooks->Notifications, std::vector<std::string>{"No next image found in the folder"});
  form->MenuFileLoadNextFileClick(false);
  form->MenuFileLoadNextFileClick(false);
  EXPECT_EQ(form->WorkFileName, (dir / "a.png").string());
  form->MenuFileLoadNextFileClick(false);
  EXPECT_EQ(hooks->Notifications.back(), "No previous image found in the folder");
  CloseAndWait(*form);
}

TEST_F(FilesTest, NextFromARawStandInStepsAmongTheSources) {
  WriteTestDng(dir / "r1.dng");
  WriteTestDng(dir / "r2.dng");
  auto form = StartedForm();
  ASSERT_TRUE(form->LoadPicture((dir / "r1.dng").string(), false, true, true));
  form->MenuFileLoadNextFileClick(true);
  EXPECT_EQ(form->SourceFileName, (dir / "r2.dng").string());
  EXPECT_EQ(form->WorkFileName, (dir / "r2_LogC.tif").string());
  form->MenuFileLoadNextFileClick(false);
  EXPECT_EQ(form->SourceFileName, (dir / "r1.dng").string());
  CloseAndWait(*form);
}

TEST_F(FilesTest, SwapSplitAndCropMoveTheImagesAsAsked) {
  const std::string png = (dir / "w.png").string();
  WritePng(png, 8, 6);
  auto form = StartedForm();
  ASSERT_TRUE(form->LoadPicture(png, false, true, true));
  form->Splitimagetoimageandreference1Click(true);
  EXPECT_EQ(form->SourceImage.Image64.Width, 4);
  EXPECT_EQ(form->ReferenceImage->Width, 4);
  EXPECT_EQ(form->ReferenceImage->Data[0].R, 4 * 1000);
  form->ReferenceFileName = "ref.png";
  form->Swapworkandreferenceimages1Click();
  EXPECT_EQ(form->WorkFileName, "ref.png");
  EXPECT_EQ(form->ReferenceFileName, png);
  EXPECT_EQ(form->SourceImage.Image64.Data[0].R, 4 * 1000);
  form->Cropcenterpartonimageandreference1Click();
  EXPECT_EQ(form->SourceImage.Image64.Width, 2);
  EXPECT_EQ(form->SourceImage.Image64.Height, 3);

  // No alpha selection: told, nothing cropped.
  TImage64::SetAlpha(form->SourceImage.Image64, 0);
  form->Croptoalphachannelselection1Click();
  EXPECT_EQ(Shown("Please select rectangle with alpha selection tool first").size(), 1u);
  EXPECT_EQ(form->SourceImage.Image64.Width, 2);
  form->SourceImage.Image64.Data[1].A = 65535;
  form->Croptoalphachannelselection1Click();
  EXPECT_EQ(form->SourceImage.Image64.Width, 1);
  EXPECT_EQ(form->SourceImage.Image64.Height, 1);
  CloseAndWait(*form);
}

TEST_F(FilesTest, ReopenCallbacksReportWhatFailed) {
  auto form = StartedForm();
  ClearMainFormHooks();  // nobody reads proofing profiles
  form->RecentLists[TVantorelMainForm::RecentProofingProfiles]->OnSelect(nullptr, "p.icc");
  EXPECT_EQ(Shown("Failed to load proofing profile from p.icc").size(), 1u);
  form->RecentLists[TVantorelMainForm::RecentChannelMixerPresets]->OnSelect(nullptr, "m.cha");
  EXPECT_EQ(Shown("Failed to load channel mixer preset from m.cha").size(), 1u);
  CloseAndWait(*form);
}

TEST_F(FilesTest, FileInformationCountsLevelsAndTags) {
  const std::string png = (dir / "i.png").string();
  WritePng(png, 3, 2);
  auto form = StartedForm();
  ASSERT_TRUE(form->LoadPicture(png, false, true, true));
  const std::string text = form->FileInformationText();
  EXPECT_NE(text.find("Image Width: 3\n"), std::string::npos);
  EXPECT_NE(text.find("Image Height: 2\n"), std::string::npos);
  EXPECT_NE(text.find("--- MAIN ("), std::string::npos);
  EXPECT_NE(text.find("--- EXIF ("), std::string::npos);
  CloseAndWait(*form);
}

TEST_F(FilesTest, DropTargetsWatchTheImagePanel) {
  auto form = StartedForm();
  ASSERT_NE(form->FileDrops[0], nullptr);
  EXPECT_EQ(form->FileDrops[0]->DropControl(), form->ImagePanel);
  EXPECT_TRUE(form->FileDrops[0]->EnableDrop());
  // Nobody offers the curves page yet: that target waits without a control.
  EXPECT_EQ(form->FileDrops[1]->DropControl(), nullptr);
  CloseAndWait(*form);
}

}  // namespace
