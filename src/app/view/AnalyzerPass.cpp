#include "app/view/AnalyzerPass.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "base/ImageRowWorkers.h"
#include "base/Rounding.h"
#include "colour/ColorHSL.h"
#include "controls/ImageStatistics.h"
#include "controls/ScopeDrawing.h"
#include "lut/Lib3DLUTMaskAlpha.h"

namespace {

template <class T>
std::shared_ptr<const T> Share(std::shared_ptr<T> p) {
  return std::shared_ptr<const T>(std::move(p));
}

bool HasPixels(const TImage32& image) { return image.Data && image.Size > 0; }

// Rows First .. First + Count - 1 of Image take the ramp's pixels, centred
// as the curve drawing centres its 256 columns.
void CopyRampRows(const TImage32& ramp, TImage32& image, int32_t first, int32_t count) {
  if (!HasPixels(ramp) || !HasPixels(image)) return;
  const int32_t w = std::min(image.Width, ramp.Width), x0 = (image.Width - w) / 2;
  for (int32_t y = first; y < first + count && y < image.Height; ++y)
    std::copy(ramp.Data, ramp.Data + w, image.Data + int64_t(y) * image.Width + x0);
}

std::shared_ptr<TAnalyzerHistograms> ComputeHistograms(const TImage32& source, int32_t kind) {
  auto h = std::make_shared<TAnalyzerHistograms>();
  h->Kind = kind;
  for (TSample32Holder* s : {&h->Red, &h->Green, &h->Blue}) {
    TSample32::Alloc(s->I, 256);
    TSample32::Clear(s->I);
  }
  TImage64::Alloc(h->BinColors.I, 256, 1);
  if (h->BinColors->Data) std::fill(h->BinColors->Data, h->BinColors->Data + 256, TRGBAPixel64{});
  if (!HasPixels(source)) return h;
  switch (kind) {
    case hkRGB:
      CalcHistograms(source, nullptr, h->Red.I, h->Green.I, h->Blue.I, 0);
      break;
    case hkSaturation:
      CalcSaturationHistogram(source, h->Red.I);
      TSample32::Copy(h->Green.I, h->Red.I);
      TSample32::Copy(h->Blue.I, h->Red.I);
      break;
    case hkLuminance:
      CalcLumaHistogramColored(source, h->BinColors.I, h->Red.I);
      break;
    case hkSaturationByLuma:
      CalcSaturationByLumaHistogram(source, h->BinColors.I, h->Red.I);
      break;
    default:
      CalcHueHistogram(source, h->BinColors.I, h->Red.I);
      break;
  }
  return h;
}

// The waveform page (Width x Height - 1), or the RGB parade.
void BuildAnalyzerWaveform(const TAnalyzerOptions& o, const TImage32& source, TImage32& waveform) {
  if (!HasPixels(waveform)) return;
  if (o.WaveformParade)
    BuildWaveform2(source, waveform, true, o.WaveformScaleWidth);
  else
    BuildWaveform(source, waveform, true, o.WaveformScaleWidth);
}

// The colour-sorted strip; black without a source.
void BuildAnalyzerColorSort(const TAnalyzerOptions& o, const TImage32& source, TImage32& strip) {
  if (!strip.Data) return;
  std::fill(strip.Data, strip.Data + strip.Size, 0u);
  if (HasPixels(source)) BuildColorSortStrip(source, strip, o.SortByHue);
}

// The vectorscope at the options' turn, projection and zoom step; black
// without a source.
void BuildAnalyzerVectorscope(const TAnalyzerOptions& o, const TImage32& source, TImage32& scope) {
  if (!scope.Data) return;
  std::fill(scope.Data, scope.Data + scope.Size, 0u);
  if (HasPixels(source))
    BuildVectorscope(source, scope, o.VectorscopeCube, false, o.VectorscopeAngle, float(o.VectorscopeZoom + 1));
}

// The average, darkest and brightest colours; all black without a source.
void SetAnalyzerAverages(const TImage32& source, TAnalyzerResults& next) {
  uint32_t darkest = 0, brightest = 0;
  next.Average = HasPixels(source) ? CalcAverageColor(source, darkest, brightest, true) : 0;
  next.Darkest = HasPixels(source) ? darkest : 0;
  next.Brightest = HasPixels(source) ? brightest : 0;
  next.HasAverages = true;
}

// The statistics of the LUT (empty without one), on a copy of its own.
std::shared_ptr<TLutStatistics> LutStatisticsOf(const T3DLut* lut) {
  auto statistics = std::make_shared<TLutStatistics>();
  if (lut) {
    T3DLUTWithStatistics copy;
    copy.CopyFrom(lut);
    TLutStatistics::Calculate(*statistics, copy);
  }
  return statistics;
}

// The picture inside Image's margins, the border the view puts around a
// picture it fits: a copy in Picture, or Image itself when it has no
// border; null when nothing of the picture is left.
const TImage32* PictureOnly(const TImage32& image, TImage32Holder& picture) {
  const int32_t left = std::clamp(image.MarginLeft, 0, image.Width);
  const int32_t top = std::clamp(image.MarginTop, 0, image.Height);
  const int32_t right = image.Width - std::clamp(image.MarginRight, 0, image.Width - left);
  const int32_t bottom = image.Height - std::clamp(image.MarginBottom, 0, image.Height - top);
  if (left == 0 && top == 0 && right == image.Width && bottom == image.Height) return &image;
  if (right <= left || bottom <= top) return nullptr;
  TImage32::Realloc(picture.I, right - left, bottom - top);
  TImage32& out = picture.I;
  if (!HasPixels(out)) return nullptr;
  out.MarginLeft = out.MarginRight = out.MarginTop = out.MarginBottom = 0;
  for (int32_t y = 0; y < out.Height; ++y) {
    const uint32_t* row = image.Data + int64_t(y + top) * image.Width + left;
    std::copy(row, row + out.Width, out.Data + int64_t(y) * out.Width);
  }
  return &out;
}

// The border of Image as Into's: the masked copy keeps the source's.
void TakeMargins(TImage32& into, const TImage32& image) {
  into.MarginLeft = image.MarginLeft;
  into.MarginRight = image.MarginRight;
  into.MarginTop = image.MarginTop;
  into.MarginBottom = image.MarginBottom;
}

}  // namespace

