// The window's keys from a real keyboard of each layout, on a desktop: the
// program runs as a user starts it (under X11 with a window manager, or on
// a Wayland compositor) and the test's hand presses keys by their numbers
// through the X server, as a user of that layout presses them. The layout
// is switched while the program runs, and a keyboard with two layouts
// switches between them, by the hand or by the key the user switches the
// layout with; the program reads the layout the desktop types with, once
// and again when it changes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/MainFormTestSupport.h"
#include "app/commands/CommandTable.h"
#include "app/view/ImageViewFeed.h"
#include "controls/ImageWithZoom.h"
#include "controls/QelRadioGroup.h"
#include "platform/GuiCalls.h"
#include "platform/KeyboardLayout.h"
#include "support/ExifJpeg.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#ifdef VANTOREL_HAVE_XCB
#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#endif

using namespace vantorel::test;

namespace {

// The X display the hand types on: the program's own under X11, the one
// the compositor draws into under Wayland.
QString HandDisplay() {
  const char* display = std::getenv("VANTOREL_TEST_X_DISPLAY");
  return display && *display ? QString::fromUtf8(display) : QString::fromUtf8(std::getenv("DISPLAY"));
}

// Runs a desktop tool on the hand's display, the program answering its
// events meanwhile.
bool RunTool(const QString& tool, const QStringList& args) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", HandDisplay());
  p.setProcessEnvironment(env);
  p.start(tool, args);
  if (!p.waitForStarted(5000)) return false;
  while (p.state() != QProcess::NotRunning) {
    HandleGuiEventsFor(10);
    p.waitForFinished(10);
  }
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Waits, the program running, until Done holds (a loaded machine answers
// late).
bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 200; ++i) {
    if (done()) return true;
    HandleGuiEventsFor(50);
  }
  return done();
}

// The hand's keys as the X server's test extension presses them, by their
// numbers alone: the keyboard stays in the layout group the user chose
// (xdotool puts a key given by its number in the first group).
class TRawKeys {
public:
  TRawKeys() {
#ifdef VANTOREL_HAVE_XCB
    FConnection = xcb_connect(HandDisplay().toUtf8().constData(), nullptr);
    const xcb_query_extension_reply_t* test = xcb_get_extension_data(FConnection, &TestExtension);
    FValid = !xcb_connection_has_error(FConnection) && test && test->present;
#endif
  }
  ~TRawKeys() {
#ifdef VANTOREL_HAVE_XCB
    xcb_disconnect(FConnection);
#endif
  }
  TRawKeys(const TRawKeys&) = delete;
  TRawKeys& operator=(const TRawKeys&) = delete;

  bool Valid() const { return FValid; }
  // Presses Codes in their order and lets them go in the reverse; true once
  // the X server has taken them.
  bool Press(const std::vector<uint8_t>& codes) {
#ifdef VANTOREL_HAVE_XCB
    if (!FValid) return false;
    for (const uint8_t code : codes) Fake(KeyPressEvent, code);
    for (auto code = codes.rbegin(); code != codes.rend(); ++code) Fake(KeyReleaseEvent, *code);
    std::free(xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), nullptr));
    return !xcb_connection_has_error(FConnection);
#else
    (void)codes;
    return false;
#endif
  }

private:
#ifdef VANTOREL_HAVE_XCB
  static constexpr uint8_t KeyPressEvent = 2, KeyReleaseEvent = 3;
  // The extension's FakeInput request (its C library is not among the
  // program's): the header the connection fills, the event's type and key
  // number, and the rest zero (now, no window, no pointer, core device).
  void Fake(uint8_t type, uint8_t code) {
    uint8_t request[36] = {};
    request[4] = type;
    request[5] = code;
    iovec parts[3];
    parts[2].iov_base = request;
    parts[2].iov_len = sizeof request;
    xcb_protocol_request_t fakeInput = {1, &TestExtension, 2, 1};
    xcb_send_request(FConnection, 0, parts + 2, &fakeInput);
  }
  static inline xcb_extension_t TestExtension = {"XTEST", 0};
  xcb_connection_t* FConnection = nullptr;
#endif
  bool FValid = false;
};

// A press of the hand: X key numbers with the modifier keys' names, as
// xdotool takes them ("ctrl+shift+19"), and the command it runs (empty:
// none).
struct TPress {
  const char* Keys;
  const char* Runs;
};

