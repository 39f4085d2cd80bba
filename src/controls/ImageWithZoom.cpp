/*
 * Shows an edited picture, its state before the edits and a reference picture in one pane or two,
 * with zoom, panning, captions, a note and a selection marquee. ArrangePanes lays the panes out in
 * device pixels and binds a view to each; a view's change then comes back through its OnChange,
 * which cuts the visible part of the source anew. The finished main frame arrives through
 * PublishMainFrame under FFrameLock, and painting composes the panes in a back buffer that is
 * copied to the widget. Pointer positions stay in control pixels until ToDevice turns them into
 * buffer pixels. During a pan the full-size bitmaps are drawn instead, and the new cut waits for
 * the button's release.
 */
#include "controls/ImageWithZoom.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>
#include <exception>

#include "base/DebugLog.h"
#include "base/ImageHolder.h"
#include "base/Images_ViewChannels.h"
#include "base/MiscPortable.h"
#include "base/ShowMessageUniversal.h"
#include "controls/ControlWidget.h"
#include "io/ImagesCMS.h"
#include "platform/PlatformKeys.h"
#include "platform/widgets/PointerPosition.h"

namespace {

void Report(const std::string& text) { ShowMessageProc(text); }

// The caption's plate reaches this far past its text on either side.
constexpr int kCaptionPad = 4;
// The least pixel size of the caption font; CaptionFont raises a smaller one to this.
constexpr int kCaptionPixels = 13;

// Right and Bottom of a TRect are exclusive, so the QRect is built from a width and a height: 10
// to 20 gives 10 pixels.
QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }

// In split comparison the clip is half of the pane, so drawing must be limited by it and not by
// the pane's own size.
QRect ClipOf(const TViewPane& pane) {
  return QRect(pane.ClipLeft, pane.ClipTop, pane.ClipRight - pane.ClipLeft, pane.ClipBottom - pane.ClipTop);
}

// A pf24bit bitmap as a painting surface over its own pixels, at Scale
// device pixels to a control pixel so that text keeps the control's size.
QImage SurfaceOf(TBitmap& bitmap, double scale) {
  // An empty bitmap gives a null image, which the caller has to test before opening a painter on
  // it.
  if (bitmap.Width() <= 0 || bitmap.Height() <= 0) return {};
  // The image wraps the bitmap's memory without copying it, so the bitmap must neither be resized
  // nor go away while the surface is in use.
  QImage surface(bitmap.ScanLine(0), bitmap.Width(), bitmap.Height(), static_cast<qsizetype>(bitmap.BytesPerLine()),
                 QImage::Format_BGR888);
  surface.setDevicePixelRatio(scale);
  return surface;
}

// The painter draws in the buffer's own device pixels, where the panes,
// their bitmaps and their clips are; a painter left as it starts draws in
// control pixels, as the captions and the marquee are.
void InDevicePixels(QPainter& p) {
  // At a ratio of 1.5 the painter's unit covers 1.5 buffer pixels; scaling by 1 / 1.5 makes one
  // unit one buffer pixel.
  const qreal scale = p.device()->devicePixelRatio();
  p.scale(1 / scale, 1 / scale);
}

// White on a bright photo, or a dark colour on a dark one, vanishes: a
// caption stands on a plate of the opposite tone.
QColor PlateColour(const QColor& text) {
  QColor back = text.lightness() >= 128 ? QColor(0, 0, 0) : QColor(255, 255, 255);
  back.setAlpha(TImageWithZoom::CaptionPlateAlpha);
  return back;
}

}  // namespace

// Wires the three views to their bitmaps, visible parts and callbacks. Qt is told not to erase the
// background, so paintEvent has to cover the whole widget, which it does with the back buffer.
TImageWithZoom::TImageWithZoom(QWidget* parent) : QWidget(parent) {
  try {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    // Each press, move and release keeps its own place to the screen pixel.
    KeepPointerEventRecords();
    FBackground64 = MakeRGBA64(0, 0, 0, 0xFFFF);
    for (TBitmap* b :
         {&FullBeforeBitmap, &FullReferenceBitmap, &VisibleBitmap, &FMainBitmap, &FBeforeBitmap, &FReferenceBitmap})
      b->SetPixelFormat(pf24bit);
    MainView.Caption = "After";
    BeforeView.Caption = "Before";
    ReferenceView.Caption = "Reference";
    MainView.Bitmap = &FMainBitmap;
    BeforeView.Bitmap = &FBeforeBitmap;
    ReferenceView.Bitmap = &FReferenceBitmap;
    // Main and before show the same area of the same source, so they share one cut; the reference
    // has its own.
    MainView.Image = &VisiblePart;
    BeforeView.Image = &VisiblePart;
    ReferenceView.Image = &ReferenceVisiblePart;
    MainView.OnChange = [this](TViewZoom&) { MainViewChanged(); };
    BeforeView.OnChange = [this](TViewZoom&) { BeforeViewChanged(); };
    ReferenceView.OnChange = [this](TViewZoom&) { ReferenceViewChanged(); };
    // Rendered becomes true even when the host has set no handler; Refresh sets it back to false
    // for the before view.
    BeforeView.OnRender = [this](TViewZoom& view) {
      if (OnRenderBefore) OnRenderBefore(this);
      view.Rendered = true;
    };
    ReferenceView.OnRender = [this](TViewZoom& view) {
      if (OnRenderReference) OnRenderReference(this);
      view.Rendered = true;
    };
  } catch (const std::exception&) {
    Report("Exception in TImageWithZoom.Create");
  }
}

// Frees the images this control allocated itself. The source and reference passed to ShowImages
// are not freed here.
TImageWithZoom::~TImageWithZoom() {
  DebugLog("ImageWithZoom.Destroy");
  TImage64::Dispose(ReferenceImage);
  TImage64::Dispose(VisiblePart);
  TImage64::Dispose(ReferenceVisiblePart);
  TImage32::Dispose(ReferenceChannelView);
}

// Keeps the two pointers, not copies, so both images must stay alive while they are shown. Only
// the source's size is taken here; the reference's size is taken by MakeVisiblePartReference.
void TImageWithZoom::ShowImages(const TImageVBPP* source, const TImage64* reference) {
  FSource = source;
  FReference = reference;
  UpdateImageSize();
}

