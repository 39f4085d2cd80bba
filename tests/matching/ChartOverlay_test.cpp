#include "matching/ChartOverlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "MatchingTestSupport.h"
#include "base/ImageHolder.h"
#include "io/Images_FreeImage.h"
#include "matching/ChartTemplates.h"
#include "support/ChartPhotoTruth.h"
#include "support/TestSupport.h"

using vantorel::test::MatchingReportRecorder;

namespace {

void SetRange(T2DEnvelopeDots& lattice, int32_t columns, int32_t rows, int32_t minX, int32_t maxX, int32_t minY,
              int32_t maxY) {
  lattice.MinX = minX, lattice.MaxX = maxX, lattice.MinY = minY, lattice.MaxY = maxY;
  lattice.SetNumberOfDotsCol(columns);
  lattice.SetNumberOfDotsRow(rows);
  lattice.SetSize(columns, rows);
}

// What the stand-in finder was handed.
struct TFinderCall {
  int32_t Calls = 0, Width = 0, Height = 0, ChartType = -1;
  uint32_t FirstPixel = 0;
};
TFinderCall gCall;

int32_t StandIn(const uint8_t* pixels, int32_t width, int32_t height, int32_t chartType, int32_t* points) {
  ++gCall.Calls;
  gCall.Width = width, gCall.Height = height, gCall.ChartType = chartType;
  std::memcpy(&gCall.FirstPixel, pixels, 4);
  for (int32_t i = 0; i < 24; ++i) points[2 * i] = 10 + i, points[2 * i + 1] = 100 + i;
  return 1;
}

int32_t FindsNothing(const uint8_t*, int32_t, int32_t, int32_t, int32_t*) {
  ++gCall.Calls;
  return 0;
}

}  // namespace

TEST(ChartOverlay, GridResetCentresTheLatticeInTheRange) {
  T2DEnvelopeDots lattice;
  SetRange(lattice, 6, 4, 0, 1200, 800, 0);
  ResetChartGrid(lattice);
  struct Case {
    int32_t Column, Row, X, Y;
  };
  const Case cases[] = {{0, 0, 300, 200}, {5, 0, 900, 200}, {0, 3, 300, 600},
                        {5, 3, 900, 600}, {1, 0, 420, 200}, {2, 1, 540, 333}};
  for (const Case& c : cases) {
    const TDotPoint& d = lattice.Dots[size_t(c.Column)][size_t(c.Row)];
    EXPECT_EQ(d.X, c.X) << c.Column << "," << c.Row;
    EXPECT_NEAR(d.Y, c.Y, 1) << c.Column << "," << c.Row;
    EXPECT_EQ(lattice.StartDots[size_t(c.Column)][size_t(c.Row)].X, d.X);
  }
  EXPECT_TRUE(lattice.Dots[0][0].Pinned);
}

TEST(ChartOverlay, WhitePoints) {
  cmsCIExyY white;
  ASSERT_TRUE(ChartWhitePointXyY(TChartWhitePoint::D65, white));
  EXPECT_NEAR(white.x, 0.3127, 5e-5);
  EXPECT_NEAR(white.y, 0.3291, 5e-5);
  ASSERT_TRUE(ChartWhitePointXyY(TChartWhitePoint::D60, white));
  EXPECT_NEAR(white.x, 0.3217, 5e-4);
  ASSERT_TRUE(ChartWhitePointXyY(TChartWhitePoint::D50, white));
  EXPECT_NEAR(white.x, 0.3457, 5e-4);
}

