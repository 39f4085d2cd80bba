#include "matching/ColorMatching.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "base/Filters.h"
#include "base/MiscPortable.h"
#include "base/Rounding.h"
#include "lut/LUTColorOperations.h"

namespace {

constexpr double TwoPi = 2.0 * std::numbers::pi;

// The fractional part with the sign of X (-0.25 stays -0.25).
double FracSigned(double x) { return x - std::trunc(x); }

int32_t Bins() { return ColorMatchHueBins; }

bool HasBlock(const TSample32& s, int32_t n) { return s.Data != nullptr && s.Count >= n; }

// Source := a copy of Source's first Count values, with that count.
void CopyValues(TSample32& dest, const TSample32& source, int32_t count) {
  std::copy(source.Data, source.Data + count, dest.Data);
  dest.Count = count;
}

}  // namespace

// ---- the source copies ----

void HalveForMatching(TImage32& image) {
  for (int pass = 0; pass < 2 && image.Data && image.Size > ColorMatchMaxPixels; ++pass) TImage32::HalfSize(image);
}

void AddMatchingNoise(TImage32& image, int32_t amplitude, std::mt19937_64& random) {
  if (!image.Data || amplitude <= 0) return;
  std::uniform_int_distribution<int32_t> draw(0, amplitude);
  for (int64_t i = 0; i < image.Size; ++i) {
    uint32_t p = image.Data[i];
    uint32_t out = p & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
      const int32_t v = std::min(255, static_cast<int32_t>((p >> shift) & 0xFF) + draw(random));
      out |= static_cast<uint32_t>(v) << shift;
    }
    image.Data[i] = out;
  }
}

bool PrepareMatchingImages(const TImageVBPP& work, const TImage64& reference, TImage32& source,
                           TImage32& referenceCopy, std::mt19937_64& random) {
  TImage32::Dispose(source);
  TImage32::Dispose(referenceCopy);
  if (work.IsEmpty() || !reference.Data || reference.Size <= 0) return false;
  TImage32::Realloc(source, work.GetWidth(), work.GetHeight());
  if (!source.Data) return false;
  work.CopyToImage32(source);
  TImage64::CopyToImage32(reference, referenceCopy);
  if (!referenceCopy.Data) {
    TImage32::Dispose(source);
    return false;
  }
  HalveForMatching(source);
  HalveForMatching(referenceCopy);
  AddMatchingNoise(referenceCopy, 1, random);
  return source.Data && referenceCopy.Data;
}

// ---- what the sliders describe ----

TLightnessRange MatchingLightnessRange(int32_t lumRange, double balancePosition) {
  TLightnessRange range;
  range.Low = (100.0 - lumRange) / 2.0;
  range.High = 100.0 - range.Low;
  range.Threshold = 100.0 * balancePosition;
  return range;
}

TLockedHue MatchingLockedHue(int32_t lockedHue, int32_t lockedRange, int32_t gridSize) {
  TLockedHue lock;
  lock.R = FracSigned(0.25 - lockedHue / 3600.0);
  lock.W = lockedRange / 100.0 / 3.0;
  lock.K = RoundHalfEven<int32_t>((gridSize - 1) * lock.W * 4.0);
  return lock;
}

// ---- the analysis ----

TColorMatchAnalysis::TColorMatchAnalysis() {
  Source.SetLength(ColorMatchHueBins + 1);
  Reference.SetLength(ColorMatchHueBins + 1);
  Source.SetCount(ColorMatchHueBins);
  Reference.SetCount(ColorMatchHueBins);
  for (TSample32Holder* h : {&SourceLightness, &SourceCumulative, &SourceChroma, &ReferenceLightness,
                             &ReferenceCumulative, &ReferenceChroma})
    if (h->I.Data) TSample32::Clear(h->I);
}

