#include "lut/LUTSmoothing.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "colour/LibColorModels.h"
#include "lut/LUTConversions.h"
#include "lut/LUTMasks.h"
#include "lut/Lib3DLUTKernel.h"
#include "platform/PlatformMessages.h"

using vantorel::detail::Clamp01;

namespace {

bool HasRGB(const T3DLut& L) { return L.R && L.G && L.B && L.NodeCount > 0; }

bool ShapeValid(const T3DLut& L) {
  return L.NLRH > 0 && L.NLGS > 0 && L.NLBL > 0 && static_cast<int64_t>(L.NLRH) * L.NLGS * L.NLBL <= L.NodeCount;
}

bool IsCubic(const T3DLut& L) {
  const int32_t n = L.NumLevels;
  return n >= 2 && L.NLRH == n && L.NLGS == n && L.NLBL == n && HasRGB(L) && L.W &&
         static_cast<int64_t>(n) * n * n == L.NodeCount;
}

// A full copy of a cubic LUT (planes, W included), or null for any other.
std::unique_ptr<T3DLut> CopyOf(const T3DLut& L) {
  if (!IsCubic(L)) return nullptr;
  auto q = std::make_unique<T3DLut>();
  q->CopyFrom(&L);
  if (!IsCubic(*q)) return nullptr;
  return q;
}

template <class Fn>
void ForEachW(T3DLut& L, Fn fn) {
  if (!L.W) return;
  float* w = L.W.get();
  for (int32_t i = 0; i < L.NodeCount; ++i) w[i] = fn(w[i]);
}

// fn(R, G, B, W) for every node, W writable.
template <class Fn>
void ForEachNodeW(T3DLut& L, Fn fn) {
  if (!HasRGB(L) || !L.W) return;
  for (int32_t i = 0; i < L.NodeCount; ++i) fn(L.R[i], L.G[i], L.B[i], L.W[i]);
}

inline float Luma352(float r, float g, float b) { return static_cast<float>(0.3 * r + 0.5 * g + 0.2 * b); }

// The centre weight of the smoothing kernels.
double KernelCentre(float Amount) { return std::max(-10.0, (1.0 - Amount) * 10.0); }

// Visits every node of an interior-or-not shape: fn(b, g, r, index, interior).
template <class Fn>
void ForEachGridNode(const T3DLut& L, Fn fn) {
  const int32_t nr = L.NLRH, ng = L.NLGS, nb = L.NLBL;
  int32_t i = 0;
  for (int32_t b = 0; b < nb; ++b)
    for (int32_t g = 0; g < ng; ++g)
      for (int32_t r = 0; r < nr; ++r, ++i) {
        const bool interior = b > 0 && b < nb - 1 && g > 0 && g < ng - 1 && r > 0 && r < nr - 1;
        fn(b, g, r, i, interior);
      }
}

// The along-lightness averaging, with the LUT's nodes held in a model
// (ToModel, FromModel) while they are sampled at lightness L -/+ h of SXYe.
void AverageAlongLightness(T3DLut& L, float Amount, void (*ToModel)(const T3DLut&, T3DLut&),
                           void (*FromModel)(const T3DLut&, T3DLut&)) {
  if (!IsCubic(L)) return;
  const double a = std::min(Amount, 1.0f);
  ToModel(L, L);
  auto q = CopyOf(L);
  if (!q) return;
  const int32_t n = L.NumLevels;
  const double last = n - 1;
  ForEachGridNode(L, [&](int32_t b, int32_t g, int32_t r, int32_t i, bool) {
    float lum, x, y;
    RGBToSXYe(lum, x, y, static_cast<float>(r / last), static_cast<float>(g / last), static_cast<float>(b / last));
    if (!(lum > 0.1f)) return;
    const float h = std::min({5.0f, lum, 100.0f - lum});
    float r1, g1, b1, r2, g2, b2;
    SXYeToRGB(r1, g1, b1, lum - h, x, y);
    SXYeToRGB(r2, g2, b2, lum + h, x, y);
    L.ProcessColorTetrahedralSingle(r1, g1, b1);
    L.ProcessColorTetrahedralSingle(r2, g2, b2);
    q->R[i] = static_cast<float>(a * (0.5 * (static_cast<double>(r1) + r2)) + (1.0 - a) * q->R[i]);
    q->G[i] = static_cast<float>(a * (0.5 * (static_cast<double>(g1) + g2)) + (1.0 - a) * q->G[i]);
    q->B[i] = static_cast<float>(a * (0.5 * (static_cast<double>(b1) + b2)) + (1.0 - a) * q->B[i]);
  });
  FromModel(*q, L);
}

// Smooth a copy, build a mask in this LUT's W (BuildMask), and take the
// smoothed copy where W is 0.
template <class BuildMask>
void SmoothWhereMasked(T3DLut& L, float Amount, BuildMask build) {
  auto q = CopyOf(L);
  if (!q) return;
  Smooth(*q, Amount);
  build(L);
  L.CopyMaskedFrom(*q);
}

}  // namespace