// The lattice takes the table's shape, colours, flags and positions.
TEST(ChartOverlay, LatticeFollowsTheTable) {
  TTessellonTable table;
  ASSERT_TRUE(SetChartFromTemplate(table, 0));
  table.Patches[3].NoData = true;
  table.Patches[4].DotFlag = 0x101;
  table.Patches[7].X = 0.25f, table.Patches[7].Y = 0.5f;
  T2DEnvelopeDots lattice;
  SetRange(lattice, 3, 3, 0, 600, 400, 0);
  TChartColourSpace colour;
  BuildChartLattice(table, lattice, TChartOverlayLook{&colour, 0, true});
  ASSERT_EQ(lattice.Cols, 6);
  ASSERT_EQ(lattice.Rows, 4);
  EXPECT_TRUE(lattice.Dots[0][0].Pinned);  // reset for the new shape
  EXPECT_EQ(lattice.Dots[3][0].Enabled, 0);
  EXPECT_EQ(lattice.Dots[4][0].Barrier, 1);
  EXPECT_FLOAT_EQ(lattice.Dots[1][1].U, 0.25f);
  EXPECT_EQ(lattice.Labels[0][3], "N");  // the white patch, neutral
  EXPECT_EQ(lattice.Labels[0][0], "");
  // The white patch is drawn near white, the black one near black.
  EXPECT_GT(lattice.Dots[0][3].Color & 0xFF, 0xE0);
  EXPECT_LT(lattice.Dots[5][3].Color & 0xFF, 0x50);
  // The fill between the dots the user places follows the card.
  EXPECT_TRUE(lattice.PatternMode);
  // The next card of the same shape states no places: its patches take their
  // even places, not those the first card left.
  ASSERT_TRUE(SetChartFromTemplate(table, 1));
  BuildChartLattice(table, lattice, TChartOverlayLook{&colour, 0, true});
  EXPECT_FLOAT_EQ(lattice.Dots[1][1].U, 0.2f);
  EXPECT_FLOAT_EQ(lattice.Dots[1][1].V, 1.0f / 3);
  EXPECT_EQ(lattice.Dots[4][0].Barrier, 0);
  EXPECT_TRUE(lattice.PatternMode);
}

// A new card is laid out by its own places at once: the grid reset that a
// changed shape brings fills the dots between the corners by them.
TEST(ChartOverlay, ANewCardIsLaidOutByItsPlaces) {
  TTessellonTable table;
  ASSERT_TRUE(SetChartFromTemplate(table, 0));
  // The second column sits a tenth of the card from the first, not a fifth.
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 6; ++c) {
      table.Patches[size_t(r * 6 + c)].X = c == 1 ? 0.1f : float(c) / 5;
      table.Patches[size_t(r * 6 + c)].Y = float(r) / 3;
    }
  T2DEnvelopeDots lattice;
  SetRange(lattice, 3, 3, 0, 1000, 1000, 0);
  BuildChartLattice(table, lattice, TChartOverlayLook{});
  const TDotPoint &left = lattice.Dots[0][0], &second = lattice.Dots[1][0], &right = lattice.Dots[5][0];
  ASSERT_LT(left.X, right.X);
  EXPECT_NEAR(second.X, left.X + (right.X - left.X) / 10.0, 1);
}

TEST(ChartDetection, StandInGetsAHalvedCopyAndPointsComeBackScaled) {
  MatchingReportRecorder reports;
  TTessellonDetector detector;
  detector.Bind(&StandIn);
  struct Case {
    int32_t Width, Height, PassedWidth, PassedHeight, Scale;
  };
  const Case cases[] = {{6000, 4000, 1500, 1000, 4}, {1024, 1024, 1024, 1024, 1}, {1025, 1024, 512, 512, 2}};
  for (const Case& c : cases) {
    TImage32Holder image(c.Width, c.Height);
    std::fill_n(image.I.Data, image.I.Size, 0xFF102030u);
    T2DEnvelopeDots lattice;
    SetRange(lattice, 6, 4, 0, c.Width, c.Height, 0);
    ResetChartGrid(lattice);
    gCall = {};
    ASSERT_TRUE(DetectChart(detector, image.I, 3, lattice));
    EXPECT_EQ(gCall.Width, c.PassedWidth);
    EXPECT_EQ(gCall.Height, c.PassedHeight);
    EXPECT_EQ(gCall.ChartType, 3);
    EXPECT_EQ(gCall.FirstPixel, 0xFF102030u);
    for (int32_t r = 0; r < 4; ++r)
      for (int32_t col = 0; col < 6; ++col) {
        const TDotPoint& d = lattice.Dots[size_t(col)][size_t(r)];
        EXPECT_EQ(d.X, (10 + r * 6 + col) * c.Scale);
        EXPECT_EQ(d.Y, (100 + r * 6 + col) * c.Scale);
        EXPECT_TRUE(d.Pinned);
      }
  }
  EXPECT_TRUE(reports.Texts().empty());
}

