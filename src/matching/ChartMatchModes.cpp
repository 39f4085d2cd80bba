/*
 * Turns chart colour pairs into white-balance, mixer, curve and A/B grid settings. RunChartMatch
 * evens out the two lists and picks a path: MatchColorPairs for gains, offsets and matrix,
 * LinearizeColorPairs for the RGB curves, ApplyChartMatchToGrid for the A/B lattice, while the
 * profile LUT modes go straight to the document. The three paths map working copies, fit on those
 * and write the outcome through TChartMatchDocument. Order matters most in MatchColorPairs, where
 * the matrix is fitted to sources that have already received the gains.
 */
#include "matching/ChartMatchModes.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

#include "base/Rounding.h"
#include "base/ShowMessageUniversal.h"
#include "lut/LUTColorOperations.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "pipeline/units/LUTProcessing_LogDecoder.h"

namespace {

constexpr const char* kNoSamples = "No color samples for matching.";

int64_t PairCount(const TImage128& a, const TImage128& b) {
  // Without pixels on one side there are no pairs. Otherwise the surplus of the longer list has no
  // partner, and loops up to this count stay inside both.
  if (!a.Data || !b.Data) return 0;
  return std::min(a.Size, b.Size);
}

// A working copy of the first Count pixels as one row.
void CopyRow(const TImage128& Src, int64_t Count, TImage128Holder& Dest) {
  // A count of 0 gives a row of height 0 and skips the copy. Dest has pixels of its own, so
  // mapping it later does not reach the caller's list.
  TImage128::Realloc(Dest.I, static_cast<int32_t>(Count), Count > 0 ? 1 : 0);
  if (Count > 0) std::copy(Src.Data, Src.Data + Count, Dest.I.Data);
}

// Zero and negative values pass unchanged, because pow of a negative base with a fractional
// exponent is NaN, which would spread into the fits. With g = 2, 0.5 becomes 0.25 and -0.02 stays
// -0.02.
float PowerOrSame(float v, float g) { return v > 0 ? static_cast<float>(std::pow(double(v), double(g))) : v; }

TChartMatchResult Refused(const std::string& Message) { return {false, Message}; }

// The colours through calculator stage K as RGB of the working space: the
// stages hold linear or model values, so a converted copy maps them (the
// calculator's own stage stays as it is). Nothing happens without the stage.
void MapThroughStageInRGB(TChartMatchDocument& Document, int32_t K, TImage128& Colours) {
  const T3DLut* stage = Document.StageLut(K);
  if (stage == nullptr || T3DLut::IsEmpty(stage)) return;
  T3DLut rgb;
  // The copy gets the stage's node count, so the conversion keeps its resolution. If the size
  // cannot be set, the colours stay unmapped.
  if (!rgb.SetSize(stage->NumLevels)) return;
  ProcessColorModelConversion(stage, &rgb, lcsProfileRGB, Document.ColorModelContext());
  T3DLut::ProcessImage128(&rgb, Colours, Colours, 1.0f, false);
}

}  // namespace

std::string ChartMatchUndoCaption(TChartMatchMode Mode) {
  // Indexed by the enumerator's number, so the names must keep the order of TChartMatchMode; a new
  // mode needs a name here and a higher bound in the check below.
  static const char* const kNames[] = {"White balance", "Color matrix", "Offsets+Matrix", "Curves",
                                       "Curves+Matrix", "A/B",          "3DLUT",          "Curves+3DLUT"};
  const auto i = static_cast<int32_t>(Mode);
  if (i < 0 || i > 7) return {};
  return std::string("Match Color Chart with method ") + kNames[i];
}

bool MakeInputStageLut(TLogDecoderAdjustments* LogDecoder, TBasicAdjustments& Basic,
                       const TColorModelPreferences* Context, T3DLut& Result) {
  T3DLut identity, decoded;
  // All three sizes are set before the basic unit is touched, so a failure here returns false with
  // its working values unchanged.
  if (!identity.SetSize(33) || !decoded.SetSize(33) || !Result.SetSize(33)) return false;
  identity.SetDefault();
  if (LogDecoder != nullptr && LogDecoder->IsActive())
    LogDecoder->Process(&identity, &decoded, Context);
  else
    decoded.CopyFrom(&identity);
  // The calculator sets these before each of its own runs; they are put
  // back so that nothing of this run stays in the unit.
  const float oR = Basic.OffsetR, oG = Basic.OffsetG, oB = Basic.OffsetB;
  const uint8_t wbOff = Basic.WhiteBalanceOff, exposureOff = Basic.ExposureOff;
  Basic.OffsetR = Basic.OffsetG = Basic.OffsetB = 0;
  Basic.WhiteBalanceOff = 1;
  Basic.ExposureOff = 1;
  Basic.Process(&decoded, &Result, Context);
  Basic.OffsetR = oR, Basic.OffsetG = oG, Basic.OffsetB = oB;
  Basic.WhiteBalanceOff = wbOff;
  Basic.ExposureOff = exposureOff;
  return true;
}

