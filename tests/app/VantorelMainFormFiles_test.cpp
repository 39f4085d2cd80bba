// Opening files: the dispatcher by extension, the work image's loads and
// their failures, the raw road through LogC, drops and stepping through a
// folder.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/CommandTable.h"
#include "app/commands/CurveFileCommands.h"
#include "app/commands/FileCommands.h"
#include "controls/ImageWithZoom.h"
#include "app/MainFormTestSupport.h"
#include "app/commands/ExtLutCommands.h"
#include <functional>
#include "controls/QelRadioGroup.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"
#include "windows/LutManagerForm.h"
#include "windows/BatchProcessingForm.h"
#include "controls/QelFileDialogs.h"
#include "controls/QelTips.h"
#include "base/ImageHolder.h"
#include "io/Images_FreeImage.h"
#include "io/TestDng.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/LutRenderer.h"
#include "pipeline/RecentFiles.h"
#include "pipeline/UndoRedoList.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "pipeline/units/LUTProcessing_LogDecoder.h"
#include "platform/GuiCalls.h"
#include "support/ExifJpeg.h"

using namespace vantorel::test;
namespace fs = std::filesystem;

namespace {

// A PNG of W x H with a gradient, written through the image library.
void WritePng(const fs::path& file, int w, int h) {
  // Pixel (x, y) holds R = x * 1000 and G = y * 1000 at full alpha, so a test can tell from a red
  // value which column it came from: 4000 is column 4. The casts wrap past 65535, so the values
  // stay distinct up to column or row 65.
  TImage64Holder image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image->Data[y * w + x] = {uint16_t(x * 1000), uint16_t(y * 1000), 30000, 65535};
  // ASSERT_TRUE in a helper returns from the helper alone. The calling test carries on, and a
  // failed write shows up there as a failed load.
  ASSERT_TRUE(SaveImage64ToFile(image.I, file, TICCProfileBlob{}));
}

using FilesTest = MainFormTest;

// Where a file of each type went, seen from outside: the part it reached
// took it (or refused it in its own words).
struct TDispatchCase {
  // Name of the file made in the test's folder. Its extension is what picks the route.
  const char* Name;
  // Bytes written to the file as they stand. A bare "x" is no valid content for its type, which is
  // enough where the case is about the route taken and not about a successful load.
  std::string Contents;
  // What the window shows afterwards; the file's path is passed in.
  std::function<void(TVantorelMainForm&, const std::string& file, const std::vector<std::string>& shown)> Check;
  const char* UndoCaption;  // "" when none is recorded; %s stands for the file's path
};

// Joins the main form fixture with the table's parameter, so a case gets the fixture's folder and
// message sink as well as its own row.
class OpenFileByTypeTable : public FilesTest, public ::testing::WithParamInterface<TDispatchCase> {};

// Each row runs the same road: write the file, open it by type, let the row's Check look at the
// window, then compare the undo list with its length before the opening.
TEST_P(OpenFileByTypeTable, RoutesByExtension) {
  const TDispatchCase& c = GetParam();
  auto form = StartedForm();
  // Counted after the form has started, so steps recorded at startup don't matter. Captions count
  // from zero, so the old count is also the index of a newly added step.
  const int32_t steps = form->Doc.ActiveUndoList->Count();
  const std::string file = (dir / c.Name).string();
  WriteFileBytes(file, c.Contents);
  Parts(*form).FileOpening()->OpenFileByType(file, true, false);
  c.Check(*form, file, sink->Texts());
  // Tests the first character of the caption, so "" means that no step may have been added.
  if (*c.UndoCaption) {
    ASSERT_EQ(form->Doc.ActiveUndoList->Count(), steps + 1);
    std::string caption = c.UndoCaption;
    // Puts the full path in place of the first "%s". A caption without one is compared as written,
    // as with the curve file, whose caption has the bare file name.
    if (const size_t at = caption.find("%s"); at != std::string::npos) caption.replace(at, 2, file);
    EXPECT_EQ(form->Doc.ActiveUndoList->Caption(steps), caption);
  } else {
    // A row without a caption still checks something: opening that file must leave the undo list
    // at its old length.
    EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps);
  }
  CloseAndWait(*form);
}

// The smallest cube: two levels per axis give 2 * 2 * 2 = 8 rows, red changing fastest. Each
// corner maps to itself, so the LUT leaves colours as they are.
const char* const IdentityCube =
    "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";

// Batch presets are stored as UTF-16, little-endian.
std::string Utf16(const std::string& ascii) {
  // Follows each character with a zero byte, so "[M" becomes 5B 00 4D 00. This holds for ASCII
  // alone, and no byte order mark is written.
  std::string bytes;
  // The braces append exactly two chars. A string literal would stop at the zero and lose the high
  // byte.
  for (const char c : ascii) bytes += {c, '\0'};
  return bytes;
}

// Looks for a part of a message, not the whole of it, and gives false for an empty list.
bool AnyShown(const std::vector<std::string>& shown, const std::string& part) {
  for (const std::string& t : shown)
    if (t.find(part) != std::string::npos) return true;
  return false;
}

