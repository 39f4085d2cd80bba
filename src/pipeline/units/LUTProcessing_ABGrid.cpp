#include "pipeline/units/LUTProcessing_ABGrid.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "lut/LUTColorOperations.h"
#include "pipeline/units/LUTUnitNodeLoop.h"
#include "platform/PlatformMessages.h"

using vantorel::detail::GuardedStep;
using vantorel::detail::OutTakesNodesOf;
using vantorel::detail::TNodeFaults;

namespace {

constexpr double kPi = std::numbers::pi;

// The new lightness for dot brightness d (about -1..1) by luma mode Mode.
double LumaModeLightness(int32_t Mode, double L, double d) {
  switch (Mode) {
    case 0:
      // A cubic that keeps 0 and 100 and bends the middle up (d > 0) or
      // down (d < 0).
      if (d > 0) {
        const double t = L - 100;
        L = (1 - d) * L + d * (t * t * t / 10000 + 100);
      } else {
        L = 100 - (100 - L) * (1 + d) + d * (100 - L * L * L / 10000);
      }
      return L < 0 ? 0 : L;
    case 1:
      return std::clamp(L * std::exp2(d / 1.5), 0.0, 100.0);
    case 2:
      L += 20 * d;
      return L < 0 ? 0 : L;
    case 3:
      // Lightness beyond the limit that d sets is pulled half-way to it.
      if (d < 0 && 100 * d + 100 < L) return 0.5 * (100 * d + 100) + 0.5 * L;
      if (d > 0 && 100 * d > L) return 0.5 * 100 * d + 0.5 * L;
      return L;
    default:
      return L;
  }
}

// One lattice query: where the point goes, its brightness and its preview
// weight (the edited dot's influence or the selection's).
struct TQuery {
  float X, Y, Z = 0, S = 0;
};

enum class TQueryKind { Plain, DotWeight, Selection };

TQuery QueryLattice(const T2DEnvelopeDots& L, TQueryKind Kind, float X, float Y, int32_t Col, int32_t Row) {
  TQuery q{X, Y};
  switch (Kind) {
    case TQueryKind::Plain:
      L.Interpolation(q.X, q.Y, q.Z);
      break;
    case TQueryKind::DotWeight:
      L.InterpolationDotWeight(q.X, q.Y, q.Z, q.S, Col, Row);
      break;
    case TQueryKind::Selection:
      L.InterpolationSelection(q.X, q.Y, q.Z, q.S);
      break;
  }
  return q;
}

}  // namespace

TABGridAdjustments::TABGridAdjustments(TSectionPreset* Owner, TParameterList* List)
    : TLUTProcessingUnit(Owner, List, "ABGrid", "A/B") {
  ProcessingKind = pkProcess;
  ColorModel = lcsCustom;
  // Creation order is the order of the "^Sec" items and of the text form.
  Enabled = CreateParameter<TControlledParameterInteger>("Enabled", 0);
  Highlights = CreateParameter<TControlledParameterGrid>("Highlights", 9, 9, -1000, 1000, -1000, 1000);
  Shadows = CreateParameter<TControlledParameterGrid>("Shadows", 9, 9, -1000, 1000, -1000, 1000);
  HSThreshold = CreateParameter<TControlledParameterSingle>("HSThreshold", 0.5f);
  AffectShadows = CreateParameter<TControlledParameterInteger>("AffectShadows", 1);
  AffectHighlights = CreateParameter<TControlledParameterInteger>("AffectHighlights", 1);
  Double = CreateParameter<TControlledParameterInteger>("Double", 0);
  LumaMode = CreateParameter<TControlledParameterInteger>("LumaMode", 0);
  Brightness = CreateParameter<TControlledParameterSingle>("Brightness", 0.5f);
}

bool TABGridAdjustments::IsActive() { return Enabled->GetBoolean() || Brightness->Value != 0.5f; }

void TABGridAdjustments::SetActive(bool Active) { Enabled->SetBoolean(Active); }

void TABGridAdjustments::TransformColor(const THSLPixel128& Colour, THSLPixel128& Result) const {
  TPolarLab lab;
  HSLPixelToLab(Colour, lab);
  float x = 10 * lab.a, y = 10 * lab.b, z = 0;
  Highlights->Lattice->Interpolation(x, y, z);
  lab.a = x / 10;
  lab.b = y / 10;
  LabToHSLPixel(Result, lab);
}

