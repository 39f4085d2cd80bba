#include "controls/RegistryControls.h"
#include "controls/WindowRecord.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>

#include <QMargins>

#include <climits>
#include <string>

#include "ControlsTestSupport.h"
#include "controls/GlyphScrollBarWithCaption.h"
#include "controls/QelSettingsSelectors.h"
#include "platform/PlatformMessages.h"
#include "platform/PlatformRegistry.h"
#include "support/TestSupport.h"

using namespace vantorel::test;

namespace {

const char kPath[] = "Vantorel\\Preferences";
const char kKey[] = "Software\\Vantorel\\Preferences";

template <typename T>
T* Named(QWidget* parent, const char* name) {
  auto* w = new T(parent);
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

class RegistryControlsTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureWidgetApplication();
    FPrevious = SetRegistryFile(FDir / "registry.json");
  }
  void TearDown() override { SetRegistryFile(FPrevious); }
  TempDir FDir;
  std::filesystem::path FPrevious;
};

// A preferences form: plain controls, a radio group and a tab widget whose
// pages hold more.
struct Form {
  QWidget Root;
  QLineEdit* Edit;
  QComboBox* Combo;
  QSlider* Slider;
  QCheckBox* Check;
  QGroupBox* Radios;
  std::vector<QRadioButton*> Buttons;
  TQelSettingsDirectorySelector* Folder;
  TQelSettingsFileSelector* File;
  QCheckBox* OnPage;
  TGlyphScrollBarWithCaption* Bar;

  Form() {
    Edit = Named<QLineEdit>(&Root, "AuthorEdit");
    Combo = Named<QComboBox>(&Root, "ExportFormatComboBox");
    Combo->addItems({"3DL", "Cube", "CSP"});
    Slider = Named<QSlider>(&Root, "QualityTrackBar");
    Slider->setRange(0, 100);
    Check = Named<QCheckBox>(&Root, "ClipToWhiteCheckBox");
    Radios = Named<QGroupBox>(&Root, "PickerRadioGroup");
    for (int i = 0; i < 3; ++i) Buttons.push_back(new QRadioButton(Radios));
    Buttons[0]->setChecked(true);
    Folder = Named<TQelSettingsDirectorySelector>(&Root, "LutSaveDirectory");
    File = Named<TQelSettingsFileSelector>(&Root, "ProofingProfileFileSelector");
    auto* tabs = Named<QTabWidget>(&Root, "PageControl1");
    auto* page = new QWidget;
    tabs->addTab(page, "General");
    OnPage = Named<QCheckBox>(page, "EnableOpenCLCheckBox");
    Bar = Named<TGlyphScrollBarWithCaption>(page, "ZoomScrollBar");
  }
};

TEST_F(RegistryControlsTest, EveryKindOfControlRoundTripsThroughTheKey) {
  {
    Form form;
    form.Edit->setText("Łukasz");
    form.Combo->setCurrentIndex(2);
    form.Slider->setValue(42);
    form.Check->setChecked(true);
    form.Buttons[1]->setChecked(true);
    form.Folder->SetDirectory("/home/zoë/LUTs");
    form.File->SetFileName("/profiles/Écran.icc");
    form.OnPage->setChecked(true);
    form.Bar->SetSPosition(0.25f);
    SaveControlsToRegistry(&form.Root, kPath);
  }
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  EXPECT_EQ(reg.ReadString("Author"), "Łukasz");
  EXPECT_EQ(reg.ReadInteger("ExportFormat"), 2);
  EXPECT_EQ(reg.ReadInteger("Quality"), 42);
  EXPECT_TRUE(reg.ReadBool("ClipToWhite"));
  EXPECT_EQ(reg.ReadInteger("Picker"), 1);
  EXPECT_EQ(reg.ReadString("LutSaveDirectory"), "/home/zoë/LUTs");
  EXPECT_EQ(reg.ReadString("ProofingProfile"), "/profiles/Écran.icc");
  EXPECT_TRUE(reg.ReadBool("EnableOpenCL"));
  reg.CloseKey();

  Form fresh;
  LoadControlsFromRegistry(&fresh.Root, kPath);
  EXPECT_EQ(fresh.Edit->text(), QStringLiteral("Łukasz"));
  EXPECT_EQ(fresh.Combo->currentIndex(), 2);
  EXPECT_EQ(fresh.Slider->value(), 42);
  EXPECT_TRUE(fresh.Check->isChecked());
  EXPECT_TRUE(fresh.Buttons[1]->isChecked());
  EXPECT_EQ(fresh.Folder->Directory(), "/home/zoë/LUTs");
  EXPECT_EQ(fresh.File->FileName(), "/profiles/Écran.icc");
  EXPECT_TRUE(fresh.OnPage->isChecked());
  EXPECT_FLOAT_EQ(fresh.Bar->SPosition(), 0.25f);
}

