// A colourist's journeys through the look manager and the batch window in
// the started program: the looks the build made are listed with their
// thumbnails and graded onto the photo from the window (View > "Look
// manager", F3), an empty home says so in the window itself, and a folder
// of photos run through File > "Batch processing..." (Ctrl+B) comes out
// through the chosen look.

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/MainFormTestSupport.h"
#include "app/commands/FileCommands.h"
#include "app/commands/LookBundle.h"
#include "app/document/DocumentLut.h"
#include "base/ImageHolder.h"
#include "controls/QelComboBox.h"
#include "controls/QelImage.h"
#include "controls/QelFileDialogs.h"
#include "controls/QelRadioGroup.h"
#include "io/Images_FreeImage.h"
#include "io/LutBrowserModel.h"
#include "lut/Lib3DLUTStatistics.h"
#include "lut/formats/LutFormats.h"
#include "app/commands/PresetFileCommands.h"
#include "windows/BatchProcessingForm.h"
#include "windows/LutManagerForm.h"

using namespace vantorel::test;
namespace fs = std::filesystem;

namespace {

// A photo with a spread of hues and a grey ramp, 16 bits a channel.
void WritePhoto(const fs::path& file, int w, int h, int seed) {
  TImage64Holder image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image->Data[y * w + x] = {uint16_t((x * 997 + seed * 4000) % 60000 + 2000), uint16_t(y * 60000 / h + 2000),
                                uint16_t(((w - x) * 811 + y * 300) % 60000 + 2000), 65535};
  ASSERT_TRUE(SaveImage64ToFile(image.I, file, TICCProfileBlob{}));
}

// The mean of red minus blue over a result image, in 8-bit levels.
double WarmthOf(const TImage32& image) {
  double sum = 0;
  for (int64_t i = 0; i < image.Size; ++i)
    sum += double((image.Data[i] >> 16) & 0xFF) - double(image.Data[i] & 0xFF);
  return image.Size > 0 ? sum / double(image.Size) : 0.0;
}

class LookJourneyTest : public MainFormTest {
protected:
  // Where the built program finds its looks: its own folder's Presets/.
  static std::string BuiltBundle() { return LutBrowserHomeFolderFor(fs::path(VANTOREL_PROGRAM).parent_path()); }

  // Opens the look manager the way the user does, from its menu item,
  // with its home where Home says.
  TVantorelLutManagerForm& OpenLookManager(TVantorelMainForm& form, const std::string& home) {
    TVantorelLutManagerForm& looks = Parts(form).LookManager();
    looks.HomeFolder = home;
    QAction* item = MenuItem(form, "View", "Look manager");
    EXPECT_NE(item, nullptr);
    if (item) item->trigger();
    RunPendingGuiCalls();
    return looks;
  }

  // The render timer's ticks until every listed thumbnail shows its LUT.
  static void RenderThumbnails(TVantorelLutManagerForm& looks) {
    for (int tick = 0; tick < 4 * looks.ThumbnailCount() + 4 && looks.TimerActive(); ++tick) looks.Timer1Timer();
  }

  static int IndexOf(const TVantorelLutManagerForm& looks, const std::string& caption) {
    const std::vector<std::string>& files = looks.FileList();
    for (size_t i = 0; i < files.size(); ++i)
      if (LutEntryCaption(files[i]) == caption) return int(i);
    return -1;
  }

  // Loads the photo, opens the look manager on the built looks and clicks
  // Look's thumbnail.
  TVantorelLutManagerForm& ChooseLook(TVantorelMainForm& form, const fs::path& photo, const std::string& look) {
    EXPECT_TRUE(Parts(form).FileOpening()->LoadPicture(photo.string(), false, true, true));
    SettleThreads(form);
    TVantorelLutManagerForm& looks = OpenLookManager(form, BuiltBundle());
    RenderThumbnails(looks);
    const int index = IndexOf(looks, look);
    EXPECT_GE(index, 0) << look;
    if (index >= 0) QTest::mouseClick(looks.Thumbnail(index), Qt::LeftButton);
    SettleThreads(form);
    return looks;
  }
};

TEST_F(LookJourneyTest, TheLookManagerListsTheBuiltLooksAndGradesThePhotoWithTheOneChosen) {
  ASSERT_TRUE(fs::is_directory(BuiltBundle())) << BuiltBundle();
  const fs::path photo = dir / "street.png";
  WritePhoto(photo, 96, 64, 1);
  auto form = StartedForm();
  ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(photo.string(), false, true, true));
  SettleThreads(*form);
  const double before = WarmthOf(form->Doc.ProcessedImage());
  const int32_t steps = form->Doc.ActiveUndoList->Count();

