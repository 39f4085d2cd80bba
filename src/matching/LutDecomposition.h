#pragma once
// Taking an external LUT apart into the ordinary tools: its grey-axis
// behaviour into three channel curves, its linear part into a channel-mixer
// matrix, its colour shifts into an A/B grid; the external LUT is then
// compensated so that the whole transform stays the same. The window's
// commands call these with the preset's objects.

#include <cstdint>
#include <functional>
#include <string>

class T3DLut;
class TEnvelopeDots;

// The positions of the external LUT in the fixed chain ("Input;After WB;
// Middle;Output;Mask;Masked alt.").
namespace ExtLutPosition {
inline constexpr int32_t Input = 0;
inline constexpr int32_t AfterWB = 1;
inline constexpr int32_t Middle = 2;
inline constexpr int32_t Output = 3;
inline constexpr int32_t Mask = 4;
inline constexpr int32_t MaskedAlt = 5;
}  // namespace ExtLutPosition

// The LUT's name with exactly one trailing "*", so it shows as changed.
std::string MarkLutChanged(const std::string& name);

// Reads the grey-axis curves of Ext into R, G and B (ByMean: each point at
// the mean of the three outputs) and compensates Ext: at Input or Middle
// the curves come off its output, at Output they go in front of its input.
// At any other position nothing is touched (curves included) and the
// result is false.
bool ExtractCurvesFromExtLut(T3DLut& ext, int32_t position, bool byMean, TEnvelopeDots& r, TEnvelopeDots& g,
                             TEnvelopeDots& b);

// Compensates Ext for a channel mixer that now does Inverse's opposite:
// where the mixer runs before the external LUT (Middle, Output, Mask,
// Masked alt.) Ext := Ext(Inverse(x)); where it runs after it (Input,
// After WB) Ext := Inverse(Ext(x)).
void CompensateExtLutForMixer(T3DLut& ext, const T3DLut& inverse, int32_t position);

// The search of the A/B approximation: one try per colour model, grid
// shape, hue twist and (with Double) shadows/highlights balance step; the
// best try's settings are set again and a final fit is measured.
struct TABSearchTry {
  int32_t Model = 0;     // colour model position
  int32_t Shape = 0;     // 0 rectangular, 1 circular
  float Twist = 0;       // hue twist knob position
  float Balance = -1;    // shadows/highlights balance, -1 to leave it
};
struct TABSearchHooks {
  int32_t ModelCount = 16;
  bool Double = false;
  // Sets the try's colour model, shape, twist and balance and rebuilds the grid.
  std::function<void(const TABSearchTry&)> Apply;
  // Fits the grid to the LUT, recomputes and returns the mean Delta E 94.
  std::function<double()> FitAndMeasure;
};
// Returns the final error; Best receives the chosen try (untouched without
// Search).
double OptimizeABSearch(bool search, const TABSearchHooks& hooks, TABSearchTry* best = nullptr);
