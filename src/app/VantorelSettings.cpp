#include "app/VantorelSettings.h"
#include "windows/LutManagerForm.h"
#include "controls/AnalyzerForm.h"
#include "app/commands/UndoCommands.h"
#include "app/dialogs/VantorelHistoryForm.h"
#include "app/VantorelMainFormHosts.h"
#include "app/commands/MainFormPages.h"
#include "app/pages/ChartPanel.h"

#include <QAbstractButton>
#include <QAction>
#include <QByteArray>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMargins>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <libintl.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <system_error>

#include "app/view/DisplayColor.h"
#include "controls/ToolWindowPlacement.h"
#include "app/document/PreferencesModel.h"
#include "app/document/ProgramFlags.h"
#include "app/document/StorageSettings.h"
#include "app/VantorelMainForm.h"
#include "app/commands/ImageToolCommands.h"
#include "app/commands/ExtLutCommands.h"
#include "app/commands/FileCommands.h"
#include "app/view/ImageViewFeed.h"
#include "app/dialogs/VantorelLutSaveDialogs.h"
#include "app/dialogs/VantorelPreferencesForm.h"
#include "pipeline/LutRenderer.h"
#include "pipeline/UndoRedoList.h"
#include "platform/SecretStore.h"
#include "base/MiscPortable.h"
#include "io/Images_LibRaw.h"
#include "io/LutStorage.h"
#include "base/DebugLog.h"
#include "base/LogFile.h"
#include "colour/LogGamma.h"
#include "controls/RegistryControls.h"
#include "controls/WindowRecord.h"
#include "controls/ImageWithZoom.h"
#include "controls/StyleGui.h"
#include "pipeline/RecentFiles.h"
#include "platform/PlatformMessages.h"
#include "platform/PlatformPaths.h"
#include "platform/PlatformRegistry.h"

#ifndef VANTOREL_LOCALE_DIR
#define VANTOREL_LOCALE_DIR ""
#endif

