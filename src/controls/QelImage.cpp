#include "controls/QelImage.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

#include "base/ImagesDrawing.h"
#include "controls/ControlWidget.h"

// ---------------------------------------------------------------------------
// TQelImage

TQelImage::TQelImage(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // Everything is painted every time: no erase, no flicker.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
}

void TQelImage::SetBackground(const TBitmap& picture) {
  FBackground = picture;
  update();
}

void TQelImage::SetBevel(int32_t width) {
  FBevel = width;
  update();
}

void TQelImage::SetBevelColor(uint32_t color) {
  if (color == FBevelColor) return;
  FBevelColor = color;
  update();
}

void TQelImage::SetCaption(const std::string& caption) {
  if (caption == FCaption) return;
  FCaption = caption;
  update();
}

void TQelImage::SetColor(uint color) {
  FColor = color;
  update();
}

void TQelImage::paintEvent(QPaintEvent*) {
  const int b = FBevel, W = width(), H = height();
  const int w = FBackground.Width(), h = FBackground.Height();
  QPainter painter(this);
  if (!FBackground.Image().isNull()) painter.drawImage(b, b, OpaqueView(FBackground.Image()));
  const QColor fill = ColorToQColor(FColor);
  // What the picture leaves uncovered: right of it, then below it.
  painter.fillRect(QRect(QPoint(b + w, 0), QPoint(W - b - 1, H - b - 1)), fill);
  painter.fillRect(QRect(QPoint(0, h + b), QPoint(b + w - 1, H - b - 1)), fill);
  if (!FCaption.empty()) {
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setBackground(fill);
    CanvasDrawTextLinesW(painter, FCaption, 1, H - 18, W - 3, 18, 2);
  }
  if (b > 0) {
    const QColor bevel = ColorToQColor(FBevelColor);
    painter.fillRect(0, 0, W, b, bevel);
    painter.fillRect(0, 0, b, H, bevel);
    painter.fillRect(W - b, 0, b, H, bevel);
    painter.fillRect(0, H - b, W, b, bevel);
  }
  painter.end();
  if (OnPaint) OnPaint(this);
}

void TQelImage::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  update();
}

void TQelImage::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  if (OnMouseEnter) OnMouseEnter(this);
  update();
}

void TQelImage::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (OnMouseLeave) OnMouseLeave(this);
  update();
}

void TQelImage::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

// ---------------------------------------------------------------------------
// TQelImageDraggable

TQelImageDraggable::TQelImageDraggable(QWidget* parent) : TQelImage(parent) {}

void TQelImageDraggable::FireDragged() {
  if (OnDragged) OnDragged(this);
}

void TQelImageDraggable::mousePressEvent(QMouseEvent* event) {
  TQelImage::mousePressEvent(event);
  setFocus(Qt::MouseFocusReason);
  const QPoint at = event->position().toPoint();
  FLastX = at.x();
  FLastY = at.y();
  if (event->button() == Qt::LeftButton && (!DragRightClick || DragBothButtons)) FDragging = true;
  // Qt grabs the mouse for any pressed button, the right one included.
  if (event->button() == Qt::RightButton && (DragRightClick || DragBothButtons)) FDragging = true;
  FireDragged();
}

void TQelImageDraggable::mouseMoveEvent(QMouseEvent* event) {
  TQelImage::mouseMoveEvent(event);
  if (!FDragging) return;
  const QPoint at = event->position().toPoint();
  FDragX += at.x() - FLastX;
  FLastX = at.x();
  // Clamped on every move, so an overshoot is not remembered.
  FYShift = std::max(YMin, std::min(YMax, FYShift + at.y() - FLastY));
  FLastY = at.y();
  FireDragged();
}

void TQelImageDraggable::mouseReleaseEvent(QMouseEvent* event) {
  FDragging = false;
  TQelImage::mouseReleaseEvent(event);
  FireDragged();
}

// ---------------------------------------------------------------------------
// TQelBevel

TQelBevel::TQelBevel(QWidget* parent) : QWidget(parent) {
  resize(50, 50);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TQelBevel::SetStyle(TQelBevelStyle style) {
  if (style == FStyle) return;
  FStyle = style;
  update();
}

void TQelBevel::SetShape(TQelBevelShape shape) {
  if (shape == FShape) return;
  FShape = shape;
  update();
}

void TQelBevel::SetFlat(bool flat) {
  FFlat = flat;
  update();
}

uint32_t TQelBevel::Color1() const {
  return QColorToColor(palette().color(FStyle == bsLowered ? QPalette::Dark : QPalette::Light));
}

uint32_t TQelBevel::Color2() const {
  return QColorToColor(palette().color(FStyle == bsLowered ? QPalette::Light : QPalette::Dark));
}

void TQelBevel::paintEvent(QPaintEvent*) {
  const int W = width(), H = height();
  const QColor c1 = ColorToQColor(Color1()), c2 = ColorToQColor(Color2());
  QPainter painter(this);
  auto line = [&painter](const QColor& c, int x1, int y1, int x2, int y2) {
    painter.setPen(QPen(c, 1));
    painter.drawLine(x1, y1, x2, y2);
  };
  // Upper-left in the first colour, lower-right in the second.
  auto bevelRect = [&line](const QColor& first, const QColor& second, int l, int t, int r, int b) {
    line(first, l, b, l, t);
    line(first, l, t, r, t);
    line(second, r, t, r, b);
    line(second, r, b, l, b);
  };
  switch (FShape) {
    case bsBox:
      bevelRect(c1, FFlat ? c1 : c2, 0, 0, W - 1, H - 1);
      break;
    case bsFrame:
      bevelRect(c2, c2, 1, 1, W - 1, H - 1);
      bevelRect(c1, c1, 0, 0, W - 2, H - 2);
      break;
    case bsTopLine:
      line(c1, 0, 0, W, 0);
      line(c2, 0, 1, W, 1);
      break;
    case bsBottomLine:
      line(c1, 0, H - 2, W, H - 2);
      line(c2, 0, H - 1, W, H - 1);
      break;
    case bsLeftLine:
      line(c1, 0, 0, 0, H);
      line(c2, 1, 0, 1, H);
      break;
    case bsRightLine:
      line(c1, W - 2, 0, W - 2, H);
      line(c2, W - 1, 0, W - 1, H);
      break;
    case bsSpacer:
      break;
  }
}

// ---------------------------------------------------------------------------
// TQelScrollBox

TQelScrollBox::TQelScrollBox(QWidget* parent) : QScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (OnScrollVert) OnScrollVert(this);
  });
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (OnScrollHorz) OnScrollHorz(this);
  });
}

void TQelScrollBox::wheelEvent(QWheelEvent* event) {
  // A held button or modifier key makes the wheel do nothing here: the owner
  // may use those combinations for zooming.
  if (event->modifiers() != Qt::NoModifier || event->buttons() != Qt::NoButton) {
    event->accept();
    return;
  }
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(bar->value() - event->angleDelta().y());
  event->accept();
}

void TQelScrollBox::keyPressEvent(QKeyEvent* event) {
  if (OnKeyDown) OnKeyDown(this, event->key(), event->modifiers());
  QScrollArea::keyPressEvent(event);
}
