#include "base/GaussianBlur.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "base/ImageRowWorkers.h"
#include "base/MiscPortable.h"
#include "platform/PlatformMessages.h"

namespace {

// Pixels of a column strip that the vertical pass filters together, so that
// its inner loops run over neighbouring memory.
constexpr int kStripPixels = 16;
// Pixels of a row that the middle part of the horizontal pass keeps in its
// running sums at once.
constexpr int kRowBlockPixels = 64;

// The sums are float32 and every weighted term is added in turn; the product
// of a float weight and a (pair of) 16-bit sample(s) is exact in double, so
// each step rounds once, as extended precision stored to float does.
inline float AddTerm(float sum, float weight, float samples) {
  return static_cast<float>(double(sum) + double(weight) * double(samples));
}

inline uint16_t ToWord(float sum) { return RoundHalfEven<uint16_t>(double(sum)); }

// The middle part of a pass for E sums at once: Acc[j] = K[H] * C[j] plus,
// for i = 0 .. H - 1, K[i] * (C[j + (i - H) * Stride] + C[j + (H - i) *
// Stride]), each term added in turn. Built also for AVX2 where the machine
// has it; the operations, and so the results, are the same. The ifunc
// resolver of such clones runs before ThreadSanitizer's runtime is up, so
// thread-checking builds use the plain loop.
#if defined(__SANITIZE_THREAD__)
#define VANTOREL_AVX2_CLONES
#else
#define VANTOREL_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif
VANTOREL_AVX2_CLONES
void MiddleSums(const float* centre, int64_t stride, int e, const float* k, int h, float* acc) {
  const float kh = k[h];
  for (int j = 0; j < e; ++j) acc[j] = AddTerm(0.0f, kh, centre[j]);
  for (int i = 0; i < h; ++i) {
    const float* lo = centre + (i - h) * stride;
    const float* hi = centre + (h - i) * stride;
    const float ki = k[i];
    for (int j = 0; j < e; ++j) acc[j] = AddTerm(acc[j], ki, lo[j] + hi[j]);
  }
}

// The kernel as the passes read it: weights K[0 .. N - 1], centre H.
struct LineFilter {
  const float* K = nullptr;
  int N = 0;
  int H = 0;

  // Edge samples: the full kernel, clamped sample positions; sample q of
  // the line starts at Line[q * Stride].
  void Edge(const float* line, int stride, int length, int p, float out[4]) const {
    out[0] = out[1] = out[2] = out[3] = 0;
    for (int i = 0; i < N; ++i) {
      const int64_t q = std::clamp(p + i - H, 0, length - 1);
      for (int c = 0; c < 4; ++c) out[c] = AddTerm(out[c], K[i], line[q * stride + c]);
    }
  }

  // Middle samples p .. p + count - 1 (all at least H from both ends) of
  // a line of 4-channel samples, their 4 * count sums in Acc.
  void Middle(const float* line, int p, int count, float* acc) const {
    MiddleSums(line + p * 4, 4, count * 4, K, H, acc);
  }
};

LineFilter MakeFilter(const TSample32& kernel) {
  LineFilter f;
  f.K = kernel.Data;
  f.N = kernel.Count;
  f.H = kernel.Count / 2;
  return f;
}

// The vertical pass over the columns [x0, x1): strips of columns are copied
// into a buffer (rows of the strip one after another), then written back
// filtered.
void VerticalColumns(TImage64& image, const LineFilter& f, int64_t x0, int64_t x1) {
  const int height = image.Height;
  const int64_t width = image.Width;
  const int border = std::min(f.H + 1, height);
  std::vector<float> strip(static_cast<size_t>(height) * kStripPixels * 4);
  std::vector<float> acc(kStripPixels * 4);
  for (int64_t xs = x0; xs < x1; xs += kStripPixels) {
    const int w = static_cast<int>(std::min<int64_t>(kStripPixels, x1 - xs));
    const int e = w * 4;
    for (int y = 0; y < height; ++y) {
      const uint16_t* src = &image.Data[y * width + xs].R;
      float* dst = strip.data() + static_cast<size_t>(y) * e;
      for (int j = 0; j < e; ++j) dst[j] = src[j];
    }
    // Edge rows: one column of the strip at a time.
    for (int px = 0; px < w; ++px) {
      auto write = [&](int y) {
        float sums[4];
        f.Edge(strip.data() + px * 4, e, height, y, sums);
        uint16_t* dst = &image.Data[y * width + xs + px].R;
        for (int c = 0; c < 4; ++c) dst[c] = ToWord(sums[c]);
      };
      for (int y = 0; y < border; ++y) write(y);
      for (int y = std::max(border, height - border); y < height; ++y) write(y);
    }
    // Middle rows: all columns of the strip at once, the strip's rows being
    // the "samples" of a line of e / 4 pixels each.
    for (int y = border; y < height - border; ++y) {
      MiddleSums(strip.data() + static_cast<size_t>(y) * e, e, e, f.K, f.H, acc.data());
      uint16_t* dst = &image.Data[y * width + xs].R;
      for (int j = 0; j < e; ++j) dst[j] = ToWord(acc[j]);
    }
  }
}

void HorizontalRows(TImage64& image, const LineFilter& f, int64_t y0, int64_t y1) {
  const int width = image.Width;
  const int border = std::min(f.H + 1, width);
  std::vector<float> line(static_cast<size_t>(width) * 4);
  std::vector<float> acc(kRowBlockPixels * 4);
  for (int64_t y = y0; y < y1; ++y) {
    uint16_t* row = &image.Data[y * width].R;
    for (int j = 0; j < width * 4; ++j) line[j] = row[j];
    auto write = [&](int x) {
      float sums[4];
      f.Edge(line.data(), 4, width, x, sums);
      for (int c = 0; c < 4; ++c) row[x * 4 + c] = ToWord(sums[c]);
    };
    for (int x = 0; x < border; ++x) write(x);
    for (int x = std::max(border, width - border); x < width; ++x) write(x);
    for (int x = border; x < width - border; x += kRowBlockPixels) {
      const int count = std::min(kRowBlockPixels, width - border - x);
      f.Middle(line.data(), x, count, acc.data());
      for (int j = 0; j < count * 4; ++j) row[x * 4 + j] = ToWord(acc[j]);
    }
  }
}

bool UsableKernel(const TSample32& kernel) { return kernel.Data != nullptr && kernel.Count > 0; }

}  // namespace

