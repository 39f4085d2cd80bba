#include "controls/LabelBox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "base/ImagesDrawing.h"
#include "base/MiscPortable.h"

namespace {

constexpr double kWheelStep = 0.005;

}  // namespace

TLabelBox::TLabelBox(QWidget* parent) : TControlWidget(parent) {
  resize(9, 10);
  SetTabStop(false);
}

double TLabelBox::Normalised() const {
  if (FMin == FMax) return 0.0;
  return (static_cast<double>(FValue) - FMin) / (static_cast<double>(FMax) - FMin);
}

int32_t TLabelBox::ValueAt(double normalised) const {
  if (!(normalised >= 0.0)) normalised = 0.0;  // also NaN
  normalised = std::min(normalised, 1.0);
  return FMin + static_cast<int32_t>(RoundHalfEven((static_cast<double>(FMax) - FMin) * normalised));
}

void TLabelBox::SetValue(int32_t value) {
  if (FMin == FMax) return;
  value = std::clamp(value, std::min(FMin, FMax), std::max(FMin, FMax));
  if (value == FValue) return;
  FChangedDuringDrag = true;
  FValue = value;
  update();
  Fire(OnChange);
}

void TLabelBox::SetNormalised(double value) {
  if (FMin == FMax) return;
  SetValue(ValueAt(value));
}

void TLabelBox::SetNormalisedSilent(double value) {
  if (FMin == FMax) return;
  FValue = ValueAt(value);
  update();
}

void TLabelBox::SetMin(int32_t value) {
  FMin = value;
  if (FMax < value) FMax = value;
  SetValue(FValue);
}

void TLabelBox::SetMax(int32_t value) {
  const double n = Normalised();
  FMax = value;
  if (value < FMin) FMin = value;
  SetNormalised(n);
  update();
}

void TLabelBox::SetCaption(const std::string& caption) {
  if (caption == FCaption) return;
  FCaption = caption;
  setAccessibleName(QString::fromStdString(caption));
  update();
}

void TLabelBox::SetGlyph(const TBitmap& picture) {
  FGlyph = picture;
  update();
}

void TLabelBox::SetGlyphList(const TImageList* list) {
  FGlyphList = list;
  update();
}

void TLabelBox::SetFontColor(uint32_t color) {
  FFontColor = color;
  update();
}

int32_t TLabelBox::GetControllerValue() { return static_cast<int32_t>(RoundHalfEven(Normalised() * 32768.0)); }
void TLabelBox::SetControllerValue(int32_t V) { SetNormalised(V / 32768.0); }
float TLabelBox::GetControllerValueS() { return static_cast<float>(Normalised()); }

void TLabelBox::SetControllerValueS(float V) {
  if (V != static_cast<float>(Normalised())) SetNormalised(V);
}

void TLabelBox::SetControllerValueSSilent(float V) {
  if (V != static_cast<float>(Normalised())) SetNormalisedSilent(V);
}

// ---------------------------------------------------------------------------
// Painting

void TLabelBox::paintEvent(QPaintEvent*) {
  if (!SizeBackBuffer()) return;
  FBackBuffer.fill(ColorToQColor(FColor));
  if (FGlyph.Height() >= 2) DrawBitmapInto(FBackBuffer, 0, 0, FGlyph, true);
  {
    QPainter painter(&FBackBuffer);
    painter.setFont(font());
    painter.setPen(ColorToQColor(FFontColor));
    CanvasDrawTextLinesW(painter, FCaption, 0, 0, width(), height(), static_cast<uint8_t>(Alignment));
  }
  PresentBackBuffer();
}

// ---------------------------------------------------------------------------
// Mouse and keys

double TLabelBox::DragScale() const { return (FFineDrag ? 10000.0 : 1000.0) * ChangeSpeed; }

int32_t TLabelBox::Signed(const QPointF& point) const {
  const auto x = static_cast<int32_t>(std::floor(point.x())), y = static_cast<int32_t>(std::floor(point.y()));
  switch (ChangeDirection) {
    case cdHorizontal:
      return x;
    case cdHorizontalInverted:
      return -x;
    // Dragging down raises the value, the mirror of cdVertical.
    case cdVerticalInverted:
      return y;
    case cdVertical:
    default:
      return -y;
  }
}

