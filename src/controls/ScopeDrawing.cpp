#include "controls/ScopeDrawing.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

#include "base/ImageRowWorkers.h"
#include "base/ImagesColorRoutines.h"
#include "base/ImagesDrawing.h"
#include "base/Images_Letters.h"
#include "base/Rounding.h"
#include "base/ShowMessageUniversal.h"
#include "controls/ImageStatistics.h"
#include "platform/PlatformMessages.h"
#include "platform/TBitmap.h"

namespace {

using vantorel::detail::ForEachRange;
using vantorel::detail::SplitEvenly;

constexpr int kChannelShift[3] = {16, 8, 0};  // red, green, blue bytes

inline int Channel(uint32_t p, int k) { return static_cast<int>((p >> kChannelShift[k]) & 0xFF); }
inline bool ScopeCounted(uint32_t p) { return (p >> 24) > 128; }
bool HasPixels(const TImage32& image) { return image.Data && image.Size > 0 && image.Width > 0 && image.Height > 0; }

inline uint8_t* ByteAt(TImage32& image, int64_t x, int64_t y, int channel) {
  return reinterpret_cast<uint8_t*>(image.Data + y * image.Width + x) + kChannelShift[channel] / 8;
}

int64_t ScopeParts(const TImage32& source) { return AnalyzerParts(source); }

// Scratch buffers of the split scopes, kept between calls: megabytes of
// fresh pages cost more to fault in than the walks that fill them, and the
// workers' page faults queue on the one lock of the address space. The
// shelf keeps one set; a call that finds it lent out makes its own.
template <typename TScratch>
class TScratchShelf {
public:
  class TLoan {
  public:
    explicit TLoan(TScratchShelf& shelf) : FShelf(shelf), FScratch(shelf.Take()) {}
    ~TLoan() { FShelf.Give(std::move(FScratch)); }
    TLoan(const TLoan&) = delete;
    TLoan& operator=(const TLoan&) = delete;
    TScratch& operator*() const { return *FScratch; }
    TScratch* operator->() const { return FScratch.get(); }

  private:
    TScratchShelf& FShelf;
    std::unique_ptr<TScratch> FScratch;
  };

private:
  std::unique_ptr<TScratch> Take() {
    {
      const std::lock_guard<std::mutex> hold(FLock);
      if (FSpare) return std::move(FSpare);
    }
    return std::make_unique<TScratch>();
  }
  void Give(std::unique_ptr<TScratch> scratch) {
    const std::lock_guard<std::mutex> hold(FLock);
    if (!FSpare) FSpare = std::move(scratch);
  }

