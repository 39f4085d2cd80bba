// The Volume page on the window: its controls, their handlers, the shared
// chroma-circle background and the page-preset command (the rules they apply
// live in VolumePage.cpp).

#include <QListWidget>
#include <QMenu>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "app/pages/ChannelsPage.h"
#include "app/pages/EditorPageSupport.h"
#include "app/pages/WindowLayout.h"
#include "app/pages/TransformPage.h"
#include "app/VantorelMainForm.h"
#include "app/pages/VantorelMainFormPages.h"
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

TVolumePage::TVolumePage(TVantorelMainForm& form, QWidget* parent) : QWidget(parent), FForm(form) {
  setObjectName("VolumePage");
  CreateControls();
  Connect();
}

// The child controls are still alive here, since QWidget deletes them only after this body, so the
// window's pointers can be compared and cleared before they dangle. The shared set is cleared only
// while it still holds this page's grid box; if it holds another box, its pointers are left alone.
TVolumePage::~TVolumePage() {
  if (FForm.ActiveGridBox == VolumeDisplacementGridBox) FForm.ActiveGridBox = nullptr;
  TPresetControls& c = FForm.PresetControls;
  if (c.VolumeDisplacementGridBox == VolumeDisplacementGridBox) {
    c.VolumeDisplacementGridBox = nullptr;
    c.VolumeLightenGlyphScrollBar = c.VolumeDarkenGlyphScrollBar = nullptr;
    c.VolumeGammaGlyphScrollBar = c.VolumeChangeLimitGlyphScrollBar = nullptr;
    c.VolumeLumaModeComboBox = c.VolumeModeComboBox = nullptr;
  }
}

