/*
 * Draws shapes, lines, gradients, text, glyphs and other images into 16-bit pixel buffers, and
 * copies such a buffer onto an 8-bit bitmap. The public drawing functions first return on an image
 * without pixels, then write through small helpers that do no such check themselves. Rectangles
 * pull their corners into the image, while lines, circles, text and pasted images leave out what
 * falls outside. Gradients work out a position from 0 to 1 and hand it to BlendRGBA64 as a weight
 * from 0 to 256. No state is kept between calls, so order matters only through the pixels already
 * drawn.
 */
#include "base/Images64Drawing.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <vector>

#include "base/ImageHolder.h"
#include "base/MiscPortable.h"
#include "base/ShowMessageUniversal.h"
#include "platform/PlatformMessages.h"
#include "platform/TBitmap.h"

namespace {

// The font that stands in for "Arial" wherever text is drawn into images.
constexpr const char* kImageTextFamily = "DejaVu Sans";

bool HasPixels(const TImage64& image) { return image.Data != nullptr && image.Width > 0 && image.Height > 0; }

// Takes 64-bit coordinates so that callers can add an offset to a 32-bit position without wrapping
// back into the image.
bool Inside(const TImage64& image, int64_t x, int64_t y) {
  return x >= 0 && y >= 0 && x < image.Width && y < image.Height;
}

// Does no bounds check: the caller must have limited the coordinates or asked Inside first. The
// 64-bit y also keeps y * Width from overflowing 32 bits.
TRGBAPixel64& PixelAt(TImage64& image, int64_t x, int64_t y) { return image.Data[y * image.Width + x]; }

// Moves a coordinate to the nearest edge instead of rejecting it, so a rectangle wholly outside
// still paints the border: with a width of 100, x from 200 to 300 becomes 99 to 99. The size must
// be at least 1 for the result to be a valid index.
int32_t LimitInto(int32_t v, int32_t size) { return std::max(std::min(v, size - 1), 0); }

// Min and max as the drawing code compares: the first unless the second is
// smaller (larger), so a NaN first argument yields the second.
float MinF2(float a, float b) { return b < a ? b : a; }

// std::clamp would pass a NaN through, and it would then be rounded to an integer weight. The
// gradients rely on NaN giving 0 when a zero length makes them divide 0 by 0.
float UnitOrZero(float t) {
  if (std::isnan(t)) return 0.0f;
  return std::clamp(t, 0.0f, 1.0f);
}

// Adds with saturation: the sum is formed in 32 bits, so 60000 + 10000 gives 65535 and does not
// wrap to 4464.
uint16_t AddWord(uint16_t a, uint16_t b) { return static_cast<uint16_t>(std::min(uint32_t{a} + b, 65535u)); }

// Alpha stays as it was; only the three colour words grow.
void AddRGB(TRGBAPixel64& p, const TRGBAPixel64& c) {
  p.R = AddWord(p.R, c.R);
  p.G = AddWord(p.G, c.G);
  p.B = AddWord(p.B, c.B);
}

// Calls Plot(x, y, g, n) for the points of a line: N = max(|dx|, |dy|),
// point g = (X1 + g dx div N, Y1 + g dy div N); one point when N = 0.
template <typename Plot>
void LinePoints(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Plot plot) {
  // Widened before subtracting, since the difference of two 32-bit coordinates may not fit in 32
  // bits.
  const int64_t dx = int64_t{x2} - x1, dy = int64_t{y2} - y1;
  const int64_t n = std::max(std::abs(dx), std::abs(dy));
  // A single point has to be handled apart, because the loop below divides by n.
  if (n == 0) {
    plot(int64_t{x1}, int64_t{y1}, int64_t{0}, int64_t{0});
    return;
  }
  // Both ends are included, and the longer axis moves by exactly one pixel a step, so the line has
  // no gaps and visits no point twice. The other axis truncates: from (0,0) to (4,2) the y values
  // are 0, 0, 1, 1, 2.
  for (int64_t g = 0; g <= n; ++g) plot(x1 + g * dx / n, y1 + g * dy / n, g, n);
}

template <typename PerPixel>
void ForEveryPixel(TImage64& image, PerPixel per) {
  for (int32_t y = 0; y < image.Height; ++y)
    for (int32_t x = 0; x < image.Width; ++x) per(x, y, PixelAt(image, x, y));
}

// Paints one row from xa to xb, both included. A row outside the image, or a span that is empty
// after clipping, paints nothing, and the circle and rounded rectangle count on that.
void FillRows(TImage64& image, int64_t y, int64_t xa, int64_t xb, const TRGBAPixel64& color) {
  if (y < 0 || y >= image.Height) return;
  xa = std::max<int64_t>(xa, 0);
  xb = std::min<int64_t>(xb, image.Width - 1);
  for (int64_t x = xa; x <= xb; ++x) PixelAt(image, x, y) = color;
}

}  // namespace

