#include "app/ToolsColumn.h"

#include <QDockWidget>
#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStyle>

#include <algorithm>
#include <vector>

namespace {

// The docks the window shows in Area (but Except), or will once it shows:
// side by side they add up, with the separator between them; one over
// another, or sharing a place as tabs, the widest counts. (Of docks sharing
// a place the one in front is laid out there, the others out of sight.)
int32_t LeastWidthOfArea(const QMainWindow& window, Qt::DockWidgetArea area, int32_t edge, const QWidget* except) {
  struct TSpan {
    int32_t Left, Right, Least;
  };
  std::vector<TSpan> spans;
  std::vector<const QDockWidget*> counted;
  const auto shown = [&](const QDockWidget* d) {
    return d != except && d->isVisibleTo(&window) && !d->isFloating() &&
           window.dockWidgetArea(const_cast<QDockWidget*>(d)) == area;
  };
  for (QDockWidget* d : window.findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!shown(d) || std::find(counted.begin(), counted.end(), d) != counted.end()) continue;
    QList<QDockWidget*> place = window.tabifiedDockWidgets(d);
    place.prepend(d);
    TSpan span{0, 0, 0};
    for (const QDockWidget* tab : place) {
      if (!shown(tab)) continue;
      counted.push_back(tab);
      span.Least = std::max(span.Least, QWidgetItem(const_cast<QDockWidget*>(tab)).minimumSize().width());
      if (window.rect().intersects(tab->geometry())) span = {tab->x(), tab->geometry().right(), span.Least};
    }
    spans.push_back(span);
  }
  std::sort(spans.begin(), spans.end(), [](const TSpan& a, const TSpan& b) { return a.Left < b.Left; });
  int32_t width = 0;
  for (size_t i = 0; i < spans.size();) {
    // The docks one over another in this stretch of the area's width.
    TSpan group = spans[i];
    for (++i; i < spans.size() && spans[i].Left <= group.Right; ++i) {
      group.Right = std::max(group.Right, spans[i].Right);
      group.Least = std::max(group.Least, spans[i].Least);
    }
    width += (width > 0 ? edge : 0) + group.Least;
  }
  return width;
}

int32_t EdgeOf(const QMainWindow& window) {
  return window.style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, &window);
}

}  // namespace

TToolsColumn::TToolsColumn(QMainWindow& window, QDockWidget& dock, QScrollArea& scroll, QWidget& panel, TFitted fitted)
    : QObject(&window), FWindow(window), FDock(dock), FScroll(scroll), FPanel(panel), FFitted(std::move(fitted)) {
  setObjectName("ToolsColumn");
  window.installEventFilter(this);
}

void TToolsColumn::Choose(int32_t width) {
  FChosen = true;
  FChosenWidth = width;
  Fit();
}

void TToolsColumn::Follow() {
  FChosen = false;
  Fit();
}

int32_t TToolsColumn::Width() const { return FDock.width(); }

bool TToolsColumn::PictureBeside() const {
  // With the picture in a window of its own beside, the tools fill this one.
  // (Its middle is then empty, no wide.)
  return FWindow.centralWidget() && FWindow.centralWidget()->maximumWidth() > 0;
}

int32_t TToolsColumn::ScrollBarBeside() const {
  // A window too low for the panel scrolls it up and down: the scroll bar
  // stands beside it, not over it.
  const int32_t menu = FWindow.menuBar() ? FWindow.menuBar()->height() : 0;
  if (FPanel.minimumHeight() <= FWindow.height() - menu) return 0;
  return FScroll.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &FScroll);
}

TWindowColumns TToolsColumn::Columns() const {
  const int32_t edge = EdgeOf(FWindow);
  TWindowColumns columns;
  columns.PagesLeast = FPanel.minimumWidth() + ScrollBarBeside();
  // The separator between the pages and the picture, and those before the
  // docks at the right and beside the pages.
  columns.Beside = edge;
  for (const Qt::DockWidgetArea area : {Qt::RightDockWidgetArea, Qt::LeftDockWidgetArea})
    if (const int32_t least = LeastWidthOfArea(FWindow, area, edge, &FDock); least > 0) columns.Beside += least + edge;
  columns.BandLeast = std::max(LeastWidthOfArea(FWindow, Qt::TopDockWidgetArea, edge, nullptr),
                               LeastWidthOfArea(FWindow, Qt::BottomDockWidgetArea, edge, nullptr));
  return columns;
}