// No name generator is passed, so the cases are named by their position from 0. Inserting a row in
// the middle renames the ones after it, which matters to test filters.
INSTANTIATE_TEST_SUITE_P(
    Extensions, OpenFileByTypeTable,
    ::testing::Values(
        TDispatchCase{"side.XMP", "x",
                      [](TVantorelMainForm& f, const std::string&, const std::vector<std::string>& shown) {
                        // The upper-case extension must be recognised too, and a file holding just
                        // "x" must pass without a message or a change of LUT.
                        EXPECT_TRUE(shown.empty());
                        EXPECT_TRUE(Parts(f).ExternalLut()->FileName.empty());
                      },
                      ""},
        // A LUT without a preset inside becomes the external LUT.
        TDispatchCase{"look.cube", IdentityCube,
                      [](TVantorelMainForm& f, const std::string& file, const std::vector<std::string>& shown) {
                        // The text after << is evaluated only when the expectation fails, which
                        // here means the list is not empty, so front() has an element to return.
                        EXPECT_TRUE(shown.empty()) << shown.front();
                        EXPECT_EQ(Parts(f).ExternalLut()->FileName, file);
                        // The level count comes from the file's contents, so this shows that the
                        // LUT was parsed and not just its name kept.
                        EXPECT_EQ(f.Doc.Preset->ExternalLUT->Lut.NumLevels, 2);
                      },
                      "Load External LUT from %s"},
        TDispatchCase{"cam.dcp", "x",
                      [](TVantorelMainForm& f, const std::string& file, const std::vector<std::string>&) {
                        // The name alone shows that the file reached the external LUT. Messages
                        // are not looked at here, and the empty caption below demands that no undo
                        // step is recorded.
                        EXPECT_EQ(Parts(f).ExternalLut()->FileName, file);
                      },
                      ""},
        // A chart file selects the chart tool first.
        TDispatchCase{"chart.cie", "x",
                      [](TVantorelMainForm& f, const std::string&, const std::vector<std::string>&) {
                        // 7 is a position within the tool radio group, so adding or moving a tool
                        // before it changes the number expected here.
                        EXPECT_EQ(Parts(f).EditorTools().ToolQelRadioGroup->ItemIndex(), 7);
                      },
                      ""},
        // A batch preset fills the batch window, which is then shown.
        TDispatchCase{"run.lub", Utf16("[Main]\nFolder=/photos\n"),
                      [](TVantorelMainForm& f, const std::string&, const std::vector<std::string>&) {
                        // The window is application modal and so blocks input to the others. The
                        // check hides it again before the test goes on to close the main form.
                        EXPECT_TRUE(Parts(f).BatchWindow().isVisible());
                        EXPECT_EQ(Parts(f).BatchWindow().windowModality(), Qt::ApplicationModal);
                        Parts(f).BatchWindow().hide();
                      },
                      ""},
        TDispatchCase{"mix.cha", "x",
                      [](TVantorelMainForm&, const std::string&, const std::vector<std::string>& shown) {
                        // Unlike the checks that expect no message, this one can fail on an empty
                        // list, so front() is guarded.
                        EXPECT_TRUE(AnyShown(shown, "mix.cha")) << (shown.empty() ? "" : shown.front());
                      },
                      ""},
        TDispatchCase{"p.lux", "x",
                      [](TVantorelMainForm&, const std::string&,
                         const std::vector<std::string>&
                             shown) { EXPECT_FALSE(shown.empty()) << "the preset reader refuses it"; },
                      ""},
        TDispatchCase{
            "p.vrp", "x",
            [](TVantorelMainForm&, const std::string&, const std::vector<std::string>& shown) {
              // The wording is left open: what counts is that some message came, which shows that
              // the file was handed to a reader that looked at its contents.
              EXPECT_FALSE(shown.empty()) << "the preset reader refuses it";
            },
            ""},
        // Curve files load into the Curves page and record their step.
        TDispatchCase{"c.lrtemplate",
                      "s = {\r\n\t\t\tToneCurvePV2012 = {\r\n0,\r\n0,\r\n128,\r\n100,\r\n255,\r\n255,\r\n\t\t\t},\r\n}",
                      [](TVantorelMainForm&, const std::string&, const std::vector<std::string>& shown) {
                        // The tone curve in the contents lists its points as pairs of numbers: 0
                        // to 0, 128 to 100 and 255 to 255. A message here would mean that the
                        // reader refused them.
                        EXPECT_TRUE(shown.empty()) << shown.front();
                      },
                      "Load curves from c.lrtemplate"}));

// The first file is deliberately not created, so the "not found" message proves that the unknown
// extension reached the picture loader. Messages add up, so a count still at 1 after the two debug
// words shows that they caused none.
TEST_F(FilesTest, UnknownExtensionsGoToLoadPictureAndDebugWordsDoNothing) {
  auto form = StartedForm();
  Parts(*form).FileOpening()->OpenFileByType((dir / "nothing.weird").string(), true, false);
  EXPECT_EQ(Shown("not found").size(), 1u);
  Parts(*form).FileOpening()->OpenFileByType("DEBUG", true, false);
  Parts(*form).FileOpening()->OpenFileByType("debug.txt", true, false);
  EXPECT_EQ(Shown("not found").size(), 1u);
  // Counts messages of every wording, so a debug word can't slip through with a different text.
  EXPECT_EQ(sink->Count(), 1u);
  CloseAndWait(*form);
}

