/*
 * Takes the preset's external LUT apart into pieces the editor can work on: RGB curves, a channel
 * mixer matrix, an A/B grid, or curves and grid together. A successful run writes the piece into
 * the preset, marks the LUT stages stale, adds an undo step and asks for a new image. The preset's
 * units are written inside short blocks that hold a calculator pause, and the pause ends with its
 * block, before UpdateImage is called. The combined road runs the grid road, which runs the grid
 * search, and these nested calls share the document's UpdateLockCount.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <sstream>

#include "app/commands/DecomposeCommands.h"
#include "app/commands/CommandTexts.h"
#include "app/document/DocumentLut.h"
#include "app/document/VantorelDocument.h"
#include "colour/ColorMatrices.h"
#include "colour/LibColorModels.h"
#include "lut/EnvelopeDots.h"
#include "lut/LUTColorOperations.h"
#include "lut/LUTComparison.h"
#include "lut/LUTCurveRoutines.h"
#include "lut/LUTMasks.h"
#include "matching/LutDecomposition.h"
#include "pipeline/ControlledParameterGrid.h"
#include "pipeline/Envelope2DDots.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/ABGridFitting.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_ChannelMixer.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"
#include "platform/PlatformKeys.h"
#include "platform/PlatformMessages.h"

namespace {

// Both A/B lattices rebuilt fresh in a shape, keeping their grid size and
// taking the working colour model's radius for a circular one.
void RebuildABGrids(TVantorelPreset& preset, bool circular) {
  T2DEnvelopeDots& first = *preset.ABGrid->Highlights->Lattice;
  // A rectangular lattice has one column more than n, a circular one exactly n. So 9 rectangular
  // columns give n = 8 and are rebuilt as 9, while fewer than 3 steps are raised to 3. The shadows
  // lattice takes its size from the highlights one.
  const int32_t n = std::max(3, first.Circular ? first.Cols : first.Cols - 1);
  const int32_t model = std::clamp(preset.WorkingColorModel->Value, 0, ColorModelCount - 1);
  // The circular radius depends on the working colour model, so the model must be set before the
  // rebuild. The rectangular bounds are a fixed 1000 on each side.
  const int32_t c = circular ? static_cast<int32_t>(std::lround(1170.0 * ColorModels[model].ChromaScale)) : 1000;
  for (TControlledParameterGrid* grid : {preset.ABGrid->Highlights, preset.ABGrid->Shadows}) {
    T2DEnvelopeDots& dots = *grid->Lattice;
    dots.SetBounds(-c, -c, c, c);
    if (circular) {
      dots.SetSize(n, std::min(n, 12));
      dots.InitializeCircular(true);
    } else {
      dots.SetSize(n + 1, n + 1);
      dots.InitializeRectangular(true);
    }
  }
}

// Fixed three decimals for the undo text: 1.23456 becomes "1.235".
std::string ThreeDecimals(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

}  // namespace

TDecomposeCommands::TDecomposeCommands(TVantorelDocument& doc, QObject* parent) : QObject(parent), Doc(doc) {}

// Shift held during the click selects the by-mean extraction.
void TDecomposeCommands::ExtractcurvefromExtLUT1Click() { ExtractCurvesFromExtLut(KeyStateDown(VK_SHIFT)); }

// Returns true only when the curves were written and recorded. A missing unit, an empty LUT, a
// refused position or an exception shows a message and returns false.
bool TDecomposeCommands::ExtractCurvesFromExtLut(bool byMean) {
  if (!Doc.Preset || !Doc.Preset->ExternalLUT || !Doc.Preset->RGBCurves) {
    PlainMessageBox(Tr("Can't extract RGB curves: there are no curves to extract them into."));
    return false;
  }
  T3DLut& ext = Doc.Preset->ExternalLUT->Lut;
  if (T3DLut::IsEmpty(&ext)) {
    PlainMessageBox(Tr("Can't extract RGB curves from 3DLUT because it's empty."));
    return false;
  }
  try {
    bool done = false;
    {
      // The result is carried out of this block in done, so that the refusal message below appears
      // after the pause has ended.
      const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
      TRGBCurvesAdjustments& curves = *Doc.Preset->RGBCurves;
      // The position is checked before the curves are written, so a refused
      // position leaves the editor's curves as they were.
      done = ::ExtractCurvesFromExtLut(ext, Doc.Preset->ExternalLUTPosition->Value, byMean, *curves.Red->Dots,
                                       *curves.Green->Dots, *curves.Blue->Dots);
      if (done) {
        ext.Name = MarkLutChanged(ext.Name);
        // Both switches are needed: the unit's own RGB switch and the preset's switch for the
        // curves as a whole.
        curves.RGBEnabled->SetBoolean(true);
        Doc.Preset->CurvesEnabled->SetValue(1);
        Doc.InvalidateLutStages(0);
      }
    }
    if (!done) {
      PlainMessageBox(
          Tr("Before extracting curves from 3DLUT please set 3DLUT position to Input or Output. This "
             "will affect the method of curves compensation."));
      return false;
    }
    emit PagesStale();
    emit ExtLutChanged();
    Doc.AddUndoStep(Tr("Extract RGB curves from Ext. LUT"), false);
    Doc.UpdateImage(true, false);
    return true;
  } catch (const std::exception&) {
    PlainMessageBox("Exception in ExtractCurveFromExtLut");
  }
  return false;
}

// Finds the matrix that best fits the external LUT, then compensates the LUT with the inverse of
// that matrix, so that mixer and LUT share the work between them.
void TDecomposeCommands::ExtractchannelmixerfromExtLUT1Click() {
  if (!Doc.Preset || !Doc.Preset->ExternalLUT || !Doc.Preset->ChannelMixer) return;
  T3DLut& ext = Doc.Preset->ExternalLUT->Lut;
  if (T3DLut::IsEmpty(&ext)) {
    PlainMessageBox(Tr("Can not extract channel mixer matrix: External LUT is empty."));
    return;
  }
  try {
    TChannelMixerAdjustments& mixer = *Doc.Preset->ChannelMixer;
    // The optimization gets the identity matrix to start from and leaves its result in m.
    TMixerMatrix m{};
    m.m00 = m.m11 = m.m22 = 1;
    const bool autoGamma = mixer.AutoGamma->GetBoolean();
    const TGammaProfileId gammaId = autoGamma ? Doc.ColorSpaceContext.GammaId : TGammaProfileId(14);
    // The slider value is mapped linearly to the last argument: 0 gives 0.5 and 1 gives 4.0.
    MatrixOptimization(ext, gammaId, m, 3.5f * mixer.ChannelMixerGamma->Value + 0.5f);
    ++Doc.UpdateLockCount;
    {
      const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
      mixer.SetMatrix(m);
      // The inverse mixer, with neutral limits, rendered into a LUT of the
      // external LUT's size.
      TMixerMatrix inverse;
      InvertMatrixTo(m, inverse);
      // The preset's own mixer serves as the renderer, so it holds the inverse only for a while; m
      // is put back at the end of this block. The limits set below are not put back.
      mixer.SetMatrix(inverse);
      mixer.Darken->SetValue(0.5f);
      mixer.Lighten->SetValue(0.5f);
      mixer.SaturationLimit->SetValue(10.0f);
      mixer.ClipProtect->SetValue(0);
      // The mixer now carries the matrix, so it must be on (also for the
      // inverse's rendering, which an off unit would pass through).
      mixer.Enabled->SetBoolean(true);
      T3DLut identity, inverseLut;
      if (identity.SetSize(ext.NumLevels) && inverseLut.SetSize(ext.NumLevels)) {
        identity.SetDefault();
        identity.ColorSpace = lcsProfileRGB;
        TColorModelPreferences context = Doc.ColorSpaceContext;
        mixer.Process(&identity, &inverseLut, &context);
        // The rendered LUT is brought to profile RGB in place before it is labelled and clamped,
        // since the compensation needs it in the same space as the identity it came from.
        ProcessColorModelConversion(&inverseLut, &inverseLut, lcsProfileRGB, &context);
        inverseLut.ColorSpace = lcsProfileRGB;
        Clamp(inverseLut);
        CompensateExtLutForMixer(ext, inverseLut, Doc.Preset->ExternalLUTPosition->Value);
      }
      ext.Name = MarkLutChanged(ext.Name);
      mixer.SetMatrix(m);
    }
    emit ExtLutChanged();
    --Doc.UpdateLockCount;
    {
      const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
      Doc.InvalidateLutStages(0);
    }
    Doc.AddUndoStep(Tr("Extract channel mixer matrix from External LUT"), false);
    Doc.UpdateImage(true, false);
  } catch (const std::exception&) {
    PlainMessageBox("Exception in ExtractChannelMixerFromExtLut");
  }
}

// Fits the A/B grid to the given LUT and returns the mean Delta E reached, or 0 when there is no
// preset or grid. The curves are switched off for the search and restored after it; the external
// LUT stays off and the grid stays on.
double TDecomposeCommands::OptimizeABApproximation(T3DLut& lut, bool search) {
  if (!Doc.Preset || !Doc.Preset->ABGrid) return 0;
  TVantorelPreset& p = *Doc.Preset;
  TABGridAdjustments& ab = *p.ABGrid;
  double error = 0;
  bool curvesMark = false;
  ++Doc.UpdateLockCount;
  {
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    RebuildABGrids(p, ab.Highlights->Lattice->Circular);
    curvesMark = p.CurvesEnabled->GetBoolean();
    // With the curves and the external LUT out of the chain, neither of them enters the measured
    // difference.
    p.CurvesEnabled->SetValue(0);
    ab.Enabled->SetBoolean(true);
    if (p.ExternalLUT) p.ExternalLUT->ExtLUTSwitch->SetBoolean(false);
    Doc.InvalidateLutStages(0);
  }
  const int32_t boxes = ab.Double->GetBoolean() ? 2 : 1;
  TABSearchHooks hooks;
  hooks.ModelCount = ColorModelCount;
  hooks.Double = boxes == 2;
  // Prepares one candidate of the search. The lattices are rebuilt fresh, so no try starts from
  // the fit of the one before.
  hooks.Apply = [&](const TABSearchTry& t) {
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    // A negative balance means the candidate leaves the threshold as it is.
    if (t.Balance >= 0) ab.HSThreshold->SetValue(t.Balance);
    p.HueTwist->SetValue(t.Twist);
    // Must come before the rebuild, which reads this model for the circular radius.
    p.WorkingColorModel->SetValue(t.Model);
    RebuildABGrids(p, t.Shape == 1);
  };
  // One try: the grid fitted to the LUT, the document recomputed, the
  // result measured against the LUT.
  hooks.FitAndMeasure = [&]() -> double {
    {
      const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
      FitGridToLut(lut, ab.Highlights->Lattice.get(), ab.Shadows->Lattice.get(), boxes, ab.HSThreshold->Value,
                   p.HueTwist->Value);
      Doc.InvalidateLutStages(0);
      // Calculated here directly, so that the LUT fetched below belongs to this try.
      Doc.CalcLut();
    }
    const auto current = Doc.CurrentLut();
    return current ? double(MeanDeltaE94(*current, lut)) : 0.0;
  };
  error = OptimizeABSearch(search, hooks);
  {
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    p.CurvesEnabled->SetValue(curvesMark ? 1 : 0);
    Doc.InvalidateLutStages(0);
  }
  --Doc.UpdateLockCount;
  Doc.AddUndoStep(Tr("Optimize A/B approximation, AVG Delta: ") + ThreeDecimals(error), false);
  Doc.UpdateImage(true, false);
  return error;
}

// Weights the external LUT's nodes by the source image's colours, then fits the grid to a copy of
// that LUT. An empty LUT ends the call without a message.
void TDecomposeCommands::ExtractABgridfromExtLUT1Click(bool search) {
  if (!Doc.Preset || !Doc.Preset->ExternalLUT) return;
  try {
    T3DLut& ext = Doc.Preset->ExternalLUT->Lut;
    if (T3DLut::IsEmpty(&ext)) return;
    {
      const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
      if (Doc.SourceImage.Is16()) {
        ImageHistogramToW(ext, Doc.SourceImage.Image64);
      } else if (!Doc.SourceImage.IsEmpty()) {
        // The histogram takes a 16-bit image, so an 8-bit source is widened into a temporary one,
        // which is released here.
        TImage64 wide{};
        TImage64::CopyFromImage32(wide, Doc.SourceImage.Image32);
        ImageHistogramToW(ext, wide);
        TImage64::Dispose(wide);
      } else {
        // Without an image every node weighs alike.
        std::fill_n(ext.W.get(), ext.NodeCount, 1.0f);
      }
    }
    // The fit reads the external LUT while the search switches it off.
    T3DLut target;
    target.CopyFrom(&ext);
    // Zero means a direct call. Under the combined road the count is already 1, so this method
    // leaves its own undo step to the caller.
    const int32_t outerLock = Doc.UpdateLockCount;
    OptimizeABApproximation(target, search);
    {
      const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
      Doc.Preset->ABGrid->Enabled->SetBoolean(true);
      Doc.Preset->ExternalLUT->ExtLUTSwitch->SetBoolean(false);
      Doc.InvalidateLutStages(0);
    }
    if (outerLock == 0) Doc.AddUndoStep(Tr("Extract A/B grid from Ext. LUT"), false);
    Doc.UpdateImage(true, false);
  } catch (const std::exception&) {
    PlainMessageBox("Exception in ExtractABgridFromExtLUTClick");
  }
}

// Splits the external LUT into curves and an A/B grid. The curves end up compiled in the external
// LUT at the input, and the grid is fitted to what remains once they are taken off.
void TDecomposeCommands::ExtractRGBCurvesABgridfromExtLUT1Click() {
  if (!Doc.Preset || !Doc.Preset->ExternalLUT || !Doc.Preset->RGBCurves) return;
  if (T3DLut::IsEmpty(&Doc.Preset->ExternalLUT->Lut)) {
    PlainMessageBox(Tr("Can't decompose 3DLUT because it's empty."));
    return;
  }
  try {
    // C: the external LUT with its curves taken off its input.
    T3DLut c;
    c.CopyFrom(&Doc.Preset->ExternalLUT->Lut);
    // The snapshot must precede the reset: it is what brings the user's other settings back once
    // the curves have been compiled alone.
    const std::string saved = Doc.PresetSnapshot(true);
    emit PresetResetWanted();
    std::unique_ptr<T3DLUTWithStatistics> k;
    {
      const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
      TRGBCurvesAdjustments& curves = *Doc.Preset->RGBCurves;
      ExtractCurvesFromLUT(c, *curves.Red->Dots, *curves.Green->Dots, *curves.Blue->Dots, false);
      // The curves were just rewritten, so they are recalculated before they are applied to c.
      for (TEnvelopeDots* d : {curves.Red->Dots.get(), curves.Green->Dots.get(), curves.Blue->Dots.get()}) d->Recalc();
      ProcessLUTApplyCurve(c, c, *curves.Red->Dots, *curves.Green->Dots, *curves.Blue->Dots);
      curves.RGBEnabled->SetBoolean(true);
      Doc.Preset->CurvesEnabled->SetValue(1);
      Doc.InvalidateLutStages(0);
    }
    // K: the preset, now only the curves, compiled.
    const int32_t levels = Doc.Preset->ExternalLUT->Lut.NumLevels;
    // A LUT of 33 levels gives a 33-level result; with 0 or 1 level the document's own LUT size is
    // used.
    k = CompileDocumentLut(Doc, levels > 1 ? levels : Doc.LutSize);
    if (!k) return;
    k->Name = "Curves from Ext. LUT";
    if (!Doc.LoadPresetFromStream(saved, "TmpPreset", false)) return;
    emit PresetReplaced("TmpPreset");
    {
      const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
      // The grid road reads its target from the external LUT, so the curve-free remainder is
      // placed there first.
      Doc.Preset->ExternalLUT->Lut.CopyFrom(&c);
      Doc.InvalidateLutStages(0);
    }
    // The raised lock tells the grid road that it runs as part of a larger step.
    ++Doc.UpdateLockCount;
    ExtractABgridfromExtLUT1Click(false);
    --Doc.UpdateLockCount;
    {
      const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
      T3DLut& ext = Doc.Preset->ExternalLUT->Lut;
      // The remainder has served as the fitting target and now gives way to the compiled curves.
      ext.CopyFrom(k.get());
      ext.Name = k->Name;
      // The curves were taken off the LUT's input side, so they have to act before the grid.
      Doc.Preset->ExternalLUTPosition->SetValue(ExtLutPosition::Input);
      // The grid road switched the external LUT off; it now carries the curves and must be on
      // again.
      Doc.Preset->ExternalLUT->ExtLUTSwitch->SetBoolean(true);
      Doc.Preset->Rebuild();
      Doc.InvalidateLutStages(0);
    }
    Doc.AddUndoStep(Tr("Extract RGB Curves and A/B grid from Ext. LUT"), false);
    emit ExtLutChanged();
    Doc.UpdateImage(true, false);
  } catch (const std::exception&) {
    PlainMessageBox("Exception in ExtractRGBCurvesABgridFromExtLUT");
  }
}