TEST_F(RegistryControlsTest, UnselectedComboSavesZeroAndStoredIndicesAreClamped) {
  Form form;
  form.Combo->setCurrentIndex(-1);
  SaveControlsToRegistry(&form.Root, kPath);
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    EXPECT_EQ(reg.ReadInteger("ExportFormat"), 0);
    reg.WriteInteger("Picker", 7);
    reg.WriteInteger("ExportFormat", 9);
  }
  Form fresh;
  LoadControlsFromRegistry(&fresh.Root, kPath);
  EXPECT_TRUE(fresh.Buttons[2]->isChecked());
  EXPECT_EQ(fresh.Combo->currentIndex(), 2);
}

TEST_F(RegistryControlsTest, OnlyStoredValuesAreApplied) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteInteger("Quality", 9);
  }
  Form form;
  form.Edit->setText("kept");
  form.Check->setChecked(true);
  LoadControlsFromRegistry(&form.Root, kPath);
  EXPECT_EQ(form.Slider->value(), 9);
  EXPECT_EQ(form.Edit->text(), QStringLiteral("kept"));
  EXPECT_TRUE(form.Check->isChecked());
}

// The controls are saved and read back over a settings file that could not
// be read: it is kept aside whole (the program tells the user of it, not
// the controls), and a fresh file takes their values.
TEST_F(RegistryControlsTest, AnUnreadableSettingsFileIsKeptAsideAndTheControlsAreSavedAfresh) {
  WriteFileBytes(FDir / "registry.json", "damaged");
  ScopedRecordingSink sink;
  Form form;
  form.Slider->setValue(17);
  SaveControlsToRegistry(&form.Root, kPath);
  form.Slider->setValue(3);
  LoadControlsFromRegistry(&form.Root, kPath);
  EXPECT_EQ(sink->Count(), 0u);
  EXPECT_EQ(form.Slider->value(), 17);
  const std::vector<TRegistryNotice> notices = TakeRegistryNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].Kind, TRegistryNotice::TKind::KeptAside);
  EXPECT_EQ(ReadFileBytes(notices[0].KeptAs), "damaged");
}

TEST(RegistryValueNameTest, KindWordsGoWhateverTheirCase) {
  EXPECT_EQ(RegistryValueName("ClipToWhiteCheckBox"), "ClipToWhite");
  EXPECT_EQ(RegistryValueName("LutSaveDirectory"), "LutSaveDirectory");
  EXPECT_EQ(RegistryValueName("ProofingDirectorySelector"), "Proofing");
  EXPECT_EQ(RegistryValueName("editAuthorEDIT"), "Author");
  EXPECT_EQ(RegistryValueName("SizeComboBoxTrackBar"), "Size");
  // Two controls that differ only by the kind word share a value.
  EXPECT_EQ(RegistryValueName("GammaEdit"), RegistryValueName("GammaTrackBar"));
}

TEST_F(RegistryControlsTest, PlacementIsKeptOnTheScreenAndAtLeast100Wide) {
  const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
  struct Case {
    int Left, Top, Width, Height;
    QRect Expected;
  };
  for (const Case& c : {Case{100, 50, 400, 300, QRect(100, 50, 400, 300)},
                        Case{100, 50, 50, 300, QRect(100, 50, 100, 300)},
                        // Wider than the screen: as wide as the screen, from its left edge.
                        Case{300, 50, desktop.width() + 200, 300, QRect(desktop.left(), 50, desktop.width(), 300)},
                        Case{-500, -500, 400, 300, QRect(desktop.left(), desktop.top(), 400, 300)},
                        // Any integer a settings file may hold: each is kept to what a window can
                        // be (at most 32767 pixels, at least 1 high) before any arithmetic, and the
                        // window then to the screen.
                        Case{0, 0, INT_MAX, INT_MIN, QRect(desktop.left(), desktop.top(), desktop.width(), 1)},
                        Case{INT_MIN, INT_MAX, INT_MIN, INT_MAX, QRect(desktop.left(), desktop.top(), 100, desktop.height())},
                        Case{INT_MAX, INT_MIN, 400, 300, QRect(desktop.left() + desktop.width() - 400, desktop.top(), 400, 300)}}) {
    {
      TRegistry reg;
      ASSERT_TRUE(reg.OpenKey(kKey, true));
      reg.WriteInteger("MainWindowLeft", c.Left);
      reg.WriteInteger("MainWindowTop", c.Top);
      reg.WriteInteger("MainWindowWidth", c.Width);
      reg.WriteInteger("MainWindowHeight", c.Height);
      reg.WriteBool("MainWindowVisible", false);
    }
    QWidget window;
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    EXPECT_FALSE(LoadFormPlacement(reg, &window, "Main", true, false));
    EXPECT_EQ(window.geometry(), c.Expected) << c.Left << "," << c.Width;
    EXPECT_FALSE(window.isVisible());
  }
}

