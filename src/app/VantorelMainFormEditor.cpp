// The window's side of the editor pattern: the page selector's switches,
// binding the pages, the tool selectors and cursors, the image view's
// presses and marquee, the page keys and the page commands.

#include "app/pages/EditorPattern.h"
#include "app/pages/Page.h"

#include <QAction>

#include "app/commands/CommandTable.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <sstream>

#include "app/pages/ChannelsPage.h"
#include "app/pages/VolumePage.h"
#include "app/pages/CLPlaneGeometry.h"
#include "app/document/PreferencesModel.h"
#include "app/document/ProgramFlags.h"
#include "app/VantorelMainForm.h"
#include "base/MiscPortableGUI.h"
#include "base/ImageRowWorkers.h"
#include "base/Rounding.h"
#include "base/ShowMessageUniversal.h"
#include "colour/LibColorModels.h"
#include "colour/LogGamma.h"
#include "controls/ControlWidget.h"
#include "controls/DisplacementGridBox.h"
#include "controls/EnvelopeGraphBox.h"
#include "controls/GlyphSwitch.h"
#include "controls/LabelBox.h"
#include "controls/QelComboBox.h"
#include "controls/ImageWithZoom.h"
#include "controls/QelColorWatch.h"
#include "controls/QelCursors.h"
#include "controls/QelRadioGroup.h"
#include "lut/EnvelopeDots.h"
#include "lut/LUTColorOperations.h"
#include "lut/LUTMasks.h"
#include "lut/Lib3DLUT.h"
#include "app/pages/Curves2DPage.h"
#include "app/pages/ModelCurvesPage.h"
#include "app/pages/RGBCurvesPage.h"
#include "pipeline/ControlledParameterKinds.h"
#include "pipeline/Envelope2DDots.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_2DCurves.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "pipeline/units/LUTProcessing_CLGrid.h"
#include "pipeline/units/LUTProcessing_ChannelMixer.h"
#include "pipeline/units/LUTProcessing_LogDecoder.h"
#include "pipeline/units/LUTProcessing_Mask.h"
#include "pipeline/units/LUTProcessing_Volume.h"
#include "platform/PlatformKeys.h"
#include "app/pages/TransformPage.h"
#include "app/VantorelMainFormPages.h"
#include "app/pages/MaskPage.h"
#include "app/pages/ToolsPanel.h"
#include "controls/QelComboBox.h"
#include "app/commands/VantorelMainFormExtLut.h"

namespace {

// Reads the live keyboard at the moment of the call, because the image view's press, move and
// release callbacks pass only a button and a position. Shift, Alt and Ctrl are reported; other
// modifiers are left out.
Qt::KeyboardModifiers KeyModifiersNow() {
  Qt::KeyboardModifiers k;
  if (IsShiftDown()) k |= Qt::ShiftModifier;
  if (IsAltDown()) k |= Qt::AltModifier;
  if (IsCtrlDown()) k |= Qt::ControlModifier;
  return k;
}

// Swaps a selected index for its parked form, which SelectToolForPage can later turn back with
// RestoredItem. A group that is already negative is left alone, so parking twice cannot run
// ParkedItem over a parked value.
void Park(TQelRadioGroup* group) {
  if (group && group->ItemIndex() >= 0) group->SetItemIndex(ParkedItem(group->ItemIndex()));
}

bool Selected(const TQelRadioGroup* group) { return group && group->ItemIndex() >= 0; }

void SwitchOff(TGlyphSwitch* s) {
  if (s) s->SetState(false);
}

// A null widget is accepted, so callers can pass optional controls straight in. CursorDefault
// removes the widget's own cursor, and Qt then shows the parent's; CursorArrow forces an arrow
// whatever the parent has.
void ApplyCursor(QWidget* w, int32_t n) {
  if (!w) return;
  if (n == CursorDefault)
    w->unsetCursor();
  else if (n == CursorArrow)
    w->setCursor(Qt::ArrowCursor);
  else
    w->setCursor(ProgramCursor(n));
}

// The combo box's item index is used directly as the radius: item 0 gives 0, item 2 gives 2. With
// nothing selected the index is -1, which the clamp turns into 0.
int32_t PickerRadius() { return std::max(0, VantorelPreferences().ItemIndex("PickerAreaComboBox")); }

// The calculator may not read half-changed stage flags.
void MarkStale(TVantorelDocument& doc, T3DLut& lut) {
  // The pause lasts as long as this object, so it needs a name: an unnamed temporary would end
  // before the write below.
  const TVantorelDocument::TCalculatorPause pause = doc.PauseCalculator();
  lut.Computed = 0;
}

}  // namespace

namespace {

TQelRadioGroup* PageSelector(const TVantorelMainForm& form) {
  return form.Pages ? form.Pages->PagesRadioGroup : nullptr;
}

}  // namespace

// Without a selector the Transform page counts as current. With one, the raw index is returned and
// may be negative, so callers that use it as a page number must check the range first.
int32_t TVantorelMainForm::CurrentPageItem() const {
  const TQelRadioGroup* g = PageSelector(*this);
  return g ? g->ItemIndex() : piTransform;
}

