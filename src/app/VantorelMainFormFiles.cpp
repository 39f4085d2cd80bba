// The window makes its file parts (the external LUT's commands and panel,
// opening files, the colour chart) and wires each one's signals in its own
// step right after it is made.

#include <QAction>
#include <QDockWidget>
#include <QListWidget>
#include <QMenu>

#include "app/commands/CommandTable.h"
#include "app/VantorelMainForm.h"
#include "app/VantorelMainFormDialogs.h"
#include "app/commands/ChartCommands.h"
#include "app/commands/ChartMatchCommands.h"
#include "app/commands/CurveFileCommands.h"
#include "app/commands/CommandLine.h"
#include "app/commands/DecomposeCommands.h"
#include "app/commands/EditorCommands.h"
#include "app/commands/ExchangeCommands.h"
#include "app/commands/ExtLutCommands.h"
#include "app/commands/FileCommands.h"
#include "app/commands/LookBundle.h"
#include "app/commands/ImageToolCommands.h"
#include "app/commands/MainFormPages.h"
#include "app/commands/PresetFileCommands.h"
#include "app/commands/UndoCommands.h"
#include "app/document/ProgramFlags.h"
#include "app/pages/ChannelsPage.h"
#include "app/pages/ChartPanel.h"
#include "app/pages/ExtLutPanel.h"
#include "app/pages/WindowLayout.h"
#include "app/view/DisplayColor.h"
#include "app/view/ImageViewFeed.h"
#include "controls/DisplacementGridBox.h"
#include "controls/GlyphSwitch.h"
#include "controls/ImageWithZoom.h"
#include "pipeline/RecentFiles.h"
#include "platform/widgets/QtListViews.h"

// ---- the external LUT ----

void TVantorelMainForm::MakeExtLutCommands() {
  // The recent list, the undo commands and the decompose commands are dereferenced here, so all
  // three have to exist before this step. ExtLut in turn has to exist before CreateExtLutDock,
  // which hands it the panel.
  ExtLut = new TExtLutCommands(Doc, *RecentLists[RecentLuts], *UndoCommands, *Decompose, this);
  WireExtLutCommands(*ExtLut);
  ExternalLutPopupMenu = ExtLut->CreatePopupMenu(*Commands);
  CreateExtLutEditRows();
  CreatePresetFileRows();
}

// The Edit menu's rows that compile into or swap with the external LUT.
void TVantorelMainForm::CreateExtLutEditRows() {
  // Without an Edit menu these rows are left out and nothing else is affected; the popup menu was
  // already made by the caller.
  if (!MenuEdit) return;
  TCommandTable& t = *Commands;
  // This row and the next run the same handler, and only the flag tells them apart: true for
  // loading the result and resetting, false for copying it alone. A change in that handler
  // therefore reaches both rows.
  ExtLut->AddItem(t, MenuEdit, "MenuEdit.Compile3DLUTloaditasexternalLUTandreset",
                  "Compile 3DLUT, load it as external LUT and reset", {},
                  [this] { ExtLut->CompileLUTandloaditasexternalLUT1andResetClick(true); });
  ExtLut->AddItem(t, MenuEdit, "MenuEdit.Compile3DLUTandcopyitasexternalLUT",
                  "Compile 3DLUT and copy it as external LUT", {},
                  [this] { ExtLut->CompileLUTandloaditasexternalLUT1andResetClick(false); });
  ExtLut->AddItem(t, MenuEdit, "MenuEdit.SwapcurrentandexternalLUT", "Swap current and external LUT",
                  QKeySequence(Qt::CTRL | Qt::Key_W), [this] { ExtLut->MenuEditSwitchcurrentandExtLutClick(); });
}

