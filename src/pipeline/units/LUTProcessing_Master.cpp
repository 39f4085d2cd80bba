#include "pipeline/units/LUTProcessing_Master.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "base/ShowMessageUniversal.h"
#include "colour/ColorLab.h"
#include "colour/ColorModelsHSP.h"
#include "colour/LibColorModels.h"
#include "lut/LUTSmoothing.h"
#include "pipeline/units/LUTProcessing_NodeLoop.h"
#include "platform/PlatformMessages.h"

namespace {

struct TConverterPair {
  TColorModelConverter Forward;  // RGB -> (lightness, x, y)
  TColorModelConverter Inverse;
};

TConverterPair ConvertersOf(int32_t Model) {
  switch (Model) {
    case 1:
      return {RGBToSXYe, SXYeToRGB};
    case 2:
      return {RGBtoHSP3XYSingle, HSP3XYToRGB};
    case 3:
      return {RGBToYUV, YUVToRGB};
    default:
      return {RGBToLab, LabToRGB};
  }
}

float Factor(const TControlledParameterSingle* P) { return 4 * P->Value - 2; }

struct TMasterSettings {
  int32_t Mode = bmNormal;
  float kB = 1, kL = 1, kH = 1, kS = 1;
  TConverterPair Model{};
};

// What one combine reads of the unit: the mode, the four factors and the
// converters of the mix model.
TMasterSettings SettingsOf(const TMasterAdjustments& U) {
  TMasterSettings S;
  S.Mode = U.BlendingMode->Value;
  S.kB = Factor(U.Blend);
  S.kL = Factor(U.Luminance);
  S.kH = Factor(U.Hue);
  S.kS = Factor(U.Saturation);
  S.Model = ConvertersOf(U.MixModel->Value);
  return S;
}

// The identity's node I of a LUT of N levels, Step = 1 / (N - 1) apart.
inline void IdentityNode(int32_t I, int32_t N, float Step, float d[3]) {
  d[0] = static_cast<float>(I % N) * Step;
  d[1] = static_cast<float>((I / N) % N) * Step;
  d[2] = static_cast<float>(I / (N * N)) * Step;
}

// Lightness, hue and saturation of the wet colour (lightness, x, y) mixed
// with the dry one's in the mix model; the result back in RGB.
inline void MixInModel(const TMasterSettings& S, float Lw, float xw, float yw, float Ld, float xd, float yd,
                       float o[3]) {
  const float L = Ld + S.kL * (Lw - Ld);
  float Cw = std::sqrt(xw * xw + yw * yw);
  float x = xd + S.kH * (xw - xd);
  float y = yd + S.kH * (yw - yd);
  const float Cd = std::sqrt(xd * xd + yd * yd);
  if (S.Mode == bmMoreSat) Cw = std::max(Cw, Cd);
  if (S.Mode == bmLessSat) Cw = std::min(Cw, Cd);
  const float C = Cd + S.kS * (Cw - Cd);
  const float Cx = std::sqrt(x * x + y * y);
  const float f = std::clamp(Cx > 0 ? C / Cx : 1.0f, 0.0f, 10.0f);
  x *= f;
  y *= f;
  S.Model.Inverse(o[0], o[1], o[2], L, x, y);
}

// One node: the wet colour w blended with the dry d by the mode, mixed in
// the model, then laid over d by the opacity. DryModel: d in the mix model,
// or null to convert it here.
inline void MasterNode(const TMasterSettings& S, float w[3], const float d[3], const float* DryModel) {
  for (int c = 0; c < 3; ++c) w[c] = BlendChannel(S.Mode, w[c], d[c]);
  float Lw, xw, yw, Ld, xd, yd;
  S.Model.Forward(Lw, xw, yw, w[0], w[1], w[2]);
  if (DryModel != nullptr) {
    Ld = DryModel[0];
    xd = DryModel[1];
    yd = DryModel[2];
  } else {
    S.Model.Forward(Ld, xd, yd, d[0], d[1], d[2]);
  }
  float o[3];
  MixInModel(S, Lw, xw, yw, Ld, xd, yd, o);
  for (int c = 0; c < 3; ++c) w[c] = std::clamp(S.kB * o[c] + (1 - S.kB) * d[c], 0.0f, 1.0f);
}

// Every node of Out from Wet and Dry (null: the identity).
void CombineNodes(const TMasterSettings& S, const T3DLut& Wet, const T3DLut* Dry, const float* DryModel, T3DLut& Out) {
  const int32_t n = Wet.NumLevels;
  const float step = 1.0f / static_cast<float>(n - 1);
  vantorel::detail::ForEachNodeRange(Wet.NodeCount, [&](int32_t Begin, int32_t End) {
    for (int32_t i = Begin; i < End; ++i) {
      float d[3];
      if (Dry != nullptr) {
        d[0] = Dry->R[i];
        d[1] = Dry->G[i];
        d[2] = Dry->B[i];
      } else {
        IdentityNode(i, n, step, d);
      }
      float w[3] = {Wet.R[i], Wet.G[i], Wet.B[i]};
      MasterNode(S, w, d, DryModel != nullptr ? DryModel + 3 * static_cast<size_t>(i) : nullptr);
      Out.R[i] = w[0];
      Out.G[i] = w[1];
      Out.B[i] = w[2];
    }
  });
}

// The smoothing pass over the mixed result.
void SmoothResult(T3DLut& Out) {
  T3DLut copy;
  copy.CopyFrom(&Out);
  SXYBlend(copy, 1.0f);
  Out.CopyFrom(&copy);
}

}  // namespace

