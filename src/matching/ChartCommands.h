#pragma once
// What the chart panel's commands do to the chart table, without the panel:
// "Save..." takes the sampled colours (after the current LUT) as the
// patches' measurements and references; "Sample blacks" and "Sample whites"
// take the compensation maps' levels as references.

#include "base/Images128.h"
#include "lut/Lib3DLUT.h"
#include "matching/ChartColour.h"
#include "matching/ChartTable.h"

// Every patch with data gets its sample (pixel i of Samples) mapped through
// the LUT (nullptr maps nothing) as R, G, B, and that colour as L*a*b*.
void ChartTakeSampledColours(TTessellonTable& table, const TImage128& samples, const T3DLut* lut,
                             const TChartColourSpace& colour);

// Every patch with L* > 0 takes its cell's black (or white) level, mapped
// through the LUT and packed to 8 bits, as its reference. False without maps.
bool ChartReferencesFromMap(TTessellonTable& table, bool whites, const T3DLut* lut, const TChartColourSpace& colour);
