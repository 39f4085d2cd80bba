#include "matching/ChartSampling.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>
#include <utility>

#include "base/ImageRowWorkers.h"
#include "base/MiscPortable.h"
#include "base/Rounding.h"
#include "base/ShowMessageUniversal.h"

namespace {

std::atomic<bool> gMapFailureShown{false};

constexpr const char* kSupportContact = "the Vantorel support team";

float Luma(const TBGRAPixel128& p) { return 0.3f * p.R + 0.5f * p.G + 0.2f * p.B; }

}  // namespace

void ResetChartMapFailureMessage() { gMapFailureShown = false; }

int32_t ChartWindowNoise(const TImage64& image, int32_t x, int32_t y, int32_t radius, TRGBAPixel64& mean,
                         bool& qualifying) {
  int32_t spread = -1;
  TImage64::AverageAround(image, x, y, radius, spread, mean, &qualifying);
  if (!qualifying) return -1;
  // A black window has no spread to speak of rather than an undefined one.
  return spread < 0 ? 0 : spread;
}

void UpdateColorCheckerStatistics(const TImage64& image, TTessellonTable& table, const T2DEnvelopeDots& lattice,
                                  TChartSampling& options, TColorPairs& pairs, TChartDeviation& deviation,
                                  TChartSamplingResult& result) {
  result = TChartSamplingResult{};
  const int32_t cols = lattice.HasDots() ? lattice.Cols : 0;
  const int32_t rows = lattice.HasDots() ? lattice.Rows : 0;
  const int64_t n = int64_t(cols) * rows;
  TImage128::Realloc(pairs.Source.I, int32_t(n), 1);
  TImage128::Realloc(pairs.Target.I, int32_t(n), 1);
  TImage128::Clear(pairs.Source.I);
  TImage128::Clear(pairs.Target.I);
  pairs.Neutral.assign(size_t(n), false);
  if (n == 0) return;
  const int32_t radius = lattice.MinNeighbourDistance() / 5;

  TBGRAPixel128* src = pairs.Source.I.Data;
  TBGRAPixel128* dst = pairs.Target.I.Data;
  for (int64_t i = 0; i < n; ++i) {
    const TDotPoint& dot = lattice.Dots[size_t(i % cols)][size_t(i / cols)];
    if (!table.ValidIndex(i)) continue;
    const TTessellonPatch& p = table.Patches[size_t(i)];
    pairs.Neutral[size_t(i)] = p.Neutral;
    if (p.NoData || dot.Mark) continue;
    if (options.Colour) options.Colour->LabToRGB(p.LabL, p.LabA, p.LabB, dst[i]);
    dst[i].A = float(RoundHalfEven(p.ExtraWeight) + 1);
  }

  // The windows are independent: the workers take runs of dots, and the
  // noise values are summed afterwards in dot order.
  std::vector<int32_t> noise(size_t(n), 0);
  const int64_t windowPixels = n * (2 * int64_t(radius) + 1) * (2 * int64_t(radius) + 1);
  vantorel::detail::ForEachRowRange(n, windowPixels, [&](int64_t begin, int64_t end) {
    for (int64_t i = begin; i < end; ++i) {
      if (dst[i].A <= 0) continue;
      const TDotPoint& dot = lattice.Dots[size_t(i % cols)][size_t(i / cols)];
      TRGBAPixel64 mean;
      bool qualifying = false;
      noise[size_t(i)] = ChartWindowNoise(image, dot.X, dot.Y, radius, mean, qualifying);
      PixelSetF(src[i], mean.R / 65535.0f, mean.G / 65535.0f, mean.B / 65535.0f, qualifying ? 1.0f : 0.0f);
    }
  });
  int64_t noiseSum = 0;
  for (const int32_t v : noise) noiseSum += v;

  if (options.AutoPreserveExposure) {
    double sum = 0;
    int64_t count = 0;
    for (int64_t i = 0; i < n; ++i) {
      if (!pairs.Neutral[size_t(i)] || dst[i].A <= 0) continue;
      TBGRAPixel128 cur = src[i], ref = dst[i];
      // Without the first stage the sample is taken to linear light as the reference is.
      if (options.Stage1)
        options.Stage1->ProcessColorRecord(cur, cur);
      else if (options.Colour)
        options.Colour->Decode(cur);
      if (options.Colour) options.Colour->Decode(ref);
      const float yRef = Luma(ref), yCur = Luma(cur);
      if (yRef > 0.1f && yRef < 0.8f && yCur > 0.01f && yCur < 0.8f) {
        sum += double(yRef) / yCur;
        ++count;
      }
    }
    if (sum > 0) {
      options.ExposureShift = -std::log2(sum / double(count));
      result.ExposureShifted = true;
    }
  }
  for (int64_t i = 0; i < n; ++i)
    if (dst[i].A > 0 && options.Colour) options.Colour->ScaleExposure(dst[i], options.ExposureShift);

  result.NoiseText = "Noise: " + FloatToStrDec1(float(double(noiseSum / n) / 10)) + "%";
  if (options.Compensate) CompensateDeviations(table, pairs.Source.I, deviation);
}

