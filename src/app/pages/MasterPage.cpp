/*
 * Builds the grand master strip, the log curve row and the hidden colour, operations and LUT
 * pages, and turns their edits into LUT recalculation. Each of the two page classes fills a table
 * that ties a control to a preset field and a stage. A typical handler marks stages or LUTs stale
 * while the calculator is paused, lets the pause end, asks the document for a new image and
 * records an undo step. Raising the document's UpdateLockCount lets several controls change
 * without a redraw and undo step for each. Whatever concerns other pages leaves as a signal.
 */
#include "app/document/Texts.h"
#include "app/pages/MasterPage.h"

#include <QBoxLayout>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <cstdio>

#include "app/document/ProgramFlags.h"
#include "app/document/VantorelDocument.h"
#include "app/pages/EditorPageSupport.h"
#include "app/pages/EditorPattern.h"
#include "app/pages/OnImageTools.h"
#include "app/pages/TransformPage.h"
#include "base/ImagesColorRoutines.h"
#include "base/ImagesGeometry.h"
#include "colour/LogGamma.h"
#include "lut/Lib3DLUT.h"
#include "controls/GlyphScrollBarWithCaption.h"
#include "controls/GlyphSwitch.h"
#include "controls/ImageStatistics.h"
#include "controls/Knob.h"
#include "controls/QelColorPlate.h"
#include "controls/QelComboBox.h"
#include "controls/QelFileDialogs.h"
#include "matching/ChartOverlay.h"
#include "matching/ChartTable.h"
#include "pipeline/Envelope2DDots.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_Clipping.h"
#include "pipeline/units/LUTProcessing_FilmCurve.h"
#include "pipeline/units/LUTProcessing_LogDecoder.h"
#include "pipeline/units/LUTProcessing_LogEncoder.h"
#include "pipeline/units/LUTProcessing_Master.h"
#include "platform/PlatformKeys.h"

// ---------------------------------------------------------------- plain rules

std::string ChangeEndCaption(TController* sender) {
  // Only a captioned slider can name itself and its value in the undo text. Any other controller
  // is named by its number, and a null sender gives number 0.
  if (auto* slider = dynamic_cast<TGlyphScrollBarWithCaption*>(sender))
    return Tr("Change ") + Tr(slider->Caption()) + Tr(" to ") + slider->ValueText(slider->Value());
  return Tr("Set controller ") + std::to_string(sender ? sender->GetControllerNumber() : 0);
}

// Writes one "name=value" entry per swatch, at most 16, so the names run from ColorA to ColorP. A
// first swatch of 0x000000FF becomes "ColorA=0000FF". An empty list gives an empty result.
std::vector<std::string> ColorDialogCustomColors(const std::vector<uint32_t>& globalSwatches) {
  std::vector<std::string> out;
  for (size_t i = 0; i < globalSwatches.size() && i < 16; ++i) {
    const uint32_t c = globalSwatches[i];
    // Six digits and the terminator need seven bytes; the 24-bit mask below keeps the text from
    // growing past that.
    char hex[8];
    // The dialog's custom colours are read as 0xBBGGRR, as the swatches keep them.
    std::snprintf(hex, sizeof hex, "%06X", static_cast<unsigned>(c & 0xFFFFFFu));
    out.push_back(std::string("Color") + static_cast<char>('A' + i) + "=" + hex);
  }
  return out;
}

// Estimates the colour at which the picture clips. A missing or empty image gives white, the same
// colour the plate starts with.
uint32_t EstimateLogMaximumColor(const TImage32& image) {
  if (!image.Data || image.Width <= 0 || image.Height <= 0) return 0xFFFFFF;
  // FilterMin changes the image it is given, so the passes run on a private copy and the caller's
  // pixels stay as they were. The copy has to be disposed before returning.
  TImage32 work{};
  TImage32::Alloc(work, image.Width, image.Height);
  TImage32::Copy(work, image);
  // Three minimum passes: a lone hot pixel or a thin highlight is not the
  // sensor's clipping level.
  for (int k = 0; k < 3; ++k) FilterMin(work);
  uint32_t darkest = 0, brightest = 0;
  // One call fills both results, but only the second is used. The mask on return drops the top
  // byte, leaving a plain 24-bit colour.
  CalcAverageColor(work, darkest, brightest, true);
  TImage32::Dispose(work);
  return brightest & 0xFFFFFFu;
}

// The patches are numbered row by row: with 10 columns, row 2 and column 3 give patch 23. Both
// counts start at zero.
int32_t CurrentChartPatch(const T2DEnvelopeDots& lattice) { return lattice.EditRow * lattice.Cols + lattice.EditCol; }

void ChartNeutralLabelClick(TTessellonTable& table, const T2DEnvelopeDots& lattice) {
  TogglePatchNeutral(table, lattice, CurrentChartPatch(lattice));
}

// ---------------------------------------------------------------- the controls