TEST_F(RegistryControlsTest, PlacementRoundTripsAndRestoresVisibility) {
  QWidget window;
  window.setGeometry(120, 80, 500, 400);
  window.show();
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    SaveFormPlacement(reg, &window, "Analyzer");
  }
  window.hide();
  window.setGeometry(0, 0, 200, 200);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  // The window's record: its place, the borders around it at its scale.
  TWindowRecord kept;
  ASSERT_TRUE(ReadWindowRecord(reg, "Analyzer", kept));
  EXPECT_EQ(kept.Inside, QSize(500, 400));
  EXPECT_TRUE(kept.Visible);
  EXPECT_EQ(kept.BorderScale, 100);
  EXPECT_TRUE(LoadFormPlacement(reg, &window, "Analyzer", true, false));
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.geometry(), QRect(120, 80, 500, 400));
  // Without RestoreVisible a hidden window stays hidden.
  window.hide();
  EXPECT_FALSE(LoadFormPlacement(reg, &window, "Analyzer", false, false));
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(LoadFormPlacement(reg, nullptr, "Analyzer", true, false));
}

// A window placed from the settings before it shows, as the main window is
// at every start (its native window made already or not yet): its inside
// goes where the stored frame and the frame's borders put it, so it comes
// back where it was and at its size, filling the screen if it did. A
// frame's corner taken for the inside's corner raised the window by its
// title bar at each start; a guess at the borders shrank a window that
// filled the screen.
TEST_F(RegistryControlsTest, AWindowComesBackWhereItsFrameWas) {
  const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
  const QMargins borders(1, 20, 1, 5);
  const struct {
    const char* What;
    QRect Frame;
  } cases[] = {{"as a window manager opens it", QRect(desktop.left() + 68, desktop.top() + 15, 600, 400)},
               {"filling the screen", desktop}};
  for (const auto& c : cases)
    for (const bool madeNative : {false, true}) {
      SCOPED_TRACE(std::string(c.What) + (madeNative ? ", its native window made" : ""));
      {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteInteger("MainWindowLeft", c.Frame.left());
        reg.WriteInteger("MainWindowTop", c.Frame.top());
        reg.WriteInteger("MainWindowWidth", c.Frame.width() - borders.left() - borders.right());
        reg.WriteInteger("MainWindowHeight", c.Frame.height() - borders.top() - borders.bottom());
        reg.WriteInteger("MainWindowBorderLeft", borders.left());
        reg.WriteInteger("MainWindowBorderTop", borders.top());
        reg.WriteInteger("MainWindowBorderRight", borders.right());
        reg.WriteInteger("MainWindowBorderBottom", borders.bottom());
      }
      QWidget window;
      if (madeNative) window.winId();
      TRegistry reg;
      ASSERT_TRUE(reg.OpenKey(kKey, false));
      LoadFormPlacement(reg, &window, "Main", false, false);
      EXPECT_EQ(window.geometry(), c.Frame.marginsRemoved(borders));
    }
}

TEST_F(RegistryControlsTest, FullPathReadsOneStringAndCreatesAMissingKey) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\MLV Producer", true));
    reg.WriteString("ExePath", "/opt/mlv/producer");
  }
  EXPECT_EQ(StripRegistryRoot("HKEY_CURRENT_USER\\Software\\MLV Producer\\ExePath"), "/opt/mlv/producer");
  EXPECT_EQ(StripRegistryRoot("hkey_current_user\\Software\\MLV Producer\\ExePath"), "/opt/mlv/producer");
  EXPECT_EQ(StripRegistryRoot("HKEY_CURRENT_USER\\Software\\Nobody\\Path"), "");
  TRegistry reg;
  EXPECT_TRUE(reg.KeyExists("Software\\Nobody"));
}

// The main window reads another program's path under the name its callers
// use; only strings at exactly that key and value name count.
TEST_F(RegistryControlsTest, ReadRegistryStringByPathReadsTheNamedStringOnly) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\MLVProducer", true));
    reg.WriteString("ExePath", "/opt/mlv/MLVProducer");
    reg.WriteInteger("Version", 7);
  }
  EXPECT_EQ(ReadRegistryStringByPath("HKEY_CURRENT_USER\\Software\\MLVProducer\\ExePath"), "/opt/mlv/MLVProducer");
  EXPECT_EQ(ReadRegistryStringByPath("HKEY_CURRENT_USER\\Software\\MLVProducer\\Missing"), "");
  EXPECT_EQ(ReadRegistryStringByPath("HKEY_CURRENT_USER\\Software\\MLVProducer\\Version"), "");  // not a string
  EXPECT_EQ(ReadRegistryStringByPath("HKEY_CURRENT_USER\\Software\\MLVProducer"), "");  // a key, not a value
  EXPECT_EQ(ReadRegistryStringByPath("HKEY_CURRENT_USER\\Software\\Other\\ExePath"), "");
}

}  // namespace
