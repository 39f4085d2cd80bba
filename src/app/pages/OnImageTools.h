#pragma once
// The on-image tools without widgets: what a picked colour does on each page
// reduced to plain rules, so that the window's handlers
// (VantorelMainFormTools.cpp) only read controls and apply the results.
// The channel mixer's hue/saturation drag, the C/L axis pick, the white
// balance refusals, the colour through the input stages, the replace tools'
// flags, the 2D-curves pull and push, the C/L axis picture's geometry and
// the undo captions of the drags live here.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <QImage>

#include "base/Images128.h"
#include "colour/ColorMatrices.h"

class TLogDecoderAdjustments;
class TBasicAdjustments;
struct TColorModelPreferences;

// ---- colours ----
// The bytes of a picked colour 0xAARRGGBB (blue in the lowest byte), each /255.
TBGRAPixel128 PixelOfColor(uint32_t color);

// ---- channel mixer drag ----
// The press: the picked colour made linear (through the working space's
// curve when AutoGamma, else each channel to the power Exponent) and that
// colour turned by a quarter turn about the grey axis.
struct TMixerDragStart {
  TMixerMatrix M0;
  TBGRAPixel128 C;
  TBGRAPixel128 C90;
  int32_t PressX = 0, PressY = 0;
  bool Shift = false;
};
TBGRAPixel128 LinearMixerColor(uint32_t color, bool autoGamma, int32_t gammaProfile, double exponent);
TMixerDragStart StartMixerDrag(const TMixerMatrix& m0, const TBGRAPixel128& c, int32_t pressX, int32_t pressY,
                               bool shift);
// The saturation (or, with Shift at the press, brightness) factor of a drag
// that reached Y: 1 + (pressY - Y) / 300 within 0..2.
double MixerDragFactor(int32_t pressY, int32_t y);
// The matrix of a drag that reached (X, Y): the start colour's image under
// M0 scaled in saturation and turned in hue ((pressX - X) / 400 radians), or
// with Shift scaled as a whole, while the quarter-turned colour keeps its
// image. False, and M untouched, when no such matrix exists.
bool MixerDragMatrix(const TMixerDragStart& start, int32_t x, int32_t y, TMixerMatrix& m);

// ---- C/L axis pick ----
// The "Axis angle" a colour of model coordinates (A, B) picks: its hue in
// degrees folded into -90..90, rounded.
int32_t CLPickAxisAngle(double a, double b);

// ---- white balance ----
// The refusal of a picked colour 0xAARRGGBB before any stage: empty when the
// colour may be used. Readout is the colour's read-out text, appended to
// the "too dark" refusal.
std::string WhiteBalanceByteRefusal(uint32_t color, const std::string& readout);
// The refusal of the colour made linear by the input stages; empty when usable.
std::string WhiteBalanceLinearRefusal(float r, float g, float b);

// ---- the input stages ----
// The picked colour (each byte /255) made linear: through copies of the LOG
// decoder and the basic unit (offsets 0, white balance and exposure
// neutral) on a 25-level LUT when RunInputStages, else through the working
// space's transfer function. The preset's own units are only read.
std::array<float, 3> ApplyInputStagesToColor(uint32_t color, bool runInputStages, TLogDecoderAdjustments* decoder,
                                             TBasicAdjustments* basic, const TColorModelPreferences& prefs);

// The temperature and tint slider positions (0..1) that make the picked
// colour neutral. Linear is the colour ApplyInputStagesToColor gave. Through
// the input stages the basic unit's gains fade out towards the highlights,
// so the first estimate is refined on copies of the units until the colour
// leaves the stage neutral.
struct TWhiteBalancePositions {
  double Temperature = 0.5, Tint = 0.5;
  bool TintFailed = false;
};
TWhiteBalancePositions WhiteBalanceForColor(uint32_t color, const std::array<float, 3>& linear, bool runInputStages,
                                            TLogDecoderAdjustments* decoder, TBasicAdjustments* basic,
                                            const TColorModelPreferences& prefs);

// ---- replace tools ----
struct TReplaceTool {
  bool MoveHue = false, MoveChroma = false, MoveLuminance = false;
  const char* Caption = "";
};
// Item 0..3 of the replace selector ("Exact", "Color", "Hue", "Luminance");
// false for any other item.
bool ReplaceToolOf(int32_t item, TReplaceTool& tool);

