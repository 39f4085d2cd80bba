#pragma once
// The default tone curve applied to a camera profile that brings none of its
// own: the ACR 3 curve, as a 1025-entry table over 0..1.

#include <array>

// The curve at x, linearly interpolated in the table; 0 below 0 (and for
// NaN), 1 above 1.
float dng_tone_curve_acr3_calc(float x);

// The table itself: entry i is the curve at i/1024.
const std::array<float, 1025>& DNGToneCurveACR3Table();
