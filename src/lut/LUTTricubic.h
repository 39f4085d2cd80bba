#pragma once
// Tricubic (Catmull-Rom) interpolation over an N x N x N float grid.

#include <cstdint>

// Catmull-Rom kernel through P0..P3 at t: P1 at t = 0, P2 at t = 1.
float CatmullRom(float P0, float P1, float P2, float P3, float t);
// Data holds N^3 values, entry K + N*(J + N*I) (K fastest); indices beyond
// the grid repeat the edge values.
float LUTTricubicLookup(int32_t I, int32_t J, int32_t K, float TI, float TJ, float TK, const float* Data, int32_t N);
