// The Channels page: its controls, their binding table, their handlers and
// the .cha commands (the rules they apply live in ChannelsPage.cpp).

#include <QListWidget>
#include <QMenu>
#include <QVBoxLayout>

#include <exception>

#include "app/commands/CommandTable.h"
#include "app/document/VantorelDocument.h"
#include "app/pages/ChannelsPage.h"
#include "app/pages/EditorPageSupport.h"
#include "app/pages/EditorPattern.h"
#include "app/pages/Page.h"
#include "app/pages/WindowLayout.h"
#include "base/MiscPortableGUI.h"
#include "colour/LogGamma.h"
#include "controls/DisplacementGridBox.h"
#include "controls/GlyphScrollBar.h"
#include "controls/GlyphSwitch.h"
#include "controls/LabelBox.h"
#include "controls/QelComboBox.h"
#include "controls/QelFileDialogs.h"
#include "pipeline/ChannelMixerGrid.h"
#include "pipeline/ControlledParameterGrid.h"
#include "pipeline/LUTEffectChain.h"
#include "pipeline/RecentFiles.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ChannelMixer.h"
#include "platform/PlatformMessages.h"
#include "platform/widgets/QtListViews.h"

namespace {

namespace ep = editorpage;

}  // namespace

// ---- creation ----

TChannelsPage::TChannelsPage(const TPageContext& context, const TChannelsPageSetup& setup, QWidget* parent)
    : TPage(context, parent), FSetup(setup) {
  // The order of the calls below matters. The binding table and Connect both use the control
  // pointers that CreateControls fills, and Connect comes last, so values set while the controls
  // are built reach none of the page's handlers.
  setObjectName("ChannelsPage");
  CreateControls();
  CreateMenus();
  CreateBindings();
  Connect();
  // The dots are already in the form the unit's mode names, so the first mode switch must convert
  // from that form. Without a unit LastMode stays 0.
  if (TChannelMixerAdjustments* u = Unit()) LastMode = u->CameraCalibration->Value;
}

TChannelsPage::~TChannelsPage() = default;

// The numbers are the ones stored presets know the controls by.
void TChannelsPage::CreateBindings() {
  using U = TChannelMixerAdjustments;
  // A pointer to member instead of a unit: a row says where in a preset the unit is found and is
  // not tied to one preset. It has to be constexpr because UnitRow takes it as a template
  // argument.
  constexpr auto unit = &TVantorelPreset::ChannelMixer;
  // The grid's row carries no number. The twelve rows after it run from 200 to 244 in steps of 4,
  // and since stored presets use these numbers, a new row needs a number of its own and the
  // present ones have to stay as they are.
  FRows.push_back(UnitRow<unit, &U::ChannelMixerGrid>(ChannelMixerDisplacementGridBox, "ChannelMixerGrid", StageInput));
  FRows.push_back(UnitRow<unit, &U::Lighten>(ChannelMixerLightenGlyphScrollBar, "Lighten", StageInput, 200));
  FRows.push_back(UnitRow<unit, &U::Darken>(ChannelMixerDarkenGlyphScrollBar, "Darken", StageInput, 204));
  FRows.push_back(
      UnitRow<unit, &U::ChannelMixerGamma>(ChannelMixerGammaGlyphScrollBar, "ChannelMixerGamma", StageInput, 208));
  FRows.push_back(UnitRow<unit, &U::SaturationLimit>(ChannelMixerSaturationLimitGlyphScrollBar, "SaturationLimit",
                                                     StageInput, 212));
  FRows.push_back(UnitRow<unit, &U::OffsetR>(ChannelMixerRedOffsetLabelBox, "OffsetR", StageInput, 216));
  FRows.push_back(UnitRow<unit, &U::OffsetG>(ChannelMixerGreenOffsetLabelBox, "OffsetG", StageInput, 220));
  FRows.push_back(UnitRow<unit, &U::OffsetB>(ChannelMixerBlueOffsetLabelBox, "OffsetB", StageInput, 224));
  FRows.push_back(UnitRow<unit, &U::AutoGamma>(ChannelMixerAutoGammaGlyphSwitch, "AutoGamma", StageInput, 228));
  FRows.push_back(UnitRow<unit, &U::LumaMode>(ChannelMixerLumaModeComboBox, "LumaMode", StageInput, 232));
  FRows.push_back(UnitRow<unit, &U::CameraCalibration>(ChannelMixerModeComboBox, "CameraCalibration", StageInput, 236));
  FRows.push_back(UnitRow<unit, &U::ClipProtect>(ChannelMixerClipProtectGlyphSwitch, "ClipProtect", StageInput, 240));
  FRows.push_back(
      UnitRow<unit, &U::NegativeMasking>(ChannelMixerClipMaskGlyphSwitch, "NegativeMasking", StageInput, 244));
}

int32_t TChannelsPage::StageOf(const TController* sender) const {
  // TController and QWidget are separate bases, so this is a cross-cast. It gives null for a null
  // sender and for a controller that is no widget. The bound rows all name StageInput today;
  // handlers still ask here, so a row moved to another stage needs no change in them.
  return ep::RowStage(Bindings(), dynamic_cast<const QWidget*>(sender), StageInput);
}

namespace {

// A box of the mixer's figures: an offset one the user drags, or a locked
// one the page writes.
TLabelBox* MixerLabelBox(QWidget* parent, const char* name, const char* caption, int32_t tag, bool offset) {
  auto* l = editorpage::Named(new TLabelBox(parent), name);
  // The tag is the channel's index, 0 red, 1 green, 2 blue. ChannelMixerOffsetChangeEnd picks its
  // undo caption by it and ChannelMixerRedLabelBoxDblClick picks the matrix row by it.
  l->Tag = tag;
  l->SetCaption(caption);
  if (offset) {
    // The range is symmetric so that 0, no offset, lies in its middle. That middle is the 0.5
    // which the reset command writes to the unit's offsets.
    l->SetMin(-10000);
    l->SetMax(10000);
    l->SetValue(0);
    l->ChangeSpeed = 100;
    l->DefaultValue = 0;
  } else {
    l->Locked = true;
    // A double-click on a row read-out opens the typed entry, so it must not reset the box as
    // well.
    l->ResetOnDoubleClick = false;
  }
  return l;
}

// A switch of the tools panel (which places it).
TGlyphSwitch* PanelSwitch(QWidget* parent, const char* name, TSwitchKind kind, const char* caption, int32_t w) {
  auto* s = editorpage::Named(new TGlyphSwitch(parent), name);
  s->SetKind(kind);
  s->SetCaption(caption);
  s->resize(w, 20);
  return s;
}

}  // namespace