namespace {

const char* const SettingsKey = "Software\\Vantorel";
// The recent lists take the application's name and put "Software\" before it.
const char* const RecentListsPath = "Vantorel";
const char* const TextDomain = "vantorel";
const char* const OriginalTextProperty = "vantorelOriginalText";

const char* const RecentListNames[] = {"Images", "Presets", "ColorSwatches", "LUTs", "ChannelMixerPresets",
                                       "ProofingProfiles"};

std::string FileNamePart(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void UpdateProofingItems(TMainSettings& s) {
  const std::string& name = s.ProofingProfileFileName;
  // Without a profile the item keeps asking for one.
  s.LoadProofingCaption = name.empty() ? "Load proofing profile..." : "Load proofing profile: " + FileNamePart(name);
  s.ProofingItemsEnabled = !name.empty();
}

// Reads one value under its own guard: a value that is there but cannot be
// read takes the fallback; a missing one leaves the setting unchanged
// unless the table asks for a fallback then too.
template <class T>
void ReadValue(TSettingRead (*read)(const TRegistry&, const std::string&, T&), const TRegistry& reg,
               const std::string& name, T& value, const T* fallbackOnError) {
  try {
    T v = value;
    const TSettingRead r = read(reg, name, v);
    if (r == TSettingRead::Read)
      value = v;
    else if (r == TSettingRead::Unreadable && fallbackOnError)
      value = *fallbackOnError;
  } catch (...) {
    if (fallbackOnError) value = *fallbackOnError;
  }
}

// ---- language state ----

struct TLanguageState {
  std::string Code;
  bool Translated = false;
  std::filesystem::path Folder;
};

TLanguageState& Language() {
  static TLanguageState state;
  return state;
}

void LanguageLog(const std::string& text) {
  if (!DebugMode) return;
  DebugLogAdd(text);
  // The catalogue's own record of what it did, beside the debug log in the
  // user's private folder.
  if (const std::filesystem::path folder = PrivateTempFolder(); !folder.empty())
    LogAppend(folder / "dgettext.log", text, "\n");
}

std::string CatalogueLanguage(const std::string& code) {
  if (code.empty()) return {};
  if (code == "ZH_CN") return "zh_CN";
  if (code == "ZH_HK") return "zh_HK";
  std::string lower = code;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower;
}

void BindCatalogue(const std::string& code) {
  // gettext translates only under a real locale; the C.UTF-8 locale is
  // always there and keeps the texts UTF-8.
  std::setlocale(LC_ALL, "C.UTF-8");
  const std::string lang = CatalogueLanguage(code);
  if (lang.empty()) {
    // The system's language: what the environment names.
    const char* messages = std::getenv("LC_MESSAGES");
    const char* lang_env = std::getenv("LANG");
    const char* pick = messages && *messages ? messages : lang_env;
    std::string system = pick ? pick : "";
    if (const size_t dot = system.find('.'); dot != std::string::npos) system.resize(dot);
    if (system.empty() || system == "C" || system == "POSIX")
      unsetenv("LANGUAGE");
    else
      setenv("LANGUAGE", system.c_str(), 1);
  } else {
    setenv("LANGUAGE", lang.c_str(), 1);
  }
  const std::filesystem::path folder = LocaleFolder();
  bindtextdomain(TextDomain, folder.string().c_str());
  bind_textdomain_codeset(TextDomain, "UTF-8");
  // Setting the domain again drops translations cached under the old language.
  textdomain(TextDomain);
  LanguageLog("SwitchLanguage catalogue " + folder.string() + " language \"" + lang + "\"");
}

template <class Get, class Set>
void TranslateText(QObject& object, Get get, Set set) {
  QVariant original = object.property(OriginalTextProperty);
  if (!original.isValid()) {
    const QString text = get();
    if (text.isEmpty()) return;
    object.setProperty(OriginalTextProperty, text);
    original = text;
  }
  set(QString::fromStdString(Tr(original.toString().toStdString())));
}

void TranslateObject(QObject& object) {
  if (auto* action = qobject_cast<QAction*>(&object)) {
    if (action->isSeparator()) return;
    TranslateText(object, [&] { return action->text(); }, [&](const QString& t) { action->setText(t); });
  } else if (auto* menu = qobject_cast<QMenu*>(&object)) {
    TranslateText(object, [&] { return menu->title(); }, [&](const QString& t) { menu->setTitle(t); });
  } else if (auto* button = qobject_cast<QAbstractButton*>(&object)) {
    TranslateText(object, [&] { return button->text(); }, [&](const QString& t) { button->setText(t); });
  } else if (auto* label = qobject_cast<QLabel*>(&object)) {
    TranslateText(object, [&] { return label->text(); }, [&](const QString& t) { label->setText(t); });
  } else if (auto* group = qobject_cast<QGroupBox*>(&object)) {
    TranslateText(object, [&] { return group->title(); }, [&](const QString& t) { group->setTitle(t); });
  }
}

}  // namespace

// ---- reading values ----

TSettingRead ReadSettingInteger(const TRegistry& reg, const std::string& name, int32_t& value) {
  if (!reg.ValueExists(name)) return TSettingRead::Missing;
  const TRegistryDataType type = reg.GetDataType(name);
  if (type != TRegistryDataType::Integer) return TSettingRead::Unreadable;
  value = reg.ReadInteger(name, value);
  return TSettingRead::Read;
}

TSettingRead ReadSettingBool(const TRegistry& reg, const std::string& name, bool& value) {
  if (!reg.ValueExists(name)) return TSettingRead::Missing;
  const TRegistryDataType type = reg.GetDataType(name);
  if (type == TRegistryDataType::Boolean) {
    value = reg.ReadBool(name, value);
    return TSettingRead::Read;
  }
  if (type == TRegistryDataType::Integer) {
    value = reg.ReadInteger(name, 0) != 0;
    return TSettingRead::Read;
  }
  return TSettingRead::Unreadable;
}

TSettingRead ReadSettingString(const TRegistry& reg, const std::string& name, std::string& value) {
  if (!reg.ValueExists(name)) return TSettingRead::Missing;
  if (reg.GetDataType(name) != TRegistryDataType::String) return TSettingRead::Unreadable;
  value = reg.ReadString(name, value);
  return TSettingRead::Read;
}

// ---- the settings ----

TMainSettings& MainSettings() {
  static TMainSettings settings;
  return settings;
}

void ResetMainSettings() { MainSettings() = TMainSettings(); }

void MigrateSettings(int32_t version) {
  TPreferencesModel& prefs = VantorelPreferences();
  if (version < 24) {
    // A raw colour item was added after the first: older choices move down.
    const int32_t index = prefs.ItemIndex("LibRawColorRadioGroup");
    const int32_t last = static_cast<int32_t>(prefs.Items("LibRawColorRadioGroup").size()) - 1;
    if (index > 0) prefs.SetItemIndex("LibRawColorRadioGroup", std::min(index + 1, last));
  }
  if (version < 32 && prefs.ItemIndex("LUTSizeComboBox") < 5) prefs.SetItemIndex("LUTSizeComboBox", 5);
  if (version < 20) prefs.SetItemIndex("DefaultGridSizeComboBox", 2);
}

// ---- what the stored settings set in the window, and back ----

namespace {

struct TAnalyzerPageSetting {
  TAnalyzerPanel Panel;
  bool TMainSettings::*Field;
};
constexpr TAnalyzerPageSetting AnalyzerPageSettings[] = {
    {TAnalyzerPanel::Histogram, &TMainSettings::AnalyzerHistogram},
    {TAnalyzerPanel::Waveform, &TMainSettings::AnalyzerWaveform},
    {TAnalyzerPanel::Vectorscope, &TMainSettings::AnalyzerVectorscope},
    {TAnalyzerPanel::Averages, &TMainSettings::AnalyzerAverages},
    {TAnalyzerPanel::ColorSort, &TMainSettings::AnalyzerColorSort},
    {TAnalyzerPanel::ColorCircle, &TMainSettings::AnalyzerColorCircle},
    {TAnalyzerPanel::LutCurves, &TMainSettings::AnalyzerLUTCurves},
    {TAnalyzerPanel::LutStatistics, &TMainSettings::AnalyzerLUTStatistics},
    {TAnalyzerPanel::GradientAnalyzer, &TMainSettings::AnalyzerGradient}};

std::string FieldText(const QLineEdit* field) { return field->text().toStdString(); }

// The base profiles and the curves folder live in the export forms' fields.
void CollectExportDialogPaths(TMainSettings& s) {
  s.ICCBaseProfile = FieldText(VantorelICCSaveDialogForm().BaseICCFileSelector);
  const TVantorelDCPSaveDialogForm& dcp = VantorelDCPSaveDialogForm();
  s.DCPBaseProfile = FieldText(dcp.BaseDCPFileSelector);
  s.DCPLightroomCurvesFolder = FieldText(dcp.LightroomPresetsDirectorySelector);
}

void ApplyExportDialogPaths(const TMainSettings& s) {
  VantorelICCSaveDialogForm().BaseICCFileSelector->setText(QString::fromStdString(s.ICCBaseProfile));
  TVantorelDCPSaveDialogForm& dcp = VantorelDCPSaveDialogForm();
  dcp.BaseDCPFileSelector->setText(QString::fromStdString(s.DCPBaseProfile));
  dcp.LightroomPresetsDirectorySelector->setText(QString::fromStdString(s.DCPLightroomCurvesFolder));
}

}  // namespace

namespace {

// The stored Delta E formula index; one this program does not know counts
// as the first formula.
TDeltaEFormula DeltaEFormulaOf(int32_t index) {
  switch (index) {
    case int32_t(TDeltaEFormula::CIE94):
      return TDeltaEFormula::CIE94;
    case int32_t(TDeltaEFormula::CIEDE2000):
      return TDeltaEFormula::CIEDE2000;
    default:
      return TDeltaEFormula::CIE76;
  }
}

// The swatch points on the vectorscope and the chart's Delta E formula, as
// the last run left them.
void ApplyReadOutSettings(TAnalyzerView& analyzer, TChartPanel* chart, TChartCommands* chartCommands,
                          const TMainSettings& s) {
  if (QAction* swatches = analyzer.MenuViewSwatchesOnVectorscope;
      swatches && swatches->isChecked() != s.SwatchesOnVectorscope) {
    swatches->setChecked(s.SwatchesOnVectorscope);
    analyzer.MenuViewSwatchesOnVectorscopeClick();
  }
  if (chart && chart->Formula != DeltaEFormulaOf(s.DeltaEType)) {
    chart->Formula = DeltaEFormulaOf(s.DeltaEType);
    if (chartCommands) chartCommands->CalculateColorCheckerDeltaE();
  }
}

}  // namespace

void ApplyAnalyzerPages(TVantorelMainForm& form, const TMainSettings& s) {
  TAnalyzerView& host = form.AnalyzerHost();
  for (const TAnalyzerPageSetting& p : AnalyzerPageSettings) host.SetViewPanel(p.Panel, s.*p.Field);
  ApplyReadOutSettings(host, form.ChartBar(), form.ColorChart(), s);
  if (form.AnalyzerForm())
    if (QAction* x2 = form.AnalyzerForm()->WaveformX2Item(); x2 && x2->isChecked() != s.AnalyzerWaveformX2) {
      x2->setChecked(s.AnalyzerWaveformX2);
      form.AnalyzerForm()->AnalyzerWaveformRGBParadex2Click();
    }
  if (form.Navigation()) {
    form.Navigation()->MenuViewSyncReferenceZoom->setChecked(s.SyncReferenceZoom);
    form.Navigation()->MenuViewColorPlane->setChecked(s.ColorPlane);
    if (form.Navigation()->MenuViewSeparateimageWindow->isChecked() != s.SeparateImageWindow) {
      form.Navigation()->MenuViewSeparateimageWindow->setChecked(s.SeparateImageWindow);
      form.MenuViewSeparateimageWindowClick();
    }
  }
}

// The tool windows open at the end of the last run open again, once the
// main window shows (they go on the screen after it): each as its record
// kept it, else as the switches of an older settings file did.
void ShowToolWindowsLeftOpen(TRegistry& reg, TVantorelMainForm& form) {
  if (TVantorelAnalyzerForm* analyzer = form.AnalyzerForm()) {
    const bool visible = form.ToolWindowWasOpen("AnalyzerDock", reg.ReadBool("AnalyzerWindowVisible"));
    analyzer->setVisible(visible);
    form.AnalyzerHost().SetViewAnalyzerWindow(visible);
  }
  if (form.ToolWindowWasOpen("LookManagerDock", reg.ReadBool("LookManagerWindowVisible")) && form.Navigation()) {
    form.Navigation()->MenuLookmanager->setChecked(true);
    // Its dock shows once the window system has shown the main window, as
    // every tool window's does.
    form.MenuLookmanagerClick();
  }
}

// Every window's place and state is its record, written once (the switches
// of older settings files are read where no record was kept, never
// written).
void SaveToolWindowPlacements(TRegistry& reg, TVantorelMainForm& form) { form.SaveWindowPlaces(reg); }

void CollectWindowSettings(TVantorelMainForm& form, TMainSettings& s) {
  const TAnalyzerView& host = form.AnalyzerHost();
  for (const TAnalyzerPageSetting& p : AnalyzerPageSettings) s.*p.Field = host.ViewPanel(p.Panel);
  if (form.AnalyzerForm()) {
    if (const QAction* x2 = form.AnalyzerForm()->WaveformX2Item()) s.AnalyzerWaveformX2 = x2->isChecked();
    s.AnalyzerWindowVisible = form.ToolWindowOpen(*form.AnalyzerForm());
  }
  if (form.Navigation()) {
    s.SyncReferenceZoom = form.Navigation()->MenuViewSyncReferenceZoom->isChecked();
    s.ColorPlane = form.Navigation()->MenuViewColorPlane->isChecked();
    s.SeparateImageWindow = form.Navigation()->MenuViewSeparateimageWindow->isChecked();
  }
  if (form.UndoHistory()->MenuWindowHistory) s.WindowHistory = form.UndoHistory()->MenuWindowHistory->isChecked();
  if (const QAction* swatches = form.AnalyzerHost().MenuViewSwatchesOnVectorscope)
    s.SwatchesOnVectorscope = swatches->isChecked();
  if (const TChartPanel* chart = form.ChartBar()) s.DeltaEType = int32_t(chart->Formula);
  if (form.Navigation() && form.Navigation()->ToolsPanel->isVisible()) {
    s.SplitterLeft = form.ToolsWidth();
    s.SplitterLeftChosen = form.ToolsWidthChosen();
  }
  CollectExportDialogPaths(s);
}

QRect FirstStartFrame(const QRect& available, const QSize& minimumFrame) {
  // Most of the screen, a margin left all round, never below the minimum.
  constexpr int32_t percent = 90;
  const QSize size = QSize(available.width() * percent / 100, available.height() * percent / 100)
                         .expandedTo(minimumFrame)
                         .boundedTo(available.size());
  return {available.left() + (available.width() - size.width()) / 2,
          available.top() + (available.height() - size.height()) / 2, size.width(), size.height()};
}

namespace {

// The first start: on the screen the user looks at, the one that holds the
// pointer, with its frame and title bar on it.
void PlaceOnFirstStart(QWidget& form) {
  const QMargins m = WindowFrameMargins(form);
  const QSize minimum(form.minimumWidth() + m.left() + m.right(), form.minimumHeight() + m.top() + m.bottom());
  // Without a window system the screen is a stand-in (800x600, smaller than
  // the window's minimum): the window takes the size it would have on the
  // commonest desktop, so that the image view gets its share.
  if (NoWindowSystem()) {
    // No frame; a screen set up to hold the window is used like a real one.
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect screen = primary ? primary->availableGeometry() : QRect();
    const bool holds = screen.width() >= minimum.width() && screen.height() >= minimum.height();
    form.setGeometry(FirstStartFrame(holds ? screen : QRect(QPoint(0, 0), HeadlessDeskSize), minimum));
    return;
  }
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  PlaceWindowFrame(form, FirstStartFrame(screen->availableGeometry(), minimum));
}

}  // namespace

namespace {

// Settings of an older version are brought up to date before they are read.
void ReadSettingsVersion(const TRegistry& reg, TMainSettings& s) {
  int32_t version = CurrentSettingsVersion;
  const TSettingRead r = ReadSettingInteger(reg, "SettingsVersion", version);
  if (r == TSettingRead::Unreadable) version = 0;
  s.SettingsVersion = version;
  MigrateSettings(version);
}

// The day of the last answered update check; 0 when none was stored.
double ReadLastUpdateCheck(const TRegistry& reg) {
  try {
    if (reg.ValueExists("LastUpdateCheck") && reg.GetDataType("LastUpdateCheck") == TRegistryDataType::Float)
      return reg.ReadFloat("LastUpdateCheck", 0);
  } catch (...) {
  }
  return 0;
}

void ReadCommonSettings(const TRegistry& reg, TVantorelMainForm& form, TMainSettings& s) {
  const std::string emptyText;
  const int32_t zero = 0;
  // A switch the file does not hold stays as the window shows it.
  CollectWindowSettings(form, s);
  ReadValue(ReadSettingString, reg, "CustomICC", s.CustomICC, &emptyText);
  ReadValue(ReadSettingInteger, reg, "ICCMode", s.ICCMode, &zero);
  ReadValue<bool>(ReadSettingBool, reg, "DiscardImageProfile", s.DiscardImageProfile, nullptr);
  ReadValue<bool>(ReadSettingBool, reg, "MenuViewSwatchesOnVectorscope", s.SwatchesOnVectorscope, nullptr);
  ReadValue(ReadSettingInteger, reg, "DeltaEType", s.DeltaEType, &zero);
  ReadValue(ReadSettingString, reg, "LUTSaveDirectory", s.LUTSaveDirectory, &emptyText);
  ReadValue(ReadSettingInteger, reg, "PickerMode", s.PickerMode, &zero);
  ReadValue<bool>(ReadSettingBool, reg, "SyncReferenceZoom", s.SyncReferenceZoom, nullptr);
  ReadValue<bool>(ReadSettingBool, reg, "ColorPlane", s.ColorPlane, nullptr);
  TPreferencesModel& prefs = VantorelPreferences();
  if (prefs.ItemIndex("DefaultGridSizeComboBox") < 0) prefs.SetItemIndex("DefaultGridSizeComboBox", 10);
  ReadValue<std::string>(ReadSettingString, reg, "ICCBaseProfile", s.ICCBaseProfile, nullptr);
  ReadValue<std::string>(ReadSettingString, reg, "DCPBaseProfile", s.DCPBaseProfile, nullptr);
  ReadValue<std::string>(ReadSettingString, reg, "DCPLightroomCurvesFolder", s.DCPLightroomCurvesFolder, nullptr);
  ApplyExportDialogPaths(s);
  ReadValue<std::string>(ReadSettingString, reg, "ProofingProfileFileName", s.ProofingProfileFileName, nullptr);
  UpdateProofingItems(s);
}

void ReadWindowSwitches(const TRegistry& reg, TMainSettings& s) {
  ReadValue<bool>(ReadSettingBool, reg, "AnalyzerHistogram", s.AnalyzerHistogram, nullptr);
  ReadValue<bool>(ReadSettingBool, reg, "AnalyzerWaveform", s.AnalyzerWaveform, nullptr);
  ReadValue<bool>(ReadSettingBool, reg, "AnalyzerAverages", s.AnalyzerAverages, nullptr);
  ReadValue<bool>(ReadSettingBool, reg, "AnalyzerVectorscope", s.AnalyzerVectorscope, nullptr);
  ReadValue<bool>(ReadSettingBool, reg, "AnalyzerLUTCurves", s.AnalyzerLUTCurves, nullptr);
  ReadValue<bool>(ReadSettingBool, reg, "AnalyzerColorCircle", s.AnalyzerColorCircle, nullptr);
  ReadValue<bool>(ReadSettingBool, reg, "AnalyzerColorSort", s.AnalyzerColorSort, nullptr);
  ReadValue<bool>(ReadSettingBool, reg, "AnalyzerLUTStatistics", s.AnalyzerLUTStatistics, nullptr);
  ReadValue<bool>(ReadSettingBool, reg, "AnalyzerWaveformX2", s.AnalyzerWaveformX2, nullptr);
  ReadValue<bool>(ReadSettingBool, reg, "AnalyzerGradient", s.AnalyzerGradient, nullptr);
  ReadValue<bool>(ReadSettingBool, reg, "SeparateImageWindow", s.SeparateImageWindow, nullptr);
  ReadValue<bool>(ReadSettingBool, reg, "WindowHistory", s.WindowHistory, nullptr);
}

// The window where it was left; the first start places it on the screen
// the user looks at. The other windows take their places as they show.
void PlaceMainWindow(TRegistry& reg, TVantorelMainForm& form) {
  try {
    if (!form.RestoreWindowPlaces(reg)) PlaceOnFirstStart(form);
  } catch (...) {
  }
}

}  // namespace

// The window has read the preferences already; the recent lists follow.
void LoadRecentLists(TVantorelMainForm& form) {
  for (size_t i = 0; i < form.RecentLists.size() && i < std::size(RecentListNames); ++i)
    if (form.RecentLists[i]) form.RecentLists[i]->LoadFromRegistry(RecentListsPath, RecentListNames[i]);
}

void RestoreWindows(TRegistry& reg, TVantorelMainForm& form, TMainSettings& s) {
  ReadWindowSwitches(reg, s);
  // The main window first: the separate image window and the tool windows
  // are placed by it, and show once it has.
  PlaceMainWindow(reg, form);
  s.SeparateImageWindow = form.ImageWindowWasOpen(s.SeparateImageWindow);
  ApplyAnalyzerPages(form, s);
  // The docks laid out as they were in the window as it was: the picture
  // in it or in a window of its own.
  form.RestoreDockPlaces(reg);
  // Whether the analyzer shows is its placement's: a window the user
  // closed does not flash up at the start.
  form.AnalyzerHost().SyncAnalyzerPanelSwitches();
  // Whether History shows is its record's (the old switch only where no
  // record was kept), and the settings say what the window does.
  s.WindowHistory = form.ToolWindowWasOpen("HistoryDock", s.WindowHistory);
  if (form.UndoHistory()->MenuWindowHistory) form.UndoHistory()->MenuWindowHistory->setChecked(s.WindowHistory);
  form.UndoHistory()->MenuWindowHistoryClick();
  ShowToolWindowsLeftOpen(reg, form);
  const int32_t splitterDefault = 576;
  ReadValue(ReadSettingInteger, reg, "SplitterLeft", s.SplitterLeft, &splitterDefault);
  const bool notChosen = false;
  ReadValue<bool>(ReadSettingBool, reg, "SplitterLeftChosen", s.SplitterLeftChosen, &notChosen);
  // A width the user chose is kept; one the window chose follows this
  // screen's.
  if (s.SplitterLeftChosen)
    form.SetToolsWidth(s.SplitterLeft);
  else
    form.FollowWindowWithTools();
}

void LoadMainSettings(TVantorelMainForm& form, bool all) {
  DebugLog("MainForm.LoadSettingsFromRegistry start");
  TMainSettings& s = MainSettings();
  try {
    LoadRecentLists(form);
  } catch (...) {
    PlainMessageBox("Exception while reading settings");
  }
  try {
    TRegistry reg;
    if (reg.OpenKey(SettingsKey, true)) {
      ReadSettingsVersion(reg, s);
      form.LastUpdateCheck = ReadLastUpdateCheck(reg);
      ReadCommonSettings(reg, form, s);
      if (all) RestoreWindows(reg, form, s);
      reg.CloseKey();
      form.ColourManagement()->ManageColorProfile(false, false);
    }
  } catch (...) {
    PlainMessageBox("Exception while reading settings");
  }
  DebugLog("MainForm.LoadSettingsFromRegistry end");
}

void SaveMainSettings(TVantorelMainForm& form) {
  try {
    CollectWindowSettings(form, MainSettings());
    const TMainSettings& s = MainSettings();
    for (size_t i = 0; i < form.RecentLists.size() && i < std::size(RecentListNames); ++i)
      if (form.RecentLists[i]) form.RecentLists[i]->SaveToRegistry(RecentListsPath, RecentListNames[i]);
    TRegistry reg;
    if (!reg.OpenKey(SettingsKey, true)) return;
    reg.WriteInteger("SettingsVersion", CurrentSettingsVersion);
    reg.WriteString("Version", ProgramVersionString);
    reg.WriteString("CustomICC", s.CustomICC);
    reg.WriteInteger("ICCMode", s.ICCMode);
    reg.WriteBool("DiscardImageProfile", s.DiscardImageProfile);
    reg.WriteBool("MenuViewSwatchesOnVectorscope", s.SwatchesOnVectorscope);
    reg.WriteInteger("DeltaEType", s.DeltaEType);
    const std::vector<std::string>& args = CommandLineArguments();
    reg.WriteString("ProgramPath", args.empty() ? std::string() : args[0]);
    reg.WriteString("LUTSaveDirectory", s.LUTSaveDirectory);
    reg.WriteInteger("PickerMode", s.PickerMode);
    reg.WriteBool("SyncReferenceZoom", s.SyncReferenceZoom);
    reg.WriteBool("ColorPlane", s.ColorPlane);
    reg.WriteString("ICCBaseProfile", s.ICCBaseProfile);
    reg.WriteString("DCPBaseProfile", s.DCPBaseProfile);
    reg.WriteString("ProofingProfileFileName", s.ProofingProfileFileName);
    reg.WriteString("DCPLightroomCurvesFolder", s.DCPLightroomCurvesFolder);
    reg.WriteBool("AnalyzerHistogram", s.AnalyzerHistogram);
    reg.WriteBool("AnalyzerWaveform", s.AnalyzerWaveform);
    reg.WriteBool("AnalyzerAverages", s.AnalyzerAverages);
    reg.WriteBool("AnalyzerVectorscope", s.AnalyzerVectorscope);
    reg.WriteBool("AnalyzerLUTCurves", s.AnalyzerLUTCurves);
    reg.WriteBool("AnalyzerColorCircle", s.AnalyzerColorCircle);
    reg.WriteBool("AnalyzerColorSort", s.AnalyzerColorSort);
    reg.WriteBool("AnalyzerLUTStatistics", s.AnalyzerLUTStatistics);
    reg.WriteBool("AnalyzerGradient", s.AnalyzerGradient);
    reg.WriteBool("AnalyzerWaveformX2", s.AnalyzerWaveformX2);
    SaveToolWindowPlacements(reg, form);
    reg.WriteInteger("SplitterLeft", s.SplitterLeft);
    reg.WriteBool("SplitterLeftChosen", s.SplitterLeftChosen);
    reg.WriteFloat("LastUpdateCheck", form.LastUpdateCheck);
    reg.CloseKey();
  } catch (...) {
    // Nothing of saving bothers the user but a settings file that could not
    // be written, which the store tells of.
  }
}

// ---- language ----

std::string LanguageCode(int32_t index) {
  static const char* const codes[] = {"", "EN", "ES", "RU", "FR", "ZH_CN", "ZH_HK"};
  return index >= 0 && index < 7 ? codes[index] : "";
}

std::filesystem::path LocaleFolder() {
  TLanguageState& l = Language();
  return l.Folder.empty() ? std::filesystem::path(VANTOREL_LOCALE_DIR) : l.Folder;
}

void SetLocaleFolder(const std::filesystem::path& folder) { Language().Folder = folder; }

const std::string& CurrentLanguageCode() { return Language().Code; }
bool WindowTranslated() { return Language().Translated; }

void ResetLanguageState() {
  TLanguageState& l = Language();
  l.Code.clear();
  l.Translated = false;
  unsetenv("LANGUAGE");
  textdomain(TextDomain);
}

void TranslateComponents(QWidget& root) {
  TranslateObject(root);
  for (QObject* child : root.findChildren<QObject*>()) TranslateObject(*child);
  for (QAction* action : root.actions()) TranslateObject(*action);
}

std::string ViewCaptionAfter() { return Tr("After"); }
std::string ViewCaptionBefore() { return Tr("Before"); }
std::string ViewCaptionReference() { return Tr("Reference"); }

void SwitchLanguage(TVantorelMainForm& form) {
  if (form.Doc.UpdateLockCount > 0 || !AppReady) return;
  LanguageLog("SwitchLanguage start");
  TLanguageState& l = Language();
  const std::string code = LanguageCode(VantorelPreferences().ItemIndex("LanguageComboBox"));
  // The storage lists its folders in the interface's language.
  LutStorageLanguage() = code;
  // The built-in texts are English.
  if (!l.Translated && code == "EN") return;
  LanguageLog("SwitchLanguage current language = " + l.Code);
  if (l.Code == code && l.Translated) return;
  LanguageLog("SwitchLanguage start, LN = " + code);
  ++form.Doc.UpdateLockCount;
  try {
    BindCatalogue(code);
    l.Code = code;
    // Every window of the program, the main window last.
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top != &form) TranslateComponents(*top);
    TranslateComponents(form);
    form.UpdateTranslatedCaptions();
    l.Translated = true;
    LanguageLog("Rendering GUI");
    if (auto* skin = form.findChild<TStyleGui*>()) skin->UpdateGui(&form, true, skin->BackgroundColor);
    LanguageLog("Update captions finished");
    form.PresetSession()->UpdateCaption();
  } catch (const std::exception& e) {
    LanguageLog(std::string("SwitchLanguage: ") + e.what());
  }
  --form.Doc.UpdateLockCount;
  LanguageLog("SwitchLanguage finish");
}

