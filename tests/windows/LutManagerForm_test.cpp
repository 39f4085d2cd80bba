// The LUT browser window, offscreen, over a fake main window: the layout of
// a real folder, the render queue tick by tick, folder navigation, search
// and filters on rendered tags, clicks and keys handing LUTs over, deleting
// to the trash, showing a file in the file manager, and the online storage
// served by a local HTTPS server.
#include "windows/LutManagerForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolButton>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/ShowMessageUniversal.h"
#include "controls/QelImage.h"
#include "io/HTTPThread.h"
#include "io/FakeCirrovault.h"
#include "io/TestHttpsServer.h"
#include "platform/GuiCalls.h"
#include "platform/PlatformProcess.h"
#include "platform/RunAttendance.h"
#include "support/QtApplicationForTests.h"
#include "support/TestSupport.h"

using vantorel::test::ReadFileBytes;
using vantorel::test::ScopedEnv;
using vantorel::test::TempDir;
using vantorel::test::THttpRequest;
using vantorel::test::THttpResponse;
using vantorel::test::FakeCirrovault;
using vantorel::test::TestHttpsServer;
using vantorel::test::WriteFileBytes;
using TCalls = std::vector<std::string>;

namespace {

std::vector<std::string>* gMessages = nullptr;

// The main window as the browser sees it; records what it was asked.
class FakeWindowHost : public TLutBrowserWindowHost {
public:
  TImage64 Image;
  TRecordHolder<TImage32> Wheel{256, 256};
  bool PresetsPreferred = true;
  bool PresetAvailable = false;
  std::vector<std::string> Calls;
  int Locks = 0;
  int32_t ThumbSizePref = 300;
  std::string Favorite[2];

  FakeWindowHost() {
    for (int32_t y = 0; y < 256; ++y)
      for (int32_t x = 0; x < 256; ++x) Wheel.I.Data[y * 256 + x] = 0xFF000000u | uint32_t(x) << 16 | uint32_t(y) << 8 | 0x40u;
  }
  ~FakeWindowHost() override { TImage64::Dispose(Image); }
  void SetImage(int32_t w, int32_t h) {
    ASSERT_TRUE(TImage64::Alloc(Image, w, h));
    TImage64::Fill(Image, TRGBAPixel64{0x4000, 0x8000, 0xC000, 0xFFFF});
  }

  bool LoadLutPresetsPreferred() const override { return PresetsPreferred; }
  bool LoadPresetFromLutFile(const std::filesystem::path& fileName, bool) override {
    Calls.push_back("preset file " + fileName.filename().string());
    return PresetAvailable;
  }
  bool LoadPresetFromStream(const std::string& bytes, const std::string& name) override {
    Calls.push_back("preset stream " + name + " " + std::to_string(bytes.size()));
    return PresetAvailable;
  }
  void LoadExternalLUT(const std::filesystem::path& fileName) override {
    Calls.push_back("external " + fileName.filename().string());
  }
  void LoadExternalLUTFromStream(const std::string& bytes, const std::string& name) override {
    Calls.push_back("external stream " + name + " " + bytes.substr(0, 4));
  }
  void ResetPreset() override { Calls.push_back(Locks ? "reset locked" : "reset unlocked"); }
  void LockUpdates() override { ++Locks; }
  void UnlockUpdates() override { --Locks; }
  void PageControl1Change() override { Calls.push_back("changed"); }
  void AddUndoStep(const std::string& text) override { Calls.push_back("undo " + text); }
  void ShowNotification(const std::string& text) override { Calls.push_back("notify " + text); }

