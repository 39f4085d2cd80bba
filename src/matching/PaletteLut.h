#pragma once
// The palette LUT of the "Discrete Colors" page: up to five source colours
// are carried to five target colours and the rest of the colour space
// follows by soft weights in an 8-bit Lab packing (L*255/100, a and b
// *127/100 + 128). In "Total" mode each node follows its nearest source
// alone; otherwise every source pulls the nodes within its a/b radius and
// lightness range with a smooth falloff. A single colour's preview is its
// own result in "Total" mode (black elsewhere) or a grey mask of its
// influence.
//
// Plain arithmetic: the window reads its controls into TPaletteLutSettings
// and fills a LUT of its own, off the current one.

#include <array>
#include <cstdint>

#include "colour/ColorLab.h"

class T3DLut;

struct TPaletteLutColour {
  uint32_t Source = 0;  // TColor 0x00BBGGRR
  uint32_t Target = 0;  // TColor 0x00BBGGRR
  bool Visible = false; // the pair takes part only while its target shows
  double Priority = 0;  // -100 .. 100
  double Variation = 0; // -100 .. 100
  double LumRange = 0;  // 0 .. 100
};

struct TPaletteLutSettings {
  std::array<TPaletteLutColour, 5> Colours{};
  double VariationLimit = 50;  // 0 .. 100
  int32_t Luminosity = 0;      // 0 .. 255
  bool Total = false;
  // "No smoothing", "Smooth x1", "Smooth x5", "Smooth x10", "Smooth x25".
  int32_t SmoothItem = 2;
};

// 1 up to about |x| = 0.7, falling to 0 at |x| = 1, 0 beyond.
double PaletteFalloff(double x);
// Passes of the smoothing kernel for a "Smooth xN" item (0 for none).
int32_t PaletteSmoothPasses(int32_t item);

// 8-bit packed Lab as three numbers (L 0..255, a and b 128 neutral).
struct TLab8 {
  int32_t L = 0, A = 128, B = 128;
};
TLab8 UnpackLab8(uint32_t packed);

class TPaletteLut {
public:
  explicit TPaletteLut(const TPaletteLutSettings& settings);

  // The derived numbers of colour i.
  struct TDerived {
    TLab8 S, T;
    int64_t PriorityWeight = 0;
    int64_t ABRadius = 0;
    int64_t Amount = 0;
    int64_t LumFactor = 0;
  };
  const TDerived& Derived(int32_t i) const { return FDerived[size_t(i)]; }
  int64_t Limit() const { return FLimit; }

  // The Lab (L 0..100, a and b in Lab units) that colour i gives a node.
  TLabRecord BlendLab(int32_t i, const TLab8& node) const;
  // The same as sRGB 0..1.
  void BlendColor(int32_t i, const TLab8& node, float& r, float& g, float& b) const;
  // The nearest visible source in "Total" mode (-1 when none shows).
  int32_t Nearest(const TLab8& node) const;

  // Fills Lut (its size kept) with the palette LUT (Only < 0) or the
  // preview of colour Only; the full LUT is smoothed as the settings ask.
  void Fill(T3DLut& lut, int32_t only) const;

private:
  TPaletteLutSettings FSettings;
  std::array<TDerived, 5> FDerived{};
  int64_t FLimit = 50;
};