// A negative height is the pixel size itself, a positive one the height of the whole line, and 0
// keeps the default size of QFont. The GUI application must already exist, which DrawText checks
// before calling.
QFont ImageTextFont(int32_t fontHeight, TFontStyles style) {
  QFont font(kImageTextFamily);
  font.setBold(style.Has(fsBold));
  font.setItalic(style.Has(fsItalic));
  font.setUnderline(style.Has(fsUnderline));
  font.setStrikeOut(style.Has(fsStrikeOut));
  if (fontHeight < 0) {
    font.setPixelSize(-fontHeight);
  } else if (fontHeight > 0) {
    // A positive height asks for the whole cell (ascent + descent), so the
    // pixel size is scaled until the font's line comes out that tall.
    font.setPixelSize(fontHeight);
    // Measured at the requested size first, to learn the ratio of line height to pixel size. If 20
    // is asked for and the line comes out 24 tall, the size becomes 20 * 20 / 24 = 16.67, rounded
    // to 17.
    const int cell = QFontMetrics(font).height();
    if (cell > 0 && cell != fontHeight)
      font.setPixelSize(std::max(1, RoundHalfEven<int32_t>(double(fontHeight) * fontHeight / cell)));
  }
  return font;
}

// Mixes the source in by its own alpha. The two weights add up to 65535, so the sums fit in 32
// bits, but the shift divides by 65536: full white over white gives 65534. Alpha is mixed the same
// way, towards the source alpha: 32768 over 0 leaves 16384.
void BlendOver64(TRGBAPixel64& dst, const TRGBAPixel64& src) {
  const uint32_t a = src.A, ia = 65535u - a;
  dst.R = static_cast<uint16_t>((dst.R * ia + src.R * a) >> 16);
  dst.G = static_cast<uint16_t>((dst.G * ia + src.G * a) >> 16);
  dst.B = static_cast<uint16_t>((dst.B * ia + src.B * a) >> 16);
  dst.A = static_cast<uint16_t>((dst.A * ia + a * a) >> 16);
}

// Mixes the destination with the product of both pixels, weighted by source alpha, so it can only
// darken: 32768 times 32768 at full alpha gives 16383. The destination alpha is multiplied like a
// colour.
void BlendMultiply64(TRGBAPixel64& dst, const TRGBAPixel64& src) {
  const uint64_t a = src.A, ia = 65535u - a;
  auto mul = [&](uint64_t d, uint64_t s) { return static_cast<uint16_t>((d * ia + a * ((s * d) >> 16)) >> 16); };
  dst.R = mul(dst.R, src.R);
  dst.G = mul(dst.G, src.G);
  dst.B = mul(dst.B, src.B);
  dst.A = mul(dst.A, src.A);
}

// Both corners belong to the rectangle. Corners given in reverse order paint nothing, as they are
// not swapped.
void FillRect(TImage64& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TRGBAPixel64& color) {
  if (!HasPixels(image)) return;
  x1 = LimitInto(x1, image.Width);
  x2 = LimitInto(x2, image.Width);
  y1 = LimitInto(y1, image.Height);
  y2 = LimitInto(y2, image.Height);
  for (int32_t y = y1; y <= y2; ++y) FillRows(image, y, x1, x2, color);
}

void FillCircle(TImage64& image, int32_t cx, int32_t cy, int32_t radius, const TRGBAPixel64& color) {
  if (!HasPixels(image)) return;
  for (int64_t dy = -int64_t{radius}; dy <= radius; ++dy) {
    const int64_t y = cy + dy;
    if (y < 0 || y >= image.Height) continue;
    // Half the chord of the circle at this row, computed in double so that a large radius does not
    // overflow when squared.
    const int64_t s = RoundHalfEven(std::sqrt(std::max(0.0, double(radius) * radius - double(dy) * dy)));
    // The span leaves out both chord ends and is 2s - 1 pixels wide: for radius 5 and dy = 3, s is
    // 4 and the row runs from cx - 3 to cx + 3. At dy = ±radius s is 0 and the row is empty, so
    // radius 1 paints one pixel and radius 0 none.
    FillRows(image, y, cx - s + 1, cx + s - 1, color);
  }
}

