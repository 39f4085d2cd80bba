#include "app/document/PreferencesModel.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

#include "base/MiscPortable.h"
#include "colour/LibColorModels.h"
#include "lut/formats/LutFormats.h"
#include "base/SettingNames.h"
#include "platform/PlatformRegistry.h"
#include "platform/SecretStore.h"

namespace {

using K = TPreferenceKind;

// Item lists that are long or shared keep a name of their own.
constexpr const char* PickerModeItems =
    "RGB 0..255;RGB 0..100;RGB Linear;HSV;HSL;HSP;LAB;Lch;MAB;MXYe;SXYe;XYZ;xyY;YUV;CMYK";
constexpr const char* PhotoshopItems =
    "Default;Adobe Photoshop CS6;Adobe Photoshop CC;Adobe Photoshop CC 2014;Adobe Photoshop CC 2015;"
    "Adobe Photoshop CC 2015.5;Adobe Photoshop CC 2017;Adobe Photoshop CC 2018;Adobe Photoshop CC 2019;"
    "Custom Adobe Photoshop;Custom Adobe After Effects;Phase One Capture One ICC;MLVProducer";
constexpr const char* DemosaicItems =
    "0 - linear;1 - VNG;2 - PPG;3 - AHD;4 - DCB;5 - modified AHD (custom LibRaw needed);"
    "6 - AFD (5pass) (custom LibRawl needed);7 - VCD (custom LibRaw needed);8 - VCD+AHD (custom LibRaw needed);"
    "9 - LMMSE (custom LibRaw needed);10 - AMaZE (custom LibRaw needed)";
constexpr const char* HighlightItems =
    "0 - Clip;1 - Unclip;2 - Blend;3 - Rebuild;4 - Rebuild;5 - Rebuild;6 - Rebuild;7 - Rebuild;8 - Rebuild;"
    "9 - Rebuild";

std::vector<std::string> SplitItems(const std::string& text) {
  std::vector<std::string> items;
  if (text.empty()) return items;
  const int64_t count = CountFieldsSemicolon(text);
  for (int64_t i = 0; i < count; ++i) items.push_back(ExtractFieldSemicolon(text, i));
  return items;
}

}  // namespace

bool TPreferencesModel::IsSecret(const TEntry& e) { return IsSecretPreference(e.Definition->Control); }

bool IsSecretPreference(const std::string& control) {
  return control == AccountPasswordControl || control == StorageKeyControl;
}

std::string SecretNameOf(const std::string& control) { return RegistryValueName(control); }