float GetValExtrapolated(const T3DLut& Lut, const float* Plane, int32_t XB, int32_t YG, int32_t ZR) {
  const int32_t nr = Lut.NLRH, ng = Lut.NLGS, nb = Lut.NLBL;
  if (Plane == nullptr || !ShapeValid(Lut)) return 0.0f;
  // A circular axis has no edge past its end.
  if (Lut.HueWraps != 0 && ZR >= nr) ZR = static_cast<int32_t>((static_cast<int64_t>(ZR) + 10LL * nr) % nr);
  const int32_t r = std::clamp(ZR, 0, nr - 1), g = std::clamp(YG, 0, ng - 1), b = std::clamp(XB, 0, nb - 1);
  const int32_t sg = nr, sb = nr * ng;
  const int32_t k = r + sg * g + sb * b;
  const double v = Plane[k];
  double result = v;
  // One linear step per axis that was clamped, from the edge node and its
  // inward neighbour; the steps of the axes add up.
  auto step = [&](int32_t index, int32_t n, int32_t stride) {
    if (n < 2) return;
    if (index < 0) result += v - Plane[k + stride];
    if (index > n - 1) result += v - Plane[k - stride];
  };
  step(ZR, nr, 1);
  step(YG, ng, sg);
  step(XB, nb, sb);
  return static_cast<float>(result);
}

void SmoothPlane(T3DLut& Lut, float* Plane, float Amount) {
  if (Plane == nullptr || !ShapeValid(Lut)) return;
  const double w = KernelCentre(Amount);
  const double divisor = w + 30.0;
  const std::vector<float> copy(Plane, Plane + Lut.NodeCount);
  const float* c = copy.data();
  const int32_t sg = Lut.NLRH, sb = Lut.NLRH * Lut.NLGS;
  const int32_t faces[6] = {1, -1, sg, -sg, sb, -sb};
  const int32_t edges[12] = {1 + sg,  1 - sg,  -1 + sg, -1 - sg, 1 + sb,   1 - sb,
                             -1 + sb, -1 - sb, sg + sb, sg - sb, -sg + sb, -sg - sb};
  ForEachGridNode(Lut, [&](int32_t b, int32_t g, int32_t r, int32_t i, bool interior) {
    double face = 0, edge = 0;
    if (interior) {
      for (int32_t o : faces) face += c[i + o];
      for (int32_t o : edges) edge += c[i + o];
    } else {
      auto at = [&](int32_t db, int32_t dg, int32_t dr) {
        return static_cast<double>(GetValExtrapolated(Lut, c, b + db, g + dg, r + dr));
      };
      face = at(0, 0, 1) + at(0, 0, -1) + at(0, 1, 0) + at(0, -1, 0) + at(1, 0, 0) + at(-1, 0, 0);
      for (int32_t d1 : {-1, 1})
        for (int32_t d2 : {-1, 1}) edge += at(0, d1, d2) + at(d1, 0, d2) + at(d1, d2, 0);
    }
    Plane[i] = static_cast<float>((w * c[i] + face + 2.0 * edge) / divisor);
  });
}

