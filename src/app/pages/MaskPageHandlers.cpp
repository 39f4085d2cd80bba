// The mask page's controls and their handlers: the 3D mask commands, the
// HSL picture and the random mask (the rules they apply live in
// MaskPage.cpp).

#include <QAction>
#include <QEvent>
#include <QResizeEvent>
#include <QMenu>

#include <cmath>
#include <exception>
#include <numbers>

#include "app/commands/CommandTable.h"
#include "app/document/ProgramFlags.h"
#include "app/document/Texts.h"
#include "app/document/VantorelDocument.h"
#include "app/pages/EditorPageSupport.h"
#include "app/pages/EditorPattern.h"
#include "app/pages/MaskPage.h"
#include "app/pages/WindowLayout.h"
#include "base/ImageHolder.h"
#include "base/ShowMessageUniversal.h"
#include "controls/EnvelopeGraphBox.h"
#include "controls/GlyphSwitch.h"
#include "controls/HSLMaskPreview.h"
#include "controls/ImageWithZoom.h"
#include "controls/QelColorPlate.h"
#include "controls/QelComboBox.h"
#include "controls/QelImage.h"
#include "lut/EnvelopeDots.h"
#include "pipeline/ControlledParameterKinds.h"
#include "pipeline/LUTEffectChain.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_Mask.h"
#include "platform/PlatformKeys.h"
#include "platform/TBitmap.h"

namespace {

namespace ep = editorpage;

}  // namespace

// ---- creation ----

TMaskPage::TMaskPage(const TPageContext& context, QWidget* parent) : TPage(context, parent) {
  setObjectName("MaskPage");
  // The order is fixed: Connect and MakeTable both use the control pointers, which are null until
  // CreateControls has run.
  CreateControls();
  Connect();
  MakeTable();
}

TMaskPage::~TMaskPage() = default;

// The curves and the selectors stand for the mask unit's parameters; the
// destination is the preset's own. The selectors make the mask key stale,
// the rest the stages after the input.
void TMaskPage::MakeTable() {
  using M = TMaskAdjustments;
  // A compile-time constant, as UnitParameter takes it as a template argument.
  constexpr auto Mask = &TVantorelPreset::Mask;
  Table = {
      {TCurveSlot{MaskCurveEnvelopeGraphBoxes[0], 0}, "Curve1", StageInput, &UnitParameter<Mask, &M::Curve1>, 0},
      {MaskEnableCurveGlyphSwitches[0], "Curve1Enable", StageInput, &UnitParameter<Mask, &M::Curve1Enable>, 288},
      {TCurveSlot{MaskCurveEnvelopeGraphBoxes[1], 0}, "Curve2", StageInput, &UnitParameter<Mask, &M::Curve2>, 0},
      {MaskEnableCurveGlyphSwitches[1], "Curve2Enable", StageInput, &UnitParameter<Mask, &M::Curve2Enable>, 292},
      {TCurveSlot{MaskCurveEnvelopeGraphBoxes[2], 0}, "Curve3", StageInput, &UnitParameter<Mask, &M::Curve3>, 0},
      {MaskEnableCurveGlyphSwitches[2], "Curve3Enable", StageInput, &UnitParameter<Mask, &M::Curve3Enable>, 296},
      {Mask1ChannelComboBoxController, "MaskType", StageMaskKey, &UnitParameter<Mask, &M::MaskType>, 36},
      {MaskPreviewGlyphSwitch, "Preview", StageInput, &UnitParameter<Mask, &M::Preview>, 48},
      {MaskInvertGlyphSwitch, "Invert", StageInput, &UnitParameter<Mask, &M::Invert>, 300},
      {ToolsMask1ColorShape, "ReferenceColor", StageInput, &UnitParameter<Mask, &M::ReferenceColor>, 304},
      {MaskMethodComboBox, "MaskMethod", StageMaskKey, &UnitParameter<Mask, &M::MaskMethod>, 42},
      {MaskDestinationComboBox, "MaskDestination", StageMaskKey, &PresetParameter<&TVantorelPreset::MaskDestination>,
       384},
  };
}

// Both the preset and the unit are passed, since the table mixes rows of the two.
void TMaskPage::BindUnit(TMaskAdjustments* unit) { BindTableToUnit(Table, Context.Doc.Preset.get(), unit); }