TChartMatchResult MatchColorPairs(const TImage128& Sources, const TImage128& Targets, bool OffsetsMode,
                                  bool WhiteBalanceOnly, bool FitMatrix, TChartMatchDocument& Document,
                                  const TMatchUniform& Uniform, TColorPairsMatch* Details) {
  const bool haveSources = Sources.Data && Sources.Size > 0, haveTargets = Targets.Data && Targets.Size > 0;
  // The refusals come before ResetWhiteBalanceSilently, so Changed = false is still true of the
  // document.
  if (!haveSources || !haveTargets) return Refused(kNoSamples);
  if (Sources.Size < 2 || Targets.Size < 2) return Refused("Not enough color samples for matching.");
  try {
    const int64_t n = PairCount(Sources, Targets);
    Document.ResetWhiteBalanceSilently();
    const bool logCurve = Document.LogCurveSelected();

    // Both sides into linear light, as the mixer sees its input.
    TImage128Holder src, dst;
    CopyRow(Sources, n, src);
    CopyRow(Targets, n, dst);
    float blend = 1;
    if (const T3DLut* ext = Document.InputExternalLut(blend); ext != nullptr && !T3DLut::IsEmpty(ext))
      T3DLut::ProcessImage128(ext, src.I, src.I, blend, true);
    const bool autoGamma = Document.ChannelMixerAutoGamma();
    const float gamma = Document.ChannelMixerGamma();
    const T3DLut* inputStage = logCurve ? Document.InputStageWithoutWhiteBalance() : nullptr;
    // With a log curve the input stage does the linearising and the gamma step is left out; a
    // missing or empty stage then leaves the sources as they are. The targets below go through the
    // gamma step in both cases.
    if (inputStage != nullptr && !T3DLut::IsEmpty(inputStage)) {
      T3DLut::ProcessImage128(inputStage, src.I, src.I, 1.0f, true);
    } else if (!logCurve) {
      for (int64_t i = 0; i < n; ++i) {
        TBGRAPixel128& p = src.I.Data[i];
        for (float* v : {&p.R, &p.G, &p.B}) *v = autoGamma ? Document.WorkingToLinear(*v) : PowerOrSame(*v, gamma);
      }
    }
    for (int64_t i = 0; i < n; ++i) {
      TBGRAPixel128& p = dst.I.Data[i];
      for (float* v : {&p.R, &p.G, &p.B}) *v = autoGamma ? Document.WorkingToLinear(*v) : PowerOrSame(*v, gamma);
    }
    // Black patches tell nothing about gains or a matrix.
    for (int64_t i = 0; i < n; ++i) {
      TBGRAPixel128& s = src.I.Data[i];
      // Judged after linearising, and all three channels must be under the limit: 0.004, 0.004,
      // 0.004 is zeroed on both sides, while 0.004, 0.006, 0.004 is kept.
      if (s.R < 0.005f && s.G < 0.005f && s.B < 0.005f) {
        s.R = s.G = s.B = 0;
        TBGRAPixel128& t = dst.I.Data[i];
        t.R = t.G = t.B = 0;
      }
    }

    TChannelMixerAdjustments& mixer = Document.ChannelMixer();
    TMixerMatrix W;
    MatrixIdentity(W);
    // A stored value of 0.5 means no offset. A value of 0.6 becomes 0.2 here, and writeMixer's
    // (0.2 + 1) / 2 turns it back into 0.6.
    W.OffsetR = mixer.OffsetR->Value * 2 - 1;
    W.OffsetG = mixer.OffsetG->Value * 2 - 1;
    W.OffsetB = mixer.OffsetB->Value * 2 - 1;
    const bool gainsFound = FindWhiteBalanceGains(
        src.I, dst.I, W, [&Document](int32_t p) { Document.MatchingProgress(p); }, OffsetsMode, Uniform);
    if (!gainsFound && !WhiteBalanceOnly)
      ShowMessageProc(
          "Matching problem: can not find exposure. Please check that there are enough grayscale patches in the "
          "reference. Matching will continue, but results can be incorrect.");
    if (logCurve || WhiteBalanceOnly) {
      // Sets the gains as found, so that the step recorded next shows them without a matrix. A
      // full log-curve match sets them again after the fit, with row factors and exposure.
      Document.SetWhiteBalanceFromColor(true, !WhiteBalanceOnly, float(W.m00), float(W.m11), float(W.m22), 0);
      Document.AddUndoStep("Match Chart Step 1: White balance");
    }

    // The matrix is fitted to sources that already carry the gains, so F describes only what the
    // gains left over and has to be combined with W below.
    ApplyMatrixToImage(W, src.I);
    TMixerMatrix F;
    MatrixIdentity(F);
    // Neutral targets do not steer the matrix: the gains took care of them.
    for (int64_t i = 0; i < n; ++i)
      if (PixelSaturationF(dst.I.Data[i]) < 0.001f) dst.I.Data[i].A = 0;
    // The weights are cleared only now because the gains search above lives on the neutral pairs.
    // Without a fit, by option or for lack of colours, F stays the identity and the gains and
    // offsets are written alone.
    bool fitted = false;
    if (FitMatrix && !WhiteBalanceOnly)
      fitted = FitColorMatrix(src.I, dst.I, F, [&Document](int32_t p) { Document.MatchingProgress(p); });

    if (!WhiteBalanceOnly) {
      auto writeMixer = [&](const TMixerMatrix& M) {
        mixer.SetMatrix(M);
        mixer.OffsetR->SetValue((W.OffsetR + 1) / 2);
        mixer.OffsetG->SetValue((W.OffsetG + 1) / 2);
        mixer.OffsetB->SetValue((W.OffsetB + 1) / 2);
      };
      if (logCurve) {
        // The log decoder's white balance takes the gains; the mixer keeps
        // a matrix whose rows sum to 1.
        writeMixer(F);
        Document.AddUndoStep("Match Chart Step 2: matrix without WB");
        float g[3] = {1, 1, 1};
        // g starts at 1 and comes back with the row factors, which multiply the gains below. The
        // undo step just recorded holds F as it was before this.
        BalanceMatrixRows(F, g[0], g[1], g[2]);
        const float mean = MatrixMeanRowSum(W);
        // The common part of the gains goes out as exposure: a mean of 2 halves W here and is
        // passed on as the last argument. At 0.01 or less W stays unscaled, which avoids dividing
        // by a mean near zero. Details reports W after this scaling.
        if (mean > 0.01f) ScaleMatrixDouble(W, 1.0 / mean);
        Document.SetWhiteBalanceFromColor(true, true, float(W.m00 * g[0]), float(W.m11 * g[1]), float(W.m22 * g[2]),
                                          mean);
      } else {
        // Gains and offsets first, the fitted matrix after them.
        TMixerMatrix product = W;
        // With F applied last, its rows mix channels that are already balanced; the other way
        // round, the gains would scale the mixed outputs instead.
        PremultiplyMatrix(product, F);
        F = product;
      }
      // The offsets are added to the source before any matrix, so F does not alter them and they
      // are taken over from W as they stand. Details then shows the matrix together with its
      // offsets.
      F.OffsetR = W.OffsetR, F.OffsetG = W.OffsetG, F.OffsetB = W.OffsetB;
      writeMixer(F);
      Document.ChannelMixerMatched();
    }
    if (Details != nullptr) *Details = TColorPairsMatch{W, F, gainsFound, fitted};
    return {true, {}};
  } catch (const std::exception&) {
    ShowMessageProc("Exception in MatchColorPairs");
    // The white balance may already be reset and a step recorded when something throws, so the
    // result says Changed and the caller still records its undo step.
    return {true, "Exception in MatchColorPairs"};
  }
}

