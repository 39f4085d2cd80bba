#pragma once
// Whole-LUT routines with per-channel curves (TEnvelopeDots): inverse curves
// put in front of a LUT's input, curves taken off its output, curves read
// back from its grey axis, and grey mask LUTs made from curves. A LUT value
// v is evaluated on a curve as GetValueS(16384*v)/32768.

#include "lut/Lib3DLUT.h"
#include "lut/EnvelopeDots.h"

// Dest(x) = Src(inverse curves(x)): Dest expects curve-processed input.
// Src and Dest may be the same LUT.
void ProcessLUTApplyCurve(const T3DLut& Src, T3DLut& Dest, const TEnvelopeDots& CurveR, const TEnvelopeDots& CurveG,
                          const TEnvelopeDots& CurveB);
// Dest = inverse curves(Src(x)): the curves taken off the output.
void ProcessLUTRemoveCurves(const T3DLut& Src, T3DLut& Dest, const TEnvelopeDots& CurveR, const TEnvelopeDots& CurveG,
                            const TEnvelopeDots& CurveB);
// Three curves from the grey nodes (every second one from 127 levels up);
// ByMean places all three at the node's mean output instead of its input.
void ExtractCurvesFromLUT(const T3DLut& LUT, TEnvelopeDots& CurveR, TEnvelopeDots& CurveG, TEnvelopeDots& CurveB,
                          bool ByMean);

// Grey mask: Curve of each node's R on all three planes.
void ProcessLUTMaskApplyCurve(const T3DLut& Src, T3DLut& Dest, const TEnvelopeDots& Curve);
// Mask from the product of three curves of R, G and B (a null curve counts 1).
void Process2DCurves(const T3DLut& Src, T3DLut& Dest, const TEnvelopeDots* CurveR, const TEnvelopeDots* CurveG,
                     const TEnvelopeDots* CurveB);
