#pragma once
// The CIE 1931 2-degree standard observer: its colour-matching functions at
// every whole nanometre from 360 to 830 nm, the xyY conversions, and the
// chromaticity chart (the spectral locus filled with its colours) that the
// colour matrix dialog draws its primaries on.

#include <cstdint>

#include "base/ImageHolder.h"
#include "base/Images.h"

struct TCIEObserverValue {
  double X = 0, Y = 0, Z = 0;  // x-bar, y-bar, z-bar
};

struct TxyY {
  double x = 0, y = 0, Y = 0;
};

struct TXYZ {
  double X = 0, Y = 0, Z = 0;
};

inline constexpr int32_t CIEObserverFirstNm = 360;
inline constexpr int32_t CIEObserverLastNm = 830;

// (x-bar, y-bar, z-bar) of Lambda nm; (0, 0, 0) outside 360..830.
TCIEObserverValue CIEObserverValue(int32_t Lambda);
// (X/(X+Y+Z), Y/(X+Y+Z), Y); (0, 0, 0) when the sum is not positive.
TxyY XYZToxyY(double X, double Y, double Z);
// y is floored at 0.00001.
TXYZ xyYToXYZ(double x, double y, double Y);

// A Width x Height picture of the xy plane over [XMin, XMax] x [YMin, YMax]:
// 0x404040 outside the spectral locus, inside it the colour of each point at
// Y = 0.4 y, encoded for display. Empty for a size below 1 or an empty range.
TImage32Holder DrawChromaticityChart(int32_t Width, int32_t Height, double YMax, double YMin, double XMax, double XMin);
