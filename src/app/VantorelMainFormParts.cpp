// Where the window makes its pages and its other parts and connects what
// they tell it: each page is built with the state it is handed, placed on
// its sheet, and its signals are connected here to the window's handlers.
// The window's handlers that other parts call, and which a part answers,
// are one-line forwarders here too.

#include "app/pages/EditorPageSupport.h"
#include "app/view/ImageViewFeed.h"
#include "app/pages/SignalPathPanel.h"
#include "app/commands/FileCommands.h"

#include <QAction>
#include <QBoxLayout>
#include <QColor>
#include <QColorDialog>
#include <QGuiApplication>
#include <QListWidget>
#include <QMenu>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "app/VantorelMainForm.h"
#include "app/view/DistributionView.h"
#include "app/commands/EditorCommands.h"
#include "app/VantorelSettings.h"
#include "app/commands/CurveFileCommands.h"
#include "app/commands/ImageToolCommands.h"
#include "app/document/DocumentLut.h"
#include "app/commands/MainFormPages.h"
#include "app/commands/CommandLine.h"
#include "app/document/ProgramFlags.h"
#include "app/pages/ChannelsPage.h"
#include "app/pages/ChartPanel.h"
#include "app/pages/Curves2DPage.h"
#include "app/pages/EditorPageSupport.h"
#include "app/pages/ExtLutPanel.h"
#include "app/pages/MaskPage.h"
#include "app/pages/MasterPage.h"
#include "app/pages/ModelCurvesPage.h"
#include "app/pages/RGBCurvesPage.h"
#include "app/pages/TransformPage.h"
#include "app/pages/VolumePage.h"
#include "app/view/AnalyzerView.h"
#include "app/view/DisplayColor.h"
#include "controls/AnalyzerForm.h"
#include "controls/AnalyzerSwatches.h"
#include "controls/DisplacementGridBox.h"
#include "controls/EnvelopeGraphBox.h"
#include "controls/GlyphScrollBarWithCaption.h"
#include "controls/GlyphSwitch.h"
#include "controls/ImageWithZoom.h"
#include "controls/Knob.h"
#include "controls/ControlWidget.h"
#include "controls/LabelBox.h"
#include "controls/QelColorWatch.h"
#include "controls/QelRadioGroup.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/RecentFiles.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"
#include "platform/PlatformKeys.h"
#include "platform/widgets/QtListViews.h"

// The window's side of the signals every page has.

void TVantorelMainForm::ApplyPageSwitch(int32_t item, bool on) {
  // A page's switch is shown in two places, the page selector and the editor commands, and both
  // are told here. Either may be absent while the window is being put together or taken down, so
  // one missing side does not keep the other from being set.
  if (Pages) Pages->SetPageSwitch(item, on);
  if (EditorCommands) EditorCommands->SetPageSwitch(item, on);
}

// Kept apart from ConnectPage for pages that connect their page switch in their own way, such as
// the C/L, 2D curves and mask pages, and for the Transform page, whose notes are connected in
// CreateVolumePage.
void TVantorelMainForm::ConnectPageNotes(TPage& page) {
  connect(&page, &TPage::NotificationRequested, this, [this](const std::string& text) {
    if (Pages) Pages->ShowNotification(text);
  });
}

// The common wiring for a page that reports its switch with an item number. A null gridBox is
// allowed and leaves out the part that watches over ActiveGridBox.
void TVantorelMainForm::ConnectPage(TPage& page, TDisplacementGridBox* gridBox) {
  connect(&page, &TPage::PageSwitchRequested, this, &TVantorelMainForm::ApplyPageSwitch);
  ConnectPageNotes(page);
  if (gridBox)
    connect(gridBox, &QObject::destroyed, this, [this, gridBox] {
      // By the time destroyed is emitted the box is no longer a full grid box, so its address is
      // compared and nothing in it is used. If another box has become active since, that one stays
      // active.
      if (ActiveGridBox == gridBox) ActiveGridBox = nullptr;
    });
}

// The window's side of the Channels page: the page built with what it needs
// of the window, its signals connected, and the window's handlers other
// parts call, which the page answers.

void TVantorelMainForm::CreateChannelsPage() {
  // Pages must be made before this call, because the sheet comes from it without a test.
  QWidget* sheet = Pages->TabSheets[piChannels];
  TChannelsPageSetup setup;
  // The page adds to the window's File menu, so it is handed the menu, the Exit item as the
  // anchor, and the recent list as a plain pointer. RecentLists keeps the ownership.
  setup.FileMenu = MenuFile;
  setup.FileMenuAnchor = MenuExit;
  setup.RecentPresets = RecentLists[RecentChannelMixerPresets].get();
  ChannelsPage = new TChannelsPage(PageContext(), setup, sheet);
  // The layout belongs to the sheet and has no margins, so the page fills the sheet and follows
  // its size.
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ChannelsPage);
  TChannelsPage* p = ChannelsPage;
  ConnectPage(*p, p->ChannelMixerDisplacementGridBox);
  // The volume page is looked up when the signal arrives. It is made by a separate function, so it
  // may not exist yet when this connection is made.
  connect(p, &TChannelsPage::GridBoxResized, this, [this] {
    if (VolumePage) VolumePage->DrawVolumeBackground();
  });
  connect(p, &TChannelsPage::SignalPathChanged, this, [this] {
    if (SignalPath) SignalPath->Draw();
  });
  // White balance taken on the Channels page is stored by the Transform page, with the three float
  // components passed on in the order red, green, blue. Without that page the request is dropped.
  connect(p, &TChannelsPage::WhiteBalanceTaken, this, [this](float r, float g, float b) {
    if (Pages && Pages->Transform) Pages->Transform->SetWhiteBalanceFromColor(true, true, r, g, b, 0);
  });
  // The totals give way to the nudge rule selectors while those show.
  TLabelBox* totals[3] = {p->ChannelMixerTotalRLabelBox, p->ChannelMixerTotalGLabelBox, p->ChannelMixerTotalBLabelBox};
  // The index is captured by value, so each handler clears its own slot: the one made with k equal
  // to 1 clears the green total's entry and leaves red and blue. This keeps EditorTools from
  // holding a label that has gone.
  for (int k = 0; k < 3; ++k) {
    EditorTools.ChannelMixerTotalLabelBoxes[k] = totals[k];
    connect(totals[k], &QObject::destroyed, this, [this, k] { EditorTools.ChannelMixerTotalLabelBoxes[k] = nullptr; });
  }
  // Binding comes before Refresh, so that the first refresh works on the document's preset. With
  // no preset the page is still refreshed, unbound.
  if (Doc.Preset) p->Bind(*Doc.Preset);
  p->Refresh();
}

// The window's side of the Volume page: the page built with what it needs
// of the window and its signals connected.

void TVantorelMainForm::CreateVolumePage() {
  QWidget* sheet = Pages->TabSheets[piVolume];
  // The page is stored in the field before anything is connected, because handlers elsewhere reach
  // it through VolumePage.
  VolumePage = new TVolumePage(PageContext(), sheet);
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(VolumePage);
  ConnectPage(*VolumePage, VolumePage->VolumeDisplacementGridBox);
  // The luminance curve belongs to the model curves page, which MakeImageTools creates. The test
  // at signal time lets this page be connected before that one is there.
  connect(VolumePage, &TVolumePage::MakeLuminanceCurveRequested, this, [this] {
    if (ModelCurvesPage) ModelCurvesPage->MakeLightnessCurveGlyphSwitchClick();
  });
  // The channel mixer's box shows the same circle.
  VolumePage->SetMixerBox(ChannelsPage ? ChannelsPage->ChannelMixerDisplacementGridBox : nullptr);
  // Binding precedes the readout for the same reason as on the Channels page: UpdateReadout should
  // start from the bound preset.
  if (Doc.Preset) VolumePage->Bind(*Doc.Preset);
  VolumePage->UpdateReadout();
  // The A/B page's "Save A/B grid preset to file..." is this command too.
  if (TTransformPage* t = Pages->Transform; t && t->SaveABgridpreset1) {
    // The action belongs to the Transform page but is enabled here, together with its handler, so
    // it becomes available at the moment it has something to do.
    t->SaveABgridpreset1->setEnabled(true);
    ConnectPageNotes(*t);
    // VolumePage is the context object, so Qt drops this connection when the volume page is
    // destroyed. The preset that is saved is the A/B grid's, and the Transform page is passed as
    // the page that asks.
    QObject::connect(t->SaveABgridpreset1, &QAction::triggered, VolumePage,
                     [this, t] { SavePagePresetToFile(*t, Doc, TPagePresetKind::ABGrid); });
  }
}

// The window's side of the "Transform" (A/B) page: the state it hands the
// page and what it does on the page's signals.

TGridPageState TVantorelMainForm::GridPageState() {
  // The Transform page's setup, the C/L page and the editor commands are built with this same
  // bundle, so they are handed the same active grid box and tool state. A new value is built on
  // each call.
  return TGridPageState{ActiveGridBox, EditorTools, EditorState, ChartPanel};
}

