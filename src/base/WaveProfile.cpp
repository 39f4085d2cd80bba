#include "base/WaveProfile.h"

#include <algorithm>
#include <limits>

#include "base/MiscPortable.h"

void WaveformProfile(const TMonoStereoSamples& buffer, TSample32& minOut, TSample32& maxOut, const TWaveProfile* coarse,
                     int32_t end, int32_t start) {
  const int32_t columns = std::min(minOut.Count, maxOut.Count);
  if (!minOut.Data || !maxOut.Data || columns <= 0 || end <= start) return;
  const TSample32& first = buffer.Stereo ? buffer.Left : buffer.Mono;
  if (!first.Data) return;
  const bool stereo = buffer.Stereo && buffer.Right.Data;
  // Samples outside the buffer are never read.
  int64_t last = first.Count;
  if (stereo) last = std::min<int64_t>(last, buffer.Right.Count);
  last = std::min<int64_t>(last, int64_t{end} - 1);
  const double scale = double(columns) / (int64_t{end} - start);
  auto column = [&](int64_t d) { return RoundHalfEven((d - start) * scale); };
  const bool useBlocks = coarse && coarse->BlockSize > 0 && coarse->Min.Data && coarse->Max.Data;

  constexpr float kNone = std::numeric_limits<float>::infinity();
  float lo = kNone, hi = -kNone;
  int64_t current = column(std::max(start, 0));
  for (int64_t d = std::max(start, 0); d < last;) {
    const int64_t c = column(d);
    if (c != current) {
      if (current >= 0 && current < columns && lo <= hi) {
        minOut.Data[current] = lo;
        maxOut.Data[current] = hi;
      }
      current = c;
      lo = kNone;
      hi = -kNone;
    }
    if (useBlocks && column(d + coarse->BlockSize) == current) {
      const int64_t block = d / coarse->BlockSize;
      if (block < coarse->Min.Count && block < coarse->Max.Count) {
        lo = std::min(lo, coarse->Min.Data[block]);
        hi = std::max(hi, coarse->Max.Data[block]);
        d += coarse->BlockSize;
        continue;
      }
    }
    lo = std::min(lo, first.Data[d]);
    hi = std::max(hi, first.Data[d]);
    if (stereo) {
      lo = std::min(lo, buffer.Right.Data[d]);
      hi = std::max(hi, buffer.Right.Data[d]);
    }
    ++d;
  }
}

void StereoSamplesDispose(TWaveProfile& profile) {
  TSample32::Dispose(profile.Min);
  TSample32::Dispose(profile.Max);
}
