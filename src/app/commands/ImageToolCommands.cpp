// The on-image tools and the colour picker: what a press, a drag and a
// release on a colour source (the image view, a swatch, an analyzer
// picture, the chart's colour watch) do on each page, the white balance
// pick and the picker read-out. The rules without widgets are in
// OnImageTools; this part reads the controls and applies them.

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>

#include "app/commands/ImageToolCommands.h"

#include "app/commands/CommandTable.h"
#include "app/document/VantorelDocument.h"
#include "app/pages/ChannelsPage.h"
#include "app/pages/Curves2DPage.h"
#include "app/pages/EditorPattern.h"
#include "app/view/AnalyzerView.h"
#include "app/view/DisplayTransforms.h"
#include "app/view/EffectStages.h"
#include "app/pages/VolumePage.h"
#include "app/pages/CLPlaneGeometry.h"
#include "app/pages/CLGridPage.h"
#include "app/pages/MasterPage.h"
#include "app/pages/MaskPage.h"
#include "app/pages/OnImageTools.h"
#include "app/pages/TransformPage.h"
#include "app/pages/ABGridLogic.h"
#include "app/pages/CurveTargetTools.h"
#include "app/pages/RGBCurvesPage.h"
#include "base/MiscPortable.h"
#include "base/Rounding.h"
#include "base/ShowMessageUniversal.h"
#include "colour/ColorHSL.h"
#include "colour/ColorLab.h"
#include "colour/ColorModelsHSP.h"
#include "colour/LibColorModels.h"
#include "colour/LogGamma.h"
#include "controls/AnalyzerForm.h"
#include "controls/AnalyzerSwatches.h"
#include "controls/ColorReadouts.h"
#include "controls/GlyphScrollBarWithCaption.h"
#include "controls/DisplacementGridBox.h"
#include "controls/EnvelopeGraphBox.h"
#include "controls/GlyphSwitch.h"
#include "controls/ImageWithZoom.h"
#include "controls/Knob.h"
#include "controls/QelColorPlate.h"
#include "controls/QelColorWatch.h"
#include "controls/QelComboBox.h"
#include "controls/QelRadioGroup.h"
#include "lut/LUTMasks.h"
#include "lut/Lib3DLUT.h"
#include "pipeline/ChannelMixerGrid.h"
#include "pipeline/Envelope2DDots.h"
#include "pipeline/LUTEffectChain.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_2DCurves.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "pipeline/units/LUTProcessing_CLGrid.h"
#include "pipeline/units/LUTProcessing_ChannelMixer.h"
#include "pipeline/units/LUTProcessing_LogDecoder.h"
#include "pipeline/units/LUTProcessing_Mask.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"
#include "platform/PlatformKeys.h"

namespace {

// The mask's three channels (hue, saturation 0..1, lightness 0..1) of a
// colour in the HSP or LCh mask channel.
std::array<float, 3> MaskChannelsOf(const TBGRAPixel128& k, int32_t channel) {
  float h = 0, s = 0, l = 0;
  if (channel == MaskChannelHSP) {
    RGBtoHSP2pSingle(h, s, l, k.R, k.G, k.B);
  } else {
    RGBToLCh(l, s, h, k.R, k.G, k.B);
    // Chroma is scaled to the unit range the mask curves use: 64 becomes 0.5. Nothing is clamped,
    // so a chroma above 128 gives more than 1.
    s /= 128.0f;
  }
  return {h, s, l / 100.0f};
}

}  // namespace

namespace {

bool Has(Qt::KeyboardModifiers keys, Qt::KeyboardModifier k) { return keys.testFlag(k); }

// Model coordinates (L, A, B) of a colour 0xAARRGGBB.
void ModelOfColor(uint32_t c, double& l, double& a, double& b) {
  // Bytes become fractions of 255 before the model sees them: 0xFF804020 enters as R 0.502, G
  // 0.251, B 0.125. Alpha is ignored. The result belongs to the colour model selected at the time
  // of the call, so don't keep it across a change of model.
  float fl = 0, fa = 0, fb = 0;
  SelectedColorModel().Forward(fl, fa, fb, ((c >> 16) & 0xFFu) / 255.0f, ((c >> 8) & 0xFFu) / 255.0f,
                               (c & 0xFFu) / 255.0f);
  l = fl, a = fa, b = fb;
}

// Watches and plates keep 0x00BBGGRR; picked colours are 0x00RRGGBB.
uint32_t SwapRB(uint32_t c) { return (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16); }

// Ends the mouse grab of whichever widget holds it, so a press that was fully handled doesn't go
// on as a drag. Without a grabber nothing happens.
void ReleaseCapture() {
  if (QWidget* g = QWidget::mouseGrabber()) g->releaseMouse();
}

// A switch that hasn't been made yet counts as off, which lets the press handlers ask before all
// pages exist.
bool SwitchOn(const TGlyphSwitch* s) { return s && s->State(); }

int32_t Rnd(double v) { return RoundHalfEven<int32_t>(v); }

// The dot of a box's lattice that a press made current: pinned and selected.
void PinCurrentDot(TDisplacementGridBox* box) {
  T2DEnvelopeDots* d = box ? box->Lattice() : nullptr;
  // With no box or an empty lattice there is no current dot, and the indexing below would leave
  // the arrays. Dots is indexed by column first, then row.
  if (!d || !d->HasDots()) return;
  TDotPoint& dot = d->Dots[static_cast<size_t>(d->EditCol)][static_cast<size_t>(d->EditRow)];
  dot.Pinned = 1;
  dot.Selected = 1;
}

// PullPush compares the result with 2 to decide whether the whole lattice or just the selection
// moves.
int32_t SelectedDotCount(const T2DEnvelopeDots& d) {
  int32_t n = 0;
  for (int32_t c = 0; c < d.Cols; ++c)
    for (int32_t r = 0; r < d.Rows; ++r)
      if (d.Dots[static_cast<size_t>(c)][static_cast<size_t>(r)].Selected) ++n;
  return n;
}

}  // namespace

// ---------------------------------------------------------------- the part

TImageToolCommands::TImageToolCommands(TVantorelDocument& doc, const TImageToolPages& pages,
                                       const TImageToolState& state, TAnalyzerView& analyzer,
                                       const TEffectStages& stages, QObject* parent)
    : QObject(parent), Doc(doc), Pages(pages), S(state), Analyzer(analyzer), StageLuts(stages) {}

// The watch registered with the tool controls wins over the one kept in FCurvesBrush. Both can be
// null, so callers test the result.
TQelColorWatch* TImageToolCommands::Brush() const {
  return S.ToolControls.BrushColor ? S.ToolControls.BrushColor : FCurvesBrush;
}

TCurveToolColor TImageToolCommands::BrushTarget() const {
  // The watch is 0x00BBGGRR: red is the low byte.
  const uint32_t brush = Brush() ? Brush()->Color1() : 0;
  // Example: a watch value of 0x00204080 gives R 0x80 / 255 = 0.502, G 0.251 and B 0.125. Without
  // a watch the target is black.
  return {(brush & 0xFFu) / 255.0f, ((brush >> 8) & 0xFFu) / 255.0f, ((brush >> 16) & 0xFFu) / 255.0f, 0.0f};
}

// Before the page selector exists the Transform page counts as current, so presses go to the A/B
// grid.
int32_t TImageToolCommands::CurrentPageItem() const {
  return Pages.PageSelector ? Pages.PageSelector->ItemIndex() : piTransform;
}

// The order is fixed: index 0 is the LA box and index 1 the LB box. DoTool and PullPush choose
// their axes by comparing with these positions.
std::array<TDisplacementGridBox*, 2> TImageToolCommands::CLGridBoxes() const {
  if (!Pages.CLGrid) return {nullptr, nullptr};
  return {Pages.CLGrid->DisplacementGridBoxLA, Pages.CLGrid->DisplacementGridBoxLB};
}

std::array<TDisplacementGridBox*, 3> TImageToolCommands::Curves2DGridBoxes() const {
  if (!Pages.Curves2D) return {};
  return Pages.Curves2D->Boxes();
}

// 0 gives the first A/B box and any other number the second.
TDisplacementGridBox* TImageToolCommands::ABGridBox(int32_t which) const {
  if (!Pages.Transform) return nullptr;
  return which == 0 ? Pages.Transform->DisplacementGridBox1 : Pages.Transform->DisplacementGridBox2;
}

// The mask page's curve boxes; none before the page is made.
std::array<TEnvelopeGraphBox*, 3> TImageToolCommands::MaskCurveBoxes() const {
  if (!Pages.Mask) return {};
  return Pages.Mask->MaskCurveEnvelopeGraphBoxes;
}

