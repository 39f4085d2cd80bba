#pragma once
// The arithmetic of the colour match dialog without its widgets: the small
// copies of the work and reference images it analyses, the lightness range
// and locked hue its sliders describe, the hue and saturation matching that
// rotates and stretches the spokes of a circular A/B lattice, the luminance
// curve that maps one lightness distribution onto the other, and the white
// balance that brings the source's neutral midtone to the reference's.
//
// The dialog fills a TColorMatchAnalysis (its plots and histograms come
// from the distribution routines of the editors), then RunColorMatching
// writes the document through TColorMatchDocument, which the main window
// implements over its preset.

#include <cstdint>
#include <random>
#include <string>

#include "base/ImageHolder.h"
#include "base/Images.h"
#include "base/Images64.h"
#include "base/ImagesVariableBits.h"
#include "base/Samples.h"
#include "colour/ColorModelPreferences.h"
#include "lut/EnvelopeDots.h"
#include "matching/ColorDistribution.h"
#include "pipeline/Envelope2DDots.h"

// ---- the source copies ----

// A copy larger than this many pixels is halved, at most twice.
inline constexpr int64_t ColorMatchMaxPixels = 480000;

// Halves Image with a 2 x 2 box while it holds more than ColorMatchMaxPixels
// pixels, at most twice.
void HalveForMatching(TImage32& image);
// Each of B, G and R gains a uniform 0 .. Amplitude from Random, saturating
// at 255; alpha is kept.
void AddMatchingNoise(TImage32& image, int32_t amplitude, std::mt19937_64& random);
// Source := the work image as 8 bits, Reference := the reference image as 8
// bits, both halved as above, the reference given noise of amplitude 1 (so
// that its flat areas do not stack up in one plot cell). False when either
// image is empty or memory runs out; both copies are then emptied.
bool PrepareMatchingImages(const TImageVBPP& work, const TImage64& reference, TImage32& source,
                           TImage32& referenceCopy, std::mt19937_64& random);

// ---- what the sliders describe ----

struct TColorMatchSettings {
  int32_t Area = 70;         // "Area", 10..100
  int32_t LockedHue = 650;   // "Locked Hue", 0..3600 (tenths of a degree)
  int32_t LockedRange = 10;  // "Locked Range", 0..100
  double Hue = 0.3;          // "Hue" depth, 0..1
  double Saturation = 0.8;   // "Saturation" depth, 0..1
  double Luminance = 0.5;    // "Luminance" depth, 0..1
  double CurvesGrading = 0;  // "Curves Grading", 0..1 (the RGB curves' depth)
  int32_t HueMethod = 0;     // 0 "Hue Redistribute", 1 "Nearest"
  bool Double = false;       // shadows and highlights matched apart
  bool PreviewLockedHues = false;
  bool Smoothing = true;
};

// The hue methods.
inline constexpr int32_t HueRedistribute = 0;
inline constexpr int32_t HueNearest = 1;

// The grid size the dialog matches with (the largest of the grid sizes).
inline constexpr int32_t ColorMatchGridSize = 32;

struct TLightnessRange {
  double Low = 5;
  double High = 95;
  double Threshold = 50;  // between shadows and highlights
};
// Low = (100 - LumRange) / 2, High = 100 - Low, Threshold = 100 x Balance.
TLightnessRange MatchingLightnessRange(int32_t lumRange, double balancePosition);

struct TLockedHue {
  double R = 0;   // the locked hue in turns (may be negative)
  double W = 0;   // half-width of the locked range in turns
  int32_t K = 0;  // half-width of the bump in hue bins; 0: no bump
};
// R = Frac(0.25 - LockedHue / 3600) with its sign kept, W = LockedRange /
// 300, K = round((GridSize - 1) x W x 4).
TLockedHue MatchingLockedHue(int32_t lockedHue, int32_t lockedRange, int32_t gridSize = ColorMatchGridSize);

// ---- the analysis ----

