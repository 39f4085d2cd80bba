#pragma once
// The editors that are no page of their own: the grand master group of the
// "Tools" page (the whole effect's blend, luminance, hue and saturation, the
// blend mode, smoothing), the LOG group of the "Transform" page (input
// decoding with a custom 1D curve, output encoding, the clipping colour and
// its estimate), the automatic white balance, and the hidden pages
// "Discrete Colors", "Operations" and "Basic". TMasterPage (the grand master
// group, which also makes the hidden pages) and TLogPanel make their
// controls and handle their own changes; what is the window's (the picker,
// the colour dialog, the hidden pages' colours) goes through
// TMasterPageHost. The rules that need no widget are plain functions here.

#include <Qt>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/pages/Page.h"
#include "base/Images.h"
#include "matching/PaletteLut.h"

class QWidget;
class TController;
class TGlyphSwitch;
class TGlyphScrollBarWithCaption;
class TKnob;
class TMasterAdjustments;
class TQelColorPlate;
class TQelComboBoxController;
class TQelCheckBox;
class TTransformPage;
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

// The window's handlers of the controls below.
class TMasterPageHost {
public:
  virtual ~TMasterPageHost() = default;
  // The common change end of the sliders and knobs: the undo step.
  virtual void GrandMasterOpacityScrollBarChangeEnd(TController* sender) = 0;
  // What the grand master's handlers change beyond the page.
  virtual void DrawSignalPath() = 0;
  virtual void InvalidateMaskStage() = 0;
  // The mask key follows the input stages again.
  virtual void UpdateMaskKey() = 0;
  virtual void SwitchExternalLutOff() = 0;
  // The LOG group: the pages show what the curves make of the picture, and
  // a loaded custom curve brings the page's tool back.
  virtual void PageControl1Change() = 0;
  virtual void SelectToolForPage() = 0;
  virtual void BasicWhiteBalanceAutoGlyphSwitchClick() = 0;
  virtual void LogMaximumColorShapeMouseDown() = 0;
  virtual void LogMaximumColorShapeMouseMove(int x, int y) = 0;
  virtual void LogMaximumColorShapeMouseUp(Qt::MouseButton button) = 0;
  // The hidden pages.
  virtual void ScaleBPlusKnobChange(TController* sender) = 0;
  virtual void ScaleBPlusKnobChangeEnd(TController* sender) = 0;
  virtual void Color1SShapeMouseDown(QWidget* sender, Qt::MouseButton button) = 0;
  virtual void Color1ShapeMouseUp(QWidget* sender, Qt::MouseButton button) = 0;
};

// The grand master group (the page's own widget, on the Tools sheet, under
// the mask's controls); it also makes the hidden pages in Hidden (null: not
// made) and fills in Controls.
class TMasterPage : public TPage {
  Q_OBJECT

public:
  TMasterPage(const TPageContext& context, TMasterPageHost& host, TMasterControls& controls, QWidget* parent,
              QWidget* hidden);
  ~TMasterPage() override;

  const TBindingTable& Bindings() const override { return Table; }
  // The page shown for a block of the free graph (null: the rows keep what
  // they hold).
  void BindUnit(TMasterAdjustments* unit);

  // ---- handlers ----
  // Any slider moved: "Master" goes on, the mix is made again.
  void GrandMasterOpacityScrollBarChange(TController* sender);
  void LutModeComboBoxChange(TController* sender);
  // With Ctrl the sliders go back to their defaults and the external LUT
  // goes off.
  void MasterGlyphSwitchClick(TController* sender);
  void MasterSmoothGlyphSwitchClick(TController* sender);
  void MasterResetButtonChange(TController* sender);

  TGlyphSwitch* MasterGlyphSwitch = nullptr;
  TGlyphScrollBarWithCaption* GrandMasterOpacityScrollBar = nullptr;
  TGlyphScrollBarWithCaption* MasterLuminanceScrollBar = nullptr;
  TGlyphScrollBarWithCaption* MasterHueScrollBar = nullptr;
  TGlyphScrollBarWithCaption* MasterSaturationScrollBar = nullptr;
  TQelComboBoxController* LutModeComboBox = nullptr;
  TQelComboBoxController* MasterColorModelComboBox = nullptr;
  TGlyphSwitch* MasterSmoothGlyphSwitch = nullptr;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void CreateGrandMaster();
  void CreateHiddenPages(QWidget* parent);
  void CreateDiscreteColorsPage(QWidget* parent);
  void CreateOperationsPage(QWidget* parent);
  void CreateBasicPage(QWidget* parent);
  void Invalidate(int32_t stage);
  void SwitchMasterOn();
  void ResetSliders();
  TMasterPageHost& Host;
  TMasterControls& Controls;
  TBindingTable Table;
};

// The LOG group (the page's own widget, in the Transform page's lower tools
// row): the decoding and encoding curves, the clipping colour with its
// estimate and, beside the temperature and tint knobs, the automatic white
// balance. Its table also holds the clipping and film curve controls of
// the Transform page's RAW row, the other input-stage selectors.
class TLogPanel : public TPage {
  Q_OBJECT

public:
  TLogPanel(const TPageContext& context, TMasterPageHost& host, TMasterControls& controls, TTransformPage& transform);
  ~TLogPanel() override;

  const TBindingTable& Bindings() const override { return Table; }

  TQelComboBoxController* InputLogComboBox = nullptr;
  TQelComboBoxController* OutputLogComboBox = nullptr;
  TQelColorPlate* LogMaximumColorShape = nullptr;

  // ---- handlers ----
  // A curve chosen: the knob that fits it shows (brightness without a
  // curve, exposure with one) and everything from the mask key is made
  // again. The last item loads a custom curve instead.
  void InputLogComboBoxChange(TController* sender);
  // The last item: a 1D LUT file becomes the custom curve; the selector
  // goes back to "Custom" whatever the dialog gave.
  void InputLogComboBoxClick(TController* sender);
  void OutputLogComboBoxChange(TController* sender);
  // The clipping colour estimated from the source picture.
  void AutomaticallyMaximumGlyphSwitchClick();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void MarkMaskStepStale();
  void LogChanged(int32_t stage, const char* caption);
  TMasterPageHost& Host;
  TTransformPage& Transform;
  TBindingTable Table;
};
