#pragma once
// The chart panel's "Match" without its widgets: each matching mode turns
// the colour pairs into settings of the ordinary tools (white balance, the
// channel mixer, the RGB curves, the A/B grid, a profile LUT) and says
// whether it changed the document, so that the command records its undo
// step only then, and why not when it refused.
//
// The main window implements TChartMatchDocument over its controls and
// units; the command gathers the pairs, pauses the calculator, calls
// RunChartMatch, resumes, and records the mode's undo step when the result
// says Changed.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Images128.h"
#include "colour/ColorMatrices.h"
#include "colour/ColorModelPreferences.h"
#include "lut/EnvelopeDots.h"
#include "lut/Lib3DLUT.h"
#include "matching/ChartMatchFits.h"
#include "matching/ChartSampling.h"
#include "pipeline/Envelope2DDots.h"
#include "pipeline/units/LUTProcessing_ChannelMixer.h"

// The items of the matching mode selector, in its order.
enum class TChartMatchMode : int32_t {
  WhiteBalance = 0,
  Matrix = 1,
  OffsetsMatrix = 2,
  Curves = 3,
  CurvesMatrix = 4,
  AB = 5,
  Lut3D = 6,
  CurvesLut3D = 7,
};
inline constexpr int32_t ChartMatchModeCount = 8;

// "Match Color Chart with method " + the mode's name ("Color matrix" for
// mode 1); empty for a number outside the selector.
std::string ChartMatchUndoCaption(TChartMatchMode Mode);

struct TChartMatchResult {
  bool Changed = false;  // the document was changed: the caller records the undo step
  std::string Message;   // why nothing was changed
};

// What the matching reads from and writes into the document.
class TChartMatchDocument {
public:
  virtual ~TChartMatchDocument() = default;

  // --- read by the white-balance and matrix fits ---
  // The preset's channel-mixer unit (its offsets, layout and matrix).
  virtual TChannelMixerAdjustments& ChannelMixer() = 0;
  // A log curve is selected in the input LOG selector.
  virtual bool LogCurveSelected() = 0;
  // The input stage as it is without white balance: a 33-node identity LUT
  // through the preset's log decoder and basic unit (MakeInputStageLut).
  // Asked for only while a log curve is selected; nullptr maps nothing.
  virtual const T3DLut* InputStageWithoutWhiteBalance() = 0;
  // The external LUT when it sits at the "Input" position, holds a LUT and
  // is switched on, with its blend 0..1; nullptr otherwise.
  virtual const T3DLut* InputExternalLut(float& Blend) = 0;
  // The channel mixer page's linearisation: "Auto" takes the working
  // space's transfer function, otherwise each channel is raised to Gamma.
  virtual bool ChannelMixerAutoGamma() = 0;
  virtual float ChannelMixerGamma() = 0;
  virtual float WorkingToLinear(float V) = 0;
  // Long fits report here; the implementer rate-limits repaints.
  virtual void MatchingProgress(int32_t Percent) = 0;

  // --- written by the white-balance and matrix fits ---
  // Temp. and Tint to their neutral value without change events.
  virtual void ResetWhiteBalanceSilently() = 0;
  virtual void SetWhiteBalanceFromColor(bool Invert, bool SetExposure, float R, float G, float B,
                                        float Exposure) = 0;
  // The intermediate steps a mode records before its own.
  virtual void AddUndoStep(const std::string& Caption) = 0;
  // The channel mixer received a matrix: repaint its grid, run its change
  // handling, switch the Channels page on.
  virtual void ChannelMixerMatched() = 0;

  // --- the curves modes ---
  // Calculator stage LUT K (1..6) as last computed; nullptr when none.
  virtual const T3DLut* StageLut(int32_t K) = 0;
  virtual const TColorModelPreferences* ColorModelContext() = 0;
  // Envelope 1 Red, 2 Green, 3 Blue of the Curves page.
  virtual TEnvelopeDots& RGBCurve(int32_t Channel) = 0;
  // Show the Curves page with the RGB curves selected.
  virtual void CurvesMatched() = 0;

