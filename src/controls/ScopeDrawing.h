#pragma once
// The pictures of the analyzer and of the curve editors' backgrounds:
// histogram bars, the waveform monitor with its scale, the RGB parade, the
// vectorscope in its YUV and cube projections, the picked-colour mark, the
// colour-sorted strip, and the curve image of what a LUT does along a
// gradient. Each draws only into the image or bitmap its caller allocated
// (W by H); source pixels of the scopes count when their alpha is above 128.
// Pixels are 0xAARRGGBB; div truncates, round is half to even.
//
// The image scopes split large sources across worker threads (the program's
// image workers) and give bit for bit what one thread gives.

#include <cstdint>

#include "base/Images.h"
#include "base/Images64.h"
#include "base/Samples.h"

class TBitmap;

// Bars of each histogram in its own channel byte; marks 0..255, negative
// for none.
void DrawRGBHistogram(const TSample32& red, const TSample32& green, const TSample32& blue, TImage32& image, bool grid,
                      int32_t markRed, int32_t markGreen, int32_t markBlue);
void DrawLHistogram(const TSample32& histogram, TImage32& image, bool grid, int32_t mark);
// Bars in each bin's colour from the bin colour table (see ImageStatistics).
void DrawLHistogram2(const TSample32& histogram, TImage32& image, const TImage64& binColors, int32_t mark, bool grid);
// Grey bars drawn on a bitmap of 24 or 32 bits; KeepBackground skips the fill.
void DrawImageToGraphic(const TSample32& histogram, TBitmap& bitmap, bool keepBackground);
// The same bars under the name the matching dialogs use for their lightness
// histograms: column x (1 .. W-2) rises to H*(1 - v[(x-1)*(Count-1)/(W-3)]).
inline void DrawSampleHistogram(const TSample32& histogram, TBitmap& bitmap, bool keepBackground) {
  DrawImageToGraphic(histogram, bitmap, keepBackground);
}

// The scale at the left of the waveform: 26 pixels wide with its own
// glyphs, or wider, for a host that writes its labels in a larger font over
// the column (the glyphs then stand at its right edge).
inline constexpr int32_t WaveformScaleWidth = 26;
void DrawWaveformScale(TImage32& image, int32_t scaleWidth = WaveformScaleWidth);
void BuildWaveform(const TImage32& source, TImage32& dest, bool withScale, int32_t scaleWidth = WaveformScaleWidth);
// The RGB parade.
void BuildWaveform2(const TImage32& source, TImage32& dest, bool withScale, int32_t scaleWidth = WaveformScaleWidth);

// Cube: the rotated cube projection instead of the YUV plane; EqualWeights
// makes the cube's luma the plain channel mean.
void BuildVectorscope(const TImage32& source, TImage32& dest, bool cube, bool equalWeights, float angle, float zoom);
// A 5-pixel cross (Color 0x00BBGGRR, as a pen) at the place of (R, G, B).
void VectorscopeDrawMark(TBitmap& bitmap, bool cube, int32_t r, int32_t g, int32_t b, uint32_t color, float angle,
                         float zoom);

// Samples of the source (less its margins) across the strip, sorted by hue or
// by luma; the sort key is kept in each strip pixel's alpha byte.
void BuildColorSortStrip(const TImage32& source, TImage32& strip, bool byHue);

// First row of a 256-wide image (Color 0x00RRGGBB): black to the colour at full
// strength, or its opposite to the colour pushed to full saturation.
void FillGradient(TImage32& image, uint32_t color);
void FillGradient2(TImage32& image, uint32_t color);
// Dots of the gradient's first row at their channel heights.
void BuildCurveImage(const TImage32& gradient, TImage32& curve, bool clear, uint32_t markColor, uint8_t intensity,
                     bool grid);
