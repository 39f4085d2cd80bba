/*
 * Reshapes the A/B grid of the preset from colour statistics of the work image, either to even out
 * its hues or a/b values or to bring them toward a reference image. Each click handler checks for
 * a work image, renders an 8-bit copy through the input stages, measures histograms on it and
 * derives dot shifts or curves from them. The lattices are then laid out anew and edited while the
 * calculator is paused and the document's update lock is raised. The undo step and the
 * recomputation come last, after both are released.
 */
#include "app/commands/ABGridMatchCommands.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "app/commands/CommandTable.h"
#include "app/document/Texts.h"
#include "app/document/VantorelDocument.h"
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

bool WorkImageAfterInputStages(TVantorelDocument& doc, TImage32& image) {
  if (doc.SourceImage.IsEmpty()) return false;
  TImage32::Realloc(image, doc.SourceImage.GetWidth(), doc.SourceImage.GetHeight());
  if (!image.Data) return false;
  doc.SourceImage.CopyToImage32(image);
  T3DLut lut;
  if (!InputStagesLut(doc, lut)) return false;
  // Source and target are the same buffer: the copy taken above is overwritten, and the document's
  // own picture stays as it was.
  lut.ProcessImage(image, image, true);
  return true;
}

namespace {

constexpr int32_t GridSize = ColorMatchGridSize;

// A/B histograms (256 bins) of an image, lightness 10..90.
bool ABHistograms(const TImage32& image, TSample32Holder& a, TSample32Holder& b) {
  // The histogram call fills three arrays at once; the lightness one is needed for the call and
  // dropped on return.
  TSample32Holder lightness(256);
  a = TSample32Holder(256);
  b = TSample32Holder(256);
  if (!lightness->Data || !a->Data || !b->Data) return false;
  CalcLightnessABHistograms(image, *lightness, *a, *b, 10, false);
  return true;
}

}  // namespace

TABGridMatchCommands::TABGridMatchCommands(TVantorelDocument& doc, const TImage64Holder& reference, QObject* parent)
    : QObject(parent), FDoc(doc), FReference(reference) {}

void TABGridMatchCommands::Register(TCommandTable& table, QMenu* menu, QAction* before) {
  const std::vector<QAction*> added = {
      table.Add(menu, {"EqualizeHue1", "Equalize Hue", {}, false, false, {}, [this] { EqualizeHue1Click(); }}),
      table.Add(menu, {"EqualizeAB1", "Equalize A/B", {}, false, false, {}, [this] { EqualizeAB1Click(); }}),
      table.Add(menu, {"MatchABtoreference1", "Match A/B to Reference", {}, false, false, {}, [this] {
                         MatchABtoreference1Click();
                       }})};
  // Rows added to the menu land at its end, so they are moved here. Inserting each one before the
  // same item keeps their order: hue, A/B, match.
  if (!before) return;
  for (QAction* a : added) {
    menu->removeAction(a);
    menu->insertAction(before, a);
  }
}