void TChannelsPage::CreateControls() {
  // The tools panel comes last because it lays out the controls the other steps make, and the
  // gamma switch's handler needs the slider, the label and the header to exist.
  CreateGridBox();
  CreateSliders();
  CreateLabelBoxes();
  CreateGammaControls();
  CreateSwitches();
  // Called by hand because the switch was turned on silently and its OnChange is not assigned
  // until Connect. Without this call the Gamma slider and the label standing in for it would both
  // start out visible.
  ChannelMixerAutoGammaGlyphSwitchChange();
  CreateToolsPanel();
}

void TChannelsPage::CreateGridBox() {
  ChannelMixerDisplacementGridBox =
      editorpage::Named(new TDisplacementGridBox(this), "ChannelMixerDisplacementGridBox");
  TDisplacementGridBox& b = *ChannelMixerDisplacementGridBox;
  b.Tag = 1;
  // The identity's dots at (0, 1000), (-866, -500) and (866, -500) lie well inside these bounds,
  // which leaves room to drag them outwards.
  b.SetMinX(-2000);
  b.SetMaxX(2000);
  b.SetMinY(-1732);
  b.SetMaxY(2000);
  b.ZoomX = b.ZoomY = 4000;
  // Three columns of one dot, the same 3 x 1 shape that ResetChannelMixerLattice gives the
  // lattice.
  b.SetDotsCount(3, 1);
}

void TChannelsPage::CreateSliders() {
  // The y values, 22 apart, are only a starting place: CreateToolsPanel puts the sliders into its
  // rows afterwards.
  auto slider = [&](const char* name, const char* caption, int32_t min, int32_t max, int32_t value, int32_t y) {
    return editorpage::PageSlider(this, name, caption, min, max, value, 1, y);
  };
  ChannelMixerLightenGlyphScrollBar = slider("ChannelMixerLightenGlyphScrollBar", "Lighten", 0, 200, 100, 4);
  ChannelMixerDarkenGlyphScrollBar = slider("ChannelMixerDarkenGlyphScrollBar", "Darken", 0, 200, 100, 26);
  ChannelMixerGammaGlyphScrollBar = slider("ChannelMixerGammaGlyphScrollBar", "Gamma", 50, 400, 240, 48);
  ChannelMixerSaturationLimitGlyphScrollBar =
      slider("ChannelMixerSaturationLimitGlyphScrollBar", "Saturation limit", 0, 100, 100, 70);
}

// The offsets, the mixed channels and their totals.
void TChannelsPage::CreateLabelBoxes() {
  ChannelMixerRedOffsetLabelBox = MixerLabelBox(this, "ChannelMixerRedOffsetLabelBox", "Red offset:", 0, true);
  ChannelMixerGreenOffsetLabelBox = MixerLabelBox(this, "ChannelMixerGreenOffsetLabelBox", "Green offset:", 1, true);
  ChannelMixerBlueOffsetLabelBox = MixerLabelBox(this, "ChannelMixerBlueOffsetLabelBox", "Blue offset:", 2, true);
  ChannelMixerRedLabelBox = MixerLabelBox(this, "ChannelMixerRedLabelBox", "", 0, false);
  ChannelMixerGreenLabelBox = MixerLabelBox(this, "ChannelMixerGreenLabelBox", "", 1, false);
  ChannelMixerBlueLabelBox = MixerLabelBox(this, "ChannelMixerBlueLabelBox", "", 2, false);
  ChannelMixerTotalRLabelBox = MixerLabelBox(this, "ChannelMixerTotalRLabelBox", "Total: 100%", 0, false);
  ChannelMixerTotalGLabelBox = MixerLabelBox(this, "ChannelMixerTotalGLabelBox", "Total: 100%", 1, false);
  ChannelMixerTotalBLabelBox = MixerLabelBox(this, "ChannelMixerTotalBLabelBox", "Total: 100%", 2, false);
}

// Auto gamma, what stands in the Gamma slider's place, and the two modes.
void TChannelsPage::CreateGammaControls() {
  ChannelMixerAutoGammaGlyphSwitch = PanelSwitch(this, "ChannelMixerAutoGammaGlyphSwitch", skTumbler, "Auto", 60);
  ChannelMixerAutoGammaGlyphSwitch->Hint = "Automatically use gamma from image color profile";
  // Auto starts on, and silently; CreateControls brings the visible controls into line afterwards.
  ChannelMixerAutoGammaGlyphSwitch->SetStateSilent(true);
  // In the Gamma slider's place while Auto takes the gamma from the image.
  auto* gammaHeader = MixerLabelBox(this, "ChannelMixerGammaHeaderLabel", "Gamma:", 0, false);
  ChannelMixerAutoGammaLabel = MixerLabelBox(this, "ChannelMixerAutoGammaLabel", "", 0, false);
  // Set through the local pointer, since the field ChannelMixerGammaHeaderLabel is a plain QWidget
  // pointer without an Alignment.
  gammaHeader->Alignment = taLeftJustify;
  ChannelMixerAutoGammaLabel->Alignment = taLeftJustify;
  ChannelMixerGammaHeaderLabel = gammaHeader;
  UpdateAutoGammaLabel();
  ChannelMixerLumaModeComboBox = editorpage::Named(new TQelComboBoxController(this), "ChannelMixerLumaModeComboBox");
  // Positions count from 0 in the order of this text, so "Multiply" is 1. LumaFlag tests for that
  // number, so reordering the entries would change what the mode does.
  ChannelMixerLumaModeComboBox->SetCaption("Gamma;Multiply;Add");
  ChannelMixerLumaModeComboBox->Tag = 1;
  // The lock keeps this starting choice from being reported as a change. It is a counter, so each
  // increment needs its decrement.
  ++ChannelMixerLumaModeComboBox->ChangeLock;
  ChannelMixerLumaModeComboBox->SetSelectorPosition(1);
  --ChannelMixerLumaModeComboBox->ChangeLock;
  ChannelMixerModeComboBox = editorpage::Named(new TQelComboBoxController(this), "ChannelMixerModeComboBox");
  // "Camera calibration" is position 1, the value CameraMode and the mode switch compare with.
  ChannelMixerModeComboBox->SetCaption("RGB Matrix;Camera calibration");
  ChannelMixerModeComboBox->Hint = "Mode of channel mixer points display";
  ChannelMixerModeComboBox->Tag = 1;
}