namespace {

// Creates a control, names it for both the program's own lookup and Qt's, and places it. The Qt
// parent owns the result, so nobody here deletes the returned pointer.
template <class T>
T* Make(QWidget* parent, const char* name, int x, int y, int w, int h) {
  auto* c = new T(parent);
  c->SetName(name);
  c->setObjectName(name);
  c->setGeometry(x, y, w, h);
  return c;
}

// All the sliders made here share the range -200 to 200 and rest at 100. For the master sliders
// the tag is the stage that their change handler reads back through TagOf.
TGlyphScrollBarWithCaption* MakeSlider(QWidget* parent, const char* name, const char* caption, const char* hint,
                                       int y, int32_t tag) {
  auto* s = Make<TGlyphScrollBarWithCaption>(parent, name, 4, y, 260, 20);
  s->SetMin(-200);
  s->SetMax(200);
  s->SetDefaultValue(100);
  s->SetValueSilent(100);
  s->SetCaption(caption);
  s->Tag = tag;
  s->setToolTip(QString::fromStdString(Tr(hint)));
  return s;
}

// The entries travel as one string with semicolons between them, so an entry's place in that
// string is the position that the handlers compare and the preset rows work with.
TQelComboBoxController* MakeSelector(QWidget* parent, const char* name, const std::string& items, const char* hint,
                                     int x, int y) {
  auto* c = Make<TQelComboBoxController>(parent, name, x, y, 160, 20);
  c->SetCaption(items);
  c->SetSelectorPosition(0);
  c->setToolTip(QString::fromStdString(Tr(hint)));
  return c;
}

TGlyphSwitch* MakeSwitch(QWidget* parent, const char* name, const char* caption, const char* hint, int x, int y) {
  auto* s = Make<TGlyphSwitch>(parent, name, x, y, 60, 20);
  s->SetKind(skTumbler);
  s->SetCaption(caption);
  // A null hint means no tooltip at all, as for the Reset button; Tr is not called on it.
  if (hint) s->setToolTip(QString::fromStdString(Tr(hint)));
  return s;
}

// The last stage: the master mixes the finished LUT with the dry one.
constexpr int32_t MasterStage = 6;

}  // namespace

// Takes a snapshot of the palette controls as plain settings. Controls that were not created are
// skipped, so those settings keep the defaults of the struct, and the function works before the
// hidden pages exist.
TPaletteLutSettings PaletteLutSettingsFrom(const TMasterControls& m) {
  TPaletteLutSettings s;
  for (size_t i = 0; i < s.Colours.size(); ++i) {
    TPaletteLutColour& c = s.Colours[i];
    if (m.SourceShapes[i]) c.Source = m.SourceShapes[i]->GetColor();
    if (m.TargetShapes[i]) {
      c.Target = m.TargetShapes[i]->GetColor();
      // The page itself is hidden: what counts is the shape's own switch.
      c.Visible = !m.TargetShapes[i]->isHidden();
    }
    // The knobs lie in one flat array, three to a pair: pair 2 uses entries 6, 7 and 8 for
    // priority, variation and luminance range. A missing knob counts as 0 rather than keeping the
    // struct's default.
    const auto value = [&](size_t k) {
      const TKnob* knob = m.DiscreteColorKnobs[i * 3 + k];
      return knob ? double(knob->Value()) : 0.0;
    };
    c.Priority = value(0);
    c.Variation = value(1);
    c.LumRange = value(2);
  }
  if (m.VariationLimitKnob) s.VariationLimit = m.VariationLimitKnob->Value();
  if (m.LuminosityKnob) s.Luminosity = m.LuminosityKnob->Value();
  if (m.ModeTotalRadioButton) s.Total = m.ModeTotalRadioButton->State();
  if (m.SmoothingComboBox) s.SmoothItem = m.SmoothingComboBox->SelectorPosition();
  return s;
}

TMasterPage::TMasterPage(const TPageContext& context, TMasterControls& controls, QWidget* parent, QWidget* hidden)
    : TPage(context, parent), Controls(controls) {
  setObjectName("GrandMasterPanel");
  // This has to run before the table is filled, because the rows copy the control pointers that it
  // sets.
  CreateGrandMaster();
  // Without a hidden parent those pages are not built, and their pointers in Controls are left as
  // they were.
  if (hidden) CreateHiddenPages(hidden);
  using M = TMasterAdjustments;
  // The member pointer serves as a template argument of UnitParameter, so it must be a
  // compile-time constant.
  constexpr auto Master = &TVantorelPreset::Master;
  // The switch and the smoothing reach the effect chain through their own
  // parameters; the rest remix the finished LUT.
  Table = {
      {MasterGlyphSwitch, "MasterSwitch", StageNone, &UnitParameter<Master, &M::MasterSwitch>, 47},
      {LutModeComboBox, "BlendingMode", MasterStage, &UnitParameter<Master, &M::BlendingMode>, 316},
      {MasterColorModelComboBox, "MixModel", MasterStage, &UnitParameter<Master, &M::MixModel>, 320},
      {GrandMasterOpacityScrollBar, "Blend", MasterStage, &UnitParameter<Master, &M::Blend>, 46},
      {MasterLuminanceScrollBar, "Luminance", MasterStage, &UnitParameter<Master, &M::Luminance>, 49},
      {MasterHueScrollBar, "Hue", MasterStage, &UnitParameter<Master, &M::Hue>, 50},
      {MasterSaturationScrollBar, "Saturation", MasterStage, &UnitParameter<Master, &M::Saturation>, 51},
      {MasterSmoothGlyphSwitch, "Smooth", StageNone, &UnitParameter<Master, &M::Smooth>, 324},
  };
}

TMasterPage::~TMasterPage() = default;

void TMasterPage::BindUnit(TMasterAdjustments* unit) { BindTableToUnit(Table, Context.Doc.Preset.get(), unit); }

