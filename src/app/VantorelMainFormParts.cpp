// Where the window makes its pages and its other parts and connects what
// they tell it: each page is built with the state it is handed, placed on
// its sheet, and its signals are connected here to the window's handlers.
// The window's handlers that other parts call, and which a part answers,
// are one-line forwarders here too.

#include "app/VantorelMainFormParts.h"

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
#include "app/document/DocumentLut.h"
#include "app/VantorelMainFormPages.h"
#include "app/document/ProgramFlags.h"
#include "app/pages/ChannelsPage.h"
#include "app/pages/ChartPanel.h"
#include "app/pages/Curves2DPage.h"
#include "app/pages/EditorPageSupport.h"
#include "app/pages/ExtLutPanel.h"
#include "app/pages/MaskPage.h"
#include "app/pages/MasterPage.h"
#include "app/pages/TransformPage.h"
#include "app/pages/VolumePage.h"
#include "app/view/AnalyzerView.h"
#include "controls/AnalyzerForm.h"
#include "controls/AnalyzerSwatches.h"
#include "controls/DisplacementGridBox.h"
#include "controls/GlyphScrollBarWithCaption.h"
#include "controls/GlyphSwitch.h"
#include "controls/ImageWithZoom.h"
#include "controls/Knob.h"
#include "controls/LabelBox.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/RecentFiles.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"
#include "platform/PlatformKeys.h"
#include "platform/widgets/QtListViews.h"

// The page-preset command given through the window, and the window's side
// of the signals every page has.

bool SavePagePresetToFile(TVantorelMainForm& form, TPagePresetKind kind) {
  if (!SavePagePresetToFile(form.Doc, &form, kind)) return false;
  form.ShowNotification(PagePresetSavedNote());
  return true;
}

void TVantorelMainForm::ApplyPageSwitch(int32_t item, bool on) {
  if (Pages) Pages->SetPageSwitch(item, on);
  SetPageSwitch(item, on);
}

void TVantorelMainForm::ConnectPage(TPage& page, TDisplacementGridBox* gridBox) {
  connect(&page, &TPage::PageSwitchRequested, this, &TVantorelMainForm::ApplyPageSwitch);
  connect(&page, &TPage::NotificationRequested, this, [this](const std::string& text) { ShowNotification(text); });
  if (gridBox)
    connect(gridBox, &QObject::destroyed, this, [this, gridBox] {
      if (ActiveGridBox == gridBox) ActiveGridBox = nullptr;
    });
}

// The window's side of the Channels page: the page built with what it needs
// of the window, its signals connected, and the window's handlers other
// parts call, which the page answers.

void TVantorelMainForm::CreateChannelsPage() {
  QWidget* sheet = Pages->TabSheets[piChannels];
  TChannelsPageSetup setup;
  setup.FileMenu = MenuFile;
  setup.FileMenuAnchor = MenuExit;
  setup.RecentPresets = RecentLists[RecentChannelMixerPresets].get();
  ChannelsPage = new TChannelsPage(PageContext(), setup, sheet);
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ChannelsPage);
  TChannelsPage* p = ChannelsPage;
  ConnectPage(*p, p->ChannelMixerDisplacementGridBox);
  connect(p, &TChannelsPage::GridBoxResized, this, [this] {
    if (VolumePage) VolumePage->DrawVolumeBackground();
  });
  connect(p, &TChannelsPage::SignalPathChanged, this, [this] { DrawSignalPath(); });
  connect(p, &TChannelsPage::WhiteBalanceTaken, this, [this](float r, float g, float b) {
    if (Pages && Pages->Transform) Pages->Transform->SetWhiteBalanceFromColor(true, true, r, g, b, 0);
  });
  // The totals give way to the nudge rule selectors while those show.
  TLabelBox* totals[3] = {p->ChannelMixerTotalRLabelBox, p->ChannelMixerTotalGLabelBox, p->ChannelMixerTotalBLabelBox};
  for (int k = 0; k < 3; ++k) {
    EditorTools.ChannelMixerTotalLabelBoxes[k] = totals[k];
    connect(totals[k], &QObject::destroyed, this, [this, k] { EditorTools.ChannelMixerTotalLabelBoxes[k] = nullptr; });
  }
  if (Doc.Preset) p->Bind(*Doc.Preset);
  p->Refresh();
}

