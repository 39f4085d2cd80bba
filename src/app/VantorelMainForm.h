#pragma once
// TVantorelMainForm: the main window. It has the document, the update check
// and the once-a-second timer, and runs the program's start-up, first
// showing and shut-down as guarded steps: a step that fails shows its own
// text and the next step runs, so a damaged part of the window neither stops
// the program from starting nor from closing. It makes its pages, parts and
// the windows beside it itself and reaches each through a typed member; the
// parts call only down and tell the window what else must happen by their
// signals.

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
struct TDisplayTransforms;
struct TMixerMatrix;
typedef void* cmsHTRANSFORM;
struct TChartMeasurement;

struct TColorPairs;

class TVantorelMainForm : public QMainWindow {
  Q_OBJECT

public:
  // Runs FormCreate.
  explicit TVantorelMainForm(QWidget* parent = nullptr);
  // Runs FormDestroy.
  ~TVantorelMainForm() override;

  // What feeds the image view and takes each finished pass; made before the
  // document that holds it, and ended after it (the window's fields it reads
  // are only bound here).
  std::unique_ptr<TImageViewFeed> ImageFeed =
      std::make_unique<TImageViewFeed>(Doc, ReferenceImage, ActiveGridBox, Closing);
  // Hands the feed the view, its menu items and the analyzer, and connects
  // its signals (once the pages are made).
  void MakeImageViewFeed();
  // The document the window shows and edits: the preset, its calculator and
  // renderer, the images and the undo histories.
  TVantorelDocument Doc{*ImageFeed, [this] { return ImageFeed->ActiveGridLattice(); }};

  // The preset the window shows: reset, new, snapshots, its name, the
  // caption and the pages brought in line after it changed (made first of
  // all, as the document's news reach it).
  std::unique_ptr<TPresetSession> Session;

  // ---- window events ----
  void FormCreate();
  void FormShow();
  void FormActivate();
  // True when the window may close.
  bool FormCloseQuery();
  void FormClose();
  void FormDestroy();

  // ---- settings, language and preferences (VantorelSettings.cpp) ----
  void UpdateTranslatedCaptions();
  void LoadSettingsFromRegistry(bool all);
  void SaveSettingsToRegistry();
  void SwitchLanguage();

  // ---- layout (VantorelMainFormLayout.cpp) ----
  // The pages whose boxes follow the page control's size (C/L, curves,
  // mask); the others lay themselves out as their sheets resize.
  void LayOutPages();
  // The icon buttons' pictures and the boxes' read-out names, once all
  // controls exist.
  void AssignControlIcons();
  // The tools panel's width (the splitter's left), kept in its range.
  void SetToolsWidth(int32_t width);
  int32_t ToolsWidth() const;

  // The main window as the lower layers see it.
  TMainFormServices& Services() { return *FServices; }
  TMainFormLutBrowserHost& LutBrowserHost() { return *FLutBrowserHost; }
  TAnalyzerView& AnalyzerHost() { return *FAnalyzerHost; }

  // ---- timer and update check ----
  void Timer1Timer();
  void CheckForUpdate();
  void UpdateCheckReply(const std::string& text);
  int32_t Timer1Tag = 0;
  bool UpdateChecked = false;
  // Days since 30 December 1899; 0 when never answered.
  double LastUpdateCheck = 0;

  // ---- fields ----
  std::array<TFileDrop*, 4> FileDrops{};
  bool Closing = false;
  TDisplacementGridBox* ActiveGridBox = nullptr;
  // The state the A/B and C/L pages share with the window, and the A/B
  // page's signals to the window's handlers (VantorelMainFormParts.cpp).
  TGridPageState GridPageState();
  void ConnectTransformPage(TTransformPage& page);
  std::filesystem::path TempImportFileName;
  // The six recent-file lists, in the order RecentImages, RecentPresets,
  // RecentColorSwatches, RecentLuts, RecentChannelMixerPresets,
  // RecentProofingProfiles.
  enum TRecentList { RecentImages, RecentPresets, RecentColorSwatches, RecentLuts, RecentChannelMixerPresets,
                     RecentProofingProfiles, RecentListCount };
  std::array<std::unique_ptr<TRecentFiles>, RecentListCount> RecentLists;
  int32_t SignalPathMargin = 144;
  // The seven work bitmaps (the last one 24 bits a pixel).
  std::array<std::unique_ptr<TBitmap>, 7> WorkBitmaps;
  // The colour chart's reference table (the built-in 6 by 4 card at start).
  TTessellonTable ChartTable;
  // The metadata holder of the work image.
  std::unique_ptr<TBitmap> MetadataImage;
  // Whether FormShow has run to its end once.
  bool Shown() const { return FShownOnce; }

