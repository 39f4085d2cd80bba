/*
 * Filters float samples one at a time through the stages in turn, keeping each stage's last two
 * inputs and outputs in the channel.
 */
#include "base/IIR.h"

#include <algorithm>

void BiquadInit(TBiquadCoefficients& coefficients) { coefficients = TBiquadCoefficients{}; }

void BiquadProcess(TBiquadChannel& channel) {
  if (!channel.Data || channel.Count <= 0) return;
  // The clamp keeps s inside the history arrays, which hold BiquadMaxStages entries.
  const int32_t stages = std::clamp(channel.Stages, 0, BiquadMaxStages);
  const double c0 = channel.C0, c1 = channel.C1, c2 = channel.C2, d1 = channel.D1, d2 = channel.D2;
  for (int32_t i = 0; i < channel.Count; ++i) {
    float x = channel.Data[i];
    for (int32_t s = 0; s < stages; ++s) {
      const float y = static_cast<float>(c0 * x + c1 * channel.X1[s] + c2 * channel.X2[s] - d1 * channel.Y1[s] -
                                         d2 * channel.Y2[s]);
      // The older value moves first, or X1 would be overwritten before X2 took it.
      channel.X2[s] = channel.X1[s];
      channel.X1[s] = x;
      channel.Y2[s] = channel.Y1[s];
      channel.Y1[s] = y;
      x = y;
    }
    channel.Data[i] = x;
  }
}

void BiquadProcessStereo(TBiquadStereo& filter) {
  TBiquadChannel& l = filter.Left;
  TBiquadChannel& r = filter.Right;
  // Right keeps its own histories and samples; only the settings are shared.
  r.C0 = l.C0;
  r.Unused1 = l.Unused1;
  r.Unused2 = l.Unused2;
  r.C1 = l.C1;
  r.C2 = l.C2;
  r.D1 = l.D1;
  r.D2 = l.D2;
  r.Stages = l.Stages;
  BiquadProcess(l);
  if (r.Data && r.Count > 0) BiquadProcess(r);
}
