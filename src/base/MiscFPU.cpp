/*
 * Drops all pending floating-point flags at once, leaving the exception masks alone.
 */
#include "base/MiscFPU.h"

#include <cfenv>

void ClearFPUExceptions() { std::feclearexcept(FE_ALL_EXCEPT); }
