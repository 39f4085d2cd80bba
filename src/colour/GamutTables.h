#pragma once
// How the gamut tables are produced. Entry [i, j] of a table is the largest
// radius on the 0.05 grid (0 .. 300, 300 meaning no limit) for which the
// model's inverse without its limit still gives R, G, B inside 0..1, taken as
// the maximum over the corners and edge midpoints of the cell (rows i..i+1,
// columns j..j+1), so that the entry covers the whole cell.
//
// Scanning every radius step costs about 1e10 conversions for all tables.
// The generator instead walks each ray in coarse steps of 1.0 and bisects the
// first step that leaves the gamut; the in-gamut part of every ray is one
// interval from the grey axis outwards, so both give the same radius (the
// tests compare them on sampled rays). The tables are computed once and kept
// in the user's cache folder under a key that changes with the converters.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "colour/ColorModelPreferences.h"
#include "colour/ColourMath.h"

namespace vantorel::detail {

// LimitModelChroma that also hands back the angle it measured, atan2(B, C)
// as a fraction of a turn in 0..1, for converters that need it again.
void LimitModelChromaTurn(float a, float& b, float& c, const TGamutChromaTable& table, double& turn);

// For one of the program's eight tables (once they are loaded), the table of
// what the limit routines compute per cell (the largest of the cell, its
// right and upper neighbours, the row below and the left column); nullptr for
// any other table. Saves the limit six of its seven scattered reads.
const TGamutChromaTable* GamutCellLimits(const TGamutChromaTable& table);

// The program's eight tables followed by their eight per-cell limit tables,
// published once complete; every use after the first is one plain load.
extern std::atomic<const TGamutChromaTable*> GamutTablesBlock;
const TGamutChromaTable* LoadGamutTablesBlock();
inline const TGamutChromaTable* GamutTablesData() {
  const TGamutChromaTable* t = GamutTablesBlock.load(std::memory_order_acquire);
  return t != nullptr ? t : LoadGamutTablesBlock();
}
// The per-cell limits of one of the program's tables, loading them on first use.
inline const TGamutChromaTable& GamutCellLimits(TGamutTableId id) {
  return GamutTablesData()[GamutTableCount + static_cast<int>(id)];
}

// Row of lightness a, kept within 0..510; NaN counts as 0.
inline int GamutLightnessRow(float a) {
  const double r = double(a) * 511.0 / 100.0;
  if (!(r >= 0)) return 0;
  if (r >= 510) return 510;
  return static_cast<int>(r);
}

// Column of a turn fraction t in 0..1, kept within 0..511; NaN counts as 0.
inline int GamutAngleColumn(double t) {
  const double c = 512.0 * t;
  if (!(c >= 0)) return 0;
  if (c >= 511) return 511;
  return static_cast<int>(c);
}

// The angle of (B, C) as a fraction of a turn in 0..1.
inline double GamutTurn(float b, float c) {
  const double theta = FastAtan2(b, c) * (1.0 / 6.283185307179586476925286766559);
  return theta < 0 ? theta + 1.0 : theta;
}

// Scales (B, C) towards the origin to radius lim when it reaches further.
inline void ScaleChromaTo(float& b, float& c, float lim) {
  const double rho = std::sqrt(double(b) * b + double(c) * c);
  if (rho > lim) {
    const double f = lim / rho;
    b = static_cast<float>(b * f);
    c = static_cast<float>(c * f);
  }
}

// LimitModelChromaTurn reading a per-cell limits table directly.
inline void LimitChromaByCells(float a, float& b, float& c, const TGamutChromaTable& limits, double& turn) {
  turn = GamutTurn(b, c);
  ScaleChromaTo(b, c, limits.Values[GamutLightnessRow(a)][GamutAngleColumn(turn)]);
}

inline constexpr double GamutRadiusStep = 0.05;
inline constexpr int GamutRadiusSteps = 6000;  // 300 / 0.05
inline constexpr int GamutCoarseSteps = 20;    // fine steps per coarse step

// The rule itself: step the radius by 0.05 from 0 until the point leaves.
float PlainGamutRadius(TGamutTableId id, double a, double theta);
// The same radius found by coarse steps and bisection.
float SearchGamutRadius(TGamutTableId id, double a, double theta);
// Fills one table with the given number of threads (0: one per processor).
void ComputeGamutTable(TGamutTableId id, TGamutChromaTable& table, unsigned threads = 0);

// Key of the current converters: a hash of the unlimited inverses evaluated
// at fixed probe points plus the layout version.
uint64_t GamutTablesKey();
// The cache file for the current key; empty when no cache folder is known.
std::filesystem::path GamutCacheFile();
// Reads all eight tables; false (tables untouched) when the file is missing,
// of another key, or damaged.
bool LoadGamutTables(const std::filesystem::path& file, uint64_t key, TGamutChromaTable* tables);
// Writes all eight tables atomically (WriteFileAtomically).
bool SaveGamutTables(const std::filesystem::path& file, uint64_t key, const TGamutChromaTable* tables);

}  // namespace vantorel::detail