// The extension after "*LAST*" picks the list to look in: ".cube" goes to the recent LUTs, and
// ".jpg" further down to the recent images. An empty list gives a message and changes nothing.
TEST_F(FilesTest, LastResolvesTheNewestRecentEntryAndAnEmptyListOpensNothing) {
  auto form = StartedForm();
  Parts(*form).FileOpening()->OpenFileByType("*LAST*.cube", true, true);
  EXPECT_TRUE(Parts(*form).ExternalLut()->FileName.empty());
  EXPECT_EQ(Shown("There is no recent file").size(), 1u);
  Parts(*form).RecentLists()[TVantorelMainForm::RecentLuts]->Add((dir / "old.cube").string());
  // Added second, so it is the newest entry and the one that "*LAST*" must resolve to. Neither
  // file exists on disk: the name reaching the external LUT is what is checked.
  Parts(*form).RecentLists()[TVantorelMainForm::RecentLuts]->Add((dir / "new.cube").string());
  Parts(*form).FileOpening()->OpenFileByType("*LAST*.cube", true, true);
  EXPECT_EQ(Parts(*form).ExternalLut()->FileName, (dir / "new.cube").string());

  // Images: "*LAST*" on an empty list keeps everything as it was.
  EXPECT_FALSE(Parts(*form).FileOpening()->LoadPicture("*LAST*.jpg", false, true, true));
  // Images have a message of their own, "recent image" and not "recent file", so the earlier
  // message can't satisfy this.
  EXPECT_EQ(Shown("There is no recent image").size(), 1u);
  EXPECT_TRUE(Parts(*form).WorkFileName().empty());
  CloseAndWait(*form);
}

// A photograph stored on its side opens upright: a 40 x 20 JPEG whose Exif
// orientation is 6 becomes a 20 x 40 work image, its top left red.
TEST_F(FilesTest, PhotographsOpenUprightByTheirExifOrientation) {
  const fs::path photo = dir / "sideways.jpg";
  WriteFileBytes(photo, vantorel::test::QuadrantJpeg(40, 20, 6));
  auto form = StartedForm();
  ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(photo.string(), false, true, true));
  // The stored picture is 40 wide and 20 high, so swapped sides are the first sign that the turn
  // was made on the pixels themselves.
  const TImage64& image = form->Doc.SourceImage.Image64;
  ASSERT_EQ(image.Width, 20);
  ASSERT_EQ(image.Height, 40);
  // Orientation 6 puts the stored picture's bottom left (blue) at the top left.
  const TRGBAPixel64& topLeft = image.Data[5 * 20 + 5];
  // The sample at (5, 5) lies well inside its 10 x 20 quadrant, away from the edges where JPEG
  // blurs colours. The limits are wide because JPEG is lossy: red below 12288 and blue above 49152
  // on a scale to 65535.
  EXPECT_LT(topLeft.R, 0x3000);
  EXPECT_GT(topLeft.B, 0xC000);
  CloseAndWait(*form);
}

// After an image is opened, a file dialog whose command names no folder of
// its own (Load curves) opens in the image's folder, and the caption names
// the image.
TEST_F(FilesTest, FileDialogsOpenInTheImagesFolderAndTheCaptionNamesIt) {
  // A folder below the test's own, so that a dialog opening in some default place can't match by
  // chance.
  const fs::path folder = dir / "shoot";
  fs::create_directories(folder);
  const fs::path photo = folder / "harbour.png";
  WritePng(photo, 16, 12);
  auto form = StartedForm();
  ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(photo.string(), false, true, true));
  std::vector<TFileDialogRequest> requests;
  const TFileDialogRoutine previous = SetFileDialogRoutine([&](const TFileDialogRequest& r) {
    requests.push_back(r);
    return TFileDialogAnswer{};
  });
  Parts(*form).CurveFileCommands()->LoadRGBCurvesMenuItemClick();
  // Put back before the assertions, since a failing ASSERT leaves the test at once. The routine
  // refers to the local requests vector and must not outlive it.
  SetFileDialogRoutine(previous);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(fs::path(requests[0].InitialFolder), folder);
  EXPECT_NE(form->windowTitle().toStdString().find("harbour.png"), std::string::npos)
      << form->windowTitle().toStdString();
  CloseAndWait(*form);
}

TEST_F(FilesTest, FailedLoadsLeaveThePreviousImageNamesAndProfile) {
  // The photo comes from a shared data folder that need not be present, so the test is skipped
  // without it.
  const fs::path photo = SharedDataFolder() / "plantcv" / "source1_img.png";
  if (!fs::exists(photo)) GTEST_SKIP() << "no plantcv photo in " << photo;
  auto form = StartedForm();
  ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(photo.string(), false, true, true));
  EXPECT_EQ(Parts(*form).WorkFileName(), photo.string());
  EXPECT_TRUE(form->Doc.DocumentUnchanged);
  EXPECT_FALSE(TImage64::IsEmpty(form->Doc.SourceImage.Image64));
  EXPECT_EQ(Parts(*form).RecentLists()[TVantorelMainForm::RecentImages]->Files.Get(0), photo.string());

  // The successful load left this true. Setting it to false makes it visible if a failed load
  // resets the flag.
  form->Doc.DocumentUnchanged = false;
  // The address is kept, not a copy of the pixels: afterwards the document must hold the same
  // buffer, not a reloaded one that looks alike.
  const TRGBAPixel64* pixels = form->Doc.SourceImage.Image64.Data;
  const int32_t width = form->Doc.SourceImage.Image64.Width;
  const std::vector<uint8_t> profile = form->Doc.SourceProfile.Data;
  const std::string profileName = form->Doc.SourceProfileName;
  // Holding a share keeps the old bitmap alive, so its address can't be reused and equal pointers
  // really mean the same bitmap.
  const std::shared_ptr<FIBITMAP> metadata = Parts(*form).MetadataBitmap();

  const std::string truncated = (dir / "truncated.png").string();
  const std::string bytes = ReadFileBytes(photo);
  // Keeps the first half, so the file still starts like a PNG but breaks off within it.
  WriteFileBytes(truncated, bytes.substr(0, bytes.size() / 2));
  const std::string onePixel = (dir / "one.png").string();
  // A well-formed PNG that is still refused as an image to work on, so this failure comes after
  // the decoding and not from it.
  WritePng(onePixel, 1, 1);
  const std::string missing = (dir / "missing.jpg").string();

  // The three fail at different points: no file, a file that breaks off, and one that decodes but
  // is too small. The state must survive them in a row.
  for (const std::string& bad : {missing, truncated, onePixel}) {
    SCOPED_TRACE(bad);
    const size_t boxes = sink->Count();
    EXPECT_FALSE(Parts(*form).FileOpening()->LoadPicture(bad, false, true, true));
    EXPECT_GT(sink->Count(), boxes);  // the user is told
    EXPECT_EQ(form->Doc.SourceImage.Image64.Data, pixels);
    EXPECT_EQ(form->Doc.SourceImage.Image64.Width, width);
    EXPECT_EQ(Parts(*form).WorkFileName(), photo.string());
    EXPECT_EQ(form->Doc.SourceProfile.Data, profile);
    EXPECT_EQ(form->Doc.SourceProfileName, profileName);
    EXPECT_EQ(Parts(*form).MetadataBitmap(), metadata);
    EXPECT_FALSE(form->Doc.DocumentUnchanged);
    // A file that failed must not enter the recent images, so the good photo stays the single
    // entry.
    EXPECT_EQ(Parts(*form).RecentLists()[TVantorelMainForm::RecentImages]->Count(), 1);
  }
  // Checked after the loop over everything shown, so each message must have come exactly once.
  EXPECT_EQ(Shown("File " + missing + " not found").size(), 1u);
  EXPECT_EQ(Shown("No image loaded from " + onePixel + ". Please check that your image is in RGB color space.").size(),
            1u);
  EXPECT_EQ(Shown("Failed to load image: " + truncated + "\nThe file ends before the image does.").size(), 1u);
  CloseAndWait(*form);
}

