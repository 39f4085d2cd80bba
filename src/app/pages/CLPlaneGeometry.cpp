#include "app/pages/CLPlaneGeometry.h"

#include <cmath>
#include <numbers>

#include "base/Rounding.h"

double CLAxisAngleOf(double position) { return (position - 0.5) * std::numbers::pi; }

double CLChromaScaleOf(double angle, TColorModelId model) {
  if (model >= 7 && model <= 12) return 1.0;
  return 1.0 / (std::fabs(std::sin(angle)) + std::fabs(std::cos(angle)));
}

TCLPlaneGeometry TCLPlaneGeometry::FromAngle(double angle, TColorModelId model) {
  TCLPlaneGeometry g;
  g.Angle = angle;
  g.Sin = std::sin(angle);
  g.Cos = std::cos(angle);
  g.Scale = CLChromaScaleOf(angle, model);
  return g;
}

TCLPlaneGeometry TCLPlaneGeometry::FromSlider(double position, TColorModelId model) {
  return FromAngle(CLAxisAngleOf(position), model);
}

void TCLPlaneGeometry::FromGrid1(double x, double y, double& l, double& a, double& b) const {
  const double u = x / 10;
  l = y / 10;
  a = u * Cos / Scale;
  b = -u * Sin / Scale;
}

void TCLPlaneGeometry::FromGrid2(double x, double y, double& l, double& a, double& b) const {
  const double u = x / 10;
  l = y / 10;
  a = u * Sin / Scale;
  b = u * Cos / Scale;
}