void Smooth(T3DLut& Lut, float Amount) {
  if (!HasRGB(Lut)) return;
  SmoothPlane(Lut, Lut.R.get(), Amount);
  SmoothPlane(Lut, Lut.G.get(), Amount);
  SmoothPlane(Lut, Lut.B.get(), Amount);
}

void SmoothPlaneNeighbours(T3DLut& Lut, float* Plane, float Amount) {
  if (Plane == nullptr || !ShapeValid(Lut)) return;
  const double w = KernelCentre(Amount);
  const std::vector<float> copy(Plane, Plane + Lut.NodeCount);
  const float* c = copy.data();
  ForEachGridNode(Lut, [&](int32_t b, int32_t g, int32_t r, int32_t i, bool) {
    float s = 0.0f;
    for (int32_t db = -1; db <= 1; ++db)
      for (int32_t dg = -1; dg <= 1; ++dg)
        for (int32_t dr = -1; dr <= 1; ++dr)
          if (db != 0 || dg != 0 || dr != 0) s += GetValExtrapolated(Lut, c, b + db, g + dg, r + dr);
    // Only sparse neighbourhoods grow; the divisor stays that of the kernel.
    if (s < 16.0f) Plane[i] = static_cast<float>((s + w * c[i]) / (w + 30.0));
  });
}

void SmoothMedian(T3DLut& Lut, float Amount) {
  auto q = CopyOf(Lut);
  if (!q) return;
  const double a = std::min(Amount, 0.3f);
  const double k = static_cast<float>(1.0 / 3.0);
  const double last = Lut.NumLevels - 1;
  ForEachGridNode(Lut, [&](int32_t b, int32_t g, int32_t r, int32_t i, bool) {
    const double c[3] = {r / last, g / last, b / last};
    const double mean = (c[0] + c[1] + c[2]) / 3.0;
    float p[3][3];
    for (int ch = 0; ch < 3; ++ch) {
      p[0][ch] = static_cast<float>((1 - k) * c[ch] + k * mean);
      p[1][ch] = static_cast<float>((1 - 2 * k) * c[ch] + 2 * k * mean);
      p[2][ch] = static_cast<float>((1 + k) * c[ch] - k * mean);
    }
    for (auto& s : p) Lut.ProcessColorTetrahedralSingle(s[0], s[1], s[2]);
    float* out[3] = {q->R.get(), q->G.get(), q->B.get()};
    const float* own[3] = {Lut.R.get(), Lut.G.get(), Lut.B.get()};
    for (int ch = 0; ch < 3; ++ch) {
      const double s1 = p[0][ch], s2 = p[1][ch], s3 = p[2][ch];
      out[ch][i] = static_cast<float>(a * (s1 + 0.5 * (s1 - s2) + 0.25 * (s3 - s1)) + (1 - a) * own[ch][i]);
    }
  });
  Clamp(*q);
  Lut.CopyFrom(q.get());
}