void TMasterPage::CreateGrandMaster() {
  // Under the mask's own controls (the window's LayOutPages keeps it there).
  setGeometry(0, 344, 560, 116);
  auto* master = MakeSwitch(this, "MasterGlyphSwitch", "Master",
                            "Master section controls the total effect of resulting LUT", 4, 2);
  MasterGlyphSwitch = master;
  auto* blend =
      MakeSlider(this, "GrandMasterOpacityScrollBar", "Blend", "Set the master opacity of the LUT", 26, MasterStage);
  auto* lum =
      MakeSlider(this, "MasterLuminanceScrollBar", "Luminance", "Set the luminance effect of the LUT", 48, MasterStage);
  auto* hue = MakeSlider(this, "MasterHueScrollBar", "Hue", "Set the hue effect of the LUT", 70, MasterStage);
  auto* sat = MakeSlider(this, "MasterSaturationScrollBar", "Saturation", "Set the saturation effect of the LUT", 92,
                         MasterStage);
  GrandMasterOpacityScrollBar = blend;
  MasterLuminanceScrollBar = lum;
  MasterHueScrollBar = hue;
  MasterSaturationScrollBar = sat;
  auto* mode = MakeSelector(this, "LutModeComboBox",
                            "Normal;Lighten;Darken;Less Sat;More Sat;Multiply;Screen;Overlay;Soft Light;Linear "
                            "Light;LL Difference",
                            "Blend mode of processed image and original image", 280, 26);
  auto* model = MakeSelector(this, "MasterColorModelComboBox", "LAB;SXY;HSP;YUV",
                             "The color model used to adjust the Hue / Luminance / Saturation effects", 280, 48);
  // Carrying the stage in the tag lets one handler serve both selectors.
  mode->Tag = model->Tag = MasterStage;
  LutModeComboBox = mode;
  MasterColorModelComboBox = model;
  auto* smooth = MakeSwitch(this, "MasterSmoothGlyphSwitch", "Smooth", "Smooth resulting LUT", 280, 70);
  MasterSmoothGlyphSwitch = smooth;
  auto* reset = MakeSwitch(this, "MasterResetButton", "Reset", nullptr, 280, 92);
  // The button is kept in the shared Controls rather than in a member of this page, so holders of
  // that struct can reach it too.
  Controls.MasterResetButton = reset;

  // The handlers are attached only after every control has its start value, so building the strip
  // cannot set off redraws or undo steps.
  for (TGlyphScrollBarWithCaption* s : {blend, lum, hue, sat}) {
    s->OnChange = [this](TController* sender) { GrandMasterOpacityScrollBarChange(sender); };
    s->OnChangeEnd = [this](TController* sender) { SliderChangeEnd(sender); };
  }
  for (TQelComboBoxController* s : {mode, model})
    s->OnChange = [this](TController* sender) { LutModeComboBoxChange(sender); };
  // The click handler does the redraw and the undo step, while the change handler merely announces
  // that the signal path is different.
  master->OnClick = [this](TController* sender) { MasterGlyphSwitchClick(sender); };
  master->OnChange = [this](TController*) { emit SignalPathChanged(); };
  smooth->OnClick = [this](TController* sender) { MasterSmoothGlyphSwitchClick(sender); };
  reset->OnChange = [this](TController* sender) { MasterResetButtonChange(sender); };
}

// ---- the grand master's handlers ----

namespace {

// A null sender, or one that is not a control widget, yields 0 instead of failing.
int32_t TagOf(TController* sender) {
  const auto* w = dynamic_cast<TControlWidget*>(sender);
  return w ? w->Tag : 0;
}

// Does nothing when there is no calculator. The pause object lasts to the end of the function, so
// the flag is cleared while the calculator is held.
void MarkMaskStepStale(TVantorelDocument& doc) {
  if (!doc.PresetCalculator) return;
  const TVantorelDocument::TCalculatorPause pause = doc.PauseCalculator();
  doc.PresetCalculator->MaskStepLut.Computed = 0;
}

// A plate takes the colour the user picks in the dialog (a result of -1 is
// taken as 0); the mask and every stage go stale. False when the user
// cancels. The dialog belongs to the window the plate is on.
bool RecolourPlate(TVantorelDocument& doc, TQelColorPlate& plate) {
  // The variable goes in as the plate's present colour, so the dialog can start from it, and comes
  // back as the user's choice.
  uint32_t color = plate.GetColor();
  if (!RunColorDialog(plate.window(), color)) return false;
  plate.SetColor(color == 0xFFFFFFFFu ? 0 : color);
  // This call begins and ends a pause of its own, so the pause below starts after it and is not
  // nested inside it.
  MarkMaskStepStale(doc);
  const TVantorelDocument::TCalculatorPause pause = doc.PauseCalculator();
  // No redraw is requested here, because the pause still holds until the function returns. Both
  // callers ask for the new image afterwards.
  doc.InvalidateLutStages(StageMaskKey);
  return true;
}

}  // namespace

// The pause ends when this returns, so a handler can call UpdateImage straight after it with the
// calculator released.
void TMasterPage::Invalidate(int32_t stage) {
  const TVantorelDocument::TCalculatorPause pause = Context.Doc.PauseCalculator();
  Context.Doc.InvalidateLutStages(stage);
}

// Editing a master slider, the mode or the smoothing while Master is off would otherwise show no
// effect, so their handlers turn it on through here.
void TMasterPage::SwitchMasterOn() { MasterGlyphSwitch->SetControllerValue(1); }

// Both callers raise UpdateLockCount first, so that any change handler set off by a reset stops
// before it turns Master on or asks for a redraw.
void TMasterPage::ResetSliders() {
  for (TGlyphScrollBarWithCaption* s :
       {GrandMasterOpacityScrollBar, MasterLuminanceScrollBar, MasterHueScrollBar, MasterSaturationScrollBar})
    s->ResetToDefault();
}

