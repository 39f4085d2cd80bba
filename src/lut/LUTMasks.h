#pragma once
// Mask LUTs and the operations of the mask stage. A cubic mask LUT holds at
// every node one value m (nominally 0..1) in R, G and B, computed from the
// node's output colour by one of the 23 mask types; a free-shape hue x
// saturation x lightness LUT (144 x 10 x 16) holds the colours picked on the
// image. A mask blends a processed LUT with the unprocessed one (fade, limit
// or fit); LUT-through-LUT runs every node of one LUT through another.
//
// These are T3DLut operations taking the LUT they work on as their first
// argument. Generators work in place: each node's output colour is replaced
// by its mask value.

#include <cstdint>

#include "lut/Lib3DLUT.h"

// ---- Mask types ---------------------------------------------------------

inline constexpr int32_t MaskTypeCount = 23;
// The captions of the mask selector, in type order.
extern const char* const MaskTypeNames[MaskTypeCount];

// Types 0..2: the channel copied into all three planes (1 green, 2 blue,
// anything else red).
void ChannelToMask(T3DLut& Lut, int32_t Channel);
// Types 3..6: the CMYK ink of a channel (0 cyan, 1 magenta, 2 yellow, 3 K).
void MakeChannelExtremeMask(T3DLut& Lut, int32_t Channel);
void MakeMinChannelMask(T3DLut& Lut);    // 7: min(R, G, B)
void MakeLumaMask(T3DLut& Lut);          // 8: weighted root of squares
void MakeHSPLightnessMask(T3DLut& Lut);  // 9: HSP hue
void MakeMaxChannelMask(T3DLut& Lut);    // 10: HSL-like saturation
void MakeSaturationMask(T3DLut& Lut);    // 11: warmth
// Distance masks, against RefColor (a TColor 0x00BBGGRR).
void MakeABDistanceMask(T3DLut& Lut, uint32_t RefColor);     // 12
void MakeLabDistanceMask(T3DLut& Lut, uint32_t RefColor);    // 13
void MakeHSPeChromaMask(T3DLut& Lut, uint32_t RefColor);     // 14
void MakeHueAlongAxisMask(T3DLut& Lut, uint32_t RefColor);   // 15
void MakeHueCrossAxisMask(T3DLut& Lut, uint32_t RefColor);   // 16
void MakeColorDistanceMask(T3DLut& Lut, uint32_t RefColor);  // 17
// 18 and 19: how far P and Q are apart at each node. A null P or Q does
// nothing; LUTs of different sizes are reported and nothing changes.
void ExtractDifference(T3DLut& Lut, const T3DLut* P, const T3DLut* Q);
void ExtractDifference2(T3DLut& Lut, const T3DLut* P, const T3DLut* Q);
// 20 and 21: three planes of hue, saturation and lightness (LCh chroma
// over 128, capped at 1).
void ConvertToHSP2p(T3DLut& Lut);
void ConvertToLCh(T3DLut& Lut);

// The generator of MaskType (any other type behaves as 8) on Lut in place.
// P and Q feed types 18 and 19, Selection type 22 (the free-shape LUT).
void MakeMaskOfType(T3DLut& Lut, int32_t MaskType, uint32_t RefColor, const T3DLut* P, const T3DLut* Q,
                    const T3DLut* Selection);

// ---- Blending and LUT-through-LUT ---------------------------------------

inline constexpr int32_t MaskMethodFade = 0;
inline constexpr int32_t MaskMethodLimit = 1;
inline constexpr int32_t MaskMethodFit = 2;

// Dest := Src where Mask is 1 and Base (the identity when null) where it is
// 0, combined by Method. Dest may be Src; a Dest of another size is re-made
// at Src's size. Mask and Base are sampled, so their sizes are free.
void ApplyMask(T3DLut& Dest, const T3DLut& Src, const T3DLut& Mask, const T3DLut* Base, int32_t Method);

// Dest := Amount * Processor(Src) + (1 - Amount) * Src per node, Processor
// sampled tetrahedrally; a Processor without planes makes Dest a copy of
// Src. Src and Dest may be one LUT.
void ProcessLutByLut(const T3DLut& Src, T3DLut& Dest, const T3DLut& Processor, float Amount);
// Every node's HSL looked up in the selection LUT; its R into all planes.
void ProcessLutByLut2(const T3DLut& Src, T3DLut& Dest, const T3DLut& SelectionLut);
// As ProcessLutByLut, with the tricubic sampler.
void ProcessLutByLutCubic(const T3DLut& Src, T3DLut& Dest, const T3DLut& Processor, float Amount);

// ---- Editing the selection LUT --------------------------------------------

// Sets the nodes around the colour's HSL cell to (ValueR, ValueG, ValueB).
void SelectHSLRegion(T3DLut& Lut, int32_t HueRange, int32_t SatRange, float R, float G, float B, float ValueR,
                     float ValueG, float ValueB, int32_t LumRange);
// Adds (dR, dG, dB) at the node nearest the colour's HSL.
void AddAtHSLNode(T3DLut& Lut, float R, float G, float B, float dR, float dG, float dB);
// Grows (MaximumR) or shrinks (MaximumR2) the selection in plane R: each node
// above saturation row 0 moves half-way to the largest (smallest) value of
// itself and its 26 neighbours.
void MaximumR(T3DLut& Lut);
void MaximumR2(T3DLut& Lut);
void FillOnes(T3DLut& Lut);

// ---- Node-wise edits (every node of any shape) ------------------------------

void Invert(T3DLut& Lut);
void Clamp(T3DLut& Lut);
void ScaleOffset(T3DLut& Lut, float Scale, float Offset);
void ScaleChannels(T3DLut& Lut, float FactorR, float FactorG, float FactorB);
// The largest value of R, G and B, never below 0.
float MaxValue(const T3DLut& Lut);
