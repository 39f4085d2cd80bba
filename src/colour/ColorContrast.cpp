/*
 * Reshapes RGB triples in double precision and writes them back as float. The forward contrast
 * curve and its reverse are the base: one triple operation halves the distance to the mean, moves
 * the mean through the reverse curve and sends the channels through the forward one; the other
 * undoes these steps in the opposite order. Both rescale the spread to its earlier value. The soft
 * clip and the image loops do not use the curves.
 */
#include "colour/ColorContrast.h"

#include <algorithm>
#include <cmath>

#include "base/Images64.h"
#include "base/Rounding.h"
#include "colour/LibColorModels.h"
#include "colour/LogGamma.h"
#include "colour/LogGammaImg.h"

namespace {

// Span(s) is about s/2 for small s, so below this limit the curves would divide by almost nothing;
// they return the value as it came.
constexpr double kMinStrength = 0.0001;

inline double Logistic(double z) { return 1.0 / (1.0 + std::exp(-z)); }
// 2*sigma(s) - 1: the curve's value span before normalising.
inline double Span(double s) { return 2.0 / (1.0 + std::exp(-s)) - 1.0; }

struct TTriple {
  double c[3];
  double Mean() const { return (c[0] + c[1] + c[2]) / 3.0; }
  double Spread(double m) const {
    return std::sqrt((c[0] - m) * (c[0] - m) + (c[1] - m) * (c[1] - m) + (c[2] - m) * (c[2] - m));
  }
  // Every channel c := m + (c - m)*k.
  void ScaleAbout(double m, double k) {
    for (double& v : c) v = m + (v - m) * k;
  }
  void Shift(double d) {
    for (double& v : c) v += d;
  }
};

}  // namespace

float ContrastSigmoid(float Value, float Strength) {
  const double s = Strength, v = Value;
  if (s < kMinStrength || !(v > 0)) return Value;
  // Strength 5, value 0.75: Logistic(2.5) = 0.9241, less 0.5 and divided by Span(5) = 0.9866 gives
  // 0.4299, so the result is 0.93.
  return static_cast<float>((Logistic(s * (2.0 * v - 1.0)) - 0.5) / Span(s) + 0.5);
}

float ContrastSigmoidReverse(float Value, float Strength) {
  const double s = Strength, v = Value;
  if (s < kMinStrength || !(v > 0)) return Value;
  const double y = Span(s) * (v - 0.5) + 0.5;
  // For v > 0, y stays above 1/(1 + e^s), so only strengths beyond about 20 get here. The two
  // limits keep the logarithm finite.
  if (y <= 1e-9) return 0.0f;
  if (y >= 1.0) return 1.0f;
  return static_cast<float>(0.5 + 0.5 * (-std::log(1.0 / y - 1.0) / s));
}

void RGBContrastKeepMean(float& R, float& G, float& B, float Strength) {
  if (Strength == 0.0f) return;
  TTriple t{{R, G, B}};
  t.ScaleAbout(t.Mean(), 0.5);
  double m = t.Mean();
  t.Shift(ContrastSigmoidReverse(static_cast<float>(m), Strength) - m);
  const double m1 = t.Mean();
  const double d1 = t.Spread(m1);
  for (double& v : t.c) v = ContrastSigmoid(static_cast<float>(v), Strength);
  const double m2 = t.Mean();
  // A grey has no spread; the floor turns 0/0 into a factor of 0.
  const double d2 = std::max(t.Spread(m2), 0.0001);
  t.ScaleAbout(m2, d1 / d2);
  // Undoes the halving at the start; d1 was measured on the halved triple.
  t.ScaleAbout(t.Mean(), 2.0);
  R = static_cast<float>(t.c[0]);
  G = static_cast<float>(t.c[1]);
  B = static_cast<float>(t.c[2]);
}

void RGBContrastKeepMean2(float& R, float& G, float& B, float Strength) {
  TTriple t{{R, G, B}};
  t.ScaleAbout(t.Mean(), 0.5);
  // The curve changes the spread, so the halved triple is kept as the target for the rescaling.
  const TTriple h = t;
  for (double& v : t.c) v = ContrastSigmoidReverse(static_cast<float>(v), Strength);
  const double m1 = t.Mean();
  const double d1 = std::max(t.Spread(m1), 0.0001);
  const double d0 = h.Spread(h.Mean());
  t.ScaleAbout(m1, d0 / d1);
  const double u = t.Mean();
  t.Shift(ContrastSigmoid(static_cast<float>(u), Strength) - u);
  t.ScaleAbout(t.Mean(), 2.0);
  R = static_cast<float>(t.c[0]);
  G = static_cast<float>(t.c[1]);
  B = static_cast<float>(t.c[2]);
}

