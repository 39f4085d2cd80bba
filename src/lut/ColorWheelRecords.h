#pragma once
// The two records that the colour wheels hand to the LUT-wide grading
// operations, and the five-knot curve of the shadows/midtones/highlights
// grade. The wheels themselves (points, curves, painting) are in the
// pipeline's ColorWheels unit; this part sits low enough for the LUT
// operations to use.

#include <array>

// Lift/gamma/gain: offset R, G, B; gamma R, G, B; gain R, G, B.
using TLiftGammaGainRecord = std::array<float, 9>;
inline constexpr TLiftGammaGainRecord NeutralLiftGammaGain = {0, 0, 0, 1, 1, 1, 1, 1, 1};

// Zone record: three groups of four (Offset/shadows, Gamma/midtones,
// Gain/highlights wheels); in each group slot 0 is blue, 1 green, 2 red,
// 3 unused. Slots 12, 13, 14 are the zone positions S, M, H on 0..1.
using TColorWheelZones = std::array<float, 15>;

// Slots of one channel (0 red, 1 green, 2 blue) in the zone record's groups.
inline constexpr int ZoneSlot(int channel, int group) { return 4 * group + 2 - channel; }

// A piecewise cubic through five knots with ascending X (uniform Catmull-Rom
// on each segment, the end knot repeated at either end), flat outside them.
float CatmullRom5(float X, float X0, float X1, float X2, float X3, float X4, float Y0, float Y1, float Y2, float Y3,
                  float Y4);

// The zone curve of one channel at x: x shifted by 0.2 times the channel's
// value of each wheel at the zone positions S, M, H, unchanged at 0 and 1.
float ZoneCurveValue(float x, const TColorWheelZones& Zones, int Channel);
