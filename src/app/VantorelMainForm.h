#pragma once
// TVantorelMainForm: the main window. It owns the document (it is one), the
// update check, the once-a-second timer, and runs the program's start-up,
// first showing and shut-down as guarded steps: a step that fails shows its
// own text and the next step runs, so a damaged part of the window neither
// stops the program from starting nor from closing. It makes its pages and
// the windows beside it itself and reaches each through a typed member.

#include <QMainWindow>
#include <QPointer>
#include <QSocketNotifier>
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

#include "app/commands/CommandTexts.h"
#include "app/document/Texts.h"
#include "app/pages/CurveTargetTools.h"
#include "app/view/AnalyzerView.h"
#include "app/view/EffectStages.h"
#include "app/pages/CLGridPage.h"
#include "app/pages/EditorPattern.h"
#include "app/document/ExtLutFolder.h"
#include "app/pages/MasterPage.h"
#include "app/pages/OnImageTools.h"
#include "app/pages/Page.h"
#include "app/document/VantorelDocument.h"
#include "app/pages/SignalPathLayout.h"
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
class TExchangeCommands;
class TPresetFileCommands;
class TCurveFileCommands;
class TUndoCommands;
class TDecomposeCommands;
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

// A measured chart patch as the plots mark it: its colour in the working
// space (0..1) and its weight (0 leaves it out).
struct TChartPatchMark {
  float R = 0, G = 0, B = 0;
  float Weight = 1;
};
struct TColorPairs;

class TVantorelMainForm : public QMainWindow, public ILutView {
  Q_OBJECT

public:
  // Runs FormCreate.
  explicit TVantorelMainForm(QWidget* parent = nullptr);
  // Runs FormDestroy.
  ~TVantorelMainForm() override;

  // The document the window shows and edits: the preset, its calculator and
  // renderer, the images and the undo histories.
  TVantorelDocument Doc{*this, [this] { return ActiveGridLattice(); }};

  // ---- window events ----
  void FormCreate();
  void FormShow();
  void FormActivate();
  // True when the window may close.
  bool FormCloseQuery();
  void FormClose();
  void FormDestroy();

  // ---- the document ----
  void InitDefaultPreset();
  void ResetPreset(bool lockMask);
  void MenuFileNew1Click();
  void MenuExitClick();
  void UpdateTranslatedCaptions();
  void LoadSettingsFromRegistry(bool all);
  void SaveSettingsToRegistry();
  void SwitchLanguage();
  void PageControl1Change();
  // The pages whose boxes follow the page control's size (C/L, curves,
  // mask); the others lay themselves out as their sheets resize.
  void LayOutPages();
  // The icon buttons' pictures and the boxes' read-out names, once all
  // controls exist.
  void AssignControlIcons();
  // The tools panel's width (the splitter's left), kept in its range.
  void SetToolsWidth(int32_t width);
  int32_t ToolsWidth() const;
  void UpdateCaption();
  void SetPresetName(const std::string& name);
  // Reads a preset snapshot into the document; a snapshot that cannot be
  // read leaves the document as it was. Name becomes the preset's name.
  bool LoadPresetSnapshot(const std::string& bytes, const std::string& name);
  // A new LUT of the current preset at Size levels (MaskOnly: the mask
  // stage alone), made without touching the calculator's cached stages and
  // carrying the preset's snapshot; nullptr when the size cannot be made.
  std::unique_ptr<T3DLUTWithStatistics> CompileLut(int32_t size, bool withExtLutSettings = false,
                                                   bool maskOnly = false);
  // The size exports use: the preferences' export size while "Always save
  // 3DLUT with size 64" is checked, else LutSize.
  int32_t GetExportLutSize() const;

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

  // ---- command line ----
  void ProcessCommandLineSettings();
  void ProcessCommandLineLoading();
  void ProcessCommandLineOperations();

