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

#include "app/pages/CLPlaneGeometry.h"
#include "app/pages/Curves2DPage.h"
#include "app/view/DistributionOverlays.h"
#include "app/pages/EditorPattern.h"
#include "app/document/PreferencesModel.h"
#include "app/document/ProgramFlags.h"
#include "app/pages/TransformPage.h"
#include "app/pages/MaskPage.h"
#include "app/VantorelMainForm.h"
#include "app/pages/VantorelMainFormPages.h"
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

}  // namespace

// ---- A/B ----

void TVantorelMainForm::DrawABDistribution(bool recompute) {
  try {
    if (!AppReady || !Pages || !Pages->Transform || !DistributionState) return;
    TTransformPage& t = *Pages->Transform;
    TDisplacementGridBox* box1 = t.DisplacementGridBox1;
    TDisplacementGridBox* box2 = t.DisplacementGridBox2;
    if (!box1 || box1->width() <= 2 || box1->height() <= 2) return;
    TDistributionOverlayState& s = *DistributionState;
    const bool doubleOn = DoubleOn(*this);
    const int32_t split = ABSplitLightness(ThresholdShown(*this));
    if (!recompute && Has(*s.AB1)) {
      StretchInto(box1, *s.AB1);
      if (Has(*s.AB2)) StretchInto(box2, *s.AB2);
    } else {
      const int32_t W = box1->width(), H = box1->height();
      TImage32Holder img1(W, H), img2;
      const bool plane = Checked(Pages->MenuViewColorPlane, true);
      try {
        if (plane)
          DrawABPlaneBackground(*img1, BorderColorPlanes(), 40);
        else
          TImage32::Fill(*img1, 6316128);
        if (doubleOn) {
          img2 = TImage32Holder(W, H);
          if (plane)
            DrawABPlaneBackground(*img2, BorderColorPlanes(), 40.0 * 2 / 3);
          else
            TImage32::Fill(*img2, 4210752);
        }
      } catch (const std::exception&) {
        ShowMessageLogged("Exception in distribution plotting 0");
      }
      try {
        if (Checked(ColordistributiononABandCLCheckBox, true) && !Doc.ProcessingImage().IsEmpty()) {
          Doc.DistributionCalculator->Set(D::dfABPage, false);
          TImage128Holder& lab = s.Lab;
          bool staged = false;
          {
            // The stage LUTs are the calculator's while it runs.
            const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
            const T3DLut* stage = Doc.Preset ? GetEffectStageLut(Doc.Preset->ABGrid) : nullptr;
            staged = StageModelImage(Doc.ProcessingImage(), stage, 2, Doc.ColorSpaceContext, *lab);
          }
          if (staged) {
            CountABDistribution(*lab, *img1, doubleOn ? &*img2 : nullptr,
                                ABPlotPlacement(W, H, box1->ZoomX, box1->ZoomY), split);
            ShadeDensityImage(*img1, 256, 256, 20);
            if (doubleOn) ShadeDensityImage(*img2, 256, 256, 20);
          }
        }
      } catch (const std::exception&) {
        ShowMessageLogged("Exception in distribution plotting 1");
      }
      if (Pages->ColorCheckerpoints1 && Pages->ColorCheckerpoints1->isChecked()) {
        std::vector<TChartPatchMark> patches;
        double stops = 0;
        ChartPatchMarks(patches, stops);
        const float factor = static_cast<float>(std::pow(2.0, stops));
        const TColorModelConverter forward = ColorModelForward();
        for (const TChartPatchMark& m : patches) {
          int32_t x = 0, y = 0;
          try {
            float rgb[3] = {m.R, m.G, m.B};
            for (float& c : rgb) c = GammaScaleLinear(Doc.ColorSpaceContext.GammaId, c, factor);
            float l = 0, a = 0, b = 0;
            forward(l, a, b, rgb[0], rgb[1], rgb[2]);
            const QPoint at = box1->Calibrate(RoundHalfEven<int32_t>(a * 10), RoundHalfEven<int32_t>(b * 10), true);
            x = at.x();
            y = at.y();
            TImage32& target = doubleOn && Has(*img2) && l < split ? *img2 : *img1;
            DrawCrossMarker(target, x, y);
          } catch (const std::exception&) {
            ShowMessageLogged("Exception in distribution plotting 2: X=" + std::to_string(x) +
                              " Y=" + std::to_string(y));
          }
        }
      }
      try {
        s.AB1 = std::move(img1);
        s.AB2 = std::move(img2);
        box1->SetBackground(ToBitmap(*s.AB1));
        if (box2 && Has(*s.AB2)) StretchInto(box2, *s.AB2);
      } catch (const std::exception&) {
        ShowMessageLogged("Exception in distribution plotting 3");
      }
    }
    // Swatches of the analyzer that are "G": a black plus on box 1.
    if (SwatchList) {
      TImage32Holder shown(box1->width(), box1->height());
      TBitmap bg = box1->Background();
      if (shown->Data && bg.Width() == box1->width() && bg.Height() == box1->height()) {
        TImage32::CopyFrom(*shown, bg);
        bool any = false;
        const TColorModelConverter forward = ColorModelForward();
        for (int32_t i = 0; i < SwatchList->SwatchCount(); ++i) {
          TAnalyzerSwatch* w = SwatchList->GetSwatch(i);
          if (!w || !w->IsGlobal()) continue;
          const uint32_t c = w->GetColor();
          float l = 0, a = 0, b = 0;
          forward(l, a, b, (c & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, ((c >> 16) & 0xFF) / 255.0f);
          const QPoint at = box1->Calibrate(RoundHalfEven<int32_t>(a * 10), RoundHalfEven<int32_t>(b * 10), true);
          DrawPlus(*shown, at.x(), at.y(), -3, 4);
          any = true;
        }
        if (any) box1->SetBackground(ToBitmap(*shown));
      }
    }
    box1->update();
    if (box2) box2->update();
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in distribution plotting total");
  }
}

// ---- C/L ----

void TVantorelMainForm::DrawCLDistribution(bool recompute) {
  TDisplacementGridBox* la = PresetControls.DisplacementGridBoxLA;
  TDisplacementGridBox* lb = PresetControls.DisplacementGridBoxLB;
  if (!la || !lb || la->width() <= 2 || la->height() <= 2 || !DistributionState) return;
  TDistributionOverlayState& s = *DistributionState;
  if (!recompute) {
    StretchInto(la, *s.LA);
    StretchInto(lb, *s.LB);
    return;
  }
  const int32_t W = la->width(), H = la->height();
  TImage32Holder imgA(W, H), imgB(W, H);
  const TCLPlaneGeometry geometry = TCLPlaneGeometry::FromSlider(
      Doc.Preset && Doc.Preset->CLGrid ? Doc.Preset->CLGrid->GridRotation->Value : 0.5, SelectedColorModel().Id);
  try {
    if (Checked(Pages ? Pages->MenuViewColorPlane : nullptr, true))
      DrawABLDistribution(*imgA, *imgB, BorderColorPlanes(), geometry.Angle, geometry.Scale);
    else {
      TImage32::Fill(*imgA, 6316128);
      TImage32::Fill(*imgB, 6316128);
    }
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in distribution plotting 0");
  }
  try {
    if (Checked(ColordistributiononABandCLCheckBox, true) && !Doc.ProcessingImage().IsEmpty()) {
      Doc.DistributionCalculator->Set(D::dfCLPage, false);
      TImage128Holder& lab = s.Lab;
      bool staged = false;
      {
        const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
        const T3DLut* stage = Doc.Preset ? GetEffectStageLut(Doc.Preset->CLGrid) : nullptr;
        if (!stage && Doc.PresetCalculator) stage = &Doc.PresetCalculator->StepLuts[2];
        staged = StageModelImage(Doc.ProcessingImage(), stage, 2, Doc.ColorSpaceContext, *lab);
      }
      if (staged) {
        CountCLDistribution(*lab, geometry, *imgA, la->ZoomX, la->ZoomY, *imgB, lb->ZoomX, lb->ZoomY);
        ShadeDensityImage(*imgA, 256, 256, 20);
        ShadeDensityImage(*imgB, 256, 256, 20);
      }
    }
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in distribution plotting 1");
  }
  s.LA = std::move(imgA);
  s.LB = std::move(imgB);
  la->SetBackground(ToBitmap(*s.LA));
  StretchInto(lb, *s.LB);
  try {
    const bool chart = Pages && Pages->ColorCheckerpoints1 && Pages->ColorCheckerpoints1->isChecked();
    const TColorModelConverter forward = ColorModelForward();
    std::vector<std::pair<TChartPatchMark, int32_t>> marks;  // colour, plus reach (-r + 1 .. r)
    if (chart) {
      std::vector<TChartPatchMark> patches;
      double stops = 0;
      ChartPatchMarks(patches, stops);
      for (const TChartPatchMark& m : patches)
        if (m.Weight > 0) marks.emplace_back(m, 5);
    }
    if (SwatchList)
      for (int32_t i = 0; i < SwatchList->SwatchCount(); ++i)
        if (TAnalyzerSwatch* w = SwatchList->GetSwatch(i); w && w->IsGlobal()) {
          const uint32_t c = w->GetColor();
          marks.emplace_back(TChartPatchMark{(c & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f,
                                             ((c >> 16) & 0xFF) / 255.0f, 1},
                             4);
        }
    if (!marks.empty()) {
      TImage32Holder shownA(la->width(), la->height()), shownB(lb->width(), lb->height());
      TBitmap bgA = la->Background(), bgB = lb->Background();
      if (shownA->Data && shownB->Data && bgA.Width() == la->width() && bgB.Width() == lb->width() &&
          bgA.Height() == la->height() && bgB.Height() == lb->height()) {
        TImage32::CopyFrom(*shownA, bgA);
        TImage32::CopyFrom(*shownB, bgB);
        for (const auto& [m, reach] : marks) {
          float l = 0, a = 0, b = 0;
          forward(l, a, b, m.R, m.G, m.B);
          int32_t gx = 0, gy = 0;
          geometry.ToGrid1(l, a, b, gx, gy);
          QPoint at = la->Calibrate(gx, gy, true);
          DrawPlus(*shownA, at.x(), at.y(), 1 - reach, reach);
          geometry.ToGrid2(l, a, b, gx, gy);
          at = lb->Calibrate(gx, gy, true);
          DrawPlus(*shownB, at.x(), at.y(), 1 - reach, reach);
        }
        la->SetBackground(ToBitmap(*shownA));
        lb->SetBackground(ToBitmap(*shownB));
      }
    }
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in distribution plotting 3");
  }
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
        UpdateExtLutInfo();
        d.Set(D::dfToolsPage, false);
        DrawSignalPath();
      }
      MaskPage->DrawHSLMaskImage();
      break;
    case piVolume:
    case piChannels:
      if (TDisplacementGridBox* v = PresetControls.VolumeDisplacementGridBox; !v || v->Background().Width() == 0)
        DrawVolumeBackground();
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
  const int32_t sat = PresetControls.SatLumRadioGroup ? PresetControls.SatLumRadioGroup->ItemIndex() : 0;
  paint(PresetControls.CurvesSaturationLuminanceGraphBox,
        sat == 0 ? h[hLightness].I : sat == 1 ? h[hChromaPerL].I : h[hChroma].I);
  const int32_t item = PresetControls.RGBCurves.CurvesMRGBRadioGroup
                           ? std::clamp(PresetControls.RGBCurves.CurvesMRGBRadioGroup->ItemIndex(), 0, 3)
                           : 0;
  paint(PresetControls.RGBCurves.CurvesMRGBGraphBox, h[static_cast<size_t>(hLuma + item)].I);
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
  const auto& boxes = PresetControls.MaskCurveEnvelopeGraphBoxes;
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
