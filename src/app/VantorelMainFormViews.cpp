// The window makes the navigation, the image view's feed, the signal path,
// the distributions, the analyzer's items and display colour, and wires
// each one's signals in its own step right after it is made.

#include <QAction>
#include <QWidget>

#include "app/VantorelMainForm.h"
#include "app/ToolWindowDocks.h"
#include "app/VantorelSettings.h"
#include "app/commands/ChartCommands.h"
#include "app/commands/CommandTable.h"
#include "app/commands/CommandLine.h"
#include "app/commands/EditorCommands.h"
#include "app/commands/ImageToolCommands.h"
#include "app/commands/MainFormPages.h"
#include "app/pages/ChannelsPage.h"
#include "app/pages/MaskPage.h"
#include "app/pages/SignalPathPanel.h"
#include "app/pages/TransformPage.h"
#include "app/view/AnalyzerView.h"
#include "app/view/DisplayColor.h"
#include "app/view/DistributionView.h"
#include "app/view/ImageViewFeed.h"
#include "controls/AnalyzerForm.h"
#include "controls/AnalyzerSwatches.h"
#include "controls/GlyphSwitch.h"
#include "controls/ImageWithZoom.h"
#include "controls/QelColorWatch.h"
#include "pipeline/RecentFiles.h"

// ---- the pages and the navigation ----

// The pages and the navigation are made with what they read; what else must
// happen when the user moves around is wired in its own step.
void TVantorelMainForm::MakePages() {
  // The setup goes by position and takes ImagePanel, MenuFile and MenuExit, so
  // CreateMenusAndImagePanel must have run before.
  Pages = new TMainFormPages(TMainFormPagesSetup{*this, PageContext(), GridPageState(), ImagePanel, MenuFile, MenuExit,
                                                 SignalPathMargin, ToolControls});
  // None of the window's handlers is connected while the constructor above runs, so its signals
  // are lost to them. That is why the menus are brought up to date by a direct call at the end,
  // after both wiring steps.
  TMainFormPages* p = Pages;
  WireTransformPage(*p->Transform);
  WirePages(*p);
  // What the pages said while they were made.
  p->UpdateShowModeMenus();
}

