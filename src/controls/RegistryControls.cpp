#include "controls/RegistryControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMargins>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/MiscPortable.h"
#include "controls/GlyphScrollBarWithCaption.h"
#include "controls/QelSettingsSelectors.h"
#include "platform/PlatformMessages.h"
#include "platform/PlatformRegistry.h"

namespace {

std::string ClassOf(const QWidget* w) { return w->metaObject()->className(); }

std::vector<QWidget*> DirectChildren(QWidget* container) {
  std::vector<QWidget*> out;
  for (QObject* child : container->children())
    if (child->isWidgetType()) out.push_back(static_cast<QWidget*>(child));
  return out;
}

std::vector<QRadioButton*> RadioButtons(QWidget* group) {
  const QList<QRadioButton*> found = group->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
  return {found.begin(), found.end()};
}

bool IsRadioGroup(QWidget* w) { return ClassOf(w) == "QGroupBox" && !RadioButtons(w).empty(); }

int CheckedIndex(QWidget* group) {
  const std::vector<QRadioButton*> buttons = RadioButtons(group);
  for (size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i]->isChecked()) return static_cast<int>(i);
  return -1;
}

// The pages of a tab widget; tab widgets are the only containers walked into.
std::vector<QWidget*> SubContainers(QWidget* w) {
  std::vector<QWidget*> pages;
  if (ClassOf(w) == "QTabWidget") {
    auto* tabs = static_cast<QTabWidget*>(w);
    for (int i = 0; i < tabs->count(); ++i) pages.push_back(tabs->widget(i));
  }
  return pages;
}

void SaveOne(TRegistry& reg, QWidget* w) {
  const std::string cls = ClassOf(w);
  const std::string name = RegistryValueName(w->objectName().toStdString());
  if (cls == "TGlyphScrollBarWithCaption")
    reg.WriteFloat(name, static_cast<TGlyphScrollBarWithCaption*>(w)->SPosition());
  else if (cls == "QComboBox")
    reg.WriteInteger(name, std::max(0, static_cast<QComboBox*>(w)->currentIndex()));
  else if (cls == "QLineEdit")
    reg.WriteString(name, static_cast<QLineEdit*>(w)->text().toStdString());
  else if (IsRadioGroup(w))
    reg.WriteInteger(name, std::max(0, CheckedIndex(w)));
  else if (cls == "QSlider")
    reg.WriteInteger(name, static_cast<QSlider*>(w)->value());
  else if (cls == "TQelSettingsDirectorySelector")
    reg.WriteString(name, static_cast<TQelSettingsDirectorySelector*>(w)->Directory());
  else if (cls == "TQelSettingsFileSelector")
    reg.WriteString(name, static_cast<TQelSettingsFileSelector*>(w)->FileName());
  else if (cls == "QCheckBox")
    reg.WriteBool(name, static_cast<QCheckBox*>(w)->isChecked());
}

void LoadOne(const TRegistry& reg, QWidget* w, const std::string& name) {
  const std::string cls = ClassOf(w);
  if (cls == "TGlyphScrollBarWithCaption") {
    static_cast<TGlyphScrollBarWithCaption*>(w)->SetSPosition(static_cast<float>(reg.ReadFloat(name)));
  } else if (cls == "QComboBox") {
    auto* combo = static_cast<QComboBox*>(w);
    combo->setCurrentIndex(std::min(combo->count() - 1, reg.ReadInteger(name)));
  } else if (cls == "QLineEdit") {
    static_cast<QLineEdit*>(w)->setText(QString::fromStdString(reg.ReadString(name)));
  } else if (IsRadioGroup(w)) {
    const std::vector<QRadioButton*> buttons = RadioButtons(w);
    const int index = std::min(static_cast<int>(buttons.size()) - 1, reg.ReadInteger(name));
    if (index >= 0) buttons[static_cast<size_t>(index)]->setChecked(true);
  } else if (cls == "QSlider") {
    static_cast<QSlider*>(w)->setValue(reg.ReadInteger(name));
  } else if (cls == "TQelSettingsDirectorySelector") {
    static_cast<TQelSettingsDirectorySelector*>(w)->SetDirectory(reg.ReadString(name));
  } else if (cls == "TQelSettingsFileSelector") {
    static_cast<TQelSettingsFileSelector*>(w)->SetFileName(reg.ReadString(name));
  } else if (cls == "QCheckBox") {
    static_cast<QCheckBox*>(w)->setChecked(reg.ReadBool(name));
  }
}