void ScaleDifferences(T3DLut& Lut, const T3DLut& Other, float A, float B, float C) {
  if (!Other.R) return;
  if (Lut.NumLevels != Other.NumLevels || Lut.NodeCount != Other.NodeCount || !HasRGB(Lut) || !HasRGB(Other)) {
    PlainMessageBox("Error in T3DLut.ScaleDifferences");
    return;
  }
  const int32_t count = Lut.NodeCount;
  auto dist2 = [&](int32_t i) {
    const double dr = static_cast<double>(Lut.R[i]) - Other.R[i], dg = static_cast<double>(Lut.G[i]) - Other.G[i],
                 db = static_cast<double>(Lut.B[i]) - Other.B[i];
    return dr * dr + dg * dg + db * db;
  };
  double largest = 0.0;
  for (int32_t i = 0; i < count; ++i) largest = std::max(largest, dist2(i));
  if (largest == 0.0) return;
  for (int32_t i = 0; i < count; ++i) {
    const double v = std::sqrt(dist2(i)) / std::sqrt(largest);
    const double weight = v >= 0.5 ? B * (1 - 2 * (v - 0.5)) + A * 2 * (v - 0.5) : C * (1 - 2 * v) + B * 2 * v;
    Lut.R[i] = static_cast<float>(Lut.R[i] + (static_cast<double>(Other.R[i]) - Lut.R[i]) * weight);
    Lut.G[i] = static_cast<float>(Lut.G[i] + (static_cast<double>(Other.G[i]) - Lut.G[i]) * weight);
    Lut.B[i] = static_cast<float>(Lut.B[i] + (static_cast<double>(Other.B[i]) - Lut.B[i]) * weight);
  }
}

void SmoothMethod1(T3DLut& Lut, float Amount) {
  auto q = CopyOf(Lut);
  if (!q) return;
  Smooth(*q, Amount);
  ScaleDifferences(Lut, *q, 1, 0, 0);
}

void SmoothMethod2(T3DLut& Lut, float Amount) {
  SmoothWhereMasked(Lut, Amount, [](T3DLut& L) {
    CurvatureToW(L);
    NormalizePlane(L, L.W.get());
    StretchW(L, 0.7f, 0.3f);
    DilateW(L);
    InvertW(L);
  });
}

void SmoothMethod3(T3DLut& Lut, float Amount) {
  SmoothWhereMasked(Lut, Amount, [](T3DLut& L) {
    LumaToW(L);
    ThresholdW(L, 0.8f, 0.6f, 0.4f, 0.2f);
    DilateW(L);
    InvertW(L);
  });
}

void SmoothByLuma(T3DLut& Lut, float Amount) {
  auto q = CopyOf(Lut);
  if (!q) return;
  LumaToW(*q);
  SmoothPlane(*q, q->W.get(), Amount);
  ScaleToLumaOfW(Lut, *q);
}

void SmoothAlongLightness(T3DLut& Lut, float Amount) {
  AverageAlongLightness(Lut, Amount, ConvertLUT_RGBtoSXY, ConvertLUT_SXYtoRGB);
}

void SXYBlend(T3DLut& Lut, float Amount) {
  AverageAlongLightness(Lut, Amount, ConvertLUT_RGBtoPolarABL, ConvertLUT_PolarABLtoRGB);
}

// ------------------------------------------------------------------ plane W

void LumaToW(T3DLut& Lut) {
  ForEachNodeW(Lut, [](float r, float g, float b, float& w) { w = Luma352(r, g, b); });
}

void ScaleToLumaOfW(T3DLut& Lut, const T3DLut& Other) {
  // Other's W is read node for node.
  if (!Other.W || Other.NodeCount != Lut.NodeCount || !HasRGB(Lut)) return;
  for (int32_t i = 0; i < Lut.NodeCount; ++i) {
    const float d = Luma352(Lut.R[i], Lut.G[i], Lut.B[i]);
    if (!(d > 0.0f)) continue;
    const double f = static_cast<double>(Other.W[i]) / d;
    Lut.R[i] = static_cast<float>(std::min(1.0, f * Lut.R[i]));
    Lut.G[i] = static_cast<float>(std::min(1.0, f * Lut.G[i]));
    Lut.B[i] = static_cast<float>(std::min(1.0, f * Lut.B[i]));
  }
}

void CurvatureToW(T3DLut& Lut) {
  if (!IsCubic(Lut)) return;
  const int32_t n = Lut.NumLevels;
  std::fill_n(Lut.W.get(), Lut.NodeCount, 0.0f);
  const int32_t strides[3] = {1, n, n * n};
  ForEachGridNode(Lut, [&](int32_t, int32_t, int32_t, int32_t i, bool interior) {
    if (!interior) return;
    double sum = 0;
    for (const float* p : {Lut.R.get(), Lut.G.get(), Lut.B.get()})
      for (int32_t s : strides) sum += std::fabs(static_cast<double>(p[i - s]) - 2.0 * p[i] + p[i + s]);
    Lut.W[i] = static_cast<float>(sum);
  });
}