void TVolumePage::CreateControls() {
  const auto named = [](auto* control, const char* name) { return editorpage::Named(control, name); };
  VolumeDisplacementGridBox = named(new TDisplacementGridBox(this), "VolumeDisplacementGridBox");
  TDisplacementGridBox& b = *VolumeDisplacementGridBox;
  // The handlers pass a control's Tag to Invalidate as the stage to recompute from, so a changed
  // Tag changes what gets recalculated.
  b.Tag = 1;
  b.SetMinX(-2000);
  b.SetMaxX(2000);
  b.SetMinY(-2000);
  b.SetMaxY(2000);
  // The zoom equals the full span of the axes, from -2000 to 2000. The read-out divides X and Y by
  // 1000, so an axis reaches 2.0 on either side of the centre.
  b.ZoomX = b.ZoomY = 4000;
  b.SetDotsCount(1, 1);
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
  // The lock is raised around the initial selection so that setting it does not count as a user
  // change. Position 2 is "Gamma", counting from 0.
  ++VolumeLumaModeComboBox->ChangeLock;
  VolumeLumaModeComboBox->SetSelectorPosition(2);
  --VolumeLumaModeComboBox->ChangeLock;
  VolumeModeComboBox = named(new TQelComboBoxController(this), "VolumeModeComboBox");
  // The order of these captions must match TVolumeMode, because the selected position is handed to
  // ApplyVolumeMode as the mode number: position 1 is Shadows-Highlights.
  VolumeModeComboBox->SetCaption("Single;Shadows-Highlights;Darkest;Lightest");
  VolumeModeComboBox->Tag = 1;
  VolumeLabelBox = named(new TLabelBox(this), "VolumeLabelBox");
  VolumeLabelBox->Locked = true;
  // A double click on this label opens the typed entry, so the label's own reset on that gesture
  // is turned off.
  VolumeLabelBox->ResetOnDoubleClick = false;
  // This text stands until UpdateReadout finds a dot to describe.
  VolumeLabelBox->SetCaption("Red: 33%    Green: 33%    Blue: 33%");
  auto glyphSwitch = [&](const char* name, TSwitchKind kind, const char* caption) {
    auto* s = named(new TGlyphSwitch(this), name);
    s->SetKind(kind);
    s->SetCaption(caption);
    return s;
  };
  VolumeCheckBox = glyphSwitch("VolumeCheckBox", skTumbler, "Volume");
  VolumeCheckBox->Tag = 2;
  // The switch is laid out in the row and wired up like the others. Qt keeps an explicitly hidden
  // child hidden when its parent is shown, and a hidden widget takes no room in a layout.
  VolumeCheckBox->hide();
  VolumeResetGlyphSwitch = glyphSwitch("VolumeResetGlyphSwitch", skButton, "");
  VolumePopupMenuGlyphSwitch = glyphSwitch("VolumePopupMenuGlyphSwitch", skButton, "");
  VolumePopupMenu = new QMenu(this);
  VolumePopupMenu->setObjectName("VolumePopupMenu");
  ResetVolume1 = VolumePopupMenu->addAction(QString::fromStdString(Tr("Reset volume")));
  MakeLuminanceCurve1 = VolumePopupMenu->addAction(QString::fromStdString(Tr("Make Luminance curve")));
  mnuVolumeSavePagePresetToFile = VolumePopupMenu->addAction(QString::fromStdString(Tr("Save Tab preset to file...")));

  namespace ep = editorpage;
  // The controls were created as children of the page, but a layout installed on this panel makes
  // them the panel's. The page itself then has just two things to place in resizeEvent: the grid
  // box and this panel.
  VolumeToolsPanel = new QWidget(this);
  VolumeToolsPanel->setObjectName("VolumeToolsPanel");
  QVBoxLayout* column = ep::Column(VolumeToolsPanel);
  const auto grows = [](QWidget* w, int32_t height) { return ep::Sized(w, 0, height); };
  // The sliders carry their names beside them.
  const auto captioned = [&](TGlyphScrollBar* s) { return ep::WithCaption(grows(s, 18), s->Caption, 56); };
  ep::AddRow(column, {captioned(VolumeLightenGlyphScrollBar), captioned(VolumeDarkenGlyphScrollBar)});
  ep::AddRow(column, {captioned(VolumeGammaGlyphScrollBar), captioned(VolumeChangeLimitGlyphScrollBar)});
  // The row is kept because PlaceCommandButton later inserts a button into it.
  FModeRow = ep::AddRow(column, {ep::Sized(VolumeLumaModeComboBox, 100, 20), ep::Sized(VolumeModeComboBox, 160, 20),
                                 ep::Sized(VolumeCheckBox, 70, 20), ep::Sized(VolumeResetGlyphSwitch, 20, 20),
                                 ep::Sized(VolumePopupMenuGlyphSwitch, 20, 20)});
  ep::AddRow(column, {grows(VolumeLabelBox, 18)});
  // The stretch takes the spare height, so the rows stay together at the top.
  column->addStretch(1);
}

void TVolumePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const TSquareGridPageLayout l = SquareGridPageLayout(size(), TWindowMetrics::VolumeToolsHeight);
  // The old size has to be compared before setGeometry replaces it. When the box only moves, the
  // bitmap still fits and the circle is not painted again.
  const bool resized = VolumeDisplacementGridBox->size() != l.Box.size();
  VolumeDisplacementGridBox->setGeometry(l.Box);
  VolumeToolsPanel->setGeometry(l.Tools);
  // The circle behind both mixer boxes is drawn at their new size.
  if (resized) DrawVolumeBackground();
}

// The place is counted from the menu button: if that is item 4 of the row, the new button becomes
// item 5. A second call inserts at 5 again, which puts its button ahead of the earlier one. A null
// button, or a call before the row exists, does nothing.
void TVolumePage::PlaceCommandButton(TGlyphSwitch* button) {
  if (!button || !FModeRow) return;
  ep::Sized(button, ep::CommandButtonWidth(*button), TWindowMetrics::CommandButtonHeight);
  // Before the stretch that keeps the row left-aligned.
  FModeRow->insertWidget(FModeRow->indexOf(VolumePopupMenuGlyphSwitch) + 1, button);
}

