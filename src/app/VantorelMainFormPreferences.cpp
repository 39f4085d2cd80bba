// The main window's side of the preferences dialog.

#include <filesystem>
#include <system_error>

#include "app/document/PreferencesModel.h"
#include "app/VantorelMainForm.h"
#include "app/dialogs/VantorelPreferencesForm.h"
#include "base/DebugLog.h"
#include "base/MiscPortable.h"
#include "base/ShowMessageUniversal.h"
#include "platform/PlatformMessages.h"
#include "io/Images_LibRaw.h"
#include "io/LutStorage.h"
#include "pipeline/LutRenderer.h"
#include "pipeline/UndoRedoList.h"
#include "platform/SecretStore.h"
#include "app/view/DisplayColor.h"
#include "app/VantorelMainFormPages.h"

TVantorelPreferencesForm* TVantorelMainForm::PreferencesForm() {
  if (auto* form = findChild<TVantorelPreferencesForm*>(QString(), Qt::FindDirectChildrenOnly)) return form;
  auto* form = new TVantorelPreferencesForm(VantorelPreferences(), this);
  connect(form, &TVantorelPreferencesForm::LanguageChanged, this, [this] { SwitchLanguage(); });
  connect(form, &TVantorelPreferencesForm::DistributionSettingsChanged, this, [this] {
    if (!Doc.DistributionCalculator) return;
    Doc.DistributionCalculator->Set(TVantorelDistributionCalculator::dfABPage, true);
    Doc.DistributionCalculator->Set(TVantorelDistributionCalculator::dfCLPage, true);
  });
  return form;
}

void TVantorelMainForm::MenuFilePreferencesClick() {
  TVantorelPreferencesForm* form = PreferencesForm();
  TPreferencesModel& prefs = VantorelPreferences();
  // The dialog edits the settings in place; Cancel puts this copy back, so
  // nothing of the edits reaches the settings file or the program.
  const TPreferencesModel before = prefs;
  const int32_t intent = prefs.ItemIndex("CMSIntentComboBox");
  // The renderer may have been made anew since the dialog last showed.
  form->SetOpenCLProcessor(Doc.LutRenderer ? Doc.LutRenderer->OpenCLProcessor() : nullptr);
  form->LibRawChanged = false;
  form->ShowModel();
  form->FormShow();
  if (RunPreferencesDialog(*form) != QDialog::Accepted) {
    const bool languageChanged = prefs.ItemIndex("LanguageComboBox") != before.ItemIndex("LanguageComboBox");
    prefs = before;
    form->ShowModel();
    if (languageChanged) SwitchLanguage();
    return;
  }
  try {
    form->OKButtonClick();
    if (prefs.ItemIndex("CMSIntentComboBox") < 0) prefs.SetItemIndex("CMSIntentComboBox", 0);
    if (form->PasswordChanged) {
      const std::string password = prefs.Text(AccountPasswordControl);
      if (password.empty())
        SecretStore().Clear(AccountPasswordSecret);
      else
        SecretStore().Store(AccountPasswordSecret, password);
    }
    SaveSettingsToRegistry();
    const std::string size = prefs.ItemText("LUTSizeComboBox");
    if (!size.empty()) Doc.SetLUTSize(StrToIntLoose(size));
    if (prefs.ItemIndex("CMSIntentComboBox") != intent)
      ::ManageColorProfile(*this, 0 != 0, 1 != 0);
    RepaintImageView();
    // Only a raw file decodes differently with other decoder settings; its
    // "_LogC.tif" stand-in is reloaded from the raw file itself.
    const std::string raw = !SourceFileName.empty() ? SourceFileName : WorkFileName;
    std::error_code ec;
    if (form->LibRawChanged && prefs.Checked("LibrawReloadRawCheckBox") && !raw.empty() && IsRawFileName(raw) &&
        std::filesystem::exists(raw, ec))
      LoadPicture(raw, false, true, true);
    if (form->PasswordChanged) LutStorageLogout();
    Pages->FormResize();
    Doc.UpdateImage(true, false);
    PageControl1Change();
  } catch (...) {
    PlainMessageBox("Exception in MenuFilePreferencesClick");
  }
}