  // ---- menus and controls the window itself makes ----
  // Every command of the menus, pop-ups, keys and command buttons.
  std::unique_ptr<TCommandTable> Commands;
  // The commands the table adds beside those the parts make themselves.
  void CreateCommands();
  void CreateCommandButtons();
  // The steps of CreateCommands, one a menu, the pages' pop-ups and the keys.
  void CreateFileCommands(TCommandTable& t);
  void CreateEditCommands(TCommandTable& t);
  void CreateImageCommands(TCommandTable& t);
  void CreateProofingCommands(TCommandTable& t);
  // View > "Recent proofing profiles", filled from the window's list.
  QMenu* menuRecentProofingProfiles = nullptr;
  std::shared_ptr<TMenuView> RecentProofingProfilesView;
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
  TQelComboBoxController* BasicLutModeSelector = nullptr;
  void RegisterPartCommands();
  // The steps of RegisterPartCommands.
  void RegisterNamedPartItems(TCommandTable& t);
  void RegisterNumberedPartItems(TCommandTable& t);
  void RegisterItemsByCaption(TCommandTable& t);
  // The proofing and monitor-profile items follow the state in force.
  void UpdateProofingItems();
  // "Custom..." of "Assign color profile" (Assign) and "Convert to profile".
  void EditConvertToProfileCustom1Click(bool assign);
  void Loadproofingprofile1Click();
  // The Curves page's command buttons, laid out with the page.
  std::vector<TGlyphSwitch*> CurvesCommandButtons;
  TGlyphSwitch* CurvesImportInvertedGlyphSwitch = nullptr;
  // "Load image", "Paste", "Save 3DLUT", "Image from PS", "LUT to PS", "Save image".
  std::vector<TGlyphSwitch*> MainButtons;
  QMenu* MenuFile = nullptr;
  QAction* MenuFileNew1 = nullptr;
  QAction* MenuFilePreferences = nullptr;
  QAction* MenuExit = nullptr;
  QWidget* ImagePanel = nullptr;
  QTimer* Timer1 = nullptr;

  // ---- what the renderer hands each pass to, and the document's news ----
  int GetWorkingColorSpace() const { return Doc.WorkingColorSpace.load(); }
  // A calculation finished while the program was ready.
  void AfterLutCalculation();

  // ---- preferences and opening files ----
  // File > "Preferences...": OK keeps the edits and applies them, Cancel
  // puts the settings back as they were.
  void MenuFilePreferencesClick();
  TVantorelPreferencesForm* PreferencesForm();
  // Opening files, drops, pastes and the work and reference images' commands
  // (made with the recent lists, before the menus).
  TFileCommands* Files = nullptr;
  void MakeFileCommands();
  using TLutPresetChoice = TFileCommands::TLutPresetChoice;
  void CreateFileDropTargets();
  std::string WorkFileName;
  // The raw or OpenEXR file while its "_LogC.tif" stands in as the work file.
  std::string SourceFileName;
  std::string ReferenceFileName;
  std::string LastImageFolder;
  std::string WorkMetadataFileName;
  TImage64Holder ReferenceImage;
  TICCProfileBlob ReferenceProfile;
  // The metadata of the last image decoded (a 10 by 10 bitmap carrying it).
  std::shared_ptr<FIBITMAP> MetadataBitmap;
  bool ShowReference = false;
  bool CompareMode = false;
  // ---- editor pattern: bindings, tools, cursors, marquee, page commands ----
  TEditorToolControls EditorTools;
  TEditorPatternState EditorState;
  // The page selector's switches, the bindings, the tools and cursors, the
  // image view's presses, the tool keys and the page commands (a child of
  // the window, made with the page selector).
  class TEditorCommands* EditorCommands = nullptr;
  void MakeEditorCommands();
  // What a page is made from: the document, the undo history, the command
  // table (made before any page) and the on-image tool state.
  TPageContext PageContext();

