#include "lut/Lib3DLUTStatistics.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

#include "base/MiscPortable.h"
#include "base/TextParsing.h"
#include "colour/ColorHSL.h"

const char* const SaturationTagNames[4] = {"Grayscale", "Low-Saturation", "Normal-Saturation", "High-Saturation"};
const char* const CastTagNames[4] = {"Neutral", "Warm", "Cool", "Other"};
const char* const ContrastTagNames[4] = {"Limited-range", "Low-Contrast", "Normal-Contrast", "High-Contrast"};
const char* const SkinSaturationTagNames[3] = {"SkinTonePreserve", "SkinToneWarmer", "SkinToneCooler"};
const char* const SkinLightnessTagNames[3] = {"SkinTonePreserveL", "SkinToneLighter", "SkinToneDarker"};
const char* const HueChangeTagNames[4] = {"NoHueChanges", "SlightHueChanges", "MediumHueChanges", "ExtremeHueChanges"};
const char* const HueColorNames[6] = {"Red", "Yellow", "Green", "Cyan", "Blue", "Purple"};
const char* const HueAmountNames[4] = {"No", "Little", "Usual", "Much"};

namespace {

bool IsStatisticsShape(const T3DLut& L) {
  const int32_t n = L.NumLevels;
  return n >= 2 && L.NLRH == n && L.NLGS == n && L.NLBL == n && L.R && L.G && L.B &&
         static_cast<int64_t>(n) * n * n == L.NodeCount;
}

inline double Luma352(double r, double g, double b) { return 0.3 * r + 0.5 * g + 0.2 * b; }

// Step 1: gains along the cell diagonals.
void CellDiagonals(TLutStatistics& S, const T3DLut& L) {
  const int32_t n = L.NumLevels;
  const double t = 1.0 / (n - 1);
  const int32_t diag = 1 + n + n * n;
  const float *R = L.R.get(), *G = L.G.get(), *B = L.B.get();
  double hMax = 0.0, hMin = 100000.0, kMax = 0.0, kSum = 0.0;
  int64_t kCount = 0;
  uint32_t kMaxColor = 0;
  for (int32_t b = 0; b + 1 < n; ++b)
    for (int32_t g = 0; g + 1 < n; ++g)
      for (int32_t r = 0; r + 1 < n; ++r) {
        const int32_t lo = r + n * (g + n * b), up = lo + diag;
        const double dr = static_cast<double>(R[up]) - R[lo], dg = static_cast<double>(G[up]) - G[lo],
                     db = static_cast<double>(B[up]) - B[lo];
        const double h = dr * dr + dg * dg + db * db;
        hMax = std::max(hMax, h);
        hMin = std::min(hMin, h);
        // Luma of the input rises by exactly t along a diagonal.
        const double k = Luma352(dr, dg, db) / t;
        if (std::fabs(k) > kMax) {
          kMax = std::fabs(k);
          kMaxColor = static_cast<uint32_t>(RoundHalfEven(255.0 * b * t) * 65536 + RoundHalfEven(255.0 * g * t) * 256 +
                                            RoundHalfEven(255.0 * r * t));
        }
        if (R[lo] > 0.03f && G[lo] > 0.03f && B[lo] > 0.03f && R[up] < 0.97f && G[up] < 0.97f && B[up] < 0.97f) {
          kSum += k;
          ++kCount;
        }
      }
  const double unit = std::cbrt(3.0 * t * t);
  S.LAmplificationMax = static_cast<float>(kMax);
  S.LAmplificationMaxColor = kMaxColor;
  S.LAmplificationAvg = kCount > 0 ? static_cast<float>(kSum / kCount) : 0.0f;
  S.AmplificationMax = static_cast<float>(std::cbrt(hMax) / unit);
  S.AmplificationMin = static_cast<float>(std::cbrt(hMin) / unit);
}

// Steps 2 to 8: one pass over the nodes.
void NodeMeasures(TLutStatistics& S, const T3DLut& L) {
  const int32_t n = L.NumLevels;
  const double t = 1.0 / (n - 1);
  const int32_t last = n * n * n - 1;
  const float *R = L.R.get(), *G = L.G.get(), *B = L.B.get();
  int64_t darkened = 0, lightened = 0, black = 0, white = 0, clippedSat = 0, satCount = 0;
  double changeMax = 0, changeSum = 0, sumC = 0, sumRatio = 0, skinS = 0, skinL = 0, skinW = 0;
  int32_t i = 0;
  for (int32_t b = 0; b < n; ++b)
    for (int32_t g = 0; g < n; ++g)
      for (int32_t r = 0; r < n; ++r, ++i) {
        const double ir = r * t, ig = g * t, ib = b * t;
        const double oR = R[i], oG = G[i], oB = B[i];
        // Lightened and darkened.
        const double q =
            (0.3 * oR * oR + 0.5 * oG * oG + 0.2 * oB * oB) - (0.3 * ir * ir + 0.5 * ig * ig + 0.2 * ib * ib);
        if (q < -0.001) ++darkened;
        if (q > 0.001) ++lightened;
        // Clipping.
        if (i != 0 && oR < 0.005 && oG < 0.005 && oB < 0.005) ++black;
        if (i != last && oR > 0.999 && oG > 0.999 && oB > 0.999) ++white;
        if (r > 0 && g > 0 && b > 0 && (oR < 0.0001 || oG < 0.0001 || oB < 0.0001) &&
            std::fabs(oR) + std::fabs(oG) + std::fabs(oB) > 0.0001)
          ++clippedSat;
        // Change.
        const double dist = std::sqrt((oR - ir) * (oR - ir) + (oG - ig) * (oG - ig) + (oB - ib) * (oB - ib));
        changeMax = std::max(changeMax, dist);
        changeSum += dist;
        // Saturation.
        const double inMax = std::max({ir, ig, ib}), inMin = std::min({ir, ig, ib});
        const double s = (inMax - inMin) / (inMax + 0.01);
        const double v = std::max({oR, oG, oB});
        const double c = v - std::min({oR, oG, oB});
        sumC += c;
        if (s > 0.01) {
          sumRatio += (c / (v + 0.01)) / s;
          ++satCount;
        }
        // Skin tones: inputs with r > g > b near the skin line.
        if (ir > ig && ig > ib) {
          const double mx = ir;
          const double sIn = std::max(0.0, (ir - ib) / (0.1 + mx));
          const double lineIn = 1.0 - std::fabs(0.1 * ir + 0.9 * ib - ig) / (0.01 + mx);
          const double yIn = 0.3 * ir + 0.6 * ig + 0.1 * ib;
          if (yIn > 0.1 && yIn < 0.7 && sIn > 0.2 && lineIn > 0.8) {
            const double w = std::min(sIn, 0.5) * yIn * lineIn;
            if (w > 0) {
              const double sOut = std::max(0.0, (oR - oB) / (0.1 + v));
              const double lineOut = 1.0 - std::fabs(0.1 * oR + 0.9 * oB - oG) / (0.01 + v);
              const double yOut = 0.3 * oR + 0.6 * oG + 0.1 * oB;
              skinS += w * (sOut / sIn) * (lineOut / lineIn);
              skinL += w * (yOut + 0.01) / (yIn + 0.01);
              skinW += w;
            }
          }
        }
      }
  const double nodes = static_cast<double>(n) * n * n;
  S.Darkened = static_cast<float>(darkened / nodes);
  S.Lightened = static_cast<float>(lightened / nodes);
  S.ClippedBlack = static_cast<float>(black / (nodes - 1));
  S.ClippedWhite = static_cast<float>(white / (nodes - 1));
  S.ClippedSaturation = static_cast<float>(clippedSat / (nodes - 3.0 * n * n + 3.0 * n));
  S.ChangeMax = static_cast<float>(changeMax / std::sqrt(3.0));
  S.ChangeAvg = static_cast<float>(changeSum / std::sqrt(3.0) / nodes);
  const double spread = 2.0 * sumC / (static_cast<double>(n) * n * (n + 1));
  S.OverallSaturation = static_cast<float>(0.3 * spread + 0.7 * (satCount > 0 ? sumRatio / satCount : 0.0));
  S.SkinSaturation = static_cast<float>(skinS / std::max(1.0, skinW));
  S.SkinLightness = static_cast<float>(skinL / std::max(1.0, skinW));
}

// Steps 5, 6 and 9: the grey axis.
void GreyAxis(TLutStatistics& S, const T3DLut& L) {
  const int32_t n = L.NumLevels;
  const double t = 1.0 / (n - 1);
  const int32_t step = 1 + n + n * n;
  double sat = 0, sr = 0, sg = 0, sb = 0;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t i = k * step;
    const double r = L.R[i], g = L.G[i], b = L.B[i];
    sat += std::max({r, g, b}) - std::min({r, g, b});
    sr += r;
    sg += g;
    sb += b;
  }
  S.NeutralsSaturation = static_cast<float>(sat / n);
  S.NeutralsCast.R = static_cast<float>(sr / n);
  S.NeutralsCast.G = static_cast<float>(sg / n);
  S.NeutralsCast.B = static_cast<float>(sb / n);
  S.NeutralsCast.A = 0.0f;
  // Slopes near black and white count little: a clipped end says nothing
  // about contrast.
  auto mean = [&](int32_t k) {
    const int32_t i = k * step;
    return std::clamp((static_cast<double>(L.R[i]) + L.G[i] + L.B[i]) / 3.0, 0.0, 1.0);
  };
  const double twoPi = 2.0 * std::numbers::pi;
  double sum = 0, weights = 0;
  for (int32_t k = 0; k + 1 < n; ++k) {
    const double a = mean(k), c = mean(k + 1);
    const double f = (0.5 - 0.5 * std::cos(twoPi * c)) * (0.5 - 0.5 * std::cos(twoPi * a));
    sum += (c - a) / t * f;
    weights += f;
  }
  S.Contrast = static_cast<float>(weights > 0.00001 ? sum / weights : sum);
}

