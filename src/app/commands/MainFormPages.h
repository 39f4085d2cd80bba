#pragma once
// TMainFormPages: how the user moves around the main window. The page
// selector with its per-page switches above the tab pages, the keyboard
// (page, tool and zoom keys and the hidden keys of the experimental
// functions), the shortcut filter, the image view's show modes, single-
// channel views, zoom and turn commands, the view's background, the layout
// on resize, pop-up notes, diagnostics and the Help and Window commands. It
// is made with what it reads (the document, the command table, the grid
// state, the window's frame and menus) and tells the window what else must
// happen by its signals; it lives as the window's child.

#include "app/pages/GridPageState.h"
#include "app/commands/ChartCommands.h"
#include "app/pages/Page.h"
#include "app/pages/ToolsPanel.h"
#include "app/pages/WindowLayout.h"
#include "platform/KeyboardLayout.h"
#include <QKeySequence>
#include <QObject>
#include <QPointer>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QEvent;
class QKeyEvent;
class QMainWindow;
class TPopupNotifier;
struct TOnImageToolControls;
class QMenu;
class QStackedWidget;
class QWidget;
class TController;
class TDisplacementGridBox;
class TGlyphSwitch;
class TImageWithZoom;
class TQelRadioGroup;
class TTransformPage;
class TVantorelAboutForm;

// The export's lines: each patch, "=C" (LinesBefore + 1) "*$G$" and its line
// number, the exposure on the first line only; every "." becomes ",".
std::string ChartMeasurementText(const std::vector<TChartMeasurement>& patches, double exposure, int32_t linesBefore);

// The 31 lines "RGB: v -> L: L -> RGB: v'" of grey levels 0, 4, .., 120
// through Lab and back.
std::string DiagnosticsGreyLevels();

// What the pages and the navigation are made with.
struct TMainFormPagesSetup {
  // The frame the tools dock, the menu bar and the notes belong to.
  QMainWindow& Window;
  TPageContext Context;
  TGridPageState Grid;
  // The panel the image view fills.
  QWidget* ImagePanel = nullptr;
  // "Batch processing..." stands just above Exit.
  QMenu* FileMenu = nullptr;
  QAction* ExitItem = nullptr;
  // The room left under the A/B panel for its lower tools.
  const int32_t& SignalPathMargin;
  // The replace tools' colour shows with the pages that have those tools.
  const TOnImageToolControls& ToolControls;
};

class TMainFormPages : public QObject {
  Q_OBJECT

public:
  explicit TMainFormPages(const TMainFormPagesSetup& setup);
  ~TMainFormPages() override;

  // ---- controls ----
  TQelRadioGroup* PagesRadioGroup = nullptr;
  QStackedWidget* PageControl1 = nullptr;
  // The tab sheets by page item; the A/B sheet is the Transform page.
  std::array<QWidget*, PageItemCount> TabSheets{};
  TTransformPage* Transform = nullptr;
  TImageWithZoom* ImageWithZoom1 = nullptr;
  TGlyphSwitch* CompareCheckBox = nullptr;
  TToolsPanel* ToolsPanel = nullptr;