// Without the page selector (while the window is made or ends) the
// selector's part is skipped.
void TVantorelMainForm::ConnectTransformPage(TTransformPage& page) {
  // The pointers are tested inside the handlers and not while connecting. MakePages calls this
  // function early, so EditorCommands may still be null at that point and be filled in later.
  connect(&page, &TTransformPage::PageSwitchWanted, this, [this](int32_t item, bool on) {
    if (EditorCommands) EditorCommands->SetPageSwitch(item, on);
  });
  connect(&page, &TTransformPage::PageWantedForSelection, this, [this] {
    // From the Curves page the selection is made without leaving it.
    if (!Pages || Pages->PageIndex() == piCurves) return;
    // Selecting the item and running the change handler are two separate steps. The null argument
    // tells that no control caused the change.
    Pages->SelectPage(piTransform);
    Pages->PagesRadioGroupChange(nullptr);
  });
  connect(&page, &TTransformPage::LayoutChanged, this, [this] {
    if (Pages) Pages->PagesRadioGroupChange(nullptr);
  });
  // This marks the signal path as out of date and does not draw it at once, unlike the same signal
  // of the Channels and mask pages, whose handlers call Draw directly.
  connect(&page, &TTransformPage::SignalPathChanged, this, [this] {
    if (Pages) Pages->SignalPathDirty = true;
  });
  connect(&page, &TTransformPage::PicturesStale, this, [this] { Session->RefreshPages(); });
  // A drag on one grid box needs the state of the others, and this page does not know them. Pages
  // does, so this signal and the three after it are passed to Pages.
  connect(&page, &TTransformPage::GridDragStarted, this, [this] {
    if (Pages) Pages->SnapshotOtherGridBoxes();
  });
  // The box that took the manual focus is handed along as the exception, so that it keeps the
  // focus while the others lose it.
  connect(&page, &TTransformPage::ManualFocusTaken, this, [this](TDisplacementGridBox* box) {
    if (Pages) Pages->DropManualFocusExcept(box);
  });
  connect(&page, &TTransformPage::OthersDeselected, this, [this] {
    if (Pages) Pages->DeselectOtherGridBoxes();
  });
  connect(&page, &TTransformPage::StartPointsShown, this, [this](bool show) {
    if (Pages) Pages->ShowStartPointsOnOtherGridBoxes(show);
  });
  // The sender travels with the signal. The receiving function uses it for the undo caption and to
  // recognise the hue twist knob, which also needs the A/B distribution redrawn.
  connect(&page, &TTransformPage::ToneControlChangeEnded, this,
          &TVantorelMainForm::GrandMasterOpacityScrollBarChangeEnd);
  connect(&page, &TTransformPage::FilmCurveChanged, this, [this](int32_t stage) {
    if (ModelCurvesPage) ModelCurvesPage->FilmCurveComboBoxControllerChange(stage);
  });
}

// The window's side of the "C/L" page: the page's making and placing, and
// what the window does on its signals.

void TVantorelMainForm::CreateCLGridPage(QWidget* sheet) {
  // A second call, or one without a sheet, does nothing. This keeps one page in the field and
  // avoids doubled connections.
  if (!sheet || CLGridPage) return;
  // GridPageState is built at this moment, so ActiveGridBox and the tool state have to be in their
  // final place before the page is made.
  CLGridPage = new TCLGridPage(PageContext(), GridPageState(), sheet);
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(CLGridPage);
  // The tool list refers to the page's own picker switch. The switch stays the page's property,
  // and EditorTools merely points to it.
  EditorTools.CLGridRotationPickerGSwitch = CLGridPage->CLGridRotationPickerGSwitch;

  connect(CLGridPage, &TCLGridPage::PageSwitchWanted, this, [this](int32_t item, bool on) {
    if (EditorCommands) EditorCommands->SetPageSwitch(item, on);
  });
  connect(CLGridPage, &TCLGridPage::GridDragStarted, this, [this] {
    if (Pages) Pages->SnapshotOtherGridBoxes();
  });
  // The flag r is passed through unchanged. Other callers in the window pass true where the
  // distribution has to follow a changed value.
  connect(CLGridPage, &TCLGridPage::DistributionRedrawWanted, this, [this](bool r) {
    if (Distributions) Distributions->DrawCLDistribution(r);
  });
  ConnectPageNotes(*CLGridPage);
  // The handler reads CLGridPage when the signal arrives, which is the sending page itself, since
  // the guard at the top lets the field be set here once.
  connect(CLGridPage, &TCLGridPage::PresetSaveWanted, this,
          [this] { SavePagePresetToFile(*CLGridPage, Doc, TPagePresetKind::CLGrid); });
  // The A/B page's commands of the page's menu, and the planes' chroma
  // scale that follows the A/B page's colour model.
  if (TTransformPage* ab = Pages ? Pages->Transform : nullptr) {
    // The two pages are connected to each other directly, one signal in each direction, without
    // the window in between. Qt removes both connections when either page is destroyed, so no
    // pointer test is needed in a handler. The Transform page has to exist already, or the pair
    // stays unconnected.
    connect(CLGridPage, &TCLGridPage::ABGridCommandWanted, ab, &TTransformPage::RunGridCommand);
    connect(ab, &TTransformPage::ColorModelChanged, CLGridPage, &TCLGridPage::UpdateAxisState);
  }
}

// The 2D curves page in the main window: its place on the 2D curves tab
// sheet, its signals connected and the window's calls into it.

void TVantorelMainForm::CreateCurves2DPage() {
  QWidget* sheet = Pages->TabSheets[piCurves2D];
  // The page is held in a local while it is wired and reaches the Curves2DPage field on the last
  // line, so code that tests the field does not find a page that is half connected.
  auto* page = new TCurves2DPage(PageContext(), sheet);
  // The selector and the editor state are handed over before the signals are connected and before
  // the page is placed in its sheet.
  page->SetPageSelector(Pages->PagesRadioGroup);
  page->SetEditorState(&EditorTools, &EditorState);
  // This signal goes to the page selector alone and carries no item number, so the index is added
  // here.
  connect(page, &TCurves2DPage::PageSwitchSet, this, [this](bool on) { Pages->SetPageSwitch(piCurves2D, on); });
  connect(page, &TCurves2DPage::GridBoxActivated, this, [this](TDisplacementGridBox* box) { ActiveGridBox = box; });
  // The signal carries just a colour, so the handler supplies the rest of a mouse press: left
  // button, the modifier keys held at this moment, not a target, and -1, -1 for a position that
  // does not exist. The high byte is set to make the colour opaque, so 0x00336699 is passed as
  // 0xFF336699.
  connect(page, &TCurves2DPage::ColorSourcePressed, this, [this](quint32 color) {
    if (ImageTools)
      ImageTools->ColorSourceMouseDown(color | 0xFF000000u, Qt::LeftButton, QGuiApplication::queryKeyboardModifiers(),
                                       false, -1, -1);
  });
  // Two pages can show a picker mark. When the 2D curves page clears the A/B one, the Live flag of
  // the Transform page's picker is what has to be reset.
  connect(page, &TCurves2DPage::ABPickerMarkCleared, this, [this] {
    if (Pages->Transform) Pages->Transform->Picker.Live = false;
  });
  connect(page, &TCurves2DPage::PickerColorsChanged, this, [this] {
    if (ImageTools) ImageTools->UpdatePickerReadout();
  });
  connect(page, &TCurves2DPage::DistributionsStale, this, [this](bool recompute) {
    if (Distributions) Distributions->Draw2DCurvesDistribution(recompute);
  });
  ConnectPageNotes(*page);
  connect(page, &TCurves2DPage::SavePresetRequested, this,
          [this, page] { SavePagePresetToFile(*page, Doc, TPagePresetKind::Curves2D); });
  connect(page, &TCurves2DPage::PageShown, this, [this] {
    if (Distributions) Distributions->Curves2DTabSheetShow();
  });
  // The sheet's layout is set after the connections, so events caused by placing the page can
  // already raise signals that are heard.
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(page);
  Curves2DPage = page;
}

void TVantorelMainForm::BindCurves2DPage() {
  // Kept apart from the making of the page, so the caller decides when the preset is bound. With a
  // preset present, CreateCurves2DPage must have run first. Without one, nothing is touched.
  if (Doc.Preset) Curves2DPage->Bind(*Doc.Preset);
}

// The window's side of the mask page: the page is made on the Tools sheet,
// its two menu items join the window's menus, and what it tells the window
// arrives by its signals, connected here.

void TVantorelMainForm::CreateMaskPage() {
  MaskPage = new TMaskPage(PageContext(), Pages->TabSheets[piMask]);
  // The page gets a fixed rectangle and no filling layout. CreateMasterPage hands the same piMask
  // sheet to the master page, so this page does not have the sheet to itself.
  MaskPage->setGeometry(0, 0, 560, TMaskPage::ContentHeight);
  // The mask page works from the selection of the main image view, so it is given that view before
  // any of its signals can be handled.
  MaskPage->SetSelectionView(Pages->ImageWithZoom1);
  TMaskPage* page = MaskPage;
  connect(page, &TMaskPage::MaskStageStale, this, [this] {
    if (EditorCommands) EditorCommands->InvalidateMaskStage();
  });
  connect(page, &TMaskPage::SignalPathChanged, this, [this] {
    if (SignalPath) SignalPath->Draw();
  });
  // This handler and the next use EditorCommands without a test. They answer a user's command, so
  // the commands object must exist before the page can be used.
  connect(page, &TMaskPage::ResetRequested, this, [this] { EditorCommands->ResetTab1Click(); });
  connect(page, &TMaskPage::CurveResetRequested, this, [this] { EditorCommands->ResetMask("Reset Mask curve"); });
  // The same pair of calls as in ApplyPageSwitch, with the item fixed to piMask because this
  // signal carries just the on state.
  connect(page, &TMaskPage::PageSwitchWanted, this, [this](bool on) {
    if (Pages) Pages->SetPageSwitch(piMask, on);
    if (EditorCommands) EditorCommands->SetPageSwitch(piMask, on);
  });
  connect(page, &TMaskPage::ChannelChanged, this, [this] {
    if (Pages) Pages->PagesRadioGroupChange(nullptr);
  });
  connect(page, &TMaskPage::PreviewSwitched, this, [this] {
    if (Distributions) Distributions->UpdateImageStateLabel();
  });
  connect(page, &TMaskPage::ShowModeChanged, this, [this] {
    if (Pages) Pages->UpdateShowModeMenus();
  });
  connect(page, &TMaskPage::ResultViewWanted, this, [this] {
    if (Pages && Pages->ShowResult1) Pages->ShowResult1->setChecked(true);
  });
  // A request answered during the signal: when the emit returns, the page has its range. With no
  // distribution view the range is the full 0 to 255, so the page gets a usable answer in that
  // case too.
  connect(page, &TMaskPage::HistogramWanted, this, [this, page] {
    int32_t lo = 0, hi = 255;
    if (Distributions) Distributions->MaskHistogramRange(lo, hi);
    page->SetHistogramRange(lo, hi);
  });
  // Turning the reference picker on parks the other tool selectors, and turning it off brings back
  // the tool of the current page. The cursors are updated last in both cases, because they follow
  // from the tool that is then in force.
  connect(page, &TMaskPage::ReferencePickerSwitched, this, [this](bool on) {
    if (on) {
      if (ImageTools) ImageTools->ParkToolSelectors();
    } else if (EditorCommands) {
      EditorCommands->SelectToolForPage();
    }
    if (EditorCommands) EditorCommands->UpdateToolCursors();
  });
  ConnectPageNotes(*page);
  connect(page, &TMaskPage::SavePresetRequested, this,
          [this, page] { SavePagePresetToFile(*page, Doc, TPagePresetKind::Mask); });
  // Adding an action to a menu does not give the menu ownership, so both items stay the mask
  // page's and leave the menus when they are destroyed. Each menu is tested separately, and a
  // missing one costs just its own item.
  if (Pages->MenuView) Pages->MenuView->addAction(MaskPage->ShowMaskPreview1);
  if (Pages->MenuEdit) Pages->MenuEdit->addAction(MaskPage->Create3DHSLMaskfromAlphaSelection1);
  EditorTools.ToolsMask1ColorPickerButton = MaskPage->ToolsMask1ColorPickerButton;
  // The picker may end before the window's tool list does.
  TGlyphSwitch* picker = MaskPage->ToolsMask1ColorPickerButton;
  // The test against the stored pointer matters when the tool list has been given another picker
  // in the meantime: the end of the old one must not clear the new one.
  QObject::connect(picker, &QObject::destroyed, this, [this, picker] {
    if (EditorTools.ToolsMask1ColorPickerButton == picker) EditorTools.ToolsMask1ColorPickerButton = nullptr;
  });
  if (Doc.Preset) MaskPage->Bind(*Doc.Preset);
  // A count and not a flag, so a lock already held by a caller is still held after this function.
  // The layout is applied inside it, after the preset has been bound.
  ++Doc.UpdateLockCount;
  MaskPage->ApplyLayout();
  --Doc.UpdateLockCount;
}