// The band of an output hue and its membership; a later band replaces an
// earlier one where they overlap. -1 when the hue is in none.
int32_t HueBand(double h, double& membership) {
  int32_t band = -1;
  if (h >= 0 && h < 1.0 / 18) {
    band = 0;
    membership = 1 - 18 * h;
  } else if (h > 17.0 / 18 && h <= 1) {
    band = 0;
    membership = 1 - 18 * (1 - h);
  }
  if (h > 7.0 / 90 && h < 17.0 / 90) {
    band = 1;
    membership = 1 - 18 * std::fabs(h - 2.0 / 15);
  }
  if (h > 13.0 / 60 && h < 5.0 / 12) {
    band = 2;
    membership = 1 - 10 * std::fabs(h - 19.0 / 60);
  }
  if (h > 5.0 / 12 && h < 7.0 / 12) {
    band = 3;
    membership = 1 - 12 * std::fabs(h - 0.5);
  }
  if (h > 17.0 / 30 && h < 11.0 / 15) {
    band = 4;
    membership = 1 - 12 * std::fabs(h - 0.65);
  }
  if (h > 2.0 / 3 && h < 1) {
    band = 5;
    membership = 1 - 6 * std::fabs(h - 5.0 / 6);
  }
  return band;
}

// Step 10: hue shifts and the amount of each hue in the output.
void CalcHueChangeStatistics(TLutStatistics& S, T3DLUTWithStatistics& L) {
  // The share of each band an identity LUT has.
  static constexpr double ReferenceShare[6] = {0.035, 0.055, 0.1, 0.083, 0.054, 0.165};
  const int32_t n = L.NumLevels;
  const double t = 1.0 / (n - 1);
  double eMax = 0, eSum = 0, eWeights = 0, total = 0;
  double bandSum[6] = {0, 0, 0, 0, 0, 0};
  int32_t i = 0;
  for (int32_t b = 0; b < n; ++b)
    for (int32_t g = 0; g < n; ++g)
      for (int32_t r = 0; r < n; ++r, ++i) {
        float hIn, sIn, lIn, hOut, sOut, lOut;
        RGBToHSL(hIn, sIn, lIn, static_cast<float>(r * t), static_cast<float>(g * t), static_cast<float>(b * t));
        RGBToHSL(hOut, sOut, lOut, L.R[i], L.G[i], L.B[i]);
        double d = static_cast<double>(hIn) - hOut;
        if (d > 0.5) d -= 1.0;
        if (d < -0.5) d += 1.0;
        const double e = 2.0 * std::fabs(d);
        if (sIn > 0.2f && sOut > 0.2f) eMax = std::max(eMax, e);
        const double w = static_cast<double>(sIn) * sOut;
        eSum += e * w;
        eWeights += w;
        // Dark and grey outputs carry no hue worth counting.
        double q = lOut < 0.05f ? 0.0 : (lOut < 0.1f ? (lOut - 0.05) / 0.05 : 1.0);
        if (sOut < 0.1f)
          q = 0.0;
        else if (sOut < 0.3f)
          q = q * (sOut - 0.1) / 0.2;
        total += q;
        double membership = 0;
        const int32_t band = HueBand(hOut, membership);
        if (band >= 0 && membership * q > 0) bandSum[band] += membership * q;
      }
  S.HueChangeMax = static_cast<float>(eMax);
  S.HueChangeAvg = eWeights > 0 ? static_cast<float>(eSum / eWeights) : 0.0f;
  for (int32_t k = 0; k < 6; ++k) {
    double m = bandSum[k];
    if (total > 0) m /= total;
    m /= ReferenceShare[k];
    L.HueAmount[k] = m > 1.6 ? 3 : (m > 0.7 ? 2 : (m > 0.2 ? 1 : 0));
  }
}

