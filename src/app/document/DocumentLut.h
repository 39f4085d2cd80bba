#pragma once
// The LUTs compiled from the document without touching the calculator's
// cached stages, and the size an export uses.

#include <cstdint>
#include <memory>

#include "pipeline/VantorelPresetCalculator.h"

class TVantorelDocument;
class T3DLUTWithStatistics;

// The whole transform of the document's preset through Luts, with the
// settings the next calculation would take, on a calculator of its own (the
// document's calculator and its cached stages belong to the calculator
// thread); the time it took joins the document's calculation times. False
// (Luts untouched) before the document is ready or after its window closed.
bool CalcDocumentTransform(TVantorelDocument& doc, const TVantorelPresetCalculator::TStageLuts& luts, int32_t size);
// The mask's key LUT of the document's preset (left as it is in the
// block-diagram mode, where the mask is a block of the chain).
void CalcDocumentMaskKey(TVantorelDocument& doc, T3DLut& lut);

// The preferences' export size while "Always save 3DLUT with size 64" is
// checked, else the document's LUT size.
int32_t ExportLutSize(const TVantorelDocument& doc);

// A new LUT of the document's preset at Size levels (MaskOnly: the mask
// stage alone) carrying the preset's snapshot; nullptr when the size cannot
// be made, there is no preset or the document is not ready.
std::unique_ptr<T3DLUTWithStatistics> CompileDocumentLut(TVantorelDocument& doc, int32_t size,
                                                         bool withExtLutSettings = false, bool maskOnly = false);

// The mask stage alone, as the whole transform at Size levels leaves it in
// its mask output; nullptr when it cannot be made.
std::unique_ptr<T3DLUTWithStatistics> CompileDocumentMaskLut(TVantorelDocument& doc, int32_t size);