// A file that gives no image to work on, opened the way the user opens a
// photo (File > "Open image..."), is told with what was wrong with it, and
// the document stays as it was: work image, preset, undo list and title.
TEST_F(FilesTest, AFileThatGivesNoImageIsToldWhyAndTheDocumentStays) {
  const fs::path photo = dir / "harbour.png";
  WritePng(photo, 16, 12);
  const fs::path narrow = dir / "narrow.png";
  // One pixel wide but five high, so a single narrow side is enough for the refusal.
  WritePng(narrow, 1, 5);
  const fs::path notes = dir / "notes.jpg";
  WriteFileBytes(notes, "Shot list for Tuesday: harbour at dawn, market at noon.\n");
  const fs::path cutPng = dir / "cut.png";
  const std::string png = ReadFileBytes(photo);
  WriteFileBytes(cutPng, png.substr(0, png.size() / 2));
  const fs::path jpeg = dir / "street.jpg";
  {
    TImage32Holder picture(64, 48);
    // Fills the picture with scattered colours: i = 1 gives 2654435761 >> 8 = 0x9E3779, stored as
    // 0xFF9E3779. Bits that spill past the lower 24 land in the alpha byte, which is already FF.
    for (int64_t i = 0; i < picture->Size; ++i) picture->Data[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    ASSERT_TRUE(SaveImage32ToFile(picture.I, jpeg, {}));
  }
  const fs::path cutJpeg = dir / "cut.jpg";
  const std::string jpegBytes = ReadFileBytes(jpeg);
  WriteFileBytes(cutJpeg, jpegBytes.substr(0, jpegBytes.size() / 3));

  const auto openThroughMenu = [](TVantorelMainForm& form, const fs::path& file) {
    // The answer stands in for the file dialog while this object lives, so it must be made before
    // the command is triggered.
    ScopedDialogAnswer answer(file.string());
    QAction* open = ItemWithKey(form, QKeySequence(Qt::CTRL | Qt::Key_O));
    // An ASSERT inside a lambda leaves the lambda only. The check of the work file name after the
    // first call is what stops the test if the menu item is missing.
    ASSERT_NE(open, nullptr);
    open->trigger();
    // Runs calls the command has queued for the GUI thread, so that the checks see the finished
    // result.
    RunPendingGuiCalls();
  };
  auto form = StartedForm();
  openThroughMenu(*form, photo);
  ASSERT_EQ(Parts(*form).WorkFileName(), photo.string());
  // An edit, so that the preset and the undo list are the user's own.
  form->Doc.Preset->Basic->Exposure->SetValue(0.6f);
  form->Doc.InvalidateLutStages(1);
  form->Doc.UpdateImage(true, false);
  form->Doc.AddUndoStep("Exposure", false);
  // Background work has to end before the state is noted below, or a late result could look like a
  // change made by a failed load.
  SettleThreads(*form);
  const TRGBAPixel64* pixels = form->Doc.SourceImage.Image64.Data;
  const std::string preset = form->Doc.PresetSnapshot(true);
  const TUndoRedoList& undo = *form->Doc.ActiveUndoList;
  // Copied as numbers, because the list itself goes on living and would show its new length after
  // a change.
  const int32_t steps = undo.Count(), current = undo.CurrentIndex;
  const QString title = form->windowTitle();

  const std::string failed = "Failed to load image: ";
  struct TCase {
    fs::path File;
    // With Why null the message must equal this text. Otherwise the text ends in a line break, and
    // what follows it is taken as the reason.
    std::string Says;  // the whole message, or its start when Why is set
    // An empty string is found in every text, so for the cut JPEG this sets no wording, and the
    // length check in the loop is what demands a reason.
    const char* Why;   // the reason's words, on a line of their own
  } cases[] = {
      {narrow,
       "No image loaded from " + narrow.string() +
           ". Please check that your image is in RGB color space. CMYK and LAB modes are not supported",
       nullptr},
      {notes, failed + notes.string() + "\n", "no image of a kind the image library reads"},
      {cutPng, failed + cutPng.string() + "\n", "ends before the image does"},
      {cutJpeg, failed + cutJpeg.string() + "\n", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File.string());
    // Emptied for each file, so the count of 1 below belongs to this file alone.
    sink->Clear();
    openThroughMenu(*form, c.File);
    SettleThreads(*form);
    ASSERT_EQ(sink->Count(), 1u) << ::testing::PrintToString(sink->Texts());
    const std::string told = sink->Texts()[0];
    if (!c.Why) {
      EXPECT_EQ(told, c.Says);
    } else {
      // rfind with position 0 can match only at the start, so this tests for a prefix.
      ASSERT_EQ(told.rfind(c.Says, 0), 0u) << told;
      const std::string why = told.substr(c.Says.size());
      EXPECT_NE(why.find(c.Why), std::string::npos) << told;
      // More than ten characters are asked for, so a bare line break or a stray word doesn't pass
      // as a reason.
      EXPECT_GT(why.size(), 10u) << "no reason given: " << told;
      // The hint about colour modes belongs to the message for the narrow image and would mislead
      // for a damaged file or one that is no image.
      EXPECT_EQ(why.find("CMYK"), std::string::npos) << told;
    }
    EXPECT_EQ(form->Doc.SourceImage.Image64.Data, pixels);
    EXPECT_EQ(form->Doc.SourceImageSize[0], 16);
    EXPECT_EQ(Parts(*form).WorkFileName(), photo.string());
    EXPECT_EQ(form->Doc.PresetSnapshot(true), preset);
    EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps);
    EXPECT_EQ(form->Doc.ActiveUndoList->CurrentIndex, current);
    EXPECT_EQ(form->windowTitle(), title);
  }
  CloseAndWait(*form);
}

