#pragma once
// The one-line colour read-outs of the picker and the colour watches: one
// colour, or the difference of two, in one of fifteen layouts chosen by the
// read-out mode 0..14. Plain functions without state, safe on any thread; the
// Lab transform they take is only read.

#include <array>
#include <cstdint>
#include <string>

#include "colour/ColorLab.h"

constexpr int ColorReadoutModeCount = 15;

// The names of the read-out modes, as the menus show them.
extern const std::array<const char*, ColorReadoutModeCount> ColorReadoutNames;

// Packed colours are 0x00RRGGBB. Transform is a Little CMS transform from
// 8-bit BGRA to Lab floats, or nullptr for the built-in sRGB formula; Gamma
// is the exponent of the "RGB Linear" layout. A mode outside 0..14 gives "".
std::string ColorToTextFull(uint32_t color, int mode, TColorTransform transform, float gamma);
// First minus second.
std::string ColorDeltaToText(uint32_t color1, uint32_t color2, int mode, float gamma, TColorTransform transform);
// A colour as floats 0..1; modes 4, 7 and 11..14 give "".
std::string ColorToTextTabbed(int mode, TColorTransform transform, float r, float g, float b, float gamma);
// The short form with two blanks between fields: modes 0, 1, 3, 5 and 6 only.
std::string ColorToText(uint32_t color, int mode);

// The same for display colours 0x00BBGGRR (red in the low byte).
std::string TColorToTextFull(uint32_t color, int mode, TColorTransform transform, float gamma);
std::string TColorDeltaToText(uint32_t color1, uint32_t color2, int mode, float gamma, TColorTransform transform);
