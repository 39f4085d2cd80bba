#pragma once
// Cinespace .csp 3D LUTs ("CSPLUTV100"): a "3D" line, an optional metadata
// block, three pre-LUTs (one a channel: a point count, the input values, the
// output values), the cube's three sizes, then the nodes, red fastest. A
// preset carried after the data is found by the "#64BLOB" scan.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/Report.h"
#include "lut/Lib3DLUT.h"
#include "lut/formats/LutFormat.h"
#include "lut/formats/LutFileTypes.h"

// Reads what the export writes and what other programs write in the same
// shape: pre-LUTs that map each value to itself over 0..1, and a cube of
// the same size on every axis; anything else would need a 1D curve or a
// shape the LUT object does not have, and is refused rather than misread.
// What fails goes into Report with the file name and the line ("... at
// line 12: ..."). Without a LUT the reader only collects the "#64BLOB"
// lines.
bool LoadFromCSP(T3DLut* lut, std::string_view bytes, const std::string& name, TReport& report, bool readBlob,
                 TBlobList& blobList);
bool LoadFromCSPFile(T3DLut* lut, const std::filesystem::path& fileName, TReport& report, bool readBlob,
                     TBlobList& blobList);

// Three identity pre-LUTs of two points, the cube's three sizes, then the
// nodes with six decimals, red fastest, then the preset lines when a preset
// is given.
std::string SaveToCSP(const T3DLut& lut, std::string_view preset);

// The .csp format's entry: read and written, carrying the preset, but not
// among the open dialog's patterns.
const TLutFormat& CspLutFormat();