// Opening a raw file writes a LogC TIFF beside it and works on that, while the raw file stays
// known as the source. The log decoder is switched from 0 to 1 to match, as one undo step. Later
// openings must reuse the TIFF.
TEST_F(FilesTest, ARawFileStandsInAsLogCTiffWrittenOnce) {
  const fs::path raw = dir / "shot.dng";
  WriteTestDng(raw);
  auto form = StartedForm();
  ASSERT_NE(form->Doc.Preset->LogDecoder, nullptr);
  ASSERT_EQ(form->Doc.Preset->LogDecoder->InputLog->Value, 0);
  const int32_t steps = form->Doc.ActiveUndoList->Count();

  ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(raw.string(), false, true, true));
  const fs::path logc = dir / "shot_LogC.tif";
  ASSERT_TRUE(fs::exists(logc));
  EXPECT_EQ(Parts(*form).WorkFileName(), logc.string());
  EXPECT_EQ(Parts(*form).SourceFileName(), raw.string());
  EXPECT_EQ(form->Doc.Preset->LogDecoder->InputLog->Value, 1);
  ASSERT_EQ(form->Doc.ActiveUndoList->Count(), steps + 1);
  EXPECT_EQ(form->Doc.ActiveUndoList->Caption(steps), "Set settings from RAW file");
  EXPECT_EQ(form->Doc.SourceImage.Image64.Width, 64);
  EXPECT_TRUE(Shown("already exists").empty());
  // The saved file is the LogC image the document shows.
  TImage64Holder saved;
  ASSERT_TRUE(LoadImage64FromFile(saved.I, logc, false, 1.0f));
  EXPECT_EQ(saved->Width, 64);
  // With a width of 64, index 100 is row 1, column 36. One matching green value ties the saved
  // file to the picture in the document.
  EXPECT_EQ(saved->Data[100].G, form->Doc.SourceImage.Image64.Data[100].G);

  const std::string before = ReadFileBytes(logc);
  // The time is kept beside the bytes, because writing the same contents again would leave the
  // bytes equal.
  const auto mtime = fs::last_write_time(logc);
  ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(raw.string(), false, true, true));
  EXPECT_EQ(Shown("Warning: " + logc.string() + " already exists").size(), 1u);
  EXPECT_EQ(ReadFileBytes(logc), before);
  EXPECT_EQ(fs::last_write_time(logc), mtime);
  // Without the warning asked for, it is not shown.
  ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(raw.string(), false, true, false));
  // Messages add up over the test, so a count still at 1 means that the third opening added none.
  EXPECT_EQ(Shown("already exists").size(), 1u);
  CloseAndWait(*form);
}

TEST_F(FilesTest, ANonRawImageWithLogDecodingOnAsksAndYesTurnsItOff) {
  const std::string png = (dir / "a.png").string();
  WritePng(png, 8, 6);
  auto form = StartedForm();
  // A setting other than 0 means that log decoding is on, which is what brings up the question for
  // an ordinary image.
  form->Doc.Preset->LogDecoder->InputLog->SetValue(3);
  // Answers Yes to whatever dialog comes up, in place of showing it, so the test doesn't wait for
  // a user.
  const auto previous = SetModalDialogRunner([](QDialog&) { return int(QMessageBox::Yes); });
  ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(png, false, true, true));
  SetModalDialogRunner(previous);
  EXPECT_EQ(form->Doc.Preset->LogDecoder->InputLog->Value, 0);
  // Yes applies to this opening: the decoder is off, but the preference to be warned stays on for
  // the next one.
  EXPECT_TRUE(VantorelPreferences().Checked("WarnAboutLogLoadingCheckBox"));
  CloseAndWait(*form);
}

