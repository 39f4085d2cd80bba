#pragma once
// TVantorelMainForm: the main window. It has the document, the update check
// and the once-a-second timer, and runs the program's start-up, first
// showing and shut-down as guarded steps: a step that fails shows its own
// text and the next step runs, so a damaged part of the window neither stops
// the program from starting nor from closing. It makes its pages, parts and
// the windows beside it itself; each part's signals are wired in that part's
// own step right after it is made (VantorelMainFormEditors, ...Tools,
// ...Views, ...Files), mostly to the small routines of
// VantorelMainFormReactions that many parts share. The parts call only down
// and tell the window what else must happen by their signals.

#include <QByteArray>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/commands/ChartCommands.h"
#include "app/commands/CommandTexts.h"
#include "app/commands/FileCommands.h"
#include "app/commands/PresetSession.h"
#include "app/document/Texts.h"
#include "app/pages/CurveTargetTools.h"
#include "app/view/AnalyzerView.h"
#include "app/view/EffectStages.h"
#include "app/view/ImageViewFeed.h"
#include "app/pages/CLGridPage.h"
#include "app/pages/EditorPattern.h"
#include "app/document/ExtLutFolder.h"
#include "app/pages/MasterPage.h"
#include "app/pages/OnImageTools.h"
#include "app/pages/Page.h"
#include "app/document/VantorelDocument.h"
#include "app/pages/SignalPathPanel.h"
#include "app/VantorelMainFormHosts.h"
#include "matching/ChartTable.h"
#include "matching/GradientAnalyzer.h"
#include "matching/Histogram3D.h"
#include "matching/PaletteLut.h"
#include "platform/TBitmap.h"

class QAction;
class QMenu;
class TFileDrop;
class TPopupNotifier;
struct TToolsPanelLayout;
class TDisplacementGridBox;
class TRecentFiles;
class TFileNameList;
class TMenuView;
class TCommandTable;
class TVantorelPreferencesForm;
struct FIBITMAP;
class TImageWithZoom;
class TController;
class TGlyphSwitch;
class TQelComboBoxController;
class TQelImage;
class TAnalyzerSwatch;
class TAnalyzerSwatches;
class TVantorelAnalyzerForm;
class TGradientAnalyzerView;
class TVantorelGradientMatchingDlg;
class TVantorelColorMatchDlg;
class TABGridMatchCommands;
class TChartMatchCommands;
class TExtLutCommands;
class TMainFormPages;
class TVantorelHistoryForm;
class TImageEditCommands;
class TImageToolCommands;
class TExchangeCommands;
class TPresetFileCommands;
class TCurveFileCommands;
class TUndoCommands;
class TDecomposeCommands;
class TDisplayColour;
class TLUTProcessingUnit;
class TExternalLUT;
class TExtLutPanel;
class TCurves2DPage;
class TTransformPage;
class TDistributionView;
class TModelCurvesPage;
class TRGBCurvesPage;
class TEnvelopeGraphBox;
class TQelColorWatch;
class TQelColorPlateShape;
class TGlyphSwitch;
class TChartPanel;
class TChannelsPage;
class TVolumePage;
class TMaskPage;
class TMasterPage;
class TLogPanel;
class TPage;
class TVantorelBatchProcessingForm;
class TVantorelLutManagerForm;
class TVantorelImageWindowForm;
class TToolsColumn;
class TToolWindowDocks;
struct TDisplayTransforms;
struct TMixerMatrix;
typedef void* cmsHTRANSFORM;
struct TChartMeasurement;

struct TColorPairs;
struct TMainSettings;
class TRegistry;
class TPreferencesModel;

class TVantorelMainForm : public QMainWindow {
  Q_OBJECT

public:
  // Runs FormCreate.
  explicit TVantorelMainForm(QWidget* parent = nullptr);
  // Runs FormDestroy.
  ~TVantorelMainForm() override;

signals:
  // The first showing has ended: the files the command line names are open
  // and its operations done (the window is not closing).
  void StartFinished();

public:

