#include "app/ToolsColumn.h"

#include <QDockWidget>
#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>

#include <algorithm>

#include "app/pages/WindowLayout.h"

TToolsColumn::TToolsColumn(QMainWindow& window, QDockWidget& dock, QWidget& panel, TFitted fitted)
    : QObject(&window), FWindow(window), FDock(dock), FPanel(panel), FFitted(std::move(fitted)) {
  setObjectName("ToolsColumn");
  window.installEventFilter(this);
}

void TToolsColumn::Choose(int32_t width) {
  FChosen = true;
  FChosenWidth = width;
  Fit();
}

void TToolsColumn::Follow() {
  FChosen = false;
  Fit();
}

void TToolsColumn::Fit() {
  // With the picture in a window of its own beside, the tools fill this one.
  // (Its middle is then empty, no wide.)
  if (!FWindow.centralWidget() || FWindow.centralWidget()->maximumWidth() == 0) return;
  // The panel stands under the menu bar, as high as the window's inside.
  const int32_t height = FWindow.height() - (FWindow.menuBar() ? FWindow.menuBar()->height() : 0);
  const int32_t fitted = FFitted(FWindow.width(), height);
  // A panel that fills a window of its own (the picture elsewhere) has no
  // upper bound to keep.
  if (FPanel.maximumWidth() < QWIDGETSIZE_MAX) FPanel.setMaximumWidth(ToolsWidthLimit(fitted));
  Apply(FChosen ? FChosenWidth : fitted);
}

void TToolsColumn::Apply(int32_t width) {
  const int32_t w = std::clamp(width, FPanel.minimumWidth(), std::max(FPanel.minimumWidth(), FPanel.maximumWidth()));
  if (FDock.width() == w) return;
  FWindow.resizeDocks({&FDock}, {w}, Qt::Horizontal);
  // Laid out now, not a moment later: what follows the panel's size (the
  // pages, the picture) follows it before anything else happens.
  if (QLayout* layout = FWindow.layout()) layout->activate();
}

bool TToolsColumn::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &FWindow) return false;
  switch (event->type()) {
    case QEvent::Resize:
      Fit();
      break;
    case QEvent::MouseButtonPress:
      // The window's own face between its docks and the picture: the edge
      // the user drags.
      FPressed = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
      FPressWidth = FPanel.width();
      break;
    case QEvent::MouseButtonRelease:
      if (FPressed && FPanel.width() != FPressWidth) {
        FChosen = true;
        FChosenWidth = FPanel.width();
      }
      FPressed = false;
      break;
    default:
      break;
  }
  return false;
}