void TImageWithZoom::SetBackgroundColor(uint32_t color) {
  if (color == FBackgroundColor) return;
  FBackgroundColor = color;
  // Times 257 spreads a byte over 16 bits with both ends exact: 0x80 becomes 0x8080 and 0xFF
  // becomes 0xFFFF. Red is the lowest byte of the colour.
  FBackground64 =
      MakeRGBA64(static_cast<uint16_t>((color & 0xFF) * 257), static_cast<uint16_t>(((color >> 8) & 0xFF) * 257),
                 static_cast<uint16_t>(((color >> 16) & 0xFF) * 257), 0xFFFF);
  // The background is part of the cut images, around the picture, so both cuts are made again
  // before the repaint.
  MakeVisibleBitmaps();
  MakeReferenceBitmapsCMS();
  update();
}

void TImageWithZoom::SetShowReference(bool value) {
  FShowReference = value;
  ArrangePanes();
  update();
}

void TImageWithZoom::SetShowBefore(bool value) {
  if (value == FShowBefore) return;
  FShowBefore = value;
  ArrangePanes();
  update();
}

void TImageWithZoom::SetCompareSwap(bool value) {
  if (value == FCompareSwap) return;
  FCompareSwap = value;
  ArrangePanes();
  update();
}

// Switching it on moves the reference to the main view's area at once; later changes are carried
// over by MainViewChanged and ReferenceViewChanged.
void TImageWithZoom::SetSyncReferenceZoom(bool value) {
  FSyncReferenceZoom = value;
  if (value) {
    ViewZoomSyncFrom(ReferenceView, MainView);
    MakeReferenceBitmapsCMS();
  }
}

// The writer runs with the lock held, so PaintPane cannot draw a half-written frame. No repaint is
// asked for here; the caller has to see to that.
void TImageWithZoom::PublishMainFrame(const std::function<void(TBitmap& bitmap)>& write) {
  std::lock_guard lock(FFrameLock);
  write(FMainBitmap);
  ReadyToPaint = true;
}

// The return value is built before the guard is released, so the copy is taken under the lock.
TBitmap TImageWithZoom::MainFrameCopy() {
  std::lock_guard lock(FFrameLock);
  return FMainBitmap;
}

// In device pixels, and at a fractional scale possibly between two of them; FirstDevicePixel gives
// the rounded place.
QPointF TImageWithZoom::CornerOnWindow() const { return mapTo(window(), QPointF(0, 0)) * FDeviceScale; }

QPoint TImageWithZoom::FirstDevicePixel() const {
  // The window's painter moves the control to its corner by a translation,
  // and a translation that falls between device pixels is rounded to the
  // nearest one: there the back buffer's first pixel lands.
  const QPointF corner = CornerOnWindow();
  return {static_cast<int>(std::lround(corner.x())), static_cast<int>(std::lround(corner.y()))};
}

// Turns a control position into a pixel of the back buffer. Rounding is downward, so positions
// left of or above the control come out negative instead of falling on pixel 0.
QPoint TImageWithZoom::ToDevice(QPointF control) const {
  // The pointer lies on a corner of a screen pixel, which the window system
  // hands over divided by the scale: at 1.5 or 1.75 the product comes back
  // a hair under the whole number, which still names that pixel.
  constexpr double hair = 1e-6;
  // The fraction of the corner counts: with the corner at 10.4 the buffer starts at pixel 10, and
  // a point 0.7 device pixels inside lies at 11.1, which is buffer pixel 1 and not 0.
  const QPointF corner = CornerOnWindow();
  const QPoint first = FirstDevicePixel();
  return {static_cast<int>(std::floor(control.x() * FDeviceScale + corner.x() + hair)) - first.x(),
          static_cast<int>(std::floor(control.y() * FDeviceScale + corner.y() + hair)) - first.y()};
}

// Rounded to whole device pixels: a width of 333 at scale 1.5 is 499.5 and gives 500.
QSize TImageWithZoom::DeviceSize() const {
  return {static_cast<int>(std::lround(width() * FDeviceScale)), static_cast<int>(std::lround(height() * FDeviceScale))};
}

// The way back from ToDevice for rectangles: it adds what the corner's rounding took away, divides
// by the scale and grows outward to whole control pixels. With no shift, 10 device pixels at scale
// 1.5 are 6.67 control pixels and give 7.
QRect TImageWithZoom::ToControl(const QRect& device) const {
  if (device.isEmpty()) return {};
  const QPointF shift = QPointF(FirstDevicePixel()) - CornerOnWindow();
  return QRectF((device.x() + shift.x()) / FDeviceScale, (device.y() + shift.y()) / FDeviceScale,
                device.width() / FDeviceScale, device.height() / FDeviceScale)
      .toAlignedRect();
}

// Scales a copy, so the frame lock is not held during the slow part. When the size already fits,
// the copy is returned as it is.
TBitmap TImageWithZoom::MainFrameInControlPixels() {
  TBitmap frame = MainFrameCopy();
  const QSize size = ToControl(QRect(0, 0, frame.Width(), frame.Height())).size();
  if (frame.Image().isNull() || size == frame.Image().size()) return frame;
  TBitmap shrunk(size.width(), size.height(), pf24bit);
  {
    // The canvas hands its pixels back to the bitmap when it ends.
    TBitmapCanvas canvas(shrunk);
    if (canvas.Valid()) {
      canvas.Painter().setRenderHint(QPainter::SmoothPixmapTransform);
      canvas.Painter().drawImage(QRect(QPoint(0, 0), size), frame.Image());
    }
  }
  return shrunk;
}