  // ---- palettes, swatches, gradients and the external LUT's decomposition ----
  // All on the GUI thread (the swatches are widgets). The analyzer window's
  // swatch list and the window itself are set by whoever makes the window;
  // without them the swatch commands do nothing.
  TAnalyzerSwatches* SwatchList = nullptr;
  TVantorelAnalyzerForm* AnalyzerWindow = nullptr;
  std::unique_ptr<TVantorelGradientMatchingDlg> GradientMatchingDlg;
  void UpdateGradientAnalyzer();
  // The external LUT's decomposition (the External LUT menu).
  TDecomposeCommands* Decompose = nullptr;
  void MenuEditAutoMatchcolorgradienttoReferenceClick();
  // ---- colour matching (VantorelMainFormDialogs.cpp, ABGridMatchCommands.cpp) ----
  // "Match colors to reference..." (Ctrl+M).
  void MenuEditAutoMatchcolorstoReference1Click();
  // The A/B grid commands "Equalize Hue", "Equalize A/B", "Match A/B to Reference".
  TABGridMatchCommands* ABGridMatch = nullptr;  // a child of the window
  // The dialog, made at the first use and kept; a child of the window.
  TVantorelColorMatchDlg* ColorMatchDlg();
  TVantorelColorMatchDlg* MakeColorMatchDlg();
  void CreateColorMatchCommands();
  QMenu* MenuEdit = nullptr;
  QAction* MenuEditAutoMatchcolorstoReference1 = nullptr;
  QPointer<TVantorelColorMatchDlg> FColorMatchDlg;
  // ---- pages, keys and view commands (a child of the window) ----
  TMainFormPages* Pages = nullptr;
  // Makes the pages and the navigation and connects what they tell.
  void MakePages();
  // The window's own controls on the tools panel, where Layout puts them.
  void PlaceToolsPanelControls(const TToolsPanelLayout& layout, QWidget* panel);
  // The pages the window makes on their tab sheets.
  TChannelsPage* ChannelsPage = nullptr;
  TVolumePage* VolumePage = nullptr;
  TMaskPage* MaskPage = nullptr;
  TMasterPage* MasterPage = nullptr;
  TLogPanel* LogPanel = nullptr;
  void CreateMasterPage(QWidget* hidden);
  void CreateChannelsPage();
  void CreateVolumePage();
  // A page's switch request and notes reach the window; the on-image tools
  // let go of GridBox (null: none) when it goes.
  void ConnectPage(TPage& page, TDisplacementGridBox* gridBox);
  // A page's notes show in the window's pop-up notes.
  void ConnectPageNotes(TPage& page);
  void ApplyPageSwitch(int32_t item, bool on);
  void CreateMaskPage();
  void CreateCurves2DPage();
  void BindCurves2DPage();
  void CreateExtLutDock();
  void CreateMasterAndToolControls();
  void CreateAnalyzerWindow();
  void FreeAnalyzerWindow();

  // ---- the windows beside the main window (VantorelMainFormDialogs.cpp) ----
  TVantorelBatchProcessingForm& BatchWindow();
  // "Batch processing..." (Ctrl+B).
  void ShowBatchProcessing();
  bool OpenBatchFile(const std::filesystem::path& fileName);
  TVantorelLutManagerForm& LookManager();
  // View > "Look manager" (F3).
  void MenuLookmanagerClick();
  void OpenLookManagerFolder(const std::filesystem::path& folder);
  void LookManagerImageChanged();
  // View > "Separate image window" (F4), and its window closed by the user.
  void MenuViewSeparateimageWindowClick();
  void SeparateImageWindowHidden();
  bool LoadColorSwatches(const std::filesystem::path& fileName);
  // ---- recomputation and rendering (the feed's and the stages', forwarded) ----
  // The editors' stage LUTs and the stand-alone LUT of the current preset.
  TEffectStages& Stages() const { return *FStages; }
  std::unique_ptr<TEffectStages> FStages = std::make_unique<TEffectStages>(Doc);

  // ---- undo, redo, versions and history (the part's) ----
  TUndoCommands* UndoCommands = nullptr;
  // The command groups, made with the menus; their signals connected.
  void CreateCommandParts();
  // ---- signal path, work-image edits, outside programs, LUT export and the small dialogs ----
  // The picture under the pages and its editing (a child of the window,
  // made once the pages are).
  TSignalPathPanel* SignalPath = nullptr;
  void MakeSignalPathPanel();
  // Image menu: destructive edits of the work image.
  TImageEditCommands* ImageEdits = nullptr;
  // "Use Alpha Channel" (the view commands set it).
  bool UseAlphaChannel = false;
  // The exchanges with outside programs and the processed image (the
  // part's; "Save Image" asks for a file too, as none is known that it may
  // replace).
  TExchangeCommands* Exchange = nullptr;
  void SubmitLUTtoOnlineLUTStorage1Click() {}
  // The channel mixer's "Create color space transform matrix..." (Shift
  // follows the existing mix).
  void Createcolorspacetransformmatrix1Click(bool shift);