// Zoom, page and digit keys as each layout's user presses them (the key
// numbers of a PC keyboard: 10 to 19 the digit row, 20 and 21 the two keys
// after it, 35 the second key right of P, 61 the key left of right Shift,
// 82 the numeric pad's -).
const TPress UsPresses[] = {
    {"ctrl+19", "MenuImageZoomfull1"},
    {"ctrl+10", "MenuImageZoom111"},
    {"ctrl+21", "MenuImageZoom1"},
    {"ctrl+20", "MenuImageZoomout1"},
    {"ctrl+shift+21", "Zoomreferencein1"},
    {"ctrl+shift+20", "Zoomreferenceout1"},
    {"ctrl+shift+19", "Zoomreferencefull1"},
    {"ctrl+18", "SingleChannelFalseColors"},
    {"ctrl+shift+18", "SingleChannelCMYKBlack"},
    {"13", "PageKey4"},
    {"shift+13", "PageSwitchKey4"},
};
const TPress GermanPresses[] = {
    {"ctrl+19", "MenuImageZoomfull1"},
    {"ctrl+10", "MenuImageZoom111"},
    {"ctrl+35", "MenuImageZoom1"},
    {"ctrl+61", "MenuImageZoomout1"},
    {"ctrl+shift+35", "Zoomreferencein1"},
    {"ctrl+shift+61", "Zoomreferenceout1"},
    {"ctrl+shift+19", "Zoomreferencefull1"},
    {"ctrl+shift+20", ""},
    {"13", "PageKey4"},
    {"shift+13", "PageSwitchKey4"},
};
const TPress FrenchPresses[] = {
    {"ctrl+19", "MenuImageZoomfull1"},
    {"ctrl+10", "MenuImageZoom111"},
    {"ctrl+shift+10", "MenuImageZoom111"},
    {"ctrl+21", "MenuImageZoom1"},
    {"ctrl+15", "MenuImageZoomout1"},
    {"ctrl+shift+15", "SingleChannelAlpha"},
    {"ctrl+shift+21", "Zoomreferencein1"},
    {"ctrl+shift+82", "Zoomreferenceout1"},
    {"ctrl+shift+19", "Zoomreferencefull1"},
    {"ctrl+18", "SingleChannelFalseColors"},
    {"ctrl+shift+18", "SingleChannelCMYKBlack"},
    {"13", "PageKey4"},
    {"shift+13", "PageSwitchKey4"},
};

// What the program hears of the hand's keys: the symbol each key number
// typed last, the key numbers let go, and how many keys other than Shift,
// Ctrl, Alt and the like were let go (the key a chord ends with).
class TKeysHeard : public QObject {
public:
  TKeysHeard() { qApp->installEventFilter(this); }
  ~TKeysHeard() override { qApp->removeEventFilter(this); }
  TKeysHeard(const TKeysHeard&) = delete;
  TKeysHeard& operator=(const TKeysHeard&) = delete;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (event->type() == QEvent::KeyPress) Typed[key->nativeScanCode()] = key->nativeVirtualKey();
      if (event->type() == QEvent::KeyRelease && !key->isAutoRepeat()) {
        ++Released[key->nativeScanCode()];
        if (!IsModifier(key->key())) ++ChordsEnded;
      }
    }
    return QObject::eventFilter(watched, event);
  }
  std::map<uint32_t, uint32_t> Typed;
  std::map<uint32_t, int> Released;
  // Counted once for each widget the release passes on its way up: only
  // its growth tells.
  int ChordsEnded = 0;

private:
  static bool IsModifier(int key) {
    switch (key) {
      case Qt::Key_Shift:
      case Qt::Key_Control:
      case Qt::Key_Alt:
      case Qt::Key_AltGr:
      case Qt::Key_Meta:
      case Qt::Key_Super_L:
      case Qt::Key_Super_R:
      case Qt::Key_CapsLock:
      case Qt::Key_Mode_switch:
        return true;
      default:
        return false;
    }
  }
};

