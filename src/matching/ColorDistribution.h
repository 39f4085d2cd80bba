#pragma once
// The colour distributions the colour match dialog compares: for each hue
// bin of a turn, how much of an image has that hue (weighted by chroma), how
// saturated that hue is on average and how light. A pair holds two zones,
// the shadows and the main zone (the highlights when the dialog matches
// shadows and highlights apart, the whole lightness range otherwise).
//
// Every array is allocated once with room for the closing entry (a copy of
// entry 0 after the last bin), and its Count switches between the bin count
// and bin count + 1 without reallocation.

#include <cstdint>

#include "base/Samples.h"

// Hue bins per turn of the distributions (4 x the largest grid size).
inline constexpr int32_t ColorMatchHueBins = 128;

struct TColorDistributionZone {
  TSample32 Amount;      // share of the image per hue, weighted by chroma
  TSample32 Saturation;  // mean chroma per hue, in percent of the plot radius
  TSample32 Lightness;   // mean lightness per hue
  // 1 where the image has pixels of that hue, 0 where it has none (there
  // the saturation is only filled in from the neighbouring hues).
  TSample32 Own;
};

class TColorDistributionPair {
public:
  TColorDistributionPair() = default;
  ~TColorDistributionPair();
  TColorDistributionPair(const TColorDistributionPair&) = delete;
  TColorDistributionPair& operator=(const TColorDistributionPair&) = delete;

  TColorDistributionZone Shadows;
  TColorDistributionZone Main;

  // All arrays get N zeroed entries; false (nothing allocated) when memory
  // runs out.
  bool SetLength(int32_t n);
  // All arrays count N entries (at most the allocated length).
  void SetCount(int32_t n);
  // Values to 0 over the allocated length.
  void Clear();
  int32_t Length() const { return FLength; }
  bool Allocated() const { return FLength > 0; }

  // Zone 0 is the main zone, zone 1 the shadows.
  TColorDistributionZone& Zone(int32_t index) { return index == 0 ? Main : Shadows; }
  const TColorDistributionZone& Zone(int32_t index) const { return index == 0 ? Main : Shadows; }

private:
  void Free();
  int32_t FLength = 0;
};

// Count := bins + 1 and the last entry := entry 0, so that a cyclic curve
// closes (the block must hold bins + 1 entries).
void CloseCycle(TSample32& s, int32_t bins = ColorMatchHueBins);
