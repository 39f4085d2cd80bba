// The Volume page: its controls, their binding table, their handlers and the
// shared chroma-circle background (the rules they apply live in
// VolumePage.cpp).

#include <QListWidget>
#include <QMenu>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "app/commands/CommandTable.h"
#include "app/document/VantorelDocument.h"
#include "app/pages/EditorPageSupport.h"
#include "app/pages/EditorPattern.h"
#include "app/pages/Page.h"
#include "app/pages/WindowLayout.h"
#include "app/pages/VolumePage.h"
#include "colour/ColorMatrices.h"
#include "controls/DisplacementGridBox.h"
#include "controls/GlyphScrollBar.h"
#include "controls/GlyphSwitch.h"
#include "controls/LabelBox.h"
#include "controls/QelComboBox.h"
#include "controls/QelFileDialogs.h"
#include "pipeline/ControlledParameterGrid.h"
#include "pipeline/LUTEffectChain.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_Volume.h"
#include "platform/PlatformKeys.h"
#include "platform/PlatformMessages.h"

namespace {

namespace ep = editorpage;

}  // namespace

// ---- creation ----

TVolumePage::TVolumePage(const TPageContext& context, QWidget* parent) : TPage(context, parent) {
  // CreateControls has to run first, because the binding rows take the control pointers and
  // Connect dereferences them. Connect comes last, so the starting values set during creation run
  // none of this page's handlers.
  setObjectName("VolumePage");
  CreateControls();
  CreateBindings();
  Connect();
}

TVolumePage::~TVolumePage() = default;

// The numbers are the ones stored presets know the controls by.
void TVolumePage::CreateBindings() {
  using U = TVolumeAdjustments;
  // The member pointer is a template argument of each row, so it has to be a constant expression.
  constexpr auto unit = &TVantorelPreset::Volume;
  // A lattice must not keep editing the grid of a unit that is gone.
  FRows.push_back(UnitRow<unit, &U::VolumeGrid>(VolumeDisplacementGridBox, "VolumeGrid", StageInput, 0, true));
  FRows.push_back(UnitRow<unit, &U::Lighten>(VolumeLightenGlyphScrollBar, "Lighten", StageVolume, 18));
  FRows.push_back(UnitRow<unit, &U::Darken>(VolumeDarkenGlyphScrollBar, "Darken", StageVolume, 19));
  FRows.push_back(UnitRow<unit, &U::Gamma>(VolumeGammaGlyphScrollBar, "Gamma", StageVolume, 248));
  FRows.push_back(UnitRow<unit, &U::Limit>(VolumeChangeLimitGlyphScrollBar, "Limit", StageVolume, 252));
  FRows.push_back(UnitRow<unit, &U::LumaMode>(VolumeLumaModeComboBox, "LumaMode", StageVolume, 256));
  // The dot mode rewrites the lattice itself (see VolumeModeComboBoxChange), so it shares the
  // grid's StageInput. The sliders and the luminance mode carry StageVolume.
  FRows.push_back(UnitRow<unit, &U::Mode>(VolumeModeComboBox, "Mode", StageInput, 260));
}

// Looks the sender up in the binding table, so the stage a handler invalidates is the one written
// in that control's row. To move a control to another stage, change its row and not its handler.
// The cast gives null for a sender that is no widget.
int32_t TVolumePage::StageOf(const TController* sender) const {
  return ep::RowStage(Bindings(), dynamic_cast<const QWidget*>(sender), StageInput);
}

