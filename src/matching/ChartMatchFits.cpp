#include "matching/ChartMatchFits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "base/LumaModes.h"
#include "base/Rounding.h"
#include "base/ShowMessageUniversal.h"
#include "matching/ColorPairs.h"

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

int64_t PairCount(const TImage128& a, const TImage128& b) {
  if (!a.Data || !b.Data) return 0;
  return std::min(a.Size, b.Size);
}

bool AnyChannelIs(const TBGRAPixel128& p, float v) { return p.R == v || p.G == v || p.B == v; }
bool AllZero(const TBGRAPixel128& p) { return p.R == 0 && p.G == 0 && p.B == 0; }

// The pairs of nonzero weight with everything the error needs that does not
// depend on the matrix, one array per quantity, laid out for the random
// search's millions of passes.
struct TErrorPairs {
  std::vector<double> S[3], T[3];
  std::vector<double> Squares;   // factor / scale: 1, x 0.2 for a clipped source, x 0.2 for a clipped target
  std::vector<double> Negative;  // 10 / scale
  std::vector<double> Weight;
  size_t Count() const { return Weight.size(); }

  TErrorPairs(const TImage128& Sources, const TImage128& Targets) {
    const int64_t n = PairCount(Sources, Targets);
    for (int64_t i = 0; i < n; ++i) {
      const TBGRAPixel128& s = Sources.Data[i];
      const TBGRAPixel128& t = Targets.Data[i];
      if (t.A == 0) continue;
      double f = 1;
      if (AnyChannelIs(s, 0) || AnyChannelIs(s, 1)) f *= 0.2;
      if (AnyChannelIs(t, 0) || AnyChannelIs(t, 1)) f *= 0.2;
      const double sc[3] = {s.R, s.G, s.B}, tc[3] = {t.R, t.G, t.B};
      for (int c = 0; c < 3; ++c) {
        S[c].push_back(sc[c]);
        T[c].push_back(tc[c]);
      }
      // The error is divided by the target's brightness, so that dark
      // patches count as much as light ones.
      const double scale = std::max((tc[0] + tc[1] + tc[2]) / 3, 0.0001) + 0.001;
      Squares.push_back(f / scale);
      Negative.push_back(10 / scale);
      Weight.push_back(t.A);
    }
  }

  // One pair's error for the model colour (m0, m1, m2).
  double PairError(size_t i, double m0, double m1, double m2) const {
    const double d0 = T[0][i] - m0, d1 = T[1][i] - m1, d2 = T[2][i] - m2;
    const double neg = (m0 < 0 ? 0.1 - m0 : 0.0) + (m1 < 0 ? 0.1 - m1 : 0.0) + (m2 < 0 ? 0.1 - m2 : 0.0);
    return Squares[i] * (d0 * d0 + d1 * d1 + d2 * d2) + Negative[i] * neg;
  }

  double Finish(double largest, double weighted, const TMixerMatrix& W) const {
    double distance = 0;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) distance += std::fabs(W.At(r, c) - (r == c ? 1.0 : 0.0));
    double e = largest + distance * 0.001 + weighted / double(Count());
    for (float o : {W.OffsetR, W.OffsetG, W.OffsetB})
      if (o > 0) e += o;
    return e;
  }

  double Error(const TMixerMatrix& W) const {
    if (Count() == 0) return -1;
    const double o[3] = {W.OffsetR, W.OffsetG, W.OffsetB};
    double largest = 0, weighted = 0;
    for (size_t i = 0; i < Count(); ++i) {
      const double x[3] = {S[0][i] + o[0], S[1][i] + o[1], S[2][i] + o[2]};
      double M[3];
      for (int r = 0; r < 3; ++r) M[r] = W.At(r, 0) * x[0] + W.At(r, 1) * x[1] + W.At(r, 2) * x[2];
      const double e = PairError(i, M[0], M[1], M[2]);
      largest = std::max(largest, e);
      weighted += Weight[i] * e;
    }
    return Finish(largest, weighted, W);
  }

  // The same value for a matrix without off-diagonal coefficients, as the
  // random search moves it: the zero products drop out exactly.
  double DiagonalError(const TMixerMatrix& W) const {
    const double d0 = W.m00, d1 = W.m11, d2 = W.m22;
    const double o0 = W.OffsetR, o1 = W.OffsetG, o2 = W.OffsetB;
    double largest = 0, weighted = 0;
    const size_t n = Count();
    for (size_t i = 0; i < n; ++i) {
      const double e = PairError(i, d0 * (S[0][i] + o0), d1 * (S[1][i] + o1), d2 * (S[2][i] + o2));
      largest = std::max(largest, e);
      weighted += Weight[i] * e;
    }
    return Finish(largest, weighted, W);
  }
};