// The window's side of the grand master and LOG groups and the hidden
// pages: it makes them and connects what they tell it (the signal path,
// the mask key, the picker, the colour dialog's custom colours); the two
// change ends that record the sliders and knobs of other pages, and the
// chart's "Neutral" label.

namespace {

// The colour dialog's custom colours: the analyzer's "G" swatches.
void SetColorDialogCustomColors(const TAnalyzerSwatches* swatches) {
  // Swatches that are not global are left out, and the rest keep their list order, so a colour's
  // position here becomes its slot in the dialog. Without a swatch list nothing is set.
  std::vector<uint32_t> global;
  if (swatches)
    for (const TAnalyzerSwatch* s : swatches->Swatches())
      if (s->IsGlobal()) global.push_back(s->Color1());
  const std::vector<std::string> custom = ColorDialogCustomColors(global);
  // The loop runs over custom and reads global at the same index, so it depends on custom having
  // no more entries than global. Setting stops there, and slots beyond the count keep the colours
  // they had.
  for (size_t i = 0; i < custom.size(); ++i) {
    const uint32_t c = global[i];
    // The colour is stored with red in the low byte, the reverse of Qt's own packed order, so the
    // bytes are taken apart by hand. 0x00C08040 becomes red 64, green 128, blue 192.
    QColorDialog::setCustomColor(static_cast<int>(i), QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
  }
}

}  // namespace

void TVantorelMainForm::CreateMasterPage(QWidget* hidden) {
  // Pages is used without a test, so MakePages has to come first. The master page gets two parents
  // to work with: the mask sheet and the hidden holder.
  TMainFormPages& pages = *Pages;
  MasterPage = new TMasterPage(PageContext(), MasterControls, pages.TabSheets[piMask], hidden);
  // One lambda serves the MaskKeyStale signal of both the master page and the LOG panel. The
  // calculator is paused for as long as the named local lives, which is to the end of the lambda,
  // so the mask key is recalculated into MaskSourceLut while the pause holds.
  const auto updateMaskKey = [this] {
    if (!Doc.PresetCalculator) return;
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    CalcDocumentMaskKey(Doc, Doc.PresetCalculator->MaskSourceLut);
  };
  // SwatchList is read when the dialog is about to open, not now. The analyzer window may be made
  // later or be gone by then, and a null list is accepted.
  const auto customColors = [this] { SetColorDialogCustomColors(SwatchList); };
  TMasterPage* master = MasterPage;
  connect(master, &TMasterPage::SignalPathChanged, this, [this] {
    if (SignalPath) SignalPath->Draw();
  });
  connect(master, &TMasterPage::MaskStageStale, this, [this] {
    if (EditorCommands) EditorCommands->InvalidateMaskStage();
  });
  connect(master, &TMasterPage::MaskKeyStale, this, updateMaskKey);
  // Two ways to the same end. When the panel exists, its control is set to 0. Otherwise the
  // preset's unit is switched directly, after a test that it is on, and with neither panel nor
  // preset nothing happens.
  connect(master, &TMasterPage::ExternalLutOffWanted, this, [this] {
    TExternalLUT* unit = Doc.Preset ? Doc.Preset->ExternalLUT : nullptr;
    if (ExtLutPanel)
      ExtLutPanel->ExternalLUTGlyphSwitch->SetControllerValue(0);
    else if (unit && unit->ExtLUTSwitch->GetBoolean())
      unit->ExtLUTSwitch->SetBoolean(false);
  });
  // The palette settings are taken from MasterControls at this moment, so they match what the
  // controls show now. The LUT is calculated before the repaint, which would otherwise show the
  // previous colour.
  connect(master, &TMasterPage::PaletteColourShown, this, [this](int32_t colour) {
    AnalyzerHost().CalcLutKuler(PaletteLutSettingsFrom(MasterControls), colour);
    ImageFeed->RepaintImageView();
  });
  connect(master, &TMasterPage::ColorDialogOpening, this, customColors);
  // What follows belongs to the LOG panel, which takes the Transform page by reference and so
  // cannot be made without it.
  if (!pages.Transform) return;
  LogPanel = new TLogPanel(PageContext(), MasterControls, *pages.Transform);
  TLogPanel* log = LogPanel;
  connect(log, &TLogPanel::SignalPathChanged, this, [this] {
    if (SignalPath) SignalPath->Draw();
  });
  connect(log, &TLogPanel::MaskStageStale, this, [this] {
    if (EditorCommands) EditorCommands->InvalidateMaskStage();
  });
  connect(log, &TLogPanel::MaskKeyStale, this, updateMaskKey);
  // The panel asks for a wider refresh here than for the signal path alone, so the whole set of
  // pages is refreshed through Session.
  connect(log, &TLogPanel::PagesStale, this, [this] { Session->RefreshPages(); });
  connect(log, &TLogPanel::CustomCurveLoaded, this, [this] {
    if (EditorCommands) EditorCommands->SelectToolForPage();
  });
  connect(log, &TLogPanel::WhiteBalancePicked, this, [this](uint32_t color) {
    if (ImageTools) ImageTools->PickWhiteBalance(color, false);
  });
  // Hovering over a colour in the panel is reported as a mouse move over a colour source, with no
  // modifier keys and not as a target. The readout thus takes the same path as for a colour under
  // the pointer elsewhere.
  connect(log, &TLogPanel::ColorSourceHovered, this, [this](uint32_t color, int x, int y) {
    if (ImageTools) ImageTools->ColorSourceMouseMove(color, Qt::NoModifier, false, x, y);
  });
  connect(log, &TLogPanel::ColorDialogOpening, this, customColors);
}

// ---------------------------------------------------------------- common change ends

void TVantorelMainForm::GrandMasterOpacityScrollBarChangeEnd(TController* sender) {
  // The caption is worked out from the control that ended its change, so one function can record
  // undo steps for controls on different pages.
  Doc.AddUndoStep(ChangeEndCaption(sender), false);
  const TController* hueTwist = Pages && Pages->Transform ? Pages->Transform->TransformHueTwistKnob : nullptr;
  // A null sender must not count as the knob. Without a Transform page hueTwist is null too, and
  // the plain comparison would then hold.
  if (sender && sender == hueTwist && Distributions) Distributions->DrawABDistribution(true);
}

// Differs from the function above in that it also updates the image. It is the handler for
// controls the on-image tools have changed, through their ControlChangeEnded signal.
void TVantorelMainForm::ScaleBPlusKnobChangeEnd(TController* sender) {
  Doc.AddUndoStep(ChangeEndCaption(sender), false);
  Doc.UpdateImage(true, false);
  if (sender && CLGridPage && sender == CLGridPage->CLGridRotationGlyphScrollBar) {
    // The rotation bar turns the C/L plane, so the distribution is drawn again and the axis
    // position is drawn after it.
    if (Distributions) Distributions->DrawCLDistribution(true);
    CLGridPage->DrawCLAxisPosition();
  }
}

// The window's side of the analyzer: it hands the analyzer part its menu,
// view and window as they are made, and hears from it by its signals.

void TVantorelMainForm::CreateAnalyzerMenuItems() {
  // The analyzer is reached by reference through AnalyzerHost, so the connections below can be
  // made whether or not its window exists.
  TAnalyzerView& analyzer = AnalyzerHost();
  // The menu and view pointers may be null when there are no pages. The analyzer is handed them as
  // they are, so this function should run once MakePages has filled them in.
  analyzer.CreateMenuItems(Pages ? Pages->MenuView : nullptr, this);
  analyzer.SetViewControls(Pages ? Pages->MenuViewShowBefore1 : nullptr, Pages ? Pages->ImageWithZoom1 : nullptr,
                           ImagePanel);
  // Press, move and release of a colour source go to the on-image tools with the same arguments,
  // so a colour picked in the analyzer is handled like one picked in the image. The three have to
  // stay together, because a press without its release would leave the gesture open.
  connect(&analyzer, &TAnalyzerView::ColorSourcePressed, this,
          [this](uint32_t color, Qt::MouseButton button, Qt::KeyboardModifiers shift, bool isTarget, int x, int y) {
            if (ImageTools) ImageTools->ColorSourceMouseDown(color, button, shift, isTarget, x, y);
          });
  connect(&analyzer, &TAnalyzerView::ColorSourceMoved, this,
          [this](uint32_t color, Qt::KeyboardModifiers shift, bool isTarget, int x, int y) {
            if (ImageTools) ImageTools->ColorSourceMouseMove(color, shift, isTarget, x, y);
          });
  connect(&analyzer, &TAnalyzerView::ColorSourceReleased, this, [this](uint32_t color, Qt::KeyboardModifiers shift) {
    if (ImageTools) ImageTools->ColorSourceMouseUp(color, shift);
  });
  // The swatch signals carry the sending object and not a colour, so the receiver has to find the
  // colour through the swatch.
  connect(&analyzer, &TAnalyzerView::SwatchColorPressed, this,
          [this](QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
            if (ImageTools) ImageTools->ColorSwatchColorMouseDown(sender, button, shift, x, y);
          });
  connect(&analyzer, &TAnalyzerView::SwatchColorMoved, this,
          [this](QObject* sender, Qt::KeyboardModifiers shift, int x, int y) {
            if (ImageTools) ImageTools->ColorSwatchColorMouseMove(sender, shift, x, y);
          });
  connect(&analyzer, &TAnalyzerView::SwatchColorReleased, this,
          [this](QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
            if (ImageTools) ImageTools->ColorSwatchColorMouseUp(sender, button, shift, x, y);
          });
  connect(&analyzer, &TAnalyzerView::ToolCursorsStale, this, [this]() {
    if (EditorCommands) EditorCommands->UpdateToolCursors();
  });
  connect(&analyzer, &TAnalyzerView::PickerStale, this, [this] {
    if (ImageTools) ImageTools->UpdatePickerReadout();
  });
  connect(&analyzer, &TAnalyzerView::SwatchesCleared, this, [this] { Session->RefreshPages(); });
  connect(&analyzer, &TAnalyzerView::PaletteMade, this, [this] { Session->UpdateCaption(); });
  // Swatch marks are drawn in both distributions, so a change of the marks redraws the A/B and the
  // C/L one. The view is tested before each call.
  connect(&analyzer, &TAnalyzerView::SwatchMarksChanged, this, [this] {
    if (Distributions) Distributions->DrawABDistribution(true);
    if (Distributions) Distributions->DrawCLDistribution(true);
  });
  connect(&analyzer, &TAnalyzerView::RecentSwatchFileAdded, this, [this](const std::string& fileName) {
    // The menu is filled after the name is added, so the new file is in it. If the list does not
    // exist, the menu is still rebuilt from what there is.
    if (TRecentFiles* list = RecentLists[RecentColorSwatches].get()) list->Add(fileName);
    FillRecentSwatchesMenu();
  });
}

void TVantorelMainForm::CreateAnalyzerWindow() {
  // SwatchList points into the window just made and is valid as long as that window is.
  // FreeAnalyzerWindow therefore clears the two together.
  AnalyzerWindow = AnalyzerHost().CreateWindow(this);
  SwatchList = &AnalyzerWindow->Swatches();
}

void TVantorelMainForm::FreeAnalyzerWindow() {
  // The analyzer goes before the main window. Its hiding, while it is
  // destroyed, reaches the handlers: they must no longer find it.
  SwatchList = nullptr;
  // The address moves to a local so that the field can be null during the delete. The host drops
  // its own reference next, and the delete comes last. With no window made, the local is null and
  // the delete does nothing.
  TVantorelAnalyzerForm* going = AnalyzerWindow;
  AnalyzerWindow = nullptr;
  AnalyzerHost().ForgetWindow();
  delete going;
}

void TVantorelMainForm::MakeDisplayColour() {
  TMainSettings& s = MainSettings();
  // The settings are collected by position, so their order has to match the fields of
  // TDisplayColourSettings. The last one comes from the command line and not from the stored
  // settings.
  const TDisplayColourSettings settings{s.ICCMode,
                                        s.CustomICC,
                                        s.DiscardImageProfile,
                                        s.ProofingProfileFileName,
                                        s.LoadProofingCaption,
                                        s.ProofingItemsEnabled,
                                        CommandLineState().ColorManagementOff};
  DisplayColour =
      new TDisplayColour(Doc, settings, ReferenceImage, ReferenceProfile, WorkMetadataFileName, ImagePanel, this);
  TDisplayColour* colour = DisplayColour;
  connect(colour, &TDisplayColour::ViewStale, this, [this]() { ImageFeed->RepaintImageView(); });
  connect(colour, &TDisplayColour::ReadoutTransformsChanged, this, [this] {
    // The picker's plates show its colours through the new display
    // transform at once.
    if (TQelColorWatch* picker = ToolControls.PickerColorWatch) {
      // The order counts: the picker gets the new transforms first, then recomputes its colours
      // with them, and then writes its text. PickerTransformsInUse keeps what was handed over.
      PickerTransformsInUse = HandReadoutTransforms(*picker);
      picker->UpdateColorsCMS();
      picker->UpdateText();
    }
  });
  // Session, ImageFeed and Pages are used without tests in these handlers, so they must be in
  // place before InitDisplayColor or any later change can raise the signals.
  connect(colour, &TDisplayColour::CaptionStale, this, [this] { Session->UpdateCaption(); });
  connect(colour, &TDisplayColour::SettingsChosen, this, &TVantorelMainForm::SaveSettingsToRegistry);
  connect(colour, &TDisplayColour::Notify, this, [this](const std::string& text) { Pages->ShowNotification(text); });
  connect(colour, &TDisplayColour::ReferenceConverted, this, [this]() { ImageFeed->ReferenceImageChanged(); });
  connect(colour, &TDisplayColour::WorkImageProfileChanged, this, [this]() { ImageFeed->SourceImageChanged(); });
  connect(colour, &TDisplayColour::PageRefreshDue, this, [this] { Session->RefreshPages(); });
  // The page's auto gamma label depends on the working colour space. The Channels page may not be
  // made yet, hence the test.
  connect(colour, &TDisplayColour::WorkingColorSpaceChanged, this, [this] {
    if (ChannelsPage) ChannelsPage->UpdateAutoGammaLabel();
  });
  // The recent list is optional, while the menu is refilled in either case, after the name has
  // been added.
  connect(colour, &TDisplayColour::ProofingProfileOpened, this, [this](const std::string& fileName) {
    if (TRecentFiles* list = RecentLists[RecentProofingProfiles].get()) list->Add(fileName);
    FillRecentProofingMenu();
  });
  // Called last, because starting the display colour can raise the signals connected above, and a
  // signal sent before its connection is lost.
  colour->InitDisplayColor();
}

// ---- display colour: forwarders ----
// ---- the external LUT's part (TExtLutCommands) ----

#include <QDockWidget>

#include "app/VantorelMainFormDialogs.h"
#include "app/commands/DecomposeCommands.h"
#include "app/commands/PresetFileCommands.h"
#include "app/commands/UndoCommands.h"
#include "app/commands/ExtLutCommands.h"
#include "app/pages/WindowLayout.h"

void TVantorelMainForm::MakeExtLutCommands() {
  // The recent LUT list, the undo commands and the decompose commands are dereferenced here, so
  // the three must have been made earlier.
  ExtLut = new TExtLutCommands(Doc, *RecentLists[RecentLuts], *UndoCommands, *Decompose, this);
  connect(ExtLut, &TExtLutCommands::SignalPathChanged, this, [this]() {
    if (SignalPath) SignalPath->Draw();
  });
  // Here just the editor commands are told. The page selector hears of it through their
  // PageSwitchToggled signal, which MakeEditorCommands connects.
  connect(ExtLut, &TExtLutCommands::PageSwitchSet, this, [this](int32_t item, bool on) {
    if (EditorCommands) EditorCommands->SetPageSwitch(item, on);
  });
  // The null argument stands for no sending box. The Channels page itself is needed by the time
  // this signal arrives.
  connect(ExtLut, &TExtLutCommands::ChannelMixerChanged, this,
          [this]() { ChannelsPage->ChannelMixerDisplacementGridBoxChange(nullptr); });
  connect(ExtLut, &TExtLutCommands::PagesChanged, this, [this] { Session->RefreshPages(); });
  connect(ExtLut, &TExtLutCommands::Note, this, [this](const std::string& text) { Pages->ShowNotification(text); });
  connect(ExtLut, &TExtLutCommands::PresetResetWanted, this, [this](bool lockMask) { Session->ResetPreset(lockMask); });
  connect(ExtLut, &TExtLutCommands::PresetControlsStale, this, [this]() {
    if (EditorCommands) EditorCommands->BindPresetControls();
  });
  connect(ExtLut, &TExtLutCommands::SmoothDialogWanted, this, [this] { SmoothExternalLutCommand(*this); });
  ExternalLutPopupMenu = ExtLut->CreatePopupMenu();
  if (MenuEdit) {
    // The two compile commands run the same function and differ in its flag: true for the entry
    // that also resets, false for the one that leaves the current settings.
    ExtLut->AddItem(MenuEdit, "Compile 3DLUT, load it as external LUT and reset", {},
                    [this] { ExtLut->CompileLUTandloaditasexternalLUT1andResetClick(true); });
    ExtLut->AddItem(MenuEdit, "Compile 3DLUT and copy it as external LUT", {},
                    [this] { ExtLut->CompileLUTandloaditasexternalLUT1andResetClick(false); });
    ExtLut->AddItem(MenuEdit, "Swap current and external LUT", QKeySequence(Qt::CTRL | Qt::Key_W),
                    [this] { ExtLut->MenuEditSwitchcurrentandExtLutClick(); });
  }
  // The preset files' rows of the File menu keep the place they had.
  if (MenuFile) {
    // Rows are inserted directly before the Exit item, so each new one lands below the previous
    // and the menu shows them in the order of the calls: save, load, recent presets, import.
    QAction* before = MenuExit;
    // The helper captures its surroundings by reference, which is fine while this function runs.
    // The command itself is copied into the connected lambda, so it outlives the helper. An empty
    // key sequence leaves the action without a shortcut.
    auto fileItem = [&](const char* caption, QKeySequence keys, std::function<void()> run) {
      QAction* action = new QAction(QString::fromStdString(Tr(caption)), MenuFile);
      if (!keys.isEmpty()) action->setShortcut(keys);
      connect(action, &QAction::triggered, this, [run] { run(); });
      MenuFile->insertAction(before, action);
      return action;
    };
    fileItem("Save preset as...", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S),
             [this] { PresetFiles->MenuPresetSaveButtonClick(); });
    fileItem("Load preset...", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O),
             [this] { PresetFiles->LoadPresetClick(); });
    FileMenuRecentPresets = new QMenu(QString::fromStdString(Tr("Recent presets")), MenuFile);
    FileMenuRecentPresets->setObjectName("FileMenuRecentPresets");
    MenuFile->insertMenu(before, FileMenuRecentPresets);
    // The view wraps the submenu and has to exist before Session fills the list on the next line.
    FileMenuRecentPresetsView = std::make_shared<TQtMenuView>(FileMenuRecentPresets);
    Session->FillRecentPresetsMenu();
    // The action is kept in a field, unlike the save and load ones, because its visibility changes
    // later.
    Import3DLFileexperimental1 =
        fileItem("Import 3DL File (experimental)", {}, [this] { PresetFiles->Import3DLFileexperimental1Click(); });
    // Outside experimental mode the row is made but hidden. The handler of
    // ExperimentalControlsShown makes it visible afterwards.
    Import3DLFileexperimental1->setVisible(ExperimentalMode);
  }
}