class KeyboardDesktopTest : public MainFormTest {
public:
  void SetUp() override {
    MainFormTest::SetUp();
    const std::filesystem::path work = dir / "work.jpg", reference = dir / "reference.jpg";
    WriteFileBytes(work, QuadrantJpeg(64, 48, 1));
    WriteFileBytes(reference, QuadrantJpeg(48, 48, 1));
    form = StartedForm();
    ASSERT_TRUE(WaitFor([&] { return form->windowHandle() && form->windowHandle()->isExposed(); }));
    ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(work.string(), true, true, false));
    ASSERT_TRUE(Parts(*form).FileOpening()->LoadReferencePicture(reference.string()));
    table = Parts(*form).CommandTable();
    ASSERT_NE(table, nullptr);
    // The reference shown, so that its zoom keys run.
    ASSERT_TRUE(table->Run("ShowReference1"));
    for (const std::string& name : table->Names())
      QObject::connect(table->Item(name), &QAction::triggered, &recorder, [this, name] { ran.push_back(name); });
    SettleThreads(*form);
  }
  void TearDown() override {
    CloseEdited(form);
    MainFormTest::TearDown();
  }

  // The desktop's keyboard becomes Layouts (setxkbmap's arguments).
  bool SetLayout(const QStringList& layouts) { return RunTool("setxkbmap", layouts); }

  // The window has the keyboard: under X11 the window manager gives it, a
  // Wayland compositor gives it to the window it shows.
  void Focus() {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
      ASSERT_TRUE(RunTool("xdotool", {"windowactivate", "--sync", QString::number(form->winId())}));
    }
    ASSERT_TRUE(WaitFor([&] { return form->isActiveWindow(); })) << "the window never got the keyboard";
  }

  // Presses Keys; the first command that ran, or empty.
  std::string Press(const char* keys) {
    ran.clear();
    const TKeysHeard heard;
    EXPECT_TRUE(RunTool("xdotool", {"key", "--clearmodifiers", QString::fromUtf8(keys)})) << keys;
    // The key's release ends the press: a command it runs has run once the
    // program has heard it.
    EXPECT_TRUE(WaitFor([&] { return heard.ChordsEnded > 0; })) << keys << ": the program never heard the key";
    SettleThreads(*form);
    return ran.empty() ? std::string() : ran.front();
  }

  void PressAll(const char* layout, const TPress* presses, size_t count) {
    for (size_t i = 0; i < count; ++i)
      EXPECT_EQ(Press(presses[i].Keys), presses[i].Runs) << layout << ": " << presses[i].Keys;
  }

  // The layout the program reads: once it has heard of a change, it names
  // the new one without a key pressed.
  ::testing::AssertionResult ProgramReads(const std::vector<std::string>& groups) {
    if (WaitFor([&] { return CurrentKeyboardLayout()->GroupNames() == groups; })) return ::testing::AssertionSuccess();
    std::string read;
    for (const std::string& name : CurrentKeyboardLayout()->GroupNames()) read += "\"" + name + "\" ";
    return ::testing::AssertionFailure() << "the program reads " << read;
  }

  // Presses Keys by their numbers through Hand and lets them go once the
  // program has heard their release (Heard): whatever the press ran has run.
  void PressByNumber(TRawKeys& hand, TKeysHeard& heard, const std::vector<uint8_t>& keys) {
    const int before = heard.Released[keys.back()];
    ASSERT_TRUE(hand.Press(keys));
    ASSERT_TRUE(WaitFor([&] { return heard.Released[keys.back()] > before; })) << "the program never heard the keys";
    SettleThreads(*form);
  }

  std::unique_ptr<TVantorelMainForm> form;
  TCommandTable* table = nullptr;
  std::vector<std::string> ran;
  QObject recorder;
};

// A German keyboard with a Russian layout beside it (the key numbers of a
// PC keyboard: 37 Ctrl, 50 Shift, 66 Caps Lock, the key that switches the
// layout here; 35 the "+" key, 61 the "-" key). The Russian layout types "."
// on the "-" key and "ъ" on the "+" key.
struct TZoomPress {
  const char* Layout;
  std::vector<uint8_t> Keys;
  uint32_t Typed;    // the keysym the last key types
  bool Reference;    // the reference shown and its zoom looked at, else the picture's
  const char* Zoom;  // "in", "out" or "none"
};

const TZoomPress RussianBesideGermanPresses[] = {
    {"ru", {37, 35}, XKB_KEY_Cyrillic_hardsign, false, "in"},
    {"ru", {37, 61}, XKB_KEY_period, false, "out"},
    {"de", {37, 35}, XKB_KEY_plus, false, "in"},
    {"de", {37, 61}, XKB_KEY_minus, false, "out"},
    {"de", {37, 50, 61}, XKB_KEY_underscore, true, "out"},
    {"ru", {37, 50, 61}, XKB_KEY_comma, true, "out"},
};

