#pragma once
// TVantorelMainForm: the main window. It owns the document (it is one), the
// update check, the once-a-second timer, and runs the program's start-up,
// first showing and shut-down as guarded steps: a step that fails shows its
// own text and the next step runs, so a damaged part of the window neither
// stops the program from starting nor from closing. The parts built around
// the window (pages, view commands, settings, command line, colour
// management) take part through TMainFormHooks.

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/VantorelDocument.h"
#include "app/SignalPathLayout.h"
#include "app/VantorelMainFormHosts.h"
#include "matching/ChartTable.h"
#include "platform/TBitmap.h"

class QAction;
class QMenu;
class TFileDrop;
class TPopupNotifier;
class TDisplacementGridBox;
class TRecentFiles;

class TVantorelMainForm : public QMainWindow, public TVantorelDocument {
  Q_OBJECT

public:
  // Runs FormCreate.
  explicit TVantorelMainForm(QWidget* parent = nullptr);
  // Runs FormDestroy.
  ~TVantorelMainForm() override;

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
  void UpdateCaption();
  void SetPresetName(const std::string& name);
  // Records the document's state as one undo step named Caption.
  void AddUndoStep(const std::string& caption, bool notify);
  // Reads a preset snapshot into the document; a snapshot that cannot be
  // read leaves the document as it was. Name becomes the preset's name.
  bool LoadPresetSnapshot(const std::string& bytes, const std::string& name);
  // A new LUT of the current preset at Size levels, made without touching
  // the calculator's cached stages; nullptr when the size cannot be made.
  std::unique_ptr<T3DLUTWithStatistics> CompileLut(int32_t size);
  // The size exports use: the preferences' export size while "Always save
  // 3DLUT with size 64" is checked, else LutSize.
  int32_t GetExportLutSize() const;

  // The main window as the lower layers see it.
  TMainFormServices& Services() { return *FServices; }
  TMainFormLutBrowserHost& LutBrowserHost() { return *FLutBrowserHost; }
  TMainFormAnalyzerHost& AnalyzerHost() { return *FAnalyzerHost; }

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
  std::unique_ptr<TPopupNotifier> PopupNotifier;
  std::filesystem::path TempImportFileName;
  // The six recent-file lists, in the order RecentImages, RecentPresets,
  // RecentColorSwatches, RecentLuts, RecentChannelMixerPresets,
  // RecentProofingProfiles.
  enum TRecentList { RecentImages, RecentPresets, RecentColorSwatches, RecentLuts, RecentChannelMixerPresets,
                     RecentProofingProfiles, RecentListCount };
  std::array<std::unique_ptr<TRecentFiles>, RecentListCount> RecentLists;
  int32_t CurrentVersion = 0;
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
  QMenu* MenuFile = nullptr;
  QAction* MenuFileNew1 = nullptr;
  QAction* MenuFilePreferences = nullptr;
  QAction* MenuExit = nullptr;
  QWidget* ImagePanel = nullptr;
  QTimer* Timer1 = nullptr;

  // ---- the document's hooks into the window ----
  int GetWorkingColorSpace() const override;
  void AfterLutCalculation() override;
  void UpdateAnalyzerWindow() override;
  void UpdatePicker() override;
  void RepaintImageView() override;
  bool CalcAnalyzer(bool vectorscopeOnly) override;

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
  uint8_t GetSelectedEffectType() const;
  // Image menu: destructive edits of the work image.
  void FlipVertical1Click();
  void FlipHorizontal1Click();
  void Resizeimageto501Click();
  void Filltransparentareas1Click();
  void FillAlphaChannel1Click();
  void InvertAlphaChannel1Click();
  void MedianFilter1Click();
  void MenuImageShrinkAlphaChannelSelection1Click();
  void MenuImageExpandAlphaChannelSelection1Click();
  void CreateAlphaChannelfromMask1Click();
  // The mask stage alone compiled into a LUT of Size levels; nullptr when it
  // cannot be made.
  std::unique_ptr<T3DLUTWithStatistics> CompileMaskLut(int32_t size);
  void ProcessimagewithcurrentLUTandresetsettings1Click();
  // "Use Alpha Channel" (the view commands set it).
  bool UseAlphaChannel = false;
  // "Export 3DLUT File..."; Chooser stands in for the dialogs in tests.
  void SaveTo3dLutButtonClick();
  // Images from outside programs. AsReference: Ctrl on the button; Masked:
  // Shift (the selection or layer mask as alpha).
  void ImageFromPhotoshopButtonClick(bool asReference, bool masked);
  void ImportimagefromPocketlume1Click();
  void Photoshopdiagnostics1Click();
  void LUTToPhotoshopButtonClick();
  void ExportProcessedImagetoPhotoshopLayer1Click();
  void SubmitLUTtoOnlineLUTStorage1Click() {}
  // The work image through the compiled LUT: to a file (asked for; "Save
  // Image" asks too, as no file is known that it may replace) or to the
  // clipboard. True when written.
  bool SaveImageas1Click();
  bool SaveImage1Click() { return SaveImageas1Click(); }
  bool SaveProcessedImage(const std::filesystem::path& fileName);
  void mnuCopyprocessedimageClick();
  // Puts an image handed over by another program into the document as the
  // work image (or, AsReference, as the reference through the hooks); Name
  // is the file name the caption shows.
  bool TakeImportedImage(TImage64& image, TICCProfileBlob& profile, bool asReference, const std::string& name);
  std::string WorkFileName;
  std::string ReferenceFileName;
  // The channel mixer's "Create color space transform matrix..." (Shift
  // follows the existing mix).
  void Createcolorspacetransformmatrix1Click(bool shift);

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
  std::unique_ptr<TMainFormServices> FServices;
  std::unique_ptr<TMainFormLutBrowserHost> FLutBrowserHost;
  std::unique_ptr<TMainFormAnalyzerHost> FAnalyzerHost;
  // Replies of a request made by this window reach it only while it lives.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// The one main window while it exists.
extern TVantorelMainForm* VantorelMainForm;

// Questions with OK and Cancel. Without a display (offscreen) or an
// application the default answer is taken and the question printed to
// standard error; tests install their own answers.
using TConfirmProc = std::function<bool(const std::string& caption, const std::string& text)>;
bool AskConfirmation(const std::string& caption, const std::string& text);
TConfirmProc SetConfirmProc(TConfirmProc proc);

// The user interface's texts in the chosen language.
std::string Tr(const std::string& text);