std::string F1(double x) { return FloatToStrDec1(static_cast<float>(x)); }

// F1 with "%", right-aligned in ten characters.
std::string P10(double x) {
  std::string s = F1(x) + "%";
  if (s.size() < 10) s.insert(0, 10 - s.size(), ' ');
  return s;
}

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

bool ContainsWord(const std::string& text, const std::string& word) {
  if (word.empty()) return false;
  for (size_t pos = text.find(word); pos != std::string::npos; pos = text.find(word, pos + 1)) {
    const size_t end = pos + word.size();
    if ((pos == 0 || !IsWordChar(text[pos - 1])) && (end >= text.size() || !IsWordChar(text[end]))) return true;
  }
  return false;
}

template <size_t N>
int32_t FindTag(const std::string& text, const char* const (&names)[N], int32_t fallback) {
  for (size_t k = 0; k < N; ++k)
    if (ContainsWord(text, names[k])) return static_cast<int32_t>(k);
  return fallback;
}

}  // namespace

void TLutStatistics::Calculate(TLutStatistics& Stats, T3DLUTWithStatistics& LUT) {
  Stats = TLutStatistics{};
  // The measures walk a cube; another shape would be read past its planes.
  if (!IsStatisticsShape(LUT)) return;
  CellDiagonals(Stats, LUT);
  NodeMeasures(Stats, LUT);
  GreyAxis(Stats, LUT);
  CalcHueChangeStatistics(Stats, LUT);
}

