#pragma once
// The main window's own settings under "Software\Vantorel\" (the settings
// file): the settings version and the migrations of older settings, the
// monitor-profile choice, view switches, the export dialogs' folders and
// base profiles, the proofing profile, the analyzer pages, the window
// placement and the splitter; with them the preferences and the six
// recent-file lists. Also the interface language: our own gettext
// catalogues ("vantorel" domain), switched at run time, every translated
// component keeping its original text so that it can be translated again.
// GUI thread only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>


class QRect;
class QSize;
class TRegistry;
class TVantorelMainForm;

// The version written; older settings are migrated when read.
inline constexpr int32_t CurrentSettingsVersion = 54;

// What a value of the settings file gave.
enum class TSettingRead { Read, Missing, Unreadable };

struct TMainSettings {
  // The version the settings were read with (54 when the file has none,
  // 0 when its value cannot be read).
  int32_t SettingsVersion = CurrentSettingsVersion;
  std::string CustomICC;
  int32_t ICCMode = 0;
  bool DiscardImageProfile = false;
  bool SwatchesOnVectorscope = false;
  int32_t DeltaEType = 0;
  std::string LUTSaveDirectory;
  int32_t PickerMode = 0;
  bool SyncReferenceZoom = false;
  bool ColorPlane = false;
  std::string ICCBaseProfile;
  std::string DCPBaseProfile;
  std::string DCPLightroomCurvesFolder;
  std::string ProofingProfileFileName;
  bool AnalyzerHistogram = true;
  bool AnalyzerWaveform = false;
  bool AnalyzerAverages = false;
  bool AnalyzerVectorscope = false;
  bool AnalyzerLUTCurves = false;
  bool AnalyzerColorCircle = false;
  bool AnalyzerColorSort = false;
  bool AnalyzerLUTStatistics = false;
  bool AnalyzerWaveformX2 = false;
  bool AnalyzerGradient = false;
  bool SeparateImageWindow = false;
  bool WindowHistory = false;
  bool AnalyzerWindowVisible = false;
  int32_t SplitterLeft = 576;
  // The user dragged the tools panel to that width; otherwise it follows
  // the window.
  bool SplitterLeftChosen = false;
  // The caption "Load proofing profile: " + the file's name; the proofing
  // items are enabled exactly when a proofing file name is set.
  std::string LoadProofingCaption = "Load proofing profile...";
  bool ProofingItemsEnabled = false;
};

// The settings of this run (tests reset them).
TMainSettings& MainSettings();
void ResetMainSettings();

// Reads / writes the window's values, the preferences and the recent
// lists. Load with All also restores the window's placement. Failures of
// the reading blocks show "Exception while reading settings". What became
// of the settings file (kept aside as unreadable, not written) is told
// once, by the window's load and save.
void LoadMainSettings(TVantorelMainForm& form, bool all);
// A first start's frame on a screen's free area: 90% of it, centred, never
// smaller than MinimumFrame as far as the area allows.
QRect FirstStartFrame(const QRect& available, const QSize& minimumFrame);
void SaveMainSettings(TVantorelMainForm& form);

// The migrations of settings older than the current version, on the
// preferences just read.
void MigrateSettings(int32_t version);

// Integer, Boolean and text values that tell a missing value from one that
// is there but cannot be read (another type).
TSettingRead ReadSettingInteger(const TRegistry& reg, const std::string& name, int32_t& value);
TSettingRead ReadSettingBool(const TRegistry& reg, const std::string& name, bool& value);
TSettingRead ReadSettingString(const TRegistry& reg, const std::string& name, std::string& value);

// ---- language ----

// The catalogue code of a "Language" index: "", "EN", "ES", "RU", "FR",
// "ZH_CN", "ZH_HK"; any other index gives "" (the system's language).
std::string LanguageCode(int32_t index);
// The folder of the compiled catalogues (<folder>/<lang>/LC_MESSAGES/vantorel.mo).
std::filesystem::path LocaleFolder();
void SetLocaleFolder(const std::filesystem::path& folder);
// The code switched to last ("" before any switch) and whether the window
// has been translated.
const std::string& CurrentLanguageCode();
bool WindowTranslated();
void ResetLanguageState();
// Switches the interface language to the preferences' choice and
// translates every window of the program.
void SwitchLanguage(TVantorelMainForm& form);
// Translates (or restores, for the built-in language) every text of Root
// and its children from the originals they keep.
void TranslateComponents(class QWidget& root);
// The image view's captions, translated.
std::string ViewCaptionAfter();
std::string ViewCaptionBefore();
std::string ViewCaptionReference();

// Re-skins the image panel; with Shift and Ctrl the next skin style (black,
// white, grey, blue, then black again).
void StyleGui1Click(TVantorelMainForm& form, bool shiftAndCtrl);
int32_t CurrentSkinStyle();


// The window's first language: the built-in English catalogue.
void BeginTranslation();