void TVantorelMainForm::WirePages(TMainFormPages& pages) {
  // The destroyed signal is sent from the QObject destructor, when the pages' own part is already
  // gone, so the handler only compares the address and does not use the object. The comparison
  // keeps a newer Pages from being cleared by the end of an older one. From then on the handlers
  // that test Pages skip its part.
  connect(&pages, &QObject::destroyed, this, [this, p = &pages] {
    if (Pages == p) Pages = nullptr;
  });
  // "Use Alpha Channel" is its item's: whoever reads the flag reads the item.
  const auto followAlpha = [this](bool on) { UseAlphaChannel = EditorState.UseAlphaChannel = on; };
  // The toggled signal reports changes only, so the starting state is taken over by one direct
  // call. The window's flag and the one in EditorState are set together.
  followAlpha(pages.MenuImageUseAlphaChannel->isChecked());
  connect(pages.MenuImageUseAlphaChannel, &QAction::toggled, this, followAlpha);
  connect(&pages, &TMainFormPages::ToolSelectionStale, this, &TVantorelMainForm::SelectToolForPage);
  connect(&pages, &TMainFormPages::ToolSelectorChanged, this, [this] {
    if (EditorCommands) EditorCommands->ToolQelRadioGroupChange(nullptr);
  });
  connect(&pages, &TMainFormPages::WholeToolsPageWanted, this, [this] { ShowToolsPanels(true, true); });
  // A drag may be running in either view, so both are told to end it; a view that does not exist
  // is skipped.
  connect(&pages, &TMainFormPages::PointerDragsEnd, this, [this] {
    for (TImageWithZoom* view : {Pages ? Pages->ImageWithZoom1 : nullptr, EditorTools.BeforeImage})
      if (view) view->EndPointerDrag();
  });
  connect(&pages, &TMainFormPages::ColorDropTargetReset, this, [this] {
    if (EditorCommands) EditorCommands->SetColorDropTarget(nullptr);
  });
  connect(&pages, &TMainFormPages::SignalPathStale, this, &TVantorelMainForm::DrawSignalPath);
  connect(&pages, &TMainFormPages::PageToolResetWanted, this, [this](int32_t item) {
    if (EditorCommands) EditorCommands->ResetPageTool(item);
  });
  connect(&pages, &TMainFormPages::CurrentHistogramStale, this, [this] {
    if (Distributions) Distributions->UpdateCurrentHistogram();
  });
  connect(&pages, &TMainFormPages::ToolCursorsStale, this, &TVantorelMainForm::UpdateToolCursors);
  connect(&pages, &TMainFormPages::ChartOverlayStale, this, &TVantorelMainForm::UpdateChartOverlayControls);
  connect(&pages, &TMainFormPages::MaskPreviewKeyPressed, this, [this] { MaskPage->ToggleShowMaskPreview(); });
  connect(&pages, &TMainFormPages::BlockDiagramLayoutWanted, this, [this] { SignalPath->SwitchToBlockDiagramLayout(); });
  connect(&pages, &TMainFormPages::SeparateImageWindowWanted, this, [this] { MenuViewSeparateimageWindowClick(); });
  connect(&pages, &TMainFormPages::LookManagerWanted, this, [this] { MenuLookmanagerClick(); });
  connect(&pages, &TMainFormPages::BatchProcessingWanted, this, [this] { ShowBatchProcessing(); });
  connect(&pages, &TMainFormPages::ProcessingBitmapStale, this, &TVantorelMainForm::GetProcessingBitmap);
  connect(&pages, &TMainFormPages::ImageStateLabelStale, this, [this] {
    if (Distributions) Distributions->UpdateImageStateLabel();
  });
  // The analyzer pass comes first so that its window is refreshed with the new result. With
  // pickerToo false, the picker's readout between the two is left as it was.
  connect(&pages, &TMainFormPages::ShownImageChanged, this, [this](bool pickerToo) {
    AnalyzerHost().RunAnalyzerPass(false);
    if (pickerToo && ImageTools) ImageTools->UpdatePickerReadout();
    AnalyzerHost().RefreshAnalyzerWindow();
  });
  connect(&pages, &TMainFormPages::ViewChannelsChosen, this, [this](uint8_t mode) { ImageFeed->SetViewChannelsMode(mode); });
  connect(&pages, &TMainFormPages::WorkImageEdited, this, &TVantorelMainForm::SourceImageChanged);
  connect(&pages, &TMainFormPages::PagesResized, this, [this] { LayOutPages(); });
  connect(&pages, &TMainFormPages::ToolsPanelLaidOut, this, &TVantorelMainForm::PlaceToolsPanelControls);
  // The flag on the signal path is set first, then the editor is asked for its controls, and its
  // ExperimentalControlsShown signal goes on to the chart. Without a signal path only the editor's
  // part is done.
  connect(&pages, &TMainFormPages::ExperimentalControlsWanted, this, [this] {
    if (SignalPath) SignalPath->BlockEditingEnabled = true;
    EditorCommands->ShowExperimentalControls();
  });
  connect(&pages, &TMainFormPages::CaptionStale, this, &TVantorelMainForm::UpdateCaption);
}

// ---- the image view feed ----

void TVantorelMainForm::MakeImageViewFeed() {
  // The feed is older than the pages: the constructor already needed it. This step only gives it
  // its controls, and without Pages it goes on with none.
  TImageViewFeed& feed = *ImageFeed;
  if (Pages)
    feed.SetViewControls({Pages->ImageWithZoom1, ImagePanel, Pages->ShowResult1, Pages->MenuViewShowBefore1,
                          Pages->ShowReference1, Pages->Compare1});
  feed.SetAnalyzer(AnalyzerHost());
  // The view and the items go with the pages, before the window's fields.
  if (Pages) connect(Pages, &QObject::destroyed, this, [this] { ImageFeed->SetViewControls({}); });
  WireImageViewFeed(feed);
}

