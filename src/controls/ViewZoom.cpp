/*
 * Keeps the rectangle of an image that a pane shows and converts between pane and image pixels. A
 * view and its pane are linked by ViewPaneBind; the rectangle is in image pixels and may reach
 * past the image, which leaves margins. ViewZoomSetRect and ViewZoomSyncFrom write a wanted
 * rectangle and hand it to ViewZoomUpdate, which fits it to the pane's shape, clamps it and
 * derives Scale, the image pixels per pane pixel. OnChange is called once the rectangle is stored.
 */
#include "controls/ViewZoom.h"

#include <algorithm>
#include <utility>

#include "base/Images64.h"
#include "base/MiscPortable.h"

namespace {

void Changed(TViewZoom& view) {
  if (view.OnChange) view.OnChange(view);
}

// A side longer than the image is centred on it.
void CentreAxis(int32_t& low, int32_t& high, int32_t size) {
  if (high - low <= size) return;
  // Half the surplus ends up on each end: 0 .. 300 over an image of 100 gives d = 100, so -100 ..
  // 200.
  const int32_t d = low + (high - low) / 2 - size / 2;
  low -= d;
  high -= d;
}

// A shorter side that sticks out on one end moves back inside.
void PullAxisInside(int32_t& low, int32_t& high, int32_t size) {
  if (high > size && low > 0) {
    // Moves by the overhang but never past 0, so the length stays: 50 .. 120 of 100 moves by 20 to
    // 30 .. 100.
    const int32_t m = std::min(high - size, low);
    low -= m;
    high -= m;
  }
  if (high < size && low < 0) {
    const int32_t m = std::min(size - high, -low);
    low += m;
    high += m;
  }
}

// Centring comes first: a side longer than the image then covers both its ends, and the pull
// leaves it alone.
void Clamp(TViewZoom& v) {
  CentreAxis(v.Top, v.Bottom, v.ImageHeight);
  CentreAxis(v.Left, v.Right, v.ImageWidth);
  PullAxisInside(v.Top, v.Bottom, v.ImageHeight);
  PullAxisInside(v.Left, v.Right, v.ImageWidth);
}

}  // namespace

void ViewPaneSet(TViewPane& pane, int32_t left, int32_t top, int32_t width, int32_t height) {
  // The clip starts as the whole pane, so a narrower clip has to be set after this call.
  pane.Left = left;
  pane.Top = top;
  pane.Width = width;
  pane.Height = height;
  pane.ClipLeft = left;
  pane.ClipTop = top;
  pane.ClipRight = left + width;
  pane.ClipBottom = top + height;
}

void ViewPaneBind(TViewPane& pane, TViewZoom* view) {
  pane.View = view;
  // Both ends are plain pointers: neither owns the other, and each must live as long as the other
  // uses it.
  if (view) view->Pane = &pane;
}

bool ViewPaneContains(const TViewPane& pane, int32_t x, int32_t y) {
  return pane.ClipLeft <= x && x < pane.ClipRight && pane.ClipTop <= y && y < pane.ClipBottom;
}

namespace {

// Where the whole image lies along one side of a pane of Pane pixels that
// shows Low .. High of an image of Size pixels: its first pane pixel and the
// pane pixel past its last (ViewZoomImageRect's rounding).
std::pair<int32_t, int32_t> ImageSpan(int32_t low, int32_t high, int32_t size, int32_t pane) {
  // Callers rule out low == high, which would divide by zero. 50 .. 150 of 400 in a pane of 200
  // gives -100 and 700: the span may start before the pane and end after it.
  const double shown = high - low;
  return {RoundHalfEven<int32_t>(-low / shown * pane), RoundHalfEven<int32_t>((size - low) / shown * pane)};
}

// The image pixel the viewer draws at pane pixel P: the first of those its
// visible part averages there (TImage64::CutIntoRect over the image's span).
int32_t DrawnImagePixel(int32_t p, int32_t low, int32_t high, int32_t size, int32_t pane) {
  const auto [first, end] = ImageSpan(low, high, size, pane);
  return static_cast<int32_t>(TImage64::CutSourcePixel(size, int64_t{end} - first, int64_t{p} - first));
}

}  // namespace

int32_t ViewZoomScreenToImageX(const TViewPane& pane, int32_t x) {
  const TViewZoom* v = pane.View;
  // With no view, no pane size or no span there is nothing to convert by, and the coordinate comes
  // back unchanged.
  if (!v || pane.Width == 0 || v->Right == v->Left) return x;
  return DrawnImagePixel(x - pane.Left, v->Left, v->Right, v->ImageWidth, pane.Width);
}

