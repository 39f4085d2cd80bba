/*
 * Checks the 32-bit drawing routines and CanvasDrawTextLinesW. The shape tests fill an image
 * through Make, draw on it, and compare either the character map from Picture or single pixel
 * values. The text tests paint on a QImage and locate the dark pixels; the alignment test takes
 * its expected positions from the font metrics, so they follow the font in use.
 */
#include "base/ImagesDrawing.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <climits>
#include <string>
#include <vector>

#include "GuiApplicationForTests.h"
#include "ImagesTestSupport.h"

using vantorel::test::ImageTest;
using vantorel::test::Owned32;

namespace {

using Rows = std::vector<std::string>;
constexpr uint32_t kInk = 0x12345678;

class Image32DrawingTest : public ImageTest {
protected:
  void Make(Owned32& img, int w, int h, uint32_t fill = 0xFFFFFFFF) {
    ASSERT_TRUE(TImage32::Alloc(*img, w, h));
    TImage32::Fill(*img, fill);
  }
  Rows Picture(Owned32& img, uint32_t ink = kInk) {
    Rows rows;
    for (int y = 0; y < img->Height; ++y) {
      std::string row;
      for (int x = 0; x < img->Width; ++x) row += img->Data[y * img->Width + x] == ink ? '#' : '.';
      rows.push_back(row);
    }
    return rows;
  }
};

TEST_F(Image32DrawingTest, LinesStartInsideAndCoincidingEndsDrawOnePixel) {
  Owned32 img;
  Make(img, 5, 4);
  DrawLine(*img, -5, 2, 3, 2, kInk);
  DrawLine(*img, 4, 0, 4, 0, kInk);
  EXPECT_EQ(Picture(img), (Rows{"....#", ".....", "####.", "....."}));
  Owned32 clamp;
  Make(clamp, 4, 3);
  // Over the three steps to (3, 2) y is 0, 0.67, 1.33 and 2; dropping the fraction gives rows 0,
  // 0, 1 and 2.
  DrawLine(*clamp, 0, 0, 9, 9, kInk);  // the far end is lowered to (3, 2)
  EXPECT_EQ(Picture(clamp), (Rows{"##..", "..#.", "...#"}));
  Owned32 off;
  Make(off, 4, 3);
  // Ends beyond the sides the limits do not check: the points outside are
  // skipped, the ones inside drawn.
  DrawLine(*off, 6, 1, -3, 1, kInk);
  // Dashes count from the start at x 6, outside the image: steps 6, 4, 2 and 0 are drawn, so 2 and
  // 0 show.
  DrawLineDashed(*off, 6, 2, -3, 2, kInk);
  EXPECT_EQ(Picture(off), (Rows{"....", "####", "#.#."}));
}

TEST_F(Image32DrawingTest, DashedLineEverySecondStep) {
  Owned32 img;
  Make(img, 12, 1);
  DrawLineDashed(*img, 0, 0, 10, 0, kInk);
  EXPECT_EQ(Picture(img), (Rows{"#.#.#.#.#.#."}));
  Owned32 odd;
  Make(odd, 6, 1);
  DrawLineDashed(*odd, 0, 0, 5, 0, kInk);
  EXPECT_EQ(Picture(odd), (Rows{"#.#.#."}));
  Owned32 dot;
  Make(dot, 3, 3);
  DrawLineDashed(*dot, 1, 1, 1, 1, kInk);
  EXPECT_EQ(Picture(dot), (Rows{"...", ".#.", "..."}));
}

TEST_F(Image32DrawingTest, BlendedLineIsQuarterColour) {
  Owned32 img;
  Make(img, 2, 1, 0xFF808080);
  DrawLineBlend(*img, 0, 0, 1, 0, 0xFF0040FC);
  // Each colour is (3 * old + new) / 4: green is (3 * 0x80 + 0x40) / 4 = 0x70. The top byte ends
  // as 0 although both inputs have 0xFF.
  EXPECT_EQ(img->Data[0], 0x0060709Fu);
  EXPECT_EQ(img->Data[1], 0x0060709Fu);
}

TEST_F(Image32DrawingTest, FramesLeaveOutsideEdgesOut) {
  Owned32 img;
  Make(img, 5, 4);
  // The top edge at -1 is left out rather than moved to row 0, and the sides show only from row 1
  // down to the bottom edge.
  DrawFrame(*img, 1, -1, 3, 2, kInk);
  EXPECT_EQ(Picture(img), (Rows{".....", ".#.#.", ".###.", "....."}));
  Owned32 full;
  Make(full, 4, 3);
  DrawFrame(*full, 0, 0, 3, 2, kInk);
  EXPECT_EQ(Picture(full), (Rows{"####", "#..#", "####"}));
}

TEST_F(Image32DrawingTest, CrossMarkerKeptInside) {
  Owned32 img;
  Make(img, 100, 100);
  DrawCrossMarker(*img, 0, 0);
  int zeros = 0;
  for (int64_t i = 0; i < img->Size; ++i) zeros += img->Data[i] == 0;
  // The centre moves to (3, 3) so that arms of 3 fit; two lines of 7 sharing the centre make 13
  // pixels.
  EXPECT_EQ(zeros, 13);
  for (int d = -3; d <= 3; ++d) {
    EXPECT_EQ(img->Data[3 * 100 + 3 + d], 0u);
    EXPECT_EQ(img->Data[(3 + d) * 100 + 3], 0u);
  }
  Owned32 tiny;
  Make(tiny, 5, 9);
  DrawCrossMarker(*tiny, 2, 2);  // too narrow for the marker: untouched
  EXPECT_EQ(Picture(tiny, 0), Rows(9, "....."));
}

TEST_F(Image32DrawingTest, GreyRamps) {
  Owned32 img;
  Make(img, 4, 2);
  DrawHorizontalGradient(*img, 0x80);
  EXPECT_EQ(img->Data[0], 0x80000000u);
  // Grey is x * 255 / width, cut down: 255 / 4 = 63 and 3 * 255 / 4 = 191, so the last column
  // stays below 255.
  EXPECT_EQ(img->Data[1], 0x803F3F3Fu);
  EXPECT_EQ(img->Data[7], 0x80BFBFBFu);
  Owned32 v;
  Make(v, 2, 3);
  FillVerticalGreyGradient(*v, 10, 250, 7);
  EXPECT_EQ(v->Data[0], 0x070A0A0Au);
  // The vertical ramp divides by height - 1 and so reaches both ends: the middle row is 10 + 240 /
  // 2 = 130, or 0x82.
  EXPECT_EQ(v->Data[3], 0x07828282u);
  EXPECT_EQ(v->Data[5], 0x07FAFAFAu);
  Owned32 one;
  Make(one, 2, 1);
  FillVerticalGreyGradient(*one, 20, 250, 7);
  EXPECT_EQ(one->Data[1], 0x07141414u) << "a single row takes Top, no division by zero";
}

class CanvasTextTest : public Image32DrawingTest {
protected:
  // Runs once before the suite's first test; Qt needs a QGuiApplication before fonts and text are
  // used.
  static void SetUpTestSuite() { vantorel::test::EnsureGuiApplication(); }
};

// Left, top, right, bottom of the dark pixels in rows [top, bottom).
std::vector<int> InkBox(const QImage& img, int top, int bottom) {
  // Starts with an inverted box, so a range without dark pixels returns right = -1, which the
  // tests read as empty.
  int l = INT_MAX, t = INT_MAX, r = -1, b = -1;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qRed(img.pixel(x, y)) < 128) l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
  return {l, t, r, b};
}

