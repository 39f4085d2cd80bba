#include "controls/WindowRecord.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>

#include "platform/PlatformRegistry.h"
#include "platform/WindowManager.h"

namespace {

// The extent of a window and the distance of its corner from the origin:
// window systems keep coordinates in 16 bits.
constexpr int64_t MaxWindowExtent = 32767;
constexpr int64_t MinWindowWidth = 100;
// The widest border a window system draws on one side of a window.
constexpr int32_t MaxFrameBorder = 256;
// The scales a screen is drawn at, in hundredths.
constexpr int32_t LeastScale = 100, MostScale = 800;
// A tool window's dock is named by a word of the program's.
constexpr qsizetype MostDockNameLength = 64;
// The logical pixels a window system's answer to a placement may be off.
constexpr int PlaceTolerance = 2;
// A window system that answers a placement with a place of its own does so
// at once, and no more than this often.
constexpr int MostCorrections = 3;

bool SameSize(const QSize& a, const QSize& b) {
  return std::abs(a.width() - b.width()) <= PlaceTolerance && std::abs(a.height() - b.height()) <= PlaceTolerance;
}

constexpr const char* BorderNames[4] = {"WindowBorderLeft", "WindowBorderTop", "WindowBorderRight",
                                        "WindowBorderBottom"};

// Reads the values of a window's record, each as the program writes it, of
// its type; one of another type, or in a form no write makes, damages the
// record.
class TRecordReader {
public:
  TRecordReader(const TRegistry& registry, const std::string& prefix) : FRegistry(registry), FPrefix(prefix) {}
  bool Kept(const char* name, TRegistryDataType type) {
    const std::string n = FPrefix + name;
    if (FRegistry.ValueUnreadable(n) || (FRegistry.ValueExists(n) && FRegistry.GetDataType(n) != type)) Sound = false;
    return Sound && FRegistry.ValueExists(n);
  }
  bool Integer(const char* name, int32_t& out) {
    if (!Kept(name, TRegistryDataType::Integer)) return false;
    out = FRegistry.ReadInteger(FPrefix + name);
    return true;
  }
  bool Flag(const char* name, bool& out) {
    if (!Kept(name, TRegistryDataType::Boolean)) return false;
    out = FRegistry.ReadBool(FPrefix + name);
    return true;
  }
  QString Text(const char* name) const { return QString::fromStdString(FRegistry.ReadString(FPrefix + name)); }
  bool Sound = true;

private:
  const TRegistry& FRegistry;
  const std::string& FPrefix;
};

int32_t WindowScale(const QWidget& window) { return int32_t(std::lround(window.devicePixelRatioF() * 100)); }

QMargins MarginsOf(const QWidget& w) {
  const QRect f = w.frameGeometry(), g = w.geometry();
  return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}

bool NormalState(const QWidget& w) {
  return !(w.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

// Puts Window's inside at Inside, never empty.
void SetInside(QWidget& window, const QRect& inside) {
  window.setGeometry(inside.x(), inside.y(), std::max(inside.width(), 1), std::max(inside.height(), 1));
}

void Maximize(QWidget& window) { window.setWindowState(window.windowState() | Qt::WindowMaximized); }

// Where the X server has Window's inside now, in logical pixels.
std::optional<QRect> WhereShown(const QWidget& window) {
  const std::optional<QRect> at = NativeWindowPlace(window.winId());
  if (!at || at->isEmpty()) return std::nullopt;
  const qreal scale = window.devicePixelRatioF();
  return QRectF(QPointF(at->topLeft()) / scale, QSizeF(at->size()) / scale).toRect();
}

// Where a rectangle's centre is, the screen it belongs to: the one holding
// the centre, else the nearest (a screen that is gone sends the window to
// one that is there).
QScreen* ScreenOfCentre(const QPoint& centre) {
  if (QScreen* s = QGuiApplication::screenAt(centre)) return s;
  QScreen* nearest = QGuiApplication::primaryScreen();
  int64_t best = -1;
  for (QScreen* s : QGuiApplication::screens()) {
    const QRect g = s->geometry();
    const int64_t dx = std::max<int64_t>({int64_t{g.left()} - centre.x(), 0, int64_t{centre.x()} - g.right()});
    const int64_t dy = std::max<int64_t>({int64_t{g.top()} - centre.y(), 0, int64_t{centre.y()} - g.bottom()});
    const int64_t d = dx * dx + dy * dy;
    if (best < 0 || d < best) {
      best = d;
      nearest = s;
    }
  }
  return nearest;
}

// What a window shows of its record as it stands.
TWindowRecord ObservedRecord(const QWidget& window) {
  TWindowRecord r;
  const QRect normal = window.normalGeometry();
  const QRect inside = NormalState(window) || !normal.isValid() || normal.isEmpty() ? window.geometry() : normal;
  const QMargins m = WindowFrameMargins(window);
  r.SetFrame(inside.marginsAdded(m), m);
  r.BorderScale = FrameKnown(window) ? WindowScale(window) : 0;
  r.Maximized = window.isMaximized();
  r.Visible = window.isVisible();
  return r;
}

// Keeps a window's record as it stands, and finishes its placement: the
// window system frames a window only after it shows, and may draw other
// borders than the placement assumed; once it has, the frame goes where it
// was meant to. A window no longer maximised goes back to its own place.
// What the window system answers to a placement is the place the window was
// given: a record restored stays exactly as it was, run after run, until
// the window is moved or sized.
class TWindowKeeper : public QObject {
public:
  explicit TWindowKeeper(QWidget& window) : QObject(&window), FWindow(window) {
    FRecord = ObservedRecord(window);
    FWanted = FRecord.Frame();
    window.installEventFilter(this);
    FollowFrameBorders();
  }

  static TWindowKeeper* Of(const QWidget& window) {
    for (QObject* child : window.children())
      if (auto* keeper = dynamic_cast<TWindowKeeper*>(child)) return keeper;
    return nullptr;
  }
  static TWindowKeeper& Make(QWidget& window) {
    TWindowKeeper* kept = Of(window);
    return kept ? *kept : *new TWindowKeeper(window);
  }

  // The window was given Frame with Borders assumed around its inside; the
  // window system puts it on the screen only later (FramedLater).
  void Placed(const QRect& frame, const QMargins& borders, bool framedLater) {
    FRecord.SetFrame(frame, borders);
    // Borders assumed before the window system framed the window are only
    // a guess (a window that draws its own title has none).
    FRecord.BorderScale = framedLater && !DrawsOwnTitle(FWindow) ? 0 : WindowScale(FWindow);
    FWanted = frame;
    FCorrect = framedLater;
    FCorrections = 0;
    // A window framed later has its place from the window system only once
    // the window system reports one.
    FReported = !framedLater;
    // The size it will be framed at tells whether the window system gives
    // windows their sizes itself.
    FAskedInside = framedLater ? FWindow.size() : QSize();
  }
  void Restored(const TWindowRecord& record) {
    const TWindowRecord placed = FRecord;
    FRecord = record;
    // The frame as placed; the borders the record knew where it knew none
    // at this scale.
    FRecord.Corner = placed.Corner;
    FRecord.Inside = placed.Inside;
    if (record.BorderScale != WindowScale(FWindow)) {
      FRecord.Borders = placed.Borders;
      FRecord.BorderScale = placed.BorderScale;
    }
  }

  // Placed by the program and not yet where it was meant to be: the window
  // system has not reported its place, or the window goes back to it.
  bool Settling() const { return FCorrect || !FReported; }

  // Maximised once the window system has framed it at its own place.
  void MaximizeOnceFramed() {
    FMaximize = true;
    FCorrect = true;
  }

  // The borders the window system draws around the window's unmaximised
  // inside. Given back from maximised, the window system may report the
  // frame before its borders, and the window still knows those of the
  // maximised frame: from the maximising until the window system reports
  // others, the borders the window had unmaximised at this scale stand for
  // them (what every placement of its unmaximised frame needs).
  QMargins Borders() const {
    if (FAwaitingBorders && FRecord.BorderScale == WindowScale(FWindow)) return FRecord.Borders;
    return MarginsOf(FWindow);
  }

  TWindowRecord Record() const {
    TWindowRecord r = FRecord;
    // A window the window system places itself is maximised as it was
    // given, where the window system has no such state.
    r.Maximized = FWindow.isMaximized() || (FPlacedBySystem && FRecord.Maximized);
    r.Visible = FWindow.isVisible();
    return r;
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    // The window system frames a window before it first shows it on the
    // screen: what the widget hears of that is the exposure of its native
    // window, where its inside did not move.
    if (watched == &FWindow) {
      if (!FExposed && FWindow.windowHandle() && FExposed != FWindow.windowHandle()) {
        FExposed = FWindow.windowHandle();
        FExposed->installEventFilter(this);
      }
      if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::WindowStateChange)
        Follow(type, type != QEvent::Show && type != QEvent::WindowStateChange && event->spontaneous());
    } else if (watched == FExposed.data() && type == QEvent::Expose && FCorrect) {
      Follow(type, false);
    } else if (watched == FExposed.data() && type == FrameBordersChanged()) {
      // The frame the window system drew is known only now: the window
      // goes where it was meant to be, or its frame as drawn is its place.
      Follow(QEvent::Expose, false);
    }
    return false;
  }

private:
  // Reported: a move or size the window system reports (not one the
  // program asked that it has not yet answered).
  void Follow(QEvent::Type type, bool reported) {
    if (!FWindow.isWindow() || !FWindow.isVisible()) return;
    // Maximised, it keeps the place it has unmaximised, and takes it again
    // when it is no longer maximised.
    if (!NormalState(FWindow)) return KeepWhileMaximised();
    // No longer maximised, its inside and frame are those of the maximised
    // window until the window system moves it. One that moved it before it
    // said so (xfwm4) may send no word after: the window goes back to its
    // own place now, before the user's next move or size could be taken for
    // the window system's and undone.
    if (type == QEvent::WindowStateChange && (FilledByFrame() || !WhereTheServerHasIt())) return;
    const bool framed = IsFramed(FWindow);
    // Until the window system frames it, what sizes the window is the
    // program; and so too a move or size the program makes itself once it
    // is framed (the image window following the picture's place as the main
    // window is maximised), which the window system did not choose.
    const bool askedByProgram = !reported && (type == QEvent::Move || type == QEvent::Resize);
    if ((!framed || askedByProgram) && FAskedInside.isValid()) FAskedInside = FWindow.size();
    // Before the window system framed it, its frame is not known; and a
    // window that draws its own title stands where it asked to be only once
    // the window system has reported where it put it (i3 puts one it floats
    // lower and to the right, as if it drew a frame around it, after it
    // shows it).
    if (!FrameKnown(FWindow) || (!framed && !reported && !FReported)) return;
    if (framed) TellWhoSizesIt();
    if (FPlacedBySystem) {
      FCorrect = false;
      FMaximize = false;
      return;
    }
    // A place the X server does not have the window at is none: a late word
    // of the window manager, which a later one follows; a place the window
    // never stood at (framing it, KWin may tell it its place inside the
    // frame), which nothing may follow, and then the window hears where it
    // stands instead; or, as its frame is drawn, a place the window has not
    // yet taken in. Taken as the user's, it would be the window's place for
    // good.
    const bool heard = (reported && type == QEvent::Move) || type == QEvent::Expose;
    if (heard && framed && !DrawsOwnTitle(FWindow) && !WhereTheServerHasIt()) {
      if (reported) TellWhereShown(FWindow.winId());
      return;
    }
    FollowFrame(framed, reported);
  }

  // Whether the window's inside stands where the X server has it (true
  // where no X server says).
  bool WhereTheServerHasIt() const {
    const std::optional<QRect> at = WhereShown(FWindow);
    return !at || SamePlace(QRect(at->topLeft(), FWindow.size()), FWindow.geometry());
  }

  // Whether the borders drawn around the window's inside make a frame the
  // size of its screen's free area.
  bool FilledByFrame() const {
    const QRect frame = FWindow.geometry().marginsAdded(MarginsOf(FWindow));
    return SameSize(frame.size(), ScreenAreaFor(frame).size());
  }

  void KeepWhileMaximised() {
    // The window system may size and move a window it maximises before it
    // says so, in one step or several: the changes that made the window
    // fill its screen were the maximising.
    if (FChanged && FillsScreen(FRecord.Frame())) FRecord = FBefore;
    FChanged = false;
    // The borders of the maximised frame, where the window system drew
    // other ones than unmaximised: those of a frame as large as the free
    // area of its screen. (Giving the window back its place, the window
    // system may size it and draw its unmaximised borders before it says it
    // is no longer maximised: taken for the maximised ones, those would
    // never count as reported, and the user's next place would be kept with
    // the borders of an earlier record.)
    if (const QMargins m = MarginsOf(FWindow); IsFramed(FWindow) && !UnmaximisedBorders(m) && FilledByFrame())
      FMaximizedBorders = m;
    FAwaitingBorders = true;
    FAskedInside = QSize();
    FWanted = FRecord.Frame();
    FCorrect = true;
    FCorrections = 0;
  }

  // A tiling desktop (one with no maximised state to give) frames the
  // window at its tile, whatever it asks: the window fills the place it is
  // given and asks for no other. (The window system would refuse it, while
  // Qt lays the window out at the size asked.) Its record stays as it was.
  // Elsewhere a first frame of another size (a work area a panel's struts
  // narrow, a constraint the window system applies once) says nothing of
  // the desktop: the window's moves and sizes are recorded all the same.
  void TellWhoSizesIt() {
    if (!FAskedInside.isValid()) return;
    const QSize asked = std::exchange(FAskedInside, QSize());
    FPlacedBySystem = !WindowManagerMaximizes() && !SameSize(FWindow.size(), asked);
  }

  // The frame the window system gave an unmaximised window: where the window
  // was meant to be, a place it goes back to, or one the user gave it.
  void FollowFrame(bool framed, bool reported) {
    // The window system has reported the borders of the unmaximised frame
    // once the window knows those it had there, or any but the maximised
    // frame's.
    if (const QMargins live = MarginsOf(FWindow);
        framed && (UnmaximisedBorders(live) || (FMaximizedBorders && live != *FMaximizedBorders)))
      FAwaitingBorders = false;
    const QMargins m = framed ? Borders() : QMargins();
    const bool bordersKnown = framed && FRecord.BorderScale == WindowScale(FWindow);
    const QRect frame = FWindow.geometry().marginsAdded(m);
    const bool framedInPlace = SamePlace(frame, FWanted);
    // The window hears of its frame's borders apart from its place, either
    // first: an inside where the borders it had there put it is in place.
    // (Framed before the window system has reported its place, the inside
    // is where it was asked to be only as far as the window knows.)
    if (framedInPlace || (bordersKnown && SamePlace(FWindow.geometry(), FWanted.marginsRemoved(FRecord.Borders)))) {
      FReported = FReported || reported;
      FCorrect = false;
      if (framedInPlace) Keep(FWanted, m);
      // Framed at its own place first, the window system takes that place
      // as the one to give it back when it is no longer maximised.
      if (std::exchange(FMaximize, false)) Maximize(FWindow);
      return;
    }
    // The window system may answer with a place of its own first (that of
    // its frame, or where it last had the window unmaximised): the window
    // goes to its place again, a few times at most. So too where the first
    // place it reports puts the frame's corner where the inside's was asked
    // for: a window system that floats a window it maps (i3) puts the frame
    // there, after the window saw its borders drawn around the inside where
    // it asked for it.
    const bool frameWhereInsideAsked =
        !FReported && reported && SamePlace(frame, QRect(FWanted.marginsRemoved(m).topLeft(), FWanted.size()));
    if ((FCorrect || frameWhereInsideAsked) && FCorrections < MostCorrections) {
      ++FCorrections;
      Keep(FWanted, m);
      SetInside(FWindow, FWanted.marginsRemoved(m));
      return;
    }
    FCorrect = false;
    if (std::exchange(FMaximize, false)) return Maximize(FWindow);
    FReported = FReported || reported;
    TakePlace(frame, m);
  }

  // Moved or sized: that is its place now. A frame that already filled
  // the screen was no place of its own but a step of a maximising: the
  // place before it stays the one to go back to.
  void TakePlace(const QRect& frame, const QMargins& m) {
    if (!FChanged || !FillsScreen(FRecord.Frame())) FBefore = FRecord;
    FChanged = true;
    Keep(frame, m);
    FWanted = frame;
  }

  // Frame, with the borders the window system draws around it now.
  void Keep(const QRect& frame, const QMargins& borders) {
    FRecord.SetFrame(frame, borders);
    FRecord.BorderScale = WindowScale(FWindow);
  }

  // Whether Borders are those the window had unmaximised at this scale.
  bool UnmaximisedBorders(const QMargins& borders) const {
    return FRecord.BorderScale == WindowScale(FWindow) && borders == FRecord.Borders;
  }

  QWidget& FWindow;
  QPointer<QWindow> FExposed;
  TWindowRecord FRecord;
  // Where the window was put, or last moved or sized to.
  QRect FWanted;
  // It goes to Wanted once it is framed unmaximised, and is maximised
  // there when Maximize says so.
  bool FCorrect = false;
  bool FMaximize = false;
  int FCorrections = 0;
  // The window system has reported where the window stands since it was
  // last placed.
  bool FReported = true;
  // The inside it was given before the window system framed it, until it
  // has; and whether the window system framed it at another size.
  QSize FAskedInside;
  bool FPlacedBySystem = false;
  // Maximised, or given back its place and the window system has not yet
  // reported the borders it draws unmaximised; those it drew maximised,
  // where seen.
  bool FAwaitingBorders = false;
  std::optional<QMargins> FMaximizedBorders;
  // The record before the last move or size that did not start from a
  // frame filling the screen.
  TWindowRecord FBefore;
  bool FChanged = false;
};

}  // namespace

// ---- the record ----

QRect TWindowRecord::FrameWith(const QMargins& borders) const {
  return {Corner, QSize(Inside.width() + borders.left() + borders.right(),
                        Inside.height() + borders.top() + borders.bottom())};
}

void TWindowRecord::SetFrame(const QRect& frame, const QMargins& borders) {
  Corner = frame.topLeft();
  Inside = QSize(std::max(frame.width() - borders.left() - borders.right(), 1),
                 std::max(frame.height() - borders.top() - borders.bottom(), 1));
  Borders = borders;
}

bool KeepsWindowAlike(const TWindowRecord& was, const TWindowRecord& now) {
  if (was.Maximized != now.Maximized || was.Visible != now.Visible || was.Dock != now.Dock ||
      was.PlacedByUser != now.PlacedByUser)
    return false;
  if (now.Dock == TWindowDock::Own) return SamePlace(was.Frame(), now.Frame());
  return was.TabbedWith == now.TabbedWith && was.InFront == now.InFront;
}

void WriteWindowRecord(TRegistry& registry, const std::string& prefix, const TWindowRecord& r) {
  registry.WriteInteger(prefix + "WindowLeft", r.Corner.x());
  registry.WriteInteger(prefix + "WindowTop", r.Corner.y());
  registry.WriteInteger(prefix + "WindowWidth", r.Inside.width());
  registry.WriteInteger(prefix + "WindowHeight", r.Inside.height());
  registry.WriteBool(prefix + "WindowMaximized", r.Maximized);
  registry.WriteBool(prefix + "WindowVisible", r.Visible);
  if (r.BorderScale > 0) {
    const int borders[4] = {r.Borders.left(), r.Borders.top(), r.Borders.right(), r.Borders.bottom()};
    for (int i = 0; i < 4; ++i) registry.WriteInteger(prefix + BorderNames[i], borders[i]);
    registry.WriteInteger(prefix + "WindowBorderScale", r.BorderScale);
  }
  registry.WriteBool(prefix + "WindowPlacedByUser", r.PlacedByUser);
  registry.WriteInteger(prefix + "WindowDock", static_cast<int32_t>(r.Dock));
  registry.WriteString(prefix + "WindowTabbedWith", r.TabbedWith.toStdString());
  registry.WriteBool(prefix + "WindowInFront", r.InFront);
}

bool ReadWindowRecord(const TRegistry& registry, const std::string& prefix, TWindowRecord& record) {
  TRecordReader read(registry, prefix);
  TWindowRecord r;
  int32_t left = 0, top = 0, width = 0, height = 0;
  // Each read, so that any damaged one is seen.
  const bool corner[] = {read.Integer("WindowLeft", left), read.Integer("WindowTop", top)};
  const bool size[] = {read.Integer("WindowWidth", width), read.Integer("WindowHeight", height)};
  const bool place = corner[0] && corner[1] && size[0] && size[1];
  // The values the program writes together: where one is, all are.
  const bool maximized = read.Flag("WindowMaximized", r.Maximized);
  const bool visible = read.Flag("WindowVisible", r.Visible);
  int32_t b[4] = {};
  int borders = 0;
  for (int i = 0; i < 4; ++i) borders += read.Integer(BorderNames[i], b[i]) ? 1 : 0;
  int32_t scale = 0;
  // Borders kept without their scale were drawn at the scale of 1.
  if (!read.Integer("WindowBorderScale", scale)) scale = borders > 0 ? LeastScale : 0;
  int32_t dock = 0;
  QString tabbed;
  const int dockPlace = (read.Flag("WindowPlacedByUser", r.PlacedByUser) ? 1 : 0) +
                        (read.Integer("WindowDock", dock) ? 1 : 0) +
                        (read.Kept("WindowTabbedWith", TRegistryDataType::String) ? 1 : 0) +
                        (read.Flag("WindowInFront", r.InFront) ? 1 : 0);
  if (dockPlace > 0) tabbed = read.Text("WindowTabbedWith");
  if (!read.Sound || !place || (borders != 0 && borders != 4) || (borders == 0 && scale != 0) ||
      (dockPlace != 0 && (dockPlace != 4 || !maximized || !visible)))
    return false;
  // A scale no screen is drawn at, a dock place of no kind and a tab named
  // by no word are none the program wrote.
  const bool word = tabbed.size() <= MostDockNameLength &&
                    std::all_of(tabbed.begin(), tabbed.end(), [](QChar c) { return c.isLetterOrNumber(); });
  if ((borders == 4 && (scale < LeastScale || scale > MostScale)) || dock < 0 ||
      dock > static_cast<int32_t>(TWindowDock::PicturePlace) || !word)
    return false;
  // Any integer a settings file may hold is brought into the range a window
  // can have before any arithmetic.
  r.Corner = QPoint(int(std::clamp<int64_t>(left, -MaxWindowExtent, MaxWindowExtent)),
                    int(std::clamp<int64_t>(top, -MaxWindowExtent, MaxWindowExtent)));
  r.Inside = QSize(int(std::clamp<int64_t>(width, MinWindowWidth, MaxWindowExtent)),
                   int(std::clamp<int64_t>(height, 1, MaxWindowExtent)));
  if (borders == 4) {
    for (int32_t& v : b) v = std::clamp(v, 0, MaxFrameBorder);
    r.Borders = QMargins(b[0], b[1], b[2], b[3]);
    r.BorderScale = scale;
  }
  r.Dock = static_cast<TWindowDock>(dock);
  r.TabbedWith = tabbed;
  record = r;
  return true;
}

// ---- windows and their frames ----

bool SamePlace(const QRect& a, const QRect& b) {
  return std::abs(a.left() - b.left()) <= PlaceTolerance && std::abs(a.top() - b.top()) <= PlaceTolerance &&
         SameSize(a.size(), b.size());
}

bool DrawsOwnTitle(const QWidget& window) {
  return window.isWindow() && window.windowFlags().testFlag(Qt::FramelessWindowHint);
}

bool IsFramed(const QWidget& window) {
  return window.isVisible() && window.isWindow() && window.frameGeometry() != window.geometry();
}

bool FrameKnown(const QWidget& window) { return IsFramed(window) || DrawsOwnTitle(window) || NoWindowSystem(); }

QMargins WindowFrameMargins(const QWidget& window) {
  const TWindowKeeper* keeper = TWindowKeeper::Of(window);
  if (IsFramed(window)) return keeper ? keeper->Borders() : MarginsOf(window);
  // A window that draws its own title (a tool window taken out of the main
  // window, where the window system draws none) gets no frame.
  if (DrawsOwnTitle(window)) return {};
  // The borders this window had when it was last framed, at this scale.
  if (keeper && keeper->Record().BorderScale == WindowScale(window)) return keeper->Record().Borders;
  // Not shown yet: the window system frames the program's windows alike.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top != &window && IsFramed(*top) && !DrawsOwnTitle(*top) && top->windowType() != Qt::Popup &&
        top->windowType() != Qt::ToolTip && WindowScale(*top) == WindowScale(window))
      return MarginsOf(*top);
  if (NoWindowSystem()) return {};
  // Nothing shown yet: a title bar and thin borders, on the safe side.
  return {6, 32, 6, 6};
}

