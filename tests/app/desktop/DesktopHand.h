#pragma once
// The test's hand on a desktop of its own (on-a-desktop.sh beside this
// file): desktop tools run while the program answers its events, every wait
// asks the window system again until it reports the state, keys and the
// mouse go through the X server, and windows are moved, sized, maximised and
// closed through the window manager's own requests. The program starts as a
// user starts it, with a photo, and quits with Alt+F4 on its main window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMargins>
#include <QProcess>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/MainFormTestSupport.h"
#include "app/VantorelApplication.h"
#include "base/ImageHolder.h"
#include "controls/WindowRecord.h"
#include "io/Images_FreeImage.h"
#include "platform/GuiCalls.h"

#ifdef VANTOREL_HAVE_XCB
#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>
#endif

namespace vantorel::test::desktop {

inline std::string Text(const QRect& r) {
  return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+" +
         std::to_string(r.y());
}

// ---- the hand on the desktop ----

// Runs a desktop tool, the program answering its events meanwhile (a drag
// of the program's own dock needs the program to follow the pointer).
inline bool RunTool(const QString& tool, const QStringList& args, QString* output = nullptr) {
  QProcess p;
  p.start(tool, args);
  if (!p.waitForStarted(5000)) return false;
  while (p.state() != QProcess::NotRunning) {
    HandleGuiEventsFor(10);
    p.waitForFinished(10);
  }
  if (output) *output = QString::fromUtf8(p.readAllStandardOutput());
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Waits, the program running, until Done holds: what the window system
// reports, asked again and again (a loaded machine answers late; at most
// half a minute).
inline bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 600; ++i) {
    if (done()) return true;
    HandleGuiEventsFor(50);
  }
  return done();
}

// The screen's device pixels, where X takes coordinates.
inline QPoint Device(const QPoint& p) {
  const qreal scale = qApp->primaryScreen() ? qApp->primaryScreen()->devicePixelRatio() : 1;
  return {qRound(p.x() * scale), qRound(p.y() * scale)};
}

inline QStringList At(const QPoint& p) {
  const QPoint d = Device(p);
  EXPECT_TRUE(d.x() >= 0 && d.y() >= 0) << "a point off the screen: " << d.x() << "," << d.y();
  return {"mousemove", QString::number(std::max(d.x(), 0)), QString::number(std::max(d.y(), 0))};
}

// ---- the window system caught up with the hand ----

#ifdef VANTOREL_HAVE_XCB
// The atom Name on a connection of the test's own, made if the X server does
// not know it yet (the hand's own properties are new to it).
inline xcb_atom_t HandAtom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}
#endif

// The X server hands each client its events in the order they happened, and
// the program and the window manager each take theirs in that order: once
// each has answered a question the hand asked after its last act, each has
// taken in everything that act made. The window manager is asked for the
// borders it would draw around a window of the hand's own that it never
// shows (a fresh one each time, so that no earlier answer is taken for this
// one); one that answers no such question (KWin) is asked to put a window
// of the hand's own where it stands, which it answers as it answers any
// such request, with a configure event of its own. The program hears a
// property of its own window change.
class TWindowSystemEcho
#ifdef VANTOREL_HAVE_XCB
    : public QAbstractNativeEventFilter
#endif
{
public:
  static TWindowSystemEcho& Get() {
    static TWindowSystemEcho echo;
    return echo;
  }
  TWindowSystemEcho(const TWindowSystemEcho&) = delete;
  TWindowSystemEcho& operator=(const TWindowSystemEcho&) = delete;

  // The program has taken its events, the window manager then its own (what
  // the program asked of it among them), and the program what the window
  // manager did with its windows. False, saying which, when one of them
  // never answers.
  ::testing::AssertionResult CaughtUp() {
#ifdef VANTOREL_HAVE_XCB
    if (!FHand || xcb_connection_has_error(FHand))
      return ::testing::AssertionFailure() << "no X connection for the hand";
    if (!ProgramHeard()) return ::testing::AssertionFailure() << "the program did not take its events";
    if (!WindowManagerAnswered()) return ::testing::AssertionFailure() << "the window manager did not answer";
    if (!ProgramHeard()) return ::testing::AssertionFailure() << "the program did not take its events";
    return ::testing::AssertionSuccess();
#else
    return ::testing::AssertionFailure() << "the test is built without xcb: it cannot ask the window system";
#endif
  }

#ifdef VANTOREL_HAVE_XCB
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
        reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == FEchoAtom)
      ++FHeard;
    return false;
  }

