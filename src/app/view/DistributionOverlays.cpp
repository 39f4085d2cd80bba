#include "app/document/Texts.h"
#include "app/view/DistributionOverlays.h"

#include <algorithm>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/pages/CLPlaneGeometry.h"
#include "base/ImageHolder.h"
#include "base/ImageRowWorkers.h"
#include "base/ImagesVariableBits.h"
#include "lut/LUTColorOperations.h"
#include "lut/LUTInProfile.h"
#include "lut/Lib3DLUT.h"
#include "pipeline/units/LUTProcessing_2DCurves.h"
#include "platform/TBitmap.h"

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
    ForEachStripe(h, source.GetSize(), [&](int64_t, int32_t first, int32_t rows) {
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
  if (Usable(stage, minLevels)) {
    ProcessImageVBPPInProfile(*stage, source, out, false, true);
    return true;
  }
  ForEachStripe(h, source.GetSize(), [&](int64_t, int32_t first, int32_t rows) {
    TImageVBPP band;
    TImageVBPP::GetBand(band, source, first, rows);
    TImage32 view{};
    TImage32::AliasRows(view, out, first, rows);
    band.CopyToImage32(view);
    band.ReleaseView();
  });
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
    // The table index of the grid value RoundHalfEven<int32_t>(v) would
    // give, worked out in doubles so that a run of pixels vectorises: a
    // NaN rounds to 0, and values beyond int32 (held at its ends there)
    // fall beyond the table's ends just the same.
    static int32_t IndexOf(double v, double lo, double last) {
      double r = vantorel::detail::RoundHalfEvenUnchecked(v);
      r = v == v ? r : 0.0;
      double d = r - lo;
      d = d < 0.0 ? 0.0 : d;
      d = d > last ? last : d;
      return static_cast<int32_t>(d);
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
        if (!mxa.Table || !mya.Table || !mxb.Table || !myb.Table) {
          for (int64_t i = begin; i < end; ++i) {
            const TBGRAPixel128 p = pixels[i];
            if (!(p.A > 0)) continue;
            int32_t gx = 0, gy = 0;
            g.ToGrid1(p.R, p.G, p.B, gx, gy);
            ++a[mya(gy) * wa + mxa(gx)];
            g.ToGrid2(p.R, p.G, p.B, gx, gy);
            ++b[myb(gy) * wb + mxb(gx)];
          }
          return;
        }
        // In runs: first every pixel's table indices, as ToGrid1 and ToGrid2
        // place it (a loop the compiler vectorises), then the counting.
        constexpr int64_t kRun = 256;
        int32_t iya[kRun], iyb[kRun], ixa[kRun], ixb[kRun];
        const double yalo = double(mya.Lo), yalast = double(mya.Last);
        const double yblo = double(myb.Lo), yblast = double(myb.Last);
        const double xalo = double(mxa.Lo), xalast = double(mxa.Last);
        const double xblo = double(mxb.Lo), xblast = double(mxb.Last);
        // The two boxes mostly share their height and lightness zoom.
        const bool sameY = mya.Lo == myb.Lo && mya.Last == myb.Last &&
                           std::equal(mya.Table, mya.Table + mya.Last + 1, myb.Table);
        const double k = 10 * g.Scale, sn = g.Sin, cs = g.Cos;
        for (int64_t at = begin; at < end; at += kRun) {
          const int64_t m = std::min(kRun, end - at);
          const TBGRAPixel128* const run = pixels + at;
          int64_t j = 0;
#if defined(__SSE2__)
          // Two pixels at a time: the same IEEE operations in the same order.
          const auto index2 = [](__m128d value, __m128d lo, __m128d last) {
            const __m128d shift = _mm_set1_pd(6755399441055744.0);  // as RoundHalfEvenUnchecked
            __m128d r = _mm_sub_pd(_mm_add_pd(value, shift), shift);
            r = _mm_and_pd(r, _mm_cmpord_pd(value, value));
            const __m128d d = _mm_min_pd(_mm_max_pd(_mm_sub_pd(r, lo), _mm_setzero_pd()), last);
            return _mm_cvttpd_epi32(d);
          };
          const __m128d ten = _mm_set1_pd(10.0), k2 = _mm_set1_pd(k), sn2 = _mm_set1_pd(sn), cs2 = _mm_set1_pd(cs);
          const __m128d yalo2 = _mm_set1_pd(yalo), yalast2 = _mm_set1_pd(yalast);
          const __m128d yblo2 = _mm_set1_pd(yblo), yblast2 = _mm_set1_pd(yblast);
          const __m128d xalo2 = _mm_set1_pd(xalo), xalast2 = _mm_set1_pd(xalast);
          const __m128d xblo2 = _mm_set1_pd(xblo), xblast2 = _mm_set1_pd(xblast);
          for (; j + 1 < m; j += 2) {
            const __m128 p0 = _mm_loadu_ps(&run[j].B), p1 = _mm_loadu_ps(&run[j + 1].B);
            const __m128 bg = _mm_unpacklo_ps(p0, p1), ra = _mm_unpackhi_ps(p0, p1);
            const __m128d v = _mm_cvtps_pd(bg), u = _mm_cvtps_pd(_mm_movehl_ps(bg, bg)), l = _mm_cvtps_pd(ra);
            const __m128d l10 = _mm_mul_pd(ten, l);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(iya + j), index2(l10, yalo2, yalast2));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(iyb + j), index2(l10, yblo2, yblast2));
            const __m128d xa2 = _mm_mul_pd(k2, _mm_sub_pd(_mm_mul_pd(u, cs2), _mm_mul_pd(v, sn2)));
            const __m128d xb2 = _mm_mul_pd(k2, _mm_add_pd(_mm_mul_pd(u, sn2), _mm_mul_pd(v, cs2)));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(ixa + j), index2(xa2, xalo2, xalast2));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(ixb + j), index2(xb2, xblo2, xblast2));
          }
#endif
          for (; j < m; ++j) {
            const double l = run[j].R, u = run[j].G, v = run[j].B;
            iya[j] = TCLAxisMap::TView::IndexOf(10 * l, yalo, yalast);
            iyb[j] = TCLAxisMap::TView::IndexOf(10 * l, yblo, yblast);
            ixa[j] = TCLAxisMap::TView::IndexOf(k * (u * cs - v * sn), xalo, xalast);
            ixb[j] = TCLAxisMap::TView::IndexOf(k * (u * sn + v * cs), xblo, xblast);
          }
          for (j = 0; j < m; ++j) {
            if (!(run[j].A > 0)) continue;
            const int64_t ya = mya.Table[iya[j]];
            ++a[ya * wa + mxa.Table[ixa[j]]];
            ++b[(sameY ? ya : myb.Table[iyb[j]]) * wb + mxb.Table[ixb[j]]];
          }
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
