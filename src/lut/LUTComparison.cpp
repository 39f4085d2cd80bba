#include "lut/LUTComparison.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/Images64.h"
#include "base/MiscPortable.h"
#include "colour/ColorHSL.h"
#include "colour/ColorLab.h"
#include "lut/EnvelopeDots.h"
#include "lut/LUTSmoothing.h"
#include "lut/Lib3DLUTKernel.h"
#include "platform/PlatformMessages.h"

using vantorel::detail::Clamp01;

namespace {

bool IsCubic(const T3DLut& L) {
  const int32_t n = L.NumLevels;
  return n >= 2 && L.NLRH == n && L.NLGS == n && L.NLBL == n && L.R && L.G && L.B &&
         static_cast<int64_t>(n) * n * n == L.NodeCount;
}

// The LUT's output in HSL for an HSL input.
void MapHSL(const T3DLut& L, float h, float s, float l, float& ho, float& so, float& lo) {
  float r, g, b;
  HSLToRGB(r, g, b, h, s, l);
  L.ProcessColorTetrahedralSingle(r, g, b);
  RGBToHSL(ho, so, lo, r, g, b);
}

}  // namespace

float MeanDeltaE94(const T3DLut& Lut, const T3DLut& Other) {
  if (!IsCubic(Lut) || !IsCubic(Other) || !Other.W) return 0.0f;
  const int32_t n = Lut.NumLevels;
  const double last = n - 1;
  // W is read at the node's colour in Other's node units, blue first.
  const double toOther = (Other.NumLevels - 1) / last;
  double sum = 0.0;
  for (int32_t b = 0; b < n; ++b)
    for (int32_t g = 0; g < n; ++g)
      for (int32_t r = 0; r < n; ++r) {
        const float cr = static_cast<float>(r / last), cg = static_cast<float>(g / last),
                    cb = static_cast<float>(b / last);
        float ar = cr, ag = cg, ab = cb, tr = cr, tg = cg, tb = cb;
        Other.ProcessColorTetrahedralSingle(ar, ag, ab);
        Lut.ProcessColorTetrahedralSingle(tr, tg, tb);
        const double e = RGBCalcDeltaE94(ar, ag, ab, tr, tg, tb);
        const double w = Other.SampleW(static_cast<float>(b * toOther), static_cast<float>(g * toOther),
                                       static_cast<float>(r * toOther));
        sum += e * w;
      }
  return static_cast<float>(sum / (static_cast<double>(n) * n * n));
}

void MatrixOptimization(const T3DLut& Lut, TGammaProfileId GammaId, TMixerMatrix& Matrix, float GammaParam) {
  // The 6 x 6 x 6 sample colours, index i + 6 (j + 6 k), red from i.
  constexpr int Steps = 6;
  std::array<TColorBGR3, Steps * Steps * Steps> in{}, out{};
  std::array<bool, Steps * Steps * Steps> usable{};
  for (int k = 0; k < Steps; ++k)
    for (int j = 0; j < Steps; ++j)
      for (int i = 0; i < Steps; ++i) {
        const int p = i + Steps * (j + Steps * k);
        float r = i / 5.0f, g = j / 5.0f, b = k / 5.0f;
        float orr = r, og = g, ob = b;
        Lut.ProcessColorTetrahedralSingle(orr, og, ob);
        GammaToLinear3Custom(r, g, b, GammaId, GammaParam);
        GammaToLinear3Custom(orr, og, ob, GammaId, GammaParam);
        in[p] = {b, g, r};
        out[p] = {ob, og, orr};
        // Clipped outputs say nothing about the matrix.
        usable[p] = orr > 0 && orr < 1 && og > 0 && og < 1 && ob > 0 && ob < 1;
      }
  TMixerMatrix sum;
  double weights = 0.0;
  int64_t used = 0;
  TMixerMatrix m;
  auto index = [](int i, int j, int k) { return i + Steps * (j + Steps * k); };
  // Triples p1 <= p2 <= p3 (each coordinate not decreasing), all distinct.
  for (int k1 = 0; k1 < Steps; ++k1)
    for (int j1 = 0; j1 < Steps; ++j1)
      for (int i1 = 0; i1 < Steps; ++i1) {
        const int p1 = index(i1, j1, k1);
        if (!usable[p1]) continue;
        for (int k2 = k1; k2 < Steps; ++k2)
          for (int j2 = j1; j2 < Steps; ++j2)
            for (int i2 = i1; i2 < Steps; ++i2) {
              const int p2 = index(i2, j2, k2);
              if (p2 == p1 || !usable[p2]) continue;
              for (int k3 = k2; k3 < Steps; ++k3)
                for (int j3 = j2; j3 < Steps; ++j3)
                  for (int i3 = i2; i3 < Steps; ++i3) {
                    const int p3 = index(i3, j3, k3);
                    if (p3 == p2 || p3 == p1 || !usable[p3]) continue;
                    const double d = SolveMatrixFromColors(m, in[p1], in[p2], in[p3], out[p1], out[p2], out[p3], 0.01f);
                    if (!(d > 0)) continue;
                    for (int e = 0; e < 9; ++e) (&sum.m00)[e] += (&m.m00)[e] * d;
                    weights += d;
                    ++used;
                  }
            }
      }
  if (used < 3 || weights <= 0.01) {
    PlainMessageBox("Matrix optimization error: not enough colors found");
    return;
  }
  const double f = 1.0 / weights;
  for (int e = 0; e < 9; ++e) (&Matrix.m00)[e] = (&sum.m00)[e] * f;
  Matrix.OffsetR = Matrix.OffsetG = Matrix.OffsetB = 0.0f;
}