// Clipping, the hue and saturation steps, reset, menu and randomize.
void TChannelsPage::CreateSwitches() {
  ChannelMixerClipProtectGlyphSwitch =
      PanelSwitch(this, "ChannelMixerClipProtectGlyphSwitch", skTumbler, "Clip protect", 90);
  ChannelMixerClipMaskGlyphSwitch = PanelSwitch(this, "ChannelMixerClipMaskGlyphSwitch", skTumbler, "Clip mask", 90);
  // An explicit hide outlasts the showing of the parent, so the switch stays out of sight although
  // it is bound, connected and placed in the panel like the others.
  ChannelMixerClipMaskGlyphSwitch->hide();
  for (TGlyphSwitch* s : {ChannelMixerClipProtectGlyphSwitch, ChannelMixerClipMaskGlyphSwitch}) s->Tag = 1;
  ChannelMixerHueMinusGlyphSwitch = PanelSwitch(this, "ChannelMixerHueMinusGlyphSwitch", skButton, "Hue -", 50);
  ChannelMixerHuePlusGlyphSwitch = PanelSwitch(this, "ChannelMixerHuePlusGlyphSwitch", skButton, "Hue +", 50);
  ChannelMixerSatMinusGlyphSwitch = PanelSwitch(this, "ChannelMixerSatMinusGlyphSwitch", skButton, "Sat -", 50);
  ChannelMixerSatPlusGlyphSwitch = PanelSwitch(this, "ChannelMixerSatPlusGlyphSwitch", skButton, "Sat +", 50);
  ChannelMixerResetGlyphSwitch = PanelSwitch(this, "ChannelMixerResetGlyphSwitch", skButton, "", 20);
  ChannelMixerPopupMenuGlyphSwitch = PanelSwitch(this, "ChannelMixerPopupMenuGlyphSwitch", skButton, "", 20);
  ChannelMixerRandomizeButton = PanelSwitch(this, "ChannelMixerRandomizeButton", skButton, "Randomize", 80);
}

void TChannelsPage::CreateToolsPanel() {
  ChannelMixerToolsPanel = new QWidget(this);
  ChannelMixerToolsPanel->setObjectName("ChannelMixerToolsPanel");
  QVBoxLayout* column = ep::Column(ChannelMixerToolsPanel);
  const auto grows = [](QWidget* w, int32_t height) { return ep::Sized(w, 0, height); };
  // The sliders carry their names beside them.
  const auto named = [&](TGlyphScrollBar* s, int32_t captionWidth) {
    // The caption is read from the slider itself, so a name is written once, in CreateSliders.
    return ep::WithCaption(grows(s, 18), s->Caption, captionWidth);
  };
  ep::AddRow(column, {named(ChannelMixerLightenGlyphScrollBar, 56), named(ChannelMixerDarkenGlyphScrollBar, 56)});
  ep::AddRow(column, {named(ChannelMixerGammaGlyphScrollBar, 56), ep::Sized(ChannelMixerGammaHeaderLabel, 56, 18),
                      grows(ChannelMixerAutoGammaLabel, 18), named(ChannelMixerSaturationLimitGlyphScrollBar, 100)});
  ep::AddRow(column, {grows(ChannelMixerRedOffsetLabelBox, 18), grows(ChannelMixerGreenOffsetLabelBox, 18),
                      grows(ChannelMixerBlueOffsetLabelBox, 18)});
  ep::AddRow(column, {ep::Sized(ChannelMixerAutoGammaGlyphSwitch, 60, 20), ep::Sized(ChannelMixerLumaModeComboBox, 90, 20),
                      ep::Sized(ChannelMixerModeComboBox, 160, 20), ep::Sized(ChannelMixerClipProtectGlyphSwitch, 90, 20),
                      ep::Sized(ChannelMixerClipMaskGlyphSwitch, 90, 20)});
  ep::AddRow(column, {ep::Sized(ChannelMixerHueMinusGlyphSwitch, 50, 20), ep::Sized(ChannelMixerHuePlusGlyphSwitch, 50, 20),
                      ep::Sized(ChannelMixerSatMinusGlyphSwitch, 50, 20), ep::Sized(ChannelMixerSatPlusGlyphSwitch, 50, 20),
                      ep::Sized(ChannelMixerResetGlyphSwitch, 20, 20), ep::Sized(ChannelMixerPopupMenuGlyphSwitch, 20, 20),
                      ep::Sized(ChannelMixerRandomizeButton, 80, 20)});
  const std::pair<TLabelBox*, TLabelBox*> readouts[3] = {{ChannelMixerRedLabelBox, ChannelMixerTotalRLabelBox},
                                                         {ChannelMixerGreenLabelBox, ChannelMixerTotalGLabelBox},
                                                         {ChannelMixerBlueLabelBox, ChannelMixerTotalBLabelBox}};
  for (const auto& [row, total] : readouts) ep::AddRow(column, {grows(row, 18), ep::Sized(total, 120, 18)});
  // The stretch takes the height left over, so the rows keep together at the top of the panel.
  column->addStretch(1);
}

// GridBoxResized goes out only when PlaceSquareGridPage returns true, so the circle is not drawn
// again for a page resize that leaves the box as it was.
void TChannelsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The circle behind the box is drawn at its size.
  if (PlaceSquareGridPage(size(), TWindowMetrics::ChannelMixerToolsHeight, *ChannelMixerDisplacementGridBox,
                          *ChannelMixerToolsPanel))
    emit GridBoxResized();
}

