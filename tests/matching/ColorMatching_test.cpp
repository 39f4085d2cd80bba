/*
 * Checks the colour matching from its inputs to the edited document. The early tests take the
 * steps one at a time: shrinking the images, reading the sliders, finding and redistributing
 * target hues, scaling saturation, fitting the luminance curve and working out the white balance.
 * The run tests then feed a synthetic analysis from EvenAnalysis through RunColorMatching into
 * FakeMatchDocument, which owns real grids and a real curve, so the moved dots can be read back
 * afterwards. An analysis has to be finished before a run accepts it. The fake also counts locks
 * and pauses, which must be back at zero after success and after an exception.
 */
#include "matching/ColorMatching.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "base/ImageHolder.h"
#include "colour/LibColorModels.h"
#include "matching/ColorDistribution.h"

namespace {

constexpr double TwoPi = 2.0 * std::numbers::pi;

TImage32Holder FilledImage32(int32_t w, int32_t h, uint32_t pixel) {
  TImage32Holder image(w, h);
  std::fill(image->Data, image->Data + image->Size, pixel);
  return image;
}

// ---- the source copies ----

TEST(ColorMatchingImages, CopiesAreHalvedUntilSmallEnough) {
  // 1920 x 1080 is halved twice, to 960 x 540 and then 480 x 270. The middle size is narrower than
  // the accepted 1000 x 480 but is still halved, so width alone does not decide. 1001 is one
  // column too wide, and its half rounds down to 500.
  struct TCase {
    int32_t W, H, ExpectW, ExpectH;
  };
  for (const TCase& c : {TCase{1920, 1080, 480, 270}, TCase{1000, 480, 1000, 480}, TCase{1001, 480, 500, 240}}) {
    TImageVBPP work;
    work.Realloc(c.W, c.H, false);
    // The reference has the size of the work image, so one pair of expected numbers serves both
    // outputs.
    TImage64Holder reference(c.W, c.H);
    TImage64::Clear(*reference);
    TImage32Holder source, copy;
    std::mt19937_64 random(1);
    ASSERT_TRUE(PrepareMatchingImages(work, *reference, *source, *copy, random)) << c.W;
    EXPECT_EQ(source->Width, c.ExpectW) << c.W << "x" << c.H;
    EXPECT_EQ(source->Height, c.ExpectH) << c.W << "x" << c.H;
    EXPECT_EQ(copy->Width, c.ExpectW);
    EXPECT_EQ(copy->Height, c.ExpectH);
    // The work image is not in a holder, unlike the other images here, so its pixels are released
    // by hand on each pass.
    TImageVBPP::Dispose(&work);
  }
}

TEST(ColorMatchingImages, EmptyImagesAreRefusedAndLeaveNoCopies) {
  // Without a Realloc the work image has no pixels, which is what causes the refusal.
  TImageVBPP work;
  TImage64Holder reference(4, 4);
  // Both outputs start with real pixels, so the null Data below proves that a refusal releases old
  // contents instead of leaving them untouched.
  TImage32Holder source = FilledImage32(2, 2, 0), copy = FilledImage32(2, 2, 0);
  std::mt19937_64 random(1);
  EXPECT_FALSE(PrepareMatchingImages(work, *reference, *source, *copy, random));
  EXPECT_EQ(source->Data, nullptr);
  EXPECT_EQ(copy->Data, nullptr);
}

TEST(ColorMatchingImages, NoiseAddsZeroOrOneSaturatingAndRepeatsWithTheSeed) {
  // Each colour channel starts at a different distance from the top: blue is already at 255, red
  // is one below and green has room. An addition that carried out of blue would leave blue at 0
  // and raise green, so the checks also show that channels do not spill into each other.
  TImage32Holder a = FilledImage32(64, 64, 0x80FE10FFu);
  TImage32Holder b = FilledImage32(64, 64, 0x80FE10FFu);
  std::mt19937_64 r1(42), r2(42);
  AddMatchingNoise(*a, 1, r1);
  AddMatchingNoise(*b, 1, r2);
  int raisedGreen = 0;
  for (int64_t i = 0; i < a->Size; ++i) {
    const uint32_t p = a->Data[i];
    EXPECT_EQ(p >> 24, 0x80u);                       // alpha kept
    EXPECT_TRUE(((p >> 16) & 0xFF) >= 0xFE);          // red 254 or 255
    EXPECT_TRUE(((p >> 8) & 0xFF) == 0x10 || ((p >> 8) & 0xFF) == 0x11);
    EXPECT_EQ(p & 0xFF, 0xFFu);                       // blue saturates at 255
    raisedGreen += ((p >> 8) & 0xFF) == 0x11;
    ASSERT_EQ(p, b->Data[i]);
  }
  // Both outcomes occur.
  EXPECT_GT(raisedGreen, 500);
  // An even split of the 4096 pixels would raise about 2048, so margins of 500 exclude a green
  // that hardly varies without demanding an exact half.
  EXPECT_LT(raisedGreen, 64 * 64 - 500);
}

// ---- what the sliders describe ----

TEST(ColorMatchingSettings, LockedHueAndRange) {
  // R is a quarter turn minus Hue / 3600, so 900 gives 0 and 1800 gives -0.25. It is not wrapped
  // into one turn: 3600 gives -0.75. K is a whole number and is 0 for an empty range.
  struct TCase {
    int32_t Hue, Range;
    double R;
    int32_t K;
  };
  for (const TCase& c : {TCase{900, 10, 0.0, 4}, TCase{1800, 10, -0.25, 4}, TCase{900, 0, 0.0, 0},
                         TCase{650, 3, 0.25 - 650 / 3600.0, 1}, TCase{0, 100, 0.25, 41},
                         TCase{3600, 10, -0.75, 4}}) {
    const TLockedHue lock = MatchingLockedHue(c.Hue, c.Range);
    EXPECT_NEAR(lock.R, c.R, 1e-12) << c.Hue;
    EXPECT_NEAR(lock.W, c.Range / 300.0, 1e-12);
    EXPECT_EQ(lock.K, c.K) << c.Hue << " " << c.Range;
  }
}

TEST(ColorMatchingSettings, LightnessRange) {
  // The first argument is the width of a band centred on 50: 90 leaves (100 - 90) / 2 = 5 free at
  // each end. The threshold fraction is scaled to the same 0 to 100 range, so 0.4 becomes 40.
  const TLightnessRange r = MatchingLightnessRange(90, 0.4);
  EXPECT_DOUBLE_EQ(r.Low, 5);
  EXPECT_DOUBLE_EQ(r.High, 95);
  EXPECT_DOUBLE_EQ(r.Threshold, 40);
  const TLightnessRange full = MatchingLightnessRange(100, 0.5);
  EXPECT_DOUBLE_EQ(full.Low, 0);
  EXPECT_DOUBLE_EQ(full.High, 100);
}

// ---- the steps ----

TEST(ColorMatchingSteps, LockedHueBumpIsCyclicAndAbsentWithoutWidth) {
  TSample32Holder amount(ColorMatchHueBins);
  TSample32::Clear(*amount);
  // With K = 0 the ramp formula below would compute 0 / 0, so a bump without width has to leave
  // the array alone.
  AddLockedHueBump(*amount, 0.0, 0);
  for (int i = 0; i < ColorMatchHueBins; ++i) ASSERT_EQ(amount->Data[i], 0.0f);
  AddLockedHueBump(*amount, 0.0, 4);
  // Entry c + j gets 0.4 (K - j) / K for j = -K .. K, wrapping below 0.
  for (int j = -4; j <= 4; ++j) {
    // The count is added before the remainder because % keeps the sign of a negative operand in
    // C++: j = -4 becomes entry 124 of 128.
    const int i = (j + ColorMatchHueBins) % ColorMatchHueBins;
    // The values fall across the whole span instead of peaking in the middle: 0.8 at j = -4, 0.4
    // at the centre and 0 at j = 4.
    EXPECT_NEAR(amount->Data[i], 0.4 * (4 - j) / 4, 1e-6) << j;
  }
  EXPECT_EQ(amount->Data[5], 0.0f);
  EXPECT_EQ(amount->Data[ColorMatchHueBins - 5], 0.0f);
}

TEST(ColorMatchingSteps, LockWeight) {
  EXPECT_EQ(LockWeight(0.3, 0.3, 0.005), 0.0);  // no range, no lock
  EXPECT_DOUBLE_EQ(LockWeight(0.3, 0.3, 0.2), 1.0);
  EXPECT_NEAR(LockWeight(0.4, 0.3, 0.2), 0.5, 1e-6);
  EXPECT_EQ(LockWeight(0.8, 0.3, 0.2), 0.0);
  // The range is at least 0.1 turn wide, across the wrap too.
  EXPECT_NEAR(LockWeight(0.98, 0.03, 0.05), 0.5, 1e-5);
}

TEST(ColorMatchingSteps, NearestWalksToTheNearestPeakAndKeepsAFlatHue) {
  TSample32Holder flat(ColorMatchHueBins);
  for (int i = 0; i < ColorMatchHueBins; ++i) flat->Data[i] = 0.5f;
  // A flat histogram has no uphill direction, so the hue must come back as it was given.
  for (int idx = 0; idx < 32; ++idx) EXPECT_DOUBLE_EQ(NearestTargetHue(*flat, idx / 32.0), idx / 32.0);

  TSample32Holder peak(ColorMatchHueBins);
  TSample32::Clear(*peak);
  // Both starts below lie 8 bins from this peak, at bins 32 and 48, yet the walks end differently:
  // the forward one stops at 37, the backward one on 40 itself.
  peak->Data[40] = 1.0f;
  // From bin 32 the walk climbs onto the first window holding the peak
  // (bins 37..40) and one step on.
  EXPECT_NEAR(NearestTargetHue(*peak, 0.25), 0.25 + 5.0 / 128, 1e-12);
  // From bin 48 it lies behind.
  EXPECT_NEAR(NearestTargetHue(*peak, 0.375), 0.375 - 8.0 / 128, 1e-12);
}

TEST(ColorMatchingSteps, RedistributionOfEqualDistributionsBarelyMoves) {
  // Cumulative shares of an even hue distribution (129 entries, last 1).
  TSample32Holder cumulative(ColorMatchHueBins + 1);
  for (int i = 0; i <= ColorMatchHueBins; ++i) cumulative->Data[i] = static_cast<float>(i) / ColorMatchHueBins;
  // The block keeps 129 entries but Count names the 128 bins, so the closing 1 stays readable just
  // past Count.
  cumulative->Count = ColorMatchHueBins;
  for (int idx = 1; idx < 32; ++idx) {
    const double d = idx / 32.0;
    EXPECT_NEAR(RedistributedTargetHue(*cumulative, *cumulative, idx, 0.0), d, 1.0 / 129) << idx;
  }
}

TEST(ColorMatchingSteps, SaturationFactor) {
  struct TCase {
    // At full depth the factor is the quotient of both saturations with 0.001 added to each, so 12
    // over 10 gives 12.001 / 10.001. Depth 0 gives 1. The bound is applied after the depth: 30
    // over 10 still reaches it at depth 0.8, where a factor bounded first and scaled afterwards
    // would end below it.
    double Reference, Source, Depth, Factor;
  } cases[] = {
      {0, 0, 0.8, 1.0},
      {30, 10, 0, 1.0},
      {30, 30, 0.5, 1.0},
      {12, 10, 1, 12.001 / 10.001},
      {10, 12, 1, 10.001 / 12.001},
      // Far paler or far more saturated: held within the bound, however
      // the depth would scale it.
      {30, 10, 1, MaxSaturationStretch},
      {30, 10, 0.8, MaxSaturationStretch},
      {10, 40, 1, 1 / MaxSaturationStretch},
      // A nearly grey source is not divided by almost nothing.
      {2.6, 0.5, 1, 2.601 / 2},
  };
  for (const TCase& c : cases)
    EXPECT_NEAR(SaturationFactor(c.Reference, c.Source, c.Depth), c.Factor, 1e-12)
        << c.Reference << " / " << c.Source << " at " << c.Depth;
}

// A gap in a histogram is a flat stretch of its cumulative shares: the
// share found there maps to the middle of the gap, not to its dark end.
TEST(ColorMatchingSteps, InverseLookupTakesTheMiddleOfAFlatStretch) {
  // Index is a fractional position in Table. In the gap case 0.2 stands at entries 1 to 3, so the
  // answer is their middle, 2; 0.35 lies halfway between entry 3 (0.2) and entry 4 (0.5), which
  // gives 3.5.
  struct TCase {
    std::vector<float> Table;
    float X;
    double Index;
  } cases[] = {
      {{0, 1, 2}, 0.5f, 0.5},                    // rising: interpolated
      {{1, 1, 2}, 1, 0.5},                       // flat at the start
      {{0, 0.2f, 0.2f, 0.2f, 0.5f, 1}, 0.2f, 2},  // a gap of three entries
      {{0, 0.2f, 0.2f, 0.2f, 0.5f, 1}, 0.35f, 3.5},
      {{0, 0.5f, 1, 1, 1}, 1, 3},                // nothing at the top
  };
  for (const TCase& c : cases) {
    TSample32Holder table(int32_t(c.Table.size()));
    std::copy(c.Table.begin(), c.Table.end(), table->Data);
    EXPECT_NEAR(InverseLookupMiddle(*table, c.X), c.Index, 1e-5) << c.X << " in a table of " << c.Table.size();
  }
}

// Turns a histogram of 256 bins into shares of its total. The total needs its own pass first and
// must not be 0.
TSample32Holder Cumulative(const std::function<double(int)>& histogram) {
  TSample32Holder c(256);
  double total = 0;
  for (int i = 0; i < 256; ++i) total += histogram(i);
  double sum = 0;
  for (int i = 0; i < 256; ++i) {
    // The share is stored before bin i is added, so entry i counts the bins below it: entry 0 is 0
    // and entry 255 stays under 1 by the share of the last bin.
    c->Data[i] = static_cast<float>(sum / total);
    sum += histogram(i);
  }
  return c;
}

TEST(ColorMatchingSteps, LuminanceCurveFollowsTheReferenceByDepth) {
  const TSample32Holder dark = Cumulative([](int i) { return 256.0 - i; });
  const TSample32Holder light = Cumulative([](int i) { return 1.0 + i; });
  TEnvelopeDots curve;
  MatchLuminanceCurve(curve, *dark, *light, 0.0);
  for (int x = 0; x <= TEnvelopeDots::MaxX; x += 256) {
    // At depth 0 the reference must have no influence, so the curve is the straight line from the
    // origin to (MaxX, MaxY), within one 255th of its height.
    const double expect = x * double(TEnvelopeDots::MaxY) / TEnvelopeDots::MaxX;
    ASSERT_NEAR(curve.GetValue(x), expect, TEnvelopeDots::MaxY / 255.0) << x;
  }
  // Full depth brightens a dark source towards a light reference.
  MatchLuminanceCurve(curve, *dark, *light, 1.0);
  EXPECT_GT(curve.GetValue(TEnvelopeDots::MaxX / 2), TEnvelopeDots::MaxY / 2 + 2000);
  // Not analysed: refused.
  TSample32Holder empty;
  EXPECT_THROW(MatchLuminanceCurve(curve, *empty, *light, 1.0), std::runtime_error);
}

// ---- white balance ----

TEST(ColorMatchingWhiteBalance, DarkSourceGivesNeutralWhite) {
  // Each case has one channel close to 0. The gain divides by the source, so a single such channel
  // is enough to give up and return white for all three.
  for (const TMatchColor& s : {TMatchColor{0.00009, 0.5, 0.5}, TMatchColor{0.5, 0.00005, 0.5},
                               TMatchColor{0.5, 0.5, 0.0}}) {
    const TMatchColor c = MatchingWhiteBalanceColor(s, {0.4, 0.5, 0.6}, 1.0);
    EXPECT_EQ(c.R, 1.0);
    EXPECT_EQ(c.G, 1.0);
    EXPECT_EQ(c.B, 1.0);
  }
  // The gain is reference / source raised to the depth: the ratios 0.5, 1 and 2 squared give 0.25,
  // 1 and 4.
  const TMatchColor c = MatchingWhiteBalanceColor({0.5, 0.5, 0.25}, {0.25, 0.5, 0.5}, 2.0);
  EXPECT_DOUBLE_EQ(c.R, 0.25);
  EXPECT_DOUBLE_EQ(c.G, 1.0);
  EXPECT_DOUBLE_EQ(c.B, 4.0);
}

TEST(ColorMatchingWhiteBalance, PositionsMakeTheColourNeutral) {
  double t = 0, u = 0;
  WhiteBalancePositions(1, 1, 1, true, t, u);
  EXPECT_DOUBLE_EQ(t, 0.5);
  EXPECT_DOUBLE_EQ(u, 0.5);
  // Bluer than red: warmer temperature (inverted gain below 1).
  WhiteBalancePositions(0.5, 0.5, 1.0, true, t, u);
  // The inverted gain is 2 to the power -0.5, so t is -0.5 / 4.6 + 0.5, about 0.391. The green
  // gain below is 2 to the power -0.25, which puts u at 0.25 / 2.4 + 0.5, about 0.604.
  EXPECT_NEAR(t, std::log2(1 / std::sqrt(2.0)) / 4.6 + 0.5, 1e-12);
  const double kt = std::sqrt(2.0), kg = std::sqrt(1.0 / kt);
  EXPECT_NEAR(u, std::log2(1 / kg) / 2.4 + 0.5, 1e-12);
  // No red: neutral gains.
  WhiteBalancePositions(0, 0.5, 0.5, true, t, u);
  // Both variables still held the previous call's results, so 0.5 shows that they are written even
  // when no gain can be computed.
  EXPECT_DOUBLE_EQ(t, 0.5);
  EXPECT_DOUBLE_EQ(u, 0.5);
}

TEST(ColorMatchingHueScale, ColoursGoRoundTheHueCircle) {
  // The model table has to be set up before a converter is read from it.
  InitializeColorModels();
  const TColorModelConverter inverse = ColorModels[0].Inverse;
  EXPECT_EQ(HueScaleColor(inverse, 0.0), HueScaleColor(inverse, 1.0));
  EXPECT_NE(HueScaleColor(inverse, 0.0), HueScaleColor(inverse, 0.5));
  EXPECT_EQ(HueScaleColor(inverse, 0.3) & 0xFF000000u, 0u);
}

TEST(ColorMatchingEqualizeHue, EvenHistogramNeedsNoShift) {
  TSample32Holder h(32);
  for (int i = 0; i < 32; ++i) h->Data[i] = 5.0f;
  // The histogram is replaced in place by the shifts, so the loop below reads results, not counts.
  HueEqualizingShifts(*h);
  for (int i = 0; i < 32; ++i) EXPECT_NEAR(h->Data[i], 0.0, 0.02) << i;
  TSample32Holder skewed(32);
  for (int i = 0; i < 32; ++i) skewed->Data[i] = i < 8 ? 10.0f : 1.0f;
  HueEqualizingShifts(*skewed);
  double mean = 0, spread = 0;
  for (int i = 0; i < 32; ++i) {
    mean += skewed->Data[i];
    spread = std::max(spread, std::abs(double(skewed->Data[i])));
  }
  // The shifts must cancel out over the circle, so equalizing does not turn the hues as a whole.
  // The spread check keeps an answer of all zeros from passing.
  EXPECT_NEAR(mean / 32, 0.0, 1e-5);
  EXPECT_GT(spread, 0.1);
}

// ---- writing the document ----

class FakeMatchDocument : public TColorMatchDocument {
public:
  FakeMatchDocument() {
    for (T2DEnvelopeDots& g : Grids) g.SetBounds(-1000, -1000, 1000, 1000);
  }
  void RaiseUpdateLock() override { ++Lock; }
  void LowerUpdateLock() override { --Lock; }
  void PauseCalculator() override { ++Paused; }
  void UnpauseCalculator() override { --Paused; }
  // Sets the grids up afresh for each match, so a second run on the same document does not build
  // on the first one's rotation. The half-depth comparison below depends on that.
  void PrepareMatchingGrids(bool isDouble, int32_t gridSize) override {
    Double = isDouble;
    for (T2DEnvelopeDots& g : Grids) {
      g.SetSize(gridSize, gridSize);
      g.InitializeCircular(true);
    }
  }
  T2DEnvelopeDots& MatchingGrid(int32_t index) override { return Grids[index]; }
  void GridMatched(int32_t index) override { Matched.push_back(index); }
  void ShowHueScales(const TSample32&, const TSample32&, const TSample32&, const TSample32&, const TSample32&,
                     const TSample32&) override {
    if (FailInHueScales) throw std::runtime_error("broken picture");
  }
  TEnvelopeDots& LuminanceCurve() override { return Curve; }
  void MatchingCurvesSet(double depth) override { Depth = depth; }