// ---- the pieces ----

const TImage32* AnalyzerSource(const TAnalyzerOptions& o, const TImage32* rendered, const TImageVBPP* processing,
                               TImage32Holder& source, TImage32Holder& before, TImage32Holder& picture) {
  const TImage32* picked = nullptr;
  // The mask reads the qualifier's own pixels, 8 or 16 bits a channel: an
  // 8-bit value v reads as v/255, exactly as its 16-bit widening v*257 reads
  // as v*257/65535, so no widened copy is made.
  const TImage32* maskInput32 = nullptr;
  const TImage64* maskInput64 = nullptr;
  if (o.Source == 1) {
    if (o.Reference) picked = &o.Reference->I;
    if (picked && HasPixels(*picked) && o.Mode != 0) maskInput32 = picked;
  } else {
    if (o.ShowBefore && processing) {
      processing->CopyToImage32(before.I);
      picked = &before.I;
    } else {
      picked = rendered;
    }
    if (processing && o.Mode != 0) {
      if (processing->Is16()) {
        maskInput64 = &processing->Image64;
      } else if (HasPixels(processing->Image32)) {
        maskInput32 = &processing->Image32;
      }
    }
  }
  if (!picked || !HasPixels(*picked)) return nullptr;
  // The whole picture is analysed where it is; the view's border around it
  // is no part of it.
  if (o.Mode == 0) return PictureOnly(*picked, picture);
  // Masked: nothing to weigh (a single pixel or none) leaves the source
  // empty, as does a mask that cannot be applied. The scratch keeps its
  // block from pass to pass.
  if (picked->Size <= 1) return nullptr;
  TImage32::Realloc(source.I, picked->Width, picked->Height);
  TImage32& masked = source.I;
  if (!masked.Data) return nullptr;
  const auto fits = [&](const auto* input) {
    return input && input->Data && input->Width == picked->Width && input->Height == picked->Height;
  };
  const bool usable = o.MaskLut && o.MaskLut->NumLevels > 1 && (fits(maskInput32) || fits(maskInput64));
  const bool invert = o.Mode != 1;
  if (!usable) {
    // Without a mask nothing is inside it and everything outside.
    if (o.Mode == 2) return PictureOnly(*picked, picture);
    std::fill(masked.Data, masked.Data + masked.Size, 0u);
  } else if (maskInput64 ? !MaskImageAlpha(*o.MaskLut, *maskInput64, *picked, masked, invert)
                         : !MaskImageAlpha(*o.MaskLut, *maskInput32, *picked, masked, invert)) {
    // A mask the fast loop refuses goes to the per-pixel routine, which
    // tells why.
    TImage64Holder widened;
    if (!maskInput64) TImage64::CopyFromImage32(widened.I, *maskInput32);
    const TImage64& qualifier = maskInput64 ? *maskInput64 : widened.I;
    if (invert)
      o.MaskLut->ProcessMaskAlphaInverted64(qualifier, *picked, masked);
    else
      o.MaskLut->ProcessMaskAlpha64(qualifier, *picked, masked);
  }
  TakeMargins(masked, *picked);
  return PictureOnly(masked, picture);
}

