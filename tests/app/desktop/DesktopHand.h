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
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMargins>
#include <QProcess>
#include <QScreen>
#include <QWindow>

#include <algorithm>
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

inline void Click(const QPoint& at, int clicks = 1) {
  ASSERT_TRUE(RunTool("xdotool", At(at) + QStringList{"sleep", "0.2", "click", "--repeat", QString::number(clicks),
                                                      "--delay", "90", "1"}));
  HandleGuiEventsFor(300);
}

// A drag by hand: pressed, moved in steps, held a moment where it ends.
inline void Drag(const QPoint& from, const QPoint& to) {
  QStringList args = At(from) + QStringList{"sleep", "0.2", "mousedown", "1", "sleep", "0.2"};
  for (int i = 1; i <= 8; ++i) args += At(from + (to - from) * i / 8) + QStringList{"sleep", "0.08"};
  args += QStringList{"sleep", "0.4", "mouseup", "1"};
  ASSERT_TRUE(RunTool("xdotool", args));
  HandleGuiEventsFor(500);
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
  HandleGuiEventsFor(50);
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

// Closed as by its close button or Alt+F4: the window manager asks it to.
inline void CloseByWindowManager(const QWidget& window) {
  ASSERT_TRUE(WaitFor([&] { return IsFramed(window); })) << "the window manager does not manage the window";
  ASSERT_TRUE(RunTool("wmctrl", {"-i", "-c", QString::number(window.winId())}));
}

inline QDockWidget* Dock(TVantorelMainForm& form, const char* name) {
  return form.findChild<QDockWidget*>(name, Qt::FindDirectChildrenOnly);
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

  static void Settle(TVantorelMainForm& form) {
    for (int i = 0; i < 4; ++i) {
      SettleThreads(form);
      HandleGuiEventsFor(300);
    }
  }

  static QRect Screen() { return qApp->primaryScreen()->availableGeometry(); }

  std::filesystem::path photo;
};

}  // namespace vantorel::test::desktop
