/*
 * Finds a colour chart in an image and lays a lattice of patch dots over it. The detector comes
 * from a shared library that is looked for once along the candidate paths; DetectChart hands it a
 * reduced copy of the image and pins the dots at the points it returns. BuildChartLattice fits the
 * lattice to a card's table and calls ResetChartGrid when the first dot is not pinned, so that
 * flag decides between keeping a placement and starting afresh. Dots and patches are tied by one
 * row-by-row index, which the neutral flag functions at the end rely on too.
 */
#include "matching/ChartOverlay.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <exception>

#include "base/ImageHolder.h"
#include "base/Rounding.h"
#include "base/ShowMessageUniversal.h"

TTessellonDetector::~TTessellonDetector() {
  // FModule is set only by LoadOne; an entry handed in through Bind has no module to close. FEntry
  // points into the module and must not be called after this.
  if (FModule) dlclose(FModule);
}

bool TTessellonDetector::LoadOne(const std::filesystem::path& library) {
  try {
    // RTLD_NOW resolves the library's symbols at once, so an unmet dependency fails here, where
    // the next candidate can still be tried, and not during a detection.
    void* module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return false;
    const auto entry = reinterpret_cast<TChartFinderProc>(dlsym(module, "getChartPoints"));
    if (!entry) {
      dlclose(module);
      return false;
    }
    // The members are set only after both the library and its entry were found, so a candidate
    // that fails either test leaves the detector as it was.
    FModule = module;
    FEntry = entry;
    FLoadedFrom = library;
  } catch (const std::exception&) {
    ShowMessageProc("Exception initializing TessellonDetector");
  }
  return Bound();
}

bool TTessellonDetector::Load(const std::vector<std::filesystem::path>& candidates) {
  if (FTried) return Bound();
  // Set before the search, so a failed one is not repeated: after a call that found nothing, a
  // later call with better paths still returns the unbound state.
  FTried = true;
  for (const std::filesystem::path& library : candidates)
    if (!library.empty() && LoadOne(library)) break;
  return Bound();
}

void TTessellonDetector::Bind(TChartFinderProc entry) {
  // Counts as a finished search, so that a later Load does not replace the entry given here.
  FTried = true;
  FEntry = entry;
  FLoadedFrom.clear();
}

TTessellonDetector& ChartDetector() {
  // Built on the first call and shared by all callers; its destructor closes the library at
  // program end.
  static TTessellonDetector detector;
  return detector;
}

std::vector<std::filesystem::path> TessellonLibraryCandidates(const std::filesystem::path& programFolder,
                                                              const std::filesystem::path& installFolder,
                                                              const std::filesystem::path& buildFolder) {
  std::vector<std::filesystem::path> out;
  const auto add = [&out](const std::filesystem::path& folder) {
    // A name with a folder: the loader takes it as it is and never
    // searches for it.
    if (!folder.empty()) out.push_back((folder / TessellonLibraryName).lexically_normal());
  };
  if (!programFolder.empty()) {
    add(programFolder);
    // A relative install folder is taken from the program folder. When that is unknown, only an
    // absolute one can be used.
    if (!installFolder.empty()) add(installFolder.is_absolute() ? installFolder : programFolder / installFolder);
  } else if (installFolder.is_absolute()) {
    add(installFolder);
  }
  add(buildFolder);
  // The bare name comes last: without a slash, dlopen searches the system's library directories,
  // and the folders above should win over those.
  out.emplace_back(TessellonLibraryName);
  // The same file reached twice is tried once.
  std::vector<std::filesystem::path> unique;
  for (const std::filesystem::path& p : out)
    if (std::find(unique.begin(), unique.end(), p) == unique.end()) unique.push_back(p);
  return unique;
}

std::filesystem::path ProgramFolder() {
  std::error_code error;
  // The link to the running executable on Linux. If it cannot be read, the empty path tells
  // TessellonLibraryCandidates that the folder is unknown.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self.parent_path();
}

bool DetectChart(const TTessellonDetector& detector, const TImage32& image, int32_t chartType,
                 T2DEnvelopeDots& lattice) {
  if (!detector.Bound()) {
    ShowMessageProc("Color chart detector library not available.");
    return false;
  }
  // The finder only knows the 6 x 4 card.
  if (lattice.Cols != 6 || lattice.Rows != 4 || !lattice.HasDots() || !image.Data) return false;
  TImage32Holder copy(image.Width, image.Height);
  if (!copy.I.Data) return false;
  TImage32::Copy(copy.I, image);
  int32_t scale = 1;
  // Halves at most twice, while the copy has more than 1,048,576 pixels. 4000 x 3000 goes to 2000
  // x 1500 and then to 1000 x 750 with scale 4, so a found x of 250 is stored as 1000. 8000 x 6000
  // stops at 2000 x 1500, still above the limit.
  for (int k = 0; k < 2 && int64_t(copy.I.Width) * copy.I.Height > 0x100000; ++k) {
    TImage32::HalfSize(copy.I);
    scale *= 2;
  }
  // An x and a y for each of the 24 patches. Zeroed first, so that an array the finder did not
  // fill reads as nothing found in the test below, which leaves the lattice untouched.
  std::array<int32_t, 48> points{};
  detector.Entry()(reinterpret_cast<const uint8_t*>(copy.I.Data), copy.I.Width, copy.I.Height, chartType,
                   points.data());
  if (points[0] == 0) return false;
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 6; ++c) {
      // The points come row by row while Dots is indexed by column first: column 2 of row 1 is
      // patch 8 and reads points 16 and 17.
      TDotPoint& d = lattice.Dots[size_t(c)][size_t(r)];
      d.X = points[size_t(2 * (r * 6 + c))] * scale;
      d.Y = points[size_t(2 * (r * 6 + c) + 1)] * scale;
      // Pinning also covers the first dot, which keeps BuildChartLattice from resetting the
      // placement found here.
      d.Pinned = 1;
    }
  return true;
}