  // ---- fields ----
  std::array<TFileDrop*, 4> FileDrops{};
  bool Closing = false;
  TDisplacementGridBox* ActiveGridBox = nullptr;
  // The state the A/B and C/L pages share with the window, and the A/B
  // page's signals to the window's handlers (VantorelMainFormParts.cpp).
  TGridPageState GridPageState();
  void ConnectTransformPage(TTransformPage& page);
  // The A/B page's highlights (0) and shadows (1) grid boxes; null before
  // the page is made.
  TDisplacementGridBox* ABGridBox(int32_t which) const;
  std::unique_ptr<TPopupNotifier> PopupNotifier;
  std::filesystem::path TempImportFileName;
  // The six recent-file lists, in the order RecentImages, RecentPresets,
  // RecentColorSwatches, RecentLuts, RecentChannelMixerPresets,
  // RecentProofingProfiles.
  enum TRecentList { RecentImages, RecentPresets, RecentColorSwatches, RecentLuts, RecentChannelMixerPresets,
                     RecentProofingProfiles, RecentListCount };
  std::array<std::unique_ptr<TRecentFiles>, RecentListCount> RecentLists;
  int32_t SignalPathHoverId = -1;
  bool BlockEditingEnabled = false;
  int32_t HiddenKeyCounter = 0;
  bool CompareVertical = false;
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
  // The lattice of the grid box the previews act on; nullptr when none.
  const T2DEnvelopeDots* ActiveGridLattice() const;
  // The single-channel view of the image menu; read by the renderer.
  uint8_t ViewChannelsMode() const override { return FViewChannels.load(); }
  void SetViewChannelsMode(uint8_t mode);
  // A calculation finished while the program was ready.
  void AfterLutCalculation();
  void UpdateAnalyzerWindow() override;
  void UpdatePicker() override;
  void RepaintImageView() override;
  bool CalcAnalyzer(bool vectorscopeOnly) override;

