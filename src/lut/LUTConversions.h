#pragma once
// Whole-LUT conversions: every node into the SXYe model or the polar HSL
// plane (both scaled by 1/100) and back, for the smoothing and blending
// operations, and a LUT made for one RGB profile rewritten for another.

#include <lcms2.h>

#include "lut/Lib3DLUT.h"

void ConvertLUT_RGBtoSXY(const T3DLut& Src, T3DLut& Dest);
void ConvertLUT_SXYtoRGB(const T3DLut& Src, T3DLut& Dest);
void ConvertLUT_RGBtoPolarABL(const T3DLut& Src, T3DLut& Dest);
void ConvertLUT_PolarABLtoRGB(const T3DLut& Src, T3DLut& Dest);

// LUT, made for colours of ProfileA, becomes ToB after the old LUT after
// ToA (relative colorimetric). Like SetDefault it clears the name, the gains
// and the colour space; the result is clamped to 0..1 in any case.
void ConvertLUTProfile(T3DLut& LUT, cmsHPROFILE ProfileA, cmsHPROFILE ProfileB);
