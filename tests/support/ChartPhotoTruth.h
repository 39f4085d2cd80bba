#pragma once
// Where the 24 patches lie on the chart photos of the shared data folder
// (plantcv/), marked by hand, and the test of a point against a patch.

#include <array>
#include <cstddef>

namespace vantorel::test {

struct TChartPhotoTruth {
  const char* File;
  // Outer corners of slots 0, 5, 23 and 18.
  std::array<std::array<float, 2>, 4> Corners;
};

// The photos the chart finder finds.
inline constexpr TChartPhotoTruth kChartPhotos[] = {
    {"colorchecker-classic-mini.jpg", {{{46, 401}, {46, 70}, {263, 69}, {263, 401}}}},
    {"multiple_color_card.jpg", {{{167, 58}, {157, 257}, {28, 250.5f}, {35.5f, 51.75f}}}},
    {"seedhead-rgb.jpg", {{{157, 250.5f}, {313.5f, 255.5f}, {312.5f, 360}, {152.5f, 356}}}},
    {"source1_img.png", {{{243, 157}, {241, 281}, {159, 281}, {160, 156}}}},
    {"target_img.png", {{{244, 160}, {242, 285}, {160, 285}, {161, 159}}}},
    {"tilted_color_card.jpg", {{{51.5f, 489}, {65, 96}, {318, 97}, {310, 497}}}},
};

// The point (u, v) of the card, in patch units (0..6, 0..4), on the photo.
inline std::array<double, 2> OnCard(const TChartPhotoTruth& t, double u, double v) {
  const double s = u / 6, q = v / 4;
  const auto& a = t.Corners[0];  // (0, 0)
  const auto& b = t.Corners[1];  // (6, 0)
  const auto& c = t.Corners[2];  // (6, 4)
  const auto& d = t.Corners[3];  // (0, 4)
  std::array<double, 2> p{};
  for (size_t k = 0; k < 2; ++k)
    p[k] = (1 - s) * (1 - q) * a[k] + s * (1 - q) * b[k] + s * q * c[k] + (1 - s) * q * d[k];
  return p;
}

inline bool InsideQuad(const std::array<std::array<double, 2>, 4>& quad, double x, double y) {
  int sign = 0;
  for (size_t i = 0; i < 4; ++i) {
    const auto& p = quad[i];
    const auto& q = quad[(i + 1) % 4];
    const double cross = (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0]);
    const int s = cross > 0 ? 1 : (cross < 0 ? -1 : 0);
    if (s != 0 && sign != 0 && s != sign) return false;
    if (s != 0) sign = s;
  }
  return true;
}

// Whether (x, y) lies on the patch of slot row R, column C (R 0..3, C 0..5).
inline bool OnPatch(const TChartPhotoTruth& t, int r, int c, double x, double y) {
  return InsideQuad({OnCard(t, c, r), OnCard(t, c + 1, r), OnCard(t, c + 1, r + 1), OnCard(t, c, r + 1)}, x, y);
}

}  // namespace vantorel::test