void SaveWalk(TRegistry& reg, QWidget* container, const std::string& path) {
  const std::vector<QWidget*> children = DirectChildren(container);
  for (size_t i = 0; i < children.size(); ++i) {
    try {
      SaveOne(reg, children[i]);
      for (QWidget* page : SubContainers(children[i])) SaveWalk(reg, page, path);
    } catch (...) {
      PlainMessageBox(path + ": Exception in SaveControlsToRegistry Control=" + std::to_string(i));
    }
  }
}

void LoadWalk(const TRegistry& reg, QWidget* container, const std::string& path) {
  for (QWidget* child : DirectChildren(container)) {
    const std::string name = RegistryValueName(child->objectName().toStdString());
    if (!name.empty() && reg.ValueExists(name)) {
      try {
        LoadOne(reg, child, name);
      } catch (...) {
        PlainMessageBox(path + ": Exception reading " + name + " from registry");
      }
    }
    for (QWidget* page : SubContainers(child)) LoadWalk(reg, page, path);
  }
}

std::string KeyOf(const std::string& path) { return "Software\\" + path + "\\"; }

}  // namespace

void SaveControlsToRegistry(QWidget* container, const std::string& path) {
  if (!container) return;
  try {
    TRegistry reg;
    if (!reg.OpenKey(KeyOf(path), true)) {
      PlainMessageBox(path + ": Exception in SaveControlsToRegistry.RegOpenKey");
      return;
    }
    SaveWalk(reg, container, path);
    if (!reg.CloseKey()) PlainMessageBox(path + ": Exception in SaveControlsToRegistry");
  } catch (...) {
    PlainMessageBox(path + ": Exception in SaveControlsToRegistry");
  }
}

void LoadControlsFromRegistry(QWidget* container, const std::string& path) {
  if (!container) return;
  try {
    TRegistry reg;
    if (!reg.OpenKey(KeyOf(path), true)) {
      PlainMessageBox(path + ": Exception in LoadControlsFromRegistry");
      return;
    }
    LoadWalk(reg, container, path);
  } catch (...) {
    PlainMessageBox(path + ": Exception in LoadControlsFromRegistry");
  }
}

namespace {
// The extent of a window and the distance of its corner from the origin:
// window systems keep coordinates in 16 bits.
constexpr int64_t MaxWindowExtent = 32767;
constexpr int64_t MinWindowWidth = 100;
// The widest border a window system draws on one side of a window.
constexpr int32_t MaxFrameBorder = 256;
// The frame's four borders, as the placement keeps them.
constexpr const char* FrameBorderNames[4] = {"WindowBorderLeft", "WindowBorderTop", "WindowBorderRight",
                                             "WindowBorderBottom"};

// The frame's borders the placement kept for Prefix, when it kept all four.
bool StoredBorders(const TRegistry& registry, const std::string& prefix, QMargins& m) {
  int32_t b[4];
  for (int i = 0; i < 4; ++i) {
    const std::string name = prefix + FrameBorderNames[i];
    if (!registry.ValueExists(name)) return false;
    b[i] = std::clamp(registry.ReadInteger(name), 0, MaxFrameBorder);
  }
  m = QMargins(b[0], b[1], b[2], b[3]);
  return true;
}

QRect NormalRect(const QWidget* form) {
  const QRect normal = form->normalGeometry();
  return normal.isValid() && !normal.isEmpty() ? normal : form->geometry();
}

QMargins MarginsOf(const QWidget* w) {
  const QRect f = w->frameGeometry(), g = w->geometry();
  return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}

bool HasFrame(const QWidget* w) { return w->isVisible() && w->frameGeometry() != w->geometry(); }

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
}  // namespace

