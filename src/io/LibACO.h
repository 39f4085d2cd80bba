#pragma once
// Colour swatch palettes in the .aco format (the version 1 section). In
// memory a palette is a colour list: a TImage32 one pixel high, pixel i being
// colour i (bytes B, G, R, A). In the file every number is a big-endian
// 16-bit word: version (0 or 1), count N (1..768), then N entries of colour
// space and four values. RGB entries keep the high byte of each word;
// greyscale entries (0 white .. 10000 black, an amount of ink) become grey
// pixels; entries of other colour spaces are left out with a message.
// Failures are plain message boxes; a failed load leaves the list untouched.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/Images.h"

inline constexpr int32_t ACOMaxColors = 768;

bool LoadACOPalette(const std::filesystem::path& fileName, TImage32& colors);
// The same from the file's bytes; Name is what the messages quote.
bool LoadACOPaletteFromBytes(std::string_view bytes, const std::string& name, TImage32& colors);
// The file bytes of a colour list (every pixel an RGB entry), without checks.
std::string ACOPaletteBytes(const TImage32& colors);
// Writes every pixel as an RGB entry (each byte v as v * 257); refuses an
// empty list and one the reader would refuse (more than 768 colours).
bool SaveACOPalette(const std::filesystem::path& fileName, const TImage32& colors);
