#include "controls/ImageStatistics.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <vector>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <type_traits>

#include "base/Filters.h"
#include "base/ImageRowWorkers.h"
#include "base/Rounding.h"
#include "base/ShowMessageUniversal.h"
#include "colour/ColorHSL.h"
#include "colour/LibColorModels.h"

namespace {

inline int R8(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
inline int G8(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
inline int B8(uint32_t p) { return static_cast<int>(p & 0xFF); }
inline bool Counted(uint32_t p) { return (p >> 24) != 0; }

bool HasPixels(const TImage32& image) { return image.Data && image.Size > 0; }

bool Ready(TSample32& s) {
  if (!s.Data || s.Count <= 0) return false;
  TSample32::Clear(s);
  return true;
}

void Cap(TSample32& s, double limit) {
  for (int32_t i = 0; i < s.Count; ++i)
    if (s.Data[i] > limit) s.Data[i] = static_cast<float>(limit);
}

void Add(TSample32& s, int64_t bin, double amount) {
  if (bin >= 0 && bin < s.Count) s.Data[bin] = static_cast<float>(s.Data[bin] + amount);
}

// The bin colour table: 256 entries of R, G, B sums and a count.
bool TableReady(TImage64& table) {
  if (!table.Data || table.Size < 256) return false;
  TImage64::Clear(table);
  return true;
}

// The entry takes the colour while it holds fewer than 255; returns whether
// it did.
bool TakeColor(TImage64& table, int bin, uint32_t p) {
  TRGBAPixel64& e = table.Data[bin];
  if (e.A >= 255) return false;
  e.R = static_cast<uint16_t>(e.R + R8(p));
  e.G = static_cast<uint16_t>(e.G + G8(p));
  e.B = static_cast<uint16_t>(e.B + B8(p));
  ++e.A;
  return true;
}

// Sums become averages; an average darker than Floor (R + G + B) is lifted
// by the missing amount in each channel.
void AverageTable(TImage64& table, int floor) {
  for (int i = 0; i < 256; ++i) {
    TRGBAPixel64& e = table.Data[i];
    if (e.A == 0) continue;
    e.R = static_cast<uint16_t>(e.R / e.A);
    e.G = static_cast<uint16_t>(e.G / e.A);
    e.B = static_cast<uint16_t>(e.B / e.A);
    const int sum = e.R + e.G + e.B;
    if (sum < floor) {
      const int lift = floor - sum;
      e.R = static_cast<uint16_t>(e.R + lift);
      e.G = static_cast<uint16_t>(e.G + lift);
      e.B = static_cast<uint16_t>(e.B + lift);
    }
  }
}

void SmoothAndNormalize(TSample32& s) {
  FilterMeanWindow3Cyclic(s);
  TSample32::Normalize(s);
}

int Luma16(uint32_t p) { return (4 * R8(p) + 10 * G8(p) + 2 * B8(p)) >> 4; }

int Clip255(int v) { return std::clamp(v, 0, 255); }

// (L, X, Y) of a pixel, from the table when there is one.
void PixelLXY(uint32_t p, const TLXYTable* table, TColorModelConverter forward, float& l, float& x, float& y) {
  if (table && table->Data) {
    const float* t = table->Data + 3 * static_cast<int64_t>(p & 0xFFFFFF);
    l = t[0], x = t[1], y = t[2];
  } else {
    forward(l, x, y, R8(p) / 255.0f, G8(p) / 255.0f, B8(p) / 255.0f);
  }
}

inline int64_t LightnessBin(double l, int32_t count) {
  return std::clamp<int64_t>(RoundHalfEven(l / 100.0 * (count - 1)), 0, count - 1);
}

// Chroma bin over 0..130, limited to the array (a shorter array than 256
// bins must not be written past its end).
inline int64_t ChromaBin(double chroma, int32_t count) {
  return std::clamp<int64_t>(RoundHalfEven(chroma / 130.0 * (count - 1)), 0, std::min(255, count - 1));
}

void LightnessChromaFinish(TSample32& lightness, TSample32& chroma, bool cap, TSample32* chromaHistogram, int64_t n) {
  for (int32_t i = 0; i < std::min(lightness.Count, chroma.Count); ++i)
    chroma.Data[i] = static_cast<float>(double(chroma.Data[i]) / (double(lightness.Data[i]) + 1.0) / 128.0);
  if (cap) {
    Cap(lightness, n / 64.0);
    Cap(chroma, n / 64.0);
  }
  TSample32::Normalize(lightness);
  TSample32::Normalize(chroma);
  if (chromaHistogram) TSample32::Normalize(*chromaHistogram);
}

}  // namespace

namespace {

// The luma bin and the three channel bins of a pixel in a curve mode.
void ModeBins(uint32_t p, uint8_t mode, int& lumaBin, int bins[3]) {
  const int c[3] = {R8(p), G8(p), B8(p)};
  if (mode <= 2) {
    lumaBin = (35 * c[0] + 50 * c[1] + 15 * c[2]) / 100;
    for (int k = 0; k < 3; ++k) bins[k] = c[k];
  } else if (mode <= 4) {
    int k = std::max({c[0], c[1], c[2]});
    if (mode == 4) k = 255 - (255 - k) * (255 - k) / 255;
    lumaBin = k;
    for (int j = 0; j < 3; ++j) bins[j] = k == 0 ? 255 : Clip255(255 - (k - c[j]) * 255 / k);
  } else {
    int k = std::min({c[0], c[1], c[2]});
    if (mode == 6) k = k * k / 255;
    lumaBin = k;
    for (int j = 0; j < 3; ++j) bins[j] = Clip255(c[j] - k);
  }
}

}  // namespace

int64_t AnalyzerParts(const TImage32& image) {
  if (image.Size < vantorel::detail::ImageFilterParallelMinPixels()) return 1;
  return std::max(1, vantorel::detail::ImageFilterThreads());
}

void CalcHistograms(const TImage32& image, TSample32* luma, TSample32& red, TSample32& green, TSample32& blue,
                    uint8_t mode) {
  if (!HasPixels(image) || !red.Data) return;
  TSample32* const channels[3] = {&red, &green, &blue};
  for (TSample32* s : channels) Ready(*s);
  const bool withLuma = luma && Ready(*luma);
  // Whole counts per part (luma, red, green, blue and the pixel count), summed
  // afterwards: any split gives the same histograms.
  using TCounts = std::array<int64_t, 4 * 256 + 1>;
  const std::vector<int64_t> bounds = vantorel::detail::SplitEvenly(image.Size, AnalyzerParts(image));
  std::vector<TCounts> parts(bounds.size() - 1);
  vantorel::detail::RunParts(static_cast<int64_t>(parts.size()), [&](int64_t part) {
    TCounts& n = parts[static_cast<size_t>(part)];
    n.fill(0);
    for (int64_t i = bounds[static_cast<size_t>(part)]; i < bounds[static_cast<size_t>(part) + 1]; ++i) {
      const uint32_t p = image.Data[i];
      if (!Counted(p)) continue;
      int lumaBin, bins[3];
      ModeBins(p, mode, lumaBin, bins);
      ++n[static_cast<size_t>(lumaBin)];
      for (int j = 0; j < 3; ++j) ++n[static_cast<size_t>(256 * (j + 1) + bins[j])];
      ++n[4 * 256];
    }
  });
  for (size_t k = 1; k < parts.size(); ++k)
    for (size_t i = 0; i < parts[0].size(); ++i) parts[0][i] += parts[k][i];
  const TCounts& counts = parts[0];
  const int64_t n = counts[4 * 256];
  if (withLuma)
    for (int i = 0; i < 256; ++i) Add(*luma, i, double(counts[static_cast<size_t>(i)]));
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 256; ++i) Add(*channels[j], i, double(counts[static_cast<size_t>(256 * (j + 1) + i)]));
  if (withLuma) {
    Cap(*luma, n / 16.0);
    TSample32::Normalize(*luma);
  }
  double largest = 1.0;
  for (TSample32* s : channels) {
    Cap(*s, n / 8.0);
    if (s->Data) largest = std::max(largest, double(TSample32::Max(*s)));
  }
  for (TSample32* s : channels)
    for (int32_t i = 0; i < s->Count && s->Data; ++i) {
      const double v = s->Data[i] / largest;
      s->Data[i] = static_cast<float>(1.0 - (1.0 - v) * (1.0 - v));
    }
}

namespace {

// A plain count per bin of Bin(p) over the counted pixels, capped at N/16
// and normalised.
template <typename Bin>
void CountedHistogram(const TImage32& image, TSample32& histogram, Bin bin) {
  if (!Ready(histogram) || !HasPixels(image)) return;
  int64_t n = 0;
  for (int64_t i = 0; i < image.Size; ++i) {
    const uint32_t p = image.Data[i];
    if (!Counted(p)) continue;
    ++n;
    Add(histogram, bin(p), 1);
  }
  Cap(histogram, n / 16.0);
  TSample32::Normalize(histogram);
}

}  // namespace

void CalcSaturationHistogram(const TImage32& image, TSample32& histogram) {
  CountedHistogram(image, histogram, [](uint32_t p) {
    return std::max({R8(p), G8(p), B8(p)}) - std::min({R8(p), G8(p), B8(p)});
  });
}

namespace {

// The colour-binned histograms: Bin(p, weight) gives a counted pixel's bin
// (negative: not counted) and what it adds; with OnlyWhileTaken a pixel adds
// only while its bin still takes colours. Returns N, the pixels binned.
template <typename Bin>
int64_t FillBinned(const TImage32& image, TImage64& binColors, TSample32& histogram, bool onlyWhileTaken, Bin bin) {
  int64_t n = 0;
  for (int64_t i = 0; i < image.Size; ++i) {
    const uint32_t p = image.Data[i];
    if (!Counted(p)) continue;
    double weight = 1;
    const int b = bin(p, weight);
    if (b < 0) continue;
    ++n;
    const bool taken = TakeColor(binColors, b, p);
    if (taken || !onlyWhileTaken) Add(histogram, b, weight);
  }
  return n;
}

}  // namespace

void CalcHueHistogram(const TImage32& image, TImage64& binColors, TSample32& histogram) {
  if (!Ready(histogram) || !TableReady(binColors) || !HasPixels(image)) return;
  const int64_t n =
      FillBinned(image, binColors, histogram, false, [](uint32_t p, double&) { return HueByte(R8(p), G8(p), B8(p)); });
  Cap(histogram, n / 16.0);
  AverageTable(binColors, 0);
  SmoothAndNormalize(histogram);
}

void CalcSaturationByLumaHistogram(const TImage32& image, TImage64& binColors, TSample32& histogram) {
  if (!Ready(histogram) || !TableReady(binColors) || !HasPixels(image)) return;
  const int64_t n = FillBinned(image, binColors, histogram, true, [](uint32_t p, double& weight) {
    const int s = std::max({R8(p), G8(p), B8(p)}) - std::min({R8(p), G8(p), B8(p)});
    weight = s / 255.0;
    return s > 0 ? Luma16(p) : -1;
  });
  for (int i = 0; i < std::min(256, histogram.Count); ++i) {
    const int count = binColors.Data[i].A;
    if (count > 0) histogram.Data[i] = static_cast<float>(double(histogram.Data[i]) / count);
  }
  AverageTable(binColors, 50);
  Cap(histogram, n / 16.0);
  SmoothAndNormalize(histogram);
}

void CalcLumaHistogramColored(const TImage32& image, TImage64& binColors, TSample32& histogram) {
  if (!Ready(histogram) || !TableReady(binColors) || !HasPixels(image)) return;
  const int64_t n = FillBinned(image, binColors, histogram, false, [](uint32_t p, double&) { return Luma16(p); });
  Cap(histogram, n / 16.0);
  AverageTable(binColors, 60);
  SmoothAndNormalize(histogram);
}

void CalcChannelHistogram(const TImage32& image, TSample32& histogram) {
  CountedHistogram(image, histogram, [](uint32_t p) { return R8(p); });
}

void CalcLightnessChromaHistogram(const TImage32& image, TSample32& lightness, TSample32& chroma,
                                  const TLXYTable* table) {
  if (!Ready(lightness) || !Ready(chroma) || !HasPixels(image)) return;
  const TColorModelConverter forward = ColorModelForward();
  for (int64_t i = 0; i < image.Size; ++i) {
    const uint32_t p = image.Data[i];
    if (!Counted(p)) continue;
    float l, x, y;
    PixelLXY(p, table, forward, l, x, y);
    const int64_t bin = LightnessBin(l, lightness.Count);
    Add(lightness, bin, 1);
    Add(chroma, bin, std::sqrt(double(x) * x + double(y) * y));
  }
  LightnessChromaFinish(lightness, chroma, false, nullptr, 0);
}

namespace {

#if defined(__SSE2__)
// LightnessBin or ChromaBin (over Divisor, with Steps = count - 1 and bins
// up to Top) of two values, in doubles: the same IEEE operations in the same
// order; NaN gives bin 0, and values beyond the int64 range land on the
// ends just as there.
inline __m128i BinsOf2(__m128d v, __m128d divisor, __m128d steps, __m128d top) {
  const __m128d shift = _mm_set1_pd(6755399441055744.0);  // as RoundHalfEvenUnchecked
  const __m128d t = _mm_mul_pd(_mm_div_pd(v, divisor), steps);
  __m128d r = _mm_sub_pd(_mm_add_pd(t, shift), shift);
  r = _mm_and_pd(r, _mm_cmpord_pd(t, t));
  r = _mm_min_pd(_mm_max_pd(r, _mm_setzero_pd()), top);
  return _mm_cvttpd_epi32(r);
}

// For the first pixels of a Lab run, two at a time: the lightness bin, the
// chroma sqrt(a^2 + b^2) and its bin, whatever the alpha. Returns how many
// pixels it did (all but an odd last one).
int64_t LabBinsInPairs(const TBGRAPixel128* px, int64_t n, int32_t lBins, int32_t hBins, int32_t* lightBin,
                       int32_t* chromaBin, double* chroma) {
  const __m128d hundred = _mm_set1_pd(100.0), lSteps = _mm_set1_pd(double(lBins - 1));
  const __m128d h130 = _mm_set1_pd(130.0), hSteps = _mm_set1_pd(double(hBins - 1));
  const __m128d hTop = _mm_set1_pd(double(std::min(255, hBins - 1)));
  int64_t j = 0;
  for (; j + 1 < n; j += 2) {
    const __m128 p0 = _mm_loadu_ps(&px[j].B), p1 = _mm_loadu_ps(&px[j + 1].B);
    const __m128 bg = _mm_unpacklo_ps(p0, p1), ra = _mm_unpackhi_ps(p0, p1);
    const __m128d b = _mm_cvtps_pd(bg), a = _mm_cvtps_pd(_mm_movehl_ps(bg, bg)), l = _mm_cvtps_pd(ra);
    const __m128d c = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(a, a), _mm_mul_pd(b, b)));
    _mm_storeu_pd(chroma + j, c);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(lightBin + j), BinsOf2(l, hundred, lSteps, lSteps));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(chromaBin + j), BinsOf2(c, h130, hSteps, hTop));
  }
  return j;
}
#endif

