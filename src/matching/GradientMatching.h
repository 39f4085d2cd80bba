#pragma once
// The steps of gradient matching that need no window: why the dialog
// refuses to start, and the curves that carry the source gradient (the
// work image's swatches, read by lightness) onto the reference gradient.
// The luminance curve maps the source's lightness range part of the way to
// the reference's; the saturation-by-luma curve and the saturation scale
// match saturation level by level; the red, green and blue curves carry the
// gradient's colours.

#include <cstdint>
#include <functional>
#include <string>

#include "colour/ColorHSL.h"
#include "matching/GradientAnalyzer.h"

class TEnvelopeDots;

// The dialog's first refusal for this pair of gradients (its untranslated
// text), or an empty text when matching can start.
std::string GradientMatchingRefusal(const TGradientAnalyzer& source, const TGradientAnalyzer& reference);

// The dialog's three sliders as values.
struct TGradientMatchSliders {
  double Luminance = 50;     // 0 .. 100
  double Variability = 100;  // 0 .. 200
  double Saturation = 80;    // 0 .. 100
};

// The curves matching writes, and what it reads of the document.
struct TGradientMatchCurves {
  TEnvelopeDots* Luminance = nullptr;  // lightness by lightness
  TEnvelopeDots* SatLuma = nullptr;    // saturation factor by lightness (16384 = x1)
  TEnvelopeDots* Red = nullptr;
  TEnvelopeDots* Green = nullptr;
  TEnvelopeDots* Blue = nullptr;
  // Whether the luminance curve is switched on before matching.
  bool LuminanceCurveOn = false;
  // The A/B grid of the document, one colour in the working model; none
  // leaves colours alone.
  std::function<void(const THSLPixel128&, THSLPixel128&)> ABGrid;
  // The document's luminance curve read as its unit reads it: a lightness
  // 0..1 to 0..1; none leaves lightness alone.
  std::function<float(float)> LuminanceAt;
};

struct TGradientMatchResult {
  double V = 1;               // the saturation scale
  double SaturationKnob = 0;  // the saturation knob's position (V / 2)
  bool LuminanceCurveOn = false;
  int32_t ColourPoints = 0;   // samples that added points to the RGB curves
};

// Rewrites the curves from the two gradients (the source's converters turn
// samples back into RGB).
TGradientMatchResult MatchGradientCurves(const TGradientAnalyzer& source, const TGradientAnalyzer& reference,
                                         const TGradientMatchSliders& sliders, TGradientMatchCurves& curves);