// ---- 2D curves ----
enum T2DCurvesBox { cbRB = 0, cbRG = 1, cbGB = 2 };
// The plane point a colour 0xAARRGGBB takes in a box (each channel x 1000
// div 255): RB (B, R), RG (R, G), GB (B, G).
void Curves2DPoint(T2DCurvesBox box, uint32_t color, int32_t& x, int32_t& y);
// Pull (+0.15) or push (-0.15): push for tool 34, inverted while Alt is held.
bool Curves2DPushes(int32_t tool, bool alt);
double Curves2DWeight(bool push);

// ---- curve tools ----
// The target of the curve tool's drag by Dy pixels (down is positive): the
// Hue tool (3) turns the hue by -Dy/800, the Saturation tool (4) scales the
// chroma by (300 - Dy)/300, in the SXYe hue form. False for other tools.
bool CurveToolTarget(int32_t tool, const TBGRAPixel128& source, int32_t dy, TBGRAPixel128& target);
// The point (X 0..16384, Y 0..32768) each of the R, G, B curves takes, the
// channels split by the curves mode first.
std::array<std::array<int32_t, 2>, 3> CurveToolPoints(const TBGRAPixel128& source, const TBGRAPixel128& target,
                                                      uint8_t mode);
// "Grey" .. "A/B" of the curves tool selector; "" outside 0..11.
std::string CurveToolName(int32_t index);

// ---- the C/L axis picture ----
struct TCLAxisOverlay {
  int32_t Line1[4] = {0, 0, 0, 0};  // the "2+" axis: x1, y1, x2, y2
  int32_t Label2[2] = {0, 0};
  int32_t Line2[4] = {0, 0, 0, 0};  // the "1+" axis
  int32_t Label1[2] = {0, 0};
  int32_t Cross[2] = {0, 0};  // the picker marker
};
// For a picture of Width x Height, the axis angle (radians) and the picker
// marker (A, B of the working model).
TCLAxisOverlay CLAxisOverlayGeometry(int32_t width, int32_t height, double angle, double a, double b);

// ---- picker read-out ----
// "Variability Hue: %4s%%\tSat: %4s%%\tContr: %4s%%" with each value x 100 rounded.
std::string PickerVariabilityText(double hue, double saturation, double contrast);

// How a LUT changes the colours around Colour (0..1), against what they are
// without it: for a step of one node along each channel, the largest
// difference between the turn of the hue with and without the LUT (in turns;
// 0 for the identity), and how much more the saturation (SXYe chroma) and
// the luma change with it (1 for the identity).
struct TLutVariability {
  double Hue = 0;
  double Saturation = 1;
  double Contrast = 1;
};
class T3DLut;
TLutVariability LutVariabilityAt(const T3DLut& lut, const TBGRAPixel128& colour);

// ---- what the window keeps for the tools ----
class QAction;
class QLabel;
class TQelColorWatch;
class TDisplacementGridBox;

// Controls of the tools that belong to no unit's bindings; any may be null.
struct TOnImageToolControls {
  // The replace tools' target colour in its first plate.
  TQelColorWatch* BrushColor = nullptr;
  // The picker read-out: source and result.
  TQelColorWatch* PickerColorWatch = nullptr;
  // The C/L axis picture and the background the C/L page draws for it.
  // View items the read-out follows.
  QAction* MenuViewHistogram = nullptr;
  QAction* Switchpickerformat1 = nullptr;
};

// The drag a press started, cleared at the release.
struct TOnImageToolState {
  int32_t PressX = 0, PressY = 0;
  bool MixerDrag = false;
  TMixerDragStart Mixer;
  // The Curves page's set-point drag and the curve tool's source colour.
  bool CurveSetPointDrag = false;
  uint32_t CurveToolSourceColor = 0;
  bool Mask3DDrag = false;
  // A press on the Mask page's HSP or LCH channel changed the mask's ranges.
  bool MaskRangesEdited = false;
  // The grid box a tool press handed a dot or a cell to, and its Shift.
  TDisplacementGridBox* ToolDragBox = nullptr;
  bool ToolDragShift = false;
  // The picker's source is a target colour (its result is itself).
  bool PickerIsTarget = false;
  // The read-out format 0..7.
  int32_t PickerMode = 0;
  // The current box of the 2D-curves page.
  TDisplacementGridBox* Curves2DBox = nullptr;

  // A press started a drag of a tool's own (channel mixer, mask, the
  // Curves page's target tools, the Shift one's being CurveToolDrag) that
  // its release is still to end.
  bool DragRuns(bool curveToolDrag) const {
    return MixerDrag || Mask3DDrag || MaskRangesEdited || CurveSetPointDrag || curveToolDrag;
  }
};

// The hooks that make the tools' and the grand master's controls with the
// window's pages (the Tools and Transform pages, the hidden pages, the
// picker's watches and the "Switch picker format" item) and wire the image
// view's leave to the picker.