  // ---- preferences and opening files ----
  // File > "Preferences...": OK keeps the edits and applies them, Cancel
  // puts the settings back as they were.
  void MenuFilePreferencesClick();
  TVantorelPreferencesForm* PreferencesForm();
  // Opens one file by its extension. LutPreset: whether a LUT file that
  // carries a preset asks before loading it (files named on the command
  // line follow the preference instead).
  enum class TLutPresetChoice { Ask, Preference };
  void OpenFileByType(const std::string& fileName, bool warnExistingLogC, bool resolveLast,
                      TLutPresetChoice lutPreset = TLutPresetChoice::Ask);
  // The work image from a file. Decoding and conversion happen aside: any
  // failure leaves the image, names, profile, metadata and DocumentUnchanged
  // as they were and returns false.
  bool LoadPicture(const std::string& fileName, bool silent, bool refit, bool warnExistingLogC);
  bool LoadReferencePicture(const std::string& fileName);
  void OpenDroppedFiles(const TFileNameList& files);
  void FormDropFiles(const std::vector<std::string>& names);
  void CreateFileDropTargets();
  void FileDrop1Drop(TFileDrop* sender);
  void FileDrop2Drop(TFileDrop* sender);
  void FileDrop3Drop(TFileDrop* sender);
  void FileDropReferenceDrop(TFileDrop* sender);
  // The six lists' reopen callbacks, set when the lists are made.
  void ConnectRecentLists();
  void OpenRecentImage(TRecentFiles* sender, const std::string& fileName);
  void OpenRecentPreset(TRecentFiles* sender, const std::string& fileName);
  void OpenRecentSwatches(TRecentFiles* sender, const std::string& fileName);
  void OpenRecentLut(TRecentFiles* sender, const std::string& fileName);
  void OpenRecentChannelMixerPreset(TRecentFiles* sender, const std::string& fileName);
  void OpenRecentProofingProfile(TRecentFiles* sender, const std::string& fileName);
  void LoadImageButtonClick();
  void MenuFileLoadNextFileClick(bool next);
  void MenuLoadreferenceimageClick();
  void MenuFileLoadNextReferenceFileClick(bool next);
  void FileInformation1Click();
  std::string FileInformationText();
  void PasteButtonClick();
  void Pasteimageasreference1Click();
  void PasteImageGlyphSwitchClick();
  void MenuImageSnapshotprocessedimageasreference1Click();
  // Edits the work image's pixels while no render pass reads them; when Edit
  // says the image changed, the window takes it up once (SourceImageChanged).
  void EditWorkImage(const std::function<bool()>& edit);
  void Swapworkandreferenceimages1Click();
  void Splitimagetoimageandreference1Click(bool horizontally);
  void Croptoalphachannelselection1Click();
  void Cropcenterpartonimageandreference1Click();
  void ShowReference1Click();
  // The File and Image menu items of the commands above.
  void CreateFileMenuItems();
  void FillRecentImagesMenu();
  QMenu* FileMenuOpenrecent = nullptr;
  std::shared_ptr<TMenuView> FileMenuOpenrecentView;
  std::string WorkFileName;
  // The raw or OpenEXR file while its "_LogC.tif" stands in as the work file.
  std::string SourceFileName;
  std::string ReferenceFileName;
  std::string LastImageFolder;
  std::string WorkMetadataFileName;
  std::string ReferenceMetadataFileName;
  TImage64Holder ReferenceImage;
  TICCProfileBlob ReferenceProfile;
  // The metadata of the last image decoded (a 10 by 10 bitmap carrying it).
  std::shared_ptr<FIBITMAP> MetadataBitmap;
  // The LOG maximum colour: R, G, B.
  std::array<uint16_t, 3> LogMaximumColor{65535, 65535, 65535};
  bool ShowReference = false;
  bool CompareMode = false;
  // ---- editor pattern: bindings, tools, cursors, marquee, page commands ----
  TEditorToolControls EditorTools;
  TEditorPatternState EditorState;
  // The current PagesRadioGroup item (the A/B page when there is no selector).
  int32_t CurrentPageItem() const;
  // Turns the inner switch of page Item, or the unit's parameter when the
  // selector is missing.
  void SetPageSwitch(int32_t item, bool on);
  bool PageSwitch(int32_t item) const;
  void BindPresetControls();
  // The pages made so far that bind preset parameters, in binding order.
  std::vector<TPage*> BindingPages() const;
  // What a page is made from: the document, the undo history, the command
  // table (made before any page) and the on-image tool state.
  TPageContext PageContext();
  void InvalidateMaskStage();
  // The editor pattern's change step: stale stages from Stage on, then a
  // recomputation unless an update lock is held.
  void EditorChange(int32_t stage);
  void TransformBrightnessKnobChange(TController* sender);
  void SelectToolForPage();
  void UpdateToolCursors();
  void ApplyToolCursors();
  void ToolQelRadioGroupChange(TController* sender);
  void ABGridTATTypeRadioGroupChange(TController* sender);
  void WhiteBalancePickerGlyphSwitchClick(TController* sender);
  void SetColorDropTarget(QWidget* control);
  void Image1MouseDown(TImageWithZoom* sender, Qt::MouseButton button, int x, int y);
  void Image1MouseMove(TImageWithZoom* sender, int x, int y);
  void Image1MouseUp(TImageWithZoom* sender, Qt::MouseButton button, int x, int y);
  void ImageWithZoom1Selection(TImageWithZoom* sender);
  void SelectGridDotsInMarquee(bool remove);
  void ShowExperimentalControls();
  void Turncurrenttabonoff1Click();
  void MenuRandomizeCurrentPageClick();
  void ResetTab1Click();
  // "Reset Mask" and the mask page's reset switch, recorded under Caption.
  void ResetMask(const std::string& caption);
  void Resetall1Click();
  void Autooffset1Click();

