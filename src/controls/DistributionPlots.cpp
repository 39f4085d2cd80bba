/*
 * Counts where the colours of an image fall on a chroma plane or on a plane of two channels, and
 * turns the counts into pictures and hue curves. A plot carries its own counters: the top byte of
 * a 32-bit pixel, or the A word of the wider ones, beside the background colour. That sets the
 * order for 32-bit plots: paint the background first, which zeroes the byte, then count, then
 * shade, which overwrites the count. Large counts run in row stripes with private counters that
 * are merged at the end. The hue curves read a finished A-word plot, and the hue scale is drawn
 * from those curves.
 */
#include "controls/DistributionPlots.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <numbers>
#include <vector>

#include "base/ImageHolder.h"
#include "base/ImageRowWorkers.h"
#include "base/RandomGenerator.h"
#include "base/Rounding.h"
#include "base/ShowMessageUniversal.h"
#include "colour/LibColorModels.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUTKernel.h"
#include "platform/TBitmap.h"

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

inline int R8(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
inline int G8(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
inline int B8(uint32_t p) { return static_cast<int>(p & 0xFF); }

// Gate for the loops below: they divide by Width, clamp to Height - 1 and index Data without
// further tests, so an image without data or with a zero side must be turned away first.
template <typename Image>
bool HasPixels(const Image& image) {
  return image.Data && image.Size > 0 && image.Width > 0 && image.Height > 0;
}

// The cell of a chroma pair, raised to 0 and limited to x <= W - 2, y <= H - 1.
template <typename Image>
int64_t CellOf(const Image& plot, const TPlotPlacement& at, double a, double b) {
  // Positive b goes up, hence the minus for y. Stopping x at W - 2 leaves a right neighbour in the
  // same row for counting that lands on two cells. With Ox = 128, Sa = 1 and W = 256, a = 200
  // gives 328, which is held at 254.
  const int64_t x = std::clamp<int64_t>(RoundHalfEven(at.Ox + at.Sa * a), 0, std::max(0, plot.Width - 2));
  const int64_t y = std::clamp<int64_t>(RoundHalfEven(at.Oy - at.Sb * b), 0, plot.Height - 1);
  return y * plot.Width + x;
}

inline void Count8(TImage32& plot, int64_t cell) {
  // The count stops at 255: one more step would wrap the top byte to 0 and make the busiest cell
  // look empty. The colour in the lower 24 bits is untouched.
  uint32_t& p = plot.Data[cell];
  if ((p >> 24) < 255) p += 0x01000000u;
}

using vantorel::detail::ForEachRange;
using vantorel::detail::ImageFilterThreads;
using vantorel::detail::RunParts;
using vantorel::detail::SplitEvenly;
using vantorel::detail::SplitRowRanges;

// A colour of 0..1 channels packed into 0x00RRGGBB at Unit per full channel.
uint32_t Pack(float r, float g, float b, double unit) {
  // Rounding goes to 64 bits before the clamp, so out-of-gamut channels end at 0 or 255 instead of
  // spilling into the next channel. At unit 255 a channel of 0.5 gives 127.5, which rounds to the
  // even 128.
  const auto c = [unit](float v) {
    return static_cast<uint32_t>(std::clamp<int64_t>(RoundHalfEven(unit * v), 0, 255));
  };
  return c(r) << 16 | c(g) << 8 | c(b);
}

// The mask makes every channel even, so 255 becomes 254, and the top byte stays 0. A plot painted
// with this colour therefore starts with empty counters.
uint32_t PlaneColor(TColorModelConverter inverse, double l, double x, double y) {
  float r, g, b;
  inverse(r, g, b, static_cast<float>(l), static_cast<float>(x), static_cast<float>(y));
  return Pack(r, g, b, 255) & 0xFEFEFE;
}

bool InBorder(int64_t x, int64_t y, int64_t W, int64_t H) { return x < 2 || y < 2 || x >= W - 2 || y >= H - 2; }
// The limits are not symmetric: 16 pixels stay outside at the left and top, 15 at the right and
// bottom. For W = 256 the centre covers x = 16 to 240.
bool InCentre(int64_t x, int64_t y, int64_t W, int64_t H) { return x >= 16 && y >= 16 && x < W - 15 && y < H - 15; }

constexpr TColorModelId kHSPItten = 12;

// SplitMix64: 64 well-mixed bits a step from a counter.
inline uint64_t NextDitherBits(uint64_t& state) {
  // The step is odd, so the counter runs through all 2^64 states before it repeats; the shifts and
  // multiplications below only mix the value that is returned.
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Counts into 16 bits: Count(cell) reads and writes the counter word.
template <typename Stretch>
void StretchCounts(int64_t largest, int32_t low, int32_t high, Stretch stretch) {
  // Works on counts in units of 256. With largest = 2560 and low = high = 0, m is 10 and the
  // largest count becomes 2560 * 255 / 10 = 65280. A largest count below 256 gives m = 0, which
  // could not divide, and from 65280 on the range is already used; both leave the plot as it is.
  const int64_t m = largest / 256, lo = low / 256, hi = high / 256;
  if (!(m > 0 && m < 255)) return;
  stretch(
      [=](int64_t d) { return static_cast<uint16_t>(std::clamp<int64_t>(d * (lo + 255 + hi) / m - lo, 0, 65535)); });
}

}  // namespace

// ---- Counting in stripes ------------------------------------------------------

void CountInRowStripes(int32_t height, int64_t pixels, const std::vector<TImage32*>& plots,
                       const TStripeCountBody& body, TStripeLanding landing) {
  // Consecutive bounds enclose one stripe of source rows. Each stripe counts into blocks of its
  // own, so the bodies need no locks; the plots themselves are written only in the merge.
  const std::vector<int64_t> bounds = SplitRowRanges(height, pixels);
  if (bounds.size() < 2) return;
  const size_t parts = bounds.size() - 1, n = plots.size();
  // The stripes' counters are kept from call to call on the calling thread:
  // fresh blocks of a few hundred KB each cost a page fault every 4 KB,
  // more than the counting. A call made while this thread's blocks are in
  // use (from inside a body) takes blocks of its own.
  thread_local std::vector<TStripeCounts> kept;
  thread_local bool keptBusy = false;
  std::vector<TStripeCounts> own;
  const bool useKept = !keptBusy;
  // The lambdas below must go through this reference. The name of a thread_local used inside them
  // would mean the worker thread's own vector, not the one sized here.
  std::vector<TStripeCounts>& counts = useKept ? kept : own;
  // The vector only grows, so a smaller call finds more blocks than it needs and uses the first
  // parts * n. Block part * n + k belongs to stripe part and plot k.
  if (counts.size() < parts * n) counts.resize(parts * n);
  struct TRelease {
    bool Held;
    ~TRelease() {
      // Runs on leaving the function, also by an exception from a body, so the kept blocks do not
      // stay marked as in use. The flag is raised only after the resize, so a failed allocation
      // there leaves it false as well.
      if (Held) keptBusy = false;
    }
  } release{useKept};
  if (useKept) keptBusy = true;
  RunParts(static_cast<int64_t>(parts), [&](int64_t part) {
    std::vector<TStripeCounts*> mine(n, nullptr);
    for (size_t k = 0; k < n; ++k) {
      // A missing or empty plot leaves a null entry in the array passed to the body. A body that
      // accepts such plots has to test the pointer before it counts.
      if (!plots[k] || !HasPixels(*plots[k])) continue;
      TStripeCounts& c = counts[static_cast<size_t>(part) * n + k];
      // Kept blocks still hold the counts of an earlier call, so they are zeroed here. Doing it
      // inside the part spreads that work over the workers.
      c.N.assign(static_cast<size_t>(plots[k]->Size), 0);
      mine[k] = &c;
    }
    const int32_t first = static_cast<int32_t>(bounds[static_cast<size_t>(part)]);
    body(first, static_cast<int32_t>(bounds[static_cast<size_t>(part) + 1]) - first, mine.data());
  });
  // The rows of all plots, one after another, merged in one hand-out to the
  // workers: waking them costs more than a plot's share of the merge.
  std::vector<int64_t> rowsBefore{0};  // of plot k: rowsBefore[k] .. rowsBefore[k + 1]
  // Running totals of rows: plots of 100 rows, none and 50 rows give 0, 100, 100, 150. The
  // unusable plot gets an empty range, so the merge skips it before its pointer is dereferenced.
  for (size_t k = 0; k < n; ++k) {
    const bool usable = plots[k] && HasPixels(*plots[k]);
    rowsBefore.push_back(rowsBefore.back() + (usable ? plots[k]->Size / plots[k]->Width : 0));
  }
  ForEachRange(SplitEvenly(rowsBefore.back(), ImageFilterThreads()), [&](int64_t begin, int64_t end) {
    std::vector<const uint32_t*> stripes(parts);
    for (size_t k = 0; k < n; ++k) {
      // Cuts the handed-out range down to plot k. With the totals 0, 100, 100, 150, the range 90
      // to 120 covers rows 90 to 99 of the first plot and rows 0 to 19 of the third. Ranges
      // consist of whole rows, so two workers do not write the same cell.
      const int64_t first = std::max(begin, rowsBefore[k]), last = std::min(end, rowsBefore[k + 1]);
      if (first >= last) continue;
      TImage32& plot = *plots[k];
      const int64_t W = plot.Width;
      for (size_t part = 0; part < parts; ++part) stripes[part] = counts[part * n + k].N.data();
      const auto landed = [&](int64_t c) {
        uint64_t sum = 0;
        for (const uint32_t* s : stripes) sum += s[c];
        return sum;
      };
      const auto add = [&](int64_t c, uint64_t count) {
        // Adds to the count already in the plot and saturates, so 250 plus 10 stays at 255. The
        // sum is taken in 64 bits, and only after the limit is it shifted back above the colour.
        const uint64_t sum = (plot.Data[c] >> 24) + count;
        plot.Data[c] = (plot.Data[c] & 0xFFFFFFu) | static_cast<uint32_t>(std::min<uint64_t>(sum, 255)) << 24;
      };
      for (int64_t y = first - rowsBefore[k]; y < last - rowsBefore[k]; ++y) {
        if (landing == TStripeLanding::Cell) {
          for (int64_t c = y * W; c < (y + 1) * W; ++c) add(c, landed(c));
          continue;
        }
        // A cell counts its own landings and those of its left neighbour.
        uint64_t left = 0;
        // Landings of 2, 0, 3 in a row become counts of 2, 2, 3. The carried value starts at 0 for
        // each row, so the last cell of a row does not leak into the first cell of the next.
        for (int64_t c = y * W; c < (y + 1) * W; ++c) {
          const uint64_t here = landed(c);
          add(c, here + left);
          left = here;
        }
      }
    }
  });
}

// The body may run on several threads at once and more than once per thread, each time with a
// separate range of rows. It must write only to what belongs to those rows.
void ForEachCostlyRowStripe(int64_t height, const std::function<void(int64_t, int64_t)>& body) {
  if (height <= 0) return;
  // At least 16 rows per worker, so a height below 32 runs as a single call on the calling thread.
  // With 8 threads and 256 rows there are 8 workers, and each takes 256 / 64 = 4 rows at a time.
  const int64_t workers = std::min<int64_t>(ImageFilterThreads(), std::max<int64_t>(1, height / 16));
  if (workers <= 1) {
    body(0, height);
    return;
  }
  // Rows handed out a few at a time: rows cost unequal amounts (grey border
  // and centre rows, colours the converters clip), and fixed stripes would
  // leave the workers waiting on the slowest.
  const int64_t step = std::max<int64_t>(1, height / (workers * 8));
  std::atomic<int64_t> next{0};
  RunParts(workers, [&](int64_t) {
    for (;;) {
      // The atomic addition gives every caller a different start. The counter may run past height;
      // a worker that draws such a start is done, and the last range is cut to height.
      const int64_t first = next.fetch_add(step);
      if (first >= height) return;
      body(first, std::min(height, first + step));
    }
  });
}

// ---- Plotting ---------------------------------------------------------------

namespace {

// The pixels of rows First .. First + Rows - 1 of an image.
template <typename Image, typename Each>
void ForEachPixelOfRows(const Image& image, int32_t first, int32_t rows, Each each) {
  const int64_t begin = static_cast<int64_t>(first) * image.Width;
  // The end is also limited by Size, so a stripe that reaches past the last row stops at the end
  // of the data.
  const int64_t end = std::min<int64_t>(image.Size, begin + static_cast<int64_t>(rows) * image.Width);
  for (int64_t i = begin; i < end; ++i) each(image.Data[i]);
}

}  // namespace

void PlotABDistribution(const TImage128& lab, TImage32& plot, const TPlotPlacement& at) {
  if (!HasPixels(lab) || !HasPixels(plot)) return;
  CountInRowStripes(lab.Height, lab.Size, {&plot}, [&](int32_t first, int32_t rows, TStripeCounts* const* counts) {
    // Copies the loop keeps in registers: a count stored through a pointer
    // would otherwise make it reread the plot's size every pixel.
    uint32_t* const n = counts[0]->N.data();
    const TImage32 shape = plot;
    const TPlotPlacement place = at;
    ForEachPixelOfRows(lab, first, rows, [&](const TBGRAPixel128& p) {
      // R holds the lightness here, G and B the chroma pair. Values of exactly 10 and 90 still
      // count. Writing the alpha test as a negated comparison also drops a NaN alpha.
      if (!(p.A > 0) || p.R < 10 || p.R > 90) return;
      ++n[CellOf(shape, place, p.G, p.B)];
    });
  });
}

// Counts each coloured pixel into one of two plots by its lightness. One plot may be without
// pixels: its counter pointer is then null and the pixels meant for it are dropped.
void PlotABDensitySplit(const TImage128& lab, TImage32& high, TImage32& low, double threshold,
                        const TPlotPlacement& at) {
  if (!HasPixels(lab)) return;
  CountInRowStripes(lab.Height, lab.Size, {&high, &low},
                    [&](int32_t first, int32_t rows, TStripeCounts* const* counts) {
                      uint32_t* const n[2] = {counts[0] ? counts[0]->N.data() : nullptr,
                                              counts[1] ? counts[1]->N.data() : nullptr};
                      const TImage32 shape[2] = {high, low};
                      const TPlotPlacement place = at;
                      const double split = threshold;
                      ForEachPixelOfRows(lab, first, rows, [&](const TBGRAPixel128& p) {
                        if (!(p.A > 0) || std::fabs(p.G) + std::fabs(p.B) < 2) return;
                        // A lightness equal to the threshold goes to the low plot. Pixels with |a|
                        // + |b| below 2 are dropped before this, so neutral greys do not pile up
                        // in the centre cell.
                        const int k = split < p.R ? 0 : 1;
                        if (n[k]) ++n[k][CellOf(shape[k], place, p.G, p.B)];
                      });
                    });
}

// Runs on one thread because the dither state passes from pixel to pixel: the plot depends on the
// order in which pixels are visited. Fully transparent pixels are skipped before they take a step
// of the stream.
void PlotABPoints(const TImage32& image, TImage64& plot, const TPlotPlacement& at, double lMax, double lMin) {
  if (!HasPixels(image) || !HasPixels(plot)) return;
  const TColorModelConverter forward = ColorModelForward();
  // The dither stream starts from one draw of the program's generator, so a
  // seeded generator (or a test's source) still repeats the plot; drawing
  // from it three times a pixel would cost more than the conversion itself.
  uint64_t state = static_cast<uint64_t>(RandomFloat() * 9007199254740992.0);
  for (int64_t i = 0; i < image.Size; ++i) {
    const uint32_t p = image.Data[i];
    if ((p >> 24) == 0) continue;
    // 64 random bits per pixel give the three channels independent uniform
    // fractions of 21 bits each, far finer than the 1/256 step they dither.
    const uint64_t bits = NextDitherBits(state);
    // (Multiplying by the powers of two is exactly dividing by them.)
    const auto dither = [bits](int c, int k) {
      // Spreads an 8-bit value evenly over its own step: 100 lands between 100/256 and 101/256,
      // and with a fraction of 0.5 at 0.3926. Without it, the 256 input levels would fall on a few
      // separate cells and leave a comb pattern.
      return static_cast<float>((c + double((bits >> (21 * k)) & 0x1FFFFF) * (1.0 / 2097152)) * (1.0 / 256));
    };
    const float r = dither(R8(p), 0), g = dither(G8(p), 1), b = dither(B8(p), 2);
    float l, x, y;
    forward(l, x, y, r, g, b);
    if (l < lMin || l > lMax || std::fabs(x) + std::fabs(y) < 2) continue;
    uint16_t& n = plot.Data[CellOf(plot, at, x, y)].A;
    // The counter is a 16-bit word, and stopping at its top keeps it from wrapping to 0.
    if (n < 65535) ++n;
  }
}

// Besides the count, each cell gathers the sum of the rounded lightness in Extra, which the last
// loop turns into a mean. A and Extra must therefore be 0 on entry; a second call on the same plot
// would add sums to finished means.
void PlotABPointsMapped(const TImage32& image, TImage96& plot, const TLXYTable* table, const TPlotPlacement& at,
                        double lMax, double lMin) {
  if (!HasPixels(image) || !HasPixels(plot)) return;
  const TColorModelConverter forward = ColorModelForward();
  const bool mapped = table && table->Data;
  for (int64_t i = 0; i < image.Size; ++i) {
    const uint32_t p = image.Data[i];
    if ((p >> 24) == 0) continue;
    float l, x, y;
    if (mapped) {
      // The table holds three floats, lightness and chroma pair, for every 24-bit colour, indexed
      // by the RGB value itself. The alpha byte is masked off so that it does not enter the index.
      const float* t = table->Data + 3 * static_cast<int64_t>(p & 0xFFFFFF);
      l = t[0], x = t[1], y = t[2];
    } else {
      forward(l, x, y, R8(p) / 255.0f, G8(p) / 255.0f, B8(p) / 255.0f);
    }
    if (l < lMin || l > lMax || std::fabs(x) + std::fabs(y) < 2) continue;
    TRGBAPixel96& cell = plot.Data[CellOf(plot, at, x, y)];
    // Count and sum stop together. If the sum went on after the count had reached its limit, the
    // mean would drift upwards. Lightness 40.4 and 61 add 40 + 61 = 101, which gives a mean of 50
    // over 2.
    if (cell.A < 65535) {
      ++cell.A;
      cell.Extra += static_cast<uint32_t>(std::max<int64_t>(0, RoundHalfEven(l)));
    }
  }
  for (int64_t i = 0; i < plot.Size; ++i)
    if (plot.Data[i].A > 0) plot.Data[i].Extra /= plot.Data[i].A;
}

// ---- Count stretching and shading ---------------------------------------------

namespace {

// Both plot kinds keep their count in the alpha word of each pixel.
template <typename Plot>
void StretchPlot(Plot& plot, int32_t low, int32_t high) {
  if (!HasPixels(plot)) return;
  int64_t largest = 0;
  for (int64_t i = 0; i < plot.Size; ++i) largest = std::max<int64_t>(largest, plot.Data[i].A);
  // The largest count must be known before the first cell is changed, hence two passes. Cells
  // without a count are passed over: a negative low would otherwise lift 0 above 0 and make empty
  // cells look hit.
  StretchCounts(largest, low, high, [&](auto map) {
    for (int64_t i = 0; i < plot.Size; ++i)
      if (plot.Data[i].A) plot.Data[i].A = map(plot.Data[i].A);
  });
}

}  // namespace

void NormalizeDensity64Range(TImage64& plot, int32_t low, int32_t high) { StretchPlot(plot, low, high); }

void NormalizeDensity64(TImage96& plot, int32_t low, int32_t high) { StretchPlot(plot, low, high); }

// Brightens each counted pixel by its share of the largest count and makes it opaque; pixels with
// a count of 0 keep their background. The count is lost in the process, so counting has to be
// finished before. A base of 0 is refused because the channels are divided by it.
void ShadeDensityImage(TImage32& image, int32_t base, int32_t gain, int32_t offset) {
  if (!HasPixels(image) || base <= 0) return;
  int64_t dm = 0;
  for (int64_t i = 0; i < image.Size; ++i) dm = std::max<int64_t>(dm, image.Data[i] >> 24);
  if (dm == 0) return;
  ForEachRange(SplitEvenly(image.Size, ImageFilterThreads()), [&](int64_t begin, int64_t end) {
    for (int64_t i = begin; i < end; ++i) {
      const uint32_t p = image.Data[i];
      const int64_t f = p >> 24;
      if (f == 0) continue;
      const int64_t h = f * gain / dm + offset;
      // The factor rises steeply and is capped at 256. With base 96 the cap is reached at about an
      // eighth of the largest count. With gain 0 and offset 20, a channel of 48 there becomes 48 *
      // 256 / 96 + 20 = 148.
      const int64_t g = std::min<int64_t>(256, f * (255 - base) * 8 / dm + base);
      uint32_t q = 0xFF000000u;
      for (int shift : {16, 8, 0}) {
        const int64_t c = (p >> shift) & 0xFF;
        q |= static_cast<uint32_t>(std::min<int64_t>(255, c * g / base + h)) << shift;
      }
      image.Data[i] = q;
    }
  });
}

// ---- Backgrounds ----------------------------------------------------------------

namespace {

// Every pixel of a W x H plane with the lightness of its row (HSP Itten
// darkens downwards) and its chroma pair.
template <typename Put>
void ForEachPlanePixel(int64_t W, int64_t H, const TColorModel& model, double lightness, Put put) {
  // Column 0 is -100 and the last column just under 100; row 0 is +100, matching plots where
  // positive values go up. The put function is called from several threads and must write only to
  // its own pixel.
  ForEachCostlyRowStripe(H, [&](int64_t y0, int64_t y1) {
    for (int64_t y = y0; y < y1; ++y) {
      const double l = model.Id == kHSPItten ? 70.0 - 50.0 * y / H : lightness;
      for (int64_t x = 0; x < W; ++x) put(x, y, l, double(x) / W * 200 - 100, (1 - double(y) / H) * 200 - 100);
    }
  });
}

}  // namespace

void DrawABPlaneBackground(TImage32& image, bool greyCentre, double lightness) {
  if (!HasPixels(image)) return;
  const TColorModel& model = SelectedColorModel();
  const int64_t W = image.Width, H = image.Height;
  ForEachPlanePixel(W, H, model, lightness, [&](int64_t x, int64_t y, double l, double a, double b) {
    uint32_t& p = image.Data[y * W + x];
    // Both colours have a top byte of 0, so painting also resets the counters of the plot.
    p = InBorder(x, y, W, H) || (greyCentre && InCentre(x, y, W, H)) ? 0x606060 : PlaneColor(model.Inverse, l, a, b);
  });
}

// Writes R, G and B only, so the counts in A and the lightness in Extra survive. There is no grey
// border here, unlike in the 32-bit background.
void DrawABPlaneBackground64(TImage96& image, bool greyCentre, double lightness) {
  if (!HasPixels(image)) return;
  const TColorModel& model = SelectedColorModel();
  const int64_t W = image.Width, H = image.Height;
  ForEachPlanePixel(W, H, model, lightness, [&](int64_t x, int64_t y, double l, double a, double b) {
    TRGBAPixel96& p = image.Data[y * W + x];
    if (greyCentre && InCentre(x, y, W, H)) {
      p.R = p.G = p.B = 0x6000;
      return;
    }
    float r, g, bl;
    model.Inverse(r, g, bl, static_cast<float>(l), static_cast<float>(a), static_cast<float>(b));
    const auto word = [](float v) {
      return static_cast<uint16_t>(std::clamp<int64_t>(RoundHalfEven(65535.0 * v), 0, 65535));
    };
    p.R = word(r), p.G = word(g), p.B = word(bl);
  });
}

TPoint DrawCenterCross64(TImage96& image) {
  const int32_t cx = image.Width / 2, cy = image.Height / 2;
  if (!HasPixels(image)) return {cx, cy};
  const auto dim = [](TRGBAPixel96& p) {
    // Mixes three quarters of the value with a fixed light share: 0 becomes 16383 and 65535
    // becomes 65534, so the sum fits the word.
    for (uint16_t* v : {&p.R, &p.G, &p.B}) *v = static_cast<uint16_t>(3 * *v / 4 + 0x3FFF);
  };
  // Every second pixel of the centre column, then of the centre row, is changed, which gives
  // dotted lines. Only the colour words change. The middle point is returned even for an image
  // without pixels.
  for (int64_t m = 0; m < image.Height / 2; ++m) dim(image.Data[2 * m * image.Width + cx]);
  for (int64_t m = 0; m < image.Width / 2; ++m) dim(image.Data[int64_t(cy) * image.Width + 2 * m]);
  return {cx, cy};
}

// Paints two lightness sections: al along the first chroma axis, bl along the second, with
// lightness falling from 100 in the top row. Both are filled through one index, so their sizes
// have to match. The scale is a divisor and must not be 0.
void DrawABLDistribution(TImage32& al, TImage32& bl, bool greyCentre, double angle, double scale) {
  if (al.Width != bl.Width) {
    ShowMessageProc("Error in DrawABLDistribution: ImgAL and ImgBL width differ");
    return;
  }
  if (al.Height != bl.Height) {
    ShowMessageProc("Error in DrawABLDistribution: ImgAL and ImgBL Height differ");
    return;
  }
  if (!HasPixels(al) || !HasPixels(bl)) return;
  const TColorModelConverter inverse = ColorModelInverse();
  const int64_t W = al.Width, H = al.Height;
  const double ca = std::cos(angle), sa = std::sin(angle);
  ForEachCostlyRowStripe(H, [&](int64_t y0, int64_t y1) {
  for (int64_t y = y0; y < y1; ++y)
    for (int64_t x = 0; x < W; ++x) {
      const int64_t i = y * W + x;
      if (InBorder(x, y, W, H) || (greyCentre && InCentre(x, y, W, H))) {
        al.Data[i] = bl.Data[i] = 0x606060;
        continue;
      }
      const double l = (1 - double(y) / H) * 100, v = double(x) / W * 200 - 100;
      const auto shade = [&](double a, double b) {
        float r, g, bb;
        // The axis point is turned by the angle and then divided by the scale before conversion.
        // With angle 0 and scale 1 it passes through unchanged.
        inverse(r, g, bb, static_cast<float>(l), static_cast<float>((a * ca + b * sa) / scale),
                static_cast<float>((b * ca - a * sa) / scale));
        // At unit 128 a channel is 0 to 128, so adding 64 gives 64 to 192. No channel can carry
        // into the next one.
        return (Pack(r, g, bb, 128) & 0xFEFEFE) + 0x404040;
      };
      al.Data[i] = shade(v, 0);
      bl.Data[i] = shade(0, v);
    }
  });
}

namespace {

// The three 2D plots of one size S with their painted channel-pair grids:
// (blue, red), (red, green), (blue, green), each rotated by 45 degrees.
struct TPairPlots {
  TImage32Holder Plots[3];
  // Stays 0 when the constructor gives up early, which is how Usable recognises a plot set that
  // must not be used.
  int64_t S = 0;
  // Plot k's cell of the channel values (u, v) at [u * 256 + v]: the same
  // 65536 cells serve the grid and every pixel.
  std::vector<uint32_t> Cells[3];

  TPairPlots(TBitmap& b1, TBitmap& b2, TBitmap& g3, uint32_t backgroundColor)
      : Plots{TImage32Holder(std::max(1, b1.Width()), std::max(1, b1.Height())),
              TImage32Holder(std::max(1, b2.Width()), std::max(1, b2.Height())),
              TImage32Holder(std::max(1, g3.Width()), std::max(1, g3.Height()))} {
    for (TImage32Holder& p : Plots) {
      // Cell numbers are stored in 32 bits, so a plot with more pixels than that can hold is
      // refused along with a failed allocation.
      if (!p.I.Data || p.I.Size > int64_t(UINT32_MAX)) return;
      TImage32::Fill(p.I, backgroundColor);
    }
    S = std::min(b2.Width() - 2, b2.Height() - 2);
    if (S <= 0) return;
    for (std::vector<uint32_t>& c : Cells) c.resize(65536);
    // Each range of u fills its own rows of all three tables, so the workers do not overlap. Byte
    // 255 maps to S exactly, as 255 * S / 255.
    ForEachCostlyRowStripe(256, [&](int64_t u0, int64_t u1) {
      for (int k = 0; k < 3; ++k)
        for (int64_t u = u0; u < u1; ++u)
          for (int64_t v = 0; v <= 255; ++v)
            Cells[k][static_cast<size_t>(u * 256 + v)] = static_cast<uint32_t>(Cell(Plots[k].I, u * S / 255, v * S / 255));
    });
    // Background grid: blue, red / red, green / blue, green pairs with the
    // smaller of the two in the third channel.
    for (int64_t i = 0; i <= 255; ++i)
      for (int64_t j = 0; j <= 255; ++j) {
        // Channels run from 32 to 95 (255 / 4 + 32), dark enough to leave room for the shading,
        // and the top byte is 0. Assigning them wipes any count, so the grid must be complete
        // before the first pixel is counted.
        const uint32_t a = static_cast<uint32_t>(j / 4 + 32), b = static_cast<uint32_t>(i / 4 + 32),
                       m = static_cast<uint32_t>(std::min(i, j) / 4 + 32);
        const uint32_t colors[3] = {b << 16 | m << 8 | a, a << 16 | b << 8 | m, m << 16 | b << 8 | a};
        for (int k = 0; k < 3; ++k) {
          TImage32& image = Plots[k].I;
          const int64_t c = Cells[k][static_cast<size_t>(j * 256 + i)];
          image.Data[c] = colors[k];
          // In a large plot neighbouring cells lie apart, so the pixel to the right is painted
          // too. The column test keeps this from running into the next row.
          if ((c % image.Width) + 1 < image.Width) image.Data[c + 1] = colors[k];
        }
      }
  }
  bool Usable() const {
    return S > 0 && Plots[0].I.Data && Plots[1].I.Data && Plots[2].I.Data && !Cells[2].empty();
  }
  int64_t Cell(const TImage32& image, int64_t u, int64_t v) const {
    // The factor is applied twice, so each offset is about halved and the turned square fits into
    // S. With S = 254, (0, 0) lands at x = 127, y = 254, (254, 254) at the top and (254, 0) at the
    // right: equal channels form the vertical middle line.
    const double k = 0.7071, du = double(u - S / 2), dv = double(v - S / 2);
    const int64_t x = std::clamp<int64_t>(S / 2 + RoundHalfEven((k * du - k * dv) * k), 0, image.Width - 1);
    const int64_t y = std::clamp<int64_t>(S / 2 - RoundHalfEven((k * du + k * dv) * k), 0, image.Height - 1);
    return y * image.Width + x;
  }
  // Plot k's cell of the channels ku, kv of a pixel.
  int64_t CellOfPixel(int k, uint32_t p, int ku, int kv) const {
    // ku and kv number the channels 0 red, 1 green, 2 blue. The table row is the first channel of
    // the pair, as it was when the table was filled.
    const int ch[3] = {R8(p), G8(p), B8(p)};
    return Cells[k][static_cast<size_t>(ch[ku] * 256 + ch[kv])];
  }
  std::vector<TImage32*> Images() { return {&Plots[0].I, &Plots[1].I, &Plots[2].I}; }
  void Finish(TBitmap& b1, TBitmap& b2, TBitmap& g3) {
    // Plot 0 goes to b2 and plot 1 to b1, so the pair blue and red is shown in b2, and red and
    // green in b1.
    TBitmap* const targets[3] = {&b2, &b1, &g3};
    for (int k = 0; k < 3; ++k) {
      ShadeDensityImage(Plots[k].I, 96, 0, 20);
      TImage32::CopyTo(Plots[k].I, *targets[k]);
    }
  }
};

// The channels each plot counts: (B, R), (R, G), (B, G).
constexpr int kPairU[3] = {2, 0, 2};
constexpr int kPairV[3] = {0, 1, 1};

// The split of the 256 byte values on an axis of N nodes, as T3DLut's 8-bit
// image loop takes it (the value as float32, its node and fraction).
struct TByteAxis {
  // Holds for each byte its node, its fraction within the node's interval and its value as 0 to 1.
  // A pixel then costs three lookups instead of three splits.
  std::array<int32_t, 256> I;
  std::array<float, 256> F;
  std::array<float, 256> X;
  explicit TByteAxis(int32_t n) {
    for (size_t b = 0; b < 256; ++b) {
      X[b] = static_cast<float>(static_cast<double>(b) / 255.0);
      vantorel::detail::AxisSplit(X[b], n, I[b], F[b]);
    }
  }
};

// Interpolation needs two nodes on each axis and all three output tables; without them the fused
// loop would read outside a table.
bool Sampled(const T3DLut& lut) { return lut.R && lut.G && lut.B && lut.NLRH >= 2 && lut.NLGS >= 2 && lut.NLBL >= 2; }

// A LUT output channel of a pixel in 8 bits, as T3DLut::ProcessImage stores
// it: blended with the input by the pixel's alpha below 255.
inline uint32_t OutByte(float y, float x, uint32_t a) {
  // Below 255 the result is weighted in bytes: alpha 102, output 1 and input 0.2 give 102 + 153 *
  // 0.2 = 132.6, so 133.
  if (a == 255) return RoundHalfEven<uint8_t>(static_cast<double>(y) * 255.0);
  const double da = a, db = 255.0 - a;
  return RoundHalfEven<uint8_t>(da * y + db * x);
}

}  // namespace

void Draw2DCurvesDistributionImages(const TImage32& source, TBitmap& b1, TBitmap& b2, const T3DLut& l1,
                                    const T3DLut& l2, uint32_t backgroundColor, TBitmap& g3) {
  TPairPlots plots(b1, b2, g3, backgroundColor);
  if (!plots.Usable()) return;
  if (HasPixels(source)) {
    // The LUTs run on a copy: the caller's image stays as it was.
    TImage32Holder work(source.Width, source.Height);
    if (!work.I.Data) return;
    TImage32::Copy(work.I, source);
    const auto count = [&](int k) {
      for (int64_t i = 0; i < work.I.Size; ++i) {
        const uint32_t p = work.I.Data[i];
        if ((p >> 24) == 0) continue;
        Count8(plots.Plots[k].I, plots.CellOfPixel(k, p, kPairU[k], kPairV[k]));
      }
    };
    // The order matters, since each LUT works on the result of the step before: plot 0 counts the
    // plain source, plot 1 the image after l2, and plot 2 the image after l2 and then l1.
    count(0);
    l2.ProcessImage(work.I, work.I, false);
    count(1);
    l1.ProcessImage(work.I, work.I, false);
    count(2);
  }
  plots.Finish(b1, b2, g3);
}

// Unlike the function above, both LUTs take the source pixels as input: plot 1 shows l2 of the
// source and plot 2 shows l1 of the source. Since no stage waits for another, the rows can be
// handled in stripes.
void Draw2DCurvesDistributionFromStages(const TImage32& source, TBitmap& b1, TBitmap& b2, const T3DLut& l1,
                                        const T3DLut& l2, uint32_t backgroundColor, TBitmap& g3) {
  TPairPlots plots(b1, b2, g3, backgroundColor);
  if (!plots.Usable()) return;
  if (HasPixels(source)) {
    // Two LUTs of one shape share each pixel's split, and only the two
    // channels a plot shows are mixed; anything else goes through
    // ProcessImage, which also reports what it cannot apply.
    const bool fused = Sampled(l1) && Sampled(l2) && l1.NLRH == l2.NLRH && l1.NLGS == l2.NLGS && l1.NLBL == l2.NLBL;
    // When the LUTs cannot be fused, the axes are built with 2 nodes only to have a valid size;
    // that path does not read them.
    const TByteAxis tr(fused ? l1.NLRH : 2), tg(fused ? l1.NLGS : 2), tb(fused ? l1.NLBL : 2);
    const uint32_t *c0 = plots.Cells[0].data(), *c1 = plots.Cells[1].data(), *c2 = plots.Cells[2].data();
    CountInRowStripes(source.Height, source.Size, plots.Images(), [&](int32_t first, int32_t rows,
                                                                      TStripeCounts* const* counts) {
      TImage32 view{};
      TImage32::AliasRows(view, source, first, rows);
      if (fused) {
        // Red runs fastest in the node tables, then green, then blue. With 17 nodes per axis the
        // steps are 1, 17 and 289.
        const int32_t sG = l1.NLRH, sB = l1.NLRH * l1.NLGS;
        const float *r2 = l2.R.get(), *g2 = l2.G.get(), *g1 = l1.G.get(), *b1p = l1.B.get();
        uint32_t* const n0 = counts[0]->N.data();
        uint32_t* const n1 = counts[1]->N.data();
        uint32_t* const n2 = counts[2]->N.data();
        for (int64_t i = 0; i < view.Size; ++i) {
          const uint32_t p = view.Data[i];
          const uint32_t a = p >> 24;
          if (a == 0) continue;
          const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
          ++n0[c0[b << 8 | r]];
          const int32_t base = tr.I[r] + sG * tg.I[g] + sB * tb.I[b];
          // The tetrahedron depends only on the position between the nodes, so one choice serves
          // the four mixes below. This holds only because both LUTs have the same node counts.
          const vantorel::detail::TTetra t = vantorel::detail::ChooseTetra(tr.F[r], tg.F[g], tb.F[b], 1, sG, sB);
          const uint32_t r2o = OutByte(vantorel::detail::TetraMix(r2, base, t), tr.X[r], a);
          const uint32_t g2o = OutByte(vantorel::detail::TetraMix(g2, base, t), tg.X[g], a);
          const uint32_t g1o = OutByte(vantorel::detail::TetraMix(g1, base, t), tg.X[g], a);
          const uint32_t b1o = OutByte(vantorel::detail::TetraMix(b1p, base, t), tb.X[b], a);
          ++n1[c1[r2o << 8 | g2o]];
          ++n2[c2[b1o << 8 | g1o]];
        }
        return;
      }
      // Each stripe has an output image of its own, so ProcessImage calls of different stripes do
      // not write over each other. If the allocation fails, the stripe adds nothing to the plots.
      TImage32Holder work(view.Width, rows);
      if (!work.I.Data) return;
      for (int k = 0; k < 3; ++k) {
        const TImage32* image = &view;
        if (k > 0) {
          (k == 1 ? l2 : l1).ProcessImage(view, work.I, false);
          image = &work.I;
        }
        for (int64_t i = 0; i < image->Size; ++i) {
          const uint32_t p = image->Data[i];
          if ((p >> 24) != 0) counts[k]->Add(plots.CellOfPixel(k, p, kPairU[k], kPairV[k]));
        }
      }
    });
  }
  plots.Finish(b1, b2, g3);
}

// ---- Hue curves ------------------------------------------------------------------

namespace {

// N(cell) the count, Lightness(cell) its mean lightness (0 when unused).
template <typename Count, typename Lightness>
void HueCurves(int64_t W, int64_t H, Count count, Lightness lightnessOf, TSample32& hue, TSample32& chroma,
               TSample32* lightness) {
  if (!hue.Data || hue.Count <= 0 || !chroma.Data || W <= 0 || H <= 0) return;
  TSample32::Clear(hue);
  TSample32::Clear(chroma);
  if (lightness && lightness->Data) TSample32::Clear(*lightness);
  const int32_t length = hue.Count;
  std::vector<double> work(static_cast<size_t>(length), 0.0);
  const double cx = W / 2.0, cy = H / 2.0, half = W / 2.0;
  double weighted = 0, total = 0;
  for (int64_t y = 0; y < H; ++y)
    for (int64_t x = 0; x < W; ++x) {
      const double n = count(y * W + x);
      const double r = std::hypot(x - cx, y - cy);
      // The first pass finds the mean distance from the centre, weighted by count and without the
      // cells within 2 pixels. A tenth of it, but at least 2, is the limit below which a cell is
      // too grey to give a hue: a mean of 40 sets it to 4.
      if (n > 0 && r > 2) weighted += n * r, total += n;
    }
  const double mean = total > 0 ? weighted / total : 0;
  const double t = std::max(2.0, 0.1 * mean);
  for (int64_t y = 0; y < H; ++y)
    for (int64_t x = 0; x < W; ++x) {
      const double n = count(y * W + x);
      if (!(n > 0)) continue;
      // Rows grow downwards, so y is negated to make angles run counter-clockwise. With 360 bins,
      // straight up gives 90; straight down gives -90, which wraps to 270.
      int64_t bin = RoundHalfEven(std::atan2(-(y - cy), x - cx) / kTwoPi * length);
      if (bin < 0) bin += length;
      if (bin >= length) bin -= length;
      const double m = std::hypot(x - cx, y - cy) / half * 100;
      if (m <= t) continue;
      // Outer cells weigh more in the hue curve. On a plot 200 wide, a cell halfway out has m = 50
      // and counts round(8 * 50 / 100) + 1 = 5 times. The chroma and lightness sums use the plain
      // count instead.
      hue.Data[bin] = static_cast<float>(hue.Data[bin] + (RoundHalfEven(8 * m / half) + 1) * n);
      if (bin < chroma.Count) chroma.Data[bin] = static_cast<float>(chroma.Data[bin] + n * m);
      work[static_cast<size_t>(bin)] += n;
      if (lightness && lightness->Data && bin < lightness->Count)
        lightness->Data[bin] = static_cast<float>(lightness->Data[bin] + lightnessOf(y * W + x) * n);
    }
  for (int32_t i = 0; i < length; ++i) {
    if (!(hue.Data[i] > 0)) continue;
    // Adding a hundredth of all counts pulls thin bins towards 0. With a total of 10000, a bin of
    // 100 counts at chroma 50 gives 5000 / 200 = 25, while one of 9900 counts gives 49.5.
    const double d = total / 100 + work[static_cast<size_t>(i)];
    if (i < chroma.Count) chroma.Data[i] = static_cast<float>(chroma.Data[i] / d);
    if (lightness && lightness->Data && i < lightness->Count)
      lightness->Data[i] = static_cast<float>(lightness->Data[i] / d);
  }
}

}  // namespace

void HueHistogramFromABPlane(const TImage64& plot, TSample32& hue, TSample32& chroma) {
  if (!HasPixels(plot)) return;
  HueCurves(
      plot.Width, plot.Height, [&](int64_t i) { return double(plot.Data[i].A); }, [](int64_t) { return 0.0; }, hue,
      chroma, nullptr);
}

void HueHistogramsFromABPlanes(const TImage96& plot, TSample32& hue, TSample32& chroma, TSample32& lightness) {
  if (!HasPixels(plot)) return;
  HueCurves(
      plot.Width, plot.Height, [&](int64_t i) { return double(plot.Data[i].A); },
      [&](int64_t i) { return double(plot.Data[i].Extra); }, hue, chroma, &lightness);
  // Hue serves as the mask and must be complete by now. Only the chroma curve is filled; empty
  // bins of the lightness curve stay 0.
  FillEmptyHueBins(chroma, hue);
}

// Bridges gaps between filled bins, treating the curve as a ring. Empty bins before the first
// filled one are passed over and filled later, when the gap after the last filled bin wraps round.
// With a single filled bin no partner is found and the curve stays as it is.
void FillEmptyHueBins(TSample32& curve, const TSample32& mask) {
  const int64_t n = std::min(curve.Count, mask.Count);
  if (!curve.Data || !mask.Data || n < 3) return;
  int64_t k = -1;
  int64_t i = 0;
  while (i < n) {
    if (mask.Data[i] != 0) {
      k = i++;
      continue;
    }
    if (k < 0) {
      ++i;
      continue;
    }
    int64_t found = -1;
    for (int64_t j = 1; j <= n - 2; ++j)
      if (mask.Data[(k + j) % n] > 0) {
        found = j;
        break;
      }
    if (found < 2) {
      ++i;
      continue;
    }
    const double from = curve.Data[k], to = curve.Data[(k + found) % n];
    for (int64_t c = 1; c < found; ++c) {
      // The last empty bin already takes the far value. From 10 to 50 with found = 5, the four
      // bins between become 20, 30, 40 and 50. As found is at least 2 here, the divisor is not 0.
      const double w = double(c) / double(found - 1);
      curve.Data[(k + c) % n] = static_cast<float>((1 - w) * from + w * to);
    }
    i = k + found;  // the filled bin there becomes the next k
  }
}

void DrawHuesScale(TImage32& scale, const TSample32& hue, const TSample32& chroma, const TSample32& lightness) {
  if (!scale.Data) {
    ShowMessageProc("Error in DrawHuesScale - ScaleImg is nil");
    return;
  }
  if (!hue.Data || hue.Count <= 0 || !HasPixels(scale)) {
    ShowMessageProc("Error in DrawHuesScale - HueValues is nil");
    return;
  }
  TSample32Holder table(hue.Count);
  if (!table.I.Data) return;
  TSample32::Copy(table.I, hue);
  // The running sum of the hue curve, read backwards for each row, gives a hue more rows the more
  // weight it has. The work is done on a copy because the caller's curve is const.
  TSample32::PrefixSumExclusive(table.I);
  TSample32::Normalize(table.I);
  const TColorModelConverter inverse = ColorModelInverse();
  const int64_t H = scale.Height, W = scale.Width;
  for (int64_t r = 0; r < H; ++r) {
    // Spreads the bins over the rows: with 360 bins and 101 rows, row 50 gives 359 * 50 / 100 =
    // 179. A scale of one row would divide by 0 without the lower limit.
    const int64_t k = int64_t(hue.Count - 1) * r / std::max<int64_t>(1, H - 1);
    double h = TSample32::InverseLookup(table.I, static_cast<float>(double(k) / hue.Count)) / table.I.Count;
    if (h < 0) h += 1;
    if (h > 1) h -= 1;
    // Without a chroma curve the scale is neutral, and without a lightness curve it is drawn at
    // lightness 50. Both curves are read by relative position, so their lengths may differ from
    // that of the hue curve.
    const double c = chroma.Data && chroma.Count > 0
                         ? chroma.Data[std::clamp<int64_t>(RoundHalfEven((chroma.Count - 1) * h), 0, chroma.Count - 1)]
                         : 0.0;
    const double l = lightness.Data && lightness.Count > 0
                         ? TSample32::GetInterpolated(lightness, static_cast<float>((lightness.Count - 1) * h))
                         : 50.0;
    const uint32_t color = PlaneColor(inverse, l, 2 * c * std::sin(kTwoPi * h), 2 * c * std::cos(kTwoPi * h));
    std::fill(scale.Data + r * W, scale.Data + (r + 1) * W, color);
  }
}
