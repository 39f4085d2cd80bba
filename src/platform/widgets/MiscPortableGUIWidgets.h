#pragma once
// Desktop routines that need Qt Widgets: child controls, modal state, the
// folder browser, bringing a window to the front, menu cloning and the
// monitor work area.

#include <QPoint>
#include <QRect>
#include <QString>

#include <string>

class QAction;
class QMenu;
class QWidget;

// Sets Enabled on each direct child widget of Control.
void DisableChildControls(QWidget* control);
void EnableChildControls(QWidget* control);
// True when a modal window is active.
bool IsModalFormActive();

// The folder browser, centred on the work area of the monitor under the
// mouse. RootFolder limits nothing (Qt's dialog has no root) but is where
// the browser starts when Folder names no existing directory. On OK, Folder
// is the chosen path with a trailing "/" and the result is true; on cancel
// Folder is empty and the result false.
bool SelectFolderW(QWidget* ownerWindow, const std::string& title, const std::string& rootFolder, std::string& folder);
bool BrowseForFolderW(std::string& folder, const std::string& title, const std::string& rootFolder,
                      QWidget* ownerWindow);

// Restores a minimised window, raises and activates it; whether it is the
// active window afterwards.
bool ForceForegroundWindow(QWidget* window);

// A new action copying Item's text, shortcut, check state, enabled state,
// tag (its data) and object name plus "Copy"; triggering the copy triggers
// Item's handlers. A sub-menu is cloned item by item. The caller owns it.
QAction* CloneMenuItem(const QAction* item, QWidget* parent = nullptr);
// Checks exactly the actions of Menu whose tag (data) equals Tag.
void CheckMenuItemByTag(QMenu* menu, int tag);

// The available area of the monitor nearest to the point.
QRect MonitorWorkAreaAt(const QPoint& point);
