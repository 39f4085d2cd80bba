#pragma once
// Neighbourhood and per-pixel filters of the 16-bit image that the
// selection commands and the retouching tools chain together. The image (or
// the destination) comes first; an image without a block is left alone.

#include <cstdint>

#include "base/Images64.h"

// 3 x 3 median of every word (all four channels); a missing neighbour at the
// border is the pixel's own row or column. Large images are split across
// worker threads with identical results.
void FilterMin(TImage64& image);
// Alpha becomes the minimum / maximum of its own alpha and that of its four
// edge neighbours inside the image (shrinks / grows a selection); R, G and B
// are not touched.
void FilterMinAlpha(TImage64& image);
void FilterMaxAlpha(TImage64& image);

// Output = Offset + Round(K * (M * Detail + Base)) for R, G, B, limited to
// 0..65535; Output's alpha is not written. The three images have one shape.
void CombineLayers(const TImage64& base, const TImage64& detail, TImage64& output, float m, float k, int32_t offset);
// R, G, B become |v - 32767|.
void FoldAroundMid(TImage64& image);
// R = G = B = max(R, G, B).
void MaxChannelToGrey(TImage64& image);
// R = G = B = 65535 when R + G + B > 3 * Level, else 0.
void ThresholdGrey(TImage64& image, int32_t level);
// Dilates a white-on-black mask held in R: inner pixels take the largest R
// of their cross into alpha and then into R, G, B; the outer ring stays.
void MaxFilterCross(TImage64& image);
// Clears (R, G, B := 0) bright pixels (R > 32768) whose square ring at
// distance Radius is all dark, in place, row by row.
void RemoveIsolatedSpots(TImage64& image, int32_t radius);
// Adds to R, G, B of Dest the amount Amount * (s - From) div (To - From),
// limited to 0..Amount, of the same channel s of Src; up to 65535.
void AddClampedDifference(TImage64& dest, const TImage64& src, int32_t from, int32_t to, int32_t amount);
