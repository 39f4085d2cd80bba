/*
 * Runs tone curves over every node of a LUT in profile RGB. Process converts In into Out, gathers
 * the settings in one TCurvesSettings, then passes each node of Out through CurvesNode: matrix,
 * split by mode, curves, recombination, inverse matrix. In the two wheel modes the channel curves
 * are left out, and a grade of the whole LUT runs before or after the node loop instead. The
 * workers share the curve objects, so each curve is looked up once before the loop starts.
 */
#include "pipeline/units/LUTProcessing_RGBCurves.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>

#include "base/MiscPortable.h"
#include "lut/LUTColorOperations.h"
#include "lut/Lib3DLUTKernel.h"
#include "pipeline/ColorWheels.h"
#include "pipeline/units/LUTProcessing_NodeLoop.h"
#include "platform/PlatformMessages.h"

using vantorel::detail::Clamp01;
using vantorel::detail::ForEachNodeRange;
using vantorel::detail::OutTakesNodesOf;
using vantorel::detail::TNodeLoopFailure;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The settings of one Process call, read once before the node loop. The
// curves' tables are built before the loop, so that the workers only read.
struct TCurvesSettings {
  int32_t Mode = 0;  // 7 and 8 read as 0
  bool ChannelCurves = false, MasterFirst = true, MasterOn = false, UseMatrix = false;
  float Depth = 1;
  TMixerMatrix M, Inverse;
  TEnvelopeDots *Master = nullptr, *Channel[3] = {nullptr, nullptr, nullptr};
};

// Input 1 is curve position 16384, while a returned 32768 reads as 1, so the two scales differ by
// a factor of two.
inline float CurveAt(TEnvelopeDots& Curve, float c) { return Curve.GetValueS(c * 16384.0f) / 32768.0f; }

// Depth 0 keeps the channel, 1 takes the curve, and more than 1 goes past it: with c 0.4, a curve
// value of 0.5 and Depth 2 the result is 2 * 0.5 - 0.4 = 0.6.
void ChannelStep(const TCurvesSettings& S, float c[3]) {
  const float c0[3] = {c[0], c[1], c[2]};
  for (int i = 0; i < 3; ++i) c[i] = S.Depth * CurveAt(*S.Channel[i], c[i]) + (1 - S.Depth) * c[i];
  if (S.Mode == 2) {
    // Colour only: the luminance the curves added is taken back from all three.
    const float delta = 0.2126f * (c[0] - c0[0]) + 0.7152f * (c[1] - c0[1]) + 0.0722f * (c[2] - c0[2]);
    // The three weights add up to 1, so taking delta from each channel brings the weighted sum
    // back to its value on entry, until the clamp below cuts a channel.
    for (int i = 0; i < 3; ++i) c[i] -= delta;
  }
  for (int i = 0; i < 3; ++i) c[i] = Clamp01(c[i]);
}

// Mode 1 after the master curve: saturation brought back up by 3 in linear
// light, then channels pulled into 0..1 along the line to the mean.
void UniformRestore(float c[3]) {
  // Values at or below 0 skip the power, because a negative base with a fractional exponent gives
  // NaN.
  for (int i = 0; i < 3; ++i)
    if (c[i] > 0) c[i] = static_cast<float>(std::pow(static_cast<double>(c[i]), 2.2));
  const float m = (c[0] + c[1] + c[2]) / 3;
  // Undoes the division by 3 around the mean that CurvesNode made before the master curve.
  for (int i = 0; i < 3; ++i) c[i] = m + 3 * (c[i] - m);
  // Scales the distances to m by q at nine tenths strength, so a tenth of the overshoot stays for
  // the final clamps. With m 0.4 and a channel at -0.2, q is 0.4 / 0.6 and the channel ends at
  // -0.02. Scaling about m leaves the mean where it was, so m stays valid for the next pull.
  auto pull = [&c, m](float q) {
    for (int i = 0; i < 3; ++i) c[i] = 0.9f * (m + q * (c[i] - m)) + 0.1f * c[i];
  };
  // The channel is read afresh in each round, because an earlier pull has moved all three.
  for (int ch = 2; ch >= 0; --ch) {
    const float x = c[ch];
    // A channel at the mean (a grey node below 0 or above 1) has no line to
    // pull along.
    if (x < 0 && m - x != 0) pull(m / (m - x));
  }
  for (int ch = 0; ch < 3; ++ch) {
    const float x = c[ch];
    if (x > 1 && x - m != 0) pull((1 - m) / (x - m));
  }
  // Negatives are zeroed before the root, which would turn them into NaN; the upper bound can wait
  // until after it.
  for (int i = 0; i < 3; ++i) {
    if (c[i] < 0) c[i] = 0;
    c[i] = static_cast<float>(std::pow(static_cast<double>(c[i]), 1 / 2.2));
    if (c[i] > 1) c[i] = 1;
  }
}