void TMasterPage::GrandMasterOpacityScrollBarChange(TController* sender) {
  // This comes before the lock check on purpose of order: a slider moved under the lock still
  // marks its stage stale, and whoever holds the lock asks for the one redraw later. The undo step
  // is left to SliderChangeEnd, so a drag need not record one for each value.
  Invalidate(TagOf(sender));
  if (Context.Doc.UpdateLockCount > 0) return;
  SwitchMasterOn();
  Context.Doc.UpdateImage(true, false);
}

void TMasterPage::LutModeComboBoxChange(TController* sender) {
  // Unlike the sliders, a selector changed under the lock does not even mark its stage. Code that
  // holds the lock must see to the invalidation itself, as the reset does with its mask signals.
  if (Context.Doc.UpdateLockCount > 0) return;
  Invalidate(TagOf(sender));
  SwitchMasterOn();
  Context.Doc.UpdateImage(true, false);
  Context.Doc.AddUndoStep(Tr("Switch Grand Master mode"), false);
}

void TMasterPage::MasterGlyphSwitchClick(TController*) {
  TVantorelDocument& doc = Context.Doc;
  // Holding Ctrl while clicking also returns the four sliders to their defaults and asks for the
  // external LUT to be turned off. The blend mode, colour model and smoothing are not touched.
  if (KeyStateDown(VK_CONTROL)) {
    // The resets must not switch "Master" back on through their changes.
    ++doc.UpdateLockCount;
    ResetSliders();
    emit ExternalLutOffWanted();
    --doc.UpdateLockCount;
    // The mask key stage is marked once the lock is released, since the resets may have changed
    // more than the final mix. The shared steps below then redraw once for everything.
    Invalidate(StageMaskKey);
  }
  emit SignalPathChanged();
  Context.Doc.AddUndoStep(Tr("Switch Master"), false);
  doc.UpdateImage(true, false);
}

// No stage is marked, in keeping with this switch's StageNone row in the table; turning Master on
// and asking for a new image is all it needs.
void TMasterPage::MasterSmoothGlyphSwitchClick(TController*) {
  SwitchMasterOn();
  Context.Doc.UpdateImage(true, false);
  Context.Doc.AddUndoStep(Tr("Switch Master Smoothing"), false);
}

void TMasterPage::MasterResetButtonChange(TController*) {
  TVantorelDocument& doc = Context.Doc;
  // Under the lock the four sliders and the mode change without a redraw each, and without turning
  // Master on. The single redraw follows after the lock is lowered again.
  ++doc.UpdateLockCount;
  ResetSliders();
  LutModeComboBox->SetControllerValue(0);
  --doc.UpdateLockCount;
  emit MaskKeyStale();
  emit MaskStageStale();
  doc.UpdateImage(true, false);
  // Recorded last: the mask stage's invalidation turns the Mask switch on,
  // and the step holds the document as the window shows it.
  Context.Doc.AddUndoStep(Tr("Reset Master adjustments"), false);
}

void TMasterPage::SliderChangeEnd(TController* sender) { Context.Doc.AddUndoStep(ChangeEndCaption(sender), false); }

// ---- the hidden pages' handlers ----

void TMasterPage::ScaleBPlusKnobChange(TController* sender) {
  auto* knob = dynamic_cast<TKnob*>(sender);
  if (!knob) return;
  // The tooltip shows the live value while the knob turns. The image is not redrawn here; that
  // waits for KnobChangeEnd.
  knob->SetHintText(std::to_string(knob->Value()));
  // With Alt held, the knob asks for its palette colour to be shown. For the knobs of the five
  // pairs, the tag is the pair's index, 0 to 4.
  if (KeyStateDown(VK_MENU)) emit PaletteColourShown(knob->Tag);
}

// Also serves the check box and selectors of the operations page, whose every change counts as
// finished. As they are not sliders, their undo text names the controller number.
void TMasterPage::KnobChangeEnd(TController* sender) {
  Context.Doc.AddUndoStep(ChangeEndCaption(sender), false);
  Context.Doc.UpdateImage(true, false);
}

void TMasterPage::Color1ShapeMouseUp(QWidget* sender, Qt::MouseButton button) {
  // The right button belongs to the press handler, which shows or hides the pair's target, so its
  // release must not open the dialog.
  if (button == Qt::RightButton) return;
  auto* plate = dynamic_cast<TQelColorPlate*>(sender);
  if (!plate) return;
  // Sent before the dialog opens, so listeners hear of it even if the user then cancels.
  emit ColorDialogOpening();
  if (!RecolourPlate(Context.Doc, *plate)) return;
  Context.Doc.UpdateImage(true, false);
}

void TMasterPage::Color1SShapeMouseDown(QWidget* sender, Qt::MouseButton button) {
  auto* plate = dynamic_cast<TControlWidget*>(sender);
  // The tag is used as an index into PairedControls, so it is checked against the five pairs
  // first. A right-click on the source plate with tag 2 toggles Color3Shape, the third target.
  if (button == Qt::RightButton && plate && plate->Tag >= 0 && plate->Tag < 5)
    if (QWidget* paired = Controls.PairedControls[static_cast<size_t>(plate->Tag)])
      paired->setVisible(!paired->isVisible());
  // Runs for either button, whether or not a target was toggled.
  MarkMaskStepStale(Context.Doc);
  Context.Doc.UpdateImage(true, false);
}