bool NoWindowSystem() {
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

QMargins WindowFrameMargins(const QWidget* form) {
  if (form && HasFrame(form)) return MarginsOf(form);
  // A window that draws its own title (a tool window taken out of the main
  // window, where the window system draws none) gets no frame.
  if (form && form->isWindow() && form->windowFlags().testFlag(Qt::FramelessWindowHint)) return {};
  // Not shown yet: the window system frames the program's windows alike.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top != form && HasFrame(top) && !(top->windowFlags() & Qt::FramelessWindowHint) &&
        top->windowType() != Qt::Popup && top->windowType() != Qt::ToolTip)
      return MarginsOf(top);
  if (NoWindowSystem()) return {};
  // Nothing shown yet: a title bar and thin borders, on the safe side.
  return {6, 32, 6, 6};
}

QRect KeepOnScreen(const QRect& frame, const QRect& available, const QSize& minimum) {
  if (available.isEmpty()) return frame;
  const int w = std::max(std::min(frame.width(), available.width()), std::min(minimum.width(), available.width()));
  const int h = std::max(std::min(frame.height(), available.height()), std::min(minimum.height(), available.height()));
  const int left = std::clamp(frame.left(), available.left(), available.left() + available.width() - w);
  const int top = std::clamp(frame.top(), available.top(), available.top() + available.height() - h);
  return {left, top, w, h};
}

QRect ScreenAreaFor(const QRect& frame) {
  QScreen* screen = ScreenOfCentre(frame.center());
  return screen ? screen->availableGeometry() : QRect();
}

void PlaceWindowFrame(QWidget* form, const QRect& frame) {
  if (!form) return;
  const QMargins m = WindowFrameMargins(form);
  const QRect inside = KeepOnScreen(frame, ScreenAreaFor(frame), QSize(0, 0));
  form->resize(std::max(inside.width() - m.left() - m.right(), 1), std::max(inside.height() - m.top() - m.bottom(), 1));
  // A window's position is its frame's.
  form->move(inside.topLeft());
}

void KeepWindowOnScreen(QWidget* window) {
  if (!window || !window->isWindow()) return;
  const QMargins m = WindowFrameMargins(window);
  const QRect inside = window->geometry();
  const QRect frame = inside.marginsAdded(m);
  const QSize minimum(window->minimumWidth() + m.left() + m.right(), window->minimumHeight() + m.top() + m.bottom());
  const QRect fitted = KeepOnScreen(frame, ScreenAreaFor(frame), minimum);
  if (fitted == frame) return;
  window->resize(std::max(fitted.width() - m.left() - m.right(), 1), std::max(fitted.height() - m.top() - m.bottom(), 1));
  window->move(fitted.topLeft());
}

void SaveFormPlacement(TRegistry& registry, QWidget* form, const std::string& prefix) {
  if (!form) return;
  const QRect normal = NormalRect(form);
  // The frame's corner and the inside's size: what a window is placed by.
  // A maximised window's frame has other borders than its normal one: the
  // corner is that of the normal frame the last borders kept give.
  const bool framedNormally = HasFrame(form) && !form->isMaximized() && !form->isFullScreen();
  QMargins m = HasFrame(form) ? MarginsOf(form) : QMargins();
  if (!framedNormally) StoredBorders(registry, prefix, m);
  registry.WriteBool(prefix + "WindowMaximized", form->isMaximized());
  registry.WriteBool(prefix + "WindowVisible", form->isVisible());
  registry.WriteInteger(prefix + "WindowLeft", normal.left() - m.left());
  registry.WriteInteger(prefix + "WindowTop", normal.top() - m.top());
  registry.WriteInteger(prefix + "WindowWidth", normal.width());
  registry.WriteInteger(prefix + "WindowHeight", normal.height());
  // The frame's borders as the window system drew them, so that the next
  // run puts the inside where this one had it before the window system has
  // framed it; those of a maximised window stay as they were.
  if (framedNormally) {
    const int borders[4] = {m.left(), m.top(), m.right(), m.bottom()};
    for (int i = 0; i < 4; ++i) registry.WriteInteger(prefix + FrameBorderNames[i], borders[i]);
  }
}

