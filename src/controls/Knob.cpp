#include "controls/Knob.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>

#include <cmath>
#include <numbers>
#include <string>

#include "base/Rounding.h"
#include "controls/NavigationKeys.h"
#include "controls/StyleGui.h"
#include "pipeline/ControlledParameters.h"

namespace {

constexpr double kWheelStep = 0.005;
constexpr double kControllerScale = 32768.0;

uint32_t Grey(uint32_t n) { return n | n << 8 | n << 16; }

// Where the platform lets no program move the cursor, the drag goes on
// without putting it back.
bool CursorCanBeMoved() { return !QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

}  // namespace

TKnob::TKnob(QWidget* parent) : TControlWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  SetMargin(FMargin);
}

// ---------------------------------------------------------------------------
// Value

float TKnob::ValueS() const {
  if (FMax == FMin) return 0.0f;
  return static_cast<float>(static_cast<double>(int64_t{FValue} - FMin) / static_cast<double>(int64_t{FMax} - FMin));
}

void TKnob::SetValue(int32_t x) {
  if (FMax == FMin) return;
  x = std::clamp(x, std::min(FMin, FMax), std::max(FMin, FMax));
  if (x == FValue) return;
  FChanged = true;
  FValue = x;
  // A bound knob writes its parameter, as the other value controls do.
  if (auto* parameter = dynamic_cast<TControlledParameterSingle*>(Parameter)) {
    ++ChangeLock;
    parameter->SetValue(ValueS());
    --ChangeLock;
  }
  Redraw();
  Fire(OnChange);
}

void TKnob::SetMin(int32_t x) {
  FMin = x;
  if (FMax < x) SetMax(x);
  SetValue(FValue);
}

void TKnob::SetMax(int32_t x) {
  const float v = ValueS();
  FMax = x;
  if (x < FMin) SetMin(x);
  SetValueS(v);
  Redraw();
}

void TKnob::SetValueS(float v) {
  if (FMax == FMin) return;
  // NaN fails every comparison and ends at 0.
  const double s = v > 1.0f ? 1.0 : (v >= 0.0f ? double{v} : 0.0);
  SetValue(static_cast<int32_t>(int64_t{FMin} + RoundHalfEven((int64_t{FMax} - FMin) * s)));
}

void TKnob::SetValueSSilent(float v) {
  if (FMax == FMin) return;
  const double s = v > 1.0f ? 1.0 : (v >= 0.0f ? double{v} : 0.0);
  FValue = static_cast<int32_t>(int64_t{FMin} + RoundHalfEven((int64_t{FMax} - FMin) * s));
  Redraw();
}

float TKnob::GetControllerValueS() { return ValueS(); }

void TKnob::SetControllerValueS(float V) {
  if (V != ValueS()) SetValueS(V);
}

void TKnob::SetControllerValueSSilent(float V) {
  if (V != ValueS()) SetValueSSilent(V);
}

int32_t TKnob::GetControllerValue() { return RoundHalfEven<int32_t>(double{ValueS()} * kControllerScale); }

void TKnob::SetControllerValue(int32_t V) { SetValueS(static_cast<float>(V / kControllerScale)); }

// ---------------------------------------------------------------------------
// Looks

void TKnob::SetMargin(int32_t m) {
  FMargin = m;
  const int w = width() - 2 * m, h = height() - 2 * m;
  // Clicks outside the ellipse reach what lies behind the knob.
  if (w > 0 && h > 0) setMask(QRegion(m, m, w, h, QRegion::Ellipse));
}

void TKnob::SetRangeAngle(int32_t a) {
  FRangeAngle = a;
  update();
}

void TKnob::SetGlyph(const TBitmap& picture) {
  FGlyph = picture;
  update();
}

void TKnob::SetGlyphList(const TImageList* list) {
  FGlyphList = list;
  Redraw();
}

void TKnob::SetHintText(const std::string& text) {
  Hint = text;
  RetextPressHint(text);
}

void TKnob::Redraw() {
  // Read out as what the face shows: the value, after the knob's name.
  setAccessibleName(QString::fromStdString(Text.empty() ? std::to_string(FValue)
                                                        : Text + " " + std::to_string(FValue)));
  FNeedsRedraw = true;
  update();
}

void TKnob::PointerVectors(int& rx, int& ry, int& px, int& py) const {
  const int W = width();
  const double a = FRangeAngle * std::numbers::pi / 180.0;
  const double start = std::numbers::pi / 2 - (2 * std::numbers::pi - a) / 2;
  const double f = double{ValueS()} * a - start;
  const int l = (20 * W) / 64, D = (190 * W) / 64;
  rx = RoundHalfEven<int32_t>(l * std::cos(f));
  ry = RoundHalfEven<int32_t>(l * std::sin(f));
  px = RoundHalfEven<int32_t>(D * std::cos(f - std::numbers::pi / 2));
  py = RoundHalfEven<int32_t>(D * std::sin(f - std::numbers::pi / 2));
}