const std::vector<TPreferenceDefinition>& PreferenceDefinitions() {
  static const std::vector<TPreferenceDefinition> definitions = {
      // General
      {"LanguageComboBox", K::ComboBox,
       "Auto;English;Spanish;Russian;French;Simplified Chinese;Traditional Chinese", -1, "", 0},
      {"SaveToDirectoryMethodRadioGroup", K::RadioGroup, "Image folder;Custom folder;Last used folder", 2, ""},
      {"LutSaveDirectory", K::DirectorySelector, "", 0, ""},
      {"FavoriteLUTFolderDirectorySelector", K::DirectorySelector, "", 0, ""},
      {"FavoriteLUTFolder2DirectorySelector", K::DirectorySelector, "", 0, ""},
      {"PickerAreaComboBox", K::ComboBox, "1x1;3x3;5x5;7x7;9x9;11x11", 1, ""},
      {"DefaultPickerModeComboBox", K::ComboBox, PickerModeItems, 0, ""},
      {"DefaultGridSizeComboBox", K::ComboBox, "4;6;8;12;16;24;32;6C;8C;12C;16C;20C;24C;32C", 8, ""},
      {"DefaultColorModelComboBox", K::ComboBox, "", 10, ""},
      {"JPEGQualityRadioGroup", K::RadioGroup, "Normal (50);Good (75);Better (95);Superb (100)", 2, ""},
      {"DefaultSaveFormatComboBox", K::ComboBox, "", -1, "", 1},
      {"LUTSizeComboBox", K::ComboBox, "8;9;16;17;20;25;27;32;33;40;64;96", 5, ""},
      {"AlwaysSave64CheckBox", K::CheckBox, "", 1, ""},
      {"SaveBackupFilesCheckBox", K::CheckBox, "", 1, ""},
      {"AddPlusSymbolToImageFilenamesCheckBox", K::CheckBox, "", 1, ""},
      {"CMSIntentComboBox", K::ComboBox, "Perceptual;Relative;Saturation;Absolute", 0, ""},
      {"BackgroundColorComboBox", K::ComboBox, "Black;20% grey;40% grey;50% grey;60% grey;80% grey;White", 0, ""},
      {"ConfirmExitCheckBox", K::CheckBox, "", 1, ""},
      {"BorderColorPlanesCheckBox", K::CheckBox, "", 0, ""},
      {"SquareABCheckBox", K::CheckBox, "", 0, ""},
      {"CurvesAutoBWComboBox", K::ComboBox, "Luminance range;Per-channel range", 0, ""},
      {"CurvesDegradeComboBox", K::ComboBox, "5;10;15;20;40;60", -1, "", 1},
      {"WarnAboutLogLoadingCheckBox", K::CheckBox, "", 1, ""},
      {"LoadLUTPresetsCheckBox", K::CheckBox, "", 1, ""},
      {"AllowStatisticsCheckBox", K::CheckBox, "", 1, ""},
      {"ClipToWhiteCheckBox", K::CheckBox, "", 0, ""},
      // Integration
      {"MacPhotoshopRadioGroup", K::RadioGroup, PhotoshopItems, 3, ""},
      {"CustomPhotoshopPathDirectorySelector", K::DirectorySelector, "", 0, ""},
      {"InputICCForCaptureOneCheckBox", K::CheckBox, "", 1, ""},
      {"DCPApplyHueSatCheckBox", K::CheckBox, "", 1, ""},
      {"OpenCLEnableCheckBox", K::CheckBox, "", 0, ""},
      {"SaveReferenceImageCheckBox", K::CheckBox, "", 1, ""},
      {"StorageServiceAddressEdit", K::Edit, "", 0, ""},
      {"StorageServiceKeyEdit", K::Edit, "", 0, ""},
      {"StorageCertificateAuthorityEdit", K::Edit, "", 0, ""},
      {"UserEmailEdit", K::Edit, "", 0, ""},
      {"PersonalAccountPasswordEdit", K::Edit, "", 0, ""},
      // LibRaw
      {"LibRawColorRadioGroup", K::RadioGroup,
       "sRGB;AdobeRGB;ProPhoto;RAW - sRGB;RAW - AdobeRGB;RAW - ProPhoto", 3, ""},
      {"LibrawDemosaicComboBox", K::ComboBox, DemosaicItems, -1, "", 3},
      {"LibRawAHDPassesTrackBar", K::TrackBar, "", 1, ""},
      {"LibrawDenoiseComboBox", K::ComboBox, "0 - off;1 - FBDD N1;2 - FBDD N2", 0, ""},
      {"LibrawHighlightsComboBox", K::ComboBox, HighlightItems, -1, "", 2},
      {"LoadWhiteBalanceFromRawCheckBox", K::CheckBox, "", 1, ""},
      {"LoadColorMatrixFromRawCheckBox", K::CheckBox, "", 1, ""},
      {"LibrawUniWBCheckBox", K::CheckBox, "", 0, ""},
      {"LibrawChromaticAberrationsCheckBox", K::CheckBox, "", 0, ""},
      {"LibRawLineNoiseReductionCheckBox", K::CheckBox, "", 0, ""},
      {"LibRawDebandingCheckBox", K::CheckBox, "", 0, ""},
      {"LibrawReloadRawCheckBox", K::CheckBox, "", 0, ""},
      // Expert
      {"LUTExtrapolationLimitTrackBar", K::TrackBar, "", 5, ""},
      {"ChartIgnoreLowSaturatedPatchesCheckBox", K::CheckBox, "", 1, ""},
      {"ChartBlackWhiteInterpolationCheckBox", K::CheckBox, "", 1, ""},
      {"SaveAlphaChannelCheckBox", K::CheckBox, "", 1, ""},
      {"OpenEXRinSRGBCheckBox", K::CheckBox, "", 1, ""},
      {"DontSavePresetsToLUTsCheckBox", K::CheckBox, "", 0, ""},
      {"ModalPluginModeCheckBox", K::CheckBox, "", 1, ""},
      {"DisablePopupNotifiersCheckBox", K::CheckBox, "", 0, ""},
      {"LutManagerThumbnailSizeTrackBar", K::TrackBar, "", 300, ""},
  };
  return definitions;
}

TPreferencesModel::TPreferencesModel() { ResetToDefaults(); }

void TPreferencesModel::ResetToDefaults() {
  FEntries.clear();
  for (const TPreferenceDefinition& d : PreferenceDefinitions()) {
    // A list left without a choice holds the item the program goes by.
    TEntry e{&d, SplitItems(d.Items), d.DefaultIndex < 0 ? d.UnsetIndex : d.DefaultIndex, d.DefaultText};
    // The colour-model list is the main window's colour-model selector.
    if (std::string(d.Control) == "DefaultColorModelComboBox") e.Items = SplitItems(ColorModelNamesList);
    // The export formats by the number the choice is stored as.
    if (std::string(d.Control) == "DefaultSaveFormatComboBox")
      for (const TLutFormat* format : LutFormats()) e.Items.push_back(format->Name);
    FEntries.push_back(std::move(e));
  }
  ExportLutSize = 64;
}

bool TPreferencesModel::Has(const std::string& control) const {
  return std::any_of(FEntries.begin(), FEntries.end(),
                     [&](const TEntry& e) { return control == e.Definition->Control; });
}

