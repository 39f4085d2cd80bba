#pragma once
// Applying a LUT whose nodes are held in another colour space: the LUT is
// first expressed in profile RGB (in a temporary LUT; the LUT itself does
// not change) and then applied like the plain image operations do.
// This is the T3DLut operation ProcessImageInProfile, taking the LUT as its
// first argument (the stage images of the distribution views apply the LUT
// in profile RGB band by band themselves).

#include "lut/Lib3DLUT.h"

struct TImage32;

void ProcessImageInProfile(const T3DLut& Lut, const TImage32& Src, TImage32& Dest, bool Dither);
