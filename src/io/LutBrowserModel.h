#pragma once
// What the LUT browser window decides without widgets: which entries a
// folder lists and where going up or into ".." leads, which thumbnails a
// search and the tag filters leave visible, the layout arithmetic, which
// thumbnail the render timer takes next, and the rendering of one thumbnail.
// The window (io/windows) holds the widgets and calls these.
//
// Paths are POSIX: folders end with "/", "/" is the root; a folder of the
// online storage is "online:" followed by its service path.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct TImage32;
class T3DLUTWithStatistics;

// ---- Listing and paths -------------------------------------------------------

// The LUT file patterns the browser lists and the open dialogs offer.
inline constexpr const char* LutFileMasks = "*.3dl;*.cube;*.png;*.tif;*.tiff;*.icc;*.icm;*.dcp";
// True when the extension, ignoring case, is one of LutFileMasks.
bool IsLutFileName(const std::filesystem::path& fileName);

// Folder ends with "/". Its sub-folders (each folder + name + "/", in name
// order, ".." left out), then its LUT files mask by mask, each in name order.
std::vector<std::string> ListLutFolder(const std::string& folder);

// True for an entry that names a folder (it ends with "/").
bool IsLutFolderEntry(const std::string& entry);
// The caption of an entry's thumbnail: its file name, a final separator
// removed first.
std::string LutEntryCaption(const std::string& entry);
// The browser's home folder, with a trailing "/": "Presets/" in the
// program's data folder, which is "<prefix>/share/vantorel/" for an
// installed program (ProgramFolder "<prefix>/bin") and the program's own
// folder otherwise (the build's, where the build writes the looks).
std::string LutBrowserHomeFolder();
std::string LutBrowserHomeFolderFor(const std::filesystem::path& programFolder);
// What the window shows in place of thumbnails when a local listing of
// Folder came out empty: the missing bundle, a missing folder or an empty
// one. Home tells whether Folder is the home folder.
std::string EmptyListingText(const std::string& folder, bool home, bool exists);

// Where a folder request leads: "/a/b/../" opens "/a/" with "/a/b/" to be
// selected once listed; other paths are taken as they are ("." and inner
// ".." resolved).
struct TFolderRequest {
  std::string Path;
  std::string SelectAfterScan;
};
TFolderRequest ResolveFolderRequest(const std::string& path);
// The request of the "folder up" command from the listed folder; none at "/"
// or for an empty folder.
std::optional<std::string> FolderUpRequest(const std::string& scannedFolder);

// "online:" in any letter case.
bool IsOnlineFolder(const std::string& folder);
// The service path of an online folder: "online:" and one trailing
// separator removed; "/" alone becomes empty (the storage's root).
std::string OnlineServicePath(const std::string& folder);

// ---- Layout ------------------------------------------------------------------

struct TThumbSize {
  int32_t Width = 0;
  int32_t Height = 0;
};
// The image's aspect ratio fitted to the base size; without an image (a side
// 0) the base size itself.
TThumbSize ThumbSizeForImage(int32_t imageWidth, int32_t imageHeight, int32_t baseWidth, int32_t baseHeight);
// Zoom by Step (+30 or -30) within 60..600.
int32_t ZoomedThumbBase(int32_t base, int32_t step);

struct TThumbLayout {
  int32_t Columns = 1;
  int32_t Rows = 1;
  int32_t CellWidth = 0;
  int32_t RowHeight = 0;
};
TThumbLayout ComputeThumbLayout(int32_t boxWidth, int32_t boxHeight, TThumbSize thumb);
struct TThumbPlace {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
};
// Place of the N-th visible thumbnail with the box scrolled to ScrollPosition.
TThumbPlace ThumbnailPlace(int32_t n, const TThumbLayout& layout, TThumbSize thumb, int32_t scrollPosition);
// The vertical scroll range for VisibleCount thumbnails.
int32_t ThumbScrollRange(int32_t visibleCount, const TThumbLayout& layout);
// Index range [First, Last] of the thumbnails whose place the scroll step
// refreshes; empty (First > Last) when RowHeight is 10 or less.
struct TIndexRange {
  int64_t First = 0;
  int64_t Last = -1;
};
TIndexRange ScrollStepRange(const TThumbLayout& layout, int32_t scrollPosition, int32_t boxHeight);

