#pragma once
// Colour-wheel mathematics: the wheel formula that turns a point and a
// brightness into three channel values, the lift/gamma/gain and zone records
// made from the Offset, Gamma and Gain wheels, their sampling into red,
// green and blue curves for the curve editor, the painting of the hue ring
// behind a wheel, and the film-curve table lookup. The records and the
// five-knot zone curve live in lut/ColorWheelRecords.h, where the LUT-wide
// grading operations read them.

#include "lut/ColorWheelRecords.h"
#include "pipeline/ControlledParameterKinds.h"
#include "lut/EnvelopeDots.h"

class TBitmap;

// X to the right, Y upwards: red straight up, green 120 degrees counter-
// clockwise from it, blue 240 degrees; the centre gives Base on all three.
void WheelToChannels(float& R, float& G, float& B, float X, float Y, float Base);

// The unscaled values of the three wheels into slots 0..2, 4..6 and 8..10
// (blue, green, red); slots 3, 7, 11 and 12..14 are left as they are.
void ColorWheelsToChannelValues(const TCWDotPoint& Offset, const TCWDotPoint& Gamma, const TCWDotPoint& Gain,
                                TColorWheelZones& Values);
// Offset 0.1*value, gamma 2^-value, gain 0.25*value + 1 per channel.
void ColorWheelsToLiftGammaGain(const TCWDotPoint& Offset, const TCWDotPoint& Gamma, const TCWDotPoint& Gain,
                                TLiftGammaGainRecord& LGG);

// Six points per curve over the input range whose output stays in 0..1.
void LiftGammaGainToCurves(const TLiftGammaGainRecord& LGG, TEnvelopeDots& CurveR, TEnvelopeDots& CurveG,
                           TEnvelopeDots& CurveB);
// Eleven evenly spaced points of each channel's zone curve.
void KnotCurvesToEnvelopes(const TColorWheelZones& Values, TEnvelopeDots& CurveR, TEnvelopeDots& CurveG,
                           TEnvelopeDots& CurveB);

// The hue ring between 0.894 and 1 times half the smaller side, on grey 64.
void DrawColorWheelBitmap(TBitmap& Bitmap);

// The film tone curve at X, 0 at or below 0 and 1 at or above 1.
float FilmCurveLookup(float X);
