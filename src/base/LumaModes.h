#pragma once
// Brightness ratio of the luma modes of the lattice tools.

#include <cstdint>

// Value and Reference on a 0..100 scale; the signed distance of Value from
// Reference relative to the room a cubic allows on that side. 0 where that
// room vanishes (Reference 0 and 100).
float LumaModeCalcBrightness(float value, float reference);

// The lightness change from x to y relative to the room left in its
// direction: (y - x) / s with s = (x - 100)^3 / 10000 + 100 - x when x < y,
// else s = x - x^3 / 10000; 0 when |s| <= 1e-6. The grid fitting turns a
// lightness change into a dot brightness with it.
inline float CubicSegmentRatio(float x, float y) { return LumaModeCalcBrightness(y, x); }

// A lattice dot's brightness: DotBrightnessScale bends lightness by the
// whole ratio above ("Gamma" luma mode), and a dot holds at most
// DotBrightnessLimit either way, past which that bend would fold lightness
// back on itself.
constexpr int32_t DotBrightnessScale = 127;
constexpr int32_t DotBrightnessLimit = 128;

// The dot brightness that takes lightness From to lightness To (0..100),
// or as far towards it as a dot reaches.
int32_t DotBrightnessFor(float from, float to);