  // Counters instead of flags, so an unmatched raise or lower leaves a value other than 0.
  int Lock = 0, Paused = 0;
  bool Double = false;
  bool FailInHueScales = false;
  double Depth = -1;
  std::vector<int> Matched;
  T2DEnvelopeDots Grids[2];
  TEnvelopeDots Curve;
};

// Analysis of two images with the same even hue distribution and equal
// saturations, Flat reference amounts.
void EvenAnalysis(TColorMatchAnalysis& a) {
  for (TColorDistributionPair* pair : {&a.Source, &a.Reference})
    for (int z = 0; z < 2; ++z) {
      TColorDistributionZone& zone = pair->Zone(z);
      for (int i = 0; i < ColorMatchHueBins; ++i) {
        zone.Amount.Data[i] = 1.0f;
        zone.Saturation.Data[i] = 40.0f;
        zone.Lightness.Data[i] = 50.0f;
      }
    }
  for (int i = 0; i < 256; ++i) a.SourceLightness->Data[i] = a.ReferenceLightness->Data[i] = 1.0f;
  // Comes last because it works on the histograms filled above; RunColorMatching throws for an
  // analysis that was never prepared.
  FinishMatchingAnalysis(a, true);
}

// Angle of the outermost dot of a spoke. X and Y are swapped in atan2 on purpose: the angle is 0
// along +Y and grows clockwise towards +X, the direction in which the spokes are counted.
double RimAngle(const T2DEnvelopeDots& g, int col) {
  const TDotPoint& d = g.Dots[col][g.Rows - 1];
  return std::atan2(double(d.X), double(d.Y));
}

TEST(ColorMatchingRun, NearestOnAFlatReferenceRotatesNoDot) {
  TColorMatchAnalysis a;
  EvenAnalysis(a);
  FakeMatchDocument doc;
  TColorMatchSettings s;
  s.HueMethod = HueNearest;
  s.Hue = 1.0;
  s.Saturation = 1.0;
  s.LockedRange = 0;
  // Starts at a valid column so that the -1 expected afterwards proves the run resets it.
  int32_t column = 0;
  RunColorMatching(doc, a, s, column);
  EXPECT_EQ(column, -1);
  EXPECT_EQ(doc.Lock, 0);
  EXPECT_EQ(doc.Paused, 0);
  ASSERT_EQ(doc.Grids[0].Cols, ColorMatchGridSize);
  for (int col = 0; col < ColorMatchGridSize; ++col) {
    const TDotPoint& d = doc.Grids[0].Dots[col][doc.Grids[0].Rows - 1];
    const TDotPoint& start = doc.Grids[0].StartDots[col][doc.Grids[0].Rows - 1];
    EXPECT_NEAR(d.X, start.X, 1) << col;
    EXPECT_NEAR(d.Y, start.Y, 1) << col;
  }
  EXPECT_EQ(doc.Matched, std::vector<int>{0});
  EXPECT_DOUBLE_EQ(doc.Depth, s.CurvesGrading);
}

TEST(ColorMatchingRun, HueShiftedReferenceTurnsTheRimByDepth) {
  TColorMatchAnalysis a;
  EvenAnalysis(a);
  // One narrow hue in each: the source at bin 32 (a quarter turn), the
  // reference 8 bins further.
  for (int i = 0; i < ColorMatchHueBins; ++i) {
    // Written after EvenAnalysis has finished the analysis, so these values reach the run as they
    // stand.
    a.Source.Main.Amount.Data[i] = i == 32 ? 1.0f : 0.0f;
    a.Reference.Main.Amount.Data[i] = i == 40 ? 1.0f : 0.0f;
  }
  FakeMatchDocument doc;
  TColorMatchSettings s;
  s.HueMethod = HueNearest;
  // Saturation, hue lock and smoothing are switched off, which leaves hue rotation as the one
  // cause of a changed angle.
  s.Saturation = 0;
  s.LockedRange = 0;
  s.Smoothing = false;
  s.Area = 100;
  int32_t column = 0;
  s.Hue = 1.0;
  RunColorMatching(doc, a, s, column);
  const double full = RimAngle(doc.Grids[0], 8) - std::atan2(double(doc.Grids[0].StartDots[8][31].X),
                                                             double(doc.Grids[0].StartDots[8][31].Y));
  s.Hue = 0.5;
  RunColorMatching(doc, a, s, column);
  const double half = RimAngle(doc.Grids[0], 8) - std::atan2(double(doc.Grids[0].StartDots[8][31].X),
                                                             double(doc.Grids[0].StartDots[8][31].Y));
  EXPECT_GT(std::abs(full), TwoPi / 128);
  EXPECT_NEAR(half, full / 2, 0.002);
  // The source's hue (a quarter turn from +a, along +b) is the direction of
  // spoke 0; its rim turns to the reference's hue, 8 bins on towards -a:
  // spokes count clockwise, so its angle falls by 8 / 128 of a turn.
  s.Hue = 1.0;
  RunColorMatching(doc, a, s, column);
  // In the spoke frame bin 32 becomes 32 - 32 = 0 and bin 40 becomes -8. Eight of 128 bins are
  // 22.5 degrees, so the expected angle is about -0.393.
  EXPECT_NEAR(RimAngle(doc.Grids[0], 0), -TwoPi * 8 / 128, 0.01);
}

// Bin k along the spokes (clockwise from +b) holds the analysis's bin
// Count / 4 - k (counter-clockwise from +a); a closing entry follows entry 0.
TEST(ColorMatchingSteps, HueBinsFollowTheSpokes) {
  TSample32Holder bins(9);
  for (int i = 0; i < 8; ++i) bins->Data[i] = float(i);
  bins->Data[8] = 0;
  // With 8 bins, entry k takes the old entry 2 - k, wrapped: entry 0 takes 2, entry 3 takes -1,
  // which is 7, and the closing entry repeats the new entry 0.
  HueBinsToSpokeFrame(*bins, 8);
  EXPECT_EQ(std::vector<float>(bins->Data, bins->Data + 9), (std::vector<float>{2, 1, 0, 7, 6, 5, 4, 3, 2}));
  // Twice is the identity.
  HueBinsToSpokeFrame(*bins, 8);
  EXPECT_EQ(std::vector<float>(bins->Data, bins->Data + 8), (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7}));
}