// ---------------------------------------------------------------------------
// Black/white compensation

namespace {

struct TCell {
  int32_t Column, Row;
};

// For every cell that is not itself a reference patch, the three reference
// patches (black or white) whose triangle covers it, nearest ones first.
// Inside a covering triangle the level is a weighted mean of the three
// samples, so a patch's noise is never magnified, and light falling off
// evenly across the card is reproduced exactly; a triangle that only lies
// beside the cell would extrapolate, and clamping its weights would bend the
// light's ramp. Cells outside every triangle (the card's corners, as a rule)
// take the triangle that extrapolates least.
class TTriangleBuilder {
public:
  TTriangleBuilder(TTessellonTable& table, bool white) : T(table), White(white) {}

  int32_t* Slots(int32_t index) {
    TTessellonPatch& p = T.Patches[size_t(index)];
    return White ? p.WhiteIndex : p.BlackIndex;
  }
  TCell CellOf(int32_t index) const { return {index % T.Columns, index / T.Columns}; }

  void Build(const std::vector<int32_t>& patches) {
    const int32_t count = T.Columns * T.Rows;
    std::vector<std::pair<int64_t, int32_t>> near;  // squared distance, patch
    for (int32_t i = 0; i < count; ++i) {
      int32_t* s = Slots(i);
      if (s[0] == i) continue;  // a reference patch is its own level
      const TCell p = CellOf(i);
      near.clear();
      for (const int32_t patch : patches) {
        const TCell q = CellOf(patch);
        const int64_t dc = q.Column - p.Column, dr = q.Row - p.Row;
        near.emplace_back(dc * dc + dr * dr, patch);
      }
      // The nearest dozen nearly always hold a covering triangle; a wider
      // search is for cells far from the patches.
      for (const size_t wanted : {size_t(12), size_t(32)}) {
        const size_t n = std::min(wanted, near.size());
        std::partial_sort(near.begin(), near.begin() + std::ptrdiff_t(n), near.end());
        if (Choose(p, near, n, s) || n == near.size()) break;
      }
    }
  }

  // The cell's level from its triangle; false without one.
  bool Level(int32_t cell, const TImage128& samples, TBGRAPixel128& level) {
    const int32_t* s = Slots(cell);
    if (s[0] == cell) {
      const TBGRAPixel128& own = samples.Data[cell];
      level.R = own.R, level.G = own.G, level.B = own.B;
      return true;
    }
    if (s[2] < 0) return false;
    const TCell p = CellOf(cell), a = CellOf(s[0]), b = CellOf(s[1]), c = CellOf(s[2]);
    float w0 = 0, w1 = 0, w2 = 0;
    BarycentricInterpolate2D(w0, w1, w2, float(p.Column), float(p.Row), float(a.Column), float(a.Row), float(b.Column),
                             float(b.Row), float(c.Column), float(c.Row));
    const TBGRAPixel128 &sa = samples.Data[s[0]], &sb = samples.Data[s[1]], &sc = samples.Data[s[2]];
    level.R = float(double(w0) * sa.R + double(w1) * sb.R + double(w2) * sc.R);
    level.G = float(double(w0) * sa.G + double(w1) * sb.G + double(w2) * sc.G);
    level.B = float(double(w0) * sa.B + double(w1) * sb.B + double(w2) * sc.B);
    return true;
  }