void TABGridAdjustments::Process(T3DLut* In, T3DLut* Out, const TColorModelPreferences* Prefs) {
  ++ProcessCalls;
  if (!vantorel::detail::HaveInAndOut("TABGridAdjustments.Process", In, Out)) return;
  ProcessColorModelConversion(In, Out, lcsCustom, Prefs);
  if (!OutTakesNodesOf(*In, *Out)) return;

  bool S = false, H = false;
  double bOff = 0, e = 1;
  int32_t col = -1, row = -1;
  int32_t mode = 0;
  bool dbl = false;
  try {
    S = AffectShadows->GetBoolean() && Enabled->GetBoolean();
    H = AffectHighlights->GetBoolean() && Enabled->GetBoolean();
    bOff = UseBrightness ? 1 - 2 * static_cast<double>(Brightness->Value) : 0.0;
    e = std::pow(4.0, 2 * static_cast<double>(HSThreshold->Value) - 1);
    if (PreviewLattice != nullptr && PreviewLattice->EditCol >= 0) {
      col = PreviewLattice->EditCol;
      row = PreviewLattice->EditRow;
    }
    if (PreviewStep == 2 || PreviewStep == 5) S = H = true;
    mode = LumaMode->Value;
    dbl = Double->GetBoolean();
  } catch (...) {
    PlainMessageBox("Exception in ProcessTransform 1");
    return;
  }

  const uint8_t step = PreviewStep;
  // With both sides on, one grid acts fully everywhere: the weight is only
  // worked out where something reads it.
  const bool needWeight = dbl || step == 14 || S != H;
  const TQueryKind kind = step == 5 ? TQueryKind::DotWeight : step == 2 ? TQueryKind::Selection : TQueryKind::Plain;
  const T2DEnvelopeDots& high = *Highlights->Lattice;
  const T2DEnvelopeDots& shad = *Shadows->Lattice;
  auto node = [&](int64_t i, double& L, double& a, double& b, TNodeFaults& f) -> bool {
    const double L0 = L, a0 = a, b0 = b;

    // The shadows/highlights weight: 0 for black, 1 at L 100, 0.5 where
    // (L/100)^e is 0.5.
    double h = 0, p = 0;
    bool preview14 = false;
    GuardedStep(f, i, "Exception in ProcessTransform1.01 R=", false, [&] {
      if (needWeight) {
        const double x = std::max(L0, 0.0) / 100;
        h = std::sin(-std::cos(kPi * (e == 1 ? x : std::pow(x, e))) * kPi / 2) / 2 + 0.5;
      }
      if (step == 14) {
        L = h;
        a = 0.5;
        b = 1 - h;
        preview14 = true;
        return;
      }
      p = dbl ? 1.0 : h;
      if (S && !H) p = 1 - p;
      if (S && H) p = 1;
      if (!S && !H) p = 0;
    });
    if (preview14) return true;

    // The point in lattice units.
    double px = 10 * a0, py = 10 * b0, z = 0, s = 0;
    GuardedStep(f, i, "Exception in ProcessTransform3 R=", false, [&] {
      const float x = static_cast<float>(px), y = static_cast<float>(py);
      if (!dbl) {
        TQuery q{x, y};
        if (kind != TQueryKind::Plain || S || H) q = QueryLattice(high, kind, x, y, col, row);
        s = q.S;
        px = p * q.X + (1 - p) * px;
        py = p * q.Y + (1 - p) * py;
        z = p * q.Z;
      } else {
        TQuery qh{x, y}, qs{x, y};
        if (kind != TQueryKind::Plain || H) qh = QueryLattice(high, kind, x, y, col, row);
        if (kind != TQueryKind::Plain || S) qs = QueryLattice(shad, kind, x, y, col, row);
        px = h * qh.X + (1 - h) * qs.X;
        py = h * qh.Y + (1 - h) * qs.Y;
        z = h * qh.Z + (1 - h) * qs.Z;
        s = h * qh.S + (1 - h) * qs.S;
      }
    });

    double d = 0;
    GuardedStep(f, i, "Exception in ProcessTransform4 R=", false, [&] {
      a = px / 10;
      b = py / 10;
      // z is the interpolated dot brightness, -128..128.
      d = z / 127 - bOff;
    });

    GuardedStep(f, i, "Exception in ProcessTransform5 R=", false,
                [&] { L = (step == 2 || step == 5) ? 100 * s : LumaModeLightness(mode, L0, d); });
    return true;
  };
  vantorel::detail::ForEachModelNode(*Out, In->NodeCount, In->NumLevels,
                                     "Exception in ProcessTransform1 R=", "Exception in ProcessTransformAll R=", node);
  if (step == 14) Out->ColorSpace = lcsProfileRGB;
}