// The feed can send signals while Pages or Chart does not exist yet, or no longer, so the handlers
// that use them test the pointer.
void TVantorelMainForm::WireImageViewFeed(TImageViewFeed& feed) {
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
  connect(&feed, &TImageViewFeed::PickerStale, this, &TVantorelMainForm::UpdatePickerReadout);
  connect(&feed, &TImageViewFeed::ChartOverlayStale, this, [this] {
    if (Chart) Chart->UpdateColorCheckerGridBackground();
  });
  // WorkImageReplaced has two receivers. Qt calls them in the order of connection, so the chart
  // overlay's controls are updated before the look manager hears of the new image.
  connect(&feed, &TImageViewFeed::WorkImageReplaced, this, &TVantorelMainForm::UpdateChartOverlayControls);
  connect(&feed, &TImageViewFeed::WorkImageReplaced, this, [this] { LookManagerImageChanged(); });
  connect(&feed, &TImageViewFeed::SignalPathStale, this, &TVantorelMainForm::DrawSignalPath);
}

// ---- the signal path ----

void TVantorelMainForm::MakeSignalPathPanel() {
  // The panel is made in step 3, after the steps that make the pages it stands for, with
  // MasterPage made earlier in the same step. This order must be kept, or the panel would be given
  // pages that are still null.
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
  // The panel sits in the tools panel, or directly in the window when there are no pages. The cast
  // gives both arms of the conditional a common pointer type, which C++ requires.
  SignalPath = new TSignalPathPanel(Doc, pages, EditorState.BlockEditingEnabled,
                                    Pages ? static_cast<QWidget*>(Pages->ToolsPanel) : this, this, *Commands);
  WireSignalPathPanel(*SignalPath);
}

void TVantorelMainForm::WireSignalPathPanel(TSignalPathPanel& panel) {
  connect(&panel, &TSignalPathPanel::LayoutStale, this, [this] {
    if (Pages) Pages->FormResize();
  });
  // Only the sizes are stored here: 120 for the bottom panel, 170 for the top one and 10 for the
  // margin. This handler does not redo the layout; FormResize runs when LayoutStale arrives.
  connect(&panel, &TSignalPathPanel::BlockDiagramLayoutWanted, this, [this] {
    if (Pages) {
      Pages->BottomPanelHeight = 120;
      Pages->TopPanelHeight = 170;
    }
    SignalPathMargin = 10;
  });
  // The Curves page also carries controls that ImageTools made on its sheet, so selecting it runs
  // that part's resize too.
  connect(&panel, &TSignalPathPanel::PageSelected, this, [this](int32_t page) {
    if (Pages) Pages->SelectPage(page);
    if (page == piCurves && ImageTools) ImageTools->CurvesTabSheetResize();
  });
  // Exactly one of the two panels is wanted: true gives ShowToolsPanels(true, false), and false
  // gives (false, true). Both at once is what WholeToolsPageWanted asks for with (true, true).
  connect(&panel, &TSignalPathPanel::ToolsPanelSelected, this, [this](bool mask) { ShowToolsPanels(mask, !mask); });
  connect(&panel, &TSignalPathPanel::PageChanged, this, &TVantorelMainForm::RefreshPages);
  connect(&panel, &TSignalPathPanel::ExtLutInfoStale, this, &TVantorelMainForm::UpdateExtLutInfo);
  // A released grid box must not remain the active one, since ActiveGridBox is also handed to the
  // image tools and the Transform page.
  connect(&panel, &TSignalPathPanel::GridBoxReleased, this, [this] { ActiveGridBox = nullptr; });
}

// ---- the distributions and histograms ----