// The Ext. LUT panel in its dock at the window's right.
void TVantorelMainForm::CreateExtLutDock() {
  auto* dock = new QDockWidget(QString::fromStdString(Tr("Ext. LUT")), this);
  // Qt recognises a dock by its object name when a window's state is saved and restored, so this
  // text has to stay the same from run to run.
  dock->setObjectName("ExternalLutDock");
  // Always there, always as wide: it is part of the window, not a palette.
  dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
  ExtLutPanel = new TExtLutPanel(PageContext(), dock);
  // ExtLut must already be made by MakeExtLutCommands. It gets the panel here because the two are
  // created at different times.
  ExtLut->SetPanel(ExtLutPanel);
  ExtLutPanel->setFixedWidth(TWindowMetrics::ExtLutDockWidth);
  // The dock takes over the panel as its widget, with the fixed width already set, so the dock
  // cannot be made wider or narrower than that.
  dock->setWidget(ExtLutPanel);
  addDockWidget(Qt::RightDockWidgetArea, dock);
  // Binding is repeated now that the panel exists, so that its controls are tied to the preset as
  // well. If EditorCommands is not made yet, the binding is left to a later call.
  if (EditorCommands) EditorCommands->BindPresetControls();
}

// ---- the exchanges' part (TExchangeCommands) ----