  // ---- window events ----
  void FormCreate();
  void FormShow();
  // True when the window may close.
  bool FormCloseQuery();
  void FormClose();
  void FormDestroy();

  // ---- settings, language and preferences (VantorelSettings.cpp) ----
  void UpdateTranslatedCaptions();
  void LoadSettingsFromRegistry(bool all);
  void SaveSettingsToRegistry();
  void SwitchLanguage();
  // The tools panel's width (the splitter's left) as the user chose it,
  // kept in its range; FollowWindowWithTools gives the choice back to the
  // window, which fits the panel to its height.
  void SetToolsWidth(int32_t width);
  void FollowWindowWithTools();
  int32_t ToolsWidth() const;
  bool ToolsWidthChosen() const;
  // Whether FormShow has run to its end once.
  bool Shown() const { return FShownOnce; }

  // ---- timer and update check ----
  void Timer1Timer();
  void CheckForUpdate();

  // ---- commands the menus run that the command line and tests run too ----
  // File > "Preferences...": OK keeps the edits and applies them, Cancel
  // puts the settings back as they were.
  void MenuFilePreferencesClick();
  // "Match colors to reference..." (Ctrl+M).
  // False when the dialog could not open (having said why).
  bool MenuEditAutoMatchcolorstoReference1Click();
  void MenuEditAutoMatchcolorgradienttoReferenceClick();
  void UpdateGradientAnalyzer();
  // False when no match was made (having said why).
  bool ColorCheckerMatchGlyphSwitchClick(bool shift, bool alt, bool ctrl);
  // The channel mixer's "Create color space transform matrix..." (Shift
  // follows the existing mix).
  void Createcolorspacetransformmatrix1Click(bool shift);
  // The proofing and monitor-profile items follow the state in force.
  void UpdateProofingItems();
  // View > "Look manager" (F3).
  void MenuLookmanagerClick();
  // View > "Separate image window" (F4).
  void MenuViewSeparateimageWindowClick();
  // Every window's place and state, kept with the settings; restored at
  // the start of a run (false when nothing kept the main window's place),
  // the other windows taking theirs as they show, the docks once the
  // picture is in its window; and whether the tool
  // window of the dock named DockName was open then (Fallback where no
  // record of it was kept) and whether one is open now.
  void SaveWindowPlaces(TRegistry& registry) const;
  bool RestoreWindowPlaces(TRegistry& registry);
  void RestoreDockPlaces(const TRegistry& registry);
  bool ToolWindowWasOpen(const QString& dockName, bool fallback) const;
  bool ImageWindowWasOpen(bool fallback) const;
  bool ToolWindowOpen(const QWidget& window) const;
  bool LoadColorSwatches(const std::filesystem::path& fileName);
  int GetWorkingColorSpace() const { return Doc.WorkingColorSpace.load(); }
  // Whether the window is on its way to closing: the user closed it or the
  // command line asked the program to quit.
  bool IsClosing() const { return Closing; }
  // The analyzer's statistics and scopes of the current image, once (the
  // program's start runs it before the window first shows).
  void RunAnalyzerPass();
  // Writes every look of the program's bundle into Folder at Size levels,
  // each from a reset preset of this window's document; false with the
  // reason in Error.
  bool WriteBundledLooks(const std::filesystem::path& folder, int32_t size, std::string& error);

