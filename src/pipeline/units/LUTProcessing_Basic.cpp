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

// What every node of one call shares, worked out once before the pass.
struct TBasicFactors {
  float E = 1, D = 1, K = 0;  // exposure factor, dynamic-range exponent, blacks amount
  float Gain[3] = {1, 1, 1};  // white-balance gains
  float High[3] = {1, 1, 1};  // the gains near a channel's limit, never below 1
  float Limit[3] = {1000, 1000, 1000}, Knee[3] = {600, 600, 600};
  float Offset[3] = {0, 0, 0};
  bool IdentityInput = false;
  float CrushScale = 1, Theta = 0;  // of the blacks curve
};

// The exposure, dynamic-range and blacks factors from the values read once.
void ExposureFactors(TBasicFactors& f, double Exposure, double DynamicRange, double Blacks, float ExposureShift,
                     bool ExposureOff) {
  f.E = ExposureOff ? 1.0f : F(Power(2.0, 10.0 * Exposure - 5.0 + ExposureShift));
  f.D = F(Power(2.0, 2.0 * DynamicRange - 1.0));
  f.K = F(0.4 * Blacks - 0.2);
}

// The channel gains of temperature and tint, and the highlight gains.
void WhiteBalanceGains(TBasicFactors& f, double Temperature, double Tint, bool WhiteBalanceOff) {
  float T = 1.0f, U = 1.0f;
  if (!WhiteBalanceOff) {
    T = F(Power(2.0, (Temperature - 0.5) * 4.6));
    U = F(Power(2.0, (Tint - 0.5) * 2.4));
  }
  GainsFromRatio(f.Gain[0], f.Gain[1], f.Gain[2], T, U);
  for (int c = 0; c < 3; ++c) f.High[c] = f.Gain[c] >= 1.0f ? f.Gain[c] : 1.0f;
}

// The white limits and knees from the input's channel gains, and what the
// blacks curve needs to know of the input.
void WhiteLimits(TBasicFactors& f, const T3DLut& Src) {
  const float srcGains[3] = {Src.GainR, Src.GainG, Src.GainB};
  const bool unitGains = srcGains[0] == 1.0f && srcGains[1] == 1.0f && srcGains[2] == 1.0f;
  for (int c = 0; c < 3; ++c) {
    f.Limit[c] = unitGains ? 1000.0f : srcGains[c];
    f.Knee[c] = F(0.6 * f.Limit[c]);
  }
  f.IdentityInput = Src.IsDefault != 0;
  f.CrushScale = f.K < 0 ? (f.IdentityInput ? F(1.0 / (1.0 + f.K)) : 1.0f) : F(1.0 / (1.0 + f.K));
  f.Theta = f.K < 0 ? F(-f.K / (1.0 - kTwoOverPi)) : 0.0f;
}

// An identity input (values within 0..1): gain and exposure act fully in
// the shadows and fade out towards 1.
inline void ShadowWeightedGain(const TBasicFactors& f, float (&v)[3]) {
  for (int c = 0; c < 3; ++c) {
    const float w = F((0.5 - 0.5 * std::cos(kPi * v[c])) * (0.5 * v[c] + 0.5));
    v[c] = F(static_cast<double>(v[c]) * f.Gain[c] * f.E * (1.0 - w) + static_cast<double>(v[c]) * w);
    v[c] = F(static_cast<double>(v[c]) + f.Offset[c]);
  }
}

