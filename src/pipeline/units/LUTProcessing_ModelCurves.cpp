#include "pipeline/units/LUTProcessing_ModelCurves.h"

#include <cmath>

#include "lut/LUTColorOperations.h"
#include "pipeline/units/LUTUnitNodeLoop.h"

using vantorel::detail::HoldsNodesOf;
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

float TModelCurvesAdjustments::CurveValue(float x) {
  return static_cast<float>(Luminance->Dots->GetValueS(x * 16384.0f) / 32767.0);
}

void TModelCurvesAdjustments::Process(T3DLut* In, T3DLut* Out, const TColorModelPreferences* Prefs) {
  if (!vantorel::detail::HaveInAndOut("TModelCurvesAdjustments.Process", In, Out)) return;
  if (!Enabled->GetBoolean()) {
    Out->CopyFrom(In);
    return;
  }
  ProcessColorModelConversion(In, Out, lcsCustom, Prefs);
  if (!HoldsNodesOf(*Out, *In)) return;

  const bool useLuminance = LuminanceCurveEnabled->GetBoolean();
  const bool useSatLuma = SatLumaCurveEnabled->GetBoolean();
  const bool mark = PreviewMark != 0;
  const bool useLumaSat = LumaSatCurveEnabled->GetBoolean() && !mark;
  const bool useSaturation = SaturationCurveEnabled->GetBoolean();
  const double markAt = PreviewLightness;
  TEnvelopeDots& luminance = *Luminance->Dots;
  TEnvelopeDots& satLuma = *SatLuma->Dots;
  TEnvelopeDots& lumaSat = *LumaSat->Dots;
  TEnvelopeDots& saturation = *Saturation->Dots;
  // A curve builds its tables on first use: here, before the workers share
  // it, so that they only read.
  for (TEnvelopeDots* c : {&luminance, &satLuma, &lumaSat, &saturation}) c->GetValueS(0);

  float* const R = Out->R.get();
  float* const G = Out->G.get();
  float* const B = Out->B.get();
  const char* const elsewhere = "Exception in ProcessModelCurves2 R=";
  vantorel::detail::RunNodeLoop(
      In->NodeCount, In->NumLevels, elsewhere, [&](int64_t begin, int64_t end, TNodeFaults& f) {
        for (int64_t i = begin; i < end && !f.Stopped(i); ++i) {
          try {
            const double L0 = R[i];
            double L = L0, a = G[i], b = B[i];
            const float x = static_cast<float>(L0 / 100 * 0x4000);
            if (useLuminance) {
              try {
                L = luminance.GetValueS(x) / 0x7FFF * 100.0;
              } catch (...) {
                f.Fail(i, "Exception in ProcessTransform1.1 R=", true);
                return;
              }
            }
            try {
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
            } catch (...) {
              // The node keeps what it reached.
              f.Fail(i, "Exception in ProcessModelCurves1 R=", false);
            }
            R[i] = static_cast<float>(L);
            G[i] = static_cast<float>(a);
            B[i] = static_cast<float>(b);
          } catch (...) {
            f.Fail(i, elsewhere, true);
            return;
          }
        }
      });
}