namespace {

// Finds the parameter that stores whether a page takes part in the processing. Curves keeps its
// flag on the preset itself; the others keep it in their unit, which may be absent. Null tells
// SetPageSwitch and PageSwitch that only the selector's button can hold the state.
TControlledParameterInteger* PageSwitchParameter(TVantorelPreset* p, int32_t item) {
  if (!p) return nullptr;
  switch (item) {
    case piChannels:
      return p->ChannelMixer ? p->ChannelMixer->Enabled : nullptr;
    case piVolume:
      return p->Volume ? p->Volume->Enabled : nullptr;
    case piTransform:
      return p->ABGrid ? p->ABGrid->Enabled : nullptr;
    case piCLGrid:
      return p->CLGrid ? p->CLGrid->Enabled : nullptr;
    case piCurves:
      return p->CurvesEnabled;
    case piCurves2D:
      return p->Curves2D ? p->Curves2D->Enabled : nullptr;
    case piMask:
      return p->Mask ? p->Mask->Enabled : nullptr;
    default:
      return nullptr;
  }
}

}  // namespace

void TVantorelMainForm::SetPageSwitch(int32_t item, bool on) {
  // The commands that turn a page on record their own step: the switch's
  // change handling records none meanwhile.
  if (TQelRadioGroup* g = PageSelector(*this)) {
    // A count and not a flag, so this can run inside a caller that already holds the lock without
    // releasing it early.
    ++Doc.UpdateLockCount;
    g->SetButtonState(item, on);
    --Doc.UpdateLockCount;
  }
  // Without a bound switch the unit itself takes the state.
  if (TControlledParameterInteger* p = PageSwitchParameter(Doc.Preset.get(), item))
    if (p->GetBoolean() != on) p->SetBoolean(on);
}

// The preset's parameter is asked first and the selector's button only when the page has no
// parameter, so the answer follows the stored state even if the button lags behind. With neither,
// the page counts as off.
bool TVantorelMainForm::PageSwitch(int32_t item) const {
  if (TControlledParameterInteger* p = PageSwitchParameter(Doc.Preset.get(), item)) return p->GetBoolean();
  const TQelRadioGroup* g = PageSelector(*this);
  return g && g->GetButtonState(item);
}

void TVantorelMainForm::BindPresetControls() {
  if (!Doc.Preset) return;
  // Every page numbers its controls for stored presets, then binds, in the
  // order of BindingPages; binding is silent.
  const std::vector<TPage*> pages = BindingPages();
  // All pages are numbered before the first one binds, hence two loops and not one. Without a
  // controllers array the numbering is skipped and the pages still bind.
  if (Doc.ControllersArray)
    for (TPage* page : pages) RegisterTable(page->Bindings(), *Doc.ControllersArray);
  for (TPage* page : pages) page->Bind(*Doc.Preset);
}

// Dereferences Commands, so the command table must exist before the first call.
TPageContext TVantorelMainForm::PageContext() { return TPageContext{Doc, *Commands, ToolState}; }

// The sequence in this list is the one in which BindPresetControls numbers the controls, so moving
// a page or inserting one in the middle shifts the numbers of the pages after it. Pages that have
// not been created are dropped, so callers need no null checks.
std::vector<TPage*> TVantorelMainForm::BindingPages() const {
  std::vector<TPage*> pages;
  for (TPage* page : std::initializer_list<TPage*>{
           ChannelsPage,
           VolumePage,
           Pages ? Pages->Transform : nullptr,
           ModelCurvesPage,
           RGBCurvesPage,
           Curves2DPage,
           CLGridPage,
           Pages ? Pages->ToolsPanel : nullptr,
           MaskPage,
           MasterPage,
           LogPanel,
           ExtLutPanel,
       })
    if (page) pages.push_back(page);
  return pages;
}

void TVantorelMainForm::EditorChange(int32_t stage) {
  {
    // The inner block ends the pause before UpdateImage runs; the calculator is held only while
    // the stage flags change.
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    Doc.InvalidateLutStages(stage);
  }
  // Under a lock the stages are still marked, but the redraw is left to whoever holds the lock.
  if (Doc.UpdateLockCount == 0) Doc.UpdateImage(true, false);
}

void TVantorelMainForm::TransformBrightnessKnobChange(TController* sender) {
  // The control's Tag carries the number of the stage to invalidate. A sender that is not a
  // TControlWidget falls back to stage 0.
  const auto* w = dynamic_cast<TControlWidget*>(sender);
  EditorChange(w ? w->Tag : 0);
}

void TVantorelMainForm::InvalidateMaskStage() {
  // An edit made outside a lock also switches the Mask page on. Code that must not touch the
  // switch has to hold UpdateLockCount during the call.
  if (Doc.UpdateLockCount == 0) SetPageSwitch(piMask, true);
  const int32_t type = Doc.Preset && Doc.Preset->Mask ? Doc.Preset->Mask->MaskType->Value : 0;
  // The two difference types leave MaskStepLut's Computed flag as it is; the other types clear it,
  // so that LUT no longer counts as computed.
  if (Doc.PresetCalculator && type != MaskTypeDifference && type != MaskTypeColorDifference)
    MarkStale(Doc, Doc.PresetCalculator->MaskStepLut);
  // The pause inside MarkStale ended when it returned, so the stage flags need one of their own.
  // Nothing is redrawn here; callers follow up with UpdateImage.
  const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
  Doc.InvalidateLutStages(StageInput);
}

// ---------------------------------------------------------------- tools