// -1 stands for no selector or no chosen item. DoTool then falls back to the replace tool chosen
// on the Transform page.
int32_t TImageToolCommands::CurrentToolCode() const {
  const TQelRadioGroup* g = S.EditorTools.ToolQelRadioGroup;
  return g && g->ItemIndex() >= 0 ? g->ItemIndexWithSubtools() : -1;
}

// Gives the colour as it looks after a given stage. Stage 0 or less reads the mask source LUT, 1
// to 6 read StepLuts[0] to StepLuts[5], so stage 3 is StepLuts[2]; a higher stage has no table.
// The calculator stays paused while its table is read.
uint32_t TImageToolCommands::ThroughStageLut(uint32_t color, int32_t stage) {
  if (!Doc.PresetCalculator) return color;
  const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
  const T3DLut* lut = stage <= 0   ? &Doc.PresetCalculator->MaskSourceLut
                      : stage <= 6 ? &Doc.PresetCalculator->StepLuts[static_cast<size_t>(stage - 1)]
                                   : nullptr;
  // A table that isn't computed or has no planes can't be looked up; the colour then comes back
  // unchanged, alpha included.
  if (!lut || !lut->Computed || !lut->HasPlanes()) return color;
  return lut->ProcessColorBGRA32InGammaProfile(color | 0xFF000000u);
}

// To be called after a unit's data changed and before UpdateImage: it drops the unit's cache and
// marks the LUT stages from the given one as stale, both under one pause. It draws nothing itself.
// A null unit skips the cache but still invalidates the stages.
void TImageToolCommands::GridUnitChanged(TLUTProcessingUnit* unit, int32_t stage) {
  const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
  if (Doc.Preset && Doc.Preset->Chain && unit) Doc.Preset->Chain->ResetCache(unit);
  Doc.InvalidateLutStages(stage);
}

// ---------------------------------------------------------------- press

// What a press on a colour source carries through its steps.
struct TImageToolCommands::TColorPress {
  uint32_t Color = 0;
  Qt::MouseButton Button = Qt::NoButton;
  Qt::KeyboardModifiers Keys;
  bool Shift = false, Alt = false, Ctrl = false;
  bool IsTarget = false;
  int X = 0, Y = 0;
  QPoint Screen;
  // The same code as CurrentToolCode gives, taken once so that all steps of the press see one
  // tool; -1 is no tool.
  int32_t Tool = -1;
  // The colour as it enters the unit of the page, and its colour model values.
  uint32_t StageColor = 0;
  double L = 0, A = 0, B = 0;
};

void TImageToolCommands::ColorSourceMouseDown(uint32_t color, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                                              bool isTarget, int x, int y, QPoint screen) {
  // An exception must not leave a Qt event handler, so it ends here as a message.
  try {
    if (!Doc.Preset) return;
    TColorPress press;
    press.Color = color;
    press.Button = button;
    press.Keys = shift;
    press.Shift = Has(shift, Qt::ShiftModifier);
    press.Alt = Has(shift, Qt::AltModifier);
    press.Ctrl = Has(shift, Qt::ControlModifier);
    press.IsTarget = isTarget;
    press.X = x;
    press.Y = y;
    press.Screen = screen;
    // DoTool, DoInTool and DoOutTool don't get the press itself; they read its screen position and
    // keys from these two fields, which must be set before the press is passed on.
    FPressScreen = screen;
    FPressKeys = shift;
    press.Tool = CurrentToolCode();
    // A target colour is used as given, while a colour of the image is first carried through the
    // LUT in front of the page's unit.
    press.StageColor = isTarget ? color : ColorEnteringPage(color);
    ModelOfColor(press.StageColor, press.L, press.A, press.B);
    // The origin for the drag: ColorSourceMouseMove measures a curve tool's travel as y minus
    // PressY.
    S.ToolState.PressX = x;
    S.ToolState.PressY = y;
    PressColorSource(press);
  } catch (const std::exception&) {
    ShowMessageProc("Exception in ColorSourceMouseDown");
  }
}

uint32_t TImageToolCommands::ColorEnteringPage(uint32_t color) {
  if (!Doc.PresetCalculator) return color;
  const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
  // No unit is named here, unlike in PressOnCurves2D, which asks for the stage of its own unit. If
  // that LUT can't be used, the colour goes on unchanged.
  const T3DLut* lut = StageLuts.GetEffectStageLut(nullptr);
  return lut && lut->Computed && lut->HasPlanes() ? lut->ProcessColorBGRA32InGammaProfile(color | 0xFF000000u)
                                                  : color;
}

// A swatch first, then the 2D curves, then the replace target colour (a
// target colour always stops there, so the pages after it only see colours
// of the image), then the page's own tool.
void TImageToolCommands::PressColorSource(const TColorPress& press) {
  const int32_t page = CurrentPageItem();
  // Shift with Alt adds a swatch whatever tool is chosen. It has to be tested first, because
  // further down Shift and Alt have meanings of their own.
  if (press.Tool == toolAddSwatch || (press.Shift && press.Alt)) {
    Analyzer.ShowAnalyzerSwatch(SwapRB(press.Color & 0xFFFFFFu), press.IsTarget || press.Ctrl);
    ReleaseCapture();
    return;
  }
  // This page comes before the target test because it handles target colours itself: it pins the
  // dot they hit.
  if (page == piCurves2D) return PressOnCurves2D(press);
  if (PressPicksTargetColor(press)) return;
  switch (page) {
    case piCLGrid:
      return PressOnCLGrid(press);
    case piChannels:
      return PressOnChannelMixer(press);
    case piMask:
      return PressOnMask(press);
    case piTransform:
      return PressOnABGrid(press);
    case piCurves:
      return PressOnCurves(press);
    default:
      return;
  }
}

// The 2D curves box the press acts on: the focused one, else the last one
// used, else the first.
TDisplacementGridBox* TImageToolCommands::PressedCurves2DBox() {
  const std::array<TDisplacementGridBox*, 3> boxes = Curves2DGridBoxes();
  TDisplacementGridBox* box = nullptr;
  // Keyboard focus decides first. The remembered box is used only if it is still among the page's
  // boxes, so a pointer kept from before can't bring back a box the page no longer has.
  for (TDisplacementGridBox* b : boxes)
    if (b && b->hasFocus()) box = b;
  if (!box && std::find(std::begin(boxes), std::end(boxes), S.ToolState.Curves2DBox) != std::end(boxes))
    box = S.ToolState.Curves2DBox;
  if (!box) box = boxes[0];
  // Remembered for the next press, when focus may have moved to another widget.
  S.ToolState.Curves2DBox = box;
  return box;
}

void TImageToolCommands::PressOnCurves2D(const TColorPress& press) {
  uint32_t c2 = press.Color;
  // A colour of the image must be seen as the 2D curves unit receives it, or the press would hit a
  // different dot than the one that acts on it. A target colour is taken as it is.
  if (!press.IsTarget) {
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    const T3DLut* lut = StageLuts.GetEffectStageLut(Doc.Preset->Curves2D);
    if (lut && lut->Computed && lut->HasPlanes()) c2 = lut->ProcessColorBGRA32InGammaProfile(press.Color | 0xFF000000u);
  }
  TDisplacementGridBox* box = PressedCurves2DBox();
  if (!box) return;
  const std::array<TDisplacementGridBox*, 3> boxes = Curves2DGridBoxes();
  // The position in the array tells which pair of channels the box shows, and Curves2DPoint needs
  // that to turn the colour into the box's coordinates.
  const T2DCurvesBox kind = box == boxes[0] ? cbRB : box == boxes[1] ? cbRG : cbGB;
  int32_t px = 0, py = 0;
  Curves2DPoint(kind, c2, px, py);
  const int32_t tool = press.Tool;
  // Pull and push need the left button; moving a dot takes any button.
  if ((tool == toolPullIn || tool == toolPushOut) && press.Button == Qt::LeftButton) {
    PullPushCurves2D(*box, Curves2DPushes(tool, press.Alt), px, py);
  } else if (tool == toolMoveOne) {
    box->EditPoint(px, py, press.Screen);
    // With Alt the edit is committed at once. Otherwise the box becomes the drop target and the
    // drag that follows does the work.
    if (press.Alt) {
      GridUnitChanged(Doc.Preset->Curves2D, StageVolume);
      Doc.UpdateImage(true, true);
    } else {
      emit ColorDropTargetSet(box);
    }
  }
  // A target colour ends the edit with the press: drag state is dropped, so later moves don't drag
  // the dot, and the dot is pinned. The else keeps a pull or push on a target colour from updating
  // the image twice.
  if (press.IsTarget) {
    Doc.UpdateImage(true, false);
    S.ToolState.ToolDragBox = nullptr;
    S.ToolState.ToolDragShift = false;
    PinCurrentDot(box);
  } else if (tool == toolPullIn || tool == toolPushOut) {
    Doc.UpdateImage(true, false);
  }
}

