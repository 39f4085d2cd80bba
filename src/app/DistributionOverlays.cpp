#include "app/DistributionOverlays.h"

#include <algorithm>
#include <vector>

#include "app/CLPlaneGeometry.h"
#include "base/ImageHolder.h"
#include "base/ImageRowWorkers.h"
#include "base/ImagesVariableBits.h"
#include "lut/LUTColorOperations.h"
#include "lut/LUTInProfile.h"
#include "lut/Lib3DLUT.h"
#include "pipeline/units/LUTProcessing_2DCurves.h"
#include "platform/TBitmap.h"

std::string Tr(const std::string& text);

namespace {

using vantorel::detail::RunParts;
using vantorel::detail::SplitRowRanges;

bool Usable(const T3DLut* lut, int32_t minLevels) {
  return lut && lut->NumLevels > minLevels && lut->HasPlanes();
}

// Row stripes of an image of Height rows and Pixels pixels: body(part, first
// row, row count) on the image workers.
template <class Body>
void ForEachStripe(int32_t height, int64_t pixels, Body body) {
  const std::vector<int64_t> bounds = SplitRowRanges(height, pixels);
  if (bounds.size() < 2) return;
  RunParts(static_cast<int64_t>(bounds.size() - 1), [&](int64_t part) {
    const int32_t first = static_cast<int32_t>(bounds[static_cast<size_t>(part)]);
    body(part, first, static_cast<int32_t>(bounds[static_cast<size_t>(part) + 1]) - first);
  });
}

int64_t StripeCount(int32_t height, int64_t pixels) {
  const std::vector<int64_t> bounds = SplitRowRanges(height, pixels);
  return bounds.size() < 2 ? 0 : static_cast<int64_t>(bounds.size() - 1);
}

TImage128 RowsOf(TImage128& image, int32_t first, int32_t rows) {
  TImage128 view{};
  view.Width = image.Width;
  view.Height = rows;
  view.Size = static_cast<int64_t>(rows) * image.Width;
  view.Data = image.Data + static_cast<int64_t>(first) * image.Width;
  return view;
}

// Adds per-stripe counts to the alpha of Plot, capped at 255.
void AddCounts(TImage32& plot, const std::vector<std::vector<uint32_t>>& tables) {
  for (int64_t c = 0; c < plot.Size; ++c) {
    uint64_t n = plot.Data[c] >> 24;
    for (const std::vector<uint32_t>& t : tables)
      if (!t.empty()) n += t[static_cast<size_t>(c)];
    plot.Data[c] = (plot.Data[c] & 0xFFFFFFu) | static_cast<uint32_t>(std::min<uint64_t>(n, 255)) << 24;
  }
}

bool HasPixels(const TImage32& image) { return image.Data && image.Size > 0 && image.Width > 0 && image.Height > 0; }

}  // namespace

// ---- the image as a unit sees it ----

bool StageModelImage(const TImageVBPP& source, const T3DLut* stage, int32_t minLevels,
                     const TColorModelPreferences& fallback, TImage128& out) {
  if (source.IsEmpty()) return false;
  const int32_t w = source.GetWidth(), h = source.GetHeight();
  TImage128::Realloc(out, w, h);
  if (!out.Data) return false;
  const bool mapped = Usable(stage, minLevels);
  const TColorModelPreferences prefs = mapped ? stage->ColorModel : fallback;
  const auto run = [&](const T3DLut* lut) {
    ForEachStripe(h, static_cast<int64_t>(w) * h, [&](int64_t, int32_t first, int32_t rows) {
      TImageVBPP band;
      TImageVBPP::GetBand(band, source, first, rows);
      TImage128 view = RowsOf(out, first, rows);
      TImage128::FromImageVBPP(view, band, false);
      band.ReleaseView();
      if (lut) T3DLut::ProcessImage128(lut, view, view, 1.0f, true);
      ProcessColorModelConversionImage128(view, view, lcsProfileRGB, lcsCustom, prefs);
    });
  };
  if (mapped)
    vantorel::detail::WithLutInProfileRGB(*stage, [&](const T3DLut& l) { run(l.NumLevels > 0 ? &l : nullptr); });
  else
    run(nullptr);
  return true;
}