// The random search's own numbers (xoshiro256**, a fixed seed), so that a
// match repeats; an injected generator replaces them.
class TSearchRandom {
public:
  explicit TSearchRandom(const TMatchUniform& Uniform) : FUniform(Uniform) {
    uint64_t z = 0x5EED0FC0105ull;
    for (uint64_t& word : FState) {
      z += 0x9E3779B97F4A7C15ull;
      uint64_t x = z;
      x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
      x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
      word = x ^ (x >> 31);
    }
  }
  double Next() {
    if (FUniform) return FUniform();
    const uint64_t result = Rotl(FState[1] * 5, 7) * 9;
    const uint64_t t = FState[1] << 17;
    FState[2] ^= FState[0];
    FState[3] ^= FState[1];
    FState[1] ^= FState[2];
    FState[0] ^= FState[3];
    FState[2] ^= t;
    FState[3] = Rotl(FState[3], 45);
    return double(result >> 11) * 0x1.0p-53;
  }

private:
  static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  const TMatchUniform& FUniform;
  uint64_t FState[4] = {};
};

constexpr int32_t kSearchSteps = 2000000;

}  // namespace

double ColorMatrixError(const TImage128& Sources, const TImage128& Targets, const TMixerMatrix& W) {
  return TErrorPairs(Sources, Targets).Error(W);
}

bool FindWhiteBalanceGains(const TImage128& Sources, const TImage128& Targets, TMixerMatrix& W,
                           const TMatchProgress& Progress, bool OffsetsMode, const TMatchUniform& Uniform) {
  const int64_t n = PairCount(Sources, Targets);
  // The neutral targets steer the gains; a chart without them falls back to
  // ever more colourful ones.
  auto countBelow = [&](float threshold) {
    int64_t count = 0;
    for (int64_t i = 0; i < n; ++i) {
      const TBGRAPixel128& t = Targets.Data[i];
      if (PixelSaturationF(t) < threshold && (t.R > 0 || t.G > 0 || t.B > 0)) ++count;
    }
    return count;
  };
  float threshold = 0.12f;
  if (countBelow(threshold) < 2) {
    threshold = 0.33f;
    if (countBelow(threshold) < 2) {
      ShowMessageProc("No neutral colors found. Will try to match exposure by colored colors.");
      threshold = 0.63f;
    }
  }
  TImage128Holder targets(Targets.Width, Targets.Height);
  if (n > 0) {
    TImage128::Copy(targets.I, Targets);
    for (int64_t i = 0; i < n; ++i) {
      TBGRAPixel128& t = targets.I.Data[i];
      if (PixelSaturationF(t) >= threshold || AllZero(t)) t.A = 0;
    }
  }
  const TErrorPairs pairs(Sources, targets.I);
  if (pairs.Error(W) < 0) return false;

  if (OffsetsMode) {
    const float oR = W.OffsetR, oG = W.OffsetG, oB = W.OffsetB;
    MatrixIdentity(W);
    W.OffsetR = oR, W.OffsetG = oG, W.OffsetB = oB;
    TMixerMatrix best = W;
    double bestError = 1e8;
    double step = 0.01;
    TSearchRandom random(Uniform);
    for (int32_t j = 0; j < kSearchSteps; ++j) {
      if (j == 666666 || j == 1333333) step /= 3;
      const double e = pairs.DiagonalError(W);
      if (j == 0 || e < bestError) {
        best = W;
        bestError = e;
      }
      W = best;
      W.m00 += (random.Next() - 0.5) * step;
      W.m11 += (random.Next() - 0.5) * step;
      W.m22 += (random.Next() - 0.5) * step;
      W.OffsetR = static_cast<float>(W.OffsetR + (random.Next() - 0.5) * step * 0.1);
      W.OffsetG = static_cast<float>(W.OffsetG + (random.Next() - 0.5) * step * 0.1);
      W.OffsetB = static_cast<float>(W.OffsetB + (random.Next() - 0.5) * step * 0.1);
      const int32_t p = static_cast<int32_t>(int64_t(j) * 100 / kSearchSteps);
      if (Progress && (p & 1) != 0) Progress(p - 1);
    }
    W = best;
    return bestError >= 0;
  }

  MatrixZero(W);
  double sums[3] = {0, 0, 0};
  for (int64_t i = 0; i < n; ++i) {
    const TBGRAPixel128& s = Sources.Data[i];
    const TBGRAPixel128& t = targets.I.Data[i];
    if (!(t.A > 0)) continue;
    const float sc[3] = {s.R, s.G, s.B}, tc[3] = {t.R, t.G, t.B};
    for (int c = 0; c < 3; ++c) {
      if (!(sc[c] > 0.002f) || !(tc[c] < 1)) continue;
      W.At(c, c) += double(tc[c]) / sc[c] * tc[c];
      sums[c] += tc[c];
    }
  }
  for (int c = 0; c < 3; ++c) W.At(c, c) = sums[c] != 0 ? W.At(c, c) / sums[c] : 1.0;
  return sums[0] > 0 && sums[1] > 0 && sums[2] > 0;
}