#include "app/commands/ExchangeCommands.h"
// ---- opening files: TFileCommands ----

void TVantorelMainForm::MakeFileCommands() {
  TRecentFileLists recent{};
  // The lists are copied as plain pointers under the same index, so an entry here names the same
  // list as in RecentLists. The owners stay in the window, and an entry is null where no list was
  // made.
  for (size_t i = 0; i < recent.size(); ++i) recent[i] = RecentLists[i].get();
  // The file names, images and view flags are the window's own members, grouped by position in the
  // order the constructor's structures declare them. Moving one of them changes what it is used
  // as.
  Files = new TFileCommands(Doc,
                            {WorkFileName, SourceFileName, ReferenceFileName, LastImageFolder, WorkMetadataFileName,
                             ReferenceImage, ReferenceProfile, MetadataBitmap, ShowReference, CompareMode, FileDrops},
                            {PresetFiles, CurveFiles, Exchange, ChannelsPage}, recent, this);
  connect(Files, &TFileCommands::Notify, this, [this](const std::string& text) { Pages->ShowNotification(text); });
  connect(Files, &TFileCommands::ToolWanted, this, [this](int32_t index) {
    if (EditorCommands) EditorCommands->SetToolIndex(index);
  });
  connect(Files, &TFileCommands::ExternalLutOpened, this,
          [this](const std::string& name) { ExtLut->LoadExternalLUT(name); });
  connect(Files, &TFileCommands::ChartFileOpened, this, [this](const std::filesystem::path& name) {
    if (Chart) Chart->LoadTessellonFile(name, true);
  });
  connect(Files, &TFileCommands::BatchFileOpened, this,
          [this](const std::filesystem::path& name) { OpenBatchFile(name); });
  connect(Files, &TFileCommands::SwatchesFileOpened, this,
          [this](const std::filesystem::path& name) { LoadColorSwatches(name); });
  // The answer comes back through the loaded reference, so the handler has to run before the emit
  // returns. That holds for a direct connection, which Qt uses within one thread. A queued one
  // would leave the caller with the old value.
  connect(Files, &TFileCommands::LookFolderDropped, this, &TVantorelMainForm::OpenLookManagerFolder);
  connect(Files, &TFileCommands::ProofingProfileOpened, this,
          [this](const std::string& name, bool& loaded) { loaded = DisplayColour->LoadProofingProfile(name); });
  connect(Files, &TFileCommands::WorkImageChanged, this, [this]() { ImageFeed->SourceImageChanged(); });
  connect(Files, &TFileCommands::InputProfileStale, this, [this] { DisplayColour->LoadInputProfile(); });
  connect(Files, &TFileCommands::SourceReprocessWanted, this, [this]() { ImageFeed->ReprocessSourceImage(); });
  connect(Files, &TFileCommands::ColourManagementStale, this,
          [this] { DisplayColour->ManageColorProfile(true, false); });
  // The contents of the holder are moved to the feed, so the sender's image is given away when the
  // signal returns. There can be just one taker: a second handler would get a holder that was
  // already emptied.
  connect(Files, &TFileCommands::ReferenceImageTaken, this,
          [this](TImage64Holder& image) { ImageFeed->SetReferenceImage(std::move(image)); });
  connect(Files, &TFileCommands::ReferenceImageEdited, this, [this]() { ImageFeed->ReferenceImageChanged(); });
  // The analyzer pass runs first, then the analyzer window and the picker are refreshed from its
  // result.
  connect(Files, &TFileCommands::ReferenceImageLoaded, this, [this] {
    AnalyzerHost().RunAnalyzerPass(false);
    AnalyzerHost().RefreshAnalyzerWindow();
    if (ImageTools) ImageTools->UpdatePickerReadout();
  });
  // Raw white balance goes to the Transform page through a static helper. Pages and its Transform
  // page are needed at this moment and are not tested.
  connect(Files, &TFileCommands::RawWhiteBalanceRead, this, [this](float red, float green, float blue) {
    TFileCommands::SetWhiteBalanceFromRaw(*Pages->Transform, red, green, blue);
  });
  // The mixer is made to take up the matrix first, and then the Channels page is switched on so
  // that the matrix has an effect.
  connect(Files, &TFileCommands::RawColourMatrixApplied, this, [this] {
    if (ChannelsPage) ChannelsPage->ChannelMixerDisplacementGridBoxChange(nullptr);
    if (EditorCommands) EditorCommands->SetPageSwitch(piChannels, true);
  });
  connect(Files, &TFileCommands::ViewStale, this, [this]() { ImageFeed->RepaintImageView(); });
  connect(Files, &TFileCommands::PagesStale, this, [this] { Session->RefreshPages(); });
  connect(Files, &TFileCommands::CaptionStale, this, [this] { Session->UpdateCaption(); });
  connect(Files, &TFileCommands::SignalPathStale, this, [this]() {
    if (SignalPath) SignalPath->Draw();
  });
}
// ---------------------------------------------------------------- the colour chart (TChartCommands)

#include "app/commands/ChartCommands.h"

