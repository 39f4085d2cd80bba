/*
 * Changes the lightness of every LUT node according to a weighted sum of its channels. Process
 * converts In into Out as profile RGB, reads the parameters and up to two grid dots into a
 * TVolumeSettings, and the workers then call VolumeNode on each node of Out in place. VolumeNode
 * goes to a working gamma, measures the node, moves it to the measured lightness, limits the
 * change and goes back.
 */
#include "pipeline/units/LUTProcessing_Volume.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <exception>
#include <string>

#include "base/ImagesColorRoutines.h"
#include "base/MiscPortable.h"
#include "colour/ColorMatrices.h"
#include "lut/LUTColorOperations.h"
#include "pipeline/units/LUTProcessing_NodeLoop.h"
#include "platform/PlatformMessages.h"

using vantorel::detail::ForEachNodeRange;
using vantorel::detail::OutTakesNodesOf;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The settings of one Process call, read once before the node loop.
struct TVolumeSettings {
  float Gamma = 1;
  float W1[3] = {0, 0, 0}, W2[3] = {0, 0, 0};
  float Z1 = 0, Z2 = 0, A1 = 0, A2 = 0;
  int32_t Mode = 0, LumaMode = 2;
  float Limit = 1, Lighten = 1, Darken = 1;
  bool ClipToWhite = false, ShowWeight = false;
};

// The dot's measure of g, bent by its brightness Z (A = arctan(4 Z / 100)).
float Measure(const float W[3], float Z, float A, const float g[3]) {
  float y = W[0] * g[0] + W[1] * g[1] + W[2] * g[2];
  if (y < 0) y = 0;
  // Z = 0 gives exponent 1 and leaves y alone; Z = -100 gives exponent 2, so 0.5 falls to 0.25. Z
  // = 0 has to be taken here, since A would be 0 in the division below.
  if (Z <= 0) return static_cast<float>(std::pow(static_cast<double>(y), std::pow(2.0, -Z / 100.0)));
  // Dividing by A keeps y = 1 at 1 while lower values rise: with Z = 25, 0.5 becomes about 0.59.
  return static_cast<float>(std::atan(4.0 * Z * y / 100.0) / A);
}

void VolumeNode(const TVolumeSettings& S, float& R, float& G, float& B) {
  float g[3] = {R, G, B};
  for (float& v : g) v = v < 0 ? 0.0f : static_cast<float>(std::pow(static_cast<double>(v), S.Gamma));
  const float m = (g[0] + g[1] + g[2]) / 3;
  float k = 0;
  // A black node skips the whole adjustment, which also keeps the division by m in luma mode 1
  // away from zero.
  if (m > 0) {
    float y1 = Measure(S.W1, S.Z1, S.A1, g);
    if (S.Mode > 0) {
      const float y2 = Measure(S.W2, S.Z2, S.A2, g);
      if (S.Mode == 1) {
        const float t = (2 * g[0] + 4 * g[1] + g[2]) / 7;
        // The weight is 0 at t = 0, 0.5 at t = 0.5 and 1 at t = 1, so the first dot rules bright
        // nodes and the second dark ones.
        k = 4 * t * t - 2.666666667f * t * t * t - 0.333333333f * t;
        y1 = k * y1 + (1 - k) * y2;
      } else if (S.Mode == 2) {
        y1 = std::min(y1, y2);
      } else {
        y1 = std::max(y1, y2);
      }
    }
    float c[3];
    if (S.LumaMode == 0) {
      // Shifts all channels alike, so their mean moves from m to y1.
      for (int i = 0; i < 3; ++i) c[i] = g[i] - m + y1;
    } else if (S.LumaMode == 1) {
      for (int i = 0; i < 3; ++i) c[i] = g[i] * y1 / m;
    } else {
      // Saturation expanded at the old lightness, moved, then compressed at
      // the new one, so that colours keep their look as they brighten.
      const float t1 = std::max(static_cast<float>(0.97 * std::sin(kPi * m) + 0.03), 0.01f);
      float e[3];
      // The channel distances cancel out in the sum, so the mean of e is y1 apart from rounding.
      // The floor on t1 keeps this division finite.
      for (int i = 0; i < 3; ++i) e[i] = m + (g[i] - m) / t1 - m + y1;
      const float m2 = (e[0] + e[1] + e[2]) / 3;
      // The factor is 1 at a lightness of 0.5 and 0.03 at 0 or 1. Above 1 the sine turns negative,
      // and the floor keeps the colours from flipping to their opposites.
      const float t2 = std::max(static_cast<float>(0.97 * std::sin(kPi * m2) + 0.03), 0.03f);
      for (int i = 0; i < 3; ++i) c[i] = m2 + (e[i] - m2) * t2;
    }
    CompressToGamutRGB(c[0], c[1], c[2]);
    for (int i = 0; i < 3; ++i) {
      float d = c[i] - g[i];
      // Only the excess is halved: with a Limit of 0.2, a drop of 0.4 becomes 0.3.
      if (d < -S.Limit) d = (d + S.Limit) / 2 - S.Limit;
      // The factor is chosen per channel, so one node can have some channels lightened and others
      // darkened.
      g[i] += d * (c[i] >= g[i] ? S.Lighten : S.Darken);
    }
  }
  // Channels are checked for negatives again, as a Darken factor above 1 can take them below 0.
  for (float& v : g) v = v < 0 ? 0.0f : static_cast<float>(std::pow(static_cast<double>(v), 1.0 / S.Gamma));
  if (S.ClipToWhite) SpreadOverflowRGB(g[0], g[1], g[2]);
  if (S.ShowWeight) {
    // Only Mode 1 sets k, so in the other modes the preview is plain blue.
    g[0] = g[1] = k;
    g[2] = 1 - k;
  }
  R = g[0];
  G = g[1];
  B = g[2];
}

}  // namespace

