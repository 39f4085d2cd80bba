#include "pipeline/units/LUTProcessing_Mask.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <initializer_list>

#include "base/Rounding.h"
#include "base/ShowMessageUniversal.h"
#include "lut/LUTColorOperations.h"
#include "lut/LUTCurveRoutines.h"
#include "lut/LUTMasks.h"
#include "platform/PlatformMessages.h"

namespace {

constexpr int32_t kMaskTypeLuminance = 8;
constexpr float kPickMargin = 0.05f;

bool InsideHueRange(float H, float hl, float hh) {
  if (hl < hh) return hl <= H && H <= hh;
  if (hl > hh) return H >= hl || H <= hh;
  return false;
}

// Distances of H to the low and the high end of the hue range, the circle
// taken into account.
float LowEndDistance(float H, float hl) { return std::min(std::fabs(H - hl - 1), std::fabs(H - hl)); }
float HighEndDistance(float H, float hh) { return std::min(std::fabs(H - hh + 1), std::fabs(H - hh)); }

int32_t CurveX(float v) { return RoundHalfEven<int32_t>(static_cast<double>(v) * 16384); }

// Whether the source can become a mask of the type: the difference types
// need both references of the source's size.
bool MaskBuildable(const T3DLut& Source, int32_t Type, const T3DLut* RefA, const T3DLut* RefB) {
  if (!Source.R || Source.NodeCount <= 0) return false;
  if (Type != 18 && Type != 19) return true;
  return RefA != nullptr && RefB != nullptr && RefA->R && RefB->R && RefA->NodeCount == Source.NodeCount &&
         RefB->NodeCount == Source.NodeCount;
}

}  // namespace

TMaskAdjustments::TMaskAdjustments(TSectionPreset* Owner, TParameterList* List)
    : TLUTProcessingUnit(Owner, List, "Mask", "Mask") {
  ProcessingKind = pkProcessMask;
  ColorModel = lcsProfileRGB;
  Enabled = CreateParameter<TControlledParameterInteger>("Enabled", 0);
  TControlledParameterCurve** curves[3] = {&Curve1, &Curve2, &Curve3};
  const char* names[3] = {"Curve1", "Curve2", "Curve3"};
  for (int k = 0; k < 3; ++k) {
    *curves[k] = CreateParameter<TControlledParameterCurve>(names[k], 3);
    (*curves[k])->Dots->LineColor = 0xB0B0B0;
  }
  Curve1Enable = CreateParameter<TControlledParameterInteger>("Curve1Enable", 1);
  Curve2Enable = CreateParameter<TControlledParameterInteger>("Curve2Enable", 1);
  Curve3Enable = CreateParameter<TControlledParameterInteger>("Curve3Enable", 1);
  MaskType = CreateParameter<TControlledParameterInteger>("MaskType", kMaskTypeLuminance);
  MaskMethod = CreateParameter<TControlledParameterInteger>("MaskMethod", 0);
  Preview = CreateParameter<TControlledParameterInteger>("Preview", 0);
  Invert = CreateParameter<TControlledParameterInteger>("Invert", 0);
  ReferenceColor = CreateParameter<TControlledParameterInteger>("ReferenceColor", 0x96BEE6);
  Mask3D.Name = "3D Mask";
  Mask3D.SetSize3(144, 10, 16);
}

void TMaskAdjustments::ProcessMask1(T3DLut* Src, T3DLut* MaskSource, T3DLut* MaskOut, T3DLut* RefA, T3DLut* RefB,
                                    const TColorModelPreferences* Prefs) {
  ++ProcessCalls;
  BuildMask(Src, MaskSource, MaskOut, RefA, RefB, Prefs);
}

void TMaskAdjustments::BuildMask(T3DLut* Src, T3DLut* MaskSource, T3DLut* MaskOut, T3DLut* RefA, T3DLut* RefB,
                                 const TColorModelPreferences* Prefs) {
  if (MaskOut == nullptr) {
    ShowMessageProc("Error in TMaskAdjustments.ProcessMask1: no mask LUT");
    return;
  }
  try {
    if (Src != nullptr) ProcessColorModelConversion(Src, Src, lcsProfileRGB, Prefs);
    if (MaskSource != nullptr) {
      ProcessColorModelConversion(MaskSource, MaskSource, lcsProfileRGB, Prefs);
    } else {
      MaskSource = MaskOut;
      MaskSource->Computed = 0;
    }
    const int32_t type = MaskType->Value;
    if (MaskSource->Computed == 0) {
      if (Src != nullptr) MaskSource->CopyFrom(Src);
      // Marked only once the mask is complete: a build that failed is
      // measured again next time instead of being reused.
      const bool buildable = MaskBuildable(*MaskSource, type, RefA, RefB);
      MakeMaskOfType(*MaskSource, type, static_cast<uint32_t>(ReferenceColor->Value), RefA, RefB, &Mask3DTable());
      if (buildable) MaskSource->Computed = 1;
    }
    if (type == 22) {
      if (MaskOut != MaskSource) MaskOut->CopyFrom(MaskSource);
    } else if (type == 20 || type == 21) {
      Process2DCurves(*MaskSource, *MaskOut, Curve1Enable->GetBoolean() ? Curve1->Dots.get() : nullptr,
                      Curve2Enable->GetBoolean() ? Curve2->Dots.get() : nullptr,
                      Curve3Enable->GetBoolean() ? Curve3->Dots.get() : nullptr);
    } else {
      ProcessLUTMaskApplyCurve(*MaskSource, *MaskOut, *Curve1->Dots);
    }
    if (Invert->GetBoolean()) ::Invert(*MaskOut);
  } catch (const std::exception&) {
    PlainMessageBox("Exception in CalcLutMask");
  }
}