private:
  TWindowSystemEcho() {
    FHand = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(FHand)) return;
    FRoot = xcb_setup_roots_iterator(xcb_get_setup(FHand)).data->root;
    FEchoAtom = Atom("_VANTOREL_HAND_ECHO");
    FRequestExtents = Atom("_NET_REQUEST_FRAME_EXTENTS");
    FExtents = Atom("_NET_FRAME_EXTENTS");
    // (on-a-desktop.sh names the desktop.)
    if (const char* wm = std::getenv("DESKTOP_WM"); wm && std::string(wm) == "kwin") MapEchoWindow();
    qApp->installNativeEventFilter(this);
  }
  ~TWindowSystemEcho() override {
    if (qApp) qApp->removeNativeEventFilter(this);
    xcb_disconnect(FHand);
  }

  // The hand's own window, a pixel that takes no keys, drawn without a
  // frame under every other window, mapped once.
  void MapEchoWindow() {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(FHand)).data;
    FEchoWindow = xcb_generate_id(FHand);
    const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_create_window(FHand, XCB_COPY_FROM_PARENT, FEchoWindow, FRoot, int16_t(screen->width_in_pixels - 1),
                      int16_t(screen->height_in_pixels - 1), 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    const uint32_t noInput[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
    xcb_change_property(FHand, XCB_PROP_MODE_REPLACE, FEchoWindow, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9,
                        noInput);
    const uint32_t noFrame[5] = {2, 0, 0, 0, 0};
    const xcb_atom_t motif = Atom("_MOTIF_WM_HINTS");
    xcb_change_property(FHand, XCB_PROP_MODE_REPLACE, FEchoWindow, motif, motif, 32, 5, noFrame);
    const xcb_atom_t states[3] = {Atom("_NET_WM_STATE_BELOW"), Atom("_NET_WM_STATE_SKIP_TASKBAR"),
                                  Atom("_NET_WM_STATE_SKIP_PAGER")};
    xcb_change_property(FHand, XCB_PROP_MODE_REPLACE, FEchoWindow, Atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 3, states);
    xcb_map_window(FHand, FEchoWindow);
    xcb_flush(FHand);
    bool mapped = false;
    Until([&] {
      while (xcb_generic_event_t* event = xcb_poll_for_event(FHand)) {
        mapped = mapped || (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
        std::free(event);
      }
      return mapped;
    });
  }

  // The window manager asked to put the hand's window where it stands.
  bool EchoWindowPlaced() {
    xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
        FHand, xcb_translate_coordinates(FHand, FEchoWindow, FRoot, 0, 0), nullptr);
    if (!at) return false;
    const uint32_t corner[2] = {uint32_t(at->dst_x), uint32_t(at->dst_y)};
    std::free(at);
    xcb_configure_window(FHand, FEchoWindow, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, corner);
    xcb_flush(FHand);
    bool answered = false;
    Until([&] {
      while (xcb_generic_event_t* event = xcb_poll_for_event(FHand)) {
        // What the window manager sends itself, not the X server.
        answered = answered || ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY && (event->response_type & 0x80));
        std::free(event);
      }
      return answered;
    });
    return answered;
  }

  xcb_atom_t Atom(const char* name) { return HandAtom(FHand, name); }

  // Waits, the program running, until Done holds (at most half a minute).
  static bool Until(const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i) {
      if (done()) return true;
      HandleGuiEventsFor(10);
    }
    return done();
  }

  // A property of one of the program's windows changed by the hand: the
  // program has taken every earlier event once it sees the change, and has
  // sent what it asked for meanwhile.
  bool ProgramHeard() {
    xcb_window_t window = XCB_WINDOW_NONE;
    for (const QWindow* w : QGuiApplication::topLevelWindows())
      if (w->handle()) {
        window = static_cast<xcb_window_t>(w->winId());
        break;
      }
    if (window == XCB_WINDOW_NONE) return true;
    const uint32_t value = ++FSent;
    const int heard = FHeard;
    xcb_change_property(FHand, XCB_PROP_MODE_REPLACE, window, FEchoAtom, XCB_ATOM_CARDINAL, 32, 1, &value);
    xcb_flush(FHand);
    if (!Until([&] { return FHeard > heard; })) return false;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 && x11->connection()) xcb_flush(x11->connection());
    return true;
  }

  // The window manager asked for the borders of a fresh window of the hand.
  bool WindowManagerAnswered() {
    if (FEchoWindow != XCB_WINDOW_NONE) return EchoWindowPlaced();
    const xcb_window_t window = xcb_generate_id(FHand);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(FHand, XCB_COPY_FROM_PARENT, window, FRoot, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = window;
    request.type = FRequestExtents;
    xcb_send_event(FHand, 0, FRoot, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(FHand);
    bool answered = false;
    Until([&] {
      while (xcb_generic_event_t* event = xcb_poll_for_event(FHand)) {
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && property->window == window &&
            property->atom == FExtents && property->state == XCB_PROPERTY_NEW_VALUE)
          answered = true;
        std::free(event);
      }
      return answered;
    });
    xcb_destroy_window(FHand, window);
    xcb_flush(FHand);
    return answered;
  }

  xcb_connection_t* FHand = nullptr;
  xcb_window_t FRoot = XCB_WINDOW_NONE;
  xcb_window_t FEchoWindow = XCB_WINDOW_NONE;
  xcb_atom_t FEchoAtom = XCB_ATOM_NONE, FRequestExtents = XCB_ATOM_NONE, FExtents = XCB_ATOM_NONE;
  uint32_t FSent = 0;
  int FHeard = 0;
#else
private:
  TWindowSystemEcho() = default;
#endif
};

