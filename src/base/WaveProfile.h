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
// Disposes both arrays of a profile.
void StereoSamplesDispose(TWaveProfile& profile);