// Builds the controls first, then the popup menu, then the tools panel that arranges them, since
// the rows at the end need finished controls. The grid box stays outside that panel and is placed
// by resizeEvent. The page is the Qt parent, which deletes its children with itself.
void TVolumePage::CreateControls() {
  const auto named = [](auto* control, const char* name) { return editorpage::Named(control, name); };
  VolumeDisplacementGridBox = named(new TDisplacementGridBox(this), "VolumeDisplacementGridBox");
  TDisplacementGridBox& b = *VolumeDisplacementGridBox;
  b.Tag = 1;
  b.SetMinX(-2000);
  b.SetMaxX(2000);
  b.SetMinY(-2000);
  b.SetMaxY(2000);
  // 4000 is the whole span from -2000 to 2000 on each axis; keep the two in step when the range
  // changes.
  b.ZoomX = b.ZoomY = 4000;
  // The page works with a single dot: the read-out and the numeric entry both use Dots[0][0].
  b.SetDotsCount(1, 1);
  // After the caption come the least, the greatest and the starting value, then y. Gamma, for
  // example, runs from 50 to 400 and starts at 240.
  auto slider = [&](const char* name, const char* caption, int32_t min, int32_t max, int32_t value, int32_t y) {
    return editorpage::PageSlider(this, name, caption, min, max, value, 2, y);
  };
  VolumeLightenGlyphScrollBar = slider("VolumeLightenGlyphScrollBar", "Lighten", 0, 200, 100, 4);
  VolumeDarkenGlyphScrollBar = slider("VolumeDarkenGlyphScrollBar", "Darken", 0, 200, 100, 26);
  VolumeGammaGlyphScrollBar = slider("VolumeGammaGlyphScrollBar", "Gamma", 50, 400, 240, 48);
  VolumeChangeLimitGlyphScrollBar = slider("VolumeChangeLimitGlyphScrollBar", "Limit", 0, 100, 100, 70);
  VolumeLumaModeComboBox = named(new TQelComboBoxController(this), "VolumeLumaModeComboBox");
  VolumeLumaModeComboBox->SetCaption("Add;Multiply;Gamma");
  VolumeLumaModeComboBox->Tag = 2;
  // ChangeLock is a counter, so it is raised and lowered in a pair instead of being set and
  // cleared; a lock already held stays held.
  ++VolumeLumaModeComboBox->ChangeLock;
  VolumeLumaModeComboBox->SetSelectorPosition(2);
  --VolumeLumaModeComboBox->ChangeLock;
  VolumeModeComboBox = named(new TQelComboBoxController(this), "VolumeModeComboBox");
  VolumeModeComboBox->SetCaption("Single;Shadows-Highlights;Darkest;Lightest");
  VolumeModeComboBox->Tag = 1;
  VolumeLabelBox = named(new TLabelBox(this), "VolumeLabelBox");
  VolumeLabelBox->Locked = true;
  // The double click belongs to VolumeLabelBoxDblClick, which opens the numeric entry, so the box
  // must not take it as a reset.
  VolumeLabelBox->ResetOnDoubleClick = false;
  // Stands only until UpdateReadout writes the values of the real dot.
  VolumeLabelBox->SetCaption("Red: 33%    Green: 33%    Blue: 33%");
  auto glyphSwitch = [&](const char* name, TSwitchKind kind, const char* caption) {
    auto* s = named(new TGlyphSwitch(this), name);
    s->SetKind(kind);
    s->SetCaption(caption);
    return s;
  };
  VolumeCheckBox = glyphSwitch("VolumeCheckBox", skTumbler, "Volume");
  // This tag is more than a label: VolumeCheckBoxClick passes it to Invalidate as the stage to
  // recompute from.
  VolumeCheckBox->Tag = 2;
  // Hidden, yet it still gets a click handler and an entry in the mode row; Qt layouts give a
  // hidden widget no room.
  VolumeCheckBox->hide();
  VolumeResetGlyphSwitch = glyphSwitch("VolumeResetGlyphSwitch", skButton, "");
  VolumePopupMenuGlyphSwitch = glyphSwitch("VolumePopupMenuGlyphSwitch", skButton, "");
  VolumePopupMenu = new QMenu(this);
  VolumePopupMenu->setObjectName("VolumePopupMenu");
  TCommandTable& t = Context.Commands;
  // The menu entry runs the same handler as the reset button and as Ctrl+click on the Volume
  // switch, so the three cannot drift apart.
  ResetVolume1 = t.Add(VolumePopupMenu, {"VolumePopupMenu.Resetvolume", "Reset volume", {}, false, false, {}, [this] {
                                           VolumeResetGlyphSwitchClick();
                                         }});
  // The luminance curve is made by the Curves page.
  MakeLuminanceCurve1 = t.Add(
      VolumePopupMenu, {"VolumePopupMenu.MakeLuminancecurve", "Make Luminance curve", {}, false, false, {}, [this] {
                          emit MakeLuminanceCurveRequested();
                        }});
  mnuVolumeSavePagePresetToFile =
      t.Add(VolumePopupMenu,
            {"VolumePopupMenu.SaveTabpresettofile", "Save Tab preset to file...", {}, false, false, {}, [this] {
               mnuVolumeSavePagePresetToFileClick();
             }});

  namespace ep = editorpage;
  VolumeToolsPanel = new QWidget(this);
  VolumeToolsPanel->setObjectName("VolumeToolsPanel");
  QVBoxLayout* column = ep::Column(VolumeToolsPanel);
  const auto grows = [](QWidget* w, int32_t height) { return ep::Sized(w, 0, height); };
  // The sliders carry their names beside them.
  const auto captioned = [&](TGlyphScrollBar* s) { return ep::WithCaption(grows(s, 18), s->Caption, 56); };
  ep::AddRow(column, {captioned(VolumeLightenGlyphScrollBar), captioned(VolumeDarkenGlyphScrollBar)});
  ep::AddRow(column, {captioned(VolumeGammaGlyphScrollBar), captioned(VolumeChangeLimitGlyphScrollBar)});
  // The row is kept in a member because PlaceCommandButton adds further buttons to it later.
  FModeRow = ep::AddRow(column, {ep::Sized(VolumeLumaModeComboBox, 100, 20), ep::Sized(VolumeModeComboBox, 160, 20),
                                 ep::Sized(VolumeCheckBox, 70, 20), ep::Sized(VolumeResetGlyphSwitch, 20, 20),
                                 ep::Sized(VolumePopupMenuGlyphSwitch, 20, 20)});
  ep::AddRow(column, {grows(VolumeLabelBox, 18)});
  // Takes up the spare height, so the rows stay together at the top of the panel.
  column->addStretch(1);
}