void TToolsColumn::Limit() {
  const int32_t bar = ScrollBarBeside();
  if (const int32_t most = FPanel.maximumWidth() < QWIDGETSIZE_MAX ? FPanel.maximumWidth() + bar : QWIDGETSIZE_MAX;
      FScroll.maximumWidth() != most)
    FScroll.setMaximumWidth(most);
  if (!PictureBeside()) {
    FDock.setMinimumWidth(FPanel.minimumWidth() + bar);
    return;
  }
  const TWindowColumns columns = Columns();
  const TColumnLeasts least = ColumnLeastsAt(FWindow.width(), columns);
  // The window's layout gives no column less than its least: the picture's
  // place its own, the column the pages', under which the panel scrolls.
  // (Each set on the window's own child, which the layout reads at once.)
  if (QWidget* picture = FWindow.centralWidget(); picture->minimumWidth() != least.Picture)
    picture->setMinimumWidth(least.Picture);
  if (FDock.minimumWidth() != least.Pages) FDock.setMinimumWidth(least.Pages);
  // The pages show whole at every height the window allows, and so need no
  // scroll bar at its least width.
  const int32_t menu = FWindow.menuBar() ? FWindow.menuBar()->height() : 0;
  if (const int32_t high = std::max(FWindow.minimumHeight() - menu, 0); FPanel.minimumHeight() != high)
    FPanel.setMinimumHeight(high);
  TWindowColumns allowed = columns;
  allowed.PagesLeast = FPanel.minimumWidth();
  // Never below the least the window asks for while it starts (before the
  // docks stand where they are kept): a window kept at a smaller least would
  // come back that much wider at the next start.
  if (const int32_t wide = std::max(MainWindowLeastWidth(allowed), MainWindowMinimumSize(false).width());
      FWindow.minimumWidth() != wide)
    FWindow.setMinimumWidth(wide);
  const int32_t width = Width();
  if (const int32_t kept = PagesColumnWidth(width, FWindow.width(), columns); kept != width) Apply(kept);
}

void TToolsColumn::Fit() {
  if (!PictureBeside()) return;
  // The panel stands under the menu bar, as high as the window's inside,
  // beside the picture and the other columns at their least (not at the
  // widths they happen to stand at while they change).
  const int32_t height = FWindow.height() - (FWindow.menuBar() ? FWindow.menuBar()->height() : 0);
  const int32_t fitted = FFitted(FWindow.width() - Columns().Beside, height);
  // A panel that fills a window of its own (the picture elsewhere) has no
  // upper bound to keep.
  if (FPanel.maximumWidth() < QWIDGETSIZE_MAX) FPanel.setMaximumWidth(ToolsWidthLimit(fitted));
  Limit();
  const int32_t wanted = std::clamp(FChosen ? FChosenWidth : fitted, FPanel.minimumWidth(),
                                    std::max(FPanel.minimumWidth(), FPanel.maximumWidth()));
  Apply(PagesColumnWidth(wanted + ScrollBarBeside(), FWindow.width(), Columns()));
}

void TToolsColumn::Apply(int32_t width) {
  // Told whatever width the dock shows: a dock held at a least that grew
  // just now stands wider than the window's layout has its place.
  FWindow.resizeDocks({&FDock}, {width}, Qt::Horizontal);
  // Laid out now, not a moment later: what follows the panel's size (the
  // pages, the picture) follows it before anything else happens.
  if (QLayout* layout = FWindow.layout()) layout->activate();
}

bool TToolsColumn::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &FWindow) return false;
  switch (event->type()) {
    case QEvent::Resize:
      Fit();
      break;
    case QEvent::LayoutRequest:
      // A tool window docked, moved or closed: the room beside the column
      // changed.
      Limit();
      break;
    case QEvent::MouseButtonPress:
      // The window's own face between its docks and the picture: the edge
      // the user drags.
      FPressed = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
      FPressWidth = Width();
      break;
    case QEvent::MouseButtonRelease:
      if (FPressed && Width() != FPressWidth) {
        FChosen = true;
        FChosenWidth = Width();
      }
      FPressed = false;
      break;
    default:
      break;
  }
  return false;
}