void TVantorelMainForm::SelectToolForPage() {
  TEditorToolControls& t = EditorTools;
  // The pickers and the tool groups compete for the same clicks on the image, so every picker
  // switch in this list goes off before a tool is chosen.
  SwitchOff(t.CurvesColorPickerGlyphSwitch);
  SwitchOff(t.ToolsMask1ColorPickerButton);
  SwitchOff(t.CLGridRotationPickerGSwitch);
  SwitchOff(t.WhiteBalancePickerGlyphSwitch);
  const int32_t page = CurrentPageItem();
  // A targeted tool works only on its own page. On leaving, it is parked and not cleared, so its
  // index is not lost.
  if (page != piTransform) Park(t.ABGridTATTypeRadioGroup);
  if (page != piCurves) Park(t.CurvesTATTypeRadioGroup);
  // The general tool comes back only when neither targeted group holds a selection and it is
  // itself parked. RestoredItem therefore gets only negative indices here.
  if (t.ToolQelRadioGroup && !Selected(t.ABGridTATTypeRadioGroup) && !Selected(t.CurvesTATTypeRadioGroup) &&
      !Selected(t.ToolQelRadioGroup))
    t.ToolQelRadioGroup->SetItemIndex(RestoredItem(t.ToolQelRadioGroup->ItemIndex()));
  // Set to -1 directly and not through Park, so this choice is dropped and not remembered.
  if (t.ModelCurvesTATTypeRadioGroup) t.ModelCurvesTATTypeRadioGroup->SetItemIndex(-1);
}

// Brings everything that depends on the general tool into line with it: first the index is
// corrected, then the competing selectors are parked, and then marquee mode, mixer controls, dot
// dragging and cursors are derived from the result. It also runs usefully with no tool selected,
// where the tool number is -1.
void TVantorelMainForm::ToolQelRadioGroupChange(TController*) {
  TEditorToolControls& t = EditorTools;
  TQelRadioGroup* g = t.ToolQelRadioGroup;
  if (!g) return;
  // For an empty list this is -1, and the clamp below then deselects. With 6 items the highest
  // index kept is 5.
  const int32_t last = static_cast<int32_t>(g->Items().size()) - 1;
  if (g->ItemIndex() > last) g->SetItemIndex(last);
  const int32_t i = g->ItemIndex();
  // An item with an empty caption is a gap in the list, so the index moves one back: an empty item
  // 4 becomes item 3. Item 0 has nothing before it and is kept.
  if (i > 0 && i <= last && g->Items()[static_cast<size_t>(i)].empty()) g->SetItemIndex(i - 1);
  // Both targeted groups are parked before SelectToolForPage, which then finds this group selected
  // and leaves it alone. A negative index skips the block, so when another selector parks this
  // group, that selector is not parked in turn.
  if (g->ItemIndex() >= 0) {
    Park(t.ABGridTATTypeRadioGroup);
    Park(t.CurvesTATTypeRadioGroup);
    SelectToolForPage();
  }
  const int32_t tool = g->ItemIndex() >= 0 ? g->ItemIndexWithSubtools() : -1;
  if (t.ImageWithZoom1) t.ImageWithZoom1->SelectionMode = ImageMarqueeMode(tool, CurrentPageItem());
  // The rule groups and the total labels take turns: pull-in and push-out show the rules, any
  // other tool shows the totals.
  const bool rules = tool == toolPullIn || tool == toolPushOut;
  for (int k = 0; k < 3; ++k) {
    if (t.CMRuleRadioGroups[k]) t.CMRuleRadioGroups[k]->setVisible(rules);
    if (t.ChannelMixerTotalLabelBoxes[k]) t.ChannelMixerTotalLabelBoxes[k]->setVisible(!rules);
  }
  const std::array<TDisplacementGridBox*, 2> cl = CLGridBoxes();
  const std::array<TDisplacementGridBox*, 3> boxes2D = Curves2DGridBoxes();
  // ApplyToolCursors sets this flag again for the AB and CL boxes, but not for the three 2D boxes,
  // which keep the value given here.
  for (TDisplacementGridBox* box : {ABGridBox(0), ABGridBox(1), cl[0], cl[1], boxes2D[0], boxes2D[1], boxes2D[2]})
    if (box) box->AllowPointsMove = GridDotsDraggable(tool);
  UpdateChartOverlayControls();
  UpdateToolCursors();
}

void TVantorelMainForm::ABGridTATTypeRadioGroupChange(TController*) {
  // Parking this group leaves it unselected. Returning early keeps that from parking the general
  // tool which has just taken over.
  if (!Selected(EditorTools.ABGridTATTypeRadioGroup)) return;
  Park(EditorTools.ToolQelRadioGroup);
  SelectToolForPage();
  UpdateToolCursors();
}

void TVantorelMainForm::WhiteBalancePickerGlyphSwitchClick(TController*) {
  TEditorToolControls& t = EditorTools;
  if (t.WhiteBalancePickerGlyphSwitch && t.WhiteBalancePickerGlyphSwitch->State()) {
    // SelectToolForPage must not run in this branch, as it would switch this very picker off
    // again. It belongs to the other branch, where it brings the parked tool back.
    ParkToolSelectors();
  } else {
    SelectToolForPage();
  }
  UpdateToolCursors();
}

void TVantorelMainForm::UpdateToolCursors() {
  // Calls made before AppReady is set do nothing and are not queued, so the cursors need another
  // call once the window is ready.
  if (AppReady) ApplyToolCursors();
}

