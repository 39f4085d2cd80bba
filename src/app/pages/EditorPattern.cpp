/*
 * Turns the current tool, page and modifier keys into cursors and preview steps, and turns a
 * rectangle dragged on the image into new alpha values, a marked mask region or selected grid
 * dots. For dots and masks, the rectangle is reduced to its distinct 24-bit colours first, so the
 * costly conversion runs once per colour and not once per pixel. Those colours then pass through
 * the stage LUT, if it is usable, and the selected colour model to a lattice position. Scanning
 * workers share one atomic bit set, while marking workers fill private copies that the calling
 * thread merges. The last functions measure a black level and carry it to linear light on copies
 * of the units.
 */
#include "app/pages/EditorPattern.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <sstream>

#include "app/pages/CLPlaneGeometry.h"
#include "base/ImageRowWorkers.h"
#include "colour/LibColorModels.h"
#include "lut/LUTColorOperations.h"
#include "lut/LUTMasks.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "pipeline/units/LUTProcessing_LogDecoder.h"
#include "pipeline/units/LUTProcessing_Volume.h"

// ---------------------------------------------------------------- cursors

TToolCursors ChooseToolCursors(const TCursorInputs& in) {
  // The result is built in layers, and later ones win: the tool's cursor, then the page's own
  // replace or target tool, then pickers and a running curve drag, then the rules for the image
  // view. Base keeps the value from before the pickers.
  TToolCursors out;
  const int32_t t = in.Tool;
  const bool clPage = in.Page == 3, page2D = in.Page == 5;
  int32_t c = CursorArrow;
  // Codes listed here keep their own cursor while Alt is held, and some have an Alt variant in the
  // switch below. Other codes, such as 4 or a parked (negative) one, show cursor 5.
  const bool altTool = t == 0 || t == 1 || t == 2 || t == 3 || t == 5 || t == 6 || t == 37 || t == 69;
  if (in.Alt && !altTool) {
    c = 5;
  } else {
    switch (t) {
      case toolMoveOne:
      case toolMoveFour:
        c = 1;
        break;
      case toolPullIn:
        c = page2D ? 12 : 10;
        // From 10, Shift gives 12 on page 3 and 11 on page 2.
        if (in.Shift) c += clPage ? 2 : 1;
        break;
      case toolPushOut:
        c = page2D ? 9 : 7;
        if (in.Shift) c += clPage ? 2 : 1;
        break;
      case toolMarquee:
        c = 13;
        break;
      case toolAddSwatch:
        c = 6;
        break;
      case toolZoomIn:
        c = in.Alt ? 3 : 2;
        break;
      case toolZoomOut:
        c = in.Alt ? 2 : 3;
        break;
      case toolZoomWindow:
        c = 4;
        break;
      case toolAlphaMarquee:
        c = in.Alt ? 29 : in.Shift ? 28 : 27;
        break;
      default:
        c = CursorArrow;
    }
  }
  // This replaces whatever the switch chose, the Alt cursor included, so a page tool takes
  // precedence over the general tool.
  if (in.Page == 2 && in.ReplaceTool >= 0 && in.ReplaceTool <= 3) {
    static constexpr int32_t replace[4] = {19, 20, 21, 23};
    c = replace[in.ReplaceTool];
  } else if (in.Page == 4 && in.CurveTargetTool >= 0 && in.CurveTargetTool <= 5) {
    static constexpr int32_t target[6] = {18, 19, 20, 21, 22, 23};
    c = target[in.CurveTargetTool];
    // Target tools 3 to 5 have a second set of cursors three numbers higher: tool 4 shows 22, and
    // 25 with Shift or during the drag.
    if (in.CurveTargetTool >= 3 && (in.Shift || in.CurveToolDrag)) c += 3;
  }
  out.Base = c;
  out.Tool = in.CurvesColorPickerOn ? 5 : in.CurveToolDrag ? 17 : c;
  int32_t w = out.Tool;
  if ((in.WhiteBalancePickerOn && in.Page == 2) || (in.CLAxisPickerOn && in.Page == 3)) {
    w = 5;
  } else if (in.Page == 6 && in.MaskChannel != MaskChannel3DHSL) {
    // With a mask channel other than 3D HSL, the image acts as a picker on page 6, except under
    // the zoom tools and the alpha marquee, which still need their own cursor.
    w = (t == toolZoomIn || t == toolAlphaMarquee || t == toolZoomOut || t == toolZoomWindow) ? out.Tool : 5;
  }
  out.Image = w;
  out.ImageWithZoom1 = in.SpaceHeld ? 14 : w;
  out.BeforeImage = in.ShowReference ? w : CursorDefault;
  out.SwatchPlates = w;
  out.CheckerPlate1 = 5;
  out.CheckerPlate2 = w;
  // Takes out.Tool and not the image cursor, so the white balance, axis and mask picker rules
  // above do not reach the grid boxes.
  out.GridBoxes = (t == toolPullIn || t == toolMarquee || t == toolPushOut) ? out.Tool : CursorDefault;
  out.GridDotsDraggable = GridDotsDraggable(t);
  return out;
}