T2DEnvelopeDots& TABGridMatchCommands::ReLaidGrid(bool circular) {
  TABGridAdjustments& ab = *FDoc.Preset->ABGrid;
  const int32_t model = std::clamp(FDoc.Preset->WorkingColorModel->Value, 0, ColorModelCount - 1);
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

void TABGridMatchCommands::GridCommandDone(T2DEnvelopeDots& grid) {
  // The repair comes before the notification, so that whoever listens reads the finished dots and
  // not the raw edit.
  grid.InterpolateAndFix();
  grid.NotifyChange();
  FDoc.Preset->ABGrid->Enabled->SetBoolean(true);
  FDoc.InvalidateLutStages(0);
}

bool TABGridMatchCommands::HasWorkImage() const {
  if (FDoc.SourceImage.IsEmpty() || !FDoc.Preset || !FDoc.Preset->ABGrid) {
    PlainMessageBox("No image for processing. Can't continue.");
    return false;
  }
  return true;
}

// Lock and pause are nested: the inner block ends the pause before the lock count drops, so the
// calculator is free again by the time Finish asks for a new image.
void TABGridMatchCommands::ApplyABCurves(const TEnvelopeDots& a, const TEnvelopeDots& b) {
  ++FDoc.UpdateLockCount;
  {
    const TVantorelDocument::TCalculatorPause pause = FDoc.PauseCalculator();
    FDoc.Preset->ABGrid->Double->SetBoolean(false);
    T2DEnvelopeDots& grid = ReLaidGrid(false);
    ProcessGridByCurve(grid, a, b);
    GridCommandDone(grid);
  }
  --FDoc.UpdateLockCount;
}

void TABGridMatchCommands::Finish(const std::string& caption) {
  FDoc.AddUndoStep(Tr(caption), false);
  FDoc.UpdateImage(true, false);
}

void TABGridMatchCommands::EqualizeHue1Click() {
  if (!HasWorkImage()) return;
  try {
    TImage32Holder image;
    if (!WorkImageAfterInputStages(FDoc, *image)) throw std::runtime_error("no input stage");
    TImage64Holder plot(128, 128);
    // The hue array has one bin for each spoke of the circular lattice, which is why both take
    // GridSize; a different length would break the pairing of bins and spokes.
    TSample32Holder hue(GridSize), chroma(GridSize);
    if (!plot->Data || !hue->Data || !chroma->Data) throw std::bad_alloc();
    TImage64::Clear(*plot);
    TPlotPlacement at;
    at.Ox = at.Oy = 64;
    // With the origin in the middle of the 128 x 128 plot, a scale of 64/105 (about 0.61) fits 105
    // a/b units into the 64 pixels between centre and edge.
    at.Sa = at.Sb = 64.0 / 105.0;
    PlotABPoints(*image, *plot, at, 95, 5);
    NormalizeDensity64Range(*plot, 0, 0);
    TImage64::AlphaToGrey(*plot);
    HueHistogramFromABPlane(*plot, *hue, *chroma);
    // Spoke i takes the shift of the hues along its own direction.
    HueBinsToSpokeFrame(*hue, GridSize);
    HueEqualizingShifts(*hue);
    ++FDoc.UpdateLockCount;
    {
      const TVantorelDocument::TCalculatorPause pause = FDoc.PauseCalculator();
      T2DEnvelopeDots& grid = ReLaidGrid(true);
      RotateRimDots(grid, *hue, 0.9);
      GridCommandDone(grid);
    }
    --FDoc.UpdateLockCount;
    Finish("A/B Hues Equalize");
  } catch (const std::exception&) {
    PlainMessageBox("Exception in EqualizeHue");
  }
}

void TABGridMatchCommands::EqualizeAB1Click() {
  if (!HasWorkImage()) return;
  try {
    TImage32Holder image;
    TSample32Holder a, b;
    if (!WorkImageAfterInputStages(FDoc, *image) || !ABHistograms(*image, a, b))
      throw std::runtime_error("no histograms");
    TEnvelopeDots curveA, curveB;
    EqualizeHistogramByCurve(*a, curveA, 0, false, 64, 255);
    EqualizeHistogramByCurve(*b, curveB, 0, false, 64, 255);
    ApplyABCurves(curveA, curveB);
    Finish("A/B equalize");
  } catch (const std::exception&) {
    PlainMessageBox("Exception in EqualizeAB");
  }
}

void TABGridMatchCommands::MatchABtoreference1Click() {
  if (!HasWorkImage()) return;
  const TImage64* reference = FReference->Data ? &*FReference : nullptr;
  // An empty holder and an image without pixels are both treated as no reference, and the command
  // ends before anything is edited.
  if (!reference || !reference->Data || reference->Size <= 0) {
    PlainMessageBox("No reference image for processing. Can't continue.");
    return;
  }
  try {
    TImage32Holder image, referenceImage;
    TSample32Holder a, b, refA, refB;
    if (!WorkImageAfterInputStages(FDoc, *image) || !ABHistograms(*image, a, b))
      throw std::runtime_error("no histograms");
    TImage64::CopyToImage32(*reference, *referenceImage);
    if (!referenceImage->Data || !ABHistograms(*referenceImage, refA, refB))
      throw std::runtime_error("no reference histograms");
    // All four histograms are trimmed alike, and before the curves are built, because the curves
    // are derived from these arrays.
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
    // Matching works in two halves: the image's equalizing curve is composed with the curve built
    // from the reference, giving one curve per axis. Compose changes curveA and curveB in place,
    // so the debug window below shows the combined B curve while the earlier two show its parts.
    curveA.Compose(refCurveA);
    curveB.Compose(refCurveB);
    if (DebugMode) TEnvelopeGraphBox::ShowCurveDebugWindow(&curveB);
    ApplyABCurves(curveA, curveB);
    Finish("A/B equalize");
  } catch (const std::exception&) {
    PlainMessageBox("Exception in MatchABToReference");
  }
}
