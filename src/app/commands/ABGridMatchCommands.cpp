#include "app/commands/ABGridMatchCommands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "app/VantorelMainForm.h"
#include "base/DebugLog.h"
#include "base/ImageHolder.h"
#include "base/Images64.h"
#include "colour/LibColorModels.h"
#include "controls/DistributionPlots.h"
#include "controls/EnvelopeGraphBox.h"
#include "controls/ImageStatistics.h"
#include "lut/LUTColorOperations.h"
#include "matching/ColorMatching.h"
#include "matching/CurveExtraction.h"
#include "pipeline/ControlledParameterGrid.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "platform/PlatformMessages.h"

bool WorkImageAfterInputStages(TVantorelMainForm& form, TImage32& image) {
  if (form.Doc.SourceImage.IsEmpty()) return false;
  TImage32::Realloc(image, form.Doc.SourceImage.GetWidth(), form.Doc.SourceImage.GetHeight());
  if (!image.Data) return false;
  form.Doc.SourceImage.CopyToImage32(image);
  T3DLut lut;
  if (!InputStagesLut(form.Doc, lut)) return false;
  lut.ProcessImage(image, image, true);
  return true;
}

namespace {

constexpr int32_t GridSize = ColorMatchGridSize;

// A/B histograms (256 bins) of an image, lightness 10..90.
bool ABHistograms(const TImage32& image, TSample32Holder& a, TSample32Holder& b) {
  TSample32Holder lightness(256);
  a = TSample32Holder(256);
  b = TSample32Holder(256);
  if (!lightness->Data || !a->Data || !b->Data) return false;
  CalcLightnessABHistograms(image, *lightness, *a, *b, 10, false);
  return true;
}

// The highlights lattice laid out anew, Circular or rectangular, at the
// matching grid size; the grid switched on.
T2DEnvelopeDots& ReLaidGrid(TVantorelMainForm& form, bool circular) {
  TABGridAdjustments& ab = *form.Doc.Preset->ABGrid;
  const int32_t model = std::clamp(form.Doc.Preset->WorkingColorModel->Value, 0, ColorModelCount - 1);
  const int32_t c = circular ? static_cast<int32_t>(std::lround(1170.0 * ColorModels[model].ChromaScale)) : 1000;
  for (TControlledParameterGrid* grid : {ab.Highlights, ab.Shadows}) {
    T2DEnvelopeDots& dots = *grid->Lattice;
    dots.SetBounds(-c, -c, c, c);
    dots.SetSize(circular ? GridSize : GridSize + 1, circular ? GridSize : GridSize + 1);
    if (circular)
      dots.InitializeCircular(true);
    else
      dots.InitializeRectangular(true);
  }
  return *ab.Highlights->Lattice;
}

// The end of every command's edit: the grid repaired, its page switched on.
void GridCommandDone(TVantorelMainForm& form, T2DEnvelopeDots& grid) {
  grid.InterpolateAndFix();
  grid.NotifyChange();
  form.Doc.Preset->ABGrid->Enabled->SetBoolean(true);
  form.Doc.InvalidateLutStages(0);
}

bool HasWorkImage(TVantorelMainForm& form) {
  if (form.Doc.SourceImage.IsEmpty() || !form.Doc.Preset || !form.Doc.Preset->ABGrid) {
    PlainMessageBox("No image for processing. Can't continue.");
    return false;
  }
  return true;
}

const TImage64* ReferenceOf(TVantorelMainForm& form) {
  return form.ReferenceImage->Data ? &*form.ReferenceImage : nullptr;
}

// Applies the two curves to a rectangular grid and records the step.
void ApplyABCurves(TVantorelMainForm& form, const TEnvelopeDots& a, const TEnvelopeDots& b) {
  ++form.Doc.UpdateLockCount;
  {
    const TVantorelDocument::TCalculatorPause pause = form.Doc.PauseCalculator();
    form.Doc.Preset->ABGrid->Double->SetBoolean(false);
    T2DEnvelopeDots& grid = ReLaidGrid(form, false);
    ProcessGridByCurve(grid, a, b);
    GridCommandDone(form, grid);
  }
  --form.Doc.UpdateLockCount;
}

}  // namespace