TChartMatchResult LinearizeColorPairs(const TImage128& Sources, const TImage128& Targets, bool Strict, bool Smooth,
                                      const std::vector<bool>& Neutral, TChartMatchDocument& Document) {
  try {
    const int64_t n = PairCount(Sources, Targets);
    if (n == 0) return Refused(kNoSamples);
    TImage128Holder src, dst;
    CopyRow(Sources, n, src);
    CopyRow(Targets, n, dst);
    MapThroughStageInRGB(Document, 4, src.I);
    // The curve fit alters both the source list and the flags it is given, so it works on copies;
    // CurvesMatrix uses the same pairs again for its matrix.
    std::vector<bool> flags = Neutral;
    std::string error;
    if (!ColorCheckerMakeLinearizeCurves(src.I, dst.I, flags, Strict, Smooth, Document.RGBCurve(1),
                                         Document.RGBCurve(2), Document.RGBCurve(3), error))
      return Refused(error);
    Document.CurvesMatched();
    return {true, {}};
  } catch (const std::exception&) {
    ShowMessageProc("Exception in LinearizeColorPairs");
    return Refused("Exception in LinearizeColorPairs");
  }
}

bool ApplyHueCurvesToGrid(const THueCurves& Curves, T2DEnvelopeDots& Grid) {
  if (Curves.Chroma.Count() == 0 || !Grid.HasDots() || Grid.Rows < 2) return false;
  const int32_t spokes = Grid.Cols;
  for (int32_t i = 0; i < spokes; ++i) {
    // Spreads the spokes evenly over the cyclic hue axis: of 12 spokes, number 3 reads the curves
    // at 4096, a quarter turn. The integer division truncates, so number 1 reads at 1365. The last
    // spoke stays short of 16384, which is the same hue as 0.
    const float x = static_cast<float>(int64_t(i) * 16384 / spokes);
    // A curve value of 8192 turns the dot by 8192 / 32768 x 2pi, a quarter turn.
    Grid.Dots[static_cast<size_t>(i)][static_cast<size_t>(Grid.Rows - 1)].Rotate(
        static_cast<float>(Curves.HueShift.GetValueS(x) / 32768.0 * 2 * std::numbers::pi));
    const int32_t z = RoundHalfEven<int32_t>(Curves.Lightness.GetValueS(x) / 32768.0 * 127);
    // A curve value of 4096 is a chroma ratio of 1, and 32768 stands for 8.
    Grid.DistributeRow(i, z, static_cast<float>(Curves.Chroma.GetValueS(x) / 32768.0 * 8));
  }
  Grid.InterpolateUntouchedDots();
  return true;
}

