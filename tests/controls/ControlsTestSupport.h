#pragma once
// Shared pieces of the control tests: the widget application, an ordered
// log of the events a control fires, mouse events with the modifiers the
// controls read from them, and pixel access to bitmaps and painted faces.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "pipeline/Controllers.h"
#include "platform/TBitmap.h"

namespace vantorel::test {

// The widget application of the test program: made before the first test
// (fixtures hold widgets), released after the last one.
QApplication* WidgetApplication();
inline void EnsureWidgetApplication() { WidgetApplication(); }

// Events in the order they came, each with whether it had a sender.
class EventLog {
public:
  TControllerNotifyEvent Record(const std::string& name) {
    return [this, name](TController* sender) {
      Events.push_back(name);
      Senders.push_back(sender);
    };
  }
  TControllerChangeEvent RecordChange(const std::string& name) {
    return [this, name](TController* sender, int32_t, float value) {
      Events.push_back(name);
      Senders.push_back(sender);
      Values.push_back(value);
    };
  }
  int Count(const std::string& name) const { return static_cast<int>(std::count(Events.begin(), Events.end(), name)); }
  void Clear() {
    Events.clear();
    Senders.clear();
    Values.clear();
  }
  std::vector<std::string> Events;
  std::vector<TController*> Senders;
  std::vector<float> Values;
};

inline void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::KeyboardModifiers keys = Qt::NoModifier,
                      Qt::MouseButton button = Qt::LeftButton) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)),
                    type == QEvent::MouseMove ? Qt::NoButton : button, held, keys);
  QApplication::sendEvent(widget, &event);
}

inline void Press(QWidget* w, QPoint at, Qt::KeyboardModifiers keys = Qt::NoModifier) {
  SendMouse(w, QEvent::MouseButtonPress, at, keys);
}
inline void Move(QWidget* w, QPoint at, Qt::KeyboardModifiers keys = Qt::NoModifier) {
  SendMouse(w, QEvent::MouseMove, at, keys);
}
inline void Release(QWidget* w, QPoint at, Qt::KeyboardModifiers keys = Qt::NoModifier) {
  SendMouse(w, QEvent::MouseButtonRelease, at, keys);
}
// Press, release, the second press as a double click, release.
inline void DoubleClick(QWidget* w, QPoint at) {
  Press(w, at);
  Release(w, at);
  SendMouse(w, QEvent::MouseButtonDblClick, at);
  Release(w, at);
}
inline void Wheel(QWidget* w, QPoint at, int delta) {
  QWheelEvent event(QPointF(at), w->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &event);
}

// A pixel as 0x00BBGGRR, the colour convention of the controls.
inline uint32_t Bgr(QRgb rgb) {
  return static_cast<uint32_t>(qRed(rgb)) | static_cast<uint32_t>(qGreen(rgb)) << 8 |
         static_cast<uint32_t>(qBlue(rgb)) << 16;
}
inline uint32_t PixelOf(const TBitmap& bitmap, int x, int y) { return Bgr(bitmap.Image().pixel(x, y)); }
// Whether each channel lies within Tolerance of the colour's.
inline bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

// The control's face as it paints it.
inline QImage Face(QWidget* widget) { return widget->grab().toImage().convertToFormat(QImage::Format_RGB32); }
// Rows [Top, Top + Height) of a bitmap, to compare with a painted face.
inline QImage Rows(const TBitmap& bitmap, int top, int height) {
  return bitmap.Image().convertToFormat(QImage::Format_RGB32).copy(0, top, bitmap.Width(), height);
}
inline QImage Whole(const TBitmap& bitmap) { return Rows(bitmap, 0, bitmap.Height()); }

}  // namespace vantorel::test