template <typename Image, typename Read>
void LightnessChromaHistograms(const Image& image, TSample32& lightness, TSample32& chroma, bool cap,
                               TSample32& chromaHistogram, Read read) {
  if (!Ready(lightness) || !Ready(chroma) || !Ready(chromaHistogram) || !image.Data || image.Size <= 0) return;
  const int32_t nl = lightness.Count, nc = std::min(nl, chroma.Count), nh = chromaHistogram.Count;
  const std::vector<int64_t> rows = vantorel::detail::SplitRowRanges(image.Height, image.Size);
  int64_t n = 0;
  if (rows.size() < 3 || nc >= 65535) {
    for (int64_t i = 0; i < image.Size; ++i) {
      float l, x, y;
      if (!read(image.Data[i], l, x, y)) continue;
      ++n;
      const int64_t bin = LightnessBin(l, nl);
      const double c = std::sqrt(double(x) * x + double(y) * y);
      Add(lightness, bin, 1);
      Add(chroma, bin, c);
      Add(chromaHistogram, ChromaBin(c, nh), 1);
    }
    LightnessChromaFinish(lightness, chroma, cap, &chromaHistogram, n);
    return;
  }
  // In stripes, each cut into chunks of some thousand pixels: a chunk counts
  // its pixels and sorts their chroma values by the lightness bin whose sum
  // takes them, keeping their order, into its own stretch of Sorted while
  // the values are still in cache. The sums are then taken bin by bin (a run
  // of bins a worker), each over its values chunk after chunk in storage
  // order, so every float sum rounds exactly as the one pass rounds it.
  constexpr uint16_t kNone = 65535;
  const size_t parts = rows.size() - 1;
  const size_t size = static_cast<size_t>(image.Size);
  // Kept from call to call: a fresh block of this size costs a page fault
  // every 4 KB, more than the sorting itself.
  thread_local std::unique_ptr<double[]> keptSorted;
  thread_local size_t kept = 0;
  if (kept < size) {
    keptSorted.reset();
    kept = 0;
    keptSorted.reset(new double[size]);
    kept = size;
  }
  double* const sorted = keptSorted.get();
  const auto stripeBegin = [&](size_t part) { return part == 0 ? 0 : rows[part] * image.Width; };
  const auto stripeEnd = [&](size_t part) { return part + 1 == parts ? image.Size : rows[part + 1] * image.Width; };
  // Long enough that a chunk's bin offsets weigh little beside its values.
  const int64_t chunk = std::max<int64_t>(8192, 8 * int64_t(nc));
  std::vector<int64_t> chunkStart;  // in storage order, then the image's end
  std::vector<size_t> firstChunk(parts + 1);
  for (size_t part = 0; part < parts; ++part) {
    firstChunk[part] = chunkStart.size();
    for (int64_t at = stripeBegin(part); at < stripeEnd(part); at += chunk) chunkStart.push_back(at);
  }
  firstChunk[parts] = chunkStart.size();
  chunkStart.push_back(image.Size);
  const size_t stride = static_cast<size_t>(nc) + 1;
  // Where each bin's values begin in its chunk's stretch (and the stretch's
  // end), for every chunk.
  std::vector<int32_t> offsets((chunkStart.size() - 1) * stride);
  struct TPart {
    std::vector<int64_t> Lightness, Chroma;
    int64_t N = 0;
  };
  std::vector<TPart> share(parts);
  vantorel::detail::RunParts(static_cast<int64_t>(parts), [&](int64_t part) {
    TPart& mine = share[static_cast<size_t>(part)];
    mine.Lightness.assign(static_cast<size_t>(nl), 0);
    mine.Chroma.assign(static_cast<size_t>(nh), 0);
    std::vector<uint16_t> chunkBins(static_cast<size_t>(chunk));
    std::vector<double> chunkValues(static_cast<size_t>(chunk));
    std::vector<int32_t> next(static_cast<size_t>(nc)), last(static_cast<size_t>(nc));
    std::vector<int32_t> chunkLightBins(static_cast<size_t>(chunk)), chunkChromaBins(static_cast<size_t>(chunk));
    [[maybe_unused]] int32_t* const lightBins = chunkLightBins.data();
    [[maybe_unused]] int32_t* const chromaBins = chunkChromaBins.data();
    // Locals the loop keeps in registers: a count stored through a pointer
    // would otherwise make it reread every member each pixel.
    int64_t* const lightCount = mine.Lightness.data();
    int64_t* const chromaCount = mine.Chroma.data();
    uint16_t* const bins = chunkBins.data();
    double* const values = chunkValues.data();
    const auto* const data = image.Data;
    const int32_t lBins = nl, cBins = nc, hBins = nh;
    int64_t counted = 0;
    for (size_t k = firstChunk[static_cast<size_t>(part)]; k < firstChunk[static_cast<size_t>(part) + 1]; ++k) {
      const int64_t begin = chunkStart[k], end = chunkStart[k + 1];
      int32_t* const at = offsets.data() + k * stride;
      std::fill(at, at + stride, 0);
      // A bin that takes chroma values counts its pixels in the chunk's
      // offsets only (one counter a pixel less to bump), added to the
      // lightness counts after the chunk.
      int64_t done = 0;
#if defined(__SSE2__)
      if constexpr (std::is_same_v<Image, TImage128>) {
        // The Lab reader takes pixels with alpha > 0 and their L, a, b as
        // they stand: their bins and chroma two at a time, then the counts.
        done = LabBinsInPairs(data + begin, end - begin, lBins, hBins, lightBins, chromaBins, values);
        for (int64_t j = 0; j < done; ++j) {
          bins[j] = kNone;
          if (!(data[begin + j].A > 0)) continue;
          ++counted;
          const int32_t bin = lightBins[j];
          if (bin < cBins) {
            bins[j] = static_cast<uint16_t>(bin);
            ++at[bin + 1];
          } else {
            ++lightCount[bin];
          }
          ++chromaCount[chromaBins[j]];
        }
      }
#endif
      for (int64_t i = begin + done; i < end; ++i) {
        const int64_t j = i - begin;
        float l, x, y;
        bins[j] = kNone;
        if (!read(data[i], l, x, y)) continue;
        ++counted;
        const int64_t bin = LightnessBin(l, lBins);
        const double c = std::sqrt(double(x) * x + double(y) * y);
        if (bin < cBins) {
          bins[j] = static_cast<uint16_t>(bin);
          values[j] = c;
          ++at[bin + 1];
        } else {
          ++lightCount[bin];
        }
        ++chromaCount[ChromaBin(c, hBins)];
      }
      for (int32_t b = 0; b < cBins; ++b) lightCount[b] += at[b + 1];
      for (int32_t b = 0; b < cBins; ++b) at[b + 1] += at[b];
      // The first half of the chunk fills each bin's stretch from its start
      // forwards, the second half from its end backwards: two chains of
      // counters that overlap, and every value still lands in pixel order.
      std::copy(at, at + cBins, next.begin());
      std::copy(at + 1, at + cBins + 1, last.begin());
      double* const stretch = sorted + begin;
      const int64_t n = end - begin, half = n / 2;
      for (int64_t j = 0; j < half; ++j) {
        const uint16_t front = bins[j], back = bins[n - 1 - j];
        if (front != kNone) stretch[next[front]++] = values[j];
        if (back != kNone) stretch[--last[back]] = values[n - 1 - j];
      }
      if (n % 2 != 0 && bins[half] != kNone) stretch[next[bins[half]]++] = values[half];
    }
    mine.N = counted;
  });
  // A float count gains 1 exactly up to 2^24 and stays there.
  const auto asFloat = [](int64_t count) { return static_cast<float>(std::min<int64_t>(count, int64_t(1) << 24)); };
  std::vector<int64_t> perBin(static_cast<size_t>(nl), 0), perChroma(static_cast<size_t>(nh), 0);
  for (const TPart& p : share) {
    n += p.N;
    for (size_t b = 0; b < perBin.size(); ++b) perBin[b] += p.Lightness[b];
    for (size_t b = 0; b < perChroma.size(); ++b) perChroma[b] += p.Chroma[b];
  }
  for (int32_t b = 0; b < nl; ++b) lightness.Data[b] = asFloat(perBin[static_cast<size_t>(b)]);
  for (int32_t b = 0; b < nh; ++b) chromaHistogram.Data[b] = asFloat(perChroma[static_cast<size_t>(b)]);
  // Runs of bins holding about equal numbers of values, one a worker.
  int64_t total = 0;
  for (int32_t b = 0; b < nc; ++b) total += perBin[static_cast<size_t>(b)];
  const int64_t runs = std::clamp<int64_t>(static_cast<int64_t>(parts), 1, std::max(1, nc));
  std::vector<int32_t> cuts{0};
  int64_t seen = 0;
  for (int32_t b = 0; b + 1 < nc && static_cast<int64_t>(cuts.size()) < runs; ++b) {
    seen += perBin[static_cast<size_t>(b)];
    if (seen * runs >= total * static_cast<int64_t>(cuts.size())) cuts.push_back(b + 1);
  }
  cuts.push_back(std::max(nc, 0));
  vantorel::detail::RunParts(static_cast<int64_t>(cuts.size() - 1), [&](int64_t run) {
    const int32_t first = cuts[static_cast<size_t>(run)], last = cuts[static_cast<size_t>(run) + 1];
    if (first >= last) return;
    // The run's bins side by side, chunk after chunk: each bin's chain of
    // roundings stays in order, while the chains of neighbouring bins overlap.
    std::vector<float> sums(static_cast<size_t>(last - first), 0.0f);
    for (size_t k = 0; k + 1 < chunkStart.size(); ++k) {
      const int32_t* const at = offsets.data() + k * stride;
      const double* const stretch = sorted + chunkStart[k];
      for (int32_t b = first; b < last; ++b) {
        float sum = sums[static_cast<size_t>(b - first)];
        for (int32_t i = at[b]; i < at[b + 1]; ++i) sum = static_cast<float>(sum + stretch[i]);
        sums[static_cast<size_t>(b - first)] = sum;
      }
    }
    for (int32_t b = first; b < last; ++b) chroma.Data[b] = sums[static_cast<size_t>(b - first)];
  });
  LightnessChromaFinish(lightness, chroma, cap, &chromaHistogram, n);
}

}  // namespace

