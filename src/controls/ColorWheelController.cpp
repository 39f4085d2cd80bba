/*
 * Shows a point on a plane, together with a brightness, and lets the user change them by mouse or
 * keyboard. The point lives in the bound parameter or, with none bound, in the control itself;
 * SetParameter switches between the two and hooks up the parameter's change callback. CalcZero
 * derives the calibration from size, margin, caption and bounds, and Calibrate applies it for
 * drawing as well as for mouse positions. A press chooses between moving the point and changing
 * its brightness, moves apply the change and report it, and the release ends it. Painting goes to
 * a back buffer that is then presented.
 */
#include "controls/ColorWheelController.h"

#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <exception>

#include "base/RandomGenerator.h"
#include "base/Rounding.h"
#include "platform/PlatformMessages.h"

namespace {

// A brightness reference at or below this counts as not set; the next move then takes its own
// position as the reference, so the value does not jump.
constexpr int32_t kNoReference = -10000;
constexpr int kCaptionStrip = 15;

// Accepts the two ends in either order, since the vertical bounds may be reversed and std::clamp
// is undefined when its low end exceeds its high end.
int32_t ClampBetween(int32_t v, int32_t a, int32_t b) { return std::clamp(v, std::min(a, b), std::max(a, b)); }

}  // namespace

// The black cross goes first and one pixel lower, so it stays visible as a shadow beside the white
// one and the marker can be seen on light and dark backgrounds.
void DrawCrossMarker(QPainter& painter, int x, int y, int r) {
  painter.setPen(QPen(Qt::black, 1));
  painter.drawLine(x - r, y - r + 1, x + r + 1, y + r + 2);
  painter.drawLine(x + r, y - r + 1, x - r - 1, y + r + 2);
  painter.setPen(QPen(Qt::white, 1));
  painter.drawLine(x - r, y - r, x + r + 1, y + r + 1);
  painter.drawLine(x + r, y - r, x - r - 1, y + r + 1);
}

TColorWheelController::TColorWheelController(QWidget* parent) : TControlWidget(parent) {
  // The three sub-values are the slots of GetSubValueS: 0 for X, 1 for Y and 2 for brightness.
  ControllersCount = 3;
  setFocusPolicy(Qt::StrongFocus);
  // Moves arrive without a pressed button too, which is how OnMouseMove gets reported while the
  // pointer only hovers.
  setMouseTracking(true);
  try {
    BoxOnResize();
  } catch (const std::exception&) {
    PlainMessageBox("Exception in TColorWheelController.Create");
  }
}

// Unbinding clears the parameter's pointer and callback to this control, which would otherwise
// dangle. It writes to the parameter, so a bound parameter must still exist at this point.
TColorWheelController::~TColorWheelController() { SetParameter(nullptr); }

// ------------------------------------------------------------- properties

void TColorWheelController::AfterBoundChange() {
  // The spans keep their sign: ZoomY is negative when the vertical bounds are reversed.
  ZoomX = FBounds.MaxX - FBounds.MinX;
  ZoomY = FBounds.MaxY - FBounds.MinY;
  CalcZero();
}

// The member pointer lets one setter serve every bound. Bounds change one at a time, so the plane
// may be empty or reversed in between, and CalcZero has to cope with that.
void TColorWheelController::SetBound(int32_t TPlaneBounds::*bound, int32_t v) {
  FBounds.*bound = v;
  AfterBoundChange();
}

void TColorWheelController::SetMargin(int32_t v) {
  FMargin = v;
  BoxOnResize();
}

void TColorWheelController::SetCaption(const std::string& caption) {
  FCaption = caption;
  update();
}

void TColorWheelController::SetRulerShowCenter(bool v) {
  FRulers.Center = v;
  update();
}

void TColorWheelController::SetRulerShowDiagonal(bool v) {
  FRulers.Diagonal = v;
  update();
}

void TColorWheelController::SetAllowBrightnessEdit(bool v) {
  FAllowBrightnessEdit = v;
  update();
}

void TColorWheelController::SetBackground(const TBitmap& picture) {
  FBackground = picture;
  update();
}