  // The six recent-file lists, in the order RecentImages, RecentPresets,
  // RecentColorSwatches, RecentLuts, RecentChannelMixerPresets,
  // RecentProofingProfiles.
  enum TRecentList { RecentImages, RecentPresets, RecentColorSwatches, RecentLuts, RecentChannelMixerPresets,
                     RecentProofingProfiles, RecentListCount };
  using TLutPresetChoice = TFileCommands::TLutPresetChoice;

private:
  // What feeds the image view and takes each finished pass; made before the
  // document that holds it, and ended after it (the window's fields it reads
  // are only bound here).
  std::unique_ptr<TImageViewFeed> ImageFeed =
      std::make_unique<TImageViewFeed>(Doc, ReferenceImage, ActiveGridBox, Closing);

public:
  // The document the window shows and edits: the preset, its calculator and
  // renderer, the images and the undo histories. The model the window shows,
  // not one of its parts: whoever holds the window may read and edit it.
  TVantorelDocument Doc{*ImageFeed, [this] { return ImageFeed->ActiveGridLattice(); }};

private:
  // The tests and the benchmarks reach the parts and the state below
  // through one door (harness/MainFormAccess.h); the documentation's walk
  // through the windows opens them from the parts' own menu items
  // (WindowTour.cpp).
  friend struct TMainFormAccess;
  friend struct TWindowTourAccess;
  // The window's own routines that live in files of their own: the
  // settings and their steps (VantorelSettings.cpp), the command line's
  // stages and rows and the chart match (MainCommands.cpp) and the
  // smoothing command (VantorelMainFormDialogs.cpp).
  friend void LoadMainSettings(TVantorelMainForm& form, bool all);
  friend void SaveMainSettings(TVantorelMainForm& form);
  friend void SwitchLanguage(TVantorelMainForm& form);
  friend void StyleGui1Click(TVantorelMainForm& form, bool shiftAndCtrl);
  friend void ApplyAnalyzerPages(TVantorelMainForm& form, const TMainSettings& s);
  friend void ShowToolWindowsLeftOpen(TRegistry& reg, TVantorelMainForm& form);
  friend void SaveToolWindowPlacements(TRegistry& reg, TVantorelMainForm& form);
  friend void CollectWindowSettings(TVantorelMainForm& form, TMainSettings& s);
  friend void LoadRecentLists(TVantorelMainForm& form);
  friend void RestoreWindows(TRegistry& reg, TVantorelMainForm& form, TMainSettings& s);
  friend void ProcessCommandLineSettings(TVantorelMainForm& form);
  friend void ProcessCommandLineLoading(TVantorelMainForm& form);
  friend void ProcessCommandLineOperations(TVantorelMainForm& form);
  friend void CreateCommandLineVerbs(TVantorelMainForm& form, TCommandTable& t);
  friend void CreateCommandLineSwitchRows(TVantorelMainForm& form, TCommandTable& t);
  friend void CreateChartMatchCommands(TVantorelMainForm& form);
  friend void SetMasterCurve(TVantorelMainForm& form, bool on);
  friend bool SmoothExternalLutCommand(TVantorelMainForm& form);

  // The main window as the lower layers see it.
  TMainFormLutBrowserHost& LutBrowserHost() { return *FLutBrowserHost; }
  TAnalyzerView& AnalyzerHost() { return *FAnalyzerHost; }
  TVantorelPreferencesForm* PreferencesForm();
  // The dialog, made at the first use and kept; a child of the window.
  TVantorelColorMatchDlg* ColorMatchDlg();
  TVantorelBatchProcessingForm& BatchWindow();
  TVantorelLutManagerForm& LookManager();
  // What a page is made from: the document, the undo history, the command
  // table (made before any page) and the on-image tool state.
  TPageContext PageContext();
  // A page's switch request and notes reach the window; the on-image tools
  // let go of GridBox (null: none) when it goes.
  void ConnectPage(TPage& page, TDisplacementGridBox* gridBox);
  // The editors' stage LUTs and the stand-alone LUT of the current preset.
  TEffectStages& Stages() const { return *FStages; }