// Codes are compared exactly, so a parked selector, whose code is negative, draws no marquee.
bool ImageMarqueeMode(int32_t tool, int32_t page) {
  if (tool == toolAlphaMarquee || tool == toolZoomWindow) return true;
  return tool == toolMarquee && (page == 2 || page == 3 || page == 6);
}

// The range test covers codes 0 to 3; toolPushOut needs its own test because its sub-tool index
// puts it at 34 (2 + 32 x 1). Alt together with Shift shows no stage alone.
uint8_t ImagePressPreviewStep(int32_t page, int32_t tool, bool alt, bool shift, bool activeIsLB) {
  if (!alt || shift) return psNone;
  const bool gridTool = (tool >= toolMoveOne && tool <= toolMarquee) || tool == toolPushOut;
  if (!gridTool) return psNone;
  switch (page) {
    case 2:
      return psTransformImage;
    case 5:
      return psCurves2DImage;
    case 3:
      return activeIsLB ? psCLImageLB : psCLImageLA;
    default:
      return psNone;
  }
}

// ---------------------------------------------------------------- marquee

TPixelRect ClampMarquee(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t height) {
  TPixelRect r;
  // Without pixels the default rectangle is returned, which is empty (Right -1). The test must
  // come first, since std::clamp needs a lower bound not above the upper one. A marquee wholly
  // outside an image does not come out empty but collapses onto its edge: x 120..150 at width 100
  // gives 99..99.
  if (width <= 0 || height <= 0) return r;
  r.Left = std::clamp(std::min(x1, x2), 0, width - 1);
  r.Right = std::clamp(std::max(x1, x2), 0, width - 1);
  r.Top = std::clamp(std::min(y1, y2), 0, height - 1);
  r.Bottom = std::clamp(std::max(y1, y2), 0, height - 1);
  return r;
}

void ApplyAlphaMarquee(TImage64& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool shift, bool alt) {
  if (!image.Data || image.Width <= 0 || image.Height <= 0) return;
  TPixelRect r;
  // The size is taken from the raw drag, before clamping. From (10,10) to (12,12) the sum is 4 and
  // the whole image is taken; to (13,12) it is 5 and the inclusive rectangle covers 4 x 3 pixels.
  if (std::abs(x2 - x1) + std::abs(y2 - y1) <= 4)
    r = TPixelRect{0, 0, image.Width - 1, image.Height - 1};
  else
    r = ClampMarquee(x1, y1, x2, y2, image.Width, image.Height);
  // Must run before the rectangle is filled, or it would wipe the new values. With Shift or Alt
  // the alpha outside the rectangle stays, so marquees add up or cut away.
  if (!shift && !alt)
    for (int64_t i = 0; i < image.Size; ++i) image.Data[i].A = 0;
  // Alt wins when both keys are held.
  const uint16_t value = alt ? 0 : 65535;
  for (int32_t y = r.Top; y <= r.Bottom; ++y) {
    TRGBAPixel64* row = image.Data + int64_t{y} * image.Width;
    for (int32_t x = r.Left; x <= r.Right; ++x) row[x].A = value;
  }
}