// The user switches the keyboard's layout with its key and presses the zoom
// keys: they zoom in both layouts.
void PressRussianBesideGerman(KeyboardDesktopTest& test) {
  ASSERT_TRUE(test.SetLayout({"-layout", "de,ru", "-option", "", "-option", "grp:caps_toggle"}));
  ASSERT_TRUE(test.ProgramReads({"German", "Russian"}));
  TRawKeys hand;
  ASSERT_TRUE(hand.Valid()) << "the X server's test extension is missing";
  TKeysHeard heard;
  const auto press = [&](const std::vector<uint8_t>& keys) { test.PressByNumber(hand, heard, keys); };
  const TImageWithZoom* view = Parts(*test.form).ViewFeed()->ImageView();
  std::string layout = "de";
  bool reference = true;
  for (const TZoomPress& p : RussianBesideGermanPresses) {
    if (layout != p.Layout) {
      press({66});
      layout = p.Layout;
    }
    if (reference != p.Reference) {
      ASSERT_TRUE(test.table->Run(p.Reference ? "ShowReference1" : "ShowResult1"));
      SettleThreads(*test.form);
      reference = p.Reference;
    }
    // The scale is the picture's pixels to a pixel of the view.
    const double was = p.Reference ? view->ReferenceView.Scale : view->MainView.Scale;
    press(p.Keys);
    const double now = p.Reference ? view->ReferenceView.Scale : view->MainView.Scale;
    const std::string keys =
        p.Layout + std::string(": keys ") + std::to_string(p.Keys.front()) + "+" + std::to_string(p.Keys.back());
    EXPECT_EQ(heard.Typed[p.Keys.back()], p.Typed) << keys << " typed in the other layout";
    EXPECT_STREQ(now < was   ? "in"
                 : now > was ? "out"
                             : "none",
                 p.Zoom)
        << keys << (p.Reference ? ", the reference" : "") << " went from scale " << was << " to " << now;
  }
  if (layout != "de") press({66});
  ASSERT_TRUE(test.SetLayout({"-layout", "us", "-option", ""}));
}

// A Hebrew layout beside a US one, the Hebrew one in use (the key numbers
// of a PC keyboard: 25 to 29 the W, E, R, T and Y keys). Alone those keys
// type "'" and Hebrew letters, which name none of the window's keys, while
// Shift types the Latin capitals there: each key alone chooses the tool it
// carries in the US layout, as the tool selector under the pages shows.
struct TToolPress {
  uint8_t Code;
  uint32_t Typed;  // the keysym the key types in the Hebrew layout
  int32_t Tool;    // the selector's item the key chooses
};

const TToolPress HebrewToolPresses[] = {
    {25, XKB_KEY_apostrophe, 1},   {26, XKB_KEY_hebrew_qoph, 2}, {27, XKB_KEY_hebrew_resh, 3},
    {28, XKB_KEY_hebrew_aleph, 4}, {29, XKB_KEY_hebrew_tet, 5},
};

void PressToolLettersInHebrew(KeyboardDesktopTest& test) {
  ASSERT_TRUE(test.SetLayout({"-layout", "il,us", "-option", ""}));
  ASSERT_TRUE(test.ProgramReads({"Hebrew", "English (US)"}));
  TRawKeys hand;
  ASSERT_TRUE(hand.Valid()) << "the X server's test extension is missing";
  TKeysHeard heard;
  TQelRadioGroup* tools = Parts(*test.form).EditorTools().ToolQelRadioGroup;
  for (const TToolPress& p : HebrewToolPresses) {
    // Each key from the Move tool, where a key that chose nothing leaves it.
    tools->SetItemIndex(0);
    test.PressByNumber(hand, heard, {p.Code});
    EXPECT_EQ(heard.Typed[p.Code], p.Typed) << "key " << int(p.Code) << " typed in another layout";
    // The item, whichever of its sub-tools it was last left at.
    EXPECT_EQ(tools->ItemIndex() % 32, p.Tool) << "key " << int(p.Code);
  }
  ASSERT_TRUE(test.SetLayout({"-layout", "us", "-option", ""}));
}

using KeyboardLayoutsOnX11 = KeyboardDesktopTest;
using KeyboardLayoutsUnderWayland = KeyboardDesktopTest;

