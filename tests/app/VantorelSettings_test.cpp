#include "app/commands/UndoCommands.h"
#include "app/VantorelSettings.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRect>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/ProgramPartsTestSupport.h"
#include "app/dialogs/VantorelLutSaveDialogs.h"
#include <QAction>
#include "controls/AnalyzerForm.h"
#include "app/pages/ChartPanel.h"
#include "app/view/AnalyzerView.h"
#include "platform/TBitmap.h"
#include "controls/StyleGui.h"
#include "app/commands/MainFormPages.h"
#include "app/VantorelMainFormHosts.h"
#include "base/DebugLog.h"
#include "base/GetText.h"
#include "pipeline/RecentFiles.h"

using namespace vantorel::test;

namespace {

class SettingsTest : public ProgramPartsTest {
protected:
  // Writes Name into the settings as its own type.
  template <class Fn>
  void Write(Fn&& fn) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", true));
    fn(reg);
    ASSERT_TRUE(reg.CloseKey());
  }
  // The preferences as an older version of the program left them.
  void StoreOldPreferences(int32_t libRawColor, int32_t lutSize) {
    TPreferencesModel& p = VantorelPreferences();
    p.SetItemIndex("LibRawColorRadioGroup", libRawColor);
    p.SetItemIndex("LUTSizeComboBox", lutSize);
    p.SetItemIndex("DefaultGridSizeComboBox", 7);
    ASSERT_TRUE(p.SaveToRegistry());
    p.ResetToDefaults();
  }
};

TEST_F(SettingsTest, OlderVersionsAreMigrated) {
  struct TCase {
    const char* What;
    std::function<void(TRegistry&)> Version;
    int32_t LibRawColor, LutSize, GridSize;
  } cases[] = {
      {"version 23", [](TRegistry& r) { r.WriteInteger("SettingsVersion", 23); }, 2, 5, 7},
      {"version 31", [](TRegistry& r) { r.WriteInteger("SettingsVersion", 31); }, 1, 5, 7},
      {"version 19", [](TRegistry& r) { r.WriteInteger("SettingsVersion", 19); }, 2, 5, 2},
      {"version 54", [](TRegistry& r) { r.WriteInteger("SettingsVersion", 54); }, 1, 2, 7},
      {"missing", [](TRegistry& r) { r.DeleteValue("SettingsVersion"); }, 1, 2, 7},
      {"unreadable", [](TRegistry& r) { r.WriteString("SettingsVersion", "fifty"); }, 2, 5, 2},
  };
  for (const TCase& c : cases) {
    StoreOldPreferences(1, 2);
    Write(c.Version);
    TVantorelMainForm form;
    form.LoadSettingsFromRegistry(true);
    const TPreferencesModel& p = VantorelPreferences();
    EXPECT_EQ(p.ItemIndex("LibRawColorRadioGroup"), c.LibRawColor) << c.What;
    EXPECT_EQ(p.ItemIndex("LUTSizeComboBox"), c.LutSize) << c.What;
    EXPECT_EQ(p.ItemIndex("DefaultGridSizeComboBox"), c.GridSize) << c.What;
    if (c.LutSize == 5) {
      EXPECT_EQ(p.ItemText("LUTSizeComboBox"), "25") << c.What;
    }
  }
}

TEST_F(SettingsTest, TheLastRawColourItemStaysTheLast) {
  const int32_t last = static_cast<int32_t>(VantorelPreferences().Items("LibRawColorRadioGroup").size()) - 1;
  StoreOldPreferences(last, 6);
  Write([](TRegistry& r) { r.WriteInteger("SettingsVersion", 10); });
  TVantorelMainForm form;
  form.LoadSettingsFromRegistry(true);
  EXPECT_EQ(VantorelPreferences().ItemIndex("LibRawColorRadioGroup"), last);
}