std::string TLutStatistics::AsString(const TLutStatistics& S) {
  std::string t;
  t += "L amplification - Avg: " + F1(100.0 * S.LAmplificationAvg) + "%" + "  Max: " + F1(100.0 * S.LAmplificationMax) +
       "%\n";
  t += "Amplification - Max: " + F1(100.0 * S.AmplificationMax) + "%" + "  Min: " + F1(100.0 * S.AmplificationMin) +
       "%\n";
  t += "Clipped - Black: " + F1(10000.0 * S.ClippedBlack) + "%%" + "  White: " + F1(10000.0 * S.ClippedWhite) + "%%\n";
  t += "Clipped saturation: " + F1(100.0 * S.ClippedSaturation) + "%\n";
  t += "Change Max: " + P10(100.0 * S.ChangeMax) + "\t" + "  Avg: " + F1(100.0 * S.ChangeAvg) + "%\n";
  t += "Lightened:  " + P10(100.0 * S.Lightened) + "\t" + "Darkened: " + F1(100.0 * S.Darkened) + "%\n";
  t += "Neutrals Sat: " + F1(100.0 * S.NeutralsSaturation) + "%" + "  Cast: " + PixelToTupleTextDec2F(S.NeutralsCast) +
       "\n";
  t += "Overall saturation: " + F1(100.0 * S.OverallSaturation) + "%" + "  Skin sat.: " + F1(100.0 * S.SkinSaturation) +
       "%\n";
  t += "Contrast: " + F1(100.0 * S.Contrast) + "%" + "  Skin lum.: " + F1(100.0 * S.SkinLightness) + "%\n";
  t += "Hue change - Avg: " + F1(100.0 * S.HueChangeAvg) + "%" + "\t" + "Max: " + F1(100.0 * S.HueChangeMax) + "%";
  return t;
}