bool FitColorMatrix(const TImage128& Sources, const TImage128& Targets, TMixerMatrix& M,
                    const TMatchProgress& Progress) {
  const int64_t n = PairCount(Sources, Targets);
  std::vector<int64_t> used;
  for (int64_t i = 0; i < n; ++i)
    if (Targets.Data[i].A != 0 && !AllZero(Targets.Data[i])) used.push_back(i);
  TMixerMatrix sum;
  double quality = 0;
  int64_t solved = 0;
  // A loose determinant threshold first; it is halved while the pairs are
  // too alike to give enough solutions.
  for (double t = 0.2; t >= 0.0015; t /= 2) {
    MatrixZero(sum);
    quality = 0;
    solved = 0;
    for (size_t a = 0; a < used.size(); ++a) {
      const TBGRAPixel128& s1 = Sources.Data[used[a]];
      const TBGRAPixel128& t1 = Targets.Data[used[a]];
      for (size_t b = a + 1; b < used.size(); ++b) {
        TMixerMatrix one;
        const float q =
            SolveMatrixFromPlaneTriangles(one, s1, Sources.Data[used[b]], t1, Targets.Data[used[b]], float(t));
        if (!(q > 0)) continue;
        for (int k = 0; k < 9; ++k) (&sum.m00)[k] += double(q) * (&one.m00)[k];
        quality += q;
        ++solved;
      }
      if (Progress) Progress(static_cast<int32_t>((a + 1) * 100 / used.size()));
    }
    if (quality > 3) break;
  }
  if (solved == 0 || quality <= 0.01) {
    ShowMessageProc("Matrix optimization error: not enough colors found");
    return false;
  }
  MatrixZero(M);
  for (int k = 0; k < 9; ++k) (&M.m00)[k] = (&sum.m00)[k] / quality;
  return true;
}

bool ColorCheckerMakeLinearizeCurves(TImage128& Sources, TImage128& Targets, std::vector<bool>& Flags, bool Strict,
                                     bool Smooth, TEnvelopeDots& Red, TEnvelopeDots& Green, TEnvelopeDots& Blue,
                                     std::string& Error) {
  Error.clear();
  const int64_t n = PairCount(Sources, Targets);
  if (static_cast<int64_t>(Flags.size()) < n) Flags.resize(static_cast<size_t>(n), false);
  for (int64_t i = 0; i < n; ++i) Sources.Data[i].A = 1;
  auto flagged = [&] {
    int64_t k = 0;
    for (int64_t i = 0; i < n; ++i) k += Flags[static_cast<size_t>(i)] ? 1 : 0;
    return k;
  };
  float threshold = 0.06f;
  if (flagged() < 2) {
    float mean = 0;
    const int64_t below = TImage128::MeanChromaBelow(Targets, mean, threshold);
    if (below < 4 || (below < 6 && n > 23) || mean > 0.75f * 0.06f) {
      threshold = 0.15f;
      float unused = 0;
      if (TImage128::MeanChromaBelow(Targets, unused, threshold) < 3) {
        if (!Strict) {
          Error = "Error: less than 3 neutral colors were found! Please check your reference values";
          return false;
        }
        SortImage128PairsByMinimum(Sources, Targets);
        if (!CheckColorPairsMonotonous(Sources, Targets) || !CheckColorPairsMonotonous(Targets, Sources)) {
          Error =
              "Error: less than 3 neutral colors were found and color series are not monotonous! Please check "
              "your reference values";
          return false;
        }
        for (int64_t i = 0; i < n; ++i) Flags[static_cast<size_t>(i)] = true;
      }
    }
    if (flagged() < 2)
      for (int64_t i = 0; i < n; ++i)
        Flags[static_cast<size_t>(i)] = PixelSaturationSoftF(Targets.Data[i]) < threshold;
  }

  TEnvelopeDots* curves[3] = {&Red, &Green, &Blue};
  const TEnvelopeDots::TEditScope lockR(Red), lockG(Green), lockB(Blue);
  for (int64_t i = 0; i < n; ++i) {
    if (!Flags[static_cast<size_t>(i)] || !(Sources.Data[i].A > 0)) continue;
    const TBGRAPixel128 ti = Targets.Data[i];
    double sumS[3] = {0, 0, 0}, sumT[3] = {0, 0, 0};
    int64_t count = 0;
    for (int64_t j = 0; j < n; ++j) {
      if (!Flags[static_cast<size_t>(j)] || !(Sources.Data[j].A > 0)) continue;
      const TBGRAPixel128& tj = Targets.Data[j];
      if (std::fabs(tj.R - ti.R) >= 0.01f || std::fabs(tj.G - ti.G) >= 0.01f || std::fabs(tj.B - ti.B) >= 0.01f)
        continue;
      const TBGRAPixel128& sj = Sources.Data[j];
      sumS[0] += sj.R, sumS[1] += sj.G, sumS[2] += sj.B;
      sumT[0] += tj.R, sumT[1] += tj.G, sumT[2] += tj.B;
      Sources.Data[j].A = 0;
      ++count;
    }
    if (count == 0) continue;
    int32_t x[3], y[3];
    bool taken = false;
    for (int c = 0; c < 3; ++c) {
      x[c] = RoundHalfEven<int32_t>(sumS[c] / double(count) * 16384);
      y[c] = RoundHalfEven<int32_t>(sumT[c] / double(count) * 32768);
      if (curves[c]->FindNearestPoint(x[c], 200) >= 0) taken = true;
    }
    if (taken) continue;
    for (int c = 0; c < 3; ++c) curves[c]->AddPoint(x[c], y[c], 200);
  }
  for (TEnvelopeDots* curve : curves) {
    if (curve->Count() < 2) curve->Reset(2);
    if (!Smooth) {
      curve->Recalc();
      continue;
    }
    curve->RemoveExtremes();
    curve->SmoothXY();
    if (curve->Count() > 7) curve->SmoothXY();
    if (curve->Count() > 15) {
      curve->SmoothXY();
      curve->SmoothXY();
    }
    curve->ExtendEnds(true, true, 0.9f);
  }
  return true;
}

