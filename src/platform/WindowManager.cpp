#include "platform/WindowManager.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QPointer>
#include <QWindow>

#ifdef VANTOREL_HAVE_XCB
#include "platform/X11Connection.h"

#include <cstdlib>
#include <set>
#endif

namespace {

#ifdef VANTOREL_HAVE_XCB
// Whether the root window's _NET_SUPPORTED lists Wanted; Listed is false
// where the window manager publishes no list.
bool SupportedByWindowManager(xcb_connection_t* connection, const char* wanted, bool& listed) {
  listed = false;
  const xcb_atom_t supported = X11Atom(connection, "_NET_SUPPORTED");
  const xcb_atom_t atom = X11Atom(connection, wanted);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (supported == XCB_ATOM_NONE || !screen) return false;
  // A window manager lists a few hundred atoms at most.
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, screen->root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr);
  if (!reply) return false;
  const int count = reply->format == 32 ? xcb_get_property_value_length(reply) / 4 : 0;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
  listed = count > 0;
  bool found = false;
  for (int i = 0; i < count && atom != XCB_ATOM_NONE; ++i) found = found || atoms[i] == atom;
  std::free(reply);
  return found;
}

// The program's window whose X window is Id.
QWindow* ProgramWindow(xcb_window_t id) {
  for (QWindow* w : QGuiApplication::topLevelWindows())
    if (w->handle() && xcb_window_t(w->winId()) == id) return w;
  return nullptr;
}

// What makes Qt take new borders in. Qt reads a window's borders afresh
// after the X server tells it the window's place (a configure event), and
// the widget in the window takes them from there when it hears of a move.
// The window manager's word on new borders is followed by such an event,
// sent by the program to its own window as a window manager sends one, and
// filled, as it arrives, with where the X server has the window then; then
// the window hears of a move to where it stands, and of the new borders.
class TFrameBorderFollower : public QObject, public QAbstractNativeEventFilter {
public:
  explicit TFrameBorderFollower(xcb_connection_t* connection)
      : QObject(qApp), FConnection(connection), FExtents(X11Atom(connection, "_NET_FRAME_EXTENTS")) {
    qApp->installNativeEventFilter(this);
  }
  ~TFrameBorderFollower() override {
    if (qApp) qApp->removeNativeEventFilter(this);
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || FExtents == XCB_ATOM_NONE) return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const uint8_t kind = event->response_type & 0x7f;
    if (kind == XCB_PROPERTY_NOTIFY) {
      const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      if (property->atom == FExtents && ProgramWindow(property->window)) AskAgain(property->window);
    } else if (kind == XCB_CONFIGURE_NOTIFY && (event->response_type & 0x80)) {
      auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
      if (configure->event == configure->window && FAsked.erase(configure->window) > 0) Arrived(*configure);
    }
    return false;
  }

  // Sends Window a configure event filled, as it arrives, with where the
  // X server has it then.
  void AskAgain(xcb_window_t window) {
    FAsked.insert(window);
    xcb_configure_notify_event_t configure{};
    configure.response_type = XCB_CONFIGURE_NOTIFY;
    configure.event = window;
    configure.window = window;
    configure.above_sibling = XCB_WINDOW_NONE;
    if (!Where(configure)) return;
    xcb_send_event(FConnection, 0, window, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&configure));
    xcb_flush(FConnection);
  }

private:
  // The place in Configure made the window's place as the X server has it
  // now (the window manager may have moved it since it was sent).
  bool Where(xcb_configure_notify_event_t& configure) {
    const std::optional<QRect> place = NativeWindowPlace(configure.window);
    if (!place) return false;
    configure.x = int16_t(place->x());
    configure.y = int16_t(place->y());
    configure.width = uint16_t(place->width());
    configure.height = uint16_t(place->height());
    // The program's windows have no X border of their own.
    configure.border_width = 0;
    return true;
  }

  void Arrived(xcb_configure_notify_event_t& configure) {
    Where(configure);
    // Qt takes the event in before the posted ones below are delivered.
    QWindow* window = ProgramWindow(configure.window);
    if (!window) return;
    QCoreApplication::postEvent(window, new QMoveEvent(window->position(), window->position()));
    QCoreApplication::postEvent(window, new QEvent(FrameBordersChanged()));
  }

  xcb_connection_t* FConnection;
  xcb_atom_t FExtents;
  std::set<xcb_window_t> FAsked;
};

// The follower of the run, once started.
QPointer<TFrameBorderFollower>& Follower() {
  // One for the application that runs (a test may run several in turn).
  static QPointer<TFrameBorderFollower> follower;
  return follower;
}
#endif

}  // namespace

bool WindowManagerMaximizes() {
#ifdef VANTOREL_HAVE_XCB
  xcb_connection_t* connection = X11Connection();
  if (!connection) return true;
  // Asked once: the window manager of a run is the one it started under.
  static const bool maximizes = [connection] {
    bool listed = false;
    const bool found = SupportedByWindowManager(connection, "_NET_WM_STATE_MAXIMIZED_VERT", listed);
    return found || !listed;
  }();
  return maximizes;
#else
  return true;
#endif
}

std::optional<QRect> NativeWindowPlace(uintptr_t id) {
#ifdef VANTOREL_HAVE_XCB
  xcb_connection_t* connection = X11Connection();
  const xcb_screen_t* screen = connection ? xcb_setup_roots_iterator(xcb_get_setup(connection)).data : nullptr;
  if (!screen || id == 0) return std::nullopt;
  const xcb_get_geometry_cookie_t asked = xcb_get_geometry(connection, xcb_window_t(id));
  xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
      connection, xcb_translate_coordinates(connection, xcb_window_t(id), screen->root, 0, 0), nullptr);
  xcb_get_geometry_reply_t* size = xcb_get_geometry_reply(connection, asked, nullptr);
  std::optional<QRect> place;
  if (at && size) place = QRect(at->dst_x, at->dst_y, size->width, size->height);
  std::free(at);
  std::free(size);
  return place;
#else
  (void)id;
  return std::nullopt;
#endif
}

void FollowFrameBorders() {
#ifdef VANTOREL_HAVE_XCB
  QPointer<TFrameBorderFollower>& follower = Follower();
  if (follower || !qApp) return;
  if (xcb_connection_t* connection = X11Connection()) follower = new TFrameBorderFollower(connection);
#endif
}

void TellWhereShown(uintptr_t id) {
#ifdef VANTOREL_HAVE_XCB
  if (TFrameBorderFollower* follower = Follower(); follower && id != 0 && ProgramWindow(xcb_window_t(id)))
    follower->AskAgain(xcb_window_t(id));
#else
  (void)id;
#endif
}

QEvent::Type FrameBordersChanged() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}