namespace {
// Integer division toward zero, as the lattice's integer plane divides.
int32_t Div(int64_t a, int64_t b) { return b ? int32_t(a / b) : 0; }
}  // namespace

void ResetChartGrid(T2DEnvelopeDots& lattice) {
  const int32_t cols = lattice.Cols, rows = lattice.Rows;
  if (cols < 1 || rows < 1) return;
  // The smaller of the two spacings is used both ways, so the cells are square and the card spans
  // half of cols x rows of them, centred. For 0..1200 by 0..600 and 6 x 4 dots the spacings are
  // 200 and 150; with 150 the corners lie at 375, 150 and 825, 450.
  int32_t s = Div(int64_t(lattice.MaxX) - lattice.MinX, cols);
  const int32_t sy = Div(int64_t(lattice.MaxY) - lattice.MinY, rows);
  if (std::abs(sy) < std::abs(s)) s = sy;
  lattice.InitializeRectangular(true);
  const int32_t cx = Div(int64_t(lattice.MaxX) + lattice.MinX, 2), cy = Div(int64_t(lattice.MaxY) + lattice.MinY, 2);
  const int32_t hx = Div(int64_t(std::abs(s)) * cols, 4), hy = Div(int64_t(std::abs(s)) * rows, 4);
  PinChartCorners(lattice, {cx - hx, cy - hy, cx + hx, cy - hy, cx - hx, cy + hy, cx + hx, cy + hy});
  lattice.StoreStart();
}

bool LatticeOffImage(const T2DEnvelopeDots& lattice, int32_t width, int32_t height) {
  if (!lattice.HasDots() || lattice.Cols < 1 || lattice.Rows < 1) return false;
  const double x = lattice.MeanX(), y = lattice.MeanY();
  // Written as a negation so that a NaN mean counts as off the image too. The edges are outside: a
  // mean x of 0, or of 800 at width 800, is off.
  return !(x > 0 && y > 0 && x < width && y < height);
}

void PinChartCorners(T2DEnvelopeDots& lattice, const std::array<int32_t, 8>& corners) {
  const int32_t cols = lattice.Cols, rows = lattice.Rows;
  if (cols < 1 || rows < 1) return;
  auto place = [&](int32_t c, int32_t r, int32_t x, int32_t y) {
    TDotPoint& d = lattice.Dots[size_t(c)][size_t(r)];
    d.X = x, d.Y = y, d.Pinned = 1;
  };
  // The corners come as x, y pairs row by row, first row left and right, then last row left and
  // right, not around the outline.
  place(0, 0, corners[0], corners[1]);
  place(cols - 1, 0, corners[2], corners[3]);
  place(0, rows - 1, corners[4], corners[5]);
  place(cols - 1, rows - 1, corners[6], corners[7]);
  lattice.InterpolateUntouchedDots();
}

namespace {

// Patch N's place on the card and its flag, on its dot. A patch without a
// position takes its even place in the lattice rather than keeping one an
// earlier card of the same size left there.
void PlacePatchDot(const TTessellonTable& table, int32_t n, T2DEnvelopeDots& lattice) {
  // Patches run row by row: patch 8 of a 6-column card is column 2, row 1. Without a position of
  // its own its U is 2 / 5 = 0.4; a single column or row gets 0, which avoids dividing by zero.
  const TTessellonPatch& p = table.Patches[size_t(n)];
  const int32_t c = n % table.Columns, r = n / table.Columns;
  TDotPoint& d = lattice.Dots[size_t(c)][size_t(r)];
  if (p.HasPosition()) {
    d.U = p.X, d.V = p.Y;
  } else {
    d.U = lattice.Cols < 2 ? 0.0f : float(double(c) / (lattice.Cols - 1));
    d.V = lattice.Rows < 2 ? 0.0f : float(double(r) / (lattice.Rows - 1));
  }
  d.Barrier = uint8_t(p.DotFlag & 0xFF);
}

}  // namespace