// A stretch that would pin its ring on the rim is held short of it; the
// others are kept (twelve rings: the last ring is 11).
TEST(ColorMatchingSteps, StretchesStopShortOfPilingRingsOnTheRim) {
  // A stretch of 1.1 would put ring 10 at 11, on the rim, so it is cut to 10.5 / 10; 2.0 would put
  // ring 6 at 12 and is cut to 1.75. 2.6 is kept because ring 4 lands at 10.4, short of 10.5. The
  // result therefore does not grow steadily with F: 2.2 gives 2.1.
  struct TCase {
    double F, Want;
  } cases[] = {{0.4, 0.4},      {1.0, 1.0}, {1.05, 1.05},     {1.1, 10.5 / 10}, {2.0, 10.5 / 6},
               {2.2, 10.5 / 5}, {2.6, 2.6}, {6.79, 10.5 / 2}, {30.0, 10.5}};
  for (const TCase& c : cases) EXPECT_NEAR(UnfoldedStretch(c.F, 12), c.Want, 1e-9) << c.F;
}

TEST(ColorMatchingRun, DoubleEditsTheShadowGridToo) {
  TColorMatchAnalysis a;
  EvenAnalysis(a);
  // Changes the shadows' reference alone, so the first run shows that the second grid stays
  // untouched even when its data call for an edit.
  for (int i = 0; i < ColorMatchHueBins; ++i) a.Reference.Shadows.Saturation.Data[i] = 90.0f;
  FakeMatchDocument doc;
  TColorMatchSettings s;
  s.Saturation = 1.0;
  s.Double = false;
  int32_t column = 0;
  RunColorMatching(doc, a, s, column);
  EXPECT_EQ(doc.Matched, std::vector<int>{0});
  EXPECT_TRUE(doc.Grids[1].IsAtStart());
  // GridMatched appends, so the first run's entry has to go before the next comparison.
  doc.Matched.clear();
  s.Double = true;
  RunColorMatching(doc, a, s, column);
  EXPECT_TRUE(doc.Double);
  EXPECT_EQ(doc.Matched, (std::vector<int>{0, 1}));
  // The shadows' reference is more saturated: the shadow spokes stretch.
  EXPECT_GT(doc.Grids[1].Dots[3][doc.Grids[1].Rows / 2].Distance(),
            doc.Grids[1].StartDots[3][doc.Grids[1].Rows / 2].Distance());
}