// This must run after CreateControls, since it dereferences the controls made there.
void TVolumePage::Connect() {
  TDisplacementGridBox* b = VolumeDisplacementGridBox;
  b->OnChange = [this](TController* s) { VolumeDisplacementGridBoxChange(s); };
  b->OnChangeEnd = [this](TController*) { VolumeDisplacementGridBoxChangeEnd(); };
  b->OnMouseDown = [this](TController*) { VolumeDisplacementGridBoxMouseDown(); };
  b->OnMouseUp = [this](TController*) { VolumeDisplacementGridBoxMouseUp(); };
  // The four sliders share one pair of handlers, which tell them apart by the sender.
  for (TGlyphScrollBar* s : {VolumeLightenGlyphScrollBar, VolumeDarkenGlyphScrollBar, VolumeGammaGlyphScrollBar,
                             VolumeChangeLimitGlyphScrollBar}) {
    s->OnChange = [this](TController* c) { VolumeSliderChange(c); };
    s->OnChangeEnd = [this](TController* c) { VolumeSliderChangeEnd(c); };
  }
  VolumeLumaModeComboBox->OnChange = [this](TController*) { VolumeLumaModeComboBoxChange(); };
  VolumeLumaModeComboBox->OnClick = [this](TController*) { VolumeLumaModeComboBoxClick(); };
  VolumeModeComboBox->OnChange = [this](TController*) { VolumeModeComboBoxChange(); };
  VolumeCheckBox->OnClick = [this](TController*) { VolumeCheckBoxClick(); };
  VolumeResetGlyphSwitch->OnClick = [this](TController*) { VolumeResetGlyphSwitchClick(); };
  VolumePopupMenuGlyphSwitch->OnClick = [this](TController*) { VolumePopupMenuGlyphSwitchClick(); };
  VolumeLabelBox->OnDblClick = [this](TController*) { VolumeLabelBoxDblClick(); };
  connect(ResetVolume1, &QAction::triggered, this, [this] { VolumeResetGlyphSwitchClick(); });
  // The luminance curve is made by the Curves page.
  connect(MakeLuminanceCurve1, &QAction::triggered, this,
          [this] { FForm.MakeLightnessCurveGlyphSwitchClick(); });
  connect(mnuVolumeSavePagePresetToFile, &QAction::triggered, this,
          [this] { mnuVolumeSavePagePresetToFileClick(); });
}

void TVolumePage::mnuVolumeSavePagePresetToFileClick() { SavePagePresetToFile(FForm, TPagePresetKind::Volume); }

// ---- the unit ----

TVolumeAdjustments* TVolumePage::Unit() const { return FForm.Doc.Preset ? FForm.Doc.Preset->Volume : nullptr; }

// The result is null when there is no preset or it has no volume unit, so callers test it before
// touching a dot.
T2DEnvelopeDots* TVolumePage::Lattice() const {
  TVolumeAdjustments* u = Unit();
  return u ? u->VolumeGrid->Lattice.get() : nullptr;
}

// Without a unit the selector's position stands in for the mode; both use the TVolumeMode
// numbering.
int32_t TVolumePage::Mode() const {
  TVolumeAdjustments* u = Unit();
  return u ? u->Mode->Value : VolumeModeComboBox->SelectorPosition();
}

// Edits made straight to the unit's lattice have to be followed by this call, or the chain could
// go on using what it cached for the unit.
void TVolumePage::UnitChanged() {
  if (FForm.Doc.Preset && FForm.Doc.Preset->Chain && Unit()) FForm.Doc.Preset->Chain->ResetCache(Unit());
}

// Only the dot at column 0, row 0 is described, also in the modes that enable a second dot. With
// no dot the old caption stays.
void TVolumePage::UpdateReadout() {
  T2DEnvelopeDots* l = Lattice();
  if (!l || !l->HasDots()) return;
  VolumeLabelBox->SetCaption(VolumeReadoutText(l->Dots[0][0]));
  VolumeLabelBox->update();
}

// ---- grid box ----

