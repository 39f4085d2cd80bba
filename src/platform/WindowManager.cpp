#include "platform/WindowManager.h"

#include <QGuiApplication>

#ifdef VANTOREL_HAVE_XCB
#include "platform/X11Connection.h"

#include <cstdlib>
#include <cstring>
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

std::optional<QPoint> NativeWindowCorner(uintptr_t id) {
  const std::optional<QRect> place = NativeWindowPlace(id);
  return place ? std::optional<QPoint>(place->topLeft()) : std::nullopt;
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