void DrawRectangleRounded(TImage64& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t radius,
                          const TRGBAPixel64& color) {
  if (!HasPixels(image)) return;
  // The radius is limited by half the image, not by half the rectangle. With 0 the result is a
  // plain rectangle.
  const int32_t r = std::max(0, std::min({radius, image.Height / 2, image.Width / 2}));
  x1 = LimitInto(x1, image.Width);
  x2 = LimitInto(x2, image.Width);
  // From here on y1 and y2 are the rows of the corner centres, no longer the outer edges.
  y1 = LimitInto(y1, image.Height) + r;
  y2 = LimitInto(y2, image.Height) - r;
  // The corner rows of a radius larger than the rectangle can fall outside
  // the image; FillRows leaves such rows out.
  for (int32_t dy = 0; dy <= r; ++dy) {
    // The row is inset by r - s on each side: with r = 5 and dy = 3, s is 4 and the inset is 1
    // pixel. At dy = 0 the row has full width.
    const int64_t s = RoundHalfEven(std::sqrt(std::max(0.0, double(r) * r - double(dy) * dy)));
    FillRows(image, int64_t{y1} - dy, int64_t{x1} + r - s, int64_t{x2} - r + s, color);
    FillRows(image, int64_t{y2} + dy, int64_t{x1} + r - s, int64_t{x2} - r + s, color);
  }
  // Fills the part between the corner centres. Its first and last row were already painted at dy =
  // 0, which does no harm because the colour replaces instead of blending.
  for (int32_t y = y1; y <= y2; ++y) FillRows(image, y, x1, x2, color);
}

// Draws a frame one pixel thick in a single colour, with the edges on the limited corner
// coordinates.
void DrawBevel(TImage64& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TRGBAPixel64& color) {
  if (!HasPixels(image)) return;
  x1 = LimitInto(x1, image.Width);
  x2 = LimitInto(x2, image.Width);
  y1 = LimitInto(y1, image.Height);
  y2 = LimitInto(y2, image.Height);
  for (int32_t y = y1; y <= y2; ++y) PixelAt(image, x1, y) = PixelAt(image, x2, y) = color;
  for (int32_t x = x1; x <= x2; ++x) PixelAt(image, x, y1) = PixelAt(image, x, y2) = color;
}

void DrawOutline(TImage64& image, const TRGBAPixel64& color) {
  if (!HasPixels(image)) return;
  // Neighbours are tested on a copy. Reading the live image would make freshly coloured pixels
  // count as lit, and the outline would spread on across the background.
  const std::vector<TRGBAPixel64> before(image.Data, image.Data + image.Size);
  const int32_t w = image.Width, h = image.Height;
  // Only red decides whether a neighbour is lit, and positions outside the image count as unlit.
  auto lit = [&](int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < w && y < h && before[y * int64_t{w} + x].R != 0;
  };
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const TRGBAPixel64& p = before[y * int64_t{w} + x];
      // Only pixels black in all three colours are painted, so the outline lies around the shape
      // and not on it. Diagonal neighbours do not count, and alpha is ignored.
      if (p.R == 0 && p.G == 0 && p.B == 0 && (lit(x - 1, y) || lit(x + 1, y) || lit(x, y - 1) || lit(x, y + 1)))
        PixelAt(image, x, y) = color;
    }
}

void DrawLine(TImage64& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TRGBAPixel64& color) {
  if (!HasPixels(image)) return;
  LinePoints(x1, y1, x2, y2, [&](int64_t x, int64_t y, int64_t, int64_t) {
    if (Inside(image, x, y)) PixelAt(image, x, y) = color;
  });
}

// Brightens what is there, stopping at 65535. Since LinePoints visits no point twice, the colour
// is added just once to each pixel.
void DrawLineAdd(TImage64& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TRGBAPixel64& color) {
  if (!HasPixels(image)) return;
  LinePoints(x1, y1, x2, y2, [&](int64_t x, int64_t y, int64_t, int64_t) {
    if (Inside(image, x, y)) AddRGB(PixelAt(image, x, y), color);
  });
}

