#include "controls/MultiRangeScrollBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <algorithm>

#include "base/Rounding.h"
#include "pipeline/ControlledParameterKinds.h"

TMultiRangeScrollBar::TMultiRangeScrollBar(QWidget* parent) : TControlWidget(parent) {
  ControllersCount = FDotCount;
  resize(width(), 16);
}

TMultiRangeScrollBar::~TMultiRangeScrollBar() { SetParameter(nullptr); }

// ---------------------------------------------------------------------------
// Positions

bool TMultiRangeScrollBar::HasPosition(int32_t index) const {
  if (index < 0 || index >= MaxDots) return false;
  // A bound array may hold fewer values than there are thumbs.
  return !FBound || index < static_cast<int32_t>(FBound->Values.size());
}

int32_t& TMultiRangeScrollBar::Position(int32_t index) {
  return FBound ? FBound->Values[static_cast<size_t>(index)] : FOwnPositions[static_cast<size_t>(index)];
}

int32_t TMultiRangeScrollBar::UsedThumbs() const {
  if (!FBound) return FDotCount;
  return std::min(FDotCount, static_cast<int32_t>(std::min<size_t>(FBound->Values.size(), MaxDots)));
}

int32_t TMultiRangeScrollBar::GetThumbPosition(int32_t index) const {
  if (index < 0 || index >= MaxDots) return 0;
  // A bound array reads its own values, 0 past its end.
  return FBound ? FBound->GetValue(index) : FOwnPositions[static_cast<size_t>(index)];
}

float TMultiRangeScrollBar::GetThumbValueS(int32_t index) const {
  if (FMin >= FMax) return 0.0f;
  return static_cast<float>(static_cast<double>(GetThumbPosition(index) - int64_t{FMin}) /
                            static_cast<double>(int64_t{FMax} - FMin));
}

void TMultiRangeScrollBar::SetThumbPosition(int32_t index, int32_t value) {
  index = std::min(index, MaxDots - 1);
  if (!HasPosition(index)) return;
  // Room is kept for the thumbs before and after this one; when the range is
  // too small the upper bound wins.
  int64_t v = value;
  v = std::max<int64_t>(v, int64_t{FMin} + index);
  v = std::min<int64_t>(v, int64_t{FMax} - FDotCount + index + 1);
  const auto target = static_cast<int32_t>(v);
  if (target == Position(index)) return;
  Position(index) = target;
  for (int32_t j = index - 1; j >= 0; --j)
    if (Position(j) >= target) Position(j) = target - 1;
  for (int32_t j = index + 1; j < UsedThumbs(); ++j)
    if (Position(j) <= target) Position(j) = target + 1;
  if (LoadingForm()) return;
  Fire(OnChange);
  update();
}

int32_t TMultiRangeScrollBar::PositionOf(float x) const {
  const double s = Reverse ? 1.0 - double{x} : double{x};
  return static_cast<int32_t>(
      std::clamp<int64_t>(int64_t{FMin} + TruncTowardZero((int64_t{FMax} - FMin) * s + 0.5), INT32_MIN, INT32_MAX));
}

void TMultiRangeScrollBar::SetThumbS(int32_t index, float x) {
  if (GetIsolate()) return;
  SetThumbPosition(index, PositionOf(x));
}

void TMultiRangeScrollBar::SetThumbSSilent(int32_t index, float x) {
  if (GetIsolate()) return;
  index = std::min(index, MaxDots - 1);
  if (!HasPosition(index)) return;
  const int32_t v = std::clamp(PositionOf(x), FMin, std::max(FMin, FMax));
  if (v == Position(index)) return;
  Position(index) = v;
  update();
}

void TMultiRangeScrollBar::SetThumbColor(int32_t index, uint32_t color) {
  if (index < 0 || index >= MaxDots) return;
  FThumbColors[static_cast<size_t>(index)] = color;
  update();
}

uint32_t TMultiRangeScrollBar::GetThumbColor(int32_t index) const {
  return index >= 0 && index < MaxDots ? FThumbColors[static_cast<size_t>(index)] : 0;
}