bool StageImage32(const TImageVBPP& source, const T3DLut* stage, int32_t minLevels, TImage32& out) {
  if (source.IsEmpty()) return false;
  const int32_t w = source.GetWidth(), h = source.GetHeight();
  TImage32::Realloc(out, w, h);
  if (!out.Data) return false;
  const bool mapped = Usable(stage, minLevels);
  const auto run = [&](const T3DLut* lut) {
    ForEachStripe(h, static_cast<int64_t>(w) * h, [&](int64_t, int32_t first, int32_t rows) {
      TImageVBPP band;
      TImageVBPP::GetBand(band, source, first, rows);
      TImage32 view{};
      TImage32::AliasRows(view, out, first, rows);
      if (lut)
        lut->ProcessImageVBPP(band, view, false, true);
      else
        band.CopyToImage32(view);
      band.ReleaseView();
    });
  };
  if (mapped)
    vantorel::detail::WithLutInProfileRGB(*stage, [&](const T3DLut& l) { run(l.NumLevels > 0 ? &l : nullptr); });
  else
    run(nullptr);
  return true;
}

// ---- A/B plane ----

TPlotPlacement ABPlotPlacement(int32_t width, int32_t height, int32_t zoomX, int32_t zoomY) {
  TPlotPlacement at;
  at.Ox = (width - 2) / 2;
  at.Oy = (height - 2) / 2;
  at.Sa = zoomX != 0 ? 10.0 * (width - 2) / zoomX : 0.0;
  at.Sb = zoomY != 0 ? 10.0 * (height - 2) / zoomY : 0.0;
  return at;
}

void CountABDistribution(const TImage128& lab, TImage32& high, TImage32* low, const TPlotPlacement& at,
                         double split) {
  if (!lab.Data || lab.Size <= 0 || !HasPixels(high)) return;
  const int64_t parts = StripeCount(lab.Height, lab.Size);
  // Each stripe plots into zeroed images of its own: the placement stays the
  // plotting routines' own, and the stripes' counts add up afterwards.
  std::vector<TImage32Holder> highs, lows;
  for (int64_t p = 0; p < parts; ++p) {
    highs.emplace_back(high.Width, high.Height);
    TImage32::Clear(*highs.back());
    if (low && HasPixels(*low)) {
      lows.emplace_back(low->Width, low->Height);
      TImage32::Clear(*lows.back());
    }
  }
  TImage128 source = lab;
  ForEachStripe(lab.Height, lab.Size, [&](int64_t part, int32_t first, int32_t rows) {
    const TImage128 view = RowsOf(source, first, rows);
    TImage32& h = *highs[static_cast<size_t>(part)];
    if (!low)
      PlotABDistribution(view, h, at);
    else if (!lows.empty())
      PlotABDensitySplit(view, h, *lows[static_cast<size_t>(part)], split, at);
    else {
      TImage32 none{};
      PlotABDensitySplit(view, h, none, split, at);
    }
  });
  const auto merge = [](TImage32& plot, std::vector<TImage32Holder>& parts) {
    std::vector<std::vector<uint32_t>> tables(parts.size());
    for (size_t p = 0; p < parts.size(); ++p) {
      const TImage32& image = *parts[p];
      if (!image.Data) continue;
      tables[p].resize(static_cast<size_t>(image.Size));
      for (int64_t c = 0; c < image.Size; ++c) tables[p][static_cast<size_t>(c)] = image.Data[c] >> 24;
    }
    AddCounts(plot, tables);
  };
  merge(high, highs);
  if (low && !lows.empty()) merge(*low, lows);
}

// ---- C/L planes ----

void CLPlotPixel(int32_t gridX, int32_t gridY, int32_t width, int32_t height, int32_t zoomX, int32_t zoomY,
                 int32_t& x, int32_t& y) {
  const int64_t px = zoomX != 0 ? (int64_t(gridX) + 1000) * (width - 2) / zoomX : 0;
  const int64_t py = zoomY != 0 ? (1000 - int64_t(gridY)) * (height - 2) / zoomY : 0;
  x = static_cast<int32_t>(std::clamp<int64_t>(px, 0, std::max(0, width - 2)));
  y = static_cast<int32_t>(std::clamp<int64_t>(py, 0, std::max(0, height - 1)));
}