// ---- skin ----

namespace {
// The style the main window's skin cycles through with Shift and Ctrl.
int32_t& SkinStyle() {
  static int32_t style = stBlack;
  return style;
}
}  // namespace

int32_t CurrentSkinStyle() { return SkinStyle(); }

void StyleGui1Click(TVantorelMainForm& form, bool shiftAndCtrl) {
  TStyleGui* skin = WindowSkin(&form);
  if (!skin) skin = SkinWindow(&form);
  if (form.ImagePanel) skin->UpdateGui(form.ImagePanel, true, skin->BackgroundColor);
  if (!shiftAndCtrl) return;
  QApplication::beep();
  SkinStyle() = (SkinStyle() + 1) % 4;
  skin->SetStyleType(static_cast<TStyleType>(SkinStyle()));
  skin->UpdateGui(&form, false, skin->BackgroundColor);
  form.update();
  // Moving the window away and back makes every child repaint.
  const QPoint at = form.pos();
  form.move(at.x(), at.y() + 2000);
  form.move(at);
}

void BeginTranslation() {
  // The built-in texts are English: the catalogue starts there, and the
  // preferences' choice follows once the window is ready.
  LanguageLog("Translation started, catalogues in " + LocaleFolder().string());
  BindCatalogue("EN");
}

