#pragma once
// What a user sees of the main window at the size it has: every control
// whole, none under another, the picture in the room the other columns
// leave. Shared by the tests that size the window offscreen and those that
// let a desktop size it.

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QWidget>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "app/MainFormTestSupport.h"
#include "app/pages/WindowLayout.h"
#include "controls/ControlWidget.h"
#include "controls/EnvelopeGraphBox.h"
#include "controls/GlyphSwitch.h"
#include "controls/GraphBox.h"
#include "controls/ImageWithZoom.h"
#include "controls/QelColorWatch.h"
#include "controls/QelImage.h"

namespace vantorel::test {

// What the layout places: the skinned controls and pictures as wholes (not
// their inner parts), and any other widget that holds nothing visible.
inline bool IsControl(QWidget* w) {
  return dynamic_cast<TControlWidget*>(w) || dynamic_cast<TQelPanel*>(w) || dynamic_cast<TEnvelopeGraphBox*>(w) ||
         dynamic_cast<TImageWithZoom*>(w) || dynamic_cast<TQelImage*>(w) || dynamic_cast<TGraphBox*>(w) ||
         qobject_cast<QMenuBar*>(w);
}

inline bool HasVisibleChildWidget(QWidget* w) {
  for (QObject* o : w->children())
    if (auto* c = qobject_cast<QWidget*>(o); c && !c->isWindow() && c->isVisible()) return true;
  return false;
}

struct TPlaced {
  QWidget* Widget;
  QRect InWindow;
};

inline void Collect(QWidget* w, QWidget* window, std::vector<TPlaced>& out) {
  if (!w->isVisible() || w->width() <= 0 || w->height() <= 0) return;
  if (w != window && (IsControl(w) || !HasVisibleChildWidget(w))) {
    out.push_back({w, QRect(w->mapTo(window, QPoint(0, 0)), w->size())});
    return;
  }
  for (QObject* o : w->children())
    if (auto* c = qobject_cast<QWidget*>(o); c && !c->isWindow()) Collect(c, window, out);
}

inline std::string Describe(const TPlaced& p) {
  std::ostringstream s;
  s << p.Widget->objectName().toStdString() << " [" << p.Widget->metaObject()->className() << "] (" << p.InWindow.x()
    << "," << p.InWindow.y() << " " << p.InWindow.width() << "x" << p.InWindow.height() << ")";
  return s.str();
}

// A scroll area's content: the area shows each part of it as it scrolls,
// so it may stand out of the area's sight.
inline bool IsScrolledContent(const QWidget& w) {
  const QWidget* viewport = w.parentWidget();
  const auto* area = viewport ? qobject_cast<const QAbstractScrollArea*>(viewport->parentWidget()) : nullptr;
  return area && area->viewport() == viewport;
}

inline QRect InWindow(const QWidget& w, const QWidget& window) { return {w.mapTo(&window, QPoint(0, 0)), w.size()}; }

// What a user sees of W: what every panel around it leaves of it.
inline QRect SeenPart(const QWidget& w, const QWidget& window) {
  QRect seen = InWindow(w, window);
  for (const QWidget* p = w.parentWidget(); p && p != &window; p = p->parentWidget()) seen &= InWindow(*p, window);
  return seen & window.rect();
}

// Every widget that shows lies inside its panel (a scroll area's content
// inside the area's reach), what a user sees of one control is never under
// another, and no button under the pages is left out for want of room.
inline void ExpectNothingCutOffOrCovered(TVantorelMainForm& window, const std::string& at) {
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (w->isWindow() || !w->isVisibleTo(&window) || w->width() <= 0 || w->height() <= 0 || IsScrolledContent(*w))
      continue;
    // A dock behind another's tab is laid out out of sight, wholly.
    const QWidget* parent = w->parentWidget();
    const QRect inside(QPoint(0, 0), parent->size());
    if (!inside.intersects(w->geometry())) continue;
    EXPECT_TRUE(inside.contains(w->geometry()))
        << at << ": " << Describe({w, InWindow(*w, window)}) << " sticks out of " << parent->objectName().toStdString()
        << " " << parent->width() << "x" << parent->height();
  }
  std::vector<TPlaced> placed;
  Collect(&window, &window, placed);
  ASSERT_GT(placed.size(), 20u) << at;
  for (size_t i = 0; i < placed.size(); ++i) {
    const QRect a = SeenPart(*placed[i].Widget, window);
    for (size_t j = i + 1; j < placed.size(); ++j)
      EXPECT_FALSE(a.intersects(SeenPart(*placed[j].Widget, window)))
          << at << ": " << Describe(placed[i]) << " and " << Describe(placed[j]) << " lie over each other";
  }
  for (const TGlyphSwitch* b : Parts(window).MainButtons())
    EXPECT_TRUE(b->isVisible()) << at << ": " << b->objectName().toStdString() << " left out";
}

// The picture takes the room the pages and the docks beside it leave. At a
// size the window allows: at least its least width, and the pages show
// whole. Only a size under that (a tiling desktop's tile) narrows the
// picture below it, and only one too narrow for the pages' least beside the
// picture's column, as narrow as the docks under it allow, scrolls them
// sideways.
inline void ExpectThePictureKeepsTheRoomLeft(TVantorelMainForm& form, const std::string& at) {
  // (A place of no width the layout holds out of sight.)
  const QRect picture = SeenPart(*Parts(form).ImagePanel(), form);
  const auto* pages = form.findChild<QDockWidget*>("ToolsDock");
  ASSERT_NE(pages, nullptr) << at;
  int right = form.width(), band = 0;
  for (QDockWidget* dock : form.findChildren<QDockWidget*>()) {
    if (!dock->isVisible() || dock->isFloating()) continue;
    if (form.dockWidgetArea(dock) == Qt::RightDockWidgetArea && form.rect().intersects(dock->geometry()))
      right = std::min(right, dock->geometry().left());
    if (form.dockWidgetArea(dock) == Qt::BottomDockWidgetArea)
      band = std::max({band, dock->minimumWidth(), dock->minimumSizeHint().width()});
  }
  const int room = right - pages->geometry().right() - 1;
  EXPECT_GE(picture.width(), room - 12) << at << ": the picture takes " << picture.width() << " of " << room << " px";
  const QWidget& panel = *Parts(form).Navigation()->ToolsPanel;
  const QRect seen = SeenPart(panel, form);
  const bool allowed = form.width() >= form.minimumWidth() && form.height() >= form.minimumHeight();
  if (allowed) {
    EXPECT_GE(picture.width(), TWindowMetrics::ImageMinWidth) << at;
    EXPECT_EQ(seen, InWindow(panel, form)) << at << ": the pages do not show whole";
  } else if (seen.width() < panel.width()) {
    EXPECT_LE(picture.width(), band) << at << ": the pages scroll sideways while the picture keeps " << picture.width()
                                     << " px";
    // The picture's column gives way first: the docks under the picture
    // narrow with it, and the pages scroll only once the column is no wider
    // than the picture's least.
    int column = picture.width();
    for (QDockWidget* dock : form.findChildren<QDockWidget*>())
      if (dock->isVisible() && !dock->isFloating() && form.dockWidgetArea(dock) == Qt::BottomDockWidgetArea &&
          form.rect().intersects(dock->geometry()))
        column = std::max(column, dock->width());
    EXPECT_LE(column, TWindowMetrics::ImageMinWidth)
        << at << ": the pages show " << seen.width() << " of their " << panel.width()
        << " px while the picture's column keeps " << column << " px";
  }
}

}  // namespace vantorel::test
