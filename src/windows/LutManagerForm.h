#pragma once
// The "Look Manager" window: the current image seen through every LUT of a
// folder (local, or of the online storage) as a grid of thumbnails, rendered
// one per tick of a 100 ms timer, searched and filtered by name and measured
// tags; a click hands the LUT to the main window. What needs no widgets
// (listing, path rules, filters, layout arithmetic, rendering, loading,
// deleting, the storage's replies) is in io/LutBrowserModel.h and
// io/LutBrowserCommands.h; this is the Qt layer over them.

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/ToolWindowPlacement.h"
#include "base/ImageHolder.h"
#include "base/Images.h"
#include "base/Images64.h"
#include "io/LutBrowserCommands.h"
#include "io/LutBrowserModel.h"
#include "io/LutStorage.h"
#include "lut/formats/LutFileTypes.h"
#include "platform/TBitmap.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;
class TQelImage;
class TQelScrollBox;
class TStyleGui;

// What the window asks of the main window beyond the loading commands; all
// on the GUI thread.
class TLutBrowserWindowHost : public TLutBrowserHost {
public:
  // The main viewer's 16-bit image; empty (no pixels) when none is loaded.
  virtual const TImage64& MainImage16() const = 0;
  // The 256 x 256 hue wheel picture shown through the LUTs without an image.
  virtual const TImage32& HueWheelPicture() const = 0;
  // The display transform (an lcms transform, null for none).
  virtual void* DisplayTransform() const = 0;
  // What LUT files are read with: the working space's profile and the
  // preference "Load Input ICCs with Capture One Gamma".
  virtual TProfileLutOptions LutLoadOptions() const = 0;
  // The main viewer's background and text colours (0x00BBGGRR).
  virtual uint32_t ViewerBackgroundColor() const = 0;
  virtual uint32_t ViewerTextColor() const = 0;
  // The preference "LutManagerThumbnailSizeTrackBar".
  virtual int32_t ThumbnailSizePreference() const = 0;
  virtual void SetThumbnailSizePreference(int32_t size) = 0;
  // The favourite LUT folders (Which 1 or 2); empty when not set.
  virtual std::string FavoriteLutFolder(int32_t which) const = 0;
  virtual void SetFavoriteLutFolder(int32_t which, const std::string& folder) = 0;
  // The account of the online storage: its e-mail and password (empty when
  // not set; the storage is then browsed signed out).
  virtual std::string AccountEmail() const = 0;
  virtual std::string AccountPassword() const = 0;
  // The window was closed: the "Look manager" menu item is unchecked.
  virtual void LookManagerClosed() = 0;
};

class TLutThumbnail;

class TVantorelLutManagerForm : public QWidget, public TToolContent {
  Q_OBJECT

public:
  explicit TVantorelLutManagerForm(TLutBrowserWindowHost& host, QWidget* parent = nullptr);
  ~TVantorelLutManagerForm() override;
  // Its bar whole, and a row of thumbnails (two where Most is high enough),
  // three to a row where Most is wide enough.
  QSize ContentSizeFor(const QSize& most) override;

  // ---- Called by the main window ----
  // A new source image (the main viewer's 16-bit image; empty for none).
  void SetImage(const TImage64& image);
  void ArrangeImages(bool reset);
  void SetFolder(const std::string& path);
  // False only when it sent an online browse request.
  bool ScanLuts();
  void FillInputLogList();

  // ---- The render queue ----
  // One tick of Timer1 (tests call it by hand).
  void Timer1Timer();
  bool TimerActive() const;
  void UpdatePreview(int32_t index);
  // Shows LUT (null: none) in thumbnail Index; Name is the entry.
  void UpdatePreviewLUT(int32_t index, const std::string& name, T3DLUTWithStatistics* lut);
  // The scroll step: every thumbnail near the view takes its place.
  void PreviewsScrollBoxMove();
  void Zoom(int32_t step);

  // ---- Commands ----
  // Shift loads the external LUT, Alt keeps the adjustments; true when a
  // preset was loaded.
  bool ProcessImageClick(int32_t index, bool shift, bool alt);
  bool ProcessImageClick(int32_t index);
  void ImageClick(int32_t tag, bool shift = false, bool alt = false);
  void ImageDblClick(int32_t tag);
  void MoveSelection(int32_t delta);
  void SelectIndex(int32_t index);
  bool LoadLUT(int32_t index, bool asExternal, bool keepPreset);
  bool DeleteLUT(int32_t index, bool notify);
  void FolderUp();
  void HomeFolderClick();
  // Shift sets the favourite (Ctrl the second one), otherwise opens it.
  void FavoriteFolderClick(bool shift, bool ctrl);
  void Explore(int32_t index);
  // The popup's "Load as Ext. LUT" (keep) and "Reset and load as Ext. LUT".
  void LoadAsExternal(int32_t index, bool keepPreset);

  // ---- Online storage ----
  void LUTStorageGlyphSwitchClick();
  void BrowseCallback(const std::string& text);
  void IconCallback(const std::string& url, const std::string& body);
  void LutPreviewCallback(const std::string& url, const std::string& body);
  void LutPopupMenuPopup(int32_t index);
  void Addtofavorites1Click(int32_t index);
  void Removefromfavorites1Click(int32_t index);

