/*
 * Lines, frames, markers and ramps are written straight into the packed pixels, while text goes
 * through a QPainter. The three line routines share LimitLine, which fixes start, extent and step
 * count, and then test each point before writing it. The text routines share one tab stop measure,
 * so the width computed by TextLinesWidth agrees with where CanvasDrawTextLinesW puts its fields.
 * Images without pixels are left alone, and no state is kept between calls.
 */
#include "base/ImagesDrawing.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "base/ShowMessageUniversal.h"
#include "base/WideStringList.h"

namespace {

bool HasPixels(const TImage32& image) { return image.Data != nullptr && image.Width > 0 && image.Height > 0; }

bool Inside(const TImage32& image, int64_t x, int64_t y) {
  return x >= 0 && y >= 0 && x < image.Width && y < image.Height;
}

// Does no range check: callers limit the coordinates or ask Inside first. The 64-bit arguments
// keep y * Width from overflowing.
uint32_t& PixelAt(TImage32& image, int64_t x, int64_t y) { return image.Data[y * image.Width + x]; }

// The line's end points as the 8-bit routines limit them, and its step count.
struct LineSteps {
  // 64-bit because a step times an extent can pass 32 bits: 50000 * 50000 is 2.5 billion.
  int64_t X1, Y1, Dx, Dy, N;
};

// The start is limited from below only and the end from above only. Either may still lie outside
// the image, and Dx and Dy may be negative, so callers must test every point.
LineSteps LimitLine(const TImage32& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  LineSteps s;
  s.X1 = std::max(x1, 0);
  s.Y1 = std::max(y1, 0);
  const int64_t ex = std::min(x2, image.Width - 1), ey = std::min(y2, image.Height - 1);
  s.Dx = ex - s.X1;
  s.Dy = ey - s.Y1;
  s.N = std::max(std::abs(s.Dx), std::abs(s.Dy));
  return s;
}

template <typename Plot>
void SolidLine(TImage32& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, Plot plot) {
  const LineSteps s = LimitLine(image, x1, y1, x2, y2);
  // A line of a single point has N 0; the divisor must still be at least 1.
  const int64_t n = std::max<int64_t>(s.N, 1);
  for (int64_t g = 0; g <= n; ++g) {
    const int64_t x = s.X1 + g * s.Dx / n, y = s.Y1 + g * s.Dy / n;
    if (Inside(image, x, y)) plot(PixelAt(image, x, y));
  }
}

}  // namespace

void DrawLine(TImage32& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color) {
  if (!HasPixels(image)) return;
  try {
    SolidLine(image, x1, y1, x2, y2, [&](uint32_t& p) { p = color; });
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in TImage32.DrawLine");
  }
}

void DrawLineBlend(TImage32& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color) {
  if (!HasPixels(image)) return;
  // The mask drops the bits that the shift brings in from the neighbouring byte. Each quarter is
  // then at most 63 and the sum at most 252, so no channel carries into the next. An old value of
  // 200 under a colour value of 100 gives 50 * 3 + 25 = 175.
  const uint32_t quarter = (color >> 2) & 0x3F3F3Fu;
  try {
    SolidLine(image, x1, y1, x2, y2, [&](uint32_t& p) { p = ((p >> 2) & 0x3F3F3Fu) * 3 + quarter; });
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in TImage32.DrawLine");
  }
}

void DrawLineDashed(TImage32& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color) {
  if (!HasPixels(image)) return;
  try {
    const LineSteps s = LimitLine(image, x1, y1, x2, y2);
    // A single point is drawn here because the loop below divides by N.
    if (s.N == 0) {
      if (Inside(image, s.X1, s.Y1)) PixelAt(image, s.X1, s.Y1) = color;
      return;
    }
    // With N 5 this draws steps 0, 2 and 4, so the end point is drawn only when N is even.
    for (int64_t g = 0; g <= s.N / 2; ++g) {
      const int64_t x = s.X1 + 2 * g * s.Dx / s.N, y = s.Y1 + 2 * g * s.Dy / s.N;
      if (Inside(image, x, y)) PixelAt(image, x, y) = color;
    }
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in TImage32.DrawLineDashed");
  }
}