void DrawGradientLine(TImage64& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TRGBAPixel64& fromColor,
                      const TRGBAPixel64& toColor) {
  if (!HasPixels(image)) return;
  // Callers keep the line inside; a point outside is skipped, not written.
  LinePoints(x1, y1, x2, y2, [&](int64_t x, int64_t y, int64_t g, int64_t n) {
    if (!Inside(image, x, y)) return;
    // Halfway along, g / n is 0.5 and the weight 128; the last point gets 256, which yields
    // toColor exactly. A single point takes fromColor.
    const int32_t w = n == 0 ? 0 : RoundHalfEven<int32_t>(double(g) / n * 256);
    BlendRGBA64(fromColor, toColor, w, PixelAt(image, x, y));
  });
}

void DrawGradient(TImage64& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TRGBAPixel64& fromColor,
                  const TRGBAPixel64& toColor) {
  if (!HasPixels(image)) return;
  const double dx = double(x2) - x1, dy = double(y2) - y1;
  const float len = static_cast<float>(std::sqrt(dx * dx + dy * dy));
  const double len2 = double(len) * len;
  ForEveryPixel(image, [&](int32_t x, int32_t y, TRGBAPixel64& p) {
    // Projects the pixel onto the line from (x1, y1) to (x2, y2): for a line from x = 0 to 100, a
    // pixel at x = 25 gives 2500 / 10000 = 0.25, weight 64. Pixels before the start or past the
    // end take the plain end colours. If both points coincide, 0 / 0 makes the whole image
    // fromColor.
    const float t = UnitOrZero(static_cast<float>(((double(x) - x1) * dx + (double(y) - y1) * dy) / len2));
    BlendRGBA64(fromColor, toColor, RoundHalfEven<int32_t>(t * 256.0), p);
  });
}

void DrawGradientRadial(TImage64& image, int32_t cx, int32_t cy, int32_t radiusX, int32_t radiusY,
                        const TRGBAPixel64& centreColor, const TRGBAPixel64& edgeColor) {
  if (!HasPixels(image)) return;
  const double rx = radiusX, ry = radiusY;
  ForEveryPixel(image, [&](int32_t x, int32_t y, TRGBAPixel64& p) {
    const double ddx = double(x) - cx, ddy = double(y) - cy;
    // The distance from the centre measured in radii, so the edge colour is reached on an ellipse
    // and kept beyond it. With radiusX 100, a pixel 50 to the right of the centre has t = 0.5.
    const float t = UnitOrZero(static_cast<float>(std::sqrt(ddx * ddx / rx / rx + ddy * ddy / ry / ry)));
    BlendRGBA64(centreColor, edgeColor, RoundHalfEven<int32_t>(t * 256.0), p);
  });
}

void DrawGradientBorder(TImage64& image, int32_t borderWidth, const TRGBAPixel64& innerColor,
                        const TRGBAPixel64& edgeColor) {
  if (!HasPixels(image)) return;
  const float b = static_cast<float>(borderWidth);
  const int32_t w = image.Width, h = image.Height;
  ForEveryPixel(image, [&](int32_t x, int32_t y, TRGBAPixel64& p) {
    const float tx = MinF2(float(x) / b, float(w - 1 - x) / b);
    const float ty = MinF2(float(y) / b, float(h - 1 - y) / b);
    // The distance to the nearest side in border widths, limited to 1. The square root makes the
    // colour change fastest at the rim: with a border of 16, a pixel 4 in has 0.25, hence t = 0.5
    // and weight 128.
    const float t = std::sqrt(UnitOrZero(MinF2(tx, ty)));
    BlendRGBA64(edgeColor, innerColor, RoundHalfEven<int32_t>(t * 256.0), p);
  });
}

void DrawBitmap(TImage64& image, int32_t x, int32_t y, const TBitmap& bitmap, const TRGBAPixel64& backColor,
                const TRGBAPixel64& foreColor) {
  if (!HasPixels(image) || bitmap.Image().isNull()) return;
  const QImage& stamp = bitmap.Image();
  // The stamp is centred on (x, y), but at the left and top it is shifted to start at 0 instead of
  // being cut: a stamp 20 wide at x = 4 starts at 0, not -6. At the right and bottom it is cut,
  // and a negative row or column count simply draws nothing.
  x = std::max(0, x - bitmap.Width() / 2);
  y = std::max(0, y - bitmap.Height() / 2);
  const int32_t rows = std::min(bitmap.Height(), image.Height - y);
  const int32_t cols = std::min(bitmap.Width(), image.Width - x);
  for (int32_t i = 0; i < rows; ++i)
    for (int32_t j = 0; j < cols; ++j) {
      // The mask drops the alpha byte, so any pixel that is not black counts as lit.
      const bool lit = (stamp.pixel(j, i) & 0x00FFFFFFu) != 0;
      const TRGBAPixel64& c = lit ? foreColor : backColor;
      // A colour with alpha 0 leaves the image as it is, which lets a caller stamp only the lit or
      // only the unlit part.
      if (c.A != 0) PixelAt(image, x + j, y + i) = c;
    }
}