  std::mutex FLock;
  std::unique_ptr<TScratch> FSpare;
};

struct TWaveformScratch {
  std::vector<uint8_t> Counts;
};

TScratchShelf<TWaveformScratch>& WaveformShelf() {
  static TScratchShelf<TWaveformScratch> shelf;
  return shelf;
}

// Grows a buffer without clearing what it holds; the callers clear what
// they read.
template <typename T>
T* Room(std::vector<T>& buffer, size_t size) {
  if (buffer.size() < size) buffer.resize(size);
  return buffer.data();
}

// ---- Histogram bars ---------------------------------------------------------

// Rows t .. H - 1 of column i + 1 for every column i of 0 .. W - 3, with t from
// the histogram; Draw(x, top) fills one bar.
template <typename Draw>
void ForEachBar(const TSample32& h, const TImage32& image, Draw draw) {
  const int32_t w = image.Width, H = image.Height;
  if (!h.Data || h.Count <= 0 || w < 4) return;
  for (int32_t i = 0; i <= w - 3; ++i) {
    const int64_t k = int64_t(h.Count - 1) * i / (w - 3);
    const int64_t t = std::max<int64_t>(0, RoundHalfEven((1.0 - h.Data[k]) * H));
    draw(i + 1, t, k);
  }
}

// 192 on the bar top, then v * 4 div 5 + 16 row by row.
template <typename Write>
void FadingBar(const TImage32& image, int32_t x, int64_t top, Write write) {
  int v = 192;
  for (int64_t y = top; y < image.Height; ++y) {
    write(x, y, v);
    v = v * 4 / 5 + 16;
  }
}

void GridLines(TImage32& image, int parts) {
  for (int j = 0; j <= parts; ++j) {
    const int64_t x = int64_t(image.Width - 1) * j / parts;
    for (int64_t m = 0; m < image.Height / 3; ++m) image.Data[3 * m * image.Width + x] ^= 0x3F3F3F;
  }
}

// A dotted vertical on rows 0, 2, 4, ...: Dots points, each set by Put.
template <typename Put>
void MarkLine(TImage32& image, int32_t mark, int64_t dots, Put put) {
  if (mark < 0) return;
  const int64_t x = std::min<int64_t>(image.Width - 1, int64_t(image.Width - 1) * mark / 255);
  for (int64_t m = 0; m < dots && 2 * m < image.Height; ++m) put(image.Data[2 * m * image.Width + x]);
}

void GreyHistogramMarks(TImage32& image, int32_t mark) {
  MarkLine(image, mark, (image.Height - 1) / 2, [](uint32_t& p) { p = 0xFFFFFF; });
}

// ---- Waveform ---------------------------------------------------------------

// A channel byte after Hits hits of 2 each, none once it reached 250.
inline int AfterHits(int v, int64_t hits) {
  if (v >= 250 || hits <= 0) return v;
  const int64_t needed = (250 - v + 1) / 2;
  return static_cast<int>(v + 2 * std::min(hits, needed));
}

// Every channel byte v > 0 becomes v * 191 div m + 63, m the channel's
// largest byte (at least 16).
void ScaleWaveform(TImage32& dest) {
  int m[3] = {16, 16, 16};
  for (int64_t i = 0; i < dest.Size; ++i)
    for (int k = 0; k < 3; ++k) m[k] = std::max(m[k], Channel(dest.Data[i], k));
  for (int64_t i = 0; i < dest.Size; ++i) {
    uint32_t p = dest.Data[i];
    for (int k = 0; k < 3; ++k) {
      const int v = Channel(p, k);
      if (v > 0) p = (p & ~(0xFFu << kChannelShift[k])) | uint32_t(v * 191 / m[k] + 63) << kChannelShift[k];
    }
    dest.Data[i] = p;
  }
}

// Counts the hits of every destination byte, then applies them: hits of one
// byte commute, so any split of the source gives the same picture. Each part
// counts a band of source rows into its own table; the tables are summed.
// Target(x, k) gives the destination column of source column x for channel k.
template <typename Target>
void WaveformHits(const TImage32& source, TImage32& dest, int32_t plotHeight, bool doubled, Target target) {
  const int64_t W = dest.Width, H = dest.Height;
  const size_t cells = static_cast<size_t>(W * H * 3);
  const std::vector<int64_t> bounds = SplitEvenly(source.Height, ScopeParts(source));
  if (bounds.size() < 2) return;
  // Where each channel level and each source column land, worked out once:
  // the count index of level c of channel k in source column x is
  // row[c] + column[k][x], or none when either is -1.
  std::vector<int64_t> row(256);
  for (int c = 0; c < 256; ++c) {
    const int64_t r = int64_t(plotHeight) * (255 - c) / 255;
    row[static_cast<size_t>(c)] = r >= 0 && r < H ? r * W * 3 : -1;
  }
  std::vector<int64_t> column[3];
  for (int k = 0; k < 3; ++k) {
    column[k].resize(static_cast<size_t>(source.Width));
    for (int64_t x = 0; x < source.Width; ++x) {
      const int64_t dx = target(x, k);
      column[k][static_cast<size_t>(x)] = dx >= 0 && dx < W ? dx * 3 + k : -1;
    }
  }
  // Each part's table in one buffer kept between calls (see TScratchShelf).
  // A byte stops taking hits after 125 at most, so counts held at 255 (and
  // sums of two such) give the same picture as whole counts, in a quarter
  // of the memory.
  const TScratchShelf<TWaveformScratch>::TLoan scratch(WaveformShelf());
  const auto parts = static_cast<int64_t>(bounds.size()) - 1;
  uint8_t* const counts = Room(scratch->Counts, cells * static_cast<size_t>(parts));
  const uint32_t* const pixels = source.Data;
  const int64_t sw = source.Width;
  vantorel::detail::RunParts(parts, [&](int64_t part) {
    uint8_t* const local = counts + cells * static_cast<size_t>(part);
    std::fill(local, local + cells, uint8_t(0));
    // In locals: a byte store may alias anything, so the compiler would
    // reload captured pointers at every pixel.
    const int64_t* const rows = row.data();
    const int64_t* const columns[3] = {column[0].data(), column[1].data(), column[2].data()};
    const int64_t end = bounds[static_cast<size_t>(part) + 1];
    for (int64_t y = bounds[static_cast<size_t>(part)]; y < end; ++y) {
      const uint32_t* line = pixels + y * sw;
      for (int64_t x = 0; x < sw; ++x) {
        const uint32_t p = line[x];
        if (!ScopeCounted(p)) continue;
        for (int k = 0; k < 3; ++k) {
          const int64_t r = rows[Channel(p, k)], c = columns[k][x];
          if (r < 0 || c < 0) continue;
          uint8_t& n = local[static_cast<size_t>(r + c)];
          n = static_cast<uint8_t>(n + (n < 255));
        }
      }
    }
  });
  // The parts' tables summed into the first, a band of rows per worker.
  const std::vector<int64_t> rowBands = SplitEvenly(H, parts);
  const auto rowParts = static_cast<int64_t>(rowBands.size()) - 1;
  if (parts > 1)
    vantorel::detail::RunParts(rowParts, [&](int64_t band) {
      const auto begin = static_cast<size_t>(rowBands[static_cast<size_t>(band)] * W * 3),
                 end = static_cast<size_t>(rowBands[static_cast<size_t>(band) + 1] * W * 3);
      for (int64_t part = 1; part < parts; ++part) {
        const uint8_t* const other = counts + cells * static_cast<size_t>(part);
        for (size_t i = begin; i < end; ++i) counts[i] = static_cast<uint8_t>(std::min(255, counts[i] + other[i]));
      }
    });
  const uint8_t* const hits = counts;
  vantorel::detail::RunParts(rowParts, [&](int64_t band) {
    for (int64_t r = rowBands[static_cast<size_t>(band)]; r < rowBands[static_cast<size_t>(band) + 1]; ++r)
      for (int64_t x = 0; x < W; ++x)
        for (int k = 0; k < 3; ++k) {
          int64_t n = hits[static_cast<size_t>((r * W + x) * 3 + k)];
          // A tall picture repeats every hit one row lower.
          if (doubled && r > 0) n += hits[static_cast<size_t>(((r - 1) * W + x) * 3 + k)];
          if (n == 0) continue;
          uint8_t* b = ByteAt(dest, x, r, k);
          *b = static_cast<uint8_t>(AfterHits(*b, n));
        }
  });
}

}  // namespace