void TImageToolCommands::PullPushCurves2D(TDisplacementGridBox& box, bool push, int32_t px, int32_t py) {
  {
    // The pause covers the lattice change alone. It has ended before the signal and the page's
    // handler below run.
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    box.Lattice()->PullInPushOut(false, true, static_cast<float>(px), static_cast<float>(py),
                                 static_cast<float>(Curves2DWeight(push)), true, true, false);
  }
  box.update();
  emit PageSwitchWanted(piCurves2D, true);
  GridUnitChanged(Doc.Preset->Curves2D, StageVolume);
  // As an edit in the box itself: the box's own curve is switched on too,
  // or the pull would change nothing the user sees.
  if (Pages.Curves2D) Pages.Curves2D->CurvesRGDisplacementGridBoxChange(&box);
  // Recorded last, so that the step also contains the switch the page's handler may have turned
  // on.
  Doc.AddUndoStep(Tr(push ? "Push out 2D curves" : "Pull in 2D curves"), false);
}

// A target colour, an Alt-press with a tool that has no Alt of its own, or
// the Curves page's picker: the replace target's watch takes the colour.
bool TImageToolCommands::PressPicksTargetColor(const TColorPress& press) {
  const int32_t tool = press.Tool;
  // These tools give Alt a meaning of their own, such as reversing pull and push, so an Alt-press
  // with them must reach the page.
  const bool altTool = tool == toolMoveOne || tool == toolMoveFour || tool == toolPullIn || tool == toolMarquee ||
                       tool == toolAlphaMarquee || tool == toolPushOut;
  // The press goes on to the page only if none of the three reasons holds. Example: Alt with the
  // move tool gives false here, while Alt with the chart tool sets the watch.
  if (!press.IsTarget && !(press.Alt && !press.Shift && !altTool) &&
      !SwitchOn(S.EditorTools.CurvesColorPickerGlyphSwitch))
    return false;
  // While the alpha channel is in use, a pixel with alpha 0 keeps its raw colour instead of the
  // one that went through the LUT.
  const bool transparent = (press.Color >> 24) == 0 && S.UseAlphaChannel;
  const uint32_t target = (press.IsTarget || transparent) ? press.Color : press.StageColor;
  if (TQelColorWatch* b = Brush()) b->SetColor1(SwapRB(target & 0xFFFFFFu));
  ReleaseCapture();
  return true;
}

void TImageToolCommands::PressOnCLGrid(const TColorPress& press) {
  double L = 0, A = 0, B = 0;
  // Stage 3 is StepLuts[2]. The press's own L, A and B aren't used, since the planes are drawn for
  // the colour at this stage.
  ModelOfColor(ThroughStageLut(press.Color, 3), L, A, B);
  if (SwitchOn(S.EditorTools.CLGridRotationPickerGSwitch)) return PickCLGridRotation(A, B);
  // 0.5 is the slider's middle, which PickCLGridRotation uses for angle 0, so a preset without the
  // unit counts as not rotated.
  const double position = Doc.Preset->CLGrid ? Doc.Preset->CLGrid->GridRotation->Value : 0.5;
  const TCLPlaneGeometry plane = TCLPlaneGeometry::FromSlider(position, SelectedColorModel().Id);
  int32_t u = 0, v = 0, l10 = 0;
  plane.ToGrid1(L, A, B, u, l10);
  plane.ToGrid2(L, A, B, v, l10);
  const auto [la, lb] = CLGridBoxes();
  // While one of the C/L planes is previewed, a press just selects the dot in both boxes and
  // changes no value.
  if (Doc.PreviewStep == psCLImageLA || Doc.PreviewStep == psCLImageLB) {
    if (la) la->SelectDotAt(u, l10, false), la->update();
    if (lb) lb->SelectDotAt(v, l10, false), lb->update();
    return;
  }
  // LB is asked first, then LA. With neither focused by hand the press does nothing.
  TDisplacementGridBox* box = lb && lb->ManualFocus() ? lb : la && la->ManualFocus() ? la : nullptr;
  if (!box) return;
  // Must be set before DoTool, which takes the LB box only if it is the active one and LA
  // otherwise.
  S.ActiveGridBox = box;
  DoTool(press.Color, l10, u, v, press.Shift);
}

// The C/L planes turn to the picked colour's hue.
void TImageToolCommands::PickCLGridRotation(double a, double b) {
  const int32_t angle = CLPickAxisAngle(a, b);
  // The angle in degrees becomes a slider position with 0 in the middle: -90 gives 0.0, 45 gives
  // 0.75 and 90 gives 1.0.
  const float s = static_cast<float>(angle / 180.0 + 0.5);
  TController* rotation = Pages.CLGrid ? Pages.CLGrid->CLGridRotationGlyphScrollBar : nullptr;
  // The control is preferred because it carries the value and its display together. Without the
  // page the value goes straight into the preset, and the signal below is then sent with null.
  if (rotation)
    rotation->SetControllerValueS(s);
  else if (Doc.Preset->CLGrid)
    Doc.Preset->CLGrid->GridRotation->SetValue(s);
  emit ControlChangeEnded(rotation);
}

void TImageToolCommands::PressOnChannelMixer(const TColorPress& press) {
  TChannelMixerAdjustments* unit = Doc.Preset->ChannelMixer;
  if (!unit) return;
  TMixerMatrix m;
  unit->GetMatrix(m);
  // If the page exists, its switch decides; the unit's own value is read only without it.
  TController* autoSwitch = Pages.Channels ? Pages.Channels->ChannelMixerAutoGammaGlyphSwitch : nullptr;
  const bool autoGamma = autoSwitch ? autoSwitch->GetControllerValue() != 0 : unit->AutoGamma->GetBoolean();
  // Maps the stored value to the exponent: 0 gives 0.5, 0.5 gives 2.25 and 1 gives 4.
  const double exponent = 3.5 * unit->ChannelMixerGamma->Value + 0.5;
  const TBGRAPixel128 lin = LinearMixerColor(press.Color, autoGamma, Doc.ColorSpaceContext.GammaId, exponent);
  const int32_t tool = press.Tool;
  if (tool == toolMoveOne) {
    // Only the starting matrix, colour and position are stored. ColorSourceMouseMove derives the
    // matrix from them, and the undo step waits for the release.
    S.ToolState.Mixer = StartMixerDrag(m, lin, press.X, press.Y, press.Shift);
    S.ToolState.MixerDrag = true;
    return;
  }
  if (tool != toolMoveFour && tool != toolPullIn && tool != toolPushOut) return;
  if (tool == toolMoveFour) {
    RandomizeMatrixKeepColor(m, lin.R, lin.G, lin.B);
  } else {
    int32_t rules[3] = {0, 0, 0};
    // A rule group that is missing or has no item chosen counts as rule 0, as its index of -1
    // would not be a rule.
    for (int k = 0; k < 3; ++k)
      if (S.EditorTools.CMRuleRadioGroups[k]) rules[k] = std::max(0, S.EditorTools.CMRuleRadioGroups[k]->ItemIndex());
    // Alt reverses the tool: pull goes down by 0.01, pull with Alt goes up by 0.01, and push the
    // other way round.
    const bool down = (tool == toolPullIn) != press.Alt;
    NudgeChannelMixer(m, rules[0], rules[1], lin.R, lin.G, lin.B, down ? -0.01f : 0.01f, rules[2]);
  }
  {
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    unit->SetMatrix(m);
  }
  // The matrix is in place by now, so the page can show it. The cache has to be dropped before
  // UpdateImage, or the picture could be built from the old matrix.
  emit ChannelMixerStale();
  GridUnitChanged(unit, StageInput);
  Doc.AddUndoStep(Tr("Channel mixer hue rotate"), false);
  Doc.UpdateImage(true, false);
}

void TImageToolCommands::PressOnMask(const TColorPress& press) {
  TMaskAdjustments* mask = Doc.Preset->Mask;
  if (!mask) return;
  const int32_t channel = mask->MaskType->Value;
  // The key colour picker goes before the channel tests, so while it is on, a press picks a key
  // colour in any mask channel.
  if (SwitchOn(S.EditorTools.ToolsMask1ColorPickerButton)) return PickMaskKeyColor(press.Color);
  if (channel == MaskChannel3DHSL) return PaintMask3D(*mask, press);
  if (channel == MaskChannelHSP || channel == MaskChannelLCH) return AddMaskPickedColor(*mask, press);
  SelectMaskCurvePoint(press);
}