  // Fills the map; cells without a triangle copy a neighbour's level (left,
  // above, right, below). Returns the first cell nothing reached, or -1.
  int32_t FillMap(TImage128& map, const TImage128& samples) {
    const int32_t count = T.Columns * T.Rows;
    std::vector<bool> has(size_t(count), false);
    for (int32_t i = 0; i < count; ++i) has[size_t(i)] = Level(i, samples, map.Data[i]);
    int32_t failure = -1;
    for (int32_t r = 0; r < T.Rows; ++r)
      for (int32_t c = 1; c < T.Columns; ++c) {
        const int32_t i = r * T.Columns + c;
        if (has[size_t(i)]) continue;
        const int32_t candidates[4] = {i - 1, r > 0 ? i - T.Columns : -1, c + 1 < T.Columns ? i + 1 : -1,
                                       r + 1 < T.Rows ? i + T.Columns : -1};
        bool filled = false;
        for (const int32_t j : candidates)
          if (j >= 0 && has[size_t(j)]) {
            map.Data[i].R = map.Data[j].R, map.Data[i].G = map.Data[j].G, map.Data[i].B = map.Data[j].B;
            has[size_t(i)] = filled = true;
            break;
          }
        if (!filled && r < T.Rows - 1 && failure < 0) failure = i;
      }
    return failure;
  }

private:
  static int64_t Cross(const TCell& o, const TCell& a, const TCell& b) {
    return int64_t(a.Column - o.Column) * (b.Row - o.Row) - int64_t(a.Row - o.Row) * (b.Column - o.Column);
  }

  // Picks among the first n candidates: a covering triangle with the
  // nearest corners, else the one whose smallest weight is largest. Writes
  // the slots; true when the triangle covers the cell.
  bool Choose(const TCell& p, const std::vector<std::pair<int64_t, int32_t>>& near, size_t n, int32_t* slots) const {
    bool bestCovers = false;
    double bestLeast = -std::numeric_limits<double>::infinity();
    int64_t bestSpread = std::numeric_limits<int64_t>::max();
    for (size_t i = 0; i < n; ++i)
      for (size_t j = i + 1; j < n; ++j)
        for (size_t k = j + 1; k < n; ++k) {
          const TCell a = CellOf(near[i].second), b = CellOf(near[j].second), c = CellOf(near[k].second);
          const int64_t area = Cross(a, b, c);
          if (area == 0) continue;  // three in a line span nothing
          const int64_t spread = near[i].first + near[j].first + near[k].first;
          // Exact on the lattice: the cell is on the inner side of all three edges (or on one).
          const int64_t e0 = Cross(a, b, p), e1 = Cross(b, c, p), e2 = Cross(c, a, p);
          const bool covers = area > 0 ? (e0 >= 0 && e1 >= 0 && e2 >= 0) : (e0 <= 0 && e1 <= 0 && e2 <= 0);
          if (!covers && bestCovers) continue;
          // The barycentric weights are the edge terms over the area.
          const double least = std::min({double(e0) / double(area), double(e1) / double(area), double(e2) / double(area)});
          bool better;
          if (covers != bestCovers)
            better = covers;
          else if (covers)
            better = spread < bestSpread;
          else
            better = least > bestLeast || (least == bestLeast && spread < bestSpread);
          if (!better) continue;
          bestCovers = covers, bestLeast = least, bestSpread = spread;
          slots[0] = near[i].second, slots[1] = near[j].second, slots[2] = near[k].second;
        }
    return bestCovers;
  }

  TTessellonTable& T;
  bool White;
};

// Exponential smoothing there and back (coefficient k) of one line of a
// map, applied to what is left after the line's least-squares straight fit:
// a ramp passes unbent, where smoothing the levels themselves would pull it
// towards the line's ends.
void SmoothLineKeepingRamps(TBGRAPixel128* first, int64_t count, int64_t stride, double k, std::vector<double>& rest) {
  if (count <= 1) return;
  rest.resize(size_t(count));
  const double middle = double(count - 1) / 2;
  double squares = 0;
  for (int64_t i = 0; i < count; ++i) squares += (double(i) - middle) * (double(i) - middle);
  for (const auto channel : {&TBGRAPixel128::R, &TBGRAPixel128::G, &TBGRAPixel128::B}) {
    double mean = 0, slope = 0;
    for (int64_t i = 0; i < count; ++i) mean += first[i * stride].*channel;
    mean /= double(count);
    for (int64_t i = 0; i < count; ++i) slope += (double(i) - middle) * (first[i * stride].*channel - mean);
    slope /= squares;
    for (int64_t i = 0; i < count; ++i)
      rest[size_t(i)] = first[i * stride].*channel - (mean + slope * (double(i) - middle));
    double s = rest[0];
    for (int64_t i = 0; i < count; ++i) rest[size_t(i)] = s = k * s + (1 - k) * rest[size_t(i)];
    s = rest[size_t(count - 1)];
    for (int64_t i = count - 1; i >= 0; --i) rest[size_t(i)] = s = k * s + (1 - k) * rest[size_t(i)];
    for (int64_t i = 0; i < count; ++i)
      first[i * stride].*channel = float(rest[size_t(i)] + mean + slope * (double(i) - middle));
  }
}

// Every row, then every column.
void SmoothMapKeepingRamps(TImage128& map, double k) {
  if (!map.Data || map.Width <= 0 || map.Height <= 0) return;
  const int64_t w = map.Width, h = map.Height;
  std::vector<double> rest;
  for (int64_t y = 0; y < h; ++y) SmoothLineKeepingRamps(map.Data + y * w, w, 1, k, rest);
  for (int64_t x = 0; x < w; ++x) SmoothLineKeepingRamps(map.Data + x, h, w, k, rest);
}

void PrepareMap(TImage128Holder& map, int32_t columns, int32_t rows) {
  if (!map.I.Data || map.I.Width != columns || map.I.Height != rows) TImage128::Realloc(map.I, columns, rows);
  TImage128::Clear(map.I);
}

}  // namespace