namespace {

// A named control at a fixed place of the page.
TGlyphSwitch* PlacedSwitch(QWidget* parent, const char* name, TSwitchKind kind, const char* caption, int32_t x,
                           int32_t y, int32_t w) {
  // The parent owns the new switch through Qt, so the page keeps plain pointers and never deletes
  // them. All placed switches are 20 pixels high.
  auto* s = ep::Named(new TGlyphSwitch(parent), name);
  s->SetKind(kind);
  s->SetCaption(caption);
  s->setGeometry(x, y, w, 20);
  return s;
}

// Items is a semicolon-separated list; an entry's place in it, counted from 0, is the selector
// position. The combos made here share the row at y = 4.
TQelComboBoxController* PlacedCombo(QWidget* parent, const char* name, const char* items, int32_t x, int32_t w) {
  auto* c = ep::Named(new TQelComboBoxController(parent), name);
  c->SetCaption(items);
  c->setGeometry(x, 4, w, 20);
  return c;
}

}  // namespace

void TMaskPage::CreateControls() {
  CreateSelectors();
  CreateSwitchRows();
  CreateCurveBoxes();
  CreateHSLControls();
  CreateMenu();
}

// The top row: the mask's channel, its method and where it applies.
void TMaskPage::CreateSelectors() {
  // The positions in this list are the channel numbers that MaskPageLayout tests: Hue is 9, the
  // distance and HSP entries 12 to 17, the two three-curve channels 20 and 21, and 3D HSL 22. An
  // entry added in the middle would break those tests and change what a stored MaskType selects.
  Mask1ChannelComboBoxController =
      PlacedCombo(this, "Mask1ChannelComboBoxController",
                  "Red;Green;Blue;CMYK Cyan;CMYK Magenta;CMYK Yellow;CMYK K;RGBW White;Luminance;Hue;Saturation;Warmth;"
                  "LAB AB distance;LAB LAB distance;HSPe AB distance;A HSP sat;A HSP phase;RGB distance;Difference;"
                  "Color difference;HSP;LCH;3D HSL",
                  4, 150);
  // The start channel is position 8, Luminance, set with ChangeLock raised because it is a default
  // and not a choice by the user.
  ++Mask1ChannelComboBoxController->ChangeLock;
  Mask1ChannelComboBoxController->SetSelectorPosition(8);
  --Mask1ChannelComboBoxController->ChangeLock;
  // A bare widget with no text, 4 pixels wide, that ApplyLayout shows and hides together with the
  // method selector.
  MaskMethodLabel = new QWidget(this);
  MaskMethodLabel->setObjectName("MaskMethodLabel");
  MaskMethodLabel->setGeometry(158, 4, 4, 20);
  MaskMethodComboBox = PlacedCombo(this, "MaskMethodComboBox", "Fade;Limit;Fit", 164, 80);
  // The last two entries stand at positions 7 and 8, the values of MaskDestinationToImageInput and
  // MaskDestinationToImageOutput. Position 0, "All", is the one ToolsMaskEnableGlyphSwitchClick
  // treats apart.
  MaskDestinationComboBox = PlacedCombo(
      this, "MaskDestinationComboBox",
      "All;Channel mixer;CM+Vol;CM-CL;CM-Curves;Curves;All except ExtLUT;To Image Input;To Image Output", 248, 150);
}

// The switch row under the selectors and the colour row under it.
void TMaskPage::CreateSwitchRows() {
  MaskPreviewGlyphSwitch = PlacedSwitch(this, "MaskPreviewGlyphSwitch", skTumbler, "Preview", 4, 28, 70);
  MaskInvertGlyphSwitch = PlacedSwitch(this, "MaskInvertGlyphSwitch", skTumbler, "Invert", 78, 28, 70);
  MaskRandomizeGlyphSwitch = PlacedSwitch(this, "MaskRandomizeGlyphSwitch", skButton, "Randomize", 152, 28, 80);
  MaskCurveResetGlyphSwitch = PlacedSwitch(this, "MaskCurveResetGlyphSwitch", skButton, "", 236, 28, 20);
  ToolsMaskEnableGlyphSwitch = PlacedSwitch(this, "ToolsMaskEnableGlyphSwitch", skTumbler, "Mask", 260, 28, 60);
  // It starts hidden, and ApplyLayout leaves its visibility alone.
  ToolsMaskEnableGlyphSwitch->hide();
  ToolsMask1ColorShape = ep::Named(new TQelColorPlate(this), "ToolsMask1ColorShape");
  // The plate, the picker and the four nudges form one row at y = 52, which ApplyLayout shows or
  // hides as a whole.
  ToolsMask1ColorShape->setGeometry(4, 52, 40, 20);
  ToolsMask1ColorPickerButton = PlacedSwitch(this, "ToolsMask1ColorPickerButton", skTumbler, "P", 48, 52, 20);
  MaskHueMinusGlyphSwitch = PlacedSwitch(this, "MaskHueMinusGlyphSwitch", skButton, "H-", 72, 52, 30);
  MaskHuePlusGlyphSwitch = PlacedSwitch(this, "MaskHuePlusGlyphSwitch", skButton, "H+", 104, 52, 30);
  MaskSatMinusGlyphSwitch = PlacedSwitch(this, "MaskSatMinusGlyphSwitch", skButton, "S-", 136, 52, 30);
  MaskSatPlusGlyphSwitch = PlacedSwitch(this, "MaskSatPlusGlyphSwitch", skButton, "S+", 168, 52, 30);
}

