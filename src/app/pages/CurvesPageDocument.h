#pragma once
// What the Curves pages (both halves and the 2D curves) do on the document
// in the same way: stale stages marked while the calculator waits, the
// distribution redraw flags, and the calculator's stage LUTs as the last
// calculation left them.

#include <cstdint>

#include "app/document/VantorelDocument.h"

class T3DLut;
struct TImage64;

// Raises one redraw flag of the distribution calculator, when there is one.
void RaiseDistributionFlag(TVantorelDocument& doc, TVantorelDistributionCalculator::TFlag flag);
// Stage LUT K (1..6) of the calculator; null outside 1..6 or without one.
const T3DLut* CalculatorStageLut(const TVantorelDocument& doc, int32_t k);
// The same, but only a computed LUT (the stages after the first two carry
// no Computed mark of their own: a LUT with planes counts).
const T3DLut* ComputedStageLut(const TVantorelDocument& doc, int32_t k);
// A 16-bit copy of the processing image (8-bit pixels widen exactly); false
// when there is none.
bool ProcessingImage64(TVantorelDocument& doc, TImage64& out);