void Init1DGaussianBlurKernel(TSample32& kernel, float radius) {
  try {
    // A kernel held from before would be lost by Alloc.
    TSample32::Dispose(kernel);
    if (!(radius > 0)) {
      // Radius 0 would give 0 / 0 weights; no blur is what a caller means.
      if (!TSample32::Alloc(kernel, 1)) throw std::bad_alloc();
      kernel.Data[0] = 1.0f;
      return;
    }
    const int h = static_cast<int>(RoundHalfEven((double(radius) + 1) * 3.5 / 2));
    const int n = 2 * h + 1;
    if (!TSample32::Alloc(kernel, n)) throw std::bad_alloc();
    const double twoR2 = 2.0 * double(radius) * radius;
    const double beyond = std::exp(-double(h + 1) * (h + 1) / twoR2);
    for (int i = 0; i < n; ++i)
      kernel.Data[i] = static_cast<float>(std::exp(-double(i - h) * (i - h) / twoR2) - beyond);
    float sum = 0;
    for (int i = 0; i < n; ++i) sum += kernel.Data[i];
    for (int i = 0; i < n; ++i) kernel.Data[i] = kernel.Data[i] / sum;
  } catch (const std::exception&) {
    PlainMessageBox("Exception in Init1DGaussianBlurKernel");
  }
}

void ConvoluteVerticalNormalized(TImage64& image, const TSample32& kernel) {
  if (!image.Data || image.Size <= 0 || !UsableKernel(kernel)) return;
  if (kernel.Count % 2 == 0)
    PlainMessageBox("Warning! TImage64.ConvoluteVerticalNormalized is optimized for odd kernel length only!");
  try {
    const LineFilter f = MakeFilter(kernel);
    vantorel::detail::ForEachRowRange(image.Width, image.Size,
                                      [&](int64_t x0, int64_t x1) { VerticalColumns(image, f, x0, x1); });
  } catch (const std::exception&) {
    PlainMessageBox("Exception in TImage64.ConvoluteVerticalNormalized");
  }
}

void ConvoluteHorizontalNormalized(TImage64& image, const TSample32& kernel) {
  if (!image.Data || image.Size <= 0 || !UsableKernel(kernel)) return;
  try {
    const LineFilter f = MakeFilter(kernel);
    vantorel::detail::ForEachRowRange(image.Height, image.Size,
                                      [&](int64_t y0, int64_t y1) { HorizontalRows(image, f, y0, y1); });
  } catch (const std::exception&) {
    // This pass has no failure text of its own; the rows done so far stay.
  }
}

void GaussianBlur(TImage64& image, float radius) {
  if (image.Size <= 0 || !image.Data) return;
  TSample32 kernel;
  try {
    Init1DGaussianBlurKernel(kernel, radius);
    if (UsableKernel(kernel)) {
      ConvoluteVerticalNormalized(image, kernel);
      ConvoluteHorizontalNormalized(image, kernel);
    }
  } catch (const std::exception&) {
    PlainMessageBox("Exception in TImage64.GaussianBlur");
  }
  TSample32::Dispose(kernel);
}
