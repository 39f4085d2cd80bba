// The editor pattern's commands: the page selector's switches, binding the
// pages, the tool selectors and cursors, the image view's presses and
// marquee, the page keys and the page commands.

#include "app/commands/EditorCommands.h"

#include <QAction>
#include <QCoreApplication>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "app/commands/CommandTable.h"
#include "app/document/PreferencesModel.h"
#include "app/document/ProgramFlags.h"
#include "app/document/Texts.h"
#include "app/document/VantorelDocument.h"
#include "app/pages/CLGridPage.h"
#include "app/pages/CLPlaneGeometry.h"
#include "app/pages/ChannelsPage.h"
#include "app/pages/Curves2DPage.h"
#include "app/pages/EditorPattern.h"
#include "app/pages/ExtLutPanel.h"
#include "app/pages/MaskPage.h"
#include "app/pages/MasterPage.h"
#include "app/pages/ModelCurvesPage.h"
#include "app/pages/OnImageTools.h"
#include "app/pages/Page.h"
#include "app/pages/RGBCurvesPage.h"
#include "app/pages/SignalPathPanel.h"
#include "app/pages/ToolsPanel.h"
#include "app/pages/TransformPage.h"
#include "app/pages/VolumePage.h"
#include "base/ImageRowWorkers.h"
#include "base/MiscPortableGUI.h"
#include "base/Rounding.h"
#include "base/ShowMessageUniversal.h"
#include "colour/LibColorModels.h"
#include "colour/LogGamma.h"
#include "controls/ControlWidget.h"
#include "controls/DisplacementGridBox.h"
#include "controls/EnvelopeGraphBox.h"
#include "controls/GlyphSwitch.h"
#include "controls/ImageWithZoom.h"
#include "controls/LabelBox.h"
#include "controls/QelColorWatch.h"
#include "controls/QelComboBox.h"
#include "controls/QelCursors.h"
#include "controls/QelRadioGroup.h"
#include "lut/EnvelopeDots.h"
#include "lut/LUTColorOperations.h"
#include "lut/LUTMasks.h"
#include "lut/Lib3DLUT.h"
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

namespace {

// Parking replaces the selected index with a negative one from which RestoredItem can later bring
// the item back. A group that is already below zero is left alone, so parking twice does not
// overwrite the remembered item.
void Park(TQelRadioGroup* group) {
  if (group && group->ItemIndex() >= 0) group->SetItemIndex(ParkedItem(group->ItemIndex()));
}

// A parked group has a negative index and so counts as not selected, the same as a group without
// any choice or a missing one.
bool Selected(const TQelRadioGroup* group) { return group && group->ItemIndex() >= 0; }

void SwitchOff(TGlyphSwitch* s) {
  if (s) s->SetState(false);
}

// Takes the program's cursor numbers. The default is not a shape but the removal of the widget's
// own cursor, after which Qt shows the parent's.
void ApplyCursor(QWidget* w, int32_t n) {
  if (!w) return;
  if (n == CursorDefault)
    w->unsetCursor();
  else if (n == CursorArrow)
    w->setCursor(Qt::ArrowCursor);
  else
    w->setCursor(ProgramCursor(n));
}

// The combo box index serves directly as the radius. Without a selected item the index is
// negative, and it is then taken as 0.
int32_t PickerRadius() { return std::max(0, VantorelPreferences().ItemIndex("PickerAreaComboBox")); }

// The calculator may not read half-changed stage flags.
void MarkStale(TVantorelDocument& doc, T3DLut& lut) {
  // The pause is held by this object until the function returns, so the flag is written while the
  // calculator stands still.
  const TVantorelDocument::TCalculatorPause pause = doc.PauseCalculator();
  lut.Computed = 0;
}

}  // namespace

TEditorCommands::TEditorCommands(TVantorelDocument& doc, TCommandTable& commands, TOnImageToolState& toolState,
                                 const TGridPageState& grid, TImage64Holder& referenceImage, const TPages& pages,
                                 const TSelectorControls& selector, QObject* parent)
    : QObject(parent),
      FDoc(doc),
      FCommands(commands),
      FToolState(toolState),
      FGrid(grid),
      FReferenceImage(referenceImage),
      FPages(pages),
      FPageSelector(selector.PageSelector),
      FTransform(selector.Transform),
      FToolsPanel(selector.ToolsPanel),
      FUseAlphaChannelItem(selector.UseAlphaChannelItem) {
  setObjectName("EditorCommands");
}

// Any number other than 0 gives the second box. The result is null without the transform page, so
// callers test it before use.
TDisplacementGridBox* TEditorCommands::ABBox(int32_t which) const {
  if (!FTransform) return nullptr;
  return which == 0 ? FTransform->DisplacementGridBox1 : FTransform->DisplacementGridBox2;
}

// Without the page both entries are null. Callers index the array without asking for the page and
// test the single entries instead.
std::array<TDisplacementGridBox*, 2> TEditorCommands::CLBoxes() const {
  if (!FPages.CLGrid) return {nullptr, nullptr};
  return {FPages.CLGrid->DisplacementGridBoxLA, FPages.CLGrid->DisplacementGridBoxLB};
}

std::array<TDisplacementGridBox*, 3> TEditorCommands::Boxes2D() const {
  if (!FPages.Curves2D) return {};
  return FPages.Curves2D->Boxes();
}

// Without a page selector the transform page counts as the current one, so code that depends on
// the page still has a valid item.
int32_t TEditorCommands::CurrentPageItem() const { return FPageSelector ? FPageSelector->ItemIndex() : piTransform; }