int32_t ViewZoomScreenToImageY(const TViewPane& pane, int32_t y) {
  const TViewZoom* v = pane.View;
  if (!v || pane.Height == 0 || v->Bottom == v->Top) return y;
  return DrawnImagePixel(y - pane.Top, v->Top, v->Bottom, v->ImageHeight, pane.Height);
}

// Copies what is shown, not the pane or the callbacks, and neither clamps nor notifies.
void ViewZoomAssign(TViewZoom& dest, const TViewZoom& source) {
  dest.Left = source.Left;
  dest.Top = source.Top;
  dest.Right = source.Right;
  dest.Bottom = source.Bottom;
  dest.ImageWidth = source.ImageWidth;
  dest.ImageHeight = source.ImageHeight;
  dest.Fit = source.Fit;
  dest.Scale = source.Scale;
}

bool ViewZoomIsEmpty(const TViewZoom& view) { return view.Right - view.Left < 1 || view.Bottom - view.Top < 1; }

TRect ViewZoomImageRect(const TViewZoom& view) {
  // A placeholder that keeps the division in ImageSpan from a zero span.
  if (!view.Pane || ViewZoomIsEmpty(view)) return {0, 0, 10, 10};
  const auto [left, right] = ImageSpan(view.Left, view.Right, view.ImageWidth, view.Pane->Width);
  const auto [top, bottom] = ImageSpan(view.Top, view.Bottom, view.ImageHeight, view.Pane->Height);
  return {left, top, right, bottom};
}

void ViewZoomUpdate(TViewZoom& v, bool keepAspect, bool rescale) {
  if (!v.Pane) return;
  const int32_t pw = v.Pane->Width;
  const int32_t ph = v.Pane->Height;
  // The centre on entry, kept even after the rectangle is replaced.
  const int32_t cx = (v.Left + v.Right) / 2;
  const int32_t cy = (v.Top + v.Bottom) / 2;
  if (pw <= 1 || ph <= 1) {
    ViewZoomReset(v);
    return;
  }
  if (v.Fit) {
    if (v.ImageWidth < 1 || v.ImageHeight < 1) {
      v.Left = 0, v.Top = 0, v.Right = 2, v.Bottom = 2;
    } else {
      v.Left = 0, v.Top = 0, v.Right = v.ImageWidth, v.Bottom = v.ImageHeight;
      const double ex = double(v.ImageWidth) / pw;
      const double ey = double(v.ImageHeight) / ph;
      // The side needing more image pixels per pane pixel decides, the other is lengthened: 400 x
      // 200 in a square pane becomes 400 x 400, and Clamp then centres the height at -100 .. 300.
      if (ex > ey)
        v.Bottom = RoundHalfEven<int32_t>(double(v.ImageWidth) * ph / pw);
      else
        v.Right = RoundHalfEven<int32_t>(double(v.ImageHeight) * pw / ph);
    }
  } else if (rescale) {
    const int32_t hw = RoundHalfEven<int32_t>(pw * double(v.Scale) / 2);
    const int32_t hh = RoundHalfEven<int32_t>(ph * double(v.Scale) / 2);
    v.Left = cx - hw;
    v.Right = cx + hw;
    v.Top = cy - hh;
    v.Bottom = cy + hh;
  }
  if (keepAspect) {
    // Leaves sides of at least 1, so the divisions below hold. The reset may call OnChange before
    // this update is done.
    if (v.Right == v.Left || v.Top == v.Bottom) ViewZoomReset(v);
    const double sx = double(v.Right - v.Left) / pw;
    const double sy = double(v.Bottom - v.Top) / ph;
    const float u = static_cast<float>(sy / sx);
    // The side shown too short grows about the centre, so nothing asked for is cut: in a square
    // pane, 200 x 50 has u = 0.25 and becomes 200 x 200.
    if (sx > sy) {
      v.Top = cy + RoundHalfEven<int32_t>((v.Top - cy) / double(u));
      v.Bottom = cy + RoundHalfEven<int32_t>((v.Bottom - cy) / double(u));
    } else {
      v.Left = cx + RoundHalfEven<int32_t>((v.Left - cx) * double(u));
      v.Right = cx + RoundHalfEven<int32_t>((v.Right - cx) * double(u));
    }
  }
  Clamp(v);
  v.Scale = static_cast<float>(double(v.Right - v.Left) / pw);
}