namespace {

int32_t WorkerCount(int32_t threads, int64_t rows) {
  const int32_t n = threads > 0 ? threads : vantorel::detail::ImageFilterThreads();
  // No more workers than rows, so no band is empty: 3 rows with 8 threads give 3 workers.
  return static_cast<int32_t>(std::clamp<int64_t>(rows, 1, n));
}

// Fn(first row, last row) over N contiguous bands of the rows, on the
// program's worker pool.
template <class Fn>
void ForBands(int32_t first, int32_t last, int32_t threads, Fn&& fn) {
  const int64_t rows = int64_t{last} - first + 1;
  if (rows <= 0) return;
  // The ranges count from 0 and exclude their end, while Fn takes inclusive image rows: range (0,
  // 5) with first 10 becomes fn(10, 14).
  vantorel::detail::ForEachRange(
      vantorel::detail::SplitEvenly(rows, WorkerCount(threads, rows)),
      [&](int64_t a, int64_t b) { fn(first + static_cast<int32_t>(a), first + static_cast<int32_t>(b) - 1); });
}

// One bit per 24-bit colour, set from any worker.
class TColorSet {
public:
  // 2^18 words of 64 bits cover all 2^24 colours, 2 MB whatever the size of the rectangle.
  TColorSet() : FWords(size_t{1} << 18) {}
  void Add(uint32_t rgb) {
    rgb &= 0xFFFFFFu;
    // The upper 18 bits pick the word and the lower 6 the bit: colour 65 is bit 1 of word 1.
    // Workers may hit the same word, so a plain or-assignment could lose bits. Relaxed order is
    // enough because no other data depends on a bit being seen.
    FWords[rgb >> 6].fetch_or(uint64_t{1} << (rgb & 63u), std::memory_order_relaxed);
  }
  // Going up through the words and taking the lowest set bit first yields ascending colours
  // without a sort. Call it after the workers have finished, or colours may be missing.
  std::vector<uint32_t> Colors() const {
    std::vector<uint32_t> out;
    for (size_t w = 0; w < FWords.size(); ++w) {
      uint64_t bits = FWords[w].load(std::memory_order_relaxed);
      while (bits) {
        const int b = __builtin_ctzll(bits);
        out.push_back(static_cast<uint32_t>((w << 6) | static_cast<size_t>(b)));
        // Clears the lowest set bit. The loop ends at zero, for which __builtin_ctzll is
        // undefined.
        bits &= bits - 1;
      }
    }
    return out;
  }

private:
  std::vector<std::atomic<uint64_t>> FWords;
};

// The 8-bit averages of AverageAround, with running column and row sums so
// that the picker area costs nothing per pixel: only opaque pixels (alpha
// above 128) count, and a window without one reads as 0.
void ScanBand8(const TImage32& img, const TPixelRect& rect, int32_t radius, int32_t y0, int32_t y1, TColorSet& set) {
  const int32_t w = img.Width, h = img.Height;
  // The columns reach Radius beyond the rectangle, cut at the image's edges; the sums are indexed
  // by x - cx0. The rectangle itself must already lie inside the image.
  const int32_t cx0 = std::max(rect.Left - radius, 0), cx1 = std::min(rect.Right + radius, w - 1);
  const size_t cols = static_cast<size_t>(cx1 - cx0 + 1);
  // Per column: sums of B, G, R and the count of opaque pixels.
  std::vector<uint32_t> sb(cols, 0), sg(cols, 0), sr(cols, 0), sn(cols, 0);
  auto addRow = [&](int32_t y, int sign) {
    const uint32_t* row = img.Data + int64_t{y} * w;
    for (int32_t x = cx0; x <= cx1; ++x) {
      const uint32_t c = row[x];
      if ((c >> 24) <= 128) continue;
      const size_t i = static_cast<size_t>(x - cx0);
      // For sign -1 this is 2^32 - 1, and unsigned wrap-around makes the products subtract: 12 + s
      // * 5 gives 7. The sums stay exact because a row is removed with the same pixels it was
      // added with.
      const uint32_t s = static_cast<uint32_t>(sign);
      sb[i] += s * (c & 0xFFu);
      sg[i] += s * ((c >> 8) & 0xFFu);
      sr[i] += s * ((c >> 16) & 0xFFu);
      sn[i] += s;
    }
  };
  // Each band sums its first window afresh, reading rows of neighbouring bands where the radius
  // reaches them, so the result does not depend on how the rows were split.
  int32_t wy0 = std::max(y0 - radius, 0), wy1 = std::min(y0 + radius, h - 1);
  for (int32_t y = wy0; y <= wy1; ++y) addRow(y, 1);
  for (int32_t y = y0; y <= y1; ++y) {
    if (y > y0) {
      const int32_t ny0 = std::max(y - radius, 0), ny1 = std::min(y + radius, h - 1);
      // Rows leave at the top and enter at the bottom. With radius 2, going from y 10 to 11
      // removes row 8 and adds row 13; near an edge one or both loops do nothing.
      for (int32_t yy = wy0; yy < ny0; ++yy) addRow(yy, -1);
      for (int32_t yy = wy1 + 1; yy <= ny1; ++yy) addRow(yy, 1);
      wy0 = ny0;
      wy1 = ny1;
    }
    // The horizontal totals start again on every row, since the column sums have changed. Within a
    // row those sums are fixed, so subtracting a column takes out exactly what was added.
    uint64_t b = 0, g = 0, r = 0, n = 0;
    int32_t hx0 = std::max(rect.Left - radius, 0), hx1 = std::min(rect.Left + radius, w - 1);
    for (int32_t x = hx0; x <= hx1; ++x) {
      const size_t i = static_cast<size_t>(x - cx0);
      b += sb[i], g += sg[i], r += sr[i], n += sn[i];
    }
    for (int32_t x = rect.Left; x <= rect.Right; ++x) {
      if (x > rect.Left) {
        const int32_t nx0 = std::max(x - radius, 0), nx1 = std::min(x + radius, w - 1);
        for (int32_t xx = hx0; xx < nx0; ++xx) {
          const size_t i = static_cast<size_t>(xx - cx0);
          b -= sb[i], g -= sg[i], r -= sr[i], n -= sn[i];
        }
        for (int32_t xx = hx1 + 1; xx <= nx1; ++xx) {
          const size_t i = static_cast<size_t>(xx - cx0);
          b += sb[i], g += sg[i], r += sr[i], n += sn[i];
        }
        hx0 = nx0;
        hx1 = nx1;
      }
      if (n == 0) {
        // Black thus joins the set as a colour of its own, and transparent areas can select a dot
        // or mark the mask.
        set.Add(0);
      } else {
        // The division drops the fraction: a sum of 511 over 2 pixels gives 255. An average cannot
        // exceed 255, so the shifted channels do not overlap.
        set.Add(static_cast<uint32_t>(((r / n) << 16) | ((g / n) << 8) | (b / n)));
      }
    }
  }
}

}  // namespace