void TVantorelMainForm::MakeChartCommands() {
  // A chart part that exists already is kept, so repeated calls neither make a second panel nor
  // double the connections.
  if (Chart) return;
  TImageWithZoom* view = Pages ? Pages->ImageWithZoom1 : nullptr;
  // The chart's widgets go into the parent of the image view, beside the view itself. Without a
  // view or a parent for it, the window takes that role.
  QWidget* host = view && view->parentWidget() ? view->parentWidget() : static_cast<QWidget*>(this);
  ChartPanel = new TChartPanel(host);
  // The panel creates the grid box, but the box has to lie over the image, so it moves from the
  // panel to the host. It starts hidden.
  ChartPanel->ColorCheckerDisplacementGridBox->setParent(host);
  ChartPanel->ColorCheckerDisplacementGridBox->setVisible(false);
  // The context is filled by position with what the chart reads and changes. The parts taken from
  // Pages may be null, and CLGridPage is passed as it stands at this moment, so that page should
  // be made first.
  Chart = std::make_unique<TChartCommands>(TChartCommands::TContext{
      Doc, ChartTable, *ChartPanel, AnalyzerHost(), EditorTools, Pages ? Pages->Transform : nullptr, CLGridPage, view,
      Pages ? Pages->ColorCheckerpoints1 : nullptr, Pages ? Pages->MenuViewShowBefore1 : nullptr,
      Pages ? Pages->Splitcompare1 : nullptr, MetadataBitmap, LastImageFolder, CommandLineState().ChartCorners, this});
  TChartCommands* c = Chart.get();
  connect(c, &TChartCommands::MatchWanted, this, &TVantorelMainForm::ColorCheckerMatchGlyphSwitchClick);
  // The chart is worked on in the work image, so reference and compare view are ended. The
  // window's two flags change before the feed is told, so that what it triggers reads the new
  // state. The check box is then set silently, since the mode has already been changed here.
  connect(c, &TChartCommands::WorkImageWanted, this, [this] {
    ShowReference = false;
    CompareMode = false;
    ImageFeed->SetShowReference(false);
    if (Pages && Pages->CompareCheckBox) Pages->CompareCheckBox->SetStateSilent(false);
  });
  connect(c, &TChartCommands::ToolCursorsStale, this, [this]() {
    if (EditorCommands) EditorCommands->UpdateToolCursors();
  });
  connect(c, &TChartCommands::Note, this, [this](const std::string& text) { Pages->ShowNotification(text); });
  connect(c, &TChartCommands::PagesStale, this, [this] { Session->RefreshPages(); });
  // The chart hands over a function and does not edit the image itself. The file commands run it,
  // so chart edits take the same path as their own edits of the work image.
  connect(c, &TChartCommands::WorkImageEditWanted, this,
          [this](const std::function<bool()>& edit) { Files->EditWorkImage(edit); });
  connect(c, &TChartCommands::LabTransformsStale, this, [this] { DisplayColour->MakeLABTransforms(); });
  connect(c, &TChartCommands::ColorSourcePressed, this,
          [this](uint32_t color, Qt::MouseButton button, Qt::KeyboardModifiers keys, bool isTarget, int x, int y) {
            if (ImageTools) ImageTools->ColorSourceMouseDown(color, button, keys, isTarget, x, y);
          });
  connect(c, &TChartCommands::ColorSourceReleased, this, [this](uint32_t color, Qt::KeyboardModifiers keys) {
    if (ImageTools) ImageTools->ColorSourceMouseUp(color, keys);
  });
  // Without pages there is nothing to show the panel in, so the chart part is made but not
  // announced to a page selector.
  if (Pages) {
    Pages->SetChart(c);
    // The panel is a bar over the view, the overlay lies on the view.
    Pages->SetImagePanelBar(ChartPanel);
  }
}
// ---------------------------------------------------------------- TImageToolCommands

namespace {

// The window must have its ImageTools before this is called, since two of the connections use it
// as the receiver and Qt refuses a null one.
void ConnectModelCurvesPage(TVantorelMainForm& f, TModelCurvesPage* page) {
  QObject::connect(page, &TModelCurvesPage::CurvesPageSwitchSet, &f, [&f](bool on) {
    if (f.EditorCommands) f.EditorCommands->SetPageSwitch(piCurves, on);
  });
  QObject::connect(page, &TModelCurvesPage::ABPageSwitchSet, &f, [&f](bool on) {
    if (f.EditorCommands) f.EditorCommands->SetPageSwitch(piTransform, on);
  });
  QObject::connect(page, &TModelCurvesPage::HistogramsStale, &f, [&f] {
    if (f.Distributions) f.Distributions->UpdateModelCurvesHistograms();
  });
  // The A/B boxes belong to another page, so the curves page cannot repaint them itself. The loop
  // covers both boxes and skips one that is not there.
  QObject::connect(page, &TModelCurvesPage::ABGridsChanged, &f, [&f] {
    if (TTransformPage* ab = f.Pages ? f.Pages->Transform : nullptr)
      for (TDisplacementGridBox* box : {ab->DisplacementGridBox1, ab->DisplacementGridBox2})
        if (box) box->update();
  });
  // ImageTools is the context object here, so the connection ends together with the tools, whose
  // ActiveCurveBox it sets.
  QObject::connect(page, &TModelCurvesPage::CurveBoxActivated, f.ImageTools,
                   [&f](TEnvelopeGraphBox* box) { f.ImageTools->ActiveCurveBox = box; });
  QObject::connect(page, &TModelCurvesPage::TargetToolChanged, f.ImageTools,
                   &TImageToolCommands::ModelCurvesTargetToolChanged);
  QObject::connect(page, &TModelCurvesPage::FilmCurveSwitched, &f, [&f] { f.Session->RefreshPages(); });
  QObject::connect(page, &TModelCurvesPage::SignalPathStale, &f, [&f] {
    if (f.SignalPath) f.SignalPath->Draw();
  });
  // The curve file commands are fetched when the user asks for them, so they need not exist while
  // the page is being connected.
  QObject::connect(page, &TModelCurvesPage::LoadSingleCurveRequested, &f,
                   [&f] { f.CurveFiles->Loadsinglecurve1Click(); });
  QObject::connect(page, &TModelCurvesPage::SaveSingleCurveRequested, &f,
                   [&f] { f.CurveFiles->Savesinglecurve1Click(); });
}

void ConnectRGBCurvesPage(TVantorelMainForm& f, TRGBCurvesPage* page) {
  QObject::connect(page, &TRGBCurvesPage::CurvesPageSwitchSet, &f, [&f](bool on) {
    if (f.EditorCommands) f.EditorCommands->SetPageSwitch(piCurves, on);
  });
  // The Curves page to the front, as choosing its item does.
  QObject::connect(page, &TRGBCurvesPage::ShowPageRequested, &f, [&f] {
    // Nothing happens when the Curves page is in front already, so a request from the page itself
    // does not run the change handler again.
    if (!f.Pages || f.Pages->PageIndex() == piCurves) return;
    f.Pages->SelectPage(piCurves);
    // The selector is passed as the sender, where the Transform page's signals pass null, so the
    // handler sees the change as coming from the control.
    f.Pages->PagesRadioGroupChange(f.Pages->PagesRadioGroup);
  });
  QObject::connect(page, &TRGBCurvesPage::ModeChanged, &f, [&f] { f.Session->RefreshPages(); });
  // The RGB and model curves share the Curves sheet. Buttons on this half that concern the other
  // half are passed on, and the test covers the case that the other half is missing.
  QObject::connect(page, &TRGBCurvesPage::ResetModelCurvesRequested, &f, [&f] {
    if (f.ModelCurvesPage) f.ModelCurvesPage->ResetModelCurves();
  });
  QObject::connect(page, &TRGBCurvesPage::EditLuminanceCurveRequested, &f, [&f] {
    if (f.ModelCurvesPage) f.ModelCurvesPage->EditLuminanceCurve();
  });
  QObject::connect(page, &TRGBCurvesPage::LoadCurvesRequested, &f,
                   [&f] { f.CurveFiles->LoadRGBCurvesMenuItemClick(); });
  QObject::connect(page, &TRGBCurvesPage::SaveCurvesRequested, &f,
                   [&f] { f.CurveFiles->SaveRGBCurvesMenuItemClick(); });
  // The view and the block editing state are set once at the end, as starting values. ImageFeed
  // must exist by now.
  page->SetImageView(f.ImageFeed->ImageView());
  page->SetBlockEditing(f.EditorState.BlockEditingEnabled);
}

}  // namespace