// The three mask curves, each with its switch on the left.
void TMaskPage::CreateCurveBoxes() {
  const char* boxNames[3] = {"Mask1CurveEnvelopeGraphBox", "Mask2CurveEnvelopeGraphBox", "Mask3CurveEnvelopeGraphBox"};
  const char* enableNames[3] = {"Mask1EnableCurveGlyphSwitch", "Mask2EnableCurveGlyphSwitch",
                                "Mask3EnableCurveGlyphSwitch"};
  for (int k = 0; k < 3; ++k) {
    auto* box = new TEnvelopeGraphBox(this);
    box->setObjectName(boxNames[k]);
    // The boxes start at y = 80, 164 and 248. At its full height of 230 the first one covers the
    // places of the other two, so they may be visible only when ApplyLayout has cut it down to 80.
    box->setGeometry(28, 80 + 84 * k, 400, k == 0 ? 230 : 80);
    MaskCurveEnvelopeGraphBoxes[static_cast<size_t>(k)] = box;
    MaskEnableCurveGlyphSwitches[static_cast<size_t>(k)] =
        PlacedSwitch(this, enableNames[k], skTumbler, "", 4, 80 + 84 * k, 20);
  }
}

// The 3D HSL mask's commands and its picture.
void TMaskPage::CreateHSLControls() {
  Mask3DPanel = new QWidget(this);
  // The commands sit in a panel of their own, so one setVisible call covers all seven.
  Mask3DPanel->setObjectName("Mask3DPanel");
  // Beside the HSL picture.
  Mask3DPanel->setGeometry(268, 80, 280, 48);
  // Captions, object names and the TMask3DCommand values must keep the same order, because Connect
  // turns the index into the command. Index 4, for instance, is the "Fill" button and
  // TMask3DCommand::Fill.
  const char* captions[7] = {"Invert", "Smooth", "Sharpen", "Clear", "Fill", "Expand", "Contract"};
  const char* names[7] = {"Mask3DInvertGlyphSwitch",  "Mask3DSmoothGlyphSwitch", "Mask3DSharpenGlyphSwitch",
                          "Mask3DClearGlyphSwitch",   "Mask3DFillGlyphSwitch",   "Mask3DExpandGlyphSwitch",
                          "Mask3DContractGlyphSwitch"};
  // Four buttons to a row: index 5, Expand, lands at x = 70, y = 24. The widest row ends at 3 * 70
  // + 66 = 276, inside the panel's 280.
  for (int k = 0; k < 7; ++k)
    Mask3DSwitches[static_cast<size_t>(k)] =
        PlacedSwitch(Mask3DPanel, names[k], skButton, captions[k], (k % 4) * 70, (k / 4) * 24, 66);
  LutHSLMaskImage = new TQelImageDraggable(this);
  LutHSLMaskImage->setObjectName("LutHSLMaskImage");
  LutHSLMaskImage->setGeometry(4, 80, 256, 256);
  // These limits belong to the vertical drag; DrawHSLMaskImage divides the shift by 100, so a
  // shift of 300 is passed on as 3.0.
  LutHSLMaskImage->YMin = 0;
  LutHSLMaskImage->YMax = 300;
}

// The page's menu, two of its items also in the window's menus, and the
// switch that opens it.
void TMaskPage::CreateMenu() {
  MaskMenu = new QMenu(this);
  MaskMenu->setObjectName("MaskMenu");
  // The commands are registered in the shared table and placed in this page's menu. Reset and save
  // just emit a signal, as that work is done outside the page, while the other two call handlers
  // of the page.
  TCommandTable& t = Context.Commands;
  ResetTab1 =
      t.Add(MaskMenu, {"MaskMenu.ResetMask", "Reset Mask", {}, false, false, {}, [this] { emit ResetRequested(); }});
  // The window's View and Edit menus show these two as well.
  ShowMaskPreview1 = t.Add(MaskMenu, {"MenuView.Showmaskpreview", "Show mask preview", {}, true, false, {}, [this] {
                                        Showmaskpreview1Click();
                                      }});
  Create3DHSLMaskfromAlphaSelection1 = t.Add(MaskMenu, {"MenuEdit.Create3DHSLMaskfromAlphaSelection",
                                                        "Create 3DHSL Mask from Alpha Selection",
                                                        {},
                                                        false,
                                                        false,
                                                        {},
                                                        [this] { Create3DHSLMaskfromAlphaSelection1Click(); }});
  MenuMaskSavePagePresetToFile =
      t.Add(MaskMenu, {"MaskMenu.SaveTabpresettofile", "Save Tab preset to file...", {}, false, false, {}, [this] {
                         emit SavePresetRequested();
                       }});
  // The page's menu switch keeps to the sheet's right edge.
  MasksPopupMenuGlyphSwitch =
      PlacedSwitch(this, "MasksPopupMenuGlyphSwitch", skButton, "", std::max(0, width() - 27), 2, 24);
}

void TMaskPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A resize may arrive before the controls exist, hence the null checks here and in the loop. The
  // switch is 24 wide and placed 27 from the right, which leaves a gap of 3: on a page 600 wide it
  // runs from 573 to 597.
  if (MasksPopupMenuGlyphSwitch) MasksPopupMenuGlyphSwitch->move(std::max(0, width() - 27), 2);
  // Just the width follows the page, and it never drops below 40. The height is kept because
  // ApplyLayout sets it by channel.
  for (TEnvelopeGraphBox* box : MaskCurveEnvelopeGraphBoxes)
    if (box) box->resize(std::max(MaskCurveWidth(width()), 40), box->height());
}

void TMaskPage::Connect() {
  // One handler serves all three selectors, since each of them changes the visible controls or the
  // mask that has to be rebuilt.
  for (TQelComboBoxController* c : {Mask1ChannelComboBoxController, MaskMethodComboBox, MaskDestinationComboBox})
    c->OnChange = [this](TController* s) { Mask1ChannelComboBoxControllerChange(s); };
  for (size_t k = 0; k < 3; ++k) {
    TEnvelopeGraphBox* box = MaskCurveEnvelopeGraphBoxes[k];
    // While a curve is being edited each change marks the mask stale and redraws the image; the
    // undo step waits for OnChangeEnd, so a drag is recorded once and not for every move.
    box->OnChange = [this](TEnvelopeGraphBox*) {
      emit MaskStageStale();
      if (Context.Doc.UpdateLockCount == 0) UpdateImage();
    };
    box->OnChangeEnd = [this](TEnvelopeGraphBox*) { MaskCurveChangeEnd(); };
    MaskEnableCurveGlyphSwitches[k]->OnClick = [this](TController* s) { MaskEnableCurveGlyphSwitchClick(s); };
  }
  MaskCurveResetGlyphSwitch->OnClick = [this](TController*) { MaskCurveResetGlyphSwitchClick(); };
  MaskPreviewGlyphSwitch->OnChange = [this](TController*) { MaskPreviewGlyphSwitchChange(); };
  MaskPreviewGlyphSwitch->OnClick = [this](TController*) { MaskPreviewGlyphSwitchClick(); };
  MaskInvertGlyphSwitch->OnClick = [this](TController*) { MaskInvertGlyphSwitchClick(); };
  ToolsMaskEnableGlyphSwitch->OnClick = [this](TController*) { ToolsMaskEnableGlyphSwitchClick(); };
  // OnChange reports the new state to the signal path, while OnClick does the undo step and the
  // image update that belong to a user's action.
  ToolsMaskEnableGlyphSwitch->OnChange = [this](TController*) { emit SignalPathChanged(); };
  ToolsMask1ColorShape->OnChange = [this](TController*) { ToolsMask1ColorShapeChange(); };
  // The four nudge buttons share a handler, which tells them apart by the sender.
  for (TGlyphSwitch* s :
       {MaskHueMinusGlyphSwitch, MaskHuePlusGlyphSwitch, MaskSatMinusGlyphSwitch, MaskSatPlusGlyphSwitch})
    s->OnClick = [this](TController* c) { MaskHueMinusGlyphSwitchChange(c); };
  ToolsMask1ColorPickerButton->OnChange = [this](TController*) { ToolsMask1ColorPickerButtonChange(); };
  for (size_t k = 0; k < Mask3DSwitches.size(); ++k) {
    // The button's index is the command's enum value, so the order set in CreateHSLControls is
    // relied on here. The command is captured by value because the loop variable is gone when the
    // click comes.
    const auto command = static_cast<TMask3DCommand>(k);
    Mask3DSwitches[k]->OnClick = [this, command](TController*) { Mask3DExpandGlyphSwitchClick(command); };
  }
  MaskRandomizeGlyphSwitch->OnClick = [this](TController*) { MaskRandomizeGlyphSwitchClick(); };
  // Just the first curve box is watched.
  MaskCurveEnvelopeGraphBoxes[0]->installEventFilter(this);
  LutHSLMaskImage->OnDragged = [this](TQelImage*) { LutHSLMaskImageDragged(); };
  MasksPopupMenuGlyphSwitch->OnClick = [this](TController*) { MasksPopupMenuGlyphSwitchClick(); };
}

