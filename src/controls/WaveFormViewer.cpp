/*
 * Reduces the samples in view to a minimum and a maximum per pixel column and draws them as a
 * trace. UpdateProfile fills both envelopes and schedules a repaint, and Render draws from them,
 * so code that sets Samples, ViewStart or ViewEnd directly must call UpdateProfile afterwards.
 * Zooming and scrolling pass through ViewChanged, which corrects the view before rebuilding the
 * envelopes.
 */
#include "controls/WaveFormViewer.h"

#include <QMouseEvent>
#include <QPalette>
#include <QWheelEvent>

#include <algorithm>
#include <exception>

#include "base/Distort.h"
#include "base/Rounding.h"
#include "base/WaveProfile.h"
#include "controls/ControlWidget.h"
#include "platform/PlatformMessages.h"

TWaveFormViewer::TWaveFormViewer(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::TabFocus);
  // Without tracking, Qt sends moves only while a button is held, and OnMouseMove would miss plain
  // hovering.
  setMouseTracking(true);
  Color = QColorToColor(palette().color(QPalette::Window));
}

TWaveFormViewer::~TWaveFormViewer() {
  TSample32::Dispose(MinEnvelope);
  TSample32::Dispose(MaxEnvelope);
}

void TWaveFormViewer::SetBackground(const TBitmap& bitmap) {
  FBackground = bitmap;
  update();
}

int32_t TWaveFormViewer::BufferLength() const { return std::max(MonoStereoSamplesLength(Samples), 0); }

int32_t TWaveFormViewer::XToSample(int32_t x) const {
  if (width() < 2) return ViewStart;
  // Column 0 gives ViewStart and the last column ViewEnd: at width 101 and view 0 .. 1000, column
  // 50 gives 50 * 1000 / 100 = 500.
  int64_t s = int64_t{x} * (int64_t{ViewEnd} - ViewStart) / (width() - 1) + ViewStart;
  if (s < 0) s = 0;
  if (Samples && s > int64_t{BufferLength()} - 1) s = std::max<int64_t>(int64_t{BufferLength()} - 1, 0);
  return static_cast<int32_t>(s);
}

void TWaveFormViewer::UpdateProfile() {
  try {
    const int32_t length = BufferLength();
    const int32_t columns = std::max(width(), 1);
    const bool hasData = Samples && (Samples->Mono.Data || Samples->Left.Data);
    TSample32::SetLength(MinEnvelope, columns);
    TSample32::SetLength(MaxEnvelope, columns);
    if (!hasData) {
      TSample32::Clear(MinEnvelope);
      TSample32::Clear(MaxEnvelope);
      update();
      return;
    }
    if (ViewEnd == -1) {
      ViewStart = 0;
      ViewEnd = length;
    }
    TMonoStereoSamples view;
    MonoStereoSamplesRange(view, *Samples, 0, length);
    // ViewEnd is the last sample shown, not one past it, so the length set above drops by one.
    if (ViewEnd >= length) ViewEnd = length - 1;
    WaveformMinMaxProfile(view, MinEnvelope, MaxEnvelope, nullptr, ViewEnd, ViewStart);
    SoftClipAtan(MinEnvelope, 3.0f);
    SoftClipAtan(MaxEnvelope, 3.0f);
    update();
  } catch (const std::exception&) {
    PlainMessageBox("Waveform viewer update error");
  }
}

void TWaveFormViewer::ZoomIn() {
  const int32_t c = (ViewStart + ViewEnd) / 2;
  // Keeps two thirds of the span about its centre: 0 .. 3000 at width 500 becomes 500 .. 2500.
  const int32_t s = std::max((ViewEnd - ViewStart) / 3 * 2, width());
  ViewStart = c - s / 2;
  ViewEnd = c + s / 2;
  ViewChanged();
}

void TWaveFormViewer::ZoomOut() {
  const int32_t c = (ViewStart + ViewEnd) / 2;
  // May pass the buffer's ends, which ViewChanged corrects: 0 .. 3000 becomes -750 .. 3750, then 0
  // .. 4500 in a long enough buffer.
  const int32_t s = std::max(static_cast<int32_t>(int64_t{ViewEnd - ViewStart} * 3 / 2), width());
  ViewStart = c - s / 2;
  ViewEnd = c + s / 2;
  ViewChanged();
}