void CalcAnalyzerLutCurves(const TAnalyzerOptions& o, const T3DLut* lut, TImage32& curves) {
  TImage32::Realloc(curves, AnalyzerCurvesWidth, AnalyzerCurvesHeight);
  if (!HasPixels(curves)) return;
  const uint32_t c = o.CurvesLockToNeutral ? AnalyzerNeutralCurveColor : (o.PickerSourceColor & 0xFFFFFF);
  TImage32Holder ramp(256, 1);
  if (!ramp->Data) return;
  if (o.CurvesOppositeColors)
    FillGradient2(ramp.I, c);
  else
    FillGradient(ramp.I, c);
  TImage32Holder processed(256, 1);
  if (!processed->Data) return;
  TImage32::Copy(processed.I, ramp.I);
  if (!o.ShowBefore && lut && lut->NumLevels > 1) lut->ProcessImage(ramp.I, processed.I, false);
  BuildCurveImage(ramp.I, curves, true, c, 80, true);
  BuildCurveImage(processed.I, curves, false, o.PickerSourceColor & 0xFFFFFF, 255, false);
  // The curves reach row 256 where a channel is 0: the strips go on last,
  // so they show the ramps whole.
  CopyRampRows(ramp.I, curves, AnalyzerRampRowsBefore, AnalyzerRampRows);
  CopyRampRows(processed.I, curves, AnalyzerRampRowsProcessed, AnalyzerRampRows);
}

void BuildAnalyzerColorCircle(const TAnalyzerOptions& o, const TImage32& wheel, const T3DLut* lut, TImage32& circle) {
  TImage32::Realloc(circle, wheel.Width, wheel.Height);
  if (!HasPixels(circle) || !HasPixels(wheel)) return;
  const bool throughLut = !o.ShowBefore && lut && lut->NumLevels > 1;
  if (o.Mode == 1) {
    if (o.MaskLut && o.MaskLut->NumLevels > 1) {
      if (!MaskImageAlpha(*o.MaskLut, wheel, wheel, circle, false))
        o.MaskLut->ProcessMaskAlphaInverted(wheel, wheel, circle);
    }
    else
      std::fill(circle.Data, circle.Data + circle.Size, 0u);
    if (throughLut) lut->ProcessImage(circle, circle, false);
  } else if (throughLut) {
    lut->ProcessImage(wheel, circle, false);
  } else {
    TImage32::Copy(circle, wheel);
  }
}

// ---- the pass ----

struct TAnalyzerPass::TBlockShelf {
  // Enough for the picture pages of two sets.
  static constexpr size_t Capacity = 12;
  std::mutex Lock;
  std::vector<std::unique_ptr<TImage32Holder>> Blocks;
};