void FinishMatchingAnalysis(TColorMatchAnalysis& a, bool smoothing) {
  if (!a.Source.Allocated() || !a.Reference.Allocated()) throw std::runtime_error("no distributions");
  a.Source.SetCount(Bins());
  a.Reference.SetCount(Bins());
  TSample32* saturations[] = {&a.Source.Main.Saturation, &a.Source.Shadows.Saturation, &a.Reference.Main.Saturation,
                              &a.Reference.Shadows.Saturation};
  TSample32* amounts[] = {&a.Source.Main.Amount, &a.Source.Shadows.Amount, &a.Reference.Main.Amount,
                          &a.Reference.Shadows.Amount};
  // Which hues hold pixels, read before the filters spread the amounts.
  for (TColorDistributionPair* pair : {&a.Source, &a.Reference})
    for (int32_t z = 0; z < 2; ++z) {
      TColorDistributionZone& zone = pair->Zone(z);
      for (int32_t i = 0; i < Bins(); ++i) zone.Own.Data[i] = zone.Amount.Data[i] > 0 ? 1.0f : 0.0f;
    }
  if (smoothing) {
    for (TSample32* s : saturations) FilterMaxWindow3Loop(*s);
    for (TSample32* s : saturations) FilterWeightedWindow3Cyclic(*s);
    for (TSample32* s : amounts) FilterWeightedWindow3Cyclic(*s);
  }
  for (TSample32* s : amounts) TSample32::Normalize(*s);
  for (auto [histogram, cumulative] : {std::pair{&a.SourceLightness, &a.SourceCumulative},
                                       std::pair{&a.ReferenceLightness, &a.ReferenceCumulative}}) {
    if (!histogram->I.Data || !cumulative->I.Data) throw std::runtime_error("no lightness histogram");
    FilterMeanWindow5(histogram->I);
    FilterMeanWindow5(histogram->I);
    CopyValues(cumulative->I, histogram->I, histogram->I.Count);
    TSample32::PrefixSumExclusive(cumulative->I);
    TSample32::Normalize(cumulative->I);
  }
  a.Ready = true;
}

// ---- the steps of a match ----

void HueBinsToSpokeFrame(TSample32& bins, int32_t count) {
  if (!bins.Data || count < 4 || bins.Count < count || count % 4 != 0) return;
  std::vector<float> turned(static_cast<size_t>(count));
  for (int32_t k = 0; k < count; ++k)
    turned[static_cast<size_t>(k)] = bins.Data[((count / 4 - k) % count + count) % count];
  std::copy(turned.begin(), turned.end(), bins.Data);
  for (int32_t k = count; k < bins.Count; ++k) bins.Data[k] = bins.Data[k - count];
}

void AddLockedHueBump(TSample32& amount, double r, int32_t k) {
  if (k <= 0 || !amount.Data) return;
  const int32_t c = RoundHalfEven<int32_t>(Bins() * r);
  for (int32_t j = -k; j <= k; ++j) {
    const int32_t i = ((c + j) % Bins() + Bins()) % Bins();
    amount.Data[i] = static_cast<float>(amount.Data[i] + 0.4 * (k - j) / k);
  }
}

double LockWeight(double d, double r, double w) {
  if (w < 0.01) return 0.0;
  const double delta = std::abs(AngleDiff(static_cast<float>(TwoPi * d), static_cast<float>(TwoPi * r))) / TwoPi;
  return std::max(0.0, 1.0 - delta / std::max(w, 0.1));
}

double NearestTargetHue(const TSample32& referenceAmount, double d) {
  const int32_t b = RoundHalfEven<int32_t>(Bins() * d);
  auto m = [&](int32_t i) { return TSample32::MeanCyclic(referenceAmount, i, 4); };
  int32_t f = -1;
  while (f < Bins() && m(b + f + 1) <= m(b + f)) ++f;
  while (f < Bins() && m(b + f + 1) > m(b + f)) ++f;
  int32_t g = -1;
  while (g < Bins() && m(b - g - 1) <= m(b - g)) ++g;
  while (g < Bins() && m(b - g - 1) > m(b - g)) ++g;
  if (f >= Bins()) f = 0;
  if (g >= Bins()) g = 0;
  // Ties go backward.
  return g > f ? d + static_cast<double>(f) / Bins() : d - static_cast<double>(g) / Bins();
}

double RedistributedTargetHue(const TSample32& sourceCumulative, const TSample32& referenceCumulative, int32_t idx,
                              double o) {
  const double g = TSample32::MeanCyclicHue(sourceCumulative, 4 * idx - 2, 5);
  const double x = g - o;
  const double span = Bins() + 1;
  if (x < 0) return TSample32::InverseLookup(referenceCumulative, static_cast<float>(x + 1)) / span - 1.0;
  if (x < 1) return TSample32::InverseLookup(referenceCumulative, static_cast<float>(x)) / span;
  return TSample32::InverseLookup(referenceCumulative, static_cast<float>(x - 1)) / span + 1.0;
}