// The preset files' rows of the File menu keep the place they had.
void TVantorelMainForm::CreatePresetFileRows() {
  // Leaving here also skips the submenu and the import row, so FileMenuRecentPresets, its view and
  // Import3DLFileexperimental1 are not set by this step when there is no File menu.
  if (!MenuFile) return;
  // Above "Exit"; the keys are the window's own.
  const auto fileItem = [this](const char* name, const char* caption, QKeySequence keys, std::function<void()> run) {
    TCommand row{name, caption, {}, false, false, {}, std::move(run)};
    // An empty sequence leaves the row's key list as it was initialised instead of storing one
    // blank key. The import row takes this way, since it passes {} for its keys.
    if (!keys.isEmpty()) row.Keys = {keys};
    // Every row made by this helper names the same anchor, so the order of the calls below gives
    // the order in the menu: save, load, the recent presets, then the import row, all ahead of
    // "MenuExit".
    row.Before = "MenuExit";
    row.WindowKey = true;
    return Commands->Add(MenuFile, std::move(row));
  };
  fileItem("MenuFile.Savepresetas", "Save preset as...", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S),
           [this] { PresetFiles->MenuPresetSaveButtonClick(); });
  fileItem("MenuFile.Loadpreset", "Load preset...", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O),
           [this] { PresetFiles->LoadPresetClick(); });
  // MenuFile is the parent and so deletes the submenu with itself. The submenu has to exist before
  // the view that wraps it, and it is inserted at the same anchor as the rows around it.
  FileMenuRecentPresets = new QMenu(QString::fromStdString(Tr("Recent presets")), MenuFile);
  FileMenuRecentPresets->setObjectName("FileMenuRecentPresets");
  MenuFile->insertMenu(MenuExit, FileMenuRecentPresets);
  FileMenuRecentPresetsView = std::make_shared<TQtMenuView>(FileMenuRecentPresets);
  Session->FillRecentPresetsMenu();
  Import3DLFileexperimental1 = fileItem("MenuFile.Import3DLFileexperimental", "Import 3DL File (experimental)", {},
                                        [this] { PresetFiles->Import3DLFileexperimental1Click(); });
  // The row is made in both modes and only its visibility depends on ExperimentalMode, so the kept
  // action can be used whichever way the flag stands.
  Import3DLFileexperimental1->setVisible(ExperimentalMode);
}

// The external LUT's commands reach the rest of the window only through these signals. Passing the
// window as context to the lambdas lets Qt drop the connections when either side is destroyed, so
// a captured this is not used after the window has gone. Call this once for each object: a second
// call would connect everything again and run each handler twice.
void TVantorelMainForm::WireExtLutCommands(TExtLutCommands& ext) {
  connect(&ext, &TExtLutCommands::SignalPathChanged, this, &TVantorelMainForm::DrawSignalPath);
  connect(&ext, &TExtLutCommands::PageSwitchSet, this, &TVantorelMainForm::ApplyPageSwitch);
  connect(&ext, &TExtLutCommands::ChannelMixerChanged, this,
          [this]() { ChannelsPage->ChannelMixerDisplacementGridBoxChange(nullptr); });
  connect(&ext, &TExtLutCommands::PagesChanged, this, &TVantorelMainForm::RefreshPages);
  connect(&ext, &TExtLutCommands::Note, this, &TVantorelMainForm::ShowNote);
  connect(&ext, &TExtLutCommands::PresetResetWanted, this, [this](bool lockMask) { Session->ResetPreset(lockMask); });
  connect(&ext, &TExtLutCommands::PresetControlsStale, this, [this]() {
    // The member is read when the signal arrives, not when it is connected, so the editor commands
    // may be made after this wiring. Until then the request is dropped.
    if (EditorCommands) EditorCommands->BindPresetControls();
  });
  connect(&ext, &TExtLutCommands::SmoothDialogWanted, this, [this] { SmoothExternalLutCommand(*this); });
}

