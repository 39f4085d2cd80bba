#include "pipeline/units/LUTProcessing_CLGrid.h"

#include <cmath>
#include <numbers>

#include "lut/LUTColorOperations.h"
#include "pipeline/units/LUTUnitNodeLoop.h"
#include "platform/PlatformMessages.h"

using vantorel::detail::OutTakesNodesOf;
using vantorel::detail::TNodeFaults;

TCLGridAdjustments::TCLGridAdjustments(TSectionPreset* Owner, TParameterList* List)
    : TLUTProcessingUnit(Owner, List, "CLGrid", "C/L") {
  ProcessingKind = pkProcess;
  ColorModel = lcsCustom;
  // Creation order is the order of the "^Sec" items and of the text form.
  Enabled = CreateParameter<TControlledParameterInteger>("Enabled", 0);
  AL = CreateParameter<TControlledParameterGrid>("AL", 9, 9, -1000, 1000, 0, 1000);
  BL = CreateParameter<TControlledParameterGrid>("BL", 9, 9, -1000, 1000, 0, 1000);
  GridRotation = CreateParameter<TControlledParameterSingle>("GridRotation", 0.5f);
}

bool TCLGridAdjustments::WorksInComputation() const {
  const uint8_t s = PreviewStep;
  return (EnabledCopy != 0 && s != 2 && s != 5) || s == 3 || s == 4 || s == 6 || s == 7;
}

void TCLGridAdjustments::Process(T3DLut* In, T3DLut* Out, const TColorModelPreferences* Prefs) {
  ++ProcessCalls;
  if (!vantorel::detail::HaveInAndOut("TCLGridAdjustments.Process", In, Out)) return;
  if (!WorksInComputation()) {
    Out->CopyFrom(In);
    return;
  }
  ProcessColorModelConversion(In, Out, lcsCustom, Prefs);
  if (!OutTakesNodesOf(*In, *Out)) return;

  int32_t col = -1, row = -1;
  if (PreviewLattice != nullptr && PreviewLattice->EditCol >= 0) {
    col = PreviewLattice->EditCol;
    row = PreviewLattice->EditRow;
  }
  const double theta = (static_cast<double>(GridRotation->Value) - 0.5) * std::numbers::pi;
  const double sn = std::sin(theta), cs = std::cos(theta);
  const double k = AxisScale;
  const uint8_t step = PreviewStep;
  const T2DEnvelopeDots& al = *AL->Lattice;
  const T2DEnvelopeDots& bl = *BL->Lattice;
  // Steps of one node; (L, a, b) is changed in place.
  auto transform = [&](double& L, double& a, double& b) {
    const float u = static_cast<float>(k * (10 * a * cs - 10 * b * sn));
    const float v = static_cast<float>(k * (10 * a * sn + 10 * b * cs));
    if (L > 100) L = 100;
    const float y = static_cast<float>(10 * L);
    float x = 0, yy = y, z = 0, w = 0;
    switch (step) {
      case 6:
      case 7:
        // The edited dot's influence shown as lightness, chroma kept.
        x = step == 6 ? u : v;
        (step == 6 ? al : bl).InterpolationDotWeight(x, yy, z, w, col, row);
        L = 100 * static_cast<double>(w);
        return;
      case 3:
      case 4:
        // The selection's influence shown as lightness.
        x = step == 3 ? u : v;
        (step == 3 ? al : bl).InterpolationSelection(x, yy, z, w);
        L = 100 * static_cast<double>(w);
        return;
      default:
        break;
    }
    float uA = u, yA = y, zA = 0, vB = v, yB = y, zB = 0;
    al.Interpolation(uA, yA, zA);
    bl.Interpolation(vB, yB, zB);
    // Each lattice's brightness pushes along the other one's axis.
    const double F = (static_cast<double>(uA) - u) + zB * 5 / 1.28;
    const double D = (static_cast<double>(vB) - v) + zA * 5 / 1.28;
    const double E = (static_cast<double>(yA) - y) + (static_cast<double>(yB) - y);
    L += E / 10;
    a += (F * cs + D * sn) / 10 / k;
    b += (-F * sn + D * cs) / 10 / k;
  };

  vantorel::detail::ForEachModelNode(
      *Out, In->NodeCount, In->NumLevels, nullptr,
      "Exception in ProcessCLGrid R=", [&](int64_t i, double& L, double& a, double& b, TNodeFaults& f) {
        // A failing node keeps what it reached, unclamped.
        if (vantorel::detail::GuardedStep(f, i, "Exception in ProcessCL1 R=", false, [&] { transform(L, a, b); }) &&
            L < 0)
          L = 0;
        return true;
      });
}
