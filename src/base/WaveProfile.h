#pragma once
// The min/max profile a waveform viewer draws: for every output column the
// smallest and largest sample that falls into it.

#include <cstdint>

#include "base/SampleBuffers.h"
#include "base/Samples.h"

// The minimum and maximum of every block of BlockSize samples; a coarse
// profile lets a zoomed-out view skip whole blocks.
struct TWaveProfile {
  TSample32 Min;
  TSample32 Max;
  int32_t BlockSize = 0;
};

// Sample d (Start <= d < End - 1, inside the buffer) goes to column
// Round((d - Start) / (End - Start) * MinOut.Count); a column's smallest and
// largest sample (over both channels in stereo) are written into MinOut and
// MaxOut when the next column begins, so the column of the last samples is
// left as it was. With a coarse profile, while sample d + BlockSize still
// falls into the current column, the stored extremes of block d div BlockSize
// stand for sample d and d advances by BlockSize.
void WaveformProfile(const TMonoStereoSamples& buffer, TSample32& minOut, TSample32& maxOut, const TWaveProfile* coarse,
                     int32_t end, int32_t start);
// The viewer's profile over samples First .. Last - 2, column c =
// Round((s - First) / (Last - First) * N), N the arrays' count. When the
// column moves on, a mono buffer writes the gathered extremes into every
// column from the one gathered up to the new one (exclusive); a stereo buffer
// (both channels together) writes them into the column just before the new
// one. The column being gathered at the end is not written, nor is any
// column outside the arrays. A stereo buffer without data zeroes both arrays.
// Cache: as Coarse above.
void WaveformMinMaxProfile(const TMonoStereoSamples& buffer, TSample32& minima, TSample32& maxima,
                           const TWaveProfile* cache, int32_t last, int32_t first);
// Disposes both arrays of a profile.
void StereoSamplesDispose(TWaveProfile& profile);