// In modes 3 to 6, K is the part split off from the channels. The master curve then works on K
// alone and the channel curves on what is left in c, until the two are joined again near the end.
void CurvesNode(const TCurvesSettings& S, float& R, float& G, float& B) {
  float c[3] = {R, G, B};
  if (S.UseMatrix) ApplyMatrixToRGB(S.M, c[0], c[1], c[2]);
  const int32_t t = S.Mode;
  float K = 0;
  if (t == 3 || t == 4) {
    K = std::max({c[0], c[1], c[2]});
    // A largest channel of 0.5 gives K = 0.75 here, so the channels are divided by more than their
    // maximum and that channel becomes 0.667 instead of 1.
    if (t == 4) K = 1 - (1 - K) * (1 - K);
    // The expression equals v / K. A K of 0 or less is not divided by, and the channels go on
    // unchanged.
    if (K > 0)
      for (float& v : c) v = 1 - (K - v) / K;
  } else if (t == 5 || t == 6) {
    K = std::min({c[0], c[1], c[2]});
    // Squaring splits off less of the common part: a smallest channel of 0.5 gives 0.25, and the
    // other 0.25 stays in the channels.
    if (t == 6) K = K * K;
    for (float& v : c) v -= K;
  }
  if (S.ChannelCurves && !S.MasterFirst) ChannelStep(S, c);
  if (t == 1) {
    for (float& v : c)
      if (v > 0) v = static_cast<float>(std::pow(static_cast<double>(v), 2.2));
    const float m = (c[0] + c[1] + c[2]) / 3;
    for (float& v : c) {
      // Distances to the mean shrink to a third in linear light, so the master curve sees channels
      // that lie closer together and pulls their colours apart less.
      v = m + (v - m) / 3;
      if (v > 0) v = static_cast<float>(std::pow(static_cast<double>(v), 1 / 2.2));
    }
  }
  if (S.MasterOn) {
    if (t >= 3 && t <= 6)
      K = CurveAt(*S.Master, K);
    else
      for (float& v : c) v = CurveAt(*S.Master, v);
  }
  // Runs in mode 1 even with the master curve off, since the saturation was cut to a third above
  // in either case.
  if (t == 1) UniformRestore(c);
  if (S.ChannelCurves && S.MasterFirst) ChannelStep(S, c);
  if (t == 3 || t == 4) {
    for (float& v : c) {
      v *= K;
      if (v < 0) v = 0;
    }
  } else if (t == 5 || t == 6) {
    for (float& v : c) {
      v += K;
      if (v > 1) v = 1;
    }
  }
  // The inverse matrix can push channels out of range, hence the clamp. Without the matrix the
  // values leave as the steps above left them.
  if (S.UseMatrix) {
    ApplyMatrixToRGB(S.Inverse, c[0], c[1], c[2]);
    for (float& v : c) v = Clamp01(v);
  }
  R = c[0];
  G = c[1];
  B = c[2];
}

}  // namespace