TEST(ColorMatchingRun, FailuresGiveBackTheLockAndThePause) {
  FakeMatchDocument doc;
  int32_t column = 0;
  {
    TColorMatchAnalysis notAnalysed;
    EXPECT_THROW(RunColorMatching(doc, notAnalysed, {}, column), std::runtime_error);
    EXPECT_EQ(doc.Lock, 0);
    EXPECT_EQ(doc.Paused, 0);
  }
  TColorMatchAnalysis a;
  EvenAnalysis(a);
  // This exception comes out of the document's own callback during the run, so lock and pause have
  // to be given back while it unwinds.
  doc.FailInHueScales = true;
  EXPECT_THROW(RunColorMatching(doc, a, {}, column), std::runtime_error);
  EXPECT_EQ(doc.Lock, 0);
  EXPECT_EQ(doc.Paused, 0);
  // The next match after a failure works.
  doc.FailInHueScales = false;
  EXPECT_NO_THROW(RunColorMatching(doc, a, {}, column));
  EXPECT_EQ(doc.Lock, 0);
}

TEST(ColorDistributionPair, CountSwitchesWithoutReallocation) {
  TColorDistributionPair pair;
  ASSERT_TRUE(pair.SetLength(ColorMatchHueBins + 1));
  // Remembered to show later that changing Count and closing the cycle keep the same memory.
  const float* block = pair.Main.Amount.Data;
  pair.SetCount(ColorMatchHueBins);
  EXPECT_EQ(pair.Shadows.Lightness.Count, ColorMatchHueBins);
  pair.Main.Amount.Data[0] = 0.7f;
  // Copies entry 0 behind the last counted entry and raises Count by one. The block was made one
  // entry longer than the bins to leave room for it.
  CloseCycle(pair.Main.Amount);
  EXPECT_EQ(pair.Main.Amount.Count, ColorMatchHueBins + 1);
  EXPECT_EQ(pair.Main.Amount.Data[ColorMatchHueBins], 0.7f);
  pair.SetCount(ColorMatchHueBins);
  EXPECT_EQ(pair.Main.Amount.Data, block);
  pair.SetCount(1000);  // never beyond the block
  EXPECT_EQ(pair.Main.Saturation.Count, ColorMatchHueBins + 1);
}

}  // namespace