TLogPanel::TLogPanel(const TPageContext& context, TMasterControls& m, TTransformPage& transform)
    : TPage(context, &transform), Transform(transform) {
  setObjectName("LogPanel");
  // The loading entry must stay last: the change and click handlers recognise it only by its
  // position, ItemsCount() - 1.
  auto* input = MakeSelector(this, "InputLogComboBox", LogCurveNamesList(true) + ";" + Tr("Load Custom 1DLUT..."),
                             "Log decoding curve for decoding logarithmic video or raw", 0, 0);
  auto* output = MakeSelector(this, "OutputLogComboBox", LogCurveNamesList(false),
                              "Log encoding curve for encoding logarithmic video or raw", 0, 0);

  InputLogComboBox = input;
  OutputLogComboBox = output;
  auto* plate = Make<TQelColorPlate>(this, "LogMaximumColorShape", 0, 0, 24, 20);
  plate->setToolTip(QString::fromStdString(Tr("Maximum value of the image where sensor clipping occured")));
  plate->SetColor(0xFFFFFF);
  // A rim, so that a white plate stands out from the white it may show.
  plate->SetBevel(1);
  // The plate's mouse events are handled in eventFilter below, which covers the press, move and
  // release.
  plate->installEventFilter(this);
  LogMaximumColorShape = plate;
  m.AutomaticallyMaximumGlyphSwitch = MakeSwitch(this, "AutomaticallyMaximumGlyphSwitch", "A",
                                                 "Automatically find maximum value for current image", 0, 0);
  m.BasicWhiteBalanceAutoGlyphSwitch =
      MakeSwitch(this, "BasicWhiteBalanceAutoGlyphSwitch", "A",
                 "Automatically calculate average Temparature and Tint compensation", 0, 0);
  // One row: the two curves, the clipping colour and its estimate.
  auto* row = new QHBoxLayout(this);
  // The controls were made at position 0, 0 because this layout places them; the white balance
  // switch goes to the Transform page instead.
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  row->addWidget(editorpage::WithCaption(editorpage::Sized(input, 130, 20), Tr("LOG in"), 44));
  row->addWidget(editorpage::WithCaption(editorpage::Sized(output, 130, 20), Tr("LOG out"), 50));
  row->addWidget(editorpage::Sized(plate, 24, 20));
  row->addWidget(editorpage::Sized(m.AutomaticallyMaximumGlyphSwitch, 24, 20));
  row->addStretch(1);
  setFixedHeight(20);
  // The white balance "A" sits with the temperature and tint knobs.
  transform.AddWhiteBalanceButton(m.BasicWhiteBalanceAutoGlyphSwitch);
  transform.AddLowerToolsRow(this);
  // The input selector needs both handlers: the change handler ignores the loading entry, and the
  // click handler acts on nothing else.
  input->OnChange = [this](TController* sender) { InputLogComboBoxChange(sender); };
  input->OnClick = [this](TController* sender) { InputLogComboBoxClick(sender); };
  output->OnChange = [this](TController* sender) { OutputLogComboBoxChange(sender); };
  m.AutomaticallyMaximumGlyphSwitch->OnClick = [this](TController*) { AutomaticallyMaximumGlyphSwitchClick(); };
  m.BasicWhiteBalanceAutoGlyphSwitch->OnClick = [this](TController*) { BasicWhiteBalanceAutoGlyphSwitchClick(); };
  constexpr auto Decoder = &TVantorelPreset::LogDecoder;
  constexpr auto Clipping = &TVantorelPreset::Clipping;
  // Several rows point at controls owned by the Transform page, so that page must have created
  // them before this panel is constructed.
  Table = {
      {InputLogComboBox, "InputLog", StageMaskKey, &UnitParameter<Decoder, &TLogDecoderAdjustments::InputLog>, 25},
      {LogMaximumColorShape, "MaxColor", StageMaskKey, &UnitParameter<Decoder, &TLogDecoderAdjustments::MaxColor>, 352},
      {transform.LogRecoveryGlyphScrollBar, "HighlightRecovery", TTransformPage::RawToolsStage,
       &UnitParameter<Clipping, &TClippingAdjustments::HighlightRecovery>, 368},
      {transform.ColorRecoveryGlyphScrollBar, "ColorRecovery", TTransformPage::RawToolsStage,
       &UnitParameter<Clipping, &TClippingAdjustments::ColorRecovery>, 372},
      {OutputLogComboBox, "OutputLog", StageMaskKey,
       &UnitParameter<&TVantorelPreset::LogEncoder, &TLogEncoderAdjustments::OutputLog>, 348},
      {transform.FilmCurveComboBoxController, "FilmCurve", TTransformPage::RawToolsStage,
       &UnitParameter<&TVantorelPreset::FilmCurve, &TFilmCurveAdjustments::FilmCurve>, 105},
  };
  // The curve handlers take their stage from TagOf(sender), and no tag was set above, so this has
  // to follow the filling of the table.
  ShowStagesInTags(Table);
  // The recovery sliders sit on the Transform page; their edits go to the
  // document with their rows' stage.
  for (TGlyphScrollBarWithCaption* b : {transform.LogRecoveryGlyphScrollBar, transform.ColorRecoveryGlyphScrollBar})
    if (const TBinding* row = RowOf(Table, b)) b->OnChange = [this, row = *row](TController*) { RowEdited(row); };
}

TLogPanel::~TLogPanel() = default;

// What either curve's change leaves to do once the mask key is made again.
void TLogPanel::LogChanged(int32_t stage, const char* caption) {
  TVantorelDocument& doc = Context.Doc;
  {
    // The inner block ends the pause before UpdateImage is called.
    const TVantorelDocument::TCalculatorPause pause = doc.PauseCalculator();
    doc.InvalidateLutStages(stage);
  }
  doc.UpdateImage(true, false);
  // A change made under the lock gets its stage marked and the image requested, but causes no undo
  // step and no signals to the other pages.
  if (doc.UpdateLockCount != 0) return;
  emit PagesStale();
  Context.Doc.AddUndoStep(Tr(caption), false);
  emit SignalPathChanged();
}

