#pragma once
// The editors that are no page of their own: the grand master group of the
// "Tools" page (the whole effect's blend, luminance, hue and saturation, the
// blend mode, smoothing), the LOG group of the "Transform" page (input
// decoding with a custom 1D curve, output encoding, the clipping colour and
// its estimate), the automatic white balance, and the hidden pages
// "Discrete Colors", "Operations" and "Basic". TMasterPage makes their
// controls and wires them to the window's handlers
// (VantorelMainFormMaster.cpp); the rules that need no widget are plain
// functions here.

#include <QObject>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Images.h"
#include "matching/PaletteLut.h"

class QWidget;
class TController;
class TGlyphSwitch;
class TGlyphScrollBarWithCaption;
class TKnob;
class TQelColorPlate;
class TQelComboBoxController;
class TQelCheckBox;
class TVantorelMainForm;
class TTessellonTable;
class T2DEnvelopeDots;

// ---- plain rules ----
// The undo caption of a change end: "Change " + caption + " to " + value
// text for a captioned slider, else "Set controller " + its number.
std::string ChangeEndCaption(TController* sender);
// The brightness knob shows only while the input LOG is "Off"; the exposure
// knob only while it is not.
constexpr bool BrightnessKnobShown(int32_t inputLog) { return inputLog == 0; }
// The colour dialog's custom colours from the "G" swatches (0x00BBGGRR), in
// order: "ColorA=RRGGBB", "ColorB=...", at most 16.
std::vector<std::string> ColorDialogCustomColors(const std::vector<uint32_t>& globalSwatches);
// The clipping colour of an image (0x00BBGGRR): the brightest 2 x 2 block of
// opaque pixels after three minimum filters, brightness weighted 29 R + 58 G + 11 B.
uint32_t EstimateLogMaximumColor(const TImage32& image);
// The patch the chart lattice's current dot stands for: row x columns + column.
int32_t CurrentChartPatch(const T2DEnvelopeDots& lattice);
// A click on the chart panel's "Neutral" label.
void ChartNeutralLabelClick(TTessellonTable& table, const T2DEnvelopeDots& lattice);

// ---- the controls ----
struct TMasterControls {
  TGlyphSwitch* MasterResetButton = nullptr;
  TGlyphSwitch* AutomaticallyMaximumGlyphSwitch = nullptr;
  TGlyphSwitch* BasicWhiteBalanceAutoGlyphSwitch = nullptr;
  // "Discrete Colors": source and target shapes by Tag 0..4, the controls a
  // right-click on a source shape shows or hides (the target shape of the
  // same Tag), and the colour picker shape of the Curves page.
  std::array<TQelColorPlate*, 5> SourceShapes{};
  std::array<TQelColorPlate*, 5> TargetShapes{};
  std::array<QWidget*, 5> PairedControls{};
  TQelColorPlate* CurvesPickerColorShape = nullptr;
  std::array<TKnob*, 15> DiscreteColorKnobs{};  // priority, variation, luminance range per colour
  TKnob* VariationLimitKnob = nullptr;
  TKnob* LuminosityKnob = nullptr;
  // "Total": each node follows its nearest colour (a command button).
  TGlyphSwitch* ModeTotalRadioButton = nullptr;
  TQelComboBoxController* SmoothingComboBox = nullptr;
  // "Operations".
  std::vector<TKnob*> OperationKnobs;
  TQelCheckBox* RotateBackCheckBox = nullptr;
  TQelComboBoxController* SrcChannelComboBox = nullptr;
  TQelComboBoxController* DestChannelComboBox = nullptr;
  TQelComboBoxController* OperationComboBox = nullptr;
  // "Basic": the second external-LUT group's switch and blend.
  TGlyphSwitch* DisplayLUTGlyphSwitch = nullptr;
  TGlyphScrollBarWithCaption* DisplayLUTScrollBarWithCaption = nullptr;
  QWidget* DiscreteColorsPage = nullptr;
  QWidget* OperationsPage = nullptr;
  QWidget* BasicPage = nullptr;
};

// What the "Discrete Colors" page's controls hold, as the palette LUT reads
// it: a pair takes part while its target shape is shown.
TPaletteLutSettings PaletteLutSettingsFrom(const TMasterControls& controls);

// Makes the grand master group in Tools, the LOG group in Transform and
// the hidden pages in Hidden (each may be null: that part is not made),
// fills in the window's control tables and wires the handlers.
class TMasterPage : public QObject {
  Q_OBJECT

public:
  TMasterPage(TVantorelMainForm& form, QWidget* tools, QWidget* transform, QWidget* hidden);
  ~TMasterPage() override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void CreateGrandMaster(QWidget* parent);
  void CreateLog(QWidget* parent);
  void CreateHiddenPages(QWidget* parent);
  void CreateDiscreteColorsPage(QWidget* parent);
  void CreateOperationsPage(QWidget* parent);
  void CreateBasicPage(QWidget* parent);
  TVantorelMainForm& FForm;
};