// Lays out both panes, binds the views to them and brings the zoom records in line. It has to run
// after a change of size, screen scale or compare settings, since painting and pointer mapping
// rely on its results.
void TImageWithZoom::ArrangePanes() {
  // Must come first: DeviceSize multiplies by this scale.
  FDeviceScale = ScreenScale();
  const QSize device = DeviceSize();
  const int32_t w = device.width(), h = device.height();
  // Split comparison gives both panes the full area, so the two pictures lie exactly on each
  // other; their clips are halved further down.
  if (!Compare || SplitCompare) {
    ViewPaneSet(Pane1, 0, 0, std::max(10, w), h);
    ViewPaneSet(Pane2, 0, 0, std::max(10, w), h);
  } else if (CompareVertical) {
    // Pane1 is the lower pane and Pane2 the upper. With h = 600, Pane2 takes rows 0 to 298 and
    // Pane1 rows 301 to 599, which leaves rows 299 and 300 for the separator.
    ViewPaneSet(Pane1, 0, h / 2 + 1, std::max(10, w), h / 2 - 1);
    ViewPaneSet(Pane2, 0, 0, std::max(10, w), h / 2 - 1);
  } else {
    ViewPaneSet(Pane1, w / 2 + 1, 0, std::max(10, w / 2) + 1, h);
    ViewPaneSet(Pane2, 0, 0, std::max(10, w / 2) + 1, h);
  }
  if (!Compare) {
    // Bound even while the pane is hidden; the two visibility flags decide what is painted.
    ViewPaneBind(Pane2, &ReferenceView);
    if (FShowReference) {
      Pane1Visible = false;
      Pane2Visible = true;
    } else {
      ViewPaneBind(Pane1, FShowBefore ? &BeforeView : &MainView);
      Pane1Visible = true;
      Pane2Visible = false;
    }
    // A Right of 0 tells PaintBackBuffer that there is no separator to draw.
    Separator = TRect{};
  } else {
    Pane1Visible = Pane2Visible = true;
    TViewPane& mainPane = FCompareSwap ? Pane2 : Pane1;
    TViewPane& comparePane = FCompareSwap ? Pane1 : Pane2;
    ViewPaneBind(mainPane, FShowBefore ? &BeforeView : &MainView);
    ViewPaneBind(comparePane, FShowReference ? &ReferenceView : &BeforeView);
    // A line without thickness; PaintBackBuffer widens it by one pixel on each side.
    Separator = CompareVertical ? MakeRect(0, h / 2, w, h / 2) : MakeRect(w / 2, 0, w / 2, h);
    // Only the clips move, to the middle: a clip from 0 to 800 becomes 400 to 800 for Pane1 and 0
    // to 400 for Pane2. Left and Width stay, so the picture runs on across the separator.
    if (SplitCompare) {
      if (CompareVertical) {
        Pane1.ClipTop = (Pane1.ClipTop + Pane1.ClipBottom) / 2;
        Pane2.ClipBottom = (Pane2.ClipTop + Pane2.ClipBottom) / 2;
      } else {
        Pane1.ClipLeft = (Pane1.ClipLeft + Pane1.ClipRight) / 2;
        Pane2.ClipRight = (Pane2.ClipLeft + Pane2.ClipRight) / 2;
      }
    }
  }
  if (ReferenceView.Pane)
    FReferenceBitmap.SetSize(std::max(0, ReferenceView.Pane->Width), std::max(0, ReferenceView.Pane->Height));
  ZoomBy(true, true);
  // ZoomBy leaves the before view out, so it takes over the main view's updated area here.
  ViewZoomAssign(BeforeView, MainView);
}

// Cuts the area the main view shows out of the source into VisiblePart, at pane size and with
// background around the picture, and sizes the main and before bitmaps to the pane. Their finished
// content comes from elsewhere.
void TImageWithZoom::MakeVisibleBitmaps() {
  if (!MainView.Pane) return;
  // The whole picture in display colours is a bitmap of the source's size:
  // it is made when a pan or the chart box first asks for it, not here.
  TakeSourceSize();
  if (MakesNoPictures) return;
  const bool empty = ViewZoomIsEmpty(MainView);
  const TRect r = empty || SourceImage().GetWidth() <= 0 || SourceImage().GetHeight() <= 0 ? MakeRect(0, 0, 10, 10)
                                                                                          : ViewZoomImageRect(MainView);
  const int32_t pw = MainView.Pane->Width;
  const int32_t ph = MainView.Pane->Height;
  const int32_t w = std::max(10, pw);
  const int32_t h = std::max(10, ph);
  try {
    // The strips around the image take the background from VisiblePart,
    // which is copied over the whole bitmap.
    VisibleBitmap.SetSize(w, h);
    TImage64::Realloc(VisiblePart, w, h);
    if (SourceImage().GetWidth() < 2 || empty) {
      TImage64::Clear(VisiblePart);
    } else {
      // Declared outside the branch below, because src may point into it until the cut is done. An
      // 8-bit source is widened to 16 bits, so one cutting routine serves both depths.
      TImage64Holder widened;
      const TImage64* src = &SourceImage().Image64;
      if (!SourceImage().Is16()) {
        TImage64::CopyFromImage32(widened.I, SourceImage().Image32);
        src = &widened.I;
      }
      // Each pixel shows the source pixels the zoom record puts under it
      // (at Zoom 1:1 exactly one), as the pointer's mapping finds them.
      TImage64::CutIntoRect(VisiblePart, r, *src, FBackground64, !UseAlphaChannel);
    }
    TImage64::CopyTo(VisiblePart, VisibleBitmap);
    // These follow the pane's true size, without the minimum of 10 used for the cut. A main bitmap
    // of width 0 is what PaintBackBuffer takes as having no frame.
    FBeforeBitmap.SetSize(std::max(0, pw), std::max(0, ph));
    {
      // The same lock as in PublishMainFrame: the bitmap must not change size while a frame is
      // being written into it.
      std::lock_guard lock(FFrameLock);
      FMainBitmap.SetSize(std::max(0, pw), std::max(0, ph));
    }
  } catch (const std::exception&) {
    Report("Exception in TImageWithZoom.MakeVisibleBitmaps");
  }
  update();
}