void ApplyContrastAndConvert(float& A, float& B, float& C, float R, float G, float Bl, float Contrast) {
  vantorel::detail::ContrastAndConvert(ColorModelForward(), A, B, C, R, G, Bl, Contrast);
}

void ApplyContrastAndConvert2(float& R, float& G, float& B, float A, float Bv, float C, float Contrast) {
  vantorel::detail::ContrastAndConvert2(ColorModelInverse(), R, G, B, A, Bv, C, Contrast);
}

void SoftClip3(float& R, float& G, float& B, float MaxWeight, float Knee, float /*Reserved*/, float LimitR,
               float LimitG, float LimitB) {
  double c[3] = {R, G, B};
  const double lim[3] = {LimitR, LimitG, LimitB};
  for (int i = 0; i < 3; ++i) {
    if (c[i] > lim[i]) c[i] = lim[i];
    // Written as a negation so that NaN becomes 0 too.
    if (!(c[i] >= 0)) c[i] = 0;
  }
  // Captures c by reference, so the later call sees the scaled channels.
  auto luminance = [&c] { return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]; };
  const double mw = MaxWeight;
  const double v0 = mw * std::max({c[0], c[1], c[2]}) + (1.0 - mw) * luminance();
  double v = v0;
  double k = 1.0 - static_cast<double>(Knee), s = 0.0;
  if (k < 0) {
    // A Knee above 1 puts the knee at 0 and uses the excess, up to 1, as the weight of a second
    // logarithm.
    s = std::min(-k, 1.0);
    k = 0;
  }
  if (v > k) {
    double t = (lim[0] + lim[1] + lim[2]) / 3.0;
    const double tc = std::min(t, 1.0);
    // Keeps tc - k positive, as it is a divisor below.
    if (!(tc > k)) k = tc - 0.001;
    v = std::log(v + 1.0) * (1.0 - k) + v * k;
    t = std::log(t + 1.0) * (1.0 - k) + t * k;
    v = std::log(v + 1.0) * s + (1.0 - s) * v;
    t = std::log(t + 1.0) * s + (1.0 - s) * t;
    const double bend = std::atan(t - k) / (tc - k);
    // t went through the same logarithms as v, so a brightness equal to the mean limit lands
    // exactly on tc.
    v = k + (tc - k) * std::atan(bend * (v - k)) / std::atan(bend * (t - k));
  } else if (k > 0) {
    // Below the knee the factor is constant: the first log blend taken at k, over k. For k = 0.8
    // it is about 0.947.
    v = v * (std::log(k + 1.0) * (1.0 - k) + k * k) / k;
  }
  const double f = v0 > 0 ? v / v0 : 1.0;
  for (double& x : c) x *= f;
  const double m = std::max({c[0], c[1], c[2]});
  const double y = luminance();
  if (m > 1.0 && y > 0 && m > y) {
    // Mixes towards grey until the largest channel is 1: m = 1.4 and y = 0.6 give t = 0.5, and 0.7
    // + 0.3 = 1. The weights add up to 1, so the luminance stays.
    const double t = (1.0 - m) / (y - m);
    for (double& x : c) x = (1.0 - t) * x + t * y;
  }
  R = static_cast<float>(c[0]);
  G = static_cast<float>(c[1]);
  B = static_cast<float>(c[2]);
}

void Image64ConvertLinearToLogC(TImage64& Image, float Exposure) {
  if (Image.Data == nullptr) return;
  for (int64_t i = 0; i < Image.Size; ++i) {
    TRGBAPixel64& p = Image.Data[i];
    for (uint16_t* c : {&p.R, &p.G, &p.B}) {
      const double v = LinearToLogC(static_cast<float>(*c / 65535.0 * Exposure)) * 65535.0;
      // LogC passes 1 beyond about 55 times white; such values stay at the top.
      *c = RoundHalfEven<uint16_t>(v);
    }
  }
}

void Image64ConvertLinearToSRGB(TImage64& Image) { Image64ProfileLinearToGamma(Image, 0); }