void TLogPanel::InputLogComboBoxChange(TController* sender) {
  const int32_t item = InputLogComboBox->SelectorPosition();
  // The last entry is a command, not a curve. InputLogComboBoxClick deals with it, so nothing may
  // go stale here.
  if (item == InputLogComboBox->ItemsCount() - 1) return;
  MarkMaskStepStale(Context.Doc);
  // Exactly one of the two knobs is shown, depending on the curve. This comes before the AppReady
  // test so that the right knob is already showing when the program finishes starting.
  Transform.TransformBrightnessKnob->setVisible(BrightnessKnobShown(item));
  Transform.TransformExposureKnob->setVisible(!BrightnessKnobShown(item));
  // During start-up the change stops here: the document is not marked as changed, and no redraw or
  // undo step follows.
  if (!AppReady) return;
  TVantorelDocument& doc = Context.Doc;
  if (doc.DistributionCalculator) doc.DistributionCalculator->InvalidateAll();
  doc.DocumentUnchanged = false;
  emit MaskKeyStale();
  // The lock covers only this signal, so that controls changed in response do not redraw or record
  // steps of their own. It must be lowered before LogChanged, which records its step only when the
  // count is 0.
  ++doc.UpdateLockCount;
  emit MaskStageStale();
  --doc.UpdateLockCount;
  LogChanged(TagOf(sender), "Switch Log decoding");
}

void TLogPanel::InputLogComboBoxClick(TController*) {
  TQelComboBoxController* selector = InputLogComboBox;
  if (selector->SelectorPosition() != selector->ItemsCount() - 1) return;
  const std::string file = NewOpenFileDialog(this, "CUBE 1D LUT (*.cube)|*.cube|*.*|*.*", "");
  TVantorelPreset* preset = Context.Doc.Preset.get();
  // An empty name means there is no file to load. The preset and its decoder are also checked,
  // since either may be absent.
  if (!file.empty() && preset && preset->LogDecoder) {
    bool loaded = false;
    {
      // The curve is replaced while the calculator is held, so a calculation cannot read it half
      // loaded. The signal goes out after the pause has ended, and only if loading succeeded.
      const TVantorelDocument::TCalculatorPause pause = Context.Doc.PauseCalculator();
      loaded = preset->LogDecoder->CustomCurve.LoadFromCUBE(file, true);
    }
    if (loaded) emit CustomCurveLoaded();
  }
  // The loading entry never stays selected, whether the file loaded, failed or was not chosen.
  // With 12 entries the command is at 11 and the selector moves to 10.
  selector->SetSelectorPosition(selector->ItemsCount() - 2);
}

void TLogPanel::OutputLogComboBoxChange(TController* sender) {
  MarkMaskStepStale(Context.Doc);
  if (!AppReady) return;
  TVantorelDocument& doc = Context.Doc;
  if (doc.DistributionCalculator) doc.DistributionCalculator->InvalidateAll();
  doc.DocumentUnchanged = false;
  emit MaskKeyStale();
  if (doc.PresetCalculator) {
    const TVantorelDocument::TCalculatorPause pause = doc.PauseCalculator();
    // The encoding change clears this LUT as well as the mask step, which the decoding change does
    // not do directly.
    doc.PresetCalculator->MaskWorkLut.Computed = 0;
  }
  LogChanged(TagOf(sender), "Switch Log encoding");
}

void TLogPanel::AutomaticallyMaximumGlyphSwitchClick() {
  TVantorelDocument& doc = Context.Doc;
  TImage32 image{};
  // Without a source image the plate keeps its colour, and no undo step is recorded.
  if (!doc.SourceImage8(image)) return;
  const uint32_t color = EstimateLogMaximumColor(image);
  // The image filled by SourceImage8 is this function's to free, which can be done as soon as the
  // colour is known.
  TImage32::Dispose(image);
  LogMaximumColorShape->SetColor(color);
  {
    const TVantorelDocument::TCalculatorPause pause = doc.PauseCalculator();
    doc.InvalidateLutStages(StageMaskKey);
  }
  doc.UpdateImage(true, false);
  Context.Doc.AddUndoStep(Tr("Calculate maximum RAW brightness point"), false);
}

void TLogPanel::LogMaximumColorShapeMouseDown() {
  // The press acts before the release opens the colour dialog, so this redraw is requested even if
  // the dialog is then cancelled.
  emit MaskStageStale();
  Context.Doc.UpdateImage(true, false);
}

void TLogPanel::LogMaximumColorShapeMouseMove(int x, int y) {
  // The plate keeps red in the low byte, while the listeners get it in the third byte with full
  // alpha: 0x0000FF becomes 0xFFFF0000.
  const uint32_t color = 0xFF000000u | SwapRedBlue(LogMaximumColorShape->GetColor());
  // Set before the signal, so that the slots it runs already see the picker in source mode.
  Context.Tools.PickerIsTarget = false;
  emit ColorSourceHovered(color, x, y);
}

void TLogPanel::LogMaximumColorShapeMouseUp(Qt::MouseButton button) {
  if (button == Qt::RightButton) return;
  emit ColorDialogOpening();
  if (!RecolourPlate(Context.Doc, *LogMaximumColorShape)) return;
  Context.Doc.AddUndoStep(Tr("Set LOG clipping color"), false);
  Context.Doc.UpdateImage(true, false);
}