// Converts the whole source to display colours for panning and FullBefore. The old bitmap is
// dropped first, so an early return leaves an empty one and not a picture of another source.
void TImageWithZoom::MakeFullBeforeBitmapsCMS() {
  DebugLog("IWZ.MakeFullBeforeBitmapsCMS");
  FullBeforeBitmap.SetSize(0, 0);
  if (MakesNoPictures) return;
  const int32_t w = SourceImage().GetWidth();
  const int32_t h = SourceImage().GetHeight();
  if (w <= 0 || h <= 0) return;
  try {
    // Set before the allocation, so that one which throws is reported once and not again at each
    // paint of a pan. UpdateImageSize clears the flag for the next source.
    FFullBitmapsValid = true;
    TakeSourceSize();
    FullBeforeBitmap.SetSize(w, h);
  } catch (const std::exception&) {
    Report("Exception in TImageWithZoom.MakeBitmaps 1");
    return;
  }
  try {
    if (SourceImage().Is16())
      Image64CMSCopyTo(SourceImage().Image64, FullBeforeBitmap, Transform16());
    else
      Image32CMSCopyTo(SourceImage().Image32, FullBeforeBitmap, Transform8());
  } catch (const std::exception&) {
    Report("Exception in TImageWithZoom.MakeFullBeforeBitmapsCMS 2");
  }
}

// Cuts the reference's visible area and converts it to display colours. While no visible part has
// been allocated, a message is written into the bitmap instead.
void TImageWithZoom::MakeReferenceBitmapsCMS() {
  if (MakesNoPictures) return;
  DebugLog("IWZ.MakeReferenceBitmapsCMS");
  try {
    const TRect r = ViewZoomImageRect(ReferenceView);
    if (!TImage64::IsEmpty(Reference()) && ReferenceVisiblePart.Size > 0) {
      TRGBAPixel64 background;
      ColorToRGBA64(FBackgroundColor, background);
      TImage64::CutIntoRect(ReferenceVisiblePart, r, Reference(), background, !UseAlphaChannel);
    }
    if (ReferenceVisiblePart.Size > 0) {
      // The channel view is applied to an 8-bit copy; the bitmap below is converted from the
      // untouched cut.
      TImage64::CopyToImage32(ReferenceVisiblePart, ReferenceChannelView);
      ViewChannelsProcess(ReferenceChannelView, ViewChannelsMode);
      Image64CMSCopyTo(ReferenceVisiblePart, FReferenceBitmap, Transform16());
    } else {
      QImage surface = SurfaceOf(FReferenceBitmap, FDeviceScale);
      if (!surface.isNull()) {
        QPainter p(&surface);
        p.fillRect(surface.rect(), ColorToQColor(FBackgroundColor));
        p.setPen(ColorToQColor(TextColor));
        const QString text = QStringLiteral("No reference image loaded");
        // The surface carries the device scale, so the painter works in control pixels and the
        // room for centring has to be measured in them too.
        const QSizeF room = surface.deviceIndependentSize();
        const int tw = p.fontMetrics().horizontalAdvance(text);
        p.drawText(QPointF((room.width() - tw) / 2, (room.height() - 8) / 2 + p.fontMetrics().ascent()), text);
      }
    }
  } catch (const std::exception&) {
    Report("Exception in TImageWithZoom.MakeReferenceBitmapsCMS");
  }
  if (FShowReference) update();
}

// Takes over the size of a new reference. The visible part must be allocated before
// MakeReferenceBitmapsCMS runs, which makes a cut only into an image that has a size. The minimum
// of 2 keeps the view from having no extent when there is no reference.
void TImageWithZoom::MakeVisiblePartReference() {
  DebugLog("MakeVisiblePartReferenceRealloc");
  ReferenceView.ImageWidth = std::max(2, Reference().Width);
  ReferenceView.ImageHeight = std::max(2, Reference().Height);
  ViewZoomUpdate(ReferenceView, true, false);
  if (!ReferenceView.Pane || MakesNoPictures) return;
  TImage64::Realloc(ReferenceVisiblePart, std::max(2, ReferenceView.Pane->Width),
                    std::max(2, ReferenceView.Pane->Height));
  MakeReferenceBitmapsCMS();
}

// Makes the full-size picture that PaintPanning draws for the reference. Unlike the source's, it
// is not made on demand, so it has to be called when the reference changes.
void TImageWithZoom::MakeReferenceBitmap() {
  if (MakesNoPictures) return;
  FullReferenceBitmap.SetSize(std::max(0, Reference().Width), std::max(0, Reference().Height));
  if (!TImage64::IsEmpty(Reference())) Image64CMSCopyTo(Reference(), FullReferenceBitmap, Transform16());
}

void TImageWithZoom::UpdateImageSize() {
  FFullBitmapsValid = false;
  // The picture made for the old source is of no use any more.
  FullBeforeBitmap.SetSize(0, 0);
  TakeSourceSize();
}

void TImageWithZoom::TakeSourceSize() {
  // An empty source leaves the view's last size in place.
  if (SourceImage().GetWidth() > 0 && SourceImage().GetHeight() > 0) {
    MainView.ImageWidth = SourceImage().GetWidth();
    MainView.ImageHeight = SourceImage().GetHeight();
  }
}

// Makes the picture at the first request after a change of source. The reference returned stays
// with the control, and UpdateImageSize empties the bitmap behind it.
const TBitmap& TImageWithZoom::FullBefore() {
  if (!FFullBitmapsValid) MakeFullBeforeBitmapsCMS();
  return FullBeforeBitmap;
}

void TImageWithZoom::Refresh() {
  BeforeView.Rendered = false;
  update();
}

// Updates the main and reference views. The before view is not touched, so callers copy the main
// view into it themselves.
void TImageWithZoom::ZoomBy(bool keepAspect, bool rescale) {
  ViewZoomUpdate(MainView, keepAspect, rescale);
  ViewZoomUpdate(ReferenceView, keepAspect, rescale);
}

// Resets the zoom of the first visible pane's view, Pane1 before Pane2. OnChange is called even
// when no pane is visible.
void TImageWithZoom::Changed() {
  TViewPane* pane = Pane1Visible ? &Pane1 : Pane2Visible ? &Pane2 : nullptr;
  if (pane && pane->View) ViewZoomReset(*pane->View);
  if (OnChange) OnChange(this);
}

