#pragma once
// Where the parts of the main window go, as plain functions of the sizes
// so that a test can lay the window out at any size without widgets: the
// rows of the tools panel (page selector, pages, signal path, image
// buttons, picker strip, Compare and the tool selector), the pages whose
// boxes follow the page's size (A/B, C/L, channel mixer, volume, mask) and
// the rows of command buttons. Every fixed size is in TWindowMetrics; the
// rest follows from the sizes given.

#include <QRect>
#include <QSize>

#include <cstdint>
#include <vector>

class QWidget;

// The fixed sizes of the main window's parts, in pixels.
struct TWindowMetrics {
  // The page selector's strip above the pages (the top panel at start).
  static constexpr int32_t PageSelectorHeight = 26;
  // Compare and the tool selector under everything (the bottom panel at start).
  static constexpr int32_t BottomRowHeight = 32;
  // The colour picker's read-out and the replace tools' colour.
  static constexpr int32_t PickerStripHeight = 34;
  // The signal path under the pages: 88 high, 95 in the block-diagram layout.
  static constexpr int32_t SignalPathHeight = 88;
  static constexpr int32_t BlockSignalPathHeight = 95;
  // The block diagram's "+" beside the signal path.
  static constexpr int32_t AddEffectWidth = 24;
  // The image buttons' row under the signal path (open, paste, save, the
  // Photoshop exchange, the LUT export): as high as Compare's row holds it.
  static constexpr int32_t ImageButtonsRowHeight = 26;
  static constexpr int32_t ImageButtonHeight = 22;
  // A command button: as wide as its caption and the skin's edges, never
  // narrower than a short word; buttons of a row stand this far apart, and
  // rows of them one pitch below each other.
  static constexpr int32_t CommandButtonHeight = 20;
  static constexpr int32_t CommandButtonMinWidth = 44;
  static constexpr int32_t CommandButtonPadding = 14;
  static constexpr int32_t CommandButtonGap = 4;
  static constexpr int32_t CommandRowPitch = 24;
  // The tools panel (the splitter's left): its default and its range.
  static constexpr int32_t ToolsDefaultWidth = 576;
  static constexpr int32_t ToolsMinWidth = 560;
  static constexpr int32_t ToolsMaxWidth = 800;
  // The image keeps at least this much of the window's width.
  static constexpr int32_t ImageMinWidth = 150;
  // The external LUT's dock on the right.
  static constexpr int32_t ExtLutDockWidth = 184;
  // The height of the smallest window whose pages still show their tools.
  static constexpr int32_t MinClientHeight = 700;
  // Below the A/B panel: the basic panel, the raw and LOG tools.
  static constexpr int32_t SignalPathMargin = 144;
  // The tools under the square grids of the channel mixer and volume pages.
  static constexpr int32_t ChannelMixerToolsHeight = 176;
  static constexpr int32_t VolumeToolsHeight = 92;
  // The C/L page's tools panel under its two boxes.
  static constexpr int32_t CLToolsHeight = 128;
  // The mask page's curve boxes leave this much of the page's width.
  static constexpr int32_t MaskCurveMargin = 136;
  // The brush colour of the replace tools, left in the picker strip: too
  // narrow for a colour watch's numbers (60), so it shows its colour alone.
  static constexpr int32_t BrushWidth = 48;
};

// The smallest client size of the main window with the image beside the
// tools (SeparateImage: the image in a window of its own), with no tool
// window docked.
QSize MainWindowMinimumSize(bool separateImage);

// ---- the window's columns ----
// The main window stands in three columns: the pages at its left, the
// picture in the middle (the tool windows docked under it in a band as
// wide as it), and at its right the Ext. LUT panel with the tool windows
// docked under it. What the columns beside the pages and the picture take:
struct TWindowColumns {
  // The pages' column's least width that shows their panel whole: the
  // panel's, and where the window is too low for it the scroll bar beside.
  int32_t PagesLeast = TWindowMetrics::ToolsMinWidth;
  // The right column's least width and the separators between the columns.
  int32_t Beside = 0;
  // The least width of the tool windows docked under the picture: the
  // picture's column is never narrower.
  int32_t BandLeast = 0;
};

// The least width of a window whose pages show whole and whose picture
// keeps ImageMinWidth beside the tool windows docked in it: the least the
// window asks of the desktop.
int32_t MainWindowLeastWidth(const TWindowColumns& columns);