std::shared_ptr<TImage32Holder> TAnalyzerPass::TakeImage(int32_t width, int32_t height) {
  std::unique_ptr<TImage32Holder> block;
  {
    std::lock_guard lock(FShelf->Lock);
    auto& blocks = FShelf->Blocks;
    // Only a block of this very shape: it keeps its pages.
    auto it = std::find_if(blocks.begin(), blocks.end(),
                           [&](const auto& b) { return b->I.Width == width && b->I.Height == height; });
    if (it != blocks.end()) {
      block = std::move(*it);
      blocks.erase(it);
    }
  }
  if (!block) block = std::make_unique<TImage32Holder>();
  // As a fresh holder: the shape asked for (no block for an empty one) and
  // no margins; the pixels are the page's to write.
  if (width > 0 && height > 0)
    TImage32::Realloc(block->I, width, height);
  else
    TImage32::Realloc(block->I, 0, 0);
  block->I.MarginLeft = block->I.MarginRight = block->I.MarginTop = block->I.MarginBottom = 0;
  std::weak_ptr<TBlockShelf> home = FShelf;
  return std::shared_ptr<TImage32Holder>(block.release(), [home](TImage32Holder* p) {
    std::unique_ptr<TImage32Holder> owned(p);
    const std::shared_ptr<TBlockShelf> shelf = home.lock();
    if (!shelf || !owned->I.Data) return;
    try {
      std::lock_guard lock(shelf->Lock);
      // The oldest goes first: shapes no page asks for any more (a resized
      // scope) do not stay.
      if (shelf->Blocks.size() >= TBlockShelf::Capacity) shelf->Blocks.erase(shelf->Blocks.begin());
      shelf->Blocks.push_back(std::move(owned));
    } catch (...) {
      // No room on the shelf: the block is simply freed.
    }
  });
}

void TAnalyzerPass::SetOptions(std::shared_ptr<const TAnalyzerOptions> options) {
  if (!options) options = std::make_shared<TAnalyzerOptions>();
  std::lock_guard lock(FLock);
  FOptions = std::move(options);
}

std::shared_ptr<const TAnalyzerOptions> TAnalyzerPass::Options() const {
  std::lock_guard lock(FLock);
  return FOptions;
}

std::shared_ptr<const TAnalyzerResults> TAnalyzerPass::Published() const {
  std::lock_guard lock(FLock);
  return FPublished;
}

// What a pass has so far: the options and inputs it runs with, the set it
// fills, and the buffers of the pages beside the image until they join it.
struct TAnalyzerPass::TRun {
  TRun(const TAnalyzerOptions& o, const TAnalyzerInputs& in, bool vectorscopeOnly)
      : O(o), In(in), VectorscopeOnly(vectorscopeOnly) {}
  const TAnalyzerOptions& O;
  const TAnalyzerInputs& In;
  const bool VectorscopeOnly;
  std::shared_ptr<TAnalyzerResults> Next;
  const T3DLut* Lut = nullptr;  // null unless it has levels to apply
  // The rendered image the pages read, and where it is copied meanwhile.
  const TImage32* Rendered = nullptr;
  TImage32* CopyTo = nullptr;
  TImage32 RenderedView;
  std::shared_ptr<TLutStatistics> Statistics;
  std::shared_ptr<TImage32Holder> LutCurves, ColorCircle;
};

