#pragma once
// The editors that are no page of their own: the grand master group of the
// "Tools" page (the whole effect's blend, luminance, hue and saturation, the
// blend mode, smoothing), the LOG group of the "Transform" page (input
// decoding with a custom 1D curve, output encoding, the clipping colour and
// its estimate), the automatic white balance, and the hidden pages
// "Discrete Colors", "Operations" and "Basic". TMasterPage (the grand master
// group, which also makes the hidden pages) and TLogPanel make their
// controls and handle their own changes; what the window does for them (the
// picker, the colour dialog's custom colours, the signal path, the mask key)
// it learns from their signals. The rules that need no widget are plain
// functions here.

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

// The grand master group (the page's own widget, on the Tools sheet, under
// the mask's controls); it also makes the hidden pages in Hidden (null: not
// made) and fills in Controls.
class TMasterPage : public TPage {
  Q_OBJECT

public:
  TMasterPage(const TPageContext& context, TMasterControls& controls, QWidget* parent, QWidget* hidden);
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
  // The sliders' change end (the grand master's and the second external
  // LUT's blend): the undo step.
  void SliderChangeEnd(TController* sender);
  // The hidden pages' knobs: the value as the hint; with Alt the colour's
  // own mask shows on the image. Their change end records the step and
  // makes the picture again.
  void ScaleBPlusKnobChange(TController* sender);
  void KnobChangeEnd(TController* sender);
  // "Discrete Colors": a press on a source shape (a right-click shows or
  // hides its pair); a release on a shape picks its colour in the dialog.
  void Color1SShapeMouseDown(QWidget* sender, Qt::MouseButton button);
  void Color1ShapeMouseUp(QWidget* sender, Qt::MouseButton button);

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
  TMasterControls& Controls;
  TBindingTable Table;

signals:
  // The signal path shows the Master switch.
  void SignalPathChanged();
  // The mask's step LUT and every stage after the input went stale.
  void MaskStageStale();
  // The mask key follows the input stages again.
  void MaskKeyStale();
  // Ctrl+click on "Master": the external LUT goes off.
  void ExternalLutOffWanted();
  // Alt on a colour knob of "Discrete Colors": that colour's mask shows.
  void PaletteColourShown(int32_t colour);
  // The colour dialog is about to open: its custom colours are set.
  void ColorDialogOpening();
};

// The LOG group (the page's own widget, in the Transform page's lower tools
// row): the decoding and encoding curves, the clipping colour with its
// estimate and, beside the temperature and tint knobs, the automatic white
// balance. Its table also holds the clipping and film curve controls of
// the Transform page's RAW row, the other input-stage selectors.
class TLogPanel : public TPage {
  Q_OBJECT

public:
  TLogPanel(const TPageContext& context, TMasterControls& controls, TTransformPage& transform);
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
  // The clipping colour's plate: a press makes the picture again, a move
  // reads its colour in the picker, a release picks it in the dialog.
  void LogMaximumColorShapeMouseDown();
  void LogMaximumColorShapeMouseMove(int x, int y);
  void LogMaximumColorShapeMouseUp(Qt::MouseButton button);
  // The automatic white balance: the average midtone colour of the source
  // through the input stage.
  void BasicWhiteBalanceAutoGlyphSwitchClick();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void LogChanged(int32_t stage, const char* caption);
  TTransformPage& Transform;
  TBindingTable Table;

signals:
  void SignalPathChanged();
  void MaskStageStale();
  void MaskKeyStale();
  // A curve changed: the pages show what the curves make of the picture.
  void PagesStale();
  // A custom curve was loaded: the page's tool comes back.
  void CustomCurveLoaded();
  // The white balance's colour (0xAARRGGBB) to pick.
  void WhiteBalancePicked(uint32_t color);
  // The plate's colour (0xAARRGGBB) under the mouse at X, Y, for the picker.
  void ColorSourceHovered(uint32_t color, int x, int y);
  void ColorDialogOpening();
};