void TVolumePage::VolumeDisplacementGridBoxChange(TController* sender) {
  // The cache reset, the invalidation and the read-out come first because they are needed even
  // under an update lock. The steps after the lock test are for a change the user made.
  FForm.ImageChanged();
  UnitChanged();
  // A sender that is not a control widget has no Tag, so everything from the input stage on is
  // invalidated.
  const auto* w = dynamic_cast<TControlWidget*>(sender);
  ep::Invalidate(FForm, w ? w->Tag : StageInput);
  UpdateReadout();
  if (FForm.Doc.UpdateLockCount > 0) return;
  // Moving the dot turns the page on. A reset that goes through this handler therefore has to
  // switch the page off afterwards.
  ep::SetPageSwitch(FForm, piVolume, true);
  if (FForm.Doc.Preset && FForm.Doc.Preset->Chain) FForm.Doc.Preset->Chain->ActivateActiveEffect();
  ep::UpdateImage(FForm);
  ep::RaiseDistributions(FForm);
}

// The undo step is added here and not in the change handler, so a drag that reports many changes
// leaves one step.
void TVolumePage::VolumeDisplacementGridBoxChangeEnd() {
  ep::Invalidate(FForm, VolumeDisplacementGridBox->Tag);
  if (FForm.Doc.UpdateLockCount == 0) FForm.AddUndoStep(Tr("Volume move"), false);
}

void TVolumePage::VolumeDisplacementGridBoxMouseDown() {
  // Alt shows the volume stage alone while the button is held; Alt+Shift is
  // the grid box's own gesture.
  if (!KeyStateDown(VK_MENU) || KeyStateDown(VK_SHIFT)) return;
  ep::SetPageSwitch(FForm, piVolume, true);
  ep::RaiseDistributions(FForm);
  // The preview step is set before the invalidation and the update, so that the image is computed
  // with it.
  FForm.Doc.PreviewStep = psVolumeGrid;
  ep::Invalidate(FForm, StageInput);
  ep::UpdateImage(FForm);
}

void TVolumePage::VolumeDisplacementGridBoxMouseUp() {
  // An ordinary click never set a preview step and ends here. The Alt key is not read again, so
  // letting go of Alt before the mouse button still ends the preview.
  if (FForm.Doc.PreviewStep == psNone) return;
  FForm.Doc.PreviewStep = psNone;
  ep::Invalidate(FForm, StageInput);
  ep::UpdateImage(FForm);
}

// ---- sliders and selectors ----

void TVolumePage::VolumeSliderChange(TController* sender) {
  // Under an update lock the slider only marks its stage as stale and raises the distributions.
  // VolumeResetGlyphSwitchClick relies on this: it moves four sliders without turning the page on
  // or updating the image for each.
  if (FForm.Doc.UpdateLockCount == 0) ep::SetPageSwitch(FForm, piVolume, true);
  ep::RaiseDistributions(FForm);
  const auto* w = dynamic_cast<TControlWidget*>(sender);
  ep::Invalidate(FForm, w ? w->Tag : StageVolume);
  if (FForm.Doc.UpdateLockCount == 0) ep::UpdateImage(FForm);
}

void TVolumePage::VolumeSliderChangeEnd(TController* sender) {
  ep::SliderChangeEnd(FForm, dynamic_cast<TGlyphScrollBar*>(sender));
}

// The change only marks results as stale; the image update and the undo step are left to the click
// handler.
void TVolumePage::VolumeLumaModeComboBoxChange() {
  UnitChanged();
  ep::Invalidate(FForm, VolumeLumaModeComboBox->Tag);
  ep::RaiseDistributions(FForm);
}

void TVolumePage::VolumeLumaModeComboBoxClick() {
  ep::UpdateImage(FForm);
  if (FForm.Doc.UpdateLockCount == 0) FForm.AddUndoStep(Tr("Change Volume Luminance mode"), false);
}

void TVolumePage::VolumeModeComboBoxChange() {
  T2DEnvelopeDots* l = Lattice();
  if (!l) return;
  {
    // The pause lasts until the end of this block. ApplyVolumeMode may resize the lattice, so the
    // edit and the cache reset both have to be finished before the calculator resumes.
    const TVantorelDocument::TCalculatorPause pause = FForm.Doc.PauseCalculator();
    ApplyVolumeMode(*l, VolumeModeComboBox->SelectorPosition());
    UnitChanged();
  }
  VolumeDisplacementGridBox->update();
  ep::Invalidate(FForm, VolumeModeComboBox->Tag);
  if (FForm.Doc.UpdateLockCount <= 0) {
    FForm.AddUndoStep(Tr("Change Volume mode"), false);
    ep::UpdateImage(FForm);
  }
}

