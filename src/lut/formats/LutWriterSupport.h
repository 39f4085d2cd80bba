#pragma once
// What the LUT text writers share: values with six decimals, the tag lines,
// the preset carried after the data, and the nodes in either order.

#include <cstdint>
#include <string>
#include <string_view>

#include "lut/Lib3DLUT.h"

namespace vantorel::detail {

// Appends "v" with six decimals (correctly rounded, no exponent).
void AppendLutFloat(std::string& out, float v);
// Appends an integer in decimal.
void AppendLutInt(std::string& out, int64_t v);

// The "#IMAGEPROFILE" and "#INPUTGAMMA" lines of the LUT's tags, each only
// when set. BlankAfterKeyword: the .cube reader trims what follows the
// keyword, the .3dl reader keeps it as it stands, so .3dl files get none.
void AppendTagLines(std::string& out, const T3DLut& lut, bool blankAfterKeyword);

// A "#64BLOB" line and the preset as "#" + base64 lines of 76 characters;
// nothing for an empty preset.
void AppendPresetLines(std::string& out, std::string_view preset);

// The head of a .cube-shaped file: TITLE, the tag lines, "LUT_3D_SIZE N".
void AppendCubeHead(std::string& out, const T3DLut& lut);

// Every node as "R G B" lines of six decimals, red fastest.
void AppendFloatNodesRedFastest(std::string& out, const T3DLut& lut);

// The LUT's name without folder and extension, for TITLE lines; quotes
// become apostrophes so the line stays one quoted text.
std::string LutTitle(const T3DLut& lut);

// The inverse of a 3 x 3 matrix (rows one after another), by cofactors;
// false when the matrix is singular or not finite.
bool InvertMatrix3(const double m[9], double inv[9]);

}  // namespace vantorel::detail

// The LUT with a per-channel gain that keeps its mid grey neutral (the
// grey's mean kept): "Reset White Balance" of the profile exports.
void ResetLutWhiteBalance(T3DLut& lut);