void CompensateDeviations(TTessellonTable& table, TImage128& samples, TChartDeviation& deviation) {
  table.MapValid = false;
  deviation = TChartDeviation{0, -1, 0, -1};
  const int64_t cells = int64_t(table.Columns) * table.Rows;
  if (cells != samples.Size || cells > table.Count) {
    ShowMessageProc("Error in CompensateDeviations: Sizes mismatch, SrcSize = " + std::to_string(samples.Size));
    return;
  }
  if (cells == 0) return;
  try {
    PrepareMap(table.BlackMap, table.Columns, table.Rows);
    PrepareMap(table.WhiteMap, table.Columns, table.Rows);
    for (auto& p : table.Patches)
      for (int k = 0; k < 3; ++k) p.BlackIndex[k] = p.WhiteIndex[k] = -1;

    int32_t minAt = -1, maxAt = -1;
    auto grey = [&](const TTessellonPatch& p) { return std::fabs(p.LabA) + std::fabs(p.LabB) < 5 && !p.NoData; };
    for (int32_t i = 0; i < int32_t(cells); ++i) {
      const TTessellonPatch& p = table.Patches[size_t(i)];
      if (!grey(p)) continue;
      if (minAt < 0 || p.LabL < table.Patches[size_t(minAt)].LabL) minAt = i;
      if (maxAt < 0 || p.LabL > table.Patches[size_t(maxAt)].LabL) maxAt = i;
    }
    if (minAt < 0) return;
    const float minL = table.Patches[size_t(minAt)].LabL, maxL = table.Patches[size_t(maxAt)].LabL;
    // The black and white reference patches, and which edges of the card the blacks reach.
    std::vector<int32_t> blacks, whites;
    double sumBlack[3] = {0, 0, 0}, sumWhite[3] = {0, 0, 0};
    bool edges[4] = {false, false, false, false};  // first column, last column, first row, last row
    for (int32_t c = 0; c < table.Columns; ++c)
      for (int32_t r = 0; r < table.Rows; ++r) {
        const int32_t i = r * table.Columns + c;
        TTessellonPatch& p = table.Patches[size_t(i)];
        if (!grey(p)) continue;
        const TBGRAPixel128& s = samples.Data[i];
        if (std::fabs(p.LabL - minL) < 3) {
          blacks.push_back(i);
          p.BlackIndex[0] = i;
          sumBlack[0] += s.R, sumBlack[1] += s.G, sumBlack[2] += s.B;
          edges[0] |= c == 0, edges[1] |= c == table.Columns - 1, edges[2] |= r == 0, edges[3] |= r == table.Rows - 1;
        }
        if (std::fabs(p.LabL - maxL) < 3) {
          whites.push_back(i);
          p.WhiteIndex[0] = i;
          sumWhite[0] += s.R, sumWhite[1] += s.G, sumWhite[2] += s.B;
        }
      }
    for (int k = 0; k < 3; ++k) {
      table.MeanBlack[k] = blacks.empty() ? 0.0f : float(sumBlack[k] / double(blacks.size()));
      table.MeanWhite[k] = whites.empty() ? 0.0f : float(sumWhite[k] / double(whites.size()));
    }
    if (blacks.size() <= 3 || whites.size() <= 3 || !(edges[0] && edges[1] && edges[2] && edges[3])) return;

    TTriangleBuilder black(table, false), white(table, true);
    black.Build(blacks);
    white.Build(whites);
    const int32_t failBlack = black.FillMap(table.BlackMap.I, samples);
    const int32_t failWhite = white.FillMap(table.WhiteMap.I, samples);
    const int32_t failure = failBlack >= 0 ? failBlack : failWhite;
    if (failure >= 0 && !gMapFailureShown.exchange(true))
      ShowMessageProc(std::string("Failed to calculate color chart deviations map. Please send your chart reference "
                                  "data to ") +
                      kSupportContact + " to fix this problem.\n(" +
                      TessellonCellName(failure % table.Columns, failure / table.Columns) + ")");
    for (int pass = 0; pass < 2; ++pass) {
      SmoothMapKeepingRamps(table.BlackMap.I, 0.4);
      SmoothMapKeepingRamps(table.WhiteMap.I, 0.4);
    }
    bool valid = true;
    for (int64_t i = 0; i < cells; ++i) {
      const TBGRAPixel128 &b = table.BlackMap.I.Data[i], &w = table.WhiteMap.I.Data[i];
      if (w.R - b.R < 0.01f || w.G - b.G < 0.01f || w.B - b.B < 0.01f) valid = false;
    }
    table.MapValid = valid;
    if (!valid) return;
    const float* mb = table.MeanBlack;
    const float* mw = table.MeanWhite;
    for (int64_t i = 0; i < cells; ++i) {
      const TBGRAPixel128 &b = table.BlackMap.I.Data[i], &w = table.WhiteMap.I.Data[i];
      TBGRAPixel128& s = samples.Data[i];
      s.R = (s.R - b.R) * (mw[0] - mb[0]) / (w.R - b.R) + mb[0];
      s.G = (s.G - b.G) * (mw[1] - mb[1]) / (w.G - b.G) + mb[1];
      s.B = (s.B - b.B) * (mw[2] - mb[2]) / (w.B - b.B) + mb[2];
      const float dw = std::fabs(mw[0] - w.R), db = std::fabs(mb[0] - b.R);
      if (dw > deviation.LargestWhite) deviation.LargestWhite = dw, deviation.WhiteIndex = int32_t(i);
      if (db > deviation.LargestBlack) deviation.LargestBlack = db, deviation.BlackIndex = int32_t(i);
    }
  } catch (const std::exception&) {
    table.MapValid = false;
    ShowMessageProc("Exception in SG checker normalization");
  }
}

