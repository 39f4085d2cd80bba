#include "platform/widgets/PointerPosition.h"

#include <QGuiApplication>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <memory>

#ifdef VANTOREL_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace {

bool Whole(double v) { return v == std::floor(v); }

#ifdef VANTOREL_HAVE_XCB
// The pointer over the native window of Widget's window, in the screen's
// pixels from that window's corner; false where X11 is not the window system.
bool NativePointer(const QWidget& widget, QPointF& native) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) return false;
  const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  const QWidget* window = widget.window();
  if (!connection || !window || !window->internalWinId()) return false;
  const xcb_query_pointer_cookie_t cookie =
      xcb_query_pointer(connection, static_cast<xcb_window_t>(window->internalWinId()));
  const std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
      xcb_query_pointer_reply(connection, cookie, nullptr), &std::free);
  if (!reply || !reply->same_screen) return false;
  native = QPointF(reply->win_x, reply->win_y);
  return true;
}
#else
bool NativePointer(const QWidget&, QPointF&) { return false; }
#endif

}  // namespace

QPointF PrecisePointerPosition(const QWidget& widget, QPointF reported) {
  const double scale = widget.devicePixelRatioF();
  if (scale <= 1.0 || !Whole(reported.x()) || !Whole(reported.y())) return reported;
  QPointF native;
  if (!NativePointer(widget, native)) return reported;
  const QPointF corner = widget.mapTo(widget.window(), QPointF(0, 0));
  const QPointF precise = native / scale - corner;
  // The window system rounds to the nearest control pixel: a pointer that
  // lies farther from the event's place has moved on since.
  if (std::abs(precise.x() - reported.x()) > 0.5 || std::abs(precise.y() - reported.y()) > 0.5) return reported;
  return precise;
}