// A negative x stands for no position: PaneAt then picks the first visible pane, and -1, -1 goes
// on as the image point. A position outside the panes changes nothing.
void TImageWithZoom::ZoomAt(double x, double y, float factor) {
  int32_t ix = -1, iy = -1;
  TViewPane* pane = PaneAt(x, y, ix, iy);
  if (pane && pane->View) ViewZoomZoomAt(*pane->View, ix, iy, factor);
}

void TImageWithZoom::Zoom100() {
  // The reference is zoomed only when it is shown alone; in comparison the main view is the one
  // that changes.
  if (!Compare && FShowReference) {
    ViewZoom100(ReferenceView);
    ZoomBy(true, false);
    UpdateImageSize();
  } else {
    ViewZoom100(MainView);
    ViewZoomAssign(BeforeView, MainView);
    ZoomBy(true, false);
  }
  if (OnChange) OnChange(this);
}

void TImageWithZoom::ZoomReferenceFull() {
  ViewZoomReset(ReferenceView);
  MakeReferenceBitmapsCMS();
}

// Zooms the reference whatever pane the position is in, since the mapping uses the reference's own
// pane. A negative x passes -1, -1 as the image point.
void TImageWithZoom::ZoomReferenceAt(double x, double y, float factor) {
  int32_t ix = -1, iy = -1;
  if (x >= 0 && ReferenceView.Pane) {
    ix = PaneToImageX(x, ReferenceView.Pane);
    iy = PaneToImageY(y, ReferenceView.Pane);
  }
  ViewZoomZoomAt(ReferenceView, ix, iy, factor);
  MakeReferenceBitmapsCMS();
  ZoomBy(true, false);
  if (OnChange) OnChange(this);
}

// The axes are mapped separately, so the other coordinate can be 0. Without a pane the control
// position is returned with its fraction cut off.
int32_t TImageWithZoom::PaneToImageX(double x, const TViewPane* pane) const {
  return pane ? ViewZoomScreenToImageX(*pane, ToDevice({x, 0}).x()) : static_cast<int32_t>(x);
}

int32_t TImageWithZoom::PaneToImageY(double y, const TViewPane* pane) const {
  return pane ? ViewZoomScreenToImageY(*pane, ToDevice({0, y}).y()) : static_cast<int32_t>(y);
}

// Finds the pane under a position and the source pixel shown there. Outside both panes the result
// is null and the image point stays -1, -1; Pane1 is tested first and wins where the two overlap.
TViewPane* TImageWithZoom::PaneAt(double x, double y, int32_t& imageX, int32_t& imageY) {
  imageX = imageY = -1;
  if (x < 0) return Pane1Visible ? &Pane1 : Pane2Visible ? &Pane2 : nullptr;
  const QPoint d = ToDevice({x, y});
  TViewPane* found = Pane1Visible && ViewPaneContains(Pane1, d.x(), d.y())   ? &Pane1
                     : Pane2Visible && ViewPaneContains(Pane2, d.x(), d.y()) ? &Pane2
                                                                             : nullptr;
  if (found) {
    imageX = ViewZoomScreenToImageX(*found, d.x());
    imageY = ViewZoomScreenToImageY(*found, d.y());
  }
  return found;
}

// Averages around a position in the visible cut, not in the full source, so the radius counts pane
// pixels. The colours are those before the conversion for the display. Without a pane or cut a
// default pixel is returned.
TRGBAPixel64 TImageWithZoom::PixelAt64(double x, double y, bool& isReference, int32_t radius) {
  isReference = false;
  int32_t ix, iy;
  const TViewPane* pane = PaneAt(x, y, ix, iy);
  TRGBAPixel64 mean;
  if (!pane || !pane->View || !pane->View->Image || TImage64::IsEmpty(*pane->View->Image)) return mean;
  isReference = pane->View == &ReferenceView;
  const TImage64& image = *pane->View->Image;
  const QPoint d = ToDevice({x, y});
  int32_t spread = 0;
  // The cut begins at the pane's corner: with Left = 401, buffer pixel 401 is column 0. The clamp
  // is needed because cut and pane may differ in size, the cut being at least 10 pixels wide.
  TImage64::AverageAround(image, std::clamp(d.x() - pane->Left, 0, image.Width - 1),
                          std::clamp(d.y() - pane->Top, 0, image.Height - 1), radius, spread, mean);
  return mean;
}

uint32_t TImageWithZoom::PixelAt(double x, double y, bool& isReference, int32_t radius) {
  return RGBA64ToBGRA32Nearest(PixelAt64(x, y, isReference, radius));
}

TRGBAPixel64 TImageWithZoom::ReferencePixelAt64(double x, double y, int32_t radius) const {
  TRGBAPixel64 mean;
  if (ReferenceVisiblePart.Size <= 1) return mean;
  const QPoint d = ToDevice({x, y});
  int32_t spread = 0;
  TImage64::AverageAround(ReferenceVisiblePart, std::clamp(d.x(), 0, ReferenceVisiblePart.Width - 1),
                          std::clamp(d.y(), 0, ReferenceVisiblePart.Height - 1), radius, spread, mean);
  return mean;
}

uint32_t TImageWithZoom::ReferencePixelAt(double x, double y, int32_t radius) const {
  return RGBA64ToBGRA32Nearest(ReferencePixelAt64(x, y, radius));
}

void TImageWithZoom::MainViewChanged() {
  MakeVisibleBitmaps();
  ViewZoomAssign(BeforeView, MainView);
  // Should the sync fire the reference's OnChange, the raised depth keeps ReferenceViewChanged
  // from syncing back and the two from calling each other without end.
  if (FSyncReferenceZoom && FSyncDepth == 0) {
    ++FSyncDepth;
    ViewZoomSyncFrom(ReferenceView, MainView);
    if (FShowReference) MakeReferenceBitmapsCMS();
    --FSyncDepth;
  }
  if (OnChange) OnChange(this);
}

// The before view shares its area with the main view, so a change made through it is copied there
// before the cut, which reads the main view.
void TImageWithZoom::BeforeViewChanged() {
  ViewZoomAssign(MainView, BeforeView);
  MakeVisibleBitmaps();
  if (OnChange) OnChange(this);
}

