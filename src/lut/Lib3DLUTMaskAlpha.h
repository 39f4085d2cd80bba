#pragma once
// The mask stage's alpha scaling for whole images, fast: Dest := Src with
// its alpha scaled by plane R of a mask LUT sampled at the qualifier's
// colour (by 1 minus that with Invert), and 0 where the qualifier is
// transparent. The results are bit for bit those of the per-pixel routines
// (T3DLut::ProcessMaskAlphaInverted for an 8-bit qualifier, which does not
// invert, and ProcessMaskAlpha64 / ProcessMaskAlphaInverted64 for a 16-bit
// one): the split of every channel value into node index and fraction is
// taken from a table made once per call, only plane R is mixed, and the rows
// are shared among the image row workers.

#include "base/Images.h"
#include "base/Images64.h"

class T3DLut;

// False, with Dest untouched and nothing reported, where the per-pixel
// routine would refuse (a LUT without a usable sampler, a missing pixel
// block, a qualifier whose pixel count differs from Src's, a Src smaller than
// Dest): callers that want the report call the per-pixel routine then.
bool MaskImageAlpha(const T3DLut& Lut, const TImage32& Qualifier, const TImage32& Src, TImage32& Dest, bool Invert);
bool MaskImageAlpha(const T3DLut& Lut, const TImage64& Qualifier, const TImage32& Src, TImage32& Dest, bool Invert);