void TVantorelMainForm::RefreshChannelsPage() { ChannelsPage->Refresh(); }

void TVantorelMainForm::ChannelMixerGridChanged() { ChannelsPage->ChannelMixerDisplacementGridBoxChange(nullptr); }

void TVantorelMainForm::ChannelMixerReset() { ChannelsPage->ChannelMixerResetGlyphSwitchClick(); }

// The window's side of the Volume page: the page built with what it needs
// of the window and its signals connected.

void TVantorelMainForm::CreateVolumePage() {
  QWidget* sheet = Pages->TabSheets[piVolume];
  VolumePage = new TVolumePage(PageContext(), sheet);
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(VolumePage);
  ConnectPage(*VolumePage, VolumePage->VolumeDisplacementGridBox);
  connect(VolumePage, &TVolumePage::MakeLuminanceCurveRequested, this,
          [this] { MakeLightnessCurveGlyphSwitchClick(); });
  // The channel mixer's box shows the same circle.
  VolumePage->SetMixerBox(ChannelsPage ? ChannelsPage->ChannelMixerDisplacementGridBox : nullptr);
  if (Doc.Preset) VolumePage->Bind(*Doc.Preset);
  VolumePage->UpdateReadout();
  // The A/B page's "Save A/B grid preset to file..." is this command too.
  if (TTransformPage* t = Pages->Transform; t && t->SaveABgridpreset1) {
    t->SaveABgridpreset1->setEnabled(true);
    QObject::connect(t->SaveABgridpreset1, &QAction::triggered, VolumePage,
                     [this] { SavePagePresetToFile(*this, TPagePresetKind::ABGrid); });
  }
}

// The window's side of the "Transform" (A/B) page: the state it hands the
// page and what it does on the page's signals.

TGridPageState TVantorelMainForm::GridPageState() {
  return TGridPageState{ActiveGridBox, EditorTools, EditorState, ChartPanel};
}

// Without the page selector (while the window is made or ends) the
// selector's part is skipped.
void TVantorelMainForm::ConnectTransformPage(TTransformPage& page) {
  connect(&page, &TTransformPage::PageSwitchWanted, this, &TVantorelMainForm::SetPageSwitch);
  connect(&page, &TTransformPage::PageWantedForSelection, this, [this] {
    // From the Curves page the selection is made without leaving it.
    if (!Pages || Pages->PageIndex() == piCurves) return;
    Pages->SelectPage(piTransform);
    Pages->PagesRadioGroupChange(nullptr);
  });
  connect(&page, &TTransformPage::LayoutChanged, this, [this] {
    if (Pages) Pages->PagesRadioGroupChange(nullptr);
  });
  connect(&page, &TTransformPage::SignalPathChanged, this, [this] {
    if (Pages) Pages->SignalPathDirty = true;
  });
  connect(&page, &TTransformPage::PicturesStale, this, &TVantorelMainForm::PageControl1Change);
  connect(&page, &TTransformPage::GridDragStarted, this, [this] {
    if (Pages) Pages->SnapshotOtherGridBoxes();
  });
  connect(&page, &TTransformPage::ManualFocusTaken, this, [this](TDisplacementGridBox* box) {
    if (Pages) Pages->DropManualFocusExcept(box);
  });
  connect(&page, &TTransformPage::OthersDeselected, this, [this] {
    if (Pages) Pages->DeselectOtherGridBoxes();
  });
  connect(&page, &TTransformPage::StartPointsShown, this, [this](bool show) {
    if (Pages) Pages->ShowStartPointsOnOtherGridBoxes(show);
  });
  connect(&page, &TTransformPage::ToneControlChanged, this, &TVantorelMainForm::TransformBrightnessKnobChange);
  connect(&page, &TTransformPage::ToneControlChangeEnded, this,
          &TVantorelMainForm::GrandMasterOpacityScrollBarChangeEnd);
  connect(&page, &TTransformPage::FilmCurveChanged, this, &TVantorelMainForm::FilmCurveComboBoxControllerChange);
}