  // ---- menus ----
  QMenu* MenuView = nullptr;
  QMenu* MenuEdit = nullptr;
  QMenu* MenuWindow = nullptr;
  QMenu* MenuHelp = nullptr;
  QMenu* ImagePopupMenu = nullptr;
  QMenu* ShowSeparateChannels = nullptr;
  QMenu* ImageShowSeparateChannels = nullptr;
  QAction *MenuImageZoomfull1 = nullptr, *MenuImageZoom111 = nullptr, *MenuImageZoom1 = nullptr,
          *MenuImageZoomout1 = nullptr;
  QAction *Zoomreferencein1 = nullptr, *Zoomreferenceout1 = nullptr, *Zoomreferencefull1 = nullptr;
  QAction* MenuViewSyncReferenceZoom = nullptr;
  QAction *ShowResult1 = nullptr, *MenuViewShowBefore1 = nullptr, *ShowReference1 = nullptr;
  QAction *Compare1 = nullptr, *Comparevertical1 = nullptr, *Splitcompare1 = nullptr, *ViewSwapBeforeAfter1 = nullptr;
  QAction* MenuViewColorPlane = nullptr;
  QAction* Showclipwarnings1 = nullptr;
  // "RGB Composite" .. "CMYK Black", Tags 2..10, in the View menu and the
  // image pop-up menu.
  std::array<QAction*, 9> SingleChannelItems{};
  std::array<QAction*, 9> ImageSingleChannelItems{};
  QAction *MenuImageTurnCCW = nullptr, *TurnCW1 = nullptr;
  QAction* MenuImageUseAlphaChannel = nullptr;
  QAction* MenuViewSeparateimageWindow = nullptr;
  QAction* MenuLookmanager = nullptr;
  QAction* MenuFileBatchprocessing = nullptr;
  QAction *MenuWindowNextPage = nullptr, *MenuWindowPrevPage = nullptr, *Nextwindow1 = nullptr;
  QAction *Visitsite1 = nullptr, *WhatsNew1 = nullptr, *About1 = nullptr;
  std::array<QAction*, 7> BackgroundItems{};  // "Black" .. "White", Tags 0..6
  QAction *SelectAll1 = nullptr, *MenuEditInverseSelection = nullptr, *Deselect1 = nullptr;
  QAction *Showstartpoints1 = nullptr, *Startpointsonlyforpinnedpoints1 = nullptr, *ColorCheckerpoints1 = nullptr;
  QAction* ColorChangeArrow1 = nullptr;

  // ---- state ----
  bool SignalPathDirty = false;
  // The two panes of the compare stand one over the other.
  bool CompareVertical = false;
  // Counts the presses of a hidden mode's key.
  int32_t HiddenKeyCounter = 0;
  int32_t BottomPanelHeight = 32;
  int32_t TopPanelHeight = 26;
  // True while a modal form is active: the Compare commands then do nothing.
  std::function<bool()> ModalFormActive = [] { return false; };

  // ---- page selector ----
  int32_t PageIndex() const;
  // The page's name: its item's text after the switch marker.
  std::string PageName(int32_t item) const;
  void SelectPage(int32_t item);
  bool PageSwitch(int32_t item) const;
  void SetPageSwitch(int32_t item, bool on);
  void PagesRadioGroupChange(TController* sender);
  // The A/B page's replace tools show on that page, their target colour
  // with either page's replace tools (A/B and Curves).
  void ShowReplaceToolsForPage();
  void PagesRadioGroupSwitchChange(TController* sender);
  void PagesRadioGroupSwitchClick(TController* sender);
  void PageControl1Change(TController* sender);
  // Next (Step 1) or previous (Step -1) page, cyclically, over items with text.
  void StepPage(int32_t step);
  // On the A/B page, the box a colour's lightness belongs to becomes the
  // current one (Notify: it takes the focus too); a key pressed on the
  // image view moves the current box's dot nearest the picker's colour.
  // True when the key went to the box.
  void SelectABGridBoxByLightness(bool notify, double lightness);
  bool ImageViewKeyDown(int key, Qt::KeyboardModifiers keys);

  // ---- keys ----
  // A key pressed on the window, as the window system handed it over: the
  // menus' keys first (IsShortCut), then the window's own (FormKeyDown).
  // Where neither answers a press in a group whose letters are not Latin,
  // and no edit box has the focus, the same key as the keyboard's other
  // groups type it is asked in turn (PressInOtherGroups). True when the key
  // was consumed.
  bool KeyPressed(const TKeyPress& press);
  // Whether a key of the window answered a press, and whether it consumed it.
  enum class TKeyAnswer { None, Taken, Consumed };
  // The window previews every key. Each name the press may go by is asked
  // in turn (KeysOfPress): the first that a key of the window answers is
  // the one.
  TKeyAnswer FormKeyDown(const TKeyPress& press);
  void FormKeyUp(int key);
  // Before the menus see a key; true when a command took it.
  bool IsShortCut(const TKeyPress& press);
  // Whether the focused control of the active window is an edit box.
  static bool EditBoxFocused();