// ---- Histogram bars ---------------------------------------------------------

void DrawRGBHistogram(const TSample32& red, const TSample32& green, const TSample32& blue, TImage32& image, bool grid,
                      int32_t markRed, int32_t markGreen, int32_t markBlue) {
  if (!HasPixels(image)) return;
  std::fill(image.Data, image.Data + image.Size, 0u);
  const TSample32* const histograms[3] = {&red, &green, &blue};
  int64_t row = 0;
  try {
    for (int k = 0; k < 3; ++k)
      ForEachBar(*histograms[k], image, [&](int32_t x, int64_t top, int64_t) {
        FadingBar(image, x, top, [&](int32_t bx, int64_t y, int v) {
          row = y;
          *ByteAt(image, bx, y, k) = static_cast<uint8_t>(v);
        });
      });
  } catch (const std::exception&) {
    ShowMessageProc("Exception in DrawRGBHistogram: Y=" + std::to_string(row));
    return;
  }
  if (grid) GridLines(image, 4);
  const int32_t marks[3] = {markRed, markGreen, markBlue};
  for (int k = 0; k < 3; ++k) {
    const int64_t dots = k == 2 ? image.Height / 2 : (image.Height - 1) / 2;
    MarkLine(image, marks[k], dots, [k](uint32_t& p) { p |= 0xFFu << kChannelShift[k]; });
  }
}

void DrawLHistogram(const TSample32& histogram, TImage32& image, bool grid, int32_t mark) {
  if (!HasPixels(image)) return;
  std::fill(image.Data, image.Data + image.Size, 0u);
  ForEachBar(histogram, image, [&](int32_t x, int64_t top, int64_t) {
    FadingBar(image, x, top, [&](int32_t bx, int64_t y, int v) {
      image.Data[y * image.Width + bx] = static_cast<uint32_t>(v * 0x010101);
    });
  });
  if (grid) GridLines(image, 4);
  GreyHistogramMarks(image, mark);
}

void DrawLHistogram2(const TSample32& histogram, TImage32& image, const TImage64& binColors, int32_t mark, bool grid) {
  if (!HasPixels(image)) return;
  std::fill(image.Data, image.Data + image.Size, 0u);
  if (binColors.Data && binColors.Size >= 256)
    ForEachBar(histogram, image, [&](int32_t x, int64_t top, int64_t k) {
      const TRGBAPixel64& e = binColors.Data[std::min<int64_t>(255, k)];
      const uint32_t color = uint32_t(std::min<int>(e.R, 255)) << 16 | uint32_t(std::min<int>(e.G, 255)) << 8 |
                             uint32_t(std::min<int>(e.B, 255));
      for (int64_t y = top; y < image.Height; ++y) image.Data[y * image.Width + x] = color;
    });
  if (grid) GridLines(image, 6);
  GreyHistogramMarks(image, mark);
}

void DrawImageToGraphic(const TSample32& histogram, TBitmap& bitmap, bool keepBackground) {
  if (!histogram.Data || histogram.Count <= 0) return;
  const int bytes = bitmap.PixelFormat() == pf24bit                                         ? 3
                    : (bitmap.PixelFormat() == pf32bit || bitmap.PixelFormat() == pfDevice) ? 4
                                                                                            : 0;
  const int W = bitmap.Width(), H = bitmap.Height();
  if (bytes == 0 || W < 4 || H <= 0) return;
  const auto put = [&](int x, int y, uint8_t grey) {
    uint8_t* p = bitmap.ScanLine(y) + int64_t(x) * bytes;
    p[0] = p[1] = p[2] = grey;
  };
  if (!keepBackground)
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) put(x, y, 0x28);
  for (int a = 0; a <= W - 3; ++a) {
    const int64_t k = int64_t(a) * (histogram.Count - 1) / (W - 3);
    const int64_t top = RoundHalfEven(H * (1.0 - histogram.Data[k]));
    // A pen line from the bottom edge up to, not including, its end point.
    for (int64_t y = std::max<int64_t>(top + 1, 0); y < H; ++y) put(a + 1, static_cast<int>(y), 0x50);
  }
}

// ---- Waveform ---------------------------------------------------------------