  TVantorelLutManagerForm& looks = OpenLookManager(*form, BuiltBundle());
  ASSERT_TRUE(looks.isVisible());
  EXPECT_FALSE(looks.EmptyFolderLabel->isVisible());
  // Every look of the bundle, each a thumbnail of the photo through it.
  ASSERT_EQ(looks.FileList().size(), BundledLooks().size());
  RenderThumbnails(looks);
  for (const TBundledLook& look : BundledLooks()) {
    const int i = IndexOf(looks, std::string(look.Name) + ".cube");
    ASSERT_GE(i, 0) << look.Name;
    EXPECT_TRUE(looks.ThumbnailShowsRendering(i)) << look.Name;
    EXPECT_GE(looks.ThumbnailPositionIndex(i), 0) << look.Name;
    EXPECT_NE(looks.ThumbnailHint(i).find("Tags"), std::string::npos) << look.Name;
  }
  // The black and white look is measured as such.
  EXPECT_NE(looks.ThumbnailHint(IndexOf(looks, "Black and White.cube")).find("Grayscale"), std::string::npos);

  const int warm = IndexOf(looks, "Warm.cube");
  QTest::mouseClick(looks.Thumbnail(warm), Qt::LeftButton);
  SettleThreads(*form);
  EXPECT_EQ(looks.SelectedIndex(), warm);
  // The photo is warmer, and the grade is one undo step that names it.
  EXPECT_GT(WarmthOf(form->Doc.ProcessedImage()), before + 3.0);
  ASSERT_EQ(form->Doc.ActiveUndoList->Count(), steps + 1);
  EXPECT_EQ(form->Doc.ActiveUndoList->Caption(steps), "Load preset " + looks.FileList()[size_t(warm)]);
  EXPECT_TRUE(Shown("").empty());
  form->Doc.DocumentUnchanged = true;
  CloseAndWait(*form);
}

// Each look of the bundle carries the preset it was made from: loaded as a
// preset into the program, it grades as the LUT beside it says, and it is
// a grade, not the identity.
TEST_F(LookJourneyTest, EveryBuiltLookCarriesThePresetThatGradesAsItsLut) {
  auto form = StartedForm();
  for (const TBundledLook& look : BundledLooks()) {
    SCOPED_TRACE(look.Name);
    const fs::path file = BundledLookFile(BuiltBundle(), look);
    T3DLut stored;
    ASSERT_TRUE(LoadFromFile(stored, file, false, TProfileLutOptions{}, LutImageFileIO()));
    ASSERT_TRUE(Parts(*form).PresetFileCommands()->LoadPresetFromLutFile(file.string(), true));
    const std::unique_ptr<T3DLUTWithStatistics> made = CompileDocumentLut(form->Doc, stored.NumLevels);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->NodeCount, stored.NodeCount);
    float worst = 0, graded = 0;
    T3DLut identity;
    ASSERT_TRUE(identity.SetSize(stored.NumLevels));
    identity.SetDefault();
    for (int32_t i = 0; i < stored.NodeCount; ++i) {
      worst = std::max({worst, std::abs(made->R[i] - stored.R[i]), std::abs(made->G[i] - stored.G[i]),
                        std::abs(made->B[i] - stored.B[i])});
      graded = std::max({graded, std::abs(stored.R[i] - identity.R[i]), std::abs(stored.B[i] - identity.B[i])});
    }
    EXPECT_LT(worst, 1e-4f);
    EXPECT_GT(graded, 0.02f);
  }
  EXPECT_EQ(sink->Count(), 0u) << sink->Texts().front();
  form->Doc.DocumentUnchanged = true;
  CloseAndWait(*form);
}