// The 16-bit image takes precedence when both buffers exist. Rect has to be clamped to the image
// beforehand, as ClampMarquee does; an empty one returns before the colour set is allocated.
std::vector<uint32_t> CollectMarqueeColors(const TImageVBPP& image, const TPixelRect& rect, int32_t radius,
                                           int32_t threads) {
  if (rect.Empty()) return {};
  radius = std::max(radius, 0);
  TColorSet set;
  if (image.Image64.Data) {
    ForBands(rect.Top, rect.Bottom, threads, [&](int32_t y0, int32_t y1) {
      for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = rect.Left; x <= rect.Right; ++x) set.Add(image.GetPixel32(x, y, radius));
    });
  } else if (image.Image32.Data) {
    ForBands(rect.Top, rect.Bottom, threads,
             [&](int32_t y0, int32_t y1) { ScanBand8(image.Image32, rect, radius, y0, y1, set); });
  } else {
    return {};
  }
  return set.Colors();
}

// At threshold 25 the limit is 125 / 2 = 62, so lightness 62.0 belongs to the shadows and 62.3 to
// the highlights.
bool ColorInShadowsGrid(bool doubleOn, int32_t threshold, double lightness) {
  if (!doubleOn) return false;
  // Integer division toward zero, as the threshold's own rule has it.
  return lightness <= static_cast<double>((threshold + 100) / 2);
}

