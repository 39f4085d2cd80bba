#include "pipeline/units/LUTProcessing_ABGrid.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/LumaModes.h"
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

// What one call reads of the unit, once: which sides the grid acts on, the
// brightness offset, the weight exponent, the edited dot and the previews.
struct TABSettings {
  bool S = false, H = false;  // the grid acts on shadows, on highlights
  double BOff = 0, E = 1;
  int32_t Col = -1, Row = -1;
  int32_t Mode = 0;
  bool Double = false;
  uint8_t Step = 0;
  // With both sides on, one grid acts fully everywhere: the weight is only
  // worked out where something reads it.
  bool NeedWeight = false;
  TQueryKind Kind = TQueryKind::Plain;
  const T2DEnvelopeDots* High = nullptr;
  const T2DEnvelopeDots* Shadows = nullptr;
};

// One node on its way through the grid: where it started, its weights, the
// point in lattice units, the dot brightness and the preview weight.
struct TABNode {
  double L0, a0, b0;
  double h = 0, p = 0;
  double px = 10 * a0, py = 10 * b0, z = 0, s = 0;
  double d = 0;
};

// The shadows/highlights weight h (0 for black, 1 at L 100, 0.5 where
// (L/100)^e is 0.5) and the single grid's weight p.
inline void Weigh(const TABSettings& S, TABNode& n) {
  if (S.NeedWeight) {
    const double x = std::max(n.L0, 0.0) / 100;
    n.h = std::sin(-std::cos(kPi * (S.E == 1 ? x : std::pow(x, S.E))) * kPi / 2) / 2 + 0.5;
  }
  if (S.Step == 14) return;
  n.p = S.Double ? 1.0 : n.h;
  if (S.S && !S.H) n.p = 1 - n.p;
  if (S.S && S.H) n.p = 1;
  if (!S.S && !S.H) n.p = 0;
}

// One lattice: the point moved by the Highlights lattice as far as p says.
inline void SingleGridPoint(const TABSettings& S, TABNode& n) {
  const float x = static_cast<float>(n.px), y = static_cast<float>(n.py);
  TQuery q{x, y};
  if (S.Kind != TQueryKind::Plain || S.S || S.H) q = QueryLattice(*S.High, S.Kind, x, y, S.Col, S.Row);
  n.s = q.S;
  n.px = n.p * q.X + (1 - n.p) * n.px;
  n.py = n.p * q.Y + (1 - n.p) * n.py;
  n.z = n.p * q.Z;
}

// "Double": the two lattices blended by the weight h.
inline void DoubleGridPoint(const TABSettings& S, TABNode& n) {
  const float x = static_cast<float>(n.px), y = static_cast<float>(n.py);
  TQuery qh{x, y}, qs{x, y};
  if (S.Kind != TQueryKind::Plain || S.H) qh = QueryLattice(*S.High, S.Kind, x, y, S.Col, S.Row);
  if (S.Kind != TQueryKind::Plain || S.S) qs = QueryLattice(*S.Shadows, S.Kind, x, y, S.Col, S.Row);
  n.px = n.h * qh.X + (1 - n.h) * qs.X;
  n.py = n.h * qh.Y + (1 - n.h) * qs.Y;
  n.z = n.h * qh.Z + (1 - n.h) * qs.Z;
  n.s = n.h * qh.S + (1 - n.h) * qs.S;
}

// The settings of one call; false, after the report, when they cannot be
// read.
bool ReadSettings(const TABGridAdjustments& U, TABSettings& S) {
  try {
    S.S = U.AffectShadows->GetBoolean() && U.Enabled->GetBoolean();
    S.H = U.AffectHighlights->GetBoolean() && U.Enabled->GetBoolean();
    S.BOff = U.UseBrightness ? 1 - 2 * static_cast<double>(U.Brightness->Value) : 0.0;
    S.E = std::pow(4.0, 2 * static_cast<double>(U.HSThreshold->Value) - 1);
    if (U.PreviewLattice != nullptr && U.PreviewLattice->EditCol >= 0) {
      S.Col = U.PreviewLattice->EditCol;
      S.Row = U.PreviewLattice->EditRow;
    }
    if (U.PreviewStep == 2 || U.PreviewStep == 5) S.S = S.H = true;
    S.Mode = U.LumaMode->Value;
    S.Double = U.Double->GetBoolean();
  } catch (...) {
    PlainMessageBox("Exception in ProcessTransform 1");
    return false;
  }
  S.Step = U.PreviewStep;
  S.NeedWeight = S.Double || S.Step == 14 || S.S != S.H;
  S.Kind = S.Step == 5 ? TQueryKind::DotWeight : S.Step == 2 ? TQueryKind::Selection : TQueryKind::Plain;
  S.High = U.Highlights->Lattice.get();
  S.Shadows = U.Shadows->Lattice.get();
  return true;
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
  TABSettings S;
  if (!ReadSettings(*this, S)) return;

  auto node = [&S](int64_t i, double& L, double& a, double& b, TNodeFaults& f) -> bool {
    TABNode n{L, a, b};
    const bool weighed = GuardedStep(f, i, "Exception in ProcessTransform1.01 R=", false, [&] { Weigh(S, n); });
    if (weighed && S.Step == 14) {
      // The weight itself is the preview.
      L = n.h;
      a = 0.5;
      b = 1 - n.h;
      return true;
    }
    GuardedStep(f, i, "Exception in ProcessTransform3 R=", false, [&] {
      if (S.Double)
        DoubleGridPoint(S, n);
      else
        SingleGridPoint(S, n);
    });
    GuardedStep(f, i, "Exception in ProcessTransform4 R=", false, [&] {
      a = n.px / 10;
      b = n.py / 10;
      // z is the interpolated dot brightness, -128..128.
      n.d = n.z / DotBrightnessScale - S.BOff;
    });
    GuardedStep(f, i, "Exception in ProcessTransform5 R=", false,
                [&] { L = (S.Step == 2 || S.Step == 5) ? 100 * n.s : LumaModeLightness(S.Mode, n.L0, n.d); });
    return true;
  };
  vantorel::detail::ForEachModelNode(*Out, In->NodeCount, In->NumLevels,
                                     "Exception in ProcessTransform1 R=", "Exception in ProcessTransformAll R=", node);
  if (S.Step == 14) Out->ColorSpace = lcsProfileRGB;
}
