#pragma once
// The analyzer's colour swatches: colours the user collects (picked on the
// image, chosen in a colour dialog or loaded from a palette) in a scroll box
// of the analyzer window. The list order is the box's child order. A swatch
// is local ("L") or global ("G", a reference colour); the main window shows
// a local swatch's colour also through the current LUT.
//
// A swatch is the control set's colour watch that also reports presses,
// moves and releases on its body (outside plates and texts), which drag it
// up and down the list.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Images.h"
#include "controls/QelColorWatch.h"

class TAnalyzerHost;

class TAnalyzerSwatch : public TQelColorWatch {
  Q_OBJECT

public:
  static constexpr int SwatchWidth = 246;
  static constexpr int SwatchHeight = 35;
  // Rows are 34 pixels apart, so neighbours share their border line.
  static constexpr int RowStep = 34;

  explicit TAnalyzerSwatch(QWidget* parent = nullptr);

  bool IsGlobal() const { return Status() == "G"; }

  using TBodyMouseEvent = std::function<void(TAnalyzerSwatch&, Qt::MouseButton, QPoint)>;
  TBodyMouseEvent OnBodyMouseDown, OnBodyMouseMove, OnBodyMouseUp;

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// Exchanges colours, read-out mode and status.
void SwapColorWatches(TAnalyzerSwatch& a, TAnalyzerSwatch& b);

class TAnalyzerSwatches {
public:
  // Box: the widget inside the scroll box that holds the swatches.
  TAnalyzerSwatches(QWidget* box, TAnalyzerHost* host);

  TAnalyzerSwatch* AddColorSwatch(const std::string& status, uint32_t color);
  int32_t SwatchCount() const;
  TAnalyzerSwatch* GetSwatch(int32_t index) const;
  int32_t IndexOfSwatch(const QWidget* control) const;
  std::vector<TAnalyzerSwatch*> Swatches() const;
  void Clear();

  // Places the swatches for a box Width wide scrolled to ScrollY; returns
  // the height they add to the layout.
  int32_t Arrange(int32_t width, int32_t scrollY);

  // Drag reordering.
  int32_t DraggedSwatch = -1;
  void ColorSwatchMouseDown(TAnalyzerSwatch& swatch);
  void ColorSwatchMouseMove(TAnalyzerSwatch& swatch, int32_t y);
  void ColorSwatchMouseUp();

  void SwatchModeSwitch(TAnalyzerSwatch* swatch);
  void OnColorWatchDelete(TAnalyzerSwatch* swatch);
  void SortByLuminance();
  void SwapLocalAndGlobal();

  // Palettes.
  bool SwatchesToColorList(TImage32& list, bool includeLocal, bool includeGlobal) const;
  void LoadColorSwatches(const std::string& fileName);
  void AddCustomColor();
  void LoadFromMenu();
  void SaveFromMenu(bool referenceOnly);

  // The window's layout, run after a swap of statuses.
  std::function<void()> ArrangePanels;
  // A refresh after a swatch left by its delete box (queued by the window).
  std::function<void()> RequestUpdateUI;

private:
  QWidget* FBox;
  TAnalyzerHost* FHost;
};
