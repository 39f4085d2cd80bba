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

TImage128 RowsOf(TImage128& image, int32_t first, int32_t rows) {
  TImage128 view{};
  view.Width = image.Width;
  view.Height = rows;
  view.Size = static_cast<int64_t>(rows) * image.Width;
  view.Data = image.Data + static_cast<int64_t>(first) * image.Width;
  return view;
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
  // The plotting routines count in stripes of their own.
  if (!low) {
    PlotABDistribution(lab, high, at);
    return;
  }
  PlotABDensitySplit(lab, high, *low, split, at);
}

// ---- C/L planes ----

void CLPlotPixel(int32_t gridX, int32_t gridY, int32_t width, int32_t height, int32_t zoomX, int32_t zoomY,
                 int32_t& x, int32_t& y) {
  const int64_t px = zoomX != 0 ? (int64_t(gridX) + 1000) * (width - 2) / zoomX : 0;
  const int64_t py = zoomY != 0 ? (1000 - int64_t(gridY)) * (height - 2) / zoomY : 0;
  x = static_cast<int32_t>(std::clamp<int64_t>(px, 0, std::max(0, width - 2)));
  y = static_cast<int32_t>(std::clamp<int64_t>(py, 0, std::max(0, height - 1)));
}

namespace {

// One coordinate of CLPlotPixel for every grid value, read from a table: a
// division per landing would cost more than the rest of the count. The
// mapping is monotonic and held at the box's edges, so grid values beyond
// the table take its end entries; where that does not hold (a zoom of 0 or
// less, or a huge one) every value is computed.
class TCLAxisMap {
public:
  // Vertical: the y coordinate for a box of Extent rows, else the x one.
  TCLAxisMap(bool vertical, int32_t extent, int32_t zoom) : FVertical(vertical), FExtent(extent), FZoom(zoom) {
    if (zoom <= 0 || zoom > (1 << 20) || extent > (1 << 20)) return;
    // x grows from grid -1000 up to -1000 + zoom; y falls from grid 1000
    // down to 1000 - (zoom + zoom / (extent - 2) + 2) at the most.
    const int64_t reach = vertical ? zoom + (extent > 2 ? zoom / (extent - 2) : 0) + 2 : zoom;
    const int64_t lo = vertical ? 1000 - reach : -1000;
    std::vector<int32_t> table(static_cast<size_t>(reach + 1));
    for (int64_t g = 0; g <= reach; ++g) table[static_cast<size_t>(g)] = Exact(static_cast<int32_t>(lo + g));
    if (table.front() != Exact(INT32_MIN) || table.back() != Exact(INT32_MAX)) return;
    FLo = lo;
    FTable = std::move(table);
  }
  // What the counting loop keeps in registers (a count stored through a
  // pointer would otherwise make it reread the map's members every pixel).
  struct TView {
    const TCLAxisMap* Map;
    const int32_t* Table;
    int64_t Lo, Last;
    int32_t operator()(int32_t grid) const {
      if (!Table) return Map->Exact(grid);
      return Table[std::clamp<int64_t>(int64_t(grid) - Lo, 0, Last)];
    }
  };
  TView View() const {
    return {this, FTable.empty() ? nullptr : FTable.data(), FLo, static_cast<int64_t>(FTable.size()) - 1};
  }

private:
  int32_t Exact(int32_t grid) const {
    int32_t x = 0, y = 0;
    if (FVertical)
      CLPlotPixel(0, grid, 3, FExtent, 1, FZoom, x, y);
    else
      CLPlotPixel(grid, 0, FExtent, 3, FZoom, 1, x, y);
    return FVertical ? y : x;
  }
  bool FVertical;
  int32_t FExtent, FZoom;
  int64_t FLo = 0;
  std::vector<int32_t> FTable;
};

}  // namespace

void CountCLDistribution(const TImage128& lab, const TCLPlaneGeometry& geometry, TImage32& la, int32_t zoomXA,
                         int32_t zoomYA, TImage32& lb, int32_t zoomXB, int32_t zoomYB) {
  if (!lab.Data || lab.Size <= 0 || !HasPixels(la) || !HasPixels(lb)) return;
  const TCLAxisMap xa(false, la.Width, zoomXA), ya(true, la.Height, zoomYA);
  const TCLAxisMap xb(false, lb.Width, zoomXB), yb(true, lb.Height, zoomYB);
  // Each pixel lands on one cell of each plot and counts there and on the
  // cell to its right (when the row has one): the counting keeps landings,
  // the merge adds the neighbours.
  CountInRowStripes(
      lab.Height, lab.Size, {&la, &lb},
      [&](int32_t first, int32_t rows, TStripeCounts* const* counts) {
        uint32_t* const a = counts[0]->N.data();
        uint32_t* const b = counts[1]->N.data();
        const TCLPlaneGeometry g = geometry;
        const TCLAxisMap::TView mxa = xa.View(), mya = ya.View(), mxb = xb.View(), myb = yb.View();
        const int64_t wa = la.Width, wb = lb.Width;
        const TBGRAPixel128* const pixels = lab.Data;
        const int64_t begin = static_cast<int64_t>(first) * lab.Width;
        const int64_t end = std::min<int64_t>(lab.Size, begin + static_cast<int64_t>(rows) * lab.Width);
        for (int64_t i = begin; i < end; ++i) {
          const TBGRAPixel128 p = pixels[i];
          if (!(p.A > 0)) continue;
          int32_t gx = 0, gy = 0;
          g.ToGrid1(p.R, p.G, p.B, gx, gy);
          ++a[mya(gy) * wa + mxa(gx)];
          g.ToGrid2(p.R, p.G, p.B, gx, gy);
          ++b[myb(gy) * wb + mxb(gx)];
        }
      },
      TStripeLanding::AlsoRight);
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
