// The window makes its editor pages on their sheets, each with what it
// needs of the window, and wires each page's signals in that page's own
// step right after it is made.

#include <QAction>
#include <QColor>
#include <QColorDialog>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QVBoxLayout>
#include <QWidget>

#include "app/commands/CommandTable.h"
#include "app/VantorelMainForm.h"
#include "app/commands/CurveFileCommands.h"
#include "app/commands/EditorCommands.h"
#include "app/commands/ImageToolCommands.h"
#include "app/commands/MainFormPages.h"
#include "app/document/DocumentLut.h"
#include "app/pages/ChannelsPage.h"
#include "app/pages/Curves2DPage.h"
#include "app/pages/EditorPageSupport.h"
#include "app/pages/ExtLutPanel.h"
#include "app/pages/MaskPage.h"
#include "app/pages/MasterPage.h"
#include "app/pages/ModelCurvesPage.h"
#include "app/pages/RGBCurvesPage.h"
#include "app/pages/TransformPage.h"
#include "app/pages/VolumePage.h"
#include "app/view/DistributionView.h"
#include "controls/AnalyzerSwatches.h"
#include "controls/DisplacementGridBox.h"
#include "controls/EnvelopeGraphBox.h"
#include "controls/GlyphSwitch.h"
#include "controls/LabelBox.h"
#include "controls/QelRadioGroup.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"

