#include "lut/LUTTricubic.h"

#include <algorithm>

float CatmullRom(float P0, float P1, float P2, float P3, float t) {
  const float t2 = t * t;
  const float t3 = t2 * t;
  const double d2 = t2, d3 = t3, dt = t;
  const double v = 0.5 * ((2.0 * d2 - d3 - dt) * P0 + (3.0 * d3 - 5.0 * d2 + 2.0) * P1 +
                          (-3.0 * d3 + 4.0 * d2 + dt) * P2 + (d3 - d2) * P3);
  return static_cast<float>(v);
}

float LUTTricubicLookup(int32_t I, int32_t J, int32_t K, float TI, float TJ, float TK, const float* Data, int32_t N) {
  if (Data == nullptr || N <= 0) return 0.0f;
  auto clampIndex = [N](int32_t v) { return std::clamp(v, 0, N - 1); };
  float alongI[4];
  for (int di = 0; di < 4; ++di) {
    const int64_t ii = clampIndex(I - 1 + di);
    float alongJ[4];
    for (int dj = 0; dj < 4; ++dj) {
      const int64_t jj = clampIndex(J - 1 + dj);
      const float* row = Data + static_cast<int64_t>(N) * (jj + static_cast<int64_t>(N) * ii);
      alongJ[dj] =
          CatmullRom(row[clampIndex(K - 1)], row[clampIndex(K)], row[clampIndex(K + 1)], row[clampIndex(K + 2)], TK);
    }
    alongI[di] = CatmullRom(alongJ[0], alongJ[1], alongJ[2], alongJ[3], TJ);
  }
  return CatmullRom(alongI[0], alongI[1], alongI[2], alongI[3], TI);
}