void TMaskAdjustments::ProcessMask(T3DLut* In1, T3DLut* In2, T3DLut* In3, T3DLut* MaskLut, T3DLut* Out,
                                   const TColorModelPreferences* Prefs) {
  ++ProcessCalls;
  if (MaskLut == nullptr || Out == nullptr) {
    ShowMessageProc("Error in TMaskAdjustments.ProcessMask: no mask or output LUT");
    return;
  }
  if (In3 == nullptr) {
    // Nothing to measure: the mask is measured from the identity, never
    // from whatever the mask LUT held since its last use.
    const int32_t n = In1 != nullptr ? In1->NumLevels : Out->NumLevels;
    MaskLut->SetSizeIfDifferent(n);
    MaskLut->SetDefault();
  }
  BuildMask(In3, nullptr, MaskLut, In2, In1, Prefs);
  if (Preview->GetBoolean() || In1 == nullptr) {
    Out->CopyFrom(MaskLut);
    return;
  }
  ApplyMask(*Out, *In1, *MaskLut, In2, MaskMethod->Value);
}

void TMaskAdjustments::AddPickedColor(int32_t Mode, float H, float S, float L) {
  TPickedRanges& r = Picked;
  const float m = kPickMargin;
  if ((Mode & 2) != 0) {
    if (InsideHueRange(H, r.HueLow, r.HueHigh)) {
      if (HighEndDistance(H, r.HueHigh) <= LowEndDistance(H, r.HueLow))
        r.HueHigh = std::min(H, r.HueHigh);
      else
        r.HueLow = std::max(H, r.HueLow);
    }
    if (std::fabs(r.SatHigh - S) <= std::fabs(r.SatLow - S))
      r.SatHigh = std::min(S - m, r.SatHigh);
    else
      r.SatLow = std::max(S + m, r.SatLow);
    if (r.SatHigh < r.SatLow) {
      r.SatLow = 2;
      r.SatHigh = -1;
    }
    if (std::fabs(r.LumHigh - L) <= std::fabs(r.LumLow - L))
      r.LumHigh = std::min(L - m, r.LumHigh);
    else
      r.LumLow = std::max(L + m, r.LumLow);
  } else {
    if ((Mode & 1) != 0) {
      if (!InsideHueRange(H, r.HueLow, r.HueHigh)) {
        if (HighEndDistance(H, r.HueHigh) <= LowEndDistance(H, r.HueLow))
          r.HueHigh = H;
        else
          r.HueLow = H;
      }
      r.SatLow = std::min(S - m, r.SatLow);
      r.SatHigh = std::max(S + m, r.SatHigh);
      r.LumLow = std::min(L, r.LumLow);
      r.LumHigh = std::max(L, r.LumHigh);
    } else {
      r.HueLow = H - 0.002f;
      r.HueHigh = H + 0.002f;
      r.SatLow = S - m;
      r.SatHigh = S + m;
      r.LumLow = L - m;
      r.LumHigh = L + m;
    }
    // A near-neutral pick has no hue worth keeping: every hue is selected.
    if (r.SatLow < 0.05f) {
      r.HueLow = 0;
      r.HueHigh = 1;
    }
  }
  Curve1->Dots->SetBand(CurveX(r.HueLow), CurveX(r.HueHigh), 192);
  Curve2->Dots->SetBand(CurveX(r.SatLow), CurveX(r.SatHigh), 321);
  Curve3->Dots->SetBand(CurveX(r.LumLow), CurveX(r.LumHigh), 321);
}

void TMaskAdjustments::SetLocked(bool Locked) {
  for (TControlledParameter* p :
       std::initializer_list<TControlledParameter*>{MaskType, Invert, Curve1, Curve2, Curve3, ReferenceColor})
    p->SetIsolate(Locked);
  Mask3D.KeepOnLoad = Locked ? 1 : 0;
}

int32_t TMaskAdjustments::SaveToStream(std::ostream& Stream) { return SaveSectionWithLut(Stream, Mask3D); }

bool TMaskAdjustments::LoadFromStream(std::istream& Stream) { return LoadSectionWithLut(Stream, Mask3D); }

bool TMaskAdjustments::HoldsExtras(const std::vector<TParameterValue>& Extras) const {
  return Extras.size() == 1 && HoldsSharedLut(Extras[0], Mask3DTable());
}

void TMaskAdjustments::CaptureExtras(std::vector<TParameterValue>& Extras,
                                     const std::vector<TParameterValue>* Previous) const {
  Extras.push_back(
      CaptureSharedLut(Mask3DTable(), Previous != nullptr && Previous->size() == 1 ? &(*Previous)[0] : nullptr));
}

void TMaskAdjustments::ApplyExtras(const std::vector<TParameterValue>& Extras) {
  if (Extras.size() == 1) TakeSharedLut(Extras[0], FSharedMask3D);
}
