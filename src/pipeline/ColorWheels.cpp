#include "pipeline/ColorWheels.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/ImageHolder.h"
#include "base/Images.h"
#include "base/MiscPortable.h"
#include "platform/TBitmap.h"

namespace {

constexpr double kTwoThirdsPi = 2.0943951023931957;

// The film curve's knots every 64th entry (x = i/16) and its end slopes.
constexpr std::array<double, 17> kFilmKnots = {0.0,     0.10433, 0.25961, 0.40389, 0.52069, 0.61436,
                                               0.69035, 0.75289, 0.80486, 0.84825, 0.88453, 0.91478,
                                               0.93986, 0.96042, 0.97702, 0.99009, 1.0};
constexpr double kFilmSlopeStart = 0.8, kFilmSlopeEnd = 0.13;

// 1025 entries from a monotone cubic Hermite curve through the knots
// (harmonic-mean slopes inside, the curve's own slopes at the ends), so the
// knots are exact and the curve between them neither overshoots nor dips.
std::array<float, 1025> MakeFilmTable() {
  constexpr int n = static_cast<int>(kFilmKnots.size());
  constexpr double h = 1.0 / 16;
  std::array<double, n> slope{};
  slope[0] = kFilmSlopeStart;
  slope[n - 1] = kFilmSlopeEnd;
  for (int k = 1; k < n - 1; ++k) {
    const double a = (kFilmKnots[k] - kFilmKnots[k - 1]) / h, b = (kFilmKnots[k + 1] - kFilmKnots[k]) / h;
    slope[k] = (a > 0 && b > 0) ? 2 * a * b / (a + b) : 0.0;
  }
  std::array<float, 1025> table{};
  for (int i = 0; i <= 1024; ++i) {
    const int k = std::min(i / 64, n - 2);
    const double t = (i - 64.0 * k) / 64.0;
    const double t2 = t * t, t3 = t2 * t;
    const double v = (2 * t3 - 3 * t2 + 1) * kFilmKnots[k] + (t3 - 2 * t2 + t) * h * slope[k] +
                     (-2 * t3 + 3 * t2) * kFilmKnots[k + 1] + (t3 - t2) * h * slope[k + 1];
    table[static_cast<size_t>(i)] = static_cast<float>(v);
  }
  return table;
}

const std::array<float, 1025>& FilmTable() {
  static const std::array<float, 1025> table = MakeFilmTable();
  return table;
}

// A wheel point's three channel values at its brightness (all in hundredths).
void PointToChannels(const TCWDotPoint& P, float (&C)[3]) {
  WheelToChannels(C[0], C[1], C[2], static_cast<float>(P.X / 100.0), static_cast<float>(P.Y / 100.0),
                  static_cast<float>(P.Brightness / 100.0));
}

template <class Shape>
void SampleCurves(TEnvelopeDots* (&curves)[3], int32_t points, Shape shape) {
  const TEnvelopeDots::TEditScope editR(*curves[0]), editG(*curves[1]), editB(*curves[2]);
  for (TEnvelopeDots* c : curves) c->Reset(points);
  const int32_t count = curves[0]->Count();
  for (int ch = 0; ch < 3; ++ch) {
    for (int32_t i = 0; i < count; ++i) {
      int32_t x, y;
      shape(ch, i, x, y);
      curves[ch]->SetPoint(i, x, y, curves[ch]->Point(i).Attr);
    }
    curves[ch]->Recalc();
  }
}

}  // namespace

void WheelToChannels(float& R, float& G, float& B, float X, float Y, float Base) {
  const double phi = std::atan2(-static_cast<double>(X), static_cast<double>(Y));
  const double r = std::sqrt(static_cast<double>(X) * X + static_cast<double>(Y) * Y);
  R = static_cast<float>(Base + r * std::cos(phi));
  G = static_cast<float>(Base + r * std::cos(phi - kTwoThirdsPi));
  B = static_cast<float>(Base + r * std::cos(phi - 2 * kTwoThirdsPi));
}

void ColorWheelsToChannelValues(const TCWDotPoint& Offset, const TCWDotPoint& Gamma, const TCWDotPoint& Gain,
                                TColorWheelZones& Values) {
  const TCWDotPoint* wheels[3] = {&Offset, &Gamma, &Gain};
  for (int k = 0; k < 3; ++k) {
    float c[3];
    PointToChannels(*wheels[k], c);
    for (int ch = 0; ch < 3; ++ch) Values[static_cast<size_t>(ZoneSlot(ch, k))] = c[ch];
  }
}

