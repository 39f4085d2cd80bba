#include "controls/GlyphScrollBar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "base/MiscPortable.h"
#include "controls/StyleGui.h"
#include "pipeline/ControlledParameters.h"

namespace {

constexpr int kEditorWidth = 50;
constexpr int kEditorHeight = 25;

}  // namespace

// ---------------------------------------------------------------------------
// TPopupEdit

TPopupEdit::TPopupEdit(TGlyphScrollBar* owner, QWidget* parent) : QLineEdit(parent), FOwner(owner) {
  resize(kEditorWidth, kEditorHeight);
  connect(this, &QLineEdit::textChanged, this, [this] { TextChanged(); });
  hide();
}

void TPopupEdit::Detach() {
  FOwner = nullptr;
  disconnect(this, &TPopupEdit::Closed, nullptr, nullptr);
}

void TPopupEdit::Open(int32_t value, float minimum, float maximum) {
  FOpeningValue = static_cast<float>(value);
  FMinimum = minimum;
  FMaximum = maximum;
  // The opening text is the bar's own value: nothing to send back.
  ++FSettingText;
  setText(QString::number(value));
  --FSettingText;
  show();
  raise();
  setFocus(Qt::OtherFocusReason);
}

std::string TPopupEdit::NormalisedText() {
  QString typed = text();
  if (typed.contains(QChar(','))) {
    typed.replace(QChar(','), QChar('.'));
    ++FSettingText;
    setText(typed);
    --FSettingText;
  }
  return typed.toStdString();
}

uint64_t TPopupEdit::MessageValue(double value) const {
  // A bar whose range is one value has only that position to go to; numbers
  // outside the range go to its ends.
  if (!(FMaximum > FMinimum)) return 0;
  const double scaled = (value - FMinimum) * 65535.0 / (double{FMaximum} - FMinimum);
  return static_cast<uint64_t>(RoundHalfEven(std::clamp(scaled, 0.0, 65535.0)));
}

void TPopupEdit::TextChanged() {
  if (FSettingText > 0 || !FOwner) return;
  double value = 0.0;
  if (TryParseNumber(NormalisedText(), value)) FOwner->HandleMessage(TController::MsgSetValue, MessageValue(value));
}

void TPopupEdit::keyPressEvent(QKeyEvent* event) {
  if (!FOwner) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    double value = 0.0;
    if (TryParseNumber(NormalisedText(), value)) {
      // Posted: it arrives after the bar has taken the focus back.
      const uint64_t message = MessageValue(value);
      QMetaObject::invokeMethod(
          FOwner,
          [owner = QPointer<TGlyphScrollBar>(FOwner), message] {
            if (owner) owner->HandleMessage(TController::MsgSetValue, message);
          },
          Qt::QueuedConnection);
    }
    FOwner->HandleMessage(TController::MsgTakeFocus, 0);
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    FOwner->HandleMessage(TController::MsgSetValue, MessageValue(FOpeningValue));
    FOwner->HandleMessage(TController::MsgTakeFocus, 0);
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TPopupEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (FOwner && !hasFocus() && isVisible()) emit Closed();
}

// ---------------------------------------------------------------------------
// TGlyphScrollBar

TGlyphScrollBar::TGlyphScrollBar(QWidget* parent) : TControlWidget(parent) {
  resize(width(), 16);
  setFocusPolicy(Qt::ClickFocus);
  UpdateAccessibleName();
}

TGlyphScrollBar::~TGlyphScrollBar() {
  if (FPopupEditor) FPopupEditor->Detach();
  delete FPopupEditor.data();
}

void TGlyphScrollBar::SetPosition(int32_t value) {
  value = std::clamp(value, FMin, std::max(FMin, FMax));
  if (value == FPosition) return;
  FPosition = value;
  UpdateAccessibleName();
  if (auto* parameter = dynamic_cast<TControlledParameterSingle*>(Parameter)) {
    ++ChangeLock;
    parameter->SetValue(SPosition());
    --ChangeLock;
  }
  if (!LoadingForm()) {
    Fire(OnChange);
    update();
  }
}

void TGlyphScrollBar::SetPositionSilent(int32_t value) {
  value = std::clamp(value, FMin, std::max(FMin, FMax));
  if (value == FPosition) return;
  FPosition = value;
  UpdateAccessibleName();
  update();
}

void TGlyphScrollBar::UpdateAccessibleName() {
  // Read out as the value the user sets, after the caption when it has one.
  const std::string value = std::to_string(UserValue());
  setAccessibleName(QString::fromStdString(Caption.empty() ? value : Caption + " " + value));
}