void DrawFrame(TImage32& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color) {
  if (!HasPixels(image)) return;
  // Each edge is checked on its own fixed coordinate, while the loops limit the running one;
  // together they keep the unchecked PixelAt inside the image.
  const bool top = y1 >= 0 && y1 < image.Height, bottom = y2 >= 0 && y2 < image.Height;
  const bool left = x1 >= 0 && x1 < image.Width, right = x2 >= 0 && x2 < image.Width;
  for (int32_t x = std::max(0, x1); x <= std::min(image.Width - 1, x2); ++x) {
    if (top) PixelAt(image, x, y1) = color;
    if (bottom) PixelAt(image, x, y2) = color;
  }
  for (int32_t y = std::max(0, y1) + 1; y <= std::min(image.Height - 1, y2) - 1; ++y) {
    if (left) PixelAt(image, x1, y) = color;
    if (right) PixelAt(image, x2, y) = color;
  }
}

void DrawCrossMarker(TImage32& image, int32_t x, int32_t y) {
  // The marker needs 7 by 7 pixels; a smaller image gets none.
  if (!HasPixels(image) || image.Width < 7 || image.Height < 7) return;
  // The arms reach 3 pixels each way, so in a width of 100 the centre is held to 3..96.
  x = std::min(std::max(x, 3), image.Width - 4);
  y = std::min(std::max(y, 3), image.Height - 4);
  for (int32_t d = -3; d <= 3; ++d) {
    PixelAt(image, x + d, y) = 0;
    PixelAt(image, x, y + d) = 0;
  }
}

void DrawHorizontalGradient(TImage32& image, uint8_t alpha) {
  if (!HasPixels(image)) return;
  for (int32_t x = 0; x < image.Width; ++x) {
    // Dividing by Width rather than Width - 1 means the last column stays below 255: at width 256
    // it is 254.
    const uint32_t grey = static_cast<uint32_t>(int64_t{x} * 255 / image.Width);
    const uint32_t p = uint32_t{alpha} << 24 | grey << 16 | grey << 8 | grey;
    for (int32_t y = 0; y < image.Height; ++y) PixelAt(image, x, y) = p;
  }
}

void FillVerticalGreyGradient(TImage32& image, int32_t top, int32_t bottom, uint8_t alpha) {
  if (!HasPixels(image)) return;
  // One row has no span to spread over: it gets Top.
  const int64_t span = std::max(image.Height - 1, 1);
  for (int32_t y = 0; y < image.Height; ++y) {
    // Multiplies before dividing to keep the fraction, and works for falling ramps too: from 200
    // to 100 over 5 rows, row 1 gets 200 - 100 / 4 = 175. The clamp keeps ends outside 0..255 from
    // spilling into other bytes.
    const auto grey = static_cast<uint32_t>(std::clamp<int64_t>(top + (int64_t{bottom} - top) * y / span, 0, 255));
    const uint32_t p = uint32_t{alpha} << 24 | grey << 16 | grey << 8 | grey;
    std::fill(image.Data + int64_t{y} * image.Width, image.Data + int64_t{y + 1} * image.Width, p);
  }
}

// One stop serves all lines so that their columns align, which is why the widest need of any line
// decides.
int32_t TextLinesTabStop(const QFontMetrics& metrics, const std::string& text) {
  // A gap as wide as a blank keeps a field from touching the next.
  constexpr int32_t kTabStop = 42;
  int32_t stop = kTabStop;
  TWideStringList lines;
  lines.SetTextBuf(text.c_str());
  const int32_t gap = metrics.horizontalAdvance(QChar(' '));
  for (int64_t i = 0; i < lines.GetCount(); ++i) {
    const QStringList fields = QString::fromUtf8(lines.Get(i)).split(QChar('\t'));
    // A field may reach to where the next field that shows something starts.
    qsizetype previous = -1;
    for (qsizetype k = 0; k < fields.size(); ++k) {
      if (fields[k].isEmpty()) continue;
      if (previous >= 0) {
        const int32_t need = metrics.horizontalAdvance(fields[previous]) + gap;
        // Empty fields between two shown ones lend their room, so the need is divided by the stops
        // crossed and rounded up. A field of 90 pixels with a 4 pixel gap and one empty field
        // after it needs (94 + 1) / 2 = 47 per stop.
        const auto steps = static_cast<int32_t>(k - previous);
        stop = std::max(stop, (need + steps - 1) / steps);
      }
      previous = k;
    }
  }
  return stop;
}