QRect ScreenAreaFor(const QRect& frame) {
  QScreen* screen = ScreenOfCentre(frame.center());
  return screen ? screen->availableGeometry() : QRect();
}

QRect ScreenAreaFor(const QWidget& window, const QRect& frame) {
  QRect area = ScreenAreaFor(frame);
  if (NoWindowSystem())
    if (const QWidget* owner = window.parentWidget()) area = area.united(owner->window()->frameGeometry());
  return area;
}

bool FillsScreen(const QRect& frame) {
  const QRect area = ScreenAreaFor(frame);
  return !area.isEmpty() && frame.width() >= area.width() && frame.height() >= area.height();
}

QRect KeepOnScreen(const QRect& frame, const QRect& available, const QSize& least) {
  if (available.isEmpty()) return frame;
  const int w = std::max(std::min(frame.width(), available.width()), std::min(least.width(), available.width()));
  const int h = std::max(std::min(frame.height(), available.height()), std::min(least.height(), available.height()));
  const int left = std::clamp(frame.left(), available.left(), available.left() + available.width() - w);
  const int top = std::clamp(frame.top(), available.top(), available.top() + available.height() - h);
  return {left, top, w, h};
}

QRect PlaceWindowFrame(QWidget& window, const QRect& frame, const QMargins& borders) {
  QRect area = ScreenAreaFor(window, frame);
  const QSize least(window.minimumWidth() + borders.left() + borders.right(),
                    window.minimumHeight() + borders.top() + borders.bottom());
  // Fitted onto a stand-in screen smaller than it can be, the window would
  // shrink to its least at every start without a window system.
  if (NoWindowSystem() && (area.width() < least.width() || area.height() < least.height()))
    area = area.united(QRect(QPoint(0, 0), HeadlessDeskSize));
  const QRect placed = KeepOnScreen(frame, area, least);
  SetInside(window, placed.marginsRemoved(borders));
  // The window system frames it only once it shows, and may put it
  // elsewhere first; a window that draws its own title it puts on the
  // screen as it shows too (and may frame it all the same, unknown to the
  // window: i3 frames its floating windows).
  const QWindow* handle = window.windowHandle();
  const bool framedLater =
      !NoWindowSystem() && (DrawsOwnTitle(window) ? !handle || !handle->isExposed() : !IsFramed(window));
  TWindowKeeper::Make(window).Placed(placed, borders, framedLater);
  return placed;
}

