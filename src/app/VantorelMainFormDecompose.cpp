// The External LUT menu's decomposition commands: curves, channel mixer and
// A/B grid taken out of the external LUT, which is compensated so that the
// whole transform stays the same.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <sstream>

#include "app/VantorelMainForm.h"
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
  const int32_t n = std::max(3, first.Circular ? first.Cols : first.Cols - 1);
  const int32_t model = std::clamp(preset.WorkingColorModel->Value, 0, ColorModelCount - 1);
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

std::string ThreeDecimals(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

}  // namespace

void TVantorelMainForm::ExtractcurvefromExtLUT1Click() { ExtractCurvesFromExtLut(KeyStateDown(VK_SHIFT)); }

void TVantorelMainForm::ExtractCurvesFromExtLut(bool byMean) {
  if (!Preset || !Preset->ExternalLUT || !Preset->RGBCurves) return;
  T3DLut& ext = Preset->ExternalLUT->Lut;
  if (T3DLut::IsEmpty(&ext)) {
    PlainMessageBox(Tr("Can't extract RGB curves from 3DLUT because it's empty."));
    return;
  }
  try {
    bool done = false;
    {
      const TCalculatorPause pause = PauseCalculator();
      TRGBCurvesAdjustments& curves = *Preset->RGBCurves;
      // The position is checked before the curves are written, so a refused
      // position leaves the editor's curves as they were.
      done = ::ExtractCurvesFromExtLut(ext, Preset->ExternalLUTPosition->Value, byMean, *curves.Red->Dots,
                                       *curves.Green->Dots, *curves.Blue->Dots);
      if (done) {
        ext.Name = MarkLutChanged(ext.Name);
        curves.RGBEnabled->SetBoolean(true);
        Preset->CurvesEnabled->SetValue(1);
        InvalidateLutStages(0);
      }
    }
    if (!done) {
      PlainMessageBox(Tr("Before extracting curves from 3DLUT please set 3DLUT position to Input or Output. This "
                         "will affect the method of curves compensation."));
      return;
    }
    PageControl1Change();
    UpdateExtLutInfo();
    DrawSignalPath();
    AddUndoStep(Tr("Extract RGB curves from Ext. LUT"), false);
    UpdateImage(true, false);
  } catch (const std::exception&) {
    PlainMessageBox("Exception in ExtractCurveFromExtLut");
  }
}

void TVantorelMainForm::ExtractchannelmixerfromExtLUT1Click() {
  if (!Preset || !Preset->ExternalLUT || !Preset->ChannelMixer) return;
  T3DLut& ext = Preset->ExternalLUT->Lut;
  if (T3DLut::IsEmpty(&ext)) {
    PlainMessageBox(Tr("Can not extract channel mixer matrix: External LUT is empty."));
    return;
  }
  try {
    TChannelMixerAdjustments& mixer = *Preset->ChannelMixer;
    TMixerMatrix m{};
    m.m00 = m.m11 = m.m22 = 1;
    const bool autoGamma = mixer.AutoGamma->GetBoolean();
    const TGammaProfileId gammaId = autoGamma ? ColorSpaceContext.GammaId : TGammaProfileId(14);
    MatrixOptimization(ext, gammaId, m, 3.5f * mixer.ChannelMixerGamma->Value + 0.5f);
    ++UpdateLockCount;
    {
      const TCalculatorPause pause = PauseCalculator();
      mixer.SetMatrix(m);
      // The inverse mixer, with neutral limits, rendered into a LUT of the
      // external LUT's size.
      TMixerMatrix inverse;
      InvertMatrixTo(m, inverse);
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
        TColorModelPreferences context = ColorSpaceContext;
        mixer.Process(&identity, &inverseLut, &context);
        ProcessColorModelConversion(&inverseLut, &inverseLut, lcsProfileRGB, &context);
        inverseLut.ColorSpace = lcsProfileRGB;
        Clamp(inverseLut);
        CompensateExtLutForMixer(ext, inverseLut, Preset->ExternalLUTPosition->Value);
      }
      ext.Name = MarkLutChanged(ext.Name);
      mixer.SetMatrix(m);
    }
    UpdateExtLutInfo();
    DrawSignalPath();
    --UpdateLockCount;
    {
      const TCalculatorPause pause = PauseCalculator();
      InvalidateLutStages(0);
    }
    AddUndoStep(Tr("Extract channel mixer matrix from External LUT"), false);
    UpdateImage(true, false);
  } catch (const std::exception&) {
    PlainMessageBox("Exception in ExtractChannelMixerFromExtLut");
  }
}

