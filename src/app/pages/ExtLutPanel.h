#pragma once
// The "Ext. LUT" dock's panel: the external LUT's switch and stage, the
// loaded file's name and picture, the steps through its folder and the
// blend.

#include <cstdint>

#include "app/document/ExtLutFolder.h"
#include "app/pages/Page.h"

class QLabel;
class TGlyphScrollBar;
class TGlyphSwitch;
class TLabelBox;
class TQelComboBoxController;

class TExternalLUT;

// The "Ext. LUT" dock's panel: the external LUT's switch, position and
// blend are bound to the preset from its table.
class TExtLutPanel : public TPage {
  Q_OBJECT

public:
  TExtLutPanel(const TPageContext& context, QWidget* parent);

  const TBindingTable& Bindings() const override { return Table; }
  // The panel shown for an external-LUT block of the free graph (null: the
  // rows keep what they hold).
  void BindUnit(TExternalLUT* unit);
  // The external LUT's name in its label (Name, Empty and PresetBytes as
  // ExtLutReadout takes them): the name on a line of its own, shortened in
  // its middle to the label's width, now and whenever the panel is resized;
  // the whole name is the label's hint.
  void ShowLutName(const std::string& name, bool empty, int64_t presetBytes);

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

signals:
  // The external LUT's switch clicked, and its state changed.
  void SwitchClicked();
  void SwitchChanged();
  // The stage the external LUT takes in the chain was chosen.
  void StageChosen();
  void LoadClicked();
  // The previous, next or a random LUT of the loaded one's folder.
  void StepRequested(TExtLutStep step);
  // The blend moved; Tag is the stage it makes stale.
  void BlendChanged(int32_t tag);
  void MenuClicked();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  TBindingTable Table;
  std::string FLutName;
  bool FLutEmpty = true;
  int64_t FLutPresetBytes = -1;
};
