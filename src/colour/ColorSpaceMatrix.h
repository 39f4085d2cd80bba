#pragma once
// The arithmetic of the colour matrix dialog: the named colour spaces it
// offers with their primaries and white points, the daylight whites, and the
// 3 x 3 matrix that takes linear RGB of one set of primaries and white into
// linear RGB of another. A set that cannot give a matrix (a white with
// y = 0, collinear primaries) is refused with a reason instead of producing
// infinities.

#include <array>
#include <cstdint>
#include <string>

#include "colour/ColorMatrices.h"

struct TChromaticity {
  double x = 0, y = 0;
};

struct TPrimaries {
  TChromaticity Red, Green, Blue;
};

// The white selectors' items: "Auto by profile", "D50", "D55", "D60", "D65",
// "Custom".
enum class TMatrixWhite : int32_t { AutoByProfile = 0, D50, D55, D60, D65, Custom };

struct TColorSpaceEntry {
  const char* Name = "";      // "" for the separators
  bool HasPrimaries = false;  // false: choosing it changes nothing
  bool FromProfile = false;   // "Auto by image profile": the image profile's primaries
  TPrimaries Primaries{};
  // The white chosen with the entry; Custom means the white is left as it is.
  TMatrixWhite White = TMatrixWhite::Custom;
};

inline constexpr int32_t ColorSpaceEntryCount = 35;
inline constexpr int32_t ColorSpaceCustomEntry = ColorSpaceEntryCount - 1;
const std::array<TColorSpaceEntry, ColorSpaceEntryCount>& ColorMatrixSpaces();

// The daylight white of Kelvin degrees (5000, 5500, 6000, 6504 for D50 ..
// D65); D65 when Little CMS cannot make it.
TChromaticity DaylightWhite(double Kelvin);
// The white of D50 .. D65; for AutoByProfile and Custom, Fallback.
TChromaticity MatrixWhitePoint(TMatrixWhite White, TChromaticity Fallback);

// The matrix taking linear RGB of the primaries P with white W to XYZ (the
// white at Y = 1). False with a reason when the white's y is not positive or
// the primaries do not span the plane (collinear).
bool PrimariesToXYZ(const TPrimaries& P, TChromaticity W, TMixerMatrix& M, std::string& Error);

// C = M_out^-1 * M_in: linear RGB of (InP, InW) into linear RGB of (OutP,
// OutW). An input white with y = 0 stands for 5000 K. False with a reason
// (and Result untouched) when either side cannot give a matrix.
bool ColorSpaceTransformMatrix(const TPrimaries& InP, TChromaticity InW, const TPrimaries& OutP, TChromaticity OutW,
                               TMixerMatrix& Result, std::string& Error);

// The primaries whose RGB-to-XYZ matrix with white W, times Stored, gives
// the columns of P = M(OutP, W) * Stored; false when that cannot be made or
// a column has no chromaticity.
bool PrimariesFromMatrix(const TPrimaries& OutP, TChromaticity W, const TMixerMatrix& Stored, TPrimaries& In);
