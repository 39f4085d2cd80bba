#pragma once
// The Ext. LUT panel of the main window and the hooks through which the
// preset files and the external LUT take part in the window's life (its
// menus, the files it opens, the command line's files, the read-out).

#include "app/pages/Page.h"

#include <memory>

class QLabel;
class TGlyphScrollBar;
class TGlyphSwitch;
class TLabelBox;
class TQelComboBoxController;
class TVantorelMainForm;

class TExternalLUT;

// The "Ext. LUT" dock's panel: the external LUT's switch, position and
// blend are bound to the preset from its table.
class TExtLutPanel : public TPage {
  Q_OBJECT

public:
  TExtLutPanel(const TPageContext& context, TVantorelMainForm& form, QWidget* parent);

  const TBindingTable& Bindings() const override { return Table; }
  // The panel shown for an external-LUT block of the free graph (null: the
  // rows keep what they hold).
  void BindUnit(TExternalLUT* unit);

  TGlyphSwitch* ExternalLUTGlyphSwitch = nullptr;
  TQelComboBoxController* UtilityLUTModeComboBox = nullptr;
  TGlyphSwitch* LoadUtilityLutButton = nullptr;
  TLabelBox* UtilityLutNameLabelBox = nullptr;
  QLabel* ExternalLutImage = nullptr;
  TGlyphSwitch* ExtLutPrevGlyphSwitch = nullptr;
  TGlyphSwitch* ExtLutNextGlyphSwitch = nullptr;
  TGlyphSwitch* ExtCurveRandomizeGlyphSwitch = nullptr;
  TGlyphScrollBar* ExtLutBlendScrollBar = nullptr;
  TGlyphSwitch* ExtLUTMenuGlyphSwitch = nullptr;

private:
  TBindingTable Table;
};