struct TColorMatchAnalysis {
  TColorMatchAnalysis();
  TColorDistributionPair Source;
  TColorDistributionPair Reference;
  // One zone at a time while a lattice is matched.
  TSample32Holder SourceAmount{ColorMatchHueBins + 1};
  TSample32Holder ReferenceAmount{ColorMatchHueBins + 1};
  TSample32Holder SourceSaturation{ColorMatchHueBins + 1};
  TSample32Holder ReferenceSaturation{ColorMatchHueBins + 1};
  TSample32Holder SourceOwn{ColorMatchHueBins + 1};
  TSample32Holder ReferenceOwn{ColorMatchHueBins + 1};
  // Lightness histograms (256 bins), their cumulative shares, chroma by lightness.
  TSample32Holder SourceLightness{256};
  TSample32Holder SourceCumulative{256};
  TSample32Holder SourceChroma{256};
  TSample32Holder ReferenceLightness{256};
  TSample32Holder ReferenceCumulative{256};
  TSample32Holder ReferenceChroma{256};
  TLightnessRange Range;
  // StartMatching has filled the distributions since they were last reset.
  bool Ready = false;
};

// The end of the analysis, after the plots filled the zones and the
// lightness histograms: with Smoothing, the saturations pass a maximum
// filter and then saturations and amounts a weighted cyclic filter; the
// amounts are normalised; the lightness histograms are smoothed twice and
// their cumulative shares made (last entry 1); which hues hold pixels of
// their own is kept before any filter runs. Marks the analysis ready.
void FinishMatchingAnalysis(TColorMatchAnalysis& analysis, bool smoothing);

// ---- the steps of a match ----

// The hue bins of the analysis (a distribution's Count bins per turn) run
// counter-clockwise from the +a axis; the spokes of a circular lattice run
// clockwise from the +b axis, spoke k of n at k/n turns. Reorders Bins so
// that bin k holds what lies along spoke direction k/Count: bin (Count/4 -
// k) of the analysis. Entries past Count (a closing copy of entry 0) follow
// entry 0. Count must be a multiple of 4.
void HueBinsToSpokeFrame(TSample32& bins, int32_t count);

// Adds a triangular bump of height 0.4 around bin round(128 R), K bins to
// each side, cyclically; nothing when K <= 0.
void AddLockedHueBump(TSample32& amount, double r, int32_t k);
// 1 at the locked hue falling to 0 at max(W, 0.1) turns away; 0 when W < 0.01.
double LockWeight(double d, double r, double w);
// The hue (turns) the column of hue D takes under "Nearest": the nearest
// peak of the reference amounts, searched both ways; D itself when the
// reference is flat.
double NearestTargetHue(const TSample32& referenceAmount, double d);
// The hue (turns) the column Idx of a 32-column lattice takes under "Hue
// Redistribute": the reference hue with the same cumulative share as the
// source hue. Both arrays are cumulative shares; O is the reference offset.
double RedistributedTargetHue(const TSample32& sourceCumulative, const TSample32& referenceCumulative, int32_t idx,
                              double o);
// The column stretch that brings the source's mean saturation towards the
// reference's by depth S, held within 1 / MaxSaturationStretch ..
// MaxSaturationStretch. A mild cast that the white balance leaves behind
// moves the source's near-greys off the centre: the hues on the far side
// then look several times paler than the reference's and the hue towards
// the cast far more saturated, and an unbounded stretch would blow those
// columns out to the rim, crushing a channel of every colour there.
inline constexpr double MaxSaturationStretch = 1.5;
double SaturationFactor(double referenceSaturation, double sourceSaturation, double s);

// The stretch a spoke of a lattice with Rows rings takes for the stretch F
// the saturation match asks for. A stretch pins the ring
// b = round((Rows - 1) / F) at F x b / (Rows - 1) of the rim; where that
// reaches the rim, the rings beyond b would all lie on the rim's one point
// and the lattice would fold over there: the stretch is then held just short
// of the rim ((Rows - 1.5) / b). Other stretches are kept.
double UnfoldedStretch(double f, int32_t rows);

