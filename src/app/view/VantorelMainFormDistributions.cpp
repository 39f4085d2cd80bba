// The window's part of the overlays: when each page's distribution or
// histogram is redrawn (the seven flags), the cached plot bitmaps the boxes
// show, the View items that ask for redraws, the image view's state label
// and the two A/B routines the image view uses.

#include <QKeyEvent>
#include <QMenu>
#include <QCoreApplication>

#include <cmath>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "app/pages/VolumePage.h"
#include "app/pages/SignalPathPanel.h"
#include "app/commands/VantorelMainFormExtLut.h"
#include "app/pages/CLPlaneGeometry.h"
#include "app/pages/Curves2DPage.h"
#include "app/pages/ModelCurvesPage.h"
#include "app/pages/RGBCurvesPage.h"
#include "app/view/DistributionOverlays.h"
#include "app/pages/EditorPattern.h"
#include "app/document/PreferencesModel.h"
#include "app/document/ProgramFlags.h"
#include "app/pages/TransformPage.h"
#include "app/pages/MaskPage.h"
#include "app/VantorelMainForm.h"
#include "app/commands/MainFormPages.h"
#include "base/ImageHolder.h"
#include "base/ImagesDrawing.h"
#include "base/ImagesGeometry.h"
#include "base/ShowMessageUniversal.h"
#include "colour/LibColorModels.h"
#include "colour/LogGamma.h"
#include "controls/AnalyzerSwatches.h"
#include "controls/DisplacementGridBox.h"
#include "controls/EnvelopeGraphBox.h"
#include "controls/GlyphSwitch.h"
#include "controls/ImageStatistics.h"
#include "controls/ImageWithZoom.h"
#include "controls/QelRadioGroup.h"
#include "controls/ScopeDrawing.h"
#include "lut/Lib3DLUT.h"
#include "pipeline/LUTEffectChain.h"
#include "pipeline/UndoRedoList.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/VantorelPresetCalculator.h"
#include "pipeline/units/LUTProcessing_2DCurves.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_CLGrid.h"
#include "pipeline/units/LUTProcessing_Mask.h"
#include "pipeline/units/LUTProcessing_ModelCurves.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"
#include "platform/TBitmap.h"

// The caches and histograms of the overlays, kept as long as the window.
struct TDistributionOverlayState {
  TImage32Holder AB1, AB2, LA, LB;
  TBitmap RG, RB, GB;
  bool Has2D = false;
  // Lightness, chroma per lightness, chroma; luma, red, green, blue; three
  // mask histograms.
  std::array<TSample32Holder, 10> Histograms;
  int32_t MaskFirstBin = 0, MaskLastBin = 255;
  std::string ImageStateCaption;
  // The staged image every redraw starts from, kept between redraws: a fresh
  // block the size of the processing image costs a page fault every 4 KB,
  // as much as the counting itself.
  TImage128Holder Lab;
  TImage32Holder Stage;
  TDistributionOverlayState() {
    for (TSample32Holder& h : Histograms) {
      h = TSample32Holder(256);
      if (h.I.Data) TSample32::Clear(h.I);
    }
  }
};

