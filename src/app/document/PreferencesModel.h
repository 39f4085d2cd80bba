#pragma once
// The preferences as settings: one entry per control of the preferences
// dialog, under the control's name, with its kind, its items and its
// design-time default. The program reads a setting here at the moment it
// needs it; the dialog, when it exists, shows and edits these values. They
// are kept in the settings file under "Software\Vantorel\", each under its
// control name less the kind word (RegistryValueName): check boxes as
// Booleans, combo boxes and radio groups as the item index (at least 0),
// track bars as the position, edits and folder selectors as text.

#include <cstdint>
#include <string>
#include <vector>

enum class TPreferenceKind { ComboBox, RadioGroup, CheckBox, TrackBar, Edit, DirectorySelector };

struct TPreferenceDefinition {
  const char* Control;  // the control name, e.g. "LUTSizeComboBox"
  TPreferenceKind Kind;
  // Items of a combo box or radio group, ";"-separated; empty for the others
  // and for lists the program fills at creation.
  const char* Items;
  int32_t DefaultIndex;  // item index, position or 0/1; -1 means no selection
  const char* DefaultText;  // edits and folder selectors
  // The item the program goes by while none is selected: a list that has
  // one holds it instead of no selection, so that what the dialog shows,
  // what the program does and what is stored are one item from the first
  // start on. -1: "no selection" stays.
  int32_t UnsetIndex = -1;
};

// Every setting of the dialog's four pages, in the dialog's order.
const std::vector<TPreferenceDefinition>& PreferenceDefinitions();

class TPreferencesModel {
public:
  // All settings at their defaults.
  TPreferencesModel();

  void ResetToDefaults();
  bool Has(const std::string& control) const;

  // Combo boxes and radio groups: the selected item, -1 when none.
  int32_t ItemIndex(const std::string& control) const;
  // An index off the list is no selection: the item the program then goes
  // by where the list has one, else -1.
  void SetItemIndex(const std::string& control, int32_t index);
  // The selected item's text; empty without a selection.
  std::string ItemText(const std::string& control) const;
  std::vector<std::string> Items(const std::string& control) const;

  bool Checked(const std::string& control) const;
  void SetChecked(const std::string& control, bool checked);
  int32_t Position(const std::string& control) const;
  void SetPosition(const std::string& control, int32_t position);
  std::string Text(const std::string& control) const;
  void SetText(const std::string& control, const std::string& text);

  // The export LUT size of "Always save 3DLUT with size 64" (the command
  // line may change it).
  int32_t ExportLutSize = 64;

  // "Software\Vantorel\": applies the values that exist there (the others
  // keep their state) / writes every value. False when the file could not
  // be read or written. The account password is read from the secret store
  // instead and never written (a value an older file holds is removed).
  bool LoadFromRegistry();
  bool SaveToRegistry() const;

private:
  struct TEntry {
    const TPreferenceDefinition* Definition;
    std::vector<std::string> Items;
    int32_t Value;
    std::string Text;
  };
  static bool IsSecret(const TEntry& e);
  const TEntry& Get(const std::string& control, TPreferenceKind a, TPreferenceKind b) const;
  TEntry& Get(const std::string& control, TPreferenceKind a, TPreferenceKind b);
  std::vector<TEntry> FEntries;
};

// The online storage account's password and the storage service's key are
// the settings kept out of the settings file: an edit's value lives in the
// secret store (the desktop keyring, else memory) under the edit's value
// name (SecretNameOf), and the file never holds it.
inline constexpr const char* AccountPasswordControl = "PersonalAccountPasswordEdit";
inline constexpr const char* AccountPasswordSecret = "PersonalAccountPassword";
inline constexpr const char* StorageKeyControl = "StorageServiceKeyEdit";
bool IsSecretPreference(const std::string& control);
std::string SecretNameOf(const std::string& control);

// The program's settings (one instance; tests reset it).
TPreferencesModel& VantorelPreferences();