float BlendChannel(int32_t Mode, float w, float d) {
  switch (Mode) {
    case bmLighten:
      return std::max(w, d);
    case bmDarken:
      return std::min(w, d);
    case bmMultiply:
      return w * d;
    case bmScreen:
      return 1 - (1 - w) * (1 - d);
    case bmOverlay:
      w = std::max(w, 0.0f);
      return d < 0.5f ? 2 * d * w : 1 - 2 * (1 - w) * (1 - d);
    case bmSoftLight:
      w = std::max(w, 0.0f);
      return w < 0.5f ? 2 * w * d + d * d * (1 - 2 * w) : std::sqrt(d) * (2 * w - 1) + 2 * d * (1 - w);
    case bmLinearLight:
      return 2 * w + d - 1;
    case bmLLDifference:
      return 0.5f * (w - d) + 0.5f;
    default:
      return w;
  }
}

TMasterAdjustments::TMasterAdjustments(TSectionPreset* Owner, TParameterList* List)
    : TLUTProcessingUnit(Owner, List, "Master", "") {
  ProcessingKind = pkProcessCombine;
  ColorModel = lcsProfileRGB;
  MasterSwitch = CreateParameter<TControlledParameterInteger>("MasterSwitch", 0);
  BlendingMode = CreateParameter<TControlledParameterInteger>("BlendingMode", 0);
  MixModel = CreateParameter<TControlledParameterInteger>("ColorModel", 0);
  Blend = CreateParameter<TControlledParameterSingle>("Blend", 0.75f);
  Luminance = CreateParameter<TControlledParameterSingle>("Luminance", 0.75f);
  Hue = CreateParameter<TControlledParameterSingle>("Hue", 0.75f);
  Saturation = CreateParameter<TControlledParameterSingle>("Saturation", 0.75f);
  Smooth = CreateParameter<TControlledParameterInteger>("Smooth", 0);
}

std::shared_ptr<const std::vector<float>> TMasterAdjustments::IdentityInLab(int32_t N, int32_t Nodes) {
  {
    const std::lock_guard<std::mutex> hold(FIdentityLock);
    if (FIdentity.Levels == N && FIdentity.Nodes == Nodes) return FIdentity.Values;
  }
  auto values = std::make_shared<std::vector<float>>(static_cast<size_t>(Nodes) * 3);
  float* v = values->data();
  const float step = 1.0f / static_cast<float>(N - 1);
  vantorel::detail::ForEachNodeRange(Nodes, [&](int32_t Begin, int32_t End) {
    for (int32_t i = Begin; i < End; ++i) {
      float d[3];
      IdentityNode(i, N, step, d);
      RGBToLab(v[3 * i], v[3 * i + 1], v[3 * i + 2], d[0], d[1], d[2]);
    }
  });
  const std::lock_guard<std::mutex> hold(FIdentityLock);
  FIdentity = {N, Nodes, values};
  return values;
}

void TMasterAdjustments::ProcessCombine(T3DLut* Wet, T3DLut* Dry, T3DLut* Out, const TColorModelPreferences*) {
  ++ProcessCalls;
  if (Wet == nullptr || Out == nullptr) {
    ShowMessageProc("Error in TMasterAdjustments.ProcessCombine: no input or output LUT");
    return;
  }
  if (Wet->ColorSpace != lcsProfileRGB) ShowMessageProc("TMasterAdjustments.ProcessCombine src not in profile");
  if (Dry != nullptr && Dry->ColorSpace != lcsProfileRGB)
    ShowMessageProc("TMasterAdjustments.ProcessCombine srcDry not in profile: " +
                    LinearColorSpaceName(Dry->ColorSpace));
  const TMasterSettings S = SettingsOf(*this);
  if (Wet->NumLevels != Out->NumLevels) {
    PlainMessageBox("ProcessLUTGrandMaster error: Sizes different");
    return;
  }
  if (Wet == Dry) {
    PlainMessageBox("ProcessLUTGrandMaster error: Source=Destination");
    return;
  }
  if (S.Mode == bmNormal && S.kB == 1 && S.kL == 1 && S.kH == 1 && S.kS == 1 && !Smooth->GetBoolean()) {
    Out->CopyFrom(Wet);
    return;
  }
  // A dry LUT that cannot give every node counts as missing: the identity
  // is what a missing one means.
  const bool useDry = Dry != nullptr && Dry->R && Dry->NodeCount == Wet->NodeCount;
  if (!Wet->R || !Out->R || Out->NodeCount != Wet->NodeCount || Wet->NumLevels < 2) return;
  try {
    // Lab alone depends on nothing but the colour; the other models may
    // follow program-wide settings, so their identity is converted afresh.
    std::shared_ptr<const std::vector<float>> dryModel;
    if (!useDry && S.Model.Forward == RGBToLab) dryModel = IdentityInLab(Wet->NumLevels, Wet->NodeCount);
    CombineNodes(S, *Wet, useDry ? Dry : nullptr, dryModel ? dryModel->data() : nullptr, *Out);
    Out->ColorSpace = lcsProfileRGB;
    if (Smooth->GetBoolean()) SmoothResult(*Out);
  } catch (const std::exception&) {
    PlainMessageBox("Exception in ProcessLUTGrandMaster");
  }
}
