#pragma once
// The input stages of the document's preset (log decoder and basic unit)
// as one LUT on profile RGB: what the A/B grid commands and the colour
// match dialog run colours through before they compare them.

#include "lut/Lib3DLUT.h"

class TVantorelDocument;

// Lut := the calculator's stage LUT 2 (the colours the A/B grid receives),
// computed now with the calculator waiting, converted to profile RGB. The
// calculator keeps its own copy in the working colour model. False when
// the document has no calculator or the stage could not be made.
bool InputStagesLut(TVantorelDocument& doc, T3DLut& lut);