// The Ext. LUT panel in its dock at the window's right.
void TVantorelMainForm::CreateExtLutDock() {
  auto* dock = new QDockWidget(QString::fromStdString(Tr("Ext. LUT")), this);
  // CreateWindowGeometry finds the dock by exactly this name among the window's direct children.
  // Change the name in both places, or the tool window docks are given a null pointer for it.
  dock->setObjectName("ExternalLutDock");
  // Always there, always as wide: it is part of the window, not a palette.
  dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
  ExtLutPanel = new TExtLutPanel(PageContext(), dock);
  // This needs MakeExtLutCommands to have run, as ExtLut is used without a check.
  ExtLut->SetPanel(ExtLutPanel);
  // As wide as its controls need; wider when tool windows stand under it.
  ExtLutPanel->setMinimumWidth(TWindowMetrics::ExtLutDockWidth);
  dock->setWidget(ExtLutPanel);
  addDockWidget(Qt::RightDockWidgetArea, dock);
  // The binding is repeated now that the panel exists. If the editor commands are not made yet,
  // there is nothing to repeat.
  if (EditorCommands) EditorCommands->BindPresetControls();
}

// ---- opening files ----

void TVantorelMainForm::MakeFileCommands() {
  TRecentFileLists recent{};
  // The copy holds bare pointers while RecentLists keeps the ownership, so the lists have to live
  // as long as Files uses them. An index means the same list in both arrays, and RecentLists needs
  // at least as many entries as this array.
  for (size_t i = 0; i < recent.size(); ++i) recent[i] = RecentLists[i].get();
  // The show modes are the View menu's own: the items say what the view
  // shows, and checking "Show Reference" runs its handler.
  const TShowModes showModes{[this] { return ImageFeed->ShowReferenceChecked(); },
                             [this] { return ImageFeed->CompareViewOn(); },
                             [this](bool on) { ImageFeed->SetShowReference(on); }};
  Files = new TFileCommands(Doc,
                            {WorkFileName, SourceFileName, ReferenceFileName, LastImageFolder, WorkMetadataFileName,
                             ReferenceImage, ReferenceProfile, MetadataBitmap, showModes, UseAlphaChannel,
                             FileDrops},
                            {PresetFiles, CurveFiles, Exchange, ChannelsPage}, recent, this);
  WireFileCommands(*Files);
}