TEST(ChartDetection, NothingFoundOrNoLibraryLeavesTheDots) {
  MatchingReportRecorder reports;
  TImage32Holder image(64, 48);
  T2DEnvelopeDots lattice;
  SetRange(lattice, 6, 4, 0, 64, 48, 0);
  ResetChartGrid(lattice);
  const int32_t x = lattice.Dots[2][2].X;
  TTessellonDetector detector;
  EXPECT_FALSE(detector.Load(std::vector<std::filesystem::path>{"/nonexistent/libtessellon.so"}));
  EXPECT_FALSE(DetectChart(detector, image.I, 0, lattice));
  ASSERT_EQ(reports.Texts().size(), 1u);
  EXPECT_EQ(reports.Texts()[0], "Color chart detector library not available.");
  detector.Bind(&FindsNothing);
  gCall = {};
  EXPECT_FALSE(DetectChart(detector, image.I, 0, lattice));
  EXPECT_EQ(gCall.Calls, 1);
  EXPECT_EQ(lattice.Dots[2][2].X, x);
  // Other lattices than 6 x 4 are not handed to the finder.
  T2DEnvelopeDots other;
  SetRange(other, 7, 5, 0, 64, 48, 0);
  ResetChartGrid(other);
  EXPECT_FALSE(DetectChart(detector, image.I, 0, other));
  EXPECT_EQ(gCall.Calls, 1);
}

// A lattice never placed on a picture sits around the origin: it is off
// every picture; one laid over a picture's visible part is on it, and off a
// smaller picture that it no longer covers.
TEST(ChartOverlay, ALatticeAroundTheOriginIsOffThePicture) {
  T2DEnvelopeDots lattice;
  SetRange(lattice, 6, 4, -100, 100, -100, 100);
  ResetChartGrid(lattice);
  EXPECT_TRUE(LatticeOffImage(lattice, 400, 300));
  SetRange(lattice, 6, 4, 0, 400, 300, 0);
  ResetChartGrid(lattice);
  EXPECT_FALSE(LatticeOffImage(lattice, 400, 300));
  EXPECT_TRUE(LatticeOffImage(lattice, 150, 100));
}

// Where the program looks for Tessellon: beside itself, where an install
// puts it, where its build made it, then the system loader's search.
TEST(ChartDetection, TheLibraryIsLookedForBesideTheProgramTheInstallAndTheBuild) {
  using P = std::filesystem::path;
  EXPECT_EQ(TessellonLibraryCandidates("/opt/v/bin", "../lib/vantorel", "/src/build/src/chartfinder"),
            (std::vector<P>{"/opt/v/bin/libtessellon.so", "/opt/v/lib/vantorel/libtessellon.so",
                            "/src/build/src/chartfinder/libtessellon.so", "libtessellon.so"}));
  // An install into the program's own folder is looked at once; no folder
  // known leaves the system loader.
  EXPECT_EQ(TessellonLibraryCandidates("/opt/v/bin", ".", ""),
            (std::vector<P>{"/opt/v/bin/libtessellon.so", "libtessellon.so"}));
  EXPECT_EQ(TessellonLibraryCandidates("", "../lib", ""), (std::vector<P>{"libtessellon.so"}));
}

