#include "pipeline/units/LUTProcessing_Basic.h"

#include <algorithm>
#include <cmath>

#include "base/ShowMessageUniversal.h"
#include "lut/LUTColorOperations.h"
#include "lut/LUTNodeLoops.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoOverPi = 2.0 / kPi;

// Power (a, b) with Power (a, 0) = 1 and Power (0, b) = 0 for b > 0.
inline double Power(double a, double b) { return b == 0 ? 1.0 : std::pow(a, b); }

inline float F(double v) { return static_cast<float>(v); }

}  // namespace

TBasicAdjustments::TBasicAdjustments(TSectionPreset* Owner, TParameterList* List)
    : TLUTProcessingUnit(Owner, List, "Basic", "WB") {
  // Creation order is the order of the "^Sec" items and of the text form.
  Exposure = CreateParameter<TControlledParameterSingle>("Exposure", 0.5f);
  Temperature = CreateParameter<TControlledParameterSingle>("Temperature", 0.5f);
  Tint = CreateParameter<TControlledParameterSingle>("Tint", 0.5f);
  Blacks = CreateParameter<TControlledParameterSingle>("Blacks", 0.5f);
  DynamicRange = CreateParameter<TControlledParameterSingle>("DynamicRange", 0.5f);
  ExposureShift = 0.0f;
}

bool TBasicAdjustments::IsActive() {
  for (const TControlledParameterSingle* p : {Temperature, Tint, Exposure, Blacks, DynamicRange})
    if (p->Value < 0.5f || p->Value > 0.5f) return true;
  return false;
}

void TBasicAdjustments::Process(T3DLut* Src, T3DLut* Dest, const TColorModelPreferences* Prefs) {
  ++ProcessCalls;
  if (!Src) {
    ShowMessageProc("Error in TBasicAdjustments.ProcessBasic: Src=nil");
    return;
  }
  if (!Dest) {
    ShowMessageProc("Error in TBasicAdjustments.ProcessBasic: Dest=nil");
    return;
  }
  const double exposure = Exposure->Value, temperature = Temperature->Value, tint = Tint->Value, blacks = Blacks->Value,
               dynamicRange = DynamicRange->Value;
  const float E = ExposureOff != 0 ? 1.0f : F(Power(2.0, 10.0 * exposure - 5.0 + ExposureShift));
  const float D = F(Power(2.0, 2.0 * dynamicRange - 1.0));
  const float K = F(0.4 * blacks - 0.2);

  ProcessColorModelConversion(Src, Dest, lcsLinearRGB, Prefs);
  // A refused conversion has reported; Dest cannot take Src's nodes.
  if (!Dest->R || !Dest->G || !Dest->B || Dest->NodeCount != Src->NodeCount) return;

  float T = 1.0f, U = 1.0f;
  if (WhiteBalanceOff == 0) {
    T = F(Power(2.0, (temperature - 0.5) * 4.6));
    U = F(Power(2.0, (tint - 0.5) * 2.4));
  }
  float gain[3];
  GainsFromRatio(gain[0], gain[1], gain[2], T, U);
  float high[3], limit[3], knee[3];
  const float srcGains[3] = {Src->GainR, Src->GainG, Src->GainB};
  const bool unitGains = srcGains[0] == 1.0f && srcGains[1] == 1.0f && srcGains[2] == 1.0f;
  for (int c = 0; c < 3; ++c) {
    high[c] = gain[c] >= 1.0f ? gain[c] : 1.0f;
    limit[c] = unitGains ? 1000.0f : srcGains[c];
    knee[c] = F(0.6 * limit[c]);
  }
  const float offset[3] = {OffsetR, OffsetG, OffsetB};
  const bool identityInput = Src->IsDefault != 0;
  const float crushScale = K < 0 ? (identityInput ? F(1.0 / (1.0 + K)) : 1.0f) : F(1.0 / (1.0 + K));
  const float theta = K < 0 ? F(-K / (1.0 - kTwoOverPi)) : 0.0f;

  float* planes[3] = {Dest->R.get(), Dest->G.get(), Dest->B.get()};
  // Each node is worked from its own values alone, so the workers' split
  // gives the same bits as one thread.
  vantorel::detail::ForEachNodeRange(Dest->NodeCount, [&](int32_t begin, int32_t end) {
    for (int32_t i = begin; i < end; ++i) {
      float v[3] = {planes[0][i], planes[1][i], planes[2][i]};
      if (identityInput) {
        // Gain and exposure act fully in the shadows and fade out towards 1.
        for (int c = 0; c < 3; ++c) {
          const float w = F((0.5 - 0.5 * std::cos(kPi * v[c])) * (0.5 * v[c] + 0.5));
          v[c] = F(static_cast<double>(v[c]) * gain[c] * E * (1.0 - w) + static_cast<double>(v[c]) * w);
          v[c] = F(static_cast<double>(v[c]) + offset[c]);
        }
      } else {
        float t[3];
        for (int c = 0; c < 3; ++c) {
          const float x = F((static_cast<double>(v[c]) - limit[c] + knee[c]) / knee[c]);
          t[c] = !(x > 0) ? 0.0f : (x > 1 ? 1.0f : x);
        }
        const float m = std::max({t[0], t[1], t[2]});
        for (int c = 0; c < 3; ++c) {
          v[c] = F(static_cast<double>(v[c]) + offset[c]);
          v[c] = F(((1.0 - t[c]) * gain[c] + static_cast<double>(t[c]) * high[c]) * v[c]);
          if (v[c] > limit[c]) v[c] = limit[c];
          v[c] = F(static_cast<double>(v[c]) * E);
        }
        if (m > 0) {
          // Towards its limit the node is pulled to grey.
          const float Y = F(0.299 * v[0] + 0.487 * v[1] + 0.214 * v[2]);
          const float k = F(1.0 - static_cast<double>(m) * m);
          for (float& x : v) x = F(static_cast<double>(x) * k + (1.0 - k) * Y);
        }
      }
      for (float& x : v) {
        if (!(x >= 0)) x = 0;
        if (D != 1.0f) x = F(0.18 * Power(x / 0.18, D));
      }
      if (K < 0) {
        for (float& x : v)
          x = x < theta ? F(theta * kTwoOverPi * (1.0 - std::cos(kPi * x / (2.0 * theta))))
                        : F(static_cast<double>(x) + K);
        for (float& x : v) x = F(static_cast<double>(x) * crushScale);
      } else if (K > 0) {
        for (float& x : v) x = x <= K ? F(x + K * std::sin(kPi * x / (2.0 * K))) : F(static_cast<double>(x) + K);
        for (float& x : v) x = F(static_cast<double>(x) * crushScale);
      }
      for (int c = 0; c < 3; ++c) planes[c][i] = !(v[c] >= 0) ? 0.0f : v[c];
    }
  });
  Dest->ColorSpace = lcsLinearRGB;
}
