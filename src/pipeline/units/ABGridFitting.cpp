/*
 * Moves the dots of a lattice to where a 3D LUT sends the colours they start on. FitGridToLut
 * picks the lattices and their lightness bands and hands each to FitLattice, which samples the LUT
 * along the band for one dot at a time and writes the weighted mean into Dots. The samples come
 * from StartDots and not from Dots, so a second fit does not build on the first.
 */
#include "pipeline/units/ABGridFitting.h"

#include <algorithm>
#include <cmath>

#include "base/LumaModes.h"
#include "colour/ColorContrast.h"
#include "colour/LibColorModels.h"

using vantorel::detail::ContrastAndConvert;
using vantorel::detail::ContrastAndConvert2;

namespace {

// A band whose ends meet is widened downwards to one step.
TFitBand Widened(int32_t Lo, int32_t Hi) {
  if (Lo >= Hi) Lo = Hi - 1;
  return {Lo, Hi};
}

// The middle of the shadows/highlights split on the lightness scale.
int32_t SplitLightness(float Balance, double Offset) { return RoundHalfEven<int32_t>(Balance * 85.0 + 15 + Offset); }

// Both directions take the same Amount, so that ToModel can lead back to the values ToRGB began
// with; the round trip in FitLattice rests on that.
struct TConverters {
  TColorModelConverter Forward, Inverse;
  float Amount;
  void ToRGB(float& R, float& G, float& B, float L, float X, float Y) const {
    ContrastAndConvert2(Inverse, R, G, B, L, X, Y, Amount);
  }
  void ToModel(float& L, float& X, float& Y, float R, float G, float B) const {
    ContrastAndConvert(Forward, L, X, Y, R, G, B, Amount);
  }
};

void FitLattice(const T3DLut& Lut, T2DEnvelopeDots& Lattice, TFitBand Band, const TConverters& Conv) {
  const float scale = static_cast<float>(std::max(Lut.NumLevels - 1, 0));
  const int32_t lo = Band.Lo, hi = Band.Hi;
  for (int32_t c = 0; c < Lattice.Cols; ++c) {
    for (int32_t r = 0; r < Lattice.Rows; ++r) {
      const TDotPoint& start = Lattice.StartDots[static_cast<size_t>(c)][static_cast<size_t>(r)];
      const float X0 = static_cast<float>(start.X / 10.0), Y0 = static_cast<float>(start.Y / 10.0);
      double SX = 0, SY = 0, SZ = 0, SW = 0;
      int32_t n = 0;
      // The pass at hi + 1 is no lightness of the band but the fallback, taken only while n is
      // still 0.
      for (int32_t L = lo; L <= hi + 1; ++L) {
        float R, G, B;
        float lightness = static_cast<float>(L);
        bool middle = false;
        if (L <= hi) {
          Conv.ToRGB(R, G, B, lightness, X0, Y0);
          float L1, X1, Y1;
          Conv.ToModel(L1, X1, Y1, R, G, B);
          // Only colours that survive the round trip lie inside the cube.
          if (std::fabs(X1 - X0) + std::fabs(Y1 - Y0) + std::fabs(L1 - lightness) > 2) continue;
        } else {
          if (n > 0) break;
          // No lightness of the band holds the colour: the band's middle
          // stands for it, whatever the round trip says.
          lightness = static_cast<float>((lo + hi) / 2);
          Conv.ToRGB(R, G, B, lightness, X0, Y0);
          middle = true;
        }
        // Blue goes in first, and scale turns 0..1 into node positions: with 33 levels 0.5 becomes
        // 16.
        const double w = middle ? 1.0 : Lut.SampleW(B * scale, G * scale, R * scale);
        float R2 = R, G2 = G, B2 = B;
        Lut.ProcessColorTetrahedralSingle(R2, G2, B2);
        float L2, X2, Y2;
        Conv.ToModel(L2, X2, Y2, R2, G2, B2);
        SX += X2 * 10.0 * w;
        SY += Y2 * 10.0 * w;
        SZ += CubicSegmentRatio(lightness, L2) * 100.0 * w;
        SW += w;
        ++n;
      }
      TDotPoint& dot = Lattice.Dots[static_cast<size_t>(c)][static_cast<size_t>(r)];
      // Landing points X2 10 with weight 1 and 20 with weight 3 give (100 + 600) / 4 = 175, in
      // tenths.
      if (std::fabs(SW) > 0) {
        dot.X = RoundHalfEven<int32_t>(SX / SW);
        dot.Y = RoundHalfEven<int32_t>(SY / SW);
        dot.Z = RoundHalfEven<int32_t>(SZ / SW);
      } else {
        // Samples that weigh nothing say nothing about the dot.
        dot.X = start.X;
        dot.Y = start.Y;
        dot.Z = 0;
      }
      dot.Pinned = 1;
    }
  }
}

}  // namespace

// The 5 comes off after rounding here but is added before rounding for the highlights, which shows
// at a half: Balance 0.5 ends the shadows at 58 - 5 = 53 and starts the highlights at 62.5,
// rounded to 62. At Balance 0 the band 15..15 becomes 14..15.
TFitBand FitShadowsBand(float Balance) { return Widened(15, std::max(15, SplitLightness(Balance, 0) - 5)); }

TFitBand FitHighlightsBand(float Balance) { return Widened(std::min(85, SplitLightness(Balance, 5)), 85); }

void FitGridToLut(const T3DLut& Lut, T2DEnvelopeDots* Highlights, T2DEnvelopeDots* Shadows, int32_t GridCount,
                  float Balance, float HueTwist) {
  const TColorModel& model = SelectedColorModel();
  const TConverters conv{model.Forward, model.Inverse, HueTwist};
  if (GridCount == 2) {
    if (Shadows != nullptr) FitLattice(Lut, *Shadows, FitShadowsBand(Balance), conv);
    if (Highlights != nullptr) FitLattice(Lut, *Highlights, FitHighlightsBand(Balance), conv);
  } else if (Highlights != nullptr) {
    FitLattice(Lut, *Highlights, {10, 90}, conv);
  }
}