double SaturationFactor(double referenceSaturation, double sourceSaturation, double s) {
  if (referenceSaturation == 0 && sourceSaturation == 0) return 1.0;
  const double factor = (referenceSaturation + 0.001) * s / std::max(sourceSaturation + 0.001, 2.0) + (1.0 - s);
  return std::clamp(factor, 1.0 / MaxSaturationStretch, MaxSaturationStretch);
}

double UnfoldedStretch(double f, int32_t rows) {
  const int32_t last = rows - 1;
  if (!(f > 1) || last < 2) return f;
  // The ring StretchRow pins, as it chooses it.
  int32_t b = std::max(RoundHalfEven<int32_t>(last / f), 1);
  if (b > last) b = last - 1;
  return f * b < last ? f : (last - 0.5) / b;
}

double InverseLookupMiddle(const TSample32& table, float x) {
  const double first = TSample32::InverseLookup(table, x);
  if (!table.Data || table.Count < 2) return first;
  int32_t last = table.Count - 1;
  while (last >= 0 && table.Data[last] > x) --last;
  if (last < 0 || !(table.Data[last] == x)) return first;
  return (first + last) / 2.0;
}

void MatchLuminanceCurve(TEnvelopeDots& curve, const TSample32& sourceCumulative,
                         const TSample32& referenceCumulative, double l) {
  if (!HasBlock(sourceCumulative, 256) || !HasBlock(referenceCumulative, 256))
    throw std::runtime_error("no cumulative lightness");
  const TEnvelopeDots::TEditScope edit(curve);
  curve.Reset(2);
  for (int32_t p = 1; p <= 31; ++p) {
    const double t = sourceCumulative.Data[p * 255 / 31];
    const double t2 = InverseLookupMiddle(referenceCumulative, static_cast<float>(t)) / 256.0;
    const double y = l * t2 + (1.0 - l) * p / 31.0;
    curve.AddPoint(p * TEnvelopeDots::MaxX / 31, RoundHalfEven<int32_t>(TEnvelopeDots::MaxY * y), 100);
  }
  while (curve.SimplifyCollinear()) {
  }
  for (int i = 0; i < 5; ++i) curve.SmoothXY();
}

// ---- white balance ----

TMatchColor MatchingWhiteBalanceColor(const TMatchColor& source, const TMatchColor& reference, double k) {
  if (source.R < 0.0001 || source.G < 0.0001 || source.B < 0.0001) return {};
  return {std::pow(reference.R / source.R, k), std::pow(reference.G / source.G, k),
          std::pow(reference.B / source.B, k)};
}

void WhiteBalancePositions(double r, double g, double b, bool invert, double& temperature, double& tint,
                           bool* tintRefused) {
  double kt = 1, kg = 1;
  if (tintRefused) *tintRefused = false;
  if (r >= 0.00001) {
    kt = std::sqrt(b / r);
    kg = std::sqrt(g / r / kt);
  }
  if (invert) {
    kt = 1.0 / kt;
    if (std::abs(kg) <= 0.0001) {
      if (tintRefused) *tintRefused = true;
    } else {
      kg = 1.0 / kg;
    }
  }
  temperature = std::clamp(std::log2(kt) / 4.6 + 0.5, 0.0, 1.0);
  tint = std::clamp(std::log2(kg) / 2.4 + 0.5, 0.0, 1.0);
}

// ---- the hue strip ----

uint32_t HueScaleColor(TColorModelConverter inverse, double t) {
  float r = 0, g = 0, b = 0;
  inverse(r, g, b, 50.0f, static_cast<float>(100.0 * std::cos(TwoPi * t)),
          static_cast<float>(100.0 * std::sin(TwoPi * t)));
  auto level = [](float v) { return static_cast<uint32_t>(std::clamp(RoundHalfEven<int32_t>(255.0 * v), 0, 255)); };
  return level(r) | (level(g) << 8) | (level(b) << 16);
}

// ---- the A/B grid commands ----

void HueEqualizingShifts(TSample32& h) {
  if (!h.Data || h.Count < 2) return;
  for (int i = 0; i < 3; ++i) FilterMeanWindow3Cyclic(h);
  TSample32::PrefixSumExclusive(h);
  TSample32::Normalize(h);
  TSample32::SubtractRamp(h);
  TSample32::AddConst(h, -TSample32::Mean(h));
}

