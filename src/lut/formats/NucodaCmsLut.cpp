/*
 * Writes a LUT as Nucoda text by putting its own header and range lines around the shared .cube
 * pieces, and offers that writer as a format entry without a reader.
 */
#include "lut/formats/NucodaCmsLut.h"

#include "lut/formats/LutWriterSupport.h"

std::string SaveToNucodaCMS(const T3DLut& lut, std::string_view preset) {
  using namespace vantorel::detail;
  std::string out = "NUCODA_3D_CUBE 3\n";
  AppendCubeHead(out, lut);
  out += "LUT_3D_INPUT_RANGE 0.0 1.0\n";
  AppendFloatNodesRedFastest(out, lut);
  AppendPresetLines(out, preset);
  return out;
}

const TLutFormat& NucodaCmsLutFormat() {
  static const TLutFormat format{.Number = 4,
                                 .Name = "Nucoda CMS",
                                 .Extensions = {".CMS"},
                                 .Writer = LutWriter(&WriteTextLut<&SaveToNucodaCMS>)};
  return format;
}