void TLogPanel::BasicWhiteBalanceAutoGlyphSwitchClick() {
  TVantorelDocument& doc = Context.Doc;
  TImage32 image{};
  if (!doc.SourceImage8(image)) return;
  if (doc.PresetCalculator) {
    // The pause holds the calculator while its first step LUT is read.
    const TVantorelDocument::TCalculatorPause pause = doc.PauseCalculator();
    const T3DLut& input = doc.PresetCalculator->StepLuts[0];
    // The image is converted in place, but only if that LUT is computed and has its planes.
    // Otherwise the average is taken from the source image as it is.
    if (input.Computed && input.HasPlanes()) input.ProcessImage(image, image, false);
  }
  const int32_t inputLog = InputLogComboBox->SelectorPosition();
  // The first entry of the input list uses 128; every other entry uses 192.
  const uint32_t c = AverageMidtoneColor(image, inputLog == 0 ? 128 : 192);
  TImage32::Dispose(image);
  // The average gets the same swap and full alpha as the hovered colour, so 0x0080FF is sent as
  // 0xFFFF8000.
  emit WhiteBalancePicked(0xFF000000u | SwapRedBlue(c));
}

bool TLogPanel::eventFilter(QObject* watched, QEvent* event) {
  // Returning false lets an event go on to its widget. The handled mouse events return true, which
  // keeps them from the plate's own code.
  if (watched != LogMaximumColorShape) return false;
  auto* mouse = dynamic_cast<QMouseEvent*>(event);
  if (!mouse) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      LogMaximumColorShapeMouseDown();
      return true;
    case QEvent::MouseMove:
      LogMaximumColorShapeMouseMove(mouse->position().toPoint().x(), mouse->position().toPoint().y());
      return true;
    case QEvent::MouseButtonRelease:
      LogMaximumColorShapeMouseUp(mouse->button());
      return true;
    default:
      return false;
  }
}

void TMasterPage::CreateHiddenPages(QWidget* parent) {
  CreateDiscreteColorsPage(parent);
  CreateOperationsPage(parent);
  CreateBasicPage(parent);
}

// "Discrete Colors".
void TMasterPage::CreateDiscreteColorsPage(QWidget* parent) {
  TMasterControls& m = Controls;
  auto* discrete = new QWidget(parent);
  discrete->setObjectName("TabSheet1");
  m.DiscreteColorsPage = discrete;
  static const char* knobKinds[3] = {"PriorityKnob", "VariationKnob", "LumRangeKnob"};
  for (int i = 0; i < 5; ++i) {
    const std::string n = std::to_string(i + 1);
    auto* src = Make<TQelColorPlate>(discrete, ("Color" + n + "SShape").c_str(), 4, 4 + 30 * i, 24, 24);
    auto* dst = Make<TQelColorPlate>(discrete, ("Color" + n + "Shape").c_str(), 32, 4 + 30 * i, 24, 24);
    // Both plates of a pair carry its index, which the press handler uses to find the target.
    src->Tag = dst->Tag = i;
    src->installEventFilter(this);
    dst->installEventFilter(this);
    m.SourceShapes[static_cast<size_t>(i)] = src;
    m.TargetShapes[static_cast<size_t>(i)] = dst;
    // A right-click on a source shape shows or hides the target of its pair;
    // a pair takes part only while its target shows, none at first.
    m.PairedControls[static_cast<size_t>(i)] = dst;
    // This sets the hidden flag that PaletteLutSettingsFrom reads, so each pair starts switched
    // off.
    dst->setVisible(false);
    for (int k = 0; k < 3; ++k) {
      auto* knob = Make<TKnob>(discrete, ("Color" + n + knobKinds[k]).c_str(), 64 + 40 * k, 4 + 30 * i, 28, 28);
      knob->Tag = i;
      // Priority and variation run from -100 to 100, while the luminance range, the third knob,
      // cannot go below 0.
      knob->SetMin(k == 2 ? 0 : -100);
      knob->SetMax(100);
      knob->OnChange = [this](TController* s) { ScaleBPlusKnobChange(s); };
      knob->OnChangeEnd = [this](TController* s) { KnobChangeEnd(s); };
      // The same layout as PaletteLutSettingsFrom reads: the third knob of the second pair, i = 1
      // and k = 2, is entry 5. Changing one side means changing both.
      m.DiscreteColorKnobs[static_cast<size_t>(i * 3 + k)] = knob;
    }
  }
  m.VariationLimitKnob = Make<TKnob>(discrete, "VariationLimitKnob", 200, 4, 28, 28);
  m.VariationLimitKnob->SetMin(0);
  m.VariationLimitKnob->SetMax(100);
  m.VariationLimitKnob->DefaultValue = 50;
  m.VariationLimitKnob->SetValue(50);
  m.VariationLimitKnob->OnChange = [this](TController* s) { ScaleBPlusKnobChange(s); };
  m.VariationLimitKnob->OnChangeEnd = [this](TController* s) { KnobChangeEnd(s); };
  m.LuminosityKnob = Make<TKnob>(discrete, "LuminosityScrollBar", 200, 40, 28, 28);
  m.LuminosityKnob->SetMin(0);
  m.LuminosityKnob->SetMax(255);
  TVantorelDocument& doc = Context.Doc;
  // The lambda keeps a reference to the document, not to this page, so the document has to outlive
  // the knob. It redraws at each change and records no undo step.
  m.LuminosityKnob->OnChange = [&doc](TController*) { doc.UpdateImage(true, false); };
  m.SmoothingComboBox = MakeSelector(discrete, "SmoothRadioGroup",
                                     "No smoothing;Smooth x1;Smooth x5;Smooth x10;Smooth x25", "", 200, 80);
  // Starts at "Smooth x5". The position is set before the handler is attached, so it causes no
  // redraw.
  m.SmoothingComboBox->SetSelectorPosition(2);
  m.SmoothingComboBox->OnChange = [&doc](TController*) { doc.UpdateImage(true, false); };
}

