// The LUT browser's rules without widgets: listing and path rules, layout
// arithmetic, search and tag filters, the render queue, selection steps and
// the rendering of one thumbnail.

#include <gtest/gtest.h>

#include "base/ImageHolder.h"
#include "base/Images.h"
#include "io/LutBrowserModel.h"
#include "lut/Lib3DLUTReaders.h"
#include "lut/Lib3DLUTStatistics.h"
#include "support/TestSupport.h"

using vantorel::test::TempDir;
using vantorel::test::WriteFileBytes;

namespace {

// The last extension decides, so "j.cube.bak" is refused, and a name needs a dot before it, so a
// bare "cube" is refused as well. Upper and lower case count the same.
TEST(LutBrowserListing, LutFileNamesByExtensionIgnoringCase) {
  struct TCase {
    const char* Name;
    bool IsLut;
  };
  for (const TCase& c : {TCase{"a.cube", true}, {"a.CUBE", true}, {"b.3dl", true}, {"c.png", true}, {"d.TIF", true},
                         {"e.tiff", true}, {"f.icc", true}, {"g.icm", true}, {"h.dcp", true}, {"i.txt", false},
                         {"cube", false}, {"j.cube.bak", false}, {"k.vrs", false}})
    EXPECT_EQ(IsLutFileName(c.Name), c.IsLut) << c.Name;
}

TEST(LutBrowserListing, SubFoldersFirstThenFilesMaskByMask) {
  TempDir dir;
  const std::string folder = dir.Path().string() + "/";
  std::filesystem::create_directories(dir / "zeta");
  std::filesystem::create_directories(dir / "alpha");
  // The names are written out of order and with a mixed-case extension, so the list expected below
  // differs from the order of creation. The .txt and .vrs files match no mask and must stay out.
  for (const char* name : {"b.cube", "a.cube", "z.3dl", "Look.PNG", "notes.txt", "x.vrs"})
    WriteFileBytes(dir / name, "x");
  // Folders lead, sorted by name and ending in the slash that marks them as folders. z.3dl comes
  // before a.cube because files are gathered one mask after another and sorted by name only within
  // a mask.
  const std::vector<std::string> expected = {folder + "alpha/", folder + "zeta/", folder + "z.3dl",
                                             folder + "a.cube", folder + "b.cube", folder + "Look.PNG"};
  EXPECT_EQ(ListLutFolder(folder), expected);
}

TEST(LutBrowserListing, CaptionsFolderEntriesAndTheHomeFolder) {
  struct TCase {
    const char* Entry;
    const char* Caption;
    bool Folder;
  };
  // A trailing slash or backslash alone makes an entry a folder, with no look at the disk, and the
  // caption leaves it out. The root "/" is therefore a folder with an empty caption.
  for (const TCase& c : {TCase{"/l/Teal.cube", "Teal.cube", false}, {"/l/Looks/", "Looks", true},
                         {"Looks\\", "Looks", true}, {"Teal", "Teal", false}, {"/", "", true}}) {
    EXPECT_EQ(LutEntryCaption(c.Entry), c.Caption) << c.Entry;
    EXPECT_EQ(IsLutFolderEntry(c.Entry), c.Folder) << c.Entry;
  }
  const std::string home = LutBrowserHomeFolder();
  // Entries are built by appending names to this path, so it has to be absolute, end in one slash
  // and hold no doubled slash.
  EXPECT_EQ(home.front(), '/');
  EXPECT_TRUE(home.ends_with("/Presets/")) << home;
  EXPECT_EQ(home.find("//"), std::string::npos) << home;
}

// An installed program (prefix/bin) finds its looks in prefix/share/vantorel;
// one run where it was built, beside itself.
TEST(LutBrowserListing, TheHomeIsInTheDataFolderOfAnInstallElseBesideTheProgram) {
  TempDir dir;
  const std::string root = dir.Path().string();
  std::filesystem::create_directories(dir / "usr" / "bin");
  // The data folder exists only next to usr/bin. The build folder has no such neighbour, which
  // sends its lookup to the fallback beside the program.
  std::filesystem::create_directories(dir / "usr" / "share" / "vantorel" / "Presets");
  std::filesystem::create_directories(dir / "build");
  EXPECT_EQ(LutBrowserHomeFolderFor(dir / "usr" / "bin"), root + "/usr/share/vantorel/Presets/");
  // With a trailing slash, parent_path() of a std::filesystem path gives the same folder back
  // instead of the one above. This case guards the step from bin up to its prefix against that.
  EXPECT_EQ(LutBrowserHomeFolderFor(dir / "usr" / "bin/"), root + "/usr/share/vantorel/Presets/");
  // build/Presets was never created, so the fallback names the folder without asking whether it
  // exists. Telling the user about a missing one is left to EmptyListingText.
  EXPECT_EQ(LutBrowserHomeFolderFor(dir / "build"), root + "/build/Presets/");
}

TEST(LutBrowserListing, AnEmptyListingSaysWhy) {
  struct TCase {
    bool Home, Exists;
    const char* Text;
  };
  // The two flags act independently: Exists picks between "not found" and "No LUT files", and Home
  // picks the wording for the bundled presets and adds the advice to reinstall.
  for (const TCase& c : {TCase{true, false,
                               "Preset bundle not found at /p/Presets/\nIn order to use bundled presets, please "
                               "reinstall the application"},
                         {true, true,
                          "No LUT files in /p/Presets/\nIn order to use bundled presets, please reinstall the "
                          "application"},
                         {false, false, "Folder not found: /p/Presets/"},
                         {false, true, "No LUT files in /p/Presets/"}})
    EXPECT_EQ(EmptyListingText("/p/Presets/", c.Home, c.Exists), c.Text) << c.Home << c.Exists;
}

TEST(LutBrowserListing, GoingUpOpensTheParentWithTheFolderLeftSelected) {
  struct TCase {
    std::string Request, Path, Select;
  };
  // Only a request that ends in ".." goes up and names the folder it left, with or without a final
  // slash. Dots in the middle, as in "/a/./b/../c/", are resolved but leave nothing to select.
  for (const TCase& c : std::vector<TCase>{{"/a/b/../", "/a/", "/a/b/"},
                                           {"/a/b/..", "/a/", "/a/b/"},
                                           {"/a/../", "/", "/a/"},
                                           {"/a/b/", "/a/b/", ""},
                                           {"/a/./b/../c/", "/a/c/", ""}}) {
    const TFolderRequest r = ResolveFolderRequest(c.Request);
    EXPECT_EQ(r.Path, c.Path) << c.Request;
    EXPECT_EQ(r.SelectAfterScan, c.Select) << c.Request;
  }
  // Going up is expressed as a request with "../" appended, not as the finished parent path, so
  // that ResolveFolderRequest can still tell which folder was left. A missing slash is added
  // first.
  EXPECT_EQ(FolderUpRequest("/a/b/"), "/a/b/../");
  EXPECT_EQ(FolderUpRequest("/a/b"), "/a/b/../");
  EXPECT_EQ(ResolveFolderRequest(*FolderUpRequest("/a/b/")).Path, "/a/");
  // Nothing above the root, and the storage has no parent on disk.
  EXPECT_FALSE(FolderUpRequest("/").has_value());
  EXPECT_FALSE(FolderUpRequest("online:").has_value());
}

TEST(LutBrowserListing, OnlineFoldersAndTheirServicePaths) {
  // The prefix is matched in either case but only at the start, so "/online:" is an ordinary path
  // on disk.
  EXPECT_TRUE(IsOnlineFolder("online:"));
  EXPECT_TRUE(IsOnlineFolder("ONLINE:Looks"));
  EXPECT_FALSE(IsOnlineFolder("/online:"));
  EXPECT_EQ(OnlineServicePath("online:"), "");
  EXPECT_EQ(OnlineServicePath("online:/"), "");
  // The service path loses the prefix and one trailing slash of either kind, while slashes between
  // folder names stay.
  EXPECT_EQ(OnlineServicePath("online:Film\\"), "Film");
  EXPECT_EQ(OnlineServicePath("online:Film/Warm/"), "Film/Warm");
}

TEST(LutBrowserLayout, TwelveLutsOfAWideImageInAThousandPixelBox) {
  // The image is scaled by 300 / 1000 on its longer side, which makes 500 rows into 150.
  const TThumbSize thumb = ThumbSizeForImage(1000, 500, 300, 300);
  EXPECT_EQ(thumb.Width, 300);
  EXPECT_EQ(thumb.Height, 150);
  const TThumbLayout layout = ComputeThumbLayout(1000, 600, thumb);
  EXPECT_EQ(layout.Columns, 3);
  EXPECT_EQ(layout.Rows, 3);
  // Three thumbnails of 300 take 900 of the 1000 pixels. The remaining 100 - 24 = 76 are shared
  // out by integer division, 76 / 3 = 25, so a cell is 325 wide.
  EXPECT_EQ(layout.CellWidth, 300 + (1000 - 900 - 24) / 3);
  EXPECT_EQ(layout.RowHeight, 175);
  // Index 4 in three columns is column 1 of row 1. The thumbnail is centred in its cell, at 325 +
  // 25 / 2 = 337, and the scroll offset of 100 moves its top from 175 to 75.
  const TThumbPlace fifth = ThumbnailPlace(4, layout, thumb, 100);
  EXPECT_EQ(fifth.Left, layout.CellWidth + (layout.CellWidth - 300) / 2);
  EXPECT_EQ(fifth.Top, 175 - 100);
  EXPECT_EQ(fifth.Height, 168);
  // Twelve thumbnails in three columns fill 4 rows, 700 pixels in all. An empty list still gets
  // the range of one row instead of zero.
  EXPECT_EQ(ThumbScrollRange(12, layout), 4 * 175);
  EXPECT_EQ(ThumbScrollRange(0, layout), 175);
}

TEST(LutBrowserLayout, ThumbSizesFollowTheImageAndTheZoomLimits) {
  EXPECT_EQ(ThumbSizeForImage(500, 1000, 300, 300).Width, 150);
  EXPECT_EQ(ThumbSizeForImage(500, 1000, 300, 300).Height, 300);
  EXPECT_EQ(ThumbSizeForImage(0, 0, 240, 240).Width, 240);  // no image: the hue wheel at base size
  // 120 is 300 * 4 / 10: the divisor is raised to 10 while the height of 4 is kept. The true 5:4
  // ratio would have given 240.
  EXPECT_EQ(ThumbSizeForImage(5, 4, 300, 300).Height, 120);  // tiny sides count as 10
  // The step is added first and the sum then held between 60 and 600: 590 + 30 = 620 becomes 600,
  // and 80 - 30 = 50 becomes 60.
  EXPECT_EQ(ZoomedThumbBase(300, 30), 330);
  EXPECT_EQ(ZoomedThumbBase(590, 30), 600);
  EXPECT_EQ(ZoomedThumbBase(80, -30), 60);
  // A narrow box still has one column and one row.
  const TThumbLayout narrow = ComputeThumbLayout(100, 100, {300, 150});
  // 100 / 300 is 0 in integers, and the column count is a divisor in the cell width, so both
  // counts are raised to at least 1.
  EXPECT_EQ(narrow.Columns, 1);
  EXPECT_EQ(narrow.Rows, 1);
}

TEST(LutBrowserRenderQueue, EachTickRendersOneFromTheRowAboveTheView) {
  const TThumbLayout layout = ComputeThumbLayout(1000, 600, {300, 150});
  std::vector<int32_t> tags(12);
  // A tag carries the thumbnail's index and whether it is rendered: the plain index means done,
  // UnrenderedTag(index) means still waiting.
  for (int32_t i = 0; i < 12; ++i) tags[static_cast<size_t>(i)] = UnrenderedTag(i);
  const std::vector<bool> visible(12, true);
  // Scrolled to the third row: the queue starts one row above, at index 3.
  const int32_t scroll = 2 * layout.RowHeight;
  std::vector<int32_t> order;
  while (const auto next = NextThumbnailToRender(tags, visible, layout, scroll)) {
    order.push_back(*next);
    // Storing the plain index marks the thumbnail as done. Without this the queue would offer the
    // same one again, and the ASSERT below bounds the loop should that happen.
    tags[static_cast<size_t>(*next)] = *next;
    ASSERT_LE(order.size(), 12u);
  }
  // The queue runs from index 3 past the view to the end and then wraps to the rows above, so
  // thumbnails out of sight get rendered too.
  EXPECT_EQ(order, (std::vector<int32_t>{3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2}));
  EXPECT_EQ(NextThumbnailToRender(tags, visible, layout, 0), std::nullopt);
}

TEST(LutBrowserRenderQueue, HiddenThumbnailsWaitAndDeletionRenumbers) {
  const TThumbLayout layout = ComputeThumbLayout(1000, 600, {300, 150});
  std::vector<int32_t> tags = {0, UnrenderedTag(1), UnrenderedTag(2), 3};
  // Index 1 is waiting but hidden, so the queue passes over it to 2. With both hidden it reports
  // no work, although two tags are still unrendered.
  EXPECT_EQ(NextThumbnailToRender(tags, {true, false, true, true}, layout, 0), 2);
  EXPECT_EQ(NextThumbnailToRender(tags, {true, false, false, true}, layout, 0), std::nullopt);
  // Tags behind the deleted one move down by one and keep their state: the waiting 2 becomes a
  // waiting 1, and the rendered 3 becomes a rendered 2.
  RenumberTagsAfterDelete(tags, 1);
  EXPECT_EQ(tags, (std::vector<int32_t>{0, UnrenderedTag(1), 2}));
  EXPECT_EQ(IndexOfTag(tags[1]), 1);
}

TEST(LutBrowserSelection, StepsCountVisibleThumbnailsAndStopAtTheEnds) {
  const std::vector<bool> visible = {true, false, true, true, false};
  EXPECT_EQ(MoveSelectionTarget(0, 1, visible), 2);
  EXPECT_EQ(MoveSelectionTarget(3, 1, visible), 3);  // the last visible one stays
  // Visible are 0, 2 and 3, so two steps back from 3 pass 2 and reach 0. Index 1 is hidden and
  // costs no step.
  EXPECT_EQ(MoveSelectionTarget(3, -2, visible), 0);
  EXPECT_EQ(MoveSelectionTarget(2, 100, visible), 3);
  // -1 stands for no selection, from which one step forward lands on the first visible thumbnail.
  EXPECT_EQ(MoveSelectionTarget(-1, 1, visible), 0);
}

// An enabled filter with nothing selected. The row vectors are sized here because the tests write
// to single rows by index, and the first two InputLogItems are choices, not curve names.
TLutFilter FilterOn() {
  TLutFilter filter;
  filter.Enabled = true;
  for (int32_t list = 0; list < FilterListCount; ++list)
    filter.Selected[static_cast<size_t>(list)].assign(static_cast<size_t>(FilterListRows[list]), false);
  filter.SelectedColors.assign(FilterColorRows, false);
  filter.InputLogItems = {"Any", "Off", "Log C", "S-Log3"};
  return filter;
}

TEST(LutBrowserFilter, PlaceholderSearchesNothingAndFoldersSurviveAnySearch) {
  const TLutFilter off;
  // The box may hold the English placeholder or the translated one, and both count as no search.
  EXPECT_EQ(EffectiveSearchText("Search...", "Suchen..."), "");
  EXPECT_EQ(EffectiveSearchText("Suchen...", "Suchen..."), "");
  const std::string search = EffectiveSearchText("teal", "Search...");
  // The search text is upper-cased once here, and LutEntryVisible then finds it in "Teal
  // Orange.cube" whatever the case of the name.
  EXPECT_EQ(search, "TEAL");
  EXPECT_TRUE(LutEntryVisible("/luts/Teal Orange.cube", "", search, off));
  EXPECT_FALSE(LutEntryVisible("/luts/Bleach.cube", "", search, off));
  EXPECT_TRUE(LutEntryVisible("/luts/Bleach/", "", search, off));
}

TEST(LutBrowserFilter, TagRowsDecideOnlyWhereRowsAreSelected) {
  const std::string untagged = "LUT Name: a\nAuto Tags: \nUser Tags: ";
  TLutFilter filter = FilterOn();
  EXPECT_TRUE(LutEntryVisible("/l/a.cube", untagged, "", filter));  // nothing selected hides nothing
  EXPECT_EQ(FilterRowOfLut(flSaturation, HintTagText(untagged)), 2);  // untagged is "Normal"
  filter.Selected[flSaturation][2] = true;
  EXPECT_TRUE(LutEntryVisible("/l/a.cube", untagged, "", filter));
  // Now only the last row is on while the LUT falls into row 2, so it is hidden. The same
  // selection has no effect once Enabled is off, as the end of the test shows.
  filter.Selected[flSaturation] = {false, false, false, true};
  EXPECT_FALSE(LutEntryVisible("/l/a.cube", untagged, "", filter));
  // Before rendering a LUT has no tags and stays visible.
  EXPECT_TRUE(LutEntryVisible("/l/a.cube", "", "", filter));
  filter.Enabled = false;
  EXPECT_TRUE(LutEntryVisible("/l/a.cube", untagged, "", filter));
}

TEST(LutBrowserFilter, ColoursAndInputCurve) {
  TLutFilter filter = FilterOn();
  const std::string untagged = "LUT Input curve: \nAuto Tags: ";
  // Red asked for with "much" only: an untagged LUT counts as "usual".
  filter.SelectedColors[0 + 6 * 3] = true;
  EXPECT_FALSE(LutEntryVisible("/l/a.cube", untagged, "", filter));
  filter.SelectedColors[0 + 6 * 2] = true;
  EXPECT_TRUE(LutEntryVisible("/l/a.cube", untagged, "", filter));
  filter = FilterOn();
  filter.InputLogRow = 2;  // "Log C"
  // The curve is read from the hint's "Input curve:" line and compared with the chosen item
  // ignoring case.
  EXPECT_TRUE(LutEntryVisible("/l/a.cube", "Input curve: LOG C\nAuto Tags: ", "", filter));
  EXPECT_FALSE(LutEntryVisible("/l/a.cube", "Input curve: S-Log3\nAuto Tags: ", "", filter));
  filter.InputLogRow = 1;  // "Off": none of the known curves
  EXPECT_TRUE(LutEntryVisible("/l/a.cube", "Input curve: Gamma 2.2\nAuto Tags: ", "", filter));
  EXPECT_FALSE(LutEntryVisible("/l/a.cube", "Input curve: s-log3\nAuto Tags: ", "", filter));
}

// An inverting 2-point cube.
const char* InvertCube =
    "LUT_3D_SIZE 2\n"
    "1 1 1\n0 1 1\n1 0 1\n0 0 1\n1 1 0\n0 1 0\n1 0 0\n0 0 0\n";

TEST(LutBrowserThumbnail, RendersTheLutOverTheSourceAndDescribesIt) {
  TempDir dir;
  WriteFileBytes(dir / "invert.cube", InvertCube);
  T3DLUTWithStatistics lut;
  ASSERT_TRUE(LoadFromFile(lut, dir / "invert.cube", false));
  lut.UserTags = "mine";
  lut.UseCount = 7;
  TRecordHolder<TImage32> source(4, 2);
  TImage32::Fill(source.I, 0);
  // Opaque pixels with red 0x20, green 0x40 and blue 0x60. The three channels differ, so a swap of
  // channels would show in the result.
  for (int64_t i = 0; i < source.I.Size; ++i) source.I.Data[i] = 0xFF204060u;
  TRecordHolder<TImage32> thumb;
  ASSERT_TRUE(RenderLutThumbnail(lut, source.I, thumb.I));
  ASSERT_EQ(thumb.I.Width, 4);
  ASSERT_EQ(thumb.I.Height, 2);
  for (int64_t i = 0; i < thumb.I.Size; ++i) {
    const uint32_t p = thumb.I.Data[i];
    // Red 32 should come out as 255 - 32 = 223. One step either way is allowed for rounding in the
    // interpolation.
    EXPECT_NEAR(static_cast<int>((p >> 16) & 255), 255 - 0x20, 1);
    EXPECT_NEAR(static_cast<int>((p >> 8) & 255), 255 - 0x40, 1);
    EXPECT_NEAR(static_cast<int>(p & 255), 255 - 0x60, 1);
  }
  const std::string hint = LutThumbnailHint(lut);
  EXPECT_NE(hint.find("Auto Tags: " + lut.TagsText() + "\nUser Tags: mine\n"), std::string::npos);
  EXPECT_NE(hint.find("\nUse count: 7"), std::string::npos);
  // A LUT with nothing loaded makes the rendering fail before the target is resized, so the
  // earlier thumbnail survives.
  T3DLUTWithStatistics empty;
  EXPECT_FALSE(RenderLutThumbnail(empty, source.I, thumb.I));
  EXPECT_EQ(thumb.I.Width, 4);  // untouched
}

TEST(LutBrowserThumbnail, WithoutAnImageTheHueWheelIsTheSource) {
  TRecordHolder<TImage32> wheel(256, 256);
  // Each wheel pixel records its own position, x in green and y in blue, so a scaled pixel tells
  // where it was taken from. The alpha byte is left 0 to show that the scaling sets it.
  for (int32_t y = 0; y < 256; ++y)
    for (int32_t x = 0; x < 256; ++x) wheel.I.Data[y * 256 + x] = static_cast<uint32_t>(x << 8 | y);
  TRecordHolder<TImage32> source;
  MakeWheelThumbnailSource(wheel.I, {128, 64}, source.I);
  ASSERT_EQ(source.I.Width, 128);
  ASSERT_EQ(source.I.Height, 64);
  EXPECT_EQ(source.I.Data[0], 0xFF000000u);
  // Going from 256x256 to 128x64 steps by 2 across and 4 down, so pixel (5, 10) comes from (10,
  // 40). The exact values show that one pixel is picked and no neighbours are averaged.
  EXPECT_EQ(source.I.Data[10 * 128 + 5], 0xFF000000u | (10u << 8) | 40u);
}

TEST(LutBrowserThumbnail, OnlineFolderIconsFitTheThumbnail) {
  struct TCase {
    int32_t W, H;
    TThumbPlace Place;
  };
  const TThumbSize thumb{300, 150};
  // Icons larger than the thumbnail shrink to fit and sit at the top, centred across: 600x600
  // becomes 150x150 at left (300 - 150) / 2 = 75. A smaller icon is not enlarged and sits 20
  // pixels down.
  for (const TCase& c : {TCase{600, 200, {0, 0, 300, 100}}, TCase{600, 600, {75, 0, 150, 150}},
                         TCase{100, 50, {100, 20, 100, 50}}}) {
    const TThumbPlace p = OnlineIconPlace(c.W, c.H, thumb);
    EXPECT_EQ(p.Left, c.Place.Left) << c.W << "x" << c.H;
    EXPECT_EQ(p.Top, c.Place.Top) << c.W << "x" << c.H;
    EXPECT_EQ(p.Width, c.Place.Width) << c.W << "x" << c.H;
    EXPECT_EQ(p.Height, c.Place.Height) << c.W << "x" << c.H;
  }
}

}  // namespace