// A home that is missing or holds no LUT says so where the thumbnails would
// be, and no box stops the user; neither at a start that brings the window
// back before the main window shows.
TEST_F(LookJourneyTest, AnEmptyOrMissingHomeSaysSoInTheWindowAndShowsNoBox) {
  fs::create_directories(dir / "empty");
  const struct {
    const char* Name;
    std::string Home;
    std::string Text;
  } cases[] = {
      {"missing", (dir / "gone").string() + "/", "Preset bundle not found at " + (dir / "gone").string() + "/"},
      {"empty", (dir / "empty").string() + "/", "No LUT files in " + (dir / "empty").string() + "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto form = StartedForm();
    TVantorelLutManagerForm& looks = OpenLookManager(*form, c.Home);
    ASSERT_TRUE(looks.isVisible());
    EXPECT_TRUE(looks.FileList().empty());
    EXPECT_TRUE(looks.EmptyFolderLabel->isVisible());
    EXPECT_EQ(looks.EmptyFolderLabel->text().toStdString().rfind(c.Text, 0), 0u)
        << looks.EmptyFolderLabel->text().toStdString();
    EXPECT_TRUE(looks.PreviewsScrollBox->viewport()->rect().contains(looks.EmptyFolderLabel->geometry()));
    EXPECT_GT(looks.EmptyFolderLabel->height(), looks.EmptyFolderLabel->heightForWidth(looks.EmptyFolderLabel->width()) - 1);
    EXPECT_EQ(sink->Count(), 0u) << sink->Texts().front();
    // F3 again: the window goes and the next start does not bring it back.
    MenuItem(*form, "View", "Look manager")->trigger();
    EXPECT_FALSE(looks.isVisible());
    CloseAndWait(*form);
  }

  // Left shown at the end of the last run: the start brings it back with
  // its home as this program finds it (none beside the test program).
  StoreWindowPlacement("LookManager", true, 60, 60, 700, 500);
  auto form = StartedForm();
  TVantorelLutManagerForm& looks = Parts(*form).LookManager();
  // It comes once the main window shows, so that it stands above it.
  EXPECT_FALSE(looks.isVisible());
  QApplication::processEvents();
  ASSERT_FALSE(fs::exists(looks.HomeFolder)) << looks.HomeFolder;
  EXPECT_TRUE(looks.isVisible());
  EXPECT_TRUE(looks.EmptyFolderLabel->isVisible());
  EXPECT_EQ(looks.EmptyFolderLabel->text().toStdString().rfind("Preset bundle not found at " + looks.HomeFolder, 0),
            0u);
  EXPECT_EQ(sink->Count(), 0u) << sink->Texts().front();
  CloseAndWait(*form);
}

// Ctrl+B with a look chosen: a folder of photos, PNG into a subfolder, and
// each output is its photo through the look; a second run halves them
// into a folder of the user's choice as JPEGs.
TEST_F(LookJourneyTest, TheBatchWindowConvertsAFolderThroughTheChosenLook) {
  const fs::path photo = dir / "street.png";
  WritePhoto(photo, 96, 64, 1);
  const fs::path shoot = dir / "shoot";
  fs::create_directories(shoot);
  WritePhoto(shoot / "a.png", 40, 30, 2);
  WritePhoto(shoot / "b.png", 36, 24, 3);
  const fs::path delivery = dir / "delivery";
  fs::create_directories(delivery);

  auto form = StartedForm();
  ChooseLook(*form, photo, "Warm.cube");
  Parts(*form).Navigation()->MenuLookmanager->trigger();  // F3 again: the look manager goes away
  RunPendingGuiCalls();

  // The folder dialog is the one outside edge: it answers with the folder
  // the test names for each "..." pressed.
  std::vector<std::string> folders = {shoot.string(), delivery.string()};
  std::vector<TFileDialogRequest> asked;
  const TFileDialogRoutine previous = SetFileDialogRoutine([&](const TFileDialogRequest& r) {
    asked.push_back(r);
    TFileDialogAnswer a;
    a.Accepted = !folders.empty();
    if (a.Accepted) {
      a.Names = {folders.front()};
      folders.erase(folders.begin());
    }
    return a;
  });

  QAction* batchItem = ItemWithKey(*form, QKeySequence(Qt::CTRL | Qt::Key_B));
  ASSERT_NE(batchItem, nullptr);
  batchItem->trigger();
  RunPendingGuiCalls();
  TVantorelBatchProcessingForm& batch = Parts(*form).BatchWindow();
  ASSERT_TRUE(batch.isVisible());
  batch.PauseBetweenFilesMs = 0;
  batch.ProcessFolderCheckBox->SetChecked(true);
  QTest::mouseClick(batch.ProcessingFolderBrowseButton, Qt::LeftButton);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].Kind, TFileDialogKind::Folder);
  EXPECT_EQ(batch.ProcessingFolderSettingsDirectorySelector->text().toStdString(), shoot.string());
  batch.TargetFormatRadioGroup->SetItemIndex(1);
  batch.SaveToRadioGroup->SetItemIndex(1);
  ASSERT_TRUE(batch.DestinationSubfolderEdit->isVisible());
  EXPECT_EQ(batch.DestinationSubfolderEdit->text().toStdString(), "Processed");
  ASSERT_TRUE(batch.RunButton->isEnabled());
  QTest::mouseClick(batch.RunButton, Qt::LeftButton);
  EXPECT_TRUE(Shown("").empty()) << sink->Texts().front();

  // What the run applied: the look at the export size.
  const std::unique_ptr<T3DLUTWithStatistics> lut = CompileDocumentLut(form->Doc, ExportLutSize(form->Doc));
  ASSERT_NE(lut, nullptr);
  for (const char* name : {"a", "b"}) {
    SCOPED_TRACE(name);
    const fs::path out = shoot / "Processed" / (std::string(name) + ".png");
    ASSERT_TRUE(fs::exists(out));
    TImage64Holder in, got;
    ASSERT_TRUE(LoadImage64FromFile(in.I, shoot / (std::string(name) + ".png"), false, 1.0f));
    ASSERT_TRUE(LoadImage64FromFile(got.I, out, false, 1.0f));
    ASSERT_EQ(got->Width, in->Width);
    ASSERT_EQ(got->Height, in->Height);
    TImage64Holder expected(in->Width, in->Height);
    lut->ProcessImage64(in.I, expected.I, false);
    int worst = 0;
    int64_t warmer = 0;
    for (int64_t i = 0; i < in->Size; ++i) {
      worst = std::max({worst, std::abs(int(got->Data[i].R) - int(expected->Data[i].R)),
                        std::abs(int(got->Data[i].G) - int(expected->Data[i].G)),
                        std::abs(int(got->Data[i].B) - int(expected->Data[i].B))});
      if (int(got->Data[i].R) - int(got->Data[i].B) > int(in->Data[i].R) - int(in->Data[i].B)) ++warmer;
    }
    EXPECT_LE(worst, 257);  // one 8-bit level
    EXPECT_GT(warmer, in->Size * 9 / 10);
    const std::string line = (shoot / (std::string(name) + ".png")).string() + " processed.";
    EXPECT_EQ(batch.BatchFilesListBox->findItems(QString::fromStdString(line), Qt::MatchExactly).size(), 1);
  }

  // Halved JPEGs into the folder chosen with the second "...".
  batch.TargetFormatRadioGroup->SetItemIndex(2);
  batch.ResizeRadioGroup->SetItemIndex(1);
  batch.SaveToRadioGroup->SetItemIndex(2);
  QTest::mouseClick(batch.DestinationBrowseButton, Qt::LeftButton);
  EXPECT_EQ(batch.DestinationDirectorySelector->text().toStdString(), delivery.string());
  QTest::mouseClick(batch.RunButton, Qt::LeftButton);
  TImage64Holder half;
  ASSERT_TRUE(LoadImage64FromFile(half.I, delivery / "a.jpg", false, 1.0f));
  EXPECT_EQ(half->Width, 20);
  EXPECT_EQ(half->Height, 15);
  EXPECT_TRUE(fs::exists(delivery / "b.jpg"));
  SetFileDialogRoutine(previous);
  batch.hide();
  form->Doc.DocumentUnchanged = true;
  CloseAndWait(*form);
}

}  // namespace
