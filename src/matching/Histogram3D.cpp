/*
 * Counts 16-bit pixels in a cube of colour bins and refines a palette from the occupied ones.
 * Images are added first, then Prepare lists the occupied bins and sets a grey ramp, and repeated
 * Iterate calls move the palette towards the image's colours. Images added after Prepare change
 * the counts but not that list. FreeBuffer ends the iterating, while the palette and its seed
 * flags stay readable.
 */
#include "matching/Histogram3D.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "colour/ColorModelsHSP.h"

namespace {

// Prepare limits the palette to 65534 entries, so no entry index can equal this mark.
constexpr uint16_t Unassigned = 65535;

uint32_t Pack(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }

// The distance before rounding.
double RawDistance(const THistogram3D::THSP3& a, const THistogram3D::THSP3& b) {
  // The squared distance, with no root taken; the factor 1000 keeps three decimals when Distance
  // rounds to an integer.
  const double dp = a.P - b.P, dx = a.X - b.X, dy = a.Y - b.Y;
  return (dp * dp + dx * dx + dy * dy) * 1000.0;
}

}  // namespace

// Memory grows with the cube of N: 64 gives 262144 counters, 256 gives 16.7 million.
THistogram3D::THistogram3D(int32_t n) : FN(std::clamp(n, 2, 256)) {
  FBins.assign(size_t(FN) * size_t(FN) * size_t(FN), 0);
}

THistogram3D::~THistogram3D() {
  for (TImage32& p : FPalettes) TImage32::Dispose(p);
}

void THistogram3D::Clear() { std::fill(FBins.begin(), FBins.end(), 0u); }

uint8_t THistogram3D::BinColour(int32_t bin) const {
  // Bin k holds the 16-bit values v with v*N div 65536 = k.
  const int64_t first = (int64_t(bin) * 65536 + FN - 1) / FN;
  const int64_t last = (int64_t(bin + 1) * 65536 + FN - 1) / FN - 1;
  // Dividing by 257 takes 0..65535 to 0..255. For N = 64, bin 32 holds 32768..33791, whose middle
  // 33279.5 becomes 129.
  const double middle = double(first + last) / 2.0 / 257.0;
  return static_cast<uint8_t>(std::clamp(std::nearbyint(middle), 0.0, 255.0));
}

void THistogram3D::AddImage(const TImage64& image) {
  if (!image.Data) return;
  for (int64_t i = 0; i < image.Size; ++i) {
    const TRGBAPixel64& p = image.Data[i];
    // Red varies fastest, then green, then blue; Count and the index decoding in Prepare rely on
    // the same layout.
    uint32_t& bin = FBins[size_t(BinOf(p.R) + FN * (BinOf(p.G) + FN * BinOf(p.B)))];
    // A count saturates instead of wrapping, so no colour ever reads as absent.
    if (bin != std::numeric_limits<uint32_t>::max()) ++bin;
  }
}

int64_t THistogram3D::OccupiedBins() const {
  return std::count_if(FBins.begin(), FBins.end(), [](uint32_t c) { return c != 0; });
}

THistogram3D::THSP3 THistogram3D::ToHSP3(uint32_t pixel) {
  float p, x, y;
  RGBtoHSP3XYSingle(p, x, y, float((pixel >> 16) & 255) / 255.0f, float((pixel >> 8) & 255) / 255.0f,
                    float(pixel & 255) / 255.0f);
  return {p, x, y};
}

int64_t THistogram3D::Distance(const THSP3& a, const THSP3& b) {
  return static_cast<int64_t>(std::nearbyint(RawDistance(a, b)));
}

int32_t THistogram3D::Chroma(const THSP3& a) {
  return static_cast<int32_t>(std::nearbyint((a.X * a.X + a.Y * a.Y) / 100.0));
}

void THistogram3D::Prepare(int32_t k) {
  k = std::clamp(k, 1, 65534);
  for (TImage32& p : FPalettes) {
    TImage32::Realloc(p, k, 1);
    TImage32::Clear(p);
  }
  for (int32_t i = 0; i < k; ++i) {
    // Five entries give 0, 63, 127, 191, 255. A single entry is black, which avoids dividing by 0.
    const uint32_t grey = k > 1 ? uint32_t(i * 255 / (k - 1)) : 0u;
    FPalettes[0].Data[i] = Pack(grey, grey, grey);
  }
  FOccupied.clear();
  for (size_t i = 0; i < FBins.size(); ++i) {
    if (FBins[i] == 0) continue;
    const int32_t idx = static_cast<int32_t>(i);
    const uint32_t colour =
        Pack(BinColour(idx % FN), BinColour((idx / FN) % FN), BinColour((idx / (FN * FN)) % FN));
    // The cap at 50 lets a small detail compete with a huge flat area: 50 pixels weigh as much as
    // a million.
    TOccupied o{idx, colour, std::min<uint32_t>(FBins[i], 50), 0, ToHSP3(colour)};
    o.Chroma = Chroma(o.Value);
    FOccupied.push_back(o);
  }
  FAssign.assign(FOccupied.size(), Unassigned);
  FAccumulators.assign(size_t(k), TAccumulator{});
  FSeeded.assign(size_t(k), false);
  FPrepared = true;
}

