/*
 * Evaluates a five-knot cubic and uses it to bend one colour channel by its three wheel values.
 */
#include "lut/ColorWheelRecords.h"

float CatmullRom5(float X, float X0, float X1, float X2, float X3, float X4, float Y0, float Y1, float Y2, float Y3,
                  float Y4) {
  // Written as a negation so that a NaN X also returns Y0.
  if (!(X >= X0)) return Y0;
  if (X >= X4) return Y4;
  double xb, xc, pa, pb, pc, pd;
  if (X < X1) {
    xb = X0, xc = X1, pa = Y0, pb = Y0, pc = Y1, pd = Y2;
  } else if (X < X2) {
    xb = X1, xc = X2, pa = Y0, pb = Y1, pc = Y2, pd = Y3;
  } else if (X < X3) {
    xb = X2, xc = X3, pa = Y1, pb = Y2, pc = Y3, pd = Y4;
  } else {
    xb = X3, xc = X4, pa = Y2, pb = Y3, pc = Y4, pd = Y4;
  }
  // Coinciding or descending knots would divide by zero or worse; the segment's end value is used
  // instead.
  if (!(xc - xb > 0)) return static_cast<float>(pc);
  const double t = (X - xb) / (xc - xb);
  return static_cast<float>(0.5 * (2 * pb + (pc - pa) * t + (2 * pa - 5 * pb + 4 * pc - pd) * t * t +
                                   (3 * pb - pa - 3 * pc + pd) * t * t * t));
}

float ZoneCurveValue(float x, const TColorWheelZones& Zones, int Channel) {
  // Red (Channel 0) reads slots 2, 6 and 10; with all three at 0 every knot height is x, so x
  // comes back.
  const float w1 = Zones[ZoneSlot(Channel, 0)], w2 = Zones[ZoneSlot(Channel, 1)], w3 = Zones[ZoneSlot(Channel, 2)];
  return CatmullRom5(x, -0.00001f, Zones[12], Zones[13], Zones[14], 1.0001f, x, static_cast<float>(x + 0.2 * w1),
                     static_cast<float>(x + 0.2 * w2), static_cast<float>(x + 0.2 * w3), x);
}