inline ::testing::AssertionResult CaughtUp() { return TWindowSystemEcho::Get().CaughtUp(); }

// Runs the tool on the pointer, then waits until the window system has
// taken in what it did.
inline void Point(const QStringList& args) {
  ASSERT_TRUE(RunTool("xdotool", args));
  ASSERT_TRUE(CaughtUp());
}

// The pointer put on At, once the X server has it there.
inline QStringList To(const QPoint& at) { return QStringList{"mousemove", "--sync"} + At(at).mid(1); }

inline void Click(const QPoint& at, int clicks = 1) {
  // The clicks of a double-click follow each other as a hand's do.
  Point(To(at) + QStringList{"click", "--repeat", QString::number(clicks), "--delay", "90", "1"});
}

// A drag by hand: pressed, moved in steps, let go where it ends; each step
// taken in by the program and the window manager before the next, as a
// hand waits for the window it drags to follow.
inline void Drag(const QPoint& from, const QPoint& to) {
  Point(To(from));
  Point({"mousedown", "1"});
  for (int i = 1; i <= 8; ++i) Point(To(from + (to - from) * i / 8));
  Point({"mouseup", "1"});
}

// The key a chord such as "ctrl+h" or "F4" ends with, as the program
// receives it.
inline int LastKeyOf(const QString& chord) {
  const QString key = chord.section('+', -1);
  if (key.size() > 1 && key[0] == 'F') return Qt::Key_F1 + key.mid(1).toInt() - 1;
  if (key.size() == 1 && key[0].isLetter()) return Qt::Key_A + (key[0].toUpper().unicode() - 'A');
  return 0;
}

// The keys the program receives from the X server while this watches, as
// they are let go.
class TKeysReceived : public QObject {
public:
  TKeysReceived() { qApp->installEventFilter(this); }
  int Count(int key) const {
    const auto it = FReleased.find(key);
    return it == FReleased.end() ? 0 : it->second;
  }

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // A key event goes on to the parents of a receiver that leaves it: each
    // counted once, by its X event's time.
    if (event->type() == QEvent::KeyRelease && event->spontaneous()) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (!key->isAutoRepeat() && key->timestamp() != FLast) {
        FLast = key->timestamp();
        ++FReleased[key->key()];
      }
    }
    return false;
  }

private:
  std::map<int, int> FReleased;
  quint64 FLast = 0;
};

// Keys pressed where the window has the keyboard, and received by the
// program (keys the window manager takes for itself, as Alt+F4, excepted).
inline void Keys(const QWidget& window, const QString& keys) {
  const TKeysReceived received;
  const int last = LastKeyOf(keys);
  ASSERT_TRUE(RunTool("xdotool", {"windowactivate", "--sync", QString::number(window.winId()), "key", keys}));
  if (last && !keys.startsWith("alt+")) {
    EXPECT_TRUE(WaitFor([&] { return received.Count(last) > 0; })) << keys.toStdString() << " did not arrive";
  }
  EXPECT_TRUE(CaughtUp()) << keys.toStdString();
}