  // ---- show modes ----
  void UpdateShowModeMenus();
  void ShowResult1Click();
  void MenuViewShowBefore1Click();
  void ShowReference1Click();
  void CompareCheckBoxClick();
  void CompareCheckBoxMouseDown(Qt::MouseButton button);
  void Compare1Click();
  void Comparevertical1Click();
  void Splitcompare1Click();
  void SingleChannelRGBClick(QAction* sender);
  void Showclipwarnings1Click();
  void ColorCheckerpoints1Click();
  void MenuImageUseAlphaChannelClick(bool checked);
  void TurnCW1Click(bool clockwise);
  void RefreshReferenceView();
  void ZoomBy(float factor, bool reference);

  // ---- layout ----
  void FormResize();
  void PageControl1Resize();
  void ImagePanelResize();
  // The bar over the view asks for another height: the view is laid out
  // again when that moves it.
  void ImagePanelBarResized();
  void ImageWithZoom1Resize();
  void ImageWithZoom1Change();

  // ---- settings, notes and commands ----
  void ApplySettings();
  void BackgroundItemClick(int32_t tag);
  void ShowNotification(const std::string& text);
  // What shows the notes (its tip window is the last note shown).
  TPopupNotifier& Notifier() const { return *FNotifier; }
  void ShowExperimentalControls();
  void ShowImageSpectrum();
  // Ctrl+Shift+T in experimental mode: the work image retouched in place.
  void RetouchWorkImage();
  // The chart's measured patches and the work image's exposure appended to
  // the measurements file and put on the clipboard. Returns the file the
  // measurements were appended to (empty when the chart has no complete
  // colour pairs or nothing was written).
  std::filesystem::path ChartMeasurementExport();
  std::filesystem::path AppendChartMeasurements(const std::vector<TChartMeasurement>& patches, double exposure);
  // The chart part whose measurements the export takes (made after the pages).
  void SetChart(TChartCommands* chart);
  // A bar laid along the top of the image panel while it shows (the chart
  // panel); the view takes the rest of the panel. Showing or hiding the bar
  // lays the panel out again.
  void SetImagePanelBar(QWidget* bar);
  void Diagnostics();
  std::string AboutText() const;
  // Fills the about box with AboutText and shows it modally.
  void About1Click();
  QPointer<TVantorelAboutForm> AboutForm;
  // The batch window, shown modally by the part that owns the dialogs.
  void MenuFileBatchprocessingClick();

  // ---- the other editors' grid boxes (C/L, 2D curves) ----
  void SnapshotOtherGridBoxes();
  void DropManualFocusExcept(TDisplacementGridBox* box);
  void DeselectOtherGridBoxes();
  void ShowStartPointsOnOtherGridBoxes(bool show);

  // A pop-up menu whose keys are asked after the A/B page's (Item: only
  // while that page is in front; -1 on every page), in the order added.
  void AddShortcutMenu(int32_t item, QMenu* menu);

  // The grid boxes of the other pages (found on their tab sheets).
  std::vector<TDisplacementGridBox*> OtherGridBoxes() const;

