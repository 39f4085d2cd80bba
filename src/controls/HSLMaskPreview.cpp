#include "controls/HSLMaskPreview.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <string>

#include "base/ImagesDrawing.h"
#include "base/Rounding.h"
#include "colour/ColorHSL.h"
#include "lut/LUTMasks.h"
#include "lut/Lib3DLUT.h"
#include "platform/PlatformMessages.h"

namespace {
constexpr double kTwoPi = 2 * std::numbers::pi;
}  // namespace

void Build3DLUTHSLMaskFromSelection(const TImage64& image, T3DLut& lut) {
  lut.Clear();
  if (image.Data)
    for (int64_t i = 0; i < image.Size; ++i) {
      const TRGBAPixel64& p = image.Data[i];
      if (p.A > 30000) AddAtHSLNode(lut, p.R / 65535.0f, p.G / 65535.0f, p.B / 65535.0f, 1, 1, 1);
    }
  const float m = std::clamp(MaxValue(lut), 25.0f, 2500.0f);
  const float k = 25.0f / m;
  ScaleChannels(lut, k, k, k);
  ScaleOffset(lut, 1.0f, -1.0f);
  Clamp(lut);
}

int32_t HSLMaskTilt(double zoom) { return std::clamp<int32_t>(RoundHalfEven<int32_t>(40.0 * zoom), 2, 80); }

double HSLMaskAngle(double angle) {
  if (!std::isfinite(angle)) return 0;
  while (angle < 0) angle += 10 * kTwoPi;
  if (angle > kTwoPi) {
    const double turns = angle / kTwoPi;
    angle = (turns - std::floor(turns)) * kTwoPi;
  }
  return angle;
}

void Draw3DLUTHSLMask(TImage32& image, const T3DLut& lut, double zoom, double angle) {
  if (!image.Data || image.Size <= 0) return;
  const int32_t e = HSLMaskTilt(zoom);
  FillVerticalGreyGradient(image, 0, 64, 255);
  const int32_t N = lut.NLRH, S = lut.NLGS, L = lut.NLBL;
  // One saturation step or one lightness level leaves nothing to space the
  // discs by: the background alone.
  if (N <= 1 || S <= 1 || L <= 1 || !lut.R || int64_t(N) * S * L > lut.NodeCount) return;
  const int32_t W = image.Width, H = image.Height;
  const int32_t g = H * (100 - e) / 100 - 1;
  const int32_t y0 = H * (100 - e / 2) / 100;
  const int32_t cx = W / 2, rx = W / 2 - 1, ry = (H * e / 100) / 2 - 2;
  const int32_t step = g / (L - 1) + 1;
  const double a = HSLMaskAngle(angle);
  const int64_t t0 = RoundHalfEven((1.25 - a / kTwoPi) * N) + 10 * int64_t(N);
  const float* P = lut.R.get();
  const auto node = [&](int32_t h, int32_t s, int32_t l) { return P[h + N * (s + S * l)]; };
  int64_t y = 0;
  try {
    const auto stroke = [&](int32_t E, int32_t u, int64_t D) {
      const int32_t h = static_cast<int32_t>(D % N);
      const float w0 = node(h, u, E);
      const float w1 = u == S - 1 ? 0.0f : node(h, u + 1, E);
      const float w2 = E == 0 ? 0.0f : node(h, u, E - 1);
      const bool vertical = (w0 > 0.1f || w1 > 0.1f) && E < L - 2;
      const bool radial = E < L - 1 && (w0 > 0.1f || w2 > 0.1f) && u > 0;
      if (!vertical && !radial) return;
      const uint32_t color = HSLToPixel32(h * 255 / (N - 1), u * 255 / (S - 1), E * 255 / (L - 1));
      const double theta = a + double(D) * kTwoPi / N;
      const int32_t base = y0 - E * g / (L - 1);
      const auto at = [&](int32_t s, int32_t& px, int32_t& py) {
        px = cx + RoundHalfEven<int32_t>(std::sin(theta) * rx * s / (S - 1));
        py = base + RoundHalfEven<int32_t>(std::cos(theta) * ry * s / (S - 1));
      };
      int32_t x, yy;
      at(u, x, yy);
      y = yy;
      if (vertical) {
        if (x >= 0 && x < W && yy >= 0 && yy < H) image.Data[int64_t(yy) * W + x] = color;
        (w0 + w1 >= 1 ? DrawLine : DrawLineBlend)(image, x, yy, x, yy - step, color);
      }
      if (radial) {
        int32_t x1, y1;
        at(u - 1, x1, y1);
        (w0 + w2 >= 1 ? DrawLine : DrawLineBlend)(image, x, yy, x1, y1, color);
      }
    };
    const int64_t half = N / 2;
    for (int32_t E = 0; E < L; ++E) {
      for (int32_t u = S - 1; u >= 0; --u)
        for (int64_t D = t0; D < t0 + half; ++D) stroke(E, u, D);
      for (int32_t u = 0; u < S; ++u)
        for (int64_t D = t0 + half; D < t0 + 2 * half; ++D) stroke(E, u, D);
    }
  } catch (const std::exception&) {
    PlainMessageBox("Exception in Draw3DLUTHSLMask, Y=" + std::to_string(y));
  }
}
