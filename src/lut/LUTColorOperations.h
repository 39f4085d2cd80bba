#pragma once
// The node-wise operations that the processing units share: decoding and
// encoding log curves and transfer functions over a whole LUT, moving a LUT
// or a float image between the colour spaces of TLutColorSpace, lift/gamma/
// gain and shadows/midtones/highlights grades, an arctangent contrast, a
// soft clip, applying a LUT to a float image with an amount, and two factors
// turned into three channel gains. Src is read and Dest written; they may be
// the same LUT. Every refused call reports through the report procedure and
// leaves Dest untouched.

#include "colour/ColorModelPreferences.h"
#include "colour/LogGamma.h"
#include "lut/ColorWheelRecords.h"
#include "lut/Lib1DLUT.h"
#include "lut/Lib3DLUT.h"

struct TImage128;

// GainR = T*U, GainG = 1/U, GainB = U/T, scaled down when they grow large.
void GainsFromRatio(float& GainR, float& GainG, float& GainB, float T, float U);

// Decodes one colour from log curve Id (29 "Linear" doubles, 32 "Custom"
// goes through CustomCurve, which may be null).
void LogToLinearRGB(float& R, float& G, float& B, TLogCurveId Id, const T1DLut* CustomCurve);
void LutLogToLinear(const T3DLut& Src, T3DLut& Dest, TLogCurveId Id, const T1DLut* CustomCurve);
// Encodes every node of Src into Dest with log curve Id.
void LutLinearToLog(const T3DLut& Src, T3DLut& Dest, TLogCurveId Id);

// The LUT operations' own transfer dispatch: 1 copies, 2 and 3 Rec.709,
// 4 Adobe RGB, 5 ProPhoto, 14 a power curve of Exponent, all others sRGB.
// Dest's gains become Src's.
void LutGammaToLinear(const T3DLut& Src, T3DLut& Dest, TGammaProfileId GammaId, float Exponent);
void LutLinearToGamma(const T3DLut& Src, T3DLut& Dest, TGammaProfileId GammaId, float Exponent);

// Expresses Src's nodes in colour space Target in Dest (profile RGB, linear
// RGB, the working colour model); conversions into or out of LAB change no
// node. Prefs (may be null) gives the contrast and the transfer curve and is
// copied into Dest's colour-model record.
void ProcessColorModelConversion(const T3DLut* Src, T3DLut* Dest, TLutColorSpace Target,
                                 const TColorModelPreferences* Prefs);
// The same on the pixels of a float image whose values are in SrcSpace.
void ProcessColorModelConversionImage128(const TImage128& Src, TImage128& Dest, TLutColorSpace SrcSpace,
                                         TLutColorSpace Target, const TColorModelPreferences& Prefs);

// Soft clip in linear RGB towards the LUT's gains; with Knee and MaxWeight
// both 0 a plain clamp to 0..1.
void LutSoftClip(const T3DLut& Src, T3DLut& Dest, const TColorModelPreferences* Prefs, float Knee, float MaxWeight);

// Lift/gamma/gain on every node (1-D LUTs too); below Low and above High the
// result fades back to the input. Dest = Src*(1-Amount) + Amount*graded.
void ProcessLGG(const TLut& Src, TLut& Dest, const TLiftGammaGainRecord& Wheels, float Amount, float Low, float High);
// Shadows/midtones/highlights shifts through the zone curves.
void ProcessLGG2(const TLut& Src, TLut& Dest, const TColorWheelZones& Zones, float Amount);

// S-shaped contrast per channel around a pivot; keeps 0 and 1, clamps to 0..1.
void LutContrastArcTan(const T3DLut& Src, T3DLut& Dest, float Amount, float Pivot);

// Applies the LUT (brought into profile RGB when it is held elsewhere) to a
// float image, blended with the source by Amount; alpha is copied.
void LUTProcessImage128InGammaProfile(const T3DLut& LUT, const TImage128& Src, TImage128& Dest, float Amount);

namespace vantorel::detail {
// Calls Apply with the LUT itself when it is held in profile RGB, otherwise
// with a temporary copy expressed in profile RGB (the LUT is not changed).
// A temporary that cannot be sized is passed empty, for Apply to refuse.
template <class Apply>
void WithLutInProfileRGB(const T3DLut& Lut, Apply apply) {
  if (Lut.ColorSpace == lcsProfileRGB) {
    apply(Lut);
    return;
  }
  T3DLut profile;
  if (profile.SetSize(Lut.NumLevels)) ProcessColorModelConversion(&Lut, &profile, lcsProfileRGB, &Lut.ColorModel);
  apply(static_cast<const T3DLut&>(profile));
}
}  // namespace vantorel::detail