bool LoadFormPlacement(TRegistry& registry, QWidget* form, const std::string& prefix, bool restoreVisible,
                       bool showMaximizedAlways) {
  if (!form) return false;
  auto has = [&](const char* name) { return registry.ValueExists(prefix + name); };
  // A settings file may hold any integer: each is brought into the range a
  // window can have before any arithmetic, which then runs in 64 bits.
  auto stored = [&](const char* name, int64_t fallback, int64_t low, int64_t high) {
    return has(name) ? std::clamp<int64_t>(registry.ReadInteger(prefix + name), low, high) : fallback;
  };
  const bool maximized = registry.ReadBool(prefix + "WindowMaximized", false);
  const QRect normal = NormalRect(form);
  // The frame's borders as the last run saw them; else the best guess.
  QMargins m = WindowFrameMargins(form);
  StoredBorders(registry, prefix, m);
  const int64_t H = stored("WindowHeight", normal.height(), 1, MaxWindowExtent);
  const int64_t W = std::max(stored("WindowWidth", normal.width(), MinWindowWidth, MaxWindowExtent), MinWindowWidth);
  const int64_t left = stored("WindowLeft", int64_t{normal.left()} - m.left(), -MaxWindowExtent, MaxWindowExtent);
  const int64_t top = stored("WindowTop", int64_t{normal.top()} - m.top(), -MaxWindowExtent, MaxWindowExtent);
  // The whole frame on the free area of a screen that is there: moved in,
  // and made smaller when the screen is smaller than the window.
  const QRect wanted(static_cast<int>(left), static_cast<int>(top),
                     static_cast<int>(std::min<int64_t>(W + m.left() + m.right(), MaxWindowExtent)),
                     static_cast<int>(std::min<int64_t>(H + m.top() + m.bottom(), MaxWindowExtent)));
  const QSize minimum(form->minimumWidth() + m.left() + m.right(), form->minimumHeight() + m.top() + m.bottom());
  const QRect frame = KeepOnScreen(wanted, ScreenAreaFor(wanted), minimum);
  // What the window will be: hidden stays hidden unless told otherwise.
  enum class TShow { Hide, Normal, NoActivate, Maximized };
  TShow show = form->isVisible() ? TShow::Normal : TShow::Hide;
  bool visible = false;
  if (restoreVisible && has("WindowVisible")) {
    visible = registry.ReadBool(prefix + "WindowVisible");
    show = visible ? TShow::NoActivate : TShow::Hide;
  }
  const bool formVisible = show != TShow::Hide;
  if (maximized && (showMaximizedAlways || formVisible)) show = TShow::Maximized;
  // The inside placed, not the frame: the window system puts an inside
  // where it is asked whether or not the window has a native window or a
  // frame yet, while a frame's corner is taken for the inside's by a window
  // made but not shown.
  const QRect inside = frame.marginsRemoved(m);
  form->setGeometry(inside.x(), inside.y(), std::max(inside.width(), 1), std::max(inside.height(), 1));
  switch (show) {
    case TShow::Hide:
      form->hide();
      break;
    case TShow::Maximized:
      form->showMaximized();
      break;
    case TShow::NoActivate: {
      const bool old = form->testAttribute(Qt::WA_ShowWithoutActivating);
      form->setAttribute(Qt::WA_ShowWithoutActivating, true);
      form->show();
      form->setAttribute(Qt::WA_ShowWithoutActivating, old);
      break;
    }
    case TShow::Normal:
      form->show();
      break;
  }
  return visible;
}

std::string StripRegistryRoot(const std::string& fullName) {
  try {
    std::string rest = fullName;
    const std::string root = "HKEY_CURRENT_USER\\";
    const size_t at = UpperAscii(rest).find(root);
    if (at != std::string::npos) rest.erase(at, root.size());
    const size_t slash = rest.rfind('\\');
    const std::string key = slash == std::string::npos ? std::string() : rest.substr(0, slash);
    const std::string name = slash == std::string::npos ? rest : rest.substr(slash + 1);
    TRegistry reg;
    if (!reg.OpenKey(key, true)) return {};
    return reg.ValueExists(name) ? reg.ReadString(name) : std::string();
  } catch (...) {
    return {};
  }
}

std::string ReadRegistryStringByPath(const std::string& fullName) { return StripRegistryRoot(fullName); }