void TMultiRangeScrollBar::SetMin(int32_t value) {
  FMin = value;
  if (FMax < value) FMax = value;
  for (int32_t i = 0; i < UsedThumbs(); ++i)
    if (Position(i) < FMin) Position(i) = FMin;
}

void TMultiRangeScrollBar::SetMax(int32_t value) {
  FMax = value;
  if (value < FMin) FMin = value;
  for (int32_t i = 0; i < UsedThumbs(); ++i)
    if (Position(i) > FMax) Position(i) = FMax;
}

void TMultiRangeScrollBar::SetDotCount(int32_t value) {
  FDotCount = std::clamp(value, 1, MaxDots);
  ControllersCount = FDotCount;
  update();
}

void TMultiRangeScrollBar::SetKind(TScrollBarKind kind) {
  FKind = kind;
  update();
}

// ---------------------------------------------------------------------------
// Binding

void TMultiRangeScrollBar::SetParameter(TControlledParameterIntegerArray* parameter) {
  if (FBound) {
    FBound->Controller = nullptr;
    FBound->OnChange = nullptr;
  }
  FBound = parameter;
  if (parameter) {
    // One control at a time holds a parameter.
    if (parameter->Controller && parameter->Controller != this) parameter->Controller->ReleaseParameter(parameter);
    parameter->Controller = this;
    parameter->OnChange = [this](TControlledParameter*) { ParameterValuesChanged(); };
  }
  update();
}

void TMultiRangeScrollBar::ParameterValuesChanged() {
  update();
  Fire(OnChange);
}

void TMultiRangeScrollBar::ReleaseParameter(TControlledParameter* P) {
  if (P && P == FBound)
    SetParameter(nullptr);
  else
    TController::ReleaseParameter(P);
}

// ---------------------------------------------------------------------------
// Value operations

int32_t TMultiRangeScrollBar::GetControllerValue() { return GetThumbPosition(0); }

void TMultiRangeScrollBar::SetControllerValue(int32_t V) { SetThumbPosition(0, V); }

float TMultiRangeScrollBar::GetControllerValueS() {
  if (FMin == FMax) return 0.0f;
  const float v = GetThumbValueS(0);
  return Reverse ? 1.0f - v : v;
}

void TMultiRangeScrollBar::SetControllerValueS(float V) {
  if (!GetIsolate()) SetThumbS(0, V);
}

void TMultiRangeScrollBar::SetControllerValueSSilent(float V) {
  if (!GetIsolate()) SetThumbSSilent(0, V);
}

float TMultiRangeScrollBar::GetSubValueS(int32_t index) {
  return GetThumbValueS(std::min(std::max(index, 0), ControllersCount - 1));
}

void TMultiRangeScrollBar::SetSubValueS(int32_t index, float V) {
  SetThumbS(std::min(std::max(index, 0), ControllersCount - 1), V);
}

// ---------------------------------------------------------------------------
// Layout

int32_t TMultiRangeScrollBar::ThumbWidth() const {
  // A thumb picture gives the thumb its size along the rail.
  if (FPicThumb.Width() > 0) return FKind == sbHorizontal ? FPicThumb.Width() : FPicThumb.Height();
  return ThumbSize;
}

int32_t TMultiRangeScrollBar::FreeLength() const {
  if (FKind == sbVertical) return height() - ThumbWidth() * FDotCount - ShadowSize;
  int32_t w = ThumbWidth();
  if (Stretched && FMax != FMin)
    w = std::max<int64_t>(w, int64_t{width()} * ThumbArea / (int64_t{FMax} - FMin));
  return width() - w * FDotCount - 1;
}

QRect TMultiRangeScrollBar::GetThumbRect(int32_t index) {
  FFreeLength = FreeLength();
  const int64_t along = FMin == FMax ? 0
                                     : int64_t{FFreeLength} * (GetThumbPosition(index) - int64_t{FMin}) /
                                           (int64_t{FMax} - FMin);
  if (FKind == sbVertical) return QRect(0, static_cast<int>(along), width(), ThumbWidth());
  int32_t w = ThumbWidth();
  if (Stretched && FMax != FMin)
    w = static_cast<int32_t>(std::max<int64_t>(w, int64_t{width()} * ThumbArea / (int64_t{FMax} - FMin)));
  return QRect(static_cast<int>(along) + index * w, 0, w, height() - 1);
}

