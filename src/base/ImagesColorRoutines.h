#pragma once
// Small routines on single colours that the adjustment pipeline and the
// views use. A TColor is 0x00BBGGRR, a pixel value 0x00RRGGBB (R in bits
// 16..23); float colours are R, G, B with 1 as full scale.

#include <cstdint>

#include "platform/PlatformGeometry.h"

// 0x00BBGGRR <-> 0x00RRGGBB: the top byte of the argument is lost and that
// of the result is 0. SwapRedBlue2 is the same routine under its other name.
uint32_t SwapRedBlue(uint32_t c);
uint32_t SwapRedBlue2(uint32_t c);
// Pushes the colour away from its grey mean until a channel reaches 0 or
// 255; greys and colours whose mean equals a channel stay. Top byte kept.
uint32_t SaturateColorMax(uint32_t c);
// Mirrors each channel around the grey mean: 2m - c limited to 0..255.
uint32_t InvertColorChroma(uint32_t c);
// Channels above 1 give their excess; half of it goes to all three; then
// every channel is limited to 0..1 (NaN to 0).
void SpreadOverflowRGB(float& r, float& g, float& b);
// Pulls the channels towards their mean: the minimum to 0 when it is below
// 0, then the input maximum to 1 when it is above 1.
void CompressToGamutRGB(float& r, float& g, float& b);
// Q = P turned by Angle (radians), rounded half to even.
void RotatePointInt(const TPoint& p, TPoint& q, float angle);