bool TMaskPage::eventFilter(QObject* watched, QEvent* event) {
  // A resize raises the mask curve flag of the distribution calculator, if there is one. The event
  // is not swallowed: it goes on to the base class as usual.
  if (watched == MaskCurveEnvelopeGraphBoxes[0] && event->type() == QEvent::Resize)
    if (Context.Doc.DistributionCalculator)
      Context.Doc.DistributionCalculator->Set(TVantorelDistributionCalculator::dfToolsPageMaskCurves, true);
  return QWidget::eventFilter(watched, event);
}

// ---- the unit ----

TMaskAdjustments* TMaskPage::Unit() const { return Context.Doc.Preset ? Context.Doc.Preset->Mask : nullptr; }

// Sets both of the mask's working LUTs in the calculator to not computed, so neither is taken as
// up to date after the mask has changed. Without a calculator there is nothing to mark.
void TMaskPage::MarkMaskLutStale() {
  TVantorelDocument& doc = Context.Doc;
  if (!doc.PresetCalculator) return;
  // The pause is held to the end of the function, so the calculator is not at work on these LUTs
  // while their flags are cleared.
  const TVantorelDocument::TCalculatorPause pause = doc.PauseCalculator();
  doc.PresetCalculator->MaskWorkLut.Computed = 0;
  doc.PresetCalculator->MaskStepLut.Computed = 0;
}

void TMaskPage::UnitChanged() {
  // Resets the effect chain's cache for the mask unit. Handlers that change the unit call it, as
  // the chain could otherwise go on using a result from the old settings. With no preset, chain or
  // unit it does nothing.
  if (Context.Doc.Preset && Context.Doc.Preset->Chain && Unit()) Context.Doc.Preset->Chain->ResetCache(Unit());
}

void TMaskPage::Invalidate(int32_t stage) {
  // The calculator is paused while the stages are invalidated and resumes when the function
  // returns.
  const TVantorelDocument::TCalculatorPause pause = Context.Doc.PauseCalculator();
  Context.Doc.InvalidateLutStages(stage);
}

void TMaskPage::UpdateImage() { Context.Doc.UpdateImage(true, false); }

void TMaskPage::SetHistogramRange(int32_t lo, int32_t hi) {
  HistogramLo = lo;
  HistogramHi = hi;
}

void TMaskPage::HistogramRange(int32_t& lo, int32_t& hi) {
  // The answer comes through SetHistogramRange while the signal is being handled, so the receiver
  // must be connected directly. With a queued connection, or no receiver, the values read below
  // would be those of the previous answer, or 0 and 255 at the start.
  emit HistogramWanted();
  lo = HistogramLo;
  hi = HistogramHi;
}

const TImage64* TMaskPage::SelectionSource() const {
  // The pointer leads into the view's or the document's own image and is not a copy, so use it
  // before that picture can be replaced.
  if (SelectionView && SelectionView->SourceImage().Is16()) return &SelectionView->SourceImage().Image64;
  if (Context.Doc.SourceImage.Is16()) return &Context.Doc.SourceImage.Image64;
  return nullptr;
}

void TMaskPage::ApplyLayout() {
  const int32_t channel = Mask1ChannelComboBoxController->SelectorPosition();
  const int32_t destination = MaskDestinationComboBox->SelectorPosition();
  // Everything below follows from the two selector positions, so the call can be repeated at any
  // time and gives the same layout.
  const TMaskPageLayout l = MaskPageLayout(channel, destination);
  MaskMethodLabel->setVisible(l.MethodVisible);
  MaskMethodComboBox->setVisible(l.MethodVisible);
  // This one reaches past the widgets: it changes the unit's own curve, so that Hue and the
  // three-curve channels treat it as cyclic.
  if (TMaskAdjustments* u = Unit()) u->Curve1->Dots->SetCyclic(l.Curve1Cyclic);
  ToolsMask1ColorShape->setVisible(l.ReferenceVisible);
  // The picker is switched off before it is hidden; left on, it would stay active with no visible
  // button to end it.
  if (!l.ReferenceVisible && ToolsMask1ColorPickerButton->State()) ToolsMask1ColorPickerButton->SetState(false);
  for (TGlyphSwitch* s : {ToolsMask1ColorPickerButton, MaskHueMinusGlyphSwitch, MaskHuePlusGlyphSwitch,
                          MaskSatMinusGlyphSwitch, MaskSatPlusGlyphSwitch})
    s->setVisible(l.ReferenceVisible);
  Mask3DPanel->setVisible(l.Panel3DVisible);
  LutHSLMaskImage->setVisible(l.Panel3DVisible);
  TEnvelopeGraphBox* first = MaskCurveEnvelopeGraphBoxes[0];
  first->setVisible(l.Curve1Visible);
  // The height is 80 when the two boxes below are shown and 230 when this one stands alone, so the
  // boxes do not overlap.
  first->resize(first->width(), l.Curve1Height);
  for (size_t k = 1; k < 3; ++k) MaskCurveEnvelopeGraphBoxes[k]->setVisible(l.Curves23Visible);
  // All three switches go, the first curve's too, when the channel has a single curve.
  for (TGlyphSwitch* s : MaskEnableCurveGlyphSwitches) s->setVisible(l.Curves23Visible);
  first->update();
}