// Gathers the tool, page, key and picker state into one plain structure, lets ChooseToolCursors
// decide, and hands the result to the widgets. A new condition for a cursor belongs in
// TCursorInputs, so that the decision stays in one place.
void TVantorelMainForm::ApplyToolCursors() {
  const TEditorToolControls& t = EditorTools;
  TCursorInputs in;
  in.Tool = Selected(t.ToolQelRadioGroup) ? t.ToolQelRadioGroup->ItemIndexWithSubtools() : -1;
  in.Page = CurrentPageItem();
  in.Alt = IsAltDown();
  in.Shift = IsShiftDown();
  in.SpaceHeld = SpaceHeld;
  // The raw indices are passed on, so a parked group arrives as a negative number and not as a
  // tool.
  in.ReplaceTool = t.ABGridTATTypeRadioGroup ? t.ABGridTATTypeRadioGroup->ItemIndex() : -1;
  in.CurveTargetTool = t.CurvesTATTypeRadioGroup ? t.CurvesTATTypeRadioGroup->ItemIndex() : -1;
  in.CurveToolDrag = EditorState.CurveToolDrag;
  in.CurvesColorPickerOn = t.CurvesColorPickerGlyphSwitch && t.CurvesColorPickerGlyphSwitch->State();
  in.WhiteBalancePickerOn = t.WhiteBalancePickerGlyphSwitch && t.WhiteBalancePickerGlyphSwitch->State();
  in.CLAxisPickerOn = t.CLGridRotationPickerGSwitch && t.CLGridRotationPickerGSwitch->State();
  in.MaskChannel = Doc.Preset && Doc.Preset->Mask ? Doc.Preset->Mask->MaskType->Value : MaskChannel3DHSL;
  in.ShowReference = EditorState.ShowReference;
  const TToolCursors out = ChooseToolCursors(in);
  ApplyCursor(t.ImageWithZoom1, out.ImageWithZoom1);
  ApplyCursor(t.BeforeImage, out.BeforeImage);
  for (QWidget* plate : t.SwatchPlates) ApplyCursor(plate, out.SwatchPlates);
  ApplyCursor(t.CheckerPlate1, out.CheckerPlate1);
  ApplyCursor(t.CheckerPlate2, out.CheckerPlate2);
  const std::array<TDisplacementGridBox*, 2> cl = CLGridBoxes();
  const std::array<TDisplacementGridBox*, 3> boxes2D = Curves2DGridBoxes();
  for (TDisplacementGridBox* box : {ABGridBox(0), ABGridBox(1), cl[0], cl[1], boxes2D[0], boxes2D[1], boxes2D[2]}) {
    ApplyCursor(box, out.GridBoxes);
  }
  // Replaces what ToolQelRadioGroupChange set from the tool alone; this result also takes the held
  // keys, the pickers and the page as inputs.
  for (TDisplacementGridBox* box : {ABGridBox(0), ABGridBox(1), cl[0], cl[1]})
    if (box) box->AllowPointsMove = out.GridDotsDraggable;
  EditorState.Cursors = out;
}

void TVantorelMainForm::SetColorDropTarget(QWidget* control) {
  // The target is kept in three places: the editor state, the main image view and each colour
  // watch that can start a drag. They must change together, or drags from different sources would
  // see different targets.
  EditorState.ColorDropTarget = control;
  if (EditorTools.ImageWithZoom1) EditorTools.ImageWithZoom1->DragTarget = control;
  for (QWidget* w : EditorTools.ColorDragSources)
    if (auto* watch = dynamic_cast<TQelColorWatch*>(w)) watch->DragTarget = control;
}

// ---------------------------------------------------------------- the image view

namespace {

// Returns the tool with its subtool counted in, or -1 when none is selected. Comparisons with tool
// constants rely on this form and not on the plain item index.
int32_t CurrentTool(const TEditorToolControls& t) {
  return Selected(t.ToolQelRadioGroup) ? t.ToolQelRadioGroup->ItemIndexWithSubtools() : -1;
}

// A buffer of either depth is enough. A null view gives false, and Image1MouseUp relies on that
// before it uses its sender.
bool HasPixels(const TImageWithZoom* view) { return view && (view->Source.Image32.Data || view->Source.Image64.Data); }

// Unpacks a 32-bit colour with red in bits 16 to 23 and converts it to the selected colour model.
// For 0xFF8000 the inputs are 255/255 = 1.0, 128/255 = 0.502 and 0. Bits 24 to 31 are ignored.
void ModelOf(uint32_t c, double& l, double& a, double& b) {
  float fl = 0, fa = 0, fb = 0;
  SelectedColorModel().Forward(fl, fa, fb, ((c >> 16) & 0xFFu) / 255.0f, ((c >> 8) & 0xFFu) / 255.0f,
                               (c & 0xFFu) / 255.0f);
  l = fl, a = fa, b = fb;
}

}  // namespace

void TVantorelMainForm::Image1MouseDown(TImageWithZoom* sender, Qt::MouseButton button, int x, int y) {
  if (button != Qt::LeftButton || !sender) return;
  // Qt does not support exceptions thrown out of event handling, so standard ones end in a message
  // here.
  try {
    const int32_t tool = CurrentTool(EditorTools);
    // The alpha marquee does its work in ImageWithZoom1Selection once the rectangle is drawn, so
    // the press itself must not pick a colour.
    if (tool == toolAlphaMarquee || !HasPixels(sender)) return;
    if (!Doc.PresetCalculator || !Doc.PresetCalculator->StepLuts[5].Computed) return;
    // Cleared before the choice below, so a press that previews nothing does not keep the step of
    // an earlier press.
    Doc.PreviewStep = psNone;
    // The first test matters: with no active box and no LB box, two null pointers would compare
    // equal.
    const bool activeIsLB = ActiveGridBox && ActiveGridBox == CLGridBoxes()[1];
    const uint8_t step = ImagePressPreviewStep(CurrentPageItem(), tool, IsAltDown(), IsShiftDown(), activeIsLB);
    if (step != psNone) {
      Doc.PreviewStep = step;
      const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
      Doc.InvalidateLutStages(StageMaskKey);
    }
    // Set before the zoom branch and the height test return, so it also covers presses that pick
    // no colour. Image1MouseUp clears it.
    EditorState.MousePressedOnImage = true;
    if (tool == toolZoomIn || tool == toolZoomOut) {
      // Alt swaps the two zoom tools: zoom-out with Alt gives false != true, so it zooms in. The
      // factors multiply to almost exactly 1, so one step in and one step out return to nearly the
      // same scale.
      const bool in = (tool == toolZoomIn) != IsAltDown();
      sender->ZoomAt(x, y, in ? 1.33333f : 0.75000185f);
      return;
    }
    EditorState.PressX = x;
    EditorState.PressY = y;
    // A press at or below the bottom edge has its position stored but reads no pixel.
    if (y >= sender->height()) return;
    bool isReference = false;
    const uint32_t color = sender->PixelAt(x, y, isReference, PickerRadius());
    ColorSourceMouseDown(color, button, KeyModifiersNow(), isReference, x, y);
  } catch (const std::exception&) {
    ShowMessageProc("Exception in TMainForm.Image1MouseDown");
  }
}

