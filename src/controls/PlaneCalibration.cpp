#include "controls/PlaneCalibration.h"

#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>

#include "base/MiscPortable.h"
#include "controls/ControlWidget.h"
#include "platform/PlatformMessages.h"
#include "platform/TBitmap.h"

namespace {

constexpr uint32_t kPlaneFace = 0xFFF0E8;
constexpr uint32_t kRulerColor = 0x606060;

}  // namespace

QPoint PlaneToPixels(const TPlaneCalibration& c, int32_t zoomX, int32_t zoomY, int w, int h, int32_t x, int32_t y) {
  if (zoomX == 0 || zoomY == 0 || w <= 0 || h <= 0) return {};
  const int64_t px = int64_t{x} * c.ScaleX / zoomX + c.OffsetX;
  const int64_t py = int64_t{-y} * c.ScaleY / zoomY + h - 1 - c.OffsetY;
  return {static_cast<int>(px), static_cast<int>(py)};
}

QPoint PixelsToPlane(const TPlaneCalibration& c, int32_t zoomX, int32_t zoomY, int w, int h, int32_t px, int32_t py,
                     const std::string& failureText) {
  QPoint result;
  if (zoomX == 0 || zoomY == 0 || w <= 0 || h <= 0) return result;
  // Integer division by a zero scale has no defined result: the mapping ends
  // there as a failed one, with what it computed so far.
  if (c.ScaleX == 0) {
    PlainMessageBox(failureText);
    return result;
  }
  result.setX(static_cast<int>(int64_t{px - c.OffsetX} * zoomX / c.ScaleX + 1));
  if (c.ScaleY == 0) {
    PlainMessageBox(failureText);
    return result;
  }
  result.setY(static_cast<int>(int64_t{h - 1 - c.OffsetY - py} * zoomY / c.ScaleY));
  return result;
}

void PaintPlaneBackground(QImage& buffer, const TBitmap& background) {
  if (background.Image().isNull()) {
    buffer.fill(ColorToQColor(kPlaneFace));
    return;
  }
  DrawBitmapInto(buffer, 0, 0, background, false);
}

void PaintPlaneRulers(QPainter& painter, const TPlaneBounds& b, const TPlaneRulers& rulers,
                      const std::function<QPoint(int32_t, int32_t)>& toPixels) {
  painter.setPen(QPen(ColorToQColor(kRulerColor), 1, Qt::SolidLine));
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  const auto line = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    painter.drawLine(toPixels(x1, y1), toPixels(x2, y2));
  };
  if (rulers.Zero) {
    line(b.MinX, 0, b.MaxX, 0);
    line(0, b.MinY, 0, b.MaxY);
  }
  if (rulers.Center) {
    // The halves first, then the quarters.
    for (const int32_t k : {2, 1, 3}) {
      const int32_t y = k == 2 ? b.MinY + (b.MaxY - b.MinY) / 2 : b.MinY + (b.MaxY - b.MinY) * k / 4;
      const int32_t x = k == 2 ? b.MinX + (b.MaxX - b.MinX) / 2 : b.MinX + (b.MaxX - b.MinX) * k / 4;
      line(b.MinX, y, b.MaxX, y);
      line(x, b.MinY, x, b.MaxY);
    }
  }
  if (rulers.Diagonal) {
    line(b.MinX, b.MinY, b.MaxX, b.MaxY);
    line(b.MaxX, b.MinY, b.MinX, b.MaxY);
  }
}

std::string PlaneValueHintText(int32_t value) { return FloatToStrDec1(static_cast<float>(value / 327.67)); }

void ShowValueHint(std::unique_ptr<TPressHintWindow>& hint, const QWidget* control, const std::string& text) {
  if (!hint) hint = std::make_unique<TPressHintWindow>();
  hint->ShowUnder(control, text);
  const QPoint bottomLeft = control->mapToGlobal(QPoint(0, control->height()));
  hint->move(bottomLeft.x() - hint->width() / 2, bottomLeft.y());
}

uint32_t BrightnessGrey(int32_t z) {
  const auto g = static_cast<uint32_t>(std::clamp(z + 128, 0, 255));
  return g | g << 8 | g << 16;
}

bool ClaimEditingKeys(QEvent* event, bool pageKeys, bool keypadSigns) {
  if (event->type() != QEvent::ShortcutOverride) return false;
  const auto* keyEvent = static_cast<const QKeyEvent*>(event);
  const int key = keyEvent->key();
  const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
  const bool page = pageKeys && (key == Qt::Key_PageUp || key == Qt::Key_PageDown);
  const bool sign = keypadSigns && (key == Qt::Key_Plus || key == Qt::Key_Minus) &&
                    (keyEvent->modifiers() & Qt::KeypadModifier);
  if (!arrow && !page && !sign) return false;
  event->accept();
  return true;
}