// ---- channel, method and destination ----

void TMaskPage::Mask1ChannelComboBoxControllerChange(TController*) {
  // Serves the channel, method and destination selectors alike. The layout, the caches and the
  // preset are brought up to date even under an update lock; the signals, the image update and the
  // undo step wait for an unlocked change. Code that sets a selector as part of a larger action
  // raises UpdateLockCount around it and does those last steps itself.
  try {
    MarkMaskLutStale();
    TVantorelDocument& doc = Context.Doc;
    if (doc.UpdateLockCount == 0) {
      // A change made by the user also asks for the mask page to be switched on; one made under a
      // lock, such as while a preset is loaded, does not.
      emit PageSwitchWanted(true);
      doc.MarkChanged();
    }
    // ApplyLayout also sets the cyclic flag of curve 1, so it runs ahead of the cache reset and
    // the rebuild.
    ApplyLayout();
    UnitChanged();
    Invalidate(StageMaskKey);
    if (doc.DistributionCalculator) doc.DistributionCalculator->InvalidateAll();
    if (doc.Preset) {
      // The calculator must stay paused while the preset is rebuilt. The pause ends with this
      // block, before UpdateImage asks for new work.
      const TVantorelDocument::TCalculatorPause pause = doc.PauseCalculator();
      doc.Preset->Rebuild();
    }
    if (doc.UpdateLockCount <= 0) {
      emit MaskStageStale();
      emit ChannelChanged();
      UpdateImage();
      Context.Doc.AddUndoStep(Tr("Switch Mask channel"), false);
    }
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in Mask1ChannelComboBoxControllerChange");
  }
}

// ---- curves ----

void TMaskPage::MaskCurveChangeEnd() {
  // Closes an edit of a curve whose steps have already been shown by the box's OnChange. Under a
  // lock no undo step is recorded.
  if (Context.Doc.UpdateLockCount == 0) Context.Doc.AddUndoStep(Tr("Mask curve change"), false);
}

void TMaskPage::MaskEnableCurveGlyphSwitchClick(TController* sender) {
  // The first curve box is repainted whichever curve's switch was clicked.
  MaskCurveEnvelopeGraphBoxes[0]->update();
  UnitChanged();
  emit MaskStageStale();
  UpdateImage();
  // The state is read after the click, so the undo text names the new state. If the sender were no
  // glyph switch the cast would give null and the text would say Off.
  const auto* s = dynamic_cast<TGlyphSwitch*>(sender);
  Context.Doc.AddUndoStep(Tr(s && s->State() ? "Switch mask curve On" : "Switch mask curve Off"), false);
}

void TMaskPage::MaskCurveResetGlyphSwitchClick() {
  UnitChanged();
  // The page does not reset the curves itself; the receiver of this signal does. The 3D picture is
  // drawn after the signal so that it shows the mask as it stands then.
  emit CurveResetRequested();
  DrawHSLMaskImage();
}

// ---- preview, invert and the page's switch ----

void TMaskPage::MaskPreviewGlyphSwitchChange() {
  // The switch is also bound to a preset parameter, so it can change while the document holds a
  // lock; such a change must not record an undo step or ask for the page switch.
  if (Context.Doc.UpdateLockCount > 0) return;
  // Turning the preview on ticks the menu item as well; turning it off leaves the tick to the
  // other handlers.
  if (MaskPreviewGlyphSwitch->State()) ShowMaskPreview1->setChecked(true);
  emit PageSwitchWanted(true);
  UnitChanged();
  emit MaskStageStale();
  emit PreviewSwitched();
  UpdateImage();
  Context.Doc.AddUndoStep(Tr("Toggle Mask Preview"), false);
}

void TMaskPage::MaskPreviewGlyphSwitchClick() { emit SignalPathChanged(); }

void TMaskPage::MasksPopupMenuGlyphSwitchClick() {
  // The menu opens at the switch's top left corner, in screen coordinates. The call returns at
  // once and the chosen item reports through its own command.
  MaskMenu->popup(MasksPopupMenuGlyphSwitch->mapToGlobal(QPoint(0, 0)));
}

void TMaskPage::ShowMaskPreview1Click() {
  // The menu item's tick has already changed when this runs, so an unticked item means the preview
  // is going off and the view should return to the result.
  if (!ShowMaskPreview1->isChecked()) emit ResultViewWanted();
  MaskPreviewGlyphSwitch->SetState(!MaskPreviewGlyphSwitch->State());
  emit ShowModeChanged();
}