  // --- the A/B mode ---
  // Both A/B lattices made circular at the largest grid size (through the
  // shape and size selectors); returns the first one.
  virtual T2DEnvelopeDots* PrepareCircularABGrids() = 0;
  virtual TColorModelConverter WorkingModelForward() = 0;
  // Switch the A/B page on and let the stages recompute.
  virtual void ABGridMatched() = 0;

  // --- modes built on the profile LUT and on the preset ---
  // Mode 4's first half: the preset is kept, a reset preset gets the
  // curves of Linearize (which returns its result), and when they changed
  // anything they are compiled into the external LUT at the "Input"
  // position of the kept preset, which is loaded back in every case.
  virtual TChartMatchResult LinearizeIntoInputLut(
      const std::function<TChartMatchResult()>& Linearize) = 0;
  // Modes 6 and 7: the profile LUT from the pairs into the external LUT
  // (CurvesFirst: mode 7's curves go in first, at the "Output" position).
  virtual TChartMatchResult MakeMatchingLut(TColorPairs& Pairs, bool CurvesFirst) = 0;
};

struct TColorPairsMatch;

struct TChartMatchOptions {
  // Shift, Alt and Ctrl held: no matrix fit.
  bool SkipMatrix = false;
  // Shift held: the curves keep their raw points.
  bool RawCurves = false;
  // Numbers of the random search; empty: its own, repeatable generator.
  TMatchUniform Uniform;
  // Receives what the white-balance and matrix modes wrote (their exact
  // matrix: the mixer's dots hold it only to their resolution).
  TColorPairsMatch* Details = nullptr;
};

// The mode on the pairs (cut to the shorter list first).
TChartMatchResult RunChartMatch(TChartMatchMode Mode, TColorPairs& Pairs, TChartMatchDocument& Document,
                                const TChartMatchOptions& Options = {});

// --- the steps, each usable alone ---

// What MatchColorPairs wrote, for the caller and for tests.
struct TColorPairsMatch {
  TMixerMatrix Gains;   // the white-balance gains and offsets found (diagonal)
  TMixerMatrix Matrix;  // what went into the channel mixer, with its offsets
  bool GainsFound = false;
  bool MatrixFitted = false;
};

// White balance (and offsets) and, unless WhiteBalanceOnly, a matrix into
// the white-balance controls and the channel mixer.
TChartMatchResult MatchColorPairs(const TImage128& Sources, const TImage128& Targets, bool OffsetsMode,
                                  bool WhiteBalanceOnly, bool FitMatrix, TChartMatchDocument& Document,
                                  const TMatchUniform& Uniform = {}, TColorPairsMatch* Details = nullptr);

// Per-channel curves from the neutral pairs into the RGB curves, after the
// sources went through calculator stage 4 (in RGB).
TChartMatchResult LinearizeColorPairs(const TImage128& Sources, const TImage128& Targets, bool Strict, bool Smooth,
                                      const std::vector<bool>& Neutral, TChartMatchDocument& Document);

// The A/B fit: hue, chroma and lightness curves over the spokes of Grid (a
// circular lattice), then the untouched dots interpolated. False when no
// pair qualified (the grid is then left alone).
bool ApplyHueCurvesToGrid(const THueCurves& Curves, T2DEnvelopeDots& Grid);
TChartMatchResult ApplyChartMatchToGrid(const TImage128& MappedSources, const TImage128& Targets,
                                        const std::vector<bool>& Neutral, TChartMatchDocument& Document);

// The input stage without white balance, as MatchColorPairs reads it with a
// log curve:
// a 33-node identity through LogDecoder, then Basic with its offsets
// cleared and its white balance and exposure off. The basic unit's working
// values are restored afterwards.
class TBasicAdjustments;
class TLogDecoderAdjustments;
bool MakeInputStageLut(TLogDecoderAdjustments* LogDecoder, TBasicAdjustments& Basic,
                       const TColorModelPreferences* Context, T3DLut& Result);
