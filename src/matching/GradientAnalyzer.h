#pragma once
// A colour gradient (an ordered set of colours, such as swatches picked
// along a sky or a skin tone) described as a function of lightness: for each
// of 256 lightness levels a lower and an upper envelope of hue and
// saturation. TDoubleGradientAnalyzer holds a source and a reference
// gradient, brings them onto one hue scale and maps hue and saturation to
// picture positions for the analyzer window's gradient view.
//
// Hues are in turns; after unwrapping along the gradient they may leave
// 0..1 (0.95 then 0.05 becomes 0.95 .. 1.05).

#include <array>
#include <cstdint>

#include "base/Images.h"
#include "base/Images128.h"

// (R, G, B in 0..1) -> (hue, saturation, lightness), and back.
using TGradientForward = void (*)(float& hue, float& saturation, float& lightness, float r, float g, float b);
using TGradientInverse = void (*)(float& r, float& g, float& b, float hue, float saturation, float lightness);

class TGradientAnalyzer {
public:
  // Hue, saturation, level/255, unused; an entry whose third value is 0
  // holds no data.
  using TEntry = std::array<float, 4>;

  TGradientAnalyzer();

  TGradientForward ForwardConverter;
  TGradientInverse InverseConverter;
  float HueMin = 0, HueMax = 0, SatMin = 0, SatMax = 0;
  int32_t LevelLow = 0, LevelHigh = 0;
  std::array<TEntry, 256> Lower{}, Upper{};

  // Rebuilds bounds, levels and both tables from the Size colours of
  // Colours; fewer than two colours leave everything 0.
  void CalculateGradientBounds(const TImage128& colours);
  // Draws the hue envelope in the upper half and the saturation envelope in
  // the lower half of Picture (at least 256 columns), scaled to the bounds
  // passed; a hue range narrower than 0.05 is widened first and handed back.
  void DrawGradientAnalyzer(TImage32& picture, float& hueMin, float& hueMax, float& satMin, float& satMax) const;
  // The middle of both envelopes at Level (0..1); the hue within a turn.
  void ValueAt(float level, float& hue, float& saturation, float& lightness) const;
  // Moves the gradient by D turns.
  void Shift(float d);

  static int32_t HueToPixel(int32_t width, float hue, float maximum, float minimum);
  static int32_t SatToPixel(int32_t width, float value, float maximum, float minimum);

private:
  void Reset();
};

class TDoubleGradientAnalyzer {
public:
  TGradientAnalyzer Source, Reference;
  float HueMin = 0, HueMax = 0, SatMin = 0, SatMax = 0;

  void SetColorModel(TGradientForward forward, TGradientInverse inverse);
  // Fills an empty gradient's bounds from the other, moves the reference a
  // turn towards the source when their hue centres are more than half a
  // turn apart, and combines the bounds.
  void Align();
  // An x in the left half of a picture Width wide, -1 outside the bounds.
  int32_t HueToX(int32_t width, float hue) const;
  // An x in the right half (high saturation to the left), -1 outside.
  int32_t SaturationToX(int32_t width, float s) const;
};