void HueCurvesFromPairs(const TImage128& Sources, const TImage128& Targets, const std::vector<bool>& Neutral,
                        TColorModelConverter Forward, THueCurves& Curves) {
  TEnvelopeDots* all[3] = {&Curves.HueShift, &Curves.Chroma, &Curves.Lightness};
  for (TEnvelopeDots* c : all) {
    c->Clear();
    c->SetCyclic(true);
  }
  Curves.HueShift.Bipolar = 1;
  if (!Forward) return;
  struct TPolar {
    double L, Chroma, Hue, Saturation;
  };
  auto polar = [&](const TBGRAPixel128& p) {
    float l = 0, x = 0, y = 0;
    Forward(l, x, y, p.R, p.G, p.B);
    double hue = std::atan2(double(x), double(y));
    if (hue < 0) hue += kTwoPi;
    return TPolar{l, std::hypot(double(x), double(y)), hue, PixelSaturationF(p)};
  };
  const int64_t n = PairCount(Sources, Targets);
  std::vector<int64_t> kept;
  std::vector<TPolar> src, dst;
  double largestChroma = 0, largestSaturation = 0;
  for (int64_t i = 0; i < n; ++i) {
    const TBGRAPixel128& s = Sources.Data[i];
    const TBGRAPixel128& t = Targets.Data[i];
    const bool neutral = static_cast<size_t>(i) < Neutral.size() && Neutral[static_cast<size_t>(i)];
    if (neutral || PixelSaturationF(t) <= 0.1f || s.A == 0 || t.A == 0) continue;
    kept.push_back(i);
    src.push_back(polar(s));
    dst.push_back(polar(t));
    largestChroma = std::max(largestChroma, src.back().Chroma);
    largestSaturation = std::max(largestSaturation, dst.back().Saturation);
  }
  for (size_t k = 0; k < kept.size(); ++k) {
    const TPolar& s = src[k];
    TPolar t = dst[k];
    if (!(t.Saturation > 0.3 * largestSaturation) || !(s.Chroma > 0.2 * largestChroma) || !(s.L > 8) ||
        !(t.L < 85))
      continue;
    // The target hue on the near side of the source hue.
    while (t.Hue - s.Hue > std::numbers::pi) t.Hue -= kTwoPi;
    while (s.Hue - t.Hue > std::numbers::pi) t.Hue += kTwoPi;
    const int32_t x = RoundHalfEven<int32_t>(s.Hue / kTwoPi * 16384);
    Curves.HueShift.AddPoint(x, -RoundHalfEven<int32_t>((t.Hue - s.Hue) / kTwoPi * 32768), 100);
    Curves.Chroma.AddPoint(x, RoundHalfEven<int32_t>(t.Chroma / s.Chroma / 8 * 32768), 100);
    const double r = CubicSegmentRatio(static_cast<float>(t.L), static_cast<float>(s.L));
    Curves.Lightness.AddPoint(x, RoundHalfEven<int32_t>(r / (s.Chroma / 100) * 32768), 100);
  }
  Curves.HueShift.SmoothCyclic(1024, 0.7f);
  for (TEnvelopeDots* c : all) c->Recalc();
}
