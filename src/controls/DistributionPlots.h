#pragma once
// Where an image's colours lie in the planes of the working colour model, and
// the hue curves derived from such plots: the backgrounds of the grid editors,
// the channel-pair plots of the 2D-curves page, and the hue, chroma and
// lightness distributions the equalize and match commands compare.
//
// Plots are density images: every pixel that passes a routine's filters adds
// one to the counter of the plot cell it falls in (the alpha byte of a
// TImage32, up to 255; the alpha word of a TImage64 or TImage96, up to 65535;
// a TImage96's 32-bit value then holds the mean lightness of the hits).
// Converters are the selected colour model's: forward (R, G, B in 0..1) to
// (L, X, Y) with L in 0..100, inverse back. A Lab float image holds L, a, b
// in its red, green and blue slots and counts where alpha > 0.
// Plain functions on the GUI thread; nothing keeps state. Their per-pixel
// work runs in row stripes on the image workers with the one-thread result.

#include <cstdint>
#include <functional>
#include <vector>

#include "base/Images.h"
#include "base/Images128.h"
#include "base/Images64.h"
#include "base/Images96.h"
#include "base/Samples.h"
#include "controls/ImageStatistics.h"
#include "platform/PlatformGeometry.h"

class T3DLut;
class TBitmap;

// Where a chroma pair falls: x = round(Ox + Sa a), y = round(Oy - Sb b).
struct TPlotPlacement {
  double Ox = 0, Oy = 0, Sa = 1, Sb = 1;
};

// One row stripe's counts for one plot, kept apart from the plot while the
// stripes run (a stripe never holds 2^32 pixels). The plot's cell takes the
// sum of its stripes' counts capped at 255 afterwards: what one pass in
// storage order, stopping each cell at 255, gives.
class TStripeCounts {
public:
  void Add(int64_t cell) { ++N[static_cast<size_t>(cell)]; }
  std::vector<uint32_t> N;
};
// Body(first row, row count, counts) for every row stripe of an image of
// Height rows and Pixels pixels, on the image workers; counts[k] belongs to
// Plots[k] (null for a plot without pixels). Afterwards every plot's alpha
// has gained its stripes' counts, capped at 255.
// With AlsoRight every count the body makes is a landing that also counts on
// the cell to its right when the row has one: one increment a landing
// instead of two, the neighbours added while the stripes are merged.
enum class TStripeLanding { Cell, AlsoRight };
using TStripeCountBody = std::function<void(int32_t, int32_t, TStripeCounts* const*)>;
void CountInRowStripes(int32_t height, int64_t pixels, const std::vector<TImage32*>& plots,
                       const TStripeCountBody& body, TStripeLanding landing = TStripeLanding::Cell);
// Body(first row, end row) over rows 0 .. Height - 1 in stripes on the image
// workers, for pictures whose every pixel costs a colour conversion: those
// are shared out even at the size of a box.
void ForEachCostlyRowStripe(int64_t height, const std::function<void(int64_t, int64_t)>& body);

// Pixels with 10 <= L <= 90.
void PlotABDistribution(const TImage128& lab, TImage32& plot, const TPlotPlacement& at);
// Pixels with |a| + |b| >= 2: into High when Threshold < L, else into Low;
// each plot clips the cell to its own size.
void PlotABDensitySplit(const TImage128& lab, TImage32& high, TImage32& low, double threshold,
                        const TPlotPlacement& at);
// Each channel dithered by a uniform random fraction before the forward
// conversion; pixels with LMin <= L <= LMax and |X| + |Y| >= 2.
void PlotABPoints(const TImage32& image, TImage64& plot, const TPlotPlacement& at, double lMax, double lMin);
// Without dithering, through the lookup table when given; also the mean
// lightness of each cell.
void PlotABPointsMapped(const TImage32& image, TImage96& plot, const TLXYTable* table, const TPlotPlacement& at,
                        double lMax, double lMin);

// Stretches the counts between the 16-bit levels Low and High when the
// densest cell holds 256 .. 65279.
void NormalizeDensity64Range(TImage64& plot, int32_t low, int32_t high);
void NormalizeDensity64(TImage96& plot, int32_t low, int32_t high);
// Counts in alpha become brightness over the pixel's colour; counted pixels
// become opaque.
void ShadeDensityImage(TImage32& image, int32_t base, int32_t gain, int32_t offset);

// The a/b plane at a lightness, with a grey border (and grey centre).
void DrawABPlaneBackground(TImage32& image, bool greyCentre, double lightness);
void DrawABPlaneBackground64(TImage96& image, bool greyCentre, double lightness);
// Dotted centre lines; returns the centre.
TPoint DrawCenterCross64(TImage96& image);
// The L-a and L-b planes, turned by Angle and scaled down by Scale; images
// of different sizes are reported and left alone.
void DrawABLDistribution(TImage32& al, TImage32& bl, bool greyCentre, double angle, double scale);
// Three diamond plots of channel pairs: (B, R) of the source, (R, G) after
// L2, (B, G) after L2 and L1. The source is not changed.
void Draw2DCurvesDistributionImages(const TImage32& source, TBitmap& b1, TBitmap& b2, const T3DLut& l1,
                                    const T3DLut& l2, uint32_t backgroundColor, TBitmap& g3);
// The same plots with both LUTs applied to the source itself: L2's colours
// make the (R, G) plot, L1's the (B, G) plot (for LUTs that each start from
// the source, as a unit's intermediate stages do). The counting runs in row
// stripes with the single-pass result.
void Draw2DCurvesDistributionFromStages(const TImage32& source, TBitmap& b1, TBitmap& b2, const T3DLut& l1,
                                        const T3DLut& l2, uint32_t backgroundColor, TBitmap& g3);

// Hue histogram and chroma curve (and lightness curve) around the plot's
// centre.
void HueHistogramFromABPlane(const TImage64& plot, TSample32& hue, TSample32& chroma);
void HueHistogramsFromABPlanes(const TImage96& plot, TSample32& hue, TSample32& chroma, TSample32& lightness);
// Empty runs (mask 0) between filled bins get the straight line between
// them, cyclically, when the next filled bin is at most n - 2 bins on.
void FillEmptyHueBins(TSample32& curve, const TSample32& mask);
// Rows of hues spaced by how often each hue occurs.
void DrawHuesScale(TImage32& scale, const TSample32& hue, const TSample32& chroma, const TSample32& lightness);