void TImageToolCommands::PickMaskKeyColor(uint32_t color) {
  // Stage 0 is the mask source LUT, so the key is the colour as the mask sees it, not as the image
  // shows it.
  const uint32_t key = ThroughStageLut(color, 0);
  if (Pages.Mask) Pages.Mask->ToolsMask1ColorShape->SetColor(SwapRB(key & 0xFFFFFFu));
  if (Doc.PresetCalculator) {
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    // Marks the mask's LUT as not computed, as the key it was made with is gone. This is done
    // under the pause because the calculator uses the same table.
    Doc.PresetCalculator->MaskWorkLut.Computed = 0;
  }
  emit MaskStageStale();
  emit MaskHistogramsStale();
  Doc.AddUndoStep(Tr("Pick mask color"), false);
  Doc.UpdateImage(true, false);
}

// "3D HSL": the region round the colour is selected (Alt: cleared); the
// four-dot tool takes a wider region.
void TImageToolCommands::PaintMask3D(TMaskAdjustments& mask, const TColorPress& press) {
  // The colour is taken straight from the press, without a stage LUT; the drag in
  // ColorSourceMouseMove does the same, so both paint the same region for one colour.
  const TBGRAPixel128 p = PixelOfColor(press.Color);
  const int32_t radius = press.Tool == toolMoveFour ? 1 : 0;
  const float value = press.Alt ? 0.0f : 1.0f;
  {
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    SelectHSLRegion(mask.Mask3D, radius, radius, p.R, p.G, p.B, value, value, value, radius);
    if (Doc.PresetCalculator) Doc.PresetCalculator->MaskWorkLut.Computed = 0;
  }
  emit MaskStageStale();
  // Lets the following moves go on painting, and makes the release record one undo step for the
  // whole stroke.
  S.ToolState.Mask3DDrag = true;
  Doc.UpdateImage(true, false);
}

// The HSP and LCH channels widen the mask by the picked colour (Shift and
// Alt choose how).
void TImageToolCommands::AddMaskPickedColor(TMaskAdjustments& mask, const TColorPress& press) {
  const int32_t channel = mask.MaskType->Value;
  const std::array<float, 3> hsl = MaskChannelsOf(PixelOfColor(ThroughStageLut(press.Color, 0)), channel);
  // Alt wins over Shift: Alt is mode 2, Shift alone mode 1 and a plain press mode 0.
  const int32_t mode = press.Alt ? 2 : press.Shift ? 1 : 0;
  {
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    mask.AddPickedColor(mode, hsl[0], hsl[1], hsl[2]);
  }
  // No undo step is made here; ColorSourceMouseUp reads this flag and records one.
  S.ToolState.MaskRangesEdited = true;
  for (TEnvelopeGraphBox* box : MaskCurveBoxes())
    if (box) box->update();
  emit MaskStageStale();
  Doc.UpdateImage(true, false);
}

// Any other channel: the first mask curve's point under the picked value.
void TImageToolCommands::SelectMaskCurvePoint(const TColorPress& press) {
  TEnvelopeGraphBox* box = MaskCurveBoxes()[0];
  TEnvelopeDots* curve = box ? box->GetEnvelope(box->CurrentEnvelope()) : nullptr;
  // MarkerX is set by UpdatePickerReadout while the pointer is over a colour and is -1 otherwise,
  // so without a live marker there is nothing to select.
  if (!curve || curve->MarkerX < 0) return;
  int32_t index = curve->FindNearestPoint(curve->MarkerX, 321);
  const bool added = index < 0;
  // The new point takes the curve's present value at the marker, so it starts on the curve.
  // AddPoint may still give a negative index, and the next test ends the press then.
  if (added) index = curve->AddPoint(curve->MarkerX, curve->GetValue(curve->MarkerX), 100);
  if (index < 0) return;
  box->SelectPointAndMoveCursor(index, press.Screen, added);
  emit ColorDropTargetSet(box);
}

void TImageToolCommands::PressOnABGrid(const TColorPress& press) {
  // The active box may belong to another page. Anything that isn't one of the two A/B boxes is
  // replaced by the first.
  if (S.ActiveGridBox != ABGridBox(0) && S.ActiveGridBox != ABGridBox(1)) S.ActiveGridBox = ABGridBox(0);
  TDisplacementGridBox* box = S.ActiveGridBox;
  if (Doc.PreviewStep == psABGrid || Doc.PreviewStep == psTransformImage) {
    // The lattice counts A and B in tenths: an A of 12.34 becomes 123. In these previews a press
    // selects a dot and leaves its value alone.
    if (box) box->SelectDotAt(Rnd(press.A * 10), Rnd(press.B * 10), false), box->update();
  } else if (SwitchOn(S.EditorTools.WhiteBalancePickerGlyphSwitch)) {
    // The raw colour is passed with runInputStages on, because the pick applies the input stages
    // itself.
    PickWhiteBalance(press.Color, true);
  } else {
    DoTool(press.Color, Rnd(press.L), Rnd(press.A * 10), Rnd(press.B * 10), press.Shift);
  }
}

void TImageToolCommands::PressOnCurves(const TColorPress& press) {
  // Reached with Alt only for tools that have an Alt of their own; for other tools
  // PressPicksTargetColor has already taken the press.
  if (press.Alt) {
    if (TQelColorWatch* b = Brush()) b->SetColor1(SwapRB(press.Color & 0xFFFFFFu));
    return;
  }
  // Two views of one colour, before and after a stage: c3 comes from StepLuts[2] and c4 from
  // StepLuts[3].
  const uint32_t c3 = ThroughStageLut(press.Color, 3), c4 = ThroughStageLut(press.Color, 4);
  CurvesMouseDown(c3, c4, press.Shift && press.Ctrl, press.Keys);
}

// ---------------------------------------------------------------- grid tools

void TImageToolCommands::DoTool(uint32_t /*color*/, int32_t l, int32_t p, int32_t q, bool shift) {
  try {
    if (!Doc.Preset) return;
    const std::array<TDisplacementGridBox*, 2> cl = CLGridBoxes();
    double Lt = 0, At = 0, Bt = 0;
    // The replace target comes from the reference watch, turned from its blue-first order into a
    // colour the model can read. With no watch it is black.
    ModelOfColor(Brush() ? SwapRB(Brush()->Color1()) : 0, Lt, At, Bt);
    const int32_t page = CurrentPageItem();
    const int32_t tool = CurrentToolCode();
    TReplaceTool replace;
    const bool gridTool =
        tool == toolMoveOne || tool == toolMarquee || tool == toolMoveFour || tool == toolPullIn || tool == toolPushOut;
    // A replace tool is looked up only when the main selector holds none of the grid tools.
    // ReplaceToolOf fills in replace, which the default case below relies on.
    if (!gridTool && !(S.EditorTools.ABGridTATTypeRadioGroup &&
                       ReplaceToolOf(S.EditorTools.ABGridTATTypeRadioGroup->ItemIndex(), replace))) {
      // Nothing to do: the page stays as it is.
      ReleaseCapture();
      QCoreApplication::processEvents();
      ShowMessageProc(Tr("No tool selected"));
      return;
    }
    TDisplacementGridBox* box = nullptr;
    bool clPage = false;
    if (page == piCLGrid) {
      clPage = true;
      box = S.ActiveGridBox == cl[1] && cl[1] ? cl[1] : cl[0];
      emit PageSwitchWanted(piCLGrid, true);
    } else {
      // The signal goes first because its receiver may change the active box to suit the
      // lightness; the next line reads the choice back.
      emit ABGridBoxForLightnessWanted(true, l);
      if (S.ActiveGridBox == ABGridBox(0) || S.ActiveGridBox == ABGridBox(1)) box = S.ActiveGridBox;
      emit PageSwitchWanted(piTransform, true);
    }
    // The page may have no box yet, for instance before it is made. This test also keeps the
    // comparison with cl[1] below from matching null with null.
    if (!box) return;
    S.ActiveGridBox = box;
    const bool isLB = box == cl[1];
    // The axes depend on the box. With l = 50, p = 120 and q = -30, LA gets (120, 50), LB gets
    // (-30, 50) and an A/B box gets (120, -30).
    const int32_t x = clPage ? (isLB ? q : p) : p;
    const int32_t y = clPage ? l : q;
    switch (tool) {
      case toolMoveOne:
      case toolMarquee:
        // Kept for the time of the drag: UpdatePickerReadout leaves its marker alone while this
        // box is dragged, and ColorSourceMouseUp clears it and records the step.
        S.ToolState.ToolDragBox = box;
        S.ToolState.ToolDragShift = shift;
        box->SetBrightnessReference(-10000);
        box->EditPoint(x, y, FPressScreen);
        emit ColorDropTargetSet(box);
        break;
      case toolMoveFour:
        S.ToolState.ToolDragBox = box;
        S.ToolState.ToolDragShift = shift;
        box->SetBrightnessReference(-10000);
        box->SelectCellAt(x, y, FPressScreen);
        emit ColorDropTargetSet(box);
        break;
      case toolPullIn:
        DoInTool(l, p, q, shift);
        Doc.AddUndoStep(Tr("Pull In tool"), false);
        Doc.UpdateImage(true, false);
        break;
      case toolPushOut:
        DoOutTool(l, p, q, shift);
        Doc.AddUndoStep(Tr("Push Out tool"), false);
        Doc.UpdateImage(true, false);
        break;
      default: {
        // A and B of the target are multiplied by 10 to match p and q, which arrive in tenths;
        // lightness isn't. At = 12.34 is passed as 123, Lt = 50.4 as 50.
        DoReplaceTool(static_cast<float>(l), static_cast<float>(p), static_cast<float>(q), static_cast<float>(Rnd(Lt)),
                      static_cast<float>(Rnd(At * 10)), static_cast<float>(Rnd(Bt * 10)), replace);
        Doc.AddUndoStep(Tr(replace.Caption), false);
        Doc.UpdateImage(true, false);
        break;
      }
    }
  } catch (const std::exception&) {
    ShowMessageProc("Exception in DoTool");
  }
}