void TChannelsPage::CreateMenus() {
  ChannelMixerPopupMenu = new QMenu(this);
  ChannelMixerPopupMenu->setObjectName("ChannelMixerPopupMenu");
  TCommandTable& t = Context.Commands;
  const auto add = [&t](QMenu* menu, std::string name, const char* caption, std::function<void()> fn,
                        QAction* before = nullptr) {
    // The command table creates the action and puts it into the menu; the page keeps the returned
    // pointer.
    QAction* item = t.Add(menu, {std::move(name), caption, {}, false, false, {}, std::move(fn)});
    if (before) {
      // The item is already in the menu, so it is taken out and put in again before the anchor.
      // QMenu::removeAction does not delete the action.
      menu->removeAction(item);
      menu->insertAction(before, item);
    }
    return item;
  };
  ResetExposure1 = add(ChannelMixerPopupMenu, "ChannelMixerPopupMenu.Resetexposure", "Reset exposure",
                       [this] { ChannelMixerResetExposureGlyphSwitchClick(); });
  ResetWhiteBalance1 = add(ChannelMixerPopupMenu, "ChannelMixerPopupMenu.Resetchannelmixerwhitebalance",
                           "Reset channel mixer white balance", [this] { Resetchannelmixerwhitebalance1Click(); });
  InvertMatrix1 = add(ChannelMixerPopupMenu, "ChannelMixerPopupMenu.Invertmatrix", "Invert matrix",
                      [this] { ChannelMixerInverseButtonClick(); });
  RandomizeMatrix1 = add(ChannelMixerPopupMenu, "ChannelMixerPopupMenu.Randomizematrix", "Randomize matrix",
                         [this] { ChannelMixerRandomizeButtonClick(); });
  if (QMenu* file = FSetup.FileMenu) {
    QAction* before = FSetup.FileMenuAnchor;
    LoadChannelMixerSettings1 = add(
        file, "MenuFile.Loadchannelmixersettings", "Load channel mixer settings...",
        [this] { LoadChannelMixerSettings1Click(); }, before);
    SaveChannelMixerSettings1 = add(
        file, "MenuFile.Savechannelmixersettings", "Save channel mixer settings...",
        [this] { SaveChannelMixerSettings1Click(); }, before);
    // Owned by the page, so the File menu loses them with it.
    LoadChannelMixerSettings1->setParent(this);
    SaveChannelMixerSettings1->setParent(this);
    RecentChannelMixerPresets1 = new QMenu(QString::fromStdString(Tr("Recent channel mixer presets")), this);
    RecentChannelMixerPresets1->setObjectName("RecentChannelMixerPresets1");
    // Each item goes directly before the anchor, so they end up in the order they are made: load,
    // save, recent presets. With a null anchor Qt appends the menu at the end.
    file->insertMenu(before, RecentChannelMixerPresets1);
    // The view has to exist before FillRecentMenu is called, which does nothing without one.
    RecentChannelMixerPresetsView = std::make_shared<TQtMenuView>(RecentChannelMixerPresets1);
    FillRecentMenu();
  }
}

void TChannelsPage::Connect() {
  TDisplacementGridBox* b = ChannelMixerDisplacementGridBox;
  b->OnChange = [this](TController* s) { ChannelMixerDisplacementGridBoxChange(s); };
  b->OnChangeEnd = [this](TController*) { ChannelMixerDisplacementGridBoxChangeEnd(); };
  // OnChange runs while a slider moves and brings the picture up to date; OnChangeEnd is handed to
  // the shared slider code once the move is over.
  for (TGlyphScrollBar* s : {ChannelMixerLightenGlyphScrollBar, ChannelMixerDarkenGlyphScrollBar,
                             ChannelMixerGammaGlyphScrollBar, ChannelMixerSaturationLimitGlyphScrollBar}) {
    s->OnChange = [this](TController* c) { ChannelMixerSliderChange(c); };
    s->OnChangeEnd = [this](TController* c) { ChannelMixerSliderChangeEnd(c); };
  }
  for (TLabelBox* l : {ChannelMixerRedOffsetLabelBox, ChannelMixerGreenOffsetLabelBox, ChannelMixerBlueOffsetLabelBox}) {
    l->OnChange = [this](TController* c) { ChannelMixerOffsetChange(c); };
    l->OnChangeEnd = [this](TController* c) { ChannelMixerOffsetChangeEnd(c); };
  }
  // Only the three row read-outs accept typed values; the totals follow from them. One handler
  // serves all three and tells them apart by Tag.
  for (TLabelBox* l : {ChannelMixerRedLabelBox, ChannelMixerGreenLabelBox, ChannelMixerBlueLabelBox})
    l->OnDblClick = [this](TController* c) { ChannelMixerRedLabelBoxDblClick(c); };
  ChannelMixerAutoGammaGlyphSwitch->OnChange = [this](TController*) { ChannelMixerAutoGammaGlyphSwitchChange(); };
  ChannelMixerAutoGammaGlyphSwitch->OnClick = [this](TController*) { ChannelMixerAutoGammaGlyphSwitchClick(); };
  ChannelMixerLumaModeComboBox->OnChange = [this](TController*) { ChannelMixerLumaModeComboBoxChange(); };
  ChannelMixerModeComboBox->OnChange = [this](TController*) { ChannelMixerModeComboBoxChange(); };
  for (TGlyphSwitch* s : {ChannelMixerClipProtectGlyphSwitch, ChannelMixerClipMaskGlyphSwitch}) {
    s->OnClick = [this](TController* c) { ChannelMixerClipSwitchClick(c); };
    s->OnChange = [this](TController*) { ChannelMixerClipSwitchChange(); };
  }
  ChannelMixerHueMinusGlyphSwitch->OnClick = [this](TController*) { ChannelMixerHueGlyphSwitchClick(false); };
  ChannelMixerHuePlusGlyphSwitch->OnClick = [this](TController*) { ChannelMixerHueGlyphSwitchClick(true); };
  ChannelMixerSatMinusGlyphSwitch->OnClick = [this](TController*) { ChannelMixerSatGlyphSwitchClick(false); };
  ChannelMixerSatPlusGlyphSwitch->OnClick = [this](TController*) { ChannelMixerSatGlyphSwitchClick(true); };
  ChannelMixerResetGlyphSwitch->OnClick = [this](TController*) { ChannelMixerResetGlyphSwitchClick(); };
  ChannelMixerPopupMenuGlyphSwitch->OnClick = [this](TController*) { ChannelMixerPopupMenuGlyphSwitchClick(); };
  ChannelMixerRandomizeButton->OnClick = [this](TController*) { ChannelMixerRandomizeButtonClick(); };
}

