#include "lut/LUTSmoothingRun.h"

#include <algorithm>

#include "lut/LUTSmoothing.h"

float SmoothingAmount(int32_t method, int32_t iterations) {
  const float a = float(std::clamp(iterations, 1, 20) - 1) / 10.0f;
  if (method == 5) return 0.3f;
  if (method >= 6) return std::max(a, 0.3f);
  return a;
}

void SmoothingPass(T3DLut& work, int32_t method, float amount) {
  switch (method) {
    case 0:
      Smooth(work, amount);
      break;
    case 1:
      SmoothMethod1(work, amount);
      break;
    case 2:
      SmoothMethod2(work, amount);
      break;
    case 3:
      SmoothMethod3(work, amount);
      break;
    case 4:
      SmoothByLuma(work, amount);
      break;
    case 5:
      SmoothMedian(work, amount);
      break;
    case 6:
      SmoothAlongLightness(work, amount);
      break;
    default:
      SXYBlend(work, amount);
      break;
  }
}

void ApplySmoothingTo(const T3DLut& saved, T3DLut& work, const TSmoothingSettings& s) {
  if (saved.NumLevels < 2 || !saved.HasPlanes()) return;
  if (work.NumLevels != saved.NumLevels) work.SetSize(saved.NumLevels);
  work.CopyFrom(&saved);
  const bool protect = s.ProtectNeutrals || s.ProtectBlacks;
  if (!protect && !s.ShowMask) {
    // Without a protection the mask is never read: the pre-smoothing it is
    // measured on would only be thrown away again.
    FillW(work);
  } else {
    // The protection mask is measured on a lightly pre-smoothed LUT, so that
    // noise in the LUT does not speckle it.
    for (int k = 0; k < 3; ++k) {
      SmoothPlane(work, work.R.get(), 0.1f);
      SmoothPlane(work, work.G.get(), 0.1f);
      SmoothPlane(work, work.B.get(), 0.1f);
    }
    if (s.ProtectNeutrals) {
      YUVChromaToW(work);
      OffsetW(work, -0.08f);
      ScaleW(work, 5.0f);
      ClampW(work);
    } else {
      FillW(work);
    }
    if (s.ProtectBlacks) FadeWInShadows(work);
    work.CopyRGBFrom(saved);
  }
  const float a = SmoothingAmount(s.Method, s.Iterations);
  const int32_t n = std::clamp(s.Iterations, 1, 20);
  for (int32_t i = 0; i < n; ++i) {
    SmoothingPass(work, s.Method, a);
    if (protect) work.CopyMaskedFrom(saved);
  }
  if (s.ShowMask) WToRGB(work);
}
