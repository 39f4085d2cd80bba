#include "pipeline/units/LUTProcessing_ChannelMixer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <exception>

#include "lut/LUTColorOperations.h"
#include "pipeline/ChannelMixerGrid.h"
#include "pipeline/units/LUTProcessing_NodeLoop.h"
#include "platform/PlatformMessages.h"

using vantorel::detail::ForEachNodeRange;
using vantorel::detail::OutTakesNodesOf;

namespace {

// 2.397 as the mixing exponent (3.5 * v + 0.5).
const float kDefaultGamma = std::bit_cast<float>(0x3F0AC083u);

struct TStartDot {
  int32_t X, Y, Color;
};
// Red up, green lower left, blue lower right; colours as 0x00BBGGRR.
constexpr TStartDot kStartDots[3] = {{0, 1000, 0x0000FF}, {-866, -500, 0x00FF00}, {866, -500, 0xFF0000}};

// The settings of one Process call, read once before the node loop.
struct TMixerSettings {
  TMixerMatrix M;
  float O[3] = {0, 0, 0};
  int32_t Z[3] = {0, 0, 0};
  int32_t LumaMode = 1;
  float Lighten = 1, Darken = 1, SaturationLimit = 1;
  bool ClipProtect = false, NegativeMasking = false;
};

void MixNode(const TMixerSettings& S, float& R, float& G, float& B) {
  const float x[3] = {R, G, B};
  float y[3];
  for (int c = 0; c < 3; ++c)
    y[c] = static_cast<float>(S.M.At(c, 0) * x[0] + S.M.At(c, 1) * x[1] + S.M.At(c, 2) * x[2] + S.O[c]);
  if (S.LumaMode == 0) {
    for (int c = 0; c < 3; ++c) {
      if (y[c] < 0) y[c] = 0;
      const int32_t z = S.Z[c];
      if (z <= 0)
        y[c] = static_cast<float>(std::pow(static_cast<double>(y[c]), std::pow(2.0, -z / 100.0)));
      else
        y[c] = static_cast<float>(std::atan(4.0 * z * y[c] / 100.0) / std::atan(4.0 * z / 100.0));
    }
  }
  for (int c = 0; c < 3; ++c) {
    const float f = y[c] >= x[c] ? S.Lighten : S.Darken;
    y[c] = x[c] + (y[c] - x[c]) * f;
  }
  const float H = std::max({y[0], y[1], y[2]});
  if (S.ClipProtect) {
    float sum = 0;
    for (float v : y) sum += v < 0 ? v / 3 : v;
    float L = sum / 3;
    if (L < 0) L = 0;
    for (int p = 0; p < 3; ++p) {
      const float pivot = y[p];
      if (!(pivot < 0) || L - pivot == 0) continue;
      // The pivot lands on 0, the others scale about L by L / (L - pivot).
      for (int c = 0; c < 3; ++c)
        if (c != p) y[c] = (y[c] - L) / (L - pivot) * L + L;
      y[p] = (pivot - L) / (L - pivot) * L + L;
    }
  }
  if (H > 1e-6f) {
    const float m = std::min({y[0], y[1], y[2]});
    const float s = (H - m) / H;
    if (S.SaturationLimit < 1 && S.SaturationLimit < s) {
      const float a = (y[0] + y[1] + y[2]) / 3;
      for (float& v : y) {
        v = a + (v - a) / s * S.SaturationLimit;
        if (v < 0) v = 0;
      }
    }
  }
  if (S.NegativeMasking) {
    const float q = std::min({y[0], y[1], y[2]}), n = std::min({x[0], x[1], x[2]});
    float w = 0;
    if (q <= n && q != n) w = q / (q - n);
    w = std::clamp(w, 0.0f, 1.0f);
    for (int c = 0; c < 3; ++c) y[c] = (1 - w) * y[c] + w * x[c];
  }
  R = y[0];
  G = y[1];
  B = y[2];
}

}  // namespace