// The square's side comes from the page size and the taller of the two tool panels (176, not this
// page's 92). A page of 576 by 700 gives min(576 - 22, 700 - 176 - 51) = 473. The circle is
// redrawn only when that side changes: at 400 by 700 the width decides (378), so a taller page
// moves nothing behind the dot.
void TVolumePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The circle behind both mixer boxes is drawn at their new size.
  if (PlaceSquareGridPage(size(), TWindowMetrics::VolumeToolsHeight, *VolumeDisplacementGridBox, *VolumeToolsPanel))
    DrawVolumeBackground();
}

void TVolumePage::PlaceCommandButton(TGlyphSwitch* button) {
  // Does nothing for a null button or while there is no mode row to put it in.
  if (!button || !FModeRow) return;
  ep::Sized(button, ep::CommandButtonWidth(*button), TWindowMetrics::CommandButtonHeight);
  // Before the stretch that keeps the row left-aligned.
  FModeRow->insertWidget(FModeRow->indexOf(VolumePopupMenuGlyphSwitch) + 1, button);
}

void TVolumePage::Connect() {
  TDisplacementGridBox* b = VolumeDisplacementGridBox;
  b->OnChange = [this](TController* s) { VolumeDisplacementGridBoxChange(s); };
  b->OnChangeEnd = [this](TController*) { VolumeDisplacementGridBoxChangeEnd(); };
  b->OnMouseDown = [this](TController*) { VolumeDisplacementGridBoxMouseDown(); };
  b->OnMouseUp = [this](TController*) { VolumeDisplacementGridBoxMouseUp(); };
  for (TGlyphScrollBar* s : {VolumeLightenGlyphScrollBar, VolumeDarkenGlyphScrollBar, VolumeGammaGlyphScrollBar,
                             VolumeChangeLimitGlyphScrollBar}) {
    // The four sliders share one pair of handlers; the sender is passed on because its row decides
    // the stage.
    s->OnChange = [this](TController* c) { VolumeSliderChange(c); };
    s->OnChangeEnd = [this](TController* c) { VolumeSliderChangeEnd(c); };
  }
  VolumeLumaModeComboBox->OnChange = [this](TController*) { VolumeLumaModeComboBoxChange(); };
  // The luminance selector splits its work: OnChange only invalidates, and OnClick draws and
  // records the undo step. The mode selector below does it all in OnChange.
  VolumeLumaModeComboBox->OnClick = [this](TController*) { VolumeLumaModeComboBoxClick(); };
  VolumeModeComboBox->OnChange = [this](TController*) { VolumeModeComboBoxChange(); };
  VolumeCheckBox->OnClick = [this](TController*) { VolumeCheckBoxClick(); };
  VolumeResetGlyphSwitch->OnClick = [this](TController*) { VolumeResetGlyphSwitchClick(); };
  VolumePopupMenuGlyphSwitch->OnClick = [this](TController*) { VolumePopupMenuGlyphSwitchClick(); };
  VolumeLabelBox->OnDblClick = [this](TController*) { VolumeLabelBoxDblClick(); };
}

