#include "base/Distort.h"

#include <cmath>

void SoftClipAtan(TSample32& s, float drive) {
  // The quotient is 0 / 0 at Drive 0; its limit there is the identity.
  if (!s.Data || drive == 0.0f) return;
  const double scale = 1.0 / std::atan(double(drive));
  for (int32_t i = 0; i < s.Count; ++i) s.Data[i] = static_cast<float>(std::atan(drive * double(s.Data[i])) * scale);
}