bool TKnob::PointerSegment(QPoint& outer, QPoint& inner) const {
  if (FMax == FMin) return false;
  int rx, ry, px, py;
  PointerVectors(rx, ry, px, py);
  const int cx = width() / 2, cy = height() / 2;
  outer = QPoint(cx - 6 * rx / 5, cy - 6 * ry / 5);
  inner = QPoint(cx - 2 * rx / 5, cy - 2 * ry / 5);
  return true;
}

void TKnob::DrawPlainFace() {
  // No picture of a knob was given: a shaded disc in the colours of the
  // window's skin, ringed by a bevel and by ticks over the pointer's sweep.
  const TStyleGui* skin = WindowSkin(this);
  const QColor face = ColorToQColor(skin ? skin->FaceHoverColor : 0x505050);
  const QColor shade = ColorToQColor(skin ? skin->FaceShadeColor : 0x202020);
  const QColor rim = ColorToQColor(skin ? skin->BevelColor1 : 0x484848);
  const QColor tick = ColorToQColor(skin ? skin->CaptionOffColor : 0xA8A8A8);
  const double side = std::min(width(), height());
  const double r = side / 2.0 - std::max(FMargin, 1) - 1;
  if (r < 3) return;
  const QPointF c(width() / 2.0, height() / 2.0);
  QPainter painter(&FFace);
  painter.setRenderHint(QPainter::Antialiasing);
  QRadialGradient gradient(c - QPointF(r / 3, r / 3), r * 1.4);
  gradient.setColorAt(0, face);
  gradient.setColorAt(1, shade);
  painter.setBrush(gradient);
  painter.setPen(QPen(rim, 1.5));
  painter.drawEllipse(c, r, r);
  const double sweep = FRangeAngle * std::numbers::pi / 180.0;
  painter.setPen(QPen(tick, 1));
  for (int i = 0; i <= 10; ++i) {
    // Min at the lower left, clockwise to Max at the lower right.
    const double f = std::numbers::pi / 2 + (2 * std::numbers::pi - sweep) / 2 + sweep * i / 10.0;
    const QPointF d(std::cos(f), std::sin(f));
    painter.drawLine(c + d * (r + 0.5), c + d * (r + std::max(FMargin, 2)));
  }
}

void TKnob::DrawFace() {
  if (FFace.size() != size()) FFace = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  FFace.fill(ColorToQColor(FColor));
  if (FGlyph.Height() >= 2)
    DrawBitmapInto(FFace, 0, 0, FGlyph, true);
  else if (FGlyphList && !FGlyphList->empty())
    DrawBitmapInto(FFace, 0, 0, FGlyphList->front(), true);
  else
    DrawPlainFace();
  QPoint outer, inner;
  if (!PointerSegment(outer, inner)) return;
  const bool focused = hasFocus();
  const bool enabled = isEnabled();
  uint32_t middle = focused ? (FocusedColor ^ Grey(32)) : (enabled ? Grey(192) : Grey(159));
  uint32_t top = focused ? FocusedColor : (enabled ? Grey(255) : Grey(175));
  if (Locked) {
    middle = Grey(127);
    top = Grey(143);
  }
  QPainter painter(&FFace);
  auto stroke = [&](QPoint from, QPoint to, int width, uint32_t color) {
    painter.setPen(QPen(ColorToQColor(color), width, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(from, to);
  };
  stroke(outer, inner, 4, Grey(128));
  stroke(outer, inner, 2, middle);
  stroke(outer, inner, 1, top);
  // The sheen: short strokes across the knob, light ones masked in and dark
  // ones merged in, so the face's own shading stays visible.
  int rx, ry, px, py;
  PointerVectors(rx, ry, px, py);
  const int cx = width() / 2, cy = height() / 2;
  struct Sheen {
    int k, n;
    uint32_t grey;
    QPainter::CompositionMode mode;
  };
  static constexpr Sheen kSheen[] = {{0, 10, 245, QPainter::RasterOp_SourceAndDestination},
                                     {2, 11, 245, QPainter::RasterOp_SourceAndDestination},
                                     {4, 20, 245, QPainter::RasterOp_SourceAndDestination},
                                     {1, 10, 8, QPainter::RasterOp_SourceOrDestination},
                                     {3, 15, 8, QPainter::RasterOp_SourceOrDestination}};
  for (const Sheen& s : kSheen) {
    const QPoint c(cx + s.k * rx / 5, cy + s.k * ry / 5), half(px / s.n, py / s.n);
    painter.setCompositionMode(s.mode);
    stroke(c - half, c + half, 2, Grey(s.grey));
  }
}

void TKnob::paintEvent(QPaintEvent*) {
  if (FNeedsRedraw || FFace.size() != size()) {
    FNeedsRedraw = false;
    DrawFace();
  }
  QPainter(this).drawImage(0, 0, FFace);
}

void TKnob::resizeEvent(QResizeEvent* event) {
  TControlWidget::resizeEvent(event);
  SetMargin(FMargin);
  Redraw();
}

void TKnob::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) Redraw();
  TControlWidget::changeEvent(event);
}

