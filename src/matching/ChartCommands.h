#pragma once
// What the chart panel's commands do to the chart table, without the panel:
// "Save..." takes the sampled colours (after the current LUT) as the
// patches' measurements and references; "Sample blacks" and "Sample whites"
// take the compensation maps' levels as references.

#include <filesystem>

#include "base/Images128.h"
#include "colour/ICCProfileBlob.h"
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

// "Save..." to a picture: the samples as a Columns x Rows 16-bit image, one
// pixel a patch, with the working profile, under the name ChartImageFileName
// makes of the chosen one. False (reported) when the image cannot be written.
bool SaveChartSamplesImage(const std::filesystem::path& chosen, const TImage128& samples, int32_t columns, int32_t rows,
                           const TICCProfileBlob& workingProfile);