TChartMatchResult ApplyChartMatchToGrid(const TImage128& MappedSources, const TImage128& Targets,
                                        const std::vector<bool>& Neutral, TChartMatchDocument& Document) {
  THueCurves curves;
  HueCurvesFromPairs(MappedSources, Targets, Neutral, Document.WorkingModelForward(), curves);
  // Checked before PrepareCircularABGrids, so that pairs without a usable colour do not get the
  // lattices reshaped for nothing.
  if (curves.Chroma.Count() == 0) return Refused(kNoSamples);
  T2DEnvelopeDots* grid = Document.PrepareCircularABGrids();
  if (grid == nullptr || !ApplyHueCurvesToGrid(curves, *grid)) return Refused(kNoSamples);
  Document.ABGridMatched();
  return {true, {}};
}

TChartMatchResult RunChartMatch(TChartMatchMode Mode, TColorPairs& Pairs, TChartMatchDocument& Document,
                                const TChartMatchOptions& Options) {
  TImage128& src = Pairs.Source.I;
  TImage128& dst = Pairs.Target.I;
  const int64_t n = PairCount(src, dst);
  if (n == 0) return Refused(kNoSamples);
  // Both lists cut to the shorter one.
  if (src.Size != n) TImage128::SetSizeKeep(src, static_cast<int32_t>(n), 1);
  if (dst.Size != n) TImage128::SetSizeKeep(dst, static_cast<int32_t>(n), 1);
  // Missing flags are filled with false: pairs past the end of the flag list count as coloured,
  // and reading a flag by pair index stays in range.
  if (static_cast<int64_t>(Pairs.Neutral.size()) < n) Pairs.Neutral.resize(static_cast<size_t>(n), false);
  const bool fit = !Options.SkipMatrix;
  switch (Mode) {
    case TChartMatchMode::WhiteBalance:
      return MatchColorPairs(src, dst, false, true, fit, Document, Options.Uniform, Options.Details);
    case TChartMatchMode::Matrix:
      return MatchColorPairs(src, dst, false, false, fit, Document, Options.Uniform, Options.Details);
    case TChartMatchMode::OffsetsMatrix:
      return MatchColorPairs(src, dst, true, false, fit, Document, Options.Uniform, Options.Details);
    case TChartMatchMode::Curves:
      return LinearizeColorPairs(src, dst, true, !Options.RawCurves, Pairs.Neutral, Document);
    case TChartMatchMode::CurvesMatrix: {
      // The curves come first because they end up in the input LUT, which MatchColorPairs reads
      // through InputExternalLut and applies to the sources. The matrix is thus fitted to what the
      // curves leave.
      const TChartMatchResult curves = Document.LinearizeIntoInputLut(
          [&] { return LinearizeColorPairs(src, dst, true, !Options.RawCurves, Pairs.Neutral, Document); });
      const TChartMatchResult matrix =
          MatchColorPairs(src, dst, false, false, fit, Document, Options.Uniform, Options.Details);
      // The matrix runs even when the curves were refused, and one success is enough for Changed.
      // Curves done but matrix refused gives true together with the matrix's reason.
      return {curves.Changed || matrix.Changed, matrix.Changed ? std::string() : matrix.Message};
    }
    case TChartMatchMode::AB: {
      TImage128Holder mapped;
      CopyRow(src, n, mapped);
      MapThroughStageInRGB(Document, 2, mapped.I);
      return ApplyChartMatchToGrid(mapped.I, dst, Pairs.Neutral, Document);
    }
    case TChartMatchMode::Lut3D:
      return Document.MakeMatchingLut(Pairs, false);
    case TChartMatchMode::CurvesLut3D:
      return Document.MakeMatchingLut(Pairs, true);
  }
  // Reached only when a number outside the enumerators was cast to the mode.
  return Refused("Unknown matching mode");
}