#ifdef TESSELLON_LIBRARY_PATH
// The first candidate that loads and has the export binds; missing files
// and libraries without the export are passed over.
TEST(ChartDetection, TheFirstCandidateWithTheExportBinds) {
  TTessellonDetector detector;
  EXPECT_TRUE(detector.Load(std::vector<std::filesystem::path>{"/nonexistent/libtessellon.so", "libm.so.6",
                                                                TESSELLON_LIBRARY_PATH}));
  EXPECT_EQ(detector.LoadedFrom(), std::filesystem::path(TESSELLON_LIBRARY_PATH));
  TTessellonDetector none;
  EXPECT_FALSE(none.Load(std::vector<std::filesystem::path>{"/nonexistent/libtessellon.so", "libm.so.6"}));
  EXPECT_TRUE(none.LoadedFrom().empty());
}
#endif

// ---------------------------------------------------------------------------
// The real library on the chart photos

#ifdef TESSELLON_LIBRARY_PATH
// Shift + reset: the grid is reset over the photo and the finder pins the
// 24 dots, each on its own patch.
TEST(ChartDetection, RealLibraryPinsEveryDotOnItsPatch) {
  const auto folder = vantorel::test::SharedDataFolder() / "plantcv";
  if (vantorel::test::SharedDataFolder().empty() || !std::filesystem::is_directory(folder))
    GTEST_SKIP() << "chart photos not available in " << folder;
  MatchingReportRecorder reports;
  TTessellonDetector detector;
  ASSERT_TRUE(detector.Load(std::vector<std::filesystem::path>{TESSELLON_LIBRARY_PATH}));
  for (const vantorel::test::TChartPhotoTruth& photo : vantorel::test::kChartPhotos) {
    TImage32Holder image;
    ASSERT_TRUE(LoadImage32FromFile(image.I, folder / photo.File)) << photo.File;
    T2DEnvelopeDots lattice;
    SetRange(lattice, 6, 4, 0, image.I.Width, image.I.Height, 0);
    ResetChartGrid(lattice);
    ASSERT_TRUE(DetectChart(detector, image.I, 0, lattice)) << photo.File;
    for (int32_t r = 0; r < 4; ++r)
      for (int32_t c = 0; c < 6; ++c) {
        const TDotPoint& d = lattice.Dots[size_t(c)][size_t(r)];
        EXPECT_TRUE(vantorel::test::OnPatch(photo, r, c, d.X, d.Y))
            << photo.File << " patch " << r * 6 + c << " at " << d.X << "," << d.Y;
        EXPECT_TRUE(d.Pinned);
      }
  }
  EXPECT_TRUE(reports.Texts().empty());
}
#endif

TEST(ChartOverlay, NeutralLabelAndItsToggle) {
  TTessellonTable table;
  ASSERT_TRUE(SetChartFromTemplate(table, 0));
  T2DEnvelopeDots lattice;
  SetRange(lattice, 6, 4, 0, 600, 400, 0);
  ResetChartGrid(lattice);
  auto select = [&](std::initializer_list<int32_t> patches) {
    lattice.DeselectAll();
    for (const int32_t i : patches) lattice.Dots[size_t(i % 6)][size_t(i / 6)].Selected = 1;
  };
  struct Case {
    std::initializer_list<int32_t> Selected;
    int32_t Current;
    const char* Caption;
  };
  const Case cases[] = {{{}, 18, "Neutral"},      {{0}, 0, "Colored"},      {{18}, 18, "Neutral"},
                        {{0, 18}, 0, "Various"},  {{18, 19}, 0, "Neutral"}, {{0, 1}, 18, "Colored"},
                        {{}, -1, "No selection"}, {{}, 99, "No selection"}};
  for (const Case& c : cases) {
    select(c.Selected);
    EXPECT_EQ(PatchNeutralCaption(table, lattice, c.Current), c.Caption) << c.Current;
  }
  select({});
  TogglePatchNeutral(table, lattice, 0);
  EXPECT_TRUE(table.Patches[0].Neutral);
  select({18, 1, 19});
  TogglePatchNeutral(table, lattice, 0);
  // The first selected row by row is patch 1, now coloured: all become neutral.
  EXPECT_TRUE(table.Patches[1].Neutral);
  EXPECT_TRUE(table.Patches[18].Neutral);
  EXPECT_TRUE(table.Patches[19].Neutral);
}
