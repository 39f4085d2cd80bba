/*
 * Saves and restores widget values and window placement through TRegistry. Saving and loading
 * controls each open one key under Software, then walk the container's direct child widgets and
 * the pages of tab widgets, choosing the registry type by the widget's class name. SaveOne and
 * LoadOne hold matching chains of class tests, so a control kind added to one needs its
 * counterpart in the other with the same registry type. The placement routines work on the
 * caller's registry object, while the path reader opens a key of its own.
 */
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
#include "controls/WindowRecord.h"

namespace {

// A subclass that declares Q_OBJECT reports its own name here and so matches none of the class
// tests below. The static_casts in this code rest on those tests.
std::string ClassOf(const QWidget* w) { return w->metaObject()->className(); }

// The pointers are copied out, so a child added or removed by a handler during a walk does not
// shift the loop. None may be deleted before the walk ends.
std::vector<QWidget*> DirectChildren(QWidget* container) {
  std::vector<QWidget*> out;
  for (QObject* child : container->children())
    if (child->isWidgetType()) out.push_back(static_cast<QWidget*>(child));
  return out;
}

std::vector<QRadioButton*> RadioButtons(QWidget* group) {
  // Buttons nested in another widget of the group are not counted. Stored indexes refer to this
  // child order, so inserting a button ahead of others changes what an already stored number
  // selects.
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
    // A tab widget keeps its pages in an internal stack, so they are not among its direct children
    // and have to be asked for by index.
    auto* tabs = static_cast<QTabWidget*>(w);
    for (int i = 0; i < tabs->count(); ++i) pages.push_back(tabs->widget(i));
  }
  return pages;
}

// No selection (-1) is stored as 0, so a combo box or radio group with nothing chosen comes back
// with its first entry chosen. A group box without radio buttons matches no branch and writes
// nothing.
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

// Qt's setters emit their change signals when the value differs, so connected slots can run while
// controls later in the walk still hold their earlier values.
void LoadOne(const TRegistry& reg, QWidget* w, const std::string& name) {
  const std::string cls = ClassOf(w);
  if (cls == "TGlyphScrollBarWithCaption") {
    static_cast<TGlyphScrollBarWithCaption*>(w)->SetSPosition(static_cast<float>(reg.ReadFloat(name)));
  } else if (cls == "QComboBox") {
    auto* combo = static_cast<QComboBox*>(w);
    // A list that has become shorter gets its last entry: a stored 7 with 3 items gives min(2, 7)
    // = 2. An empty list gives min(-1, 7) = -1, which is Qt's "no selection".
    combo->setCurrentIndex(std::min(combo->count() - 1, reg.ReadInteger(name)));
  } else if (cls == "QLineEdit") {
    static_cast<QLineEdit*>(w)->setText(QString::fromStdString(reg.ReadString(name)));
  } else if (IsRadioGroup(w)) {
    const std::vector<QRadioButton*> buttons = RadioButtons(w);
    const int index = std::min(static_cast<int>(buttons.size()) - 1, reg.ReadInteger(name));
    // The upper bound is already applied; a negative stored number leaves the buttons as they are.
    if (index >= 0) buttons[static_cast<size_t>(index)]->setChecked(true);
  } else if (cls == "QSlider") {
    // QSlider clamps the value to its current range, so the range has to be set before loading.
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
    // One try per child, so a failing control is reported and its siblings are still saved. The
    // number in the message is the widget's position in this container or page, counted from 0.
    try {
      SaveOne(reg, children[i]);
      // Pages write into the same open key, so controls whose value names coincide share one value
      // even across tabs, and the one walked last wins.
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
    // This stands outside the test for a stored value: SaveOne writes none for a tab widget
    // itself, yet its pages must still be walked.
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

void SaveFormPlacement(TRegistry& registry, QWidget* form, const std::string& prefix) {
  if (form) WriteWindowRecord(registry, prefix, WindowRecordOf(*form));
}

bool LoadFormPlacement(TRegistry& registry, QWidget* form, const std::string& prefix, bool restoreVisible,
                       bool showMaximizedAlways) {
  if (!form) return false;
  // What the window will be: hidden stays hidden unless told otherwise.
  bool visible = false;
  // Without a stored visibility the window keeps its present state, but the result stays false: a
  // visible form with restoreVisible off remains visible and the call returns false.
  bool shows = form->isVisible();
  if (restoreVisible && registry.ValueExists(prefix + "WindowVisible")) {
    visible = registry.ReadBool(prefix + "WindowVisible");
    shows = visible;
  }
  // The record is applied before any show() below, so the window appears in its restored place.
  // When no record can be read, the visibility steps still run.
  if (TWindowRecord record; ReadWindowRecord(registry, prefix, record)) {
    record.Maximized = record.Maximized && (showMaximizedAlways || shows);
    ApplyWindowRecord(*form, record);
  }
  if (!shows) {
    form->hide();
  } else if (!form->isVisible()) {
    // The attribute takes effect at the moment of showing, so it is set before show() and put back
    // afterwards. With restoreVisible the window comes up without taking the focus.
    const bool old = form->testAttribute(Qt::WA_ShowWithoutActivating);
    form->setAttribute(Qt::WA_ShowWithoutActivating, restoreVisible || old);
    form->show();
    form->setAttribute(Qt::WA_ShowWithoutActivating, old);
  }
  return visible;
}

std::string StripRegistryRoot(const std::string& fullName) {
  try {
    std::string rest = fullName;
    const std::string root = "HKEY_CURRENT_USER\\";
    // Searching an upper-case copy finds the root in any letter case. The offset is then used on
    // the original text, so both strings must have the same length.
    const size_t at = UpperAscii(rest).find(root);
    if (at != std::string::npos) rest.erase(at, root.size());
    // The last backslash parts key from value: "Software\App\Path" gives key "Software\App" and
    // name "Path". Without a backslash the key is empty and the whole text is the name.
    const size_t slash = rest.rfind('\\');
    const std::string key = slash == std::string::npos ? std::string() : rest.substr(0, slash);
    const std::string name = slash == std::string::npos ? rest : rest.substr(slash + 1);
    TRegistry reg;
    if (!reg.OpenKey(key, true)) return {};
    return reg.ValueExists(name) ? reg.ReadString(name) : std::string();
  } catch (...) {
    // Unlike the control routines this shows no message, so a caller cannot tell a failure from a
    // missing or empty value.
    return {};
  }
}

std::string ReadRegistryStringByPath(const std::string& fullName) { return StripRegistryRoot(fullName); }
