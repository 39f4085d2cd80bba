#pragma once
// Drawing into the 16-bit image, as the skinned controls paint their faces,
// knobs, glyphs and shadows: shapes, lines, gradients, stamps, text and hex
// glyphs, three ways of laying one image over another, and the transfer into
// a bitmap. Coordinates are integer pixels, rectangles inclusive; colours
// are TRGBAPixel64 whose alpha is coverage or opacity. Pixels are solid:
// smooth edges come from text coverage, glyph levels and the blurs.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "base/Images64.h"

class QFont;
class TBitmap;

enum TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };

// A set of font styles.
struct TFontStyles {
  uint8_t Bits = 0;
  TFontStyles() = default;
  TFontStyles(std::initializer_list<TFontStyle> styles) {
    for (TFontStyle s : styles) Bits |= static_cast<uint8_t>(1u << s);
  }
  bool Has(TFontStyle s) const { return (Bits >> s) & 1u; }
};

// The compositing rules, per word in 32 (Multiply: 64) bits; the shifts
// divide by 65536, so an opaque source gives 65535 / 65536 of its value.
// Dst := (d * (65535 - s.A) + s * s.A) >> 16; alpha likewise with s.A as s.
void BlendOver64(TRGBAPixel64& dst, const TRGBAPixel64& src);
// Dst := (d * (65535 - s.A) + s.A * ((s * d) >> 16)) >> 16.
void BlendMultiply64(TRGBAPixel64& dst, const TRGBAPixel64& src);

// Shapes.
// Coordinates are limited into the image; the inclusive rectangle is filled.
void FillRect(TImage64& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TRGBAPixel64& color);
// Rows Cy + dy for dy = -Radius .. Radius, half-width Round(sqrt(R^2 - dy^2))
// less one, so the rows at +-Radius stay empty.
void FillCircle(TImage64& image, int32_t cx, int32_t cy, int32_t radius, const TRGBAPixel64& color);
void DrawRectangleRounded(TImage64& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t radius,
                          const TRGBAPixel64& color);
// One-pixel outline; edges outside the image are drawn on its border.
void DrawBevel(TImage64& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TRGBAPixel64& color);
// Black pixels (R = G = B = 0) next to a pixel with R > 0 become Color.
void DrawOutline(TImage64& image, const TRGBAPixel64& color);

// Lines through N + 1 points, N = max(|X2 - X1|, |Y2 - Y1|), point g at
// (X1 + g (X2 - X1) div N, Y1 + g (Y2 - Y1) div N); points outside are skipped.
void DrawLine(TImage64& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TRGBAPixel64& color);
// Adds R, G, B of Color, limited to 65535; alpha kept.
void DrawLineAdd(TImage64& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TRGBAPixel64& color);
// Point g is BlendRGBA64(From, To, Round(g / N * 256)).
void DrawGradientLine(TImage64& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TRGBAPixel64& fromColor,
                      const TRGBAPixel64& toColor);

// Gradients over the whole image.
// Linear along the vector (X1, Y1) -> (X2, Y2).
void DrawGradient(TImage64& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TRGBAPixel64& fromColor,
                  const TRGBAPixel64& toColor);
// Elliptical: CentreColor at the centre, EdgeColor from the ellipse outwards.
void DrawGradientRadial(TImage64& image, int32_t cx, int32_t cy, int32_t radiusX, int32_t radiusY,
                        const TRGBAPixel64& centreColor, const TRGBAPixel64& edgeColor);
// A frame from EdgeColor at the border to InnerColor BorderWidth inside,
// steep at the border (square root of the distance).
void DrawGradientBorder(TImage64& image, int32_t borderWidth, const TRGBAPixel64& innerColor,
                        const TRGBAPixel64& edgeColor);

// Stamps, text and glyphs.
// The bitmap centred on (X, Y) (moved, not cut, at the top-left): its non-
// black pixels become Fore, its black ones Back; a colour with alpha 0 is
// not drawn.
void DrawBitmap(TImage64& image, int32_t x, int32_t y, const TBitmap& bitmap, const TRGBAPixel64& backColor,
                const TRGBAPixel64& foreColor);
// Anti-aliased text centred in height on Y, and on X when Align is 2 (left
// edge otherwise). The pixels of the text box become Color with the glyph
// coverage as alpha (0 .. 65024), for a later compositing step. A positive
// FontHeight is the cell height, a negative one the character height.
// Needs a running QGuiApplication.
void DrawText(TImage64& image, int32_t x, int32_t y, const std::string& text, int32_t fontHeight, TFontStyles style,
              const TRGBAPixel64& color, uint8_t align);
// The font DrawText draws in at that height and style.
QFont ImageTextFont(int32_t fontHeight, TFontStyles style);
// A glyph stored as hex text, GlyphWidth / 2 digits a row, two bits a pixel
// (coverage 0..3, highest pair first), centred on X and hanging from Y.
// Replace writes Color with the coverage as alpha; otherwise R, G, B are
// mixed by coverage / 3 and alpha kept.
void DrawHexGlyph(TImage64& image, int32_t x, int32_t y, int32_t glyphWidth, const std::string& hex,
                  const TRGBAPixel64& color, bool replace);

// Compositing and output. Source pixels with alpha 0 are skipped; pixels
// that land outside the image are skipped.
void DrawImageBlended(TImage64& image, int32_t x, int32_t y, const TImage64& src);  // BlendOver64
void DrawImageOver(TImage64& image, int32_t x, int32_t y, const TImage64& src);     // BlendMultiply64
// Adds R, G, B of Src at the same coordinates, limited to 65535; alpha kept.
void DrawImageBlendedAdd(TImage64& image, const TImage64& src);
// Writes the image (bytes B, G, R = words >> 8) into a pf24bit or pf32bit
// bitmap from row TopRow down; rows and columns beyond the bitmap are
// skipped, other formats untouched, byte 3 of a pf32bit pixel kept.
void DrawOnBitmap(const TImage64& image, TBitmap& bitmap, int32_t topRow);