TEST_F(SettingsTest, UnreadableValuesTakeTheirFallbackAndMissingOnesChangeNothing) {
  MainSettings().ICCMode = 2;
  MainSettings().CustomICC = "/profiles/mine.icc";
  MainSettings().ColorPlane = true;
  Write([](TRegistry& r) {
    r.WriteString("SplitterLeft", "wide");
    r.WriteString("DeltaEType", "CIE2000");
    r.WriteString("ColorPlane", "yes");
    r.WriteInteger("PickerMode", 3);
  });
  TVantorelMainForm form;
  form.LoadSettingsFromRegistry(true);
  const TMainSettings& s = MainSettings();
  EXPECT_EQ(s.SplitterLeft, 576);
  EXPECT_EQ(s.DeltaEType, 0);
  EXPECT_TRUE(s.ColorPlane);  // unreadable Boolean: unchanged
  EXPECT_EQ(s.PickerMode, 3);
  EXPECT_EQ(s.ICCMode, 2);  // missing: unchanged
  EXPECT_EQ(s.CustomICC, "/profiles/mine.icc");
  // A fresh settings file still gets the raw fix-ups.
  EXPECT_EQ(VantorelPreferences().ItemIndex("LibrawHighlightsComboBox") >= 0, true);
  EXPECT_TRUE(Shown("Exception while reading settings").empty());
}

TEST_F(SettingsTest, EveryValueComesBackAsSaved) {
  {
    TVantorelMainForm form;
    TMainSettings& s = MainSettings();
    s.CustomICC = "/profiles/Écran.icc";
    s.ICCMode = 1;
    s.DiscardImageProfile = true;
    s.LUTSaveDirectory = "/luts/çà";
    s.ProofingProfileFileName = "/p/Proof Paper.icc";
    s.SplitterLeft = 333;
    // What the window itself shows is stored from the window.
    Parts(form).ToolState().PickerMode = 4;
    Parts(form).Navigation()->MenuViewSyncReferenceZoom->setChecked(true);
    Parts(form).Navigation()->MenuViewColorPlane->setChecked(true);
    TAnalyzerView& host = Parts(form).AnalyzerHost();
    for (int p = 0; p < AnalyzerPanelCount; ++p) host.SetViewPanel(TAnalyzerPanel(p), p != int(TAnalyzerPanel::Histogram));
    Parts(form).AnalyzerForm()->WaveformX2Item()->setChecked(true);
    Parts(form).Navigation()->MenuViewSeparateimageWindow->setChecked(true);
    form.MenuViewSeparateimageWindowClick();
    Parts(form).UndoHistory()->MenuWindowHistory->setChecked(true);
    Parts(form).UndoHistory()->MenuWindowHistoryClick();
    Parts(form).AnalyzerHost().MenuViewSwatchesOnVectorscope->setChecked(true);
    Parts(form).ChartBar()->Formula = TDeltaEFormula::CIEDE2000;
    Parts(form).LastUpdateCheck() = 46001.25;
    // The export forms' fields: the base profiles and the curves folder.
    VantorelICCSaveDialogForm().BaseICCFileSelector->setText(QString::fromStdString("/p/base ñ.icc"));
    VantorelDCPSaveDialogForm().BaseDCPFileSelector->setText("/p/base.dcp");
    VantorelDCPSaveDialogForm().LightroomPresetsDirectorySelector->setText("/lr");
    form.SaveSettingsToRegistry();
  }
  const TMainSettings saved = MainSettings();
  ResetMainSettings();
  TVantorelMainForm form;
  form.LoadSettingsFromRegistry(true);
  const TMainSettings& s = MainSettings();
  EXPECT_EQ(s.SettingsVersion, 54);
  EXPECT_EQ(s.CustomICC, saved.CustomICC);
  EXPECT_EQ(s.ICCMode, 1);
  EXPECT_TRUE(s.DiscardImageProfile);
  EXPECT_TRUE(s.SwatchesOnVectorscope);
  EXPECT_EQ(s.DeltaEType, 2);
  EXPECT_EQ(s.LUTSaveDirectory, saved.LUTSaveDirectory);
  EXPECT_EQ(s.PickerMode, 4);
  EXPECT_TRUE(s.SyncReferenceZoom);
  EXPECT_TRUE(s.ColorPlane);
  EXPECT_EQ(s.ICCBaseProfile, saved.ICCBaseProfile);
  EXPECT_EQ(s.DCPBaseProfile, saved.DCPBaseProfile);
  EXPECT_EQ(s.DCPLightroomCurvesFolder, saved.DCPLightroomCurvesFolder);
  EXPECT_EQ(saved.ICCBaseProfile, "/p/base ñ.icc");
  EXPECT_EQ(saved.DCPBaseProfile, "/p/base.dcp");
  EXPECT_EQ(saved.DCPLightroomCurvesFolder, "/lr");
  // Read back into the fields the exports take them from.
  EXPECT_EQ(VantorelICCSaveDialogForm().Options().BaseProfile, std::filesystem::path("/p/base ñ.icc"));
  EXPECT_EQ(VantorelDCPSaveDialogForm().Options().BaseProfile, std::filesystem::path("/p/base.dcp"));
  EXPECT_EQ(VantorelDCPSaveDialogForm().LightroomPresetsDirectorySelector->text().toStdString(), "/lr");
  EXPECT_EQ(s.ProofingProfileFileName, saved.ProofingProfileFileName);
  EXPECT_EQ(s.LoadProofingCaption, "Load proofing profile: Proof Paper.icc");
  EXPECT_TRUE(s.ProofingItemsEnabled);
  EXPECT_FALSE(s.AnalyzerHistogram);
  EXPECT_TRUE(s.AnalyzerWaveform && s.AnalyzerAverages && s.AnalyzerVectorscope && s.AnalyzerLUTCurves);
  EXPECT_TRUE(s.AnalyzerColorCircle && s.AnalyzerColorSort && s.AnalyzerLUTStatistics && s.AnalyzerWaveformX2);
  EXPECT_TRUE(s.AnalyzerGradient);
  EXPECT_TRUE(s.SeparateImageWindow);
  EXPECT_TRUE(s.WindowHistory);
  // The window shows them again: the menu items, the analyzer's pages and
  // the image panel in its own window.
  EXPECT_EQ(Parts(form).ToolState().PickerMode, 0) << "taken at the first showing";
  EXPECT_TRUE(Parts(form).Navigation()->MenuViewSyncReferenceZoom->isChecked());
  EXPECT_TRUE(Parts(form).Navigation()->MenuViewColorPlane->isChecked());
  EXPECT_FALSE(Parts(form).AnalyzerHost().ViewPanel(TAnalyzerPanel::Histogram));
  EXPECT_TRUE(Parts(form).AnalyzerHost().ViewPanel(TAnalyzerPanel::Waveform));
  EXPECT_TRUE(Parts(form).AnalyzerHost().MenuViewAnalyzerPages[size_t(TAnalyzerPanel::Vectorscope)]->isChecked());
  EXPECT_TRUE(Parts(form).AnalyzerForm()->WaveformX2Item()->isChecked());
  EXPECT_TRUE(Parts(form).Navigation()->MenuViewSeparateimageWindow->isChecked());
  EXPECT_NE(Parts(form).ImagePanel()->window(), &form);
  EXPECT_TRUE(Parts(form).UndoHistory()->MenuWindowHistory->isChecked());
  EXPECT_TRUE(Parts(form).AnalyzerHost().MenuViewSwatchesOnVectorscope->isChecked());
  EXPECT_EQ(Parts(form).ChartBar()->Formula, TDeltaEFormula::CIEDE2000);
  EXPECT_EQ(s.SplitterLeft, 333);
  EXPECT_DOUBLE_EQ(Parts(form).LastUpdateCheck(), 46001.25);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", false));
  EXPECT_EQ(reg.ReadString("Version"), "1.54");
  EXPECT_EQ(reg.ReadInteger("SettingsVersion"), 54);
}

