#include "platform/widgets/MiscPortableGUIWidgets.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>

namespace {

void SetChildrenEnabled(QWidget* control, bool enabled) {
  if (!control) return;
  for (QWidget* child : control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->setEnabled(enabled);
}

QString ExistingFolderPart(const std::string& path) {
  if (path.empty()) return {};
  const QFileInfo info(QString::fromStdString(path));
  if (info.isDir()) return info.absoluteFilePath();
  const QFileInfo parent(info.absolutePath());
  return parent.isDir() ? parent.absoluteFilePath() : QString();
}

}  // namespace

void DisableChildControls(QWidget* control) { SetChildrenEnabled(control, false); }
void EnableChildControls(QWidget* control) { SetChildrenEnabled(control, true); }

bool IsModalFormActive() { return QApplication::activeModalWidget() != nullptr; }

bool SelectFolderW(QWidget* ownerWindow, const std::string& title, const std::string& rootFolder, std::string& folder) {
  QString start = ExistingFolderPart(folder);
  if (start.isEmpty()) start = ExistingFolderPart(rootFolder);
  QFileDialog dialog(ownerWindow, QString::fromStdString(title), start);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  // Centre on the monitor under the mouse once the dialog has its size.
  QTimer::singleShot(0, &dialog, [&dialog] {
    const QRect area = MonitorWorkAreaAt(QCursor::pos());
    QRect frame = dialog.frameGeometry();
    frame.moveCenter(area.center());
    dialog.move(frame.topLeft());
    dialog.raise();
    dialog.activateWindow();
  });
  folder.clear();
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  folder = dialog.selectedFiles().first().toStdString();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return true;
}

bool BrowseForFolderW(std::string& folder, const std::string& title, const std::string& rootFolder,
                      QWidget* ownerWindow) {
  return SelectFolderW(ownerWindow, title, rootFolder, folder);
}

bool ForceForegroundWindow(QWidget* window) {
  if (!window) return false;
  if (window->isMinimized()) window->showNormal();
  if (window->isActiveWindow()) return true;
  window->raise();
  window->activateWindow();
  return window->isActiveWindow();
}

QAction* CloneMenuItem(const QAction* item, QWidget* parent) {
  if (!item) return nullptr;
  auto* copy = new QAction(item->icon(), item->text(), parent);
  copy->setShortcut(item->shortcut());
  copy->setCheckable(item->isCheckable());
  copy->setChecked(item->isChecked());
  copy->setEnabled(item->isEnabled());
  copy->setData(item->data());
  copy->setActionGroup(nullptr);
  copy->setObjectName(item->objectName() + "Copy");
  copy->setStatusTip(item->statusTip());
  QAction* original = const_cast<QAction*>(item);
  QObject::connect(copy, &QAction::triggered, original,
                   [original](bool checked) { emit original->triggered(checked); });
  if (QMenu* sub = item->menu()) {
    auto* subCopy = new QMenu(sub->title(), parent);
    subCopy->setObjectName(sub->objectName() + "Copy");
    for (QAction* child : sub->actions()) {
      QAction* childCopy = CloneMenuItem(child, subCopy);
      if (child->isSeparator()) childCopy->setSeparator(true);
      subCopy->addAction(childCopy);
    }
    copy->setMenu(subCopy);
    // The action does not own its menu; the copy's menu goes with the copy.
    QObject::connect(copy, &QObject::destroyed, subCopy, [subCopy] { delete subCopy; });
  }
  return copy;
}

void CheckMenuItemByTag(QMenu* menu, int tag) {
  if (!menu) return;
  for (QAction* action : menu->actions()) {
    const bool match = action->data().isValid() && action->data().toInt() == tag;
    if (action->isCheckable() || match) {
      action->setCheckable(true);
      action->setChecked(match);
    }
  }
}

QRect MonitorWorkAreaAt(const QPoint& point) {
  QScreen* screen = QGuiApplication::screenAt(point);
  if (!screen) {
    // Off every screen: the nearest one.
    int best = -1;
    for (QScreen* s : QGuiApplication::screens()) {
      const QRect g = s->geometry();
      const int dx = std::max({g.left() - point.x(), 0, point.x() - g.right()});
      const int dy = std::max({g.top() - point.y(), 0, point.y() - g.bottom()});
      const int d = dx * dx + dy * dy;
      if (best < 0 || d < best) {
        best = d;
        screen = s;
      }
    }
  }
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}
