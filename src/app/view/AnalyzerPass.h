#pragma once
// The analyzer's computation without a widget. The GUI thread gathers the
// analyzer window's options into a TAnalyzerOptions and hands it over
// (SetOptions); a pass, on the renderer thread at the end of each render or
// on the GUI thread after an option changed, reads only those options and
// the images it is given, fills buffers of its own and publishes them whole
// as one TAnalyzerResults. Buffers a pass does not recompute (pages that are
// off, everything but the vectorscope in a vectorscope-only pass) are shared
// with the previous set, so the GUI thread always reads a complete,
// immutable set and never a half-written one. Passes run one at a time.
//
// Also here: the read-outs the window shows (histogram marker, gradient
// labels), as plain functions.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/ImageHolder.h"
#include "base/Images.h"
#include "base/Images64.h"
#include "base/ImagesVariableBits.h"
#include "base/Samples.h"
#include "controls/AnalyzerHost.h"
#include "controls/ScopeDrawing.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUTStatistics.h"

// The histogram kinds in the order of the analyzer's pop-up menu.
enum TAnalyzerHistogramKind : int32_t { hkRGB = 0, hkLuminance = 1, hkSaturation = 2, hkSaturationByLuma = 3, hkHue = 4 };

// Sizes of the analyzer's fixed buffers.
inline constexpr int32_t AnalyzerCurvesWidth = 258;
inline constexpr int32_t AnalyzerCurvesHeight = 278;
inline constexpr int32_t AnalyzerRampRowsProcessed = 256;  // rows 256..265
inline constexpr int32_t AnalyzerRampRowsBefore = 266;     // rows 266..275
inline constexpr int32_t AnalyzerRampRows = 10;
inline constexpr int32_t AnalyzerWheelSize = 256;
inline constexpr int32_t AnalyzerSortWidth = 256;
inline constexpr int32_t AnalyzerSortHeight = 50;
// The grey the LUT curves follow while locked to neutral.
inline constexpr uint32_t AnalyzerNeutralCurveColor = 0x646464;

struct TAnalyzerOptions {
  // The analyzer window exists and is visible, and the window is ready and
  // not locked: without all of it a pass computes nothing.
  bool Active = false;
  std::array<bool, AnalyzerPanelCount> Pages{};
  bool Page(TAnalyzerPanel p) const { return Pages[static_cast<size_t>(p)]; }
  void SetPage(TAnalyzerPanel p, bool on) { Pages[static_cast<size_t>(p)] = on; }

  int32_t Source = 0;  // 0 the work image, 1 the reference image
  int32_t Mode = 0;    // 0 Full, 1 Inside the mask, 2 Outside
  bool ShowBefore = false;
  int32_t HistogramKind = hkRGB;
  bool WaveformParade = false;
  // The waveform control's size; the buffer is Width x (Height - 1).
  int32_t WaveformWidth = 0, WaveformHeight = 0;
  // The waveform's label column, as wide as the window's labels need.
  int32_t WaveformScaleWidth = ::WaveformScaleWidth;
  bool SortByHue = false;
  // Vectorscope: turn (radians), cube projection, the control's size (the
  // buffer is that square) and the zoom step (0 or 1).
  float VectorscopeAngle = 0;
  bool VectorscopeCube = false;
  int32_t VectorscopeSize = 256;
  int32_t VectorscopeZoom = 0;
  bool CurvesLockToNeutral = false;
  bool CurvesOppositeColors = false;
  // The picker's source colour (0x00RRGGBB) and the colour it marks the
  // processed curve with.
  uint32_t PickerSourceColor = 0;
  // The analyzer's colour wheel (256 x 256), the reference image as the
  // view holds it (its own pixels are the mask input) and the mask LUT:
  // copies the GUI thread made, never written again.
  std::shared_ptr<const TImage32Holder> Wheel;
  std::shared_ptr<const TImage32Holder> Reference;
  std::shared_ptr<const T3DLut> MaskLut;
};

struct TAnalyzerHistograms {
  TSample32Holder Red, Green, Blue;
  TImage64Holder BinColors;  // 256 x 1, the average colour per bin
  int32_t Kind = hkRGB;
};

struct TAnalyzerResults {
  // Counts the sets published; 0 is the empty set before the first pass.
  uint64_t Generation = 0;
  std::shared_ptr<const TAnalyzerHistograms> Histograms;
  std::shared_ptr<const TImage32Holder> Waveform;
  std::shared_ptr<const TImage32Holder> Vectorscope;
  std::shared_ptr<const TImage32Holder> LutCurves;
  std::shared_ptr<const TImage32Holder> ColorCircle;
  std::shared_ptr<const TImage32Holder> ColorSort;
  std::shared_ptr<const TLutStatistics> Statistics;
  bool HasAverages = false;
  uint32_t Average = 0, Darkest = 0, Brightest = 0;  // 0x00BBGGRR
  // The gradient analyzer reads the swatches, which are the GUI thread's:
  // a pass only asks for it.
  bool GradientDue = false;
  // The rendered image the last render pass analysed: later passes on the
  // GUI thread analyse this copy, never the renderer's own buffer.
  std::shared_ptr<const TImage32Holder> Rendered;
  // The options the set was computed with.
  std::shared_ptr<const TAnalyzerOptions> Options;
};