// ---------------------------------------------------------------------------
// Applying the maps to the image

namespace {

// The nearest enabled dot of every pixel of a row, found as the lower
// envelope of the dots' city-block cones (a pass from each side), so that a
// row costs its width plus the dot count. Ties go where the lattice's own
// search puts them: to the dot that comes last column by column.
class TNearestDotRows {
public:
  struct TKey {
    int64_t Base = 0;
    int32_t Order = -1;
    int32_t Cell = -1;
    bool Set = false;
  };

  explicit TNearestDotRows(const T2DEnvelopeDots& lattice) {
    for (int32_t i = 0; i < lattice.Cols; ++i)
      for (int32_t j = 0; j < lattice.Rows; ++j) {
        const TDotPoint& d = lattice.Dots[size_t(i)][size_t(j)];
        if (d.Enabled) FDots.push_back({d.X, d.Y, i * lattice.Rows + j, j * lattice.Cols + i});
      }
    std::sort(FDots.begin(), FDots.end(), [](const TDot& a, const TDot& b) { return a.X < b.X; });
  }
  bool Empty() const { return FDots.empty(); }

  // Cells (patch indices) of the pixels 0 .. width - 1 of row y.
  void Row(int32_t y, int32_t width, std::vector<int32_t>& cells, std::vector<TKey>& left) const {
    cells.resize(size_t(width));
    left.assign(size_t(width), TKey{});
    size_t next = 0;
    TKey best{};
    for (int32_t x = 0; x < width; ++x) {
      for (; next < FDots.size() && FDots[next].X <= x; ++next) Consider(best, FDots[next], y, -1);
      left[size_t(x)] = best.Set ? TKey{best.Base + x, best.Order, best.Cell, true} : TKey{};
    }
    best = TKey{};
    size_t prev = FDots.size();
    for (int32_t x = width - 1; x >= 0; --x) {
      for (; prev > 0 && FDots[prev - 1].X >= x; --prev) Consider(best, FDots[prev - 1], y, +1);
      TKey k = left[size_t(x)];
      if (best.Set) {
        const TKey right{best.Base - x, best.Order, best.Cell, true};
        if (!k.Set || Better(right, k)) k = right;
      }
      cells[size_t(x)] = k.Cell;
    }
  }

private:
  struct TDot {
    int32_t X, Y, Order, Cell;
  };
  static bool Better(const TKey& a, const TKey& b) {
    return a.Base < b.Base || (a.Base == b.Base && a.Order > b.Order);
  }
  // Sign -1: distance = x - X + |y - Y|; +1: X - x + |y - Y|.
  static void Consider(TKey& best, const TDot& d, int32_t y, int sign) {
    const int64_t base = std::llabs(int64_t(y) - d.Y) + (sign < 0 ? -int64_t(d.X) : int64_t(d.X));
    const TKey k{base, d.Order, d.Cell, true};
    if (!best.Set || Better(k, best)) best = k;
  }
  std::vector<TDot> FDots;
};

}  // namespace