int64_t SelectGridDotsInMarqueeCore(const TImageVBPP& image, const TPixelRect& rect, int32_t radius,
                                    TMarqueeSelection& sel, int32_t threads) {
  const std::vector<uint32_t> colors = CollectMarqueeColors(image, rect, radius, threads);
  // LastLightness keeps its previous value on this path.
  if (colors.empty()) return 0;
  if (sel.ToolsPage) {
    if (!sel.MaskLut) return static_cast<int64_t>(colors.size());
    // Marking writes 1 and removing writes 0, through the same call.
    const float v = sel.Remove ? 0.0f : 1.0f;
    for (uint32_t c : colors)
      SelectHSLRegion(*sel.MaskLut, 0, 0, ((c >> 16) & 0xFFu) / 255.0f, ((c >> 8) & 0xFFu) / 255.0f,
                      (c & 0xFFu) / 255.0f, v, v, v, 0);
    return static_cast<int64_t>(colors.size());
  }

  const TColorModel& model = SelectedColorModel();
  // A stage LUT that is not computed or has no planes is ignored, and the colours go to the model
  // unmapped.
  const T3DLut* lut = sel.StageLut && sel.StageLut->Computed && sel.StageLut->HasPlanes() ? sel.StageLut : nullptr;
  auto toModel = [&](uint32_t c, double& l, double& a, double& b) {
    // The colour set holds no alpha, so the colour is made opaque for the LUT.
    if (lut) c = lut->ProcessColorBGRA32InGammaProfile(c | 0xFF000000u);
    float fl = 0, fa = 0, fb = 0;
    model.Forward(fl, fa, fb, ((c >> 16) & 0xFFu) / 255.0f, ((c >> 8) & 0xFFu) / 255.0f, (c & 0xFFu) / 255.0f);
    l = fl, a = fa, b = fb;
  };

  // The lattices the dots go to, each with a mark per dot; workers mark
  // their own copies, merged afterwards.
  std::vector<T2DEnvelopeDots*> lattices;
  // The order matters: place() addresses highlights or LA as 0 and shadows or LB as 1.
  if (sel.TransformPage)
    lattices = {sel.Highlights, sel.Shadows};
  else
    lattices = {sel.LA, sel.LB};
  auto marksOf = [&]() {
    std::vector<std::vector<uint8_t>> m(lattices.size());
    for (size_t k = 0; k < lattices.size(); ++k)
      if (lattices[k]) m[k].assign(static_cast<size_t>(lattices[k]->Cols) * lattices[k]->Rows, 0);
    return m;
  };
  auto mark = [&](std::vector<std::vector<uint8_t>>& m, size_t k, int32_t x, int32_t y) {
    const T2DEnvelopeDots* d = lattices[k];
    if (!d || d->Cols <= 0 || d->Rows <= 0) return;
    int32_t col = 0, row = 0;
    d->NearestIndexAt(x, y, col, row);
    // Marks are stored column by column, and the merge below must use the same formula: with 16
    // rows, column 2 row 3 is mark 35.
    m[k][static_cast<size_t>(col) * d->Rows + row] = 1;
  };
  TCLPlaneGeometry plane = TCLPlaneGeometry::FromAngle(sel.AxisAngle, 0);
  plane.Scale = sel.ChromaScale;
  auto place = [&](std::vector<std::vector<uint8_t>>& m, uint32_t c) {
    double l, a, b;
    toModel(c, l, a, b);
    if (sel.TransformPage) {
      // On this page a colour marks one of the two lattices, whereas on the C/L page it marks a
      // dot in both.
      const size_t k = ColorInShadowsGrid(sel.DoubleOn, sel.Threshold, l) ? 1 : 0;
      // Lattice positions are in tenths of a model unit: a = 3.14 becomes 31. Exact halves go to
      // the even number, so 0.25 becomes 2.
      mark(m, k, RoundHalfEven<int32_t>(10 * a), RoundHalfEven<int32_t>(10 * b));
    } else {
      int32_t x = 0, y = 0;
      plane.ToGrid1(l, a, b, x, y);
      mark(m, 0, x, y);
      plane.ToGrid2(l, a, b, x, y);
      mark(m, 1, x, y);
    }
  };

  const int64_t count = static_cast<int64_t>(colors.size());
  // One worker per full 4096 colours, within the thread limit: 10000 colours use at most 2, and
  // fewer than 8192 use one.
  const int32_t n = WorkerCount(threads, std::max<int64_t>(count / 4096, 1));
  std::vector<std::vector<std::vector<uint8_t>>> parts(static_cast<size_t>(n));
  for (auto& part : parts) part = marksOf();
  vantorel::detail::RunParts(n, [&](int64_t k) {
    // The shares join without gap or overlap: 10 colours over 3 workers give 0..2, 3..5 and 6..9.
    const int64_t a = count * k / n, b = count * (k + 1) / n;
    for (int64_t i = a; i < b; ++i) place(parts[static_cast<size_t>(k)], colors[static_cast<size_t>(i)]);
  });
  // Runs after the workers, on the calling thread, so the lattices are written by one thread. Dots
  // are set and not cleared, which is why a marquee adds to the selection.
  for (size_t k = 0; k < lattices.size(); ++k) {
    T2DEnvelopeDots* d = lattices[k];
    if (!d) continue;
    for (int32_t col = 0; col < d->Cols; ++col)
      for (int32_t row = 0; row < d->Rows; ++row) {
        const size_t i = static_cast<size_t>(col) * d->Rows + row;
        for (const auto& p : parts)
          if (p[k][i]) {
            d->Dots[static_cast<size_t>(col)][static_cast<size_t>(row)].Selected = 1;
            break;
          }
      }
  }
  if (sel.TransformPage) {
    double l, a, b;
    // Right and Bottom are ordered, so this is the lower right corner whichever way the mouse was
    // dragged. It takes the same path as the colours above, so its lightness can be compared with
    // the threshold.
    toModel(image.GetPixel32(rect.Right, rect.Bottom, radius) & 0xFFFFFFu, l, a, b);
    sel.LastLightness = l;
  }
  return count;
}