  // ---- the window's parts (null before a part is made) ----
  TMainFormPages* Navigation() const { return Pages; }
  TFileCommands* FileOpening() const { return Files; }
  TChartCommands* ColorChart() const { return Chart.get(); }
  TEditorCommands* Editing() const { return EditorCommands; }
  TSignalPathPanel* SignalPathPanel() const { return SignalPath; }
  TUndoCommands* UndoHistory() const { return UndoCommands; }
  TExtLutCommands* ExternalLut() const { return ExtLut; }
  TImageToolCommands* OnImageTools() const { return ImageTools; }
  TImageViewFeed* ViewFeed() const { return ImageFeed.get(); }
  TDisplayColour* ColourManagement() const { return DisplayColour; }
  TDistributionView* DistributionView() const;
  TAnalyzerSwatches* AnalyzerSwatchList() const { return SwatchList; }
  TChartPanel* ChartBar() const { return ChartPanel; }
  TRGBCurvesPage* RGBCurvesEditor() const { return RGBCurvesPage; }
  TVantorelAnalyzerForm* AnalyzerForm() const { return AnalyzerWindow; }
  TPresetSession* PresetSession() const { return Session.get(); }
  TCommandTable* CommandTable() const { return Commands.get(); }
  TCurveFileCommands* CurveFileCommands() const { return CurveFiles; }
  TExchangeCommands* ExchangeCommands() const { return Exchange; }
  TModelCurvesPage* ModelCurvesEditor() const { return ModelCurvesPage; }
  TPresetFileCommands* PresetFileCommands() const { return PresetFiles; }
  TDecomposeCommands* Decomposition() const { return Decompose; }
  TCLGridPage* CLGridEditor() const { return CLGridPage; }
  TABGridMatchCommands* ABGridMatchCommands() const { return ABGridMatch; }
  TExtLutPanel* ExternalLutPanel() const { return ExtLutPanel; }
  TMaskPage* MaskEditor() const { return MaskPage; }
  TChannelsPage* ChannelsEditor() const { return ChannelsPage; }
  TMasterPage* GrandMasterPage() const { return MasterPage; }
  TCurves2DPage* Curves2DEditor() const { return Curves2DPage; }
  TLogPanel* LogGroup() const { return LogPanel; }
  TVolumePage* VolumeEditor() const { return VolumePage; }

  // ---- the window's state ----
  // Days since 30 December 1899; 0 when never answered.
  double LastUpdateCheck = 0;
  std::array<TFileDrop*, 4> FileDrops{};
  bool Closing = false;
  TDisplacementGridBox* ActiveGridBox = nullptr;
  std::array<std::unique_ptr<TRecentFiles>, RecentListCount> RecentLists;
  int32_t SignalPathMargin = 144;
  // The colour chart's reference table (the built-in 6 by 4 card at start).
  TTessellonTable ChartTable;
  TQelComboBoxController* BasicLutModeSelector = nullptr;
  // The Curves page's command buttons, laid out with the page.
  std::vector<TGlyphSwitch*> CurvesCommandButtons;
  TGlyphSwitch* CurvesImportInvertedGlyphSwitch = nullptr;
  // "Load image", "Paste", "Save 3DLUT", "Image from PS", "LUT to PS", "Save image".
  std::vector<TGlyphSwitch*> MainButtons;
  QMenu* MenuFile = nullptr;
  QAction* MenuFileNew1 = nullptr;
  QAction* MenuExit = nullptr;
  QWidget* ImagePanel = nullptr;
  std::string WorkFileName;
  // The raw or OpenEXR file while its "_LogC.tif" stands in as the work file.
  std::string SourceFileName;
  std::string ReferenceFileName;
  TImage64Holder ReferenceImage;
  TICCProfileBlob ReferenceProfile;
  // The metadata of the last image decoded (a 10 by 10 bitmap carrying it).
  std::shared_ptr<FIBITMAP> MetadataBitmap;
  // ---- editor pattern: bindings, tools, cursors, marquee, page commands ----
  TEditorToolControls EditorTools;
  TEditorPatternState EditorState;
  std::unique_ptr<TVantorelGradientMatchingDlg> GradientMatchingDlg;
  // Image > "Use Alpha Channel": follows its item, which starts checked.
  bool UseAlphaChannel = true;
  QAction* Import3DLFileexperimental1 = nullptr;
  QWidget* CurvesTabSheet = nullptr;
  TCurveTargetToolState CurveTools;
  // "Match", the profile LUT and the curves from images (a child of the window).
  TChartMatchCommands* ChartMatch = nullptr;
  // ---- on-image tools, picker, grand master, LOG and hidden pages ----
  TOnImageToolControls ToolControls;
  TOnImageToolState ToolState;
  // The grand master, the LOG group and the hidden pages.
  TMasterControls MasterControls;