bool TessellonApplyCompensationToImage(TImage64& image, const TTessellonTable& table, const T2DEnvelopeDots& lattice) {
  if (!table.MapValid || !table.BlackMap.I.Data || !table.WhiteMap.I.Data) {
    ShowMessageProc("Black/white compensation data is unavailable for this chart. Can not continue.");
    return false;
  }
  const TNearestDotRows nearest(lattice);
  // No enabled dot: no cell to take levels from.
  if (nearest.Empty() || !image.Data) {
    ShowMessageProc("Black/white compensation data is unavailable for this chart. Can not continue.");
    return false;
  }
  try {
    // Per cell and channel: out = v * gain + offset in 16-bit units, the
    // normalisation (MeanBlack + (v - black) * (MeanWhite - MeanBlack) / (white - black)).
    struct TCellMap {
      bool Active = false;
      bool Channel[3] = {false, false, false};
      double Gain[3] = {1, 1, 1}, Offset[3] = {0, 0, 0};
    };
    const int64_t cells = table.BlackMap.I.Size;
    std::vector<TCellMap> maps(static_cast<size_t>(cells));
    for (int64_t i = 0; i < cells; ++i) {
      const TBGRAPixel128 &b = table.BlackMap.I.Data[i], &w = table.WhiteMap.I.Data[i];
      TCellMap& m = maps[size_t(i)];
      m.Active = w.R - b.R >= 1e-4f;
      const float black[3] = {b.R, b.G, b.B}, white[3] = {w.R, w.G, w.B};
      for (int k = 0; k < 3; ++k) {
        // A channel without range would divide by nothing.
        m.Channel[k] = white[k] - black[k] >= 1e-4f;
        if (!m.Channel[k]) continue;
        const double g = (double(table.MeanWhite[k]) - table.MeanBlack[k]) / (double(white[k]) - black[k]);
        m.Gain[k] = g;
        m.Offset[k] = (table.MeanBlack[k] - double(black[k]) * g) * 65535.0;
      }
    }
    vantorel::detail::ForEachRowRange(image.Height, image.Size, [&](int64_t y0, int64_t y1) {
      std::vector<int32_t> row;
      std::vector<TNearestDotRows::TKey> work;
      for (int64_t y = y0; y < y1; ++y) {
        nearest.Row(int32_t(y), image.Width, row, work);
        TRGBAPixel64* px = image.Data + y * image.Width;
        for (int32_t x = 0; x < image.Width; ++x) {
          const int32_t cell = row[size_t(x)];
          if (cell < 0 || cell >= cells || !maps[size_t(cell)].Active) continue;
          const TCellMap& m = maps[size_t(cell)];
          uint16_t* v[3] = {&px[x].R, &px[x].G, &px[x].B};
          for (int k = 0; k < 3; ++k)
            if (m.Channel[k])
              *v[k] = uint16_t(std::clamp<int64_t>(RoundHalfEven(*v[k] * m.Gain[k] + m.Offset[k]), 0, 65535));
        }
      }
    });
  } catch (const std::exception&) {
    ShowMessageProc("Exception in TessellonApplyCompensationToImage");
    return false;
  }
  return true;
}

void ChartNearestCellsOfRow(const T2DEnvelopeDots& lattice, int32_t y, int32_t width, std::vector<int32_t>& cells) {
  const TNearestDotRows nearest(lattice);
  std::vector<TNearestDotRows::TKey> work;
  if (nearest.Empty()) {
    cells.assign(size_t(std::max(width, 0)), -1);
    return;
  }
  nearest.Row(y, width, cells, work);
}