// The title bar the window manager draws over a window, and the corner by
// which it sizes it.
inline QPoint TitleOf(const QWidget& window) {
  const QRect f = window.frameGeometry(), g = window.geometry();
  return {f.left() + f.width() / 3, f.top() + std::max((g.top() - f.top()) / 2, 1)};
}
// The borders the window manager says it draws around the X window Id, in
// the screen's device pixels; none where it says none.
inline std::optional<QMargins> FrameExtentsOf(WId id) {
  QString said;
  if (!RunTool("xprop", {"-id", QString::number(id), "_NET_FRAME_EXTENTS"}, &said)) return std::nullopt;
  const QStringList numbers = said.section('=', 1).split(',', Qt::SkipEmptyParts);
  if (numbers.size() != 4) return std::nullopt;
  return QMargins(numbers[0].trimmed().toInt(), numbers[2].trimmed().toInt(), numbers[1].trimmed().toInt(),
                  numbers[3].trimmed().toInt());
}

// Where the X server has the X window Id (its inside, frame not counted),
// in the screen's device pixels: what the window system gave it, whatever
// the program holding it believes.
inline QRect WindowSystemPlace(WId id) {
  QString said;
  if (!RunTool("xwininfo", {"-id", QString::number(id)}, &said)) return {};
  const auto number = [&](const char* label) {
    const qsizetype at = said.indexOf(label);
    return at < 0 ? -1 : said.mid(at + qsizetype(std::strlen(label))).section('\n', 0, 0).trimmed().toInt();
  };
  return {number("Absolute upper-left X:"), number("Absolute upper-left Y:"), number("Width:"), number("Height:")};
}

// The frame the window manager draws around a window, as it says it does:
// Qt may still give the borders of an earlier frame (the maximised one's).
inline QRect ShownFrame(const QWidget& window) {
  const std::optional<QMargins> extents = FrameExtentsOf(window.winId());
  if (!extents) {
    ADD_FAILURE() << "the window manager gives no frame";
    return {};
  }
  const qreal scale = window.devicePixelRatioF();
  const auto logical = [&](int v) { return qRound(v / scale); };
  return window.geometry().marginsAdded(QMargins(logical(extents->left()), logical(extents->top()),
                                                 logical(extents->right()), logical(extents->bottom())));
}

inline QPoint CornerOf(const QWidget& window) { return window.frameGeometry().bottomRight() - QPoint(1, 1); }

// The window manager asked, as a pager or a keyboard move does, to put the
// frame of the X window Id (another program's too) at Corner with an
// inside of Inside.
inline void PlaceByWindowManager(WId id, const QPoint& corner, const QSize& inside) {
  const QPoint c = Device(corner);
  const QPoint size = Device(QPoint(inside.width(), inside.height()));
  ASSERT_TRUE(RunTool("wmctrl", {"-i", "-r", QString::number(id), "-e",
                                 QString("1,%1,%2,%3,%4").arg(c.x()).arg(c.y()).arg(size.x()).arg(size.y())}));
}
// The same for Window, once the window manager manages it.
inline void PlaceByWindowManager(const QWidget& window, const QPoint& corner, const QSize& inside) {
  ASSERT_TRUE(WaitFor([&] { return IsFramed(window); })) << "the window manager does not manage the window";
  PlaceByWindowManager(window.winId(), corner, inside);
}

// Maximised, or no longer, by the window manager.
inline void MaximiseByWindowManager(const QWidget& window, bool maximised) {
  ASSERT_TRUE(WaitFor([&] { return IsFramed(window); })) << "the window manager does not manage the window";
  ASSERT_TRUE(RunTool("wmctrl", {"-i", "-r", QString::number(window.winId()), "-b",
                                 QString(maximised ? "add" : "remove") + ",maximized_vert,maximized_horz"}));
}