// ---------------------------------------------------------------- auto offset

void MeasureAutoOffset(const TImageVBPP& image, double (&rgb)[3]) {
  // Set before the test, so an image without 16-bit data reports a black level of 0.
  rgb[0] = rgb[1] = rgb[2] = 0;
  if (!image.Image64.Data) return;
  TRGBAPixel64 offset{};
  image.GetAutoOffset(AutoOffsetSampleCount(image.Image64.Size), offset);
  rgb[0] = offset.R / 65535.0;
  rgb[1] = offset.G / 65535.0;
  rgb[2] = offset.B / 65535.0;
}

// ================================================================ the window

void LineariseThroughInputStages(TLogDecoderAdjustments* decoder, TBasicAdjustments* basic,
                                 const TColorModelPreferences& prefs, double (&rgb)[3], int32_t levels,
                                 const std::function<void(TBasicAdjustments&)>& adjust) {
  // Copies, so that the preset's units keep their settings and the
  // calculator never sees the neutral flags or the cleared offsets.
  TLogDecoderAdjustments dec(nullptr, nullptr);
  TBasicAdjustments bas(nullptr, nullptr);
  if (decoder) {
    std::stringstream s;
    decoder->SaveToStream(s);
    dec.LoadFromStream(s);
    std::stringstream c;
    // The custom curve is copied through a stream of its own, after the decoder's settings have
    // been loaded.
    decoder->CustomCurve.SaveToStream(c);
    bool changed = false;
    dec.CustomCurve.LoadFromStream(c, changed);
  }
  if (basic) {
    std::stringstream s;
    basic->SaveToStream(s);
    bas.LoadFromStream(s);
  }
  // With these neutral, the result does not depend on the offset, white balance or exposure the
  // user has set.
  bas.OffsetR = bas.OffsetG = bas.OffsetB = 0.0f;
  bas.WhiteBalanceOff = 1;
  bas.ExposureOff = 1;
  // Comes after the neutral values, so the callback can override them.
  if (adjust) adjust(bas);
  T3DLut a, b;
  // If a LUT cannot get its size, rgb is left as it came, still in the image's encoding.
  if (!a.SetSize(levels) || !b.SetSize(levels)) return;
  a.SetDefault();
  // The preferences arrive const, but the conversion and the units take a pointer they may write
  // through.
  TColorModelPreferences p = prefs;
  // Both run whether or not they change anything, as in the calculator's
  // input stage: the basic unit is what makes the colour linear.
  auto run = [&p](TLUTProcessingUnit& unit, T3DLut& in, T3DLut& out) {
    if (unit.ColorModel != 0) ProcessColorModelConversion(&in, &in, unit.ColorModel, &p);
    unit.Process(&in, &out, &p);
  };
  // The two LUTs swap roles: the decoder reads a and writes b, then the basic unit reads b and
  // writes the result back into a. Swapping the calls would apply the basic unit to colours not
  // yet decoded.
  run(dec, a, b);
  run(bas, b, a);
  float r = static_cast<float>(rgb[0]), g = static_cast<float>(rgb[1]), bl = static_cast<float>(rgb[2]);
  // Interpolates between LUT nodes, as a black level seldom falls on one: at 33 levels they are
  // 1/32 apart.
  a.ProcessColorTetrahedralSingle(r, g, bl);
  rgb[0] = r, rgb[1] = g, rgb[2] = bl;
}
