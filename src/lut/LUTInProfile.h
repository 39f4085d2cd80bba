#pragma once
// Applying a LUT whose nodes are held in another colour space: the LUT is
// first expressed in profile RGB (in a temporary LUT; the LUT itself does
// not change) and then applied like the plain image operations do.
// These are the T3DLut operations ProcessImageInProfile and
// ProcessImageVBPPInProfile, taking the LUT as their first argument.

#include "lut/Lib3DLUT.h"

struct TImage32;
class TImageVBPP;

void ProcessImageInProfile(const T3DLut& Lut, const TImage32& Src, TImage32& Dest, bool Dither);
// As ProcessImageVBPP. For a whole image, from the thread that holds it:
// the rows are shared among the image workers, the LUT brought into profile
// RGB once for all of them.
void ProcessImageVBPPInProfile(const T3DLut& Lut, const TImageVBPP& Src, TImage32& Dest, bool Dither, bool UseAlpha);
