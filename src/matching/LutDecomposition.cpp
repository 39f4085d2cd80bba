/*
 * Moves parts of an external LUT into separate tools and adjusts the LUT in return, and searches
 * for the A/B grid settings with the lowest measured error. The LUT is changed in place, so
 * whatever is derived from it has to be read before it is compensated.
 */
#include "matching/LutDecomposition.h"

#include "lut/EnvelopeDots.h"
#include "lut/LUTCurveRoutines.h"
#include "lut/LUTMasks.h"
#include "lut/Lib3DLUT.h"

std::string MarkLutChanged(const std::string& name) {
  // All trailing stars go before one is added: "Film**" becomes "Film*", and an empty name becomes
  // "*".
  std::string result = name;
  while (!result.empty() && result.back() == '*') result.pop_back();
  return result + "*";
}

bool ExtractCurvesFromExtLut(T3DLut& ext, int32_t position, bool byMean, TEnvelopeDots& r, TEnvelopeDots& g,
                             TEnvelopeDots& b) {
  const bool fromOutput = position == ExtLutPosition::Input || position == ExtLutPosition::Middle;
  if (!fromOutput && position != ExtLutPosition::Output) return false;
  // The curves are read while Ext is still unchanged and recalculated before they are used to
  // compensate it.
  ExtractCurvesFromLUT(ext, r, g, b, byMean);
  r.Recalc();
  g.Recalc();
  b.Recalc();
  if (fromOutput)
    ProcessLUTRemoveCurves(ext, ext, r, g, b);
  else
    ProcessLUTApplyCurve(ext, ext, r, g, b);
  return true;
}

void CompensateExtLutForMixer(T3DLut& ext, const T3DLut& inverse, int32_t position) {
  if (position == ExtLutPosition::Input || position == ExtLutPosition::AfterWB) {
    ProcessLutByLutCubic(ext, ext, inverse, 1.0f);
  } else if (inverse.NumLevels == ext.NumLevels) {
    // Both on one grid: each node of the inverse looked up in the external LUT.
    T3DLut result;
    // A separate result is needed because Ext serves as the lookup table throughout. If it cannot
    // be sized, or the grids differ, Ext stays as it was.
    if (!result.SetSize(ext.NumLevels)) return;
    ProcessLutByLutCubic(inverse, result, ext, 1.0f);
    ext.CopyRGBFrom(result);
  }
}

double OptimizeABSearch(bool search, const TABSearchHooks& hooks, TABSearchTry* best) {
  if (!hooks.FitAndMeasure) return 0;
  if (search && hooks.Apply) {
    const int32_t steps = hooks.Double ? 8 : 1;
    const int32_t count = hooks.ModelCount > 0 ? hooks.ModelCount : 1;
    double bestError = 0;
    bool first = true;
    TABSearchTry chosen;
    for (int32_t s = 0; s < steps; ++s)
      for (int32_t twist = 0; twist <= 1; ++twist)
        for (int32_t n = 0; n < 2 * count; ++n) {
          TABSearchTry t;
          // n runs through all models with shape 0, then again with shape 1: for 16 models, n = 20
          // is model 4, shape 1. That makes 64 tries, or 512 with Double.
          t.Model = n % count;
          t.Shape = (n / count) % 2;
          t.Twist = float(twist);
          t.Balance = steps > 1 ? float(s) / float(steps - 1) : -1.0f;
          hooks.Apply(t);
          const double error = hooks.FitAndMeasure();
          // On equal errors the earlier try stays chosen.
          if (first || error < bestError) {
            first = false;
            bestError = error;
            chosen = t;
          }
        }
    // The hooks still hold the last try's settings, so the best ones are applied again before the
    // final fit.
    hooks.Apply(chosen);
    if (best) *best = chosen;
  }
  return hooks.FitAndMeasure();
}
