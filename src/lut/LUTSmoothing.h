#pragma once
// Smoothing a 3D LUT and the work plane W that masks it. LUTs made from
// charts, matches or strong grids can be rough; these operations smooth one
// plane or the whole LUT in several flavours (a 3 x 3 x 3 kernel, toward the
// grey axis, only where the LUT bends, only in the midtones, lightness only,
// along the lightness axis of a colour model). Neighbours beyond the grid
// are extrapolated linearly, so smoothing keeps the cube's edges in place.
//
// These are T3DLut operations taking the LUT as their first argument. A
// Plane argument is one of that LUT's planes (R, G, B or W). The kernels and
// most W operations work on any shape; those marked cubic need NumLevels on
// all three axes, and every operation that smooths a copy needs a cubic LUT
// of at least 2 levels (others are left as they are).

#include <cstdint>

#include "lut/Lib3DLUT.h"

// The value at node (r = ZR, g = YG, b = XB), extrapolated one step linearly
// outside the grid. On a LUT whose hue axis wraps, ZR past the last node
// comes round to the start.
float GetValExtrapolated(const T3DLut& Lut, const float* Plane, int32_t XB, int32_t YG, int32_t ZR);

// The 3 x 3 x 3 kernel (centre, 6 faces, 12 edges twice): Amount 0 mild,
// 1 the plain neighbour average, 2 or more the strongest.
void SmoothPlane(T3DLut& Lut, float* Plane, float Amount);
void Smooth(T3DLut& Lut, float Amount);
// The neighbour-sum variant that grows 3-D masks.
void SmoothPlaneNeighbours(T3DLut& Lut, float* Plane, float Amount);
// Toward the grey axis (Amount capped at 0.3); the result is clamped to 0..1.
void SmoothMedian(T3DLut& Lut, float Amount);
// Moves each node toward Other by a weight that runs linearly from C (no
// difference) through B (half the largest) to A (the largest). Cubic.
void ScaleDifferences(T3DLut& Lut, const T3DLut& Other, float A, float B, float C);

void SmoothMethod1(T3DLut& Lut, float Amount);  // keeps small moves, takes large ones
void SmoothMethod2(T3DLut& Lut, float Amount);  // only where the LUT bends
void SmoothMethod3(T3DLut& Lut, float Amount);  // only in the midtones
void SmoothByLuma(T3DLut& Lut, float Amount);   // lightness only
// Each node averaged along the lightness axis of SXYe (Amount capped at 1).
void SmoothAlongLightness(T3DLut& Lut, float Amount);
// The same with the nodes held in the polar HSL plane.
void SXYBlend(T3DLut& Lut, float Amount);

// ---- The work plane W ---------------------------------------------------

void LumaToW(T3DLut& Lut);                                // W := 0.3R + 0.5G + 0.2B
void ScaleToLumaOfW(T3DLut& Lut, const T3DLut& Other);    // luma made Other's W
void CurvatureToW(T3DLut& Lut);                           // cubic: sum of |2nd differences|
float MaxOfPlane(const T3DLut& Lut, const float* Plane);  // never below 0
void NormalizePlane(T3DLut& Lut, float* Plane);           // largest value becomes 1
void StretchW(T3DLut& Lut, float Hi, float Lo);           // Lo..Hi to 0..1, clamped
// A trapezoid (A > B > C > D): 1 between C and B, 0 below D and above A.
void ThresholdW(T3DLut& Lut, float A, float B, float C, float D);
void DilateW(T3DLut& Lut);  // cubic: half-way to the 3x3x3 maximum
void InvertW(T3DLut& Lut);
void ClampW(T3DLut& Lut);
void ScaleW(T3DLut& Lut, float X);
void OffsetW(T3DLut& Lut, float X);
void WToRGB(T3DLut& Lut);
void FillW(T3DLut& Lut);
void YUVChromaToW(T3DLut& Lut);  // |V| and |U| of BT.601, weighted
void FadeWInShadows(T3DLut& Lut);