void TImageWithZoom::ReferenceViewChanged() {
  MakeReferenceBitmapsCMS();
  if (FSyncReferenceZoom && FSyncDepth == 0) {
    ++FSyncDepth;
    ViewZoomSyncFrom(MainView, ReferenceView);
    MakeVisibleBitmaps();
    --FSyncDepth;
  }
  if (OnReferenceChange) OnReferenceChange(this);
}

// Fills the four strips of the pane around the drawn picture. With a pane from 0 to 800 and a
// picture from 200 to 600, the side strips are 0 to 200 and 600 to 800. Where the picture reaches
// past an edge, that strip has no part inside the pane.
void TImageWithZoom::FillAround(QImage& buffer, const TViewPane& pane, const TRect& drawn) {
  QPainter p(&buffer);
  InDevicePixels(p);
  p.setClipRect(ClipOf(pane));
  const QColor bg = ColorToQColor(FBackgroundColor);
  const int32_t l = pane.Left, t = pane.Top, r = pane.Left + pane.Width, b = pane.Top + pane.Height;
  p.fillRect(ToQRect(MakeRect(l, t, std::min(r, drawn.Left), b)), bg);
  p.fillRect(ToQRect(MakeRect(std::max(l, drawn.Right), t, r, b)), bg);
  p.fillRect(ToQRect(MakeRect(l, t, r, std::min(b, drawn.Top))), bg);
  p.fillRect(ToQRect(MakeRect(l, std::max(t, drawn.Bottom), r, b)), bg);
}

// Draws the full-size bitmap scaled into the dragged pane, so a move needs no new cut and no new
// frame. The other pane keeps what the back buffer already holds.
void TImageWithZoom::PaintPanning(QImage& buffer) {
  if (!FFullBitmapsValid) MakeFullBeforeBitmapsCMS();
  const TViewPane* pane = DragPane;
  const TViewZoom* view = pane ? pane->View : nullptr;
  if (!view || view->Right - view->Left < 1) return;
  TRect r = ViewZoomImageRect(*view);
  // The image rectangle is relative to the pane and is moved here to the pane's place in the
  // buffer.
  r.Left += pane->Left, r.Right += pane->Left, r.Top += pane->Top, r.Bottom += pane->Top;
  const bool reference = pane == ReferenceView.Pane && Pane2.View && Pane2.View->Image == &ReferenceVisiblePart;
  const TBitmap& full = reference ? FullReferenceBitmap : FullBeforeBitmap;
  {
    // The braces end this painter before FillAround opens its own: Qt allows one active painter on
    // an image at a time.
    QPainter p(&buffer);
    InDevicePixels(p);
    p.setClipRect(ClipOf(*pane));
    if (!full.Image().isNull()) p.drawImage(ToQRect(r), full.Image());
  }
  FillAround(buffer, *pane, r);
}

void TImageWithZoom::PaintPane(QImage& buffer, const TViewPane& pane) {
  TViewZoom* view = pane.View;
  if (!view || ViewZoomIsEmpty(*view)) return;
  ViewZoomNotify(*view);
  QPainter p(&buffer);
  if (view->Bitmap) {
    // Clip and device scale apply to the bitmap alone; the caption after the restore is drawn in
    // control pixels.
    p.save();
    InDevicePixels(p);
    p.setClipRect(ClipOf(pane));
    // Only the main bitmap is shared with PublishMainFrame, so the lock is taken for that view
    // alone.
    std::unique_lock lock(FFrameLock, std::defer_lock);
    if (view == &MainView) lock.lock();
    if (!view->Bitmap->Image().isNull()) p.drawImage(pane.Left, pane.Top, view->Bitmap->Image());
    p.restore();
  }
  const QRect plate = CaptionRect(pane);
  if (plate.isEmpty()) return;
  const QColor text = ColorToQColor(TextColor);
  p.fillRect(plate, PlateColour(text));
  const QFont f = CaptionFont();
  p.setFont(f);
  p.setPen(text);
  p.drawText(plate.adjusted(kCaptionPad, 0, -kCaptionPad, 0), Qt::AlignLeft | Qt::AlignVCenter, CaptionShown(pane));
}

// The caption as it fits its plate. An empty plate also covers a pane without a view, so the view
// can be used after that test.
QString TImageWithZoom::CaptionShown(const TViewPane& pane) const {
  const QRect plate = CaptionRect(pane);
  if (plate.isEmpty()) return {};
  const QString caption = QString::fromStdString(pane.View->Caption);
  const QFontMetrics metrics(CaptionFont());
  // Shortened only where the pane is narrower than the caption.
  const int room = plate.width() - 2 * kCaptionPad;
  return metrics.horizontalAdvance(caption) <= room ? caption : metrics.elidedText(caption, Qt::ElideRight, room);
}

void TImageWithZoom::SetPaneCaptions(const std::string& after, const std::string& before,
                                     const std::string& reference) {
  MainView.Caption = after;
  BeforeView.Caption = before;
  ReferenceView.Caption = reference;
  update();
}

QFont TImageWithZoom::CaptionFont() const {
  QFont f = font();
  f.setBold(true);
  // Never smaller than the window's text; a screen scale enlarges it with
  // everything else.
  if (QFontInfo(f).pixelSize() < kCaptionPixels) f.setPixelSize(kCaptionPixels);
  return f;
}

// Measured from the clip, so each half of a split comparison has its own plate. It keeps 3 pixels
// from the edges: in a clip 100 wide it is at most 94 wide. The result is empty without a caption
// or room for one.
QRect TImageWithZoom::CaptionRect(const TViewPane& pane) const {
  const TViewZoom* view = pane.View;
  if (!view || view->Caption.empty()) return {};
  const QFontMetrics metrics(CaptionFont());
  const QRect clip = ToControl(ClipOf(pane));
  const int w = metrics.horizontalAdvance(QString::fromStdString(view->Caption)) + 2 * kCaptionPad;
  const QRect plate(clip.left() + 3, clip.top() + 3, w, metrics.height() + 2);
  return plate.intersected(clip.adjusted(0, 0, -3, -3));
}

