#pragma once
// Nucoda .cms 3D LUTs: a .cube file with the "NUCODA_3D_CUBE 3" header and
// an input range line; the .cube reader reads them back.

#include <string>
#include <string_view>

#include "lut/Lib3DLUT.h"
#include "lut/formats/LutFormat.h"

std::string SaveToNucodaCMS(const T3DLut& lut, std::string_view preset);

// The Nucoda format's entry: written, carrying the preset; the program does
// not load .cms files as LUTs.
const TLutFormat& NucodaCmsLutFormat();