float MaxOfPlane(const T3DLut& Lut, const float* Plane) {
  float m = 0.0f;
  if (Plane == nullptr) return m;
  for (int32_t i = 0; i < Lut.NodeCount; ++i) m = std::max(m, Plane[i]);
  return m;
}

void NormalizePlane(T3DLut& Lut, float* Plane) {
  const float m = MaxOfPlane(Lut, Plane);
  if (!(m > 1e-10f)) return;
  const float f = static_cast<float>(1.0 / m);
  for (int32_t i = 0; i < Lut.NodeCount; ++i) Plane[i] *= f;
}

void StretchW(T3DLut& Lut, float Hi, float Lo) {
  const double f = 1.0 / (static_cast<double>(Hi) - Lo);
  ForEachW(Lut, [=](float w) { return Clamp01(static_cast<float>((w - Lo) * f)); });
}

void ThresholdW(T3DLut& Lut, float A, float B, float C, float D) {
  ForEachW(Lut, [=](float w) {
    if (w > A) return 0.0f;
    if (w > B) return static_cast<float>(1.0 - (static_cast<double>(w) - B) / (static_cast<double>(A) - B));
    if (w > C) return 1.0f;
    if (w > D) return static_cast<float>((static_cast<double>(w) - D) / (static_cast<double>(C) - D));
    return 0.0f;
  });
}

void DilateW(T3DLut& Lut) {
  if (!IsCubic(Lut)) return;
  const int32_t n = Lut.NumLevels;
  const std::vector<float> copy(Lut.W.get(), Lut.W.get() + Lut.NodeCount);
  ForEachGridNode(Lut, [&](int32_t, int32_t, int32_t, int32_t i, bool interior) {
    if (!interior) return;
    float m = copy[i];
    for (int32_t db = -1; db <= 1; ++db)
      for (int32_t dg = -1; dg <= 1; ++dg)
        for (int32_t dr = -1; dr <= 1; ++dr) m = std::max(m, copy[i + dr + n * (dg + n * db)]);
    Lut.W[i] = static_cast<float>((static_cast<double>(copy[i]) + m) / 2.0);
  });
}

void InvertW(T3DLut& Lut) {
  ForEachW(Lut, [](float w) { return 1.0f - w; });
}

void ClampW(T3DLut& Lut) { ForEachW(Lut, Clamp01); }

void ScaleW(T3DLut& Lut, float X) {
  ForEachW(Lut, [X](float w) { return X * w; });
}

void OffsetW(T3DLut& Lut, float X) {
  ForEachW(Lut, [X](float w) { return X + w; });
}

void WToRGB(T3DLut& Lut) {
  ForEachNodeW(Lut, [](float& r, float& g, float& b, float& w) { r = g = b = w; });
}

void FillW(T3DLut& Lut) {
  ForEachW(Lut, [](float) { return 1.0f; });
}

void YUVChromaToW(T3DLut& Lut) {
  ForEachNodeW(Lut, [](double r, double g, double b, float& w) {
    const float v = static_cast<float>(1.6 * (0.615 * r - 0.51499 * g - 0.10001 * b));
    const float u = static_cast<float>(2.25 * (-0.14713 * r - 0.28886 * g + 0.436 * b));
    w = std::fabs(v) + std::fabs(u);
  });
}

void FadeWInShadows(T3DLut& Lut) {
  ForEachNodeW(Lut, [](float r, float g, float b, float& w) {
    const float y = static_cast<float>((3.0 * r + 5.0 * g + b) / 9.0);
    if (y < 0.5f) w = static_cast<float>(w * (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * y)));
  });
}
