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
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <climits>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>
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

// The value Name of the settings' main key, stored as Json (none: taken
// out), as an editor or a damaged disk leaves it.
void StoreRaw(const std::filesystem::path& file, const std::string& name, const std::optional<std::string>& json) {
  QJsonObject keys = QJsonDocument::fromJson(QByteArray::fromStdString(ReadFileBytes(file))).object();
  QJsonObject values = keys.value("Software\\Vantorel").toObject();
  if (json)
    values.insert(QString::fromStdString(name),
                  QJsonDocument::fromJson(QByteArray::fromStdString(R"({"x":)" + *json + "}")).object().value("x"));
  else
    values.remove(QString::fromStdString(name));
  keys.insert("Software\\Vantorel", values);
  WriteFileBytes(file, QJsonDocument(keys).toJson().toStdString());
}

// A window's record as a run leaves it (docked and tabbed, its borders
// known), each case with one value of it stored otherwise: a value of the
// wrong kind, in a form no write makes, out of the kinds there are, or
// missing of those written together, and the record is none: the window
// takes its place as on a first start, never a place made of what is left.
// Extents beyond what a window can have are brought into range.
TEST_F(RegistryControlsTest, ARecordWithAnyValueThatCannotBeUsedIsReadAsNone) {
  TWindowRecord sound;
  sound.Corner = QPoint(566, 70);
  sound.Inside = QSize(400, 672);
  sound.Borders = QMargins(1, 20, 1, 5);
  sound.BorderScale = 100;
  sound.Visible = true;
  sound.Dock = TWindowDock::Right;
  sound.TabbedWith = "AnalyzerDock";
  sound.InFront = true;
  struct TCase {
    std::string What;
    std::string Name;
    std::optional<std::string> Json;
    bool Read;
  };
  std::vector<TCase> cases;
  const std::optional<std::string> missing;
  const std::pair<const char*, std::optional<std::string>> notIntegers[] = {
      {"a word", R"({"t":"s","v":"x"})"},
      {"a yes", R"({"t":"b","v":true})"},
      {"a fraction", R"({"t":"f","v":1.5})"},
      {"a word under its tag", R"({"t":"i","v":"x"})"},
      {"a fraction under its tag", R"({"t":"i","v":1.5})"},
      {"beyond 32 bits", R"({"t":"i","v":1e12})"},
      {"null", R"({"t":"i","v":null})"},
      {"a list", R"({"t":"i","v":[1]})"},
      {"an object", R"({"t":"i","v":{}})"},
      {"no tagged value", R"("x")"},
      {"missing", missing}};
  for (const char* name :
       {"WindowLeft", "WindowTop", "WindowWidth", "WindowHeight", "WindowBorderLeft", "WindowBorderTop",
        "WindowBorderRight", "WindowBorderBottom", "WindowBorderScale", "WindowDock"})
    for (const auto& [what, json] : notIntegers)
      // Borders kept without their scale (as an earlier run kept them, and
      // as a file whose scale was no value at all is taken over) were drawn
      // at the scale of 1.
      cases.push_back({what, name, json, name == std::string("WindowBorderScale") && (!json || json->front() != '{')});
  const std::pair<const char*, std::optional<std::string>> notFlags[] = {
      {"a number", R"({"t":"i","v":1})"},
      {"a word", R"({"t":"s","v":"true"})"},
      {"a word under its tag", R"({"t":"b","v":"x"})"},
      {"null", R"({"t":"b","v":null})"},
      {"a list", R"({"t":"b","v":[true]})"},
      {"no tagged value", "true"},
      {"missing", missing}};
  for (const char* name : {"WindowMaximized", "WindowVisible", "WindowPlacedByUser", "WindowInFront"})
    for (const auto& [what, json] : notFlags) cases.push_back({what, name, json, false});
  const std::pair<const char*, std::optional<std::string>> notTabs[] = {
      {"a number", R"({"t":"i","v":3})"},
      {"a number under its tag", R"({"t":"s","v":3})"},
      {"null", R"({"t":"s","v":null})"},
      {"an object", R"({"t":"s","v":{}})"},
      {"no word", R"({"t":"s","v":"Analyzer Dock!"})"},
      {"longer than any name", R"({"t":"s","v":")" + std::string(65, 'A') + R"("})"},
      {"no tagged value", R"("AnalyzerDock")"},
      {"missing", missing}};
  for (const auto& [what, json] : notTabs) cases.push_back({what, "WindowTabbedWith", json, false});
  for (const int dock : {-1, 6, 77})
    cases.push_back({"a place of no kind", "WindowDock", R"({"t":"i","v":)" + std::to_string(dock) + "}", false});
  for (const int scale : {0, 99, 801, -300})
    cases.push_back(
        {"a scale of no screen", "WindowBorderScale", R"({"t":"i","v":)" + std::to_string(scale) + "}", false});
  cases.push_back({"far off, brought into range", "WindowLeft", R"({"t":"i","v":-2147483648})", true});
  cases.push_back({"as wide as no window, brought into range", "WindowWidth", R"({"t":"i","v":2147483647})", true});
  cases.push_back({"as written", "WindowLeft", R"({"t":"i","v":566})", true});
  const std::filesystem::path file = FDir / "registry.json";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name + " " + c.What);
    std::filesystem::remove(file);
    {
      TRegistry reg;
      ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", true));
      WriteWindowRecord(reg, "History", sound);
      ASSERT_TRUE(reg.CloseKey());
    }
    StoreRaw(file, "History" + c.Name, c.Json);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", false));
    TWindowRecord read;
    read.Corner = QPoint(-1, -1);
    EXPECT_EQ(ReadWindowRecord(reg, "History", read), c.Read);
    if (c.Read) {
      EXPECT_EQ(read.Dock, TWindowDock::Right);
      EXPECT_EQ(read.TabbedWith, QStringLiteral("AnalyzerDock"));
      EXPECT_GE(read.Inside.width(), 100);
      EXPECT_LE(read.Inside.width(), 32767);
      EXPECT_GE(read.Corner.x(), -32767);
    } else {
      EXPECT_EQ(read.Corner, QPoint(-1, -1)) << "the record was touched";
    }
    // A file that is no settings file of the program's was kept aside; the
    // next case starts from a file of its own.
    TakeRegistryNotices();
  }
}

// A record of an earlier run of the program, which kept neither the
// window's borders nor its dock place, is read as the window's frame.
TEST_F(RegistryControlsTest, AnEarlierRunsRecordOfAFrameAloneIsRead) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", true));
    reg.WriteInteger("HistoryWindowLeft", 120);
    reg.WriteInteger("HistoryWindowTop", 80);
    reg.WriteInteger("HistoryWindowWidth", 500);
    reg.WriteInteger("HistoryWindowHeight", 400);
    reg.WriteBool("HistoryWindowVisible", true);
    ASSERT_TRUE(reg.CloseKey());
  }
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", false));
  TWindowRecord read;
  ASSERT_TRUE(ReadWindowRecord(reg, "History", read));
  EXPECT_EQ(QRect(read.Corner, read.Inside), QRect(120, 80, 500, 400));
  EXPECT_TRUE(read.Visible);
  EXPECT_EQ(read.Dock, TWindowDock::Own);
  EXPECT_EQ(read.BorderScale, 0);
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
