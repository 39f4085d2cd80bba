#pragma once
// Cinespace .csp 3D LUTs ("CSPLUTV100"): three identity pre-LUTs, the cube's
// three sizes, then the nodes, red fastest. Written only; a preset carried
// after the data is found by the .3dl reader's "#64BLOB" scan.

#include <string>
#include <string_view>

#include "lut/Lib3DLUT.h"

std::string SaveToCSP(const T3DLut& lut, std::string_view preset);