namespace {

// A page fills its sheet.
void FillSheet(QWidget* sheet, QWidget* page) {
  // Constructing the layout with the sheet as parent installs it there, and addWidget then makes
  // the page a child of the sheet. Qt won't install a second layout on a widget that already has
  // one, so a sheet is filled once.
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(page);
}

// The colour dialog's custom colours: the analyzer's "G" swatches.
void SetColorDialogCustomColors(const TAnalyzerSwatches* swatches) {
  std::vector<uint32_t> global;
  // A null swatch list leaves the vector empty, so with nothing to offer the loop below changes no
  // custom colour.
  if (swatches)
    for (const TAnalyzerSwatch* s : swatches->Swatches())
      if (s->IsGlobal()) global.push_back(s->Color1());
  const std::vector<std::string> custom = ColorDialogCustomColors(global);
  // Only the count comes from custom; the colours come from global at the same index. The helper's
  // result must therefore not be longer than the list it was given.
  for (size_t i = 0; i < custom.size(); ++i) {
    const uint32_t c = global[i];
    // The low byte is red, the middle one green and the third blue: 0x0000FF80 gives red 128,
    // green 255, blue 0. Swapping the shifts would exchange red and blue in the dialog.
    QColorDialog::setCustomColor(static_cast<int>(i), QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
  }
}

}  // namespace

// ---- the Channels page ----

void TVantorelMainForm::CreateChannelsPage() {
  // Pages and its tab sheets must already exist, as they are used here without a test.
  QWidget* sheet = Pages->TabSheets[piChannels];
  TChannelsPageSetup setup;
  setup.FileMenu = MenuFile;
  setup.FileMenuAnchor = MenuExit;
  setup.RecentPresets = RecentLists[RecentChannelMixerPresets].get();
  ChannelsPage = new TChannelsPage(PageContext(), setup, sheet);
  FillSheet(sheet, ChannelsPage);
  // The signals are connected before Bind and Refresh below, so whatever those two emit already
  // reaches the window.
  WireChannelsPage(*ChannelsPage);
  // The totals give way to the nudge rule selectors while those show.
  TChannelsPage* p = ChannelsPage;
  TLabelBox* totals[3] = {p->ChannelMixerTotalRLabelBox, p->ChannelMixerTotalGLabelBox, p->ChannelMixerTotalBLabelBox};
  for (int k = 0; k < 3; ++k) {
    EditorTools.ChannelMixerTotalLabelBoxes[k] = totals[k];
    // Clears the tool list's entry when its label is destroyed, so no dangling pointer stays
    // there. The index is captured by value because the loop variable is gone by then.
    connect(totals[k], &QObject::destroyed, this, [this, k] { EditorTools.ChannelMixerTotalLabelBoxes[k] = nullptr; });
  }
  // Without a preset the page stays unbound but is still refreshed.
  if (Doc.Preset) p->Bind(*Doc.Preset);
  p->Refresh();
}

void TVantorelMainForm::WireChannelsPage(TChannelsPage& page) {
  ConnectPage(page, page.ChannelMixerDisplacementGridBox);
  // The handler looks at the VolumePage member when the signal fires, not when it is connected, so
  // the Volume page may be made after this one.
  connect(&page, &TChannelsPage::GridBoxResized, this, [this] {
    if (VolumePage) VolumePage->DrawVolumeBackground();
  });
  connect(&page, &TChannelsPage::SignalPathChanged, this, &TVantorelMainForm::DrawSignalPath);
  connect(&page, &TChannelsPage::WhiteBalanceTaken, this, [this](float r, float g, float b) {
    if (Pages && Pages->Transform) Pages->Transform->SetWhiteBalanceFromColor(true, true, r, g, b, 0);
  });
}

// ---- the Volume page ----

void TVantorelMainForm::CreateVolumePage() {
  // The Channels page has to be made first for the two circles to be linked: without it the mixer
  // box below is passed as null.
  QWidget* sheet = Pages->TabSheets[piVolume];
  VolumePage = new TVolumePage(PageContext(), sheet);
  FillSheet(sheet, VolumePage);
  WireVolumePage(*VolumePage);
  // The channel mixer's box shows the same circle.
  VolumePage->SetMixerBox(ChannelsPage ? ChannelsPage->ChannelMixerDisplacementGridBox : nullptr);
  if (Doc.Preset) VolumePage->Bind(*Doc.Preset);
  VolumePage->UpdateReadout();
}

// Pages is used here without a test, unlike in the handlers that run later. The step is meant for
// one call per page, since each further call would add another set of connections.
void TVantorelMainForm::WireVolumePage(TVolumePage& page) {
  ConnectPage(page, page.VolumeDisplacementGridBox);
  connect(&page, &TVolumePage::MakeLuminanceCurveRequested, this, [this] {
    if (ModelCurvesPage) ModelCurvesPage->MakeLightnessCurveGlyphSwitchClick();
  });
  // The A/B page's "Save A/B grid preset to file..." is this command too.
  if (TTransformPage* t = Pages->Transform; t && t->SaveABgridpreset1) {
    // The menu item becomes usable only together with its handler, which is connected just below.
    t->SaveABgridpreset1->setEnabled(true);
    // The A/B page's notes are connected here and not in WireTransformPage, so they depend on the
    // Volume page being wired while the A/B page and this action exist.
    ConnectPageNotes(*t);
    // The Volume page is the context object, so Qt drops this connection when that page is
    // destroyed, although the work itself uses the window and the A/B page.
    QObject::connect(t->SaveABgridpreset1, &QAction::triggered, &page,
                     [this, t] { SavePagePresetToFile(*t, Doc, TPagePresetKind::ABGrid); });
  }
}

// ---- the "Transform" (A/B) page, which the navigation makes ----

// Without the page selector (while the window is made or ends) the
// selector's part is skipped.
void TVantorelMainForm::WireTransformPage(TTransformPage& page) {
  // This signal carries both the page index and the state, so it goes straight to the slot. Pages
  // whose signal carries only the state add their index in a lambda.
  connect(&page, &TTransformPage::PageSwitchWanted, this, &TVantorelMainForm::ApplyPageSwitch);
  connect(&page, &TTransformPage::PageWantedForSelection, this, [this] {
    // From the Curves page the selection is made without leaving it.
    if (!Pages || Pages->PageIndex() == piCurves) return;
    // The page is selected first, then the change handler is called by hand with a null sender, so
    // the handler runs with the new page already chosen.
    Pages->SelectPage(piTransform);
    Pages->PagesRadioGroupChange(nullptr);
  });
  connect(&page, &TTransformPage::LayoutChanged, this, &TVantorelMainForm::PageLayoutChanged);
  // Only marks the signal path as out of date, where the other pages' signals call DrawSignalPath
  // at once.
  connect(&page, &TTransformPage::SignalPathChanged, this, [this] {
    if (Pages) Pages->SignalPathDirty = true;
  });
  connect(&page, &TTransformPage::PicturesStale, this, &TVantorelMainForm::RefreshPages);
  connect(&page, &TTransformPage::GridDragStarted, this, &TVantorelMainForm::SnapshotOtherGridBoxes);
  // The box that took the manual focus is passed along as the one exception, so it keeps the focus
  // while the others lose it.
  connect(&page, &TTransformPage::ManualFocusTaken, this, [this](TDisplacementGridBox* box) {
    if (Pages) Pages->DropManualFocusExcept(box);
  });
  connect(&page, &TTransformPage::OthersDeselected, this, [this] {
    if (Pages) Pages->DeselectOtherGridBoxes();
  });
  connect(&page, &TTransformPage::StartPointsShown, this, [this](bool show) {
    if (Pages) Pages->ShowStartPointsOnOtherGridBoxes(show);
  });
  connect(&page, &TTransformPage::ToneControlChangeEnded, this,
          &TVantorelMainForm::GrandMasterOpacityScrollBarChangeEnd);
  // The stage is handed on unchanged; while there is no model curves page the change is dropped
  // here.
  connect(&page, &TTransformPage::FilmCurveChanged, this, [this](int32_t stage) {
    if (ModelCurvesPage) ModelCurvesPage->FilmCurveComboBoxControllerChange(stage);
  });
}

// ---- the "C/L" page ----

void TVantorelMainForm::CreateCLGridPage(QWidget* sheet) {
  // A missing sheet or an already made page makes this a no-op, so a repeated call neither
  // replaces the page nor connects its signals twice.
  if (!sheet || CLGridPage) return;
  CLGridPage = new TCLGridPage(PageContext(), GridPageState(), sheet);
  FillSheet(sheet, CLGridPage);
  EditorTools.CLGridRotationPickerGSwitch = CLGridPage->CLGridRotationPickerGSwitch;
  WireCLGridPage(*CLGridPage);
}

void TVantorelMainForm::WireCLGridPage(TCLGridPage& page) {
  connect(&page, &TCLGridPage::PageSwitchWanted, this, &TVantorelMainForm::ApplyPageSwitch);
  // Pages is tested when connecting, not when the signal fires: if it is null now, this page gets
  // no PageShown call through this link later.
  if (Pages) connect(Pages, &TMainFormPages::CLGridPageShown, &page, &TCLGridPage::PageShown);
  connect(&page, &TCLGridPage::GridDragStarted, this, &TVantorelMainForm::SnapshotOtherGridBoxes);
  connect(&page, &TCLGridPage::DistributionRedrawWanted, this, [this](bool r) {
    if (Distributions) Distributions->DrawCLDistribution(r);
  });
  ConnectPageNotes(page);
  // The page's address is copied into the handler, which runs long after this function and its
  // parameter are gone.
  connect(&page, &TCLGridPage::PresetSaveWanted, this,
          [this, p = &page] { SavePagePresetToFile(*p, Doc, TPagePresetKind::CLGrid); });
  // The A/B page's commands of the page's menu, and the planes' chroma
  // scale that follows the A/B page's colour model.
  if (TTransformPage* ab = Pages ? Pages->Transform : nullptr) {
    // These two links run directly between the pages. They are made only if the A/B page exists at
    // this moment, so it has to be made before the C/L page; Qt removes them when either page
    // ends.
    connect(&page, &TCLGridPage::ABGridCommandWanted, ab, &TTransformPage::RunGridCommand);
    connect(ab, &TTransformPage::ColorModelChanged, &page, &TCLGridPage::UpdateAxisState);
  }
}

// ---- the 2D curves page ----

void TVantorelMainForm::CreateCurves2DPage() {
  QWidget* sheet = Pages->TabSheets[piCurves2D];
  auto* page = new TCurves2DPage(PageContext(), sheet);
  // The selector and the editor state are handed over before the signals are connected and before
  // the member is set, so code that tests Curves2DPage meanwhile still finds it unset. The preset
  // is bound separately in BindCurves2DPage.
  page->SetPageSelector(Pages->PagesRadioGroup);
  page->SetEditorState(&EditorTools, &EditorState);
  WireCurves2DPage(*page);
  FillSheet(sheet, page);
  Curves2DPage = page;
}

void TVantorelMainForm::WireCurves2DPage(TCurves2DPage& page) {
  connect(&page, &TCurves2DPage::PageSwitchSet, this, [this](bool on) { ApplyPageSwitch(piCurves2D, on); });
  connect(&page, &TCurves2DPage::GridBoxActivated, this, [this](TDisplacementGridBox* box) { ActiveGridBox = box; });
  // The signal brings only a colour. The top byte is forced to FF, so 0x00123456 becomes
  // 0xFF123456, while the modifier keys and the cursor position are read from the system at the
  // moment of the press.
  connect(&page, &TCurves2DPage::ColorSourcePressed, this, [this](quint32 color) {
    // A pull or push acts at the press: no drag follows it.
    PressColorSource(color | 0xFF000000u, Qt::LeftButton, QGuiApplication::queryKeyboardModifiers(), false, -1, -1,
                     QCursor::pos());
  });
  connect(&page, &TCurves2DPage::PickerColorsChanged, this, &TVantorelMainForm::UpdatePickerReadout);
  connect(&page, &TCurves2DPage::DistributionsStale, this, [this](bool recompute) {
    if (Distributions) Distributions->Draw2DCurvesDistribution(recompute);
  });
  ConnectPageNotes(page);
  connect(&page, &TCurves2DPage::SavePresetRequested, this,
          [this, p = &page] { SavePagePresetToFile(*p, Doc, TPagePresetKind::Curves2D); });
  connect(&page, &TCurves2DPage::PageShown, this, [this] {
    if (Distributions) Distributions->Curves2DTabSheetShow();
  });
}

void TVantorelMainForm::BindCurves2DPage() {
  // The page pointer is not tested, so CreateCurves2DPage must have run before this is called with
  // a preset loaded.
  if (Doc.Preset) Curves2DPage->Bind(*Doc.Preset);
}

// ---- the mask page: made on the Tools sheet, its two menu items join the
// window's menus ----

void TVantorelMainForm::CreateMaskPage() {
  MaskPage = new TMaskPage(PageContext(), Pages->TabSheets[piMask]);
  // The page gets a fixed place and size instead of a filling layout; CreateMasterPage hands this
  // same sheet to the master page as well.
  MaskPage->setGeometry(0, 0, 560, TMaskPage::ContentHeight);
  MaskPage->SetSelectionView(Pages->ImageWithZoom1);
  WireMaskPage(*MaskPage);
  Commands->AddTo(Pages->MenuView, "MenuView.Showmaskpreview");
  Commands->AddTo(Pages->MenuEdit, "MenuEdit.Create3DHSLMaskfromAlphaSelection");
  EditorTools.ToolsMask1ColorPickerButton = MaskPage->ToolsMask1ColorPickerButton;
  // The picker may end before the window's tool list does.
  TGlyphSwitch* picker = MaskPage->ToolsMask1ColorPickerButton;
  QObject::connect(picker, &QObject::destroyed, this, [this, picker] {
    // The entry is cleared only while it still names this picker, so the end of an old picker
    // cannot wipe out a newer one. The captured pointer is compared and not dereferenced, as its
    // object is already being destroyed.
    if (EditorTools.ToolsMask1ColorPickerButton == picker) EditorTools.ToolsMask1ColorPickerButton = nullptr;
  });
  if (Doc.Preset) MaskPage->Bind(*Doc.Preset);
  // The lock is a counter, so it nests: if a caller already holds it at 1, it goes to 2 during the
  // layout and back to 1, and the caller's lock still stands. The raise and the drop must stay
  // paired.
  ++Doc.UpdateLockCount;
  MaskPage->ApplyLayout();
  --Doc.UpdateLockCount;
}

void TVantorelMainForm::WireMaskPage(TMaskPage& page) {
  connect(&page, &TMaskPage::MaskStageStale, this, &TVantorelMainForm::InvalidateMaskStage);
  connect(&page, &TMaskPage::SignalPathChanged, this, &TVantorelMainForm::DrawSignalPath);
  // EditorCommands is read when the signal fires and is not tested, so it must exist before a
  // reset can be requested from this page.
  connect(&page, &TMaskPage::ResetRequested, this, [this] { EditorCommands->ResetTab1Click(); });
  connect(&page, &TMaskPage::CurveResetRequested, this, [this] { EditorCommands->ResetMask("Reset Mask curve"); });
  connect(&page, &TMaskPage::PageSwitchWanted, this, [this](bool on) { ApplyPageSwitch(piMask, on); });
  connect(&page, &TMaskPage::ChannelChanged, this, &TVantorelMainForm::PageLayoutChanged);
  connect(&page, &TMaskPage::PreviewSwitched, this, [this] {
    if (Distributions) Distributions->UpdateImageStateLabel();
  });
  connect(&page, &TMaskPage::ShowModeChanged, this, [this] {
    if (Pages) Pages->UpdateShowModeMenus();
  });
  connect(&page, &TMaskPage::ResultViewWanted, this, [this] {
    if (Pages && Pages->ShowResult1) Pages->ShowResult1->setChecked(true);
  });
  // The page asks and the window answers within the same call by pushing the range back. Without a
  // distribution view the starting values 0 and 255 are what the page receives.
  connect(&page, &TMaskPage::HistogramWanted, this, [this, p = &page] {
    int32_t lo = 0, hi = 255;
    if (Distributions) Distributions->MaskHistogramRange(lo, hi);
    p->SetHistogramRange(lo, hi);
  });
  connect(&page, &TMaskPage::ReferencePickerSwitched, this, [this](bool on) {
    // Switching the picker on parks the other tool selectors; switching it off chooses the current
    // page's tool again. The cursors are updated last in both cases, so they follow the tool state
    // just set.
    if (on) {
      if (ImageTools) ImageTools->ParkToolSelectors();
    } else {
      SelectToolForPage();
    }
    UpdateToolCursors();
  });
  ConnectPageNotes(page);
  connect(&page, &TMaskPage::SavePresetRequested, this,
          [this, p = &page] { SavePagePresetToFile(*p, Doc, TPagePresetKind::Mask); });
}

// ---- the grand master, the LOG group and the hidden pages ----

void TVantorelMainForm::CreateMasterPage(QWidget* hidden) {
  TMainFormPages& pages = *Pages;
  MasterPage = new TMasterPage(PageContext(), MasterControls, pages.TabSheets[piMask], hidden);
  WireMasterPage(*MasterPage);
  // The LOG panel needs the A/B page. Without it the master page is still made and wired, but no
  // LOG panel is.
  if (!pages.Transform) return;
  LogPanel = new TLogPanel(PageContext(), MasterControls, *pages.Transform);
  WireLogPanel(*LogPanel);
}

void TVantorelMainForm::WireMasterPage(TMasterPage& master) {
  connect(&master, &TMasterPage::SignalPathChanged, this, &TVantorelMainForm::DrawSignalPath);
  connect(&master, &TMasterPage::MaskStageStale, this, &TVantorelMainForm::InvalidateMaskStage);
  connect(&master, &TMasterPage::MaskKeyStale, this, &TVantorelMainForm::UpdateMaskKey);
  connect(&master, &TMasterPage::ExternalLutOffWanted, this, [this] {
    TExternalLUT* unit = Doc.Preset ? Doc.Preset->ExternalLUT : nullptr;
    // With the panel present its switch is set to 0. Otherwise the unit's own switch is turned
    // off, and only if it is on, so an idle unit isn't touched. With neither panel nor preset
    // nothing happens.
    if (ExtLutPanel)
      ExtLutPanel->ExternalLUTGlyphSwitch->SetControllerValue(0);
    else if (unit && unit->ExtLUTSwitch->GetBoolean())
      unit->ExtLUTSwitch->SetBoolean(false);
  });
  connect(&master, &TMasterPage::PaletteColourShown, this, [this](int32_t colour) {
    // The palette LUT is calculated from the current master controls before the repaint is asked
    // for, so the view is redrawn after the new colour is in.
    AnalyzerHost().CalcLutKuler(PaletteLutSettingsFrom(MasterControls), colour);
    RepaintImageView();
  });
  // Qt's custom colours are shared by all colour dialogs of the program, so they are set anew from
  // the swatches each time one is about to open.
  connect(&master, &TMasterPage::ColorDialogOpening, this, [this] { SetColorDialogCustomColors(SwatchList); });
}

void TVantorelMainForm::WireLogPanel(TLogPanel& log) {
  connect(&log, &TLogPanel::SignalPathChanged, this, &TVantorelMainForm::DrawSignalPath);
  connect(&log, &TLogPanel::MaskStageStale, this, &TVantorelMainForm::InvalidateMaskStage);
  connect(&log, &TLogPanel::MaskKeyStale, this, &TVantorelMainForm::UpdateMaskKey);
  connect(&log, &TLogPanel::PagesStale, this, &TVantorelMainForm::RefreshPages);
  connect(&log, &TLogPanel::CustomCurveLoaded, this, &TVantorelMainForm::SelectToolForPage);
  connect(&log, &TLogPanel::WhiteBalancePicked, this, [this](uint32_t color) {
    if (ImageTools) ImageTools->PickWhiteBalance(color, false);
  });
  // A hover over the colour source is passed on as a move with no modifier key held.
  connect(&log, &TLogPanel::ColorSourceHovered, this,
          [this](uint32_t color, int x, int y) { MoveColorSource(color, Qt::NoModifier, false, x, y); });
  connect(&log, &TLogPanel::ColorDialogOpening, this, [this] { SetColorDialogCustomColors(SwatchList); });
}

// The mask key LUT follows the grand master's and the LOG group's choices.
void TVantorelMainForm::UpdateMaskKey() {
  // Without a calculator there is no mask source LUT to work on, so the request is dropped.
  if (!Doc.PresetCalculator) return;
  // The pause lasts as long as this object, that is to the end of the function and past the mask
  // key calculation. An unnamed temporary would end before the next line.
  const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
  CalcDocumentMaskKey(Doc, Doc.PresetCalculator->MaskSourceLut);
}

// ---- the Curves page's two halves, which the on-image tools make ----

void TVantorelMainForm::WireModelCurvesPage(TModelCurvesPage& page) {
  // Both halves of the Curves page report the same page switch, so each adds piCurves itself; this
  // half can also set the A/B page's switch.
  connect(&page, &TModelCurvesPage::CurvesPageSwitchSet, this, [this](bool on) { ApplyPageSwitch(piCurves, on); });
  connect(&page, &TModelCurvesPage::CurveDragUndone, this, &TVantorelMainForm::CurveDragUndone);
  connect(&page, &TModelCurvesPage::ABPageSwitchSet, this, [this](bool on) { ApplyPageSwitch(piTransform, on); });
  connect(&page, &TModelCurvesPage::HistogramsStale, this, [this] {
    if (Distributions) Distributions->UpdateModelCurvesHistograms();
  });
  connect(&page, &TModelCurvesPage::ABGridsChanged, this, [this] {
    // The page selector, the A/B page and each of its boxes may be missing and are tested in turn.
    // update() only schedules a repaint, so repeated changes can be merged into one.
    if (TTransformPage* ab = Pages ? Pages->Transform : nullptr)
      for (TDisplacementGridBox* box : {ab->DisplacementGridBox1, ab->DisplacementGridBox2})
        if (box) box->update();
  });
  // ImageTools is the receiver here and its pointer is copied into the handler, so it must exist
  // before this page is wired; the window's own members are read only when a signal fires.
  connect(&page, &TModelCurvesPage::CurveBoxActivated, ImageTools,
          [tools = ImageTools](TEnvelopeGraphBox* box) { tools->ActiveCurveBox = box; });
  connect(&page, &TModelCurvesPage::TargetToolChanged, ImageTools, &TImageToolCommands::ModelCurvesTargetToolChanged);
  connect(&page, &TModelCurvesPage::FilmCurveSwitched, this, &TVantorelMainForm::RefreshPages);
  connect(&page, &TModelCurvesPage::SignalPathStale, this, &TVantorelMainForm::DrawSignalPath);
  connect(&page, &TModelCurvesPage::LoadSingleCurveRequested, this, [this] { CurveFiles->Loadsinglecurve1Click(); });
  connect(&page, &TModelCurvesPage::SaveSingleCurveRequested, this, [this] { CurveFiles->Savesinglecurve1Click(); });
}

void TVantorelMainForm::WireRGBCurvesPage(TRGBCurvesPage& page) {
  connect(&page, &TRGBCurvesPage::CurvesPageSwitchSet, this, [this](bool on) { ApplyPageSwitch(piCurves, on); });
  connect(&page, &TRGBCurvesPage::CurveDragUndone, this, &TVantorelMainForm::CurveDragUndone);
  // The Curves page to the front, as choosing its item does.
  connect(&page, &TRGBCurvesPage::ShowPageRequested, this, [this] {
    // If the Curves page is already in front, nothing is done, so the change handler does not run
    // again for the same page.
    if (!Pages || Pages->PageIndex() == piCurves) return;
    Pages->SelectPage(piCurves);
    Pages->PagesRadioGroupChange(Pages->PagesRadioGroup);
  });
  connect(&page, &TRGBCurvesPage::ModeChanged, this, &TVantorelMainForm::RefreshPages);
  // Requests for the other half go through the window's member, so the halves may be made in
  // either order; while the model curves page is missing they have no effect.
  connect(&page, &TRGBCurvesPage::ResetModelCurvesRequested, this, [this] {
    if (ModelCurvesPage) ModelCurvesPage->ResetModelCurves();
  });
  connect(&page, &TRGBCurvesPage::EditLuminanceCurveRequested, this, [this] {
    if (ModelCurvesPage) ModelCurvesPage->EditLuminanceCurve();
  });
  connect(&page, &TRGBCurvesPage::LoadCurvesRequested, this, [this] { CurveFiles->LoadRGBCurvesMenuItemClick(); });
  connect(&page, &TRGBCurvesPage::SaveCurvesRequested, this, [this] { CurveFiles->SaveRGBCurvesMenuItemClick(); });
}
