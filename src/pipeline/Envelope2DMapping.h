#pragma once
// The lattice coordinates of a plane point on a circular lattice, as the
// bilinear mapping (T2DEnvelopeDots::Interpolation) reads them. Two ways to
// the same numbers: the plain one calls libm for its angle, cosine and sine;
// the fast one replaces those calls by short polynomials and keeps a result
// only where it provably rounds to the same float as the libm value, so the
// mapping is bit-for-bit the same either way. Exposed for the tests that
// hold the two against each other.

#include <cstdint>

namespace vantorel::detail {

// Cell (i, i2) x (j, j2) of the point and its fractions along the polygon
// edge (fu) and across the rings (fr).
struct TPolarCell {
  int32_t i = 0, i2 = 0, j = 0, j2 = 0;
  float fu = 0.0f, fr = 0.0f;
};

// N spokes, M rings (M >= 1), outer radius R.
TPolarCell PolygonCellPlain(float X, float Y, int32_t N, int32_t M, float R);

// The same cell, or false when the shortcut cannot vouch for the last bit
// (about one point in 10^4, and always for fewer than 8 spokes, a point on
// an axis or a point that is not finite); the caller then takes the plain way.
bool PolygonCellFast(float X, float Y, int32_t N, int32_t M, float R, TPolarCell& cell);

}  // namespace vantorel::detail
