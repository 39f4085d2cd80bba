#include "app/view/DistributionView.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/CommandTable.h"
#include "app/document/PreferencesModel.h"
#include "app/document/ProgramFlags.h"
#include "app/document/Texts.h"
#include "app/document/VantorelDocument.h"
#include "app/pages/ABGridLogic.h"
#include "app/pages/CLGridPage.h"
#include "app/pages/CLPlaneGeometry.h"
#include "app/pages/ChartPanel.h"
#include "app/pages/Curves2DPage.h"
#include "app/pages/EditorPattern.h"
#include "app/pages/MaskPage.h"
#include "app/pages/ModelCurvesPage.h"
#include "app/pages/Page.h"
#include "app/pages/RGBCurvesPage.h"
#include "app/pages/TransformPage.h"
#include "app/pages/VolumePage.h"
#include "app/view/AnalyzerView.h"
#include "app/view/DistributionOverlays.h"
#include "app/view/EffectStages.h"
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

// The caches and histograms of the overlays, kept as long as the view.
struct TDistributionView::TState {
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
  TState() {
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
    if (x + d >= 0 && x + d < image.Width && y >= 0 && y < image.Height)
      image.Data[int64_t(y) * image.Width + x + d] = 0;
    if (y + d >= 0 && y + d < image.Height && x >= 0 && x < image.Width)
      image.Data[int64_t(y + d) * image.Width + x] = 0;
  }
}

// The hit counts brighten the plane under them.
void ShadePlot(TImage32& plot) { ShadeDensityImage(plot, 256, 256, 20); }

// A stage the calculation still has to write: the stages are new and empty
// at the start and after the LUT size changed, until the first calculation
// at their size is taken. A plot through one would lose every colour of
// the photo, so the plot waits for that calculation, whose end draws it
// (its flag stays raised meanwhile).
template <class StageOf>
bool StageStillToCome(TVantorelDocument& doc, StageOf stageOf) {
  // The block diagram's stage is handed over only once it is computed.
  if (BlockDiagramMode) return false;
  {
    // A calculation under way is waited for: its stages are taken meanwhile.
    const TVantorelDocument::TCalculatorPause pause = doc.PauseCalculator();
    const T3DLut* stage = stageOf();
    if (doc.StagesWritten() || !stage || stage->NumLevels <= 2 || !stage->HasPlanes()) return false;
  }
  doc.DistributionRedrawPending = true;
  return true;
}

// The processing image as the unit whose stage LUT StageOf picks sees it,
// in the staged model image Lab; the page's redraw flag goes down first.
// False when the distribution is switched off (On), there is no image or it
// cannot be staged.
template <class StageOf>
bool StageDistribution(TVantorelDocument& doc, bool on, D::TFlag flag, StageOf stageOf, TImage128& lab) {
  if (!on || doc.ProcessingImage().IsEmpty()) return false;
  doc.DistributionCalculator->Set(flag, false);
  // The stage LUTs are the calculator's while it runs.
  const TVantorelDocument::TCalculatorPause pause = doc.PauseCalculator();
  const T3DLut* stage = stageOf();
  return StageModelImage(doc.ProcessingImage(), stage, 2, doc.ColorSpaceContext, lab);
}

// The type of the signal path's active block in the block-diagram mode; 0
// otherwise.
uint8_t SelectedEffectType(const TVantorelDocument& doc) {
  if (!doc.Preset || !doc.Preset->Chain || doc.Preset->Mode != 2) return 0;
  const TLUTEffectChain& chain = *doc.Preset->Chain;
  if (chain.ActiveBlock < 0 || chain.ActiveBlock >= chain.BlockCount()) return 0;
  return chain.Blocks[size_t(chain.ActiveBlock)].EffectType;
}

// A point marked on the plots with a black plus from 1 - Reach to Reach
// around it: its colour in R, G, B from 0 to 1.
struct TPlotMark {
  float R = 0, G = 0, B = 0;
  int32_t Reach = 4;
};

// The colours the chart's last Delta E computation sampled (usable ones
// weigh 1, as the alpha), and the work image's exposure shift in stops;
// nothing without a chart or a computation.
struct TChartPatches {
  const TImage128* Sampled = nullptr;
  double Stops = 0;
};
TChartPatches ChartPatches(const TChartPanel* chart) {
  if (!chart) return {};
  const TImage128& sampled = chart->Pairs.Source.I;
  if (!sampled.Data || sampled.Size <= 0) return {};
  return {&sampled, chart->ExposureShift};
}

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