TEST_F(CanvasTextTest, LinesAreAlignedInTheBoxAndCentredInHeight) {
  QImage canvas(300, 200, QImage::Format_RGB32);
  for (uint8_t align : {uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    QFont font("DejaVu Sans");
    font.setPixelSize(16);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetrics m(font);
    CanvasDrawTextLinesW(painter, "WWWW\r\nWW", 50, 20, 200, 100, align);
    painter.end();
    const int lh = m.height();
    const int top = 20 + 50 - lh;  // two lines centred on the box's middle
    const std::vector<int> first = InkBox(canvas, top, top + lh);
    const std::vector<int> second = InkBox(canvas, top + lh, top + 2 * lh);
    ASSERT_GE(first[2], 0) << int(align);
    ASSERT_GE(second[2], 0) << int(align);
    const int w1 = m.horizontalAdvance("WWWW"), w2 = m.horizontalAdvance("WW");
    // Align 2 centres, 1 sets right and 0 left, within the box width of 200.
    const int expect1 = align == 2 ? 100 - w1 / 2 : align == 1 ? 200 - w1 : 0;
    const int expect2 = align == 2 ? 100 - w2 / 2 : align == 1 ? 200 - w2 : 0;
    EXPECT_NEAR(first[0], 50 + expect1, 2) << int(align);
    EXPECT_NEAR(second[0], 50 + expect2, 2) << int(align);
    EXPECT_EQ(InkBox(canvas, 0, top)[2], -1) << "nothing above the block";
    EXPECT_EQ(InkBox(canvas, top + 2 * lh, 200)[2], -1) << "nothing below the block";
  }
}

TEST_F(CanvasTextTest, TabsStartFieldsFortyTwoPixelsApart) {
  QImage canvas(300, 60, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  QPainter painter(&canvas);
  QFont font("DejaVu Sans");
  font.setPixelSize(12);
  painter.setFont(font);
  painter.setPen(Qt::black);
  CanvasDrawTextLinesW(painter, "I\tI\tI", 10, 0, 10, 60, 0);
  painter.end();
  std::vector<int> columns;
  for (int x = 0; x < canvas.width(); ++x) {
    bool dark = false;
    for (int y = 0; y < canvas.height(); ++y) dark = dark || qRed(canvas.pixel(x, y)) < 128;
    if (dark && (columns.empty() || x > columns.back() + 5)) columns.push_back(x);
  }
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(columns[1] - columns[0], 42);
  EXPECT_EQ(columns[2] - columns[1], 42);
}

}  // namespace