// ---- what became of the settings file ----

namespace {

std::string SystemErrorText(int error) { return std::system_category().message(error); }

std::string DamageText(const TRegistryNotice& notice) {
  using TDamage = TRegistryNotice::TDamage;
  const QString at = QString::number(notice.DamageAt);
  switch (notice.Damage) {
    case TDamage::Empty:
      return Tr("the file is empty");
    case TDamage::EndsEarly:
      return QString::fromStdString(Tr("the file is cut short after %1 bytes")).arg(at).toStdString();
    case TDamage::Damaged:
      if (notice.DamageAt <= 0) return Tr("the file does not hold settings as Vantorel writes them");
      return QString::fromStdString(Tr("the file is damaged from byte %1 on")).arg(at).toStdString();
    case TDamage::TooLarge:
      return QString::fromStdString(Tr("the file is larger than any settings file (%1 bytes)")).arg(at).toStdString();
    case TDamage::Unreadable:
      return SystemErrorText(notice.ReadError);
    case TDamage::None:
      break;
  }
  return {};
}

std::string NoticeText(const TRegistryNotice& notice) {
  const QString file = QString::fromStdString(notice.File.string());
  const QString damage = QString::fromStdString(DamageText(notice));
  const QString error = QString::fromStdString(SystemErrorText(notice.Error));
  const auto text = [](const char* english) { return QString::fromStdString(Tr(english)); };
  switch (notice.Kind) {
    case TRegistryNotice::TKind::KeptAside: {
      const QString kept = QString::fromStdString(notice.KeptAs.string());
      if (notice.ValuesKept == 0)
        return text("Vantorel could not read its settings file\n%1\n(%2).\n\nThe file has been kept as\n%3\n"
                    "The settings start from their defaults and are saved as usual from now on.")
            .arg(file, damage, kept)
            .toStdString();
      return text("Vantorel could not read its settings file\n%1\n(%2).\n\nThe file has been kept as\n%3\n"
                  "The %4 settings that could still be read from it were taken over, the others start from their "
                  "defaults, and the settings are saved as usual from now on.")
          .arg(file, damage, kept, QString::number(notice.ValuesKept))
          .toStdString();
    }
    case TRegistryNotice::TKind::LeftInPlace:
      return text("Vantorel could not read its settings file\n%1\n(%2).\n\nIt could not be kept aside either (%3), "
                  "so it is left as it is and no settings are saved over it: the settings changed in this session "
                  "are lost when the program quits.")
          .arg(file, damage, error)
          .toStdString();
    case TRegistryNotice::TKind::NotSaved:
      break;
  }
  return text("Vantorel could not save its settings to\n%1\n(%2).\n\nThe file is left as it was: the settings "
              "changed in this session are not in it.")
      .arg(file, error)
      .toStdString();
}

// Tells the user, a box each, what became of the settings file since the
// last time: once each, however often the settings are read and saved.
void TellSettingsFileNotices() {
  for (const TRegistryNotice& notice : TakeRegistryNotices()) {
    DebugLog("Settings file: " + NoticeText(notice));
    PlainMessageBox(NoticeText(notice));
  }
}

}  // namespace