  // ---- palettes, swatches, gradients and the external LUT's decomposition ----
  // All on the GUI thread (the swatches are widgets). The analyzer window's
  // swatch list and the window itself are set by whoever makes the window;
  // without them the swatch commands do nothing.
  TAnalyzerSwatches* SwatchList = nullptr;
  TVantorelAnalyzerForm* AnalyzerWindow = nullptr;
  std::unique_ptr<TVantorelGradientMatchingDlg> GradientMatchingDlg;
  // The palette LUT of the grand master's colours (Only: one, -1 all).
  void CalcLutKuler(int32_t only);
  void MenuEditCreateColorPaletteFromImageClick();
  void UpdateGradientAnalyzer();
  // The external LUT's decomposition (the External LUT menu).
  TDecomposeCommands* Decompose = nullptr;
  void DecomposeExtLutChanged();
  void ShowReplacedPreset(const std::string& name);
  void MenuEditAutoMatchcolorgradienttoReferenceClick();
  // ---- colour matching (VantorelMainFormDialogs.cpp, ABGridMatchCommands.cpp) ----
  // "Match colors to reference..." (Ctrl+M).
  void MenuEditAutoMatchcolorstoReference1Click();
  // The A/B grid commands "Equalize Hue", "Equalize A/B", "Match A/B to Reference".
  TABGridMatchCommands* ABGridMatch = nullptr;  // a child of the window
  void EqualizeHue1Click();
  void EqualizeAB1Click();
  void MatchABtoreference1Click();
  // The dialog, made at the first use and kept; a child of the window.
  TVantorelColorMatchDlg* ColorMatchDlg();
  TVantorelColorMatchDlg* MakeColorMatchDlg();
  void CreateColorMatchCommands();
  QMenu* MenuEdit = nullptr;
  QAction* MenuEditAutoMatchcolorstoReference1 = nullptr;
  QPointer<TVantorelColorMatchDlg> FColorMatchDlg;
  // ---- pages, keys and view commands (a child of the window) ----
  TMainFormPages* Pages = nullptr;
  // The pages the window makes on their tab sheets.
  TChannelsPage* ChannelsPage = nullptr;
  TVolumePage* VolumePage = nullptr;
  TMaskPage* MaskPage = nullptr;
  TMasterPage* MasterPage = nullptr;
  TLogPanel* LogPanel = nullptr;
  void CreateMasterPage(QWidget* hidden);
  void CreateChannelsPage();
  void RefreshChannelsPage();
  void ChannelMixerGridChanged();
  void ChannelMixerReset();
  void CreateVolumePage();
  // A page's switch request and notes reach the window; the on-image tools
  // let go of GridBox (null: none) when it goes.
  void ConnectPage(TPage& page, TDisplacementGridBox* gridBox);
  void ApplyPageSwitch(int32_t item, bool on);
  void CreateMaskPage();
  void RedrawMaskImage();
  void ShowMaskPreviewKey();
  void CreateCurves2DPage();
  void BindCurves2DPage();
  void ResetCurves2DPage();
  void RandomizeCurves2DPage();
  void RandomizeCurvesPage();
  void ShowExtractedRGBCurves();
  void CreateExtLutDock();
  void CreateMasterAndToolControls();
  void ApplyPickerSettings();
  bool DoToolAction(const std::string& verb, const std::string& argument);
  void UpdateLogSelectorCaptions();
  void CreateAnalyzerBuffers();
  void CreateAnalyzerWindow();
  void FreeAnalyzerWindow();
  // "Randomize current tab" and the page switch's Ctrl+click reset of page Item.
  void RandomizePage(int32_t item);
  void ResetPageTool(int32_t item);
  void ShowNotification(const std::string& text);
  void SetToolIndex(int32_t index);
  // The tool keys Q..I (tool 0..7) and Shift+8, Shift+9.
  void ToolKey(int32_t tool, bool nextSubtool);
  void ToggleSwitchKey(int32_t digit);
  // A block of the signal path shows its unit on its page.
  void BindBlockPage(TLUTProcessingUnit* unit);
  void MaskHistogramRange(int32_t& lo, int32_t& hi);
  // The raw file's white balance multipliers and its camera matrix.
  void SetWhiteBalanceFromRaw(float red, float green, float blue);
  void SetColorMatrixFromRaw(const TMixerMatrix& matrix, int rawColourItem);