  const TImage64& MainImage16() const override { return Image; }
  const TImage32& HueWheelPicture() const override { return Wheel.I; }
  void* DisplayTransform() const override { return nullptr; }
  TProfileLutOptions LutLoadOptions() const override { return {}; }
  uint32_t ViewerBackgroundColor() const override { return 0x303030; }
  uint32_t ViewerTextColor() const override { return 0xD0D0D0; }
  int32_t ThumbnailSizePreference() const override { return ThumbSizePref; }
  void SetThumbnailSizePreference(int32_t size) override { ThumbSizePref = size; }
  std::string FavoriteLutFolder(int32_t which) const override { return Favorite[which == 2 ? 1 : 0]; }
  void SetFavoriteLutFolder(int32_t which, const std::string& folder) override {
    Favorite[which == 2 ? 1 : 0] = folder;
  }
  std::string Email, Password;
  std::string AccountEmail() const override { return Email; }
  std::string AccountPassword() const override { return Password; }
  void LookManagerClosed() override { Calls.push_back("closed"); }
};

const char* IdentityCube = "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
const char* InvertCube = "LUT_3D_SIZE 2\n1 1 1\n0 1 1\n1 0 1\n0 0 1\n1 1 0\n0 1 0\n1 0 0\n0 0 0\n";

class LutManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    vantorel::test::EnsureApplication<QApplication>();
    gMessages = &Messages;
    FPreviousReport = SetShowMessageProc([](const std::string& t) { gMessages->push_back(t); });
    std::filesystem::create_directories(Dir / "home");
    Form = std::make_unique<TVantorelLutManagerForm>(Host);
    Form->HomeFolder = (Dir / "home").string() + "/";
  }
  void TearDown() override {
    Form.reset();
    SetShowMessageProc(FPreviousReport);
    gMessages = nullptr;
  }

  // A folder "a" of twelve LUTs "00.cube" .. "11.cube" and a sub-folder "b".
  std::string MakeLutFolder(const char* cube = IdentityCube) {
    const std::filesystem::path a = Dir / "a";
    std::filesystem::create_directories(a / "b");
    for (int i = 0; i < 12; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "%02d.cube", i);
      WriteFileBytes(a / name, cube);
    }
    return a.string() + "/";
  }
  // Shows the window 1000 pixels wide and lists Folder.
  void ShowAndList(const std::string& folder, int height = 300) {
    Form->resize(1000, height);
    Form->show();
    Form->SetFolder(folder);
    Form->Timer1Timer();
  }
  int32_t RenderedCount() const {
    int32_t n = 0;
    for (int32_t i = 0; i < Form->ThumbnailCount(); ++i) n += IsRenderedTag(Form->ThumbnailTag(i));
    return n;
  }
  void RenderAll() {
    for (int guard = 0; guard < 100 && Form->TimerActive(); ++guard) Form->Timer1Timer();
    ASSERT_FALSE(Form->TimerActive());
  }
  int32_t IndexOf(const std::string& entry) const {
    const auto& list = Form->FileList();
    const auto at = std::find(list.begin(), list.end(), entry);
    return at == list.end() ? -1 : static_cast<int32_t>(at - list.begin());
  }

  TempDir Dir;
  FakeWindowHost Host;
  std::vector<std::string> Messages;
  std::unique_ptr<TVantorelLutManagerForm> Form;

private:
  TShowMessageProc FPreviousReport = nullptr;
};

// Each button of the tool bar draws its own glyph in the viewer's text
// colour, so the user can tell them apart on the dark panel.
TEST_F(LutManagerTest, TheToolBarButtonsDrawTheirGlyphsInTheTextColour) {
  Form->resize(900, 400);
  Form->show();
  QApplication::processEvents();
  const struct {
    QToolButton* Button;
    const char* Hint;
  } buttons[] = {{Form->ThumbnailZoomInGlyphSwitch, "Larger thumbnails"},
                 {Form->ThumbnailZoomOutGlyphSwitch, "Smaller thumbnails"},
                 {Form->HomeFolderGlyphSwitch, "Go to home preset folder"},
                 {Form->FavoriteFolderGlyphSwitch, "Go to favorite 3DLUT folder. Shift-Click to set Favorite folder"},
                 {Form->FolderUpGlyphSwitch, "Go to the parent folder"},
                 {Form->LUTStorageGlyphSwitch, "Open Online Cirrovault"},
                 {Form->FilterLUTsGlyphSwitch, "Filter LUTs by properties"}};
  const QColor ink(0xD0, 0xD0, 0xD0);
  std::vector<QImage> drawn;
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.Hint);
    EXPECT_TRUE(b.Button->isVisible());
    EXPECT_EQ(b.Button->toolTip().toStdString(), b.Hint);
    EXPECT_FALSE(b.Button->text().isEmpty());
    const QImage image = b.Button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        inked += std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) + std::abs(c.blue() - ink.blue()) < 60;
      }
    EXPECT_GE(inked, 12);
    for (const QImage& other : drawn) EXPECT_NE(image, other);
    drawn.push_back(image);
  }
}