// ---- the window's settings, its language and the preferences dialog ----

void TVantorelMainForm::UpdateTranslatedCaptions() {
  if (ImageTools) ImageTools->UpdateLogSelectorCaptions();
  if (TImageWithZoom* view = ViewFeed() ? ViewFeed()->ImageView() : nullptr)
    view->SetPaneCaptions(ViewCaptionAfter(), ViewCaptionBefore(), ViewCaptionReference());
}

void TVantorelMainForm::LoadSettingsFromRegistry(bool all) {
  VantorelPreferences().LoadFromRegistry();
  ApplyStorageSettings(VantorelPreferences());
  TRegistry reg;
  if (reg.OpenKey("Software\\Vantorel", false)) LastUpdateCheck = reg.ReadFloat("LastUpdateCheck", 0);
  LoadMainSettings(*this, all);
  Pages->ApplySettings();
  Session->FillRecentPresetsMenu();
  ExtLut->FillRecentLutsMenu();
  Files->FillRecentImagesMenu();
  FillRecentSwatchesMenu();
  FillRecentProofingMenu();
  TellSettingsFileNotices();
}

void TVantorelMainForm::SaveSettingsToRegistry() {
  // Every key below reaches the file in one write.
  TRegistryWriteBatch batch;
  bool ok = VantorelPreferences().SaveToRegistry();
  {
    TRegistry reg;
    if (reg.OpenKey("Software\\Vantorel", true)) {
      reg.WriteFloat("LastUpdateCheck", LastUpdateCheck);
      reg.CloseKey();
    }
  }
  MainSettings().PickerMode = ToolState.PickerMode;
  SaveMainSettings(*this);
  if (!batch.Finish() || !ok) DebugLog("SaveSettingsToRegistry: the settings file was not written");
  TellSettingsFileNotices();
}

