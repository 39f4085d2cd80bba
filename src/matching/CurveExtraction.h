#pragma once
// Tone curves read back out of images: the curves an image seems to have
// received per luminance level (nine methods), histogram equalisation by
// curves, three channel curves applied to an image, and a master curve split
// off three channel curves. Curves map X 0..16384 to Y 0..32767; only pixels
// with alpha above 128 take part, so an alpha mask restricts the analysis.
// Failures are reported through ShowMessageProc.

#include <array>
#include <cstdint>
#include <vector>

#include "base/Images.h"
#include "base/Samples.h"
#include "lut/EnvelopeDots.h"

// The positions of the extractor method selectors ("Average;MinMaxMid;
// MinMaxMid 2;MinMax;MinMaxAvg;Red;Green;Blue;Equalize").
namespace CurveExtractorMethod {
inline constexpr int32_t Average = 0;     // mean colour of the level
inline constexpr int32_t MinMaxMid = 1;   // (min + max + mean) / 3
inline constexpr int32_t MinMaxMid2 = 2;  // the same, levels by equal channel weights
inline constexpr int32_t MinMax = 3;      // min and max blended by the level's height
inline constexpr int32_t MinMaxAvg = 4;   // means of the values above and below the pixel's grey
inline constexpr int32_t Red = 5;         // levels by the red channel alone
inline constexpr int32_t Green = 6;
inline constexpr int32_t Blue = 7;
inline constexpr int32_t Equalize = 8;  // histogram equalisation per channel
inline constexpr int32_t Count = 9;
}  // namespace CurveExtractorMethod

// The "Degrade points" choices; with no item selected (or an unknown one) 10.
int32_t DegradeLevelsOfItem(int32_t itemIndex);

// Fills R, G and B from one image, one point per luminance level (Levels
// 2..130). Inverted gives the inverse curves (image colour to level), used to
// take a grading off. Methods 0-4 and 8 first filter Image's pixels in place
// (a maximum and a minimum neighbour filter, which keep single odd pixels out
// of the range search), so pass a copy when the image must stay; methods 5-7
// leave it alone. False (reported) for an empty image, a level count or a
// method out of range; the curves are then untouched.
bool ExtractCurvesFromImage(TImage32& Image, TEnvelopeDots& R, TEnvelopeDots& G, int32_t Levels, bool Inverted,
                            int32_t Method, TEnvelopeDots& B);

// One curve from a histogram of n bins: with FromDistribution the curve maps
// the cumulative share of the pixels to the level value (the grading that
// spreads a flat histogram into this one), otherwise the level value to the
// cumulative share (the equalising curve). Levels is the number of points.
// Low and High are the level values (0..255) of the first and last bin; both
// -1 means the range 0..255 with the points outside the used bins left out.
// An empty histogram leaves the identity.
void EqualizeHistogramByCurve(const TSample32& Histogram, TEnvelopeDots& Curve, int32_t Low, bool FromDistribution,
                              int32_t Levels, int32_t High);
// Histograms of Levels bins over each channel's MinC..MaxC (pixels with alpha
// above 128), each turned into its curve by EqualizeHistogramByCurve.
bool EqualizeHistogramByCurves(const TImage32& Image, TEnvelopeDots& R, TEnvelopeDots& G, bool FromDistribution,
                               int32_t Levels, int32_t MaxB, int32_t MaxG, int32_t MaxR, int32_t MinB, int32_t MinG,
                               int32_t MinR, TEnvelopeDots& B);

// Every pixel's channel c becomes Amount * curve(c) + (1 - Amount) * c with
// its own curve; alpha is kept.
void ApplyCurvesToImage32(TImage32& Image, const TEnvelopeDots& R, const TEnvelopeDots& G, float Amount,
                          const TEnvelopeDots& B);

// Master gets the mean of the three curves, and each channel curve is
// changed so that the pair gives the old channel curve: Master and then the
// channel curve with MasterFirst, the channel curve and then Master without.
void ExtractMasterCurveFromRGB(TEnvelopeDots& R, TEnvelopeDots& G, TEnvelopeDots& B, bool MasterFirst,
                               TEnvelopeDots& Master);

// The colours per level that ExtractCurvesFromImage turns into points, before
// the points are made (0..255 scale; 32767.5-like values for levels that met
// no pixel in the min/max methods). Exposed for the tests of the methods.
struct TCurveLevelColours {
  struct TLevel {
    std::array<double, 3> Colour{};  // R, G, B
    std::array<bool, 3> HasPoint{};  // per channel: the level makes a point
    int64_t Count = 0;               // pixels of the level
  };
  std::vector<TLevel> Levels;
  std::array<int32_t, 3> Min{};  // the channel ranges used (R, G, B)
  std::array<int32_t, 3> Max{};
};
// Steps of ExtractCurvesFromImage up to the level colours, for methods 0-7
// (filters Image in place for 0-4 as it does). False for the refusals above.
bool ExtractCurveLevelColours(TImage32& Image, int32_t Levels, int32_t Method, TCurveLevelColours& Result);