void TVantorelMainForm::Image1MouseMove(TImageWithZoom* sender, int x, int y) {
  try {
    if (!sender || sender->Panning() || !Doc.CurrentLut()) return;
    // Outside the view no pixel can be read, so the picker keeps its last values and only the drag
    // handling at the end of the method still runs.
    if (x >= 0 && y >= 0 && x < sender->width() && y < sender->height()) {
      if (ActiveGridBox && !ActiveGridBox->Dragging()) {
        EditorState.MoveX = x;
        EditorState.MoveY = y;
      }
      // During a curve tool drag the picked colour stays as it was, so the drag keeps referring to
      // the colour it started from.
      if (!EditorState.CurveToolDrag) {
        bool isReference = false;
        const bool fromReference = sender == EditorTools.BeforeImage && EditorState.ShowReference;
        const uint32_t color = fromReference ? sender->ReferencePixelAt(x, y, PickerRadius())
                                             : sender->PixelAt(x, y, isReference, PickerRadius());
        EditorState.PickerSourceColor = color;
        const auto lut = Doc.CurrentLut();
        // A reference pixel is shown unprocessed, so source and result are the same there.
        // Otherwise the alpha byte is forced to 255 before the LUT is applied. The LUT is fetched
        // anew and tested again, as the check at the top covered a separate call.
        EditorState.PickerResultColor =
            fromReference || !lut ? color : lut->ProcessColorBGRA32InGammaProfile(color | 0xFF000000u);
        EditorState.PickerLive = true;
        ModelOf(color, EditorState.PickerL, EditorState.PickerA, EditorState.PickerB);
      }
      const int32_t channel = Doc.Preset && Doc.Preset->Mask ? Doc.Preset->Mask->MaskType->Value : MaskChannel3DHSL;
      if (CurrentPageItem() == piMask && EditorState.MousePressedOnImage &&
          (channel == MaskChannelHSP || channel == MaskChannelLCH)) {
        const uint32_t color = EditorState.PickerSourceColor;
        // A drag keeps widening the mask ranges (with Alt: narrowing them).
        Qt::KeyboardModifiers keys = KeyModifiersNow();
        if (!keys.testFlag(Qt::AltModifier)) keys |= Qt::ShiftModifier;
        ColorSourceMouseDown(color, Qt::LeftButton, keys, false, x, y);
      }
      UpdatePicker();
      if (ActiveGridBox && !ActiveGridBox->Dragging() &&
          (Doc.PreviewStep == psABGrid || Doc.PreviewStep == psTransformImage)) {
        const bool doubleOn = Doc.Preset && Doc.Preset->ABGrid && Doc.Preset->ABGrid->Double->GetBoolean();
        // Maps the stored threshold from 0..1 to -100..100: 0.5 gives 0 and 0.75 gives 50.
        // SelectGridDotsInMarquee uses the same formula, and both must agree on which grid a
        // colour belongs to.
        const int32_t threshold = Doc.Preset && Doc.Preset->ABGrid
                                      ? RoundHalfEven<int32_t>(Doc.Preset->ABGrid->HSThreshold->Value * 200.0 - 100.0)
                                      : 0;
        // Box 1 holds the shadows grid and is chosen by the lightness under the cursor. If that
        // box does not exist, box 0 serves for the shadows too.
        TDisplacementGridBox* box =
            ColorInShadowsGrid(doubleOn, threshold, EditorState.PickerL) && ABGridBox(1) ? ABGridBox(1) : ABGridBox(0);
        if (box) {
          ActiveGridBox = box;
          T2DEnvelopeDots* d = box->Lattice();
          int32_t col = 0, row = 0;
          // The lattice is addressed in tenths of a model unit: an a value of 12.34 is looked up
          // as 123.
          d->NearestIndexAt(RoundHalfEven<int32_t>(10 * EditorState.PickerA),
                            RoundHalfEven<int32_t>(10 * EditorState.PickerB), col, row);
          d->EditorCol = col;
          d->EditorRow = row;
          box->update();
          Doc.UpdateImage(true, false);
        }
      }
    }
    // Stands outside the bounds test so that a drag goes on after the cursor leaves the view. It
    // then works with the last colour that was read.
    if (ToolState.MixerDrag || ToolState.Mask3DDrag || ToolState.CurveSetPointDrag)
      ColorSourceMouseMove(EditorState.PickerSourceColor, KeyModifiersNow(), false, x, y);
  } catch (const std::exception&) {
    ShowMessageProc("Exception in TMainForm.Image1MouseMove");
  }
}

