#include "app/pages/WindowLayout.h"

#include <QWidget>

#include <algorithm>

#include "app/pages/ABGridLogic.h"

namespace {
using M = TWindowMetrics;
// Larger than any panel: the side the other direction allows.
constexpr int32_t Unbounded = 1 << 20;
}  // namespace

QSize MainWindowMinimumSize(bool separateImage) {
  // Room for the dock separators of the window's style.
  constexpr int32_t separators = 16;
  const int32_t image = separateImage ? 0 : M::ImageMinWidth;
  return {M::ToolsMinWidth + image + M::ExtLutDockWidth + separators, M::MinClientHeight};
}

int32_t MainWindowLeastWidth(const TWindowColumns& columns) {
  return columns.PagesLeast + std::max(M::ImageMinWidth, columns.BandLeast) + columns.Beside;
}

TColumnLeasts ColumnLeastsAt(int32_t width, const TWindowColumns& columns) {
  const int32_t shared = std::max(width - columns.Beside, 0);
  const int32_t picture = std::clamp(shared - columns.PagesLeast, 0, M::ImageMinWidth);
  // The band under the picture holds its column open whatever the picture
  // gives.
  const int32_t pages = std::clamp(shared - std::max(picture, columns.BandLeast), 0, columns.PagesLeast);
  return {pages, picture};
}

int32_t PagesColumnWidth(int32_t wanted, int32_t width, const TWindowColumns& columns) {
  const TColumnLeasts least = ColumnLeastsAt(width, columns);
  const int32_t most = width - columns.Beside - std::max(least.Picture, columns.BandLeast);
  return std::max(std::min(wanted, most), least.Pages);
}

int32_t FittedToolsWidth(int32_t sharedWidth, int32_t panelHeight, int32_t topPanelHeight, int32_t bottomPanelHeight,
                         int32_t signalPathMargin) {
  const TToolsPanelLayout tools = ToolsPanelLayout(QSize(M::ToolsMinWidth, panelHeight), topPanelHeight, bottomPanelHeight);
  const QRect ab = ABPageLayout(tools.PageControl.size(), signalPathMargin).ABPanel;
  // The plane as the panel's height allows it, and the width the panel
  // keeps beside a plane (the lightness strip, the threshold bar).
  const int32_t side = ABGridLayout(Unbounded, ab.height(), false, 0).Box1.width();
  const int32_t beside = M::ToolsMinWidth - ABGridLayout(M::ToolsMinWidth, Unbounded, false, 0).Box1.width();
  const int32_t pageMargin = tools.PageControl.width() - ab.width();
  const int32_t wanted = side + beside + pageMargin;
  const int32_t half = sharedWidth / 2;
  return std::max(M::ToolsMinWidth, std::min(wanted, half));
}

int32_t ToolsWidthLimit(int32_t fittedWidth) { return std::max(M::ToolsMaxWidth, fittedWidth); }

TToolsPanelLayout ToolsPanelLayout(QSize panel, int32_t topPanelHeight, int32_t bottomPanelHeight) {
  TToolsPanelLayout l;
  const int32_t w = std::max(panel.width(), 0), h = std::max(panel.height(), 0);
  l.PageSelector = QRect(4, 2, std::max(w - 8, 1), M::PageSelectorHeight - 4);
  const int32_t top = std::max(topPanelHeight, M::PageSelectorHeight);
  if (top > M::PageSelectorHeight) l.TopTools = QRect(0, M::PageSelectorHeight, w, top - M::PageSelectorHeight);

  const int32_t bottomRow = h - M::BottomRowHeight;
  l.Compare = QRect(4, bottomRow + 5, 80, 22);
  l.Tools = QRect(92, bottomRow + 4, std::max(std::min(440, w - 96), 1), 24);

  const int32_t pickerTop = bottomRow - M::PickerStripHeight;
  l.Brush = QRect(4, pickerTop + 4, M::BrushWidth, 26);
  const int32_t pickerLeft = l.Brush.right() + 5;
  l.Picker = QRect(pickerLeft, pickerTop + 2, std::max(w - pickerLeft - 4, 1), 30);

  // The image buttons keep a row of their own: beside the path they would
  // take the width its fuller pictures need at the narrowest panel.
  const int32_t buttonsTop = pickerTop - M::ImageButtonsRowHeight;
  l.ImageButtons = QRect(4, buttonsTop + (M::ImageButtonsRowHeight - M::ImageButtonHeight) / 2, std::max(w - 8, 1),
                         M::ImageButtonHeight);

  // The block-diagram layout's bottom panel holds the "+" and a taller path.
  const bool block = bottomPanelHeight > M::BottomRowHeight;
  const int32_t row = block ? bottomPanelHeight : M::SignalPathHeight + 4;
  const int32_t rowTop = buttonsTop - row;
  if (block) {
    l.AddEffect = QRect(4, rowTop + 10, M::AddEffectWidth, 22);
    const int32_t left = l.AddEffect.right() + 5;
    l.SignalPath = QRect(left, rowTop + 2, std::max(w - left - 4, 1), M::BlockSignalPathHeight);
  } else {
    l.SignalPath = QRect(4, rowTop + 2, std::max(w - 8, 1), M::SignalPathHeight);
  }
  l.PageControl = QRect(0, top, w, std::max(rowTop - top, 0));
  return l;
}

