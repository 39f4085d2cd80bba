#include "app/ExtLutPanelHost.h"

TExtLutPanel* MakeExtLutPanel(const TPageContext& context, TExtLutPanelHost& host, QWidget* parent) {
  auto* panel = new TExtLutPanel(context, parent);
  TExtLutPanelHost* h = &host;
  QObject::connect(panel, &TExtLutPanel::SwitchClicked, panel, [h] { h->ExternalLUTGlyphSwitchClick(); });
  QObject::connect(panel, &TExtLutPanel::SwitchChanged, panel, [h] { h->ExternalLUTGlyphSwitchChange(); });
  QObject::connect(panel, &TExtLutPanel::StageChosen, panel, [h] { h->UtilityLUTModeComboBoxChange(); });
  QObject::connect(panel, &TExtLutPanel::LoadClicked, panel, [h] { h->LoadUtilityLutButtonClick(); });
  QObject::connect(panel, &TExtLutPanel::StepRequested, panel,
                   [h](TExtLutStep step) { h->ExtLutPrevGlyphSwitchClick(step); });
  QObject::connect(panel, &TExtLutPanel::BlendChanged, panel, [h](int32_t tag) { h->ExtLutBlendScrollBarChange(tag); });
  QObject::connect(panel, &TExtLutPanel::MenuClicked, panel, [h] { h->ExtLUTMenuGlyphSwitchClick(); });
  return panel;
}
