#include "lut/dng_types.h"

#include <algorithm>
#include <cmath>

#include "colour/ColorHSL.h"
#include "colour/LogGamma.h"

namespace {

// Cell index and fraction of a coordinate on an axis of n nodes, clamped to
// the axis: colours slightly outside 0..1 (or NaN) use the edge node.
void AxisCell(double x, int32_t n, int64_t& i0, int64_t& i1, double& f) {
  if (!(x > 0.0)) x = 0.0;
  const double top = n - 1;
  if (x > top) x = top;
  i0 = static_cast<int64_t>(x);
  i1 = std::min<int64_t>(i0 + 1, n - 1);
  f = x - static_cast<double>(i0);
}

}  // namespace

int64_t TDNGHSVTable::GridSize() const {
  if (HueDivisions < 1 || SaturationDivisions < 1 || ValueDivisions < 1) return 0;
  // No file holds 2^40 entries; larger products (which could overflow even
  // 64 bits) count as no grid at all.
  constexpr int64_t limit = int64_t(1) << 40;
  const int64_t hs = static_cast<int64_t>(HueDivisions) * SaturationDivisions;
  if (hs > limit / ValueDivisions) return 0;
  return hs * ValueDivisions;
}

bool TDNGHSVTable::AllFinite() const {
  return std::all_of(Entries.begin(), Entries.end(), [](const TDNGHSVEntry& e) {
    return std::isfinite(e.HueShift) && std::isfinite(e.SatScale) && std::isfinite(e.ValScale);
  });
}

void TDNGHSVTable::Lookup(float& H, float& S, float& V) const {
  const int64_t grid = GridSize();
  if (grid == 0 || static_cast<int64_t>(Entries.size()) != grid) return;
  const int32_t hd = HueDivisions, sd = SaturationDivisions, vd = ValueDivisions;

  // A hue outside one turn (only a caller's error or a non-number) is
  // brought into 0..360 so that the hue index cannot leave the table.
  double hue = H;
  if (!std::isfinite(hue)) hue = 0.0;
  if (hue < 0.0) hue += 360.0;
  if (hue < 0.0 || hue >= 360.0) {
    hue = std::fmod(hue, 360.0);
    if (hue < 0.0) hue += 360.0;
  }
  double h = hue / 360.0 * hd;
  int64_t i0 = static_cast<int64_t>(h);
  if (i0 >= hd) {
    h -= hd;
    i0 = 0;
  }
  const int64_t i1 = (i0 + 1) % hd;
  const double fh = h - static_cast<double>(i0);

  int64_t j0, j1, k0, k1;
  double fs, fv;
  AxisCell(static_cast<double>(sd - 1) * S, sd, j0, j1, fs);
  AxisCell(static_cast<double>(vd - 1) * V, vd, k0, k1, fv);

  auto at = [&](int64_t v, int64_t hh, int64_t s) -> const TDNGHSVEntry& {
    return Entries[static_cast<size_t>(s + sd * (hh + hd * v))];
  };
  double shift = 0.0, sat = 0.0, val = 0.0;
  for (int c = 0; c < 8; ++c) {
    const bool hb = c & 1, sb = c & 2, vb = c & 4;
    const double w = (hb ? fh : 1.0 - fh) * (sb ? fs : 1.0 - fs) * (vb ? fv : 1.0 - fv);
    const TDNGHSVEntry& e = at(vb ? k1 : k0, hb ? i1 : i0, sb ? j1 : j0);
    shift += w * e.HueShift;
    sat += w * e.SatScale;
    val += w * e.ValScale;
  }
  double outH = hue + shift;
  if (outH > 360.0) outH -= 360.0;
  H = static_cast<float>(outH);
  S = static_cast<float>(S * sat);
  V = static_cast<float>(V * val);
}

void TDNGHSVTable::ProcessRGB(float& R, float& G, float& B, int32_t Encoding) const {
  float h, s, v;
  RGBToHSV(h, s, v, R, G, B);
  if (Encoding > 0) v = LinearToGammaSRGB(v);
  Lookup(h, s, v);
  if (Encoding > 0) v = GammaSRGBToLinear(v);
  HSVToRGB(R, G, B, h, s, v);
}

float TDNGHVTable::Evaluate(float x) const {
  if (Points.size() < 2) return 1.0f;
  const TDNGHVPoint& first = Points.front();
  if (x < first.X) {
    if (first.X > 0.0f) return static_cast<float>(static_cast<double>(first.Y) * x / first.X);
    // Linear ProPhoto values a little below 0 keep the curve's start
    // rather than jumping to white.
    return first.Y;
  }
  for (size_t i = 0; i + 1 < Points.size(); ++i) {
    const double x0 = Points[i].X, x1 = Points[i + 1].X;
    if (!(x1 > x0) || !(x >= x0 && x <= x1)) continue;
    const double t = (x - x0) / (x1 - x0);
    return static_cast<float>((1.0 - t) * Points[i].Y + t * Points[i + 1].Y);
  }
  // Values above the last point keep the curve's end.
  if (x > Points.back().X) return Points.back().Y;
  return 1.0f;
}

bool TDNGHVTable::AllFinite() const {
  return std::all_of(Points.begin(), Points.end(),
                     [](const TDNGHVPoint& p) { return std::isfinite(p.X) && std::isfinite(p.Y); });
}

bool TDNGHVTable::IsAscending() const {
  for (size_t i = 1; i < Points.size(); ++i)
    if (!(Points[i].X >= Points[i - 1].X)) return false;
  return true;
}

