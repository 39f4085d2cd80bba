#pragma once
// The LUTs the commands compile from the document without touching the
// calculator's cached stages, and the size an export uses.

#include <cstdint>
#include <memory>

class TVantorelDocument;
class T3DLUTWithStatistics;

// The preferences' export size while "Always save 3DLUT with size 64" is
// checked, else the document's LUT size.
int32_t ExportLutSize(const TVantorelDocument& doc);

// A new LUT of the document's preset at Size levels (MaskOnly: the mask
// stage alone) carrying the preset's snapshot; nullptr when the size cannot
// be made or there is no preset.
std::unique_ptr<T3DLUTWithStatistics> CompileDocumentLut(TVantorelDocument& doc, int32_t size,
                                                         bool withExtLutSettings = false, bool maskOnly = false);

// The mask stage alone, as the whole transform at Size levels leaves it in
// its mask output; nullptr when it cannot be made.
std::unique_ptr<T3DLUTWithStatistics> CompileDocumentMaskLut(TVantorelDocument& doc, int32_t size);