void TVantorelMainForm::MakeDistributionView() {
  const TDistributionPages pages{CLGridPage, Curves2DPage, ModelCurvesPage, RGBCurvesPage,
                                 MaskPage,   VolumePage,   ChartPanel};
  TDistributionControls controls;
  // Pages is used here without a test. That holds because MakePages comes earlier in the same
  // guarded step, and if it throws, this method is not reached. Keep that order if the step is
  // ever split.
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
      // The lambda holds the pages it was made with instead of reading the window's Pages; the
      // view that calls it goes with those same pages. A key handler set before is left in place.
      p->ImageViewKeyDown(key, keys);
    };
  Distributions->CreateMenuItems(*Commands, Pages->MenuView);
  WireDistributionView(*Distributions);
}

void TVantorelMainForm::WireDistributionView(TDistributionView& view) {
  connect(&view, &TDistributionView::PageRedrawWanted, this, &TVantorelMainForm::RefreshPages);
  connect(&view, &TDistributionView::ExtLutInfoStale, this, &TVantorelMainForm::UpdateExtLutInfo);
  connect(&view, &TDistributionView::SignalPathStale, this, &TVantorelMainForm::DrawSignalPath);
}

// The window's side of the analyzer: it hands the analyzer part its menu,
// view and window as they are made, and hears from it by its signals.

void TVantorelMainForm::CreateAnalyzerMenuItems() {
  TAnalyzerView& analyzer = AnalyzerHost();
  analyzer.CreateMenuItems(*Commands, Pages ? Pages->MenuView : nullptr, this);
  analyzer.SetViewControls(Pages ? Pages->MenuViewShowBefore1 : nullptr, Pages ? Pages->ImageWithZoom1 : nullptr,
                           ImagePanel);
  WireAnalyzer(analyzer);
}

void TVantorelMainForm::WireAnalyzer(TAnalyzerView& analyzer) {
  connect(&analyzer, &TAnalyzerView::ColorSourcePressed, this, &TVantorelMainForm::PressColorSource);
  connect(&analyzer, &TAnalyzerView::ColorSourceMoved, this, &TVantorelMainForm::MoveColorSource);
  connect(&analyzer, &TAnalyzerView::ColorSourceReleased, this, &TVantorelMainForm::ReleaseColorSource);
  // The swatches take another way than the colour sources above: they go to ImageTools, which is
  // made in a later step than this wiring, so the pointer is tested.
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
  connect(&analyzer, &TAnalyzerView::ToolCursorsStale, this, &TVantorelMainForm::UpdateToolCursors);
  connect(&analyzer, &TAnalyzerView::PickerStale, this, &TVantorelMainForm::UpdatePickerReadout);
  connect(&analyzer, &TAnalyzerView::SwatchesCleared, this, &TVantorelMainForm::RefreshPages);
  connect(&analyzer, &TAnalyzerView::PaletteMade, this, &TVantorelMainForm::UpdateCaption);
  // The marks concern both distributions, so a change to them redraws the two, provided the view
  // has been made.
  connect(&analyzer, &TAnalyzerView::SwatchMarksChanged, this, [this] {
    if (Distributions) Distributions->DrawABDistribution(true);
    if (Distributions) Distributions->DrawCLDistribution(true);
  });
  // The list entry is null if CreateUndoAndRecentLists failed before making it. The name is then
  // dropped, and the menu is refilled all the same.
  connect(&analyzer, &TAnalyzerView::RecentSwatchFileAdded, this, [this](const std::string& fileName) {
    if (TRecentFiles* list = RecentLists[RecentColorSwatches].get()) list->Add(fileName);
    FillRecentSwatchesMenu();
  });
}

void TVantorelMainForm::RunAnalyzerPass() { FAnalyzerHost->RunAnalyzerPass(false); }

// SwatchList is taken from the analyzer window and must not outlive it, so FreeAnalyzerWindow
// clears the two together.
void TVantorelMainForm::CreateAnalyzerWindow() {
  AnalyzerWindow = AnalyzerHost().CreateWindow(this);
  SwatchList = &AnalyzerWindow->Swatches();
  if (FToolWindowDocks) {
    FToolWindowDocks->Adopt(*AnalyzerWindow, *AnalyzerWindow, "AnalyzerDock");
    // Its room follows its panels where the program placed it.
    connect(AnalyzerWindow, &TVantorelAnalyzerForm::ContentSizeChanged, this, [this] {
      // AnalyzerWindow is tested because FreeAnalyzerWindow clears it before the delete, and a
      // size change sent during the destruction then finds null.
      if (AnalyzerWindow) FToolWindowDocks->FollowContent(*AnalyzerWindow, AnalyzerWindow->WantedHeight());
    });
  }
}