TEST_F(LutManagerTest, TwelveLutsOfAWideImageLayOutInThreeColumnsAndRenderOnePerTickFromTheRowAbove) {
  Host.SetImage(1000, 500);
  const std::string a = MakeLutFolder();
  ShowAndList(a);
  ASSERT_EQ(Form->FileList().size(), 13u);
  EXPECT_EQ(Form->FileList()[0], a + "b/");
  EXPECT_EQ(Form->ThumbSize().Width, 300);
  EXPECT_EQ(Form->ThumbSize().Height, 150);
  EXPECT_EQ(Form->SourceImage().Width, 300);
  EXPECT_EQ(Form->SourceImage().Height, 150);
  EXPECT_EQ(Form->PreviewsScrollBox->width(), 1000);
  EXPECT_EQ(Form->Layout().Columns, 3);
  EXPECT_EQ(Form->Layout().RowHeight, 175);
  // The fifth thumbnail: second column (pitch 325, centred), second row.
  const QRect fifth = Form->Thumbnail(4)->geometry();
  EXPECT_EQ(fifth, QRect(337, 175, 300, 168));
  EXPECT_EQ(Form->VisibleCount(), 13);
  // The tick that listed the folder went on to render the first thumbnail.
  EXPECT_EQ(RenderedCount(), 1);
  EXPECT_TRUE(IsRenderedTag(Form->ThumbnailTag(0)));

  // Scrolled two rows down the queue starts one row above the view.
  Form->PreviewsScrollBox->verticalScrollBar()->setValue(350);
  ASSERT_EQ(Form->ScrollPosition(), 350);
  EXPECT_EQ(Form->Thumbnail(4)->y(), 175 - 350);  // the thumbnails follow the scroll
  EXPECT_TRUE(Form->TimerActive());
  Form->Timer1Timer();
  EXPECT_EQ(RenderedCount(), 2);
  EXPECT_TRUE(IsRenderedTag(Form->ThumbnailTag(3)));
  EXPECT_TRUE(Form->ThumbnailShowsRendering(3));
  EXPECT_NE(Form->ThumbnailHint(3).find("Auto Tags: "), std::string::npos);
  Form->Timer1Timer();
  EXPECT_EQ(RenderedCount(), 3);
  EXPECT_TRUE(IsRenderedTag(Form->ThumbnailTag(4)));
  RenderAll();
  EXPECT_EQ(RenderedCount(), 13);
  // The folder shows its icon, not a rendering.
  EXPECT_FALSE(Form->ThumbnailShowsRendering(0));

  // A new image makes every thumbnail wait again, in its new size.
  TImage64::Dispose(Host.Image);
  Host.SetImage(400, 800);
  Form->SetImage(Host.Image);
  EXPECT_EQ(RenderedCount(), 0);
  EXPECT_EQ(Form->ThumbSize().Width, 150);
  EXPECT_EQ(Form->ThumbSize().Height, 300);
  EXPECT_TRUE(Form->TimerActive());

  // Zoom: steps of 30 stored in the preference, from the button and the keys.
  Form->ThumbnailZoomInGlyphSwitch->click();
  EXPECT_EQ(Host.ThumbSizePref, 330);
  EXPECT_EQ(Form->ThumbSize().Width, 165);
  EXPECT_EQ(Form->ThumbSize().Height, 330);
  EXPECT_EQ(Form->Thumbnail(1)->width(), 165);
  QKeyEvent smaller(QEvent::KeyPress, Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
  QApplication::sendEvent(Form->PreviewsScrollBox, &smaller);
  EXPECT_EQ(Host.ThumbSizePref, 300);

  // Closing stops the queue and tells the main window.
  Form->close();
  EXPECT_FALSE(Form->TimerActive());
  EXPECT_EQ(Host.Calls, TCalls({"closed"}));
}

// The folder edit gives a folder only when one was typed into it: leaving
// it (as a click on a sub-folder's thumbnail does when the edit had the
// focus) keeps the folder the click opened.
TEST_F(LutManagerTest, TheFolderEditGivesAFolderOnlyWhenOneWasTyped) {
  const std::string a = MakeLutFolder();
  ShowAndList(a);
  RenderAll();
  QLineEdit* edit = Form->LutManagerQelSettingsDirectorySelector;
  Form->ImageClick(IndexOf(a + "b/"));
  emit edit->editingFinished();
  EXPECT_EQ(Form->CurrentFolder(), a + "b/");
  // Typed and left, the folder is opened.
  edit->setText(QString::fromStdString(Dir.Path().string()));
  edit->setModified(true);
  emit edit->editingFinished();
  EXPECT_EQ(Form->CurrentFolder(), Dir.Path().string() + "/");
}

TEST_F(LutManagerTest, FolderRequestsWithDotDotAndFolderUpSelectTheFolderLeft) {
  const std::string a = MakeLutFolder();
  ShowAndList(a + "b/../");
  EXPECT_EQ(Form->ScannedFolder(), a);
  ASSERT_EQ(Form->FileList().size(), 13u);
  EXPECT_EQ(Form->SelectedIndex(), IndexOf(a + "b/"));
  EXPECT_EQ(Form->SelectedIndex(), 0);
  // A click on the folder opens it; going up comes back with it selected.
  Form->SetFolder(a + "b/");
  Form->Timer1Timer();
  EXPECT_EQ(Form->ScannedFolder(), a + "b/");
  EXPECT_TRUE(Form->FileList().empty());
  EXPECT_EQ(Form->ThumbnailCount(), 0);  // nothing left of the previous listing
  Form->FolderUpGlyphSwitch->click();
  Form->Timer1Timer();
  EXPECT_EQ(Form->ScannedFolder(), a);
  EXPECT_EQ(Form->SelectedIndex(), 0);
  // At the root going up does nothing.
  Form->SetFolder("/");
  Form->Timer1Timer();
  EXPECT_EQ(Form->ScannedFolder(), "/");
  Form->FolderUp();
  EXPECT_EQ(Form->CurrentFolder(), "/");
  // A folder that does not exist is ignored.
  Form->SetFolder((Dir / "missing").string() + "/");
  EXPECT_EQ(Form->CurrentFolder(), "/");
  // Home is the data folder.
  Form->HomeFolderGlyphSwitch->click();
  Form->Timer1Timer();
  EXPECT_EQ(Form->ScannedFolder(), Form->HomeFolder);
  EXPECT_TRUE(Messages.empty());
}

TEST_F(LutManagerTest, FavoriteFoldersAreSetWithShiftAndOpenedWithout) {
  const std::string a = MakeLutFolder();
  ShowAndList(a);
  // The first favourite unset: the message, even with Ctrl and the second set.
  Host.Favorite[1] = a + "b/";
  Form->FavoriteFolderClick(false, true);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].rfind("Favorite 3DLUT folder is not set yet.", 0), 0u);
  EXPECT_EQ(Form->CurrentFolder(), a);
  // Shift asks, and on OK stores the listed folder (Ctrl: the second one).
  std::vector<std::string> questions;
  bool answer = false;
  Form->Confirm = [&](const std::string& caption, const std::string& text) {
    questions.push_back(caption + ": " + text);
    return answer;
  };
  Form->FavoriteFolderClick(true, false);
  EXPECT_EQ(questions, std::vector<std::string>(
                           {"Confirmation: Are you sure you want to set " + a + " as favorite 3DLUT folder?"}));
  EXPECT_EQ(Host.Favorite[0], "");
  answer = true;
  Form->FavoriteFolderClick(true, false);
  EXPECT_EQ(Host.Favorite[0], a);
  EXPECT_EQ(Host.Favorite[1], a + "b/");
  // Ctrl opens the second, plain the first.
  Form->FavoriteFolderClick(false, true);
  EXPECT_EQ(Form->CurrentFolder(), a + "b/");
  Form->FavoriteFolderClick(false, false);
  EXPECT_EQ(Form->CurrentFolder(), a);
}

