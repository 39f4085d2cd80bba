#include "lut/formats/CspLut.h"

#include "lut/formats/LutWriterSupport.h"

std::string SaveToCSP(const T3DLut& lut, std::string_view preset) {
  using namespace vantorel::detail;
  std::string out = "CSPLUTV100\n3D\n\n";
  for (int channel = 0; channel < 3; ++channel) out += "2\n0.0 1.0\n0.0 1.0\n";
  out += '\n';
  for (int axis = 0; axis < 3; ++axis) {
    if (axis) out += ' ';
    AppendLutInt(out, lut.NumLevels);
  }
  out += '\n';
  AppendFloatNodesRedFastest(out, lut);
  AppendPresetLines(out, preset);
  return out;
}
