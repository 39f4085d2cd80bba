#include "base/WaveProfile.h"

#include <algorithm>
#include <limits>

#include "base/MiscPortable.h"

namespace {

// Walks samples Start .. End - 2 (inside the buffer) column by column and
// hands every finished column to Flush(previous column, new column, min,
// max); the column being gathered when the walk ends is never flushed.
template <class TFlush>
void WalkColumns(const TMonoStereoSamples& buffer, int32_t columns, const TWaveProfile* coarse, int32_t end,
                 int32_t start, TFlush&& flush) {
  if (columns <= 0 || end <= start) return;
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
      if (lo <= hi) flush(current, c, lo, hi);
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

}  // namespace

void WaveformProfile(const TMonoStereoSamples& buffer, TSample32& minOut, TSample32& maxOut, const TWaveProfile* coarse,
                     int32_t end, int32_t start) {
  const int32_t columns = std::min(minOut.Count, maxOut.Count);
  if (!minOut.Data || !maxOut.Data) return;
  WalkColumns(buffer, columns, coarse, end, start, [&](int64_t done, int64_t, float lo, float hi) {
    if (done < 0 || done >= columns) return;
    minOut.Data[done] = lo;
    maxOut.Data[done] = hi;
  });
}

void WaveformMinMaxProfile(const TMonoStereoSamples& buffer, TSample32& minima, TSample32& maxima,
                           const TWaveProfile* cache, int32_t last, int32_t first) {
  const int32_t columns = std::min(minima.Count, maxima.Count);
  if (!minima.Data || !maxima.Data) return;
  if (buffer.Stereo && !buffer.Left.Data) {
    TSample32::Clear(minima);
    TSample32::Clear(maxima);
    return;
  }
  auto put = [&](int64_t c, float lo, float hi) {
    if (c < 0 || c >= columns) return;
    minima.Data[c] = lo;
    maxima.Data[c] = hi;
  };
  WalkColumns(buffer, columns, cache, last, first, [&](int64_t done, int64_t next, float lo, float hi) {
    if (buffer.Stereo) {
      put(next - 1, lo, hi);
      return;
    }
    // Zoomed in, one sample spans several columns: it fills them all.
    for (int64_t c = std::max<int64_t>(done, 0); c < std::min<int64_t>(next, columns); ++c) put(c, lo, hi);
  });
}

void StereoSamplesDispose(TWaveProfile& profile) {
  TSample32::Dispose(profile.Min);
  TSample32::Dispose(profile.Max);
}