void TVantorelMainForm::Image1MouseUp(TImageWithZoom* sender, Qt::MouseButton button, int x, int y) {
  if (button == Qt::LeftButton && HasPixels(sender)) {
    const int32_t page = CurrentPageItem();
    // On the pages other than these three, a press may have passed the drag to the active grid
    // box, which needs its own release to finish. The three named pages end the gesture through
    // ColorSourceMouseUp instead.
    if (ActiveGridBox && page != piMask && page != piCurves && page != piChannels) {
      // Ends a dot drag the picker handed over to the grid box.
      const QPointF local = ActiveGridBox->mapFromGlobal(sender->mapToGlobal(QPointF(x, y)));
      // As Qt does for real releases, the left button is named as the cause while the set of
      // buttons still held is empty. sendEvent delivers at once and does not take ownership, so
      // the event can live on the stack.
      QMouseEvent release(QEvent::MouseButtonRelease, local, sender->mapToGlobal(QPointF(x, y)), Qt::LeftButton,
                          Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(ActiveGridBox, &release);
    } else {
      const int32_t tool = CurrentTool(EditorTools);
      if (tool >= 0 && tool < toolZoomIn) {
        EditorState.MoveX = x;
        EditorState.MoveY = y;
        bool isReference = false;
        const TRGBAPixel64 c = sender->PixelAt64(x, y, isReference, PickerRadius());
        const uint32_t color = RGBA64ToBGRA32(c);
        ColorSourceMouseUp(color, KeyModifiersNow());
      }
    }
  }
  // Runs for any button and even without an image, so no press state outlives a release.
  EditorState.MousePressedOnImage = false;
  EditorState.CurvePointPicked = false;
}

void TVantorelMainForm::ImageWithZoom1Selection(TImageWithZoom* sender) {
  if (!sender) return;
  const int32_t tool = CurrentTool(EditorTools);
  // Coordinates are converted through the pane in which the drag took place; the main pane stands
  // in when none was recorded.
  TViewPane* pane = sender->DragPane ? sender->DragPane : &sender->Pane1;
  const int32_t w = std::abs(sender->SelX2 - sender->SelX1), h = std::abs(sender->SelY2 - sender->SelY1);
  if (tool == toolMarquee) {
    SelectGridDotsInMarquee(IsAltDown());
  } else if (tool == toolZoomWindow) {
    if (!pane->View) return;
    if (!ZoomMarqueeResets(w, h)) {
      TRect r;
      // The smaller corner goes to left and top and the larger to right and bottom, so dragging up
      // and to the left gives the same rectangle as dragging down and to the right.
      r.Left = ViewZoomScreenToImageX(*pane, std::min(sender->SelX1, sender->SelX2));
      r.Top = ViewZoomScreenToImageY(*pane, std::min(sender->SelY1, sender->SelY2));
      r.Right = ViewZoomScreenToImageX(*pane, std::max(sender->SelX1, sender->SelX2));
      r.Bottom = ViewZoomScreenToImageY(*pane, std::max(sender->SelY1, sender->SelY2));
      ViewZoomSetRect(*pane->View, r);
    } else {
      ViewZoomReset(*pane->View);
    }
    sender->Refresh();
  } else if (tool == toolAlphaMarquee) {
    // The pane's view address tells which picture was marked, so the alpha edit goes to the
    // reference image or to the source image.
    const bool reference = pane->View == &sender->ReferenceView;
    TImage64& image = reference ? ReferenceImage.I : Doc.SourceImage.Image64;
    if (!image.Data) return;
    // A tiny marquee takes the whole image, so the corners need not be exact.
    const int32_t x1 = ViewZoomScreenToImageX(*pane, sender->SelX1), y1 = ViewZoomScreenToImageY(*pane, sender->SelY1);
    int32_t x2 = ViewZoomScreenToImageX(*pane, sender->SelX2), y2 = ViewZoomScreenToImageY(*pane, sender->SelY2);
    // Width and height are in screen pixels and are added: 3 by 1 still collapses to a point, 3 by
    // 2 is a real rectangle.
    if (w + h <= 4) x2 = x1, y2 = y1;
    ApplyAlphaMarquee(image, x1, y1, x2, y2, IsShiftDown(), IsAltDown());
    if (!EditorState.UseAlphaChannel) {
      ShowMessageProc(
          Tr("You are editing alpha channel, but alpha channel usage is disabled. It will be enabled now. "
             "You can disable it again using Image - Use Alpha channel menu"));
      // The setting lives in the editor state, in the view and in the menu's check mark. The check
      // mark is changed under the lock, so that its change handling starts no update of its own.
      EditorState.UseAlphaChannel = true;
      sender->UseAlphaChannel = true;
      ++Doc.UpdateLockCount;
      if (Pages && Pages->MenuImageUseAlphaChannel) Pages->MenuImageUseAlphaChannel->setChecked(true);
      --Doc.UpdateLockCount;
    }
    // The alpha values have changed in the image itself, so both bitmaps made from it are rebuilt
    // before UpdateImage works with them.
    sender->MakeVisibleBitmaps();
    GetProcessingBitmap();
    Doc.UpdateImage(true, false);
  }
}

void TVantorelMainForm::SelectGridDotsInMarquee(bool remove) {
  TImageWithZoom* view = EditorTools.ImageWithZoom1;
  if (!view || !HasPixels(view) || !Doc.Preset) return;
  const std::array<TDisplacementGridBox*, 2> cl = CLGridBoxes();
  // Shift keeps what was selected before; without it the AB and CL lattices start from nothing,
  // whichever page is open.
  if (!IsShiftDown())
    for (TDisplacementGridBox* box : {ABGridBox(0), ABGridBox(1), cl[0], cl[1]})
      if (box) box->Lattice()->DeselectAll();
  const TImageVBPP& image = view->Source;
  const int32_t iw = image.Image64.Data ? image.Image64.Width : image.Image32.Width;
  const int32_t ih = image.Image64.Data ? image.Image64.Height : image.Image32.Height;
  TViewPane& pane = view->DragPane ? *view->DragPane : view->Pane1;
  const TPixelRect rect =
      ClampMarquee(ViewZoomScreenToImageX(pane, view->SelX1), ViewZoomScreenToImageY(pane, view->SelY1),
                   ViewZoomScreenToImageX(pane, view->SelX2), ViewZoomScreenToImageY(pane, view->SelY2), iw, ih);
  const int32_t page = CurrentPageItem();
  TMarqueeSelection sel;
  sel.ToolsPage = page == piMask;
  sel.TransformPage = page == piTransform;
  sel.Remove = remove;
  // These are borrowed pointers into the preset, the calculator and the boxes. They stay null
  // where an owner is missing, and the structure must not outlive this call.
  if (Doc.Preset->Mask) sel.MaskLut = &Doc.Preset->Mask->Mask3D;
  if (Doc.PresetCalculator) sel.StageLut = &Doc.PresetCalculator->StepLuts[1];
  sel.Highlights = ABGridBox(0) ? ABGridBox(0)->Lattice() : nullptr;
  sel.Shadows = ABGridBox(1) ? ABGridBox(1)->Lattice() : nullptr;
  sel.LA = cl[0] ? cl[0]->Lattice() : nullptr;
  sel.LB = cl[1] ? cl[1]->Lattice() : nullptr;
  if (Doc.Preset->ABGrid) {
    sel.DoubleOn = Doc.Preset->ABGrid->Double->GetBoolean();
    sel.Threshold = RoundHalfEven<int32_t>(Doc.Preset->ABGrid->HSThreshold->Value * 200.0 - 100.0);
  }
  if (Doc.Preset->CLGrid) {
    const TCLPlaneGeometry plane =
        TCLPlaneGeometry::FromSlider(Doc.Preset->CLGrid->GridRotation->Value, SelectedColorModel().Id);
    sel.AxisAngle = plane.Angle;
    sel.ChromaScale = plane.Scale;
  }
  // The lock holds back updates while dots are being selected, and the pause keeps the calculator
  // from reading half-changed data. Both end before the code below, because InvalidateMaskStage
  // acts on the Mask switch only when the lock count is zero.
  ++Doc.UpdateLockCount;
  {
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    SelectGridDotsInMarqueeCore(image, rect, PickerRadius(), sel);
  }
  --Doc.UpdateLockCount;
  if (sel.ToolsPage) {
    RedrawMaskImage();
    InvalidateMaskStage();
    Doc.UpdateImage(true, false);
    return;
  }
  if (sel.TransformPage) {
    // LastInShadows is filled in by the selection just made, so the grid that received the last
    // dot becomes the active one.
    TDisplacementGridBox* box = sel.LastInShadows && ABGridBox(1) ? ABGridBox(1) : ABGridBox(0);
    if (box) {
      ActiveGridBox = box;
      box->SetManualFocus(true);
    }
  } else if (cl[0]) {
    ActiveGridBox = cl[0];
  }
  for (TDisplacementGridBox* box : {ABGridBox(0), ABGridBox(1), cl[0], cl[1]})
    if (box) box->update();
  if (Pages && Pages->Transform) Pages->Transform->UpdateHueSat();
}

// ---------------------------------------------------------------- keys

void TVantorelMainForm::ToolKey(int32_t tool, bool nextSubtool) {
  TQelRadioGroup* tools = EditorTools.ToolQelRadioGroup;
  if (!tools) return;
  // Pressing the key of the tool already in use moves to its next subtool, if the caller allows
  // it; in other cases the tool is selected.
  if (tools->ItemIndex() == tool && nextSubtool)
    tools->NextSubtool();
  else
    tools->SetItemIndex(tool);
}

void TVantorelMainForm::ToggleSwitchKey(int32_t digit) {
  if (digit == 8) {
    if (TGlyphSwitch* s = ExtLutPanel ? ExtLutPanel->ExternalLUTGlyphSwitch : nullptr) {
      // The state is flipped first and the click handler called by hand afterwards, as the handler
      // works from the new state. Digits other than 8 and 9, or a missing panel, do nothing.
      s->SetState(!s->State());
      ExternalLUTGlyphSwitchClick();
    }
  } else if (digit == 9) {
    if (TGlyphSwitch* s = MasterPage ? MasterPage->MasterGlyphSwitch : nullptr) {
      s->SetState(!s->State());
      MasterPage->MasterGlyphSwitchClick(s);
    }
  }
}

// ---------------------------------------------------------------- page commands

void TVantorelMainForm::ShowExperimentalControls() {
  // The mode is kept both in the window and in the editor state, and the two are set together.
  ExperimentalMode = true;
  EditorState.ExperimentalMode = true;
  if (RGBCurvesPage) RGBCurvesPage->SetBlockEditing(SignalPath && SignalPath->BlockEditingEnabled);
  ShowExperimentalChartControls();
  if (Import3DLFileexperimental1) Import3DLFileexperimental1->setVisible(true);
  if (Commands)
    for (const char* name : {"ExtractABgridfromExtLUT1", "ExtractRGBCurvesABgridfromExtLUT1"})
      if (QAction* item = Commands->Item(name)) item->setVisible(true);
  DrawSignalPath();
}

void TVantorelMainForm::Turncurrenttabonoff1Click() {
  const int32_t item = CurrentPageItem();
  if (item < 0 || item >= PageItemCount) return;
  // The switch's own change handling recomputes and records the step; the
  // Ctrl+click reset of the page selector is not run, as the key of this
  // command holds Ctrl and would throw the page's work away.
  Pages->SetPageSwitch(item, !PageSwitch(item));
}

void TVantorelMainForm::MenuRandomizeCurrentPageClick() {
  const int32_t item = CurrentPageItem();
  // Volume and CL Grid are not randomised. The range test also drops a negative index, when no
  // page is selected.
  if (item == piVolume || item == piCLGrid || item < 0 || item >= PageItemCount) return;
  RandomizePage(item);
}

void TVantorelMainForm::ResetTab1Click() { ResetMask("Reset Mask"); }

// The caption is the untranslated text; it goes through Tr only when the undo step is recorded.
void TVantorelMainForm::ResetMask(const std::string& caption) {
  if (!Doc.Preset || !Doc.Preset->Mask) return;
  TMaskAdjustments& mask = *Doc.Preset->Mask;
  {
    // The mask is emptied and its work LUT marked as not computed under one pause, so the
    // calculator cannot pair the cleared mask with the old LUT.
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    mask.Mask3D.Clear();
    if (Doc.PresetCalculator) Doc.PresetCalculator->MaskWorkLut.Computed = 0;
  }
  for (TControlledParameterCurve* curve : {mask.Curve1, mask.Curve2, mask.Curve3})
    if (curve) curve->Dots->ResetFlatTop(2);
  if (MaskPage)
    for (TEnvelopeGraphBox* box : MaskPage->MaskCurveEnvelopeGraphBoxes) box->update();
  SetPageSwitch(piMask, false);
  InvalidateMaskStage();
  Doc.UpdateImage(true, false);
  // Recorded last, so that the step holds the document as the reset left
  // it, the page switch included.
  Doc.AddUndoStep(Tr(caption), false);
}

// Sets the three mode settings that go beyond ChannelMixerReset's own call, all under one lock,
// and then lets ChannelMixerReset do the rest with the lock released.
void TVantorelMainForm::Resetall1Click() {
  ++Doc.UpdateLockCount;
  const TChannelsPage* c = ChannelsPage;
  TChannelMixerAdjustments* u = Doc.Preset ? Doc.Preset->ChannelMixer : nullptr;
  // The control is preferred, so that the page shows the new value; the parameter is written
  // directly only when the page has no such control. If both are missing, the setting is skipped.
  auto set = [](TController* control, TControlledParameterInteger* p, int32_t v) {
    if (control)
      control->SetControllerValue(v);
    else if (p)
      p->SetValue(v);
  };
  set(c ? c->ChannelMixerLumaModeComboBox : nullptr, u ? u->LumaMode : nullptr, 1);
  set(c ? c->ChannelMixerClipProtectGlyphSwitch : nullptr, u ? u->ClipProtect : nullptr, 0);
  set(c ? c->ChannelMixerAutoGammaGlyphSwitch : nullptr, u ? u->AutoGamma : nullptr, 1);
  --Doc.UpdateLockCount;
  ChannelMixerReset();
}

// Measures three channel values, brings them to linear light, turns each into an offset position
// and writes it to the mixer. The array is converted in place, so the steps must stay in this
// order.
void TVantorelMainForm::Autooffset1Click() {
  if (!Doc.Preset) return;
  double v[3];
  MeasureAutoOffset(Doc.SourceImage, v);
  // The panel's combo box has priority over the preset, and 0 applies when neither exists.
  const int32_t inputLog = LogPanel                 ? LogPanel->InputLogComboBox->GetControllerValue()
                           : Doc.Preset->LogDecoder ? Doc.Preset->LogDecoder->InputLog->Value
                                                    : 0;
  // Zero or less means no log input, so the gamma of the current colour space is enough. For a log
  // input the values must pass through the decoder and basic stages instead.
  if (inputLog <= 0) {
    for (double& x : v) x = GammaToLinear(Doc.ColorSpaceContext.GammaId, static_cast<float>(x));
  } else {
    LineariseThroughInputStages(Doc.Preset->LogDecoder, Doc.Preset->Basic, Doc.ColorSpaceContext, v);
  }
  const TChannelsPage* c = ChannelsPage;
  TChannelMixerAdjustments* u = Doc.Preset->ChannelMixer;
  TController* boxes[3] = {c ? c->ChannelMixerRedOffsetLabelBox : nullptr,
                           c ? c->ChannelMixerGreenOffsetLabelBox : nullptr,
                           c ? c->ChannelMixerBlueOffsetLabelBox : nullptr};
  TControlledParameterSingle* params[3] = {u ? u->OffsetR : nullptr, u ? u->OffsetG : nullptr,
                                           u ? u->OffsetB : nullptr};
  for (int k = 0; k < 3; ++k) {
    const float position = static_cast<float>(AutoOffsetPosition(v[k]));
    if (boxes[k])
      boxes[k]->SetControllerValueS(position);
    else if (params[k])
      params[k]->SetValue(position);
  }
  // Recorded once after the loop, so a single undo takes back all three offsets.
  Doc.AddUndoStep(Tr("Channel Mixer Auto Offset"), false);
  Doc.UpdateImage(true, false);
}