// A window's place is kept once it has shown (one never shown has none),
// as numbers the next start reads as numbers.
TEST_F(SettingsTest, TheMainWindowsPlaceIsKeptAsNumbers) {
  Close(*Start({}));
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", false));
  for (const char* name : {"WindowLeft", "WindowTop", "WindowWidth", "WindowHeight"})
    EXPECT_EQ(reg.GetDataType(name), TRegistryDataType::Integer) << name;
}

// "Swatches points", checked in the View menu, is what the next window
// started from the same settings shows: the item checked and a swatch's
// point drawn on the vectorscope; unchecked there, the point goes.
TEST_F(SettingsTest, SwatchPointsOnTheVectorscopeComeBackAtTheNextStart) {
  {
    auto form = Start({});
    QAction* item = MenuItem(*form, "View", "Swatches points");
    ASSERT_NE(item, nullptr);
    ASSERT_FALSE(item->isChecked());
    item->trigger();
    ASSERT_TRUE(item->isChecked());
    Close(*form);
  }
  auto form = Start({});
  QAction* item = MenuItem(*form, "View", "Swatches points");
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isChecked());
  // The point of a swatch of the image (not a global one) is drawn in the
  // colour 0x00FFFF (bytes B, G, R: 0, 255, 255).
  TAnalyzerView& analyzer = Parts(*form).AnalyzerHost();
  analyzer.MenuViewAnalyzerPages[size_t(TAnalyzerPanel::Vectorscope)]->trigger();
  analyzer.ShowAnalyzerSwatch(0x0000FF, false);
  Settle(*form);
  const auto points = [&] {
    const TBitmap& picture = Parts(*form).AnalyzerForm()->VectorscopeImage()->Background();
    const int bytes = picture.PixelFormat() == pf24bit ? 3 : 4;
    int n = 0;
    for (int y = 0; y < picture.Height(); ++y) {
      const uint8_t* row = picture.ScanLine(y);
      for (int x = 0; x < picture.Width(); ++x)
        n += row[x * bytes] == 0 && row[x * bytes + 1] == 255 && row[x * bytes + 2] == 255;
    }
    return n;
  };
  ASSERT_TRUE(Parts(*form).AnalyzerForm()->isVisible());
  const int shown = points();
  item->trigger();
  Settle(*form);
  const int hidden = points();
  EXPECT_GE(shown, hidden + 5) << "the swatch's point, a cross of 9 pixels, is drawn only with the item checked";
  Close(*form);
  // And stored unchecked at this close.
  auto third = Start({});
  EXPECT_FALSE(MenuItem(*third, "View", "Swatches points")->isChecked());
  Close(*third);
}