// The control's area that shows picture and not background, joined over the visible panes.
QRect TImageWithZoom::PictureShownRect() const {
  QRect shown;
  for (const auto& [pane, visible] : {std::pair{&Pane1, Pane1Visible}, std::pair{&Pane2, Pane2Visible}}) {
    if (!visible || !pane->View || ViewZoomIsEmpty(*pane->View)) continue;
    const QRect picture = ToQRect(ViewZoomImageRect(*pane->View)).translated(pane->Left, pane->Top);
    shown = shown.united(picture.intersected(ClipOf(*pane)));
  }
  // ToControl rounds outward and could reach past the control's edge, so the result is cut to it.
  return ToControl(shown).intersected(rect());
}

// Composes the view in a buffer that lives on between paints. Several paths return early and rely
// on that: what they do not draw stays as it was.
void TImageWithZoom::PaintBackBuffer() {
  const QSize device = DeviceSize().expandedTo(QSize(1, 1));
  if (FBackBuffer.size() != device || FBackBuffer.devicePixelRatio() != FDeviceScale) {
    FBackBuffer = QImage(device, QImage::Format_RGB32);
    FBackBuffer.setDevicePixelRatio(FDeviceScale);
    FBackBuffer.fill(ColorToQColor(FBackgroundColor));
  }
  try {
    // A pan draws its pane and nothing else; captions and separator come back with the next full
    // paint.
    if (FPanning && !ViewZoomIsEmpty(MainView)) {
      PaintPanning(FBackBuffer);
      return;
    }
    bool noFrame;
    {
      std::lock_guard lock(FFrameLock);
      noFrame = FMainBitmap.Width() == 0;
    }
    if (noFrame) {
      FBackBuffer.fill(ColorToQColor(FBackgroundColor));
      return;
    }
    // Until PublishMainFrame delivers a new frame the last picture stays up. After a pan this
    // keeps the dragged picture in place instead of flashing the old frame.
    if (!ReadyToPaint) return;
    if (Pane1Visible) PaintPane(FBackBuffer, Pane1);
    if (Pane2Visible) PaintPane(FBackBuffer, Pane2);
    QPainter p(&FBackBuffer);
    if (Separator.Right > 0) {
      p.save();
      InDevicePixels(p);
      p.fillRect(ToQRect(MakeRect(Separator.Left - 1, Separator.Top - 1, Separator.Right + 1, Separator.Bottom + 1)),
                 QColor(0x80, 0x80, 0x80));
      p.restore();
    }
    if (SelectionMode && Selecting) {
      p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      p.setPen(QPen(QColor(0x7F, 0x7F, 0x7F), 1, Qt::DotLine));
      // Normalized, since the marquee may be dragged up or to the left. Its corners are in control
      // pixels, so this painter keeps its own scale.
      p.drawRect(QRectF(QPointF(SelX1, SelY1), QPointF(SelX2, SelY2)).normalized());
    }
  } catch (const std::exception&) {
    Report("Exception in TImageWithZoom.Paint");
  }
}

void TImageWithZoom::SetNote(const QString& note) {
  if (note == FNote) return;
  FNote = note;
  update();
}

void TImageWithZoom::paintEvent(QPaintEvent*) {
  // Moved to a screen of another scale: the panes are laid out for this one
  // and the host cuts its visible part anew.
  if (ScreenScale() != FDeviceScale && !IsFormLoading(this)) {
    ArrangePanes();
    if (OnResize) OnResize(this);
  }
  PaintBackBuffer();
  QPainter p(this);
  p.drawImage(0, 0, FBackBuffer);
  // The note goes on the widget and not into the back buffer, so it leaves no trace there when it
  // is cleared.
  if (FNote.isEmpty()) return;
  // On a plate of its own in the middle of the view, where the eye is,
  // readable over any picture as the captions are.
  const QFont f = CaptionFont();
  const QFontMetrics metrics(f);
  // The plate adds the same 4 pads that are taken off here, so it never exceeds a view of usual
  // size: at a width of 400 the text gets 384 and the plate at most 400.
  const QString shown = metrics.elidedText(FNote, Qt::ElideMiddle, std::max(1, width() - 4 * kCaptionPad));
  const int w = metrics.horizontalAdvance(shown) + 4 * kCaptionPad, h = metrics.height() + 2 * kCaptionPad;
  const QRect plate((width() - w) / 2, (height() - h) / 2, w, h);
  const QColor text = ColorToQColor(TextColor);
  p.fillRect(plate, PlateColour(text));
  p.setFont(f);
  p.setPen(text);
  p.drawText(plate, Qt::AlignCenter, shown);
}

void TImageWithZoom::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (IsFormLoading(this)) return;
  // Before OnResize, so that the host's handler finds the new pane sizes.
  ArrangePanes();
  if (OnResize) OnResize(this);
}

// Finishes a left-button drag as if the button had been released at the last known position. It
// does nothing when the left button is not held, so a pan with the middle button goes on.
void TImageWithZoom::EndPointerDrag() {
  if (!FLeftHeld) return;
  FLeftHeld = false;
  // Its own release, should it still come, belongs to the drag ended here.
  FReleaseOwed = true;
  ButtonReleased(Qt::LeftButton, FLastModifiers, FLastAt);
}

bool TImageWithZoom::event(QEvent* event) {
  // Another window took the focus: the release goes there.
  if (event->type() == QEvent::WindowDeactivate) EndPointerDrag();
  return QWidget::event(event);
}

