#pragma once
// A coarse 3D colour histogram of an image and the clustering that reduces
// it to a small palette: every step seeds each palette entry with its
// nearest free occupied bin, hands every other occupied bin to its nearest
// entry with a weight that favours frequent, distant and saturated colours,
// and moves each entry to the weighted mean of its bins. Distances are
// measured in the HSP3 model; the bins' HSP3 values are computed once per
// Prepare, so each step only converts the palette.
//
// Counts are 32-bit and a bin's colour is the middle of the 8-bit values it
// holds, so a large flat area counts fully and white comes back as white.

#include <array>
#include <cstdint>
#include <vector>

#include "base/Images.h"
#include "base/Images64.h"

class THistogram3D {
public:
  // N bins per axis (2..256).
  explicit THistogram3D(int32_t n = 64);
  ~THistogram3D();
  THistogram3D(const THistogram3D&) = delete;
  THistogram3D& operator=(const THistogram3D&) = delete;

  int32_t N() const { return FN; }
  // All bins 0.
  void Clear();
  // Every pixel of a 16-bit image goes to its bin (alpha ignored).
  void AddImage(const TImage64& image);
  // K palette entries (1..65534): the seven palettes sized K x 1 and
  // cleared, the current one the grey ramp i*255 div (K - 1); the
  // assignment buffer and the accumulators made; the occupied bins listed
  // with their colours in HSP3.
  void Prepare(int32_t k);
  // One clustering step; true while the palette before the step differs
  // from each of the six before it.
  bool Iterate();
  // Frees the assignment buffer and the list of occupied bins.
  void FreeBuffer();

  // The bin of a 16-bit channel value, and the 8-bit colour of a bin (the
  // middle of the values it holds).
  int32_t BinOf(uint16_t value) const { return static_cast<int32_t>((uint32_t(value) * uint32_t(FN)) >> 16); }
  uint8_t BinColour(int32_t bin) const;
  uint32_t Count(int32_t r, int32_t g, int32_t b) const { return FBins[size_t(r + FN * (g + FN * b))]; }
  int64_t OccupiedBins() const;

  // The current palette (pixels 0xAARRGGBB, alpha 0) and, for each entry,
  // whether the last step found it a seed; an entry without one kept its
  // colour and stands for no colour of the image.
  const TImage32& Palette() const { return FPalettes[0]; }
  bool Seeded(int32_t entry) const { return entry >= 0 && size_t(entry) < FSeeded.size() && FSeeded[size_t(entry)]; }
  // The colours of the seeded entries, in entry order.
  std::vector<uint32_t> SeededColours() const;

  // The integer distance of two packed colours' HSP3 values, and the chroma
  // of the first.
  struct THSP3 {
    double P = 0, X = 0, Y = 0;
  };
  static THSP3 ToHSP3(uint32_t pixel);
  static int64_t Distance(const THSP3& a, const THSP3& b);
  static int32_t Chroma(const THSP3& a);

private:
  struct TOccupied {
    int32_t Index;
    uint32_t Colour;  // 0x00RRGGBB
    uint32_t Weight;  // min(count, 50)
    int32_t Chroma;
    THSP3 Value;
  };
  struct TAccumulator {
    uint64_t B = 0, G = 0, R = 0, W = 0;
  };

  int32_t FN;
  std::vector<uint32_t> FBins;
  std::vector<uint16_t> FAssign;
  std::vector<TOccupied> FOccupied;
  std::vector<TAccumulator> FAccumulators;
  std::vector<bool> FSeeded;
  bool FPrepared = false;
  // The current palette and the six before it, newest first.
  std::array<TImage32, 7> FPalettes{};
};
