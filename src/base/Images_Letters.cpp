/*
 * Draws small fixed glyphs by writing one colour straight into an image's pixels. The macro turns
 * each five-string pattern into a public stamper that passes it to Stamp, which does the size
 * check, the clamping and the writing. Nothing is blended: unset cells keep the picture beneath.
 */
#include "base/Images_Letters.h"

#include <algorithm>

#include "base/ShowMessageUniversal.h"

namespace {

// Five rows of five columns (-2 .. +2), '#' set.
using GlyphRows = const char* const[5];

void Stamp(const TImage32& image, int32_t x, int32_t y, uint32_t color, GlyphRows rows) {
  if (!image.Data || image.Width < 5 || image.Height < 5) {
    ShowMessageLogged("Exception in Image_DrawLetter");
    return;
  }
  bool reachesLastColumn = false;
  for (int r = 0; r < 5; ++r) reachesLastColumn = reachesLastColumn || rows[r][4] == '#';
  // With column 4 unset the cell may hang one column over the right edge: at Width 10 X may be 8,
  // so columns 6 to 10 are addressed but only 6 to 9 written. A glyph using column 4 stops at X =
  // 7, since a write at column 10 would land in the next row.
  x = std::min(std::max(x, 2), image.Width - (reachesLastColumn ? 3 : 2));
  y = std::min(std::max(y, 2), image.Height - 3);
  for (int r = 0; r < 5; ++r) {
    // Widened before multiplying, so that a large image cannot overflow 32 bits.
    uint32_t* line = image.Data + int64_t{y - 2 + r} * image.Width + (x - 2);
    for (int c = 0; c < 5; ++c)
      if (rows[r][c] == '#') line[c] = color;
  }
}

}  // namespace

#define VANTOREL_GLYPH(name, r0, r1, r2, r3, r4)                           \
  void name(const TImage32& image, int32_t x, int32_t y, uint32_t color) { \
    static GlyphRows rows = {r0, r1, r2, r3, r4};                          \
    Stamp(image, x, y, color, rows);                                       \
  }

VANTOREL_GLYPH(StampGlyph0, ".##..", "#..#.", "#..#.", "#..#.", ".##..")
VANTOREL_GLYPH(StampGlyph1, "..#..", ".##..", "..#..", "..#..", ".##..")
VANTOREL_GLYPH(StampGlyph2, "###..", "...#.", "###..", "#....", "####.")
VANTOREL_GLYPH(StampGlyph4, "..##.", ".#.#.", "#..#.", "####.", "...#.")
VANTOREL_GLYPH(StampGlyph5, ".####", ".#...", ".###.", "....#", ".####")
VANTOREL_GLYPH(StampGlyph6, "..###", ".#...", ".###.", ".#..#", ".####")
VANTOREL_GLYPH(StampGlyph8, ".##..", "#..#.", ".##..", "#..#.", ".##..")
VANTOREL_GLYPH(StampGlyphB, "###..", "#..#.", "###..", "#..#.", "###..")
VANTOREL_GLYPH(StampGlyphC, ".##..", "#..#.", "#....", "#..#.", ".##..")
VANTOREL_GLYPH(StampGlyphG, ".##..", "#..#.", "#....", "#.##.", ".###.")
VANTOREL_GLYPH(StampGlyphL, ".#...", ".#...", ".#...", ".#...", ".###.")
VANTOREL_GLYPH(StampGlyphM, "#...#", "##.##", "#.#.#", "#...#", "#...#")
VANTOREL_GLYPH(StampGlyphR, "###..", "#..#.", "###..", "#..#.", "#..#.")
VANTOREL_GLYPH(StampGlyphX, "#...#", ".#.#.", "..#..", ".#.#.", "#...#")
VANTOREL_GLYPH(StampGlyphY, "#...#", ".#.#.", "..#..", "..#..", "..#..")
VANTOREL_GLYPH(StampGlyphPercent, "#...#", "...#.", "..#..", ".#...", "#...#")

#undef VANTOREL_GLYPH