void TGlyphScrollBar::SetMin(int32_t value) {
  FMin = value;
  if (FMax < value) FMax = value;
  if (FPosition < FMin) SetPosition(FMin);
  update();
}

void TGlyphScrollBar::SetMax(int32_t value) {
  FMax = value;
  if (value < FMin) FMin = value;
  if (FMax < FPosition) SetPosition(FMax);
  update();
}

void TGlyphScrollBar::SetKind(TScrollBarKind kind) {
  FKind = kind;
  update();
}

int32_t TGlyphScrollBar::UserValue() const { return Reverse ? FMax + FMin - FPosition : FPosition; }

void TGlyphScrollBar::SetUserValue(int32_t value) { SetPosition(Reverse ? FMax + FMin - value : value); }

void TGlyphScrollBar::SetUserValueSilent(int32_t value) { SetPositionSilent(Reverse ? FMax + FMin - value : value); }

float TGlyphScrollBar::SPosition() const {
  if (FMin == FMax) return 0.0f;
  const float n = static_cast<float>(FPosition - FMin) / static_cast<float>(FMax - FMin);
  return Reverse ? 1.0f - n : n;
}

int32_t TGlyphScrollBar::PositionFromNormalised(float value) const {
  const double range = static_cast<double>(FMax) - FMin;
  const double along = Reverse ? (1.0 - value) * range : range * value;
  return FMin + static_cast<int32_t>(TruncTowardZero(along + 0.5));
}

void TGlyphScrollBar::SetSPosition(float value) {
  if (GetIsolate()) return;
  SetPosition(PositionFromNormalised(value));
}

void TGlyphScrollBar::SetSPositionSilent(float value) {
  if (GetIsolate()) return;
  SetPositionSilent(PositionFromNormalised(value));
}

void TGlyphScrollBar::SetPic_Thumb(const TBitmap& picture) {
  FPicThumb = picture;
  update();
}

void TGlyphScrollBar::SetPic_Rail(const TBitmap& picture) {
  FPicRail = picture;
  update();
}

void TGlyphScrollBar::SetPic_RailShadow(const TBitmap& picture) {
  if (FPicRail.Image().isNull()) return;
  FPicRailShadow = picture;
  update();
}

void TGlyphScrollBar::SetPic_ThumbImageList(const TImageList* list) {
  FPicThumbImageList = list;
  update();
}

void TGlyphScrollBar::ShowValueHint(const std::string& text) {
  Hint = text;
  RetextPressHint(text.empty() ? "-" : text);
}

int32_t TGlyphScrollBar::GetControllerValue() { return UserValue(); }
void TGlyphScrollBar::SetControllerValue(int32_t V) { SetUserValue(V); }
float TGlyphScrollBar::GetControllerValueS() { return SPosition(); }

void TGlyphScrollBar::SetControllerValueS(float V) {
  if (ChangeLock > 0 || V == SPosition()) return;
  if (!GetIsolate()) SetSPosition(V);
  Fire(OnChange);
}

void TGlyphScrollBar::SetControllerValueSSilent(float V) {
  if (!GetIsolate()) SetSPositionSilent(V);
}

void TGlyphScrollBar::PopupEditorClosed() {
  if (FPopupEditor && FPopupEditor->hasFocus()) setFocus(Qt::OtherFocusReason);
  if (FPopupEditor) FPopupEditor->hide();
  unsetCursor();
  Fire(OnChangeEnd);
}

// ---------------------------------------------------------------------------
// Layout and painting

TGlyphScrollBar::TLayout TGlyphScrollBar::Layout() {
  TLayout layout;
  const bool vertical = FKind == sbVertical;
  layout.Buttons = HasButtons ? ButtonsSize : 0;
  const TBitmap* picture = &FPicThumb;
  if (FPicThumbImageList && !FPicThumbImageList->empty()) picture = &FPicThumbImageList->front();
  FThumbSize = vertical ? picture->Height() : picture->Width();
  const int64_t bs = layout.Buttons, range = int64_t{FMax} - FMin, along = FPosition - int64_t{FMin};
  const int64_t size = vertical ? height() : width();
  int64_t length = FThumbSize;
  if (!vertical && Stretched) {
    // With a one-value range the thumb covers the whole track.
    length = range > 0 ? std::max<int64_t>(length, ThumbArea * (size - 2 * bs) / range)
                       : std::max<int64_t>(length, size - 2 * bs);
  }
  const int64_t free = size - 2 * bs - length - (vertical ? ShadowSize : 0);
  layout.ThumbLength = static_cast<int32_t>(length);
  layout.ThumbStart = static_cast<int32_t>(range == 0 ? bs : bs + free * along / range);
  layout.TrackStart = static_cast<int32_t>(bs);
  layout.TrackEnd = static_cast<int32_t>(size - bs);
  return layout;
}