namespace {

void RotateAboutCentre(const T2DEnvelopeDots& grid, TDotPoint& dot, double angle) {
  const int32_t cx = (grid.MinX + grid.MaxX) / 2, cy = (grid.MinY + grid.MaxY) / 2;
  dot.X -= cx;
  dot.Y -= cy;
  dot.Rotate(static_cast<float>(angle));
  dot.X += cx;
  dot.Y += cy;
}

}  // namespace

void RotateRimDots(T2DEnvelopeDots& grid, const TSample32& shifts, double gain) {
  if (!grid.HasDots() || grid.Rows < 2 || !shifts.Data) return;
  const int32_t n = std::min(grid.Cols, shifts.Count);
  for (int32_t i = 0; i < n; ++i)
    RotateAboutCentre(grid, grid.Dots[static_cast<size_t>(i)][static_cast<size_t>(grid.Rows - 1)],
                      -shifts.Data[i] * TwoPi * gain);
}

// ---- writing the document ----

namespace {

// Holds the update lock and the calculator pause, and gives both back on
// every way out, a failure included.
class TMatchingWriteGuard {
public:
  explicit TMatchingWriteGuard(TColorMatchDocument& document) : FDocument(document) {
    FDocument.RaiseUpdateLock();
    FLocked = true;
    FDocument.PauseCalculator();
    FPaused = true;
  }
  ~TMatchingWriteGuard() {
    if (FPaused) FDocument.UnpauseCalculator();
    if (FLocked) FDocument.LowerUpdateLock();
  }
  TMatchingWriteGuard(const TMatchingWriteGuard&) = delete;
  TMatchingWriteGuard& operator=(const TMatchingWriteGuard&) = delete;

private:
  TColorMatchDocument& FDocument;
  bool FLocked = false;
  bool FPaused = false;
};

void MatchZone(TColorMatchDocument& document, TColorMatchAnalysis& a, const TColorMatchSettings& settings,
               const TLockedHue& lock, int32_t zone, int32_t& column) {
  TSample32& src = a.SourceAmount.I;
  TSample32& ref = a.ReferenceAmount.I;
  TSample32& srcSat = a.SourceSaturation.I;
  TSample32& refSat = a.ReferenceSaturation.I;
  const TColorDistributionZone& sz = a.Source.Zone(zone);
  const TColorDistributionZone& rz = a.Reference.Zone(zone);
  CopyValues(src, sz.Amount, Bins() + 1);
  CopyValues(ref, rz.Amount, Bins() + 1);
  CopyValues(srcSat, sz.Saturation, Bins());
  CopyValues(refSat, rz.Saturation, Bins());
  TSample32& srcOwn = a.SourceOwn.I;
  TSample32& refOwn = a.ReferenceOwn.I;
  CopyValues(srcOwn, sz.Own, Bins());
  CopyValues(refOwn, rz.Own, Bins());
  // Each spoke of the lattice is matched with the hues along its own
  // direction: the arrays follow the spokes from here on.
  for (TSample32* s : {&src, &ref, &srcSat, &refSat, &srcOwn, &refOwn}) HueBinsToSpokeFrame(*s, Bins());
  TSample32Holder srcLightness{Bins()}, refLightness{Bins()};
  CopyValues(srcLightness.I, sz.Lightness, Bins());
  CopyValues(refLightness.I, rz.Lightness, Bins());
  for (TSample32* s : {&srcLightness.I, &refLightness.I}) HueBinsToSpokeFrame(*s, Bins());

  const bool redistribute = settings.HueMethod != HueNearest;
  if (redistribute) {
    const float gain = 100.0f / static_cast<float>(std::max(settings.Area, 1));
    for (TSample32* s : {&src, &ref}) {
      TSample32::Scale(*s, gain);
      TSample32::Clip(*s);
    }
  } else {
    const double areaPosition = (settings.Area - 10) / 90.0;
    for (TSample32* s : {&src, &ref}) {
      TSample32::Normalize(*s);
      TSample32::AddConst(*s, static_cast<float>(-(0.4 * areaPosition) - 0.01));
      TSample32::ClipNegative(*s);
    }
  }
  if (zone == 0) document.ShowHueScales(src, srcSat, srcLightness.I, ref, refSat, refLightness.I);
  AddLockedHueBump(src, lock.R, lock.K);
  AddLockedHueBump(ref, lock.R, lock.K);
  if (settings.Smoothing) {
    FilterWeightedWindow3Cyclic(src);
    FilterWeightedWindow3Cyclic(ref);
  }
  double o = 0;
  if (redistribute) {
    TSample32::PrefixSumExclusive(src);
    TSample32::Normalize(src);
    TSample32::AddConst(src, static_cast<float>(lock.R - TSample32::GetInterpolated(src, Bins() * lock.R)));
    TSample32::PrefixSumExclusive(ref);
    TSample32::Normalize(ref);
    o = lock.R - TSample32::GetInterpolated(ref, static_cast<float>(Bins() * lock.R));
  }
  src.Count = Bins();
  ref.Count = Bins();

  T2DEnvelopeDots& grid = document.MatchingGrid(zone);
  if (!grid.HasDots() || grid.Rows < 2) throw std::runtime_error("the lattice has no spokes");
  const int32_t columns = grid.Cols;
  for (int32_t idx = 0; idx < columns; ++idx) {
    column = idx;
    const double d = static_cast<double>(idx) / columns;
    const double lambda = LockWeight(d, lock.R, lock.W);
    double t = redistribute ? RedistributedTargetHue(src, ref, idx, o) : NearestTargetHue(ref, d);
    t = d - (d - t) * settings.Hue;
    RotateAboutCentre(grid, grid.Dots[static_cast<size_t>(idx)][static_cast<size_t>(grid.Rows - 1)],
                      TwoPi * (d - t) * (1.0 - lambda));
    const int32_t refStart = RoundHalfEven<int32_t>(FracSigned(t) * Bins() - 2), srcStart = 4 * idx - 2;
    const double sRef = TSample32::MeanCyclic(refSat, refStart, 5);
    const double sSrc = TSample32::MeanCyclic(srcSat, srcStart, 5);
    // A hue one image lacks has a saturation filled in from its neighbours:
    // nothing to compare, so the column keeps its chroma.
    const bool bothOwn =
        TSample32::MeanCyclic(srcOwn, srcStart, 5) > 0 && TSample32::MeanCyclic(refOwn, refStart, 5) > 0;
    const double sigma = bothOwn ? SaturationFactor(sRef, sSrc, settings.Saturation) : 1.0;
    grid.StretchRow(idx, static_cast<float>(UnfoldedStretch((1.0 - 0.5 * lambda) * sigma + 0.5 * lambda, grid.Rows)));
    if (settings.PreviewLockedHues) {
      const bool locked = AngleInRange(static_cast<float>(TwoPi * (lock.R + lock.W)),
                                       static_cast<float>(TwoPi * (lock.R - lock.W)), static_cast<float>(TwoPi * d));
      grid.DistributeRow(idx, locked ? 1270 : -1270, static_cast<float>(sigma));
    }
  }
  column = -1;
  grid.InterpolateUntouchedDots();
  document.GridMatched(zone);
}

}  // namespace