void TVantorelMainForm::FreeAnalyzerWindow() {
  // The analyzer goes before the main window. Its hiding, while it is
  // destroyed, reaches the handlers: they must no longer find it.
  SwatchList = nullptr;
  // The address is kept in a local so that the member can be null before the delete starts. With
  // no window, delete gets null and does nothing.
  TVantorelAnalyzerForm* going = AnalyzerWindow;
  AnalyzerWindow = nullptr;
  AnalyzerHost().ForgetWindow();
  delete going;
}

// ---- display colour ----

void TVantorelMainForm::MakeDisplayColour() {
  TMainSettings& s = MainSettings();
  // Filled by position. The first six values come from the stored settings, the last from the
  // command line, which can switch colour management off.
  const TDisplayColourSettings settings{s.ICCMode,
                                        s.CustomICC,
                                        s.DiscardImageProfile,
                                        s.ProofingProfileFileName,
                                        s.LoadProofingCaption,
                                        s.ProofingItemsEnabled,
                                        CommandLineState().ColorManagementOff};
  DisplayColour =
      new TDisplayColour(Doc, settings, ReferenceImage, ReferenceProfile, WorkMetadataFileName, ImagePanel, this);
  // The wiring comes between the making and InitDisplayColor, so that whatever the initialisation
  // signals already reaches the window.
  WireDisplayColour(*DisplayColour);
  DisplayColour->InitDisplayColor();
}

void TVantorelMainForm::WireDisplayColour(TDisplayColour& colour) {
  connect(&colour, &TDisplayColour::ViewStale, this, &TVantorelMainForm::RepaintImageView);
  // During start-up the picker is not there yet: display colour is made in step 1.5 and the tool
  // controls in step 3. The null test covers that first round.
  connect(&colour, &TDisplayColour::ReadoutTransformsChanged, this, [this] {
    // The picker's plates show its colours through the new display
    // transform at once.
    if (TQelColorWatch* picker = ToolControls.PickerColorWatch) {
      // The order matters: the picker gets its transforms first, then works out its colours with
      // them, and then renews its text.
      PickerTransformsInUse = HandReadoutTransforms(*picker);
      picker->UpdateColorsCMS();
      picker->UpdateText();
    }
  });
  connect(&colour, &TDisplayColour::CaptionStale, this, &TVantorelMainForm::UpdateCaption);
  connect(&colour, &TDisplayColour::MonitorProfileChanged, this, &TVantorelMainForm::UpdateProofingItems);
  connect(&colour, &TDisplayColour::SettingsChosen, this, &TVantorelMainForm::SaveSettingsToRegistry);
  connect(&colour, &TDisplayColour::Notify, this, &TVantorelMainForm::ShowNote);
  connect(&colour, &TDisplayColour::ReferenceConverted, this, [this]() { ImageFeed->ReferenceImageChanged(); });
  connect(&colour, &TDisplayColour::WorkImageProfileChanged, this, &TVantorelMainForm::SourceImageChanged);
  connect(&colour, &TDisplayColour::PageRefreshDue, this, &TVantorelMainForm::RefreshPages);
  // The start-up order applies here too: ChannelsPage is made in step 2, after InitDisplayColor
  // has run, so the pointer is tested.
  connect(&colour, &TDisplayColour::WorkingColorSpaceChanged, this, [this] {
    if (ChannelsPage) ChannelsPage->UpdateAutoGammaLabel();
  });
  connect(&colour, &TDisplayColour::ProofingProfileOpened, this, [this](const std::string& fileName) {
    if (TRecentFiles* list = RecentLists[RecentProofingProfiles].get()) list->Add(fileName);
    FillRecentProofingMenu();
  });
}
