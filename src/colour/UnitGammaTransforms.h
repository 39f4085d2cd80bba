#pragma once
// Float transforms between a profile with straight (gamma 1.0) curves, such
// as linear ProPhoto, and another: the same numbers as cmsCreateTransform
// gives, without a power function evaluated per channel and pixel for the
// straight curves.

#include <lcms2.h>

// As cmsCreateTransform for float formats. A curve set at the start or the
// end of the transform whose every curve is a gamma of exactly 1.0 (or its
// inverse) passes values through as it would give them (x to the power one
// is x), and hands values outside its plain range (beyond +-1e21, or not a
// number) to the curves themselves. Null when the transform cannot be made.
cmsHTRANSFORM CreateUnitGammaFloatTransform(cmsHPROFILE input, cmsUInt32Number inputFormat, cmsHPROFILE output,
                                            cmsUInt32Number outputFormat, cmsUInt32Number intent,
                                            cmsUInt32Number flags);