void CalcLightnessChromaHistograms(const TImage32& image, TSample32& lightness, TSample32& chroma, bool cap,
                                   TSample32& chromaHistogram) {
  const TColorModelConverter forward = ColorModelForward();
  LightnessChromaHistograms(image, lightness, chroma, cap, chromaHistogram,
                            [forward](uint32_t p, float& l, float& x, float& y) {
                              if (!Counted(p)) return false;
                              PixelLXY(p, nullptr, forward, l, x, y);
                              return true;
                            });
}

void CalcLightnessChromaHistograms128(const TImage128& image, TSample32& lightness, TSample32& chroma, bool cap,
                                      TSample32& chromaHistogram) {
  LightnessChromaHistograms(image, lightness, chroma, cap, chromaHistogram,
                            [](const TBGRAPixel128& p, float& l, float& x, float& y) {
                              if (!(p.A > 0)) return false;
                              l = p.R, x = p.G, y = p.B;
                              return true;
                            });
}

void CalcLightnessABHistograms(const TImage32& image, TSample32& lightness, TSample32& a, TSample32& b, int32_t margin,
                               bool cap) {
  if (!Ready(lightness) || !Ready(a) || !Ready(b) || !HasPixels(image)) return;
  const TColorModelConverter forward = ColorModelForward();
  int64_t n = 0;
  const auto planeBin = [](double v, int32_t count) {
    return std::clamp<int64_t>(RoundHalfEven((v / 200.0 + 0.5) * (count - 1)), 0, count - 1);
  };
  for (int64_t i = 0; i < image.Size; ++i) {
    const uint32_t p = image.Data[i];
    if (!Counted(p)) continue;
    float l, x, y;
    PixelLXY(p, nullptr, forward, l, x, y);
    if (l < margin || l > 100 - margin) continue;
    ++n;
    Add(lightness, LightnessBin(l, lightness.Count), 1);
    Add(a, planeBin(x, a.Count), 1);
    Add(b, planeBin(y, b.Count), 1);
  }
  if (cap) {
    const double limit = double(n) / 64.0;
    for (TSample32* s : {&lightness, &a, &b}) Cap(*s, limit);
  }
  for (TSample32* s : {&lightness, &a, &b}) TSample32::Normalize(*s);
}

