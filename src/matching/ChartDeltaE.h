#pragma once
// The read-outs of the chart panel: Delta E of every colour pair after the
// current LUT, grey contrast and exposure, and the unevenness of the light.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lut/Lib3DLUT.h"
#include "matching/ChartColour.h"
#include "matching/ChartSampling.h"
#include "matching/ChartTable.h"

enum class TDeltaEFormula { CIE76 = 0, CIE94 = 1, CIEDE2000 = 2 };

struct TChartDeltaEInput {
  const TColorPairs* Pairs = nullptr;
  const TTessellonTable* Table = nullptr;
  const TChartColourSpace* Colour = nullptr;
  // The current LUT as last published; nullptr compares with the untouched
  // image (the Before view).
  std::shared_ptr<const T3DLut> Lut;
  TDeltaEFormula Formula = TDeltaEFormula::CIE76;
  int32_t Display = 0;  // 0 average and maximum, 1 colour and grey averages
  int32_t CurrentDot = -1;
  bool MarkBigDeltaE = false;
  TChartDeviation Deviation;
  bool CompensationEnabled = true;
};

struct TChartDeltaEReadout {
  std::string DeltaE = "---", MaxDeltaE = "---";
  uint32_t MaxDeltaEColour = 0;  // 0x00BBGGRR; 0 keeps the label's font colour
  bool SelectedVisible = false;
  std::string Selected;
  uint32_t SelectedColour = 0;
  TBGRAPixel128 SelectedCur, SelectedRef;
  std::string Contrast, Exposure, Deviation;
  std::vector<uint8_t> Markers;  // per pair: 255 for a big Delta E when marking
  float CurrentDeltaE = 0;
  bool Computed = false;  // false: no source pixels
};

void CalculateColorCheckerDeltaE(const TChartDeltaEInput& input, TChartDeltaEReadout& out);

// The label suffix of a formula: "76", "94", "00".
const char* DeltaESuffix(TDeltaEFormula formula);
// The read-out's colour for a patch: its target colour lightened.
uint32_t LightenedLabelColour(const TBGRAPixel128& target);
// The number after "Exposure: " in the exposure read-out (0 when none).
double ExposureFromReadout(const std::string& text);
