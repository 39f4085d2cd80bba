#pragma once
// The tetrahedral sampler's arithmetic, shared by the single-colour routine
// and the image loops so that both give bit-identical results.

#include <cstdint>

namespace vantorel::detail {

// Clamps to 0..1; NaN and anything not at least 0 become 0.
inline float Clamp01(float v) {
  if (!(v >= 0.0f)) return 0.0f;
  return v > 1.0f ? 1.0f : v;
}

// Lower node index and float32 fraction of a clamped coordinate on an axis
// of n >= 2 nodes: x = 1 gives n-2 and 1.
inline void AxisSplit(float x, int32_t n, int32_t& i, float& f) {
  const double p = static_cast<double>(n - 1) * static_cast<double>(x);
  int32_t k = static_cast<int32_t>(p);
  if (k > n - 2) k = n - 2;
  i = k;
  f = static_cast<float>(p - k);
}

// The tetrahedron of (fR, fG, fB): node offsets relative to c000 and the
// four float32 weights, in the order c000, first step, second step, c111.
struct TTetra {
  int32_t O1, O2, O3;
  float W0, W1, W2, W3;
};

// sR, sG, sB: offsets of one step along each axis; the comparisons follow
// the fixed order of the sampler (strict, blue against green first).
inline TTetra ChooseTetra(float fR, float fG, float fB, int32_t sR, int32_t sG, int32_t sB) {
  TTetra t;
  float fMax, fMid, fMin;
  int32_t s1, s2;
  if (fB > fG) {
    if (fG > fR) {
      fMax = fB;
      fMid = fG;
      fMin = fR;
      s1 = sB;
      s2 = sG;
    } else if (fB > fR) {
      fMax = fB;
      fMid = fR;
      fMin = fG;
      s1 = sB;
      s2 = sR;
    } else {
      fMax = fR;
      fMid = fB;
      fMin = fG;
      s1 = sR;
      s2 = sB;
    }
  } else if (fR > fG) {
    fMax = fR;
    fMid = fG;
    fMin = fB;
    s1 = sR;
    s2 = sG;
  } else if (fR > fB) {
    fMax = fG;
    fMid = fR;
    fMin = fB;
    s1 = sG;
    s2 = sR;
  } else {
    fMax = fG;
    fMid = fB;
    fMin = fR;
    s1 = sG;
    s2 = sB;
  }
  t.O1 = s1;
  t.O2 = s1 + s2;
  t.O3 = sR + sG + sB;
  // Float32 differences: the exact difference rounded once to float32.
  t.W0 = 1.0f - fMax;
  t.W1 = fMax - fMid;
  t.W2 = fMid - fMin;
  t.W3 = fMin;
  return t;
}

// Weighted sum of the four nodes in double, stored as float32.
inline float TetraMix(const float* p, int32_t base, const TTetra& t) {
  const double v = static_cast<double>(p[base]) * t.W0 + static_cast<double>(p[base + t.O1]) * t.W1 +
                   static_cast<double>(p[base + t.O2]) * t.W2 + static_cast<double>(p[base + t.O3]) * t.W3;
  return static_cast<float>(v);
}

// The tetrahedron of a comparison code, for branch-free selection: bit 4
// fB > fG, bit 3 fG > fR, bit 2 fB > fR, bit 1 fR > fG, bit 0 fR > fB; the
// entry names the axes (0 red, 1 green, 2 blue) of the largest, middle and
// smallest fraction exactly as ChooseTetra's comparison order decides.
struct TTetraCase {
  uint8_t Max, Mid, Min;
};

constexpr TTetraCase TetraCaseOfCode(unsigned code) {
  const bool bg = code & 16, gr = code & 8, br = code & 4, rg = code & 2, rb = code & 1;
  if (bg) {
    if (gr) return {2, 1, 0};
    if (br) return {2, 0, 1};
    return {0, 2, 1};
  }
  if (rg) return {0, 1, 2};
  if (rb) return {1, 0, 2};
  return {1, 2, 0};
}

inline unsigned TetraCode(float fR, float fG, float fB) {
  return static_cast<unsigned>(fB > fG) << 4 | static_cast<unsigned>(fG > fR) << 3 |
         static_cast<unsigned>(fB > fR) << 2 | static_cast<unsigned>(fR > fG) << 1 | static_cast<unsigned>(fR > fB);
}

}  // namespace vantorel::detail