void TVolumePage::VolumeCheckBoxClick() {
  // Ctrl+click is a reset, which adds its own undo step, so the handler returns before adding
  // "Switch Volume".
  if (KeyStateDown(VK_CONTROL)) {
    VolumeResetGlyphSwitchClick();
    return;
  }
  FForm.AddUndoStep(Tr("Switch Volume"), false);
  ep::RaiseDistributions(FForm);
  ep::Invalidate(FForm, VolumeCheckBox->Tag);
  ep::UpdateImage(FForm);
}

// The steps run in a fixed order: the lattice under a pause, then the change handler, then the
// sliders under a lock, and last the page switch, one undo step and one full update.
void TVolumePage::VolumeResetGlyphSwitchClick() {
  T2DEnvelopeDots* l = Lattice();
  if (!l) return;
  {
    const TVantorelDocument::TCalculatorPause pause = FForm.Doc.PauseCalculator();
    ResetVolumeLattice(*l, Mode());
    l->NotifyChange();
    UnitChanged();
  }
  // Called directly, the handler refreshes the read-out and invalidates the box's stage, but
  // without a lock it also turns the page on.
  VolumeDisplacementGridBoxChange(VolumeDisplacementGridBox);
  VolumeDisplacementGridBox->update();
  // The lock keeps the slider handlers from turning the page on and updating the image four times.
  ++FForm.Doc.UpdateLockCount;
  for (TGlyphScrollBar* s : {VolumeLightenGlyphScrollBar, VolumeDarkenGlyphScrollBar, VolumeGammaGlyphScrollBar,
                             VolumeChangeLimitGlyphScrollBar})
    s->SetUserValue(s->DefaultValue);
  --FForm.Doc.UpdateLockCount;
  // This has to come after the change handler above, which would otherwise leave the page switched
  // on after a reset.
  ep::SetPageSwitch(FForm, piVolume, false);
  FForm.AddUndoStep(Tr("Volume Reset"), false);
  ep::Invalidate(FForm, StageInput);
  ep::UpdateImage(FForm);
}

void TVolumePage::VolumeLabelBoxDblClick() {
  T2DEnvelopeDots* l = Lattice();
  if (!l || !l->HasDots()) return;
  std::string text = VolumeEntryText(VolumeLabelBox->Caption());
  if (!ep::InputValue(Tr("Enter RGB Values"), text)) return;
  // The text is parsed into a copy, so input that cannot be read leaves the lattice as it was.
  TDotPoint dot = l->Dots[0][0];
  if (!VolumeEntryToDot(text, dot)) {
    PlainMessageBox(Tr("Can not find Red, Green and Blue values in your input"));
    return;
  }
  {
    const TVantorelDocument::TCalculatorPause pause = FForm.Doc.PauseCalculator();
    // Only the position is copied back; the dot's other fields, such as Enabled and Pinned, keep
    // their values.
    TDotPoint& d = l->Dots[0][0];
    d.X = dot.X;
    d.Y = dot.Y;
    d.Z = dot.Z;
    l->NotifyChange();
    UnitChanged();
  }
  VolumeDisplacementGridBox->update();
  VolumeDisplacementGridBoxChange(VolumeDisplacementGridBox);
  // The change handler adds no undo step, so the typed entry adds its own.
  FForm.AddUndoStep(Tr("Change Volume numeric values"), false);
}

void TVolumePage::VolumePopupMenuGlyphSwitchClick() {
  // The menu opens just under the button, at its lower left corner. Unlike exec(), popup() returns
  // at once, and the choice arrives through the actions' triggered signals.
  VolumePopupMenu->popup(VolumePopupMenuGlyphSwitch->mapToGlobal(QPoint(0, VolumePopupMenuGlyphSwitch->height())));
}

