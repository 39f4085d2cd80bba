#pragma once
// TEQFrequencyPlot: the magnitude response of up to eight biquad sections on
// a logarithmic frequency axis, one or two analyzer curves under it, and a
// draggable marker per band. Each band is also a group of sub-controllers
// (frequency, gain, and poles or wheel value) that travel through the
// ordinary controller events as numbers k + ControllerNumber.
//
// The axis runs from MinFrequency to MaxFrequency over the plot rectangle
// (x0, y0, PW, PH), one pixel inside the control. A MinFrequency below 1
// counts as 1; while MaxFrequency is not above that, the axis has no range
// and nothing tied to it (response line, markers) is drawn.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "base/IIR.h"
#include "base/Samples.h"
#include "controls/ControlWidget.h"

struct TEQBand {
  int32_t Frequency = 0;  // Hz
  float Gain = 0.0f;      // dB
  float WheelValue = 0.0f;
  int32_t Poles = 0;
};

using TGainChangeEvent = std::function<void(int32_t Band, float Value)>;
using TFrequencyChangeEvent = std::function<void(int32_t Band, float Value)>;
using TBandHover = std::function<void(int32_t Band)>;

class TEQFrequencyPlot : public TControlWidget {
  Q_OBJECT

public:
  static constexpr int32_t MaxBands = 8;
  static constexpr uint32_t BrushColor = 0x587040;

  explicit TEQFrequencyPlot(QWidget* parent = nullptr);

  std::string Caption;
  float ViewDBRange = 24.0f;
  float GainDBRange = 18.0f;
  uint32_t GraphColor = 0x506030;
  uint32_t AnalyzerColor = 0x607040;
  uint32_t Analyzer2Color = 0x6070F0;
  uint32_t FontColor = 0xFFFFFF;  // read-out and caption, on the black ground
  bool AnalyzerSolid = false;
  bool HighlightSelected = true;
  bool Editable = true;
  bool EditablePoles = true;
  TGainChangeEvent OnGainChange;
  TFrequencyChangeEvent OnFrequencyChange;
  TFrequencyChangeEvent OnMouseMoveFrequency;
  TBandHover OnBandHover;

  float MinFrequency = 30.0f;
  float MaxFrequency = 20000.0f;
  int32_t SampleRate = 44100;
  int32_t x0 = 1;
  int32_t y0 = 1;
  int32_t PW = 0;
  int32_t PH = 0;
  std::array<TEQBand, MaxBands> Bands{};
  std::array<TBiquadCoefficients, MaxBands> Coefficients{};
  // Caller-owned arrays of values 0 (bottom) .. 1 (top); nullptr for none.
  const TSample32* Analyzer = nullptr;
  const TSample32* Analyzer2 = nullptr;
  bool ReadoutDivided = false;
  float ReadoutDivisor = 0.0f;
  int32_t SelectedBand = 0;
  int32_t HoverBand = -1;

  int32_t NumBands() const { return FNumBands; }
  // At most MaxBands, the size of the band and coefficient tables.
  void SetNumBands(int32_t n);
  int32_t ControllersPerBand() const { return FControllersPerBand; }
  void SetControllersPerBand(int32_t n);
  const TBitmap& BackBitmap() const { return FBackBitmap; }
  void SetBackBitmap(const TBitmap& bitmap);
  bool Dragging() const { return FDragging; }

  int32_t FreqToX(int32_t frequency);
  int32_t XToFreq(int32_t x);
  int32_t GainToY(float gain) const;
  float YToGain(int32_t y) const;
  // The band whose marker lies nearest (city-block) and closer than 10
  // pixels, the lower band on a tie; -1 for none.
  int32_t BandAt(int32_t x, int32_t y);
  // The read-out written at the bottom right: the frequency under the mouse,
  // or ReadoutDivisor divided by it.
  std::string ReadoutText();

  float GetSubValueS(int32_t index) override;
  void SetSubValueS(int32_t index, float value) override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

private:
  // The axis's lower end and its range in octaves (not above 0: no axis).
  double AxisMin() const;
  float AxisOctaves() const;
  void FireSub(int32_t index);
  void Render();

  int32_t FNumBands = 6;
  int32_t FControllersPerBand = 2;
  TBitmap FBackBitmap;
  bool FDragging = false;
  int32_t FMouseX = 0;
  int32_t FMouseY = 0;
};
