#include "base/LumaModes.h"

#include <algorithm>
#include <cmath>

#include "base/Rounding.h"

// Floating-point faults are masked program-wide, so the arithmetic below cannot
// raise; a vanishing divisor is caught explicitly instead.
float LumaModeCalcBrightness(float value, float reference) {
  const double v = value;
  const double r = reference;
  double s;
  if (r < v) {
    const double t = r - 100.0;
    s = t * t * t / 10000.0 + 100.0 - r;
  } else {
    s = r - r * r * r / 10000.0;
  }
  if (!(std::fabs(s) > 1e-6)) return 0.0f;
  return static_cast<float>((v - r) / s);
}

int32_t DotBrightnessFor(float from, float to) {
  const int32_t z = RoundHalfEven<int32_t>(static_cast<double>(DotBrightnessScale) * CubicSegmentRatio(from, to));
  return std::clamp(z, -DotBrightnessLimit, DotBrightnessLimit);
}
