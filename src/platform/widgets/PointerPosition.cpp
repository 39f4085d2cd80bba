#include "platform/widgets/PointerPosition.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#ifdef VANTOREL_HAVE_XCB
#include "platform/X11Connection.h"
#endif

namespace {

bool Whole(double v) { return v == std::floor(v); }

// One pointer event as the window system reported it: when, over which
// native window, and where on it in the screen's pixels.
struct TPointerRecord {
  uint32_t Time = 0;
  uint32_t Window = 0;
  double X = 0, Y = 0;
  bool Kept = false;
};

// The latest records, oldest overwritten first: the events a handler may
// still have to take lie among them.
class TPointerRecords {
public:
  void Add(const TPointerRecord& record) {
    FRecords[FNext] = record;
    FNext = (FNext + 1) % FRecords.size();
  }
  // The record of an event of Time over Window that lies within a control
  // pixel of Reported (Window's pixels divided by Scale): the nearest.
  bool Find(uint32_t time, uint32_t window, double scale, QPointF reported, QPointF& precise) const {
    double best = 1.0;
    bool found = false;
    for (const TPointerRecord& r : FRecords) {
      if (!r.Kept || r.Time != time || r.Window != window) continue;
      const QPointF at(r.X / scale, r.Y / scale);
      const double dx = std::abs(at.x() - reported.x()), dy = std::abs(at.y() - reported.y());
      if (dx >= 1.0 || dy >= 1.0 || dx + dy >= best) continue;
      best = dx + dy;
      precise = at;
      found = true;
    }
    return found;
  }

private:
  std::array<TPointerRecord, 64> FRecords{};
  size_t FNext = 0;
};

TPointerRecords& Records() {
  static TPointerRecords records;
  return records;
}

#ifdef VANTOREL_HAVE_XCB
// A pointer event of the X Input extension (version 2) as XCB hands it
// over: the protocol's device event, with XCB's full sequence number after
// its first 32 bytes. Positions are 16.16 fixed point, in screen pixels.
struct TXIDeviceEvent {
  uint8_t ResponseType;
  uint8_t Extension;
  uint16_t Sequence;
  uint32_t Length;
  uint16_t EventType;
  uint16_t DeviceId;
  uint32_t Time;
  uint32_t Detail;
  uint32_t Root;
  uint32_t Event;
  uint32_t Child;
  uint32_t FullSequence;
  int32_t RootX, RootY, EventX, EventY;
};
constexpr uint16_t kXIButtonPress = 4, kXIButtonRelease = 5, kXIMotion = 6;

class TXIPointerFilter : public QAbstractNativeEventFilter {
public:
  explicit TXIPointerFilter(uint8_t opcode) : FOpcode(opcode) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || !message) return false;
    const auto* generic = static_cast<const xcb_generic_event_t*>(message);
    if ((generic->response_type & 0x7F) != XCB_GE_GENERIC) return false;
    const auto* e = static_cast<const TXIDeviceEvent*>(message);
    if (e->Extension != FOpcode) return false;
    if (e->EventType != kXIButtonPress && e->EventType != kXIButtonRelease && e->EventType != kXIMotion) return false;
    Records().Add({e->Time, e->Event, e->EventX / 65536.0, e->EventY / 65536.0, true});
    return false;
  }

private:
  uint8_t FOpcode;
};

// The X Input extension's opcode; false without the extension.
bool XInputOpcode(xcb_connection_t* connection, uint8_t& opcode) {
  static const char name[] = "XInputExtension";
  const xcb_query_extension_cookie_t cookie =
      xcb_query_extension(connection, static_cast<uint16_t>(std::strlen(name)), name);
  const std::unique_ptr<xcb_query_extension_reply_t, decltype(&std::free)> reply(
      xcb_query_extension_reply(connection, cookie, nullptr), &std::free);
  if (!reply || !reply->present) return false;
  opcode = reply->major_opcode;
  return true;
}
#endif

}  // namespace

void KeepPointerEventRecords() {
#ifdef VANTOREL_HAVE_XCB
  static bool started = false;
  if (started || !qGuiApp) return;
  started = true;
  xcb_connection_t* connection = X11Connection();
  uint8_t opcode = 0;
  if (!connection || !XInputOpcode(connection, opcode)) return;
  // Lives as long as the program: the application holds it to the end.
  static TXIPointerFilter filter(opcode);
  qGuiApp->installNativeEventFilter(&filter);
#endif
}

QPointF PrecisePointerPosition(const QWidget& widget, const QMouseEvent& event) {
  const QPointF reported = event.position();
  const double scale = widget.devicePixelRatioF();
  if (scale <= 1.0 || !Whole(reported.x()) || !Whole(reported.y())) return reported;
  const QWidget* window = widget.window();
  if (!window || !window->internalWinId()) return reported;
  const QPointF corner = widget.mapTo(window, QPointF(0, 0));
  QPointF precise;
  if (!Records().Find(static_cast<uint32_t>(event.timestamp()), static_cast<uint32_t>(window->internalWinId()), scale,
                      reported + corner, precise))
    return reported;
  return precise - corner;
}