  // ---- the parts ----
  // The preset the window shows: reset, new, snapshots, its name, the
  // caption and the pages brought in line after it changed (made first of
  // all, as the document's news reach it).
  std::unique_ptr<TPresetSession> Session;
  // Every command of the menus, pop-ups, keys and command buttons.
  std::unique_ptr<TCommandTable> Commands;
  // Opening files, drops, pastes and the work and reference images' commands
  // (made with the recent lists, before the menus).
  TFileCommands* Files = nullptr;
  // The page selector's switches, the bindings, the tools and cursors, the
  // image view's presses, the tool keys and the page commands (a child of
  // the window, made with the page selector).
  class TEditorCommands* EditorCommands = nullptr;
  // All on the GUI thread (the swatches are widgets). The analyzer window's
  // swatch list and the window itself are set by whoever makes the window;
  // without them the swatch commands do nothing.
  TAnalyzerSwatches* SwatchList = nullptr;
  TVantorelAnalyzerForm* AnalyzerWindow = nullptr;
  // The external LUT's decomposition (the External LUT menu).
  TDecomposeCommands* Decompose = nullptr;
  // The A/B grid commands "Equalize Hue", "Equalize A/B", "Match A/B to Reference".
  TABGridMatchCommands* ABGridMatch = nullptr;  // a child of the window
  // ---- pages, keys and view commands (a child of the window) ----
  TMainFormPages* Pages = nullptr;
  // The pages the window makes on their tab sheets.
  TChannelsPage* ChannelsPage = nullptr;
  TVolumePage* VolumePage = nullptr;
  TMaskPage* MaskPage = nullptr;
  TMasterPage* MasterPage = nullptr;
  TLogPanel* LogPanel = nullptr;
  // ---- undo, redo, versions and history (the part's) ----
  TUndoCommands* UndoCommands = nullptr;
  // The picture under the pages and its editing (a child of the window,
  // made once the pages are).
  TSignalPathPanel* SignalPath = nullptr;
  // The exchanges with outside programs and the processed image (the
  // part's).
  TExchangeCommands* Exchange = nullptr;
  // The preset files (the part's).
  TPresetFileCommands* PresetFiles = nullptr;
  // The external LUT's loading, panel handlers, menu and in-place commands
  // (a child of the window).
  TExtLutCommands* ExtLut = nullptr;
  TExtLutPanel* ExtLutPanel = nullptr;
  TCurves2DPage* Curves2DPage = nullptr;
  // The plots and histograms behind the editors' boxes; made with the pages.
  QPointer<TDistributionView> Distributions;
  TModelCurvesPage* ModelCurvesPage = nullptr;
  TRGBCurvesPage* RGBCurvesPage = nullptr;
  // The Curves page's curve files.
  TCurveFileCommands* CurveFiles = nullptr;
  // ---- the colour chart: panel, overlay, sampling and matching ----
  // Made with the window's grid boxes; null before.
  TChartPanel* ChartPanel = nullptr;
  std::unique_ptr<TChartCommands> Chart;
  // The tools' press, drag and release on the colour sources, the picker
  // and the Curves page's target tools (a child of the window), made with
  // the Curves page and its signals connected.
  TImageToolCommands* ImageTools = nullptr;
  TCLGridPage* CLGridPage = nullptr;
  // ---- display colour (a child of the window) ----
  TDisplayColour* DisplayColour = nullptr;

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void FormActivate();
  TMainFormServices& Services() { return *FServices; }
  void UpdateCheckReply(const std::string& text);

