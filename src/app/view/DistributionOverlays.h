#pragma once
// The pictures behind the editor boxes, computed without widgets: where the
// processing image's colours lie as they enter a unit (the A/B plane, the
// two C/L planes, the three channel-pair planes of the 2D curves) and the
// histograms behind the curve boxes. Images, stage LUTs and box geometry go
// in; images and sample arrays come out. TDistributionView
// (DistributionView.h) decides when they are redrawn and hands the results
// to the boxes.
//
// The per-pixel work runs in row stripes on the image workers. Counts are
// kept per stripe and added afterwards, so the result is the one a single
// pass gives, the 255 cap of a plot cell included.

#include <cstdint>
#include <string>

#include "base/Images.h"
#include "base/Images128.h"
#include "base/Samples.h"
#include "colour/ColorModelPreferences.h"
#include "controls/DistributionPlots.h"

class T3DLut;
class TBitmap;
class TImageVBPP;
class T2DCurvesAdjustments;
struct TCLPlaneGeometry;

// ---- the image as a unit sees it ----
// Out becomes the source as floats, passed through Stage when the stage has
// more than MinLevels levels, and expressed in the working colour model
// (L, a, b in the red, green and blue slots): in the stage's own model
// record, else in Fallback's. False when the source is empty or Out cannot
// be had.
bool StageModelImage(const TImageVBPP& source, const T3DLut* stage, int32_t minLevels,
                     const TColorModelPreferences& fallback, TImage128& out);
// Out becomes the source in 8 bits a channel, passed through Stage (in its
// profile) when the stage has more than MinLevels levels.
bool StageImage32(const TImageVBPP& source, const T3DLut* stage, int32_t minLevels, TImage32& out);

// ---- A/B plane ----
// Where a pixel of a W x H plot of box zooms ZoomX, ZoomY lands: the centre
// ((W - 2) div 2, (H - 2) div 2), 10 x (W - 2) / ZoomX pixels a model unit.
TPlotPlacement ABPlotPlacement(int32_t width, int32_t height, int32_t zoomX, int32_t zoomY);
// The lightness that splits the Double plots: (threshold as shown + 100) div 2.
constexpr int32_t ABSplitLightness(int32_t thresholdShown) { return (thresholdShown + 100) / 2; }
// Adds the image's pixels to the alpha counts of the plots. Without Low
// (Double off) pixels with L in 10..90 count into High; with Low, pixels
// with |a| + |b| >= 2 count into High above Split and into Low otherwise.
void CountABDistribution(const TImage128& lab, TImage32& high, TImage32* low, const TPlotPlacement& at,
                         double split);

// ---- C/L planes ----
// Adds every opaque pixel to LA at ((10u + 1000) (W - 2) div ZoomX,
// (1000 - 10L) (H - 2) div ZoomY) and to LB the same with v, u and v the
// plane coordinates of the geometry; each landing also counts on the pixel
// to its right. Zooms are those of each box.
void CountCLDistribution(const TImage128& lab, const TCLPlaneGeometry& geometry, TImage32& la, int32_t zoomXA,
                         int32_t zoomYA, TImage32& lb, int32_t zoomXB, int32_t zoomYB);
// The pixel of a C/L box (W x H, its zooms) a plane point shows at, as the
// counts place it.
void CLPlotPixel(int32_t gridX, int32_t gridY, int32_t width, int32_t height, int32_t zoomX, int32_t zoomY,
                 int32_t& x, int32_t& y);

// ---- 2D curves ----
// The colours after the unit's R/B lattice and after its R/G lattice, for
// every node of an identity LUT of Size levels (the unit's preview is
// switched off first). False when the LUTs cannot be had.
bool Curves2DIntermediateTransforms(T2DCurvesAdjustments& unit, int32_t size, const TColorModelPreferences& prefs,
                                    T3DLut& afterRB, T3DLut& afterRG);
// The three channel-pair plots of the stage image on Background: R/B from
// the image, R/G after AfterRB, G/B after AfterRG.
void Draw2DCurvesPlots(const TImage32& stageImage, const T3DLut& afterRB, const T3DLut& afterRG,
                       uint32_t background, TBitmap& rg, TBitmap& rb, TBitmap& gb);

// ---- histograms ----
// The first and last bins that are not zero; 0 and Count - 1 when all are.
void HistogramBounds(const TSample32& histogram, int32_t& first, int32_t& last);
// The gradient strip behind a mask curve box for mask channel Channel.
constexpr int32_t MaskStripIndex(int32_t channel) { return channel == 9 || channel == 20 ? 23 : channel == 21 ? 24 : channel; }

// ---- the image view's caption ----
// "After" while comparing, then "Mask" while the mask preview is on.
std::string ImageStateCaption(bool compare, bool maskPreview);