void DrawWaveformScale(TImage32& image, int32_t scaleWidth) {
  if (!HasPixels(image)) return;
  const int32_t W = image.Width, H = image.Height;
  const int32_t c = H - 5, w2 = W / 2;
  // The glyphs stand at the right of a widened column.
  const int32_t s = std::max(scaleWidth, WaveformScaleWidth) - WaveformScaleWidth;
  if (w2 <= 12 || c < 0) return;
  const int32_t rows[] = {
      c, 0, c * 959 / 1023, c * 83 / 1023, c * 128 / 255, c * 80 / 100, c * 60 / 100, c * 40 / 100, c * 20 / 100};
  for (int32_t y : rows)
    for (int32_t x = 22 + s; x <= 2 * (w2 - 2); x += 2) image.Data[int64_t(y) * W + x] = 0x303030;
  constexpr uint32_t kInk = 0x305880;
  StampGlyph1(image, s, 2, kInk);
  StampGlyph0(image, 6 + s, 2, kInk);
  StampGlyph0(image, 12 + s, 2, kInk);
  StampGlyphPercent(image, 18 + s, 2, kInk);
  StampGlyph0(image, 12 + s, H - 7, kInk);
  StampGlyphPercent(image, 18 + s, H - 7, kInk);
  for (int32_t y : {c * 959 / 1023, c * 83 / 1023}) {
    StampGlyphL(image, 12 + s, y, kInk);
    StampGlyphR(image, 18 + s, y, kInk);
  }
  const int32_t a = H - 4;
  using TStamp = void (*)(const TImage32&, int32_t, int32_t, uint32_t);
  const struct {
    TStamp Tens;
    int32_t Y;
  } percents[] = {{StampGlyph4, a * 60 / 100},
                  {StampGlyph5, a * 50 / 100},
                  {StampGlyph6, a * 40 / 100},
                  {StampGlyph8, a * 20 / 100},
                  {StampGlyph2, a * 80 / 100}};
  for (const auto& label : percents) {
    label.Tens(image, 6 + s, label.Y, kInk);
    StampGlyph0(image, 12 + s, label.Y, kInk);
    StampGlyphPercent(image, 18 + s, label.Y, kInk);
  }
}

namespace {

void Waveform(const TImage32& source, TImage32& dest, bool withScale, bool parade, int32_t scaleWidth) {
  if (!HasPixels(dest)) return;
  try {
    const int64_t W = dest.Width;
    const bool tall = dest.Height >= 256 && !parade;
    const int64_t w = withScale ? W - std::max(scaleWidth, WaveformScaleWidth) : W;
    const int64_t x0 = W - w;
    const int32_t h = dest.Height - 4;
    std::fill(dest.Data, dest.Data + dest.Size, 0u);
    if (withScale) DrawWaveformScale(dest, scaleWidth);
    if (HasPixels(source) && w > 0 && h >= 0) {
      const int64_t sw = source.Width;
      if (parade)
        WaveformHits(source, dest, h, false,
                     [=](int64_t x, int k) { return ((w - 1) * x / sw) / 3 + x0 + k * (w / 3); });
      else
        WaveformHits(source, dest, h, tall, [=](int64_t x, int) { return (w - 1) * x / sw + x0; });
    }
    ScaleWaveform(dest);
  } catch (const std::exception&) {
    ShowMessageProc("Exception in BuildWaveform");
  }
}

}  // namespace

void BuildWaveform(const TImage32& source, TImage32& dest, bool withScale, int32_t scaleWidth) {
  Waveform(source, dest, withScale, false, scaleWidth);
}

void BuildWaveform2(const TImage32& source, TImage32& dest, bool withScale, int32_t scaleWidth) {
  Waveform(source, dest, withScale, true, scaleWidth);
}

// ---- Vectorscope ------------------------------------------------------------

namespace {

struct TUVY {
  double U, V, Y;
};

TUVY ToUVY(int r, int g, int b, bool equalWeights) {
  TUVY c;
  c.U = 1.07 * (-0.148 * r - 0.291 * g + 0.439 * b);
  c.V = 1.07 * (0.439 * r - 0.368 * g - 0.071 * b);
  c.Y = equalWeights ? double(0.28633f) * (r + g + b) : 0.299 * r + 0.587 * g + 0.114 * b;
  return c;
}

inline uint32_t HalveAndLift(uint32_t p) { return ((p & 0xFEFEFE) >> 1) + 0x404040; }

// A cell's colour sums and pixel count in the four 16-bit lanes of a word,
// blue, green, red and count from the low end: a pixel is added in one
// addition, and no lane carries into the next, since a cell takes at most
// 255 pixels.
using TScopeCell = uint64_t;

// The pixel's colour bytes spread over the lanes, with a count of 1.
inline TScopeCell CellAddend(uint32_t p) {
  uint64_t x = (p & 0xFFFFFF) | 0x1000000;
  x = (x | x << 16) & 0x0000FFFF0000FFFFull;
  return (x | x << 8) & 0x00FF00FF00FF00FFull;
}

inline int64_t CellLane(TScopeCell c, int lane) { return static_cast<int64_t>((c >> 16 * lane) & 0xFFFF); }
inline int64_t CellCount(TScopeCell c) { return CellLane(c, 3); }

void StampLetter(TImage32& image, int k, int32_t x, int32_t y, uint32_t color) {
  using TStamp = void (*)(const TImage32&, int32_t, int32_t, uint32_t);
  static const TStamp letters[7] = {nullptr,     StampGlyphR, StampGlyphG, StampGlyphY,
                                    StampGlyphB, StampGlyphM, StampGlyphC};
  if (k >= 1 && k <= 6) letters[k](image, x, y, color);
}

}  // namespace

namespace {

// Where each pixel of a source falls in the scope: the cell y * W + x.
// The channel terms of U and V (and of the luma) are tables summed in the
// order of their formulas (x - y is x + (-y) exactly), so the tables change
// no result. The column and the row are worked out side by side in the two
// lanes of a vector, each lane with the very operations the plain formula
// does: a product with -z is minus the product with z, and 128 - a is
// -a + 128. A coordinate is clamped before it is rounded, which gives the
// same whole number as clamping after (a NaN ends at 0 both ways).
class TScopePlacement {
public:
  using TPair = double __attribute__((vector_size(16)));
  using TIntPair = int32_t __attribute__((vector_size(8)));