  // ---- the steps of FormCreate (VantorelMainFormStartUp.cpp) ----
  void CreateUndoAndRecentLists();
  void CreateFileMenu();
  void CreateMenusAndImagePanel();
  void CreateCommandMenusAndPages();
  void CreateNotifierAndBuffers();
  void CreateWorkBitmaps();
  void CreatePresetWithCallbacks();
  void CreateImagesAndPages();
  void BindControlsAndCommands();

  // ---- layout (VantorelMainFormLayout.cpp) ----
  // The pages whose boxes follow the page control's size (C/L, curves,
  // mask); the others lay themselves out as their sheets resize.
  void LayOutPages();
  // The icon buttons' pictures and the boxes' read-out names, once all
  // controls exist.
  void AssignControlIcons();
  // The window's own controls on the tools panel, where Layout puts them.
  void PlaceToolsPanelControls(const TToolsPanelLayout& layout, QWidget* panel);
  // The C/L boxes follow the page's size; the tools stay under them.
  void CLGridTabSheetResize();
  // A calculation finished while the program was ready.
  void AfterLutCalculation();

  // ---- the menus and command rows (commands/MainCommands.cpp,
  // VantorelMainFormCommandParts.cpp) ----
  // The commands the table adds beside those the parts make themselves.
  void CreateCommands();
  void CreateCommandButtons();
  // The steps of CreateCommands, one a menu, the pages' pop-ups and the keys.
  void CreateFileCommands(TCommandTable& t);
  void CreateEditCommands(TCommandTable& t);
  void CreateImageCommands(TCommandTable& t);
  void CreateProofingCommands(TCommandTable& t);
  void FillRecentProofingMenu();
  void CreatePopupMenuCommands(TCommandTable& t);
  void CreateKeyCommands(TCommandTable& t);
  // The steps of CreateCommandButtons, one a page.
  void CreateCurvesCommandButtons(TCommandTable& t);
  void CreateVolumeCommandButton(TCommandTable& t);
  void CreateImageCommandButtons(TCommandTable& t);
  // The hidden pages' "Basic" external-LUT group and "Total" of "Discrete Colors".
  void CreateHiddenPageCommands();
  void DisplayLUTGlyphSwitchClick(TController* sender);
  // "Custom..." of "Assign color profile" (Assign) and "Convert to profile".
  void EditConvertToProfileCustom1Click(bool assign);
  void Loadproofingprofile1Click();
  // The command groups, made with the menus; their signals connected.
  void CreateCommandParts();
  void CreateColorMatchCommands();
  TVantorelColorMatchDlg* MakeColorMatchDlg();
  void SubmitLUTtoOnlineLUTStorage1Click() {}
  void ExtractDroppedCurves(const std::string& fileName);
  // The analyzer window's "Recent swatches files" from the window's list.
  void FillRecentSwatchesMenu();

  // ---- the windows beside the main window (VantorelMainFormDialogs.cpp) ----
  // "Batch processing..." (Ctrl+B).
  void ShowBatchProcessing();
  bool OpenBatchFile(const std::filesystem::path& fileName);
  void OpenLookManagerFolder(const std::filesystem::path& folder);
  void LookManagerImageChanged();
  // The separate image window closed by the user.
  void SeparateImageWindowHidden();
  // The picture in its own window beside: the tools take the whole window;
  // the empty place kept for the picture goes.
  void ToolsFillWindow();
  void DropImagePlace();
  void CreateFileDropTargets();