// Whether the window manager holds the window maximised in either
// direction, as it says: maximised in one direction only (a window's height
// filling the work area while its width does not) is no maximised window
// to Qt.
inline bool MaximisedInADirection(const QWidget& window) {
  QString said;
  if (!RunTool("xprop", {"-id", QString::number(window.winId()), "_NET_WM_STATE"}, &said)) return false;
  return said.contains("_NET_WM_STATE_MAXIMIZED_VERT") || said.contains("_NET_WM_STATE_MAXIMIZED_HORZ");
}

// Closed as by its close button or Alt+F4: the window manager asks it to.
inline void CloseByWindowManager(const QWidget& window) {
  ASSERT_TRUE(WaitFor([&] { return IsFramed(window); })) << "the window manager does not manage the window";
  ASSERT_TRUE(RunTool("wmctrl", {"-i", "-c", QString::number(window.winId())}));
}

inline QDockWidget* Dock(TVantorelMainForm& form, const char* name) {
  return form.findChild<QDockWidget*>(name, Qt::FindDirectChildrenOnly);
}

// The analyzer (F7) and History (Ctrl+H) opened as a user opens them;
// whether both docked in the main window.
inline bool OpenAnalyzerAndHistoryDocked(TVantorelMainForm& form) {
  Keys(form, "F7");
  Keys(form, "ctrl+h");
  return WaitFor([&] {
    const QDockWidget *analyzer = Dock(form, "AnalyzerDock"), *history = Dock(form, "HistoryDock");
    return analyzer && history && analyzer->isVisible() && history->isVisible() && !analyzer->isFloating() &&
           !history->isFloating();
  });
}

// The title of a tool window's dock, which the program draws over the
// tool window in it: a point of it no other window covers (short of the
// buttons at its right end).
//
// A hand presses where the title shows. Qt may never hear where the window
// system put a dock just taken out of the main window (it went on believing
// one stood at 0,0 while the X server had it beside the picture): the title
// is found where the X server has the dock's window.
inline QPoint DockTitleOf(const QDockWidget& dock) {
  QPoint shift;
  if (dock.isFloating())
    if (const QRect shown = WindowSystemPlace(dock.winId()); shown.width() > 0)
      shift = (QPointF(shown.topLeft()) / dock.devicePixelRatioF()).toPoint() - dock.mapToGlobal(QPoint(0, 0));
  const int y = std::max((dock.widget() ? dock.widget()->y() : 10) / 2, 2);
  for (int x = dock.width() - 70; x > 8; x -= 40) {
    const QPoint at = dock.mapToGlobal(QPoint(x, y)) + shift;
    if (QApplication::topLevelAt(at) == dock.window() || (!shift.isNull() && dock.isFloating())) return at;
  }
  return dock.mapToGlobal(QPoint(std::min(60, dock.width() / 3), y)) + shift;
}

// The dialog a key opens, which runs until it closes, answered with Keys
// pressed on it once the window system shows it: the hand waits meanwhile,
// as a user waits for a dialog before pressing its keys.
inline void AnswerTheDialogItOpens(const QWidget& window, const QString& opening, const QString& keys) {
  bool answered = false;
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const QWidget* dialog = QApplication::activeModalWidget();
    if (answered || !dialog || !dialog->windowHandle() || !dialog->windowHandle()->isExposed()) return;
    answered = true;
    watch.stop();
    EXPECT_TRUE(RunTool("xdotool", {"windowactivate", "--sync", QString::number(dialog->winId()), "key", keys}));
  });
  watch.start();
  // (The key's release goes to the window the dialog then blocks: the
  // program never receives it.)
  EXPECT_TRUE(RunTool("xdotool", {"windowactivate", "--sync", QString::number(window.winId()), "key", opening}));
  EXPECT_TRUE(WaitFor([&] { return answered && !QApplication::activeModalWidget(); }))
      << opening.toStdString() << " opened no dialog that " << keys.toStdString() << " closed";
}

// The separate image window, while the picture is in it.
inline QWidget* ImageWindow(TVantorelMainForm& form) {
  QWidget* panel = Parts(form).ImagePanel();
  return panel && panel->window() != &form ? panel->window() : nullptr;
}