TEST_F(KeyboardLayoutsOnX11, EachLayoutsKeysRunTheirCommandsAndTheLayoutIsReadWhenItChanges) {
  ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("xcb"));
  ASSERT_TRUE(SetLayout({"-layout", "us"}));
  Focus();
  ASSERT_TRUE(ProgramReads({"English (US)"}));
  PressAll("us", UsPresses, std::size(UsPresses));
  const struct {
    const char* Layout;
    const char* Name;
    const TPress* Presses;
    size_t Count;
  } layouts[] = {{"de", "German", GermanPresses, std::size(GermanPresses)},
                 {"fr", "French", FrenchPresses, std::size(FrenchPresses)}};
  for (const auto& l : layouts) {
    ASSERT_TRUE(SetLayout({l.Layout}));
    ASSERT_TRUE(ProgramReads({l.Name})) << l.Layout;
    // Read once: the presses, Shift and capitals typed into an edit box
    // among them, leave the map the program read.
    const std::shared_ptr<const TKeyboardLayout> read = CurrentKeyboardLayout();
    PressAll(l.Layout, l.Presses, l.Count);
    auto* edit = new QLineEdit(form.get());
    edit->show();
    edit->setFocus();
    ASSERT_TRUE(WaitFor([&] { return edit->hasFocus(); }));
    ASSERT_TRUE(RunTool("xdotool", {"type", "--delay", "30", "VANTOREL"}));
    EXPECT_TRUE(WaitFor([&] { return edit->text() == "VANTOREL"; })) << edit->text().toStdString();
    EXPECT_EQ(CurrentKeyboardLayout(), read) << l.Layout << " read again without a change";
    delete edit;
  }
}

// Keyboards with a second layout beside a US one: the hand types a symbol
// of the second layout in that layout (xdotool switches the keyboard's
// layout group for the press), a key number in the first.
const TPress SecondLayoutPresses[] = {
    // French beside US: the é, ç and à keys are the 2, 9 and 0 keys.
    {"ctrl+eacute", "SingleChannelRGB"},
    {"ctrl+ccedilla", "SingleChannelFalseColors"},
    {"ctrl+shift+ccedilla", "SingleChannelCMYKBlack"},
    {"ctrl+agrave", "MenuImageZoomfull1"},
    {"ctrl+15", "SingleChannelAlpha"},
};
const TPress GermanBesideUsPresses[] = {
    // The German ß key is the US - key.
    {"ctrl+shift+ssharp", ""},
    {"ctrl+shift+20", "Zoomreferenceout1"},
};

void PressSecondLayouts(KeyboardDesktopTest& test) {
  ASSERT_TRUE(test.SetLayout({"-layout", "us,fr"}));
  ASSERT_TRUE(test.ProgramReads({"English (US)", "French"}));
  test.PressAll("us,fr", SecondLayoutPresses, std::size(SecondLayoutPresses));
  ASSERT_TRUE(test.SetLayout({"-layout", "us,de"}));
  ASSERT_TRUE(test.ProgramReads({"English (US)", "German"}));
  test.PressAll("us,de", GermanBesideUsPresses, std::size(GermanBesideUsPresses));
  ASSERT_TRUE(test.SetLayout({"-layout", "us"}));
}

TEST_F(KeyboardLayoutsOnX11, TheSecondLayoutOfAKeyboardIsTheOneTypedIn) {
  Focus();
  PressSecondLayouts(*this);
}

TEST_F(KeyboardLayoutsOnX11, ARussianLayoutBesideAGermanOneZoomsFromTheGermanKeys) {
  Focus();
  PressRussianBesideGerman(*this);
}

TEST_F(KeyboardLayoutsOnX11, TheToolLettersOfAHebrewLayoutChooseTheToolsTheKeysCarry) {
  Focus();
  PressToolLettersInHebrew(*this);
}

// The program on a Wayland compositor whose keymap is German, while the
// environment names a US layout: the keys are the compositor's.
TEST_F(KeyboardLayoutsUnderWayland, TheCompositorsKeymapIsTheOneUsed) {
  ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("wayland"));
  Focus();
  ASSERT_TRUE(ProgramReads({"German"}));
  PressAll("de", GermanPresses, std::size(GermanPresses));
  ASSERT_TRUE(SetLayout({"fr"}));
  ASSERT_TRUE(ProgramReads({"French"}));
  PressAll("fr", FrenchPresses, std::size(FrenchPresses));
  PressSecondLayouts(*this);
}

TEST_F(KeyboardLayoutsUnderWayland, ARussianLayoutBesideAGermanOneZoomsFromTheGermanKeys) {
  ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("wayland"));
  Focus();
  PressRussianBesideGerman(*this);
}

TEST_F(KeyboardLayoutsUnderWayland, TheToolLettersOfAHebrewLayoutChooseTheToolsTheKeysCarry) {
  ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("wayland"));
  Focus();
  PressToolLettersInHebrew(*this);
}

}  // namespace