// Several of these signals carry a bool by reference, through which the receiver answers the
// sender. That works only with direct connections, where the handler has finished before the emit
// returns: for ExternalLutOpened the sender then finds the result of LoadExternalLUT in opened. A
// queued connection could not deliver such an answer, so sender and window have to stay in one
// thread.
void TVantorelMainForm::WireFileCommands(TFileCommands& files) {
  connect(&files, &TFileCommands::Notify, this, &TVantorelMainForm::ShowNote);
  connect(&files, &TFileCommands::ToolWanted, this, [this](int32_t index) {
    if (EditorCommands) EditorCommands->SetToolIndex(index);
  });
  connect(&files, &TFileCommands::ExternalLutOpened, this,
          [this](const std::string& name, bool& opened) { opened = ExtLut->LoadExternalLUT(name); });
  // The answer is written in either case: false while there is no chart, otherwise what
  // LoadTessellonFile returns.
  connect(&files, &TFileCommands::ChartFileOpened, this, [this](const std::filesystem::path& name, bool& opened) {
    opened = Chart && Chart->LoadTessellonFile(name, true);
  });
  connect(&files, &TFileCommands::BatchFileOpened, this,
          [this](const std::filesystem::path& name, bool& opened) { opened = OpenBatchFile(name); });
  connect(&files, &TFileCommands::SwatchesFileOpened, this,
          [this](const std::filesystem::path& name, bool& opened) { opened = LoadColorSwatches(name); });
  connect(&files, &TFileCommands::LookFolderDropped, this, &TVantorelMainForm::OpenLookManagerFolder);
  connect(&files, &TFileCommands::ProofingProfileOpened, this,
          [this](const std::string& name, bool& loaded) { loaded = DisplayColour->LoadProofingProfile(name); });
  connect(&files, &TFileCommands::WorkImageChanged, this, &TVantorelMainForm::SourceImageChanged);
  connect(&files, &TFileCommands::InputProfileStale, this, [this] { DisplayColour->LoadInputProfile(); });
  connect(&files, &TFileCommands::SourceReprocessWanted, this, [this]() { ImageFeed->ReprocessSourceImage(); });
  connect(&files, &TFileCommands::ColourManagementStale, this,
          [this] { DisplayColour->ManageColorProfile(true, false); });
  // The sender's holder is offered to the feed for moving out, so the sender must not count on its
  // picture after the emit.
  connect(&files, &TFileCommands::ReferenceImageTaken, this,
          [this](TImage64Holder& image) { ImageFeed->SetReferenceImage(std::move(image)); });
  // A picture is taken only while the curves page is the current one and both helpers exist.
  // Otherwise taken keeps the value the sender gave it, which leaves the sender free to use the
  // picture in another way.
  connect(&files, &TFileCommands::CurvesPicturePasted, this, [this](TImage32& picture, bool& taken) {
    if (!Pages || Pages->PageIndex() != piCurves || !ChartMatch || !CurveFiles) return;
    // This is set before the extraction is tried, so a picture with no usable curves still counts
    // as taken. Only a successful extraction goes on to CurveFiles, while the caption is refreshed
    // in both cases.
    taken = true;
    if (ChartMatch->ExtractCurvesImg(picture)) CurveFiles->TakeExtractedCurves();
    UpdateCaption();
  });
  connect(&files, &TFileCommands::ReferenceImageEdited, this, [this]() { ImageFeed->ReferenceImageChanged(); });
  connect(&files, &TFileCommands::ReferenceImageLoaded, this, [this] {
    AnalyzerHost().RunAnalyzerPass(false);
    AnalyzerHost().RefreshAnalyzerWindow();
    if (ImageTools) ImageTools->UpdatePickerReadout();
  });
  connect(&files, &TFileCommands::RawWhiteBalanceRead, this, [this](float red, float green, float blue) {
    TFileCommands::SetWhiteBalanceFromRaw(*Pages->Transform, red, green, blue);
  });
  // The two checks are independent: the page switch is turned on even when the page itself is not
  // there to run its handler.
  connect(&files, &TFileCommands::RawColourMatrixApplied, this, [this] {
    if (ChannelsPage) ChannelsPage->ChannelMixerDisplacementGridBoxChange(nullptr);
    if (EditorCommands) EditorCommands->SetPageSwitch(piChannels, true);
  });
  connect(&files, &TFileCommands::ViewStale, this, &TVantorelMainForm::RepaintImageView);
  connect(&files, &TFileCommands::PictureOpening, this, [this](const std::string& note) {
    if (Pages && Pages->ImageWithZoom1) Pages->ImageWithZoom1->SetNote(QString::fromStdString(note));
  });
  connect(&files, &TFileCommands::PagesStale, this, &TVantorelMainForm::RefreshPages);
  connect(&files, &TFileCommands::CaptionStale, this, &TVantorelMainForm::UpdateCaption);
  connect(&files, &TFileCommands::SignalPathStale, this, &TVantorelMainForm::DrawSignalPath);
}

// ---- the colour chart ----

