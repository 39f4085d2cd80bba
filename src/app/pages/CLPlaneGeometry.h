#pragma once
// The geometry of the C/L page's two planes: upright planes through the
// neutral axis, chroma along the plane and lightness (x 10) upwards, turned
// together about the axis by the "Axis angle" slider. Every C/L read-out,
// overlay, marquee selection and on-image tool places colours with this one
// routine, so a dot picked on the image is the dot the box shows.

#include <cstdint>

#include "base/Rounding.h"

#include "colour/LibColorModels.h"

struct TCLPlaneGeometry {
  double Angle = 0;  // t, radians
  double Sin = 0;    // sin t
  double Cos = 1;    // cos t
  double Scale = 1;  // chroma scale k

  // t = (position - 0.5) * pi for the slider position 0..1, and the chroma
  // scale of the working model: 1 in the HSP family (ids 7..12), which keeps
  // its chroma round, else 1 / (|sin t| + |cos t|) so a turned plane still
  // spans the square A/B range.
  static TCLPlaneGeometry FromSlider(double position, TColorModelId model);
  static TCLPlaneGeometry FromAngle(double angle, TColorModelId model);

  // Model colour (L, A, B) to the integer point of grid 1 (x, y) and grid 2.
  // Inline: the C/L overlays place every pixel of the image with them.
  void ToGrid1(double l, double a, double b, int32_t& x, int32_t& y) const {
    x = RoundHalfEven<int32_t>(10 * Scale * (a * Cos - b * Sin));
    y = RoundHalfEven<int32_t>(10 * l);
  }
  void ToGrid2(double l, double a, double b, int32_t& x, int32_t& y) const {
    x = RoundHalfEven<int32_t>(10 * Scale * (a * Sin + b * Cos));
    y = RoundHalfEven<int32_t>(10 * l);
  }
  // A plane point back to the model colour it stands for.
  void FromGrid1(double x, double y, double& l, double& a, double& b) const;
  void FromGrid2(double x, double y, double& l, double& a, double& b) const;
};

double CLAxisAngleOf(double position);
double CLChromaScaleOf(double angle, TColorModelId model);