  // ---- the image view (VantorelMainFormView.cpp) ----
  TImageWithZoom* ImageView() const;
  // The view shows the document's work and reference images.
  void ConnectImageView();
  // The visible part of the work image at view resolution, after the view
  // re-applied its zoom (rebuilding its rectangles when Rebuild).
  const TImage64* VisiblePartOfView(bool rebuild);
  void DisplayResult(const TImage32& result) override;
  int32_t MainBitmapWidth() const override;
  void PaintBefore(const TImage32& before);
  // A new work image: the view takes its size.
  void ImageViewResize();
  // The work image's pixels changed in place (and its size when SizeChanged).
  void RefreshImageView(bool sizeChanged);
  void ReferenceImageChanged();
  // Takes Image as the reference and tells the view, which sizes its
  // reference pane from the image it is told about.
  void SetReferenceImage(TImage64Holder&& image);
  void SetShowBefore(bool on);
  void SetShowReference(bool on);
  // "Show Reference" is on and "Compare" off.
  bool ShowingReference() const;
  bool CompareViewOn() const;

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
  // ---- recomputation and rendering (VantorelMainFormRecompute.cpp) ----
  // The editors' stage LUTs and the stand-alone LUT of the current preset.
  TEffectStages& Stages() const { return *FStages; }
  std::unique_ptr<TEffectStages> FStages = std::make_unique<TEffectStages>(Doc);
  void RefreshChartOverlay();
  void GetProcessingBitmap();
  void RenderBefore();
  void SourceImageChanged();
  void ReprocessSourceImage();
  void ImageChanged();
  void OnPresetChanged(TVantorelPreset* preset, int32_t stage);
  // Nullptr effect: the current one.
  const T3DLut* GetEffectStageLut(const TLUTProcessingUnit* effect) const;
  void DoButtonClick1();
  void CalcLutOperations();
  void ShowResultView();
  // The two commands other processes may send to the window's socket in
  // the user's runtime folder: 16 recomputes, 17 repaints as a pass's end.
  static constexpr int32_t WindowMessageUpdateImage = 16;
  static constexpr int32_t WindowMessageRepaint = 17;
  void RunWindowMessage(int32_t message);
  // Listens on the socket (user-only); false when it cannot be made.
  bool StartMessageSocket();
  void StopMessageSocket();
  std::filesystem::path MessageSocketPath() const { return FMessageSocketPath; }

  // ---- undo, redo, versions and history (the part's) ----
  TUndoCommands* UndoCommands = nullptr;
  void ClearIsolation();
  // The command groups, made with the menus; their signals connected.
  void CreateCommandParts();
  // ---- signal path, work-image edits, outside programs, LUT export and the small dialogs ----
  // The picture under the pages (24 bits a pixel) and the control showing it.
  TBitmap SignalPathBitmap;
  QWidget* SignalPathImage = nullptr;
  void DrawSignalPath();
  TSignalPathInputs SignalPathInputs() const;
  void SignalPathImageMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
  void SignalPathImageMouseMove(int x, int y);
  void SignalPathImageMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
  void SignalPathImageDblClick();
  // "Enable" and "Delete" of a block, at the mouse.
  QMenu* BlockDiagramPopupMenu = nullptr;
  void PopupBlockMenu(int x, int y);
  void BindSelectedBlockPage(int32_t index);
  void OnChainStructureChanged();
  void OnChainEffectActivated();
  void BlockMenuDeleteEffectClick();
  void MenuAddEffectClick(int32_t effectType);
  // The "+" switch of the block-diagram layout and its menu of effect types.
  TGlyphSwitch* AddEffectGlyphSwitch = nullptr;
  QMenu* AddEffectPopupMenu = nullptr;
  void AddEffectGlyphSwitchClick();
  void SwitchToBlockDiagramLayout();
  uint8_t GetSelectedEffectType() const;
  // Image menu: destructive edits of the work image.
  TImageEditCommands* ImageEdits = nullptr;
  // The look went into the work image: the preset starts anew.
  void StartPresetOverBakedImage();
  // The pages, the external LUT's read-out and the signal path show the
  // preset the document just read; false when a page failed to.
  bool ShowLoadedPreset();
  // "Use Alpha Channel" (the view commands set it).
  bool UseAlphaChannel = false;
  // "Export 3DLUT File..."; Chooser stands in for the dialogs in tests.
  void SaveTo3dLutButtonClick();
  // The exchanges with outside programs and the processed image (the
  // part's; "Save Image" asks for a file too, as none is known that it may
  // replace).
  TExchangeCommands* Exchange = nullptr;
  void SubmitLUTtoOnlineLUTStorage1Click() {}
  // Puts an image handed over by another program into the document as the
  // work image (or, AsReference, as the reference through the hooks); Name
  // is the file name the caption shows.
  bool TakeImportedImage(TImage64& image, TICCProfileBlob& profile, bool asReference, const std::string& name);
  // The channel mixer's "Create color space transform matrix..." (Shift
  // follows the existing mix).
  void Createcolorspacetransformmatrix1Click(bool shift);