  TScopePlacement(int64_t w, int64_t h, bool cube, bool equalWeights, double ca, double sa, double z)
      : FW(w), FCube(cube), FEqualWeights(equalWeights) {
    for (int v = 0; v < 256; ++v) {
      FTerm[0][v] = TPair{-0.148 * v, 0.439 * v};
      FTerm[1][v] = TPair{-(0.291 * v), -(0.368 * v)};
      FTerm[2][v] = TPair{0.439 * v, -(0.071 * v)};
      FTermY[0][v] = 0.299 * v, FTermY[1][v] = 0.587 * v, FTermY[2][v] = 0.114 * v;
    }
    FFactor = cube ? TPair{ca, sa} : TPair{z, -z};
    FSize = TPair{double(w - 1), double(h - 1)};
  }

  int64_t Cell(uint32_t p) const {
    const int r = Channel(p, 0), g = Channel(p, 1), b = Channel(p, 2);
    const TPair uv = (FTerm[0][r] + FTerm[1][g] + FTerm[2][b]) * 1.07;
    const TPair f = uv * FFactor;
    TPair at;
    if (FCube) {
      const double luma = FEqualWeights ? double(0.28633f) * (r + g + b) : FTermY[0][r] + FTermY[1][g] + FTermY[2][b];
      at = TPair{f[0] + f[1] + 128, 255 - luma};
    } else {
      at = f + 128.0;
    }
    // A product by 1/256 is the exact quotient: no division where no 255 is.
    at = FCube ? at * FSize / TPair{256, 255} : at * FSize * (1 / 256.0);
    const TPair zero = {0, 0};
    at = at > zero ? at : zero;
    at = at < FSize ? at : FSize;
    const TPair shift = {6755399441055744.0, 6755399441055744.0};  // RoundHalfEvenUnchecked, lane by lane
    at = (at + shift) - shift;
    const TIntPair xy = __builtin_convertvector(at, TIntPair);
    return int64_t(xy[1]) * FW + xy[0];
  }

private:
  TPair FTerm[3][256];
  TPair FFactor, FSize;  // FSize: the largest column and row
  double FTermY[3][256];
  int64_t FW;
  bool FCube, FEqualWeights;
};

// Pixels placed at a time before their cells are updated.
constexpr int64_t kScopeBlock = 256;

// A cell sums the colours of its first 255 pixels only. Without a branch:
// whether a cell is full follows no pattern in a photo.
inline void TakeWhileRoom(TScopeCell& e, uint32_t p) {
  const uint64_t room = CellCount(e) < 255;
  e += CellAddend(p) & (0 - room);
}

// The cells of a large source split across workers, with exactly the sums
// one walk in storage order gives. The source is taken a chunk at a time
// (so that the scratch memory stays bounded) and each chunk in parts: every
// part first notes each pixel's cell and counts its own hits per cell (held
// at 255); a cell's room in a part is what the earlier chunks and parts
// left of 255, so each part takes exactly the pixels one walk would take
// from it, and the parts' sums add up to the walk's.
struct TScopeScratch {
  std::vector<uint16_t> Cells16;
  std::vector<uint32_t> Cells32;
  std::vector<uint8_t> Hits, Room;
  std::vector<TScopeCell> Sums;
};

constexpr int64_t kScopeChunk = int64_t(1) << 21;

TScratchShelf<TScopeScratch>& ScopeShelf() {
  static TScratchShelf<TScopeScratch> shelf;
  return shelf;
}

template <typename TIndex>
void SplitScopeCells(const TImage32& source, const TScopePlacement& place, int64_t cellCount, int64_t parts,
                     std::vector<TScopeCell>& cells, TScopeScratch& scratch, std::vector<TIndex>& cellBuffer) {
  const auto count = static_cast<size_t>(cellCount);
  const auto partCount = static_cast<size_t>(parts);
  // The loops below read their pointers from locals: a byte store may alias
  // anything, so the compiler would reload the captured ones at every pixel.
  TIndex* const cellAt = Room(cellBuffer, static_cast<size_t>(std::min(source.Size, kScopeChunk)));
  uint8_t* const hits = Room(scratch.Hits, count * partCount);
  uint8_t* const room = Room(scratch.Room, count * partCount);
  TScopeCell* const sums = Room(scratch.Sums, count * partCount);
  TScopeCell* const merged = cells.data();
  const std::vector<int64_t> bands = SplitEvenly(cellCount, parts);
  for (int64_t chunk = 0; chunk < source.Size; chunk += kScopeChunk) {
    const uint32_t* const pixels = source.Data + chunk;
    const std::vector<int64_t> bounds = SplitEvenly(std::min(kScopeChunk, source.Size - chunk), parts);
    const auto chunkParts = static_cast<int64_t>(bounds.size()) - 1;
    vantorel::detail::RunParts(chunkParts, [&](int64_t part) {
      uint8_t* const own = hits + count * static_cast<size_t>(part);
      std::fill(own, own + count, uint8_t(0));
      const int64_t end = bounds[static_cast<size_t>(part) + 1];
      for (int64_t block = bounds[static_cast<size_t>(part)]; block < end; block += kScopeBlock) {
        const int64_t blockEnd = std::min(end, block + kScopeBlock);
        // Every pixel's cell first, counted or not: a loop without a branch.
        for (int64_t i = block; i < blockEnd; ++i) cellAt[i] = static_cast<TIndex>(place.Cell(pixels[i]));
        for (int64_t i = block; i < blockEnd; ++i) {
          if (!ScopeCounted(pixels[i])) continue;
          uint8_t& n = own[cellAt[i]];
          n = static_cast<uint8_t>(n + (n < 255));
        }
      }
    });
    vantorel::detail::RunParts(chunkParts, [&](int64_t part) {
      // What the earlier chunks and parts left of each cell's 255.
      uint8_t* const left = room + count * static_cast<size_t>(part);
      for (size_t c = 0; c < count; ++c) left[c] = static_cast<uint8_t>(255 - CellCount(merged[c]));
      for (int64_t earlier = 0; earlier < part; ++earlier) {
        const uint8_t* const taken = hits + count * static_cast<size_t>(earlier);
        for (size_t c = 0; c < count; ++c) left[c] = static_cast<uint8_t>(left[c] > taken[c] ? left[c] - taken[c] : 0);
      }
      TScopeCell* const own = sums + count * static_cast<size_t>(part);
      std::fill(own, own + count, TScopeCell{0});
      const int64_t end = bounds[static_cast<size_t>(part) + 1];
      for (int64_t i = bounds[static_cast<size_t>(part)]; i < end; ++i) {
        const uint32_t p = pixels[i];
        if (!ScopeCounted(p)) continue;
        const TIndex c = cellAt[i];
        const uint64_t take = left[c] != 0;
        left[c] = static_cast<uint8_t>(left[c] - take);
        own[c] += CellAddend(p) & (0 - take);
      }
    });
    vantorel::detail::RunParts(static_cast<int64_t>(bands.size()) - 1, [&](int64_t band) {
      for (int64_t c = bands[static_cast<size_t>(band)]; c < bands[static_cast<size_t>(band) + 1]; ++c) {
        TScopeCell total = merged[c];
        for (int64_t part = 0; part < chunkParts; ++part)
          total += sums[count * static_cast<size_t>(part) + static_cast<size_t>(c)];
        merged[c] = total;
      }
    });
  }
}

}  // namespace