namespace {

// In ascending points with x in [first x, last x] and not NaN, End is the
// first point from index 1 on whose x is at least x: the value there, the
// first segment of positive width that holds x (for x equal to the first x,
// the one that ends at the first point beyond it).
float BlendAscending(const TDNGHVArray& points, TDNGHVArray::const_iterator end, float x) {
  if (end != points.end() && end->X == x && (end - 1)->X == x)
    end = std::upper_bound(points.begin(), points.end(), x, [](float v, const TDNGHVPoint& p) { return v < p.X; });
  if (end == points.end()) return 1.0f;
  const TDNGHVPoint& a = *(end - 1);
  const double x0 = a.X, x1 = end->X;
  const double t = (x - x0) / (x1 - x0);
  return static_cast<float>((1.0 - t) * a.Y + t * end->Y);
}

// Whether index J (1 .. n - 1) is the first point from index 1 on whose x
// is at least x, in ascending points.
bool IsFirstReaching(const TDNGHVArray& points, size_t j, float x) {
  return points[j].X >= x && (j == 1 || points[j - 1].X < x);
}

TDNGHVArray::const_iterator SearchFirstReaching(const TDNGHVArray& points, float x) {
  return std::lower_bound(points.begin() + 1, points.end(), x, [](const TDNGHVPoint& p, float v) { return p.X < v; });
}

}  // namespace

float TDNGHVTable::EvaluateAscending(float x) const {
  if (Points.size() < 2) return 1.0f;
  const TDNGHVPoint& first = Points.front();
  if (x < first.X) return Evaluate(x);
  if (x > Points.back().X) return Points.back().Y;
  if (std::isnan(x)) return 1.0f;
  // Curves usually have evenly spaced points: the first point at or beyond x
  // is guessed from x and only checked, and a wrong guess is left to the
  // bisection. Either way it is the same point.
  const size_t n = Points.size();
  const double span = static_cast<double>(Points.back().X) - first.X;
  auto end = Points.end();
  if (span > 0) {
    const double at = (static_cast<double>(x) - first.X) / span * static_cast<double>(n - 1);
    const size_t j = std::min(n - 1, 1 + static_cast<size_t>(at));
    if (IsFirstReaching(Points, j, x)) end = Points.begin() + static_cast<ptrdiff_t>(j);
  }
  if (end == Points.end()) end = SearchFirstReaching(Points, x);
  return BlendAscending(Points, end, x);
}

namespace {

// Steps of the table per float: a step then holds a float or two where the
// floats are even, and the table stays small.
constexpr size_t kStepsPerKey = 4;
// How far a lookup walks from its step's start before it searches.
constexpr size_t kLongestWalk = 8;

std::vector<float> Xs(const TDNGHVArray& points) {
  std::vector<float> xs(points.size());
  for (size_t i = 0; i < points.size(); ++i) xs[i] = points[i].X;
  return xs;
}

}  // namespace

TAscendingSteps::TAscendingSteps(std::vector<float> keys, size_t from) : FKeys(std::move(keys)), FFrom(from) {
  if (FFrom >= FKeys.size()) return;
  FLow = FKeys[FFrom];
  const double span = static_cast<double>(FKeys.back()) - FLow;
  if (!(span > 0) || !std::isfinite(span)) return;
  const size_t steps = kStepsPerKey * (FKeys.size() - FFrom);
  FScale = static_cast<double>(steps) / span;
  FStart.resize(steps + 1);
  size_t j = FFrom;
  for (size_t k = 0; k <= steps; ++k) {
    const double start = FLow + static_cast<double>(k) / FScale;
    while (j + 1 < FKeys.size() && FKeys[j] < start) ++j;
    FStart[k] = static_cast<uint32_t>(j);
  }
}

size_t TAscendingSteps::FirstReaching(float x) const {
  const auto first = FKeys.begin() + static_cast<ptrdiff_t>(std::min(FFrom, FKeys.size()));
  auto search = [&] { return static_cast<size_t>(std::lower_bound(first, FKeys.end(), x) - FKeys.begin()); };
  // Below the range, above it or not a number: the search decides.
  if (FStart.empty() || !(x > FLow) || !(x <= FKeys.back())) return search();
  const double at = (static_cast<double>(x) - FLow) * FScale;
  size_t j = FStart[std::min(FStart.size() - 1, static_cast<size_t>(at))];
  // The step's start is only a hint (its bound was rounded apart from x):
  // the walk and the check decide, and an index still not found is
  // searched for.
  for (size_t walk = 0; walk < kLongestWalk && j + 1 < FKeys.size() && FKeys[j] < x; ++walk) ++j;
  if (FKeys[j] >= x && (j == FFrom || FKeys[j - 1] < x)) return j;
  return search();
}

TDNGCurveLookup::TDNGCurveLookup(const TDNGHVTable& curve) : FCurve(&curve), FSteps(Xs(curve.Points), 1) {}

float TDNGCurveLookup::Evaluate(float x) const {
  const TDNGHVArray& points = FCurve->Points;
  if (points.size() < 2 || !(x >= points.front().X) || x > points.back().X) return FCurve->EvaluateAscending(x);
  return BlendAscending(points, points.begin() + static_cast<ptrdiff_t>(FSteps.FirstReaching(x)), x);
}

double AddToDouble(int32_t I, double D) { return I + D; }
