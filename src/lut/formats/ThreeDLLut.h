#pragma once
// .3dl text LUTs: the shaper line of input levels, then one line of three
// integers a node, red slowest and blue fastest.

#include <filesystem>
#include <string>
#include <string_view>

#include "lut/Lib3DLUT.h"
#include "lut/formats/LutFileTypes.h"

bool LoadFrom3DLFile(T3DLut* lut, const std::filesystem::path& fileName, bool showErrors, bool readBlob,
                     TBlobList& blobList);
bool LoadFrom3DL(T3DLut* lut, std::string_view bytes, const std::string& name, bool showErrors, bool readBlob,
                 TBlobList& blobList);