  // ---- the pages and the parts, each made and then wired in its own step ----
  // The navigation (VantorelMainFormViews.cpp).
  void MakePages();
  void WirePages(TMainFormPages& pages);
  // The editor pages (VantorelMainFormEditors.cpp).
  void CreateChannelsPage();
  void WireChannelsPage(TChannelsPage& page);
  void CreateVolumePage();
  void WireVolumePage(TVolumePage& page);
  // The A/B page, which the navigation makes.
  void WireTransformPage(TTransformPage& page);
  void CreateCLGridPage(QWidget* sheet);
  void WireCLGridPage(TCLGridPage& page);
  void CreateCurves2DPage();
  void WireCurves2DPage(TCurves2DPage& page);
  void BindCurves2DPage();
  // The Tools page's panels: the mask's, the grand master's, or both.
  void ShowToolsPanels(bool mask, bool master);
  void CreateMaskPage();
  void WireMaskPage(TMaskPage& page);
  void CreateMasterPage(QWidget* hidden);
  void WireMasterPage(TMasterPage& master);
  void WireLogPanel(TLogPanel& log);
  void WireModelCurvesPage(TModelCurvesPage& page);
  void WireRGBCurvesPage(TRGBCurvesPage& page);
  // The on-image tools with both halves of the Curves page, and the editor
  // pattern (VantorelMainFormTools.cpp).
  void MakeImageTools();
  void WireImageTools(TImageToolCommands& tools);
  void CreateMasterAndToolControls();
  void MakeEditorCommands();
  void WireEditorCommands(TEditorCommands& editor);
  // The image view feed, the signal path, the distributions, the analyzer
  // and display colour (VantorelMainFormViews.cpp).
  // Hands the feed the view, its menu items and the analyzer (once the
  // pages are made).
  void MakeImageViewFeed();
  void WireImageViewFeed(TImageViewFeed& feed);
  void MakeSignalPathPanel();
  void WireSignalPathPanel(TSignalPathPanel& panel);
  void MakeDistributionView();
  void WireDistributionView(TDistributionView& view);
  // The analyzer's View items.
  void CreateAnalyzerMenuItems();
  void WireAnalyzer(TAnalyzerView& analyzer);
  void CreateAnalyzerWindow();
  void FreeAnalyzerWindow();
  void MakeDisplayColour();
  void WireDisplayColour(TDisplayColour& colour);
  // The external LUT, opening files and the colour chart
  // (VantorelMainFormFiles.cpp).
  void MakeExtLutCommands();
  void CreateExtLutEditRows();
  void CreatePresetFileRows();
  void WireExtLutCommands(TExtLutCommands& ext);
  void CreateExtLutDock();
  // The page column's fit and the tool windows' room, once the docks exist.
  void CreateWindowGeometry();
  void MakeFileCommands();
  void WireFileCommands(TFileCommands& files);
  void MakeChartCommands();
  void WireChartCommands(TChartCommands& chart);

  // ---- what the window does on news many parts tell alike
  // (VantorelMainFormReactions.cpp) ----
  // A part turns a page's switch: the editor's switch follows it.
  void ApplyPageSwitch(int32_t item, bool on);
  // A page's notes show in the window's pop-up notes.
  void ConnectPageNotes(TPage& page);
  // The state the A/B and C/L pages share with the window.
  TGridPageState GridPageState();
  void DrawSignalPath();
  void RefreshPages();
  void UpdateCaption();
  void ShowNote(const std::string& text);
  void UpdateToolCursors();
  void SelectToolForPage();
  void InvalidateMaskStage();
  void UpdateMaskKey();
  void UpdatePickerReadout();
  void UpdateChartOverlayControls();
  void UpdateExtLutInfo();
  void RepaintImageView();
  void SourceImageChanged();
  void GetProcessingBitmap();
  // The page selector's layout follows a page's change.
  void PageLayoutChanged();
  void SnapshotOtherGridBoxes();
  // A curve drag came to nothing: the settings go back to the current step
  // (the switches its moves turned on too), the changed mark to Unchanged.
  void CurveDragUndone(bool unchanged);
  // A press, move or release on a colour source goes to the on-image tools
  // (Screen: where the press was, on the screen).
  void PressColorSource(uint32_t color, Qt::MouseButton button, Qt::KeyboardModifiers keys, bool isTarget, int x,
                        int y, QPoint screen);
  void MoveColorSource(uint32_t color, Qt::KeyboardModifiers keys, bool isTarget, int x, int y);
  void ReleaseColorSource(uint32_t color, Qt::KeyboardModifiers keys);
  // The two change ends that record the sliders and knobs of many pages.
  void GrandMasterOpacityScrollBarChangeEnd(TController* sender);
  void ScaleBPlusKnobChangeEnd(TController* sender);