void TVantorelMainForm::SwitchLanguage() { ::SwitchLanguage(*this); }

TVantorelPreferencesForm* TVantorelMainForm::PreferencesForm() {
  if (auto* dialog = findChild<TVantorelPreferencesForm*>(QString(), Qt::FindDirectChildrenOnly)) return dialog;
  auto* dialog = new TVantorelPreferencesForm(VantorelPreferences(), this);
  connect(dialog, &TVantorelPreferencesForm::LanguageChanged, this, [this] { SwitchLanguage(); });
  connect(dialog, &TVantorelPreferencesForm::DistributionSettingsChanged, this, [this] {
    if (!Doc.DistributionCalculator) return;
    Doc.DistributionCalculator->Set(TVantorelDistributionCalculator::dfABPage, true);
    Doc.DistributionCalculator->Set(TVantorelDistributionCalculator::dfCLPage, true);
  });
  return dialog;
}

void TVantorelMainForm::MenuFilePreferencesClick() {
  TVantorelPreferencesForm* dialog = PreferencesForm();
  TPreferencesModel& prefs = VantorelPreferences();
  // The dialog edits the settings in place; Cancel puts this copy back, so
  // nothing of the edits reaches the settings file or the program.
  const TPreferencesModel before = prefs;
  const int32_t intent = prefs.ItemIndex("CMSIntentComboBox");
  // The renderer may have been made anew since the dialog last showed.
  dialog->SetOpenCLProcessor(Doc.LutRenderer ? Doc.LutRenderer->OpenCLProcessor() : nullptr);
  dialog->LibRawChanged = false;
  dialog->ShowModel();
  dialog->FormShow();
  if (RunPreferencesDialog(*dialog) != QDialog::Accepted) {
    const bool languageChanged = prefs.ItemIndex("LanguageComboBox") != before.ItemIndex("LanguageComboBox");
    prefs = before;
    dialog->ShowModel();
    if (languageChanged) SwitchLanguage();
    return;
  }
  try {
    dialog->OKButtonClick();
    if (prefs.ItemIndex("CMSIntentComboBox") < 0) prefs.SetItemIndex("CMSIntentComboBox", 0);
    for (const char* control : {AccountPasswordControl, StorageKeyControl}) {
      const std::string secret = prefs.Text(control);
      if (secret == before.Text(control)) continue;
      if (secret.empty())
        SecretStore().Clear(SecretNameOf(control));
      else
        SecretStore().Store(SecretNameOf(control), secret);
    }
    SaveSettingsToRegistry();
    ApplyStorageSettings(prefs);
    const std::string size = prefs.ItemText("LUTSizeComboBox");
    if (!size.empty()) Doc.SetLUTSize(StrToIntLoose(size));
    if (prefs.ItemIndex("CMSIntentComboBox") != intent) DisplayColour->ManageColorProfile(0 != 0, 1 != 0);
    ImageFeed->RepaintImageView();
    // Only a raw file decodes differently with other decoder settings; its
    // "_LogC.tif" stand-in is reloaded from the raw file itself.
    const std::string raw = !SourceFileName.empty() ? SourceFileName : WorkFileName;
    std::error_code ec;
    if (dialog->LibRawChanged && prefs.Checked("LibrawReloadRawCheckBox") && !raw.empty() && IsRawFileName(raw) &&
        std::filesystem::exists(raw, ec))
      Files->LoadPicture(raw, false, true, true);
    if (dialog->PasswordChanged || StorageSettingsDiffer(prefs, before)) LutStorageLogout();
    Pages->FormResize();
    Doc.UpdateImage(true, false);
    Session->RefreshPages();
  } catch (...) {
    PlainMessageBox("Exception in MenuFilePreferencesClick");
  }
}
