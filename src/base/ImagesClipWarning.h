#pragma once
// The clip warning view of an 8-bit display image: channels at 255 show at
// full strength with the others dark (white becomes dark grey), channels at
// 0 show at half strength with the others black (black becomes mid grey).
// Pixels with alpha 0 and pixels without a clipped channel keep their value;
// the alpha byte is always kept.

#include "base/Images.h"

// Src and Dest may be the same image; images of different pixel counts are
// reported ("ProcessImage32ClipWarning error - sizes are different") and
// left alone.
void ProcessImage32ClipWarning(const TImage32& src, TImage32& dest);