void TImageToolCommands::PullPush(bool push, int32_t l, int32_t p, int32_t q, bool shift) {
  TDisplacementGridBox* box = S.ActiveGridBox;
  if (!box || !Doc.Preset) return;
  const std::array<TDisplacementGridBox*, 2> cl = CLGridBoxes();
  // Compared with a non-null box, so a missing C/L page makes both false and the box is treated as
  // an A/B box.
  const bool la = box == cl[0], lb = box == cl[1];
  float x = static_cast<float>(la ? p : lb ? q : p);
  float y = static_cast<float>(la || lb ? l : q);
  T2DEnvelopeDots& d = *box->Lattice();
  {
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    if (push) {
      float z = 0;
      d.Interpolation(x, y, z);
    }
    // With no dot or one dot selected the whole lattice takes part; from two on, the selection
    // does.
    const bool all = SelectedDotCount(d) < 2;
    // The sign alone tells push from pull: a positive weight pulls towards the point, a negative
    // one pushes away.
    const float weight = push ? -0.15f : 0.15f;
    // Shift acts on a different argument for each kind of box: it clears the last but one for the
    // C/L boxes and sets the last for the A/B boxes.
    if (la || lb)
      d.PullInPushOut(false, all, x, y, weight, true, !shift, false);
    else
      d.PullInPushOut(false, all, x, y, weight, true, true, shift);
  }
  TLUTProcessingUnit* unit = la || lb ? static_cast<TLUTProcessingUnit*>(Doc.Preset->CLGrid)
                                      : static_cast<TLUTProcessingUnit*>(Doc.Preset->ABGrid);
  // Called after the block above, so the pause taken for the lattice has ended before
  // GridUnitChanged takes its own.
  GridUnitChanged(unit, StageVolume);
  box->update();
}

void TImageToolCommands::DoInTool(int32_t l, int32_t p, int32_t q, bool shift) {
  try {
    // The keys are those of the press, not of the moment. With Ctrl or Alt held then, the lattice
    // isn't changed.
    if (Has(FPressKeys, Qt::ControlModifier) || Has(FPressKeys, Qt::AltModifier)) return;
    PullPush(false, l, p, q, shift);
  } catch (const std::exception&) {
    ShowMessageProc("Exception in DoInTool");
  }
}

void TImageToolCommands::DoOutTool(int32_t l, int32_t p, int32_t q, bool shift) {
  try {
    if (Has(FPressKeys, Qt::ControlModifier) || Has(FPressKeys, Qt::AltModifier)) return;
    PullPush(true, l, p, q, shift);
  } catch (const std::exception&) {
    ShowMessageProc("Exception in DoInTool");
  }
}

void TImageToolCommands::DoReplaceTool(float sourceL, float sourceP, float sourceQ, float targetL, float targetP,
                                       float targetQ, const TReplaceTool& tool) {
  TDisplacementGridBox* box = S.ActiveGridBox;
  if (!box || !Doc.Preset) return;
  {
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    // Source and target use the same units, lightness plain and A and B in tenths. The three flags
    // of the tool choose which of hue, chroma and lightness move.
    box->MoveCellToTarget(sourceL, sourceP, sourceQ, targetL, targetP, targetQ, tool.MoveHue, tool.MoveChroma,
                          tool.MoveLuminance);
  }
  GridUnitChanged(Doc.Preset->ABGrid, StageVolume);
  box->update();
}

// ---------------------------------------------------------------- drag

void TImageToolCommands::ColorSourceMouseMove(uint32_t color, Qt::KeyboardModifiers shift, bool isTarget, int x,
                                              int y) {
  (void)isTarget;
  // The branches below are tried in a fixed order: curve tool, set-point, mixer, 3D mask. A drag
  // that matches returns, so the picker read-out at the end runs only when no drag has taken the
  // move.
  if (!Doc.Preset) return;
  if (S.EditorState.CurveToolDrag || S.CurveTools.ShiftToolPress) {
    if (S.CurveTools.ShiftToolPress) {
      const TCurveToolColor& p = S.CurveTools.PickedColor;
      // Packs the picked colour into opaque 0xAARRGGBB. Clamping comes first because a value
      // outside 0..1 would spill into the neighbouring byte; 0.5 becomes 127.5 and rounds to 128.
      S.ToolState.CurveToolSourceColor = 0xFF000000u |
                                         uint32_t(RoundHalfEven<int32_t>(std::clamp(p.R, 0.0f, 1.0f) * 255)) << 16 |
                                         uint32_t(RoundHalfEven<int32_t>(std::clamp(p.G, 0.0f, 1.0f) * 255)) << 8 |
                                         uint32_t(RoundHalfEven<int32_t>(std::clamp(p.B, 0.0f, 1.0f) * 255));
    }
    const int32_t tool =
        S.EditorTools.CurvesTATTypeRadioGroup ? S.EditorTools.CurvesTATTypeRadioGroup->ItemIndex() : -1;
    TEnvelopeGraphBox* box = Pages.RGBCurves ? Pages.RGBCurves->CurvesMRGBGraphBox : nullptr;
    const TBGRAPixel128 source = PixelOfColor(S.ToolState.CurveToolSourceColor);
    TBGRAPixel128 target;
    // The vertical distance from the press sets the strength. Source stays the colour of the
    // press, so the target doesn't build on the result of the last move.
    if (box && CurveToolTarget(tool, source, y - S.ToolState.PressY, target)) {
      const uint8_t mode =
          Doc.Preset->RGBCurves ? static_cast<uint8_t>(Doc.Preset->RGBCurves->CurveMode->Value) : uint8_t{0};
      const auto points = CurveToolPoints(source, target, mode);
      {
        const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
        // Envelope 0 is the master curve, so channel k belongs to envelope k + 1: red 1, green 2,
        // blue 3. The bound stops early if the box has fewer curves.
        for (int k = 0; k < 3 && k + 1 < box->NumberOfEnvelopes(); ++k)
          if (TEnvelopeDots* curve = box->GetEnvelope(k + 1))
            curve->AddPoint(points[static_cast<size_t>(k)][0], points[static_cast<size_t>(k)][1], 100);
        if (Doc.Preset->Chain && Doc.Preset->RGBCurves) Doc.Preset->Chain->ResetCache(Doc.Preset->RGBCurves);
        Doc.InvalidateLutStages(StageVolume);
      }
      box->update();
      // The picture follows the drag, but no undo step is made: the release records one for the
      // press and its moves.
      Doc.UpdateImage(true, false);
    }
    return;
  }
  if (S.ToolState.CurveSetPointDrag) {
    // The Curves page's set-point drag: the colour under the pointer after
    // stage LUT 4 goes to the replace target.
    CurvesSetPoint(CurveToolColorOfRGB(ThroughStageLut(color, 4) & 0xFFFFFFu), BrushTarget(), false);
    return;
  }
  if (S.ToolState.MixerDrag) {
    TMixerMatrix m;
    // The matrix is computed from the stored start, not from the last move, so going back to the
    // start position undoes the drag. If no matrix results, the unit keeps the one it has.
    if (Doc.Preset->ChannelMixer && MixerDragMatrix(S.ToolState.Mixer, x, y, m)) {
      {
        const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
        Doc.Preset->ChannelMixer->SetMatrix(m);
      }
      // During the drag just the mixer's own display follows. The LUT stages are invalidated and
      // the image is updated at the release.
      emit ChannelMixerStale();
      if (Pages.Channels) Pages.Channels->ChannelMixerDisplacementGridBox->update();
    }
    return;
  }
  // Page and channel are tested on each move, since either may change while the button is down;
  // painting then stops. Alt is read anew too, so one stroke can both select and clear.
  if (S.ToolState.Mask3DDrag && CurrentPageItem() == piMask && Doc.Preset->Mask &&
      Doc.Preset->Mask->MaskType->Value == MaskChannel3DHSL) {
    const int32_t radius = CurrentToolCode() == toolMoveFour ? 1 : 0;
    const float value = Has(shift, Qt::AltModifier) ? 0.0f : 1.0f;
    const TBGRAPixel128 p = PixelOfColor(color);
    {
      const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
      SelectHSLRegion(Doc.Preset->Mask->Mask3D, radius, radius, p.R, p.G, p.B, value, value, value, radius);
      if (Doc.PresetCalculator) Doc.PresetCalculator->MaskWorkLut.Computed = 0;
    }
    emit MaskStageStale();
    Doc.UpdateImage(true, false);
    emit MaskImageStale();
    return;
  }
  S.EditorState.PickerSourceColor = color;
  // For a target colour the result isn't computed here, because UpdatePickerReadout sets it to the
  // source.
  if (!S.ToolState.PickerIsTarget) {
    const auto lut = Doc.CurrentLut();
    S.EditorState.PickerResultColor =
        lut && lut->HasPlanes() ? lut->ProcessColorBGRA32InGammaProfile(color | 0xFF000000u) : color;
  }
  UpdatePickerReadout();
}