struct TAnalyzerInputs {
  // The renderer's result; null on the GUI thread (the last copy is used).
  // Read until Run returns (the pages read it while the copy is made), so
  // it must not change meanwhile: the renderer runs the pass itself.
  const TImage32* Rendered = nullptr;
  // The unprocessed processing image ("Show Before" source, mask input).
  const TImageVBPP* Processing = nullptr;
  std::shared_ptr<const T3DLut> CurrentLut;
};

class TAnalyzerPass {
public:
  // GUI thread: the options the next passes read.
  void SetOptions(std::shared_ptr<const TAnalyzerOptions> options);
  std::shared_ptr<const TAnalyzerOptions> Options() const;
  // Any thread. False only when an exception stopped the pass (nothing is
  // published then).
  bool Run(const TAnalyzerInputs& in, bool vectorscopeOnly);
  // The last published set (never null).
  std::shared_ptr<const TAnalyzerResults> Published() const;
  uint64_t Generation() const { return Published()->Generation; }

private:
  mutable std::mutex FLock;  // FOptions, FPublished
  std::mutex FRunLock;       // one pass at a time
  // Held by the running pass only (FRunLock).
  TImage32Holder FScratch, FBefore, FPicture;
  // Picture blocks of sets nobody reads any more, handed back when their
  // last reader lets go (on whichever thread) and taken by later passes.
  struct TBlockShelf;
  std::shared_ptr<TBlockShelf> FShelf;
  std::shared_ptr<TImage32Holder> TakeImage(int32_t width, int32_t height);
  std::shared_ptr<TImage32Holder> FSpareRendered;
  // The steps of a pass, over what the pass has so far.
  struct TRun;
  void TakeRendered(TRun& run);
  void ImagePages(TRun& run);
  void PagesBesideTheImage(TRun& run);
  void Publish(std::shared_ptr<TAnalyzerResults> next, const std::shared_ptr<const TAnalyzerResults>& previous);
  std::shared_ptr<const TAnalyzerOptions> FOptions = std::make_shared<TAnalyzerOptions>();
  std::shared_ptr<const TAnalyzerResults> FPublished = std::make_shared<TAnalyzerResults>();
};

// ---- the pieces of a pass, usable alone (tests, benchmarks) ----

// The source of the pages as the options choose it: the reference, the
// unprocessed processing image or the rendered image, then masked for
// "Inside" and "Outside", and only the picture inside the image's margins
// (the border the view fits it in is none of its pixels). Either one of
// the inputs itself or an image made in Scratch, Before (the unprocessed
// image) or Picture (the picture without its border); null when there is
// nothing to analyse. The holders keep their blocks for the next call.
const TImage32* AnalyzerSource(const TAnalyzerOptions& o, const TImage32* rendered, const TImageVBPP* processing,
                               TImage32Holder& scratch, TImage32Holder& before, TImage32Holder& picture);
// The LUT curves image (258 x 278): the ramp of colour C before and after
// the LUT; rows 266..275 the ramp, rows 256..265 the ramp through the LUT
// (unchanged with ShowBefore).
void CalcAnalyzerLutCurves(const TAnalyzerOptions& o, const T3DLut* lut, TImage32& curves);
// The colour circle from the wheel.
void BuildAnalyzerColorCircle(const TAnalyzerOptions& o, const TImage32& wheel, const T3DLut* lut, TImage32& circle);

// ---- read-outs ----

struct THistogramMarks {
  int32_t Red = -1, Green = -1, Blue = -1;  // the RGB kind
  int32_t Mark = -1;                        // the other kinds
};
// The marker of the picker's result colour on a histogram of Kind: the
// channels for RGB, the spread for Saturation, (4R + 10G + 2B) >> 4 for
// Luminance and Saturation / Lum, the hue byte for Hue.
THistogramMarks AnalyzerHistogramMarks(int32_t kind, int32_t r, int32_t g, int32_t b);
// Draws the histogram picture of Kind with its marker.
void DrawAnalyzerHistogram(const TAnalyzerHistograms& h, int32_t r, int32_t g, int32_t b, TImage32& image);

struct TGradientAnalyzerLabels {
  std::string MinHue, HueRange, MaxHue, MinSat, SatRange, MaxSat;
};
// "Hue: " + the bound's fractional turn in degrees, "Range: " + the span in
// degrees (at most the whole circle, 360), "Sat: " / "Range: " in per cent;
// the prefixes as given
// (translated by the caller).
TGradientAnalyzerLabels GradientAnalyzerLabelTexts(double hueMin, double hueMax, double satMin, double satMax,
                                                   const std::string& huePrefix = "Hue: ",
                                                   const std::string& rangePrefix = "Range: ",
                                                   const std::string& satPrefix = "Sat: ");
