#pragma once
// Reductions of an 8-bit image to one-dimensional distributions and average
// colours: the analyzer's histograms, the curve editors' backgrounds, the
// lightness and chroma distributions of the grid editors, and the darkest,
// average and brightest colours.
//
// Plain functions: each clears and fills only the arrays its caller hands
// it, so the renderer thread can fill buffers that the GUI thread reads
// after the hand-off without a lock. Only pixels whose alpha byte is not 0
// count. Distributions are TSample32 arrays of the caller's length.
//
// Bin colour table: a TImage64 of at least 256 pixels used as 256 entries
// (red sum, green sum, blue sum, count). A bin takes a pixel's colour only
// while its count is below 255, so the sums fit in 16 bits; at the end each
// entry holds its bin's average colour.

#include <cstdint>

#include "base/Images.h"
#include "base/Images128.h"
#include "base/Images64.h"
#include "base/Samples.h"

// How many workers the analyzer routines split an image across: one below
// the image workers' size threshold, else their count.
int64_t AnalyzerParts(const TImage32& image);

// Mode is the RGB curves unit's curve mode: 0..2 plain, 3 and 4 the CMYK
// modes, 5 and above the RGBW modes. Luma may be null. Nothing happens when
// the image or Red has no data.
void CalcHistograms(const TImage32& image, TSample32* luma, TSample32& red, TSample32& green, TSample32& blue,
                    uint8_t mode);
// Bins of max(R, G, B) - min(R, G, B).
void CalcSaturationHistogram(const TImage32& image, TSample32& histogram);
// Hue in 256 steps (red 43, yellow 86, green 128, blue 213, magenta 0); greys
// are not counted.
void CalcHueHistogram(const TImage32& image, TImage64& binColors, TSample32& histogram);
// Mean saturation per luma bin.
void CalcSaturationByLumaHistogram(const TImage32& image, TImage64& binColors, TSample32& histogram);
void CalcLumaHistogramColored(const TImage32& image, TImage64& binColors, TSample32& histogram);
// Red channel only.
void CalcChannelHistogram(const TImage32& image, TSample32& histogram);

// One (L, X, Y) triple of floats per 24-bit colour, indexed by R*65536 +
// G*256 + B; the selected colour model's forward converter stands in when
// a routine gets none.
struct TLXYTable {
  const float* Data = nullptr;  // 3 * 16,777,216 floats
};

// Lightness histogram and chroma-by-lightness curve.
void CalcLightnessChromaHistogram(const TImage32& image, TSample32& lightness, TSample32& chroma,
                                  const TLXYTable* table);
// The same plus a chroma histogram; Cap cuts lightness and chroma curve at
// N/64.
void CalcLightnessChromaHistograms(const TImage32& image, TSample32& lightness, TSample32& chroma, bool cap,
                                   TSample32& chromaHistogram);
// The same on a float Lab image (L, a, b in the red, green, blue slots).
void CalcLightnessChromaHistograms128(const TImage128& image, TSample32& lightness, TSample32& chroma, bool cap,
                                      TSample32& chromaHistogram);
// Lightness, a and b histograms of pixels with Margin <= L <= 100 - Margin.
void CalcLightnessABHistograms(const TImage32& image, TSample32& lightness, TSample32& a, TSample32& b, int32_t margin,
                               bool cap);

// Colours as 0x00BBGGRR. The average colour of the pixels with a usable 2 x 2
// block; darkest and brightest of those blocks (by luma, or per channel).
uint32_t CalcAverageColor(const TImage32& image, uint32_t& darkest, uint32_t& brightest, bool lumaMode);
// Average of the neutral midtones: 128 <= R + G + B <= 512 and saturation at
// most S / 255 (no limit for S > 254).
uint32_t AverageMidtoneColor(const TImage32& image, int32_t saturationLimit);

// The running sums behind CalcAverageColor over positions [Begin, End), so
// that the analyzer can split an image across threads and merge the parts
// in storage order with exactly the single-threaded result.
struct TAverageColorPart {
  int64_t Sum[3] = {0, 0, 0};
  int64_t Count = 0;
  uint32_t Darkest = 0x00FFFFFF;
  uint32_t Brightest = 0;
  int64_t DarkKey = -1;  // luma key of Darkest, -1 while none
  int64_t BrightKey = -1;
};
// Positions 0 .. AverageColorPositions(image) - 1 are those CalcAverageColor
// walks.
int64_t AverageColorPositions(const TImage32& image);
void AccumulateAverageColor(const TImage32& image, int64_t begin, int64_t end, bool lumaMode, TAverageColorPart& part);
// Part := Part then Later, as if one walk had covered both.
void MergeAverageColor(TAverageColorPart& part, const TAverageColorPart& later, bool lumaMode);
uint32_t AverageColorResult(const TAverageColorPart& part);
