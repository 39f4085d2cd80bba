#pragma once
// Tiny fixed glyphs stamped into an 8-bit image, so that the scopes can label
// their scales without fonts. Each stamper sets the pixels of its glyph in a
// 5 x 5 cell centred on (X, Y) to one packed colour. The centre is first
// moved inside the image: X to at least 2 and at most Width - 2 (Width - 3
// for glyphs that reach the cell's last column), Y to at least 2 and at most
// Height - 3. An image without pixels or smaller than 5 x 5 is not touched;
// that is reported as "Exception in Image_DrawLetter".
// There are no glyphs for 3, 7 and 9.

#include <cstdint>

#include "base/Images.h"

void StampGlyph0(const TImage32& image, int32_t x, int32_t y, uint32_t color);
void StampGlyph1(const TImage32& image, int32_t x, int32_t y, uint32_t color);
void StampGlyph2(const TImage32& image, int32_t x, int32_t y, uint32_t color);
void StampGlyph4(const TImage32& image, int32_t x, int32_t y, uint32_t color);
void StampGlyph5(const TImage32& image, int32_t x, int32_t y, uint32_t color);
void StampGlyph6(const TImage32& image, int32_t x, int32_t y, uint32_t color);
void StampGlyph8(const TImage32& image, int32_t x, int32_t y, uint32_t color);
void StampGlyphB(const TImage32& image, int32_t x, int32_t y, uint32_t color);
void StampGlyphC(const TImage32& image, int32_t x, int32_t y, uint32_t color);
void StampGlyphG(const TImage32& image, int32_t x, int32_t y, uint32_t color);
void StampGlyphL(const TImage32& image, int32_t x, int32_t y, uint32_t color);
void StampGlyphM(const TImage32& image, int32_t x, int32_t y, uint32_t color);
void StampGlyphR(const TImage32& image, int32_t x, int32_t y, uint32_t color);
void StampGlyphX(const TImage32& image, int32_t x, int32_t y, uint32_t color);
void StampGlyphY(const TImage32& image, int32_t x, int32_t y, uint32_t color);
void StampGlyphPercent(const TImage32& image, int32_t x, int32_t y, uint32_t color);