// A cross on the plot of each measured chart patch, in the linear light
// the chart was exposed at; the shadows plot (Low, present with Double on)
// takes the patches the shadows grid takes (Threshold as shown).
void MarkABChartPatches(const TChartPatches& patches, int32_t gammaId, const TDisplacementGridBox& box1,
                        int32_t threshold, TImage32& high, TImage32* low) {
  if (!patches.Sampled) return;
  const float factor = static_cast<float>(std::pow(2.0, patches.Stops));
  const TColorModelConverter forward = ColorModelForward();
  const TImage128& sampled = *patches.Sampled;
  for (int64_t i = 0; i < sampled.Size; ++i) {
    const TBGRAPixel128& m = sampled.Data[i];
    int32_t x = 0, y = 0;
    try {
      float rgb[3] = {m.R, m.G, m.B};
      for (float& c : rgb) c = GammaScaleLinear(gammaId, c, factor);
      float l = 0, a = 0, b = 0;
      forward(l, a, b, rgb[0], rgb[1], rgb[2]);
      const QPoint at = box1.Calibrate(RoundHalfEven<int32_t>(a * 10), RoundHalfEven<int32_t>(b * 10), true);
      x = at.x();
      y = at.y();
      DrawCrossMarker(low && ChartPointInShadowsGrid(l, threshold, true) ? *low : high, x, y);
    } catch (const std::exception&) {
      ShowMessageLogged("Exception in distribution plotting 2: X=" + std::to_string(x) + " Y=" + std::to_string(y));
    }
  }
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

}  // namespace

TDistributionView::TDistributionView(TVantorelDocument& doc, const TEffectStages& stages, const TAnalyzerView& analyzer,
                                     TDistributionPages pages, TDistributionControls controls, QObject* parent)
    : QObject(parent),
      Doc(doc),
      Stages(stages),
      Analyzer(analyzer),
      Pages(pages),
      Controls(controls),
      State(std::make_unique<TState>()) {}

TDistributionView::~TDistributionView() = default;

void TDistributionView::CreateMenuItems(TCommandTable& commands, QMenu* menu) {
  Updatehistograms1 = commands.Add(
      menu, {"MenuView.Updatehistograms", "Update histograms", {QKeySequence(Qt::Key_F5)}, false, false, {}, [this] {
               Updatehistograms1Click();
             }});
  ColordistributiononABandCLCheckBox = commands.Add(
      menu, {"MenuView.ABandCLcolordistribution", "A/B and C/L color distribution", {}, true, true, {}, [this] {
               ColordistributiononABandCLCheckBoxClick();
             }});
}

int32_t TDistributionView::PageIndex() const { return Controls.PageSelector ? Controls.PageSelector->ItemIndex() : -1; }

bool TDistributionView::DistributionOn() const { return Checked(ColordistributiononABandCLCheckBox, true); }

// ---- A/B ----

void TDistributionView::RecomputeABPlots(TDisplacementGridBox& box1, TDisplacementGridBox* box2) {
  const auto stage = [this]() -> const T3DLut* {
    return Doc.Preset ? Stages.GetEffectStageLut(Doc.Preset->ABGrid) : nullptr;
  };
  // The boxes keep what they show until the stage is there.
  if (DistributionOn() && StageStillToCome(Doc, stage)) return;
  TTransformPage* t = Controls.Transform;
  const bool doubleOn = t->DoubleOn();
  const int32_t split = ABSplitLightness(t->Threshold());
  TImage32Holder high(box1.width(), box1.height()), low;
  RunReported(
      "Exception in distribution plotting 0",
      [&] { PaintABBackgrounds(Checked(Controls.ColorPlane, true), doubleOn, box1.width(), box1.height(), high, low); },
      ShowMessageLogged);
  RunReported(
      "Exception in distribution plotting 1",
      [&] {
        const bool staged = StageDistribution(Doc, DistributionOn(), D::dfABPage, stage, *State->Lab);
        if (!staged) return;
        TImage32* lowPlot = doubleOn ? &*low : nullptr;
        CountABDistribution(*State->Lab, *high, lowPlot,
                            ABPlotPlacement(box1.width(), box1.height(), box1.ZoomX, box1.ZoomY), split);
        ShadePlot(*high);
        if (lowPlot) ShadePlot(*lowPlot);
      },
      ShowMessageLogged);
  if (Controls.ChartPoints && Controls.ChartPoints->isChecked())
    MarkABChartPatches(ChartPatches(Pages.Chart), Doc.ColorSpaceContext.GammaId, box1, t->Threshold(), *high,
                       doubleOn && Has(*low) ? &*low : nullptr);
  // The plots become the caches and the boxes' backgrounds.
  RunReported(
      "Exception in distribution plotting 3",
      [&] {
        State->AB1 = std::move(high);
        State->AB2 = std::move(low);
        box1.SetBackground(ToBitmap(*State->AB1));
        if (box2 && Has(*State->AB2)) StretchInto(box2, *State->AB2);
      },
      ShowMessageLogged);
}