// A scene-linear input: towards its limit a channel's gain is no longer
// allowed below 1, the channel is cut at the limit and the node is pulled
// to grey.
inline void LimitedGain(const TBasicFactors& f, float (&v)[3]) {
  float t[3];
  for (int c = 0; c < 3; ++c) {
    const float x = F((static_cast<double>(v[c]) - f.Limit[c] + f.Knee[c]) / f.Knee[c]);
    t[c] = !(x > 0) ? 0.0f : (x > 1 ? 1.0f : x);
  }
  const float m = std::max({t[0], t[1], t[2]});
  for (int c = 0; c < 3; ++c) {
    v[c] = F(static_cast<double>(v[c]) + f.Offset[c]);
    v[c] = F(((1.0 - t[c]) * f.Gain[c] + static_cast<double>(t[c]) * f.High[c]) * v[c]);
    if (v[c] > f.Limit[c]) v[c] = f.Limit[c];
    v[c] = F(static_cast<double>(v[c]) * f.E);
  }
  if (m > 0) {
    const float Y = F(0.299 * v[0] + 0.487 * v[1] + 0.214 * v[2]);
    const float k = F(1.0 - static_cast<double>(m) * m);
    for (float& x : v) x = F(static_cast<double>(x) * k + (1.0 - k) * Y);
  }
}

// Negatives to 0, then the dynamic range pivoting on 0.18.
inline void PivotDynamicRange(const TBasicFactors& f, float (&v)[3]) {
  for (int c = 0; c < 3; ++c) {
    float& x = v[c];
    if (!(x >= 0)) x = 0;
    if (f.D != 1.0f) x = F(0.18 * Power(x / 0.18, f.D));
  }
}

// Crushing (K < 0) or lifting (K > 0) the blacks; 0 stays 0.
inline void ShapeBlacks(const TBasicFactors& f, float (&v)[3]) {
  const float K = f.K, theta = f.Theta;
  if (K < 0) {
    for (int c = 0; c < 3; ++c)
      v[c] = v[c] < theta ? F(theta * kTwoOverPi * (1.0 - std::cos(kPi * v[c] / (2.0 * theta))))
                          : F(static_cast<double>(v[c]) + K);
  } else if (K > 0) {
    for (int c = 0; c < 3; ++c)
      v[c] = v[c] <= K ? F(v[c] + K * std::sin(kPi * v[c] / (2.0 * K))) : F(static_cast<double>(v[c]) + K);
  } else {
    return;
  }
  for (int c = 0; c < 3; ++c) v[c] = F(static_cast<double>(v[c]) * f.CrushScale);
}

inline void BasicNode(const TBasicFactors& f, float (&v)[3]) {
  if (f.IdentityInput)
    ShadowWeightedGain(f, v);
  else
    LimitedGain(f, v);
  PivotDynamicRange(f, v);
  ShapeBlacks(f, v);
}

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
  // The parameter values are read once, before anything else.
  TBasicFactors factors;
  const double temperature = Temperature->Value, tint = Tint->Value;
  ExposureFactors(factors, Exposure->Value, DynamicRange->Value, Blacks->Value, ExposureShift, ExposureOff != 0);
  factors.Offset[0] = OffsetR;
  factors.Offset[1] = OffsetG;
  factors.Offset[2] = OffsetB;

  ProcessColorModelConversion(Src, Dest, lcsLinearRGB, Prefs);
  // A refused conversion has reported; Dest cannot take Src's nodes.
  if (!Dest->R || !Dest->G || !Dest->B || Dest->NodeCount != Src->NodeCount) return;

  WhiteBalanceGains(factors, temperature, tint, WhiteBalanceOff != 0);
  WhiteLimits(factors, *Src);
  float* planes[3] = {Dest->R.get(), Dest->G.get(), Dest->B.get()};
  // Each node is worked from its own values alone, so the workers' split
  // gives the same bits as one thread.
  vantorel::detail::ForEachNodeRange(Dest->NodeCount, [&](int32_t begin, int32_t end) {
    const TBasicFactors f = factors;
    for (int32_t i = begin; i < end; ++i) {
      float v[3] = {planes[0][i], planes[1][i], planes[2][i]};
      BasicNode(f, v);
      for (int c = 0; c < 3; ++c) planes[c][i] = !(v[c] >= 0) ? 0.0f : v[c];
    }
  });
  Dest->ColorSpace = lcsLinearRGB;
}