void TMaskPage::ToggleShowMaskPreview() {
  // Qt's setChecked does not emit triggered, so the item's handler is called by hand afterwards,
  // in the same order as for a menu click.
  ShowMaskPreview1->setChecked(!ShowMaskPreview1->isChecked());
  ShowMaskPreview1Click();
}

void TMaskPage::MaskInvertGlyphSwitchClick() {
  // The new Invert value reaches the unit through the binding table; what is left here is to drop
  // the cached results, mark the stage stale, redraw and record the step.
  UnitChanged();
  emit MaskStageStale();
  UpdateImage();
  Context.Doc.AddUndoStep(Tr("Change Mask Invert"), false);
}

void TMaskPage::ToolsMaskEnableGlyphSwitchClick() {
  // With Ctrl held the click is taken back: the state is flipped once more without a change
  // report, and no undo step, image update or signal follows.
  if (KeyStateDown(VK_CONTROL)) {
    ToolsMaskEnableGlyphSwitch->SetStateSilent(!ToolsMaskEnableGlyphSwitch->State());
    return;
  }
  Context.Doc.AddUndoStep(Tr("Switch Mask"), false);
  UpdateImage();
  // For a destination other than "All", the flags of the A/B and C/L page distributions are raised
  // as well, provided there is a distribution calculator.
  if (MaskDestinationComboBox->SelectorPosition() != 0) {
    if (TVantorelDistributionCalculator* d = Context.Doc.DistributionCalculator.get()) {
      d->Set(TVantorelDistributionCalculator::dfABPage, true);
      d->Set(TVantorelDistributionCalculator::dfCLPage, true);
    }
  }
  emit SignalPathChanged();
}

// ---- the reference colour ----

void TMaskPage::ToolsMask1ColorShapeChange() {
  // The bound parameter echoes every colour back through the plate while it
  // writes it; the plate's own report follows, and only that one counts.
  if (!AppReady || ToolsMask1ColorShape->ChangeLock > 0) return;
  // The stale marks come first and apply even under a lock. The undo step and the image update are
  // left out then, as whoever holds the lock finishes the work.
  MarkMaskLutStale();
  UnitChanged();
  emit MaskStageStale();
  // The strips behind the curves show the new reference.
  emit HistogramWanted();
  if (Context.Doc.UpdateLockCount == 0) {
    Context.Doc.AddUndoStep(Tr("Change Mask Reference color"), false);
    UpdateImage();
  }
}

void TMaskPage::MaskHueMinusGlyphSwitchChange(TController* sender) {
  // Hue minus is the starting value, so a sender that matches none of the three tests below counts
  // as that button.
  TReferenceNudge nudge = TReferenceNudge::HueMinus;
  if (sender == MaskHuePlusGlyphSwitch) nudge = TReferenceNudge::HuePlus;
  if (sender == MaskSatMinusGlyphSwitch) nudge = TReferenceNudge::SatMinus;
  if (sender == MaskSatPlusGlyphSwitch) nudge = TReferenceNudge::SatPlus;
  // The mask drops the high byte, leaving the plain 0x00BBGGRR colour the function expects.
  const uint32_t color = NudgeMaskReferenceColor(ToolsMask1ColorShape->GetColor() & 0xFFFFFFu, nudge);
  ToolsMask1ColorShape->SetColor(color);
  MarkMaskLutStale();
  UnitChanged();
  emit MaskStageStale();
  UpdateImage();
}

void TMaskPage::ToolsMask1ColorPickerButtonChange() {
  // The page just reports the new state; picking a colour and stepping other tools aside happen
  // outside it.
  emit ReferencePickerSwitched(ToolsMask1ColorPickerButton->State());
}

// ---- the 3D mask ----

void TMaskPage::Mask3DExpandGlyphSwitchClick(TMask3DCommand command) {
  TMaskAdjustments* u = Unit();
  if (!u) return;
  MarkMaskLutStale();
  {
    // The pause covers the edit of the 3D mask and the cache reset, because the calculator may
    // read the same LUT. The block closes before the picture and the image are drawn again.
    const TVantorelDocument::TCalculatorPause pause = Context.Doc.PauseCalculator();
    ApplyMask3DCommand(u->Mask3D, command);
    UnitChanged();
  }
  DrawHSLMaskImage();
  emit MaskStageStale();
  UpdateImage();
  Context.Doc.AddUndoStep(Tr(Mask3DCommandCaption(command)), false);
}