namespace {

// Maps a page item to the parameter that holds its on/off state. Null stands for a missing preset,
// a missing unit or a page without a switch, and the callers then use the page selector or do
// nothing. The curves page has its switch on the preset itself, not on a unit.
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

// Sets the state in two places: first the button of the page selector, then the parameter of the
// preset. Either may be missing, and the other still takes the state.
void TEditorCommands::SetPageSwitch(int32_t item, bool on) {
  // The commands that turn a page on record their own step: the switch's
  // change handling records none meanwhile.
  if (TQelRadioGroup* g = FPageSelector) {
    // The lock is a counter, not a flag, so this also works when the caller already holds it;
    // every increment needs its decrement.
    ++FDoc.UpdateLockCount;
    g->SetButtonState(item, on);
    --FDoc.UpdateLockCount;
  }
  // Without a bound switch the unit itself takes the state.
  if (TControlledParameterInteger* p = PageSwitchParameter(FDoc.Preset.get(), item))
    if (p->GetBoolean() != on) p->SetBoolean(on);
}

// The parameter in the preset decides. The button of the selector is asked only where
// PageSwitchParameter finds none, and without both the page counts as off.
bool TEditorCommands::PageSwitch(int32_t item) const {
  if (TControlledParameterInteger* p = PageSwitchParameter(FDoc.Preset.get(), item)) return p->GetBoolean();
  const TQelRadioGroup* g = FPageSelector;
  return g && g->GetButtonState(item);
}

void TEditorCommands::BindPresetControls() {
  if (!FDoc.Preset) return;
  // Every page numbers its controls for stored presets, then binds, in the
  // order of BindingPages; binding is silent.
  const std::vector<TPage*> pages = BindingPages();
  // The numbering runs over every page before the first one binds, so the two loops must not be
  // merged into one.
  if (FDoc.ControllersArray)
    for (TPage* page : pages) RegisterTable(page->Bindings(), *FDoc.ControllersArray);
  for (TPage* page : pages) page->Bind(*FDoc.Preset);
}

// The order of this list is the order in which BindPresetControls registers the controls for
// stored presets and binds them. Moving an entry therefore changes the registration order, not
// just the sequence of some calls.
std::vector<TPage*> TEditorCommands::BindingPages() const {
  std::vector<TPage*> pages;
  // Pages may be null here; they are dropped below, so the callers can use the pointers of the
  // result without a test.
  for (TPage* page : std::initializer_list<TPage*>{
           FPages.Channels,
           FPages.Volume,
           FTransform.data(),
           FPages.ModelCurves,
           FPages.RGBCurves,
           FPages.Curves2D,
           FPages.CLGrid,
           FToolsPanel.data(),
           FPages.Mask,
           FPages.Master,
           FPages.Log,
           FPages.ExtLut,
       })
    if (page) pages.push_back(page);
  return pages;
}

// To be called after an edit of the mask. It switches the mask page on, marks the mask step's LUT
// as not computed and invalidates the stages; it does not redraw, so callers follow it with
// UpdateImage.
void TEditorCommands::InvalidateMaskStage() {
  // Under an update lock the page switch stays as it is. A caller that wants its edit to turn the
  // mask on must release its lock first.
  if (FDoc.UpdateLockCount == 0) SetPageSwitch(piMask, true);
  const int32_t type = FDoc.Preset && FDoc.Preset->Mask ? FDoc.Preset->Mask->MaskType->Value : 0;
  // With the two difference types the mask step's LUT keeps its Computed flag, and only the stage
  // invalidation below takes effect.
  if (FDoc.PresetCalculator && type != MaskTypeDifference && type != MaskTypeColorDifference)
    MarkStale(FDoc, FDoc.PresetCalculator->MaskStepLut);
  // The pause inside MarkStale ended when that function returned, so the stage flags need one of
  // their own, held to the end of this function.
  const TVantorelDocument::TCalculatorPause pause = FDoc.PauseCalculator();
  FDoc.InvalidateLutStages(StageInput);
}

// ---------------------------------------------------------------- tools

void TEditorCommands::SetToolIndex(int32_t index) {
  if (TQelRadioGroup* tools = FGrid.Tools.ToolQelRadioGroup) tools->SetItemIndex(index);
}

// Leaves the tools in a state that fits the current page: the colour pickers go off, a target tool
// of another page is parked, and if no tool is selected after that, the parked item of the main
// tool selector comes back.
void TEditorCommands::SelectToolForPage() {
  const TEditorToolControls& t = FGrid.Tools;
  SwitchOff(t.CurvesColorPickerGlyphSwitch);
  SwitchOff(t.ToolsMask1ColorPickerButton);
  SwitchOff(t.CLGridRotationPickerGSwitch);
  SwitchOff(t.WhiteBalancePickerGlyphSwitch);
  const int32_t page = CurrentPageItem();
  // The A/B grid's tools work only on the transform page and the curve tools only on the curves
  // page. They are parked rather than cleared, which keeps their last choice.
  if (page != piTransform) Park(t.ABGridTATTypeRadioGroup);
  if (page != piCurves) Park(t.CurvesTATTypeRadioGroup);
  // Checked after the parking above, because leaving a page can take away the only selected tool.
  // A target tool that is still selected keeps the main selector parked.
  if (t.ToolQelRadioGroup && !Selected(t.ABGridTATTypeRadioGroup) && !Selected(t.CurvesTATTypeRadioGroup) &&
      !Selected(t.ToolQelRadioGroup))
    t.ToolQelRadioGroup->SetItemIndex(RestoredItem(t.ToolQelRadioGroup->ItemIndex()));
  // This group is cleared with -1, not parked, so no earlier choice of it is kept.
  if (t.ModelCurvesTATTypeRadioGroup) t.ModelCurvesTATTypeRadioGroup->SetItemIndex(-1);
}

// Brings the index to a usable item, makes the main tool exclusive with the target tools, and then
// adapts what depends on the tool: the marquee mode, the mixer's rule groups or totals, the
// movable grid dots and the cursors.
void TEditorCommands::ToolQelRadioGroupChange(TController*) {
  const TEditorToolControls& t = FGrid.Tools;
  TQelRadioGroup* g = t.ToolQelRadioGroup;
  if (!g) return;
  const int32_t last = static_cast<int32_t>(g->Items().size()) - 1;
  // Keeps the index within the items. With an empty list last is -1, so the group ends up without
  // a selection.
  if (g->ItemIndex() > last) g->SetItemIndex(last);
  const int32_t i = g->ItemIndex();
  // An item with an empty caption is a gap and cannot be chosen. The selection moves back by one:
  // if item 5 is empty, item 4 is taken.
  if (i > 0 && i <= last && g->Items()[static_cast<size_t>(i)].empty()) g->SetItemIndex(i - 1);
  // The index is negative when a target tool has parked this group. The branch is then skipped, as
  // it would otherwise park the very tool that was just chosen.
  if (g->ItemIndex() >= 0) {
    Park(t.ABGridTATTypeRadioGroup);
    Park(t.CurvesTATTypeRadioGroup);
    SelectToolForPage();
  }
  // ItemIndexWithSubtools is asked only for a real selection; -1 stands for no tool in the calls
  // below.
  const int32_t tool = g->ItemIndex() >= 0 ? g->ItemIndexWithSubtools() : -1;
  if (t.ImageWithZoom1) t.ImageWithZoom1->SelectionMode = ImageMarqueeMode(tool, CurrentPageItem());
  // The rule groups and the total labels are shown in turn: the two tools that pull in and push
  // out show the rules, any other tool shows the totals.
  const bool rules = tool == toolPullIn || tool == toolPushOut;
  for (int k = 0; k < 3; ++k) {
    if (t.CMRuleRadioGroups[k]) t.CMRuleRadioGroups[k]->setVisible(rules);
    if (t.ChannelMixerTotalLabelBoxes[k]) t.ChannelMixerTotalLabelBoxes[k]->setVisible(!rules);
  }
  const std::array<TDisplacementGridBox*, 2> cl = CLBoxes();
  const std::array<TDisplacementGridBox*, 3> boxes2D = Boxes2D();
  // Boxes of missing pages are null in this list. UpdateToolCursors may set the flag again for the
  // A/B and CL boxes, while the three 2D curve boxes keep the value given here.
  for (TDisplacementGridBox* box : {ABBox(0), ABBox(1), cl[0], cl[1], boxes2D[0], boxes2D[1], boxes2D[2]})
    if (box) box->AllowPointsMove = GridDotsDraggable(tool);
  emit ChartOverlayControlsStale();
  UpdateToolCursors();
}

void TEditorCommands::ABGridTATTypeRadioGroupChange(TController*) {
  // Park sets a negative index on this group too. Without this return such a change would park the
  // main tool selector as well, leaving neither of them selected.
  if (!Selected(FGrid.Tools.ABGridTATTypeRadioGroup)) return;
  Park(FGrid.Tools.ToolQelRadioGroup);
  SelectToolForPage();
  UpdateToolCursors();
}

void TEditorCommands::WhiteBalancePickerGlyphSwitchClick(TController*) {
  const TEditorToolControls& t = FGrid.Tools;
  // SelectToolForPage switches this picker off, so it may run only when the user has turned the
  // picker off. When it is turned on, the selectors are left to the receiver of the signal.
  if (t.WhiteBalancePickerGlyphSwitch && t.WhiteBalancePickerGlyphSwitch->State()) {
    emit ToolSelectorsParked();
  } else {
    SelectToolForPage();
  }
  UpdateToolCursors();
}

// Does nothing until AppReady is set, so tool changes made while the program starts do not touch
// the cursors.
void TEditorCommands::UpdateToolCursors() {
  if (AppReady) ApplyToolCursors();
}

// Collects the state of the tools, keys, pickers and page into one record, lets ChooseToolCursors
// decide, and applies the answer to the views, plates and grid boxes. The choice itself depends on
// no widget, so a new condition needs a field in TCursorInputs.
void TEditorCommands::ApplyToolCursors() {
  const TEditorToolControls& t = FGrid.Tools;
  TCursorInputs in;
  in.Tool = Selected(t.ToolQelRadioGroup) ? t.ToolQelRadioGroup->ItemIndexWithSubtools() : -1;
  in.Page = CurrentPageItem();
  in.Alt = IsAltDown();
  in.Shift = IsShiftDown();
  in.SpaceHeld = SpaceHeld;
  // The raw index is passed on. A parked group gives a negative number, which need not be -1, so
  // the receiver has to test for below zero and not for -1.
  in.ReplaceTool = t.ABGridTATTypeRadioGroup ? t.ABGridTATTypeRadioGroup->ItemIndex() : -1;
  in.CurveTargetTool = t.CurvesTATTypeRadioGroup ? t.CurvesTATTypeRadioGroup->ItemIndex() : -1;
  in.CurveToolDrag = FGrid.Editor.CurveToolDrag;
  in.CurvesColorPickerOn = t.CurvesColorPickerGlyphSwitch && t.CurvesColorPickerGlyphSwitch->State();
  in.WhiteBalancePickerOn = t.WhiteBalancePickerGlyphSwitch && t.WhiteBalancePickerGlyphSwitch->State();
  in.CLAxisPickerOn = t.CLGridRotationPickerGSwitch && t.CLGridRotationPickerGSwitch->State();
  // Without a mask unit the 3D HSL channel is assumed, as Image1MouseMove does too.
  in.MaskChannel = FDoc.Preset && FDoc.Preset->Mask ? FDoc.Preset->Mask->MaskType->Value : MaskChannel3DHSL;
  in.ShowReference = FGrid.Editor.ShowReference;
  const TToolCursors out = ChooseToolCursors(in);
  ApplyCursor(t.ImageWithZoom1, out.ImageWithZoom1);
  ApplyCursor(t.BeforeImage, out.BeforeImage);
  for (QWidget* plate : t.SwatchPlates) ApplyCursor(plate, out.SwatchPlates);
  ApplyCursor(t.CheckerPlate1, out.CheckerPlate1);
  ApplyCursor(t.CheckerPlate2, out.CheckerPlate2);
  const std::array<TDisplacementGridBox*, 2> cl = CLBoxes();
  const std::array<TDisplacementGridBox*, 3> boxes2D = Boxes2D();
  for (TDisplacementGridBox* box : {ABBox(0), ABBox(1), cl[0], cl[1], boxes2D[0], boxes2D[1], boxes2D[2]}) {
    ApplyCursor(box, out.GridBoxes);
  }
  // Only the A/B and CL boxes get the flag from here. The 2D curve boxes take theirs from
  // ToolQelRadioGroupChange.
  for (TDisplacementGridBox* box : {ABBox(0), ABBox(1), cl[0], cl[1]})
    if (box) box->AllowPointsMove = out.GridDotsDraggable;
  // The last result is kept in the shared editor state, where code outside this method can read
  // which cursors are in force.
  FGrid.Editor.Cursors = out;
}

// Gives the same drop target to the image view and the colour watches, so that a colour can be
// dragged to the control from either.
void TEditorCommands::SetColorDropTarget(QWidget* control) {
  FGrid.Editor.ColorDropTarget = control;
  if (FGrid.Tools.ImageWithZoom1) FGrid.Tools.ImageWithZoom1->DragTarget = control;
  // The list holds plain widgets, and those that are not colour watches are passed over.
  for (QWidget* w : FGrid.Tools.ColorDragSources)
    if (auto* watch = dynamic_cast<TQelColorWatch*>(w)) watch->DragTarget = control;
}

// ---------------------------------------------------------------- the image view

namespace {

// Gives -1 while the tool selector is parked, which is the case whenever a replace or curve target
// tool is in use.
int32_t CurrentTool(const TEditorToolControls& t) {
  return Selected(t.ToolQelRadioGroup) ? t.ToolQelRadioGroup->ItemIndexWithSubtools() : -1;
}

// The picture the view shows: the document's, once the view was handed it.
bool HasPixels(const TImageWithZoom* view) {
  // A picture is held in a 32-bit or a 64-bit buffer; one of them is enough.
  return view && (view->SourceImage().Image32.Data || view->SourceImage().Image64.Data);
}

// Whether the point of the view lies on a pane's picture, not on the margin
// around it.
bool OnPhoto(TImageWithZoom& view, QPointF at) {
  // The coordinates start at -1 so that they fail the test below if PaneAt does not set them.
  // Width and height are exclusive bounds: in a picture 100 pixels wide, x may be 0 to 99.
  int32_t x = -1, y = -1;
  const TViewPane* pane = view.PaneAt(at.x(), at.y(), x, y);
  return pane && pane->View && x >= 0 && y >= 0 && x < pane->View->ImageWidth && y < pane->View->ImageHeight;
}

// A point of the view as the colour sources pass it on: whole control
// pixels, which is all the drags measure.
int32_t Whole(double v) { return static_cast<int32_t>(std::floor(v)); }

// Splits a packed colour into its channels, scales them to 0..1 and converts them with the
// selected colour model. For 0xFF8000 the model receives 1.0, about 0.502 and 0. The top byte, the
// alpha, is not used.
void ModelOf(uint32_t c, double& l, double& a, double& b) {
  float fl = 0, fa = 0, fb = 0;
  SelectedColorModel().Forward(fl, fa, fb, ((c >> 16) & 0xFFu) / 255.0f, ((c >> 8) & 0xFFu) / 255.0f,
                               (c & 0xFFu) / 255.0f);
  l = fl, a = fa, b = fb;
}

}  // namespace

// Handles a left press in this order: choose the preview step, zoom if a zoom tool is active,
// otherwise pick the colour under the pointer and pass it on by ColorSourcePressed. What the
// colour then does is up to the receivers of that signal.
void TEditorCommands::Image1MouseDown(TImageWithZoom* sender, Qt::MouseButton button, Qt::KeyboardModifiers keys,
                                      QPointF at) {
  if (button != Qt::LeftButton || !sender) return;
  try {
    const int32_t tool = CurrentTool(FGrid.Tools);
    // The alpha marquee acts when its rectangle is finished, in ImageWithZoom1Selection, so a
    // press must not pick a colour.
    if (tool == toolAlphaMarquee || !HasPixels(sender)) return;
    // Before the first calculation the tools have no stages to map colours
    // through; after it a press acts even while a newer one runs.
    if (!FDoc.PresetCalculator || !FDoc.CurrentLut()) return;
    // Each accepted press starts without a preview step, so one left by an earlier press does not
    // stay in force when this press calls for none.
    FDoc.PreviewStep = psNone;
    // Both pointers are null when there is no active box and no CL page; without the first test
    // that would count as the LB box being active.
    const bool activeIsLB = FGrid.ActiveGridBox && FGrid.ActiveGridBox == CLBoxes()[1];
    const bool alt = keys.testFlag(Qt::AltModifier);
    const uint8_t step = ImagePressPreviewStep(CurrentPageItem(), tool, alt, keys.testFlag(Qt::ShiftModifier), activeIsLB);
    if (step != psNone) {
      // The step is set before the stages are invalidated, so a calculation started by the new
      // state already sees it.
      FDoc.PreviewStep = step;
      const TVantorelDocument::TCalculatorPause pause = FDoc.PauseCalculator();
      FDoc.InvalidateLutStages(StageMaskKey);
    }
    // Set before the zoom tools return, so it holds for their presses too. Image1MouseUp clears
    // it.
    FGrid.Editor.MousePressedOnImage = true;
    if (tool == toolZoomIn || tool == toolZoomOut) {
      // Alt swaps the two zoom tools: zoom in with Alt gives true != true, hence out, and zoom out
      // with Alt gives false != true, hence in.
      const bool in = (tool == toolZoomIn) != alt;
      // The factors are almost exact reciprocals, their product being about 1, so one step in and
      // one step out return to practically the same scale.
      sender->ZoomAt(at.x(), at.y(), in ? 1.33333f : 0.75000185f);
      return;
    }
    // The press position is stored before the test for the photo, so it is also updated by a press
    // on the margin.
    FGrid.Editor.PressX = Whole(at.x());
    FGrid.Editor.PressY = Whole(at.y());
    if (at.y() >= sender->height()) return;
    // The margin around the photo is no colour of it: a press there picks
    // nothing and moves nothing.
    if (!OnPhoto(*sender, at)) return;
    bool isReference = false;
    const uint32_t color = sender->PixelAt(at.x(), at.y(), isReference, PickerRadius());
    emit ColorSourcePressed(color, button, keys, isReference, Whole(at.x()), Whole(at.y()),
                            sender->mapToGlobal(at).toPoint());
  } catch (const std::exception&) {
    // Qt does not support exceptions leaving an event handler, so they end here with a message.
    ShowMessageProc("Exception in TMainForm.Image1MouseDown");
  }
}

// Follows the pointer in three parts: it reads the colour under it and the LUT's result for it,
// moves the editor's position in the A/B grid along with that colour, and feeds the drags of the
// tools.
void TEditorCommands::Image1MouseMove(TImageWithZoom* sender, Qt::KeyboardModifiers keys, QPointF at) {
  try {
    if (!sender || sender->Panning() || !FDoc.CurrentLut()) return;
    const int32_t x = Whole(at.x()), y = Whole(at.y());
    if (at.x() >= 0 && at.y() >= 0 && at.x() < sender->width() && at.y() < sender->height()) {
      // While a dot is being dragged in the grid box, the stored move position stays where it was.
      if (FGrid.ActiveGridBox && !FGrid.ActiveGridBox->Dragging()) {
        FGrid.Editor.MoveX = x;
        FGrid.Editor.MoveY = y;
      }
      // During a drag with a curve tool the picked colour is frozen, so the drag keeps working on
      // the colour it started from.
      if (!FGrid.Editor.CurveToolDrag) {
        bool isReference = false;
        // The view of the source picture can show the reference instead. That case is known from
        // the sender, so isReference stays false and both are combined below.
        const bool fromReference = sender == FGrid.Tools.BeforeImage && FGrid.Editor.ShowReference;
        const uint32_t color = fromReference ? sender->ReferencePixelAt(at.x(), at.y(), PickerRadius())
                                             : sender->PixelAt(at.x(), at.y(), isReference, PickerRadius());
        FGrid.Editor.PickerSourceColor = color;
        // A colour of the reference is a target: no LUT maps it.
        FToolState.PickerIsTarget = fromReference || isReference;
        // The LUT is fetched again and may be null although the entry test found one; the source
        // colour then stands for the result. The local variable is used for both the test and the
        // call.
        const auto lut = FDoc.CurrentLut();
        FGrid.Editor.PickerResultColor = FToolState.PickerIsTarget || !lut
                                             ? color
                                             : lut->ProcessColorBGRA32InGammaProfile(color | 0xFF000000u);
        FGrid.Editor.PickerLive = true;
        ModelOf(color, FGrid.Editor.PickerL, FGrid.Editor.PickerA, FGrid.Editor.PickerB);
      }
      const int32_t channel = FDoc.Preset && FDoc.Preset->Mask ? FDoc.Preset->Mask->MaskType->Value : MaskChannel3DHSL;
      // With the HSP and LCH channels each move with the button down is sent on as another press,
      // which is how a drag over the photo extends the mask.
      if (CurrentPageItem() == piMask && FGrid.Editor.MousePressedOnImage &&
          (channel == MaskChannelHSP || channel == MaskChannelLCH)) {
        const uint32_t color = FGrid.Editor.PickerSourceColor;
        // A drag keeps widening the mask ranges (with Alt: narrowing them).
        Qt::KeyboardModifiers widening = keys;
        if (!widening.testFlag(Qt::AltModifier)) widening |= Qt::ShiftModifier;
        // A move event carries no pressed button of its own here, so the left one is named
        // explicitly.
        emit ColorSourcePressed(color, Qt::LeftButton, widening, false, x, y, sender->mapToGlobal(at).toPoint());
      }
      emit PickerStale();
      if (FGrid.ActiveGridBox && !FGrid.ActiveGridBox->Dragging() &&
          (FDoc.PreviewStep == psABGrid || FDoc.PreviewStep == psTransformImage)) {
        emit ABGridBoxForLightnessWanted(false, FGrid.Editor.PickerL);
        // Read again after the signal, because its receiver may have made the other A/B box, or
        // none, the active one.
        TDisplacementGridBox* box = FGrid.ActiveGridBox;
        if (box && (box == ABBox(0) || box == ABBox(1))) {
          T2DEnvelopeDots* d = box->Lattice();
          int32_t col = 0, row = 0;
          // The lattice is addressed in tenths of a model unit: an a of 12.3 becomes 123. Exact
          // halves go to the even number, so -3.25 gives -32.
          d->NearestIndexAt(RoundHalfEven<int32_t>(10 * FGrid.Editor.PickerA),
                            RoundHalfEven<int32_t>(10 * FGrid.Editor.PickerB), col, row);
          d->EditorCol = col;
          d->EditorRow = row;
          box->update();
          FDoc.UpdateImage(true, false);
        }
      }
    }
    // This stands outside the test for the view's area, so a drag goes on when the pointer leaves
    // the view. It then carries the last colour picked inside, with the new position.
    if (FToolState.MixerDrag || FToolState.Mask3DDrag || FToolState.CurveSetPointDrag || FGrid.Editor.CurveToolDrag)
      emit ColorSourceMoved(FGrid.Editor.PickerSourceColor, keys, false, x, y);
  } catch (const std::exception&) {
    ShowMessageProc("Exception in TMainForm.Image1MouseMove");
  }
}

// Ends either a dot drag in the grid box or the drag of a tool, never both, and then clears the
// press state.
void TEditorCommands::Image1MouseUp(TImageWithZoom* sender, Qt::MouseButton button, Qt::KeyboardModifiers keys,
                                    QPointF at) {
  if (button == Qt::LeftButton && HasPixels(sender)) {
    const int32_t page = CurrentPageItem();
    // A tool's own drag ends with that tool, also when the page changed
    // under it.
    const bool toolDrag = FToolState.DragRuns(FGrid.Editor.CurveToolDrag);
    // On the mask, curves and channels pages a release goes to the tool even if a grid box is
    // still active.
    if (!toolDrag && FGrid.ActiveGridBox && page != piMask && page != piCurves && page != piChannels) {
      // Ends a dot drag the picker handed over to the grid box.
      const QPointF local = FGrid.ActiveGridBox->mapFromGlobal(sender->mapToGlobal(at));
      // The grid box gets a release event in its own coordinates, as if the button had been let go
      // above it. sendEvent delivers it before returning, so the event may live on the stack.
      QMouseEvent release(QEvent::MouseButtonRelease, local, sender->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                          keys);
      QCoreApplication::sendEvent(FGrid.ActiveGridBox, &release);
    } else {
      // The tools below the zoom, and a replace or curve target tool, which
      // leaves the tool selector without a tool.
      const int32_t tool = CurrentTool(FGrid.Tools);
      // A tool of -1, with the selector parked, is below toolZoomIn and passes this test. A
      // running tool drag passes whatever tool is selected now.
      if (tool < toolZoomIn || toolDrag) {
        FGrid.Editor.MoveX = Whole(at.x());
        FGrid.Editor.MoveY = Whole(at.y());
        bool isReference = false;
        const uint32_t color = sender->PixelAt(at.x(), at.y(), isReference, PickerRadius());
        emit ColorSourceReleased(color, keys);
      }
    }
  }
  // Cleared on any release, also for other buttons or a view without a picture, so that no later
  // move is taken for a drag.
  FGrid.Editor.MousePressedOnImage = false;
  FGrid.Editor.CurvePointPicked = false;
}

// Runs when a marquee is finished and does what the tool asks: select grid dots, zoom to the
// rectangle, or edit the alpha channel of the picture.
void TEditorCommands::ImageWithZoom1Selection(TImageWithZoom* sender) {
  if (!sender) return;
  const int32_t tool = CurrentTool(FGrid.Tools);
  // The pane in which the drag took place decides the conversion to image pixels; the first pane
  // stands in when none is recorded.
  TViewPane* pane = sender->DragPane ? sender->DragPane : &sender->Pane1;
  // The size is measured in pixels of the view, not of the image, so the limits for a tiny marquee
  // do not depend on the zoom.
  const int32_t w = Whole(std::abs(sender->SelX2 - sender->SelX1)), h = Whole(std::abs(sender->SelY2 - sender->SelY1));
  if (tool == toolMarquee) {
    SelectGridDotsInMarquee(IsAltDown());
  } else if (tool == toolZoomWindow) {
    if (!pane->View) return;
    if (!ZoomMarqueeResets(w, h)) {
      TRect r;
      // The corners are sorted, so Left and Top get the smaller coordinates whichever way the
      // marquee was drawn.
      r.Left = sender->PaneToImageX(std::min(sender->SelX1, sender->SelX2), pane);
      r.Top = sender->PaneToImageY(std::min(sender->SelY1, sender->SelY2), pane);
      r.Right = sender->PaneToImageX(std::max(sender->SelX1, sender->SelX2), pane);
      r.Bottom = sender->PaneToImageY(std::max(sender->SelY1, sender->SelY2), pane);
      ViewZoomSetRect(*pane->View, r);
    } else {
      ViewZoomReset(*pane->View);
    }
    sender->Refresh();
  } else if (tool == toolAlphaMarquee) {
    // The pane's view tells which picture the marquee was drawn on, and the alpha of that one is
    // edited.
    const bool reference = pane->View == &sender->ReferenceView;
    TImage64& image = reference ? FReferenceImage.I : FDoc.SourceImage.Image64;
    if (!image.Data) return;
    // A tiny marquee takes the whole image, so the corners need not be exact.
    const int32_t x1 = sender->PaneToImageX(sender->SelX1, pane), y1 = sender->PaneToImageY(sender->SelY1, pane);
    int32_t x2 = sender->PaneToImageX(sender->SelX2, pane), y2 = sender->PaneToImageY(sender->SelY2, pane);
    // A marquee of 3 by 1 sums to 4 and shrinks to one point, while 3 by 2 sums to 5 and keeps its
    // corners.
    if (w + h <= 4) x2 = x1, y2 = y1;
    ApplyAlphaMarquee(image, x1, y1, x2, y2, IsShiftDown(), IsAltDown());
    if (!FGrid.Editor.UseAlphaChannel) {
      ShowMessageProc(
          Tr("You are editing alpha channel, but alpha channel usage is disabled. It will be enabled now. "
             "You can disable it again using Image - Use Alpha channel menu"));
      FGrid.Editor.UseAlphaChannel = true;
      sender->UseAlphaChannel = true;
      // The menu item is only brought into line with the flags set above; the lock tells its
      // change handling that this is no user action.
      ++FDoc.UpdateLockCount;
      if (FUseAlphaChannelItem) FUseAlphaChannelItem->setChecked(true);
      --FDoc.UpdateLockCount;
    }
    sender->MakeVisibleBitmaps();
    emit ProcessingBitmapStale();
    FDoc.UpdateImage(true, false);
  }
}

// Turns the pixels under the marquee into a selection: of the 3D mask on the mask page, of grid
// dots elsewhere. It gathers the targets into one record, runs the core on it, and then refreshes
// what the page shows.
void TEditorCommands::SelectGridDotsInMarquee(bool remove) {
  TImageWithZoom* view = FGrid.Tools.ImageWithZoom1;
  if (!view || !HasPixels(view) || !FDoc.Preset) return;
  const std::array<TDisplacementGridBox*, 2> cl = CLBoxes();
  // Shift adds to the selection that is there; without it the four lattices start empty.
  if (!IsShiftDown())
    for (TDisplacementGridBox* box : {ABBox(0), ABBox(1), cl[0], cl[1]})
      if (box) box->Lattice()->DeselectAll();
  const TImageVBPP& image = view->SourceImage();
  // The size comes from the 64-bit buffer when there is one, since only a buffer that holds data
  // has a usable size.
  const int32_t iw = image.Image64.Data ? image.Image64.Width : image.Image32.Width;
  const int32_t ih = image.Image64.Data ? image.Image64.Height : image.Image32.Height;
  TViewPane& pane = view->DragPane ? *view->DragPane : view->Pane1;
  const TPixelRect rect =
      ClampMarquee(view->PaneToImageX(view->SelX1, &pane), view->PaneToImageY(view->SelY1, &pane),
                   view->PaneToImageX(view->SelX2, &pane), view->PaneToImageY(view->SelY2, &pane), iw, ih);
  const int32_t page = CurrentPageItem();
  TMarqueeSelection sel;
  sel.ToolsPage = page == piMask;
  sel.TransformPage = page == piTransform;
  sel.Remove = remove;
  // The pointers in the record stay null, or are set to null, where a unit, the calculator or a
  // page does not exist.
  if (FDoc.Preset->Mask) sel.MaskLut = &FDoc.Preset->Mask->Mask3D;
  if (FDoc.PresetCalculator) sel.StageLut = &FDoc.PresetCalculator->StepLuts[1];
  sel.Highlights = ABBox(0) ? ABBox(0)->Lattice() : nullptr;
  sel.Shadows = ABBox(1) ? ABBox(1)->Lattice() : nullptr;
  sel.LA = cl[0] ? cl[0]->Lattice() : nullptr;
  sel.LB = cl[1] ? cl[1]->Lattice() : nullptr;
  if (FDoc.Preset->ABGrid) {
    sel.DoubleOn = FDoc.Preset->ABGrid->Double->GetBoolean();
    // Stretches the slider's 0..1 to a lightness of -100..100: 0.5 gives 0 and 0.75 gives 50.
    sel.Threshold = RoundHalfEven<int32_t>(FDoc.Preset->ABGrid->HSThreshold->Value * 200.0 - 100.0);
  }
  if (FDoc.Preset->CLGrid) {
    const TCLPlaneGeometry plane =
        TCLPlaneGeometry::FromSlider(FDoc.Preset->CLGrid->GridRotation->Value, SelectedColorModel().Id);
    sel.AxisAngle = plane.Angle;
    sel.ChromaScale = plane.Scale;
  }
  ++FDoc.UpdateLockCount;
  {
    // The inner block limits the pause to the core's work, so the calculator runs again before the
    // update of the image is asked for.
    const TVantorelDocument::TCalculatorPause pause = FDoc.PauseCalculator();
    SelectGridDotsInMarqueeCore(image, rect, PickerRadius(), sel);
  }
  // Released before InvalidateMaskStage, which switches the mask page on only without a lock.
  --FDoc.UpdateLockCount;
  if (sel.ToolsPage) {
    emit MaskImageStale();
    InvalidateMaskStage();
    FDoc.UpdateImage(true, false);
    // An edit of the 3D mask like a press's, and undone as one.
    FDoc.AddUndoStep(Tr("Change 3D Mask"), false);
    return;
  }
  if (sel.TransformPage) {
    // The last lightness met by the core decides which of the two A/B boxes is to be shown.
    emit ABGridBoxForLightnessWanted(true, sel.LastLightness);
  } else if (cl[0]) {
    FGrid.ActiveGridBox = cl[0];
  }
  for (TDisplacementGridBox* box : {ABBox(0), ABBox(1), cl[0], cl[1]})
    if (box) box->update();
  if (FTransform) FTransform->UpdateHueSat();
}

// ---------------------------------------------------------------- keys

void TEditorCommands::ToolKey(int32_t tool, bool nextSubtool) {
  TQelRadioGroup* tools = FGrid.Tools.ToolQelRadioGroup;
  if (!tools) return;
  // The key of a tool that is already selected steps to its next subtool, if the caller asks for
  // that; otherwise the tool itself is selected.
  if (tools->ItemIndex() == tool && nextSubtool)
    tools->NextSubtool();
  else
    tools->SetItemIndex(tool);
}

// Only the digits 8 and 9 do something here: the external LUT and the master switch. Each toggle
// is followed by its signal or click handler, so that the change takes effect.
void TEditorCommands::ToggleSwitchKey(int32_t digit) {
  if (digit == 8) {
    if (TGlyphSwitch* s = FPages.ExtLut ? FPages.ExtLut->ExternalLUTGlyphSwitch : nullptr) {
      s->SetState(!s->State());
      emit ExternalLutSwitchToggled();
    }
  } else if (digit == 9) {
    if (TGlyphSwitch* s = FPages.Master ? FPages.Master->MasterGlyphSwitch : nullptr) {
      s->SetState(!s->State());
      FPages.Master->MasterGlyphSwitchClick(s);
    }
  }
}

// ---------------------------------------------------------------- page commands

void TEditorCommands::ShowExperimentalControls() {
  ExperimentalMode = true;
  FGrid.Editor.ExperimentalMode = true;
  if (FPages.RGBCurves) FPages.RGBCurves->SetBlockEditing(FPages.SignalPath && FPages.SignalPath->BlockEditingEnabled);
  emit ExperimentalControlsShown();
  for (const char* name : {"ExtractABgridfromExtLUT1", "ExtractRGBCurvesABgridfromExtLUT1"})
    if (QAction* item = FCommands.Item(name)) item->setVisible(true);
  emit SignalPathStale();
}

void TEditorCommands::Turncurrenttabonoff1Click() {
  const int32_t item = CurrentPageItem();
  // The selector gives a negative item when nothing is selected, and that is no page to switch.
  if (item < 0 || item >= PageItemCount) return;
  // The switch's own change handling recomputes and records the step; the
  // Ctrl+click reset of the page selector is not run, as the key of this
  // command holds Ctrl and would throw the page's work away.
  emit PageSwitchToggled(item, !PageSwitch(item));
}

void TEditorCommands::MenuRandomizeCurrentPageClick() {
  const int32_t item = CurrentPageItem();
  // These two pages have no random setting, and RandomizePage has no case for them either.
  if (item == piVolume || item == piCLGrid || item < 0 || item >= PageItemCount) return;
  RandomizePage(item);
}

void TEditorCommands::RandomizePage(int32_t item) {
  switch (item) {
    case piChannels:
      if (FPages.Channels) FPages.Channels->ChannelMixerRandomizeButtonClick();
      break;
    case piTransform:
      if (FTransform) FTransform->RandomizeABgridClick();
      break;
    case piCurves:
      if (FPages.RGBCurves) FPages.RGBCurves->Randomizecurves1Click();
      break;
    case piCurves2D:
      if (FPages.Curves2D) FPages.Curves2D->Curves2DRandomizeGlyphSwitchClick(IsShiftDown(), IsAltDown());
      break;
    case piMask:
      if (FPages.Mask) FPages.Mask->MaskRandomizeGlyphSwitchClick();
      break;
    default:
      break;
  }
}

// Passes the reset on to the page, which knows its own controls. A page that does not exist is
// silently skipped.
void TEditorCommands::ResetPageTool(int32_t item) {
  switch (item) {
    case piChannels:
      if (FPages.Channels) FPages.Channels->ChannelMixerResetGlyphSwitchClick();
      break;
    case piVolume:
      if (FPages.Volume) FPages.Volume->VolumeResetGlyphSwitchClick();
      break;
    case piTransform:
      if (FTransform) FTransform->ResetGridButtonClick();
      break;
    case piCLGrid:
      if (FPages.CLGrid) FPages.CLGrid->TransformLCResetGlyphSwitchClick();
      break;
    case piCurves:
      if (FPages.RGBCurves) FPages.RGBCurves->CurvesRGBResetGlyphSwitchClick(true);
      break;
    case piCurves2D:
      if (FPages.Curves2D) FPages.Curves2D->Curves2DResetGlyphSwitchClick(IsShiftDown());
      break;
    case piMask:
      if (FPages.Mask) FPages.Mask->MaskCurveResetGlyphSwitchClick();
      break;
    default:
      break;
  }
}

void TEditorCommands::ResetTab1Click() { ResetMask("Reset Mask"); }

// Clears the 3D mask and the three mask curves as one undo step. The caption is given
// untranslated, as Tr is applied to it when the step is recorded.
void TEditorCommands::ResetMask(const std::string& caption) {
  if (!FDoc.Preset || !FDoc.Preset->Mask) return;
  TMaskAdjustments& mask = *FDoc.Preset->Mask;
  {
    // The calculator must not read the mask while it is being cleared, and the work LUT is marked
    // stale under the same pause, so the old result cannot be taken for the new mask's.
    const TVantorelDocument::TCalculatorPause pause = FDoc.PauseCalculator();
    mask.Mask3D.Clear();
    if (FDoc.PresetCalculator) FDoc.PresetCalculator->MaskWorkLut.Computed = 0;
  }
  for (TControlledParameterCurve* curve : {mask.Curve1, mask.Curve2, mask.Curve3})
    if (curve) curve->Dots->ResetFlatTop(2);
  if (FPages.Mask)
    for (TEnvelopeGraphBox* box : FPages.Mask->MaskCurveEnvelopeGraphBoxes) box->update();
  SetPageSwitch(piMask, false);
  InvalidateMaskStage();
  FDoc.UpdateImage(true, false);
  // Recorded last, so that the step holds the document as the reset left
  // it, the page switch included.
  FDoc.AddUndoStep(Tr(caption), false);
}

void TEditorCommands::Resetall1Click() {
  // The three mode settings are changed under the lock. It is released before the page's reset
  // runs, so that one works as if it had been clicked.
  ++FDoc.UpdateLockCount;
  const TChannelsPage* c = FPages.Channels;
  TChannelMixerAdjustments* u = FDoc.Preset ? FDoc.Preset->ChannelMixer : nullptr;
  // Prefers the control, so that the page shows the new value, and writes to the unit's parameter
  // only when there is no control.
  auto set = [](TController* control, TControlledParameterInteger* p, int32_t v) {
    if (control)
      control->SetControllerValue(v);
    else if (p)
      p->SetValue(v);
  };
  set(c ? c->ChannelMixerLumaModeComboBox : nullptr, u ? u->LumaMode : nullptr, 1);
  set(c ? c->ChannelMixerClipProtectGlyphSwitch : nullptr, u ? u->ClipProtect : nullptr, 0);
  set(c ? c->ChannelMixerAutoGammaGlyphSwitch : nullptr, u ? u->AutoGamma : nullptr, 1);
  --FDoc.UpdateLockCount;
  if (FPages.Channels) FPages.Channels->ChannelMixerResetGlyphSwitchClick();
}

// Measures the picture, brings the three values to linear light, converts them to slider positions
// and sets the offsets of the channel mixer.
void TEditorCommands::Autooffset1Click() {
  if (!FDoc.Preset) return;
  double v[3];
  MeasureAutoOffset(FDoc.SourceImage, v);
  // The page's combo box comes first, then the decoder's parameter; 0 stands for no log input.
  const int32_t inputLog = FPages.Log                ? FPages.Log->InputLogComboBox->GetControllerValue()
                           : FDoc.Preset->LogDecoder ? FDoc.Preset->LogDecoder->InputLog->Value
                                                     : 0;
  // Without a log input the gamma of the document's colour space is undone for each channel. With
  // one, the values have to pass through the decoder and basic stages, as the mixer receives them
  // only after those.
  if (inputLog <= 0) {
    for (double& x : v) x = GammaToLinear(FDoc.ColorSpaceContext.GammaId, static_cast<float>(x));
  } else {
    LineariseThroughInputStages(FDoc.Preset->LogDecoder, FDoc.Preset->Basic, FDoc.ColorSpaceContext, v);
  }
  const TChannelsPage* c = FPages.Channels;
  TChannelMixerAdjustments* u = FDoc.Preset->ChannelMixer;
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
  // Recorded after the loop, so the three offsets are undone together as one step.
  FDoc.AddUndoStep(Tr("Channel Mixer Auto Offset"), false);
  FDoc.UpdateImage(true, false);
}