void BuildVectorscope(const TImage32& source, TImage32& dest, bool cube, bool equalWeights, float angle, float zoom) {
  if (!HasPixels(dest)) return;
  try {
    const int64_t W = dest.Width, H = dest.Height;
    const double a = angle, z = zoom, ca = std::cos(a), sa = std::sin(a);
    std::vector<TScopeCell> cells(static_cast<size_t>(std::max<int64_t>(16, W) * std::max<int64_t>(16, H)));
    if (HasPixels(source)) {
      const TScopePlacement place(W, H, cube, equalWeights, ca, sa, z);
      const int64_t parts = std::min(ScopeParts(source), source.Size);
      if (parts <= 1) {
        // The cells of a block first, so that the placements of many pixels
        // overlap instead of each waiting on the cell the last one updated.
        int64_t cellOf[kScopeBlock];
        for (int64_t block = 0; block < source.Size; block += kScopeBlock) {
          const int64_t n = std::min(kScopeBlock, source.Size - block);
          const uint32_t* pixels = source.Data + block;
          for (int64_t i = 0; i < n; ++i) cellOf[i] = place.Cell(pixels[i]);
          for (int64_t i = 0; i < n; ++i)
            if (ScopeCounted(pixels[i])) TakeWhileRoom(cells[static_cast<size_t>(cellOf[i])], pixels[i]);
        }
      } else {
        const TScratchShelf<TScopeScratch>::TLoan scratch(ScopeShelf());
        if (W * H <= 65536)
          SplitScopeCells(source, place, W * H, parts, cells, *scratch, scratch->Cells16);
        else
          SplitScopeCells(source, place, W * H, parts, cells, *scratch, scratch->Cells32);
      }
    }
    int64_t mc = 16;
    for (int64_t i = 0; i < W * H; ++i) mc = std::max<int64_t>(mc, CellCount(cells[static_cast<size_t>(i)]));
    std::fill(dest.Data, dest.Data + dest.Size, 0u);
    if (!cube && zoom == 2.0f) {
      StampGlyphX(dest, 3, 3, 0x808080);
      StampGlyph2(dest, 10, 3, 0x808080);
    }
    for (int64_t i = 0; i < W * H; ++i) {
      const TScopeCell e = cells[static_cast<size_t>(i)];
      const auto n = static_cast<uint32_t>(CellCount(e));
      if (n == 0) continue;
      // In 32 bits: a sum is at most 255 * 255, times 287.
      const auto level = [&](int lane) {
        const auto sum = static_cast<uint32_t>(CellLane(e, lane));
        return std::min<uint32_t>(255, (sum * (n + 32) / n) / static_cast<uint32_t>(mc) + 16);
      };
      dest.Data[i] = level(2) << 16 | level(1) << 8 | level(0);
    }
    if (!cube) {
      for (int64_t k = 0; k < H; ++k) {
        const double t = 2 * std::numbers::pi * double(k) / double(H);
        const int64_t x = std::clamp<int64_t>(RoundHalfEven((0.495 * std::sin(t) + 0.5) * W), 0, W - 1);
        const int64_t y = std::min<int64_t>(RoundHalfEven((0.495 * std::cos(t) + 0.5) * H), H - 1);
        uint32_t& p = dest.Data[y * W + x];
        p = HalveAndLift(p);
      }
      for (int k = 1; k <= 6; ++k) {
        const TUVY c = ToUVY(k & 1 ? 255 : 0, k & 2 ? 255 : 0, k & 4 ? 255 : 0, equalWeights);
        const auto x = static_cast<int32_t>(RoundHalfEven((c.U + 128) * (W - 1) / 256));
        const auto y = static_cast<int32_t>(RoundHalfEven((128 - c.V) * (H - 1) / 256));
        DrawFrame(dest, x - 4, y - 4, x + 4, y + 4, 0x505050);
        StampLetter(dest, k, x, y, 0x808080);
      }
      DrawLine(dest, static_cast<int32_t>(W / 2), static_cast<int32_t>(H / 2), static_cast<int32_t>(W / 6),
               static_cast<int32_t>(H / 7), 0x505050);
    } else {
      const auto xu = static_cast<int32_t>(RoundHalfEven((0.4 * ca + 0.5) * W));
      DrawLine(dest, xu - 2, 2, xu - 2, 7, 0xFFFFFF);
      DrawLine(dest, xu + 2, 2, xu + 2, 7, 0xFFFFFF);
      DrawLine(dest, xu - 1, 8, xu + 1, 8, 0xFFFFFF);
      const auto xv = static_cast<int32_t>(RoundHalfEven((0.4 * sa + 0.5) * W));
      DrawLine(dest, xv - 2, 2, xv, 8, 0xFFFFFF);
      DrawLine(dest, xv + 2, 2, xv, 8, 0xFFFFFF);
      int32_t cx[8], cy[8];
      for (int k = 0; k < 8; ++k) {
        const TUVY c = ToUVY(k & 1 ? 255 : 0, k & 2 ? 255 : 0, k & 4 ? 255 : 0, equalWeights);
        cx[k] = static_cast<int32_t>(RoundHalfEven(((c.U * ca + c.V * sa) / 256 + 0.5) * W));
        cy[k] = static_cast<int32_t>(RoundHalfEven((255 - c.Y) * (H - 1) / 255));
        if (k < 1 || k > 6) continue;
        const int64_t depth = -RoundHalfEven(c.U * sa - c.V * ca);
        DrawFrame(dest, cx[k] - 4, cy[k] - 4, cx[k] + 4, cy[k] + 4, 0x505050);
        StampLetter(dest, k, cx[k], cy[k], depth > 0 ? 0xC0C0C0 : 0x808080);
      }
      for (int k = 0; k < 8; ++k)
        for (int m : {1, 2, 4})
          if (k < (k ^ m)) DrawLineDashed(dest, cx[k], cy[k], cx[k ^ m], cy[k ^ m], 0x404040);
    }
    for (int64_t x = 0; x < W; ++x) dest.Data[(H / 2) * W + x] = HalveAndLift(dest.Data[(H / 2) * W + x]);
    for (int64_t y = 0; y < H; ++y) dest.Data[y * W + W / 2] = HalveAndLift(dest.Data[y * W + W / 2]);
  } catch (const std::exception&) {
    ShowMessageProc("Exception in BuildVectorscope");
  }
}

