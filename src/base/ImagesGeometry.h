#pragma once
// Whole-image routines of the 8-bit image beyond storage and copy:
// nearest-neighbour resizing and stretching, a contrast step, the cross-
// shaped maximum and minimum filters and equal-saturation mixing. The image
// (or the destination) comes first; none keeps state between calls.

#include <cstdint>

#include "base/Images.h"
#include "platform/PlatformGeometry.h"

// Realloc(Dest, Width, Height), then B, G and R of source pixel
// (x * SrcWidth div Width, y * SrcHeight div Height); Dest's alpha bytes are
// not written.
void ResizeNearest(TImage32& dest, const TImage32& src, int32_t width, int32_t height);
// All of Src stretched (nearest neighbour) into Rect of Dest (Right and
// Bottom exclusive); the parts of Rect outside Dest are left out.
void StretchDraw(TImage32& dest, const TRect& rect, const TImage32& src);

// Every byte, alpha included: Level + (v - Level) * Gain div 256, limited to
// 0..255. Gain 256 leaves the image as it is.
void Contrast(TImage32& image, int32_t gain, int32_t level);
// Every byte becomes the largest of itself and the same byte of its four
// edge neighbours inside the image (alpha like a colour).
void NeighbourFilter(TImage32& image);
// The same with the smallest, through three row copies.
void FilterMin(TImage32& image);
// Dest's R, G, B := low byte of grey + K * c div 255, grey = (R + G + B) *
// (255 - K) div 765 of the source; K 255 copies, K 0 gives grey. Dest's
// alpha is not written; different pixel counts are reported.
void Image32SaturationEqual(const TImage32& src, TImage32& dest, int32_t k);