  // ---- preset files and the external LUT (VantorelMainFormPresets.cpp, VantorelMainFormExtLut.cpp) ----
  // The preset files (the part's).
  TPresetFileCommands* PresetFiles = nullptr;
  // A preset file was loaded or saved: the pages, the list and the name.
  void ShowLoadedPresetFile(const std::string& fileName);
  void ShowSavedPresetFile(const std::string& fileName);
  void FillRecentPresetsMenu();
  QMenu* FileMenuRecentPresets = nullptr;
  std::shared_ptr<TMenuView> FileMenuRecentPresetsView;
  QAction* Import3DLFileexperimental1 = nullptr;
  // The external LUT's loading, panel handlers, menu and in-place commands
  // (a child of the window).
  TExtLutCommands* ExtLut = nullptr;
  bool LoadExternalLUT(const std::string& fileName);
  bool LoadExternalLUTFromStream(const std::string& bytes, const std::string& fileName);
  void UpdateExtLutInfo();
  void ExternalLUTGlyphSwitchClick();
  void FillRecentLutsMenu();
  int32_t GetCompileLutSize() const { return GetExportLutSize(); }
  TExtLutPanel* ExtLutPanel = nullptr;
  QMenu* ExternalLutPopupMenu = nullptr;
  void CreateExtLutCommands();
  // The commands that replace the whole preset with or by the external LUT.
  void CompileLUTandloaditasexternalLUT1andResetClick(bool reset);
  void MenuEditSwitchcurrentandExtLutClick();
  void LoadExtLUTPresetloosingcurrentpresetsettings1Click();
  void SmoothExtLUT1Click();
  // ---- 2D curves page and the distribution overlays (VantorelMainFormParts.cpp,
  // VantorelMainFormDistributions.cpp) ----
  TCurves2DPage* Curves2DPage = nullptr;
  // Its lattice boxes R/B, R/G, G/B (null before the page is made).
  std::array<TDisplacementGridBox*, 3> Curves2DGridBoxes() const;
  // The plots and histograms behind the editors' boxes; made with the pages.
  QPointer<TDistributionView> Distributions;
  void MakeDistributionView();
  void DrawABDistribution(bool recompute);
  void DrawCLDistribution(bool recompute);
  void Draw2DCurvesDistribution(bool recompute);
  void UpdateCurrentHistogram();
  void UpdateModelCurvesHistograms();
  void UpdateRGBCurvesHistograms();
  void UpdateMaskHistograms();
  void Curves2DTabSheetShow();
  void UpdateImageStateLabel();
  void SelectABGridBoxByLightness(bool notify, double lightness);
  // True when the key went to the current grid box.
  bool ImageWithZoom1KeyDown(int key, Qt::KeyboardModifiers keys);
  // ---- Curves page: model curves, wheels and rings, target tools, curve files ----
  // Both halves of the page and the target tools' controls, made in Sheet
  // and handed to the bindings and the tool rules (the page hooks call it).
  void CreateCurvesPages(QWidget* sheet);
  QWidget* CurvesTabSheet = nullptr;
  TModelCurvesPage* ModelCurvesPage = nullptr;
  TRGBCurvesPage* RGBCurvesPage = nullptr;
  // The curve box the on-image picking acts on.
  TEnvelopeGraphBox* ActiveCurveBox = nullptr;
  TQelColorWatch* BrushColor = nullptr;
  TQelColorPlateShape* CurvesPickerColorShape = nullptr;
  TGlyphSwitch* CurvesColorLMinusGlyphSwitch = nullptr;
  TGlyphSwitch* CurvesColorLPlusGlyphSwitch = nullptr;
  TCurveTargetToolState CurveTools;
  void CurvesTabSheetResize();
  void FilmCurveComboBoxControllerChange(TController* sender);
  void MakeLightnessCurveGlyphSwitchClick();
  void CurvesTATTypeRadioGroupChange();
  void CurvesColorPickerGlyphSwitchChange();
  void ParkToolSelectors();
  // L- (Plus false) and L+.
  void CurvesColorLMinusGlyphSwitchChange(bool plus);
  // A press on the image with the Curves page active: the colours 0x00RRGGBB
  // after stage LUTs 3 and 4.
  void CurvesMouseDown(uint32_t stageColor2, uint32_t stageColor3, bool shiftAndCtrl, Qt::KeyboardModifiers shift);
  void CurvesSetPoint(const TCurveToolColor& source, const TCurveToolColor& target, bool first);
  // The Curves page's curve files.
  TCurveFileCommands* CurveFiles = nullptr;
  void ExtractDroppedCurves(const std::string& fileName);
  // ---- the colour chart: panel, overlay, sampling and matching (VantorelMainFormChart*.cpp) ----
  // Made with the window's grid boxes; null before.
  TChartPanel* ChartPanel = nullptr;
  // The measured chart patches and the chart's exposure shift in stops;
  // false while there is no measured chart.
  bool ChartPatchMarks(std::vector<TChartPatchMark>& patches, double& stops) const;
  void ShowExperimentalChartControls();
  bool DoChartAction(const std::string& verb, const std::string& argument);
  void CreateChartPanel();
  bool ChartToolSelected() const;
  void UpdateChartOverlayControls();
  void UpdateColorCheckerGridBackground();
  void InitializeColorCheckerGrid();
  void ColorCheckerGridEditResetGlyphSwitchClick(bool shift);
  void DetectChart();
  // "Matching: N%" in the Delta E label; repaints and runs pending events
  // at most every 50 ms.
  void ShowMatchingProgress(int32_t percent);
  bool LoadTessellonFile(const std::filesystem::path& fileName, bool showErrors = true);
  void ColorCheckerTypeComboBoxChange();
  // The patch of the current dot, -1 without one.
  int32_t ChartCurrentPatch() const;
  void UpdatePatchNeutralLabel();
  void ColorCheckerGridEditAddWatchGlyphSwitchClick(bool shift);
  void TessellonPopupMenuGlyphSwitchClick();
  void TessellonExposureCompensationMenuItemClick();
  void ChartWhitePointClick(int32_t which);
  void SetExposureFromChart(bool toReference);
  // Samples the pairs (UpdateColorCheckerStatistics); false for swatches.
  bool SampleChartPairs(TColorPairs& pairs);
  void CalculateColorCheckerDeltaE();
  // The patches' lines over the A/B boxes (samples through "Transform A/B")
  // and the C/L boxes (through "Transform All") while "Color Chart points"
  // is checked, and the four boxes repainted.
  void UpdateChartPlaneLines();
  void DeltaELabelClick(bool shift);
  void ColorCheckerRotateClick(int32_t tag);
  void ChartApplyBlackWhitecompensationtoimageClick();
  void MenuChartSampleMapClick(bool whites);
  std::string TessellonPatchIndexToName(int32_t index) const;
  // "Match", the profile LUT and the curves from images (a child of the window).
  TChartMatchCommands* ChartMatch = nullptr;
  void ColorCheckerMatchGlyphSwitchClick(bool shift, bool alt, bool ctrl);
  bool ExtractCurves(const std::filesystem::path& fileName);
  void CurvesGradeGlyphSwitchClick();
  // Milliseconds of the last profile LUT build.
  int64_t LastProfilingResult = 0;
  // Milliseconds spent building profile LUTs and how many were built.
  int64_t MatchingTimeTotal = 0;
  int32_t MatchingTimeCount = 0;
  // The included patches for the measurement export (reference L*, the
  // sample and the reference as text, the sample's mean in linear light).
  bool ChartMeasurements(std::vector<TChartMeasurement>& patches, double& exposure);
  // ---- on-image tools, picker, grand master, LOG and hidden pages (VantorelMainFormTools.cpp,
  // VantorelMainFormParts.cpp) ----
  TOnImageToolControls ToolControls;
  // Keeps the transforms the picker's read-out holds alive.
  std::shared_ptr<const void> PickerTransformsInUse;
  TOnImageToolState ToolState;
  // A press, move or release on any colour source. Color is 0xAARRGGBB;
  // IsTarget: the colour is a target (reference pane, "G" swatch) and goes
  // through no stage.
  void ColorSourceMouseDown(uint32_t color, Qt::MouseButton button, Qt::KeyboardModifiers shift, bool isTarget,
                            int x, int y);
  void ColorSourceMouseMove(uint32_t color, Qt::KeyboardModifiers shift, bool isTarget, int x, int y);
  void ColorSourceMouseUp(uint32_t color, Qt::KeyboardModifiers shift);
  void ColorSwatchColorMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  void ColorSwatchColorMouseMove(QObject* sender, Qt::KeyboardModifiers shift, int x, int y);
  void ColorSwatchColorMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  void DoTool(uint32_t color, int32_t l, int32_t p, int32_t q, bool shift);
  void DoInTool(int32_t l, int32_t p, int32_t q, bool shift);
  void DoOutTool(int32_t l, int32_t p, int32_t q, bool shift);
  void DoReplaceTool(float sourceL, float sourceP, float sourceQ, float targetL, float targetP, float targetQ,
                     const TReplaceTool& tool);
  // True when the pick set the white balance.
  bool PickWhiteBalance(uint32_t color, bool runInputStages);
  // The picker read-out and markers (UpdatePicker runs it first).
  void UpdatePickerReadout();
  void UpdatePickerVariability();
  void Switchpickerformat1Click();
  void ImageWithZoom1MouseLeave();
  // The colour through a stage LUT of the calculator (1..6), or the mask-key
  // LUT (0); unchanged when that LUT is not computed.
  uint32_t ThroughStageLut(uint32_t color, int32_t stage);
  // The tool code of the tool selector, -1 when none is selected.
  int32_t CurrentToolCode() const;

