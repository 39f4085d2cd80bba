#pragma once
// The drawing primitives of the effect chain's block diagram. Blocks sit on a
// grid of cells 45 pixels wide and 30 high; cell (C, R) has its centre at
// (45 C + 35, 30 R + 2). A negative column names pixels instead: the centre
// is (-C, |R|). Colours are 0x00BBGGRR. The chain's own layout, drawing and
// hit tests are TLUTEffectChain::DrawSignalPath, HitTest and NearestBlock.
//
// Lines are drawn without antialiasing, so that every segment falls on the
// pixels its end points name; the labels use the painter's font machinery.

#include <cstdint>
#include <string>

class QPainter;

namespace diagram {
inline constexpr uint32_t BackgroundFill = 0x303030;    // (48, 48, 48)
inline constexpr uint32_t BackgroundBorder = 0x505050;  // (80, 80, 80)
inline constexpr uint32_t BlockFill = 0x303030;
inline constexpr uint32_t ActiveBlockFill = 0x000000;
inline constexpr uint32_t BlockBorder = 0x90A0C0;       // (192, 160, 144)
inline constexpr uint32_t ModelBlockBorder = 0xC0A090;  // (144, 160, 192): units in the working colour model
inline constexpr uint32_t Highlighted = 0xFFFFFF;
inline constexpr uint32_t ActiveLabel = 0xFFFFFF;
// A switched-off block's label: dimmer than a lit one, still read on the
// block's fill.
inline constexpr uint32_t InactiveLabel = 0xA0A0A0;
inline constexpr uint32_t LinkColor = 0x808080;

// The centre of a cell, or the pixel a negative column names.
int32_t CellX(int32_t Col);
int32_t CellY(int32_t Col, int32_t Row);
// A backward link's colour: every channel halved, then red raised by 127.
uint32_t DimmedLinkColor(uint32_t Color);
}  // namespace diagram

// The 36 by 28 box of a block, its label centred in it at font height 10.
void DrawDiagramBlock(QPainter& Canvas, int32_t Col, int32_t Row, const std::string& Label, uint32_t BorderColor,
                      uint32_t LabelColor, uint32_t FillColor);
// The 36 by 58 box of a two-row block; the label is laid out in lines,
// centred in the 45 by 30 box whose top-left corner is (x - 22, y), in the
// painter's current font.
void DrawDiagramBlockWrapped(QPainter& Canvas, int32_t Col, int32_t Row, const std::string& Label,
                             uint32_t BorderColor, uint32_t LabelColor, uint32_t FillColor);
// The bar over a block whose unit has an editor page.
void DrawDiagramMarker(QPainter& Canvas, int32_t Col, int32_t Row, uint32_t Color);
// An arrowed link from the right side of the source cell into the target
// cell: Kind 0 enters from the left, 1 from below, -1 from above. A target
// left of the source is drawn in the dimmed colour.
void DrawDiagramLink(QPainter& Canvas, int32_t FromCol, int32_t FromRow, int32_t ToCol, int32_t ToRow, int32_t Kind,
                     uint32_t Color);