// ---- Average colours -------------------------------------------------------

int64_t AverageColorPositions(const TImage32& image) {
  if (!HasPixels(image)) return 0;
  return std::max<int64_t>(0, image.Size - image.Width - 1);
}

namespace {

// The running values of one walk, in locals: written through the part, each
// store could alias the image, and parts of a split would share cache lines.
struct TAverageWalk {
  int64_t Sum[3] = {0, 0, 0}, Count = 0;
  int64_t DarkKey = INT64_MAX, BrightKey = -1;  // luma keys, none yet
  uint32_t Darkest = 0, Brightest = 0;
  int Dark[3] = {255, 255, 255}, Bright[3] = {0, 0, 0};  // per channel

  TAverageWalk(const TAverageColorPart& part, bool lumaMode) {
    for (int k = 0; k < 3; ++k) Sum[k] = part.Sum[k];
    Count = part.Count;
    if (lumaMode) {
      DarkKey = part.DarkKey < 0 ? INT64_MAX : part.DarkKey, BrightKey = part.BrightKey;
      Darkest = part.Darkest, Brightest = part.Brightest;
    } else {
      for (int k = 0; k < 3; ++k)
        Dark[k] = (part.Darkest >> 8 * k) & 0xFF, Bright[k] = (part.Brightest >> 8 * k) & 0xFF;
    }
  }