// The on-image tools are made with the Curves page: both halves of the page
// are made in its sheet, then the tools' controls on it.
void TVantorelMainForm::MakeImageTools() {
  TMainFormPages* pages = Pages;
  // A missing Pages gives null for the parts that come from it, so the tools can be made before
  // the pages or without them. The fields go by position and follow the order of TImageToolPages.
  const TImageToolPages parts{pages ? pages->PagesRadioGroup : nullptr,
                              pages ? pages->Transform : nullptr,
                              pages ? pages->ImageWithZoom1 : nullptr,
                              pages ? pages->ToolsPanel : nullptr,
                              pages ? pages->CompareCheckBox : nullptr,
                              pages ? pages->MenuView : nullptr,
                              ChannelsPage,
                              MaskPage,
                              Curves2DPage,
                              CLGridPage,
                              LogPanel,
                              ModelCurvesPage,
                              RGBCurvesPage};
  // BlockEditingEnabled is listed separately although EditorState contains it, because
  // TImageToolState has a field of its own for it. The order is again that of the structure.
  const TImageToolState state{EditorTools,           EditorState,     ToolState,
                              ToolControls,          CurveTools,      ActiveGridBox,
                              PickerTransformsInUse, UseAlphaChannel, EditorState.BlockEditingEnabled,
                              CurvesCommandButtons};
  // The tools are made before the curves pages further down, which need them as a receiver when
  // they are connected.
  ImageTools = new TImageToolCommands(Doc, parts, state, AnalyzerHost(), Stages(), this);
  TImageToolCommands* tools = ImageTools;
  connect(tools, &TImageToolCommands::PageSwitchWanted, this, [this](int32_t item, bool on) {
    if (EditorCommands) EditorCommands->SetPageSwitch(item, on);
  });
  connect(tools, &TImageToolCommands::ColorDropTargetSet, this, [this](QWidget* control) {
    if (EditorCommands) EditorCommands->SetColorDropTarget(control);
  });
  // A control changed by dragging in the image ends like one changed by hand: an undo step, then
  // the image update, then the C/L drawing if it was the rotation bar.
  connect(tools, &TImageToolCommands::ControlChangeEnded, this, &TVantorelMainForm::ScaleBPlusKnobChangeEnd);
  connect(tools, &TImageToolCommands::ChannelMixerStale, this,
          [this]() { ChannelsPage->ChannelMixerDisplacementGridBoxChange(nullptr); });
  connect(tools, &TImageToolCommands::MaskStageStale, this, [this]() {
    if (EditorCommands) EditorCommands->InvalidateMaskStage();
  });
  connect(tools, &TImageToolCommands::MaskHistogramsStale, this, [this]() {
    if (Distributions) Distributions->UpdateMaskHistograms();
  });
  connect(tools, &TImageToolCommands::MaskImageStale, this, [this]() { MaskPage->DrawHSLMaskImage(); });
  connect(tools, &TImageToolCommands::ABDistributionStale, this, [this](bool r) {
    if (Distributions) Distributions->DrawABDistribution(r);
  });
  // The Curves sheet holds the model and the RGB half, so both sets of histograms are brought up
  // to date.
  connect(tools, &TImageToolCommands::CurvesHistogramsStale, this, [this] {
    if (Distributions) Distributions->UpdateModelCurvesHistograms();
    if (Distributions) Distributions->UpdateRGBCurvesHistograms();
  });
  connect(tools, &TImageToolCommands::ToolCursorsStale, this, [this]() {
    if (EditorCommands) EditorCommands->UpdateToolCursors();
  });
  connect(tools, &TImageToolCommands::ToolForPageWanted, this, [this]() {
    if (EditorCommands) EditorCommands->SelectToolForPage();
  });
  connect(tools, &TImageToolCommands::ActivationWanted, this, [this] { activateWindow(); });
  connect(tools, &TImageToolCommands::ToolSelectorChanged, this, [this](TController* s) {
    if (EditorCommands) EditorCommands->ToolQelRadioGroupChange(s);
  });
  // From here to the last connection EditorCommands is used without a test. These are reactions to
  // the user's mouse in the window, so MakeEditorCommands must have run before the window can be
  // used.
  connect(tools, &TImageToolCommands::ABToolSelectorChanged, this,
          [this](TController* s) { EditorCommands->ABGridTATTypeRadioGroupChange(s); });
  connect(tools, &TImageToolCommands::WhiteBalancePickerClicked, this,
          [this](TController* s) { EditorCommands->WhiteBalancePickerGlyphSwitchClick(s); });
  // Mouse events of the image reach the editor commands by way of the tools. The arguments are
  // passed on unchanged, with the view as the sender.
  connect(tools, &TImageToolCommands::ImageMousePressed, this,
          [this](TImageWithZoom* s, Qt::MouseButton b, int x, int y) { EditorCommands->Image1MouseDown(s, b, x, y); });
  connect(tools, &TImageToolCommands::ImageMouseMoved, this,
          [this](TImageWithZoom* s, int x, int y) { EditorCommands->Image1MouseMove(s, x, y); });
  connect(tools, &TImageToolCommands::ImageMouseReleased, this,
          [this](TImageWithZoom* s, Qt::MouseButton b, int x, int y) { EditorCommands->Image1MouseUp(s, b, x, y); });
  connect(tools, &TImageToolCommands::ImageSelectionMade, this,
          [this](TImageWithZoom* s) { EditorCommands->ImageWithZoom1Selection(s); });

  QWidget* sheet = pages ? pages->TabSheets[piCurves] : nullptr;
  // The tools are usable without the Curves page. If there is no sheet, or the model curves page
  // exists already, the function ends here with the connections above in place.
  if (!sheet || ModelCurvesPage) return;
  CurvesTabSheet = sheet;
  ModelCurvesPage = new TModelCurvesPage(PageContext(), sheet);
  ModelCurvesPage->setObjectName("ModelCurvesPage");
  // Each half is connected as soon as it is made, and the model half comes first, so it is there
  // when the RGB half passes requests to it.
  ConnectModelCurvesPage(*this, ModelCurvesPage);
  RGBCurvesPage = new TRGBCurvesPage(PageContext(), sheet);
  RGBCurvesPage->setObjectName("RGBCurvesPage");
  ConnectRGBCurvesPage(*this, RGBCurvesPage);
  // The target tools are put on the sheet after both halves, so they are later children and lie
  // above them where they overlap.
  tools->CreateCurvesTargetTools(sheet);
}

void TVantorelMainForm::CreateMasterAndToolControls() {
  // A hidden parent keeps its children from showing, so controls made in it can work without being
  // seen. The holder belongs to the window and is destroyed with it.
  auto* hidden = new QWidget(this);
  hidden->setObjectName("HiddenPages");
  hidden->hide();
  // The order is needed for the last step: the master controls and the tool controls have to exist
  // when BindPresetControls ties controls to the preset.
  CreateMasterPage(hidden);
  if (ImageTools) ImageTools->CreateToolControls();
  if (EditorCommands) EditorCommands->BindPresetControls();
}
// ---- the image view feed ----

void TVantorelMainForm::MakeImageViewFeed() {
  // ImageFeed is made elsewhere and must exist. This function merely gives it its controls and
  // listens to it.
  TImageViewFeed& feed = *ImageFeed;
  if (Pages)
    feed.SetViewControls({Pages->ImageWithZoom1, ImagePanel, Pages->ShowResult1, Pages->MenuViewShowBefore1,
                          Pages->ShowReference1, Pages->Compare1});
  // The analyzer is set even when there are no pages, since it does not depend on them.
  feed.SetAnalyzer(AnalyzerHost());
  // The view and the items go with the pages, before the window's fields.
  if (Pages) connect(Pages, &QObject::destroyed, this, [this] { ImageFeed->SetViewControls({}); });
  // The feed reports changes to the show modes, and the menus that display them belong to the
  // pages. The page tests in these handlers also cover the closing window, where Pages is already
  // null.
  connect(&feed, &TImageViewFeed::ShowModeChanged, this, [this] {
    if (Pages) Pages->UpdateShowModeMenus();
  });
  connect(&feed, &TImageViewFeed::ShowBeforeSwitched, this, [this] {
    if (Pages) Pages->MenuViewShowBefore1Click();
  });
  connect(&feed, &TImageViewFeed::ShowReferenceSwitched, this, [this] {
    if (Pages) Pages->ShowReference1Click();
  });
  connect(&feed, &TImageViewFeed::ViewResized, this, [this] {
    if (Pages) Pages->ImageWithZoom1Resize();
  });
  connect(&feed, &TImageViewFeed::PickerStale, this, [this] {
    if (ImageTools) ImageTools->UpdatePickerReadout();
  });
  connect(&feed, &TImageViewFeed::ChartOverlayStale, this, [this] {
    if (Chart) Chart->UpdateColorCheckerGridBackground();
  });
  // Two handlers answer the same signal. Qt calls them in the order they were connected, so the
  // chart overlay is adjusted before the look manager hears of the new image.
  connect(&feed, &TImageViewFeed::WorkImageReplaced, this, [this] {
    if (Chart) Chart->UpdateChartOverlayControls();
  });
  connect(&feed, &TImageViewFeed::WorkImageReplaced, this, [this] { LookManagerImageChanged(); });
  connect(&feed, &TImageViewFeed::SignalPathStale, this, [this] {
    if (SignalPath) SignalPath->Draw();
  });
}
// ---- the signal path (TSignalPathPanel) ----

void TVantorelMainForm::MakeSignalPathPanel() {
  // The page pointers are copied as they are at this moment. A page made after this call would be
  // missing from the signal path, so the pages have to be created first.
  TSignalPathPanel::TBlockPages pages;
  pages.Channels = ChannelsPage;
  pages.Volume = VolumePage;
  pages.Transform = Pages ? Pages->Transform : nullptr;
  pages.CLGrid = CLGridPage;
  pages.ModelCurves = ModelCurvesPage;
  pages.RGBCurves = RGBCurvesPage;
  pages.Curves2D = Curves2DPage;
  pages.Mask = MaskPage;
  pages.Master = MasterPage;
  pages.ExtLut = ExtLutPanel;
  // The panel sits in the tools panel when there are pages and in the window itself otherwise. The
  // cast gives both branches of the choice the same type.
  SignalPath = new TSignalPathPanel(Doc, pages, EditorState.BlockEditingEnabled,
                                    Pages ? static_cast<QWidget*>(Pages->ToolsPanel) : this, this);
  connect(SignalPath, &TSignalPathPanel::LayoutStale, this, [this] {
    if (Pages) Pages->FormResize();
  });
  connect(SignalPath, &TSignalPathPanel::BlockDiagramLayoutWanted, this, [this] {
    // The two heights belong to the pages and are set when these exist. The margin is the window's
    // own field and becomes 10 either way.
    if (Pages) {
      Pages->BottomPanelHeight = 120;
      Pages->TopPanelHeight = 170;
    }
    SignalPathMargin = 10;
  });
  // The page is brought to the front first. The Curves sheet then gets its resize handling, so
  // that its tool controls are laid out for the sheet as it is now shown.
  connect(SignalPath, &TSignalPathPanel::PageSelected, this, [this](int32_t page) {
    if (Pages) Pages->SelectPage(page);
    if (page == piCurves && ImageTools) ImageTools->CurvesTabSheetResize();
  });
  connect(SignalPath, &TSignalPathPanel::PageChanged, this, [this] { Session->RefreshPages(); });
  connect(SignalPath, &TSignalPathPanel::ExtLutInfoStale, this, [this]() { ExtLut->UpdateExtLutInfo(); });
  // The panel says that the active grid box is let go, and the window clears its field without
  // asking which box it was.
  connect(SignalPath, &TSignalPathPanel::GridBoxReleased, this, [this] { ActiveGridBox = nullptr; });
}

// ---- the editor pattern (TEditorCommands) ----

TPageContext TVantorelMainForm::PageContext() { return TPageContext{Doc, *Commands, ToolState}; }

