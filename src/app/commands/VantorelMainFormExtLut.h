#pragma once
// The Ext. LUT panel of the main window and the hooks through which the
// preset files and the external LUT take part in the window's life (its
// menus, the files it opens, the command line's files, the read-out).

#include <QWidget>

#include <memory>

class QLabel;
class TGlyphScrollBar;
class TGlyphSwitch;
class TLabelBox;
class TQelComboBoxController;
class TVantorelMainForm;

class TExtLutPanel : public QWidget {
public:
  TExtLutPanel(TVantorelMainForm& form, QWidget* parent);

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
};