// ---------------------------------------------------------------- release

void TImageToolCommands::ColorSourceMouseUp(uint32_t color, Qt::KeyboardModifiers shift) {
  (void)color;
  (void)shift;
  if (!Doc.Preset) return;
  const int32_t page = CurrentPageItem();
  // A drag ends with the edit it made, whatever page shows by now: a page
  // changed under the drag ends it.
  if (S.ToolState.MixerDrag) {
    {
      const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
      // The moves changed the matrix without touching caches or stages, so both are brought up to
      // date here, before the image is made.
      if (Doc.Preset->Chain && Doc.Preset->ChannelMixer) Doc.Preset->Chain->ResetCache(Doc.Preset->ChannelMixer);
      Doc.InvalidateLutStages(StageInput);
    }
    Doc.AddUndoStep(Tr("Change color hue/saturation with Channel Mixer"), false);
    Doc.UpdateImage(true, false);
  }
  // Unlike the mixer drag, this one is recorded only if the Transform page is still shown and the
  // dragged box is one of its two.
  if (page == piTransform && S.ToolState.ToolDragBox &&
      (S.ToolState.ToolDragBox == ABGridBox(0) || S.ToolState.ToolDragBox == ABGridBox(1))) {
    S.ToolState.ToolDragBox = nullptr;
    S.ToolState.ToolDragShift = false;
    Doc.AddUndoStep(Tr("Move A/B grid point"), false);
    Doc.UpdateImage(true, false);
  }
  // Only a press that changed the mask has a step to record: a release
  // after a press on the margin records none.
  if (S.ToolState.MaskRangesEdited) Doc.AddUndoStep(Tr("Change HSL Mask"), false);
  if (S.ToolState.Mask3DDrag) Doc.AddUndoStep(Tr("Change 3D Mask"), false);
  const int32_t curveTool =
      S.EditorTools.CurvesTATTypeRadioGroup ? S.EditorTools.CurvesTATTypeRadioGroup->ItemIndex() : -1;
  // A target tool's press and drag are one edit.
  if (S.CurveTools.ToolPress || S.CurveTools.ShiftToolPress || S.EditorState.CurveToolDrag ||
      S.ToolState.CurveSetPointDrag) {
    Doc.AddUndoStep(Tr("Change RGB curves ") + CurveToolName(curveTool), false);
    // The flags were needed for the test above, so they are cleared after it; a flag left set
    // would make the next move continue this drag.
    S.CurveTools.ClearFlags();
    S.EditorState.CurveToolDrag = false;
    S.ToolState.CurveSetPointDrag = false;
    emit ToolCursorsStale();
  }
  // Cleared whatever page is shown, so no drag survives its release.
  S.ToolState.MixerDrag = false;
  S.ToolState.Mask3DDrag = false;
  S.ToolState.MaskRangesEdited = false;
  S.ToolState.ToolDragBox = nullptr;
  S.ToolState.ToolDragShift = false;
}

// ---------------------------------------------------------------- swatches

void TImageToolCommands::ColorSwatchColorMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                                                   int x, int y) {
  auto* watch = dynamic_cast<TQelColorWatch*>(sender);
  if (!watch) return;
  // The watch's value is turned to red-first order and made opaque. With alpha 0 it would count as
  // a transparent pixel in PressPicksTargetColor.
  const uint32_t color = SwapRB(watch->Color1() & 0xFFFFFFu) | 0xFF000000u;
  // A status of "G" marks the swatch as a target colour. Such a press skips the stage LUT.
  ColorSourceMouseDown(color, button, shift, watch->Status() == "G", x, y, watch->mapToGlobal(QPoint(x, y)));
  emit ActivationWanted();
}

void TImageToolCommands::ColorSwatchColorMouseMove(QObject* sender, Qt::KeyboardModifiers shift, int x, int y) {
  auto* watch = dynamic_cast<TQelColorWatch*>(sender);
  if (!watch) return;
  const uint32_t color = SwapRB(watch->Color1() & 0xFFFFFFu) | 0xFF000000u;
  // The picker state is filled before ColorSourceMouseMove is called, because that call returns
  // early during a drag and would leave the read-out on the old colour.
  S.EditorState.PickerSourceColor = color;
  S.ToolState.PickerIsTarget = false;
  const auto lut = Doc.CurrentLut();
  S.EditorState.PickerResultColor = lut && lut->HasPlanes() ? lut->ProcessColorBGRA32InGammaProfile(color) : color;
  S.EditorState.PickerLive = true;
  UpdatePickerReadout();
  ColorSourceMouseMove(color, shift, watch->Status() == "G", x, y);
}

void TImageToolCommands::ColorSwatchColorMouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers shift, int, int) {
  // The drop target is cleared before the release is handled, so it doesn't stay set after the
  // drag.
  emit ColorDropTargetSet(nullptr);
  ColorSourceMouseUp(S.EditorState.PickerSourceColor, shift);
}

// ---------------------------------------------------------------- white balance

bool TImageToolCommands::PickWhiteBalance(uint32_t color, bool runInputStages) {
  if (!Doc.Preset) return false;
  // Two tests can refuse the colour, this one on its bytes and a later one on its linear values.
  // Both come before any change, so a refused pick leaves the preset and the undo list alone.
  const std::string refusal = WhiteBalanceByteRefusal(color, ColorToText(color & 0xFFFFFFu, 0));
  if (!refusal.empty()) {
    ShowMessageProc(Tr(refusal));
    return false;
  }
  const std::array<float, 3> rgb =
      ApplyInputStagesToColor(color, runInputStages, Doc.Preset->LogDecoder, Doc.Preset->Basic, Doc.ColorSpaceContext);
  const std::string linearRefusal = WhiteBalanceLinearRefusal(rgb[0], rgb[1], rgb[2]);
  if (!linearRefusal.empty()) {
    ShowMessageProc(Tr(linearRefusal));
    return false;
  }
  // Raised while the two controls are set and lowered again before the undo step and the single
  // UpdateImage below. The two lines must stay paired, with no return between them.
  ++Doc.UpdateLockCount;
  TTransformPage* ab = Pages.Transform;
  const TWhiteBalancePositions s = WhiteBalanceForColor(color, rgb, runInputStages, Doc.Preset->LogDecoder,
                                                        Doc.Preset->Basic, Doc.ColorSpaceContext);
  if (s.TintFailed) ShowMessageProc(Tr("Failed to set tint!"));
  // Sets the knob if the page has one, else the preset's parameter; with neither it does nothing.
  // So a pick also works before the page is made.
  const auto set = [&](TController* control, TControlledParameterSingle* p, double v) {
    if (control)
      control->SetControllerValueS(static_cast<float>(v));
    else if (p)
      p->SetValue(static_cast<float>(v));
  };
  {
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    set(ab ? ab->TransformWhiteBalanceKnob : nullptr, Doc.Preset->Basic ? Doc.Preset->Basic->Temperature : nullptr,
        s.Temperature);
    set(ab ? ab->TransformTintKnob : nullptr, Doc.Preset->Basic ? Doc.Preset->Basic->Tint : nullptr, s.Tint);
  }
  --Doc.UpdateLockCount;
  Doc.AddUndoStep(Tr("White balance pick"), false);
  {
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    if (Doc.Preset->Chain && Doc.Preset->Basic) Doc.Preset->Chain->ResetCache(Doc.Preset->Basic);
    Doc.InvalidateLutStages(StageMaskKey);
  }
  Doc.UpdateImage(true, false);
  emit ABDistributionStale(true);
  // The LUT may differ after the update, so the result for the colour under the picker is worked
  // out anew before the read-out is shown.
  const auto lut = Doc.CurrentLut();
  S.EditorState.PickerResultColor =
      lut && lut->HasPlanes() ? lut->ProcessColorBGRA32InGammaProfile(S.EditorState.PickerSourceColor | 0xFF000000u)
                              : S.EditorState.PickerSourceColor;
  UpdatePickerReadout();
  return true;
}