// ---- Search and filters ------------------------------------------------------

// Upper-cased search text; empty while the box shows its placeholder
// ("Search..." or its translation).
std::string EffectiveSearchText(const std::string& editText, const std::string& translatedPlaceholder);

enum TFilterList { flSaturation, flSkinTone, flSkinLightness, flCast, flContrast, flHueChanges, FilterListCount };
inline constexpr int32_t FilterListRows[FilterListCount] = {4, 3, 3, 4, 4, 4};
inline constexpr int32_t FilterColorRows = 24;

struct TLutFilter {
  bool Enabled = false;  // the filter switch
  // Row of the input-curve box: 0 "Any", 1 "Off", above: that curve; Items
  // are the box's rows.
  int32_t InputLogRow = 0;
  std::vector<std::string> InputLogItems;
  std::array<std::vector<bool>, FilterListCount> Selected;
  std::vector<bool> SelectedColors;  // 24 rows: colour c, amount a at c + 6 * a
};
// The row a LUT takes in a list, from the tag text of its hint.
int32_t FilterRowOfLut(TFilterList list, const std::string& tagText);
// The tag text of a hint: from its first "Tags: " to its end; empty without.
std::string HintTagText(const std::string& hint);
// Whether an entry is placed: folders always; files when their upper-cased
// path contains the search text and, when their tags are known and the filter
// is on, they pass every list that has a selected row.
bool LutEntryVisible(const std::string& entry, const std::string& hint, const std::string& searchText,
                     const TLutFilter& filter);

// ---- Thumbnails and the render queue -------------------------------------------

// A thumbnail's tag: its index when rendered, the complement of the index
// while it waits.
inline int32_t UnrenderedTag(int32_t index) { return ~index; }
inline bool IsRenderedTag(int32_t tag) { return tag >= 0; }
inline int32_t IndexOfTag(int32_t tag) { return tag >= 0 ? tag : ~tag; }
// After entry Deleted left, every later thumbnail keeps its state and takes
// the index one lower.
void RenumberTagsAfterDelete(std::vector<int32_t>& tags, int32_t deleted);

// The next thumbnail to render: from the row above the visible one onwards,
// around the whole set, the first one that is unrendered and visible; none
// when all visible ones are rendered (the timer then stops).
std::optional<int32_t> NextThumbnailToRender(const std::vector<int32_t>& tags, const std::vector<bool>& visible,
                                             const TThumbLayout& layout, int32_t scrollPosition);
// The target of a selection step of Delta visible thumbnails; Selected
// itself when there is nothing to move to.
int32_t MoveSelectionTarget(int32_t selected, int32_t delta, const std::vector<bool>& visible);

// The source of every rendering without a main image: the hue wheel picture
// resampled (nearest neighbour) to the thumbnail size, alpha 255.
void MakeWheelThumbnailSource(const TImage32& wheel, TThumbSize thumb, TImage32& dest);
// Applies the LUT to Source with input dithering into Dest (resized to
// Source) and measures its tags. False, Dest untouched, for an empty LUT.
bool RenderLutThumbnail(T3DLUTWithStatistics& lut, const TImage32& source, TImage32& dest);
// The hint of a rendered thumbnail: the LUT's info text, its tags, its user
// tags, comment and author, and its use count when above 0.
std::string LutThumbnailHint(const T3DLUTWithStatistics& lut);

// Where a folder icon of the online storage is drawn in a thumbnail: wider
// icons are scaled to the thumbnail's width (or, when then too tall, to its
// height, centred) at the top; narrower ones are drawn unscaled.
TThumbPlace OnlineIconPlace(int32_t iconWidth, int32_t iconHeight, TThumbSize thumb);