int32_t TextLinesWidth(const QFontMetrics& metrics, const std::string& text) {
  const int32_t stop = TextLinesTabStop(metrics, text);
  TWideStringList lines;
  lines.SetTextBuf(text.c_str());
  int32_t widest = 0;
  for (int64_t i = 0; i < lines.GetCount(); ++i) {
    const QStringList fields = QString::fromUtf8(lines.Get(i)).split(QChar('\t'));
    for (qsizetype k = 0; k < fields.size(); ++k)
      if (!fields[k].isEmpty())
        widest = std::max<int32_t>(widest, stop * static_cast<int32_t>(k) + metrics.horizontalAdvance(fields[k]));
  }
  return widest;
}

void CanvasDrawTextLinesW(QPainter& canvas, const std::string& text, int32_t x, int32_t y, int32_t boxWidth,
                          int32_t boxHeight, uint8_t align) {
  TWideStringList lines;
  lines.SetTextBuf(text.c_str());
  const QFontMetrics metrics(canvas.font());
  const int32_t tabStop = TextLinesTabStop(metrics, text);
  const int32_t lineHeight = metrics.height();
  const int64_t count = lines.GetCount();
  const int64_t total = count * lineHeight;
  for (int64_t i = 0; i < count; ++i) {
    const QString line = QString::fromUtf8(lines.Get(i));
    const int32_t w = metrics.horizontalAdvance(line);
    int32_t offset = 0;
    if (align == 2)
      offset = boxWidth / 2 - w / 2;
    else if (align == 1)
      offset = boxWidth - w;
    // A line wider than the box starts at its left edge rather than to the left of it.
    offset = std::max(offset, 0);
    // Three lines of height 20 in a box 100 high start 20, 40 and 60 below Y. A block taller than
    // the box sticks out above and below. The ascent is added when drawing because drawText takes
    // the baseline.
    const int64_t top = y + boxHeight / 2 + i * lineHeight - total / 2;
    const QStringList fields = line.split(QChar('\t'));
    for (qsizetype k = 0; k < fields.size(); ++k)
      canvas.drawText(static_cast<int>(x + offset + tabStop * k), static_cast<int>(top + metrics.ascent()), fields[k]);
  }
}

QRect TextBoxInside(const QFontMetrics& metrics, const QString& text, int32_t x, int32_t y, const QRect& area) {
  QRect box(x, y - metrics.ascent(), metrics.horizontalAdvance(text), metrics.height());
  // QRect's right() and bottom() are the last pixel inside, hence the + 1. The outer max is
  // applied last, so a box too large for the area keeps its left and top edges inside.
  box.moveLeft(std::max(area.left(), std::min(box.left(), area.right() + 1 - box.width())));
  box.moveTop(std::max(area.top(), std::min(box.top(), area.bottom() + 1 - box.height())));
  return box;
}

void DrawTextWithHalo(QPainter& canvas, const QRect& box, const QString& text, const QColor& colour,
                      const QColor& halo) {
  canvas.save();
  canvas.setPen(halo);
  // The halo is the text drawn at the eight one-pixel shifts. It must come before the coloured
  // text, which would otherwise be covered.
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (dx != 0 || dy != 0) canvas.drawText(box.translated(dx, dy), Qt::AlignCenter, text);
  canvas.setPen(colour);
  canvas.drawText(box, Qt::AlignCenter, text);
  canvas.restore();
}