TDisplacementGridBox* TVantorelMainForm::ABGridBox(int32_t which) const {
  const TTransformPage* page = Pages ? Pages->Transform : nullptr;
  if (!page) return nullptr;
  return which == 0 ? page->DisplacementGridBox1 : page->DisplacementGridBox2;
}

// The window's side of the "C/L" page: the page's making and placing, what
// the window does on its signals, and its binding.

std::array<TDisplacementGridBox*, 2> TVantorelMainForm::CLGridBoxes() const {
  if (!CLGridPage) return {nullptr, nullptr};
  return {CLGridPage->DisplacementGridBoxLA, CLGridPage->DisplacementGridBoxLB};
}

void TVantorelMainForm::CreateCLGridPage(QWidget* sheet) {
  if (!sheet || CLGridPage) return;
  CLGridPage = new TCLGridPage(PageContext(), GridPageState(), sheet);
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(CLGridPage);
  EditorTools.CLGridRotationPickerGSwitch = CLGridPage->CLGridRotationPickerGSwitch;

  connect(CLGridPage, &TCLGridPage::PageSwitchWanted, this, &TVantorelMainForm::SetPageSwitch);
  connect(CLGridPage, &TCLGridPage::GridDragStarted, this, [this] {
    if (Pages) Pages->SnapshotOtherGridBoxes();
  });
  connect(CLGridPage, &TCLGridPage::DistributionRedrawWanted, this, &TVantorelMainForm::DrawCLDistribution);
  connect(CLGridPage, &TCLGridPage::PresetSaveWanted, this,
          [this] { SavePagePresetToFile(*this, TPagePresetKind::CLGrid); });
  // The A/B page's commands of the page's menu, and the planes' chroma
  // scale that follows the A/B page's colour model.
  if (TTransformPage* ab = Pages ? Pages->Transform : nullptr) {
    connect(CLGridPage, &TCLGridPage::ABGridCommandWanted, ab, &TTransformPage::RunGridCommand);
    connect(ab, &TTransformPage::ColorModelChanged, CLGridPage, &TCLGridPage::UpdateAxisState);
  }
}

void TVantorelMainForm::CLGridTabSheetResize() {
  if (!Pages || !Pages->TabSheets[piCLGrid] || !CLGridPage) return;
  // The sheet takes the page control's size after it was told its own.
  CLGridPage->PlaceControls(Pages->PageControl1->size());
}

void TVantorelMainForm::BindCLGridPage() {
  if (!CLGridPage || !Doc.Preset || !Doc.Preset->CLGrid) return;
  CLGridPage->Bind(*Doc.Preset);
  CLGridPage->CLGridRotationGlyphScrollBarChange();
}

// The 2D curves page in the main window: its place on the 2D curves tab
// sheet, its signals connected and the window's calls into it.

void TVantorelMainForm::CreateCurves2DPage() {
  QWidget* sheet = Pages->TabSheets[piCurves2D];
  auto* page = new TCurves2DPage(PageContext(), sheet);
  page->SetPageSelector(Pages->PagesRadioGroup);
  page->SetEditorState(&EditorTools, &EditorState);
  connect(page, &TCurves2DPage::PageSwitchSet, this, [this](bool on) { Pages->SetPageSwitch(piCurves2D, on); });
  connect(page, &TCurves2DPage::GridBoxActivated, this, [this](TDisplacementGridBox* box) { ActiveGridBox = box; });
  connect(page, &TCurves2DPage::ColorSourcePressed, this, [this](quint32 color) {
    ColorSourceMouseDown(color | 0xFF000000u, Qt::LeftButton, QGuiApplication::queryKeyboardModifiers(), false, -1, -1);
  });
  connect(page, &TCurves2DPage::ABPickerMarkCleared, this, [this] {
    if (Pages->Transform) Pages->Transform->Picker.Live = false;
  });
  connect(page, &TCurves2DPage::PickerColorsChanged, this, [this] { UpdatePicker(); });
  connect(page, &TCurves2DPage::DistributionsStale, this,
          [this](bool recompute) { Draw2DCurvesDistribution(recompute); });
  connect(page, &TCurves2DPage::SavePresetRequested, this,
          [this] { SavePagePresetToFile(*this, TPagePresetKind::Curves2D); });
  connect(page, &TCurves2DPage::PageShown, this, [this] { Curves2DTabSheetShow(); });
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(page);
  Curves2DPage = page;
}