  void Store(TAverageColorPart& part, bool lumaMode) const {
    for (int k = 0; k < 3; ++k) part.Sum[k] = Sum[k];
    part.Count = Count;
    if (lumaMode) {
      part.DarkKey = DarkKey == INT64_MAX ? -1 : DarkKey;
      part.BrightKey = BrightKey;
      part.Darkest = Darkest, part.Brightest = Brightest;
    } else {
      part.Darkest = static_cast<uint32_t>(Dark[0] | Dark[1] << 8 | Dark[2] << 16);
      part.Brightest = static_cast<uint32_t>(Bright[0] | Bright[1] << 8 | Bright[2] << 16);
    }
  }
};

// The 2 x 2 block's channel means two lanes at a time: red and blue in one
// word, green (beside the alpha) in another; a lane's sum of four bytes
// needs ten bits, so nothing spills into the next lane. As 0x00BBGGRR.
inline uint32_t BlockColor(uint32_t q0, uint32_t q1, uint32_t q2, uint32_t q3) {
  const uint32_t rb = (q0 & 0xFF00FF) + (q1 & 0xFF00FF) + (q2 & 0xFF00FF) + (q3 & 0xFF00FF);
  const uint32_t ga = ((q0 >> 8) & 0xFF00FF) + ((q1 >> 8) & 0xFF00FF) + ((q2 >> 8) & 0xFF00FF) + ((q3 >> 8) & 0xFF00FF);
  return ((rb >> 18) & 0xFF) | ((ga >> 2) & 0xFF) << 8 | ((rb >> 2) & 0xFF) << 16;
}

inline int64_t LumaKey(uint32_t c) {
  return 29 * int64_t(c & 0xFF) + 58 * int64_t((c >> 8) & 0xFF) + 11 * int64_t(c >> 16);
}

template <bool Luma>
void WalkOne(const uint32_t* d, int64_t w, int64_t p, TAverageWalk& s) {
  const uint32_t q0 = d[p], q3 = d[p + w + 1];
  if (!Counted(q0) || !Counted(q3)) return;
  const uint32_t c = BlockColor(q0, d[p + 1], d[p + w], q3);
  s.Sum[0] += R8(q0), s.Sum[1] += G8(q0), s.Sum[2] += B8(q0);
  ++s.Count;
  if constexpr (Luma) {
    const int64_t key = LumaKey(c);
    if (key < s.DarkKey) s.DarkKey = key, s.Darkest = c;
    if (key > s.BrightKey) s.BrightKey = key, s.Brightest = c;
  } else {
    for (int k = 0; k < 3; ++k) {
      const int v = static_cast<int>((c >> 8 * k) & 0xFF);
      s.Dark[k] = std::min(s.Dark[k], v), s.Bright[k] = std::max(s.Bright[k], v);
    }
  }
}

using TLanes = uint32_t __attribute__((vector_size(16)));
using TIntLanes = int32_t __attribute__((vector_size(16)));

inline TLanes LoadLanes(const uint32_t* at) {
  TLanes v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// Four positions side by side, position p + j in lane j. Each lane keeps its
// own first darkest and brightest block; after each run of groups the lanes
// are merged, an equal key going to the earlier position, and the runs
// follow the walk in order, so the result is the single walk's. A run is
// short enough for 32-bit lane sums.
template <bool Luma>
void WalkFours(const uint32_t* d, int64_t w, int64_t begin, int64_t groups, TAverageWalk& s) {
  constexpr int64_t kRun = int64_t(1) << 20;
  const TLanes byte = {0xFF, 0xFF, 0xFF, 0xFF}, pair = {0xFF00FF, 0xFF00FF, 0xFF00FF, 0xFF00FF};
  for (int64_t run = 0; run < groups; run += kRun) {
    const int64_t runEnd = std::min(groups, run + kRun);
    TLanes sum[3] = {}, count = {};
    TIntLanes darkKey = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, brightKey = {-1, -1, -1, -1};
    TIntLanes darkAt = {}, brightAt = {};
    TIntLanes dark[3], bright[3];
    for (int k = 0; k < 3; ++k) dark[k] = TIntLanes{255, 255, 255, 255}, bright[k] = TIntLanes{};
    for (int64_t g = run; g < runEnd; ++g) {
      const uint32_t* at = d + begin + 4 * g;
      const TLanes q0 = LoadLanes(at), q1 = LoadLanes(at + 1), q2 = LoadLanes(at + w), q3 = LoadLanes(at + w + 1);
      const TIntLanes counted = (q0 > 0xFFFFFF) & (q3 > 0xFFFFFF);
      const auto take = reinterpret_cast<const TLanes&>(counted);
      const TLanes rb = (q0 & pair) + (q1 & pair) + (q2 & pair) + (q3 & pair);
      const TLanes ga = ((q0 >> 8) & pair) + ((q1 >> 8) & pair) + ((q2 >> 8) & pair) + ((q3 >> 8) & pair);
      const TIntLanes c[3] = {TIntLanes((rb >> 18) & byte), TIntLanes((ga >> 2) & byte), TIntLanes((rb >> 2) & byte)};
      sum[0] += (q0 >> 16) & byte & take;
      sum[1] += (q0 >> 8) & byte & take;
      sum[2] += q0 & byte & take;
      count -= take;  // take is all ones, -1, where the block counts
      if constexpr (Luma) {
        const TIntLanes key = 29 * c[0] + 58 * c[1] + 11 * c[2];
        const TIntLanes index = {int32_t(g - run), int32_t(g - run), int32_t(g - run), int32_t(g - run)};
        const TIntLanes darker = counted & (key < darkKey), brighter = counted & (key > brightKey);
        darkKey = darker ? key : darkKey, darkAt = darker ? index : darkAt;
        brightKey = brighter ? key : brightKey, brightAt = brighter ? index : brightAt;
      } else {
        for (int k = 0; k < 3; ++k) {
          dark[k] = counted & (c[k] < dark[k]) ? c[k] : dark[k];
          bright[k] = counted & (c[k] > bright[k]) ? c[k] : bright[k];
        }
      }
    }
    for (int j = 0; j < 4; ++j) {
      for (int k = 0; k < 3; ++k) s.Sum[k] += sum[k][j];
      s.Count += count[j];
    }
    const auto blockAt = [&](int64_t p) { return BlockColor(d[p], d[p + 1], d[p + w], d[p + w + 1]); };
    if constexpr (Luma) {
      // The lanes' winners in position order: strict comparisons keep the
      // earliest of equal keys, and the walk's own (earlier) on a tie.
      int64_t bestDark = -1, bestBright = -1, darkPos = 0, brightPos = 0;
      for (int j = 0; j < 4; ++j) {
        const int64_t pd = begin + 4 * (run + darkAt[j]) + j, pb = begin + 4 * (run + brightAt[j]) + j;
        if (darkKey[j] != INT32_MAX &&
            (bestDark < 0 || darkKey[j] < darkKey[bestDark] || (darkKey[j] == darkKey[bestDark] && pd < darkPos)))
          bestDark = j, darkPos = pd;
        if (brightKey[j] >= 0 && (bestBright < 0 || brightKey[j] > brightKey[bestBright] ||
                                  (brightKey[j] == brightKey[bestBright] && pb < brightPos)))
          bestBright = j, brightPos = pb;
      }
      if (bestDark >= 0 && darkKey[bestDark] < s.DarkKey) s.DarkKey = darkKey[bestDark], s.Darkest = blockAt(darkPos);
      if (bestBright >= 0 && brightKey[bestBright] > s.BrightKey)
        s.BrightKey = brightKey[bestBright], s.Brightest = blockAt(brightPos);
    } else {
      for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 3; ++k)
          s.Dark[k] = std::min(s.Dark[k], dark[k][j]), s.Bright[k] = std::max(s.Bright[k], bright[k][j]);
    }
  }
}

template <bool Luma>
void WalkAverage(const uint32_t* d, int64_t w, int64_t begin, int64_t end, TAverageWalk& s) {
  const int64_t groups = std::max<int64_t>(0, end - begin) / 4;
  WalkFours<Luma>(d, w, begin, groups, s);
  for (int64_t p = begin + 4 * groups; p < end; ++p) WalkOne<Luma>(d, w, p, s);
}

}  // namespace