double TVantorelMainForm::OptimizeABApproximation(T3DLut& lut, bool search) {
  if (!Preset || !Preset->ABGrid) return 0;
  TVantorelPreset& p = *Preset;
  TABGridAdjustments& ab = *p.ABGrid;
  double error = 0;
  bool curvesMark = false;
  ++UpdateLockCount;
  {
    const TCalculatorPause pause = PauseCalculator();
    RebuildABGrids(p, ab.Highlights->Lattice->Circular);
    curvesMark = p.CurvesEnabled->GetBoolean();
    p.CurvesEnabled->SetValue(0);
    ab.Enabled->SetBoolean(true);
    if (p.ExternalLUT) p.ExternalLUT->ExtLUTSwitch->SetBoolean(false);
    InvalidateLutStages(0);
  }
  const int32_t boxes = ab.Double->GetBoolean() ? 2 : 1;
  TABSearchHooks hooks;
  hooks.ModelCount = ColorModelCount;
  hooks.Double = boxes == 2;
  hooks.Apply = [&](const TABSearchTry& t) {
    const TCalculatorPause pause = PauseCalculator();
    if (t.Balance >= 0) ab.HSThreshold->SetValue(t.Balance);
    p.HueTwist->SetValue(t.Twist);
    p.WorkingColorModel->SetValue(t.Model);
    RebuildABGrids(p, t.Shape == 1);
  };
  // One try: the grid fitted to the LUT, the document recomputed, the
  // result measured against the LUT.
  hooks.FitAndMeasure = [&]() -> double {
    {
      const TCalculatorPause pause = PauseCalculator();
      FitGridToLut(lut, ab.Highlights->Lattice.get(), ab.Shadows->Lattice.get(), boxes, ab.HSThreshold->Value,
                   p.HueTwist->Value);
      InvalidateLutStages(0);
      CalcLut();
    }
    const auto current = CurrentLut();
    return current ? double(MeanDeltaE94(*current, lut)) : 0.0;
  };
  error = OptimizeABSearch(search, hooks);
  {
    const TCalculatorPause pause = PauseCalculator();
    p.CurvesEnabled->SetValue(curvesMark ? 1 : 0);
    InvalidateLutStages(0);
  }
  --UpdateLockCount;
  AddUndoStep(Tr("Optimize A/B approximation, AVG Delta: ") + ThreeDecimals(error), false);
  UpdateImage(true, false);
  return error;
}

void TVantorelMainForm::ExtractABgridfromExtLUT1Click(bool search) {
  if (!Preset || !Preset->ExternalLUT) return;
  try {
    T3DLut& ext = Preset->ExternalLUT->Lut;
    if (T3DLut::IsEmpty(&ext)) return;
    {
      const TCalculatorPause pause = PauseCalculator();
      if (SourceImage.Is16()) {
        ImageHistogramToW(ext, SourceImage.Image64);
      } else if (!SourceImage.IsEmpty()) {
        TImage64 wide{};
        TImage64::CopyFromImage32(wide, SourceImage.Image32);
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
    const int32_t outerLock = UpdateLockCount;
    OptimizeABApproximation(target, search);
    {
      const TCalculatorPause pause = PauseCalculator();
      Preset->ABGrid->Enabled->SetBoolean(true);
      Preset->ExternalLUT->ExtLUTSwitch->SetBoolean(false);
      InvalidateLutStages(0);
    }
    if (outerLock == 0) AddUndoStep(Tr("Extract A/B grid from Ext. LUT"), false);
    UpdateImage(true, false);
  } catch (const std::exception&) {
    PlainMessageBox("Exception in ExtractABgridFromExtLUTClick");
  }
}

void TVantorelMainForm::ExtractRGBCurvesABgridfromExtLUT1Click() {
  if (!Preset || !Preset->ExternalLUT || !Preset->RGBCurves) return;
  if (T3DLut::IsEmpty(&Preset->ExternalLUT->Lut)) {
    PlainMessageBox(Tr("Can't decompose 3DLUT because it's empty."));
    return;
  }
  try {
    // C: the external LUT with its curves taken off its input.
    T3DLut c;
    c.CopyFrom(&Preset->ExternalLUT->Lut);
    const std::string saved = PresetSnapshot(true);
    ResetPreset(false);
    std::unique_ptr<T3DLUTWithStatistics> k;
    {
      const TCalculatorPause pause = PauseCalculator();
      TRGBCurvesAdjustments& curves = *Preset->RGBCurves;
      ExtractCurvesFromLUT(c, *curves.Red->Dots, *curves.Green->Dots, *curves.Blue->Dots, false);
      for (TEnvelopeDots* d : {curves.Red->Dots.get(), curves.Green->Dots.get(), curves.Blue->Dots.get()}) d->Recalc();
      ProcessLUTApplyCurve(c, c, *curves.Red->Dots, *curves.Green->Dots, *curves.Blue->Dots);
      curves.RGBEnabled->SetBoolean(true);
      Preset->CurvesEnabled->SetValue(1);
      InvalidateLutStages(0);
    }
    // K: the preset, now only the curves, compiled.
    k = CompileLut(Preset->ExternalLUT->Lut.NumLevels > 1 ? Preset->ExternalLUT->Lut.NumLevels : LutSize);
    if (!k) return;
    k->Name = "Curves from Ext. LUT";
    if (!LoadPresetSnapshot(saved, "TmpPreset")) return;
    {
      const TCalculatorPause pause = PauseCalculator();
      Preset->ExternalLUT->Lut.CopyFrom(&c);
      InvalidateLutStages(0);
    }
    ++UpdateLockCount;
    ExtractABgridfromExtLUT1Click(false);
    --UpdateLockCount;
    {
      const TCalculatorPause pause = PauseCalculator();
      T3DLut& ext = Preset->ExternalLUT->Lut;
      ext.CopyFrom(k.get());
      ext.Name = k->Name;
      Preset->ExternalLUTPosition->SetValue(ExtLutPosition::Input);
      Preset->ExternalLUT->ExtLUTSwitch->SetBoolean(true);
      Preset->Rebuild();
      InvalidateLutStages(0);
    }
    AddUndoStep(Tr("Extract RGB Curves and A/B grid from Ext. LUT"), false);
    UpdateExtLutInfo();
    DrawSignalPath();
    UpdateImage(true, false);
  } catch (const std::exception&) {
    PlainMessageBox("Exception in ExtractRGBCurvesABgridFromExtLUT");
  }
}