void RunColorMatching(TColorMatchDocument& document, TColorMatchAnalysis& a, const TColorMatchSettings& settings,
                      int32_t& column) {
  column = -1;
  const TMatchingWriteGuard guard(document);
  if (!a.Ready || !a.Source.Allocated() || !a.Reference.Allocated() || !a.SourceAmount.I.Data || !a.ReferenceAmount.I.Data || !a.SourceSaturation.I.Data ||
      !a.ReferenceSaturation.I.Data)
    throw std::runtime_error("the colours have not been analysed");
  document.PrepareMatchingGrids(settings.Double, ColorMatchGridSize);
  for (TColorDistributionPair* pair : {&a.Source, &a.Reference})
    for (int32_t z = 0; z < 2; ++z) CloseCycle(pair->Zone(z).Amount);
  const TLockedHue lock = MatchingLockedHue(settings.LockedHue, settings.LockedRange, ColorMatchGridSize);
  const int32_t passes = settings.Double ? 2 : 1;
  for (int32_t z = 0; z < passes; ++z) MatchZone(document, a, settings, lock, z, column);
  for (TColorDistributionPair* pair : {&a.Source, &a.Reference}) pair->SetCount(Bins());
  MatchLuminanceCurve(document.LuminanceCurve(), a.SourceCumulative.I, a.ReferenceCumulative.I, settings.Luminance);
  document.MatchingCurvesSet(settings.CurvesGrading);
}
