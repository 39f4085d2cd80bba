/*
 * Fills the chart table from pictures and writes the sampled colours out as one. Samples or
 * compensation map levels pass through the optional LUT, then through the chart's colour space to
 * Lab, and land in the patch of the same index. Patches the loops skip keep their old values.
 */
#include "matching/ChartCommands.h"

#include <algorithm>

#include "base/ImageHolder.h"
#include "base/Rounding.h"
#include "io/Images_FreeImage.h"
#include "matching/ChartFiles.h"

namespace {

// A chart colour as the stage LUT (when there is one) makes it.
TBGRAPixel128 ThroughLut(const TBGRAPixel128& p, const T3DLut* lut) {
  TBGRAPixel128 out = p;
  if (lut) lut->ProcessColorRecord(p, out);
  return out;
}

// Rounds to the nearest of 256 levels and returns to 0..1: 0.5 becomes 127.5, then code 128, then
// about 0.50196.
float PackTo8Bits(float v) { return float(RoundHalfEven(double(std::clamp(v, 0.0f, 1.0f)) * 255)) / 255.0f; }

}  // namespace

void ChartTakeSampledColours(TTessellonTable& table, const TImage128& samples, const T3DLut* lut,
                             const TChartColourSpace& colour) {
  const int64_t n = std::min<int64_t>(table.Count, samples.Size);
  for (int64_t i = 0; i < n; ++i) {
    TTessellonPatch& p = table.Patches[size_t(i)];
    if (p.NoData) continue;
    const TBGRAPixel128 c = ThroughLut(samples.Data[i], lut);
    p.R = c.R, p.G = c.G, p.B = c.B;
    colour.RGBToLab(c, p.LabL, p.LabA, p.LabB);
  }
}

bool ChartReferencesFromMap(TTessellonTable& table, bool whites, const T3DLut* lut, const TChartColourSpace& colour) {
  const TImage128& map = whites ? table.WhiteMap.I : table.BlackMap.I;
  // The map needs one pixel for each grid cell, or the index below would not pair a patch with its
  // level; a mismatch leaves the table untouched.
  if (!map.Data || map.Size != int64_t(table.Columns) * table.Rows) return false;
  TImage128Holder levels(table.Columns * table.Rows, 1);
  if (whites)
    table.CopyWhiteMap(levels.I);
  else
    table.CopyBlackMap(levels.I);
  const int64_t n = std::min<int64_t>(table.Count, levels.I.Size);
  for (int64_t i = 0; i < n; ++i) {
    TTessellonPatch& p = table.Patches[size_t(i)];
    if (p.LabL <= 0) continue;
    TBGRAPixel128 c = ThroughLut(levels.I.Data[i], lut);
    c.R = PackTo8Bits(c.R), c.G = PackTo8Bits(c.G), c.B = PackTo8Bits(c.B);
    // Only the Lab reference is replaced; the patch's R, G and B stay.
    colour.RGBToLab(c, p.LabL, p.LabA, p.LabB);
  }
  return true;
}

bool SaveChartSamplesImage(const std::filesystem::path& chosen, const TImage128& samples, int32_t columns, int32_t rows,
                           const TICCProfileBlob& workingProfile) {
  // The product is taken in 64 bits so that a large grid cannot overflow this test, which bounds
  // the reads of samples below.
  if (columns < 1 || rows < 1 || samples.Size < int64_t(columns) * rows) return false;
  TImage64Holder image(columns, rows);
  if (!image.I.Data) return false;
  auto word = [](float v) { return uint16_t(RoundHalfEven(double(std::clamp(v, 0.0f, 1.0f)) * 65535)); };
  for (int64_t i = 0; i < image.I.Size; ++i) {
    const TBGRAPixel128& p = samples.Data[i];
    image.I.Data[i] = MakeRGBA64(word(p.R), word(p.G), word(p.B), 65535);
  }
  return SaveImage64ToFile(image.I, ChartImageFileName(chosen), workingProfile);
}
