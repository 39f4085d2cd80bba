#pragma once
// The "3D HSL" mask LUT seen from the views: filling it from the pixels the
// user marked in the alpha channel, and drawing it as a stack of tilted,
// rotatable colour discs (hue around, saturation outward, lightness upward)
// for the mask preview. The LUT's axes are hue (NLRH = N), saturation
// (NLGS = S) and lightness (NLBL = L); node (h, s, l) at h + N (s + S l).
// Both run on the GUI thread.

#include "base/Images.h"
#include "base/Images64.h"

class T3DLut;

// Every pixel whose alpha word is above 30000 counts at its nearest HSL
// node; a node with c marked pixels ends at clamp(25 c / m - 1, 0, 1), m the
// largest count held to 25 .. 2500.
void Build3DLUTHSLMaskFromSelection(const TImage64& image, T3DLut& lut);
// Overwrites every pixel of Image (allocated by the caller). Zoom 0..2
// tilts the discs from flat to steep; Angle (radians) turns them.
void Draw3DLUTHSLMask(TImage32& image, const T3DLut& lut, double zoom, double angle);

// The tilt margin (percent of the height) and the angle the drawing uses.
int32_t HSLMaskTilt(double zoom);
double HSLMaskAngle(double angle);