void TVolumePage::mnuVolumeSavePagePresetToFileClick() {
  SavePagePresetToFile(*this, Context.Doc, TPagePresetKind::Volume);
}

// ---- the unit ----

TVolumeAdjustments* TVolumePage::Unit() const { return Context.Doc.Preset ? Context.Doc.Preset->Volume : nullptr; }

// Null when there is no preset or no Volume unit, and callers must test for that. The lattice
// stays owned by the unit's grid, so handlers fetch it afresh on each call and do not keep the
// pointer.
T2DEnvelopeDots* TVolumePage::Lattice() const {
  TVolumeAdjustments* u = Unit();
  return u ? u->VolumeGrid->Lattice.get() : nullptr;
}

int32_t TVolumePage::Mode() const {
  TVolumeAdjustments* u = Unit();
  // The unit's own value wins over the selector, which answers only while no unit exists.
  return u ? u->Mode->Value : VolumeModeComboBox->SelectorPosition();
}

// Drops what the chain has cached for this unit. Call it after editing the lattice or the
// luminance mode and before the picture is updated, or the picture may be made from the old
// values.
void TVolumePage::UnitChanged() {
  if (Context.Doc.Preset && Context.Doc.Preset->Chain && Unit()) Context.Doc.Preset->Chain->ResetCache(Unit());
}

void TVolumePage::UpdateReadout() {
  T2DEnvelopeDots* l = Lattice();
  // Without a dot the old caption stays. That caption is also the text VolumeLabelBoxDblClick
  // starts its entry from.
  if (!l || !l->HasDots()) return;
  VolumeLabelBox->SetCaption(VolumeReadoutText(l->Dots[0][0]));
  VolumeLabelBox->update();
}

// ---- grid box ----

void TVolumePage::VolumeDisplacementGridBoxChange(TController* sender) {
  Context.Doc.MarkChanged();
  UnitChanged();
  ep::Invalidate(Context.Doc, StageOf(sender));
  UpdateReadout();
  // Under an update lock the change is still marked, invalidated and shown in the read-out; only
  // the page switch, the picture and the distributions are left out.
  if (Context.Doc.UpdateLockCount > 0) return;
  emit PageSwitchRequested(piVolume, true);
  if (Context.Doc.Preset && Context.Doc.Preset->Chain) Context.Doc.Preset->Chain->ActivateActiveEffect();
  ep::UpdateImage(Context.Doc);
  ep::RaiseDistributions(Context.Doc);
}

void TVolumePage::VolumeDisplacementGridBoxChangeEnd() {
  ep::Invalidate(Context.Doc, StageOf(VolumeDisplacementGridBox));
  // The undo step is recorded here and not in the change handler, so the positions passed during a
  // drag add none. Reset and numeric entry call the change handler directly and record steps of
  // their own.
  if (Context.Doc.UpdateLockCount == 0) Context.Doc.AddUndoStep(Tr("Volume move"), false);
}