void TKnob::focusInEvent(QFocusEvent* event) {
  Redraw();
  TControlWidget::focusInEvent(event);
}

void TKnob::focusOutEvent(QFocusEvent* event) {
  Redraw();
  TControlWidget::focusOutEvent(event);
}

// ---------------------------------------------------------------------------
// Mouse, wheel and keys

QRect TKnob::CursorClipRect() const {
  const QScreen* s = screen();
  return s ? s->geometry() : QRect();
}

void TKnob::WarpCursorToPressPoint() {
  if (!CursorCanBeMoved()) return;
  FWarping = true;
  QCursor::setPos(mapToGlobal(FPressPoint));
  FWarping = false;
}

void TKnob::DragTo(int y) {
  SetValueS(static_cast<float>((-static_cast<double>(FDragOffset) - y) / DragPixels));
}

void TKnob::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (event->button() == Qt::LeftButton) {
    if (event->modifiers() & Qt::ControlModifier) {
      SetValue(FValue == DefaultValue ? DefaultValue2 : DefaultValue);
      return;
    }
    if (Locked || HintShowOnPress) {
      if (OnControllerChange) OnControllerChange(this, ControllerNumber, static_cast<float>(GetControllerValue()));
      Fire(OnChange);
      FreePressHint();
      ShowPressHint(Hint);
      if (Locked) return;
    }
    if (focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
    update();
    FDragging = true;
    FDragOffset = -at.y() - RoundHalfEven<int32_t>(double{DragPixels} * double{ValueS()});
    setCursor(Qt::BlankCursor);
    FChanged = false;
    FPressPoint = at;
  }
  Fire(OnMouseDown);
}

void TKnob::mouseMoveEvent(QMouseEvent* event) {
  if (!isVisible() || !isEnabled() || focusPolicy() == Qt::NoFocus) return;
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  const QPoint at = event->position().toPoint();
  // The move that putting the cursor back causes is no drag.
  if (at == FPressPoint || FWarping) return;
  if (!FDragging) {
    Fire(OnMouseMove);
    return;
  }
  DragTo(at.y());
  const QRect clip = CursorClipRect();
  const int screenY = mapToGlobal(at).y();
  if (clip.isValid() && (screenY <= clip.top() || screenY >= clip.bottom()) && CursorCanBeMoved()) {
    FDragOffset += at.y() - FPressPoint.y();
    WarpCursorToPressPoint();
  }
  repaint();
}

void TKnob::mouseReleaseEvent(QMouseEvent* event) {
  FreePressHint();
  if (event->button() == Qt::LeftButton) {
    if (FDragging) {
      DragTo(event->position().toPoint().y());
      WarpCursorToPressPoint();
    }
    FDragging = false;
    unsetCursor();
    if (FChanged) {
      FChanged = false;
      Fire(OnChangeEnd);
      if (OnControllerChange) OnControllerChange(this, ControllerNumber, static_cast<float>(GetControllerValue()));
    }
  }
  Fire(OnMouseUp);
}

void TKnob::wheelEvent(QWheelEvent* event) {
  if (!rect().contains(event->position().toPoint())) {
    event->ignore();
    return;
  }
  const double v = ValueS();
  const int32_t was = FValue;
  if (event->angleDelta().y() > 0)
    SetValueS(static_cast<float>(v + kWheelStep));
  else if (event->angleDelta().y() < 0)
    SetValueS(static_cast<float>(v - kWheelStep));
  if (FValue != was && !FDragging) EndStep();
  event->accept();
}

void TKnob::keyPressEvent(QKeyEvent* event) {
  const int32_t was = FValue;
  if (event->key() == Qt::Key_Down) {
    SetValue(FValue - 1);
  } else if (event->key() == Qt::Key_Up) {
    SetValue(FValue + 1);
  } else {
    TControlWidget::keyPressEvent(event);
    return;
  }
  if (FValue != was && !FDragging) EndStep();
}

// A key or wheel step is a whole change: it ends as a drag does, so the
// owner records it (an undo step) like any other change.
void TKnob::EndStep() {
  FChanged = false;
  Fire(OnChangeEnd);
  if (OnControllerChange) OnControllerChange(this, ControllerNumber, static_cast<float>(GetControllerValue()));
}

bool TKnob::event(QEvent* event) {
  if (ClaimNavigationKey(event)) return true;
  return TControlWidget::event(event);
}