void AccumulateAverageColor(const TImage32& image, int64_t begin, int64_t end, bool lumaMode, TAverageColorPart& part) {
  TAverageWalk walk(part, lumaMode);
  if (lumaMode)
    WalkAverage<true>(image.Data, image.Width, begin, end, walk);
  else
    WalkAverage<false>(image.Data, image.Width, begin, end, walk);
  walk.Store(part, lumaMode);
}

void MergeAverageColor(TAverageColorPart& part, const TAverageColorPart& later, bool lumaMode) {
  for (int k = 0; k < 3; ++k) part.Sum[k] += later.Sum[k];
  part.Count += later.Count;
  if (lumaMode) {
    // Strict comparisons keep the earlier block on a tie, as one walk would.
    if (later.DarkKey >= 0 && (part.DarkKey < 0 || later.DarkKey < part.DarkKey))
      part.DarkKey = later.DarkKey, part.Darkest = later.Darkest;
    if (later.BrightKey >= 0 && (part.BrightKey < 0 || later.BrightKey > part.BrightKey))
      part.BrightKey = later.BrightKey, part.Brightest = later.Brightest;
  } else {
    uint32_t dark = 0, bright = 0;
    for (int k = 0; k < 3; ++k) {
      const int sh = 8 * k;
      dark |= std::min((part.Darkest >> sh) & 0xFF, (later.Darkest >> sh) & 0xFF) << sh;
      bright |= std::max((part.Brightest >> sh) & 0xFF, (later.Brightest >> sh) & 0xFF) << sh;
    }
    part.Darkest = dark, part.Brightest = bright;
  }
}

