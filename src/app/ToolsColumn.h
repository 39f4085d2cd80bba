#pragma once
// The width of the main window's tools panel (the page column): the width
// the user gave it by dragging its edge, else the width at which the A/B
// page's plane fills the page's height, square (FittedToolsWidth), taken
// again whenever the window changes size, so that the column and its
// planes grow with a larger screen.

#include <QObject>

#include <cstdint>
#include <functional>

class QDockWidget;
class QMainWindow;
class QWidget;

class TToolsColumn : public QObject {
public:
  // Fitted: the fitted width for a window Width wide whose panel is Height
  // high.
  using TFitted = std::function<int32_t(int32_t width, int32_t height)>;
  TToolsColumn(QMainWindow& window, QDockWidget& dock, QWidget& panel, TFitted fitted);

  // The user's width (dragged, or kept by the settings): kept from now on,
  // within the panel's range.
  void Choose(int32_t width);
  // Back to following the window.
  void Follow();
  bool Chosen() const { return FChosen; }
  // The width the column takes in the window as it is now.
  void Fit();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Apply(int32_t width);

  QMainWindow& FWindow;
  QDockWidget& FDock;
  QWidget& FPanel;
  TFitted FFitted;
  bool FChosen = false;
  int32_t FChosenWidth = 0;
  // A press on the window's own face (the docks' edges), and the width then.
  bool FPressed = false;
  int32_t FPressWidth = 0;
};