void DrawText(TImage64& image, int32_t x, int32_t y, const std::string& text, int32_t fontHeight, TFontStyles style,
              const TRGBAPixel64& color, uint8_t align) {
  if (text.empty() || !HasPixels(image)) return;
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    // Fonts need the GUI application; without it Qt would abort.
    ShowMessageProc("TImage64.DrawText: no GUI application to render text");
    return;
  }
  const QFont font = ImageTextFont(fontHeight, style);
  const QFontMetrics metrics(font);
  const QString line = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  const int32_t cx = metrics.horizontalAdvance(line);
  const int32_t cy = metrics.height();
  if (cx <= 0) return;
  // y is the vertical middle of the text line. x is its left end, or its middle when align is 2.
  y -= cy / 2;
  if (align == 2) x -= cx / 2;
  const int32_t boxHeight = std::max(fontHeight, 7) * 2 + 1;
  TImage32Holder held;
  TImage32& box = held.I;
  if (!TImage32::Alloc(box, cx, boxHeight)) return;
  // Mid grey stands for no text: 127 turns into alpha 0 below, and the black text into the highest
  // alpha.
  TImage32::Fill(box, 0xFF7F7F7Fu);
  {
    // The painter draws straight into the box's pixels.
    QImage canvas(reinterpret_cast<uchar*>(box.Data), box.Width, box.Height, qsizetype{box.Width} * 4,
                  QImage::Format_RGB32);
    // Declared after the canvas, so it is destroyed first. Both are gone before the box's pixels
    // are read.
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setFont(font);
    painter.setPen(QColor(0, 0, 0));
    // Qt takes the baseline here, so the ascent puts the top of the line at row 0.
    painter.drawText(0, metrics.ascent(), line);
  }
  for (int32_t col = 0; col < std::min(cx, box.Width); ++col)
    for (int32_t row = 0; row < box.Height; ++row) {
      const uint32_t p = box.Data[int64_t{row} * box.Width + col];
      const int32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF;
      if (r == 255 || !Inside(image, int64_t{x} + col, int64_t{y} + row)) continue;
      // The darker the mean of red and green, the higher the alpha: black gives 127 * 512 = 65024,
      // 64 gives 63 * 512 = 32256, and the grey background 0. The pixel is replaced and not
      // blended, so the background of the box also overwrites the image, with alpha 0.
      const int32_t m = (g + r) / 2;
      PixelAt(image, x + col, y + row) =
          TRGBAPixel64{color.R, color.G, color.B, static_cast<uint16_t>(std::max(0, 127 - m) * 512)};
    }
}

// Draws a glyph stored as hex digits, two bits a pixel and so four pixels to each pair of digits,
// row after row. x is the horizontal middle and y the top row.
void DrawHexGlyph(TImage64& image, int32_t x, int32_t y, int32_t glyphWidth, const std::string& hex,
                  const TRGBAPixel64& color, bool replace) {
  if (!HasPixels(image)) return;
  std::string digits = hex;
  for (int i = 0; i < 3 && !digits.empty() && digits[0] == '#'; ++i) digits.erase(0, 1);
  // Spaces must go before the loop, because a digit's index alone decides its row and column.
  digits.erase(std::remove(digits.begin(), digits.end(), ' '), digits.end());
  const int32_t rowDigits = glyphWidth / 2;
  // Also keeps the divisions by rowDigits below from dividing by 0.
  if (rowDigits < 2) return;
  const int32_t half = glyphWidth / 2;
  for (size_t d = 0; d + 1 < digits.size(); d += 2) {
    // With a glyphWidth of 16 a row has 8 digits, so the pair at index 10 lies in row 1 and starts
    // at pixel 4. A lone last digit is ignored.
    const int64_t row = static_cast<int64_t>(d) / rowDigits;
    const int64_t firstPixel = (static_cast<int64_t>(d) % rowDigits) / 2 * 4;
    const auto byte = static_cast<uint32_t>(HexToInt64(digits.substr(d, 2)) & 0xFF);
    for (int k = 0; k < 4; ++k) {
      // The highest two bits are the leftmost pixel: byte 0x1B gives the levels 0, 1, 2, 3.
      const uint32_t v = (byte >> (6 - 2 * k)) & 3u;
      const int64_t px = int64_t{x} + firstPixel + k - half, py = int64_t{y} + row;
      if (v == 0 || !Inside(image, px, py)) continue;
      TRGBAPixel64& p = PixelAt(image, px, py);
      if (replace) {
        // Levels 1, 2 and 3 become alpha 21845, 43690 and 65535.
        p = TRGBAPixel64{color.R, color.G, color.B, static_cast<uint16_t>(v * 65535u / 3)};
      } else {
        // Mixes in thirds: level 1 of 60000 over 0 gives 20000, and level 3 gives the colour
        // itself. Alpha is left alone in this mode.
        auto mix = [&](uint16_t c, uint16_t k2) { return static_cast<uint16_t>((c * (3 - v) + v * k2) / 3); };
        p.R = mix(p.R, color.R);
        p.G = mix(p.G, color.G);
        p.B = mix(p.B, color.B);
      }
    }
  }
}

