#pragma once
// Houdini 3D LUTs (.lut, "Version 2"): a header of keywords, then the nodes
// between braces, red fastest. Written only; the program reads none.

#include <string>

#include "lut/Lib3DLUT.h"
#include "lut/formats/LutFormat.h"

// No preset is ever carried: OpenColorIO refuses anything after the closing
// brace.
std::string SaveToHoudiniLut(const T3DLut& lut);

// The Houdini format's entry: written only.
const TLutFormat& HoudiniLutFormat();
