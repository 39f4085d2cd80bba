#pragma once
// The last step of every LUT reader: a LUT read completely into a fresh
// object hands its planes over. Nothing is allocated here, so a commit cannot
// fail half way and leave the destination partly overwritten.

#include <cmath>
#include <cstdint>
#include <utility>

#include "lut/Lib3DLUT.h"
#include "lut/LibLUT.h"

namespace vantorel::detail {

// A block that stores a NaN or an infinity is damaged: such a node would
// spread through every interpolation that touches it.
inline bool AllFinite(const float* values, int64_t count) {
  for (int64_t i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

// The four tables and their size; Computed is cleared.
inline void TakeTables(TLut& dest, TLut& fresh) {
  dest.R = std::move(fresh.R);
  dest.G = std::move(fresh.G);
  dest.B = std::move(fresh.B);
  dest.W = std::move(fresh.W);
  dest.NumLevels = fresh.NumLevels;
  dest.NodeCount = fresh.NodeCount;
  dest.Computed = 0;
}

// The planes with the three axis sizes and the hue wrap of the fresh shape.
inline void TakePlanes(T3DLut& dest, T3DLut& fresh) {
  TakeTables(dest, fresh);
  dest.NLRH = fresh.NLRH;
  dest.NLGS = fresh.NLGS;
  dest.NLBL = fresh.NLBL;
  dest.HueWraps = fresh.HueWraps;
}

}  // namespace vantorel::detail