void TVolumePage::VolumeDisplacementGridBoxMouseDown() {
  // Alt shows the volume stage alone while the button is held; Alt+Shift is
  // the grid box's own gesture.
  if (!KeyStateDown(VK_MENU) || KeyStateDown(VK_SHIFT)) return;
  emit PageSwitchRequested(piVolume, true);
  ep::RaiseDistributions(Context.Doc);
  // Set before UpdateImage, so that this very update already shows the preview; the mouse-up
  // handler clears it in the same order.
  Context.Doc.PreviewStep = psVolumeGrid;
  ep::Invalidate(Context.Doc, StageInput);
  ep::UpdateImage(Context.Doc);
}

void TVolumePage::VolumeDisplacementGridBoxMouseUp() {
  // An ordinary click never started a preview, so its release costs no recalculation.
  if (Context.Doc.PreviewStep == psNone) return;
  Context.Doc.PreviewStep = psNone;
  ep::Invalidate(Context.Doc, StageInput);
  ep::UpdateImage(Context.Doc);
}

// ---- sliders and selectors ----

void TVolumePage::VolumeSliderChange(TController* sender) {
  if (Context.Doc.UpdateLockCount == 0) emit PageSwitchRequested(piVolume, true);
  ep::RaiseDistributions(Context.Doc);
  ep::Invalidate(Context.Doc, StageOf(sender));
  if (Context.Doc.UpdateLockCount == 0) ep::UpdateImage(Context.Doc);
}

void TVolumePage::VolumeSliderChangeEnd(TController* sender) {
  ep::SliderChangeEnd(Context, dynamic_cast<TGlyphScrollBar*>(sender));
}

void TVolumePage::VolumeLumaModeComboBoxChange() {
  UnitChanged();
  ep::Invalidate(Context.Doc, StageOf(VolumeLumaModeComboBox));
  ep::RaiseDistributions(Context.Doc);
}

void TVolumePage::VolumeLumaModeComboBoxClick() {
  ep::UpdateImage(Context.Doc);
  if (Context.Doc.UpdateLockCount == 0) Context.Doc.AddUndoStep(Tr("Change Volume Luminance mode"), false);
}

void TVolumePage::VolumeModeComboBoxChange() {
  T2DEnvelopeDots* l = Lattice();
  // Without a lattice there is nothing to apply the mode to, and no undo step is recorded either.
  if (!l) return;
  {
    // The pause covers the rewriting of the dots and the cache reset. The braces end it before the
    // picture is asked for.
    const TVantorelDocument::TCalculatorPause pause = Context.Doc.PauseCalculator();
    ApplyVolumeMode(*l, VolumeModeComboBox->SelectorPosition());
    UnitChanged();
  }
  VolumeDisplacementGridBox->update();
  ep::Invalidate(Context.Doc, StageOf(VolumeModeComboBox));
  if (Context.Doc.UpdateLockCount <= 0) {
    Context.Doc.AddUndoStep(Tr("Change Volume mode"), false);
    ep::UpdateImage(Context.Doc);
  }
}

void TVolumePage::VolumeCheckBoxClick() {
  if (KeyStateDown(VK_CONTROL)) {
    // Ctrl+click resets and returns, so only the reset's undo step is recorded and not a switch
    // step as well.
    VolumeResetGlyphSwitchClick();
    return;
  }
  Context.Doc.AddUndoStep(Tr("Switch Volume"), false);
  ep::RaiseDistributions(Context.Doc);
  ep::Invalidate(Context.Doc, VolumeCheckBox->Tag);
  ep::UpdateImage(Context.Doc);
}