// ---------------------------------------------------------------- picker read-out

void TImageToolCommands::UpdatePickerReadout() {
  try {
    const auto lut = Doc.CurrentLut();
    // Without a usable LUT the whole read-out stays as it is, markers included.
    if (!lut || !lut->HasPlanes()) return;
    const uint32_t source = S.EditorState.PickerSourceColor;
    S.EditorState.PickerResultColor =
        S.ToolState.PickerIsTarget ? source : lut->ProcessColorBGRA32InGammaProfile(source | 0xFF000000u);
    // There are eight modes, 0 to 7; a value from elsewhere is brought into that range before the
    // watch gets it.
    const int32_t mode = std::clamp(S.ToolState.PickerMode, 0, 7);
    if (TQelColorWatch* w = S.ToolControls.PickerColorWatch) {
      S.PickerTransformsInUse = HandReadoutTransforms(*w);
      w->SetReadoutMode(mode);
      w->SetColor1Title("Src:");
      w->SetColor2Title("Res:");
      w->SetColor1(SwapRB(source & 0xFFFFFFu));
      w->SetColor2(SwapRB(S.EditorState.PickerResultColor & 0xFFFFFFu));
      // A target colour has no result of its own, so the second plate and its numbers are hidden.
      w->SetShowSecondColorPlate(!S.ToolState.PickerIsTarget);
      w->SetShowSecondNumbers(!S.ToolState.PickerIsTarget);
    }

    const int32_t page = CurrentPageItem();
    TEnvelopeGraphBox* rgbBox = Pages.RGBCurves ? Pages.RGBCurves->CurvesMRGBGraphBox : nullptr;
    // Markers over the curves while the pointer is live.
    const auto clearMarkers = [](TEnvelopeGraphBox* box) {
      if (!box) return;
      // -1 means no marker. SelectMaskCurvePoint relies on it to ignore a press without a live
      // colour.
      for (int32_t i = 0; i < box->NumberOfEnvelopes(); ++i)
        if (TEnvelopeDots* d = box->GetEnvelope(i)) d->MarkerX = -1;
      box->update();
    };
    if (S.EditorState.PickerLive && page == piMask && Doc.Preset && Doc.Preset->Mask) {
      const int32_t channel = Doc.Preset->Mask->MaskType->Value;
      float v[3] = {0, 0, 0};
      if (channel == MaskChannelHSP || channel == MaskChannelLCH) {
        // The marker must stand where the mask reads the colour, so it uses the mask source LUT
        // and the same channel conversion as AddMaskPickedColor.
        const std::array<float, 3> hsl = MaskChannelsOf(PixelOfColor(ThroughStageLut(source, 0)), channel);
        v[0] = hsl[0], v[1] = hsl[1], v[2] = hsl[2];
      } else {
        const TBGRAPixel128 k = PixelOfColor(ThroughStageLut(source, 0));
        v[0] = k.R, v[1] = k.G, v[2] = k.B;
      }
      for (int i = 0; i < 3; ++i)
        if (TEnvelopeGraphBox* box = MaskCurveBoxes()[static_cast<size_t>(i)]) {
          // Curve positions run from 0 to 16384 for values 0 to 1, so 0.25 puts the marker at
          // 4096.
          if (TEnvelopeDots* d = box->GetEnvelope(box->CurrentEnvelope())) d->MarkerX = Rnd(v[i] * 16384);
          box->update();
        }
    } else if (S.EditorState.PickerLive && page == piCurves) {
      if (TEnvelopeGraphBox* box = rgbBox) {
        const TBGRAPixel128 k = PixelOfColor(ThroughStageLut(source, 4));
        const bool drag = S.EditorState.CurveToolDrag || S.ToolState.CurveSetPointDrag;
        for (int i = 1; i <= 3 && i < box->NumberOfEnvelopes(); ++i)
          if (TEnvelopeDots* d = box->GetEnvelope(i)) d->MarkerX = Rnd((i == 1 ? k.R : i == 2 ? k.G : k.B) * 16384);
        // The master curve shows a marker at the colour's luma only while it is the curve being
        // edited and no curve drag is running.
        if (TEnvelopeDots* m = box->GetEnvelope(0))
          m->MarkerX = drag || box->CurrentEnvelope() != 0 ? -1 : Rnd(PixelLumaF(k) * 16384);
        box->update();
      }
    } else {
      // Reached when the pointer has left or another page is shown; markers from the last live
      // colour would otherwise stay on the curves.
      for (TEnvelopeGraphBox* box : MaskCurveBoxes()) clearMarkers(box);
      clearMarkers(rgbBox);
    }
    if (page == piCurves2D)
      for (TDisplacementGridBox* box : Curves2DGridBoxes())
        if (box) box->update();

    // The grid marker.
    if (S.ActiveGridBox && S.ToolState.ToolDragBox != S.ActiveGridBox) {
      // The marker shows the colour as the grid receives it: stage 2, StepLuts[1], for the
      // Transform page and stage 3, StepLuts[2], for the others.
      const uint32_t m = S.ToolState.PickerIsTarget ? source : ThroughStageLut(source, page == piTransform ? 2 : 3);
      ModelOfColor(m, S.EditorState.PickerL, S.EditorState.PickerA, S.EditorState.PickerB);
      // A colour from the picture picks the A/B box of its lightness (a move
      // over a plane keeps the box the user works on).
      if (S.EditorState.PickerLive && !S.ActiveGridBox->Dragging() && !S.ToolState.ToolDragShift)
        emit ABGridBoxForLightnessWanted(false, S.EditorState.PickerL);
      if (page == piCLGrid && Pages.CLGrid) Pages.CLGrid->DrawCLAxisPosition();
      const auto [la, lb] = CLGridBoxes();
      for (TDisplacementGridBox* box : {ABGridBox(0), ABGridBox(1), la, lb})
        if (box) box->update();
    }
    // The analyzer is refreshed only while its window is visible, as this runs on every move of
    // the picker.
    if (Analyzer.Window() && Analyzer.Window()->isVisible()) {
      Analyzer.RefreshAnalyzerWindow();
      UpdatePickerVariability();
    }
    if (page == piTransform && Pages.Transform) Pages.Transform->DrawABGradient();
  } catch (const std::exception&) {
    ShowMessageProc("Exception in UpdatePicker");
  }
}

void TImageToolCommands::UpdatePickerVariability() {
  // The "3DLUT Statistics" page of the analyzer, from the View menu or the
  // analyzer's own switch.
  if (!Analyzer.ViewPanel(TAnalyzerPanel::LutStatistics)) return;
  const auto lut = Doc.CurrentLut();
  if (!lut || !lut->HasPlanes()) return;
  // The statistics are taken at the source colour, while the shape below is painted with the
  // result colour.
  const TLutVariability v = LutVariabilityAt(*lut, PixelOfColor(S.EditorState.PickerSourceColor));
  const std::string text = PickerVariabilityText(v.Hue, v.Saturation, v.Contrast);
  const uint32_t result = S.EditorState.PickerResultColor;
  if (!Analyzer.Window()) return;
  if (QLabel* label = Analyzer.Window()->VariabilityLabel()) label->setText(QString::fromStdString(text));
  if (QWidget* shape = Analyzer.Window()->StatisticShape(2)) {
    QPalette palette = shape->palette();
    palette.setColor(QPalette::Window, QColor(int(result >> 16 & 0xFF), int(result >> 8 & 0xFF), int(result & 0xFF)));
    shape->setPalette(palette);
  }
  if (TAnalyzerImage* curves = Analyzer.Window()->CurvesImage()) curves->update();
}

