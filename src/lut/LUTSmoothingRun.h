#pragma once
// One run of the LUT smoothing dialog over a LUT: a protection mask measured
// on a lightly pre-smoothed copy, then the chosen method repeated, with the
// protected nodes put back after every pass.

#include <cstdint>

#include "lut/Lib3DLUT.h"

// The settings of one smoothing run.
struct TSmoothingSettings {
  int32_t Method = 0;      // "Smooth All;Only tensions;Only noise;Only midtones;Only luminance;Neutral to
                           // Saturated;Hue/Lum SXY;Hue/Lum HSL"
  int32_t Iterations = 1;  // 1..20
  bool ProtectNeutrals = false;
  bool ProtectBlacks = false;
  bool ShowMask = false;  // Alt held: the protection mask instead of the colours
};

// One pass of smoothing method Method (0..7) with Amount.
void SmoothingPass(T3DLut& work, int32_t method, float amount);

// The amount of every pass: (n - 1)/10 for methods 0..4, 0.3 for 5, at least
// 0.3 for 6 and 7.
float SmoothingAmount(int32_t method, int32_t iterations);
// Work := Saved smoothed with Settings (Work is resized as needed). Saved is
// not changed.
void ApplySmoothingTo(const T3DLut& saved, T3DLut& work, const TSmoothingSettings& settings);