void T3DLUTWithStatistics::Calctags() {
  if (!R || NumLevels < 2 || !IsStatisticsShape(*this)) return;
  TLutStatistics S;
  TLutStatistics::Calculate(S, *this);
  const float o = S.OverallSaturation;
  SaturationTag = o < 0.02f ? 0 : (o < 0.7f ? 1 : (o < 1.03f ? 2 : 3));
  auto skin = [](float v) -> uint8_t { return v < 0.97f ? 2 : (v < 1.03f ? 0 : 1); };
  SkinSaturationTag = skin(S.SkinSaturation);
  SkinLightnessTag = skin(S.SkinLightness);
  const TBGRAPixel128& c = S.NeutralsCast;
  if (S.NeutralsSaturation < 0.01f)
    CastTag = 0;
  else if (c.R > c.G && c.G > c.B)
    CastTag = 1;
  else if (c.B > c.R && c.G > c.R)
    CastTag = 2;
  else
    CastTag = 3;
  const int32_t last = NodeCount - 1;
  const double black = static_cast<double>(R[0]) + G[0] + B[0];
  const double white = static_cast<double>(R[last]) + G[last] + B[last];
  if (black > 0.03 || white < 2.8)
    ContrastTag = 0;
  else
    ContrastTag = S.Contrast < 0.98f ? 1 : (S.Contrast <= 1.1f ? 2 : 3);
  const float h = S.HueChangeAvg;
  HueChangeTag = h <= 0.02f ? 0 : (h <= 0.08f ? 1 : (h <= 0.2f ? 2 : 3));
}

std::string T3DLUTWithStatistics::TagsText() const {
  // Bytes set from outside (a stream, a caller) are kept inside their lists.
  auto pick = [](const char* const* names, int count, uint8_t k) { return names[k < count ? k : count - 1]; };
  std::string t = pick(SaturationTagNames, 4, SaturationTag);
  t += std::string(" ") + pick(SkinSaturationTagNames, 3, SkinSaturationTag);
  t += std::string(" ") + pick(SkinLightnessTagNames, 3, SkinLightnessTag);
  t += std::string(" ") + pick(CastTagNames, 4, CastTag);
  t += std::string(" ") + pick(ContrastTagNames, 4, ContrastTag);
  t += std::string(" ") + pick(HueChangeTagNames, 4, HueChangeTag);
  for (int k = 0; k < 6; ++k) t += std::string(" ") + pick(HueAmountNames, 4, HueAmount[k]) + "-" + HueColorNames[k];
  return t;
}

int32_t FindSaturationTag(const std::string& Text) { return FindTag(Text, SaturationTagNames, 2); }
int32_t FindSkinSatTag(const std::string& Text) { return FindTag(Text, SkinSaturationTagNames, 0); }
int32_t FindSkinLumTag(const std::string& Text) { return FindTag(Text, SkinLightnessTagNames, 0); }
int32_t FindCastTag(const std::string& Text) { return FindTag(Text, CastTagNames, 3); }
int32_t FindContrastTag(const std::string& Text) { return FindTag(Text, ContrastTagNames, 2); }
int32_t FindHueChangeTag(const std::string& Text) { return FindTag(Text, HueChangeTagNames, 0); }

int32_t FindHueAmountTag(const std::string& Text, int32_t ColorIndex) {
  if (ColorIndex < 0 || ColorIndex > 5) return 2;
  for (int32_t k = 0; k < 4; ++k)
    if (ContainsWord(Text, std::string(HueAmountNames[k]) + "-" + HueColorNames[ColorIndex])) return k;
  return 2;
}

std::string ParseInputCurveTag(const std::string& Text) { return ParseLineAfterKey(Text, "Input curve: "); }
