#pragma once
// The channel mixer drawn as a lattice: the first dot of columns 0, 1 and 2
// (Dots[0][0], Dots[1][0], Dots[2][0]) stands for the three rows, or the
// three columns, of a mixer matrix, as points of the chroma plane
// (X and Y times 1000, brightness times 25 in Z).
//
// The matrix algebra itself is colour science (colour/ColorMatrices.h); the
// conversions live here, beside the lattice they write, so that the colour
// layer never reaches up into the pipeline.

#include "colour/ColorMatrices.h"
#include "pipeline/Envelope2DDots.h"

// Writes X, Y and Z of the three dots, then fires the lattice's change
// notification. The lattice needs at least three columns and one row;
// a smaller one is reported and left alone.
void ChannelMixerToGridBox(const TMixerMatrix& M, T2DEnvelopeDots* Grid, bool Triangular, bool ColumnMode);
// Reads the three dots into the nine coefficients (offsets untouched).
void GridBoxToChannelMixer(T2DEnvelopeDots* Grid, TMixerMatrix& M, bool UseBrightness, bool Triangular,
                           bool ColumnMode);

// RandomizeMatrixKeepColor drawing from the program-wide generator.
void RandomizeMatrixKeepColor(TMixerMatrix& M, float R, float G, float B, float Unused = 0);
