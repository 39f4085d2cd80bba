/*
 * Draws an effect chain as a block diagram on a pixel grid and maps mouse positions back to what
 * was drawn. DrawSignalPath clears the layout marks and starts DrawBlock at the output block;
 * DrawBlock walks the inputs recursively, storing each reached block's cell and visibility before
 * drawing it and its links. HitTest and NearestBlock read those stored cells, so their answers
 * describe the latest drawing pass and go out of date when links change without a redraw. Blocks
 * are identified by index, and links by 100, 200 or 300 plus the index of the block that reads
 * them.
 */
#include "pipeline/LUTEffectChainDiagram.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <initializer_list>
#include <string>

#include "base/ImagesDrawing.h"
#include "base/ShowMessageUniversal.h"
#include "pipeline/LUTEffectChain.h"
#include "pipeline/LUTEffectFactory.h"
#include "platform/TBitmap.h"

namespace {

constexpr int32_t kColWidth = 45;
constexpr int32_t kRowHeight = 30;

QColor ToQColor(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

void SetPen(QPainter& canvas, uint32_t color) {
  QPen pen(ToQColor(color));
  // One pixel wide however the picture is scaled.
  pen.setWidth(1);
  pen.setCosmetic(true);
  canvas.setPen(pen);
}

// A filled box whose outline runs from (Left, Top) to (Right - 1, Bottom - 1):
// the right and bottom edges stay outside, as everywhere in the diagram.
void Rectangle(QPainter& canvas, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t pen,
               uint32_t fill) {
  // Nothing is drawn for an empty or inverted box. The one-pixel pen adds a pixel to the size
  // given to drawRect, hence the minus one there: a box from x - 18 to x + 18 passes 35 and covers
  // 36 pixels.
  if (right - left < 1 || bottom - top < 1) return;
  SetPen(canvas, pen);
  canvas.setBrush(ToQColor(fill));
  canvas.drawRect(left, top, right - left - 1, bottom - top - 1);
  canvas.setBrush(Qt::NoBrush);
}

void Polyline(QPainter& canvas, std::initializer_list<QPoint> points) {
  canvas.drawPolyline(points.begin(), static_cast<int>(points.size()));
}

// Inside a block's border: what a label may take of its width.
constexpr int32_t kLabelRoom = 32;
constexpr int32_t kLabelPixels = 10;
// Smaller text stops being legible; a label still too wide is drawn narrower.
constexpr int32_t kSmallestLabelPixels = 8;

// Tries 10, then 9, then 8 pixels until the text fits in kLabelRoom, and squeezes it horizontally
// if it is still too wide. The font is built from the canvas font and stays set on the canvas
// afterwards.
void DrawLabel(QPainter& canvas, int32_t x, int32_t y, const std::string& label, uint32_t color) {
  QFont font = canvas.font();
  const QString text = QString::fromUtf8(label);
  int32_t pixels = kLabelPixels;
  font.setPixelSize(pixels);
  while (pixels > kSmallestLabelPixels && QFontMetrics(font).horizontalAdvance(text) > kLabelRoom)
    font.setPixelSize(--pixels);
  canvas.setFont(font);
  SetPen(canvas, color);
  const QFontMetrics metrics(font);
  const int32_t w = metrics.horizontalAdvance(text);
  const int32_t h = metrics.height();
  if (w <= kLabelRoom) {
    // drawText takes the baseline, so the ascent is added to the top of the centred text box.
    canvas.drawText(x - w / 2 - 1, y - h / 2 - 1 + metrics.ascent(), text);
    return;
  }
  // The scale must not reach later drawing, hence save and restore. Translating first keeps the
  // origin in unscaled pixels, so only the glyphs shrink: a text 40 wide is scaled by 0.8 and
  // fills exactly 32 pixels.
  canvas.save();
  canvas.translate(x - kLabelRoom / 2 - 1, y - h / 2 - 1 + metrics.ascent());
  canvas.scale(double(kLabelRoom) / w, 1.0);
  canvas.drawText(0, 0, text);
  canvas.restore();
}

}  // namespace

// ---------------------------------------------------------------------------
// Primitives

int32_t diagram::CellX(int32_t Col) { return Col < 0 ? -Col : kColWidth * Col + 35; }
// A negative column turns the pair into a pixel position: column -120 with row 80 gives (120, 80),
// whereas column 2 with row 3 gives (125, 92). Column 0 is still a grid column.
int32_t diagram::CellY(int32_t Col, int32_t Row) { return Col < 0 ? std::abs(Row) : kRowHeight * Row + 2; }

// The mask clears each channel's lowest bit so that the shift cannot carry it into the channel
// below. A halved channel is at most 127, so adding 127 to red stays within 254: 0x808080 becomes
// 0x404040 and then 0x4040BF.
uint32_t diagram::DimmedLinkColor(uint32_t Color) {
  const uint32_t half = (Color & 0xFEFEFE) >> 1;
  return (half & 0xFFFF00) | ((half & 0xFF) + 127);
}

namespace {

// The block primitives at a centre in pixels.
void BlockAt(QPainter& canvas, int32_t x, int32_t y, bool wrapped, const std::string& label, uint32_t border,
             uint32_t labelColor, uint32_t fill) {
  if (!wrapped) {
    Rectangle(canvas, x - 18, y - 14, x + 18, y + 14, border, fill);
    DrawLabel(canvas, x, y, label, labelColor);
    return;
  }
  // The second row adds 30 pixels below the one-row box, so y remains the centre of the first row,
  // where the links for input 1 arrive.
  Rectangle(canvas, x - 18, y - 14, x + 18, y + 44, border, fill);
  SetPen(canvas, labelColor);
  CanvasDrawTextLinesW(canvas, label, x - 22, y, 45, 30, 2);
}

void MarkerAt(QPainter& canvas, int32_t x, int32_t y, uint32_t color) {
  SetPen(canvas, color);
  canvas.drawLine(x - 18, y - 16, x + 18, y - 16);
}

}  // namespace

void DrawDiagramBlock(QPainter& Canvas, int32_t Col, int32_t Row, const std::string& Label, uint32_t BorderColor,
                      uint32_t LabelColor, uint32_t FillColor) {
  BlockAt(Canvas, diagram::CellX(Col), diagram::CellY(Col, Row), false, Label, BorderColor, LabelColor, FillColor);
}

void DrawDiagramBlockWrapped(QPainter& Canvas, int32_t Col, int32_t Row, const std::string& Label,
                             uint32_t BorderColor, uint32_t LabelColor, uint32_t FillColor) {
  BlockAt(Canvas, diagram::CellX(Col), diagram::CellY(Col, Row), true, Label, BorderColor, LabelColor, FillColor);
}

void DrawDiagramMarker(QPainter& Canvas, int32_t Col, int32_t Row, uint32_t Color) {
  MarkerAt(Canvas, diagram::CellX(Col), diagram::CellY(Col, Row), Color);
}

// Works from grid cells only: the pixel form of a negative column is not understood here. The line
// leaves the source box at its right edge, 18 pixels from the centre, and turns 4 pixels further
// on, in the gap between columns.
void DrawDiagramLink(QPainter& Canvas, int32_t FromCol, int32_t FromRow, int32_t ToCol, int32_t ToRow, int32_t Kind,
                     uint32_t Color) {
  if (ToCol < FromCol) Color = diagram::DimmedLinkColor(Color);
  SetPen(Canvas, Color);
  const int32_t fromRight = kColWidth * FromCol + 53;
  const int32_t fromY = kRowHeight * FromRow + 2;
  const int32_t bendX = kColWidth * FromCol + 57;
  const int32_t toLeft = kColWidth * ToCol;
  const int32_t toY = kRowHeight * ToRow + 2;
  // The arrow head belongs to the same polyline: it runs to the tip, back along one wing, to the
  // tip again and out along the other wing.
  if (Kind == 0) {
    Polyline(Canvas, {QPoint(fromRight, fromY), QPoint(bendX, fromY), QPoint(bendX, toY), QPoint(toLeft + 16, toY),
                      QPoint(toLeft + 13, toY - 3), QPoint(toLeft + 16, toY), QPoint(toLeft + 12, toY + 4)});
    return;
  }
  // The sign mirrors the vertical approach. For a target in row 1, Kind 1 bends at y 56 and points
  // up to 48, below the box; Kind -1 bends at y 8 and points down to 18, the box's top edge.
  const int32_t s = Kind > 0 ? 1 : -1;
  const int32_t bendY = toY + 24 * Kind;
  const int32_t tipX = toLeft + 35;
  const int32_t tipY = kRowHeight * ToRow + 3 + 15 * s;
  Polyline(Canvas, {QPoint(fromRight, fromY), QPoint(bendX, fromY), QPoint(bendX, bendY), QPoint(tipX, bendY),
                    QPoint(tipX, tipY), QPoint(toLeft + 31, tipY + 4 * s), QPoint(tipX, tipY),
                    QPoint(toLeft + 40, tipY + 5 * s)});
}

// ---------------------------------------------------------------------------
// The chain's diagram

TRect TLUTEffectBlockLayout::GetRect() const {
  // The rectangle spans whole rows, so it is slightly taller than the drawn box: cell (1, 1) with
  // one row gives 62 to 98 across and 17 to 47 down, and two rows extend the bottom to 77. It
  // follows the stored cell, even while the block is being dragged.
  return MakeRect(kColWidth * GridColumn + 17, kRowHeight * GridRow - 13, kColWidth * GridColumn + 53,
                  kRowHeight * GridRow + kRowHeight * HeightInRows - 13);
}

void TLUTEffectChain::DrawSignalPath(TBitmap& Bitmap, int32_t Highlight) {
  // LaidOut is what stops DrawBlock from entering a block twice, so a mark left from the previous
  // pass would end the walk at the output block. Blocks the walk does not reach stay unmarked, and
  // NearestBlock leaves them out of its search for blocks.
  for (TLUTEffectBlock& b : Blocks) b.LaidOut = 0;
  TBitmapCanvas surface(Bitmap);
  if (!surface.Valid()) return;
  QPainter& canvas = surface.Painter();
  canvas.setRenderHint(QPainter::Antialiasing, false);
  Rectangle(canvas, 0, 0, Bitmap.Width(), Bitmap.Height(), diagram::BackgroundBorder, diagram::BackgroundFill);
  if (OutputBlockIndex < 0 || OutputBlockIndex >= BlockCount()) {
    ShowMessageProc("Error in TLUTEffectChain.DrawSignalPath, OutputBlock=" + std::to_string(OutputBlockIndex));
    return;
  }
  // The output block takes the start column and the walk places inputs to its left, which is why
  // the count of shown blocks serves as that column.
  DrawBlock(canvas, OutputBlockIndex, CountShownBlocks(), 1, Highlight);
}

void TLUTEffectChain::DrawBlock(QPainter& Canvas, int32_t I, int32_t X, int32_t Y, int32_t Highlight) {
  try {
    if (I < 0 || I >= BlockCount()) return;
    {
      TLUTEffectBlock& b = Blocks[static_cast<size_t>(I)];
      // A block feeding several others keeps the cell of its first visit. The mark is set before
      // any recursion, so links that form a loop also end here.
      if (b.LaidOut) return;
      b.GridColumn = X;
      b.GridRow = Y;
      b.LaidOut = 1;
    }
    TLUTProcessingUnit* unit = GetUnit(I);
    const bool active = unit != nullptr && unit->IsActive();
    // Looked up afresh after every recursion rather than held across it.
    auto block = [this, I]() -> TLUTEffectBlock& { return Blocks[static_cast<size_t>(I)]; };
    block().NotDrawn = (block().Hidden != 0 || (block().HiddenInV1 != 0 && !active)) ? 1 : 0;
    const bool drawn = block().NotDrawn == 0;
    // A block that is not drawn hands its own column on to its inputs. Its input 1 then shares its
    // cell, so a link from the hidden block's reader appears to start at the visible block behind
    // it.
    int32_t input1Col = X, input2Col = X;
    if (drawn) {
      const uint32_t label = active ? diagram::ActiveLabel : diagram::InactiveLabel;
      const uint32_t fill = I == ActiveBlock ? diagram::ActiveBlockFill : diagram::BlockFill;
      uint32_t border = unit != nullptr && unit->ColorModel == 4 ? diagram::ModelBlockBorder : diagram::BlockBorder;
      if (I == Highlight) border = diagram::Highlighted;
      // A dragged block follows the mouse; its cell, and so its links, stay.
      int32_t x = diagram::CellX(X), y = diagram::CellY(X, Y);
      if (DragSource == I && DragX >= 0) {
        x = DragX;
        y = DragY;
      }
      BlockAt(Canvas, x, y, block().HeightInRows != 1, block().Name, border, label, fill);
      if (block().EffectType < EffectHasEditor.size() && EffectHasEditor[block().EffectType])
        MarkerAt(Canvas, x, y, border);
      // Makes room on the main row for the branch below it. If the two path lengths are 5 and 3,
      // step is 3: input 1 goes three columns left, while input 2 starts one column left on the
      // next row. The lower limit of 1 keeps input 1 left of this block.
      const int32_t step = std::max(1, PathLength(I, true) - PathLength(I, false) + 1);
      input1Col = X - step;
      input2Col = X - 1;
    }
    // A link into a missing block is reported and not followed.
    auto inChain = [this, I](int32_t input) {
      // Tests the upper bound only; callers check for negative inputs first, because -1 simply
      // means not connected.
      if (input < BlockCount()) return true;
      ShowMessageProc("Error in DrawBlock(" + std::to_string(I) + ") - Input = " + std::to_string(input));
      return false;
    };
    // Highlight holds either a block index or a link number, in the numbering HitTest returns, so
    // one value can light up a block or a link.
    auto linkColor = [Highlight](int32_t id) { return Highlight == id ? diagram::Highlighted : diagram::LinkColor; };
    auto cellOf = [this](int32_t input) -> const TLUTEffectBlock& { return Blocks[static_cast<size_t>(input)]; };

    const int32_t input1 = block().Input1;
    if (input1 >= 0 && inChain(input1)) {
      // The recursion comes before the link because it fills in the source cell the link starts
      // from. A source already placed elsewhere keeps its cell, and the link goes there.
      DrawBlock(Canvas, input1, input1Col, Y, Highlight);
      if (drawn)
        DrawDiagramLink(Canvas, cellOf(input1).GridColumn, cellOf(input1).GridRow, X, Y, 0, linkColor(100 + I));
    }
    const int32_t input2 = block().Input2;
    const bool input2Valid = input2 != I && input2 >= 0 && inChain(input2);
    // Block 0 is not entered through input 2, so this branch cannot claim its cell; the link to it
    // is still drawn below.
    if (input2Valid && input2 > 0) DrawBlock(Canvas, input2, input2Col, Y + 1, Highlight);
    const int32_t input3 = block().Input3;
    // Input 3 gets a link but no recursion. It relies on a cell assigned by another path, so it
    // has to follow both walks above.
    if (input3 != I && input3 >= 0 && inChain(input3))
      DrawDiagramLink(Canvas, cellOf(input3).GridColumn, cellOf(input3).GridRow, X, Y, -1, linkColor(300 + I));
    if (input2Valid) {
      // A one-row block takes input 2 from below; a two-row block takes it from the left at its
      // second row, the row on which the branch was started.
      if (block().HeightInRows == 1)
        DrawDiagramLink(Canvas, cellOf(input2).GridColumn, cellOf(input2).GridRow, X, Y, 1, linkColor(200 + I));
      else
        DrawDiagramLink(Canvas, cellOf(input2).GridColumn, cellOf(input2).GridRow, X, Y + 1, 0, linkColor(200 + I));
    }
  } catch (const std::exception&) {
    ShowMessageProc("Exception in DrawBlock(" + std::to_string(I) + ")");
  }
}

namespace {

bool Contains(const TRect& r, int32_t x, int32_t y) {
  return x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom;
}
int32_t CentreX(const TRect& r) { return (r.Left + r.Right) / 2; }
int32_t CentreY(const TRect& r) { return (r.Top + r.Bottom) / 2; }

}  // namespace

// Boxes are tested before links, so a block lying across a link wins. Returns a block index, a
// link number or -1; among overlapping links the lowest reading block wins, and within it input 1
// before 2 before 3.
int32_t TLUTEffectChain::HitTest(int32_t X, int32_t Y) const {
  for (int32_t i = 0; i < BlockCount(); ++i) {
    const TLUTEffectBlock& b = Blocks[static_cast<size_t>(i)];
    if (!b.NotDrawn && Contains(b.GetRect(), X, Y)) return i;
  }
  for (int32_t i = 0; i < BlockCount(); ++i) {
    const TLUTEffectBlock& b = Blocks[static_cast<size_t>(i)];
    if (b.NotDrawn) continue;
    const TRect r = b.GetRect();
    // Between the input block's right edge and this block's centre.
    auto leftOf = [&](int32_t input, TRect& s) {
      if (input < 0 || input >= BlockCount()) return false;
      s = Blocks[static_cast<size_t>(input)].GetRect();
      return X > s.Right && X < CentreX(r);
    };
    TRect s;
    // With this block in cell (3, 1) and its input in cell (1, 1), x from 99 to 169 and y from 18
    // to 46 count as the input 1 link.
    if (leftOf(b.Input1, s) && Y > r.Top && Y < r.Top + 30) return 100 + i;
    if (leftOf(b.Input2, s) && Y > s.Top + 30) return 200 + i;
    if (leftOf(b.Input3, s) && Y < r.Top) return 300 + i;
  }
  return -1;
}

// Measures horizontal plus vertical distance to the block centres, with no upper limit, so any
// laid-out visible block gives a result however far away the point is. Equal distances keep the
// lower index. With WithInput2 a link number of 200 plus the index can win instead.
int32_t TLUTEffectChain::NearestBlock(int32_t X, int32_t Y, bool WithInput2) const {
  int32_t best = -1;
  int64_t bestDistance = 0;
  for (int32_t i = 0; i < BlockCount(); ++i) {
    const TLUTEffectBlock& b = Blocks[static_cast<size_t>(i)];
    if (b.NotDrawn || !b.LaidOut) continue;
    const TRect r = b.GetRect();
    // The 64-bit subtraction cannot overflow, whatever 32-bit coordinates come in.
    const int64_t d = std::abs(int64_t{X} - CentreX(r)) + std::abs(int64_t{Y} - CentreY(r));
    if (best < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  if (WithInput2) {
    for (int32_t i = 0; i < BlockCount(); ++i) {
      const TLUTEffectBlock& b = Blocks[static_cast<size_t>(i)];
      if (b.NotDrawn || b.Input2 < 0 || b.Input2 >= BlockCount()) continue;
      const TRect r = b.GetRect();
      const TRect s = Blocks[static_cast<size_t>(b.Input2)].GetRect();
      if (X > s.Right && X < CentreX(r) && Y > r.Top + 30 && Y < r.Top + 60) {
        // Only the vertical distance counts here, so a point far left along the link still
        // competes well. For a block in row 1, y 60 gives 28, measured from the centre at 32.
        const int64_t d = std::abs(int64_t{CentreY(r)} - Y);
        if (best < 0 || d < bestDistance) {
          best = 200 + i;
          bestDistance = d;
        }
      }
    }
  }
  return best;
}