void TWaveFormViewer::ViewChanged() {
  const int32_t length = BufferLength();
  const int32_t w = width();
  if (ViewStart < 0) {
    ViewEnd -= ViewStart;
    ViewStart = 0;
  }
  // Shifts the view instead of cutting it, so the span survives: with 10000 samples, 9000 .. 11000
  // becomes 7999 .. 9999.
  if (ViewEnd >= length) {
    ViewStart -= ViewEnd - length + 1;
    ViewEnd = length - 1;
  }
  // Widening can push the end out again, so both ends are clamped after it.
  if (ViewEnd - w < ViewStart) ViewEnd = ViewStart + w;
  if (ViewStart < 0) ViewStart = 0;
  if (ViewEnd >= length) ViewEnd = length - 1;
  UpdateProfile();
  if (OnScroll) OnScroll(this);
}

QImage TWaveFormViewer::Render() const {
  const int W = std::max(width(), 1), H = std::max(height(), 1);
  const int Q = H / 2 - 1;
  QImage face(W, H, QImage::Format_RGB32);
  face.fill(Qt::black);
  QPainter p(&face);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(ColorToQColor(0x505050));
  p.drawLine(0, H / 2, W, H / 2);
  p.setPen(ColorToQColor(0x404040));
  // At height 100, Q is 49 and the offset 4 * 49 / 5 = 39, which puts the lines at rows 11 and 89.
  p.drawLine(0, H / 2 - 4 * Q / 5, W, H / 2 - 4 * Q / 5);
  p.drawLine(0, H / 2 + 4 * Q / 5, W, H / 2 + 4 * Q / 5);
  if (FBackground.Width() > 0) p.drawImage(0, 0, FBackground.Image());
  p.setPen(ColorToQColor(Color));
  p.setCompositionMode(GraphDrawMode);
  // Without samples the zeroed envelopes would trace the centre line over:
  // an empty viewer shows the ground and its three lines only.
  const bool hasData = Samples && (Samples->Mono.Data || Samples->Left.Data);
  if (hasData && MinEnvelope.Data && MaxEnvelope.Data) {
    const int32_t count = std::min(MinEnvelope.Count, MaxEnvelope.Count);
    QPoint at;
    for (int i = 0; i < W; ++i) {
      int y1 = 0, y2 = 0;
      if (i < count) {
        const double lo = MinEnvelope.Data[i], hi = MaxEnvelope.Data[i];
        // At height 100 a value of 1 lands on row 50 - 49 = 1 when bipolar; otherwise values rise
        // from the bottom edge and 1 lands on row 100 - 98 = 2.
        y1 = Bipolar ? H / 2 - RoundHalfEven<int32_t>(Q * lo) : H - RoundHalfEven<int32_t>(Q * lo * 2);
        y2 = Bipolar ? H / 2 - RoundHalfEven<int32_t>(Q * hi) : H - RoundHalfEven<int32_t>(Q * hi * 2);
      }
      if (i == 0) at = QPoint(0, y1);
      // Joins the previous column's maximum to this column's minimum, so the trace stays
      // connected.
      p.drawLine(at, QPoint(i, y1));
      p.drawLine(QPoint(i, y1), QPoint(i, y2));
      at = QPoint(i, y2);
    }
  }
  return face;
}

void TWaveFormViewer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, Render());
}

void TWaveFormViewer::resizeEvent(QResizeEvent*) { UpdateProfile(); }

void TWaveFormViewer::TakeFocusIfAllowed() {
  if (isVisible() && isEnabled() && focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
}

void TWaveFormViewer::enterEvent(QEnterEvent*) { TakeFocusIfAllowed(); }

void TWaveFormViewer::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (OnMouseMove) OnMouseMove(this, at.x(), at.y());
  TakeFocusIfAllowed();
}

void TWaveFormViewer::wheelEvent(QWheelEvent* event) {
  // Every turn over the viewer counts as handled.
  event->accept();
  const int delta = event->angleDelta().y();
  if (event->modifiers() & Qt::ControlModifier) {
    if (delta > 0) ZoomIn();
    if (delta < 0) ZoomOut();
    return;
  }
  // A delta of 120 moves a span of 1000 by 120 samples, toward the buffer's start.
  const int32_t shift = static_cast<int32_t>(int64_t{ViewEnd - ViewStart} * delta / 1000);
  ViewStart -= shift;
  ViewEnd -= shift;
  ViewChanged();
}