void TMaskPage::DrawHSLMaskImage() {
  TMaskAdjustments* u = Unit();
  // Nothing is drawn under a lock or without a unit, so a caller that changes the mask under a
  // lock has to call this again after releasing it.
  if (!u || Context.Doc.UpdateLockCount > 0) return;
  // At least one pixel each way, so a picture that has no size yet does not ask for an empty
  // image.
  const int32_t w = std::max(1, LutHSLMaskImage->width()), h = std::max(1, LutHSLMaskImage->height());
  TImage32Holder image;
  if (!TImage32::Alloc(image.I, w, h)) return;
  // The drag adds up without limit and may be negative, and C++ keeps the sign of a remainder.
  // Adding 360 and taking the remainder again brings it into 0..359: -30 becomes 330 and 750
  // becomes 30, before the change to radians.
  const double angle = (((HSLMaskRotation % 360) + 360) % 360) * std::numbers::pi / 180.0;
  Draw3DLUTHSLMask(image.I, u->Mask3D, LutHSLMaskImage->YShift() / 100.0, angle);
  TBitmap bitmap(w, h, pf32bit);
  TImage32::CopyTo(image.I, bitmap);
  // The mask is drawn into a 32-bit image, copied to a bitmap of the same size and set as the
  // background; update then asks Qt for the repaint.
  LutHSLMaskImage->SetBackground(bitmap);
  LutHSLMaskImage->update();
}

void TMaskPage::LutHSLMaskImageDragged() {
  // The raw drag is stored as it comes and is brought into one turn just when the picture is
  // drawn.
  HSLMaskRotation = LutHSLMaskImage->DragX();
  DrawHSLMaskImage();
}

void TMaskPage::Create3DHSLMaskfromAlphaSelection1Click() {
  TMaskAdjustments* u = Unit();
  if (!u) return;
  // The lock lets the channel change adjust the layout and rebuild the preset without its own undo
  // step and image update, so the whole command is recorded as one step further down.
  ++Context.Doc.UpdateLockCount;
  Mask1ChannelComboBoxController->SetSelectorPosition(MaskChannel3DHSL);
  --Context.Doc.UpdateLockCount;
  const TImage64* source = SelectionSource();
  if (!source) return;
  ++Context.Doc.UpdateLockCount;
  {
    // The new mask is written straight into the unit's LUT, so the calculator is paused for the
    // write and the cache reset.
    const TVantorelDocument::TCalculatorPause pause = Context.Doc.PauseCalculator();
    Build3DLUTHSLMaskFromSelection(*source, u->Mask3D);
    UnitChanged();
  }
  --Context.Doc.UpdateLockCount;
  MarkMaskLutStale();
  // This must follow the release of the lock, as DrawHSLMaskImage draws nothing while one is held.
  DrawHSLMaskImage();
  Context.Doc.AddUndoStep(Tr("Create 3DHSL Mask from Alpha Selection"), false);
  emit MaskStageStale();
  UpdateImage();
}

// ---- randomize ----

void TMaskPage::MaskRandomizeGlyphSwitchClick() {
  TMaskAdjustments* u = Unit();
  if (!u) return;
  try {
    // The first half picks the channel under a lock, so that the change leaves no undo step of its
    // own; the second half makes the curve and records both as one step.
    ++Context.Doc.UpdateLockCount;
    emit PageSwitchWanted(true);
    // Draws among the first eight positions, Red to RGBW White. These channels use a single curve
    // and need neither a reference colour nor the 3D mask.
    Mask1ChannelComboBoxController->SetSelectorPosition(RandomBelow(Uniform, 8));
    --Context.Doc.UpdateLockCount;
  } catch (const std::exception&) {
    // An exception skips the decrement above, so the lock is released here. Otherwise the document
    // would stay locked and later edits would neither redraw nor be recorded. The count is kept
    // from going below zero.
    Context.Doc.UpdateLockCount = std::max(0, Context.Doc.UpdateLockCount - 1);
    ShowMessageLogged("Vantorel Pro: Exception in MaskRandomize 1");
    return;
  }
  try {
    int32_t lo = 0, hi = 255;
    // Asked for after the channel is set, so that the bins belong to the new channel and not to
    // the one before.
    HistogramRange(lo, hi);
    ApplyLayout();
    emit ChannelChanged();
    {
      // The curve's points are replaced in the unit itself, so the calculator is held until they
      // are complete and the cache is reset.
      const TVantorelDocument::TCalculatorPause pause = Context.Doc.PauseCalculator();
      RandomizeMaskCurve(*u->Curve1->Dots, lo, hi, Uniform);
      UnitChanged();
    }
    emit MaskStageStale();
    // The points were changed behind the box's back, so it has to be told to repaint.
    MaskCurveEnvelopeGraphBoxes[0]->update();
    Context.Doc.AddUndoStep(Tr("Randomize mask"), true);
    UpdateImage();
  } catch (const std::exception&) {
    ShowMessageLogged("Vantorel Pro: Exception in MaskRandomize 2");
  }
}
