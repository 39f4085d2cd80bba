// The page-preset command given through the window, and the window's side
// of the signals every page has.

#include "app/EditorPageHost.h"

#include "app/VantorelMainFormPages.h"
#include "app/pages/EditorPageSupport.h"
#include "controls/DisplacementGridBox.h"

bool SavePagePresetToFile(TVantorelMainForm& form, TPagePresetKind kind) {
  if (!SavePagePresetToFile(form.Doc, &form, kind)) return false;
  form.ShowNotification(PagePresetSavedNote());
  return true;
}

void TVantorelMainForm::ApplyPageSwitch(int32_t item, bool on) {
  if (Pages) Pages->SetPageSwitch(item, on);
  SetPageSwitch(item, on);
}

void TVantorelMainForm::ConnectPage(TPage& page, TDisplacementGridBox* gridBox) {
  connect(&page, &TPage::PageSwitchRequested, this, &TVantorelMainForm::ApplyPageSwitch);
  connect(&page, &TPage::NotificationRequested, this, [this](const std::string& text) { ShowNotification(text); });
  if (gridBox)
    connect(gridBox, &QObject::destroyed, this, [this, gridBox] {
      if (ActiveGridBox == gridBox) ActiveGridBox = nullptr;
    });
}