TRGBCurvesAdjustments::TRGBCurvesAdjustments(TSectionPreset* Owner, TParameterList* List)
    : TLUTProcessingUnit(Owner, List, "Curves") {
  Master = CreateParameter<TControlledParameterCurve>("Master", 0);
  Red = CreateParameter<TControlledParameterCurve>("Red", 0);
  Green = CreateParameter<TControlledParameterCurve>("Green", 0);
  Blue = CreateParameter<TControlledParameterCurve>("Blue", 0);
  // Tone curves: a curve file read into them covers the whole input range.
  for (TControlledParameterCurve* curve : {Master, Red, Green, Blue}) curve->Dots->KeepEndPoints = 1;
  Enabled = CreateParameter<TControlledParameterInteger>("Enabled", 0);
  CurveMode = CreateParameter<TControlledParameterInteger>("CurveMode", 0);
  MasterBefore = CreateParameter<TControlledParameterInteger>("MasterBefore", 0);
  MasterEnabled = CreateParameter<TControlledParameterInteger>("MasterEnabled", 0);
  RGBEnabled = CreateParameter<TControlledParameterInteger>("RGBEnabled", 0);
  // The middle setting is neutral for the next three: depth 2 * 0.5 = 1, hue 360 * 0.5 - 180 = 0
  // degrees, and gamut 8 ^ 0 = 1.
  RGBDepth = CreateParameter<TControlledParameterSingle>("RGBDepth", 0.5f);
  HueRotation = CreateParameter<TControlledParameterSingle>("HueRotation", 0.5f);
  RGBGamutExtension = CreateParameter<TControlledParameterSingle>("RGBGamutExtension", 0.5f);
  Offset = CreateParameter<TControlledParameterColorWheel>("Offset");
  Gamma = CreateParameter<TControlledParameterColorWheel>("Gamma");
  Gain = CreateParameter<TControlledParameterColorWheel>("Gain");
  Ranges = CreateParameter<TControlledParameterIntegerArray>("Ranges", 3, 2);
}

// Two entries 200 and 800 give 200, 500 and 800; a single entry of 300 gives 300 for all three
// limits.
void TRGBCurvesAdjustments::RangeLimits(int32_t& Low, int32_t& Middle, int32_t& High) const {
  const TDynamicIntegerArray& v = Ranges->Values;
  Low = v.empty() ? 0 : v.front();
  High = v.empty() ? 1000 : (v.size() >= 3 ? v[2] : v.back());
  Middle = v.size() >= 3 ? v[1] : (Low + High) / 2;
}

float TRGBCurvesAdjustments::GamutExtension() const {
  return static_cast<float>(std::pow(8.0, 2.0 * RGBGamutExtension->Value - 1.0));
}

bool TRGBCurvesAdjustments::HueGamutMatrix(TMixerMatrix& M, TMixerMatrix& Inverse) const {
  // A stored 0.75 is 90 degrees, which the rotation below receives as about 1.571 radians.
  const float hue = 360.0f * HueRotation->Value - 180.0f;
  const float G = GamutExtension();
  MatrixIdentity(M);
  RotateMatrixHueOutput(M, static_cast<float>(hue * 2 * kPi / 360.0));
  SoftenMatrix(M);
  if (G != 1.0f) MatrixSaturationEqual(M, 1.0f / G);
  // The inverse is taken last, as it has to undo the finished M with every step above in it.
  InvertMatrixTo(M, Inverse);
  // Decided from the settings and not from the matrix entries; at the defaults both values come
  // out exactly neutral.
  return hue != 0.0f || G != 1.0f;
}