int32_t TMultiRangeScrollBar::ThumbAt(int32_t x) {
  FFreeLength = FreeLength();
  const int32_t size = ThumbWidth();
  int32_t hit = -1;
  for (int32_t i = 0; i < UsedThumbs(); ++i) {
    const int64_t along = FMin == FMax ? 0
                                       : (GetThumbPosition(i) - int64_t{FMin}) * FFreeLength /
                                             (int64_t{FMax} - FMin);
    // Vertical bars lay their thumbs out without a step per thumb.
    const int64_t centre = along + size / 2 + (FKind == sbHorizontal ? int64_t{i} * size : 0);
    if (std::abs(centre - x) < size / 2 + 2) hit = i;
  }
  return hit;
}

// ---------------------------------------------------------------------------
// Mouse

void TMultiRangeScrollBar::mousePressEvent(QMouseEvent* event) {
  Fire(OnMouseDown);
  const QPoint at = event->position().toPoint();
  const int32_t coordinate = FKind == sbHorizontal ? at.x() : at.y();
  FActiveThumb = ThumbAt(coordinate);
  setFocus(Qt::MouseFocusReason);
  const int32_t i = FActiveThumb;
  if (i < 0) return;
  if (event->modifiers() & Qt::ControlModifier) {
    // The thumb's share of an even spread over the range.
    const int32_t target = FDotCount == 1 ? std::clamp(0, FMin, std::max(FMin, FMax))
                                          : static_cast<int32_t>(int64_t{FMin} + int64_t{i} * (int64_t{FMax} - FMin) /
                                                                                   (FDotCount - 1));
    SetThumbPosition(i, target);
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  FFine = (event->modifiers() & Qt::ShiftModifier) != 0;
  if (FMin == FMax) return;
  const QRect thumb = GetThumbRect(i);
  if (thumb.adjusted(-1, -1, 1, 1).contains(at)) {
    FGrab = FFine ? coordinate : coordinate - (FKind == sbHorizontal ? thumb.left() : thumb.top());
    FPressCoordinate = coordinate;
    FDragging = true;
    FStartPosition = GetThumbPosition(i);
  }
  if (FDragging && HintShowOnPress) {
    if (OnControllerChange) OnControllerChange(this, ControllerNumber, static_cast<float>(GetThumbPosition(0)));
    ShowPressHint(Hint.empty() ? "-" : Hint);
  }
  if (OnChangeStart) OnChangeStart(nullptr);
}

void TMultiRangeScrollBar::mouseDoubleClickEvent(QMouseEvent*) {
  // The second press of a double click does not press again.
  Fire(OnDblClick);
}

void TMultiRangeScrollBar::mouseMoveEvent(QMouseEvent* event) {
  const int32_t i = FActiveThumb;
  if (FDragging && i >= 0) {
    const QRect thumb = GetThumbRect(i);
    const int64_t F = FFreeLength;
    if (F > 0) {
      const QPoint at = event->position().toPoint();
      const int64_t coordinate = FKind == sbHorizontal ? at.x() : at.y();
      const int64_t range = int64_t{FMax} - FMin;
      int64_t v;
      if (FFine)
        v = FStartPosition + ((coordinate - FPressCoordinate) * range / F) / 10;
      else if (FKind == sbHorizontal)
        v = (coordinate - int64_t{i} * thumb.width() - FGrab) * range / F + FMin;
      else
        v = (coordinate - FGrab) * range / F + FMin;
      SetThumbPosition(i, static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)));
    }
    repaint();
  }
  Fire(OnMouseMove);
}

void TMultiRangeScrollBar::mouseReleaseEvent(QMouseEvent*) {
  Fire(OnMouseUp);
  FreePressHint();
  update();
  Fire(OnChangeEnd);
  FDragging = false;
}

void TMultiRangeScrollBar::wheelEvent(QWheelEvent* event) { event->ignore(); }

