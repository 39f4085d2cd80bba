/*
 * Checks pixel by pixel how the drawing routines change a 16-bit-per-channel image: shapes, lines,
 * gradients, stamps, glyphs, compositing and text. Make allocates and fills a picture, a routine
 * draws into it, and At or Picture reads the result back for comparison with literal values. Those
 * values are exact integers, so a changed rounding rule or an inclusive edge turned exclusive
 * fails a test. Glyph shapes depend on the font, so the text tests check boxes and ranges instead,
 * and their fixture first starts the GUI application.
 */
#include "base/Images64Drawing.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>

#include <climits>
#include <string>
#include <vector>

#include "GuiApplicationForTests.h"
#include "ImagesTestSupport.h"
#include "platform/TBitmap.h"

using vantorel::test::ImageTest;
using vantorel::test::Owned64;

namespace {

const TRGBAPixel64 kBlack{0, 0, 0, 0};
// Four different channel values, so swapped or skipped channels cannot go unnoticed.
const TRGBAPixel64 kInk{1000, 2000, 3000, 4000};

class Image64DrawingTest : public ImageTest {
protected:
  // A failed ASSERT in here leaves only this helper; the calling test runs on.
  void Make(Owned64& img, int w, int h, TRGBAPixel64 colour = kBlack) {
    ASSERT_TRUE(TImage64::Alloc(*img, w, h));
    TImage64::Fill(*img, colour);
  }
};

// No range check: x equal to Width would silently reach into the next row.
TRGBAPixel64& At(Owned64& img, int x, int y) { return img->Data[y * img->Width + x]; }

// "#" for pixels equal to Ink, "." otherwise, one string a row.
std::vector<std::string> Picture(Owned64& img, const TRGBAPixel64& ink = kInk) {
  std::vector<std::string> rows;
  for (int y = 0; y < img->Height; ++y) {
    std::string row;
    for (int x = 0; x < img->Width; ++x) row += At(img, x, y) == ink ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

using Rows = std::vector<std::string>;

// The expected values fit (s * a + d * (65535 - a)) >> 16 for each channel, alpha included. The
// shift divides by 65536, not 65535, so opaque white over black ends at 65535 * 65535 >> 16 =
// 65534.
TEST_F(Image64DrawingTest, BlendRules) {
  TRGBAPixel64 d{0, 0, 0, 0};
  BlendOver64(d, TRGBAPixel64{65535, 65535, 65535, 65535});
  EXPECT_EQ(d, (TRGBAPixel64{65534, 65534, 65534, 65534}));
  TRGBAPixel64 half{40000, 20000, 0, 65535};
  BlendOver64(half, TRGBAPixel64{0, 65535, 65535, 32768});
  EXPECT_EQ(half, (TRGBAPixel64{19999, 42767, 32767, 49150}));
  TRGBAPixel64 m{65535, 32768, 1000, 65535};
  BlendMultiply64(m, TRGBAPixel64{32768, 65535, 65535, 65535});
  // Opaque multiply: (s * d) >> 16 scaled by 65535 / 65536.
  EXPECT_EQ(m, (TRGBAPixel64{32766, 32766, 998, 65533}));
  TRGBAPixel64 keep{5, 6, 7, 8};
  BlendMultiply64(keep, TRGBAPixel64{0, 0, 0, 0});
  EXPECT_EQ(keep, (TRGBAPixel64{4, 5, 6, 7})) << "alpha 0 still scales by 65535 / 65536";
}

// A pixel at exactly the radius on an axis stays out, so radius 2 fills 3 x 3 and radius 1 a
// single pixel. At radius 3 the offset (2, 1) is inside, while (2, 2), about 2.83 away, is not.
TEST_F(Image64DrawingTest, Circles) {
  Owned64 img;
  Make(img, 7, 7);
  FillCircle(*img, 3, 3, 2, kInk);
  EXPECT_EQ(Picture(img), (Rows{".......", ".......", "..###..", "..###..", "..###..", ".......", "......."}));
  Owned64 one;
  Make(one, 3, 3);
  FillCircle(*one, 1, 1, 1, kInk);
  EXPECT_EQ(Picture(one), (Rows{"...", ".#.", "..."}));
  Owned64 edge;
  Make(edge, 4, 3);
  FillCircle(*edge, 0, 0, 3, kInk);  // clipped at the corner
  EXPECT_EQ(Picture(edge), (Rows{"###.", "###.", "##.."}));
}

TEST_F(Image64DrawingTest, RectanglesAndBevels) {
  Owned64 img;
  Make(img, 6, 5);
  // Right and bottom are inclusive: limited to the image, columns 0 to 2 and rows 1 to 4 remain.
  FillRect(*img, -3, 1, 2, 99, kInk);
  EXPECT_EQ(Picture(img), (Rows{"......", "###...", "###...", "###...", "###..."}));
  Owned64 plain, rounded;
  Make(plain, 6, 5);
  Make(rounded, 6, 5);
  DrawRectangleRounded(*plain, 1, 0, 4, 4, 0, kInk);
  EXPECT_EQ(Picture(plain), (Rows{".####.", ".####.", ".####.", ".####.", ".####."}));
  DrawRectangleRounded(*rounded, 0, 0, 5, 4, 9, kInk);  // radius reduced to 5 div 2
  EXPECT_EQ(Picture(rounded), (Rows{"..##..", "######", "######", "######", "..##.."}));
  Owned64 small;
  Make(small, 9, 9);
  DrawRectangleRounded(*small, 0, 0, 8, 8, 3, kInk);
  EXPECT_EQ(Picture(small)[0], "...###...");
  EXPECT_EQ(Picture(small)[4], "#########");
  Owned64 low;
  Make(low, 8, 8);
  // The straight sides end at rows 11 and 3: the corner rows of the lower
  // end fall below the image and are left out instead of overrunning it.
  DrawRectangleRounded(*low, 0, 7, 7, 9, 4, kInk);
  EXPECT_EQ(Picture(low),
            (Rows{"........", "........", "........", "########", "########", ".######.", ".######.", "........"}));
  Owned64 bevel;
  Make(bevel, 5, 4);
  // The frame is limited to the image before it is drawn: the top moves from -2 to row 0, the
  // right side from 40 to column 4. Cut-off edges thus still appear, on the border.
  DrawBevel(*bevel, 1, -2, 40, 2, kInk);
  EXPECT_EQ(Picture(bevel), (Rows{".####", ".#..#", ".####", "....."}));
}

// Only the four direct neighbours of a lit pixel take the ink, and only if they are black. Ink
// written in this pass does not count as lit, or the outline would spread from (2, 0) to (1, 0).
TEST_F(Image64DrawingTest, OutlineAroundLitPixels) {
  Owned64 img;
  Make(img, 5, 3);
  At(img, 2, 1) = TRGBAPixel64{9, 0, 0, 0};
  At(img, 3, 0) = TRGBAPixel64{0, 5, 0, 0};  // not black, not lit: stays
  DrawOutline(*img, kInk);
  EXPECT_EQ(Picture(img), (Rows{"..#..", ".#.#.", "..#.."}));
  EXPECT_EQ(At(img, 3, 0), (TRGBAPixel64{0, 5, 0, 0}));
}

TEST_F(Image64DrawingTest, Lines) {
  Owned64 img;
  Make(img, 6, 4);
  // The row is x * 2 / 5 rounded down: x = 2 gives 0.8 and stays on row 0, x = 4 gives 1.6 and
  // stays on row 1.
  DrawLine(*img, 0, 0, 5, 2, kInk);
  EXPECT_EQ(Picture(img), (Rows{"###...", "...##.", ".....#", "......"}));
  Owned64 tiny;
  Make(tiny, 4, 4);
  DrawLine(*tiny, 5, 5, 5, 5, kInk);
  DrawLine(*tiny, -3, 1, 8, 1, kInk);
  EXPECT_EQ(Picture(tiny), (Rows{"....", "####", "....", "...."}));
  EXPECT_TRUE(Texts().empty());

  Owned64 add;
  Make(add, 3, 1, TRGBAPixel64{65000, 100, 65535, 77});
  DrawLineAdd(*add, 1, 0, 1, 0, TRGBAPixel64{1000, 2000, 3000, 4000});
  EXPECT_EQ(At(add, 1, 0), (TRGBAPixel64{65535, 2100, 65535, 77}));
  EXPECT_EQ(At(add, 0, 0), (TRGBAPixel64{65000, 100, 65535, 77}));

  Owned64 grad;
  Make(grad, 5, 1);
  DrawGradientLine(*grad, 0, 0, 4, 0, TRGBAPixel64{0, 0, 0, 0}, TRGBAPixel64{25600, 0, 0, 256});
  const uint16_t expect[] = {0, 6400, 12800, 19200, 25600};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(At(grad, x, 0).R, expect[x]) << x;
  DrawGradientLine(*grad, 2, 0, 9, 0, kInk, kInk);  // runs off the image: clipped
  EXPECT_EQ(Picture(grad), (Rows{"..###"}));
}

TEST_F(Image64DrawingTest, Gradients) {
  const TRGBAPixel64 from{0, 0, 0, 0}, to{25600, 51200, 256, 65535};
  Owned64 same;
  Make(same, 3, 2);
  // Start and end coincide, so there is no direction to measure along; the whole image takes the
  // first colour.
  DrawGradient(*same, 1, 1, 1, 1, from, to);
  for (int64_t i = 0; i < same->Size; ++i) EXPECT_EQ(same->Data[i], from);

  Owned64 lin;
  Make(lin, 5, 2);
  DrawGradient(*lin, 0, 0, 4, 0, from, to);
  EXPECT_EQ(At(lin, 0, 1), from);
  EXPECT_EQ(At(lin, 2, 1).R, 12800);
  EXPECT_EQ(At(lin, 4, 0), (TRGBAPixel64{25600, 51200, 256, 65535 * 256 >> 8}));

  Owned64 radial;
  Make(radial, 25, 25);
  // The first colour belongs to the centre, the second to distance 10 and everything beyond it.
  DrawGradientRadial(*radial, 12, 12, 10, 10, to, from);
  EXPECT_EQ(At(radial, 12, 12), to);
  EXPECT_EQ(At(radial, 22, 12), from);
  EXPECT_EQ(At(radial, 24, 24), from);
  EXPECT_EQ(At(radial, 17, 12).R, 12800) << "half way";

  Owned64 border;
  Make(border, 30, 30);
  const TRGBAPixel64 inner{25600, 0, 0, 0}, edge{0, 25600, 0, 0};
  DrawGradientBorder(*border, 10, inner, edge);
  EXPECT_EQ(At(border, 0, 15), edge);
  EXPECT_EQ(At(border, 29, 29), edge);
  EXPECT_EQ(At(border, 10, 15), inner);
  EXPECT_EQ(At(border, 15, 15), inner);
  TRGBAPixel64 blend;
  // Halfway in, at 5 of 10 pixels, the inner colour already weighs 181 of 256 and not 128, so the
  // ramp is not linear. R is 25600 * 181 / 256 = 18100 and G is 7500.
  BlendRGBA64(edge, inner, 181, blend);
  EXPECT_EQ(At(border, 5, 15), blend);
}

TEST_F(Image64DrawingTest, BitmapStampIsCentredAndMovedInside) {
  TBitmap stamp(3, 3, pf24bit);
  // 24-bit scan lines store blue, green, red, so byte 2 of a pixel is its red.
  stamp.ScanLine(1)[1 * 3 + 2] = 255;  // the centre pixel is red
  Owned64 img;
  Make(img, 6, 6, TRGBAPixel64{1, 1, 1, 1});
  const TRGBAPixel64 back{7, 7, 7, 7};
  DrawBitmap(*img, 3, 3, stamp, back, kInk);
  EXPECT_EQ(At(img, 3, 3), kInk);
  EXPECT_EQ(At(img, 2, 2), back);
  EXPECT_EQ(At(img, 1, 1), (TRGBAPixel64{1, 1, 1, 1}));
  Owned64 corner;
  Make(corner, 4, 4, TRGBAPixel64{1, 1, 1, 1});
  // Centred on (0, 0) the stamp would start at -1; it is shifted to 0 instead of being cut, which
  // puts its centre on (1, 1).
  DrawBitmap(*corner, 0, 0, stamp, TRGBAPixel64{7, 7, 7, 0}, kInk);  // back with alpha 0: not drawn
  EXPECT_EQ(Picture(corner), (Rows{"....", ".#..", "....", "...."}));
}

TEST_F(Image64DrawingTest, HexGlyphs) {
  Owned64 img;
  Make(img, 8, 3, TRGBAPixel64{300, 300, 300, 5});
  // Each hex digit holds two pixels of two bits, and the # is skipped: C is 3 then 0. Width 4
  // around X = 4 starts at column 2, so that is the one pixel drawn. With true, alpha becomes
  // 65535 instead of the colour's 4000.
  DrawHexGlyph(*img, 4, 0, 4, "#C0", kInk, true);
  EXPECT_EQ(At(img, 2, 0), (TRGBAPixel64{1000, 2000, 3000, 65535}));
  int changed = 0;
  for (int64_t i = 0; i < img->Size; ++i) changed += !(img->Data[i] == TRGBAPixel64{300, 300, 300, 5});
  EXPECT_EQ(changed, 1);

  // Two rows of W = 8 (4 digits): coverage levels 1, 2, 3 mixed into R, G, B.
  Owned64 mix;
  Make(mix, 8, 3, TRGBAPixel64{300, 300, 300, 5});
  // 1B is binary 00 01 10 11, the levels 0 to 3 from left to right. Level n mixes in n thirds of
  // the colour: R at level 1 is 300 + 2700 / 3 = 1200. With false, alpha keeps its 5. The trailing
  // FF would belong to row 3, below the image.
  DrawHexGlyph(*mix, 4, 1, 8, "## 1B00 0003 FF", TRGBAPixel64{3000, 0, 0, 9}, false);
  EXPECT_EQ(At(mix, 0, 1), (TRGBAPixel64{300, 300, 300, 5})) << "level 0";
  EXPECT_EQ(At(mix, 1, 1), (TRGBAPixel64{1200, 200, 200, 5})) << "level 1";
  EXPECT_EQ(At(mix, 2, 1), (TRGBAPixel64{2100, 100, 100, 5})) << "level 2";
  EXPECT_EQ(At(mix, 3, 1), (TRGBAPixel64{3000, 0, 0, 5})) << "level 3";
  EXPECT_EQ(At(mix, 7, 2), (TRGBAPixel64{3000, 0, 0, 5}));
  EXPECT_EQ(At(mix, 6, 2), (TRGBAPixel64{300, 300, 300, 5}));
}

TEST_F(Image64DrawingTest, Compositing) {
  Owned64 img, src;
  Make(img, 3, 2, TRGBAPixel64{0, 0, 0, 0});
  Make(src, 2, 2, TRGBAPixel64{65535, 65535, 65535, 65535});
  At(src, 0, 1).A = 0;
  DrawImageBlended(*img, 2, 0, *src);  // the right column lands outside
  EXPECT_EQ(At(img, 2, 0), (TRGBAPixel64{65534, 65534, 65534, 65534}));
  EXPECT_EQ(At(img, 2, 1), (TRGBAPixel64{0, 0, 0, 0})) << "alpha 0 is skipped";
  EXPECT_EQ(At(img, 1, 0), (TRGBAPixel64{0, 0, 0, 0}));

  Owned64 over;
  Make(over, 2, 1, TRGBAPixel64{65535, 65535, 65535, 65535});
  Owned64 grey;
  Make(grey, 2, 1, TRGBAPixel64{32768, 32768, 32768, 65535});
  // This follows the multiply rule, not blend-over: 65535 * 32768 >> 16 = 32767, scaled once more
  // to 32766. Blend-over would stop at 32767.
  DrawImageOver(*over, 1, 0, *grey);  // half of it outside: skipped
  EXPECT_EQ(At(over, 1, 0), (TRGBAPixel64{32766, 32766, 32766, 65533}));
  EXPECT_EQ(At(over, 0, 0), (TRGBAPixel64{65535, 65535, 65535, 65535}));

  Owned64 add, big;
  Make(add, 2, 2, TRGBAPixel64{60000, 1, 2, 3});
  Make(big, 3, 3, TRGBAPixel64{10000, 10, 20, 0});
  At(big, 1, 1).A = 1;
  // Source alpha acts as a switch and not as a weight: 1 is enough to add the full colour, 0
  // leaves the pixel alone. Sums clip at 65535 and destination alpha stays.
  DrawImageBlendedAdd(*add, *big);
  EXPECT_EQ(At(add, 1, 1), (TRGBAPixel64{65535, 11, 22, 3}));
  EXPECT_EQ(At(add, 0, 0), (TRGBAPixel64{60000, 1, 2, 3}));
}

TEST_F(Image64DrawingTest, OnBitmapFromTopRow) {
  Owned64 img;
  Make(img, 2, 8, TRGBAPixel64{0x1234, 0x5678, 0x9ABC, 0});
  TBitmap bmp(3, 15, pf24bit);
  // Drawing starts at bitmap row 10, so only 5 of the image's 8 rows fit. Each channel gives its
  // high byte, in the bitmap's blue, green, red order.
  DrawOnBitmap(*img, bmp, 10);
  EXPECT_EQ(bmp.ScanLine(9)[0], 0);
  for (int row = 10; row < 15; ++row) {
    const uint8_t* line = bmp.ScanLine(row);
    EXPECT_EQ(line[0], 0x9A);
    EXPECT_EQ(line[1], 0x56);
    EXPECT_EQ(line[2], 0x12);
    EXPECT_EQ(line[6], 0) << "beyond the image width";
  }
  TBitmap narrow(1, 2, pf32bit);
  narrow.ScanLine(0)[3] = 0xEE;
  DrawOnBitmap(*img, narrow, 0);
  EXPECT_EQ(narrow.ScanLine(0)[0], 0x9A);
  EXPECT_EQ(narrow.ScanLine(0)[3], 0xEE) << "byte 3 is kept";
  TBitmap grey(2, 2, pf8bit);
  DrawOnBitmap(*img, grey, 0);
  EXPECT_EQ(grey.ScanLine(0)[0], 0) << "other formats are untouched";
}

// Text needs fonts, which need the GUI application.
class Image64TextTest : public Image64DrawingTest {
protected:
  static void SetUpTestSuite() { vantorel::test::EnsureGuiApplication(); }
  struct Box {
    // Empty state: the first Add replaces all four values. The edges are inclusive, so a width is
    // Right - Left + 1.
    int Left = INT_MAX, Top = INT_MAX, Right = -1, Bottom = -1;
    void Add(int x, int y) {
      Left = std::min(Left, x), Top = std::min(Top, y), Right = std::max(Right, x), Bottom = std::max(Bottom, y);
    }
  };
};

TEST_F(Image64TextTest, CentredTextCoversItsExtentAroundThePoint) {
  const std::string text = "Hello World";
  for (uint8_t align : {uint8_t{0}, uint8_t{2}}) {
    Owned64 img;
    // The ink differs from this background in red, green and blue, so a written pixel is
    // recognised even where its alpha is 0.
    Make(img, 240, 100, TRGBAPixel64{1, 2, 3, 4});
    DrawText(*img, 120, 50, text, 20, TFontStyles{}, kInk, align);
    Box written, ink;
    uint16_t maxAlpha = 0;
    for (int y = 0; y < img->Height; ++y)
      for (int x = 0; x < img->Width; ++x) {
        const TRGBAPixel64& p = At(img, x, y);
        if (p == TRGBAPixel64{1, 2, 3, 4}) continue;
        ASSERT_EQ(p.R, kInk.R);
        ASSERT_EQ(p.B, kInk.B);
        written.Add(x, y);
        if (p.A > 0) ink.Add(x, y);
        maxAlpha = std::max(maxAlpha, p.A);
      }
    const int cx = written.Right - written.Left + 1;
    EXPECT_GT(cx, 60);
    EXPECT_EQ(written.Bottom - written.Top + 1, 41) << "box of 2 x height + 1 rows";
    if (align == 2)
      EXPECT_EQ(written.Left, 120 - cx / 2);
    else
      EXPECT_EQ(written.Left, 120);
    // The ink lies in the upper half of the box: the cell centred on Y.
    EXPECT_GE(ink.Top, written.Top);
    EXPECT_LE(ink.Bottom, 50 + 11);
    EXPECT_GE(ink.Top, 50 - 11);
    EXPECT_NEAR((ink.Top + ink.Bottom) / 2.0, 50, 4);
    // Alpha comes from the glyph coverage and not from the ink, whose own alpha is just 4000.
    EXPECT_GT(maxAlpha, 30000);
    EXPECT_LE(maxAlpha, 65024);
  }
}

TEST_F(Image64TextTest, PositiveHeightIsTheCellHeight) {
  Owned64 img;
  Make(img, 100, 60, TRGBAPixel64{1, 2, 3, 4});
  // The background alpha of 4 is above 0, so the loop below also asks for the ink's red before it
  // counts a pixel.
  DrawText(*img, 0, 30, "Ag", 24, TFontStyles{fsBold}, kInk, 0);
  Box ink;
  for (int y = 0; y < img->Height; ++y)
    for (int x = 0; x < img->Width; ++x)
      if (At(img, x, y).A > 0 && At(img, x, y).R == kInk.R) ink.Add(x, y);
  // Ascender to descender of "Ag" spans most of the cell, never more.
  EXPECT_LE(ink.Bottom - ink.Top + 1, 24);
  EXPECT_GE(ink.Bottom - ink.Top + 1, 16);
  EXPECT_TRUE(Texts().empty());
}

}  // namespace
