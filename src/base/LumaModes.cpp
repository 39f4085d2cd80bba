#include "base/LumaModes.h"

#include <cmath>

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