// ---------------------------------------------------------------------------
// Pictures and painting

void TMultiRangeScrollBar::SetPic_Thumb(const TBitmap& picture) {
  FPicThumb = picture;
  update();
}

void TMultiRangeScrollBar::SetPic_Rail(const TBitmap& picture) {
  FPicRail = picture;
  update();
}

void TMultiRangeScrollBar::SetPic_RailShadow(const TBitmap& picture) {
  if (FPicRail.Width() == 0) return;
  FPicRailShadow = picture;
  update();
}

void TMultiRangeScrollBar::resizeEvent(QResizeEvent* event) {
  TControlWidget::resizeEvent(event);
  if (FPicRail.Width() > 0) FPicRail.SetSize(width(), height());
  FFreeLength = FreeLength();
}

void TMultiRangeScrollBar::DrawRail(const QRect& firstThumb) {
  if (FPicRail.Width() == 0 || FPicRail.Height() == 0) {
    FBackBuffer.fill(ColorToQColor(BackgroundColor));
    return;
  }
  DrawBitmapInto(FBackBuffer, 0, 0, FPicRail, false);
  if (ShadowSize <= 0 || FPicThumb.Width() == 0) return;
  // The shadow work picture has the thumb's size.
  QImage shadow(FPicThumb.Width(), FPicThumb.Height(), QImage::Format_RGB32);
  shadow.fill(Qt::black);
  DrawBitmapInto(shadow, -firstThumb.left() - ShadowSize, -firstThumb.top() - ShadowSize, FPicRailShadow, false);
  DrawPictureInto(FBackBuffer, firstThumb.left() + ShadowSize, firstThumb.top() + ShadowSize, shadow, false);
}

void TMultiRangeScrollBar::DrawThumb(const QRect& rect, uint32_t color, int32_t index) {
  const int L = rect.left(), T = rect.top(), R = rect.left() + rect.width(), B = rect.top() + rect.height();
  if (FPicThumb.Width() == 0) {
    const int d = B - T - 3;
    QPolygon triangle;
    if (index == 0)
      triangle << QPoint(L + d, B) << QPoint(L, B) << QPoint(L, T + 3);
    else if (index == UsedThumbs() - 1)
      triangle << QPoint(R - d, B) << QPoint(R, B) << QPoint(R, T + 3);
    else
      triangle << QPoint((L + R) / 2 - d / 2 - 1, B) << QPoint((L + R) / 2 + d / 2 + 1, B)
               << QPoint((L + R) / 2, T + 3);
    QPainter painter(&FBackBuffer);
    painter.setPen(QPen(ColorToQColor(color), 1));
    painter.setBrush(ColorToQColor(0x404040));
    painter.drawPolygon(triangle);
    return;
  }
  if (!Stretched) {
    DrawBitmapInto(FBackBuffer, L, T, FPicThumb, Pic_ThumbTransparent);
    return;
  }
  // The middle column is stretched over the thumb, then the two halves frame it.
  const QImage picture = FPicThumb.Image();
  const int half = picture.width() / 2;
  const QImage middle = picture.copy(half, 0, 1, picture.height()).scaled(rect.width(), picture.height());
  DrawPictureInto(FBackBuffer, L, T, middle, Pic_ThumbTransparent);
  DrawPictureInto(FBackBuffer, L, T, picture.copy(0, 0, half, picture.height()), Pic_ThumbTransparent);
  DrawPictureInto(FBackBuffer, R - (picture.width() - half), T,
                  picture.copy(half, 0, picture.width() - half, picture.height()), Pic_ThumbTransparent);
}

void TMultiRangeScrollBar::paintEvent(QPaintEvent*) {
  if (!SizeBackBuffer()) return;
  DrawRail(GetThumbRect(0));
  if (isEnabled())
    for (int32_t i = 0; i < UsedThumbs(); ++i) {
      const uint32_t color = FThumbColors[static_cast<size_t>(i)];
      if (color == HiddenThumbColor) continue;
      DrawThumb(GetThumbRect(i), color, i);
    }
  PresentBackBuffer();
}