  // ---- preset files and the external LUT (commands/PresetFileCommands, commands/ExtLutCommands) ----
  // The preset files (the part's).
  TPresetFileCommands* PresetFiles = nullptr;
  QMenu* FileMenuRecentPresets = nullptr;
  std::shared_ptr<TMenuView> FileMenuRecentPresetsView;
  QAction* Import3DLFileexperimental1 = nullptr;
  // The external LUT's loading, panel handlers, menu and in-place commands
  // (a child of the window).
  TExtLutCommands* ExtLut = nullptr;
  // Makes it, connects its signals and adds its rows to the Edit and File
  // menus.
  void MakeExtLutCommands();
  TExtLutPanel* ExtLutPanel = nullptr;
  QMenu* ExternalLutPopupMenu = nullptr;
  // ---- 2D curves page (VantorelMainFormParts.cpp) ----
  TCurves2DPage* Curves2DPage = nullptr;
  // The plots and histograms behind the editors' boxes; made with the pages.
  QPointer<TDistributionView> Distributions;
  void MakeDistributionView();
  // ---- Curves page: model curves, wheels and rings, target tools, curve files ----
  QWidget* CurvesTabSheet = nullptr;
  TModelCurvesPage* ModelCurvesPage = nullptr;
  TRGBCurvesPage* RGBCurvesPage = nullptr;
  TCurveTargetToolState CurveTools;
  // The Curves page's curve files.
  TCurveFileCommands* CurveFiles = nullptr;
  void ExtractDroppedCurves(const std::string& fileName);
  // ---- the colour chart: panel, overlay, sampling and matching (commands/ChartCommands.cpp) ----
  // Made with the window's grid boxes; null before.
  TChartPanel* ChartPanel = nullptr;
  std::unique_ptr<TChartCommands> Chart;
  void MakeChartCommands();
  // "Match", the profile LUT and the curves from images (a child of the window).
  TChartMatchCommands* ChartMatch = nullptr;
  void ColorCheckerMatchGlyphSwitchClick(bool shift, bool alt, bool ctrl);
  // ---- on-image tools, picker, grand master, LOG and hidden pages (commands/ImageToolCommands,
  // VantorelMainFormParts.cpp) ----
  TOnImageToolControls ToolControls;
  // Keeps the transforms the picker's read-out holds alive.
  std::shared_ptr<const void> PickerTransformsInUse;
  TOnImageToolState ToolState;
  // The tools' press, drag and release on the colour sources, the picker
  // and the Curves page's target tools (a child of the window), made with
  // the Curves page and its signals connected.
  TImageToolCommands* ImageTools = nullptr;
  void MakeImageTools();

  // The grand master, the LOG group and the hidden pages.
  TMasterControls MasterControls;
  // The two change ends that record the sliders and knobs of many pages.
  void GrandMasterOpacityScrollBarChangeEnd(TController* sender);
  void ScaleBPlusKnobChangeEnd(TController* sender);
  // ---- the analyzer (AnalyzerHost(), built in VantorelMainFormParts.cpp) ----
  // Its View items, with the part's signals connected to the handlers.
  void CreateAnalyzerMenuItems();
  // The analyzer window's "Recent swatches files" from the window's list.
  void FillRecentSwatchesMenu();
  std::shared_ptr<TMenuView> RecentSwatchesView;
  QMenu* RecentSwatchesMenu = nullptr;

  // ---- C/L grid page (VantorelMainFormParts.cpp) ----
  TCLGridPage* CLGridPage = nullptr;
  void CreateCLGridPage(QWidget* sheet);
  // The boxes follow the page's size; the tools stay under them.
  void CLGridTabSheetResize();

  // ---- display colour (a child of the window, made and wired by MakeDisplayColour) ----
  TDisplayColour* DisplayColour = nullptr;
  void MakeDisplayColour();

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  // What the adapters for the lower layers reach.
  TWindowHostParts HostParts();
  // Runs Step; a failure shows Message (and logs it) and returns false.
  bool Guarded(const std::string& message, const std::function<void()>& step);
  void GeometrySettled();
  void WatchScreen();

  bool FShownOnce = false;
  bool FDestroyed = false;
  bool FClosed = false;
  bool FScreenWatched = false;
  QTimer* FGeometryTimer = nullptr;
  TVantorelBatchProcessingForm* FBatchWindow = nullptr;
  TVantorelLutManagerForm* FLookManager = nullptr;
  bool FLookManagerStale = false;
  TVantorelImageWindowForm* FImageWindow = nullptr;
  std::unique_ptr<TMainFormServices> FServices;
  std::unique_ptr<TMainFormLutBrowserHost> FLutBrowserHost;
  std::unique_ptr<TAnalyzerView> FAnalyzerHost;
  // Replies of a request made by this window reach it only while it lives.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// The one main window while it exists.
extern TVantorelMainForm* VantorelMainForm;