// ---- the unit ----

TChannelMixerAdjustments* TChannelsPage::Unit() const {
  // Looked up at every call and not kept, so a preset replaced in the document is seen at once.
  // Null without a preset, and callers have to expect that.
  return Context.Doc.Preset ? Context.Doc.Preset->ChannelMixer : nullptr;
}

T2DEnvelopeDots* TChannelsPage::Lattice() const {
  TChannelMixerAdjustments* u = Unit();
  // A borrowed pointer: the grid parameter owns the lattice. Fetch it again for each command
  // instead of storing it.
  return u ? u->ChannelMixerGrid->Lattice.get() : nullptr;
}

bool TChannelsPage::CameraMode() const {
  TChannelMixerAdjustments* u = Unit();
  // The unit's parameter decides whenever there is a unit; the selector is asked only without one.
  return u ? u->CameraCalibration->Value == 1 : ChannelMixerModeComboBox->SelectorPosition() == 1;
}

bool TChannelsPage::LumaFlag() const {
  TChannelMixerAdjustments* u = Unit();
  // Only position 1, "Multiply", gives true; "Gamma" and "Add" both give false.
  return u ? u->LumaMode->Value == 1 : ChannelMixerLumaModeComboBox->SelectorPosition() == 1;
}

void TChannelsPage::ReadMatrix(TMixerMatrix& m) const {
  // The identity is written first, so without a lattice the caller still gets a usable matrix and
  // the totals read 100%.
  MatrixIdentity(m);
  if (T2DEnvelopeDots* l = Lattice()) GridBoxToChannelMixer(l, m, LumaFlag(), true, CameraMode());
}

void TChannelsPage::UnitChanged() {
  // The commands write the dots straight into the lattice, so the chain has to be told to drop
  // what it cached for this unit. Call this after every such write; without a preset, chain or
  // unit it does nothing.
  if (Context.Doc.Preset && Context.Doc.Preset->Chain && Unit()) Context.Doc.Preset->Chain->ResetCache(Unit());
}

void TChannelsPage::PageSwitchOn() { emit PageSwitchRequested(piChannels, true); }

void TChannelsPage::WriteMatrix(const TMixerMatrix& m, const std::string& caption, bool repair) {
  T2DEnvelopeDots* l = Lattice();
  if (!l) return;
  {
    // The calculator is held only while the dots are being rewritten, so it does not work on a
    // half-written lattice. The block ends before the image update below, which needs the
    // calculator running again.
    const TVantorelDocument::TCalculatorPause pause = Context.Doc.PauseCalculator();
    ChannelMixerToGridBox(m, l, true, CameraMode());
    if (repair) {
      l->FixGridSavingAngle();
      l->NotifyChange();
    }
    UnitChanged();
  }
  ChannelMixerDisplacementGridBox->update();
  // Under a held lock the page switch and the undo step are both left out; the holder of the lock
  // is then responsible for them.
  if (Context.Doc.UpdateLockCount == 0) PageSwitchOn();
  // A null sender refreshes the read-outs only, so the stage is invalidated and the image updated
  // here.
  ChannelMixerDisplacementGridBoxChange(nullptr);
  ep::Invalidate(Context.Doc, StageInput);
  if (!caption.empty() && Context.Doc.UpdateLockCount == 0) Context.Doc.AddUndoStep(Tr(caption), false);
  ep::UpdateImage(Context.Doc);
}

// ---- grid box ----

void TChannelsPage::ChannelMixerDisplacementGridBoxChange(TController* sender) {
  // A real sender means the user edited something, which turns the page on. The lock is held
  // meanwhile so that handlers testing it neither record an undo step nor redraw; the single
  // redraw comes at the end of this method.
  if (sender && Context.Doc.UpdateLockCount == 0) {
    ++Context.Doc.UpdateLockCount;
    PageSwitchOn();
    --Context.Doc.UpdateLockCount;
  }
  TMixerMatrix m;
  // The read-outs come from the dots as they are now, so the dots must be written before this
  // handler is called.
  ReadMatrix(m);
  TLabelBox* rows[3] = {ChannelMixerRedLabelBox, ChannelMixerGreenLabelBox, ChannelMixerBlueLabelBox};
  TLabelBox* totals[3] = {ChannelMixerTotalRLabelBox, ChannelMixerTotalGLabelBox, ChannelMixerTotalBLabelBox};
  for (int r = 0; r < 3; ++r) {
    rows[r]->SetCaption(ChannelMixerRowText(m, r));
    totals[r]->SetCaption(ChannelMixerTotalText(m, r));
    rows[r]->update();
  }
  ep::RaiseDistributions(Context.Doc);
  // With a null sender the method ends here, having only brought the texts up to date. With one it
  // also marks the document changed, drops the cache and invalidates the sender's stage, and it
  // redraws unless a caller holds the lock and will do so itself.
  if (sender) {
    Context.Doc.MarkChanged();
    UnitChanged();
    ep::Invalidate(Context.Doc, StageOf(sender));
    if (Context.Doc.UpdateLockCount == 0) ep::UpdateImage(Context.Doc);
  }
}

void TChannelsPage::ChannelMixerDisplacementGridBoxChangeEnd() {
  // Recorded when the drag ends and not at each change, so one drag is one undo step.
  if (Context.Doc.UpdateLockCount == 0) Context.Doc.AddUndoStep(Tr("Channel mixer move"), false);
}

// ---- sliders and offsets ----

void TChannelsPage::ChannelMixerSliderChange(TController* sender) {
  ep::RaiseDistributions(Context.Doc);
  // Randomize and reset set the sliders while holding the lock. They invalidate and redraw once
  // themselves, so the work below would only be repeated for each slider.
  if (Context.Doc.UpdateLockCount > 0) return;
  PageSwitchOn();
  ep::Invalidate(Context.Doc, StageOf(sender));
  ep::UpdateImage(Context.Doc);
}

void TChannelsPage::ChannelMixerSliderChangeEnd(TController* sender) {
  ep::SliderChangeEnd(Context, dynamic_cast<TGlyphScrollBar*>(sender));
}