void TGlyphScrollBar::PaintButton(const QRect& area, bool pressed) {
  TRect r{area.left(), area.top(), area.right() + 1, area.bottom() + 1};
  auto shrink = [&r] { r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1}; };
  QPainter painter(&FBackBuffer);
  if (pressed) {
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r.Left, r.Top, r.Right - r.Left - 1, r.Bottom - r.Top - 1);
    shrink();
  } else {
    painter.fillRect(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top), ColorToQColor(ButtonColor));
  }
  painter.end();
  DrawTwoColorFrame(FBackBuffer, r, 0xE0E0E0, 0x202020);
  shrink();
  DrawTwoColorFrame(FBackBuffer, r, 0xB0B0B0, 0x505050);
  shrink();
  if (r.Right > r.Left && r.Bottom > r.Top)
    QPainter(&FBackBuffer)
        .fillRect(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top),
                  ColorToQColor(pressed ? FColor : ButtonColor));
}

void TGlyphScrollBar::paintEvent(QPaintEvent*) {
  if (!SizeBackBuffer()) return;
  // A rail of another size (the bar was made or resized after its window
  // was skinned) would be cut or leave a band: the skin draws it anew.
  if (FPicRail.Width() != width() || FPicRail.Height() != height())
    if (TStyleGui* skin = WindowSkin(this)) skin->DrawGlyphScrollBar(this);
  const bool vertical = FKind == sbVertical;
  const TLayout layout = Layout();
  FBackBuffer.fill(ColorToQColor(FColor));
  DrawBitmapInto(FBackBuffer, 0, 0, FPicRail, false);
  const int left = vertical ? 0 : layout.ThumbStart, top = vertical ? layout.ThumbStart : 0;
  if (ShadowSize > 0 && !FPicThumb.Image().isNull()) {
    QImage shadow(FPicThumb.Width(), FPicThumb.Height(), QImage::Format_RGB32);
    shadow.fill(Qt::black);
    DrawBitmapInto(shadow, -left - ShadowSize, -top - ShadowSize, FPicRailShadow, false);
    DrawPictureInto(FBackBuffer, left + ShadowSize, top + ShadowSize, shadow, false);
  }
  if (isEnabled()) {
    if (!FPicThumb.Image().isNull()) {
      if (Stretched && !vertical) {
        const QImage& thumb = FPicThumb.Image();
        const int half = thumb.width() / 2;
        DrawPictureInto(FBackBuffer, left, top,
                        thumb.copy(half, 0, 1, thumb.height()).scaled(layout.ThumbLength, height()),
                        Pic_ThumbTransparent);
        DrawPictureInto(FBackBuffer, left, top, thumb.copy(0, 0, half, thumb.height()), Pic_ThumbTransparent);
        DrawPictureInto(FBackBuffer, left + layout.ThumbLength - (thumb.width() - half), top,
                        thumb.copy(half, 0, thumb.width() - half, thumb.height()), Pic_ThumbTransparent);
      } else {
        DrawBitmapInto(FBackBuffer, left, top, FPicThumb, Pic_ThumbTransparent);
      }
    }
    if (FPicThumbImageList && !FPicThumbImageList->empty()) {
      const auto last = static_cast<double>(FPicThumbImageList->size() - 1);
      const auto index = static_cast<size_t>(std::clamp<int64_t>(RoundHalfEven(last * SPosition()), 0, int64_t(last)));
      DrawBitmapInto(FBackBuffer, left, top, (*FPicThumbImageList)[index], Pic_ThumbTransparent);
    }
  }
  if (HasButtons && layout.Buttons > 0) {
    const int bs = layout.Buttons;
    PaintButton(vertical ? QRect(0, 0, width(), bs) : QRect(0, 0, bs, height()), FFirstButtonPressed);
    PaintButton(vertical ? QRect(0, height() - bs, width(), bs) : QRect(width() - bs, 0, bs, height()),
                FSecondButtonPressed);
  }
  PresentBackBuffer();
}

// ---------------------------------------------------------------------------
// Mouse

