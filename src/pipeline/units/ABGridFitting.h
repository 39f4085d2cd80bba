#pragma once
// Fitting the A/B grid's lattices to a 3D LUT: every dot looks at the
// colours of its start position over a band of lightness values, maps them
// through the LUT and moves to the weighted mean of where they land; the
// mean lightness change becomes its brightness. The colour matching calls
// it when it turns an external LUT into an A/B grid.

#include <cstdint>

#include "lut/Lib3DLUT.h"
#include "pipeline/Envelope2DDots.h"

// The lightness band (0..100) whose samples a lattice's dots average.
struct TFitBand {
  int32_t Lo = 0;
  int32_t Hi = 0;
};

// The bands of the two lattices for the shadows/highlights Balance (0..1):
// shadows 15 .. round(85 b + 15) - 5, highlights round(85 b + 20) .. 85,
// rounded half to even, each at least one wide.
TFitBand FitShadowsBand(float Balance);
TFitBand FitHighlightsBand(float Balance);

// Sets X, Y, Z and Pinned of every dot of the lattices it visits from Lut,
// whose W plane weighs its nodes: with GridCount 2 the Shadows lattice
// (shadows band) and then the Highlights lattice (highlights band), with
// any other count the Highlights lattice alone over 10..90. The start dots
// are only read; Z is not limited to the brightness range. HueTwist is the
// contrast amount of the colour-model conversions. A dot whose samples
// weigh nothing keeps its start position with brightness 0. A null lattice
// is skipped.
void FitGridToLut(const T3DLut& Lut, T2DEnvelopeDots* Highlights, T2DEnvelopeDots* Shadows, int32_t GridCount,
                  float Balance, float HueTwist);