void TVantorelMainForm::MakeEditorCommands() {
  // The pages are listed by position and have to follow the order of TPages. Two neighbours
  // exchanged would go unnoticed just where their types agree, so keep this list in step with the
  // structure.
  const TEditorCommands::TPages pages{ChannelsPage, VolumePage,  ModelCurvesPage, RGBCurvesPage,
                                      Curves2DPage, CLGridPage,  MaskPage,        MasterPage,
                                      LogPanel,     ExtLutPanel, SignalPath};
  TEditorCommands::TSelectorControls selector;
  // Without pages the selector structure keeps its default values, and the commands work without a
  // page selector.
  if (Pages) {
    selector.PageSelector = Pages->PagesRadioGroup;
    selector.Transform = Pages->Transform;
    selector.ToolsPanel = Pages->ToolsPanel;
    selector.UseAlphaChannelItem = Pages->MenuImageUseAlphaChannel;
  }
  // This gets the same grid page state as the Transform and C/L pages, so the commands and the
  // pages act on one active grid box.
  EditorCommands =
      new TEditorCommands(Doc, *Commands, ToolState, GridPageState(), ReferenceImage, pages, selector, this);
  TEditorCommands* e = EditorCommands;
  connect(e, &TEditorCommands::ChartOverlayControlsStale, this, [this]() {
    if (Chart) Chart->UpdateChartOverlayControls();
  });
  // The editor commands and the on-image tools need each other, so neither calls the other
  // directly: they meet in the window's handlers, and either can be made first.
  connect(e, &TEditorCommands::ToolSelectorsParked, this, [this]() {
    if (ImageTools) ImageTools->ParkToolSelectors();
  });
  connect(e, &TEditorCommands::ColorSourcePressed, this,
          [this](uint32_t color, Qt::MouseButton button, Qt::KeyboardModifiers shift, bool isTarget, int x, int y) {
            if (ImageTools) ImageTools->ColorSourceMouseDown(color, button, shift, isTarget, x, y);
          });
  connect(e, &TEditorCommands::ColorSourceMoved, this,
          [this](uint32_t color, Qt::KeyboardModifiers shift, bool isTarget, int x, int y) {
            if (ImageTools) ImageTools->ColorSourceMouseMove(color, shift, isTarget, x, y);
          });
  connect(e, &TEditorCommands::ColorSourceReleased, this, [this](uint32_t color, Qt::KeyboardModifiers shift) {
    if (ImageTools) ImageTools->ColorSourceMouseUp(color, shift);
  });
  connect(e, &TEditorCommands::PickerStale, this, [this] {
    if (ImageTools) ImageTools->UpdatePickerReadout();
  });
  // ImageFeed, MaskPage and ExtLut are needed when these three signals arrive. They are looked up
  // at that time and not tested.
  connect(e, &TEditorCommands::ProcessingBitmapStale, this, [this]() { ImageFeed->GetProcessingBitmap(); });
  connect(e, &TEditorCommands::MaskImageStale, this, [this]() { MaskPage->DrawHSLMaskImage(); });
  connect(e, &TEditorCommands::ExternalLutSwitchToggled, this, [this]() { ExtLut->ExternalLUTGlyphSwitchClick(); });
  // The import row was made hidden outside experimental mode and is shown from here. The row is
  // missing when there was no File menu, hence its test.
  connect(e, &TEditorCommands::ExperimentalControlsShown, this, [this] {
    if (Chart) Chart->ShowExperimentalChartControls();
    if (Import3DLFileexperimental1) Import3DLFileexperimental1->setVisible(true);
  });
  connect(e, &TEditorCommands::SignalPathStale, this, [this]() {
    if (SignalPath) SignalPath->Draw();
  });
  // The way back from the commands to the page selector: handlers that call just EditorCommands'
  // SetPageSwitch rely on this to have the selector follow.
  connect(e, &TEditorCommands::PageSwitchToggled, this, [this](int32_t item, bool on) {
    if (Pages) Pages->SetPageSwitch(item, on);
  });
}
// ---- the distributions and histograms (TDistributionView) ----

void TVantorelMainForm::MakeDistributionView() {
  // Unlike MakeImageTools, this function needs Pages to exist, because the controls below are read
  // from it without a test.
  const TDistributionPages pages{CLGridPage, Curves2DPage, ModelCurvesPage, RGBCurvesPage,
                                 MaskPage,   VolumePage,   ChartPanel};
  TDistributionControls controls;
  // The controls are copied as pointers, so the view sees the widgets that exist now. The fields
  // are set by name and can be reordered freely.
  controls.PageSelector = Pages->PagesRadioGroup;
  controls.Transform = Pages->Transform;
  controls.ColorPlane = Pages->MenuViewColorPlane;
  controls.ChartPoints = Pages->ColorCheckerpoints1;
  controls.Compare = Pages->CompareCheckBox;
  controls.ImageView = Pages->ImageWithZoom1;
  Distributions = new TDistributionView(Doc, Stages(), AnalyzerHost(), pages, controls, this);
  // The image view's keys move the current A/B box's dots.
  if (Pages->ImageWithZoom1 && !Pages->ImageWithZoom1->OnKeyDown)
    Pages->ImageWithZoom1->OnKeyDown = [p = Pages](TImageWithZoom*, int key, Qt::KeyboardModifiers keys) {
      // The key handler keeps the Pages pointer it was made with. It sits on a view that belongs
      // to those same pages. A handler that was set earlier is left in place.
      p->ImageViewKeyDown(key, keys);
    };
  // The menu items are made before the connections, straight after the view, so that the View menu
  // is complete when the function ends.
  Distributions->CreateMenuItems(Pages->MenuView);
  connect(Distributions, &TDistributionView::PageRedrawWanted, this, [this] { Session->RefreshPages(); });
  connect(Distributions, &TDistributionView::ExtLutInfoStale, this, [this]() { ExtLut->UpdateExtLutInfo(); });
  connect(Distributions, &TDistributionView::SignalPathStale, this, [this]() {
    if (SignalPath) SignalPath->Draw();
  });
}

// The pages and the navigation are made with what they read; what else must
// happen when the user moves around is connected here.
void TVantorelMainForm::MakePages() {
  // The field is still null while the constructor runs, so handlers that test Pages skip their
  // part during that time. The show mode menus are therefore brought up to date once more at the
  // end.
  Pages = new TMainFormPages(TMainFormPagesSetup{*this, PageContext(), GridPageState(), ImagePanel, MenuFile, MenuExit,
                                                 SignalPathMargin, ToolControls});
  TMainFormPages* p = Pages;
  // The constructor is expected to have made the Transform page, which is dereferenced here.
  ConnectTransformPage(*p->Transform);
  // When the pages go before the window, the field becomes null and the tests in the handlers take
  // effect. The comparison keeps a newer Pages object from being cleared by the end of an old one.
  connect(p, &QObject::destroyed, this, [this, p] {
    if (Pages == p) Pages = nullptr;
  });
  connect(p, &TMainFormPages::ToolSelectionStale, this, [this] {
    if (EditorCommands) EditorCommands->SelectToolForPage();
  });
  // A null sender is passed since the signal does not say which selector changed.
  connect(p, &TMainFormPages::ToolSelectorChanged, this, [this] {
    if (EditorCommands) EditorCommands->ToolQelRadioGroupChange(nullptr);
  });
  connect(p, &TMainFormPages::ColorDropTargetReset, this, [this] {
    if (EditorCommands) EditorCommands->SetColorDropTarget(nullptr);
  });
  connect(p, &TMainFormPages::SignalPathStale, this, [this] {
    if (SignalPath) SignalPath->Draw();
  });
  connect(p, &TMainFormPages::PageToolResetWanted, this, [this](int32_t item) {
    if (EditorCommands) EditorCommands->ResetPageTool(item);
  });
  connect(p, &TMainFormPages::CurrentHistogramStale, this, [this] {
    if (Distributions) Distributions->UpdateCurrentHistogram();
  });
  connect(p, &TMainFormPages::ToolCursorsStale, this, [this] {
    if (EditorCommands) EditorCommands->UpdateToolCursors();
  });
  connect(p, &TMainFormPages::ChartOverlayStale, this, [this] {
    if (Chart) Chart->UpdateChartOverlayControls();
  });
  // The mask page and the signal path panel are made by other functions. These two handlers expect
  // them to be there by the time a key is pressed or the layout is chosen.
  connect(p, &TMainFormPages::MaskPreviewKeyPressed, this, [this] { MaskPage->ToggleShowMaskPreview(); });
  connect(p, &TMainFormPages::BlockDiagramLayoutWanted, this, [this] { SignalPath->SwitchToBlockDiagramLayout(); });
  connect(p, &TMainFormPages::SeparateImageWindowWanted, this, [this] { MenuViewSeparateimageWindowClick(); });
  connect(p, &TMainFormPages::LookManagerWanted, this, [this] { MenuLookmanagerClick(); });
  connect(p, &TMainFormPages::BatchProcessingWanted, this, [this] { ShowBatchProcessing(); });
  connect(p, &TMainFormPages::ProcessingBitmapStale, this, [this] { ImageFeed->GetProcessingBitmap(); });
  connect(p, &TMainFormPages::ImageStateLabelStale, this, [this] {
    if (Distributions) Distributions->UpdateImageStateLabel();
  });
  // The pass over the shown image comes first and the analyzer window is refreshed last, so it
  // displays the new values. The picker is updated in between, and just when the signal asks for
  // it.
  connect(p, &TMainFormPages::ShownImageChanged, this, [this](bool pickerToo) {
    AnalyzerHost().RunAnalyzerPass(false);
    if (pickerToo && ImageTools) ImageTools->UpdatePickerReadout();
    AnalyzerHost().RefreshAnalyzerWindow();
  });
  // The channel mode is a small number passed on as it is. The feed holds the mode, and the pages
  // just offer the choice.
  connect(p, &TMainFormPages::ViewChannelsChosen, this, [this](uint8_t mode) { ImageFeed->SetViewChannelsMode(mode); });
  // An edit made from the pages is announced to the feed as a changed source image, the same call
  // that follows when the file commands change the work image.
  connect(p, &TMainFormPages::WorkImageEdited, this, [this] { ImageFeed->SourceImageChanged(); });
  connect(p, &TMainFormPages::PagesResized, this, [this] { LayOutPages(); });
  connect(p, &TMainFormPages::ToolsPanelLaidOut, this, &TVantorelMainForm::PlaceToolsPanelControls);
  // Block editing is enabled on the signal path panel first, then the editor commands are asked to
  // show the experimental controls. Their ExperimentalControlsShown signal brings in the chart
  // controls and the import row.
  connect(p, &TMainFormPages::ExperimentalControlsWanted, this, [this] {
    if (SignalPath) SignalPath->BlockEditingEnabled = true;
    EditorCommands->ShowExperimentalControls();
  });
  connect(p, &TMainFormPages::CaptionStale, this, [this] { Session->UpdateCaption(); });
  // What the pages said while they were made.
  p->UpdateShowModeMenus();
}
