#pragma once
// The chart overlay's model: the binding of the chart finder library, chart
// detection, the grid reset and the lattice built from the chart table. The
// overlay widget and the chart panel live with the main window.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Images.h"
#include "matching/ChartColour.h"
#include "matching/ChartTable.h"
#include "pipeline/Envelope2DDots.h"

// The chart finder's export as called here: pixels B, G, R, A, the size, the
// chart type and 24 zero-filled (x, y) pairs; success shows as a non-zero
// first x.
using TChartFinderProc = int32_t (*)(const uint8_t* pixels, int32_t width, int32_t height, int32_t chartType,
                                     int32_t* points);

// The library binding: loaded once by path, freed with the binding.
class TTessellonDetector {
public:
  TTessellonDetector() = default;
  ~TTessellonDetector();
  TTessellonDetector(const TTessellonDetector&) = delete;
  TTessellonDetector& operator=(const TTessellonDetector&) = delete;

  // Loads the first of Candidates that loads and has the export
  // "getChartPoints"; false (unbound) when none does. A second call changes
  // nothing.
  bool Load(const std::vector<std::filesystem::path>& candidates);
  // The file the entry came from; empty while unbound or bound to a stand-in.
  const std::filesystem::path& LoadedFrom() const { return FLoadedFrom; }
  // Binds a stand-in (tests); nullptr unbinds.
  void Bind(TChartFinderProc entry);
  bool Bound() const { return FEntry != nullptr; }
  TChartFinderProc Entry() const { return FEntry; }

private:
  bool LoadOne(const std::filesystem::path& library);

  void* FModule = nullptr;
  TChartFinderProc FEntry = nullptr;
  bool FTried = false;
  std::filesystem::path FLoadedFrom;
};

// The program-wide binding.
TTessellonDetector& ChartDetector();
// The library's file name.
inline constexpr const char* TessellonLibraryName = "libtessellon.so";
// Where the program looks for the library, in this order: beside its own
// executable (ProgramFolder), in InstallFolder (relative to ProgramFolder
// unless absolute: where an install puts it), in BuildFolder (where the
// build that made the program put it; empty when not known), and last the
// bare name, which the system loader looks up in its own search path.
std::vector<std::filesystem::path> TessellonLibraryCandidates(const std::filesystem::path& programFolder,
                                                              const std::filesystem::path& installFolder,
                                                              const std::filesystem::path& buildFolder);
// The folder of the running executable (empty when it cannot be read).
std::filesystem::path ProgramFolder();

// Runs the finder on a copy of the image (halved while it has more than
// 1,048,576 pixels, at most twice) and pins the 6 x 4 dots it returns, scaled
// back. Only a 6 x 4 lattice is detected; false when nothing was placed.
// An unbound detector reports "Color chart detector library not available.".
bool DetectChart(const TTessellonDetector& detector, const TImage32& image, int32_t chartType,
                 T2DEnvelopeDots& lattice);

// The grid reset: a regular lattice centred in the lattice's range, its
// corners pinned, the other dots interpolated, the positions stored as start.
void ResetChartGrid(T2DEnvelopeDots& lattice);
// Whether the lattice lies off a picture of Width x Height pixels: the mean
// of its dots is not strictly inside it (a lattice never placed on a
// picture sits around the origin).
bool LatticeOffImage(const T2DEnvelopeDots& lattice, int32_t width, int32_t height);
// Pins the four corner dots at (x, y) pairs given in the order top-left,
// top-right, bottom-left, bottom-right and interpolates the other dots.
void PinChartCorners(T2DEnvelopeDots& lattice, const std::array<int32_t, 8>& corners);

struct TChartOverlayLook {
  const TChartColourSpace* Colour = nullptr;
  double ExposureShift = 0;
  bool ShowTags = false;
};

// InitializeColorCheckerGrid's lattice side: sizes the lattice to the table,
// turns on the pattern fill and gives each dot its patch's place on the card
// and flag (a changed size then resets the grid over them), then per patch
// its tag, colour (0x00BBGGRR, working RGB before display) and Enabled.
void BuildChartLattice(const TTessellonTable& table, T2DEnvelopeDots& lattice, const TChartOverlayLook& look);

// The caption of the patch neutral label: "Neutral" or "Colored" for the
// current dot when it is the only selected one (or none is selected),
// otherwise what the selected patches are: "Neutral", "Colored", "Various"
// or "No selection". CurrentDot is a patch index, -1 for none.
std::string PatchNeutralCaption(const TTessellonTable& table, const T2DEnvelopeDots& lattice, int32_t currentDot);
// A click on that label: toggles the current patch's flag, or with several
// dots selected sets them all to the opposite of the first selected one's.
void TogglePatchNeutral(TTessellonTable& table, const T2DEnvelopeDots& lattice, int32_t currentDot);