  // The grand master, the LOG group and the hidden pages.
  TMasterControls MasterControls;
  // The two change ends that record the sliders and knobs of many pages.
  void GrandMasterOpacityScrollBarChangeEnd(TController* sender);
  void ScaleBPlusKnobChangeEnd(TController* sender);
  void TessellonPatchNeutralLabelClick();
  // ---- the analyzer (AnalyzerHost(), built in VantorelMainFormParts.cpp) ----
  // Its View items, with the part's signals connected to the handlers.
  void CreateAnalyzerMenuItems();
  void LUTStatistics1Click();
  // The analyzer window's "Recent swatches files" from the window's list.
  void FillRecentSwatchesMenu();
  std::shared_ptr<TMenuView> RecentSwatchesView;
  QMenu* RecentSwatchesMenu = nullptr;

  // ---- C/L grid page (VantorelMainFormParts.cpp) ----
  TCLGridPage* CLGridPage = nullptr;
  // The page's two lattices' boxes; null before the page is made.
  std::array<TDisplacementGridBox*, 2> CLGridBoxes() const;
  void CreateCLGridPage(QWidget* sheet);
  // The boxes follow the page's size; the tools stay under them.
  void CLGridTabSheetResize();
  // Binds the preset's unit and takes its axis angle.
  void BindCLGridPage();

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  // Runs Step; a failure shows Message (and logs it) and returns false.
  bool Guarded(const std::string& message, const std::function<void()>& step);
  void GeometrySettled();
  void WatchScreen();