// The least widths of the pages' column and the picture in a window Width
// wide: PagesLeast and ImageMinWidth where the window holds them. A narrower window (a tiling desktop's tile, which
// holds no least) takes the picture's width first, down to nothing, and only
// then the pages', whose panel then scrolls in its column.
struct TColumnLeasts {
  int32_t Pages = 0;
  int32_t Picture = 0;
};
TColumnLeasts ColumnLeastsAt(int32_t width, const TWindowColumns& columns);

// The pages' column's width in a window Width wide: Wanted (the user's or
// the fitted width), as far as the picture's column keeps its least, and
// never below the pages' least there.
int32_t PagesColumnWidth(int32_t wanted, int32_t width, const TWindowColumns& columns);

// The tools panel's width that the window gives it unless the user chose
// one: as wide as the A/B page's plane must be to fill the page's height,
// square, in a panel PanelHeight high (the window's client height under the
// menu bar); never narrower than ToolsMinWidth, and never wider than half
// of SharedWidth (what the window leaves the pages and the picture beside
// its other columns at their least), so that the image keeps the larger
// part. The other
// arguments are ToolsPanelLayout's and ABPageLayout's.
int32_t FittedToolsWidth(int32_t sharedWidth, int32_t panelHeight, int32_t topPanelHeight, int32_t bottomPanelHeight,
                         int32_t signalPathMargin);
// The widest the user may drag the tools panel in a window of that width:
// ToolsMaxWidth, or the fitted width where the window gives more.
int32_t ToolsWidthLimit(int32_t fittedWidth);

// ---- the tools panel ----

struct TToolsPanelLayout {
  QRect PageSelector;
  // The A/B page's lower tools, above the pages in the block-diagram layout
  // (empty otherwise).
  QRect TopTools;
  QRect PageControl;
  QRect SignalPath;
  QRect AddEffect;  // empty outside the block-diagram layout
  // The image buttons' row under the signal path.
  QRect ImageButtons;
  QRect Brush;
  QRect Picker;
  QRect Compare;
  QRect Tools;
};
// TopPanelHeight and BottomPanelHeight are the window's (26 and 32 at
// start; 170 and 120 in the block-diagram layout, where the A/B page's lower
// tools stand above the pages and the signal path grows).
TToolsPanelLayout ToolsPanelLayout(QSize panel, int32_t topPanelHeight, int32_t bottomPanelHeight);

// ---- the pages ----

// The A/B page: the grid panel and, under it, the lower tools (empty when
// the margin is too small to hold them).
struct TABPageLayout {
  QRect ABPanel;
  QRect LowerTools;
};
TABPageLayout ABPageLayout(QSize page, int32_t signalPathMargin);

// The channel mixer and volume pages: a square grid of side c over the
// page's tools. Both pages keep the same c, made from the taller of the two
// tool panels, so switching between them does not jump.
struct TSquareGridPageLayout {
  int32_t Side = 0;
  QRect Panel;
  QRect Box;
  QRect Tools;
};
TSquareGridPageLayout SquareGridPageLayout(QSize page, int32_t toolsHeight);
// Places such a page's grid box and tools panel; true when the box's size
// changed (what is drawn behind it must be drawn again).
bool PlaceSquareGridPage(QSize page, int32_t toolsHeight, QWidget& box, QWidget& tools);

// The C/L page: the panel with its two boxes (stacked when the panel is
// taller than wide) and the tools panel under it.
struct TCLPageLayout {
  QRect Panel;
  QRect BoxLA;
  QRect BoxLB;
  QRect Tools;
};
TCLPageLayout CLPageLayout(QSize page);

// The mask page's curve boxes' width.
int32_t MaskCurveWidth(int32_t pageWidth);

// ---- rows of command buttons ----

// The width of a command button whose caption is CaptionWidth pixels wide.
int32_t CommandButtonWidth(int32_t captionWidth);

// Buttons of the given widths placed in order, left to right, on Shelves:
// the free stretches of rows, in the order they fill. A button that does not
// fit what its shelf has left starts the next shelf; one that no shelf holds
// uses them all up, so it and every button after it get an empty
// rectangle. Each button is as high as its shelf.
std::vector<QRect> FlowOnShelves(const std::vector<QRect>& shelves, const std::vector<int32_t>& widths);