void VectorscopeDrawMark(TBitmap& bitmap, bool cube, int32_t r, int32_t g, int32_t b, uint32_t color, float angle,
                         float zoom) {
  try {
    const int bytes = bitmap.PixelFormat() == pf24bit                                         ? 3
                      : (bitmap.PixelFormat() == pf32bit || bitmap.PixelFormat() == pfDevice) ? 4
                                                                                              : 0;
    const int64_t W = bitmap.Width(), H = bitmap.Height();
    if (bytes == 0 || W <= 0 || H <= 0) return;
    const TUVY c = ToUVY(r, g, b, false);
    int64_t x, y;
    if (cube) {
      x = RoundHalfEven((W - 1) * (c.U * std::cos(angle) + c.V * std::sin(angle) + 128) / 256);
      y = RoundHalfEven((H - 1) * (255 - c.Y) / 255);
    } else {
      x = RoundHalfEven((W - 1) * (c.U * zoom + 128) / 256);
      y = RoundHalfEven((H - 1) * (256 - c.V * zoom - 128) / 256);
    }
    const auto put = [&](int64_t px, int64_t py) {
      if (px < 0 || py < 0 || px >= W || py >= H) return;
      uint8_t* p = bitmap.ScanLine(static_cast<int>(py)) + px * bytes;
      p[0] = static_cast<uint8_t>(color >> 16);  // the colour is 0x00BBGGRR
      p[1] = static_cast<uint8_t>(color >> 8);
      p[2] = static_cast<uint8_t>(color);
    };
    for (int64_t d = -2; d <= 2; ++d) {
      put(x + d, y);
      put(x, y + d);
    }
  } catch (const std::exception&) {
    ShowMessageProc("Exception in VectorscopeDrawMark");
  }
}

// ---- Colour sort strip ---------------------------------------------------------