void TVolumePage::VolumeResetGlyphSwitchClick() {
  T2DEnvelopeDots* l = Lattice();
  if (!l) return;
  {
    const TVantorelDocument::TCalculatorPause pause = Context.Doc.PauseCalculator();
    // The current mode is passed in because the dot is reset within that mode. The mode and
    // luminance selectors are not touched by a reset.
    ResetVolumeLattice(*l, Mode());
    l->NotifyChange();
    UnitChanged();
  }
  // Runs outside the pause, since this call updates the read-out and, unless locked, the picture.
  VolumeDisplacementGridBoxChange(VolumeDisplacementGridBox);
  VolumeDisplacementGridBox->update();
  // With the lock raised, the sliders' change handler invalidates their stages but skips the page
  // switch and the picture, so setting four sliders does not draw four times. It must be lowered
  // again before the final update.
  ++Context.Doc.UpdateLockCount;
  for (TGlyphScrollBar* s : {VolumeLightenGlyphScrollBar, VolumeDarkenGlyphScrollBar, VolumeGammaGlyphScrollBar,
                             VolumeChangeLimitGlyphScrollBar})
    s->SetUserValue(s->DefaultValue);
  --Context.Doc.UpdateLockCount;
  emit PageSwitchRequested(piVolume, false);
  Context.Doc.AddUndoStep(Tr("Volume Reset"), false);
  ep::Invalidate(Context.Doc, StageInput);
  ep::UpdateImage(Context.Doc);
}

void TVolumePage::VolumeLabelBoxDblClick() {
  T2DEnvelopeDots* l = Lattice();
  if (!l || !l->HasDots()) return;
  std::string text = VolumeEntryText(VolumeLabelBox->Caption());
  if (!ep::InputValue(Tr("Enter RGB Values"), text)) return;
  // The entry is parsed into a copy, so text without usable values leaves the lattice as it was.
  TDotPoint dot = l->Dots[0][0];
  if (!VolumeEntryToDot(text, dot)) {
    PlainMessageBox(Tr("Can not find Red, Green and Blue values in your input"));
    return;
  }
  {
    // The pause starts only after the dialog has closed, so the calculator is not held while the
    // user types.
    const TVantorelDocument::TCalculatorPause pause = Context.Doc.PauseCalculator();
    TDotPoint& d = l->Dots[0][0];
    // Only the three coordinates are written back; whatever else the dot holds stays.
    d.X = dot.X;
    d.Y = dot.Y;
    d.Z = dot.Z;
    l->NotifyChange();
    UnitChanged();
  }
  VolumeDisplacementGridBox->update();
  VolumeDisplacementGridBoxChange(VolumeDisplacementGridBox);
  Context.Doc.AddUndoStep(Tr("Change Volume numeric values"), false);
}

void TVolumePage::VolumePopupMenuGlyphSwitchClick() {
  // Opens under the button's lower left corner. QMenu::popup returns at once, and the chosen
  // command runs later through its own callback.
  VolumePopupMenu->popup(VolumePopupMenuGlyphSwitch->mapToGlobal(QPoint(0, VolumePopupMenuGlyphSwitch->height())));
}

// Only remembers the box, and null is allowed. The box gets its circle at the next
// DrawVolumeBackground.
void TVolumePage::SetMixerBox(TDisplacementGridBox* mixer) { FMixerBox = mixer; }

void TVolumePage::DrawVolumeBackground() {
  TDisplacementGridBox* mixer = FMixerBox.data();
  // On a low page the grid's side falls to 0: a height of 200 gives 200 - 176 - 51 = -27, clamped
  // to 0. The bitmap is therefore kept at least 1 by 1.
  const int32_t w = std::max(1, VolumeDisplacementGridBox->width());
  const int32_t h = std::max(1, VolumeDisplacementGridBox->height());
  VolumeBackground = std::make_unique<TBitmap>(w, h, pf24bit);
  DrawChannelMixerCircle(*VolumeBackground, true);
  VolumeDisplacementGridBox->SetBackground(*VolumeBackground);
  if (mixer) {
    // The mixer's box may be laid out at another size than this one.
    if (mixer->width() == w && mixer->height() == h) {
      // At equal size one drawing serves both boxes; otherwise the circle is drawn again at the
      // mixer's size, not stretched.
      mixer->SetBackground(*VolumeBackground);
    } else {
      TBitmap own(std::max(1, mixer->width()), std::max(1, mixer->height()), pf24bit);
      DrawChannelMixerCircle(own, true);
      mixer->SetBackground(own);
    }
  }
}

// Takes the unit from the caller and does not look it up through Unit(); the preset is passed as
// it is, null included.
void TVolumePage::BindUnit(TVolumeAdjustments* unit) { BindTableToUnit(Bindings(), Context.Doc.Preset.get(), unit); }
