#pragma once
// Colour-space tags of LUT values, the colour-model preferences record every
// 3D LUT carries, and the gamut limits with which the inverse colour-model
// converters pull a plane point back inside the RGB cube.

#include <cstdint>
#include <string>

#include "colour/LogGamma.h"

struct TBGRAPixel128;

// A colour-model converter: (out A, out B, out C, X, Y, Z). A forward
// converter takes R, G, B and yields lightness and plane coordinates; an
// inverse converter takes A, B, C and yields R, G, B.
using TColorModelConverter = void (*)(float& a, float& b, float& c, float x, float y, float z);

// In which colour space the values of a 3D LUT are expressed (one byte; values
// outside 0..4 can arrive from files and are passed through).
using TLutColorSpace = uint8_t;
inline constexpr TLutColorSpace lcsNone = 0;
inline constexpr TLutColorSpace lcsProfileRGB = 1;
inline constexpr TLutColorSpace lcsLinearRGB = 2;
inline constexpr TLutColorSpace lcsLAB = 3;
inline constexpr TLutColorSpace lcsCustom = 4;

// "None", "ProfileRGB", "LinearRGB", "LAB", "Custom colorspace".
extern const char* const ColorSpaceTagNames[5];

// The name of a tag, or "Invalid LCS: " and the value for anything else.
std::string LinearColorSpaceName(uint8_t value);

// Carried by value inside every 3D LUT; not stored in files.
struct TColorModelPreferences {
  float Param = 0.0f;                       // contrast strength around model conversions, 0..1000
  TGammaProfileId GammaId = 0;              // curve of the LinearRGB colour space
  void* CallbackData = nullptr;             // not null: a Custom colorspace callback is installed
  TColorModelConverter Callback = nullptr;  // Custom colorspace point -> gamma RGB

  // Clears Param, CallbackData and Callback; GammaId keeps its value.
  void Init();
  // The colour expressed in space, returned as gamma-encoded RGB (alpha kept).
  void ConvertColorspaceToGamma(const TBGRAPixel128& colour, TLutColorSpace space, TBGRAPixel128& result) const;
};

// Largest chroma a model's plane holds: row i is lightness 100*i/511, column j
// the angle 2*pi*j/512 measured by atan2(B, C); column 512 repeats column 0.
inline constexpr int GamutTableRows = 512;
inline constexpr int GamutTableColumns = 513;
struct TGamutChromaTable {
  float Values[GamutTableRows][GamutTableColumns];
};

// The eight tables and the models they are computed for.
enum class TGamutTableId : uint8_t { LXY, MXY, MXYe, MABe, Lab, HSP, HSP3, HSPItten };
inline constexpr int GamutTableCount = 8;

// The table of one model. The first call produces all eight (from the cache
// file when a valid one exists, else by computing and saving them); every call
// after that is a plain read. Safe from any thread.
const TGamutChromaTable& GamutTable(TGamutTableId id);

// Scales (B, C) towards the origin so that its radius does not exceed the
// table's limit at lightness A and the angle of (B, C).
void LimitModelChroma(float a, float& b, float& c, const TGamutChromaTable& table);
// Hue as a fraction of a turn (made non-negative in place); caps Chroma at the
// table's limit at (L, Hue).
void LimitPolarChroma(float& hue, float& chroma, float l, const TGamutChromaTable& table);