  // What the adapters for the lower layers reach.
  TWindowHostParts HostParts();
  // Runs Step; a failure shows Message (and logs it) and returns false.
  bool Guarded(const std::string& message, const std::function<void()>& step);
  // The part of the first showing that comes once the window is on the
  // screen: the command line's files and operations, the first pass.
  void FinishShowing();
  void GeometrySettled();
  void WatchScreen();

  // ---- fields only the window's own files reach ----
  int32_t Timer1Tag = 0;
  bool UpdateChecked = false;
  std::filesystem::path TempImportFileName;
  // The seven work bitmaps (the last one 24 bits a pixel).
  std::array<std::unique_ptr<TBitmap>, 7> WorkBitmaps;
  // The metadata holder of the work image.
  std::unique_ptr<TBitmap> MetadataImage;
  // View > "Recent proofing profiles", filled from the window's list.
  QMenu* menuRecentProofingProfiles = nullptr;
  std::shared_ptr<TMenuView> RecentProofingProfilesView;
  QAction* MenuFilePreferences = nullptr;
  QTimer* Timer1 = nullptr;
  std::string LastImageFolder;
  std::string WorkMetadataFileName;
  QMenu* MenuEdit = nullptr;
  QAction* MenuEditAutoMatchcolorstoReference1 = nullptr;
  QPointer<TVantorelColorMatchDlg> FColorMatchDlg;
  std::unique_ptr<TEffectStages> FStages = std::make_unique<TEffectStages>(Doc);
  // Image menu: destructive edits of the work image.
  TImageEditCommands* ImageEdits = nullptr;
  QMenu* FileMenuRecentPresets = nullptr;
  std::shared_ptr<TMenuView> FileMenuRecentPresetsView;
  QMenu* ExternalLutPopupMenu = nullptr;
  // Keeps the transforms the picker's read-out holds alive.
  std::shared_ptr<const void> PickerTransformsInUse;
  std::shared_ptr<TMenuView> RecentSwatchesView;
  QMenu* RecentSwatchesMenu = nullptr;

  bool FShownOnce = false;
  bool FDestroyed = false;
  bool FClosed = false;
  bool FScreenWatched = false;
  QTimer* FGeometryTimer = nullptr;
  TVantorelBatchProcessingForm* FBatchWindow = nullptr;
  TVantorelLutManagerForm* FLookManager = nullptr;
  bool FLookManagerStale = false;
  TVantorelImageWindowForm* FImageWindow = nullptr;
  // The picture's place kept empty for the separate image window over it.
  QWidget* FImagePlace = nullptr;
  // The page column's width and the room the window makes for its tool
  // windows (children of the window).
  TToolsColumn* FToolsColumn = nullptr;
  TToolWindowDocks* FToolWindowDocks = nullptr;
  std::unique_ptr<TMainFormServices> FServices;
  std::unique_ptr<TMainFormLutBrowserHost> FLutBrowserHost;
  std::unique_ptr<TAnalyzerView> FAnalyzerHost;
  // Replies of a request made by this window reach it only while it lives.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