void TColorWheelController::SetFocus() {
  setFocus(Qt::OtherFocusReason);
  update();
}

// -------------------------------------------------------------- geometry

void TColorWheelController::CalcZero() {
  try {
    // 64-bit values keep the products of bound and pixel size below from overflowing.
    const int64_t W = width(), H = height(), M = FMargin;
    const int64_t c = FCaption.empty() ? 0 : kCaptionStrip;
    const TPlaneBounds& b = FBounds;
    FCalibration.ScaleX = static_cast<int32_t>(W - 2 * M);
    FCalibration.ScaleY = static_cast<int32_t>(H - 2 * M - c);
    FCalibration.OffsetX =
        b.MaxX - b.MinX <= 0 ? 0 : static_cast<int32_t>(-int64_t{b.MinX} * W / (int64_t{b.MaxX} - b.MinX));
    // Only an empty vertical span is special, since a reversed one divides correctly. With height
    // 235, margin 10, a caption and bounds -100..100, ScaleY is 200 and the offset is 100 * 200 /
    // 200 + 10 + 15 = 125; bounds 100..-100 give the same.
    FCalibration.OffsetY =
        static_cast<int32_t>((b.MaxY == b.MinY ? 0 : -int64_t{b.MinY} * FCalibration.ScaleY / (int64_t{b.MaxY} - b.MinY) + M) + c);
  } catch (const std::exception&) {
    PlainMessageBox("Exception in CalcZero");
  }
  update();
}

QPoint TColorWheelController::Calibrate(int32_t x, int32_t y, bool toPixels) const {
  if (toPixels) return PlaneToPixels(FCalibration, ZoomX, ZoomY, width(), height(), x, y);
  return PixelsToPlane(FCalibration, ZoomX, ZoomY, width(), height(), x, y,
                       "TColorWheelController: Exception in Calibrate");
}

void TColorWheelController::BoxOnResize() {
  try {
    // The calibration and the buffer are renewed before OnResize fires, so a handler already works
    // with the new geometry.
    CalcZero();
    SizeBackBuffer();
    Fire(OnResize);
    update();
  } catch (const std::exception&) {
    PlainMessageBox("Exception in ColorWheelController.BoxOnResize");
  }
}

void TColorWheelController::resizeEvent(QResizeEvent* event) {
  TControlWidget::resizeEvent(event);
  BoxOnResize();
}

// ---------------------------------------------------------------- binding

void TColorWheelController::SetParameter(TControlledParameterColorWheel* parameter) {
  if (parameter == FWheel) return;
  // The old parameter is let go first, because its callback captures this control and would go on
  // reporting changes here.
  if (FWheel != nullptr) {
    FWheel->Controller = nullptr;
    FWheel->OnChange = nullptr;
  }
  FWheel = parameter;
  Parameter = parameter;
  // FPoint gets a target in both cases, so the editing code needs no check for a missing
  // parameter.
  FPoint = parameter != nullptr ? &parameter->Point : &FOwnPoint;
  if (parameter != nullptr) {
    // A parameter has one controller at a time. The previous owner must let go before the new
    // callback is set: a control of this class clears Controller and OnChange on release, which
    // would wipe out the new binding if it came later.
    if (parameter->Controller != nullptr && parameter->Controller != this)
      parameter->Controller->ReleaseParameter(parameter);
    parameter->OnChange = [this](TControlledParameter*) { ParameterChanged(); };
    parameter->Controller = this;
  }
  update();
}

void TColorWheelController::ReleaseParameter(TControlledParameter* P) {
  if (P != nullptr && P == FWheel)
    SetParameter(nullptr);
  else
    TControlWidget::ReleaseParameter(P);
}

void TColorWheelController::ParameterChanged() {
  update();
  Fire(OnChange);
}

// ----------------------------------------------------------------- values

void TColorWheelController::ChangeDone() {
  // Used for changes made in one go, so the change and its end are reported together. Drags and
  // MoveBy report their steps themselves.
  update();
  Fire(OnChange);
  Fire(OnChangeEnd);
}

