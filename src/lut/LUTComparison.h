#pragma once
// Measuring and describing LUTs: how far two LUTs are apart in perceptual
// terms, a channel-mixer matrix fitted to a LUT, how a LUT turns hue,
// saturation and lightness around a colour, a colour histogram of an image
// on the LUT grid (in W, to weight such measures), and a LUT's identity as
// text. These read the LUT they measure and never change it, except the
// histogram, which fills plane W. Curves exchanged with other programs are
// moved from one transfer function to another.
//
// These are T3DLut operations taking the LUT as their first argument.

#include <string>

#include "colour/ColorMatrices.h"
#include "colour/LogGamma.h"
#include "lut/Lib3DLUT.h"

struct TImage64;
class TEnvelopeDots;

// Mean Delta E 94 between the two LUTs over Lut's nodes, each node weighted
// by Other's W at the node's colour. Both must be cubic with at least 2
// levels (otherwise 0).
float MeanDeltaE94(const T3DLut& Lut, const T3DLut& Other);

// Fits the 3 x 3 matrix that best imitates the LUT in linear light (both
// sides decoded with GammaId, GammaParam for the power curve). When too few
// colours give a solvable triple, reports it and leaves Matrix as it was.
void MatrixOptimization(const T3DLut& Lut, TGammaProfileId GammaId, TMixerMatrix& Matrix, float GammaParam);

// The LUT's local response at a colour in HSL terms: how much the output's
// hue, saturation and lightness change per change of the input's (1 each for
// a LUT that leaves the colour alone).
void HueSlope(const T3DLut& Lut, float R, float G, float B, float& DH, float& DS, float& DL);

// W := a histogram of the image's colours on the LUT's grid (every pixel
// counts on the eight nodes of its cell), the fullest node 1. Cubic LUTs of
// at least 2 levels only.
void ImageHistogramToW(T3DLut& Lut, const TImage64& Image);

// "LUT Name: ", "LUT Size: ", "LUT Color profile: ", "LUT Input curve: "
// lines, each ended by a line feed.
std::string InfoText(const T3DLut& Lut);

// Moves every point of Curve from transfer function FromGamma to ToGamma
// (X over 16384, Y over 32768) and recomputes its tables. Points are kept
// inside the curve's range.
void ProcessCurveGammaChangeGammaProfile(TEnvelopeDots& Curve, TGammaProfileId FromGamma, TGammaProfileId ToGamma);