void BuildColorSortStrip(const TImage32& source, TImage32& strip, bool byHue) {
  if (!HasPixels(strip)) return;
  std::fill(strip.Data, strip.Data + strip.Size, 0u);
  if (!HasPixels(source) || source.Width <= 1) return;
  const int64_t b = int64_t(source.Width) - source.MarginLeft - source.MarginRight;
  const int64_t n = b * (int64_t(source.Height) - source.MarginTop - source.MarginBottom);
  if (b <= 0 || n <= 0) return;
  const int64_t sw = strip.Width;
  for (int64_t i = 0; i < sw; ++i) {
    const int64_t e = i * (n - 1) / sw;
    const uint32_t p = source.Data[(source.MarginTop + e / b) * source.Width + source.MarginLeft + e % b];
    const uint32_t q = (p >> 24) < 129 ? 0u : (p & 0xFFFFFF);
    int64_t key;
    if (byHue) {
      const int r = Channel(p, 0), g = Channel(p, 1), bl = Channel(p, 2);
      const int mx = std::max({r, g, bl}), mn = std::min({r, g, bl}), d = mx - mn;
      if (d == 0)
        key = 0;
      else if (mx == r)
        key = RoundHalfEven(43.0 * (g - bl) / d);
      else if (mx == g)
        key = RoundHalfEven(43.0 * (bl - r) / d + 85);
      else
        key = RoundHalfEven(43.0 * (r - g) / d + 171);
      if (key < 0) key += 255;
    } else {
      key = (3 * Channel(q, 0) + 6 * Channel(q, 1) + 2 * Channel(q, 2)) / 11;
    }
    strip.Data[i] = q | static_cast<uint32_t>(std::clamp<int64_t>(key, 0, 255)) << 24;
  }
  // Equal keys keep their order, as a bubble sort leaves them.
  std::stable_sort(strip.Data, strip.Data + sw, [](uint32_t x, uint32_t y) { return (x >> 24) < (y >> 24); });
  for (int64_t y = 1; y < strip.Height; ++y) std::copy(strip.Data, strip.Data + sw, strip.Data + y * sw);
}

// ---- Gradients and the curve image ----------------------------------------------

void FillGradient(TImage32& image, uint32_t color) {
  if (image.Width != 256) PlainMessageBox("FillGradient size error");
  if (!HasPixels(image)) return;
  int c[3] = {Channel(color, 0), Channel(color, 1), Channel(color, 2)};
  const int largest = std::max({c[0], c[1], c[2]});
  for (int& v : c) v = largest == 0 ? 255 : v * 255 / largest;
  const int64_t W = image.Width;
  for (int64_t x = 0; x < W; ++x) {
    const auto at = [&](int v) { return static_cast<uint32_t>(W > 1 ? x * v / (W - 1) : v); };
    image.Data[x] = 0xFF000000u | at(c[0]) << 16 | at(c[1]) << 8 | at(c[2]);
  }
}

void FillGradient2(TImage32& image, uint32_t color) {
  if (image.Width != 256) PlainMessageBox("FillGradient size error");
  if (!HasPixels(image)) return;
  const uint32_t c = SaturateColorMax(color), d = InvertColorChroma(c);
  const int64_t W = image.Width;
  for (int64_t x = 0; x < W; ++x) {
    uint32_t p = 0xFF000000u;
    for (int k = 0; k < 3; ++k) {
      const int64_t v = W > 1 ? (Channel(d, k) * (W - 1 - x) + Channel(c, k) * x) / (W - 1) : Channel(c, k);
      p |= static_cast<uint32_t>(v) << kChannelShift[k];
    }
    image.Data[x] = p;
  }
}

void BuildCurveImage(const TImage32& gradient, TImage32& curve, bool clear, uint32_t markColor, uint8_t intensity,
                     bool grid) {
  if (!HasPixels(curve)) return;
  try {
    const int64_t W = curve.Width, H = curve.Height;
    const int64_t w = std::min<int64_t>(W, 256), x0 = (W - w) / 2, h = std::min<int64_t>(H - 2, 256);
    if (clear) {
      std::fill(curve.Data, curve.Data + curve.Size, 0u);
      if (grid) {
        for (int k = 1; k <= 3; ++k) {
          const int64_t gy = k * h / 4, gx = k * w / 4;
          for (int64_t x = 0; x < W && gy >= 0 && gy < H; x += 4) curve.Data[gy * W + x] = 0x606060;
          for (int64_t y = 0; y < H && gx < W; y += 4) curve.Data[y * W + gx] = 0x606060;
        }
        const int64_t mx =
            std::min<int>(254, std::max({Channel(markColor, 0), Channel(markColor, 1), Channel(markColor, 2)}));
        for (int64_t y = 0; y < H && mx < W; y += 2) curve.Data[y * W + mx] = 0xB0B0B0;
      }
    }
    if (!HasPixels(gradient) || h < 0) return;
    for (int64_t j = 0; j < gradient.Width; ++j) {
      const int64_t x = (w - 1) * j / gradient.Width + x0;
      for (int k = 0; k < 3; ++k) {
        const int64_t y = h * (255 - Channel(gradient.Data[j], k)) / 255;
        if (x >= 0 && x < W && y >= 0 && y < H) *ByteAt(curve, x, y, k) = intensity;
      }
    }
  } catch (const std::exception&) {
    ShowMessageProc("Exception in BuildCurveImage");
  }
}