// Where the increasing Table reaches X, as TSample32::InverseLookup finds
// it, except where Table holds X over a flat stretch (lightnesses no pixel
// has): there the middle of the stretch, not its start. Taking the start
// would pull the curve towards the dark side of every gap.
double InverseLookupMiddle(const TSample32& table, float x);

// The luminance curve: 31 points mapping the source's cumulative lightness
// onto the reference's with depth L (0 keeps the identity), simplified and
// smoothed.
void MatchLuminanceCurve(TEnvelopeDots& curve, const TSample32& sourceCumulative,
                         const TSample32& referenceCumulative, double l);

// ---- white balance ----

struct TMatchColor {
  double R = 1, G = 1, B = 1;
};
// The colour handed to the white balance: (Ref / Src)^K per channel, or
// neutral white when a source component is below 0.0001.
TMatchColor MatchingWhiteBalanceColor(const TMatchColor& source, const TMatchColor& reference, double k);
// Positions 0..1 of the temperature and tint controls that make the linear
// colour (R, G, B) neutral (inverted gains with Invert). TintRefused is set
// when the tint gain was too small to invert (it is then used as it is).
void WhiteBalancePositions(double r, double g, double b, bool invert, double& temperature, double& tint,
                           bool* tintRefused = nullptr);

// ---- the hue strip ----

// The colour 0x00BBGGRR of hue T (turns) at lightness 50 and chroma 100
// through the model's inverse converter.
uint32_t HueScaleColor(TColorModelConverter inverse, double t);

// ---- the A/B grid commands ----

// "Equalize Hue": the hue histogram H (one bin per spoke) smoothed three
// times, made a cumulative share and turned into each bin's distance from
// an even spread (the identity ramp and the mean taken off).
void HueEqualizingShifts(TSample32& histogram);
// Rotates the rim dot of each spoke i of a circular lattice by
// -Shifts[i] x 2 pi x Gain about the plane's centre.
void RotateRimDots(T2DEnvelopeDots& grid, const TSample32& shifts, double gain);

// ---- writing the document ----

// What a match writes. The lock and the pause are held only while the
// settings are written, and released on every path.
class TColorMatchDocument {
public:
  virtual ~TColorMatchDocument() = default;
  virtual void RaiseUpdateLock() = 0;
  virtual void LowerUpdateLock() = 0;
  virtual void PauseCalculator() = 0;
  virtual void UnpauseCalculator() = 0;
  // "Double" into the A/B grid, the grid size to GridSize, and both
  // lattices laid out anew as circular lattices.
  virtual void PrepareMatchingGrids(bool isDouble, int32_t gridSize) = 0;
  // Lattice 0 the highlights (or only) grid, 1 the shadows grid.
  virtual T2DEnvelopeDots& MatchingGrid(int32_t index) = 0;
  virtual void GridMatched(int32_t index) = 0;
  // The source and reference hue scales of the main zone, to show.
  virtual void ShowHueScales(const TSample32& sourceAmount, const TSample32& sourceSaturation,
                             const TSample32& sourceLightness, const TSample32& referenceAmount,
                             const TSample32& referenceSaturation, const TSample32& referenceLightness) = 0;
  // Envelope 0 of the saturation/luminance curves.
  virtual TEnvelopeDots& LuminanceCurve() = 0;
  // The A/B and curves pages, the luminance and RGB curves switched on,
  // the RGB curves' depth to CurvesDepth (0..1).
  virtual void MatchingCurvesSet(double curvesDepth) = 0;
};

// Writes the match into the document: grids, luminance curve, switches.
// Throws when the analysis is not ready or a step fails; Column then holds
// the lattice column being matched (-1 outside the columns).
void RunColorMatching(TColorMatchDocument& document, TColorMatchAnalysis& analysis,
                      const TColorMatchSettings& settings, int32_t& column);