// "Operations": its LUT routine computes nothing; the controls only record.
void TMasterPage::CreateOperationsPage(QWidget* parent) {
  TMasterControls& m = Controls;
  auto* operations = new QWidget(parent);
  operations->setObjectName("TabSheet2");
  m.OperationsPage = operations;
  struct TKnobSpec {
    const char* Name;
    int32_t Min, Max, Default;
  };
  // Each row gives a knob's name, range and resting value. The resting value must lie within the
  // range, as it is used both as the default and as the start value.
  static constexpr TKnobSpec specs[] = {
      {"LabHUERotateKnob", 0, 360, 0},    {"ScaleAPlusKnob", -200, 200, 100}, {"ScaleBPlusKnob", -200, 200, 100},
      {"ScaleAMinusKnob", -200, 200, 100}, {"ScaleBMinusKnob", -200, 200, 100}, {"ShiftAKnob", -50, 50, 0},
      {"ShiftBKnob", -50, 50, 0},          {"WhiteBalanceKnob", 0, 200, 100},   {"TintKnob", 0, 200, 100},
      {"ContrastKnob", -100, 100, 0},      {"BrightnessKnob", -100, 100, 0},    {"SaturationKnob", -100, 100, 0},
      {"ChannelOperationDepthKnob", -100, 100, 0}};
  int x = 4;
  for (const TKnobSpec& s : specs) {
    auto* knob = Make<TKnob>(operations, s.Name, x, 4, 28, 28);
    knob->SetMin(s.Min);
    knob->SetMax(s.Max);
    knob->DefaultValue = s.Default;
    // The value is set before the handlers below are attached, so creating the knobs records no
    // undo steps.
    knob->SetValue(s.Default);
    knob->OnChange = [this](TController* c) { ScaleBPlusKnobChange(c); };
    knob->OnChangeEnd = [this](TController* c) { KnobChangeEnd(c); };
    m.OperationKnobs.push_back(knob);
    // Knobs 28 wide at steps of 32 leave a gap of 4; the thirteenth and last starts at x = 388.
    x += 32;
  }
  m.RotateBackCheckBox = Make<TQelCheckBox>(operations, "RotateBackCheckBox", 4, 40, 100, 20);
  m.RotateBackCheckBox->SetCaption("Rotate Back");
  m.RotateBackCheckBox->OnChange = [this](TController* c) { KnobChangeEnd(c); };
  m.SrcChannelComboBox = MakeSelector(operations, "SrcChannelComboBox",
                                      "Constant;Lightness;RGB Red;RGB Green;RGB Blue;RGB 50%Red+%0Green;LAB A;LAB A+;LAB "
                                      "A-;LAB B;LAB B+;LAB B-;Saturation",
                                      "", 4, 64);
  m.DestChannelComboBox = MakeSelector(operations, "DestChannelComboBox",
                                       "Lightness;RGB Red;RGB Green;RGB Blue;LAB A;LAB B;Saturation", "", 170, 64);
  m.OperationComboBox =
      MakeSelector(operations, "OperationComboBox", "Off;Set;Add;Subtract;Multiply;Darken;Lighten", "", 336, 64);
  for (TQelComboBoxController* s : {m.SrcChannelComboBox, m.DestChannelComboBox, m.OperationComboBox})
    s->OnChange = [this](TController* c) { KnobChangeEnd(c); };
}

// "Basic": the second external-LUT group; its other handlers belong to the
// external LUT's commands.
void TMasterPage::CreateBasicPage(QWidget* parent) {
  TMasterControls& m = Controls;
  auto* basic = new QWidget(parent);
  basic->setObjectName("BasicTabSheet");
  m.BasicPage = basic;
  m.DisplayLUTGlyphSwitch = MakeSwitch(basic, "DisplayLUTGlyphSwitch", "On", nullptr, 4, 4);
  m.DisplayLUTScrollBarWithCaption = MakeSlider(basic, "DisplayLUTScrollBarWithCaption", "LUT Blend", "", 28, 0);
  // Only the end of a change is handled here, to record the undo step; this page attaches no
  // OnChange to the slider.
  m.DisplayLUTScrollBarWithCaption->OnChangeEnd = [this](TController* c) { SliderChangeEnd(c); };
}

bool TMasterPage::eventFilter(QObject* watched, QEvent* event) {
  // Only the mouse matters here. Plates also see events while they are torn
  // down, when the controls named below may be half destroyed already.
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) return false;
  const TMasterControls& m = Controls;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget) return false;
  // The curves picker's plate is treated as a source shape too, if it exists. It need not belong
  // to a pair, which is why the press handler checks the tag.
  const bool isSource = std::find(m.SourceShapes.begin(), m.SourceShapes.end(), watched) != m.SourceShapes.end() ||
                        (m.CurvesPickerColorShape && watched == m.CurvesPickerColorShape);
  const bool isTarget = std::find(m.TargetShapes.begin(), m.TargetShapes.end(), watched) != m.TargetShapes.end();
  if (!isSource && !isTarget) return false;
  auto* mouse = dynamic_cast<QMouseEvent*>(event);
  if (!mouse) return false;
  // A press matters only on a source, where it may toggle the pair's target. A release on either
  // kind goes on to the colour dialog, unless it was the right button.
  if (type == QEvent::MouseButtonPress) {
    if (isSource) Color1SShapeMouseDown(widget, mouse->button());
  } else {
    Color1ShapeMouseUp(widget, mouse->button());
  }
  // The event is consumed even when a press on a target did nothing, so the plate's own mouse code
  // never sees it.
  return true;
}
