/*
 * Draws effect chains into a 400 by 160 bitmap and checks two results: the grid cell and flags
 * that drawing leaves in the blocks, and the pixel colours at places worked out from those cells.
 * Append builds a linear chain, which some tests then rewire with SetInput and OutputBlockIndex
 * before calling Draw. The hit tests take their points from the cells assigned by the last Draw,
 * so drawing has to come first. Bad links and a bad output index are checked through the captured
 * reports.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <string>
#include <vector>

#include "base/GuiApplicationForTests.h"
#include "pipeline/ChainTestUnits.h"
#include "pipeline/LUTEffectChain.h"
#include "pipeline/LUTEffectChainDiagram.h"
#include "pipeline/LutThreadsTestSupport.h"
#include "platform/TBitmap.h"

using namespace vantorel::test;

namespace {

// Pixels as 0xRRGGBB, the way the colours read in (R, G, B).
uint32_t Pixel(const TBitmap& bitmap, int x, int y) { return bitmap.Image().pixel(x, y) & 0xFFFFFF; }
constexpr uint32_t kBackground = 0x303030;
constexpr uint32_t kBorder = 0xC0A090;  // (192, 160, 144)
constexpr uint32_t kLink = 0x808080;
// Pixel centre of a grid cell, cells being 45 wide and 30 high: column 3, row 1 is at (170, 32).
// The checks below find a box's left border 18 pixels left of its centre and the incoming link 20
// pixels left.
int CellX(int col) { return 45 * col + 35; }
int CellY(int row) { return 30 * row + 2; }

class DiagramTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureGuiApplication();
    chain.InsertEffect(0, 0);
  }
  // Appends an active single-input unit after the output block.
  int32_t Append() {
    AppendTestUnit<TAffineTestUnit>(chain, "U" + std::to_string(chain.BlockCount()), 1.0f, 0.0f);
    return chain.BlockCount() - 1;
  }
  void Draw(int32_t highlight = -1) { chain.DrawSignalPath(bitmap, highlight); }
  const TLUTEffectBlock& B(int32_t i) const { return chain.Blocks[static_cast<size_t>(i)]; }

  TLUTEffectChain chain{nullptr, nullptr};
  TBitmap bitmap{400, 160, pf32bit};
  ReportCapture reports;
};

TEST_F(DiagramTest, LinearChainRunsRightToLeftFromColumnOfShownBlocks) {
  for (const bool hiddenInput : {false, true}) {
    SCOPED_TRACE(hiddenInput ? "input hidden" : "input shown");
    chain.Clear();
    chain.InsertEffect(0, 0);
    for (int k = 0; k < 3; ++k) Append();
    chain.Blocks[0].Hidden = hiddenInput ? 1 : 0;
    Draw();
    const int32_t n = hiddenInput ? 3 : 4;
    for (int32_t i = 0; i < chain.BlockCount(); ++i) {
      // Columns are counted back from the output block. With four shown blocks, blocks 0 to 3 take
      // columns 1 to 4; with the input block hidden they take 0 to 3, so it still gets a cell, but
      // is marked NotDrawn.
      EXPECT_EQ(B(i).GridColumn, n - (3 - i)) << "block " << i;
      EXPECT_EQ(B(i).GridRow, 1) << "block " << i;
      EXPECT_EQ(B(i).LaidOut, 1);
    }
    EXPECT_EQ(B(0).NotDrawn, hiddenInput ? 1 : 0);
    // The output box's left edge and the link running into it.
    EXPECT_EQ(Pixel(bitmap, CellX(n) - 18, CellY(1) + 8), kBorder);
    EXPECT_EQ(Pixel(bitmap, CellX(n) - 20, CellY(1)), kLink);
    // Nothing right of the output block.
    EXPECT_EQ(Pixel(bitmap, CellX(n) + 30, CellY(1)), kBackground);
    EXPECT_TRUE(Reports().empty());
  }
}

TEST_F(DiagramTest, LongerInput2BranchPushesInput1Left) {
  const int32_t a = Append();  // input 1 branch: input block, a
  const int32_t b = Append();  // input 2 branch: input block, b, c, d
  const int32_t c = Append();
  const int32_t d = Append();
  const int32_t m = Append();
  chain.Blocks[static_cast<size_t>(a)].SetInput(1, 0);
  // Append linked b to a. Pointing b at the input block instead starts the second branch, while c
  // and d keep their links to b and c.
  chain.Blocks[static_cast<size_t>(b)].SetInput(1, 0);
  chain.Blocks[static_cast<size_t>(m)].SetInput(1, a);
  chain.Blocks[static_cast<size_t>(m)].SetInput(2, d);
  chain.OutputBlockIndex = m;
  Draw();
  const int32_t x = chain.CountShownBlocks();
  EXPECT_EQ(B(m).GridColumn, x);
  // The path through input 2 has three blocks to the one on input 1, so a moves from x - 1 to x -
  // 3, level with b.
  EXPECT_EQ(B(a).GridColumn, x - 3);
  EXPECT_EQ(B(a).GridRow, 1);
  EXPECT_EQ(B(d).GridColumn, x - 1);
  EXPECT_EQ(B(c).GridColumn, x - 2);
  EXPECT_EQ(B(b).GridColumn, x - 3);
  for (int32_t i : {b, c, d}) EXPECT_EQ(B(i).GridRow, 2) << "block " << i;
  // Input 2 enters the block from below: the vertical run under its centre.
  EXPECT_EQ(Pixel(bitmap, CellX(x), CellY(1) + 20), kLink);
}

TEST_F(DiagramTest, BackwardLinkIsDimmed) {
  // Each channel is halved and 0x7F added to the lowest byte: 0x80 becomes 0x40, and 0x40 + 0x7F =
  // 0xBF. That byte is red here, which is why the image pixels below read 0xBF4040.
  EXPECT_EQ(diagram::DimmedLinkColor(0x808080), 0x4040BFu);
  EXPECT_EQ(diagram::DimmedLinkColor(0xFFFFFF), 0x7F7FFEu);
  EXPECT_EQ(diagram::DimmedLinkColor(0x000000), 0x00007Fu);
  {
    QImage image(400, 160, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter canvas(&image);
    DrawDiagramLink(canvas, 5, 1, 2, 1, 0, kLink);  // backward
    DrawDiagramLink(canvas, 1, 3, 4, 3, 0, kLink);  // forward
    canvas.end();
    // The horizontal run of each towards the target's left side.
    EXPECT_EQ(image.pixel(150, CellY(1)) & 0xFFFFFF, 0xBF4040u);
    EXPECT_EQ(image.pixel(45 * 4 + 10, CellY(3)) & 0xFFFFFF, kLink);
    // The bend sits 4 pixels right of the source box.
    EXPECT_EQ(image.pixel(45 * 5 + 57, CellY(1)) & 0xFFFFFF, 0xBF4040u);
  }
}

TEST_F(DiagramTest, MaskBlockTakesInput2IntoItsLowerCellFromTheLeft) {
  const int32_t a = Append();
  const int32_t b = Append();
  AppendTestUnit<TMaskTestUnit>(chain);
  const int32_t mask = chain.BlockCount() - 1;
  ASSERT_EQ(B(mask).HeightInRows, 2);
  chain.Blocks[static_cast<size_t>(b)].SetInput(1, 0);
  chain.Blocks[static_cast<size_t>(mask)].SetInput(1, a);
  chain.Blocks[static_cast<size_t>(mask)].SetInput(2, b);
  chain.Blocks[static_cast<size_t>(mask)].SetInput(3, -1);
  chain.OutputBlockIndex = mask;
  Draw();
  const int32_t x = B(mask).GridColumn;
  EXPECT_EQ(B(b).GridRow, 2);
  // Into the lower cell from the left, not into the bottom of the box.
  EXPECT_EQ(Pixel(bitmap, CellX(x) - 21, CellY(2)), kLink);
  EXPECT_EQ(Pixel(bitmap, CellX(x) - 18, CellY(2)), kBorder);
  EXPECT_EQ(Pixel(bitmap, CellX(x), CellY(2) + 20), kBackground);
  // The tall box reaches down to 44 pixels below the upper centre.
  EXPECT_EQ(Pixel(bitmap, CellX(x) - 18, CellY(1) + 43), kBorder);
  // The upper centre is at y = 32, so the box ends at y = 76: 75 is still border and 77 is
  // background.
  EXPECT_EQ(Pixel(bitmap, CellX(x) - 18, CellY(1) + 45), kBackground);
}

TEST_F(DiagramTest, HitTestFindsBlocksAndTheLinkLeftOfThem) {
  for (int k = 0; k < 3; ++k) Append();
  Draw();
  for (int32_t i = 0; i < chain.BlockCount(); ++i) {
    const int x = CellX(B(i).GridColumn), y = CellY(B(i).GridRow);
    EXPECT_EQ(chain.HitTest(x, y), i);
    if (i > 0) {
      // Codes of 100 + i stand for the link into input 1 of block i, and 200 + i for input 2. This
      // point is 5 pixels left of the box's border.
      EXPECT_EQ(chain.HitTest(x - 23, y), 100 + i) << "just left of block " << i;
    }
  }
  EXPECT_EQ(chain.HitTest(CellX(B(3).GridColumn) + 40, CellY(1)), -1);
  EXPECT_EQ(chain.HitTest(5, 5), -1);
  // The nearest block of a point in the gap leans to the closer centre.
  EXPECT_EQ(chain.NearestBlock(CellX(B(2).GridColumn) + 10, CellY(1) + 40, false), 2);
}

TEST_F(DiagramTest, NearestBlockOffersInput2LinkBelowTheRow) {
  const int32_t a = Append();
  const int32_t b = Append();
  const int32_t m = Append();
  chain.Blocks[static_cast<size_t>(b)].SetInput(1, 0);
  chain.Blocks[static_cast<size_t>(m)].SetInput(1, a);
  chain.Blocks[static_cast<size_t>(m)].SetInput(2, b);
  chain.OutputBlockIndex = m;
  Draw();
  const int x = CellX(B(m).GridColumn) - 14, y = CellY(1) + 28;
  // The last argument decides whether an input 2 link may be the answer; with false the same point
  // gives something else.
  EXPECT_EQ(chain.NearestBlock(x, y, true), 200 + m);
  EXPECT_NE(chain.NearestBlock(x, y, false), 200 + m);
}

TEST_F(DiagramTest, DraggedBlockFollowsTheMouseWhileItsLinksEndAtItsCell) {
  for (int k = 0; k < 2; ++k) Append();
  chain.DragSource = 2;
  chain.DragX = 300;
  chain.DragY = 120;
  Draw();
  const int x = CellX(B(2).GridColumn), y = CellY(B(2).GridRow);
  // Dragging does not change the layout: block 2 keeps column 3 and its link still ends there,
  // while the box is drawn around the mouse position.
  EXPECT_EQ(B(2).GridColumn, 3);
  EXPECT_EQ(Pixel(bitmap, 300 - 18, 120 + 8), kBorder);
  EXPECT_EQ(Pixel(bitmap, x - 18, y + 8), kBackground);
  EXPECT_EQ(Pixel(bitmap, x - 20, y), kLink);
}

TEST_F(DiagramTest, HighlightAndActiveBlockColours) {
  for (int k = 0; k < 2; ++k) Append();
  chain.ActiveBlock = 1;
  Draw(2);
  EXPECT_EQ(Pixel(bitmap, CellX(3) - 18, CellY(1) + 8), 0xFFFFFFu);  // highlighted border
  // Two pixels inside the left border, so this reads the fill and not the frame.
  EXPECT_EQ(Pixel(bitmap, CellX(2) - 16, CellY(1) + 10), 0x000000u);  // active block's fill
  EXPECT_EQ(Pixel(bitmap, CellX(3) - 16, CellY(1) + 10), kBackground);
  Draw(100 + 2);
  EXPECT_EQ(Pixel(bitmap, CellX(3) - 20, CellY(1)), 0xFFFFFFu);  // the highlighted link
  EXPECT_EQ(Pixel(bitmap, CellX(2) - 20, CellY(1)), kLink);
}

TEST_F(DiagramTest, WorkingModelUnitsAndUnitsHiddenWhileInactive) {
  Append();
  Append();
  chain.GetUnit(2)->ColorModel = 4;
  auto* first = static_cast<TAffineTestUnit*>(chain.GetUnit(1));
  // The flag alone does not hide the block: it stays drawn until its unit's Active is set to 0
  // below.
  chain.Blocks[1].HiddenInV1 = 1;
  Draw();
  EXPECT_EQ(Pixel(bitmap, CellX(3) - 18, CellY(1) + 8), 0x90A0C0u);  // (144, 160, 192)
  EXPECT_EQ(B(1).NotDrawn, 0);
  EXPECT_EQ(Pixel(bitmap, CellX(2) - 18, CellY(1) + 8), kBorder);
  first->Active->SetValue(0);
  Draw();
  EXPECT_EQ(B(1).NotDrawn, 1);
  // Its input takes over its cell, and the hit test passes it by.
  EXPECT_EQ(B(1).GridColumn, 2);
  // This undrawn block takes up no column of its own, so blocks 0 and 1 share column 2 and column
  // 1 stays empty.
  EXPECT_EQ(B(0).GridColumn, 2);
  EXPECT_EQ(chain.HitTest(CellX(2), CellY(1)), 0);
  EXPECT_EQ(Pixel(bitmap, CellX(1) - 18, CellY(1) + 8), kBackground);
}

TEST_F(DiagramTest, LinksBeyondTheChainAreReportedAndNotFollowed) {
  for (int k = 0; k < 2; ++k) Append();
  struct Case {
    int input;
    int32_t value;
  };
  for (const Case& c : {Case{1, 57}, Case{2, 57}, Case{3, 57}}) {
    SCOPED_TRACE(c.input);
    Reports().clear();
    // Puts the three links back in range, so that each case has one bad link and gives exactly one
    // report.
    chain.Blocks[2].SetInput(1, 1);
    chain.Blocks[2].SetInput(2, -1);
    chain.Blocks[2].SetInput(3, -1);
    chain.Blocks[2].SetInput(c.input, c.value);
    Draw();
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0], "Error in DrawBlock(2) - Input = 57");
    EXPECT_EQ(B(2).GridColumn, 3);
  }
}

TEST_F(DiagramTest, BadOutputIndexDrawsTheBackgroundAndReports) {
  Append();
  // Lays the blocks out first, so that LaidOut being 0 at the end shows that the failed drawing
  // cleared it.
  Draw();
  chain.OutputBlockIndex = 9;
  Reports().clear();
  Draw();
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0], "Error in TLUTEffectChain.DrawSignalPath, OutputBlock=9");
  EXPECT_EQ(Pixel(bitmap, 0, 0), 0x505050u);
  EXPECT_EQ(Pixel(bitmap, 399, 159), 0x505050u);
  // Samples the inside only, because the outermost pixels carry the 0x505050 frame.
  for (int x = 1; x < 399; x += 7)
    for (int y = 1; y < 159; y += 5) ASSERT_EQ(Pixel(bitmap, x, y), kBackground) << x << "," << y;
  for (const TLUTEffectBlock& b : chain.Blocks) EXPECT_EQ(b.LaidOut, 0);
}

}  // namespace
