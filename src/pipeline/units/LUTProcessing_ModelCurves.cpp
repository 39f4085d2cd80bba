#include "pipeline/units/LUTProcessing_ModelCurves.h"

#include <cmath>

#include "lut/LUTColorOperations.h"
#include "pipeline/units/LUTUnitNodeLoop.h"

using vantorel::detail::GuardedStep;
using vantorel::detail::OutTakesNodesOf;
using vantorel::detail::TNodeFaults;

namespace {

// Chroma that maps to the end of the chroma curves' X range.
constexpr double kChromaRange = 130;

TControlledParameterCurve* MakeCurve(TSectionPreset& Unit, const char* Name, int32_t Kind, int32_t Colour) {
  auto* c = Unit.CreateParameter<TControlledParameterCurve>(Name, Kind);
  c->Dots->LineColor = Colour;
  return c;
}

}  // namespace

TModelCurvesAdjustments::TModelCurvesAdjustments(TSectionPreset* Owner, TParameterList* List)
    : TLUTProcessingUnit(Owner, List, "ModelCurves", "MCurv") {
  ProcessingKind = pkProcess;
  ColorModel = lcsCustom;
  // Creation order is the order of the "^Sec" items and of the text form.
  Luminance = MakeCurve(*this, "Luminance", 0, 0xB0B0B0);
  SatLuma = MakeCurve(*this, "SatLuma", 2, 0xA0B0D0);
  LumaSat = MakeCurve(*this, "LumaSat", 2, 0xA0D0B0);
  Saturation = MakeCurve(*this, "Saturation", 0, 0xD0B0A0);
  Enabled = CreateParameter<TControlledParameterInteger>("Enabled", 0);
  LuminanceCurveEnabled = CreateParameter<TControlledParameterInteger>("LuminanceCurveEnabled", 0);
  LumaSatCurveEnabled = CreateParameter<TControlledParameterInteger>("LumaSatCurveEnabled", 0);
  SatLumaCurveEnabled = CreateParameter<TControlledParameterInteger>("SatLumaCurveEnabled", 0);
  SaturationCurveEnabled = CreateParameter<TControlledParameterInteger>("SaturationCurveEnabled", 0);
}

float TModelCurvesAdjustments::CurveValue(float x) const {
  return static_cast<float>(Luminance->Dots->GetValueS(x * 16384.0f) / 32767.0);
}

void TModelCurvesAdjustments::Process(T3DLut* In, T3DLut* Out, const TColorModelPreferences* Prefs) {
  ++ProcessCalls;
  if (!vantorel::detail::HaveInAndOut("TModelCurvesAdjustments.Process", In, Out)) return;
  if (!Enabled->GetBoolean()) {
    Out->CopyFrom(In);
    return;
  }
  ProcessColorModelConversion(In, Out, lcsCustom, Prefs);
  if (!OutTakesNodesOf(*In, *Out)) return;

  const bool useLuminance = LuminanceCurveEnabled->GetBoolean();
  const bool useSatLuma = SatLumaCurveEnabled->GetBoolean();
  const bool mark = PreviewMark != 0;
  const bool useLumaSat = LumaSatCurveEnabled->GetBoolean() && !mark;
  const bool useSaturation = SaturationCurveEnabled->GetBoolean();
  const double markAt = PreviewLightness;
  // The workers read the curves' published tables only.
  const TEnvelopeDots& luminance = *Luminance->Dots;
  const TEnvelopeDots& satLuma = *SatLuma->Dots;
  const TEnvelopeDots& lumaSat = *LumaSat->Dots;
  const TEnvelopeDots& saturation = *Saturation->Dots;

  vantorel::detail::ForEachModelNode(
      *Out, In->NodeCount, In->NumLevels, nullptr,
      "Exception in ProcessModelCurves2 R=", [&](int64_t i, double& L, double& a, double& b, TNodeFaults& f) {
        const double L0 = L;
        const float x = static_cast<float>(L0 / 100 * 0x4000);
        if (useLuminance && !GuardedStep(f, i, "Exception in ProcessTransform1.1 R=", true,
                                         [&] { L = luminance.GetValueS(x) / 0x7FFF * 100.0; }))
          return false;
        // A failing node keeps what it reached.
        GuardedStep(f, i, "Exception in ProcessModelCurves1 R=", false, [&] {
          if (useSatLuma) {
            const double K = satLuma.GetValueS(x) / 0x4000;
            a *= K;
            b *= K;
          }
          if (mark) {
            // A band of light around the edited lightness.
            L = 100 - 10 * std::fabs(L0 - markAt);
            if (L < 0) L = 0;
          }
          if (useLumaSat && L > 0) {
            const double C = std::sqrt(a * a + b * b);
            const double N = lumaSat.GetValueS(static_cast<float>(C / kChromaRange * 0x4000)) / 0x8000 * 2 - 1;
            if (N > 0)
              L = std::atan(4 * N * L / 100) / std::atan(4 * N) * 100;
            else
              L = std::pow(L / 100, 1 - N) * 100;
          }
          if (useSaturation) {
            double C = std::sqrt(a * a + b * b);
            const double C2 =
                saturation.GetValueS(static_cast<float>(C / kChromaRange * 0x4000)) / 0x8000 * kChromaRange;
            // A neutral node stays neutral.
            if (C < 0.0001) C = 0.0001;
            a = a * C2 / C;
            b = b * C2 / C;
          }
        });
        return true;
      });
}