TChannelMixerAdjustments::TChannelMixerAdjustments(TSectionPreset* Owner, TParameterList* List)
    : TLUTProcessingUnit(Owner, List, "ChannelMixer", "CM") {
  Enabled = CreateParameter<TControlledParameterInteger>("Enabled", 0);
  Darken = CreateParameter<TControlledParameterSingle>("Darken", 0.5f);
  Lighten = CreateParameter<TControlledParameterSingle>("Lighten", 0.5f);
  ChannelMixerGamma = CreateParameter<TControlledParameterSingle>("ChannelMixerGamma", kDefaultGamma);
  ChannelMixerGrid = CreateParameter<TControlledParameterGrid>("ChannelMixerGrid", 3, 1, -2000, 2000, -1732, 2000);
  OffsetR = CreateParameter<TControlledParameterSingle>("OffsetR", 0.5f);
  OffsetG = CreateParameter<TControlledParameterSingle>("OffsetG", 0.5f);
  OffsetB = CreateParameter<TControlledParameterSingle>("OffsetB", 0.5f);
  SaturationLimit = CreateParameter<TControlledParameterSingle>("SaturationLimit", 1.0f);
  AutoGamma = CreateParameter<TControlledParameterInteger>("AutoGamma", 1);
  LumaMode = CreateParameter<TControlledParameterInteger>("LumaMode", 1);
  CameraCalibration = CreateParameter<TControlledParameterInteger>("CameraCalibration", 0);
  ClipProtect = CreateParameter<TControlledParameterInteger>("ClipProtect", 0);
  NegativeMasking = CreateParameter<TControlledParameterInteger>("NegativeMasking", 0);

  T2DEnvelopeDots& grid = *ChannelMixerGrid->Lattice;
  for (int c = 0; c < 3; ++c) {
    TDotPoint& start = grid.StartDots[static_cast<size_t>(c)][0];
    start.X = kStartDots[c].X;
    start.Y = kStartDots[c].Y;
    start.Color = kStartDots[c].Color;
    start.Pinned = 1;
    grid.Dots[static_cast<size_t>(c)][0] = start;
  }
  // A reset in the grid editor brings a mixer dot back to its start rather
  // than keeping it where it is.
  grid.RestoreOnReset = false;
}

void TChannelMixerAdjustments::ApplyWheel(TMixerMatrix& Matrix) {
  GridBoxToChannelMixer(ChannelMixerGrid->Lattice.get(), Matrix, LumaMode->Value == 1, true,
                        CameraCalibration->Value == 1);
}

void TChannelMixerAdjustments::LoadGridDots(TMixerMatrix Matrix) {
  ChannelMixerToGridBox(Matrix, ChannelMixerGrid->Lattice.get(), true, CameraCalibration->Value == 1);
}

void TChannelMixerAdjustments::Process(T3DLut* In, T3DLut* Out, const TColorModelPreferences* Prefs) {
  ++ProcessCalls;
  if (!In || !Out) return;
  if (!Enabled->GetBoolean()) {
    Out->CopyFrom(In);
    return;
  }
  try {
    TMixerSettings S;
    MatrixIdentity(S.M);
    ApplyWheel(S.M);
    const T2DEnvelopeDots& grid = *ChannelMixerGrid->Lattice;
    for (int c = 0; c < 3 && c < grid.Cols; ++c) S.Z[c] = grid.Dots[static_cast<size_t>(c)][0].Z;
    S.LumaMode = LumaMode->Value;
    if (S.LumaMode == 2 && !LogDecoded) {
      const float own[3] = {OffsetR->Value, OffsetG->Value, OffsetB->Value};
      for (int c = 0; c < 3; ++c) {
        float o = OwnOffsets ? 2 * own[c] - 1 : 0.0f;
        o = static_cast<float>(S.Z[c]) / 100.0f + o;
        if (o > 0.99f) o = 0.99f;
        S.O[c] = o;
        for (int k = 0; k < 3; ++k) S.M.At(c, k) *= 1.0 - o;
      }
    }
    S.Lighten = 2 * Lighten->Value;
    S.Darken = 2 * Darken->Value;
    S.SaturationLimit = SaturationLimit->Value;
    S.ClipProtect = ClipProtect->GetBoolean();
    S.NegativeMasking = NegativeMasking->GetBoolean();

    const float k = 3.5f * ChannelMixerGamma->Value + 0.5f;
    const bool autoGamma = AutoGamma->GetBoolean();
    if (autoGamma) {
      ProcessColorModelConversion(In, Out, lcsLinearRGB, Prefs);
    } else {
      ProcessColorModelConversion(In, Out, lcsProfileRGB, Prefs);
      LutLinearToGamma(*Out, *Out, 14, k);
    }
    if (!OutTakesNodesOf(*In, *Out)) return;
    float *r = Out->R.get(), *g = Out->G.get(), *b = Out->B.get();
    ForEachNodeRange(In->NodeCount, [&](int32_t Begin, int32_t End) {
      for (int32_t i = Begin; i < End; ++i) MixNode(S, r[i], g[i], b[i]);
    });
    if (!autoGamma) {
      LutGammaToLinear(*Out, *Out, 14, k);
      Out->ColorSpace = lcsProfileRGB;
    } else {
      Out->ColorSpace = lcsLinearRGB;
    }
  } catch (const std::exception&) {
    PlainMessageBox("Exception in ProcessChannelMixer");
  }
}
