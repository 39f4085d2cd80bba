/*
 * Checks the routines that stamp single characters into an image, each against a five by five text
 * pattern. Every test fills a picture with a paper colour, stamps with an ink colour and compares
 * all pixels, so a stray write anywhere fails. Centres near or beyond the border are expected to
 * be moved inwards, and images too small for a cell to be left alone with a report.
 */
#include "base/Images_Letters.h"

#include <gtest/gtest.h>

#include "ImagesTestSupport.h"

using vantorel::test::ImageTest;
using vantorel::test::Owned32;

namespace {

using Stamper = void (*)(const TImage32&, int32_t, int32_t, uint32_t);

// Pairs a stamping routine with its expected pattern; the name only appears in failure messages.
struct Glyph {
  const char* Name;
  Stamper Stamp;
  const char* Rows;  // five rows of five columns, blank-separated
};

// The order matters: NamedPlacements picks "1" as entry 1 and "M" as entry 11.
const Glyph kGlyphs[] = {
    {"0", StampGlyph0, ".##.. #..#. #..#. #..#. .##.."}, {"1", StampGlyph1, "..#.. .##.. ..#.. ..#.. .##.."},
    {"2", StampGlyph2, "###.. ...#. ###.. #.... ####."}, {"4", StampGlyph4, "..##. .#.#. #..#. ####. ...#."},
    {"5", StampGlyph5, ".#### .#... .###. ....# .####"}, {"6", StampGlyph6, "..### .#... .###. .#..# .####"},
    {"8", StampGlyph8, ".##.. #..#. .##.. #..#. .##.."}, {"B", StampGlyphB, "###.. #..#. ###.. #..#. ###.."},
    {"C", StampGlyphC, ".##.. #..#. #.... #..#. .##.."}, {"G", StampGlyphG, ".##.. #..#. #.... #.##. .###."},
    {"L", StampGlyphL, ".#... .#... .#... .#... .###."}, {"M", StampGlyphM, "#...# ##.## #.#.# #...# #...#"},
    {"R", StampGlyphR, "###.. #..#. ###.. #..#. #..#."}, {"X", StampGlyphX, "#...# .#.#. ..#.. .#.#. #...#"},
    {"Y", StampGlyphY, "#...# .#.#. ..#.. ..#.. ..#.."}, {"%", StampGlyphPercent, "#...# ...#. ..#.. .#... #...#"},
};

// Ink and paper differ in all four bytes, so a pixel written only in part matches neither.
constexpr uint32_t kInk = 0xFF102030u;
constexpr uint32_t kPaper = 0x01020304u;

// A row takes six characters, five cells and a blank: row 2, column 3 is character 15.
bool Set(const char* rows, int r, int c) { return rows[r * 6 + c] == '#'; }

// Every pixel of the image is checked: the glyph's cells centred at (Cx, Cy)
// have the ink, everything else keeps the paper.
void ExpectGlyphAt(const TImage32& img, const Glyph& g, int cx, int cy) {
  for (int y = 0; y < img.Height; ++y)
    for (int x = 0; x < img.Width; ++x) {
      // Shifts by 2 so that the centre pixel falls on cell (2, 2).
      const int r = y - cy + 2, c = x - cx + 2;
      const bool inCell = r >= 0 && r < 5 && c >= 0 && c < 5;
      const uint32_t want = inCell && Set(g.Rows, r, c) ? kInk : kPaper;
      ASSERT_EQ(img.Data[y * img.Width + x], want) << "glyph " << g.Name << " at " << x << "," << y;
    }
}

class LettersTest : public ImageTest {
protected:
  // Disposes first, since Alloc on an image that still holds a block would report. The paper is
  // stored directly because Fill swaps red and blue.
  void Fresh(int w, int h) {
    TImage32::Dispose(*FImg);
    ASSERT_TRUE(TImage32::Alloc(*FImg, w, h));
    TImage32::Fill(*FImg, 0);
    for (int64_t i = 0; i < FImg->Size; ++i) FImg->Data[i] = kPaper;
  }
  Owned32 FImg;
};

TEST_F(LettersTest, EveryGlyphDrawsItsPatternAroundTheCentre) {
  for (const Glyph& g : kGlyphs) {
    Fresh(20, 20);
    g.Stamp(*FImg, 9, 11, kInk);
    ExpectGlyphAt(*FImg, g, 9, 11);
  }
  EXPECT_TRUE(Texts().empty());
}

TEST_F(LettersTest, CentreIsMovedInsideTheImage) {
  // Glyphs reaching column +2 stop at Width - 3, the others at Width - 2.
  for (const Glyph& g : kGlyphs) {
    bool wide = false;
    // A glyph with ink in its last column needs one more pixel on the right: in 20 columns its
    // centre stops at 17, otherwise at 18.
    for (int r = 0; r < 5; ++r) wide = wide || Set(g.Rows, r, 4);
    Fresh(20, 20);
    g.Stamp(*FImg, 19, 19, kInk);
    ExpectGlyphAt(*FImg, g, wide ? 17 : 18, 17);
    Fresh(20, 20);
    // On the left and top the limit is 2 for every glyph, even if its first column is blank.
    g.Stamp(*FImg, -40, 0, kInk);
    ExpectGlyphAt(*FImg, g, 2, 2);
  }
}

TEST_F(LettersTest, NamedPlacements) {
  Fresh(20, 20);
  StampGlyph1(*FImg, 0, 0, kInk);
  ExpectGlyphAt(*FImg, kGlyphs[1], 2, 2);
  Fresh(20, 20);
  StampGlyphM(*FImg, 19, 19, kInk);
  ExpectGlyphAt(*FImg, kGlyphs[11], 17, 17);
}

TEST_F(LettersTest, ImageSmallerThanACellIsReportedAndUntouched) {
  Fresh(4, 9);
  // The glyph has ink in only four columns, yet a width of 4 is refused because the whole cell
  // must fit.
  StampGlyph8(*FImg, 2, 2, kInk);
  for (int64_t i = 0; i < FImg->Size; ++i) ASSERT_EQ(FImg->Data[i], kPaper);
  Owned32 empty;
  StampGlyph0(*empty, 2, 2, kInk);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Exception in Image_DrawLetter", "Exception in Image_DrawLetter"}));
}

}  // namespace