TEST_F(SettingsTest, LanguagesSwitchAndEnglishRestoresEveryOriginalText) {
  auto form = Start({});
  ASSERT_NE(Parts(*form).MenuFile(), nullptr);
  auto select = [&](int32_t index) {
    VantorelPreferences().SetItemIndex("LanguageComboBox", index);
    form->SwitchLanguage();
  };
  // The first showing took the system's language ("Auto").
  EXPECT_TRUE(WindowTranslated());
  EXPECT_EQ(CurrentLanguageCode(), "");
  // English before any translation: nothing happens.
  ResetLanguageState();
  select(1);
  EXPECT_FALSE(WindowTranslated());
  EXPECT_EQ(CurrentLanguageCode(), "");
  EXPECT_EQ(Parts(*form).MenuFile()->title().toStdString(), "File");

  select(2);
  EXPECT_TRUE(WindowTranslated());
  EXPECT_EQ(CurrentLanguageCode(), "ES");
  EXPECT_EQ(Parts(*form).MenuFile()->title().toStdString(), "Archivo");
  EXPECT_EQ(Parts(*form).MenuExit()->text().toStdString(), "Salir");
  EXPECT_EQ(ViewCaptionBefore(), "Antes");

  select(1);
  EXPECT_EQ(CurrentLanguageCode(), "EN");
  EXPECT_EQ(Parts(*form).MenuFile()->title().toStdString(), "File");
  EXPECT_EQ(Parts(*form).MenuExit()->text().toStdString(), "Exit");
  EXPECT_EQ(Parts(*form).MenuFileNew1()->text().toStdString(), "New preset (Reset all)");
  EXPECT_EQ(ViewCaptionBefore(), "Before");

  // A language without a catalogue shows the built-in texts.
  select(2);
  select(3);
  EXPECT_EQ(CurrentLanguageCode(), "RU");
  EXPECT_EQ(Parts(*form).MenuFile()->title().toStdString(), "File");
  EXPECT_EQ(form->Doc.UpdateLockCount, 0);
  Close(*form);
}