void TChannelsPage::ChannelMixerOffsetChange(TController* sender) {
  TLabelBox* boxes[3] = {ChannelMixerRedOffsetLabelBox, ChannelMixerGreenOffsetLabelBox,
                         ChannelMixerBlueOffsetLabelBox};
  auto* box = dynamic_cast<TLabelBox*>(sender);
  // With Shift held the three offsets move together. The lock is part of the condition and is
  // raised around the copying, so a change reported by one of the other boxes cannot start another
  // round of copying or a redraw of its own.
  if (box && IsShiftDown() && Context.Doc.UpdateLockCount == 0) {
    ++Context.Doc.UpdateLockCount;
    for (TLabelBox* other : boxes)
      if (other != box) other->SetValue(box->Value());
    --Context.Doc.UpdateLockCount;
  }
  // The boxes hold the offsets as -10000..10000; the unit as 0..1. Each
  // writes the parameter it is bound to, which is a chain block's own while
  // the page shows a block.
  for (TLabelBox* b : boxes) {
    auto* offset = dynamic_cast<TControlledParameterSingle*>(b->Parameter);
    // A box at 0 gives 0.5 and one at 5000 gives 0.75, as (5000 + 10000) / 20000. The value is
    // narrowed to float before the comparison, so a box that did not move matches what it stored
    // earlier and its parameter is not written again.
    const float v = static_cast<float>(b->Normalised());
    if (offset && offset->Value != v) offset->SetValue(v);
  }
  ep::RaiseDistributions(Context.Doc);
  if (Context.Doc.UpdateLockCount == 0) PageSwitchOn();
  ep::Invalidate(Context.Doc, StageOf(sender));
  if (Context.Doc.UpdateLockCount == 0) ep::UpdateImage(Context.Doc);
}

void TChannelsPage::ChannelMixerOffsetChangeEnd(TController* sender) {
  static const char* const captions[3] = {"Channel Mixer Red offset change", "Channel Mixer Green offset change",
                                          "Channel Mixer Blue offset change"};
  const auto* w = dynamic_cast<TControlWidget*>(sender);
  // The clamp keeps the index inside the three captions; a sender that is no control widget counts
  // as red.
  const int32_t k = w ? std::clamp(w->Tag, 0, 2) : 0;
  if (Context.Doc.UpdateLockCount == 0) Context.Doc.AddUndoStep(Tr(captions[k]), false);
}

// ---- switches and selectors ----

void TChannelsPage::ChannelMixerAutoGammaGlyphSwitchChange() {
  // Shows either the slider or the header with the curve name. It only arranges controls, which is
  // why creation and Refresh can call it freely.
  const bool autoOn = ChannelMixerAutoGammaGlyphSwitch->State();
  ChannelMixerGammaGlyphScrollBar->setEnabled(!autoOn);
  ChannelMixerGammaGlyphScrollBar->setVisible(!autoOn);
  ChannelMixerAutoGammaLabel->setVisible(autoOn);
  ChannelMixerGammaHeaderLabel->setVisible(autoOn);
}

void TChannelsPage::UpdateAutoGammaLabel() {
  // The label keeps the name read here until the next call, and Refresh does not make one, so a
  // change of the working colour space has to be followed by a call to this method.
  ChannelMixerAutoGammaLabel->SetCaption(GammaName(static_cast<TGammaProfileId>(Context.Doc.WorkingColorSpace.load())));
}

void TChannelsPage::ChannelMixerAutoGammaGlyphSwitchClick() {
  // Invalidating, redrawing and recording belong to the click; the change handler, which also runs
  // on Refresh, must do none of them.
  ep::Invalidate(Context.Doc, StageOf(ChannelMixerAutoGammaGlyphSwitch));
  ep::UpdateImage(Context.Doc);
  if (Context.Doc.UpdateLockCount == 0) Context.Doc.AddUndoStep(Tr("Switch Channel Mixer Auto gamma"), false);
}

// The opposite of the mode switch below: here the dots stay and the matrix read from them changes,
// since LumaFlag takes part in the reading. The read-outs are therefore refreshed although no dot
// has moved.
void TChannelsPage::ChannelMixerLumaModeComboBoxChange() {
  ep::RaiseDistributions(Context.Doc);
  UnitChanged();
  ep::Invalidate(Context.Doc, StageOf(ChannelMixerLumaModeComboBox));
  if (Context.Doc.UpdateLockCount == 0) {
    Context.Doc.AddUndoStep(Tr("Switch Channel Mixer Luminance mode"), false);
    emit SignalPathChanged();
    ChannelMixerDisplacementGridBoxChange(nullptr);
  }
  ep::UpdateImage(Context.Doc);
}

void TChannelsPage::ChannelMixerModeComboBoxChange() {
  const int32_t mode = ChannelMixerModeComboBox->SelectorPosition();
  // Under a lock the dots are taken to be in the new mode's form already, so the mode is only
  // remembered. Converting them here would move dots that already fit.
  if (Context.Doc.UpdateLockCount > 0 || mode == LastMode) {
    LastMode = mode;
    return;
  }
  const bool wasUnlocked = Context.Doc.UpdateLockCount == 0;
  if (T2DEnvelopeDots* l = Lattice()) {
    const TVantorelDocument::TCalculatorPause pause = Context.Doc.PauseCalculator();
    // LastMode still names the form the dots are in, while the selector already shows the new one.
    // Going from "RGB Matrix" to "Camera calibration" passes false and true. LastMode may change
    // only after this call, or the dots would be read in the wrong form.
    SwitchChannelMixerForm(*l, LumaFlag(), LastMode == 1, mode == 1);
    UnitChanged();
  }
  LastMode = mode;
  ChannelMixerDisplacementGridBox->update();
  ++Context.Doc.UpdateLockCount;
  // The selector as sender marks the document changed and invalidates its stage, while the lock
  // holds back the page switch and the redraw. Changing how the dots are displayed thus does not
  // turn the page on.
  ChannelMixerDisplacementGridBoxChange(ChannelMixerModeComboBox);
  --Context.Doc.UpdateLockCount;
  if (wasUnlocked) {
    Context.Doc.AddUndoStep(Tr("Switch Channel Mixer mode"), false);
    emit SignalPathChanged();
    ChannelMixerDisplacementGridBoxChange(nullptr);
  }
  ep::UpdateImage(Context.Doc);
}