std::array<TDisplacementGridBox*, 3> TVantorelMainForm::Curves2DGridBoxes() const {
  if (!Curves2DPage) return {};
  return Curves2DPage->Boxes();
}

void TVantorelMainForm::BindCurves2DPage() {
  if (Doc.Preset) Curves2DPage->Bind(*Doc.Preset);
}

void TVantorelMainForm::ResetCurves2DPage() { Curves2DPage->Curves2DResetGlyphSwitchClick(IsShiftDown()); }

void TVantorelMainForm::RandomizeCurves2DPage() {
  Curves2DPage->Curves2DRandomizeGlyphSwitchClick(IsShiftDown(), IsAltDown());
}

// The window's side of the mask page: the page is made on the Tools sheet,
// its two menu items join the window's menus, and what it tells the window
// arrives by its signals, connected here.

void TVantorelMainForm::CreateMaskPage() {
  MaskPage = new TMaskPage(PageContext(), Pages->TabSheets[piMask]);
  MaskPage->setGeometry(0, 0, 560, TMaskPage::ContentHeight);
  MaskPage->SetSelectionView(Pages->ImageWithZoom1);
  TMaskPage* page = MaskPage;
  connect(page, &TMaskPage::MaskStageStale, this, [this] { InvalidateMaskStage(); });
  connect(page, &TMaskPage::SignalPathChanged, this, [this] { DrawSignalPath(); });
  connect(page, &TMaskPage::ResetRequested, this, [this] { ResetTab1Click(); });
  connect(page, &TMaskPage::CurveResetRequested, this, [this] { ResetMask("Reset Mask curve"); });
  connect(page, &TMaskPage::PageSwitchWanted, this, [this](bool on) {
    if (Pages) Pages->SetPageSwitch(piMask, on);
    SetPageSwitch(piMask, on);
  });
  connect(page, &TMaskPage::ChannelChanged, this, [this] {
    if (Pages) Pages->PagesRadioGroupChange(nullptr);
  });
  connect(page, &TMaskPage::PreviewSwitched, this, [this] { UpdateImageStateLabel(); });
  connect(page, &TMaskPage::ShowModeChanged, this, [this] {
    if (Pages) Pages->UpdateShowModeMenus();
  });
  connect(page, &TMaskPage::ResultViewWanted, this, [this] {
    if (Pages && Pages->ShowResult1) Pages->ShowResult1->setChecked(true);
  });
  connect(page, &TMaskPage::HistogramWanted, this, [this, page] {
    int32_t lo = 0, hi = 255;
    MaskHistogramRange(lo, hi);
    page->SetHistogramRange(lo, hi);
  });
  connect(page, &TMaskPage::ReferencePickerSwitched, this, [this](bool on) {
    if (on)
      ParkToolSelectors();
    else
      SelectToolForPage();
    UpdateToolCursors();
  });
  connect(page, &TMaskPage::SavePresetRequested, this, [this] { SavePagePresetToFile(*this, TPagePresetKind::Mask); });
  if (Pages->MenuView) Pages->MenuView->addAction(MaskPage->ShowMaskPreview1);
  if (Pages->MenuEdit) Pages->MenuEdit->addAction(MaskPage->Create3DHSLMaskfromAlphaSelection1);
  EditorTools.ToolsMask1ColorPickerButton = MaskPage->ToolsMask1ColorPickerButton;
  // The picker may end before the window's tool list does.
  TGlyphSwitch* picker = MaskPage->ToolsMask1ColorPickerButton;
  QObject::connect(picker, &QObject::destroyed, this, [this, picker] {
    if (EditorTools.ToolsMask1ColorPickerButton == picker) EditorTools.ToolsMask1ColorPickerButton = nullptr;
  });
  if (Doc.Preset) MaskPage->Bind(*Doc.Preset);
  ++Doc.UpdateLockCount;
  MaskPage->ApplyLayout();
  --Doc.UpdateLockCount;
}