QRect PlaceWindowFrame(QWidget& window, const QRect& frame) {
  return PlaceWindowFrame(window, frame, WindowFrameMargins(window));
}

void BelieveWhereShown(QWidget& window) {
  if (!DrawsOwnTitle(window) || !window.isVisible() || !NormalState(window) ||
      QApplication::mouseButtons() != Qt::NoButton)
    return;
  // A window the program is still placing is its keeper's to put right (i3
  // moves one it floats without telling it, and it goes back).
  if (const TWindowKeeper* keeper = TWindowKeeper::Of(window); keeper && keeper->Settling()) return;
  // Device pixels rounded to logical ones at a scale differ by one.
  if (const std::optional<QRect> shown = WhereShown(window); shown && !SamePlace(*shown, window.geometry()))
    window.setGeometry(*shown);
}

// ---- records of windows ----

TWindowRecord WindowRecordOf(const QWidget& window) {
  const TWindowKeeper* keeper = TWindowKeeper::Of(window);
  TWindowRecord r = keeper ? keeper->Record() : ObservedRecord(window);
  // A window that draws its own title may stand elsewhere than it heard (i3
  // moves one it floats without telling it): its place as the window system
  // has it.
  if (DrawsOwnTitle(window) && window.isVisible() && NormalState(window))
    if (const std::optional<QRect> shown = WhereShown(window)) r.Corner = shown->topLeft();
  return r;
}

QMargins RecordBorders(const TWindowRecord& record, const QWidget& window) {
  // Borders drawn at another scale are not this screen's.
  return record.BorderScale == WindowScale(window) ? record.Borders : WindowFrameMargins(window);
}

void ApplyWindowRecord(QWidget& window, const TWindowRecord& record) {
  const QMargins borders = RecordBorders(record, window);
  PlaceWindowFrame(window, record.FrameWith(borders), borders);
  TWindowKeeper::Make(window).Restored(record);
  if (record.Maximized)
    MaximizeOnceFramed(window);
  else
    window.setWindowState(window.windowState() & ~Qt::WindowMaximized);
}

void MaximizeOnceFramed(QWidget& window) {
  // A window the window system maximises before it has framed it unmaximised
  // is given back, when no longer maximised, where the window system
  // guessed its frame.
  if (NoWindowSystem() || IsFramed(window)) return Maximize(window);
  TWindowKeeper::Make(window).MaximizeOnceFramed();
}