void TChannelsPage::ChannelMixerClipSwitchClick(TController* sender) {
  // The stage is invalidated and the image updated even under a lock; only the undo step is left
  // out then.
  ep::Invalidate(Context.Doc, StageOf(sender));
  ep::UpdateImage(Context.Doc);
  if (Context.Doc.UpdateLockCount > 0) return;
  Context.Doc.AddUndoStep(Tr(sender == ChannelMixerClipMaskGlyphSwitch ? "Channel mixer clip mask switch"
                                                                       : "Channel mixer clip protect switch"),
                          false);
}

void TChannelsPage::ChannelMixerClipSwitchChange() {
  ep::RaiseDistributions(Context.Doc);
  // Marks the stage as out of date without redrawing; the redraw and the undo step come from the
  // click handler.
  ep::Invalidate(Context.Doc, StageInput);
}

// ---- matrix commands ----

void TChannelsPage::ChannelMixerHueGlyphSwitchClick(bool plus) {
  TMixerMatrix m;
  ReadMatrix(m);
  // Shift turns the input side instead of the output. One click is 0.05 radians, about 2.9
  // degrees, so a full turn takes some 126 clicks.
  RotateChannelMixerHue(m, plus, IsShiftDown());
  WriteMatrix(m, "Channel mixer hue rotate");
}

void TChannelsPage::ChannelMixerSatGlyphSwitchClick(bool plus) {
  TMixerMatrix m;
  ReadMatrix(m);
  ChannelMixerSaturation(m, plus);
  WriteMatrix(m, "Channel mixer saturation change");
}

void TChannelsPage::ChannelMixerResetExposureGlyphSwitchClick() {
  TMixerMatrix m;
  ReadMatrix(m);
  // Left before WriteMatrix, so a matrix with no usable exposure causes no redraw and no undo
  // step. Otherwise, rows summing to 1.5, 1.2 and 0.9 have a mean of 1.2 and come out at 1.25, 1
  // and 0.75.
  if (!ResetChannelMixerExposure(m)) return;
  WriteMatrix(m, "Reset channel mixer exposure");
}

void TChannelsPage::ChannelMixerResetWhiteBalanceClick() {
  TMixerMatrix m;
  ReadMatrix(m);
  float gains[3] = {1, 1, 1};
  // A matrix without a balance keeps its dots, and the white balance is not
  // handed gains that were never computed.
  if (!ResetChannelMixerWhiteBalance(m, gains)) return;
  // Whoever takes the gains may change controls of another page. The lock keeps handlers that test
  // it from recording steps of their own, and it is released before WriteMatrix, which would
  // otherwise record nothing.
  ++Context.Doc.UpdateLockCount;
  emit WhiteBalanceTaken(gains[0], gains[1], gains[2]);
  --Context.Doc.UpdateLockCount;
  WriteMatrix(m, "Reset channel mixer white balance");
}

void TChannelsPage::ChannelMixerInvertMatrixClick() {
  TMixerMatrix m;
  ReadMatrix(m);
  InvertChannelMixer(m);
  // Inverting a matrix that keeps a tenth of the saturation multiplies saturation by ten, so dots
  // can land far outside the plane. This is the one command that asks WriteMatrix to pull them
  // back in.
  WriteMatrix(m, "Invert channel mixer matrix", true);
}

void TChannelsPage::ChannelMixerRandomizeButtonClick() {
  T2DEnvelopeDots* l = Lattice();
  if (!l) return;
  // Held over the whole command, so the page switch, the dots and both sliders end in the single
  // redraw and the single undo step below.
  ++Context.Doc.UpdateLockCount;
  PageSwitchOn();
  int32_t choice = 0;
  {
    const TVantorelDocument::TCalculatorPause pause = Context.Doc.PauseCalculator();
    choice = RandomizeChannelMixerLattice(*l, IsShiftDown(), Uniform);
    l->NotifyChange();
    UnitChanged();
  }
  ChannelMixerDisplacementGridBoxChange(nullptr);
  ChannelMixerDisplacementGridBox->update();
  // Set while the lock is held, so the slider handler returns early. A choice of 1 leaves lighten
  // at 100 and puts darken at 0; 2 does the reverse.
  ChannelMixerLightenGlyphScrollBar->SetUserValue(choice == 2 ? 0 : 100);
  ChannelMixerDarkenGlyphScrollBar->SetUserValue(choice == 1 ? 0 : 100);
  --Context.Doc.UpdateLockCount;
  ep::Invalidate(Context.Doc, StageMaskKey);
  ep::UpdateImage(Context.Doc);
  Context.Doc.AddUndoStep(Tr("Randomize Channel Mixer"), true);
}

void TChannelsPage::ChannelMixerResetGlyphSwitchClick() {
  T2DEnvelopeDots* l = Lattice();
  if (!l) return;
  // Shift is read once, so the dots, the page switch and the undo caption agree even if the key is
  // released meanwhile.
  const bool partial = IsShiftDown();
  ++Context.Doc.UpdateLockCount;
  for (TLabelBox* b : {ChannelMixerRedOffsetLabelBox, ChannelMixerGreenOffsetLabelBox, ChannelMixerBlueOffsetLabelBox})
    b->SetValue(0);
  // 0.5 in the unit is the same offset as 0 in the boxes, the middle of the range. The two loops
  // have to stay in step.
  if (TChannelMixerAdjustments* u = Unit())
    for (TControlledParameterSingle* p : {u->OffsetR, u->OffsetG, u->OffsetB}) p->SetValue(0.5f);
  {
    const TVantorelDocument::TCalculatorPause pause = Context.Doc.PauseCalculator();
    // A partial reset moves a dot that is 500 away from its start back by 50, so repeated clicks
    // approach the identity gradually. Only the dots do this: offsets and sliders go all the way
    // back in either case.
    ResetChannelMixerLattice(*l, partial);
    l->NotifyChange();
    UnitChanged();
  }
  ChannelMixerDisplacementGridBoxChange(nullptr);
  ChannelMixerDisplacementGridBox->update();
  for (TGlyphScrollBar* s : {ChannelMixerLightenGlyphScrollBar, ChannelMixerDarkenGlyphScrollBar,
                             ChannelMixerGammaGlyphScrollBar, ChannelMixerSaturationLimitGlyphScrollBar})
    s->SetUserValue(s->DefaultValue);
  --Context.Doc.UpdateLockCount;
  // After a full reset the page has nothing left to apply and is switched off; after a partial one
  // the switch stays as it is.
  if (!partial) emit PageSwitchRequested(piChannels, false);
  Context.Doc.AddUndoStep(Tr(partial ? "Channel mixer partial reset" : "Channel mixer reset"), false);
  ep::Invalidate(Context.Doc, StageInput);
  ep::UpdateImage(Context.Doc);
}