TEST_F(FilesTest, TwoDroppedImagesWithCompareOffGiveWorkAndReference) {
  const std::string first = (dir / "first.png").string(), second = (dir / "second.png").string();
  WritePng(first, 8, 6);
  WritePng(second, 10, 4);
  auto form = StartedForm();
  // Switches the reference view on first, so that finding it off at the end shows a change made by
  // the drop.
  Parts(*form).Navigation()->ShowReference1->trigger();
  ASSERT_TRUE(Parts(*form).Navigation()->ShowReference1->isChecked());
  // Dropped on the window outside the image panel.
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(first)), QUrl::fromLocalFile(QString::fromStdString(second))});
  // Qt offers a drop only after the drag was accepted, so the enter event goes first. sendEvent
  // delivers at once, and data must outlive both events, which don't own it.
  QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.get(), &drop);
  EXPECT_EQ(Parts(*form).WorkFileName(), first);
  EXPECT_EQ(Parts(*form).ReferenceFileName(), second);
  // The two pictures differ in width, 8 and 10, so this shows that the pixels went the same way as
  // the names.
  EXPECT_EQ(form->Doc.SourceImage.Image64.Width, 8);
  EXPECT_EQ(Parts(*form).ReferenceImage()->Width, 10);
  EXPECT_FALSE(Parts(*form).Navigation()->ShowReference1->isChecked());

  // A folder opens the look manager there; a LUT goes by its extension.
  TFileNameList other;
  // The slash marks the entry as a folder. The comparison below is with the path without it.
  other.Add(dir.Path().string() + "/");
  other.Add((dir / "look.cube").string());
  Parts(*form).FileOpening()->OpenDroppedFiles(other);
  EXPECT_TRUE(Parts(*form).LookManager().isVisible());
  EXPECT_EQ(fs::path(Parts(*form).LookManager().CurrentFolder()), fs::path(dir.Path()));
  EXPECT_EQ(Parts(*form).ExternalLut()->FileName, (dir / "look.cube").string());
  CloseAndWait(*form);
}

// A reference the user opens or pastes is shown at once: View > "Show
// Reference" is checked and the view paints the reference, not the result.
struct TReferenceOpening {
  // Also becomes the test's name, so it may hold only letters, digits and underscores and must not
  // repeat.
  const char* Name;
  QKeyCombination Key;
  bool ByFileDialog;  // else from the clipboard
};

class ReferenceOpening : public FilesTest, public ::testing::WithParamInterface<TReferenceOpening> {};

TEST_P(ReferenceOpening, ShowsTheReference) {
  const TReferenceOpening& c = GetParam();
  const fs::path work = dir / "work.png", reference = dir / "reference.png";
  // One picture serves for both files: saved in blue as the work image, then refilled in red and
  // saved as the reference. It is still red when the clipboard case copies it.
  QImage picture(60, 40, QImage::Format_RGB32);
  picture.fill(QColor(20, 40, 230));
  ASSERT_TRUE(picture.save(QString::fromStdString(work.string())));
  picture.fill(QColor(230, 30, 20));
  ASSERT_TRUE(picture.save(QString::fromStdString(reference.string())));
  auto form = StartedForm();
  ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(work.string(), true, true, false));
  SettleThreads(*form);
  TMainFormPages& pages = *Parts(*form).Navigation();
  ASSERT_TRUE(pages.ShowResult1->isChecked());
  ASSERT_FALSE(pages.ShowReference1->isChecked());

  // For the clipboard case the answer is empty, so a file dialog opened by mistake would not
  // supply the reference.
  ScopedDialogAnswer answer(c.ByFileDialog ? reference.string() : std::string());
  if (!c.ByFileDialog) QGuiApplication::clipboard()->setImage(picture);
  PressOnWindow(*form, c.Key);
  SettleThreads(*form);

  // Both pictures are 60 wide, so this shows that a reference is there, and the colours below show
  // which one is painted.
  EXPECT_EQ(Parts(*form).ReferenceImage()->Width, 60);
  EXPECT_TRUE(pages.ShowReference1->isChecked());
  EXPECT_FALSE(pages.ShowResult1->isChecked());
  EXPECT_TRUE(pages.ImageWithZoom1->ShowReference());
  // The picture in the middle of the view is the red reference.
  const QImage shown = pages.ImageWithZoom1->grab().toImage();
  const QColor middle = shown.pixelColor(shown.width() / 2, shown.height() / 2);
  // The reference has red 230 and blue 20, the work image red 20 and blue 230. The limits of 180
  // and 80 leave room for colour handling on the way to the screen and still tell them apart.
  EXPECT_GT(middle.red(), 180) << middle.name().toStdString();
  EXPECT_LT(middle.blue(), 80) << middle.name().toStdString();
  // The clipboard is shared by the whole application, so the picture is taken off it before the
  // next test.
  QGuiApplication::clipboard()->clear();
  CloseEdited(form);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ReferenceOpening,
    ::testing::Values(TReferenceOpening{"LoadReferenceImage", QKeyCombination(Qt::CTRL | Qt::SHIFT | Qt::Key_R), true},
                      TReferenceOpening{"PasteImageAsReference", QKeyCombination(Qt::CTRL | Qt::SHIFT | Qt::Key_V),
                                        false}),
    [](const ::testing::TestParamInfo<TReferenceOpening>& info) { return std::string(info.param.Name); });

// "Snapshot processed image as reference" keeps the photo's alpha channel:
// the LUT writes colours only. Swapped in as the work image (Alt+=), an
// opaque snapshot has no transparent area for "Fill transparent areas with
// white" to fill, whether "Use Alpha Channel" is on or off; a photo with a
// transparent half keeps that half, and only it turns white.
struct TSnapshotCase {
  const char* Name;
  bool UseAlphaChannel;
  bool TransparentLeftHalf;
};

class SnapshotAlpha : public FilesTest, public ::testing::WithParamInterface<TSnapshotCase> {};