void TDistributionView::DrawABDistribution(bool recompute) {
  try {
    if (!AppReady || !Controls.Transform) return;
    TDisplacementGridBox* box1 = Controls.Transform->DisplacementGridBox1;
    TDisplacementGridBox* box2 = Controls.Transform->DisplacementGridBox2;
    if (!box1 || box1->width() <= 2 || box1->height() <= 2) return;
    if (!recompute && Has(*State->AB1)) {
      StretchInto(box1, *State->AB1);
      if (Has(*State->AB2)) StretchInto(box2, *State->AB2);
    } else {
      RecomputeABPlots(*box1, box2);
    }
    MarkABSwatches(Analyzer.Swatches(), box1);
    box1->update();
    if (box2) box2->update();
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in distribution plotting total");
  }
}

// ---- C/L ----

// The chart patches that carry weight (with Color Chart points) and the
// swatches that are "G", on both planes at their lightness.
void TDistributionView::MarkCLPoints(const TCLPlaneGeometry& geometry, TDisplacementGridBox* la,
                                     TDisplacementGridBox* lb) {
  std::vector<TPlotMark> marks;
  if (Controls.ChartPoints && Controls.ChartPoints->isChecked())
    if (const TChartPatches patches = ChartPatches(Pages.Chart); patches.Sampled)
      for (int64_t i = 0; i < patches.Sampled->Size; ++i)
        if (const TBGRAPixel128& m = patches.Sampled->Data[i]; m.A > 0) marks.push_back({m.R, m.G, m.B, 5});
  AddGlobalSwatchMarks(Analyzer.Swatches(), marks);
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

void TDistributionView::DrawCLDistribution(bool recompute) {
  TCLGridPage* page = Pages.CLGrid;
  TDisplacementGridBox* la = page ? page->DisplacementGridBoxLA : nullptr;
  TDisplacementGridBox* lb = page ? page->DisplacementGridBoxLB : nullptr;
  if (!la || !lb || la->width() <= 2 || la->height() <= 2) return;
  TState& s = *State;
  if (!recompute) {
    StretchInto(la, *s.LA);
    StretchInto(lb, *s.LB);
    return;
  }
  const auto stage = [this]() -> const T3DLut* {
    const T3DLut* lut = Doc.Preset ? Stages.GetEffectStageLut(Doc.Preset->CLGrid) : nullptr;
    if (!lut && Doc.PresetCalculator) lut = &Doc.PresetCalculator->StepLuts[2];
    return lut;
  };
  if (DistributionOn() && StageStillToCome(Doc, stage)) return;
  TImage32Holder imgA(la->width(), la->height()), imgB(la->width(), la->height());
  const TCLPlaneGeometry geometry = TCLPlaneGeometry::FromSlider(
      Doc.Preset && Doc.Preset->CLGrid ? Doc.Preset->CLGrid->GridRotation->Value : 0.5, SelectedColorModel().Id);
  RunReported(
      "Exception in distribution plotting 0",
      [&] { PaintCLBackgrounds(Checked(Controls.ColorPlane, true), geometry, *imgA, *imgB); }, ShowMessageLogged);
  RunReported(
      "Exception in distribution plotting 1",
      [&] {
        const bool staged = StageDistribution(Doc, DistributionOn(), D::dfCLPage, stage, *s.Lab);
        if (!staged) return;
        CountCLDistribution(*s.Lab, geometry, *imgA, la->ZoomX, la->ZoomY, *imgB, lb->ZoomX, lb->ZoomY);
        ShadePlot(*imgA);
        ShadePlot(*imgB);
      },
      ShowMessageLogged);
  // The plots become the caches and the boxes' backgrounds.
  s.LA = std::move(imgA);
  s.LB = std::move(imgB);
  la->SetBackground(ToBitmap(*s.LA));
  StretchInto(lb, *s.LB);
  RunReported(
      "Exception in distribution plotting 3", [&] { MarkCLPoints(geometry, la, lb); }, ShowMessageLogged);
  la->update();
  lb->update();
}

// ---- 2D curves ----

void TDistributionView::Draw2DCurvesDistribution(bool recompute) {
  try {
    if (!Doc.DistributionCalculator) return;
    // Only a recomputation takes the flag down: a re-stretch on a resize
    // leaves the plots as stale as they were.
    if (recompute) Doc.DistributionCalculator->Set(D::dfCurves2D, false);
    TCurves2DPage* page = Pages.Curves2D;
    if (!page || page->CurvesRGDisplacementGridBox->width() <= 2) return;
    TState& s = *State;
    const std::array<TDisplacementGridBox*, 3> boxes = page->Boxes();
    if (!recompute) {
      if (!s.Has2D) return;
      StretchBitmapInto(boxes[c2RB], s.RB);
      StretchBitmapInto(boxes[c2RG], s.RG);
      StretchBitmapInto(boxes[c2GB], s.GB);
      return;
    }
    if (!Doc.Preset || !Doc.Preset->Curves2D || Doc.ProcessingImage().IsEmpty()) return;
    for (auto [bitmap, box] :
         {std::pair{&s.RB, boxes[c2RB]}, std::pair{&s.RG, boxes[c2RG]}, std::pair{&s.GB, boxes[c2GB]}})
      bitmap->SetSize(box->width(), box->height()), bitmap->SetPixelFormat(pf32bit);
    TImage32Holder& stageImage = s.Stage;
    {
      const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
      if (!StageImage32(Doc.ProcessingImage(), Stages.GetEffectStageLut(Doc.Preset->Curves2D), 2, *stageImage)) return;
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

void TDistributionView::UpdateCurrentHistogram() {
  Doc.DistributionRedrawPending = false;
  if (!Doc.DistributionCalculator || !Controls.PageSelector) return;
  D& d = *Doc.DistributionCalculator;
  TLUTEffectChain* chain = Doc.Preset ? Doc.Preset->Chain : nullptr;
  const bool blockDrawn = chain ? chain->GetActiveBlockFlag() : true;
  const bool fixed = !Doc.Preset || Doc.Preset->Mode == 1;
  switch (PageIndex()) {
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
      const uint8_t type = SelectedEffectType(Doc);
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
        emit ExtLutInfoStale();
        d.Set(D::dfToolsPage, false);
        emit SignalPathStale();
      }
      Pages.Mask->DrawHSLMaskImage();
      break;
    case piVolume:
    case piChannels:
      if (TDisplacementGridBox* v = Pages.Volume ? Pages.Volume->VolumeDisplacementGridBox : nullptr;
          !v || v->Background().Width() == 0)
        if (Pages.Volume) Pages.Volume->DrawVolumeBackground();
      break;
    default:
      break;
  }
}

// ---- Curves page ----

void TDistributionView::UpdateModelCurvesHistograms() {
  if (!Doc.DistributionCalculator) return;
  Doc.DistributionCalculator->Set(D::dfModelCurves, false);
  if (Doc.Preset && Doc.Preset->Chain) Doc.Preset->Chain->SetActiveBlockFlag(true);
  if (Doc.ProcessingImage().IsEmpty()) return;
  auto& h = State->Histograms;
  TImage128Holder& lab = State->Lab;
  {
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    const T3DLut* stage = Doc.Preset ? Stages.GetEffectStageLut(Doc.Preset->ModelCurves) : nullptr;
    if (!StageModelImage(Doc.ProcessingImage(), stage, 1, Doc.ColorSpaceContext, *lab)) return;
  }
  CalcLightnessChromaHistograms128(*lab, h[hLightness].I, h[hChromaPerL].I, true, h[hChroma].I);
  PaintCurvesHistogramBackgrounds();
}

void TDistributionView::UpdateRGBCurvesHistograms() {
  if (!Doc.DistributionCalculator) return;
  Doc.DistributionCalculator->Set(D::dfRGBCurves, false);
  if (Doc.Preset && Doc.Preset->Chain) Doc.Preset->Chain->SetActiveBlockFlag(true);
  if (Doc.ProcessingImage().IsEmpty()) return;
  auto& h = State->Histograms;
  TImage32Holder& image = State->Stage;
  {
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    const T3DLut* stage = Doc.Preset ? Stages.GetEffectStageLut(Doc.Preset->RGBCurves) : nullptr;
    if (!StageImage32(Doc.ProcessingImage(), stage, 1, *image)) return;
  }
  const uint8_t mode =
      Doc.Preset && Doc.Preset->RGBCurves ? static_cast<uint8_t>(Doc.Preset->RGBCurves->CurveMode->Value) : uint8_t(0);
  CalcHistograms(*image, &h[hLuma].I, h[hRed].I, h[hGreen].I, h[hBlue].I, mode);
  PaintCurvesHistogramBackgrounds();
}

void TDistributionView::PaintCurvesHistogramBackgrounds() {
  auto& h = State->Histograms;
  if (!h[hLightness].I.Data) return;
  const auto paint = [](TEnvelopeGraphBox* box, const TSample32& histogram) {
    if (!box || box->width() <= 3 || box->height() <= 0) return;
    TBitmap b(box->width(), box->height(), pf32bit);
    DrawImageToGraphic(histogram, b, false);
    box->SetBackground(b);
    box->update();
  };
  const TModelCurvesPage* model = Pages.ModelCurves;
  const TRGBCurvesPage* rgb = Pages.RGBCurves;
  const int32_t sat = model ? model->SatLumRadioGroup->ItemIndex() : 0;
  paint(model ? model->CurvesSaturationLuminanceGraphBox : nullptr, sat == 0   ? h[hLightness].I
                                                                    : sat == 1 ? h[hChromaPerL].I
                                                                               : h[hChroma].I);
  const int32_t item = rgb ? std::clamp(rgb->CurvesMRGBRadioGroup->ItemIndex(), 0, 3) : 0;
  paint(rgb ? rgb->CurvesMRGBGraphBox : nullptr, h[static_cast<size_t>(hLuma + item)].I);
}

// ---- Tools page ----

void TDistributionView::UpdateMaskHistograms() {
  if (PageIndex() != piMask || Doc.ProcessingImage().IsEmpty()) return;
  Doc.DistributionCalculator->Set(D::dfToolsPageMaskCurves, false);
  auto& h = State->Histograms;
  TImage32Holder& image = State->Stage;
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
  HistogramBounds(h[hMask1].I, State->MaskFirstBin, State->MaskLastBin);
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
  if (!Pages.Mask) return;
  const auto& boxes = Pages.Mask->MaskCurveEnvelopeGraphBoxes;
  paint(boxes[0], MaskStripIndex(channel), h[hMask1].I);
  if (three) {
    paint(boxes[1], 10, h[hMask2].I);
    paint(boxes[2], 8, h[hMask3].I);
  }
}

void TDistributionView::MaskHistogramBounds(int32_t& first, int32_t& last) const {
  first = State->MaskFirstBin;
  last = State->MaskLastBin;
}

void TDistributionView::MaskHistogramRange(int32_t& lo, int32_t& hi) {
  UpdateMaskHistograms();
  MaskHistogramBounds(lo, hi);
}

// ---- handlers ----

void TDistributionView::Updatehistograms1Click() {
  if (!Doc.DistributionCalculator || !Controls.PageSelector) return;
  D& d = *Doc.DistributionCalculator;
  switch (PageIndex()) {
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
  emit PageRedrawWanted();
}

void TDistributionView::ColordistributiononABandCLCheckBoxClick() {
  if (Doc.DistributionCalculator) {
    Doc.DistributionCalculator->Set(D::dfABPage, true);
    Doc.DistributionCalculator->Set(D::dfCLPage, true);
  }
  emit PageRedrawWanted();
}

void TDistributionView::Curves2DTabSheetShow() {
  if (Doc.DistributionCalculator) Draw2DCurvesDistribution(Doc.DistributionCalculator->Get(D::dfCurves2D));
}

void TDistributionView::UpdateImageStateLabel() {
  const bool compare = Controls.Compare && Controls.Compare->State();
  const bool mask = Doc.Preset && Doc.Preset->Mask && Doc.Preset->Mask->Preview->GetBoolean();
  State->ImageStateCaption = ImageStateCaption(compare, mask);
  if (Controls.ImageView) Controls.ImageView->setWindowTitle(QString::fromStdString(State->ImageStateCaption));
}