bool TAnalyzerPass::Run(const TAnalyzerInputs& in, bool vectorscopeOnly) {
  std::lock_guard lock(FRunLock);
  const std::shared_ptr<const TAnalyzerOptions> options = Options();
  if (!options->Active) return true;
  try {
    const std::shared_ptr<const TAnalyzerResults> previous = Published();
    TRun run(*options, in, vectorscopeOnly);
    run.Next = std::make_shared<TAnalyzerResults>(*previous);
    run.Next->Options = options;
    run.Next->GradientDue = false;
    TakeRendered(run);
    run.Lut = in.CurrentLut && in.CurrentLut->NumLevels > 1 ? in.CurrentLut.get() : nullptr;
    if (!FShelf) FShelf = std::make_shared<TBlockShelf>();
    // The pages that do not read the image (and the copy) run on a worker
    // of their own while this thread works through the image's pages:
    // each side fills only its own buffers.
    vantorel::detail::RunParts(2, [&](int64_t part) {
      if (part == 0)
        ImagePages(run);
      else
        PagesBesideTheImage(run);
    });
    if (!vectorscopeOnly) {
      run.Next->GradientDue = options->Page(TAnalyzerPanel::GradientAnalyzer);
      if (run.Statistics) run.Next->Statistics = Share(std::move(run.Statistics));
      if (run.LutCurves) run.Next->LutCurves = Share(std::move(run.LutCurves));
      if (run.ColorCircle) run.Next->ColorCircle = Share(std::move(run.ColorCircle));
    }
    Publish(std::move(run.Next), previous);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TAnalyzerPass::TakeRendered(TRun& run) {
  // The renderer's buffer is rewritten by its next pass: keep a copy for
  // the passes the GUI thread runs in between.
  const TImage32* rendered = run.In.Rendered;
  // The copy is made beside the pages: they read the renderer's buffer,
  // which stays as it is while its own thread runs this pass, through a
  // header shaped like the copy (no margins), so they see what they would
  // see in the copy.
  if (rendered) {
    // A block of a set nobody reads any more is used again: fresh blocks
    // of this size cost a page fault per page.
    std::shared_ptr<TImage32Holder> copy = std::move(FSpareRendered);
    if (!copy) copy = std::make_shared<TImage32Holder>();
    TImage32::Realloc(copy->I, rendered->Width, rendered->Height);
    // The copy keeps the border around the picture: the pages read the
    // picture alone.
    TakeMargins(copy->I, *rendered);
    if (HasPixels(*rendered) && copy->I.Data) {
      run.CopyTo = &copy->I;
      run.RenderedView = copy->I;
      run.RenderedView.Data = rendered->Data;
    }
    run.Next->Rendered = Share(std::move(copy));
  }
  // Otherwise the pages read the kept copy: the same pixels, and a buffer
  // nobody writes any more.
  if (run.CopyTo)
    run.Rendered = &run.RenderedView;
  else if (run.Next->Rendered)
    run.Rendered = &run.Next->Rendered->I;
}

void TAnalyzerPass::ImagePages(TRun& run) {
  const TAnalyzerOptions& o = run.O;
  TAnalyzerResults& next = *run.Next;
  const TImage32* picked = AnalyzerSource(o, run.Rendered, run.In.Processing, FScratch, FBefore, FPicture);
  TImage32Holder empty;
  const TImage32& source = picked ? *picked : empty.I;
  if (!run.VectorscopeOnly) {
    if (o.Page(TAnalyzerPanel::Histogram)) next.Histograms = ComputeHistograms(source, o.HistogramKind);
    if (o.Page(TAnalyzerPanel::Waveform)) {
      auto w = TakeImage(o.WaveformWidth, o.WaveformHeight - 1);
      BuildAnalyzerWaveform(o, source, w->I);
      next.Waveform = Share(std::move(w));
    }
    if (o.Page(TAnalyzerPanel::ColorSort)) {
      auto strip = TakeImage(AnalyzerSortWidth, AnalyzerSortHeight);
      BuildAnalyzerColorSort(o, source, strip->I);
      next.ColorSort = Share(std::move(strip));
    }
  }
  if (o.Page(TAnalyzerPanel::Vectorscope)) {
    const int32_t size = std::max(o.VectorscopeSize, 1);
    auto v = TakeImage(size, size);
    BuildAnalyzerVectorscope(o, source, v->I);
    next.Vectorscope = Share(std::move(v));
  }
  if (!run.VectorscopeOnly) SetAnalyzerAverages(source, next);
}

void TAnalyzerPass::PagesBesideTheImage(TRun& run) {
  if (run.CopyTo) TImage32::Copy(*run.CopyTo, *run.In.Rendered);
  if (run.VectorscopeOnly) return;
  const TAnalyzerOptions& o = run.O;
  if (o.Page(TAnalyzerPanel::LutStatistics)) run.Statistics = LutStatisticsOf(run.Lut);
  if (o.Page(TAnalyzerPanel::LutCurves)) {
    run.LutCurves = TakeImage(AnalyzerCurvesWidth, AnalyzerCurvesHeight);
    CalcAnalyzerLutCurves(o, run.Lut, run.LutCurves->I);
  }
  if (o.Wheel && HasPixels(o.Wheel->I)) {
    run.ColorCircle = TakeImage(o.Wheel->I.Width, o.Wheel->I.Height);
    BuildAnalyzerColorCircle(o, o.Wheel->I, run.Lut, run.ColorCircle->I);
  }
}

void TAnalyzerPass::Publish(std::shared_ptr<TAnalyzerResults> next,
                            const std::shared_ptr<const TAnalyzerResults>& previous) {
  {
    std::lock_guard lock(FLock);
    next->Generation = FPublished->Generation + 1;
    FPublished = std::move(next);
  }
  // Only this pass holds the replaced set: nobody can reach its copy of
  // the render any more.
  std::shared_ptr<const TImage32Holder> old = previous->Rendered;
  if (previous.use_count() == 1 && old.use_count() == 2) {
    FSpareRendered = std::const_pointer_cast<TImage32Holder>(std::move(old));
  }
}

// ---- read-outs ----

THistogramMarks AnalyzerHistogramMarks(int32_t kind, int32_t r, int32_t g, int32_t b) {
  THistogramMarks m;
  switch (kind) {
    case hkRGB:
      m.Red = r, m.Green = g, m.Blue = b;
      break;
    case hkSaturation:
      m.Mark = std::max({r, g, b}) - std::min({r, g, b});
      break;
    case hkLuminance:
    case hkSaturationByLuma:
      m.Mark = (4 * r + 10 * g + 2 * b) >> 4;
      break;
    default:
      m.Mark = HueByte(r, g, b);
      break;
  }
  return m;
}

void DrawAnalyzerHistogram(const TAnalyzerHistograms& h, int32_t r, int32_t g, int32_t b, TImage32& image) {
  if (!HasPixels(image)) return;
  const THistogramMarks m = AnalyzerHistogramMarks(h.Kind, r, g, b);
  switch (h.Kind) {
    case hkRGB:
      DrawRGBHistogram(h.Red.I, h.Green.I, h.Blue.I, image, true, m.Red, m.Green, m.Blue);
      break;
    case hkSaturation:
      DrawLHistogram(h.Red.I, image, true, m.Mark);
      break;
    default:
      DrawLHistogram2(h.Red.I, image, h.BinColors.I, m.Mark, true);
      break;
  }
}

TGradientAnalyzerLabels GradientAnalyzerLabelTexts(double hueMin, double hueMax, double satMin, double satMax,
                                                   const std::string& huePrefix, const std::string& rangePrefix,
                                                   const std::string& satPrefix) {
  const auto round = [](double v) { return std::to_string(RoundHalfEven<int64_t>(v)); };
  const auto turn = [](double v) { return v - std::floor(v); };
  const std::string degree = "\xC2\xB0";
  TGradientAnalyzerLabels t;
  t.MinHue = huePrefix + round(turn(hueMin) * 360) + degree;
  // The bounds follow the hue across the turn, so a gradient that winds
  // round the circle spans more than one: its range is the whole circle.
  t.HueRange = rangePrefix + round(std::clamp(hueMax - hueMin, 0.0, 1.0) * 360) + degree;
  t.MaxHue = huePrefix + round(turn(hueMax) * 360) + degree;
  t.MinSat = satPrefix + round(satMin * 100) + "%";
  t.SatRange = rangePrefix + round((satMax - satMin) * 100) + "%";
  t.MaxSat = satPrefix + round(satMax * 100) + "%";
  return t;
}