void TVantorelMainForm::MakeChartCommands() {
  // A second call must not go on: it would make another panel and replace the chart that Pages
  // already points to.
  if (Chart) return;
  TImageWithZoom* view = Pages ? Pages->ImageWithZoom1 : nullptr;
  // The panel becomes a sibling of the view when the view has a parent. Without Pages, without a
  // view or without such a parent, the window itself is the host.
  QWidget* host = view && view->parentWidget() ? view->parentWidget() : static_cast<QWidget*>(this);
  ChartPanel = new TChartPanel(host);
  // The grid box is taken out of the panel and put beside it, so hiding or folding the panel does
  // not hide the box. The explicit hide that follows keeps it from appearing along with its host.
  ChartPanel->ColorCheckerDisplacementGridBox->setParent(host);
  ChartPanel->ColorCheckerDisplacementGridBox->setVisible(false);
  // The panel is dereferenced for the context, so it has to be made first. Without Pages the page
  // pointers are passed as null, and the chart is made all the same.
  Chart = std::make_unique<TChartCommands>(TChartCommands::TContext{
      Doc, ChartTable, *ChartPanel, AnalyzerHost(), EditorTools, Pages ? Pages->Transform : nullptr, CLGridPage, view,
      Pages ? Pages->ColorCheckerpoints1 : nullptr, Pages ? Pages->MenuViewShowBefore1 : nullptr,
      Pages ? Pages->Splitcompare1 : nullptr, MetadataBitmap, LastImageFolder, CommandLineState().ChartCorners, this,
      *Commands});
  TChartCommands* c = Chart.get();
  WireChartCommands(*c);
  if (Pages) {
    // Pages gets a bare pointer while the window's Chart keeps the ownership. The signals are
    // already connected at this point, so whatever Pages sets off through the chart finds its
    // receivers.
    Pages->SetChart(c);
    // The panel is a bar over the view, the overlay lies on the view.
    Pages->SetImagePanelBar(ChartPanel);
    // The check outside covers only the moment of wiring. The callback runs later, whenever the
    // folding changes, so it tests Pages again.
    ChartPanel->OnFoldingChanged = [this] {
      if (Pages) Pages->ImagePanelBarResized();
    };
  }
}

void TVantorelMainForm::WireChartCommands(TChartCommands& chart) {
  connect(&chart, &TChartCommands::MatchWanted, this, &TVantorelMainForm::ColorCheckerMatchGlyphSwitchClick);
  connect(&chart, &TChartCommands::WorkImageWanted, this, [this] {
    ImageFeed->SetShowReference(false);
    // Out of the comparison as the Compare switch takes it: the View menu's
    // item and the view's panes follow.
    if (Pages && Pages->CompareCheckBox && Pages->Compare1 && Pages->Compare1->isChecked()) {
      // The switch is turned off first, so that the handler called next finds the new state. When
      // the Compare item is not checked, the branch below only brings the switch into line and
      // runs no handler.
      Pages->CompareCheckBox->SetStateSilent(false);
      Pages->CompareCheckBoxClick();
    } else if (Pages && Pages->CompareCheckBox) {
      Pages->CompareCheckBox->SetStateSilent(false);
    }
  });
  connect(&chart, &TChartCommands::ToolCursorsStale, this, &TVantorelMainForm::UpdateToolCursors);
  connect(&chart, &TChartCommands::Note, this, &TVantorelMainForm::ShowNote);
  connect(&chart, &TChartCommands::PagesStale, this, &TVantorelMainForm::RefreshPages);
  // The chart does not change the work image by itself: it passes its edit as a function, and
  // Files takes it from there. Files therefore has to exist by the time the chart first asks.
  connect(&chart, &TChartCommands::WorkImageEditWanted, this,
          [this](const std::function<bool()>& edit) { Files->EditWorkImage(edit); });
  connect(&chart, &TChartCommands::LabTransformsStale, this, [this] { DisplayColour->MakeLABTransforms(); });
  connect(&chart, &TChartCommands::ColorSourcePressed, this, &TVantorelMainForm::PressColorSource);
  connect(&chart, &TChartCommands::ColorSourceReleased, this, &TVantorelMainForm::ReleaseColorSource);
}

// Result and error text come from WriteLookBundle as they are. Session is dereferenced, so it must
// exist before a bundle is written.
bool TVantorelMainForm::WriteBundledLooks(const std::filesystem::path& folder, int32_t size, std::string& error) {
  return WriteLookBundle(Doc, *Session, folder, size, error);
}
