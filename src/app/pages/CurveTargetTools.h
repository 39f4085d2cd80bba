#pragma once
// The target adjustment tools of the RGB curves: a press on the image adds
// on each channel curve a point that maps the pressed colour onto a colour
// made from the target colour (Grey, Exact, Color, Hue, Saturation), and
// the drag moves those points. The rules here need no widget: the window
// (VantorelMainFormCurveTools.cpp) hands them the curves and the colours.

#include <array>
#include <cstdint>

class TEnvelopeDots;

// A colour of the tools: R, G, B in 0..1 and a fourth value carried along.
struct TCurveToolColor {
  float R = 0, G = 0, B = 0, W = 0;
  bool operator==(const TCurveToolColor&) const = default;
};

// Target tools of CurvesTATTypeRadioGroup.
enum : int32_t { ttGrey = 0, ttExact = 1, ttColor = 2, ttHue = 3, ttSaturation = 4 };

// What a target-tool press leaves for its drag and release.
struct TCurveTargetToolState {
  // The pixel under the press after stage LUT 4.
  TCurveToolColor PickedColor;
  // The source as the curves showed it at the press (set by each point).
  TCurveToolColor CorrectedSource;
  // A press picked or added a curve point that the drag moves.
  uint8_t CurvePointPicked = 0;
  // A Hue or Saturation press with Shift held.
  uint8_t ShiftToolPress = 0;
  // Any other target-tool press.
  uint8_t ToolPress = 0;
  void ClearFlags() { CurvePointPicked = ShiftToolPress = ToolPress = 0; }
};

// A packed 0x00RRGGBB colour as the tools read it (bytes / 255).
TCurveToolColor CurveToolColorOfRGB(uint32_t rgb);

// The luminance of a colour and its three channel values in curve mode
// Mode: ratios in modes 3 and 4, differences in 5 and 6, else the channels.
void CurveChannelValues(const TCurveToolColor& c, int32_t mode, float& luminance, std::array<float, 3>& channels);

// The colour Source takes under Tool, Corrected being Source as the curves
// showed it at the press. With ShiftToolPress, Hue and Saturation take
// their target from Corrected (so the press changes nothing).
TCurveToolColor CurveToolNewColor(int32_t tool, const TCurveToolColor& corrected, const TCurveToolColor& target,
                                  bool shiftToolPress);

// Sets the curves (master, red, green, blue) so that Source maps onto the
// colour Tool makes of Target. First: a press (the snapshots take the
// curves, points are added and selected at Picked); otherwise a drag step
// (the selected points move to Source). Corrected receives the corrected
// source. Modes 7 and 8 set no points.
void CurvesSetPointCore(const std::array<TEnvelopeDots*, 4>& curves, const std::array<TEnvelopeDots*, 4>& snapshots,
                        int32_t mode, int32_t tool, bool shiftToolPress, const TCurveToolColor& picked,
                        const TCurveToolColor& source, const TCurveToolColor& target, bool first,
                        TCurveToolColor& corrected);

// The input position (0..16384) of a press on the saturation/luminance box
// for envelope Envelope of the working-model colour (L, A, B): lightness for
// Luminance and Sat/Luma, chroma for Luma/Sat and Sat/Sat.
int32_t ModelCurvePickX(int32_t envelope, float l, float a, float b);

// The point of Curve within 321 of X, or a new one there on the curve
// (tolerance 100); its index.
int32_t FindOrAddCurvePoint(TEnvelopeDots& curve, int32_t x);

// L- and L+: the colour 0x00BBGGRR with its lightness (0..100) moved by Step.
uint32_t ShiftColorLightness(uint32_t bgr, float step);
