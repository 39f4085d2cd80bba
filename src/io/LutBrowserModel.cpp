/*
 * Stateless helpers for a browser of LUT thumbnails: each result depends on the arguments and, for
 * the listing functions, on the disk. A folder request passes through ResolveFolderRequest, whose
 * Path then goes to ListLutFolder. ThumbSizeForImage and ComputeThumbLayout give the sizes that
 * the placing, scrolling and render-queue functions take as input. RenderLutThumbnail has to run
 * before LutThumbnailHint, because the hint's tag text is what LutEntryVisible later filters on.
 * The caller owns the tag, visibility and filter vectors and passes them in again on every call.
 */
#include "io/LutBrowserModel.h"

#include <algorithm>
#include <cstdlib>

#include "base/FileLists.h"
#include "base/ImageHolder.h"
#include "base/Images.h"
#include "base/MiscPortable.h"
#include "base/MiscPortableFiles.h"
#include "base/WideStringList.h"
#include "lut/LUTComparison.h"
#include "lut/Lib3DLUTReaders.h"
#include "lut/Lib3DLUTStatistics.h"

namespace {

bool EndsWith(const std::string& text, std::string_view tail) {
  // The size test comes first, since the unsigned subtraction would wrap for a text shorter than
  // the tail.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool IsFolderEntry(const std::string& entry) {
  return !entry.empty() && (entry.back() == '/' || entry.back() == '\\');
}

}  // namespace

bool IsLutFileName(const std::filesystem::path& fileName) { return LutOpenDialogFilter(fileName); }

bool IsLutFolderEntry(const std::string& entry) { return IsFolderEntry(entry); }

