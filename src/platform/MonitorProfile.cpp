/*
 * Finds the colour profile of a monitor by two independent routes: over the D-Bus system bus from
 * colord, which yields a file name, and from a property on the X11 root window, which yields the
 * profile's bytes. Neither reports an error: every step that fails ends in an empty result, so a
 * caller cannot tell a missing service from a monitor without a profile. The calls block and keep
 * nothing between them, so each request asks again.
 */
#include "platform/MonitorProfile.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QGuiApplication>

#ifdef VANTOREL_HAVE_XCB
#include "platform/X11Connection.h"

#include <cstdlib>
#endif

namespace {

const char* const Service = "org.freedesktop.ColorManager";

// One D-Bus property of an object of colord; an invalid variant when absent.
QVariant ColordProperty(const QString& path, const QString& interface, const QString& name) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(Service, path, "org.freedesktop.DBus.Properties", "Get");
  call << interface << name;
  // Blocks the calling thread for up to 2000 ms while the reply is awaited.
  const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, 2000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().first().value<QDBusVariant>().variant();
}

}  // namespace

// Goes from output name to device, from device to its profile list, and from the first profile to
// its file name. Each of the three calls may wait two seconds, so a stalled service can hold the
// caller for about six.
std::string ColordProfileForOutput(const std::string& outputName) {
  if (outputName.empty() || !QDBusConnection::systemBus().isConnected()) return {};
  QDBusInterface manager(Service, "/org/freedesktop/ColorManager", "org.freedesktop.ColorManager",
                         QDBusConnection::systemBus());
  if (!manager.isValid()) return {};
  manager.setTimeout(2000);
  const QDBusReply<QDBusObjectPath> device =
      manager.call("FindDeviceByProperty", QString("XRANDR_name"), QString::fromStdString(outputName));
  if (!device.isValid()) return {};
  // The device's default profile is the first of its list.
  QDBusMessage call = QDBusMessage::createMethodCall(Service, device.value().path(),
                                                     "org.freedesktop.DBus.Properties", "Get");
  call << QString("org.freedesktop.ColorManager.Device") << QString("Profiles");
  const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, 2000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  // Get wraps its result in a variant, and Qt leaves an array of object paths inside it undecoded,
  // hence the QDBusArgument and the >> below.
  const QDBusArgument list = reply.arguments().first().value<QDBusVariant>().variant().value<QDBusArgument>();
  QList<QDBusObjectPath> profiles;
  list >> profiles;
  if (profiles.isEmpty()) return {};
  const QVariant file = ColordProperty(profiles.first().path(), "org.freedesktop.ColorManager.Profile", "Filename");
  // An absent property is an invalid variant, which becomes an empty string here.
  return file.toString().toStdString();
}

std::vector<uint8_t> X11IccProfileAtom(int screenNumber) {
  std::vector<uint8_t> bytes;
#ifdef VANTOREL_HAVE_XCB
  xcb_connection_t* connection = X11Connection();
  if (!connection) return bytes;
  // The number only picks the property's name: 0 gives _ICC_PROFILE, 1 gives _ICC_PROFILE_1. Both
  // are read from the first screen's root.
  const xcb_atom_t id =
      X11Atom(connection, screenNumber > 0 ? "_ICC_PROFILE_" + std::to_string(screenNumber) : "_ICC_PROFILE");
  if (id == XCB_ATOM_NONE) return bytes;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (!screen) return bytes;
  // Profiles are small; 16 MB is far beyond any real one.
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, screen->root, id, XCB_ATOM_CARDINAL, 0, 4u << 20), nullptr);
  if (!reply) return bytes;
  const int length = xcb_get_property_value_length(reply);
  // The length counts bytes; the request's limit counts 4-byte units, so 4 << 20 of them make the
  // 16 MB.
  if (reply->format == 8 && length > 0) {
    const auto* data = static_cast<const uint8_t*>(xcb_get_property_value(reply));
    bytes.assign(data, data + length);
  }
  // The data points into the reply, so it is copied before this.
  std::free(reply);
#else
  (void)screenNumber;
#endif
  return bytes;
}