TABPageLayout ABPageLayout(QSize page, int32_t signalPathMargin) {
  TABPageLayout l;
  const int32_t W = page.width(), H = page.height();
  l.ABPanel = QRect(0, 0, std::max(W - 8, 0), std::max(H - signalPathMargin, 0));
  if (signalPathMargin >= M::SignalPathMargin) l.LowerTools = QRect(0, l.ABPanel.height(), W, signalPathMargin);
  return l;
}

TSquareGridPageLayout SquareGridPageLayout(QSize page, int32_t toolsHeight) {
  TSquareGridPageLayout l;
  const int32_t W = page.width(), H = page.height();
  const int32_t tallest = std::max(M::ChannelMixerToolsHeight, M::VolumeToolsHeight);
  const int32_t c = std::max(0, std::min(W - 22, H - tallest - 51));
  l.Side = c;
  const int32_t panelWidth = std::max(W - 8, 0);
  l.Panel = QRect(0, 0, panelWidth, c + toolsHeight + 41);
  // The square stands in the middle of the panel's width.
  l.Box = QRect(std::max((panelWidth - c) / 2, 4), 4, c, c);
  l.Tools = QRect(0, c + 8, panelWidth, toolsHeight);
  return l;
}

bool PlaceSquareGridPage(QSize page, int32_t toolsHeight, QWidget& box, QWidget& tools) {
  const TSquareGridPageLayout l = SquareGridPageLayout(page, toolsHeight);
  const bool resized = box.size() != l.Box.size();
  box.setGeometry(l.Box);
  tools.setGeometry(l.Tools);
  return resized;
}

TCLPageLayout CLPageLayout(QSize page) {
  TCLPageLayout l;
  const int32_t W = page.width(), H = page.height();
  const int32_t w = std::max(W - 8, 0), h = std::max(H - 131, 0);
  l.Panel = QRect(0, 0, w, h);
  l.Tools = QRect(0, std::max(H - 128, 0), w, M::CLToolsHeight);
  // Each plane square, as large as the panel holds it: a plane drawn wider
  // than tall would stretch the chroma against the lightness.
  if (w < h) {
    const int32_t side = std::max(std::min((h - 57) / 2, w - 11), 0);
    l.BoxLA = QRect(5, 28, side, side);
    l.BoxLB = QRect(5, 28 + side + 24, side, side);
  } else {
    const int32_t side = std::max(std::min((w - 16) / 2, h - 57), 0);
    l.BoxLA = QRect(5, 28, side, side);
    l.BoxLB = QRect(side + 10, 28, side, side);
  }
  return l;
}

int32_t MaskCurveWidth(int32_t pageWidth) { return std::max(pageWidth - M::MaskCurveMargin, 0); }

int32_t CommandButtonWidth(int32_t captionWidth) {
  return std::max(M::CommandButtonMinWidth, captionWidth + M::CommandButtonPadding);
}

std::vector<QRect> FlowOnShelves(const std::vector<QRect>& shelves, const std::vector<int32_t>& widths) {
  std::vector<QRect> placed(widths.size());
  size_t shelf = 0;
  int32_t x = shelves.empty() ? 0 : shelves.front().left();
  for (size_t i = 0; i < widths.size() && shelf < shelves.size(); ++i) {
    // Past the shelves that cannot take this button (an empty one takes none).
    while (shelf < shelves.size() && x + widths[i] - 1 > shelves[shelf].right()) {
      if (++shelf < shelves.size()) x = shelves[shelf].left();
    }
    if (shelf == shelves.size()) break;
    placed[i] = QRect(x, shelves[shelf].top(), widths[i], shelves[shelf].height());
    x += widths[i] + M::CommandButtonGap;
  }
  return placed;
}