void HueSlope(const T3DLut& Lut, float R, float G, float B, float& DH, float& DS, float& DL) {
  float h, s, l;
  RGBToHSL(h, s, l, R, G, B);
  // Away from the ends, where a step of 0.01 would leave the solid.
  l = std::clamp(l, 0.03f, 0.98f);
  if (s < 0.03f) s = 0.03f;
  const float d = 0.01f;
  float h1, s1, l1, h2, s2, l2;
  MapHSL(Lut, h - d, s, l, h1, s1, l1);
  MapHSL(Lut, h + d, s, l, h2, s2, l2);
  double dh = 50.0 * (static_cast<double>(h2) - h1);
  // The short way round the hue circle.
  if (dh > 25) dh -= 50;
  if (dh < -25) dh += 50;
  DH = static_cast<float>(dh);
  MapHSL(Lut, h, s - d, l, h1, s1, l1);
  MapHSL(Lut, h, s + d, l, h2, s2, l2);
  DS = static_cast<float>(50.0 * (static_cast<double>(s2) - s1));
  MapHSL(Lut, h, s, l - d, h1, s1, l1);
  MapHSL(Lut, h, s, l + d, h2, s2, l2);
  DL = static_cast<float>(50.0 * (static_cast<double>(l2) - l1));
}

void ImageHistogramToW(T3DLut& Lut, const TImage64& Image) {
  if (!IsCubic(Lut) || !Lut.W) return;
  const int32_t n = Lut.NumLevels;
  // Counted in integers: a float count stops growing at 2^24 pixels.
  std::vector<uint64_t> counts(static_cast<size_t>(Lut.NodeCount), 0);
  auto cell = [n](uint16_t v) {
    const float x = Clamp01(static_cast<float>(v / 65535.0));
    return std::min(static_cast<int32_t>((n - 1) * static_cast<double>(x)), n - 2);
  };
  const int32_t corners[8] = {0, 1, n, n + 1, n * n, n * n + 1, n * n + n, n * n + n + 1};
  for (int64_t p = 0; Image.Data != nullptr && p < Image.Size; ++p) {
    const TRGBAPixel64& px = Image.Data[p];
    const int32_t base = cell(px.R) + n * (cell(px.G) + n * cell(px.B));
    for (int32_t c : corners) ++counts[static_cast<size_t>(base + c)];
  }
  float* w = Lut.W.get();
  for (int32_t i = 0; i < Lut.NodeCount; ++i) w[i] = static_cast<float>(counts[static_cast<size_t>(i)]);
  NormalizePlane(Lut, w);
}

std::string InfoText(const T3DLut& Lut) {
  return "LUT Name: " + Lut.Name + "\n" + "LUT Size: " + std::to_string(Lut.NLRH) + "\n" +
         "LUT Color profile: " + Lut.ImageProfile + "\n" + "LUT Input curve: " + Lut.InputGamma + "\n";
}

void ProcessCurveGammaChangeGammaProfile(TEnvelopeDots& Curve, TGammaProfileId FromGamma, TGammaProfileId ToGamma) {
  auto move = [&](int32_t v, double scale, int32_t lo, int32_t hi) {
    const float linear = GammaToLinear(FromGamma, static_cast<float>(v / scale));
    const double coded = scale * LinearToGamma(ToGamma, linear);
    // A transfer function may leave 0..1 (log curves, NaN below 0); the
    // spline passes need the curve's own range.
    return static_cast<int32_t>(std::clamp<int64_t>(RoundHalfEven(coded), lo, hi));
  };
  const TEnvelopeDots::TEditScope edit(Curve);
  const int32_t yLow = Curve.Bipolar ? -TEnvelopeDots::MaxY : 0;
  for (int32_t i = 0; i < Curve.Count(); ++i) {
    const TEnvelopePoint p = Curve.Point(i);
    Curve.SetPoint(i, move(p.X, 16384.0, 0, TEnvelopeDots::MaxX), move(p.Y, 32768.0, yLow, TEnvelopeDots::MaxY),
                   p.Attr);
  }
  Curve.Recalc();
}