void THistogram3D::FreeBuffer() {
  // Swapping with an empty vector releases the memory, which clear() need not do. Iterate then
  // returns false until the next Prepare.
  std::vector<uint16_t>().swap(FAssign);
  std::vector<TOccupied>().swap(FOccupied);
  FPrepared = false;
}

// Empty between Prepare and the first Iterate, since Prepare resets the seed flags.
std::vector<uint32_t> THistogram3D::SeededColours() const {
  std::vector<uint32_t> result;
  for (int32_t i = 0; i < Palette().Width; ++i)
    if (Seeded(i)) result.push_back(Palette().Data[i]);
  return result;
}

bool THistogram3D::Iterate() {
  TImage32& current = FPalettes[0];
  const int32_t k = current.Width;
  if (!FPrepared || k <= 0 || FAccumulators.size() != size_t(k) || FAssign.size() != FOccupied.size()) return false;
  // Compared before the history moves, because afterwards the newest history entry would equal the
  // current palette. Looking six palettes back also detects a palette that cycles between a few
  // states.
  bool changed = true;
  for (size_t h = 1; h < FPalettes.size(); ++h)
    if (TImage32::SameAs(current, FPalettes[h])) changed = false;
  // The history moves one place; the current palette stays current and is
  // refined below.
  for (size_t h = FPalettes.size() - 1; h >= 1; --h) std::copy_n(FPalettes[h - 1].Data, k, FPalettes[h].Data);

  std::fill(FAssign.begin(), FAssign.end(), Unassigned);
  std::fill(FAccumulators.begin(), FAccumulators.end(), TAccumulator{});
  // All distances in this step use the palette as it was at the start; the entries move only at
  // the end.
  std::vector<THSP3> entries(static_cast<size_t>(k));
  for (int32_t i = 0; i < k; ++i) entries[size_t(i)] = ToHSP3(current.Data[i]);

  auto add = [&](int32_t entry, const TOccupied& o, uint64_t w) {
    TAccumulator& a = FAccumulators[size_t(entry)];
    a.B += (o.Colour & 255) * w;
    a.G += ((o.Colour >> 8) & 255) * w;
    a.R += ((o.Colour >> 16) & 255) * w;
    a.W += w;
  };

  // Seeds: each entry takes its nearest free occupied bin; an entry that
  // finds none stays out of this step.
  std::vector<int32_t> seeded;
  seeded.reserve(size_t(k));
  // Entries choose in index order, so an earlier one can take a bin that a later one is nearer to.
  // On equal distances the first bin listed wins. With more entries than occupied bins, the last
  // entries get no seed.
  for (int32_t i = 0; i < k; ++i) {
    int64_t best = std::numeric_limits<int64_t>::max();
    size_t bestBin = FOccupied.size();
    for (size_t j = 0; j < FOccupied.size(); ++j) {
      if (FAssign[j] != Unassigned) continue;
      // Rounding only where it can decide: a raw distance half a unit above
      // the best cannot round below it.
      const double raw = RawDistance(entries[size_t(i)], FOccupied[j].Value);
      if (raw >= double(best) + 0.5) continue;
      const int64_t d = Distance(entries[size_t(i)], FOccupied[j].Value);
      if (d < best) {
        best = d;
        bestBin = j;
      }
    }
    FSeeded[size_t(i)] = bestBin < FOccupied.size();
    if (!FSeeded[size_t(i)]) continue;
    FAssign[bestBin] = static_cast<uint16_t>(i);
    // A seed counts with its frequency alone, 1 to 50, so heavier bins joining below can pull the
    // entry away from it.
    add(i, FOccupied[bestBin], FOccupied[bestBin].Weight);
    seeded.push_back(i);
  }

  // Every other occupied bin joins its nearest seeded entry.
  if (!seeded.empty())
    for (size_t j = 0; j < FOccupied.size(); ++j) {
      if (FAssign[j] != Unassigned) continue;
      const TOccupied& o = FOccupied[j];
      int64_t best = std::numeric_limits<int64_t>::max();
      int32_t g = seeded.front();
      for (const int32_t i : seeded) {
        if (RawDistance(entries[size_t(i)], o.Value) >= double(best) + 0.5) continue;
        const int64_t d = Distance(entries[size_t(i)], o.Value);
        if (d < best) {
          best = d;
          g = i;
        }
      }
      // Distance contributes a factor of 1 to 10 and chroma 1 to 11, where chroma above 20 jumps
      // to the top. Weight 50, best 510000 and chroma 18 give 50 * 2 * (18 / 4 + 1) = 500.
      const int64_t f = std::clamp<int64_t>(best / 1000 / 255, 1, 10);
      const int64_t c = o.Chroma > 20 ? 40 : o.Chroma;
      const int64_t w = std::min<int64_t>(int64_t(o.Weight) * f * (c / 4 + 1), 30000);
      add(g, o, uint64_t(w));
      FAssign[j] = static_cast<uint16_t>(g);
    }

  for (int32_t i = 0; i < k; ++i) {
    const TAccumulator& a = FAccumulators[size_t(i)];
    // Only an entry without a seed has no weight, as each occupied bin counts at least 1. It keeps
    // its colour.
    if (a.W == 0) continue;
    current.Data[i] = Pack(uint32_t(a.R / a.W), uint32_t(a.G / a.W), uint32_t(a.B / a.W));
  }
  // Describes the palette before this step; the refinement has been done even when the result is
  // false.
  return changed;
}