int32_t TGlyphScrollBar::Along(const QPointF& point) const {
  return static_cast<int32_t>(std::floor(FKind == sbVertical ? point.y() : point.x()));
}

void TGlyphScrollBar::mousePressEvent(QMouseEvent* event) {
  Fire(OnMouseDown);
  setFocus(Qt::MouseFocusReason);
  const Qt::KeyboardModifiers keys = event->modifiers();
  if (keys & Qt::ControlModifier) {
    SetUserValue(DefaultValue);
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  FFineDrag = (keys & Qt::ShiftModifier) != 0;
  if (FMin == FMax) return;
  const TLayout layout = Layout();
  const int32_t at = Along(event->position());
  const int32_t thumbEnd = layout.ThumbStart + layout.ThumbLength;
  const int32_t size = FKind == sbVertical ? height() : width();
  // The button rectangles are inclusive; a bar without buttons has none, so
  // its track reaches its ends.
  const bool buttons = layout.Buttons > 0;
  const int32_t firstButtonEnd = buttons ? layout.Buttons : -1;
  const int32_t secondButtonStart = buttons ? size - layout.Buttons : size + 1;
  if (at >= layout.ThumbStart - 1 && at <= thumbEnd) {
    FDragging = true;
    FGrab = FFineDrag ? at : at - layout.ThumbStart;
    FPressAt = at;
    FStartPosition = FPosition;
    if (HintShowOnPress) {
      if (OnControllerChange) OnControllerChange(this, ControllerNumber, static_cast<float>(UserValue()));
      ShowPressHint(Hint.empty() ? "-" : Hint);
    }
  } else if (at > firstButtonEnd && at < layout.ThumbStart) {
    SetPosition(FPosition - LargeChange);
  } else if (at > thumbEnd && at < secondButtonStart) {
    SetPosition(FPosition + LargeChange);
  } else if (buttons && at >= 0 && at <= firstButtonEnd) {
    FFirstButtonPressed = true;
    SetPosition(FPosition - SmallChange);
    update();
  } else if (buttons && at >= secondButtonStart && at <= size) {
    FSecondButtonPressed = true;
    SetPosition(FPosition + SmallChange);
    update();
  }
  if (OnChangeStart) OnChangeStart(nullptr);
}

void TGlyphScrollBar::mouseMoveEvent(QMouseEvent* event) {
  if (FDragging) {
    const TLayout layout = Layout();
    const int64_t free = int64_t{layout.TrackEnd} - layout.TrackStart - layout.ThumbLength;
    if (free > 0) {
      const int64_t range = int64_t{FMax} - FMin, at = Along(event->position());
      // Shift at the press: a tenth of the travel, for either direction.
      const int64_t position = FFineDrag ? FStartPosition + ((at - FPressAt) * range / free) / 10
                                         : (at - FGrab - layout.TrackStart) * range / free + FMin;
      SetPosition(static_cast<int32_t>(std::clamp<int64_t>(position, INT32_MIN, INT32_MAX)));
      repaint();
    }
  }
  Fire(OnMouseMove);
}

void TGlyphScrollBar::mouseReleaseEvent(QMouseEvent*) {
  FreePressHint();
  FFirstButtonPressed = false;
  FSecondButtonPressed = false;
  update();
  Fire(OnChangeEnd);
  FDragging = false;
  Fire(OnMouseUp);
}

void TGlyphScrollBar::mouseDoubleClickEvent(QMouseEvent*) {
  // The second press of a double click is no press of its own.
  Fire(OnDblClick);
  if (!PopupEditorEnable) {
    SetUserValue(UserValue() == DefaultValue ? DefaultValue2 : DefaultValue);
    return;
  }
  if (!FPopupEditor) {
    FPopupEditor = new TPopupEdit(this, parentWidget());
    connect(FPopupEditor, &TPopupEdit::Closed, this, &TGlyphScrollBar::PopupEditorClosed, Qt::DirectConnection);
  }
  FPopupEditor->move(x() + (width() - kEditorWidth) / 2, y());
  FPopupEditor->Open(UserValue(), static_cast<float>(FMin), static_cast<float>(FMax));
}

void TGlyphScrollBar::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  const auto was = UserValue();
  if (delta > 0)
    SetUserValue(UserValue() + 1);
  else if (delta < 0)
    SetUserValue(UserValue() - 1);
  // A turn is a whole change: it ends as a drag does, so the owner records it.
  if (UserValue() != was && !FDragging) Fire(OnChangeEnd);
  // The bar used the turn: the page behind it must not scroll as well.
  event->accept();
}
