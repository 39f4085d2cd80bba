#pragma once
// Brightness ratio of the luma modes of the lattice tools.

// Value and Reference on a 0..100 scale; the signed distance of Value from
// Reference relative to the room a cubic allows on that side. 0 where that
// room vanishes (Reference 0 and 100).
float LumaModeCalcBrightness(float value, float reference);

// The lightness change from x to y relative to the room left in its
// direction: (y - x) / s with s = (x - 100)^3 / 10000 + 100 - x when x < y,
// else s = x - x^3 / 10000; 0 when |s| <= 1e-6. The grid fitting turns a
// lightness change into a dot brightness with it.
inline float CubicSegmentRatio(float x, float y) { return LumaModeCalcBrightness(y, x); }