TEST_F(LutManagerTest, SearchAndFiltersActOnCaptionsAndRenderedTags) {
  Host.SetImage(1000, 500);
  const std::string a = MakeLutFolder();
  ShowAndList(a);
  // The placeholder searches nothing.
  EXPECT_EQ(Form->QuickSearchEdit->text(), "Search...");
  EXPECT_EQ(Form->VisibleCount(), 13);
  Form->QuickSearchEdit->setText("07.c");
  EXPECT_EQ(Form->VisibleCount(), 2);  // the sub-folder survives any search
  EXPECT_EQ(Form->ThumbnailPositionIndex(0), 0);
  EXPECT_EQ(Form->ThumbnailPositionIndex(8), 1);
  EXPECT_EQ(Form->ThumbnailPositionIndex(5), -1);
  EXPECT_FALSE(Form->Thumbnail(5)->isVisibleTo(Form.get()));
  EXPECT_EQ(Form->Thumbnail(8)->geometry().topLeft(), QPoint(337, 0));
  Form->QuickSearchEdit->setText("Search...");
  EXPECT_EQ(Form->VisibleCount(), 13);

  RenderAll();
  // Filters on, nothing selected: nothing is hidden.
  Form->FilterLUTsGlyphSwitch->setChecked(true);
  EXPECT_TRUE(Form->FilterPanel->isVisibleTo(Form.get()));
  EXPECT_EQ(Form->PreviewsScrollBox->x(), Form->FilterPanel->width());
  EXPECT_EQ(Form->VisibleCount(), 13);
  // An identity LUT has no saturation tag: it counts as "Normal".
  Form->FilterSaturationListBox->item(3)->setSelected(true);  // "High"
  EXPECT_EQ(Form->VisibleCount(), 1);
  Form->FilterSaturationListBox->item(2)->setSelected(true);  // "Normal"
  EXPECT_EQ(Form->VisibleCount(), 13);
  Form->FilterSaturationListBox->item(3)->setSelected(false);
  EXPECT_EQ(Form->VisibleCount(), 13);
  // The filter switch off shows everything whatever is selected.
  Form->FilterSaturationListBox->item(2)->setSelected(false);
  Form->FilterSaturationListBox->item(0)->setSelected(true);
  EXPECT_EQ(Form->VisibleCount(), 1);
  Form->FilterLUTsGlyphSwitch->setChecked(false);
  EXPECT_EQ(Form->VisibleCount(), 13);
  EXPECT_EQ(Form->PreviewsScrollBox->x(), 0);
}

TEST_F(LutManagerTest, WithoutAnImageThumbnailsShowTheHueWheelThroughEachLut) {
  const std::string a = MakeLutFolder(InvertCube);
  ShowAndList(a);
  EXPECT_EQ(Form->ThumbSize().Width, 300);
  EXPECT_EQ(Form->ThumbSize().Height, 300);
  Form->UpdatePreview(1);
  ASSERT_TRUE(Form->ThumbnailShowsRendering(1));
  const TBitmap& picture = Form->Thumbnail(1)->Background();
  ASSERT_EQ(picture.Width(), 300);
  ASSERT_EQ(picture.Height(), 300);
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{150, 75}, std::pair{299, 299}}) {
    const uint32_t wheel = Host.Wheel.I.Data[(y * 256 / 300) * 256 + x * 256 / 300];
    const uint8_t* bgr = picture.ScanLine(y) + 3 * x;
    EXPECT_NEAR(bgr[2], 255 - int((wheel >> 16) & 255), 1) << x << "," << y;
    EXPECT_NEAR(bgr[1], 255 - int((wheel >> 8) & 255), 1) << x << "," << y;
    EXPECT_NEAR(bgr[0], 255 - int(wheel & 255), 1) << x << "," << y;
  }
}

void SendClick(QWidget* target, Qt::KeyboardModifiers keys) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                    Qt::LeftButton, keys);
  QApplication::sendEvent(target, &press);
}