void TColorWheelController::ChangeValue(int32_t& field, int32_t value) {
  // An unchanged value reports nothing, so a handler that writes the same value back does not
  // start a loop.
  if (field == value) return;
  field = value;
  ChangeDone();
}

float TColorWheelController::GetSubValueS(int32_t slot) {
  const TPlaneBounds& b = FBounds;
  // An empty plane gives 0 for every slot, brightness included, and the divisions below are never
  // reached with a zero span.
  if (b.MinX == b.MaxX || b.MinY == b.MaxY) return 0.0f;
  const TCWDotPoint& p = Point();
  // Brightness runs from -128 to 128, so 0 maps to 0.5 and both ends are reached exactly.
  if (slot == 2) return static_cast<float>((p.Brightness + 128) / 256.0);
  if (slot == 1) return static_cast<float>(double(p.Y - b.MinY) / (double(b.MaxY) - b.MinY));
  return static_cast<float>(double(p.X - b.MinX) / (double(b.MaxX) - b.MinX));
}

// The inverse of GetSubValueS: with bounds -100..100, 0.75 sets X to 50, and as brightness it sets
// 64. Nothing is clamped here, so the caller must keep v within 0..1.
void TColorWheelController::SetSubValueS(int32_t slot, float v) {
  const TPlaneBounds& b = FBounds;
  TCWDotPoint& p = Point();
  if (slot == 2)
    ChangeValue(p.Brightness, RoundHalfEven<int32_t>(double(v) * 256 - 128));
  else if (slot == 1)
    ChangeValue(p.Y, RoundHalfEven<int32_t>(double(v) * (double(b.MaxY) - b.MinY) + b.MinY));
  else
    ChangeValue(p.X, RoundHalfEven<int32_t>(double(v) * (double(b.MaxX) - b.MinX) + b.MinX));
}

void TColorWheelController::Randomize() {
  const TPlaneBounds& b = FBounds;
  TCWDotPoint& p = Point();
  // Halving pulls the drawn coordinate toward 0, so a draw of 80 lands on 40. Brightness is left
  // as it was.
  p.X = (RandomInt(b.MaxX - b.MinX) + b.MinX) / 2;
  p.Y = (RandomInt(b.MaxY - b.MinY) + b.MinY) / 2;
  ChangeDone();
}

void TColorWheelController::Reset() {
  TCWDotPoint& p = Point();
  p.X = p.Y = p.Brightness = 0;
  // Unlike ChangeValue, this reports even when the point was already at zero.
  ChangeDone();
}

bool TColorWheelController::IsZero() const {
  const TCWDotPoint& p = Point();
  return p.X == 0 && p.Y == 0 && p.Brightness == 0;
}

void TColorWheelController::MoveBy(int32_t dx, int32_t dy, int32_t db) {
  const TPlaneBounds& b = FBounds;
  TCWDotPoint& p = Point();
  // min over max stays defined even while MinX exceeds MaxX, where std::clamp would not be.
  p.X = std::min(std::max(p.X + dx, b.MinX), b.MaxX);
  // On a reversed plane the step is turned round, so a positive dy still leads toward MaxY: with
  // bounds 100..-100, a step of 10 takes Y from 0 to -10.
  if (b.MaxY < b.MinY) dy = -dy;
  p.Y = ClampBetween(p.Y + dy, b.MinY, b.MaxY);
  p.Brightness = std::clamp(p.Brightness + db, -128, 128);
  update();
  Fire(OnChangeStep);
  Fire(OnChange);
}

// ---------------------------------------------------------------- painting

void TColorWheelController::paintEvent(QPaintEvent*) {
  PaintGraph();
  PresentBackBuffer();
  Fire(OnPaint);
}

