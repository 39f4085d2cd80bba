/*
 * Builds the text of a Houdini LUT in memory and hands it over through a format entry that has a
 * writer but no reader.
 */
#include "lut/formats/HoudiniLut.h"

#include "lut/formats/LutWriterSupport.h"

std::string SaveToHoudiniLut(const T3DLut& lut) {
  using namespace vantorel::detail;
  // Ends at Length's tabs, so the points per axis must be appended next.
  std::string out =
      "Version\t\t2\nFormat\t\tany\nType\t\t3D\nFrom\t\t0.0 1.0\nTo\t\t0.0 1.0\nBlack\t\t0\nWhite\t\t1\nLength\t\t";
  AppendLutInt(out, lut.NumLevels);
  out += "\nLUT:\n{\n";
  AppendFloatNodesRedFastest(out, lut);
  out += "}\n";
  return out;
}

namespace {

bool WriteHoudini(const T3DLut& lut, const TLutWriteJob&, TLutFileContent& content, TReport&) {
  content.Bytes = SaveToHoudiniLut(lut);
  return true;
}

}  // namespace

const TLutFormat& HoudiniLutFormat() {
  // Built once, on the first call, so the returned reference stays valid.
  static const TLutFormat format{
      .Number = 2, .Name = "Houdini LUT", .Extensions = {".LUT"}, .Writer = LutWriter(&WriteHoudini)};
  return format;
}