void TVantorelMainForm::EqualizeHue1Click() {
  if (!HasWorkImage(*this)) return;
  try {
    TImage32Holder image;
    if (!WorkImageAfterInputStages(*this, *image)) throw std::runtime_error("no input stage");
    TImage64Holder plot(128, 128);
    TSample32Holder hue(GridSize), chroma(GridSize);
    if (!plot->Data || !hue->Data || !chroma->Data) throw std::bad_alloc();
    TImage64::Clear(*plot);
    TPlotPlacement at;
    at.Ox = at.Oy = 64;
    at.Sa = at.Sb = 64.0 / 105.0;
    PlotABPoints(*image, *plot, at, 95, 5);
    NormalizeDensity64Range(*plot, 0, 0);
    TImage64::AlphaToGrey(*plot);
    HueHistogramFromABPlane(*plot, *hue, *chroma);
    HueEqualizingShifts(*hue);
    ++Doc.UpdateLockCount;
    {
      const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
      T2DEnvelopeDots& grid = ReLaidGrid(*this, true);
      RotateRimDots(grid, *hue, 0.9);
      GridCommandDone(*this, grid);
    }
    --Doc.UpdateLockCount;
    AddUndoStep(Tr("A/B Hues Equalize"), false);
    Doc.UpdateImage(true, false);
  } catch (const std::exception&) {
    PlainMessageBox("Exception in EqualizeHue");
  }
}

void TVantorelMainForm::EqualizeAB1Click() {
  if (!HasWorkImage(*this)) return;
  try {
    TImage32Holder image;
    TSample32Holder a, b;
    if (!WorkImageAfterInputStages(*this, *image) || !ABHistograms(*image, a, b))
      throw std::runtime_error("no histograms");
    TEnvelopeDots curveA, curveB;
    EqualizeHistogramByCurve(*a, curveA, 0, false, 64, 255);
    EqualizeHistogramByCurve(*b, curveB, 0, false, 64, 255);
    ApplyABCurves(*this, curveA, curveB);
    AddUndoStep(Tr("A/B equalize"), false);
    Doc.UpdateImage(true, false);
  } catch (const std::exception&) {
    PlainMessageBox("Exception in EqualizeAB");
  }
}

void TVantorelMainForm::MatchABtoreference1Click() {
  if (!HasWorkImage(*this)) return;
  const TImage64* reference = ReferenceOf(*this);
  if (!reference || !reference->Data || reference->Size <= 0) {
    PlainMessageBox("No reference image for processing. Can't continue.");
    return;
  }
  try {
    TImage32Holder image, referenceImage;
    TSample32Holder a, b, refA, refB;
    if (!WorkImageAfterInputStages(*this, *image) || !ABHistograms(*image, a, b))
      throw std::runtime_error("no histograms");
    TImage64::CopyToImage32(*reference, *referenceImage);
    if (!referenceImage->Data || !ABHistograms(*referenceImage, refA, refB))
      throw std::runtime_error("no reference histograms");
    for (TSample32Holder* h : {&a, &b, &refA, &refB}) TSample32::SubtractPercentOfMax(**h, 5);
    TEnvelopeDots curveA, curveB, refCurveA, refCurveB;
    EqualizeHistogramByCurve(*a, curveA, 0, false, 64, 255);
    EqualizeHistogramByCurve(*b, curveB, 0, false, 64, 255);
    EqualizeHistogramByCurve(*refA, refCurveA, -1, true, 64, -1);
    EqualizeHistogramByCurve(*refB, refCurveB, -1, true, 64, -1);
    // Diagnosis windows wait for the user: only when the debug log runs.
    if (DebugMode) {
      TEnvelopeGraphBox::ShowCurveDebugWindow(&curveB);
      TEnvelopeGraphBox::ShowCurveDebugWindow(&refCurveB);
    }
    curveA.Compose(refCurveA);
    curveB.Compose(refCurveB);
    if (DebugMode) TEnvelopeGraphBox::ShowCurveDebugWindow(&curveB);
    ApplyABCurves(*this, curveA, curveB);
    AddUndoStep(Tr("A/B equalize"), false);
    Doc.UpdateImage(true, false);
  } catch (const std::exception&) {
    PlainMessageBox("Exception in MatchABToReference");
  }
}
