#pragma once
// Tone arithmetic beside the colour models: a normalised logistic contrast
// curve and its inverse, two contrast operations on an RGB triple that keep
// its mean and its distance from grey, the contrast-then-convert wrappers
// around the selected colour model, a highlight soft clip, and two in-place
// conversions of a 16-bit image (linear to LogC, linear to sRGB).

#include "colour/ColorModelPreferences.h"

struct TImage64;

// Logistic contrast that keeps 0, 0.5 and 1; v unchanged for Strength below
// 0.0001 or v not above 0.
float ContrastSigmoid(float Value, float Strength);
// The exact inverse of ContrastSigmoid for the same Strength.
float ContrastSigmoidReverse(float Value, float Strength);

// Redistributes the distance from grey between the channels while keeping
// the mean and that distance; KeepMean2 is its reverse.
void RGBContrastKeepMean(float& R, float& G, float& B, float Strength);
void RGBContrastKeepMean2(float& R, float& G, float& B, float Strength);

// RGBContrastKeepMean2 with strength 5*Contrast (when Contrast is not 0),
// then the selected model's forward converter.
void ApplyContrastAndConvert(float& A, float& B, float& C, float R, float G, float Bl, float Contrast);
// The selected model's inverse converter, then RGBContrastKeepMean with
// strength 5*Contrast (when Contrast is not 0).
void ApplyContrastAndConvert2(float& R, float& G, float& B, float A, float Bv, float C, float Contrast);

// Clips to the limits, compresses the brightness above the knee towards
// them and desaturates whatever still exceeds 1. Reserved is not used.
void SoftClip3(float& R, float& G, float& B, float MaxWeight, float Knee, float Reserved, float LimitR, float LimitG,
               float LimitB);

// R, G and B of every pixel; alpha untouched.
void Image64ConvertLinearToLogC(TImage64& Image, float Exposure);
void Image64ConvertLinearToSRGB(TImage64& Image);

namespace vantorel::detail {
// The two wrappers with a converter the caller took once (whole-LUT loops).
inline void ContrastAndConvert(TColorModelConverter Forward, float& A, float& B, float& C, float R, float G, float Bl,
                               float Contrast) {
  if (Contrast != 0.0f) RGBContrastKeepMean2(R, G, Bl, 5.0f * Contrast);
  Forward(A, B, C, R, G, Bl);
}
inline void ContrastAndConvert2(TColorModelConverter Inverse, float& R, float& G, float& B, float A, float Bv, float C,
                                float Contrast) {
  Inverse(R, G, B, A, Bv, C);
  if (Contrast != 0.0f) RGBContrastKeepMean(R, G, B, 5.0f * Contrast);
}
}  // namespace vantorel::detail