void TImageToolCommands::Switchpickerformat1Click() {
  // Steps through the eight formats and wraps: 6, 7, then 0.
  S.ToolState.PickerMode = (S.ToolState.PickerMode + 1) % 8;
  if (TQelColorWatch* w = S.ToolControls.PickerColorWatch) w->SetReadoutMode(S.ToolState.PickerMode);
  UpdatePickerReadout();
}

void TImageToolCommands::ImageWithZoom1MouseLeave() {
  // Must be cleared before the read-out below, which then takes its last branch and removes the
  // curve markers.
  S.EditorState.PickerLive = false;
  if (TDisplacementGridBox* box = ABGridBox(0)) box->update();
  UpdatePickerReadout();
}

// ---------------------------------------------------------------- making the controls

namespace {

// The general tool selector: item index + 32 x sub-tool index is the tool
// code the rules read.
const std::vector<std::string>& ToolItems() {
  // The order of the items is part of the tool codes, so moving an entry changes which tool a code
  // means. An entry that starts with a bar holds sub-tools, parted by bars; backquotes part the
  // texts within one.
  static const std::vector<std::string> items = {
      "Move`Move single point",
      "Four`Move four points around current color",
      "|Pull`Pull`Pull points into current color|Push`Push`Push points away from current color",
      "Marquee`Select grid points by marquee selection over image",
      "Swatch`Add color to color swatches palette",
      "|Zoom in`Zoom in`Zoom in|Zoom out`Zoom out`Zoom out|Window`Zoom window`Zoom window",
      "Alpha`Alpha channel marquee selection",
      "Chart`Color chart grid tool"};
  return items;
}

}  // namespace

// The tool selector, the replace-tool selector, the white-balance picker
// and the image view reach the editor's handlers.
void TImageToolCommands::ConnectTools() {
  TEditorToolControls& t = S.EditorTools;
  // Each part tests its slot in EditorTools first, so a later call connects what has been made
  // since and doesn't make or connect the rest twice.
  if (!t.ToolQelRadioGroup && Pages.ToolsPanel) {
    auto* tools = new TQelRadioGroup(Pages.ToolsPanel);
    tools->setObjectName("ToolQelRadioGroup");
    tools->SetName("ToolQelRadioGroup");
    tools->SetItems(ToolItems());
    tools->SetColumns(static_cast<int32_t>(ToolItems().size()));
    // Chosen before OnChange is assigned, so setting the first tool doesn't send
    // ToolSelectorChanged.
    tools->SetItemIndex(toolMoveOne);
    QWidget* compare = Pages.CompareCheckBox;
    // Placed 8 pixels to the right of the compare check box and level with it; without that box a
    // fixed position is used.
    const int32_t left = compare ? compare->geometry().right() + 8 : 90;
    tools->SetBounds(left, compare ? compare->y() : 630, 440, 24);
    tools->OnChange = [this](TController* sender) { emit ToolSelectorChanged(sender); };
    t.ToolQelRadioGroup = tools;
  }
  if (TTransformPage* page = Pages.Transform) {
    if (!t.ABGridTATTypeRadioGroup && page->ABGridTATTypeRadioGroup) {
      t.ABGridTATTypeRadioGroup = page->ABGridTATTypeRadioGroup;
      // Lets the user switch every replace tool off. DoTool answers that state with its message
      // when no grid tool is chosen either.
      page->ABGridTATTypeRadioGroup->AllowAllOff = true;
      page->ABGridTATTypeRadioGroup->OnChange = [this](TController* sender) { emit ABToolSelectorChanged(sender); };
    }
    if (!t.WhiteBalancePickerGlyphSwitch && page->WhiteBalancePickerGlyphSwitch) {
      t.WhiteBalancePickerGlyphSwitch = page->WhiteBalancePickerGlyphSwitch;
      page->WhiteBalancePickerGlyphSwitch->OnClick = [this](TController* sender) {
        emit WhiteBalancePickerClicked(sender);
      };
    }
  }
  if (TImageWithZoom* view = Pages.ImageView; view && !t.ImageWithZoom1) {
    t.ImageWithZoom1 = view;
    // The view's events are passed on as signals, with the position as it came. Nothing is decided
    // here about colours or tools.
    view->OnMouseDown = [this](TImageWithZoom* sender, Qt::MouseButton button, Qt::KeyboardModifiers keys, QPointF at) {
      emit ImageMousePressed(sender, button, keys, at);
    };
    view->OnMouseMove = [this](TImageWithZoom* sender, Qt::MouseButton, Qt::KeyboardModifiers keys, QPointF at) {
      emit ImageMouseMoved(sender, keys, at);
    };
    view->OnMouseUp = [this](TImageWithZoom* sender, Qt::MouseButton button, Qt::KeyboardModifiers keys, QPointF at) {
      emit ImageMouseReleased(sender, button, keys, at);
    };
    view->OnSelection = [this](TImageWithZoom* sender) { emit ImageSelectionMade(sender); };
  }
}

void TImageToolCommands::CreateToolControls(TCommandTable& commands) {
  // A brush that already exists for the curves is shared, and the panel then gets no second one,
  // so Brush and the replace tools all read the same colour.
  if (FCurvesBrush) S.ToolControls.BrushColor = FCurvesBrush;
  if (QWidget* panel = Pages.ToolsPanel) {
    auto* brush = FCurvesBrush ? nullptr : new TQelColorWatch(panel);
    if (brush) {
      brush->setObjectName("BrushColor");
      brush->setToolTip(QString::fromStdString(Tr("Reference color used for replace color tools")));
      brush->setGeometry(4, 660, 120, 24);
      S.ToolControls.BrushColor = brush;
    }
    // The panel is the parent, so it deletes the watch; PickerColorWatch is just a pointer to it.
    auto* picker = new TQelColorWatch(panel);
    picker->setObjectName("PickerColorWatch");
    picker->setGeometry(130, 660, 420, 40);
    S.ToolControls.PickerColorWatch = picker;
  }
  if (Pages.MenuView) {
    S.ToolControls.Switchpickerformat1 = commands.Add(
        Pages.MenuView,
        {"MenuView.Switchpickerformat", "Switch picker format", {QKeySequence(Qt::Key_M)}, false, false, {}, [this] {
           Switchpickerformat1Click();
         }});
  }
  if (Pages.ImageView) Pages.ImageView->OnMouseLeave = [this](TImageWithZoom*) { ImageWithZoom1MouseLeave(); };
  // Comes last, when the watches are in place for the handlers it connects.
  ConnectTools();
}

void TImageToolCommands::ApplyPickerSettings(int32_t pickerMode) {
  // A stored mode out of range is brought to the nearest end: 12 becomes 7. The read-out isn't
  // refreshed here, since there may be no colour yet.
  S.ToolState.PickerMode = std::clamp(pickerMode, 0, 7);
  if (TQelColorWatch* w = S.ToolControls.PickerColorWatch) w->SetReadoutMode(S.ToolState.PickerMode);
}

void TImageToolCommands::UpdateLogSelectorCaptions() {
  // The LOG selectors' items follow the language; the choice stays.
  const auto refill = [](TController* control, const std::string& items) {
    auto* selector = dynamic_cast<TQelComboBoxController*>(control);
    if (!selector) return;
    // Saved before SetCaption puts in the new list of items, then set again, so the choice
    // survives a change of language.
    const int32_t position = selector->SelectorPosition();
    selector->SetCaption(items);
    selector->SetSelectorPosition(position);
  };
  // The document's updates are locked while the lists are refilled, because the choice itself
  // doesn't change. The count must be lowered again below, whether or not the page exists.
  ++Doc.UpdateLockCount;
  if (Pages.Log) {
    // The input list gets one more item at its end, parted by a semicolon, for loading a curve of
    // the user's own; the output list doesn't offer it. Being last, it leaves the positions of the
    // others unchanged.
    refill(Pages.Log->InputLogComboBox, LogCurveNamesList(true) + ";" + Tr("Load Custom 1DLUT..."));
    refill(Pages.Log->OutputLogComboBox, LogCurveNamesList(false));
  }
  --Doc.UpdateLockCount;
}