void TVantorelMainForm::RedrawMaskImage() { MaskPage->DrawHSLMaskImage(); }

void TVantorelMainForm::ShowMaskPreviewKey() { MaskPage->ToggleShowMaskPreview(); }

// The window's side of the grand master and LOG groups and the hidden
// pages: it makes them and connects what they tell it (the signal path,
// the mask key, the picker, the colour dialog's custom colours); the two
// change ends that record the sliders and knobs of other pages, and the
// chart's "Neutral" label.

namespace {

// The colour dialog's custom colours: the analyzer's "G" swatches.
void SetColorDialogCustomColors(const TAnalyzerSwatches* swatches) {
  std::vector<uint32_t> global;
  if (swatches)
    for (const TAnalyzerSwatch* s : swatches->Swatches())
      if (s->IsGlobal()) global.push_back(s->Color1());
  const std::vector<std::string> custom = ColorDialogCustomColors(global);
  for (size_t i = 0; i < custom.size(); ++i) {
    const uint32_t c = global[i];
    QColorDialog::setCustomColor(static_cast<int>(i), QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
  }
}

}  // namespace

void TVantorelMainForm::CreateMasterPage(QWidget* hidden) {
  TMainFormPages& pages = *Pages;
  MasterPage = new TMasterPage(PageContext(), MasterControls, pages.TabSheets[piMask], hidden);
  const auto updateMaskKey = [this] {
    if (!Doc.PresetCalculator) return;
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    CalcDocumentMaskKey(Doc, Doc.PresetCalculator->MaskSourceLut);
  };
  const auto customColors = [this] { SetColorDialogCustomColors(SwatchList); };
  TMasterPage* master = MasterPage;
  connect(master, &TMasterPage::SignalPathChanged, this, [this] { DrawSignalPath(); });
  connect(master, &TMasterPage::MaskStageStale, this, [this] { InvalidateMaskStage(); });
  connect(master, &TMasterPage::MaskKeyStale, this, updateMaskKey);
  connect(master, &TMasterPage::ExternalLutOffWanted, this, [this] {
    TExternalLUT* unit = Doc.Preset ? Doc.Preset->ExternalLUT : nullptr;
    if (ExtLutPanel)
      ExtLutPanel->ExternalLUTGlyphSwitch->SetControllerValue(0);
    else if (unit && unit->ExtLUTSwitch->GetBoolean())
      unit->ExtLUTSwitch->SetBoolean(false);
  });
  connect(master, &TMasterPage::PaletteColourShown, this, [this](int32_t colour) {
    CalcLutKuler(colour);
    RepaintImageView();
  });
  connect(master, &TMasterPage::ColorDialogOpening, this, customColors);
  if (!pages.Transform) return;
  LogPanel = new TLogPanel(PageContext(), MasterControls, *pages.Transform);
  TLogPanel* log = LogPanel;
  connect(log, &TLogPanel::SignalPathChanged, this, [this] { DrawSignalPath(); });
  connect(log, &TLogPanel::MaskStageStale, this, [this] { InvalidateMaskStage(); });
  connect(log, &TLogPanel::MaskKeyStale, this, updateMaskKey);
  connect(log, &TLogPanel::PagesStale, this, [this] { PageControl1Change(); });
  connect(log, &TLogPanel::CustomCurveLoaded, this, [this] { SelectToolForPage(); });
  connect(log, &TLogPanel::WhiteBalancePicked, this, [this](uint32_t color) { PickWhiteBalance(color, false); });
  connect(log, &TLogPanel::ColorSourceHovered, this,
          [this](uint32_t color, int x, int y) { ColorSourceMouseMove(color, Qt::NoModifier, false, x, y); });
  connect(log, &TLogPanel::ColorDialogOpening, this, customColors);
}

// ---------------------------------------------------------------- common change ends

void TVantorelMainForm::GrandMasterOpacityScrollBarChangeEnd(TController* sender) {
  Doc.AddUndoStep(ChangeEndCaption(sender), false);
  const TController* hueTwist = Pages && Pages->Transform ? Pages->Transform->TransformHueTwistKnob : nullptr;
  if (sender && sender == hueTwist) DrawABDistribution(true);
}

void TVantorelMainForm::ScaleBPlusKnobChangeEnd(TController* sender) {
  Doc.AddUndoStep(ChangeEndCaption(sender), false);
  Doc.UpdateImage(true, false);
  if (sender && CLGridPage && sender == CLGridPage->CLGridRotationGlyphScrollBar) {
    DrawCLDistribution(true);
    CLGridPage->DrawCLAxisPosition();
  }
}

// ---------------------------------------------------------------- chart panel

void TVantorelMainForm::TessellonPatchNeutralLabelClick() {
  if (!ChartPanel) return;
  ChartNeutralLabelClick(ChartTable, ChartPanel->Lattice());
  CalculateColorCheckerDeltaE();
  UpdatePatchNeutralLabel();
}

// The window's side of the analyzer: it hands the analyzer part its menu,
// view and window as they are made, and hears from it by its signals.

void TVantorelMainForm::CreateAnalyzerMenuItems() {
  TAnalyzerView& analyzer = AnalyzerHost();
  analyzer.CreateMenuItems(Pages ? Pages->MenuView : nullptr, this);
  analyzer.SetViewControls(Pages ? Pages->MenuViewShowBefore1 : nullptr, Pages ? Pages->ImageWithZoom1 : nullptr,
                           ImagePanel);
  connect(&analyzer, &TAnalyzerView::ColorSourcePressed, this, &TVantorelMainForm::ColorSourceMouseDown);
  connect(&analyzer, &TAnalyzerView::ColorSourceMoved, this, &TVantorelMainForm::ColorSourceMouseMove);
  connect(&analyzer, &TAnalyzerView::ColorSourceReleased, this, &TVantorelMainForm::ColorSourceMouseUp);
  connect(&analyzer, &TAnalyzerView::SwatchColorPressed, this, &TVantorelMainForm::ColorSwatchColorMouseDown);
  connect(&analyzer, &TAnalyzerView::SwatchColorMoved, this, &TVantorelMainForm::ColorSwatchColorMouseMove);
  connect(&analyzer, &TAnalyzerView::SwatchColorReleased, this, &TVantorelMainForm::ColorSwatchColorMouseUp);
  connect(&analyzer, &TAnalyzerView::ToolCursorsStale, this, &TVantorelMainForm::UpdateToolCursors);
  connect(&analyzer, &TAnalyzerView::PickerStale, this, &TVantorelMainForm::UpdatePicker);
  connect(&analyzer, &TAnalyzerView::SwatchesCleared, this, &TVantorelMainForm::PageControl1Change);
  connect(&analyzer, &TAnalyzerView::PaletteMade, this, &TVantorelMainForm::UpdateCaption);
  connect(&analyzer, &TAnalyzerView::SwatchMarksChanged, this, [this] {
    DrawABDistribution(true);
    DrawCLDistribution(true);
  });
  connect(&analyzer, &TAnalyzerView::RecentSwatchFileAdded, this, [this](const std::string& fileName) {
    if (TRecentFiles* list = RecentLists[RecentColorSwatches].get()) list->Add(fileName);
    FillRecentSwatchesMenu();
  });
}

void TVantorelMainForm::CreateAnalyzerBuffers() { AnalyzerHost().CreateBuffers(); }

void TVantorelMainForm::CreateAnalyzerWindow() {
  AnalyzerWindow = AnalyzerHost().CreateWindow(this);
  SwatchList = &AnalyzerWindow->Swatches();
}

void TVantorelMainForm::FreeAnalyzerWindow() {
  // The analyzer goes before the main window. Its hiding, while it is
  // destroyed, reaches the handlers: they must no longer find it.
  SwatchList = nullptr;
  TVantorelAnalyzerForm* going = AnalyzerWindow;
  AnalyzerWindow = nullptr;
  AnalyzerHost().ForgetWindow();
  delete going;
}

void TVantorelMainForm::FillRecentSwatchesMenu() {
  QMenu* menu = AnalyzerWindow ? AnalyzerWindow->RecentSwatchesMenu() : nullptr;
  TRecentFiles* list = RecentLists[RecentColorSwatches].get();
  if (!menu || !list) return;
  // The menu's items call back through the view they were made with.
  if (menu != RecentSwatchesMenu) {
    RecentSwatchesView = std::make_shared<TQtMenuView>(menu);
    RecentSwatchesMenu = menu;
  }
  list->FillMenu(*RecentSwatchesView);
}

void TVantorelMainForm::CalcLutKuler(int32_t only) {
  AnalyzerHost().CalcLutKuler(PaletteLutSettingsFrom(MasterControls), only);
}

void TVantorelMainForm::MenuEditCreateColorPaletteFromImageClick() {
  AnalyzerHost().MenuEditCreateColorPaletteFromImageClick();
}

void TVantorelMainForm::LUTStatistics1Click() { AnalyzerHost().LUTStatistics1Click(); }

// ---- the distributions and histograms (TDistributionView) ----

#include "app/view/DistributionView.h"

void TVantorelMainForm::MakeDistributionView() {
  const TDistributionPages pages{CLGridPage, Curves2DPage, ModelCurvesPage, RGBCurvesPage,
                                 MaskPage,   VolumePage,   ChartPanel};
  TDistributionControls controls;
  controls.PageSelector = Pages->PagesRadioGroup;
  controls.Transform = Pages->Transform;
  controls.ColorPlane = Pages->MenuViewColorPlane;
  controls.ChartPoints = Pages->ColorCheckerpoints1;
  controls.Compare = Pages->CompareCheckBox;
  controls.ImageView = Pages->ImageWithZoom1;
  Distributions = new TDistributionView(Doc, Stages(), AnalyzerHost(), pages, controls, this);
  // The image view's keys move the current A/B box's dots.
  if (Pages->ImageWithZoom1 && !Pages->ImageWithZoom1->OnKeyDown)
    Pages->ImageWithZoom1->OnKeyDown = [this](TImageWithZoom*, int key, Qt::KeyboardModifiers keys) {
      ImageWithZoom1KeyDown(key, keys);
    };
  Distributions->CreateMenuItems(Pages->MenuView);
  connect(Distributions, &TDistributionView::PageRedrawWanted, this, &TVantorelMainForm::PageControl1Change);
  connect(Distributions, &TDistributionView::ExtLutInfoStale, this, &TVantorelMainForm::UpdateExtLutInfo);
  connect(Distributions, &TDistributionView::SignalPathStale, this, &TVantorelMainForm::DrawSignalPath);
}

void TVantorelMainForm::DrawABDistribution(bool r) { if (Distributions) Distributions->DrawABDistribution(r); }
void TVantorelMainForm::DrawCLDistribution(bool r) { if (Distributions) Distributions->DrawCLDistribution(r); }
void TVantorelMainForm::Draw2DCurvesDistribution(bool r) { if (Distributions) Distributions->Draw2DCurvesDistribution(r); }
void TVantorelMainForm::UpdateCurrentHistogram() { if (Distributions) Distributions->UpdateCurrentHistogram(); }
void TVantorelMainForm::UpdateModelCurvesHistograms() { if (Distributions) Distributions->UpdateModelCurvesHistograms(); }
void TVantorelMainForm::UpdateRGBCurvesHistograms() { if (Distributions) Distributions->UpdateRGBCurvesHistograms(); }
void TVantorelMainForm::UpdateMaskHistograms() { if (Distributions) Distributions->UpdateMaskHistograms(); }
void TVantorelMainForm::MaskHistogramRange(int32_t& lo, int32_t& hi) { if (Distributions) Distributions->MaskHistogramRange(lo, hi); }
void TVantorelMainForm::Curves2DTabSheetShow() { if (Distributions) Distributions->Curves2DTabSheetShow(); }
void TVantorelMainForm::UpdateImageStateLabel() { if (Distributions) Distributions->UpdateImageStateLabel(); }