void TRGBCurvesAdjustments::Process(T3DLut* In, T3DLut* Out, const TColorModelPreferences* Prefs) {
  ++ProcessCalls;
  if (!In || !Out) return;
  if (In->NumLevels != Out->NumLevels) {
    PlainMessageBox("Error in ProcessCurves: sizes differ");
    return;
  }
  // The conversion comes first because the wheels and the node loop below work on Out in place.
  ProcessColorModelConversion(In, Out, lcsProfileRGB, Prefs);
  if (!OutTakesNodesOf(*In, *Out)) return;
  try {
    TCurvesSettings S;
    // Both wheel records are filled whatever the mode; applyWheels uses W9 for mode 7 and W15 for
    // mode 8.
    TLiftGammaGainRecord W9 = NeutralLiftGammaGain;
    ColorWheelsToLiftGammaGain(Offset->Point, Gamma->Point, Gain->Point, W9);
    TColorWheelZones W15{};
    ColorWheelsToChannelValues(Offset->Point, Gamma->Point, Gain->Point, W15);
    int32_t low, middle, high;
    RangeLimits(low, middle, high);
    // The zone positions of the S/M/H wheels are the same tonal limits.
    W15[12] = low / 1000.0f;
    W15[13] = middle / 1000.0f;
    W15[14] = high / 1000.0f;
    const float G = GamutExtension();
    S.UseMatrix = HueGamutMatrix(S.M, S.Inverse);
    // A G above 1 weakens the channel curves by the same factor: RGBDepth 0.5 gives 1 at G = 1 but
    // 0.125 at G = 8. A G below 1 does not strengthen them. The wheels' amount further down leaves
    // G out.
    S.Depth = 2 * RGBDepth->Value / std::max(G, 1.0f);
    const int32_t mode = CurveMode->Value;
    const bool wheels = RGBEnabled->GetBoolean() && (mode == 7 || mode == 8);
    S.ChannelCurves = RGBEnabled->Value >= 1 && mode != 7 && mode != 8;
    S.MasterFirst = MasterBefore->Value == 0;
    S.MasterOn = MasterEnabled->Value > 0;
    const float amount = 2 * RGBDepth->Value;
    auto applyWheels = [&] {
      if (mode == 7)
        ProcessLGG(*Out, *Out, W9, amount, low / 1000.0f, high / 1000.0f);
      else
        ProcessLGG2(*Out, *Out, W15, amount);
    };
    // "After" (MasterBefore 1) grades with the wheels first, before the
    // master curve of the node loop; "Before" grades after it.
    const bool wheelsFirst = MasterBefore->Value != 0;
    if (wheels && wheelsFirst) applyWheels();
    S.Mode = (mode == 7 || mode == 8) ? 0 : mode;
    // In these modes the master curve changes only K and the channel curves only c, so both orders
    // give the same node and one is fixed here.
    if (S.Mode >= 3 && S.Mode <= 6) S.MasterFirst = false;
    S.Master = Master->Dots.get();
    S.Channel[0] = Red->Dots.get();
    S.Channel[1] = Green->Dots.get();
    S.Channel[2] = Blue->Dots.get();
    // The value is thrown away; the lookup is made for its effect on the curve, while only this
    // thread uses it.
    for (TEnvelopeDots* curve : {S.Master, S.Channel[0], S.Channel[1], S.Channel[2]}) curve->GetValueS(0);

    float *r = Out->R.get(), *g = Out->G.get(), *b = Out->B.get();
    ForEachNodeRange(In->NodeCount, [&](int32_t Begin, int32_t End) {
      // Declared outside the try so that the handler can name the node. CurvesNode stores its
      // results last, so a node that throws still holds its input values for the message.
      int32_t i = Begin;
      try {
        for (; i < End; ++i) CurvesNode(S, r[i], g[i], b[i]);
      } catch (const std::exception&) {
        throw TNodeLoopFailure("Exception in ProcessCurves Red=" + FloatToStrGeneral(r[i]) +
                               " Green=" + FloatToStrGeneral(g[i]) + " Blue=" + FloatToStrGeneral(b[i]));
      }
    });
    if (wheels && !wheelsFirst) applyWheels();
  } catch (const TNodeLoopFailure& e) {
    PlainMessageBox(e.what());
  } catch (const std::exception&) {
    PlainMessageBox("Exception in ProcessCurves Red=0 Green=0 Blue=0");
  }
}