std::string LutEntryCaption(const std::string& entry) {
  std::string name = entry;
  // Without this step a folder would get an empty caption: "/a/b/" becomes "/a/b" and then "b".
  if (IsFolderEntry(name)) name.pop_back();
  const size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string LutBrowserHomeFolder() { return LutBrowserHomeFolderFor(GetExeFolderW()); }

std::string EmptyListingText(const std::string& folder, bool home, bool exists) {
  const std::string reinstall = "\nIn order to use bundled presets, please reinstall the application";
  // The missing home folder must be tested before the general missing folder, or its reinstall
  // advice would not be reached.
  if (home && !exists) return "Preset bundle not found at " + folder + reinstall;
  if (!exists) return "Folder not found: " + folder;
  return "No LUT files in " + folder + (home ? reinstall : std::string());
}

std::string LutBrowserHomeFolderFor(const std::filesystem::path& exe) {
  // The path is resolved as text, without asking the disk: "/opt/x/bin" gives
  // "/opt/x/share/vantorel".
  const std::filesystem::path shared = (exe / ".." / "share" / "vantorel").lexically_normal();
  std::error_code ec;
  // The error_code overload reports failure as false instead of throwing, so a missing or
  // unreadable shared folder falls back to the program's own folder.
  std::string folder = std::filesystem::is_directory(shared, ec) ? shared.string() + "/" : exe.string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  folder += "Presets/";
  CollapseDoubleSlashesW(folder);
  return folder;
}

std::vector<std::string> ListLutFolder(const std::string& folder) {
  TWideStringList found;
  FindFilesW(folder + LutFileMasks, found, true, false);
  std::vector<std::string> entries;
  entries.reserve(static_cast<size_t>(found.GetCount()));
  for (int64_t i = 0; i < found.GetCount(); ++i) {
    std::string entry = found.Get(i);
    // The way up has a button of its own.
    if (entry == folder + ".." || entry == folder + "../") continue;
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Works from the end of the path and calls itself for what precedes a trailing "..". For
// "/a/b/../../" the inner call turns "/a/b/../" into "/a/", so the result opens "/" and selects
// "/a/".
TFolderRequest ResolveFolderRequest(const std::string& path) {
  TFolderRequest request{path, {}};
  std::string base;
  if (EndsWith(path, "/../"))
    base = path.substr(0, path.size() - 4);
  else if (EndsWith(path, "/.."))
    base = path.substr(0, path.size() - 3);
  else {
    // Paths without dot segments are returned untouched; "/a/../b/" becomes "/b/", with nothing to
    // select.
    if (path.find("/../") != std::string::npos || path.find("/./") != std::string::npos)
      request.Path = std::filesystem::path(path).lexically_normal().string();
    return request;
  }
  // The folder just left is the one to select in its parent's listing.
  const TFolderRequest inner = ResolveFolderRequest(base + "/");
  // The resolved path is used here, not the raw text, because the raw text may itself still end in
  // "..".
  base = inner.Path;
  // The length test keeps the root "/" from becoming empty.
  if (base.size() > 1 && base.back() == '/') base.pop_back();
  const size_t slash = base.rfind('/');
  request.SelectAfterScan = base == "/" || base.empty() ? std::string() : base + "/";
  request.Path = slash == std::string::npos ? std::string("/") : base.substr(0, slash + 1);
  return request;
}

std::optional<std::string> FolderUpRequest(const std::string& scannedFolder) {
  // Online folders get no request either, because the ".." handling here is for local paths.
  if (scannedFolder.empty() || scannedFolder == "/" || IsOnlineFolder(scannedFolder)) return std::nullopt;
  std::string folder = scannedFolder;
  if (folder.back() != '/') folder += '/';
  // ResolveFolderRequest does the actual step up, so the folder being left is also selected in its
  // parent.
  return folder + "../";
}

bool IsOnlineFolder(const std::string& folder) { return folder.size() >= 7 && UpperAscii(folder.substr(0, 7)) == "ONLINE:"; }

std::string OnlineServicePath(const std::string& folder) {
  // Cuts seven characters without looking at them, so test with IsOnlineFolder first.
  std::string path = folder.size() >= 7 ? folder.substr(7) : std::string();
  if (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  if (path == "\\" || path == "/") path.clear();
  return path;
}

// The longer side takes its base size and the other is scaled: 3000 x 2000 with a base of 150 x
// 150 gives 150 x 100. Square images take the second branch. The 64-bit product keeps large images
// from overflowing.
TThumbSize ThumbSizeForImage(int32_t imageWidth, int32_t imageHeight, int32_t baseWidth, int32_t baseHeight) {
  if (imageWidth <= 0 || imageHeight <= 0) return {baseWidth, baseHeight};
  if (imageHeight < imageWidth)
    return {baseWidth, static_cast<int32_t>(int64_t{imageHeight} * baseHeight / std::max(10, imageWidth))};
  return {static_cast<int32_t>(int64_t{imageWidth} * baseWidth / std::max(10, imageHeight)), baseHeight};
}

int32_t ZoomedThumbBase(int32_t base, int32_t step) { return std::clamp(base + step, 60, 600); }

// The margins are fixed pixel amounts. A box 824 wide with thumbnails of 150 x 100 gives 800 / 155
// = 5 columns; the 50 pixels left over are shared out, so a cell is 160 wide, and a row is 125
// high. Columns is at least 1, which the functions below rely on when they divide by it.
TThumbLayout ComputeThumbLayout(int32_t boxWidth, int32_t boxHeight, TThumbSize thumb) {
  TThumbLayout layout;
  layout.Columns = std::max(1, (boxWidth - 24) / (thumb.Width + 5));
  layout.Rows = std::max(1, (boxHeight - 24) / (thumb.Height + 5));
  layout.CellWidth = thumb.Width + (boxWidth - thumb.Width * layout.Columns - 24) / layout.Columns;
  layout.RowHeight = thumb.Height + 25;
  return layout;
}

TThumbPlace ThumbnailPlace(int32_t n, const TThumbLayout& layout, TThumbSize thumb, int32_t scrollPosition) {
  // With 5 columns, cells of 160 x 125, thumbnails 150 wide and a scroll of 40, thumbnail 7 lands
  // in column 2 of row 1: left 325, top 85. The 18 extra pixels of height leave a gap of 7 to the
  // next row.
  return {(n % layout.Columns) * layout.CellWidth + (layout.CellWidth - thumb.Width) / 2,
          (n / layout.Columns) * layout.RowHeight - scrollPosition, thumb.Width, thumb.Height + 18};
}

int32_t ThumbScrollRange(int32_t visibleCount, const TThumbLayout& layout) {
  // Rounds up to whole rows: 11 thumbnails in 5 columns need 3 rows.
  return std::max(40, ((visibleCount - 1) / layout.Columns + 1) * layout.RowHeight);
}

TIndexRange ScrollStepRange(const TThumbLayout& layout, int32_t scrollPosition, int32_t boxHeight) {
  if (layout.RowHeight <= 10) return {};
  // Covers one row above the box and the row its bottom edge falls in. With 5 columns, rows of
  // 125, a scroll of 300 and a box 600 high the range is 5 to 39. At the top First is -5, and Last
  // can pass the end of the list, so clamp both before indexing.
  return {int64_t{layout.Columns} * ((scrollPosition - layout.RowHeight) / layout.RowHeight),
          layout.Columns + int64_t{(scrollPosition + boxHeight) / layout.RowHeight} * layout.Columns - 1};
}

std::string EffectiveSearchText(const std::string& editText, const std::string& translatedPlaceholder) {
  if (editText == "Search..." || editText == translatedPlaceholder) return {};
  // Upper case is required because LutEntryVisible compares against the upper-cased path.
  return UpperAscii(editText);
}

int32_t FilterRowOfLut(TFilterList list, const std::string& tagText) {
  switch (list) {
    case flSaturation: return FindSaturationTag(tagText);
    case flSkinTone: return FindSkinSatTag(tagText);
    case flSkinLightness: return FindSkinLumTag(tagText);
    case flCast: return FindCastTag(tagText);
    case flContrast: return FindContrastTag(tagText);
    case flHueChanges: return FindHueChangeTag(tagText);
    default: return 0;
  }
}

std::string HintTagText(const std::string& hint) {
  // In a hint from LutThumbnailHint the slice runs on through the user tags, comment and author.
  const size_t at = hint.find("Tags: ");
  return at == std::string::npos ? std::string() : hint.substr(at);
}

namespace {

bool AnySelected(const std::vector<bool>& rows) { return std::find(rows.begin(), rows.end(), true) != rows.end(); }
// A row outside the vector counts as not selected, so empty or short selections need no check by
// the caller.
bool RowSelected(const std::vector<bool>& rows, int32_t row) {
  return row >= 0 && static_cast<size_t>(row) < rows.size() && rows[static_cast<size_t>(row)];
}

bool PassesInputCurve(const std::string& hint, const TLutFilter& filter) {
  if (filter.InputLogRow <= 0) return true;
  const std::string curve = UpperAscii(ParseInputCurveTag(hint));
  if (filter.InputLogRow == 1) {
    // "Off": a LUT whose input curve is none of the known curves.
    return std::none_of(filter.InputLogItems.begin(), filter.InputLogItems.end(),
                        [&](const std::string& item) { return UpperAscii(item) == curve; });
  }
  return static_cast<size_t>(filter.InputLogRow) < filter.InputLogItems.size() &&
         UpperAscii(filter.InputLogItems[static_cast<size_t>(filter.InputLogRow)]) == curve;
}

}  // namespace

// The tests are joined by "and" across lists, while several rows selected within one list are
// alternatives. The search looks at the whole path, so a folder name in it matches too.
bool LutEntryVisible(const std::string& entry, const std::string& hint, const std::string& searchText,
                     const TLutFilter& filter) {
  if (IsFolderEntry(entry)) return true;
  if (!searchText.empty() && UpperAscii(entry).find(searchText) == std::string::npos) return false;
  const std::string tags = HintTagText(hint);
  // Tags are known only once the thumbnail is rendered; until then it shows.
  if (tags.empty() || !filter.Enabled) return true;
  if (!PassesInputCurve(hint, filter)) return false;
  for (int32_t list = 0; list < FilterListCount; ++list) {
    const std::vector<bool>& rows = filter.Selected[static_cast<size_t>(list)];
    if (AnySelected(rows) && !RowSelected(rows, FilterRowOfLut(static_cast<TFilterList>(list), tags))) return false;
  }
  const std::vector<bool>& colors = filter.SelectedColors;
  if (AnySelected(colors)) {
    for (int32_t c = 0; c < 6; ++c) {
      const bool colourAsked = RowSelected(colors, c) || RowSelected(colors, c + 6) || RowSelected(colors, c + 12) ||
                               RowSelected(colors, c + 18);
      // The rows of one colour lie 6 apart. With rows 8 and 14 selected, colour 2 is asked for
      // with amount 1 or 2, and a LUT with another amount is hidden.
      if (colourAsked && !RowSelected(colors, c + 6 * FindHueAmountTag(tags, c))) return false;
    }
  }
  return true;
}

void RenumberTagsAfterDelete(std::vector<int32_t>& tags, int32_t deleted) {
  if (deleted < 0 || static_cast<size_t>(deleted) >= tags.size()) return;
  tags.erase(tags.begin() + deleted);
  // A waiting tag is the complement of its index, so it moves the other way: deleting entry 1 from
  // {0, -2, 2, -4} leaves {0, 1, -3}, where -3 stands for waiting index 2.
  for (size_t i = static_cast<size_t>(deleted); i < tags.size(); ++i) tags[i] += IsRenderedTag(tags[i]) ? -1 : 1;
}

// Nothing is remembered between calls, so the caller must mark the returned entry as rendered or
// it is returned again.
std::optional<int32_t> NextThumbnailToRender(const std::vector<int32_t>& tags, const std::vector<bool>& visible,
                                             const TThumbLayout& layout, int32_t scrollPosition) {
  const int64_t count = static_cast<int64_t>(std::min(tags.size(), visible.size()));
  if (count == 0 || layout.RowHeight <= 0) return std::nullopt;
  const int64_t columns = std::max(1, layout.Columns);
  // Counts as if no entry were hidden, so the start is approximate under a filter; the wrap-around
  // below still reaches every entry.
  const int64_t start = std::max<int64_t>(0, columns * ((scrollPosition - layout.RowHeight) / layout.RowHeight));
  for (int64_t k = 0; k < count; ++k) {
    const size_t i = static_cast<size_t>((start + k) % count);
    if (!IsRenderedTag(tags[i]) && visible[i]) return static_cast<int32_t>(i);
  }
  return std::nullopt;
}

// Hidden entries are stepped over without counting. If fewer visible ones remain than asked for,
// the last one reached is the target. A selection of -1 with a positive delta starts at the first
// entry.
int32_t MoveSelectionTarget(int32_t selected, int32_t delta, const std::vector<bool>& visible) {
  const int32_t count = static_cast<int32_t>(visible.size());
  const int32_t step = delta < 0 ? -1 : 1;
  int32_t target = selected;
  int32_t passed = 0;
  for (int32_t i = selected; passed < std::abs(delta);) {
    i += step;
    if (i < 0 || i >= count) break;
    if (visible[static_cast<size_t>(i)]) {
      ++passed;
      target = i;
    }
  }
  return target;
}

void MakeWheelThumbnailSource(const TImage32& wheel, TThumbSize thumb, TImage32& dest) {
  TImage32::Realloc(dest, thumb.Width, thumb.Height);
  if (!dest.Data || !wheel.Data || wheel.Width <= 0 || wheel.Height <= 0) return;
  for (int32_t y = 0; y < thumb.Height; ++y) {
    // Multiplying before dividing keeps the sample inside the picture: row 99 of 100 reads row 396
    // of 400.
    const int64_t sy = int64_t{y} * wheel.Height / thumb.Height;
    for (int32_t x = 0; x < thumb.Width; ++x) {
      const int64_t sx = int64_t{x} * wheel.Width / thumb.Width;
      dest.Data[int64_t{y} * thumb.Width + x] = wheel.Data[sy * wheel.Width + sx] | 0xFF000000u;
    }
  }
}

bool RenderLutThumbnail(T3DLUTWithStatistics& lut, const TImage32& source, TImage32& dest) {
  if (T3DLut::IsEmpty(&lut) || !source.Data) return false;
  TRecordHolder<TImage32> rendered(source.Width, source.Height);
  if (!rendered.I.Data) return false;
  // Rendering goes to a separate image that is swapped in at the end, so source and dest may be
  // the same image.
  lut.ProcessImage(source, rendered.I, true);
  lut.Calctags();
  std::swap(dest, rendered.I);
  return true;
}

std::string LutThumbnailHint(const T3DLUTWithStatistics& lut) {
  // HintTagText searches for "Tags: ", so changing this label would switch the tag filters off.
  std::string hint = InfoText(lut) + "Auto Tags: " + lut.TagsText() + "\nUser Tags: " + lut.UserTags +
                     "\nComment: " + lut.Comment + "\nAuthor: " + lut.Author;
  if (lut.UseCount > 0) hint += "\nUse count: " + std::to_string(lut.UseCount);
  return hint;
}

TThumbPlace OnlineIconPlace(int32_t iconWidth, int32_t iconHeight, TThumbSize thumb) {
  if (iconWidth <= 0 || iconHeight <= 0) return {};
  if (iconWidth <= thumb.Width)
    return {(thumb.Width - iconWidth) / 2, (thumb.Height - iconHeight) / 5, iconWidth, iconHeight};
  int32_t width = thumb.Width;
  // An icon of 400 x 300 in a thumbnail of 150 x 100 first becomes 150 x 112, which is too tall,
  // and then 133 x 100 with its left edge at 8.
  int32_t height = static_cast<int32_t>(int64_t{iconHeight} * thumb.Width / iconWidth);
  if (height > thumb.Height) {
    height = thumb.Height;
    width = static_cast<int32_t>(int64_t{iconWidth} * thumb.Height / iconHeight);
  }
  return {(thumb.Width - width) / 2, 0, width, height};
}