namespace {

using D = TVantorelDistributionCalculator;

enum { hLightness, hChromaPerL, hChroma, hLuma, hRed, hGreen, hBlue, hMask1, hMask2, hMask3 };

bool Has(const TImage32& i) { return i.Data && i.Width > 0 && i.Height > 0; }

bool Checked(const QAction* a, bool otherwise) { return a ? a->isChecked() : otherwise; }

bool BorderColorPlanes() {
  return VantorelPreferences().Has("BorderColorPlanesCheckBox") &&
         VantorelPreferences().Checked("BorderColorPlanesCheckBox");
}

// A 24-bit picture of a 32-bit image, for a box background.
TBitmap ToBitmap(const TImage32& image) {
  TBitmap b(std::max(1, image.Width), std::max(1, image.Height), pf32bit);
  TImage32::CopyTo(image, b);
  return b;
}

// The cache stretched to the box's size as its background.
void StretchInto(TDisplacementGridBox* box, const TImage32& cache) {
  if (!box || !Has(cache) || box->width() <= 0 || box->height() <= 0) return;
  TImage32Holder sized;
  ResizeNearest(*sized, cache, box->width(), box->height());
  if (sized->Data) box->SetBackground(ToBitmap(*sized));
}

void StretchBitmapInto(TDisplacementGridBox* box, const TBitmap& cache) {
  if (!box || cache.Width() <= 0) return;
  TImage32Holder image(cache.Width(), cache.Height());
  if (!image->Data) return;
  TBitmap copy = cache;
  TImage32::CopyFrom(*image, copy);
  StretchInto(box, *image);
}

// A black plus on a background from Lo to Hi around (x, y).
void DrawPlus(TImage32& image, int32_t x, int32_t y, int32_t lo, int32_t hi) {
  for (int32_t d = lo; d <= hi; ++d) {
    if (x + d >= 0 && x + d < image.Width && y >= 0 && y < image.Height) image.Data[int64_t(y) * image.Width + x + d] = 0;
    if (y + d >= 0 && y + d < image.Height && x >= 0 && x < image.Width) image.Data[int64_t(y + d) * image.Width + x] = 0;
  }
}

int32_t ThresholdShown(TVantorelMainForm& f) {
  return f.Pages && f.Pages->Transform ? f.Pages->Transform->Threshold() : 0;
}

bool DoubleOn(TVantorelMainForm& f) { return f.Pages && f.Pages->Transform && f.Pages->Transform->DoubleOn(); }

// Runs one step of a redraw: a failure is reported with the step's text and
// the redraw goes on with what the step left.
template <class Step>
void Guarded(const char* text, Step&& step) {
  try {
    step();
  } catch (const std::exception&) {
    ShowMessageLogged(text);
  }
}

// The hit counts brighten the plane under them.
void ShadePlot(TImage32& plot) { ShadeDensityImage(plot, 256, 256, 20); }

// The processing image as the unit whose stage LUT StageOf picks sees it,
// in the overlays' staged image; the page's redraw flag goes down first.
// False when the distribution is switched off, there is no image or it
// cannot be staged.
template <class StageOf>
bool StageDistribution(TVantorelMainForm& f, D::TFlag flag, StageOf stageOf) {
  TVantorelDocument& doc = f.Doc;
  if (!Checked(f.ColordistributiononABandCLCheckBox, true) || doc.ProcessingImage().IsEmpty()) return false;
  doc.DistributionCalculator->Set(flag, false);
  // The stage LUTs are the calculator's while it runs.
  const TVantorelDocument::TCalculatorPause pause = doc.PauseCalculator();
  const T3DLut* stage = stageOf();
  return StageModelImage(doc.ProcessingImage(), stage, 2, doc.ColorSpaceContext, *f.DistributionState->Lab);
}

// A point marked on the plots with a black plus from 1 - Reach to Reach
// around it: its colour in R, G, B from 0 to 1.
struct TPlotMark {
  float R = 0, G = 0, B = 0;
  int32_t Reach = 4;
};

// The analyzer's swatches that are "G", as marks.
void AddGlobalSwatchMarks(const TAnalyzerSwatches* list, std::vector<TPlotMark>& marks) {
  if (!list) return;
  for (int32_t i = 0; i < list->SwatchCount(); ++i)
    if (TAnalyzerSwatch* w = list->GetSwatch(i); w && w->IsGlobal()) {
      const uint32_t c = w->GetColor();
      marks.push_back({(c & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, ((c >> 16) & 0xFF) / 255.0f, 4});
    }
}

// A box's background as an image to draw over; false when it cannot be had
// or is not the box's size.
bool BackgroundImage(TDisplacementGridBox* box, TImage32Holder& shown) {
  shown = TImage32Holder(box->width(), box->height());
  TBitmap background = box->Background();
  if (!shown->Data || background.Width() != box->width() || background.Height() != box->height()) return false;
  TImage32::CopyFrom(*shown, background);
  return true;
}

// Draws the marks over the boxes' backgrounds, every box placing a mark's
// model colour (L, a, b) on its grid through Place(box index, l, a, b);
// nothing when there are no marks or any background is not its box's size.
template <size_t N, class Place>
void MarkBackgrounds(const std::array<TDisplacementGridBox*, N>& boxes, const std::vector<TPlotMark>& marks,
                     Place place) {
  if (marks.empty()) return;
  std::array<TImage32Holder, N> shown;
  for (size_t k = 0; k < N; ++k)
    if (!BackgroundImage(boxes[k], shown[k])) return;
  const TColorModelConverter forward = ColorModelForward();
  for (const TPlotMark& m : marks) {
    float l = 0, a = 0, b = 0;
    forward(l, a, b, m.R, m.G, m.B);
    for (size_t k = 0; k < N; ++k) {
      const QPoint at = place(k, l, a, b);
      DrawPlus(*shown[k], at.x(), at.y(), 1 - m.Reach, m.Reach);
    }
  }
  for (size_t k = 0; k < N; ++k) boxes[k]->SetBackground(ToBitmap(*shown[k]));
}

// ---- the A/B plot's steps ----

// The colour plane, or its plain grey, under the plots: the highlights at
// lightness 40, the shadows (Double only) at two thirds of it, darker.
void PaintABBackgrounds(bool plane, bool doubleOn, int32_t width, int32_t height, TImage32Holder& high,
                        TImage32Holder& low) {
  if (plane)
    DrawABPlaneBackground(*high, BorderColorPlanes(), 40);
  else
    TImage32::Fill(*high, 6316128);
  if (!doubleOn) return;
  low = TImage32Holder(width, height);
  if (plane)
    DrawABPlaneBackground(*low, BorderColorPlanes(), 40.0 * 2 / 3);
  else
    TImage32::Fill(*low, 4210752);
}

void AddABDistribution(TVantorelMainForm& f, const TDisplacementGridBox& box1, int32_t split, TImage32& high,
                       TImage32* low) {
  const bool staged = StageDistribution(f, D::dfABPage, [&f]() -> const T3DLut* {
    return f.Doc.Preset ? f.GetEffectStageLut(f.Doc.Preset->ABGrid) : nullptr;
  });
  if (!staged) return;
  CountABDistribution(*f.DistributionState->Lab, high, low,
                      ABPlotPlacement(box1.width(), box1.height(), box1.ZoomX, box1.ZoomY), split);
  ShadePlot(high);
  if (low) ShadePlot(*low);
}

// A cross on the plot of each measured chart patch, in the linear light
// the chart was exposed at; the shadows plot (Low) takes the patches below
// the split.
void MarkABChartPatches(TVantorelMainForm& f, const TDisplacementGridBox& box1, int32_t split, TImage32& high,
                        TImage32* low) {
  std::vector<TChartPatchMark> patches;
  double stops = 0;
  f.ChartPatchMarks(patches, stops);
  const float factor = static_cast<float>(std::pow(2.0, stops));
  const TColorModelConverter forward = ColorModelForward();
  for (const TChartPatchMark& m : patches) {
    int32_t x = 0, y = 0;
    try {
      float rgb[3] = {m.R, m.G, m.B};
      for (float& c : rgb) c = GammaScaleLinear(f.Doc.ColorSpaceContext.GammaId, c, factor);
      float l = 0, a = 0, b = 0;
      forward(l, a, b, rgb[0], rgb[1], rgb[2]);
      const QPoint at = box1.Calibrate(RoundHalfEven<int32_t>(a * 10), RoundHalfEven<int32_t>(b * 10), true);
      x = at.x();
      y = at.y();
      DrawCrossMarker(low && l < split ? *low : high, x, y);
    } catch (const std::exception&) {
      ShowMessageLogged("Exception in distribution plotting 2: X=" + std::to_string(x) + " Y=" + std::to_string(y));
    }
  }
}

// The plots become the caches and the boxes' backgrounds.
void CacheABPlots(TDistributionOverlayState& s, TImage32Holder& high, TImage32Holder& low, TDisplacementGridBox& box1,
                  TDisplacementGridBox* box2) {
  s.AB1 = std::move(high);
  s.AB2 = std::move(low);
  box1.SetBackground(ToBitmap(*s.AB1));
  if (box2 && Has(*s.AB2)) StretchInto(box2, *s.AB2);
}

void RecomputeABPlots(TVantorelMainForm& f, TDisplacementGridBox& box1, TDisplacementGridBox* box2) {
  const bool doubleOn = DoubleOn(f);
  const int32_t split = ABSplitLightness(ThresholdShown(f));
  TImage32Holder high(box1.width(), box1.height()), low;
  Guarded("Exception in distribution plotting 0", [&] {
    PaintABBackgrounds(Checked(f.Pages->MenuViewColorPlane, true), doubleOn, box1.width(), box1.height(), high, low);
  });
  Guarded("Exception in distribution plotting 1",
          [&] { AddABDistribution(f, box1, split, *high, doubleOn ? &*low : nullptr); });
  if (f.Pages->ColorCheckerpoints1 && f.Pages->ColorCheckerpoints1->isChecked())
    MarkABChartPatches(f, box1, split, *high, doubleOn && Has(*low) ? &*low : nullptr);
  Guarded("Exception in distribution plotting 3", [&] { CacheABPlots(*f.DistributionState, high, low, box1, box2); });
}

// A black plus on box 1 at each swatch of the analyzer that is "G".
void MarkABSwatches(const TAnalyzerSwatches* list, TDisplacementGridBox* box1) {
  std::vector<TPlotMark> marks;
  AddGlobalSwatchMarks(list, marks);
  MarkBackgrounds<1>({box1}, marks, [box1](size_t, float, float a, float b) {
    return box1->Calibrate(RoundHalfEven<int32_t>(a * 10), RoundHalfEven<int32_t>(b * 10), true);
  });
}

// ---- the C/L plots' steps ----

void PaintCLBackgrounds(bool plane, const TCLPlaneGeometry& geometry, TImage32& la, TImage32& lb) {
  if (plane) {
    DrawABLDistribution(la, lb, BorderColorPlanes(), geometry.Angle, geometry.Scale);
  } else {
    TImage32::Fill(la, 6316128);
    TImage32::Fill(lb, 6316128);
  }
}

void AddCLDistribution(TVantorelMainForm& f, const TCLPlaneGeometry& geometry, const TDisplacementGridBox& boxA,
                       const TDisplacementGridBox& boxB, TImage32& la, TImage32& lb) {
  const bool staged = StageDistribution(f, D::dfCLPage, [&f]() -> const T3DLut* {
    const T3DLut* stage = f.Doc.Preset ? f.GetEffectStageLut(f.Doc.Preset->CLGrid) : nullptr;
    if (!stage && f.Doc.PresetCalculator) stage = &f.Doc.PresetCalculator->StepLuts[2];
    return stage;
  });
  if (!staged) return;
  CountCLDistribution(*f.DistributionState->Lab, geometry, la, boxA.ZoomX, boxA.ZoomY, lb, boxB.ZoomX, boxB.ZoomY);
  ShadePlot(la);
  ShadePlot(lb);
}

// The plots become the caches and the boxes' backgrounds.
void CacheCLPlots(TDistributionOverlayState& s, TImage32Holder& a, TImage32Holder& b, TDisplacementGridBox& la,
                  TDisplacementGridBox* lb) {
  s.LA = std::move(a);
  s.LB = std::move(b);
  la.SetBackground(ToBitmap(*s.LA));
  StretchInto(lb, *s.LB);
}

// The chart patches that carry weight (with Color Chart points) and the
// swatches that are "G", on both planes at their lightness.
void MarkCLPoints(TVantorelMainForm& f, const TCLPlaneGeometry& geometry, TDisplacementGridBox* la,
                  TDisplacementGridBox* lb) {
  std::vector<TPlotMark> marks;
  if (f.Pages && f.Pages->ColorCheckerpoints1 && f.Pages->ColorCheckerpoints1->isChecked()) {
    std::vector<TChartPatchMark> patches;
    double stops = 0;
    f.ChartPatchMarks(patches, stops);
    for (const TChartPatchMark& m : patches)
      if (m.Weight > 0) marks.push_back({m.R, m.G, m.B, 5});
  }
  AddGlobalSwatchMarks(f.SwatchList, marks);
  const std::array<TDisplacementGridBox*, 2> boxes{la, lb};
  MarkBackgrounds<2>(boxes, marks, [&](size_t k, float l, float a, float b) {
    int32_t gx = 0, gy = 0;
    if (k == 0)
      geometry.ToGrid1(l, a, b, gx, gy);
    else
      geometry.ToGrid2(l, a, b, gx, gy);
    return boxes[k]->Calibrate(gx, gy, true);
  });
}

}  // namespace

// ---- A/B ----

void TVantorelMainForm::DrawABDistribution(bool recompute) {
  try {
    if (!AppReady || !Pages || !Pages->Transform || !DistributionState) return;
    TDisplacementGridBox* box1 = Pages->Transform->DisplacementGridBox1;
    TDisplacementGridBox* box2 = Pages->Transform->DisplacementGridBox2;
    if (!box1 || box1->width() <= 2 || box1->height() <= 2) return;
    const TDistributionOverlayState& s = *DistributionState;
    if (!recompute && Has(*s.AB1)) {
      StretchInto(box1, *s.AB1);
      if (Has(*s.AB2)) StretchInto(box2, *s.AB2);
    } else {
      RecomputeABPlots(*this, *box1, box2);
    }
    MarkABSwatches(SwatchList, box1);
    box1->update();
    if (box2) box2->update();
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in distribution plotting total");
  }
}

// ---- C/L ----

void TVantorelMainForm::DrawCLDistribution(bool recompute) {
  const auto [la, lb] = CLGridBoxes();
  if (!la || !lb || la->width() <= 2 || la->height() <= 2 || !DistributionState) return;
  TDistributionOverlayState& s = *DistributionState;
  if (!recompute) {
    StretchInto(la, *s.LA);
    StretchInto(lb, *s.LB);
    return;
  }
  TImage32Holder imgA(la->width(), la->height()), imgB(la->width(), la->height());
  const TCLPlaneGeometry geometry = TCLPlaneGeometry::FromSlider(
      Doc.Preset && Doc.Preset->CLGrid ? Doc.Preset->CLGrid->GridRotation->Value : 0.5, SelectedColorModel().Id);
  Guarded("Exception in distribution plotting 0", [&] {
    PaintCLBackgrounds(Checked(Pages ? Pages->MenuViewColorPlane : nullptr, true), geometry, *imgA, *imgB);
  });
  Guarded("Exception in distribution plotting 1", [&] { AddCLDistribution(*this, geometry, *la, *lb, *imgA, *imgB); });
  CacheCLPlots(s, imgA, imgB, *la, lb);
  Guarded("Exception in distribution plotting 3", [&] { MarkCLPoints(*this, geometry, la, lb); });
  la->update();
  lb->update();
}

// ---- 2D curves ----

void TVantorelMainForm::Draw2DCurvesDistribution(bool recompute) {
  try {
    if (!Doc.DistributionCalculator || !DistributionState) return;
    // Only a recomputation takes the flag down: a re-stretch on a resize
    // leaves the plots as stale as they were.
    if (recompute) Doc.DistributionCalculator->Set(D::dfCurves2D, false);
    TCurves2DPage* page = Curves2DPage;
    if (!page || page->CurvesRGDisplacementGridBox->width() <= 2) return;
    TDistributionOverlayState& s = *DistributionState;
    const std::array<TDisplacementGridBox*, 3> boxes = page->Boxes();
    if (!recompute) {
      if (!s.Has2D) return;
      StretchBitmapInto(boxes[c2RB], s.RB);
      StretchBitmapInto(boxes[c2RG], s.RG);
      StretchBitmapInto(boxes[c2GB], s.GB);
      return;
    }
    if (!Doc.Preset || !Doc.Preset->Curves2D || Doc.ProcessingImage().IsEmpty()) return;
    for (auto [bitmap, box] : {std::pair{&s.RB, boxes[c2RB]}, std::pair{&s.RG, boxes[c2RG]},
                               std::pair{&s.GB, boxes[c2GB]}})
      bitmap->SetSize(box->width(), box->height()), bitmap->SetPixelFormat(pf32bit);
    TImage32Holder& stageImage = s.Stage;
    {
      const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
      if (!StageImage32(Doc.ProcessingImage(), GetEffectStageLut(Doc.Preset->Curves2D), 2, *stageImage)) return;
    }
    T3DLut afterRB, afterRG;
    if (!Curves2DIntermediateTransforms(*Doc.Preset->Curves2D, std::max(Doc.LutSize, MinimumLutSize),
                                        Doc.ColorSpaceContext, afterRB, afterRG))
      return;
    Draw2DCurvesPlots(*stageImage, afterRB, afterRG, boxes[c2RG]->GetColor() & 0xFFFFFFu, s.RG, s.RB, s.GB);
    s.Has2D = true;
    boxes[c2RB]->SetBackground(s.RB);
    boxes[c2RG]->SetBackground(s.RG);
    boxes[c2GB]->SetBackground(s.GB);
    for (TDisplacementGridBox* b : boxes) b->update();
    page->SetUpdateDistributionsVisible(false);
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in Draw2DCurvesDistribution");
  }
}

// ---- which overlay is redrawn ----

void TVantorelMainForm::UpdateCurrentHistogram() {
  Doc.DistributionRedrawPending = false;
  if (!Doc.DistributionCalculator || !Pages) return;
  D& d = *Doc.DistributionCalculator;
  TLUTEffectChain* chain = Doc.Preset ? Doc.Preset->Chain : nullptr;
  const bool blockDrawn = chain ? chain->GetActiveBlockFlag() : true;
  const bool fixed = !Doc.Preset || Doc.Preset->Mode == 1;
  switch (Pages->PageIndex()) {
    case piTransform:
      if (d.Get(D::dfABPage) || !blockDrawn) {
        DrawABDistribution(true);
        if (chain) chain->SetActiveBlockFlag(true);
      }
      break;
    case piCLGrid:
      if (d.Get(D::dfCLPage)) DrawCLDistribution(true);
      break;
    case piCurves: {
      const uint8_t type = GetSelectedEffectType();
      if ((fixed || type == 9) && (d.Get(D::dfModelCurves) || !blockDrawn)) UpdateModelCurvesHistograms();
      if ((fixed || type == 13) && (d.Get(D::dfRGBCurves) || !blockDrawn)) UpdateRGBCurvesHistograms();
      break;
    }
    case piCurves2D:
      if (d.Get(D::dfCurves2D)) Draw2DCurvesDistribution(true);
      break;
    case piMask:
      if (d.Get(D::dfToolsPageMaskCurves)) UpdateMaskHistograms();
      if (d.Get(D::dfToolsPage)) {
        ExtLut->UpdateExtLutInfo();
        d.Set(D::dfToolsPage, false);
        if (SignalPath) SignalPath->Draw();
      }
      MaskPage->DrawHSLMaskImage();
      break;
    case piVolume:
    case piChannels:
      if (TDisplacementGridBox* v = VolumePage ? VolumePage->VolumeDisplacementGridBox : nullptr;
          !v || v->Background().Width() == 0)
        if (VolumePage) VolumePage->DrawVolumeBackground();
      break;
    default:
      break;
  }
}

// ---- Curves page ----

void TVantorelMainForm::UpdateModelCurvesHistograms() {
  if (!Doc.DistributionCalculator || !DistributionState) return;
  Doc.DistributionCalculator->Set(D::dfModelCurves, false);
  if (Doc.Preset && Doc.Preset->Chain) Doc.Preset->Chain->SetActiveBlockFlag(true);
  if (Doc.ProcessingImage().IsEmpty()) return;
  auto& h = DistributionState->Histograms;
  TImage128Holder& lab = DistributionState->Lab;
  {
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    const T3DLut* stage = Doc.Preset ? GetEffectStageLut(Doc.Preset->ModelCurves) : nullptr;
    if (!StageModelImage(Doc.ProcessingImage(), stage, 1, Doc.ColorSpaceContext, *lab)) return;
  }
  CalcLightnessChromaHistograms128(*lab, h[hLightness].I, h[hChromaPerL].I, true, h[hChroma].I);
  PaintCurvesHistogramBackgrounds();
}

void TVantorelMainForm::UpdateRGBCurvesHistograms() {
  if (!Doc.DistributionCalculator || !DistributionState) return;
  Doc.DistributionCalculator->Set(D::dfRGBCurves, false);
  if (Doc.Preset && Doc.Preset->Chain) Doc.Preset->Chain->SetActiveBlockFlag(true);
  if (Doc.ProcessingImage().IsEmpty()) return;
  auto& h = DistributionState->Histograms;
  TImage32Holder& image = DistributionState->Stage;
  {
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    const T3DLut* stage = Doc.Preset ? GetEffectStageLut(Doc.Preset->RGBCurves) : nullptr;
    if (!StageImage32(Doc.ProcessingImage(), stage, 1, *image)) return;
  }
  const uint8_t mode =
      Doc.Preset && Doc.Preset->RGBCurves ? static_cast<uint8_t>(Doc.Preset->RGBCurves->CurveMode->Value) : uint8_t(0);
  CalcHistograms(*image, &h[hLuma].I, h[hRed].I, h[hGreen].I, h[hBlue].I, mode);
  PaintCurvesHistogramBackgrounds();
}

void TVantorelMainForm::PaintCurvesHistogramBackgrounds() {
  if (!DistributionState) return;
  auto& h = DistributionState->Histograms;
  if (!h[hLightness].I.Data) return;
  const auto paint = [](TEnvelopeGraphBox* box, const TSample32& histogram) {
    if (!box || box->width() <= 3 || box->height() <= 0) return;
    TBitmap b(box->width(), box->height(), pf32bit);
    DrawImageToGraphic(histogram, b, false);
    box->SetBackground(b);
    box->update();
  };
  const int32_t sat = ModelCurvesPage ? ModelCurvesPage->SatLumRadioGroup->ItemIndex() : 0;
  paint(ModelCurvesPage ? ModelCurvesPage->CurvesSaturationLuminanceGraphBox : nullptr, sat == 0   ? h[hLightness].I
                                                                                        : sat == 1 ? h[hChromaPerL].I
                                                                                                   : h[hChroma].I);
  const int32_t item = RGBCurvesPage ? std::clamp(RGBCurvesPage->CurvesMRGBRadioGroup->ItemIndex(), 0, 3) : 0;
  paint(RGBCurvesPage ? RGBCurvesPage->CurvesMRGBGraphBox : nullptr, h[static_cast<size_t>(hLuma + item)].I);
}

// ---- Tools page ----

void TVantorelMainForm::UpdateMaskHistograms() {
  if (!Pages || Pages->PageIndex() != piMask || Doc.ProcessingImage().IsEmpty() || !DistributionState) return;
  Doc.DistributionCalculator->Set(D::dfToolsPageMaskCurves, false);
  auto& h = DistributionState->Histograms;
  TImage32Holder& image = DistributionState->Stage;
  {
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    const T3DLut* mask = Doc.PresetCalculator ? &Doc.PresetCalculator->MaskSourceLut : nullptr;
    if (!StageImage32(Doc.ProcessingImage(), mask, 1, *image)) return;
  }
  const int32_t channel = Doc.Preset && Doc.Preset->Mask ? Doc.Preset->Mask->MaskType->Value : 0;
  const bool three = channel == MaskChannelHSP || channel == MaskChannelLCH;
  if (three)
    CalcHistograms(*image, nullptr, h[hMask1].I, h[hMask2].I, h[hMask3].I, 0);
  else
    CalcChannelHistogram(*image, h[hMask1].I);
  HistogramBounds(h[hMask1].I, DistributionState->MaskFirstBin, DistributionState->MaskLastBin);
  const uint32_t reference =
      Doc.Preset && Doc.Preset->Mask ? static_cast<uint32_t>(Doc.Preset->Mask->ReferenceColor->Value) : 0;
  const auto paint = [&](TEnvelopeGraphBox* box, int32_t strip, const TSample32& histogram) {
    if (!box || box->width() <= 3 || box->height() <= 0) return;
    TBitmap b(box->width(), box->height(), pf24bit);
    GenerateMaskScale(b, strip, reference);
    DrawImageToGraphic(histogram, b, true);
    box->SetBackground(b);
    box->update();
  };
  if (!MaskPage) return;
  const auto& boxes = MaskPage->MaskCurveEnvelopeGraphBoxes;
  paint(boxes[0], MaskStripIndex(channel), h[hMask1].I);
  if (three) {
    paint(boxes[1], 10, h[hMask2].I);
    paint(boxes[2], 8, h[hMask3].I);
  }
}

void TVantorelMainForm::MaskHistogramBounds(int32_t& first, int32_t& last) const {
  first = DistributionState ? DistributionState->MaskFirstBin : 0;
  last = DistributionState ? DistributionState->MaskLastBin : 255;
}

// ---- handlers ----

void TVantorelMainForm::Updatehistograms1Click() {
  if (!Doc.DistributionCalculator || !Pages) return;
  D& d = *Doc.DistributionCalculator;
  switch (Pages->PageIndex()) {
    case piTransform:
      d.Set(D::dfABPage, true);
      break;
    case piCLGrid:
      d.Set(D::dfCLPage, true);
      break;
    case piCurves:
      d.Set(D::dfModelCurves, true);
      d.Set(D::dfRGBCurves, true);
      break;
    case piCurves2D:
      d.Set(D::dfCurves2D, true);
      break;
    case piMask:
      d.Set(D::dfToolsPageMaskCurves, true);
      d.Set(D::dfToolsPage, true);
      break;
    default:
      break;
  }
  PageControl1Change();
}

void TVantorelMainForm::ColordistributiononABandCLCheckBoxClick() {
  if (Doc.DistributionCalculator) {
    Doc.DistributionCalculator->Set(D::dfABPage, true);
    Doc.DistributionCalculator->Set(D::dfCLPage, true);
  }
  PageControl1Change();
}

void TVantorelMainForm::UpdateDistributionsGlyphSwitchClick() { Draw2DCurvesDistribution(true); }

void TVantorelMainForm::Curves2DTabSheetShow() {
  if (Doc.DistributionCalculator) Draw2DCurvesDistribution(Doc.DistributionCalculator->Get(D::dfCurves2D));
}

void TVantorelMainForm::UpdateImageStateLabel() {
  if (!DistributionState) return;
  const bool compare = Pages && Pages->CompareCheckBox && Pages->CompareCheckBox->State();
  const bool mask = Doc.Preset && Doc.Preset->Mask && Doc.Preset->Mask->Preview->GetBoolean();
  DistributionState->ImageStateCaption = ImageStateCaption(compare, mask);
  if (Pages && Pages->ImageWithZoom1)
    Pages->ImageWithZoom1->setWindowTitle(QString::fromStdString(DistributionState->ImageStateCaption));
}

void TVantorelMainForm::SelectABGridBoxByLightness(bool notify, double lightness) {
  if (!Pages || !Pages->Transform || Pages->PageIndex() != piTransform) return;
  TDisplacementGridBox* box = Pages->Transform->GridBoxForLightness(lightness);
  if (!box) return;
  ActiveGridBox = box;
  if (notify) box->SetManualFocus(true);
}

bool TVantorelMainForm::ImageWithZoom1KeyDown(int key, Qt::KeyboardModifiers keys) {
  if (!Pages || Pages->PageIndex() != piTransform || !ActiveGridBox || key == Qt::Key_Shift) return false;
  T2DEnvelopeDots& l = *ActiveGridBox->Lattice();
  l.DeselectAll();
  int32_t col = -1, row = -1;
  l.NearestIndexAt(RoundHalfEven<int32_t>(EditorState.PickerA * 10), RoundHalfEven<int32_t>(EditorState.PickerB * 10),
                   col, row);
  l.EditCol = col;
  l.EditRow = row;
  // The box's keys move the selected dots: the current one is the selection.
  if (col >= 0 && row >= 0 && col < l.Cols && row < l.Rows) l.Dots[col][row].Selected = 1;
  QKeyEvent press(QEvent::KeyPress, key, keys);
  QCoreApplication::sendEvent(ActiveGridBox, &press);
  return true;
}

// ---- the hooks ----


void TVantorelMainForm::CreateDistributionMenus() {
  if (!DistributionState) DistributionState = std::make_shared<TDistributionOverlayState>();
  if (Pages->ImageWithZoom1 && !Pages->ImageWithZoom1->OnKeyDown)
    Pages->ImageWithZoom1->OnKeyDown = [this](TImageWithZoom*, int key, Qt::KeyboardModifiers keys) {
      ImageWithZoom1KeyDown(key, keys);
    };
  QMenu* view = Pages->MenuView;
  Updatehistograms1 = view->addAction(QString::fromStdString(Tr("Update histograms")));
  Updatehistograms1->setShortcut(QKeySequence(Qt::Key_F5));
  Updatehistograms1->setShortcutContext(Qt::WidgetShortcut);
  QObject::connect(Updatehistograms1, &QAction::triggered, this, [this] { Updatehistograms1Click(); });
  ColordistributiononABandCLCheckBox = view->addAction(QString::fromStdString(Tr("A/B and C/L color distribution")));
  ColordistributiononABandCLCheckBox->setCheckable(true);
  ColordistributiononABandCLCheckBox->setChecked(true);
  QObject::connect(ColordistributiononABandCLCheckBox, &QAction::triggered, this,
                   [this] { ColordistributiononABandCLCheckBoxClick(); });
}

void TVantorelMainForm::MaskHistogramRange(int32_t& lo, int32_t& hi) {
  UpdateMaskHistograms();
  MaskHistogramBounds(lo, hi);
}
