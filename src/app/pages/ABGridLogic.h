#pragma once
// What the A/B grid page computes without a widget: the lattice sizes and
// radius of a grid size and shape, the hue and saturation of a dot and their
// read-out texts, the edits of the read-out drags and typed values, which
// grid a colour of a given lightness belongs to, the colour selections, the
// white balance that makes a colour neutral, the gradient strip, and the
// page's layout.

#include <QRect>

#include <cstdint>
#include <functional>
#include <string>

#include "base/Images.h"

class T2DEnvelopeDots;

// The A/B page's pin and selection commands other pages' menus offer too.
enum class TABGridCommand { PinAll, SelectPinned, SelectMoved, ExpandSelection, RemoveOverlappings };

// ---- grid size and shape ----

// The grid sizes of the size selector, in its order.
inline constexpr int32_t ABGridSizes[8] = {4, 6, 8, 12, 16, 20, 24, 32};
inline constexpr const char* ABGridSizeItems = "4;6;8;12;16;20;24;32";

// The size of selector item Index (6 when none is selected).
int32_t ABGridSizeOfItem(int32_t index);
// The selector item that shows a lattice of Cols columns: the column count
// for a circular lattice, one less for a rectangular one; -1 when absent.
int32_t ABGridItemOfLattice(int32_t cols, bool circular);

struct TABGridShape {
  int32_t Cols = 0;
  int32_t Rows = 0;
  int32_t Radius = 1000;
};
// A rectangular lattice of size N has N + 1 columns and rows and radius
// 1000; a circular one N spokes, min(N, 12) rings and radius
// round(1170 x the working model's chroma scale).
TABGridShape ABGridShape(int32_t size, bool circular, float chromaScale);

// Gives Lattice Cols x Rows dots of Radius, keeping its displacement; a
// lattice at its start is rebuilt fresh by the caller. A lattice whose dot
// counts stay keeps its dots where they are and takes the new radius.
void ResizeABLattice(T2DEnvelopeDots& lattice, const TABGridShape& shape, bool circular);

// ---- hue and saturation of a dot ----

// Tenths of a degree, 0..3599: the angle of the point from +X turned back
// by 45 degrees.
int32_t DotHue(int32_t x, int32_t y);
// Plane units from the origin.
int32_t DotSat(int32_t x, int32_t y);

// Read-out captions; Head is the translated "Hue ", "Sat " or "Lum ".
std::string HueReadoutCaption(const std::string& head, int32_t defaultValue, int32_t value);
std::string SatReadoutCaption(const std::string& head, int32_t defaultValue, int32_t value);
std::string LumReadoutCaption(const std::string& head, int32_t value);
// The read-outs without a current dot: Head + "-".
std::string EmptyReadoutCaption(const std::string& head);

// The drag of "Hue:" by D tenths of a degree, from the snapshot position.
// The angle is measured after pi/4 is taken from X (not from the angle):
// the read-out has always turned dots that way.
void RotateDotHue(int32_t x, int32_t y, int32_t d, int32_t& nx, int32_t& ny);
// The drag of "Sat:": the dot keeps its angle and gets radius NewRadius
// (0 when negative).
void SetDotRadius(int32_t x, int32_t y, double newRadius, int32_t& nx, int32_t& ny);
// The radius a drag of "Sat:" from Pressed to Value gives a dot of radius R
// that is not the current dot (Pressed counts as at least 10).
double ScaledDotRadius(double r, int32_t pressed, int32_t value);
// A typed hue of H degrees for a dot of radius R.
void SetDotHueDegrees(double r, double h, int32_t& nx, int32_t& ny);

// ---- which grid a colour belongs to ----

// Which A/B plane a chart patch landing at lightness L is drawn on (its
// line and its cross): with Double on, the shadows plane when L is strictly
// below (P + 100) div 2.
bool ChartPointInShadowsGrid(double l, int32_t threshold, bool doubleGrid);

// ---- selections by colour ----

// Tags 0..9 of "Select color": Red, Orange, Yellow, Green, Aqua, Blue,
// Purple, Magenta, Warm, Cold. The dot's start position; a start at the
// origin is never selected.
bool HueSelectionContains(int32_t tag, int32_t xs, int32_t ys);
// Tags 0..2: "Neutrals", "Mid saturation", "High saturation".
bool SaturationSelectionContains(int32_t tag, int32_t xs, int32_t ys);

// ---- white balance from a colour ----

struct TWhiteBalanceSetting {
  double TemperaturePosition = 0.5;  // slider positions 0..1
  double TintPosition = 0.5;
  bool TintFailed = false;            // "Failed to set tint!"
  bool SetsExposure = false;
  double ExposurePosition = 0.5;
};
// The slider positions that make linear (R, G, B) neutral. CurrentExposure
// is the exposure slider's position, used when Exposure is 0.
TWhiteBalanceSetting WhiteBalanceFromColor(bool invert, bool setExposure, double r, double g, double b,
                                           double exposure, double currentExposurePosition);

// ---- the gradient strip ----

// The weight of the highlights grid's result in row c (1 at the top, 0 at
// the bottom) for the threshold slider's position P.
double GradientHighlightsWeight(double c, int32_t threshold);
// Converts (L, A, B) of the working model to RGB 0..1.
using TLabToRgb = std::function<void(double l, double a, double b, double& r, double& g, double& bl)>;
// Maps a plane point (A, B) x 10 through a lattice.
using TPlaneMap = std::function<void(double& x, double& y)>;
// Fills Strip (22 wide): the left half the colour (A, B) at every
// lightness, the right half that colour through the highlights lattice, or
// with ShadowsMap the blend of both results. Without HighlightsMap the right
// half shows the colour unmapped (a colour picked from the reference).
void DrawABGradientStrip(TImage32& strip, double a, double b, int32_t threshold, const TLabToRgb& toRgb,
                         const TPlaneMap& highlightsMap, const TPlaneMap& shadowsMap);
// The marker line's row for lightness L in a strip H high.
int32_t GradientMarkerRow(double l, int32_t height);

// ---- layout ----

struct TABGridLayout {
  QRect Box1, Box2;  // highlights and shadows boxes
  bool Box2Visible = false;
  int32_t ButtonsTop = 0;  // the copy and swap buttons (shown with box 2)
  QRect Gradient, Threshold;
  QPoint AffectHighlights, AffectShadows;
};
// The boxes inside the A/B panel of W x H, square whatever the panel's
// shape.
TABGridLayout ABGridLayout(int32_t w, int32_t h, bool doubleGrid, int32_t affectShadowsHeight);