void ColorWheelsToLiftGammaGain(const TCWDotPoint& Offset, const TCWDotPoint& Gamma, const TCWDotPoint& Gain,
                                TLiftGammaGainRecord& LGG) {
  float o[3], g[3], k[3];
  PointToChannels(Offset, o);
  PointToChannels(Gamma, g);
  PointToChannels(Gain, k);
  for (size_t ch = 0; ch < 3; ++ch) {
    LGG[ch] = static_cast<float>(0.1 * o[ch]);
    LGG[3 + ch] = static_cast<float>(std::pow(0.5, static_cast<double>(g[ch])));
    LGG[6 + ch] = static_cast<float>(0.25 * k[ch] + 1.0);
  }
}

void LiftGammaGainToCurves(const TLiftGammaGainRecord& LGG, TEnvelopeDots& CurveR, TEnvelopeDots& CurveG,
                           TEnvelopeDots& CurveB) {
  TEnvelopeDots* curves[3] = {&CurveR, &CurveG, &CurveB};
  SampleCurves(curves, 6, [&LGG](int ch, int32_t i, int32_t& x, int32_t& y) {
    const double o = LGG[static_cast<size_t>(ch)], g = LGG[static_cast<size_t>(3 + ch)],
                 k = LGG[static_cast<size_t>(6 + ch)];
    // Where x*k + o stays within 0..1; a vanishing gain samples everything.
    const double s = k <= 0.01 ? 0.0 : std::max(0.0, -o / k);
    const double e = k <= 0.01 ? 1.0 : std::min(1.0, (1.0 - o) / k);
    x = static_cast<int32_t>(RoundHalfEven((s + i / 5.0 * (e - s)) * 16384.0));
    double p = x / 16384.0 * k + o;
    if (!(p >= 0)) p = 0;
    y = static_cast<int32_t>(RoundHalfEven(std::pow(p, g) * 32768.0));
  });
}

void KnotCurvesToEnvelopes(const TColorWheelZones& Values, TEnvelopeDots& CurveR, TEnvelopeDots& CurveG,
                           TEnvelopeDots& CurveB) {
  TEnvelopeDots* curves[3] = {&CurveR, &CurveG, &CurveB};
  SampleCurves(curves, 11, [&Values](int ch, int32_t i, int32_t& x, int32_t& y) {
    x = static_cast<int32_t>(RoundHalfEven(i / 10.0 * 16384.0));
    y = static_cast<int32_t>(RoundHalfEven(ZoneCurveValue(static_cast<float>(x / 16384.0), Values, ch) * 32768.0));
  });
}

void DrawColorWheelBitmap(TBitmap& Bitmap) {
  const int32_t w = Bitmap.Width(), h = Bitmap.Height();
  TImage32Holder held;
  TImage32& image = held.I;
  if (!TImage32::Alloc(image, w, h)) return;
  TImage32::Clear(image);
  const int32_t cx = w / 2, cy = h / 2, radius = std::min(cx, cy);
  const int64_t outer = static_cast<int64_t>(radius) * radius, inner = 8 * outer / 10;
  auto byte = [](float v) {
    return static_cast<uint32_t>(ClampByte(static_cast<int>(RoundHalfEven(127.0 * v + 128.0))));
  };
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* row = image.Data + static_cast<int64_t>(y) * w;
    for (int32_t x = 0; x < w; ++x) {
      const int64_t dx = x - cx, dy = y - cy, d2 = dx * dx + dy * dy;
      // A radius of 0 (a side under 2 pixels) has no ring.
      if (radius == 0 || d2 > outer || d2 < inner) {
        row[x] = 0x00404040u;
        continue;
      }
      float r, g, b;
      WheelToChannels(r, g, b, static_cast<float>(static_cast<double>(dx) / radius),
                      static_cast<float>(-static_cast<double>(dy) / radius), 0.0f);
      row[x] = (row[x] & 0xFF000000u) | byte(r) << 16 | byte(g) << 8 | byte(b);
    }
  }
  TImage32::CopyTo(image, Bitmap);
}

float FilmCurveLookup(float X) {
  const float a = X * 1024.0f;
  const std::array<float, 1025>& t = FilmTable();
  // NaN and values below 0 take the first entry, above 1 the last.
  int32_t i = !(a > 0) ? 0 : a >= 1024.0f ? 1024 : static_cast<int32_t>(a);
  const int32_t j = std::min(i + 1, 1024);
  const double f = static_cast<double>(a) - i;
  double y = (1.0 - f) * t[static_cast<size_t>(i)] + f * t[static_cast<size_t>(j)];
  if (y > 1.0) y = 1.0;
  if (!(y >= 0)) y = 0.0;
  return static_cast<float>(y);
}