const TPreferencesModel::TEntry& TPreferencesModel::Get(const std::string& control, TPreferenceKind a,
                                                        TPreferenceKind b) const {
  for (const TEntry& e : FEntries)
    if (control == e.Definition->Control) {
      if (e.Definition->Kind != a && e.Definition->Kind != b)
        throw std::logic_error("Preference " + control + " is of another kind");
      return e;
    }
  throw std::logic_error("No preference " + control);
}

TPreferencesModel::TEntry& TPreferencesModel::Get(const std::string& control, TPreferenceKind a,
                                                  TPreferenceKind b) {
  return const_cast<TEntry&>(std::as_const(*this).Get(control, a, b));
}

int32_t TPreferencesModel::ItemIndex(const std::string& control) const {
  return Get(control, K::ComboBox, K::RadioGroup).Value;
}

void TPreferencesModel::SetItemIndex(const std::string& control, int32_t index) {
  TEntry& e = Get(control, K::ComboBox, K::RadioGroup);
  e.Value = index < 0 || index >= static_cast<int32_t>(e.Items.size()) ? e.Definition->UnsetIndex : index;
}

std::string TPreferencesModel::ItemText(const std::string& control) const {
  const TEntry& e = Get(control, K::ComboBox, K::RadioGroup);
  if (e.Value < 0 || e.Value >= static_cast<int32_t>(e.Items.size())) return {};
  return e.Items[static_cast<size_t>(e.Value)];
}

std::vector<std::string> TPreferencesModel::Items(const std::string& control) const {
  return Get(control, K::ComboBox, K::RadioGroup).Items;
}

bool TPreferencesModel::Checked(const std::string& control) const {
  return Get(control, K::CheckBox, K::CheckBox).Value != 0;
}

void TPreferencesModel::SetChecked(const std::string& control, bool checked) {
  Get(control, K::CheckBox, K::CheckBox).Value = checked ? 1 : 0;
}

int32_t TPreferencesModel::Position(const std::string& control) const {
  return Get(control, K::TrackBar, K::TrackBar).Value;
}

void TPreferencesModel::SetPosition(const std::string& control, int32_t position) {
  Get(control, K::TrackBar, K::TrackBar).Value = position;
}

std::string TPreferencesModel::Text(const std::string& control) const {
  return Get(control, K::Edit, K::DirectorySelector).Text;
}

void TPreferencesModel::SetText(const std::string& control, const std::string& text) {
  Get(control, K::Edit, K::DirectorySelector).Text = text;
}

bool TPreferencesModel::LoadFromRegistry() {
  TRegistry reg;
  if (!reg.OpenKey("Software\\Vantorel", false)) return !reg.KeyExists("Software\\Vantorel");
  for (TEntry& e : FEntries) {
    if (IsSecret(e)) {
      if (std::optional<std::string> secret = SecretStore().Lookup(SecretNameOf(e.Definition->Control)))
        e.Text = *secret;
      continue;
    }
    const std::string name = RegistryValueName(e.Definition->Control);
    if (!reg.ValueExists(name)) continue;
    switch (e.Definition->Kind) {
      case K::ComboBox:
      case K::RadioGroup:
        // -1 is "no selection" (the item the program goes by, where it
        // has one); nothing lies below it.
        e.Value = std::clamp(reg.ReadInteger(name, e.Value), -1, static_cast<int32_t>(e.Items.size()) - 1);
        if (e.Value < 0) e.Value = e.Definition->UnsetIndex;
        break;
      case K::CheckBox:
        e.Value = reg.ReadBool(name, e.Value != 0) ? 1 : 0;
        break;
      case K::TrackBar:
        e.Value = reg.ReadInteger(name, e.Value);
        break;
      case K::Edit:
      case K::DirectorySelector:
        e.Text = reg.ReadString(name, e.Text);
        break;
    }
  }
  return true;
}

bool TPreferencesModel::SaveToRegistry() const {
  TRegistry reg;
  if (!reg.OpenKey("Software\\Vantorel", true)) return false;
  for (const TEntry& e : FEntries) {
    const std::string name = RegistryValueName(e.Definition->Control);
    if (IsSecret(e)) {
      reg.DeleteValue(name);
      continue;
    }
    switch (e.Definition->Kind) {
      case K::ComboBox:
      case K::RadioGroup:
        reg.WriteInteger(name, std::max(0, e.Value));
        break;
      case K::CheckBox:
        reg.WriteBool(name, e.Value != 0);
        break;
      case K::TrackBar:
        reg.WriteInteger(name, e.Value);
        break;
      case K::Edit:
      case K::DirectorySelector:
        reg.WriteString(name, e.Text);
        break;
    }
  }
  return reg.CloseKey();
}

TPreferencesModel& VantorelPreferences() {
  static TPreferencesModel model;
  return model;
}
