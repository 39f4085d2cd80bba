#include "controls/ToolWindowPlacement.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <algorithm>

#include "controls/RegistryControls.h"

namespace {

// A window placed once keeps the place the user gives it afterwards.
constexpr const char* kPlacedProperty = "ToolWindowPlaced";

// The smallest frame a tool window is given when it names no minimum.
constexpr QSize kLeastTool(240, 160);

// The second look at a window just shown, once its frame is drawn.
constexpr const char* kCheckingProperty = "ToolWindowFrameCheck";
constexpr int kFrameSettleMs = 150;

}  // namespace

QRect ToolWindowArea(const QRect& screen, const QRect& mainFrame, const QRect& picture, const QSize& least) {
  const QRect right(mainFrame.right() + 1, screen.top(), screen.right() - mainFrame.right(), screen.height());
  const QRect left(screen.left(), screen.top(), mainFrame.left() - screen.left(), screen.height());
  if (right.width() >= least.width()) return right;
  if (left.width() >= least.width()) return left;
  const QRect over = picture.intersected(screen);
  return over.isEmpty() ? screen : over;
}

QRect ToolWindowFrame(const QRect& frame, const QRect& area, const QSize& least, bool keep, bool alignRight) {
  if (keep && area.contains(frame)) return frame;
  const int w = std::max(std::min(frame.width(), area.width()), std::min(least.width(), area.width()));
  const int h = std::max(std::min(frame.height(), area.height()), std::min(least.height(), area.height()));
  return {alignRight ? area.right() - w + 1 : area.left(), area.top(), w, h};
}

namespace {

// Again: the second look, once the window shows.
void PlaceTool(QWidget& tool, bool again) {
  auto* main = qobject_cast<QMainWindow*>(tool.parentWidget());
  if (!main || !main->isVisible() || !tool.isWindow()) return;
  const QRect mainFrame = main->frameGeometry();
  QRect screen = ScreenAreaFor(mainFrame);
  // Without a window system the main window may stand beyond the stand-in
  // screen; what it covers counts as screen then.
  if (NoWindowSystem() || screen.isEmpty()) screen = screen.united(mainFrame);
  QRect picture = mainFrame;
  if (const QWidget* central = main->centralWidget(); central && central->isVisible())
    picture = QRect(central->mapToGlobal(QPoint(0, 0)), central->size());
  const QMargins m = WindowFrameMargins(&tool);
  const QSize frameExtra(m.left() + m.right(), m.top() + m.bottom());
  const QSize least = tool.minimumSize().expandedTo(kLeastTool) + frameExtra;
  const QRect area = ToolWindowArea(screen, mainFrame, picture, least);
  if (auto* sized = dynamic_cast<TContentSizedToolWindow*>(&tool)) sized->FitToRoom(area.size() - frameExtra);
  // A shown window whose frame the window system does not tell of has it
  // around its inside all the same, as large as the estimate says.
  const bool untoldFrame = again && !NoWindowSystem() && tool.frameGeometry() == tool.geometry();
  const QPoint corner =
      untoldFrame ? tool.geometry().topLeft() - QPoint(m.left(), m.top()) : tool.frameGeometry().topLeft();
  const QRect frame(corner, tool.size() + frameExtra);
  const bool placedBefore = tool.property(kPlacedProperty).toBool() || tool.testAttribute(Qt::WA_Moved);
  // Beside the main window's right edge it stands at the area's left; on
  // its left, or over its picture, at the area's right.
  const bool alignRight = area.left() != mainFrame.right() + 1;
  const QRect placed = ToolWindowFrame(frame, area, least, placedBefore, alignRight);
  const QSize inside(std::max(placed.width() - frameExtra.width(), 1), std::max(placed.height() - frameExtra.height(), 1));
  if (placed != frame || !again) {
    if (untoldFrame) {
      // Placed by its inside: moving a window places its frame only where
      // the frame is known.
      tool.setGeometry(QRect(placed.topLeft() + QPoint(m.left(), m.top()), inside));
    } else {
      tool.resize(inside);
      tool.move(placed.topLeft());
    }
  }
  tool.setProperty(kPlacedProperty, true);
  // The window system draws the frame once the window shows: its true
  // margins may move the frame off the area, and the window is placed again.
  if (!NoWindowSystem() && !tool.property(kCheckingProperty).toBool()) {
    tool.setProperty(kCheckingProperty, true);
    QPointer<QWidget> guarded(&tool);
    QTimer::singleShot(kFrameSettleMs, &tool, [guarded] {
      if (!guarded) return;
      if (guarded->isVisible()) PlaceTool(*guarded, true);
      guarded->setProperty(kCheckingProperty, false);
    });
  }
}

}  // namespace

void PlaceToolWindow(QWidget& tool) { PlaceTool(tool, false); }