void TColorWheelController::PaintGraph() {
  if (!SizeBackBuffer()) return;
  const int W = width(), H = height();
  const bool focused = hasFocus();
  const auto toPixels = [this](int32_t x, int32_t y) { return Calibrate(x, y, true); };
  try {
    // The inner block keeps a failure in the background from stopping the marker. It also ends its
    // painter before the next one opens, since a device takes only one active painter at a time.
    try {
      PaintPlaneBackground(FBackBuffer, FBackground);
      QPainter painter(&FBackBuffer);
      PaintPlaneRulers(painter, FBounds, FRulers, toPixels);
    } catch (const std::exception&) {
      PlainMessageBox("TColorWheelController: Exception in Paint2 1");
    }
    QPainter painter(&FBackBuffer);
    const TCWDotPoint& p = Point();
    const QPoint at = toPixels(p.X, p.Y);
    try {
      // Without brightness editing the marker is filled with the colour held in Unused2, which is
      // in use despite its name.
      const uint32_t fill = FAllowBrightnessEdit ? BrightnessGrey(p.Brightness) : static_cast<uint32_t>(p.Unused2);
      painter.setBrush(ColorToQColor(fill));
      painter.setPen(ColorToQColor(CursorColor));
      painter.drawRect(QRect(at - QPoint(5, 5), at + QPoint(5, 5)));
      painter.setBrush(Qt::NoBrush);
      painter.setPen(ColorToQColor(focused ? 0xFFFFFF : 0x808080));
      painter.drawRect(QRect(at - QPoint(9, 9), at + QPoint(9, 9)));
    } catch (const std::exception&) {
      PlainMessageBox("TColorWheelController: Exception in Paint3");
    }
    if (FBrightnessDrag) {
      painter.setPen(Qt::white);
      // The number stands below the marker unless that comes too near the bottom edge: with H =
      // 200, a marker at 185 puts it at 163, while one at 180 still has it at 190.
      const int y = at.y() + 10 > H - 10 ? at.y() - 22 : at.y() + 10;
      painter.drawText(QRect(at.x() - 10, y, 60, 14), Qt::AlignLeft | Qt::AlignTop, QString::number(p.Brightness));
    }
    if (!FCaption.empty()) {
      // Drawn after the marker, so the caption strip covers a marker that reaches into it.
      painter.fillRect(QRect(QPoint(0, H - kCaptionStrip), QPoint(W, H)), Qt::black);
      QFont font = painter.font();
      font.setPixelSize(12);
      painter.setFont(font);
      painter.setPen(Qt::white);
      const QString text = QString::fromStdString(FCaption);
      const int textWidth = QFontMetrics(font).horizontalAdvance(text);
      painter.drawText(QRect((W - textWidth) / 2, H - 14, textWidth + 1, 14), Qt::AlignLeft | Qt::AlignTop, text);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(ColorToQColor(focused ? 0xFFFFFF : 0));
    // A one-pixel outline extends one pixel past the given size, so W - 1 and H - 1 keep the frame
    // inside the buffer.
    painter.drawRect(0, 0, W - 1, H - 1);
  } catch (const std::exception&) {
    PlainMessageBox("TColorWheelController: Exception in Paint");
  }
}

// ------------------------------------------------------------------ mouse

void TColorWheelController::mousePressEvent(QMouseEvent* event) { Press(event, false); }

void TColorWheelController::mouseDoubleClickEvent(QMouseEvent* event) { Press(event, true); }

// Qt sends a double click in place of the second press, so both go through the same setup.
void TColorWheelController::Press(QMouseEvent* event, bool doublePress) {
  const Qt::KeyboardModifiers keys = event->modifiers();
  setFocus(Qt::MouseFocusReason);
  FDragOffset = QPoint();
  FPressPos = event->position().toPoint();
  FPressPending = true;
  Fire(OnChangeStart);
  FDragging = !(keys & Qt::AltModifier);
  // Shift turns the drag into a brightness drag, but only if Alt has not ruled out dragging
  // altogether.
  FBrightnessDrag = (keys & Qt::ShiftModifier) && FDragging;
  FBrightnessRefY = FPressPos.y();
  if (doublePress) {
    TCWDotPoint& p = Point();
    // A double click returns the point to the centre values; with Shift held the position stays
    // and only the brightness is reset.
    if (!(keys & Qt::ShiftModifier)) p.X = p.Y = 0;
    p.Brightness = 0;
    ChangeDone();
    // ChangeDone has already reported the end, so a release that follows without a move must not
    // report it again.
    FDragging = FBrightnessDrag = false;
  }
  Fire(OnMouseDown);
}

void TColorWheelController::mouseMoveEvent(QMouseEvent* event) {
  const Qt::KeyboardModifiers keys = event->modifiers();
  QPoint at = event->position().toPoint();
  if (FDragging) at += FDragOffset;
  // The modifier keys are read again on the first move, so a Shift pressed after the button but
  // before moving still counts.
  if (FPressPending && AllowPointsMove) {
    FPressPending = false;
    FDragging = !(keys & Qt::AltModifier);
    FBrightnessDrag = (keys & Qt::ShiftModifier) && FDragging;
    FBrightnessRefY = at.y();
  }
  if (!isVisible() || !isEnabled() || focusPolicy() == Qt::NoFocus) return;
  TCWDotPoint& p = Point();
  if (!FDragging && !FBrightnessDrag) {
    Fire(OnMouseMove);
    return;
  }
  if (FBrightnessDrag) {
    if (FBrightnessRefY <= kNoReference) FBrightnessRefY = at.y();
    // Moving up brightens by one per pixel: a reference of 100 and a position of 90 add 10. The
    // reference then follows the pointer, so movement beyond the limit is not stored up and
    // turning back takes effect at once.
    p.Brightness = std::clamp(p.Brightness + FBrightnessRefY - at.y(), -128, 128);
    FBrightnessRefY = at.y();
  } else {
    const QPoint plane = Calibrate(at.x(), at.y(), false);
    if (ShowValues) ShowValueHint(FHintWindow, this, PlaneValueHintText(plane.y()));
    p.X = std::min(std::max(plane.x(), FBounds.MinX), FBounds.MaxX);
    p.Y = ClampBetween(plane.y(), FBounds.MinY, FBounds.MaxY);
  }
  // Painting at once, not queued, puts the new marker on screen before the handlers run.
  repaint();
  Fire(OnMouseMove);
  Fire(OnChange);
}

void TColorWheelController::mouseReleaseEvent(QMouseEvent*) {
  FPressPending = false;
  if (FDragging || FBrightnessDrag) {
    // The queued paint normally runs after the flags below are cleared, which removes the
    // brightness number. OnChangeEnd fires with the flags still set, OnChange with them cleared.
    update();
    Fire(OnChangeEnd);
    FDragging = FBrightnessDrag = false;
    Fire(OnChange);
  }
  FHintWindow.reset();
  Fire(OnMouseUp);
  FDragOffset = QPoint();
}

// Accepting the event without acting on it keeps the wheel from scrolling a parent.
void TColorWheelController::wheelEvent(QWheelEvent* event) { event->accept(); }

// --------------------------------------------------------------- keyboard

bool TColorWheelController::event(QEvent* event) {
  return ClaimEditingKeys(event, false, false) || TControlWidget::event(event);
}

void TColorWheelController::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers keys = event->modifiers();
  // Combinations with Alt are left to the base class and do not move the point.
  if (keys & Qt::AltModifier) {
    TControlWidget::keyPressEvent(event);
    return;
  }
  const bool ctrl = keys & Qt::ControlModifier;
  // Ctrl or Shift gives fine steps of 1 instead of 10. Brightness keys work only on the keypad and
  // without Ctrl, so there only Shift makes the step fine.
  const int32_t step = (ctrl || (keys & Qt::ShiftModifier)) ? 1 : 10;
  const bool keypad = keys & Qt::KeypadModifier;
  switch (event->key()) {
    case Qt::Key_Left:
      MoveBy(-step, 0, 0);
      break;
    case Qt::Key_Right:
      MoveBy(step, 0, 0);
      break;
    case Qt::Key_Up:
      MoveBy(0, step, 0);
      break;
    case Qt::Key_Down:
      MoveBy(0, -step, 0);
      break;
    case Qt::Key_Plus:
      if (keypad && !ctrl) MoveBy(0, 0, step);
      break;
    case Qt::Key_Minus:
      if (keypad && !ctrl) MoveBy(0, 0, -step);
      break;
    default:
      break;
  }
  update();
}
