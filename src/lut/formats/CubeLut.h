#pragma once
// .cube text LUTs: "LUT_3D_SIZE N", then one line of three numbers a node,
// red fastest.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/Report.h"
#include "lut/Lib3DLUT.h"
#include "lut/formats/LutFileTypes.h"
#include "lut/formats/LutFormat.h"

// What fails goes into Report, each entry with the file name and, where one
// line is at fault, its number ("... at line 12: ...").
bool LoadFromCubeFile(T3DLut* lut, const std::filesystem::path& fileName, TReport& report, bool readBlob,
                      TBlobList& blobList);
bool LoadFromCube(T3DLut* lut, std::string_view bytes, const std::string& name, TReport& report, bool readBlob,
                  TBlobList& blobList);
// The same, shown in plain message boxes when ShowErrors.
bool LoadFromCube(T3DLut* lut, std::string_view bytes, const std::string& name, bool showErrors, bool readBlob,
                  TBlobList& blobList);

// A .cube file: TITLE, the tag lines, "LUT_3D_SIZE N", the nodes with six
// decimals (red fastest; values outside 0..1 kept), then the preset lines
// when a preset is given.
std::string SaveToCube(const T3DLut& lut, std::string_view preset);

// The .cube format's entry: read and written, carrying the preset.
const TLutFormat& CubeLutFormat();
