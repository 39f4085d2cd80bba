#pragma once
// The window's side of the "Ext. LUT" dock's panel: the window's handlers of
// the panel's controls, reached through the panel's signals.

#include <cstdint>

#include "app/document/ExtLutFolder.h"
#include "app/pages/ExtLutPanel.h"

class QWidget;

// The window's handlers of the panel's controls.
class TExtLutPanelHost {
public:
  virtual ~TExtLutPanelHost() = default;
  virtual void ExternalLUTGlyphSwitchClick() = 0;
  virtual void ExternalLUTGlyphSwitchChange() = 0;
  // The stage the external LUT takes in the chain.
  virtual void UtilityLUTModeComboBoxChange() = 0;
  virtual void LoadUtilityLutButtonClick() = 0;
  // The previous, next or a random LUT of the loaded one's folder.
  virtual void ExtLutPrevGlyphSwitchClick(TExtLutStep step) = 0;
  virtual void ExtLutBlendScrollBarChange(int32_t tag) = 0;
  virtual void ExtLUTMenuGlyphSwitchClick() = 0;
};

// The panel on Parent, its signals connected to Host's handlers (Host
// outlives the panel).
TExtLutPanel* MakeExtLutPanel(const TPageContext& context, TExtLutPanelHost& host, QWidget* parent);