void BuildChartLattice(const TTessellonTable& table, T2DEnvelopeDots& lattice, const TChartOverlayLook& look) {
  if (table.Columns <= 0 || table.Rows <= 0 || table.Count <= 0) return;
  // Declared outside the try so that the message in the handler can name the patch being worked
  // on.
  int32_t n = 0;
  try {
    if (lattice.Cols != table.Columns || lattice.Rows != table.Rows) {
      // A pin on the first dot belongs to the card of the old size. Clearing it makes the check
      // further down lay out the new one.
      if (lattice.HasDots() && !lattice.Dots[0].empty()) lattice.Dots[0][0].Pinned = 0;
      lattice.SetNumberOfDotsCol(table.Columns);
      lattice.SetNumberOfDotsRow(table.Rows);
      lattice.SetSize(table.Columns, table.Rows);
    }
    // Bounded by both the table and the lattice: with fewer patches than places, the loops leave
    // the remaining dots alone.
    const int32_t patches = std::min(table.Count, table.Columns * table.Rows);
    // The dots between those the user places follow the card: its patch
    // positions weigh the fill and its barriers stop it. They are in place
    // before a reset, so that a new card is laid out as it looks.
    lattice.PatternMode = true;
    for (n = 0; n < patches; ++n) PlacePatchDot(table, n, lattice);
    if (!lattice.Dots[0][0].Pinned) ResetChartGrid(lattice);
    for (n = 0; n < patches; ++n) {
      const TTessellonPatch& p = table.Patches[size_t(n)];
      const size_t c = size_t(n % table.Columns), r = size_t(n / table.Columns);
      TDotPoint& d = lattice.Dots[c][r];
      std::string tag;
      if (look.ShowTags) {
        if (p.BlackIndex[0] == n)
          tag = "B";
        else if (p.WhiteIndex[0] == n)
          tag = "W";
        else if (p.Neutral)
          tag = "N";
      }
      if (c < lattice.Labels.size() && r < lattice.Labels[c].size()) lattice.Labels[c][r] = tag;
      if (look.Colour) {
        TBGRAPixel128 rgb;
        look.Colour->LabToRGB(p.LabL, p.LabA, p.LabB, rgb);
        look.Colour->ScaleExposure(rgb, look.ExposureShift);
        // The exposure shift can lift channels above 1, so they are cut before being packed into
        // an integer colour.
        rgb.R = std::min(rgb.R, 1.0f), rgb.G = std::min(rgb.G, 1.0f), rgb.B = std::min(rgb.B, 1.0f);
        d.Color = int32_t(PixelToColorF(rgb));
      }
      d.Enabled = p.NoData ? 0 : 1;
    }
    lattice.CopyPositionsToStart();
  } catch (const std::exception&) {
    ShowMessageProc("Exception in InitializeColorCheckerGrid, N=" + std::to_string(n));
  }
}

namespace {

// Patch indices of the selected dots that are patches, row by row.
std::vector<int32_t> SelectedPatches(const TTessellonTable& table, const T2DEnvelopeDots& lattice) {
  std::vector<int32_t> out;
  for (int32_t r = 0; r < lattice.Rows; ++r)
    for (int32_t c = 0; c < lattice.Cols; ++c) {
      const int32_t i = r * lattice.Cols + c;
      // ValidIndex drops selected dots that have no patch in the table, so callers can index
      // Patches with the result directly.
      if (lattice.Dots[size_t(c)][size_t(r)].Selected && table.ValidIndex(i)) out.push_back(i);
    }
  return out;
}

}  // namespace

std::string PatchNeutralCaption(const TTessellonTable& table, const T2DEnvelopeDots& lattice, int32_t currentDot) {
  const std::vector<int32_t> selected = SelectedPatches(table, lattice);
  // A single selected dot does not count as a selection: the current dot is described instead, the
  // same one TogglePatchNeutral flips.
  if (selected.size() < 2 && table.ValidIndex(currentDot))
    return table.Patches[size_t(currentDot)].Neutral ? "Neutral" : "Colored";
  bool neutral = false, coloured = false;
  // The conditional picks which of the two flags is set, so after the loop both are true exactly
  // when the selection is mixed.
  for (const int32_t i : selected) (table.Patches[size_t(i)].Neutral ? neutral : coloured) = true;
  if (neutral && coloured) return "Various";
  if (neutral) return "Neutral";
  if (coloured) return "Colored";
  return "No selection";
}

void TogglePatchNeutral(TTessellonTable& table, const T2DEnvelopeDots& lattice, int32_t currentDot) {
  const std::vector<int32_t> selected = SelectedPatches(table, lattice);
  if (selected.size() < 2) {
    if (table.ValidIndex(currentDot)) table.Patches[size_t(currentDot)].Neutral ^= true;
    return;
  }
  // The first selected patch decides for all, so a mixed selection becomes uniform: neutral,
  // coloured turns into two coloured patches, and the next toggle makes both neutral.
  const bool value = !table.Patches[size_t(selected.front())].Neutral;
  for (const int32_t i : selected) table.Patches[size_t(i)].Neutral = value;
}