TEST_P(SnapshotAlpha, KeepsThePhotosAlpha) {
  const TSnapshotCase& c = GetParam();
  const int w = 40, h = 20;
  QImage photo(w, h, QImage::Format_ARGB32);
  // Red runs from 40 to 196 and green from 30 to 144, so no value overflows and no pixel starts
  // out white. A pixel filled with white by mistake therefore shows.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      photo.setPixel(x, y, qRgba(40 + x * 4, 30 + y * 6, 120, c.TransparentLeftHalf && x < w / 2 ? 0 : 255));
  const fs::path file = dir / "photo.png";
  ASSERT_TRUE(photo.save(QString::fromStdString(file.string())));
  auto form = StartedForm();
  {
    // The block ends the answer's life after the opening, so it can't answer a later dialog.
    ScopedDialogAnswer answer(file.string());
    PressOnWindow(*form, QKeyCombination(Qt::CTRL | Qt::Key_O));
  }
  SettleThreads(*form);
  ASSERT_EQ(form->Doc.SourceImage.GetWidth(), w);
  TCommandTable& table = *Parts(*form).CommandTable();
  QAction* useAlpha = table.Item("MenuImageUseAlphaChannel");
  // The option must start out checked, because the case for "off" gets there by a single click
  // that toggles it.
  ASSERT_TRUE(useAlpha && useAlpha->isChecked());
  if (!c.UseAlphaChannel) {
    ASSERT_TRUE(ClickMenuItem(*form, useAlpha));
  }
  ASSERT_EQ(useAlpha->isChecked(), c.UseAlphaChannel);
  // Tells which columns must stay solid: with a transparent left half of the 40 columns, x = 19
  // gives false and x = 20 gives true.
  const auto opaque = [&](int x) { return !(c.TransparentLeftHalf && x < w / 2); };

  ASSERT_TRUE(ClickMenuItem(*form, table.Item("MenuImage.Snapshotprocessedimageasreference")));
  SettleThreads(*form);
  const TImage64& snapshot = *Parts(*form).ReferenceImage();
  ASSERT_EQ(snapshot.Width, w);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(snapshot.Data[y * w + x].A, opaque(x) ? 65535 : 0) << x << "," << y;

  PressOnWindow(*form, QKeyCombination(Qt::ALT | Qt::Key_Equal));
  SettleThreads(*form);
  const TImage64& work = form->Doc.SourceImage.Image64;
  ASSERT_EQ(work.Width, w);
  // A copy, since filling changes the work image and the values from before are needed for
  // comparison.
  std::vector<TRGBAPixel64> swapped(work.Data, work.Data + work.Size);
  ASSERT_TRUE(ClickMenuItem(*form, table.Item("Filltransparentareas1")));
  SettleThreads(*form);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const TRGBAPixel64& now = form->Doc.SourceImage.Image64.Data[y * w + x];
      // Solid pixels must equal their values from before the fill, and transparent ones must be
      // white. The alpha given here is not compared.
      const TRGBAPixel64 expected = opaque(x) ? swapped[size_t(y * w + x)] : TRGBAPixel64{65535, 65535, 65535, 0};
      ASSERT_TRUE(now.R == expected.R && now.G == expected.G && now.B == expected.B) << x << "," << y;
    }
  CloseEdited(form);
}

INSTANTIATE_TEST_SUITE_P(Photos, SnapshotAlpha,
                         ::testing::Values(TSnapshotCase{"OpaqueWithAlphaOn", true, false},
                                           TSnapshotCase{"OpaqueWithAlphaOff", false, false},
                                           TSnapshotCase{"HalfTransparentWithAlphaOn", true, true}),
                         [](const ::testing::TestParamInfo<TSnapshotCase>& info) { return std::string(info.param.Name); });

// From b.png the steps go to c.png, stay there with a note, then back through b.png to a.png,
// where a second note follows. notes.txt sorts after c.png, so it would be the next file if other
// types were not passed over.
TEST_F(FilesTest, NextAndPreviousStepThroughTheFolderBySortedName) {
  for (const char* n : {"a.png", "b.png", "c.png"}) WritePng(dir / n, 4, 4);
  WriteFileBytes(dir / "notes.txt", "x");
  auto form = StartedForm();
  ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture((dir / "b.png").string(), false, true, true));
  Parts(*form).FileOpening()->MenuFileLoadNextFileClick(true);
  EXPECT_EQ(Parts(*form).WorkFileName(), (dir / "c.png").string());
  Parts(*form).FileOpening()->MenuFileLoadNextFileClick(true);
  EXPECT_EQ(Parts(*form).WorkFileName(), (dir / "c.png").string());
  EXPECT_EQ(LastNote(*form), "No next image found in the folder");
  Parts(*form).FileOpening()->MenuFileLoadNextFileClick(false);
  Parts(*form).FileOpening()->MenuFileLoadNextFileClick(false);
  EXPECT_EQ(Parts(*form).WorkFileName(), (dir / "a.png").string());
  Parts(*form).FileOpening()->MenuFileLoadNextFileClick(false);
  EXPECT_EQ(LastNote(*form), "No previous image found in the folder");
  CloseAndWait(*form);
}

TEST_F(FilesTest, NextFromARawStandInStepsAmongTheSources) {
  // Opening r1.dng leaves r1_LogC.tif beside it, which by plain character order sorts between the
  // two raw files. Stepping must go from source to source and pass over that TIFF in both
  // directions.
  WriteTestDng(dir / "r1.dng");
  WriteTestDng(dir / "r2.dng");
  auto form = StartedForm();
  ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture((dir / "r1.dng").string(), false, true, true));
  Parts(*form).FileOpening()->MenuFileLoadNextFileClick(true);
  EXPECT_EQ(Parts(*form).SourceFileName(), (dir / "r2.dng").string());
  EXPECT_EQ(Parts(*form).WorkFileName(), (dir / "r2_LogC.tif").string());
  Parts(*form).FileOpening()->MenuFileLoadNextFileClick(false);
  EXPECT_EQ(Parts(*form).SourceFileName(), (dir / "r1.dng").string());
  CloseAndWait(*form);
}

