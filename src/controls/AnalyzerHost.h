#pragma once
// What the analyzer window and its colour swatches need of the main window
// and of the gradient analyzer, as two abstract interfaces: the main window
// implements them, the tests use fakes. Everything here is called on the GUI
// thread.

#include <cstdint>
#include <string>

#include "base/Images.h"

class TAnalyzerSwatch;

// The ten panels of the analyzer window, in the order of their switches.
enum class TAnalyzerPanel : int {
  Histogram,
  Waveform,
  Vectorscope,
  Averages,
  ColorSwatches,
  ColorSort,
  ColorCircle,
  LutCurves,
  LutStatistics,
  GradientAnalyzer
};
inline constexpr int AnalyzerPanelCount = 10;

// The pictures the main window's analysis fills and the window shows.
enum class TAnalyzerPicture : int {
  Histogram,
  Waveform,
  Vectorscope,
  BaseCircle,
  LevelCircle,
  ProcessedCircle,
  ColorSort,
  GradientAnalyzer
};

class TAnalyzerHost {
public:
  virtual ~TAnalyzerHost() = default;

  // Analysis and refresh. VectorscopeOnly is 0 or 1.
  virtual bool CalcAnalyzer(int vectorscopeOnly) = 0;
  virtual void UpdateAnalyzerWindow() = 0;
  virtual void UpdateGradientAnalyzer() = 0;
  virtual int32_t UpdateLockCount() const = 0;
  virtual void UpdateToolCursors() = 0;

  // The View menu: one item per panel and the window's own item.
  virtual bool ViewPanel(TAnalyzerPanel panel) const = 0;
  virtual void SetViewPanel(TAnalyzerPanel panel, bool checked) = 0;
  virtual bool ViewAnalyzerWindow() const = 0;
  virtual void SetViewAnalyzerWindow(bool checked) = 0;
  // The shared handler of the View items: switches from the items, shows the
  // window, recomputes.
  virtual void MenuViewAveragesClick() = 0;
  virtual bool ShowBefore() const = 0;

  // Analysis pictures and the vectorscope's size pair.
  virtual TImage32& Picture(TAnalyzerPicture picture) = 0;
  virtual void SetVectorscopeSize(int32_t width, int32_t height) = 0;
  // The picked colour (a pixel, bytes B, G, R) and its x in the viewer, and
  // the viewer's width.
  virtual uint32_t PickedColor() const = 0;
  virtual int32_t PickedX() const = 0;
  virtual int32_t ViewerWidth() const = 0;
  virtual bool SortByHue() const = 0;
  virtual void SetSortByHue(bool value) = 0;

  // Colours picked on the analyzer's pictures; Button 1 left, 2 right.
  virtual void ColorSourceMouseDown(uint32_t color, int button, int shift, int x, int y, bool reference) = 0;
  virtual void ColorSourceMouseMove(uint32_t color, int shift, int x, int y) = 0;
  virtual void ColorSourceMouseUp(uint32_t color, int shift) = 0;

  // Swatches.
  virtual void ShowAnalyzerSwatch(uint32_t color, bool global) = 0;
  virtual void ClearColorWatches() = 0;
  virtual int32_t DefaultPickerMode() const = 0;
  virtual void SwatchStatusChanged(TAnalyzerSwatch& swatch) = 0;
  virtual void ColorSwatchColorMouseDown(TAnalyzerSwatch& swatch, int button, int x, int y) = 0;
  virtual void ColorSwatchColorMouseMove(TAnalyzerSwatch& swatch, int x, int y) = 0;
  virtual void ColorSwatchColorMouseUp(TAnalyzerSwatch& swatch, int button, int x, int y) = 0;
  virtual void AddRecentSwatchFile(const std::string& fileName) = 0;
  // The main window's colour dialog: true with the chosen 0x00BBGGRR colour.
  virtual bool ChooseColor(uint32_t& color) = 0;
  // File questions; an empty name means cancelled.
  virtual std::string AskOpenFileName(const std::string& filter) = 0;
  virtual std::string AskSaveFileName(const std::string& filter) = 0;
  // Yes 1, No 2, Cancel 0.
  virtual int AskYesNoCancel(const std::string& caption, const std::string& text) = 0;
};

// The source side of the gradient analyzer pair.
class TGradientAnalyzerView {
public:
  virtual ~TGradientAnalyzerView() = default;
  // R, G, B in 0..1 to hue, second and third component.
  virtual void Forward(float r, float g, float b, float& hue, float& second, float& third) const = 0;
  // A position within a picture of that size, -1 outside the bounds.
  virtual int32_t HueToX(int32_t size, float hue) const = 0;
  virtual int32_t SaturationToX(int32_t size, float value) const = 0;
};