bool TLabelBox::PressPreamble(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return false;
  if (event->modifiers() & Qt::ControlModifier) {
    FValueAtPress = FValue;
    SetValue(DefaultValue);
    Fire(OnChangeEnd);
    Fire(OnMouseDown);
    return true;
  }
  if (Locked || HintShowOnPress) {
    if (OnControllerChange) OnControllerChange(this, ControllerNumber, static_cast<float>(GetControllerValue()));
    Fire(OnChange);
    FreePressHint();
    if (!Hint.empty()) ShowPressHint(Hint);
    // A locked box neither drags nor reports the press further.
    if (Locked) return true;
  }
  return false;
}

void TLabelBox::mousePressEvent(QMouseEvent* event) {
  FPressedInside = event->button() == Qt::LeftButton;
  if (PressPreamble(event)) return;
  if (event->button() == Qt::LeftButton) {
    if (TabStop()) setFocus(Qt::MouseFocusReason);
    update();
    FDragging = true;
    FMoved = false;
    FFineDrag = (event->modifiers() & Qt::ShiftModifier) != 0;
    FOffset = Signed(event->position()) - static_cast<int32_t>(RoundHalfEven(Normalised() * DragScale()));
    FValueAtPress = FValue;
    FChangedDuringDrag = false;
    FPressPoint = event->position();
  }
  Fire(OnMouseDown);
}

void TLabelBox::DragTo(const QPointF& point) {
  // Nothing while the pointer is still where it was pressed.
  if (point == FPressPoint) return;
  if (Signed(point) != Signed(FPressPoint)) FMoved = true;
  SetNormalised((Signed(point) - FOffset) / DragScale());
  update();
}

void TLabelBox::mouseMoveEvent(QMouseEvent* event) {
  if (isVisible() && isEnabled() && FDragging) DragTo(event->position());
  Fire(OnMouseMove);
}

void TLabelBox::mouseReleaseEvent(QMouseEvent* event) {
  const bool clicked =
      FPressedInside && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  FPressedInside = false;
  if (clicked) Fire(OnClick);
  FreePressHint();
  if (event->button() != Qt::LeftButton) return;
  if (FDragging && isVisible() && isEnabled()) DragTo(event->position());
  FDragging = false;
  if (FChangedDuringDrag && FMoved) {
    Fire(OnChangeEnd);
    if (OnControllerChange) OnControllerChange(this, ControllerNumber, static_cast<float>(GetControllerValue()));
  }
  Fire(OnMouseUp);
}

void TLabelBox::mouseDoubleClickEvent(QMouseEvent* event) {
  FDragging = false;
  if (ResetOnDoubleClick) {
    SetValue(FValue == DefaultValue ? DefaultValue2 : DefaultValue);
    Fire(OnChangeEnd);
  }
  Fire(OnDblClick);
  // The second press of a double click still resets with Ctrl and shows a
  // hint, but starts no drag.
  FPressedInside = event->button() == Qt::LeftButton;
  if (!PressPreamble(event)) Fire(OnMouseDown);
}

void TLabelBox::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  const auto was = FValue;
  if (delta > 0)
    SetNormalised(Normalised() + kWheelStep);
  else if (delta < 0)
    SetNormalised(Normalised() - kWheelStep);
  if (FValue != was && !FDragging) EndStep();
  // The box used the turn: the page behind it must not scroll as well.
  event->accept();
}

void TLabelBox::keyPressEvent(QKeyEvent* event) {
  const auto was = FValue;
  if (event->key() == Qt::Key_Up) {
    SetValue(FValue < FMax ? FValue + 1 : FValue);
  } else if (event->key() == Qt::Key_Down) {
    SetValue(FValue > FMin ? FValue - 1 : FValue);
  } else {
    TControlWidget::keyPressEvent(event);
    return;
  }
  if (FValue != was && !FDragging) EndStep();
}

// A key or wheel step is a whole change: it ends as a drag does, so the
// owner records it (an undo step) like any other change.
void TLabelBox::EndStep() {
  Fire(OnChangeEnd);
  if (OnControllerChange) OnControllerChange(this, ControllerNumber, static_cast<float>(GetControllerValue()));
}