void TChannelsPage::ChannelMixerPopupMenuGlyphSwitchClick() {
  // Opens at the button's lower left corner. QMenu::popup returns at once, so the chosen command
  // runs later through its own action.
  ChannelMixerPopupMenu->popup(ChannelMixerPopupMenuGlyphSwitch->mapToGlobal(
      QPoint(0, ChannelMixerPopupMenuGlyphSwitch->height())));
}

void TChannelsPage::ChannelMixerRedLabelBoxDblClick(TController* sender) {
  auto* box = dynamic_cast<TLabelBox*>(sender);
  T2DEnvelopeDots* l = Lattice();
  if (!box || !l) return;
  std::string text = ChannelMixerEntryText(box->Caption());
  // A cancelled dialog leaves the matrix alone.
  if (!ep::InputValue(Tr("Enter RGB Values"), text)) return;
  double row[3];
  // "50 25 25" is read as percentages. "0.5 0.25 0.25" adds up to 1, which is below 5, and is read
  // as fractions, giving the same row. The limit also means that "1 2 1", adding up to 4, is taken
  // as 100%, 200% and 100%.
  if (!ParseChannelMixerRow(text, row)) {
    PlainMessageBox(Tr("Can not find Red, Green and Blue values in your input"));
    return;
  }
  {
    const TVantorelDocument::TCalculatorPause pause = Context.Doc.PauseCalculator();
    SetChannelMixerRow(*l, LumaFlag(), CameraMode(), std::clamp(box->Tag, 0, 2), row);
    UnitChanged();
  }
  ChannelMixerDisplacementGridBox->update();
  // The grid box is passed as sender so that typed values count as a user edit: page on, document
  // marked, stage invalidated, image redrawn.
  ChannelMixerDisplacementGridBoxChange(ChannelMixerDisplacementGridBox);
  Context.Doc.AddUndoStep(Tr("Change Channel mixer numeric values"), false);
}

// ---- .cha files ----

bool TChannelsPage::LoadChannelMixerPreset(const std::filesystem::path& fileName) {
  T2DEnvelopeDots* l = Lattice();
  if (!l) return false;
  // Read aside: a file that cannot be read leaves the dots, the page switch
  // and the undo list as they were.
  T2DEnvelopeDots trial;
  trial.Assign(*l);
  // The mode goes along as 0 or 1 because the dots mean different things in the two forms.
  if (!LoadGridPreset(&trial, fileName, CameraMode() ? 1 : 0)) return false;
  {
    const TVantorelDocument::TCalculatorPause pause = Context.Doc.PauseCalculator();
    // Only positions present in both grids are copied, so a file holding another number of dots
    // cannot write outside the lattice or change its shape.
    for (int32_t c = 0; c < l->Cols && c < trial.Cols; ++c)
      for (int32_t r = 0; r < l->Rows && r < trial.Rows; ++r) CopyPosition(l->Dots[c][r], trial.Dots[c][r]);
    l->NotifyChange();
    UnitChanged();
  }
  ChannelMixerDisplacementGridBox->update();
  PageSwitchOn();
  ChannelMixerDisplacementGridBoxChange(nullptr);
  ep::Invalidate(Context.Doc, StageInput);
  Context.Doc.AddUndoStep(Tr("Load channel mixer preset from ") + fileName.string(), false);
  ep::UpdateImage(Context.Doc);
  FillRecentMenu();
  return true;
}

void TChannelsPage::FillRecentMenu() {
  // Either can be missing: the window may keep no recent list, and without a File menu there is no
  // view.
  if (FSetup.RecentPresets && RecentChannelMixerPresetsView)
    FSetup.RecentPresets->FillMenu(*RecentChannelMixerPresetsView);
}

void TChannelsPage::LoadChannelMixerSettings1Click() {
  const std::string file = NewOpenFileDialog(this, ChannelMixerPresetFilter, "");
  if (file.empty()) return;
  if (LoadChannelMixerPreset(file)) {
    // The load has already refilled the menu, but before this file joined the list, so the menu is
    // filled once more. A file that failed to load is not added.
    if (FSetup.RecentPresets) FSetup.RecentPresets->Add(file);
    FillRecentMenu();
  } else {
    PlainMessageBox(Tr("Failed to load channel mixer preset from ") + file);
  }
}

void TChannelsPage::SaveChannelMixerSettings1Click() {
  std::string file, filterText;
  NewSaveFileDialog(this, ChannelMixerPresetFilter, "", file, filterText, 1, "");
  if (file.empty()) return;
  T2DEnvelopeDots* l = Lattice();
  // Without a lattice there is nothing to save, and the user gets the failure message. The mode is
  // stored the same way LoadChannelMixerPreset passes it.
  if (l && SaveGridPreset(l, file, CameraMode() ? 1 : 0)) {
    emit NotificationRequested(Tr("Channel Mixer preset is saved."));
    if (FSetup.RecentPresets) FSetup.RecentPresets->Add(file);
    FillRecentMenu();
  } else {
    PlainMessageBox(Tr("Failed to save channel mixer preset to ") + file);
  }
}

void TChannelsPage::Refresh() {
  // The unit may have been given another mode since the last switch. Were LastMode left behind,
  // the next switch would read the dots in the wrong form.
  if (TChannelMixerAdjustments* u = Unit()) LastMode = u->CameraCalibration->Value;
  ChannelMixerAutoGammaGlyphSwitchChange();
  // A null sender, so a refresh neither marks the document changed nor turns the page on.
  ChannelMixerDisplacementGridBoxChange(nullptr);
}

void TChannelsPage::BindUnit(TChannelMixerAdjustments* unit) {
  // Afterwards each control's Parameter belongs to the given unit, which is what
  // ChannelMixerOffsetChange relies on when it writes through the boxes.
  BindTableToUnit(Bindings(), Context.Doc.Preset.get(), unit);
}