  // ---- State (read by the main window and tests) ----
  const std::vector<std::string>& FileList() const { return FFileList; }
  const TOnlineLutRecordArray& OnlineRecords() const { return FOnlineRecords; }
  const std::string& CurrentFolder() const { return FCurrentFolder; }
  const std::string& ScannedFolder() const { return FScannedFolder; }
  int32_t SelectedIndex() const { return FSelectedIndex; }
  bool OnlineMode() const { return FOnlineMode; }
  TThumbSize ThumbSize() const { return {FThumbWidth, FThumbHeight}; }
  int32_t ThumbBaseWidth() const { return FThumbBaseWidth; }
  const TThumbLayout& Layout() const { return FLayout; }
  int32_t VisibleCount() const { return FVisibleCount; }
  const TImage32& SourceImage() const { return FSourceImage.I; }
  int32_t ThumbnailCount() const { return static_cast<int32_t>(FThumbnails.size()); }
  TQelImage* Thumbnail(int32_t index) const;
  int32_t ThumbnailTag(int32_t index) const;
  int32_t ThumbnailPositionIndex(int32_t index) const;
  const std::string& ThumbnailHint(int32_t index) const;
  // Whether the thumbnail's picture is a rendering of its LUT or an icon.
  bool ThumbnailShowsRendering(int32_t index) const;
  int32_t ScrollPosition() const;
  // Where the thumbnail's drawn picture (an online folder's icon) lies.
  const TThumbPlace& ThumbnailIconPlace(int32_t index) const;
  std::string HomeFolder;

  // The confirmation questions; tests and callers without a user set it. By
  // default a box is shown (offscreen the default answer is taken).
  std::function<bool(const std::string& caption, const std::string& text)> Confirm;

  // The controls, by their names.
  TQelScrollBox* PreviewsScrollBox = nullptr;
  // Says, in place of thumbnails, why a local listing is empty.
  QLabel* EmptyFolderLabel = nullptr;
  QWidget* LUTManagerPanel = nullptr;
  QToolButton* ThumbnailZoomInGlyphSwitch = nullptr;
  QToolButton* ThumbnailZoomOutGlyphSwitch = nullptr;
  QToolButton* HomeFolderGlyphSwitch = nullptr;
  QToolButton* FavoriteFolderGlyphSwitch = nullptr;
  QToolButton* FolderUpGlyphSwitch = nullptr;
  QToolButton* LUTStorageGlyphSwitch = nullptr;
  QToolButton* FilterLUTsGlyphSwitch = nullptr;
  QLineEdit* LutManagerQelSettingsDirectorySelector = nullptr;
  QLineEdit* QuickSearchEdit = nullptr;
  QWidget* FilterPanel = nullptr;
  QComboBox* InputLogComboBox = nullptr;
  QListWidget* FilterSaturationListBox = nullptr;
  QListWidget* FilterSkinToneListBox = nullptr;
  QListWidget* FilterSkinLightnessListBox = nullptr;
  QListWidget* FilterCastListBox = nullptr;
  QListWidget* FilterContrastListBox = nullptr;
  QListWidget* FilterHueChangesListBox = nullptr;
  QListWidget* FilterColorsListBox = nullptr;
  QPushButton* ResetGridButton = nullptr;
  QMenu* LutPopupMenu = nullptr;
  QAction* OpenAction = nullptr;
  QAction* LoadAsExtLutAction = nullptr;
  QAction* ResetAndLoadAsExtLutAction = nullptr;
  QAction* ExploreAction = nullptr;
  QAction* DeleteFileAction = nullptr;
  QAction* Addtofavorites1 = nullptr;
  QAction* Removefromfavorites1 = nullptr;
  QTimer* Timer1 = nullptr;
  TStyleGui* StyleGui1 = nullptr;

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BuildControls();
  // The tool bar's glyphs in the current text colour.
  void DrawToolGlyphs();
  void FormResize();
  void TimerOn();
  void UpdateBevels();
  TLutFilter CurrentFilter() const;
  std::vector<bool> VisibleFlags() const;
  bool IsRecordIndex(int32_t index) const;
  bool AskConfirmation(const std::string& caption, const std::string& text);
  void ShowIcon(TLutThumbnail& thumb, const std::string& entry);
  void ScrollIntoView(int32_t index);
  bool HandleNavigationKey(int key, Qt::KeyboardModifiers modifiers);
  void StartOnlineListing();
  // The records of a listing become the thumbnails.
  void ShowOnlineRecords();
  // Shows Text over the empty scroll box; an empty text hides it.
  void ShowEmptyListing(const std::string& text);
  void ShowPopupFor(int32_t index, const QPoint& globalPos);

  TLutBrowserWindowHost& FHost;
  int32_t FThumbBaseWidth = 300;
  int32_t FThumbBaseHeight = 300;
  int32_t FThumbWidth = 300;
  int32_t FThumbHeight = 300;
  TThumbLayout FLayout{4, 1, 0, 0};
  std::vector<std::string> FFileList;
  TOnlineLutRecordArray FOnlineRecords;
  std::vector<TLutThumbnail*> FThumbnails;
  std::string FCurrentFolder;
  std::string FScannedFolder;
  std::string FSelectAfterScan;
  int32_t FSelectedIndex = -1;
  int32_t FHoverIndex = -1;
  int32_t FArrangeLock = 0;
  bool FImagePending = true;
  bool FRescanPending = true;
  bool FOnlineMode = false;
  int32_t FAccessDeniedRetries = 0;
  int32_t FPopupIndex = -1;
  TRecordHolder<TImage32> FSourceImage;
  TBitmap FHoverBitmap;
  uint32_t FBackgroundColor = 0x202020;
  uint32_t FTextColor = 0xD0D0D0;
  int32_t FVisibleCount = 0;
  // The hidden pictures, transparent where the thumbnail shows through.
  QImage FFolderImage;
  QImage FDocumentImage;
  QImage FFavoriteIconImage;
  // Callbacks of HTTP workers check this before touching the window.
  std::shared_ptr<TVantorelLutManagerForm*> FAlive;
};
