#pragma once
// The averaged spatial-frequency spectrum of a 16-bit image: a diagnostic of
// its fine texture (noise, sharpening, resampling traces).

#include <cstdint>

#include "base/Images64.h"
#include "base/Samples.h"

// Clears Spectrum, then adds the log-spaced magnitude spectra (Mode 2,
// FLow = 8 * Width div Bins, FHigh = 8 * Width, Rate = 16 * Width) of
// half-overlapping 1024-sample windows of the green channel (minus 32768,
// divided by 4) along every row and down every column inside the margins,
// and normalises the sum to a peak of 1. Rows and columns shorter than one
// window add nothing.
void CalcImage32FFT(const TImage64& image, TSample32& spectrum, int32_t bins);
