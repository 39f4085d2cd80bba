#pragma once
// The two hue wheels drawn into an 8-bit image once and reused by the
// views. They sit with the colour routines because every pixel goes through
// the HSV or HSL conversion. Hue 0 points straight down from the centre and
// grows clockwise on screen. Pixels are the conversions' TColor (red in the
// low byte, which the image reads as blue) with alpha 0xFF.

#include <cstdint>

#include "base/Images.h"

// Value-saturation wheel: white centre, full colour at 0.515 of the radius,
// value falling to 0 at 1.03 of the radius; the corners are black.
void DrawColorWheel(TImage32& image);
// HSL wheel at Lightness (0..256, scaled by 240 / 256): grey centre,
// saturation growing as (q + sqrt q) / 2 of the squared relative distance q.
void DrawColorCircle(TImage32& image, int32_t lightness);