  bool FShownOnce = false;
  bool FDestroyed = false;
  bool FClosed = false;
  bool FScreenWatched = false;
  QTimer* FGeometryTimer = nullptr;
  // What the view paints its own pictures through (the renderer takes the
  // current set itself).
  bool TakeViewTransforms();
  std::shared_ptr<const TDisplayTransforms> FViewTransforms;
  cmsHTRANSFORM FViewTransform8 = nullptr;
  cmsHTRANSFORM FViewTransform16 = nullptr;
  std::atomic<int32_t> FMainBitmapWidth{0};
  std::atomic<uint8_t> FViewChannels{0};
  TVantorelBatchProcessingForm* FBatchWindow = nullptr;
  TVantorelLutManagerForm* FLookManager = nullptr;
  bool FLookManagerStale = false;
  TVantorelImageWindowForm* FImageWindow = nullptr;
  std::unique_ptr<TMainFormServices> FServices;
  std::unique_ptr<TMainFormLutBrowserHost> FLutBrowserHost;
  std::unique_ptr<TAnalyzerView> FAnalyzerHost;
  void MessageSocketReady();
  int FMessageSocket = -1;
  QPointer<QSocketNotifier> FMessageNotifier;
  std::filesystem::path FMessageSocketPath;
  // Replies of a request made by this window reach it only while it lives.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// The one main window while it exists.
extern TVantorelMainForm* VantorelMainForm;
