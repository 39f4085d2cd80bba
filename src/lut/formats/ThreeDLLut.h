#pragma once
// .3dl text LUTs: the shaper line of input levels, then one line of three
// integers a node, red slowest and blue fastest.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/Report.h"
#include "lut/Lib3DLUT.h"
#include "lut/formats/LutFileTypes.h"
#include "lut/formats/LutFormat.h"

// What fails goes into Report, each entry with the file name and, where one
// line is at fault, its number ("... at line 12: ...").
bool LoadFrom3DLFile(T3DLut* lut, const std::filesystem::path& fileName, TReport& report, bool readBlob,
                     TBlobList& blobList);
bool LoadFrom3DL(T3DLut* lut, std::string_view bytes, const std::string& name, TReport& report, bool readBlob,
                 TBlobList& blobList);
// The same, shown in plain message boxes when ShowErrors.
bool LoadFrom3DL(T3DLut* lut, std::string_view bytes, const std::string& name, bool showErrors, bool readBlob,
                 TBlobList& blobList);

// A .3dl file: a comment, the tag lines (no blank after the keyword), the
// shaper line of N input levels round(1023 i/(N-1)), then the nodes as 12-bit
// integers, red slowest and blue fastest, clipped to 0..4095, then the preset
// lines when a preset is given. Readers judge the depth by the largest value,
// so a LUT whose largest 12-bit code is below 1024 is written in 10 bits.
// N must be at least 2.
std::string SaveTo3DL(const T3DLut& lut, std::string_view preset);

// The .3dl format's entry: read and written (4 levels at least), carrying
// the preset.
const TLutFormat& ThreeDLLutFormat();