TVolumeAdjustments::TVolumeAdjustments(TSectionPreset* Owner, TParameterList* List)
    : TLUTProcessingUnit(Owner, List, "Volume") {
  Enabled = CreateParameter<TControlledParameterInteger>("Enabled", 0);
  Darken = CreateParameter<TControlledParameterSingle>("Darken", 0.5f);
  Lighten = CreateParameter<TControlledParameterSingle>("Lighten", 0.5f);
  Gamma = CreateParameter<TControlledParameterSingle>("Gamma", std::bit_cast<float>(0x3F0AC083u));
  Limit = CreateParameter<TControlledParameterSingle>("Limit", 1.0f);
  LumaMode = CreateParameter<TControlledParameterInteger>("LumaMode", 2);
  Mode = CreateParameter<TControlledParameterInteger>("Mode", 0);
  VolumeGrid = CreateParameter<TControlledParameterGrid>("VolumeGrid", 1, 1, -2000, 2000, -1732, 2000);
  T2DEnvelopeDots& grid = *VolumeGrid->Lattice;
  grid.StartDots[0][0].X = grid.StartDots[0][0].Y = 0;
  grid.Dots[0][0].X = grid.Dots[0][0].Y = 0;
}

void TVolumeAdjustments::Process(T3DLut* In, T3DLut* Out, const TColorModelPreferences* Prefs) {
  ++ProcessCalls;
  if (!In || !Out) return;
  ProcessColorModelConversion(In, Out, lcsProfileRGB, Prefs);
  TVolumeSettings S;
  S.Gamma = 3.5f * Gamma->Value + 0.5f;
  // The negated comparison refuses a NaN gamma too, and the bound keeps the exponent 1 / S.Gamma
  // at 10 or less. Out already holds the converted input by now.
  if (!(S.Gamma >= 0.1f) || !OutTakesNodesOf(*In, *Out)) return;
  S.Mode = Mode->Value;
  S.LumaMode = LumaMode->Value;
  // A bad mode would stop at the first node that is not black; it is told
  // before the loop, and Out keeps the converted input.
  if (S.Mode < 0 || S.Mode > 3) {
    PlainMessageBox("Invalid Volume mode: " + std::to_string(S.Mode));
    return;
  }
  if (S.LumaMode < 0 || S.LumaMode > 2) {
    PlainMessageBox("Invalid Volume Luma mode: " + std::to_string(S.LumaMode));
    return;
  }
  const T2DEnvelopeDots& grid = *VolumeGrid->Lattice;
  if (grid.HasDots()) {
    const TDotPoint& d1 = grid.Dots[0][0];
    // Dot coordinates are in thousandths, so an X of 500 is passed as 0.5.
    CircleToRGBSingle(S.W1[0], S.W1[1], S.W1[2], d1.X / 1000.0f, d1.Y / 1000.0f, 0, true, true, false);
    S.Z1 = static_cast<float>(d1.Z);
  }
  if (grid.HasDots() && grid.Cols >= 2) {
    const TDotPoint& d2 = grid.Dots[1][0];
    CircleToRGBSingle(S.W2[0], S.W2[1], S.W2[2], d2.X / 1000.0f, d2.Y / 1000.0f, 0, true, true, false);
    S.Z2 = static_cast<float>(d2.Z);
  } else {
    // With no second dot, equal thirds and a Z2 of 0 make the second measure the plain mean of the
    // channels.
    S.W2[0] = S.W2[1] = S.W2[2] = 1.0f / 3.0f;
  }
  // Worked out once here instead of at each node; Measure uses it only when Z is above 0.
  S.A1 = static_cast<float>(std::atan(4.0 * S.Z1 / 100.0));
  S.A2 = static_cast<float>(std::atan(4.0 * S.Z2 / 100.0));
  S.Limit = Limit->Value;
  S.Lighten = 2 * Lighten->Value;
  S.Darken = 2 * Darken->Value;
  S.ClipToWhite = ClipToWhite != 0;
  S.ShowWeight = ShowWeight != 0;
  float *r = Out->R.get(), *g = Out->G.get(), *b = Out->B.get();
  try {
    ForEachNodeRange(In->NodeCount, [&](int32_t Begin, int32_t End) {
      for (int32_t i = Begin; i < End; ++i) VolumeNode(S, r[i], g[i], b[i]);
    });
  } catch (const std::exception&) {
    PlainMessageBox("Exception in ProcessVolume. Gamma = " + FloatToStrDec1(S.Gamma));
  }
}