void TImageWithZoom::mousePressEvent(QMouseEvent* event) {
  const QPointF at = PrecisePointerPosition(*this, *event);
  // A press ends a drag whose release never came (the right button's menu
  // takes the left button's release).
  EndPointerDrag();
  FLastAt = at;
  FLastModifiers = event->modifiers();
  if (FShowBefore) SetShowBefore(false);
  const Qt::MouseButton button = event->button();
  if (button == Qt::LeftButton) {
    FLeftHeld = true;
    // A new left press has its own release to come, which must not be swallowed for an earlier
    // drag.
    FReleaseOwed = false;
  }
  if (button == Qt::RightButton) {
    if (PopupMenu) PopupMenu->popup(QCursor::pos());
    return;
  }
  // The middle button, or the left with the space bar, starts a pan; the host gets no OnMouseDown
  // for it.
  if (button == Qt::MiddleButton || (button == Qt::LeftButton && KeyStateDown(VK_SPACE))) {
    FPanning = true;
    FPanStart = at;
    int32_t ix, iy;
    DragPane = PaneAt(at.x(), at.y(), ix, iy);
    if (DragPane && DragPane->View) {
      const TViewZoom& v = *DragPane->View;
      // Each move is reckoned from this rectangle and not from the previous move, so rounding
      // errors do not add up.
      FPanStartRect = MakeRect(v.Left, v.Top, v.Right, v.Bottom);
      // A move to the same place, which shows the panning picture at once and not at the first
      // real movement.
      QMouseEvent move(QEvent::MouseMove, event->position(), event->globalPosition(), Qt::NoButton, event->buttons(),
                       event->modifiers());
      // The press's own record gives the move its place.
      move.setTimestamp(event->timestamp());
      mouseMoveEvent(&move);
    }
    return;
  }
  if (button == Qt::LeftButton && SelectionMode) {
    Selecting = true;
    int32_t ix, iy;
    DragPane = PaneAt(at.x(), at.y(), ix, iy);
    SelX1 = SelX2 = at.x();
    SelY1 = SelY2 = at.y();
    update();
    return;
  }
  if (OnMouseDown) OnMouseDown(this, button, event->modifiers(), at);
}

// Passes a position of this widget on to the target through global coordinates. It does nothing
// without a target.
void TImageWithZoom::ForwardToDragTarget(QEvent::Type type, const QPointF& local) {
  QWidget* target = DragTarget.data();
  if (!target) return;
  const QPointF global = mapToGlobal(local);
  const bool release = type == QEvent::MouseButtonRelease;
  // A move carries the held left button of the drag in progress, so the
  // target sees it whether or not it tracks the mouse.
  QMouseEvent forwarded(type, target->mapFromGlobal(global), global, release ? Qt::LeftButton : Qt::NoButton,
                        release ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &forwarded);
}

void TImageWithZoom::mouseMoveEvent(QMouseEvent* event) {
  const QPointF at = PrecisePointerPosition(*this, *event);
  FLastAt = at;
  FLastModifiers = event->modifiers();
  // The marquee takes the moves for itself: neither the drag target nor OnMouseMove gets them.
  if (Selecting) {
    SelX2 = at.x();
    SelY2 = at.y();
    update();
    return;
  }
  try {
    ForwardToDragTarget(QEvent::MouseMove, at);
    if (FPanning && DragPane && DragPane->View) {
      TViewZoom& v = *DragPane->View;
      // Scale is image pixels per device pixel; the mouse moves in control
      // pixels.
      const double perControlPixel = double(v.Scale) * FDeviceScale;
      // At 2 image pixels per device pixel and a screen scale of 1.5, a move of 10 control pixels
      // makes 30 image pixels. The area moves against the pointer, so the picture follows it.
      const int32_t dx = static_cast<int32_t>(RoundHalfEven((at.x() - FPanStart.x()) * perControlPixel));
      const int32_t dy = static_cast<int32_t>(RoundHalfEven((at.y() - FPanStart.y()) * perControlPixel));
      v.Left = FPanStartRect.Left - dx;
      v.Right = FPanStartRect.Right - dx;
      v.Top = FPanStartRect.Top - dy;
      v.Bottom = FPanStartRect.Bottom - dy;
      // Main and before stay on the same area. No OnChange of the view is called during the pan;
      // ButtonReleased does that once at the end.
      if (&v == &MainView) ViewZoomAssign(BeforeView, MainView);
      if (&v == &BeforeView) ViewZoomAssign(MainView, BeforeView);
      update();
    }
  } catch (const std::exception&) {
    Report("Exception in TImageWithZoom.MouseMove");
  }
  if (OnMouseMove) OnMouseMove(this, Qt::NoButton, event->modifiers(), at);
}

void TImageWithZoom::mouseReleaseEvent(QMouseEvent* event) {
  const QPointF at = PrecisePointerPosition(*this, *event);
  const Qt::MouseButton button = event->button();
  if (button == Qt::LeftButton) {
    FLeftHeld = false;
    // EndPointerDrag has already handled this release; the flag is used up, so the next one counts
    // again.
    if (std::exchange(FReleaseOwed, false)) return;
  }
  ButtonReleased(button, event->modifiers(), at);
}

// Ends whatever is in progress, for a real release as well as for EndPointerDrag. A selection ends
// with OnSelection and no OnMouseUp. The button is not compared with the one that began the drag.
void TImageWithZoom::ButtonReleased(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF at) {
  if (Selecting) {
    SelX2 = at.x();
    SelY2 = at.y();
    Selecting = false;
    update();
    if (OnSelection) OnSelection(this);
    return;
  }
  if (DragTarget) {
    ForwardToDragTarget(QEvent::MouseButtonRelease, at);
    // Dropped after the release has been passed on, so later moves no longer go to it.
    DragTarget = nullptr;
  }
  if (FPanning) {
    FPanning = false;
    if (DragPane && DragPane->View) {
      TViewZoom& v = *DragPane->View;
      ViewZoomUpdate(v, false, false);
      // Cleared before the callbacks, because a handler may publish the new frame at once and set
      // it again.
      ReadyToPaint = false;
      if (DragPane == ReferenceView.Pane) MakeReferenceBitmapsCMS();
      if (v.OnChange) v.OnChange(v);
      if (OnChange) OnChange(this);
    }
  }
  if (OnMouseUp) OnMouseUp(this, button, modifiers, at);
}

void TImageWithZoom::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (OnMouseLeave) OnMouseLeave(this);
}

void TImageWithZoom::keyPressEvent(QKeyEvent* event) {
  // With a handler set, the base class does not see the key; without one it ignores the event,
  // which lets Qt offer it to the parent.
  if (OnKeyDown)
    OnKeyDown(this, event->key(), event->modifiers());
  else
    QWidget::keyPressEvent(event);
}