// With "DEBUG" the catalogue's log goes beside the debug log, into the
// user's private folder, for the user alone; a link planted under its name
// in the shared temporary folder is left alone.
TEST_F(SettingsTest, TheCatalogueLogIsPrivateAndNeverWrittenThroughALink) {
  TempDir temp, elsewhere;
  ScopedEnv tempFolder("TEMP", temp.Path().string());
  WriteFileBytes(elsewhere / "victim", "kept");
  std::filesystem::create_symlink(elsewhere / "victim", temp / "dgettext.log");
  DebugMode = true;
  SetDebugLogProgramName("VantorelTest");
  auto form = Start({});
  VantorelPreferences().SetItemIndex("LanguageComboBox", 2);
  form->SwitchLanguage();
  Close(*form);
  DebugMode = false;
  EXPECT_EQ(ReadFileBytes(elsewhere / "victim"), "kept");
  const std::filesystem::path log = temp / ("vantorel-" + std::to_string(::getuid())) / "dgettext.log";
  EXPECT_NE(ReadFileBytes(log).find("SwitchLanguage start, LN = ES\n"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A plain click on the skin re-skins the image panel and keeps the style;
// with Shift and Ctrl the style steps through its four and wraps, and the
// window ends where it was.
TEST_F(SettingsTest, ShiftCtrlOnTheSkinCyclesTheStyles) {
  auto form = Start({});
  const int32_t first = CurrentSkinStyle();
  const QPoint at = form->pos();
  StyleGui1Click(*form, false);
  EXPECT_EQ(CurrentSkinStyle(), first);
  for (int i = 1; i <= 4; ++i) {
    StyleGui1Click(*form, true);
    EXPECT_EQ(CurrentSkinStyle(), (first + i) % 4);
    const TStyleGui* skin = WindowSkin(form.get());
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(int32_t(skin->StyleType()), (first + i) % 4);
  }
  EXPECT_EQ(form->pos(), at);
  Close(*form);
}

TEST_F(SettingsTest, LanguageCodesFollowTheLanguageList) {
  const char* expected[] = {"", "EN", "ES", "RU", "FR", "ZH_CN", "ZH_HK"};
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(LanguageCode(i), expected[i]);
  EXPECT_EQ(LanguageCode(-1), "");
  EXPECT_EQ(LanguageCode(7), "");
}

}  // namespace

// The window keeps its recent lists beside its other settings, under
// "Software\Vantorel", and reads them back from there.
TEST_F(SettingsTest, RecentListsLiveUnderTheProgramsKey) {
  {
    TVantorelMainForm form;
    ASSERT_TRUE(Parts(form).RecentLists()[TVantorelMainForm::RecentLuts]);
    Parts(form).RecentLists()[TVantorelMainForm::RecentLuts]->Add("/luts/grade.cube");
    form.SaveSettingsToRegistry();
  }
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", false));
    EXPECT_EQ(reg.ReadString("RecentFileLUTs1"), "/luts/grade.cube");
    EXPECT_FALSE(reg.KeyExists("Software\\Software\\Vantorel"));
  }
  TVantorelMainForm form;
  form.LoadSettingsFromRegistry(true);
  ASSERT_EQ(Parts(form).RecentLists()[TVantorelMainForm::RecentLuts]->Count(), 1);
  EXPECT_EQ(Parts(form).RecentLists()[TVantorelMainForm::RecentLuts]->Files.Get(0), "/luts/grade.cube");
}

namespace {

// The first start's frame: most of the screen's free area, centred, never
// below the window's minimum as far as the area allows, never off it.
TEST(FirstStartFrameTest, MostOfTheFreeAreaCentredAndNeverBelowTheMinimum) {
  struct Case {
    QRect Available;
    QSize Minimum;
    QRect Expected;
  };
  for (const Case& c : {
           // 90% each way, centred.
           Case{QRect(0, 0, 1920, 1050), QSize(926, 732), QRect(96, 52, 1728, 945)},
           // A second screen to the left and a panel at the top.
           Case{QRect(-1280, 30, 1280, 994), QSize(926, 732), QRect(-1216, 80, 1152, 894)},
           // 90% of a small screen is below the minimum: the minimum, centred.
           Case{QRect(0, 0, 1024, 768), QSize(926, 732), QRect(49, 18, 926, 732)},
           // A screen smaller than the minimum: the whole screen, nothing off it.
           Case{QRect(0, 0, 800, 600), QSize(926, 732), QRect(0, 0, 800, 600)},
       }) {
    const QRect frame = FirstStartFrame(c.Available, c.Minimum);
    EXPECT_EQ(frame, c.Expected) << c.Available.width() << "x" << c.Available.height();
    EXPECT_TRUE(c.Available.contains(frame));
  }
}

}  // namespace