void SendKey(QWidget* target, int key) {
  QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

TEST_F(LutManagerTest, ClicksAndKeysHandTheLutOverOnlyFromRenderedThumbnails) {
  Host.SetImage(1000, 500);
  const std::string a = MakeLutFolder();
  ShowAndList(a);
  Form->UpdatePreview(1);
  Form->UpdatePreview(12);
  // Not rendered yet: a click does nothing.
  SendClick(Form->Thumbnail(2), Qt::NoModifier);
  EXPECT_TRUE(Host.Calls.empty());
  EXPECT_EQ(Form->SelectedIndex(), -1);
  // A plain click: the preset first, then (none found) the external LUT.
  SendClick(Form->Thumbnail(1), Qt::NoModifier);
  EXPECT_EQ(Host.Calls, TCalls({"preset file 00.cube", "reset locked", "external 00.cube", "changed"}));
  EXPECT_EQ(Form->SelectedIndex(), 1);
  EXPECT_EQ(Form->Thumbnail(1)->BevelColor(), 0xFFFFFFu);
  EXPECT_EQ(Form->Thumbnail(12)->BevelColor(), 0x505050u);
  // Shift: the external LUT although presets are preferred; Alt keeps the adjustments.
  Host.Calls.clear();
  SendClick(Form->Thumbnail(1), Qt::ShiftModifier);
  EXPECT_EQ(Host.Calls, TCalls({"reset locked", "external 00.cube", "changed"}));
  Host.Calls.clear();
  SendClick(Form->Thumbnail(1), Qt::ShiftModifier | Qt::AltModifier);
  EXPECT_EQ(Host.Calls, TCalls({"external 00.cube", "changed"}));
  EXPECT_EQ(Host.Locks, 0);

  // Keys: End selects (and loads) the last one; Right there loads nothing.
  Host.Calls.clear();
  Form->PreviewsScrollBox->setFocus();
  SendKey(Form->PreviewsScrollBox, Qt::Key_End);
  EXPECT_EQ(Form->SelectedIndex(), 12);
  EXPECT_EQ(Host.Calls, TCalls({"preset file 11.cube", "reset locked", "external 11.cube", "changed"}));
  Host.Calls.clear();
  SendKey(Form->PreviewsScrollBox, Qt::Key_Right);
  EXPECT_EQ(Form->SelectedIndex(), 12);
  EXPECT_TRUE(Host.Calls.empty());
  // Up moves a row of three.
  SendKey(Form->PreviewsScrollBox, Qt::Key_Up);
  EXPECT_EQ(Form->SelectedIndex(), 9);
  // Home reaches the folder entry, which loads nothing.
  Host.Calls.clear();
  SendKey(Form->PreviewsScrollBox, Qt::Key_Home);
  EXPECT_EQ(Form->SelectedIndex(), 0);
  EXPECT_TRUE(Host.Calls.empty());
  // Backspace goes up.
  SendKey(Form->PreviewsScrollBox, Qt::Key_Backspace);
  EXPECT_EQ(Form->CurrentFolder(), Dir.Path().string() + "/");
}

TEST_F(LutManagerTest, DeleteMovesTheFileToTheTrashAndRenumbersLaterThumbnails) {
  const ScopedEnv data("XDG_DATA_HOME", (Dir / "data").string());
  Host.SetImage(1000, 500);
  const std::string a = MakeLutFolder();
  ShowAndList(a);
  Form->UpdatePreview(5);
  Form->UpdatePreview(3);
  Form->SelectIndex(8);
  Host.Calls.clear();
  // The user says no: nothing happens.
  std::vector<std::string> questions;
  Form->Confirm = [&](const std::string&, const std::string& text) {
    questions.push_back(text);
    return false;
  };
  EXPECT_FALSE(Form->DeleteLUT(3, true));
  EXPECT_TRUE(std::filesystem::exists(a + "02.cube"));
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_NE(questions[0].find(a + "02.cube"), std::string::npos);
  EXPECT_TRUE(Host.Calls.empty());

  // In a run nobody attends (a job that quits) the question takes the
  // answer that keeps the user's file.
  Form->Confirm = nullptr;
  SetRunEndsByItself(true);
  EXPECT_FALSE(Form->DeleteLUT(3, true));
  SetRunEndsByItself(false);
  EXPECT_TRUE(std::filesystem::exists(a + "02.cube"));
  EXPECT_TRUE(Host.Calls.empty());

  // The user says yes.
  Form->Confirm = [](const std::string&, const std::string&) { return true; };
  ASSERT_TRUE(Form->DeleteLUT(3, true));
  EXPECT_FALSE(std::filesystem::exists(a + "02.cube"));
  EXPECT_TRUE(std::filesystem::exists(Dir / "data" / "Trash" / "files" / "02.cube"));
  EXPECT_EQ(Host.Calls, TCalls({"notify LUT \"" + a + "02.cube\" deleted"}));
  ASSERT_EQ(Form->FileList().size(), 12u);
  EXPECT_EQ(Form->ThumbnailCount(), 12);
  EXPECT_EQ(Form->FileList()[3], a + "03.cube");
  EXPECT_EQ(Form->ThumbnailTag(4), 4);                   // rendered, was 5
  EXPECT_EQ(Form->ThumbnailTag(5), UnrenderedTag(5));    // waiting, was 6
  EXPECT_EQ(Form->ThumbnailTag(3), UnrenderedTag(3));
  EXPECT_EQ(Form->SelectedIndex(), 7);                   // the same entry stays selected
  EXPECT_EQ(Form->Thumbnail(4)->geometry().topLeft(), QPoint(337, 175 - Form->ScrollPosition()));  // laid out again

  // A file that went away meanwhile: the notifier says so, the list stays.
  std::filesystem::remove(a + "03.cube");
  Host.Calls.clear();
  EXPECT_FALSE(Form->DeleteLUT(3, true));
  EXPECT_EQ(Host.Calls, TCalls({"notify Failed to delete \"" + a + "03.cube\""}));
  EXPECT_EQ(Form->FileList().size(), 12u);
}

// A recorder program: writes its arguments, one a line, to Log and exits with Code.
std::string WriteRecorder(const std::filesystem::path& script, const std::filesystem::path& log, int code) {
  WriteFileBytes(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + log.string() +
                             "'\nexit " + std::to_string(code) + "\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return script.string();
}

bool WaitForFile(const std::filesystem::path& file) {
  for (int i = 0; i < 300 && !std::filesystem::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return std::filesystem::exists(file);
}

TEST_F(LutManagerTest, ExploreAsksTheFileManagerOverTheBusElseOpensTheFolder) {
  Host.SetImage(1000, 500);
  const std::filesystem::path odd = Dir / "a, b";
  std::filesystem::create_directories(odd);
  WriteFileBytes(odd / "my look.cube", IdentityCube);
  ShowAndList(odd.string() + "/");
  Form->UpdatePreview(0);
  SetFileManagerBusSender(WriteRecorder(Dir / "bus.sh", Dir / "bus.log", 0));
  Form->Explore(0);
  const std::string bus = ReadFileBytes(Dir / "bus.log");
  // The comma and the space are escaped: the array cannot split the name.
  EXPECT_NE(bus.find("org.freedesktop.FileManager1.ShowItems\n"), std::string::npos);
  EXPECT_NE(bus.find("\narray:string:" + FileUriOfPath(odd.string() + "/my look.cube") + "\n"), std::string::npos);
  EXPECT_NE(FileUriOfPath("/x/a, b").find("/x/a%2C%20b"), std::string::npos);

  // No file manager on the bus: the folder opens instead.
  SetFileManagerBusSender(WriteRecorder(Dir / "bus2.sh", Dir / "bus2.log", 1));
  SetAssociatedProgramLauncher(WriteRecorder(Dir / "open.sh", Dir / "open.log", 0));
  Form->Explore(0);
  SetFileManagerBusSender("");
  SetAssociatedProgramLauncher("");
  ASSERT_TRUE(WaitForFile(Dir / "open.log"));
  EXPECT_EQ(ReadFileBytes(Dir / "open.log"), odd.string() + "\n");
  EXPECT_TRUE(Messages.empty());
}

// ---- Online ---------------------------------------------------------------------

bool WaitOnGuiThread(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    RunGuiCallsUntil(done, std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
    if (done()) return true;
  }
  return done();
}

class LutManagerOnlineTest : public LutManagerTest {
protected:
  void SetUp() override {
    LutManagerTest::SetUp();
    LutStorageReset();
  }
  void TearDown() override {
    WaitOnGuiThread([] { return HTTPThreadCount.load() == 0; });
    HTTPJoinEndedWorkers();
    LutManagerTest::TearDown();
    HTTPSetTrustedCertificates("");
    LutStorageReset();
  }
  void Serve(TestHttpsServer& server) {
    HTTPSetTrustedCertificates(server.AuthorityPem());
    ASSERT_TRUE(LutStorageSetService(server.BaseUrl(), "k"));
  }
  void OpenStorage() {
    Form->resize(1000, 300);
    Form->show();
    Form->LUTStorageGlyphSwitchClick();
    ASSERT_EQ(Form->CurrentFolder(), "online:");
    Form->Timer1Timer();  // the listing is asked for
  }
  static size_t Count(const TestHttpsServer& server, const char* page) {
    size_t n = 0;
    for (const THttpRequest& r : server.Requests()) n += r.Target.find(page) != std::string::npos;
    return n;
  }
};

TEST_F(LutManagerOnlineTest, NoConnectionShowsTheErrorEntryAndAClickBrowsesAgain) {
  {
    TestHttpsServer gone([](const THttpRequest&) { return THttpResponse{}; });
    Serve(gone);
  }
  OpenStorage();
  EXPECT_TRUE(Form->OnlineMode());
  ASSERT_TRUE(WaitOnGuiThread([&] { return !Form->FileList().empty(); }));
  EXPECT_EQ(Form->FileList(), std::vector<std::string>{"Error connecting to Cirrovault"});
  EXPECT_EQ(Form->ThumbnailCount(), 1);
  EXPECT_EQ(Form->OnlineRecords()[0].id, OnlineErrorRecordId);
  // The click lists the folder again: the list empties while the request is out.
  Form->ProcessImageClick(0, false, false);
  EXPECT_TRUE(Host.Calls.empty());
  Form->Timer1Timer();
  EXPECT_TRUE(Form->FileList().empty());
  ASSERT_TRUE(WaitOnGuiThread([&] { return !Form->FileList().empty(); }));
  EXPECT_EQ(Form->FileList(), std::vector<std::string>{"Error connecting to Cirrovault"});
}

TEST_F(LutManagerOnlineTest, AccessDeniedListsAgainOnceThenShowsTheMessage) {
  TestHttpsServer server([](const THttpRequest&) { return THttpResponse{200, "ACCESS DENIED"}; });
  Serve(server);
  OpenStorage();
  // The first denial signs in again and asks for the listing once more.
  ASSERT_TRUE(WaitOnGuiThread([&] {
    Form->Timer1Timer();
    return Count(server, "lutbrowse") == 2;
  }));
  ASSERT_TRUE(WaitOnGuiThread([&] { return !Messages.empty(); }));
  EXPECT_EQ(Messages, std::vector<std::string>({AccessDeniedMessage}));
  EXPECT_TRUE(Form->FileList().empty());
  EXPECT_EQ(Form->ThumbnailCount(), 0);
  for (int i = 0; i < 5; ++i) Form->Timer1Timer();
  EXPECT_EQ(Count(server, "lutbrowse"), 2u);
}

// A list of many records without a name is told once, not once a record.
TEST_F(LutManagerOnlineTest, AListOfUnnamedRecordsIsToldOnce) {
  std::string list = "[";
  for (int i = 0; i < 500; ++i) list += std::string(i ? "," : "") + R"({"id":")" + std::to_string(i + 1) + R"("})";
  list += "]";
  TestHttpsServer server([&](const THttpRequest&) { return THttpResponse{200, list}; });
  Serve(server);
  OpenStorage();
  ASSERT_TRUE(WaitOnGuiThread([&] { return Form->FileList().size() == 500; }));
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find("(500 records without a name)"), std::string::npos) << Messages[0];
}

std::string NoisePng(int width, int height) { return vantorel::test::NoisePicture(width, height, "PNG"); }

// A compact block of an identity LUT.
std::string IdentityBlock() {
  return vantorel::test::CompactLutBlock("Id.", [](int i) { return i * 16; });
}

TEST_F(LutManagerOnlineTest, ListingIconsPreviewsLinksAndLoads) {
  Host.SetImage(1000, 500);
  const std::string icon = NoisePng(600, 100);
  ASSERT_GE(icon.size(), 2000u);
  const std::string block = IdentityBlock();
  TestHttpsServer server([&](const THttpRequest& r) {
    if (r.Target.find("lutbrowse") != std::string::npos)
      return THttpResponse{200,
                           R"([{"id":"-3","lutname":"Looks\\\\","folder":"Looks","url":""},)"
                           R"({"id":"12","lutname":"Teal","authorname":"Ana","folder":"Looks","url":""},)"
                           R"({"id":"13","lutname":"Shop","folder":"","url":"https://example.org/look"}])"};
    if (r.Target.find("luticon") != std::string::npos) return THttpResponse{200, icon};
    if (r.Target.find("preset=1") != std::string::npos) return THttpResponse{500, ""};
    if (r.Target.find("id=12") != std::string::npos) return THttpResponse{200, block};
    return THttpResponse{404, ""};
  });
  Serve(server);
  OpenStorage();
  ASSERT_TRUE(WaitOnGuiThread([&] { return Form->FileList().size() == 3; }));
  EXPECT_EQ(Form->FileList(), std::vector<std::string>({"Looks\\", "Teal", "Shop"}));
  EXPECT_FALSE(Form->ExploreAction->isVisible());

  // Each tick sends one preview request; the replies draw the thumbnails.
  Form->Timer1Timer();
  Form->Timer1Timer();
  ASSERT_TRUE(WaitOnGuiThread([&] { return Form->ThumbnailIconPlace(0).Width > 0 && Form->ThumbnailShowsRendering(1); }));
  ASSERT_TRUE(WaitOnGuiThread([] { return HTTPThreadCount.load() == 0; }));
  // The folder's icon went to the folder only, not to the LUT inside it.
  EXPECT_TRUE(Form->ThumbnailShowsRendering(1));
  EXPECT_EQ(Form->ThumbnailIconPlace(1).Width, 0);
  const TThumbPlace place = Form->ThumbnailIconPlace(0);
  EXPECT_EQ(place.Width, 300);
  EXPECT_EQ(place.Height, 50);
  EXPECT_FALSE(Form->ThumbnailShowsRendering(0));
  EXPECT_NE(Form->ThumbnailHint(1).find("Author: Ana"), std::string::npos);

  // A link asks first, opens only a web page, and loads nothing.
  std::vector<std::string> questions;
  Form->Confirm = [&](const std::string&, const std::string& text) {
    questions.push_back(text);
    return true;
  };
  SetAssociatedProgramLauncher(WriteRecorder(Dir / "open.sh", Dir / "open.log", 0));
  Form->ProcessImageClick(2, false, false);
  SetAssociatedProgramLauncher("");
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_NE(questions[0].find("https://example.org/look"), std::string::npos);
  ASSERT_TRUE(WaitForFile(Dir / "open.log"));
  EXPECT_EQ(ReadFileBytes(Dir / "open.log"), "https://example.org/look\n");
  EXPECT_TRUE(Host.Calls.empty());

  // Shift loads the plain LUT as the external LUT named with ".vrs".
  Form->ProcessImageClick(1, true, false);
  EXPECT_EQ(Host.Calls, TCalls({"reset locked", "external stream Teal.vrs VRBl", "changed", "undo Load preset from Teal"}));
  // A folder opens inside the storage.
  Form->ProcessImageClick(0, false, false);
  EXPECT_EQ(Form->CurrentFolder(), "online:Looks");

  // Favourites need a session, which signing in never gives.
  Form->Addtofavorites1Click(1);
  EXPECT_EQ(Messages.back(), "Please log in to Cirrovault with your personal password to add favorites");
}

// Without a service the storage says so, rather than that it could not
// connect; once one is set, the entry lists the storage.
TEST_F(LutManagerOnlineTest, WithoutAServiceTheStorageSaysNoneIsSet) {
  Form->resize(1000, 300);
  Form->show();
  Form->LUTStorageGlyphSwitch->click();
  EXPECT_EQ(Messages, std::vector<std::string>{LutStorageServiceProblem()});
  EXPECT_NE(Messages[0].find("No online storage service is set"), std::string::npos);
  EXPECT_FALSE(Form->OnlineMode());
  // An online folder asked for all the same shows the one entry.
  Form->SetFolder("online:");
  Form->Timer1Timer();
  EXPECT_EQ(Form->FileList(), std::vector<std::string>{NoStorageServiceEntry});
  EXPECT_EQ(Form->OnlineRecords()[0].id, OnlineErrorRecordId);
  FakeCirrovault service("k");
  service.Add("", FakeCirrovault::FolderEntry(-1, "Looks\\", "Looks"));
  HTTPSetTrustedCertificates(service.AuthorityPem());
  ASSERT_TRUE(LutStorageSetService(service.BaseUrl(), "k"));
  Form->ProcessImageClick(0, false, false);
  Form->Timer1Timer();
  ASSERT_TRUE(WaitOnGuiThread([&] { return Form->FileList() == std::vector<std::string>{"Looks\\"}; }));
  EXPECT_EQ(service.BadSignatures(), 0);
}

// Signed in with the account: the previews are signed with the session,
// favourites reach the service and show on the thumbnail, and the author
// deletes a LUT.
TEST_F(LutManagerOnlineTest, SignedInFavouritesAndDeleteReachTheService) {
  Host.SetImage(400, 200);
  FakeCirrovault service("k");
  service.SetAccount("me@example.org", "pw");
  service.Add("", FakeCirrovault::FolderEntry(-2, "Mine\\", "Mine", NoisePng(120, 60)));
  service.Add("", FakeCirrovault::LutEntry(12, "Teal", "Ana", IdentityBlock()));
  FakeCirrovault::TEntry gold = FakeCirrovault::LutEntry(13, "Gold", "Ana", IdentityBlock());
  gold.Favorite = true;
  service.Add("", gold);
  HTTPSetTrustedCertificates(service.AuthorityPem());
  ASSERT_TRUE(LutStorageSetService(service.BaseUrl(), "k"));
  Host.Email = "me@example.org";
  Host.Password = "wrong";
  Form->resize(1000, 300);
  Form->show();
  Form->LUTStorageGlyphSwitchClick();
  EXPECT_EQ(Messages, std::vector<std::string>{"Password incorrect. Please enter your password in preferences"});
  EXPECT_FALSE(Form->OnlineMode());
  Messages.clear();
  Host.Password = "pw";
  OpenStorage();
  EXPECT_EQ(LutStorageSession(), "S3ss10n");
  ASSERT_TRUE(WaitOnGuiThread([&] { return Form->FileList().size() == 3; }));
  for (int i = 0; i < 3; ++i) Form->Timer1Timer();
  ASSERT_TRUE(WaitOnGuiThread([&] { return Form->ThumbnailShowsRendering(1) && Form->ThumbnailShowsRendering(2); }));
  ASSERT_TRUE(WaitOnGuiThread([] { return HTTPThreadCount.load() == 0; }));
  EXPECT_GT(Form->ThumbnailIconPlace(0).Width, 0);
  // The icon and both LUTs were asked for with the session's signature.
  EXPECT_EQ(service.SessionSigned(), 3);
  EXPECT_EQ(service.BadSignatures(), 0);
  EXPECT_TRUE(Form->OnlineRecords()[2].favorite);

  Form->LutPopupMenuPopup(1);
  EXPECT_TRUE(Form->Addtofavorites1->isVisible());
  Form->Addtofavorites1Click(1);
  EXPECT_EQ(Host.Calls.back(), "notify LUT \"Teal\" added to Favorites");
  EXPECT_TRUE(Form->OnlineRecords()[1].favorite);
  Form->Removefromfavorites1Click(2);
  EXPECT_EQ(Host.Calls.back(), "notify LUT \"Gold\" removed from Favorites");
  EXPECT_EQ(service.Favorites(), std::set<int32_t>{12});

  Form->Confirm = [](const std::string&, const std::string&) { return true; };
  EXPECT_TRUE(Form->DeleteLUT(1, true));
  EXPECT_TRUE(service.Deleted(12));
  EXPECT_EQ(Form->FileList(), std::vector<std::string>({"Mine\\", "Gold"}));
  EXPECT_TRUE(Messages.empty());
}

}  // namespace
