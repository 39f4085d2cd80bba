#pragma once
// The sixteen working colour models: each a pair of converters between RGB and
// a point (A, B, C), A a lightness-like axis on 0..100 and (B, C) the chroma
// plane of the grids, wheels and masks. One model is selected program-wide.

#include <cstdint>

#include "colour/ColorModelPreferences.h"

using TColorModelId = uint8_t;
inline constexpr int ColorModelCount = 16;
inline constexpr TColorModelId DefaultColorModelId = 10;  // HSPe

// The selector captions, in id order, joined by ";".
extern const char* const ColorModelNamesList;

// One model: its converter pair and how wide its plane is against the others.
struct TColorModel {
  TColorModelId Id;
  const char* Name;
  TColorModelConverter Forward;
  TColorModelConverter Inverse;
  float ChromaScale;
};

// The sixteen models in id order.
extern const TColorModel ColorModels[ColorModelCount];

// Selects model Id AND 127 when that is 0..15; ignores 16..127. The model is
// switched as one record, so a caller that takes SelectedColorModel() once and
// converts with it never mixes two models.
void SelectColorModel(uint8_t id);
// A snapshot of the selected model (valid for the whole run).
const TColorModel& SelectedColorModel();
// Single-field reads of the selection (each a fresh snapshot).
TColorModelConverter ColorModelForward();
TColorModelConverter ColorModelInverse();
float ColorModelChromaScale();

// Start-up: installs the default model and runs the HSP3 round-trip check,
// once however often it is called.
void InitializeColorModels();

// The ten models outside the HSP family.
void RGBToLABModel(float& a, float& b, float& c, float r, float g, float bl);
void LABModelToRGB(float& r, float& g, float& bl, float a, float b, float c);
void RGBToLABn(float& a, float& b, float& c, float r, float g, float bl);
void LABnToRGB(float& r, float& g, float& bl, float a, float b, float c);
void RGBToLXY(float& a, float& b, float& c, float r, float g, float bl);
void LXYToRGB(float& r, float& g, float& bl, float a, float b, float c);
void RGBToMXY(float& a, float& b, float& c, float r, float g, float bl);
void MXYToRGB(float& r, float& g, float& bl, float a, float b, float c);
void RGBToMABe(float& a, float& b, float& c, float r, float g, float bl);
void MABeToRGB(float& r, float& g, float& bl, float a, float b, float c);
void RGBToMXYe(float& a, float& b, float& c, float r, float g, float bl);
void MXYeToRGB(float& r, float& g, float& bl, float a, float b, float c);
void RGBToSXYe(float& a, float& b, float& c, float r, float g, float bl);
void SXYeToRGB(float& r, float& g, float& bl, float a, float b, float c);
void RGBToYUV(float& a, float& b, float& c, float r, float g, float bl);
void YUVToRGB(float& r, float& g, float& bl, float a, float b, float c);
void RGBToCMYKModel(float& a, float& b, float& c, float r, float g, float bl);
void CMYKModelToRGB(float& r, float& g, float& bl, float a, float b, float c);
void RGBToRGBW(float& a, float& b, float& c, float r, float g, float bl);
void RGBWToRGB(float& r, float& g, float& bl, float a, float b, float c);

// SXYe in polar form: hue 0..1 measured from the C axis towards the B axis.
void RGBToSXYeHue(float& hue, float& chroma, float& l, float r, float g, float b);
void SXYeHueToRGB(float& r, float& g, float& b, float hue, float chroma, float l);

namespace vantorel::detail {
// The inverses of LXY, MXY, MABe and MXYe without their gamut limit, before
// clamping (and, for LXY, before encoding): R, G, B.
void LXYToLinearRGBUnlimited(float a, float b, float c, float& r, float& g, float& bl);
void MXYToRGBUnlimited(float a, float b, float c, float& r, float& g, float& bl);
void MABeToRGBUnlimited(float a, float b, float c, float& r, float& g, float& bl);
void MXYeToRGBUnlimited(float a, float b, float c, float& r, float& g, float& bl);
}  // namespace vantorel::detail