  // Where "CheckerMeasurements.txt" goes: the program's data folder.
  static std::filesystem::path MeasurementsFile();

signals:
  // What the window or its other parts do when the user moves around.
  void ToolSelectionStale();
  void ToolSelectorChanged();
  // The page changes: a drag on the picture ends before it does.
  void PointerDragsEnd();
  // The Tools page is chosen as a whole: all its panels show.
  void WholeToolsPageWanted();
  void ColorDropTargetReset();
  // The C/L page shows: its planes take the on-image tools.
  void CLGridPageShown();
  void SignalPathStale();
  void PageToolResetWanted(int32_t item);
  void CurrentHistogramStale();
  void ToolCursorsStale();
  void ChartOverlayStale();
  void MaskPreviewKeyPressed();
  void BlockDiagramLayoutWanted();
  void SeparateImageWindowWanted();
  void LookManagerWanted();
  void BatchProcessingWanted();
  // The view's visible part must be taken again before the next pass.
  void ProcessingBitmapStale();
  void ImageStateLabelStale();
  // The shown image changed (before, result, reference): the analyzer, and
  // the picker when PickerToo, read it again.
  void ShownImageChanged(bool pickerToo);
  void ViewChannelsChosen(uint8_t mode);
  // The work image's pixels changed in place.
  void WorkImageEdited();
  void PagesResized();
  // The tools panel was laid out: the window's own controls on it go to
  // their places in Layout.
  void ToolsPanelLaidOut(const TToolsPanelLayout& layout, QWidget* panel);
  void ExperimentalControlsWanted();
  void CaptionStale();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void CreatePages();
  void CreateMenus();
  // The steps of CreateMenus, one a menu or group of the View menu, in menu order.
  void CreateFileMenuItems();
  void CreateEditMenu();
  void CreateViewMenu();
  void CreateZoomItems();
  void CreateShowModeItems();
  void CreateOverlayItems();
  void CreateSingleChannelItems();
  void CreateImageWindowItems();
  void CreateBackgroundItems();
  void CreateWindowMenu();
  void CreateHelpMenu();
  // Whether a row's item carries a check mark, and how it starts.
  enum class TCheck { None, Off, On };
  // The table's row Name: an item of Menu.
  QAction* AddItem(QMenu* menu, const char* name, const char* caption, const QKeySequence& keys,
                   std::function<void()> fn, TCheck check = TCheck::None);
  void UpdateCaptionNow();
  // One name of a press through the steps of FormKeyDown: true when a key
  // of the window answered it (Consumed: the key goes no further).
  bool NamedKeyDown(int key, Qt::KeyboardModifiers keys, bool& consumed);
  // The steps, one a group of keys, in the order they are asked; each true
  // when it answered the key.
  // Zoom, the mask preview (which consumes the key) and the tool cursors.
  bool ViewKeyDown(int key, Qt::KeyboardModifiers keys, bool& consumed);
  // Ctrl+Shift keys that count towards switching a hidden mode.
  bool HiddenModeKeyDown(int key);
  void ToggleBlockDiagramMode();
  // Ctrl+Shift keys of the experimental mode's commands.
  bool ExperimentalKeyDown(int key);
  // Keys taken only while no edit box has the focus.
  bool ToolAndPageKeyDown(int key, Qt::KeyboardModifiers keys);
  // The window's actions that answer keys, in the order they are asked.
  QAction* FindShortcut(QMenu* menu, const QKeySequence& sequence) const;
  // Places the image panel's bar (when it shows) and returns what is left
  // for the view.
  QRect ImageViewRect();

  QMainWindow& FWindow;
  TVantorelDocument& FDoc;
  TCommandTable& FCommands;
  TPageContext FContext;
  TGridPageState FGrid;
  QPointer<TChartCommands> FChart;
  QWidget* FImagePanel;
  QPointer<QWidget> FImagePanelBar;
  QMenu* FFileMenu;
  QAction* FExitItem;
  const int32_t& FSignalPathMargin;
  const TOnImageToolControls& FToolControls;
  std::unique_ptr<TPopupNotifier> FNotifier;
  std::vector<std::pair<int32_t, QPointer<QMenu>>> FShortcutMenus;
  QPointer<QWidget> FToolsDock;
  bool FInFilter = false;
  // The main window's tool windows hand it the keys none of their own
  // controls take.
  bool IsToolWindowOf(const QWidget& w) const;
  bool ToolWindowKeyPress(QWidget& window, QKeyEvent& key);
  // The command of the menus whose key this is, run; false when none.
  bool RunShortCut(const TKeyPress& press);
};

// Page keys: the page after (Step 1) or before (Step -1) Current among
// Items, skipping empty ones; Current when none has text.
int32_t NextPageItem(const std::vector<std::string>& items, int32_t current, int32_t step);
// Keys of the numeric pad as the menus know them ("+" is "=").
int KeypadShortcutKey(int key);
// The view background of preference item Index, and its caption colour.
uint32_t BackgroundColorOfItem(int32_t index);
uint32_t CaptionColorOnBackground(uint32_t background);
// The view's channel mode of a View item's Tag.
uint8_t ChannelModeOfTag(int32_t tag);