void ViewZoomReset(TViewZoom& v) {
  // Set even without a pane, so that the first update with one fits the image.
  v.Fit = true;
  if (!v.Pane) return;
  // A pane side of 1 is refused here as well: the update would hand it back.
  if (v.ImageWidth <= 0 || v.ImageHeight <= 0 || v.Pane->Width <= 1 || v.Pane->Height <= 1) {
    v.Left = 0, v.Top = 0, v.Right = 1, v.Bottom = 1;
    v.Scale = 1.0f;
    return;
  }
  ViewZoomUpdate(v, true, false);
  Changed(v);
}

void ViewZoomSetRect(TViewZoom& v, const TRect& rect) {
  // Must be cleared before the update, which would otherwise replace the rectangle with the whole
  // image.
  v.Fit = false;
  v.Left = rect.Left;
  v.Top = rect.Top;
  v.Right = rect.Right;
  v.Bottom = rect.Bottom;
  ViewZoomUpdate(v, true, false);
  Changed(v);
}

void ViewZoom100(TViewZoom& v) {
  if (!v.Pane) return;
  v.Fit = false;
  // One image pixel per pane pixel about the old centre: 100 .. 500 in a pane of 200 becomes 200
  // .. 400.
  v.Left = (v.Left + v.Right) / 2 - v.Pane->Width / 2;
  v.Top = (v.Top + v.Bottom) / 2 - v.Pane->Height / 2;
  v.Right = v.Left + v.Pane->Width;
  v.Bottom = v.Top + v.Pane->Height;
  Changed(v);
}

void ViewZoomZoomAt(TViewZoom& v, int32_t x, int32_t y, float factor) {
  if (!v.Pane || factor == 0.0f) return;
  v.Fit = false;
  // The point is in image pixels; -1 stands for the centre on that axis.
  if (x == -1) x = (v.Left + v.Right) / 2;
  if (y == -1) y = (v.Top + v.Bottom) / 2;
  const double f = factor;
  // Distances from the point shrink by the factor, so it keeps its place in the pane: 0 .. 400
  // about 100 at factor 2 becomes 50 .. 250, the point a quarter in both times.
  v.Left = x + RoundHalfEven<int32_t>((v.Left - x) / f);
  v.Right = x + RoundHalfEven<int32_t>((v.Right - x) / f);
  v.Top = y + RoundHalfEven<int32_t>((v.Top - y) / f);
  v.Bottom = y + RoundHalfEven<int32_t>((v.Bottom - y) / f);
  if (v.Pane->Width > 0) v.Scale = static_cast<float>(double(v.Right - v.Left) / v.Pane->Width);
  Changed(v);
}

void ViewZoomSyncFrom(TViewZoom& v, const TViewZoom& o) {
  if (v.ImageWidth < 2 || v.ImageHeight < 2 || o.ImageWidth < 2 || o.ImageHeight < 2) return;
  // The centre keeps its relative place in an image of another size; 64 bits hold the product.
  const float cx = static_cast<float>(int64_t(v.ImageWidth) * (o.Left + o.Right) / double(o.ImageWidth) / 2);
  const float cy = static_cast<float>(int64_t(v.ImageHeight) * (o.Top + o.Bottom) / double(o.ImageHeight) / 2);
  const double zx = double(o.Right - o.Left) / o.ImageWidth;
  const double zy = double(o.Bottom - o.Top) / o.ImageHeight;
  // The smaller share is used because a side with margins shows more than the whole: a 400 x 200
  // image fitted in a square pane has shares 1 and 2.
  const double z = zx < zy ? zx : zy;
  const int32_t w = RoundHalfEven<int32_t>(v.ImageWidth * z);
  const int32_t h = RoundHalfEven<int32_t>(v.ImageHeight * z);
  v.Left = RoundHalfEven<int32_t>(cx) - w / 2;
  v.Right = RoundHalfEven<int32_t>(cx) + w / 2;
  v.Top = RoundHalfEven<int32_t>(cy) - h / 2;
  v.Bottom = RoundHalfEven<int32_t>(cy) + h / 2;
  // If the other view fits its image, the update fits this one too and drops the rectangle just
  // computed.
  v.Fit = o.Fit;
  v.Scale = o.Scale;
  ViewZoomUpdate(v, true, false);
  Changed(v);
}

void ViewZoomNotify(TViewZoom& view) {
  // Rendered is only read here: while it stays false, each call asks again.
  if (!view.Rendered && view.OnRender) view.OnRender(view);
}