void CountCLDistribution(const TImage128& lab, const TCLPlaneGeometry& geometry, TImage32& la, int32_t zoomXA,
                         int32_t zoomYA, TImage32& lb, int32_t zoomXB, int32_t zoomYB) {
  if (!lab.Data || lab.Size <= 0 || !HasPixels(la) || !HasPixels(lb)) return;
  const int64_t parts = StripeCount(lab.Height, lab.Size);
  std::vector<std::vector<uint32_t>> tablesA(static_cast<size_t>(parts)), tablesB(static_cast<size_t>(parts));
  TImage128 source = lab;
  ForEachStripe(lab.Height, lab.Size, [&](int64_t part, int32_t first, int32_t rows) {
    std::vector<uint32_t>& a = tablesA[static_cast<size_t>(part)];
    std::vector<uint32_t>& b = tablesB[static_cast<size_t>(part)];
    a.assign(static_cast<size_t>(la.Size), 0);
    b.assign(static_cast<size_t>(lb.Size), 0);
    const TImage128 view = RowsOf(source, first, rows);
    for (int64_t i = 0; i < view.Size; ++i) {
      const TBGRAPixel128& p = view.Data[i];
      if (!(p.A > 0)) continue;
      int32_t gx = 0, gy = 0, x = 0, y = 0;
      geometry.ToGrid1(p.R, p.G, p.B, gx, gy);
      CLPlotPixel(gx, gy, la.Width, la.Height, zoomXA, zoomYA, x, y);
      const size_t cellA = static_cast<size_t>(int64_t(y) * la.Width + x);
      ++a[cellA];
      if (x + 1 < la.Width) ++a[cellA + 1];
      geometry.ToGrid2(p.R, p.G, p.B, gx, gy);
      CLPlotPixel(gx, gy, lb.Width, lb.Height, zoomXB, zoomYB, x, y);
      const size_t cellB = static_cast<size_t>(int64_t(y) * lb.Width + x);
      ++b[cellB];
      if (x + 1 < lb.Width) ++b[cellB + 1];
    }
  });
  AddCounts(la, tablesA);
  AddCounts(lb, tablesB);
}

// ---- 2D curves ----

bool Curves2DIntermediateTransforms(T2DCurvesAdjustments& unit, int32_t size, const TColorModelPreferences& prefs,
                                    T3DLut& afterRB, T3DLut& afterRG) {
  T3DLut in, out;
  for (T3DLut* l : {&in, &out, &afterRB, &afterRG}) {
    if (!l->SetSize(size)) return false;
    l->SetDefault();
  }
  unit.PreviewStep = 0;
  unit.PreviewLattice = nullptr;
  TColorModelPreferences context = prefs;
  unit.Process2i(&in, &afterRB, &afterRG, &out, &context);
  // A switched-off R/G lattice leaves its stage as it came: the colours after
  // the R/B lattice.
  if (!unit.RGEnabled->GetBoolean()) afterRG.CopyRGBFrom(afterRB);
  return true;
}

void Draw2DCurvesPlots(const TImage32& stageImage, const T3DLut& afterRB, const T3DLut& afterRG,
                       uint32_t background, TBitmap& rg, TBitmap& rb, TBitmap& gb) {
  Draw2DCurvesDistributionFromStages(stageImage, rg, rb, afterRG, afterRB, background, gb);
}

// ---- histograms ----

void HistogramBounds(const TSample32& histogram, int32_t& first, int32_t& last) {
  first = 0;
  last = std::max(0, histogram.Count - 1);
  if (!histogram.Data || histogram.Count <= 0) return;
  int32_t i = 0;
  while (i < histogram.Count && histogram.Data[i] == 0) ++i;
  if (i == histogram.Count) return;
  first = i;
  int32_t j = histogram.Count - 1;
  while (j > 0 && histogram.Data[j] == 0) --j;
  last = j;
}

// ---- the image view's caption ----

std::string ImageStateCaption(bool compare, bool maskPreview) {
  std::string caption = compare ? Tr("After") : std::string();
  if (maskPreview) caption += Tr("Mask");
  return caption;
}