namespace {

// Puts every pixel of src with some alpha onto image at (x, y) through
// combine; pixels that would land outside are skipped (callers keep src
// inside).
template <typename Combine>
void DrawImageWith(TImage64& image, int32_t x, int32_t y, const TImage64& src, Combine combine) {
  if (!HasPixels(image) || !HasPixels(src)) return;
  for (int32_t j = 0; j < src.Height; ++j)
    for (int32_t i = 0; i < src.Width; ++i) {
      const TRGBAPixel64& s = src.Data[int64_t{j} * src.Width + i];
      const int64_t px = int64_t{x} + i, py = int64_t{y} + j;
      // Skipping alpha 0 is more than a shortcut: the blends round down, so even a fully
      // transparent source would lower each non-zero word by one.
      if (s.A != 0 && Inside(image, px, py)) combine(PixelAt(image, px, py), s);
    }
}

}  // namespace

void DrawImageBlended(TImage64& image, int32_t x, int32_t y, const TImage64& src) {
  DrawImageWith(image, x, y, src, [](TRGBAPixel64& d, const TRGBAPixel64& s) { BlendOver64(d, s); });
}

// Despite the name this multiplies, so the source darkens the image; DrawImageBlended is the one
// that covers it.
void DrawImageOver(TImage64& image, int32_t x, int32_t y, const TImage64& src) {
  DrawImageWith(image, x, y, src, [](TRGBAPixel64& d, const TRGBAPixel64& s) { BlendMultiply64(d, s); });
}

// Adds from the top left corner, over the area both images share. Source alpha only switches a
// pixel on or off: with any non-zero value the colour is added at full strength.
void DrawImageBlendedAdd(TImage64& image, const TImage64& src) {
  if (!HasPixels(image) || !HasPixels(src)) return;
  for (int32_t j = 0; j < std::min(src.Height, image.Height); ++j)
    for (int32_t i = 0; i < std::min(src.Width, image.Width); ++i) {
      const TRGBAPixel64& s = src.Data[int64_t{j} * src.Width + i];
      if (s.A != 0) AddRGB(PixelAt(image, i, j), s);
    }
}

void DrawOnBitmap(const TImage64& image, TBitmap& bitmap, int32_t topRow) {
  if (!HasPixels(image)) return;
  const TPixelFormat format = bitmap.PixelFormat();
  // Only these two formats have the byte layout written below; a bitmap of another format is left
  // unchanged.
  if (format != pf24bit && format != pf32bit) return;
  const int step = format == pf24bit ? 3 : 4;
  // A narrower bitmap gets the columns it has room for.
  const int32_t cols = std::min(image.Width, bitmap.Width());
  for (int32_t r = 0; r < image.Height; ++r) {
    const int64_t row = int64_t{topRow} + r;
    // A negative topRow cuts off the top of the image: with -2, image row 2 lands on bitmap row 0.
    if (row < 0) continue;
    if (row >= bitmap.Height()) break;
    uint8_t* line = bitmap.ScanLine(static_cast<int>(row));
    if (!line) continue;
    const TRGBAPixel64* src = image.Data + int64_t{r} * image.Width;
    for (int32_t x = 0; x < cols; ++x) {
      // Bytes are stored blue, green, red. Image alpha is not used, and the fourth byte of a
      // 32-bit pixel keeps its value.
      line[x * step] = static_cast<uint8_t>(src[x].B >> 8);
      line[x * step + 1] = static_cast<uint8_t>(src[x].G >> 8);
      line[x * step + 2] = static_cast<uint8_t>(src[x].R >> 8);
    }
  }
}
