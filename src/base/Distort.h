#pragma once
// Soft clipping of float sample arrays.

#include "base/Samples.h"

// v := arctan(Drive * v) / arctan(Drive) for every value: 1 stays 1, larger
// values approach pi / (2 arctan(Drive)). Drive 0 is the limit of the curve,
// the values unchanged.
void SoftClipAtan(TSample32& s, float drive);
