/*
 * Paints one icon per call with QPainter into a white square bitmap. Centre, radius and pen width
 * are derived from the size first, and the chosen case adds its black strokes from them, so the
 * parts scale together.
 */
#include "controls/SkinIcons.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

TBitmap SkinIcon(TSkinIcon icon, int size) {
  TBitmap bitmap(size, size, pf32bit);
  // Returns before the canvas is made, as an empty bitmap has no first row for it to stand on.
  if (size <= 0) return bitmap;
  // A painter on the bitmap's own pixels. Hard edges: the switch tells
  // stroke from ground by black against any other colour.
  QImage canvas(bitmap.ScanLine(0), size, size, static_cast<qsizetype>(bitmap.BytesPerLine()),
                bitmap.Image().format());
  canvas.fill(Qt::white);
  QPainter p(&canvas);
  p.setRenderHint(QPainter::Antialiasing, false);
  const double s = size;
  const QPointF c(s / 2.0, s / 2.0);
  // At size 14 the radius is 5 and the pen round(1.75) = 2 wide, so a circle reaches 6 pixels from
  // the centre at 7 and stays inside.
  const double r = s / 2.0 - 2.0;
  QPen pen(Qt::black, std::max(1.0, std::round(s / 8.0)), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (icon) {
    case TSkinIcon::Reset: {
      // Three quarters of a circle, the arrowhead at its open end.
      const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
      // Qt counts sixteenths of a degree, counter-clockwise from three o'clock: the arc starts at
      // the top and ends at the right, leaving the upper right quarter open.
      p.drawArc(box, 90 * 16, 270 * 16);
      const QPointF tip(c.x(), c.y() - r);
      const double a = s / 4.0;
      p.setBrush(Qt::black);
      p.drawPolygon(QPolygonF({tip + QPointF(a, 0), tip + QPointF(-a / 3.0, -a), tip + QPointF(-a / 3.0, a)}));
      break;
    }
    case TSkinIcon::Menu: {
      for (int k = 0; k < 3; ++k) {
        const double y = s * (0.25 + 0.25 * k);
        p.drawLine(QPointF(2, y), QPointF(s - 3, y));
      }
      break;
    }
    case TSkinIcon::Highlights: {
      const double inner = r * 0.45;
      p.drawEllipse(c, inner, inner);
      for (int k = 0; k < 8; ++k) {
        const double t = k * std::numbers::pi / 4.0;
        p.drawLine(c + QPointF(std::cos(t), std::sin(t)) * (inner + 2), c + QPointF(std::cos(t), std::sin(t)) * r);
      }
      break;
    }
    case TSkinIcon::Shadows: {
      p.drawEllipse(c, r, r);
      QPainterPath lower;
      lower.moveTo(c.x() - r, c.y());
      // The sweep of 180 degrees from the left end runs through the bottom, so the path closes
      // along the horizontal diameter.
      lower.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 180, 180);
      lower.closeSubpath();
      p.fillPath(lower, Qt::black);
      break;
    }
    case TSkinIcon::GridSquare: {
      const double a = 2, b = s - 3, m = (a + b) / 2.0;
      p.drawRect(QRectF(a, a, b - a, b - a));
      p.drawLine(QPointF(m, a), QPointF(m, b));
      p.drawLine(QPointF(a, m), QPointF(b, m));
      break;
    }
    case TSkinIcon::GridCircle: {
      p.drawEllipse(c, r, r);
      p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
      p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
      break;
    }
  }
  return bitmap;
}