uint32_t AverageColorResult(const TAverageColorPart& part) {
  if (part.Count == 0) return 0;
  return static_cast<uint32_t>(part.Sum[0] / part.Count | (part.Sum[1] / part.Count) << 8 |
                               (part.Sum[2] / part.Count) << 16);
}

uint32_t CalcAverageColor(const TImage32& image, uint32_t& darkest, uint32_t& brightest, bool lumaMode) {
  TAverageColorPart part;
  try {
    // Parts of the walk merged in storage order give the walk's own result.
    const std::vector<int64_t> bounds =
        vantorel::detail::SplitEvenly(AverageColorPositions(image), AnalyzerParts(image));
    if (bounds.size() >= 2) {
      std::vector<TAverageColorPart> parts(bounds.size() - 1);
      vantorel::detail::ForEachRange(bounds, [&](int64_t begin, int64_t end) {
        const auto at = std::lower_bound(bounds.begin(), bounds.end(), begin) - bounds.begin();
        AccumulateAverageColor(image, begin, end, lumaMode, parts[static_cast<size_t>(at)]);
      });
      for (const TAverageColorPart& p : parts) MergeAverageColor(part, p, lumaMode);
    }
  } catch (const std::exception&) {
    ShowMessageProc("Exception in CalcAverageColor");
  }
  darkest = part.Darkest;
  brightest = part.Brightest;
  return AverageColorResult(part);
}

uint32_t AverageMidtoneColor(const TImage32& image, int32_t saturationLimit) {
  const int64_t positions = AverageColorPositions(image);
  int64_t sum[3] = {0, 0, 0}, n = 0;
  for (int64_t p = 0; p < positions; ++p) {
    const uint32_t q = image.Data[p];
    if (!Counted(q) || !Counted(image.Data[p + image.Width + 1])) continue;
    const int r = R8(q), g = G8(q), b = B8(q);
    const int total = r + g + b;
    if (total < 128 || total > 512) continue;
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    if (saturationLimit <= 254 && saturationLimit * mx < (mx - mn) * 255) continue;
    sum[0] += r, sum[1] += g, sum[2] += b;
    ++n;
  }
  if (n == 0) return 0;
  return static_cast<uint32_t>(sum[0] / n | (sum[1] / n) << 8 | (sum[2] / n) << 16);
}