class ProgramOnADesktopTest : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    photo = dir / "photo.png";
    TImage64Holder image(600, 400);
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 600; ++x)
        image->Data[y * 600 + x] = {uint16_t(50000 - y * 80), uint16_t(20000 + x * 30), uint16_t(12000 + y * 90),
                                    65535};
    ASSERT_TRUE(SaveImage64ToFile(image.I, photo, TICCProfileBlob{}));
  }

  // The program started as a user starts it, with the photo; Steps runs
  // once its window shows, and then the user quits with Alt+F4 on the main
  // window (or, where the desktop binds no key to closing a window, the
  // window manager closes it as its close button does). Returns whether the
  // program ended.
  bool RunProgram(const std::function<void(TVantorelMainForm&)>& steps, bool closeByWindowManager = false) {
    SetCommandLineArguments(std::vector<std::string>{"vantorel", photo.string()});
    bool quit = false;
    RunVantorelApplication([&](TVantorelMainForm& form) {
      // On the screen, framed by the window manager.
      EXPECT_TRUE(WaitFor([&] { return IsFramed(form) && form.windowHandle() && form.windowHandle()->isExposed(); }))
          << "the main window did not show";
      Settle(form);
      steps(form);
      // Nothing changed in the document: quitting asks nothing.
      form.Doc.DocumentUnchanged = true;
      // The key goes where the keyboard is: a tool window minimised takes
      // the main window with it (they are one group to the window manager),
      // and both come back as it is activated. The hand waits until the
      // program too holds the main window active.
      EXPECT_TRUE(RunTool("xdotool", {"windowactivate", "--sync", QString::number(form.winId())}));
      EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &form && !form.isMinimized(); }))
          << "the main window did not become active:" << Windows(form);
      if (closeByWindowManager)
        CloseByWindowManager(form);
      else
        Keys(form, "alt+F4");
      quit = WaitFor([&] { return !form.isVisible(); });
      if (!quit) {
        ADD_FAILURE() << "Alt+F4 on the main window did not quit; the desktop then:" << Windows(form);
        form.close();
      }
    });
    return quit;
  }

  // What a failed quit leaves to look at: the window the window manager
  // holds active, and each of the program's windows as shown.
  static std::string Windows(const TVantorelMainForm& form) {
    QString active;
    RunTool("xprop", {"-root", "_NET_ACTIVE_WINDOW"}, &active);
    const QWidget* modal = QApplication::activeModalWidget();
    std::string out = "\n  active: " + active.trimmed().toStdString() +
                      "\n  main window: " + std::to_string(form.winId()) + (form.isMinimized() ? " minimised" : "") +
                      "\n  modal: " + (modal ? modal->windowTitle().toStdString() : "none");
    for (const QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible())
        out += "\n  " + std::to_string(w->winId()) + " " + w->metaObject()->className() + " '" +
               w->windowTitle().toStdString() + "' " + Text(w->frameGeometry()) +
               (w->isMinimized() ? " minimised" : "") + (w->isMaximized() ? " maximised" : "") +
               (w->isActiveWindow() ? " active" : "");
    return out;
  }

  // The program and the window manager have done what they had to: every
  // window of the program stands where it stood before the last round
  // through the window system.
  static void Settle(TVantorelMainForm& form) {
    std::string before;
    for (int round = 0; round < 100; ++round) {
      SettleThreads(form);
      ASSERT_TRUE(CaughtUp());
      const std::string now = Places();
      if (now == before) return;
      before = now;
    }
    ADD_FAILURE() << "the windows never kept still:" << before;
  }

  // Where each window of the program stands, in which state, and each
  // tool window's dock.
  static std::string Places() {
    std::string out;
    for (const QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible())
        out += "\n  " + std::string(w->metaObject()->className()) + " " + Text(w->frameGeometry()) + " " +
               Text(w->geometry()) + (w->isMaximized() ? " maximised" : "") + (w->isMinimized() ? " minimised" : "") +
               (w->isFullScreen() ? " full screen" : "");
    for (const QWidget* w : QApplication::topLevelWidgets())
      if (const auto* window = qobject_cast<const QMainWindow*>(w))
        for (const QDockWidget* dock : window->findChildren<QDockWidget*>())
          if (dock->isVisible())
            out +=
                "\n  " + dock->objectName().toStdString() + " " + Text(dock->geometry()) +
                (dock->isFloating() ? " floating"
                                    : " in " + std::to_string(window->dockWidgetArea(const_cast<QDockWidget*>(dock))));
    return out;
  }

  static QRect Screen() { return qApp->primaryScreen()->availableGeometry(); }

  std::filesystem::path photo;
};

}  // namespace vantorel::test::desktop