TEST_F(FilesTest, SwapSplitAndCropMoveTheImagesAsAsked) {
  const std::string png = (dir / "w.png").string();
  WritePng(png, 8, 6);
  auto form = StartedForm();
  ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(png, false, true, true));
  // Splits the 8 columns into 4 and 4. The reference gets the right half, so its first pixel is
  // old column 4 with red 4000.
  Parts(*form).FileOpening()->Splitimagetoimageandreference1Click(true);
  EXPECT_EQ(form->Doc.SourceImage.Image64.Width, 4);
  EXPECT_EQ(Parts(*form).ReferenceImage()->Width, 4);
  EXPECT_EQ(Parts(*form).ReferenceImage()->Data[0].R, 4 * 1000);
  // Gives the reference a name of its own, so that the swap has two different names to exchange.
  Parts(*form).ReferenceFileName() = "ref.png";
  Parts(*form).FileOpening()->Swapworkandreferenceimages1Click();
  EXPECT_EQ(Parts(*form).WorkFileName(), "ref.png");
  EXPECT_EQ(Parts(*form).ReferenceFileName(), png);
  // The red of 4000 has moved to the work image, so the pixels were swapped along with the names.
  EXPECT_EQ(form->Doc.SourceImage.Image64.Data[0].R, 4 * 1000);
  // The centre crop halves both sides: the 4 x 6 half becomes 2 x 3.
  Parts(*form).FileOpening()->Cropcenterpartonimageandreference1Click();
  EXPECT_EQ(form->Doc.SourceImage.Image64.Width, 2);
  EXPECT_EQ(form->Doc.SourceImage.Image64.Height, 3);

  // No alpha selection: told, nothing cropped.
  TImage64::SetAlpha(form->Doc.SourceImage.Image64, 0);
  Parts(*form).FileOpening()->Croptoalphachannelselection1Click();
  EXPECT_EQ(Shown("Please select rectangle with alpha selection tool first").size(), 1u);
  EXPECT_EQ(form->Doc.SourceImage.Image64.Width, 2);
  // Selects the single pixel at column 1, row 0, so the crop to the selection must leave an image
  // of 1 x 1.
  form->Doc.SourceImage.Image64.Data[1].A = 65535;
  Parts(*form).FileOpening()->Croptoalphachannelselection1Click();
  EXPECT_EQ(form->Doc.SourceImage.Image64.Width, 1);
  EXPECT_EQ(form->Doc.SourceImage.Image64.Height, 1);
  CloseAndWait(*form);
}

TEST_F(FilesTest, ReopenCallbacksReportWhatFailed) {
  auto form = StartedForm();
  // Calls the list's callback directly, as if the entry had been chosen, with a file that was not
  // created. The message has to name both the kind of file and the file itself.
  Parts(*form).RecentLists()[TVantorelMainForm::RecentProofingProfiles]->OnSelect(nullptr, "p.icc");
  EXPECT_EQ(Shown("Failed to load proofing profile from p.icc").size(), 1u);
  Parts(*form).RecentLists()[TVantorelMainForm::RecentChannelMixerPresets]->OnSelect(nullptr, "m.cha");
  EXPECT_EQ(Shown("Failed to load channel mixer preset from m.cha").size(), 1u);
  CloseAndWait(*form);
}

TEST_F(FilesTest, FileInformationCountsLevelsAndTags) {
  const std::string png = (dir / "i.png").string();
  WritePng(png, 3, 2);
  auto form = StartedForm();
  ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(png, false, true, true));
  const std::string text = Parts(*form).FileOpening()->FileInformationText();
  // The line break belongs to the search, so a width of 30 or more digits after the 3 would not
  // match.
  EXPECT_NE(text.find("Image Width: 3\n"), std::string::npos);
  EXPECT_NE(text.find("Image Height: 2\n"), std::string::npos);
  // Matched up to the bracket, so the test doesn't depend on what the heading says after it.
  EXPECT_NE(text.find("--- MAIN ("), std::string::npos);
  EXPECT_NE(text.find("--- EXIF ("), std::string::npos);
  CloseAndWait(*form);
}

TEST_F(FilesTest, DropTargetsWatchTheImagePanel) {
  auto form = StartedForm();
  // Checked with ASSERT, since the lines below use the pointer and a null one would bring the
  // whole test program down.
  ASSERT_NE(Parts(*form).FileDrops()[0], nullptr);
  EXPECT_EQ(Parts(*form).FileDrops()[0]->DropControl(), Parts(*form).ImagePanel());
  EXPECT_TRUE(Parts(*form).FileDrops()[0]->EnableDrop());
  // The Curves page and the Ext. LUT panel take their own drops.
  EXPECT_EQ(Parts(*form).FileDrops()[1]->DropControl(), Parts(*form).CurvesTabSheet());
  EXPECT_TRUE(Parts(*form).FileDrops()[1]->EnableDrop());
  // The cast gives both sides the same pointer type, so that the panel is compared as the plain
  // widget the drop target holds.
  EXPECT_EQ(Parts(*form).FileDrops()[2]->DropControl(), static_cast<QWidget*>(Parts(*form).ExternalLutPanel()));
  CloseAndWait(*form);
}

}  // namespace
