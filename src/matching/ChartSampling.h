#pragma once
// Sampling the photographed chart under the overlay's dots into colour
// pairs, the automatic exposure of the references, and the black/white
// compensation of uneven lighting.
//
// Colour pairs: a source list (the colours found in the image, alpha 1 for a
// usable sample), a target list of the same length (the references as
// working RGB, alpha the pair's weight, 0 excluding it) and neutral flags;
// for a chart, pixel i is patch i of the lattice, row by row.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/ImageHolder.h"
#include "base/Images128.h"
#include "base/Images64.h"
#include "lut/Lib3DLUT.h"
#include "matching/ChartColour.h"
#include "matching/ChartTable.h"
#include "pipeline/Envelope2DDots.h"

struct TColorPairs {
  TImage128Holder Source, Target;
  std::vector<bool> Neutral;
};

// The results of the last compensation run: the largest black and white
// deviations and their cells (0 and -1 until a run finds them).
struct TChartDeviation {
  float LargestBlack = 0;
  int32_t BlackIndex = 0;
  float LargestWhite = 0;
  int32_t WhiteIndex = 0;
};

struct TChartSampling {
  const TChartColourSpace* Colour = nullptr;
  // Stops; the references are scaled by 2^shift in linear light. The
  // automatic exposure writes it.
  double ExposureShift = 0;
  bool AutoPreserveExposure = false;
  // The calculator's first stage as last published; nullptr maps nothing.
  std::shared_ptr<const T3DLut> Stage1;
  // The preference "Chart Black && White Interpolation".
  bool Compensate = true;
};

struct TChartSamplingResult {
  std::string NoiseText;         // "Noise: 0.4%", empty for a lattice without dots
  bool ExposureShifted = false;  // the automatic exposure set a new shift
};

// Samples the 16-bit work image under every dot of the lattice. The lattice
// holds the dots in image pixel coordinates. Runs the compensation on the
// table when Options.Compensate is set.
void UpdateColorCheckerStatistics(const TImage64& image, TTessellonTable& table, const T2DEnvelopeDots& lattice,
                                  TChartSampling& options, TColorPairs& pairs, TChartDeviation& deviation,
                                  TChartSamplingResult& result);

// A window's noise: the summed channel ranges times 1000 over the summed
// means (16-bit units), -1 without a qualifying pixel, 0 for a black window.
int32_t ChartWindowNoise(const TImage64& image, int32_t x, int32_t y, int32_t radius, TRGBAPixel64& mean,
                         bool& qualifying);

// Builds the black and white maps of the table from the samples (in patch
// order) and normalises the samples with them.
void CompensateDeviations(TTessellonTable& table, TImage128& samples, TChartDeviation& deviation);

// Normalises the 16-bit image cell by cell with the table's maps; each pixel
// takes the cell of the nearest enabled dot (city-block distance). Without
// valid maps, or without an enabled dot, it reports and leaves the image.
bool TessellonApplyCompensationToImage(TImage64& image, const TTessellonTable& table, const T2DEnvelopeDots& lattice);

// The patch index whose dot each pixel of row Y takes: the nearest enabled
// dot by city-block distance, as T2DEnvelopeDots::NearestEnabledDot finds it.
void ChartNearestCellsOfRow(const T2DEnvelopeDots& lattice, int32_t y, int32_t width, std::vector<int32_t>& cells);

// The map failure message comes once a run; tests put it back.
void ResetChartMapFailureMessage();