void TVolumePage::DrawVolumeBackground() {
  // A box that has not been laid out may have no width or height; the bitmap is kept at 1 by 1 at
  // least.
  const int32_t w = std::max(1, VolumeDisplacementGridBox->width());
  const int32_t h = std::max(1, VolumeDisplacementGridBox->height());
  VolumeBackground = std::make_unique<TBitmap>(w, h, pf24bit);
  DrawChannelMixerCircle(*VolumeBackground, true);
  VolumeDisplacementGridBox->SetBackground(*VolumeBackground);
  if (TDisplacementGridBox* mixer = FForm.PresetControls.ChannelMixerDisplacementGridBox) {
    // The mixer's box may be laid out at another size than this one.
    if (mixer->width() == w && mixer->height() == h) {
      mixer->SetBackground(*VolumeBackground);
    } else {
      TBitmap own(std::max(1, mixer->width()), std::max(1, mixer->height()), pf24bit);
      DrawChannelMixerCircle(own, true);
      mixer->SetBackground(own);
    }
  }
}

// ---- page presets ----

bool SavePagePreset(TVantorelMainForm& form, TPagePresetKind kind, const std::filesystem::path& fileName) {
  TLUTProcessingUnit* unit = form.Doc.Preset ? PagePresetUnit(*form.Doc.Preset, kind) : nullptr;
  // A unit is found only when there is a preset, so the preset can be dereferenced here. A missing
  // unit and a failed write both end in the message below.
  if (unit && form.Doc.Preset->SaveToXMLFile(fileName, unit)) {
    form.ShowNotification(Tr("Tab preset is saved."));
    return true;
  }
  PlainMessageBox(Tr("Failed to save Tab preset to ") + fileName.string());
  return false;
}

bool SavePagePresetToFile(TVantorelMainForm& form, TPagePresetKind kind) {
  std::string file, filterText;
  NewSaveFileDialog(&form, PagePresetFilter, "", file, filterText, 1, "");
  // An empty name means no file was chosen: the result is false with no message, unlike a save
  // that fails.
  if (file.empty()) return false;
  return SavePagePreset(form, kind, file);
}

// ---- the window's side ----

void TVantorelMainForm::CreateVolumePage() {
  QWidget* sheet = Pages->TabSheets[piVolume];
  VolumePage = new TVolumePage(*this, sheet);
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(VolumePage);
  // The window reaches the page's controls through this shared set. It has to be filled before
  // BindVolumeControls, which is given the set, and the page's destructor empties it again.
  TPresetControls& c = PresetControls;
  c.VolumeDisplacementGridBox = VolumePage->VolumeDisplacementGridBox;
  c.VolumeLightenGlyphScrollBar = VolumePage->VolumeLightenGlyphScrollBar;
  c.VolumeDarkenGlyphScrollBar = VolumePage->VolumeDarkenGlyphScrollBar;
  c.VolumeGammaGlyphScrollBar = VolumePage->VolumeGammaGlyphScrollBar;
  c.VolumeChangeLimitGlyphScrollBar = VolumePage->VolumeChangeLimitGlyphScrollBar;
  c.VolumeLumaModeComboBox = VolumePage->VolumeLumaModeComboBox;
  c.VolumeModeComboBox = VolumePage->VolumeModeComboBox;
  BindVolumeControls(c, Doc.Preset ? Doc.Preset->Volume : nullptr);
  // The read-out is brought up to date after the binding; without a preset it keeps its starting
  // text.
  VolumePage->UpdateReadout();
  // The A/B page's "Save A/B grid preset to file..." is this command too.
  if (TTransformPage* t = Pages->Transform; t && t->SaveABgridpreset1) {
    t->SaveABgridpreset1->setEnabled(true);
    // The page is the connection's context object, so the connection ends when the page is
    // destroyed.
    QObject::connect(t->SaveABgridpreset1, &QAction::triggered, VolumePage,
                     [this] { SavePagePresetToFile(*this, TPagePresetKind::ABGrid); });
  }
}

void TVantorelMainForm::DrawVolumeBackground() {
  // The window may ask for the background before the page has been created.
  if (VolumePage) VolumePage->DrawVolumeBackground();
}
