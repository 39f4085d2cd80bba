/*
 * Lays out, paints and runs a popup window of items in one or more columns. Add and Clear only
 * mark the layout stale; the rectangles are worked out again when painting, hit testing or opening
 * next needs them. Mouse moves and arrow keys share one highlight, and a release or Enter ends in
 * Choose, which hides the window before it runs the item's action. FChosen tells hideEvent whether
 * the window closed through a choice or was dismissed.
 */
#include "controls/QelPopupMenu.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "controls/ControlWidget.h"

namespace {

constexpr int kCheckWidth = 18;
constexpr int kPadding = 6;

}  // namespace

TQelPopupMenu::TQelPopupMenu(QWidget* owner) : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
}

TQelMenuItem& TQelPopupMenu::Add(const TQelMenuItem& item) {
  FItems.push_back(item);
  // FRects still describes the old items until Layout runs. The returned reference lasts only
  // until the next Add or Clear, as the vector may move its items.
  FLaidOut = false;
  return FItems.back();
}

void TQelPopupMenu::Clear() {
  FItems.clear();
  FRects.clear();
  FLaidOut = false;
  FHighlighted = -1;
}

void TQelPopupMenu::Layout() {
  if (FLaidOut) return;
  const QFontMetrics metrics(font());
  int bitmapWidth = 0, rowHeight = metrics.height() + 6;
  for (const TQelMenuItem& item : FItems) {
    bitmapWidth = std::max(bitmapWidth, item.Bitmap.Width());
    rowHeight = std::max(rowHeight, item.Bitmap.Height() + 4);
  }
  // The widest picture sets the room kept before the caption in every column: with one 16 wide it
  // is 18 + 16 + 4 = 38, without pictures 18.
  const int textLeft = kCheckWidth + (bitmapWidth > 0 ? bitmapWidth + 4 : 0);
  FRects.assign(FItems.size(), QRect());
  int left = 0, tallest = 0;
  size_t first = 0;
  // One column at a time: its width is that of its widest caption.
  while (first < FItems.size()) {
    // Starting past the first item means a BreakColumn there cannot make an empty column, and each
    // pass moves on by at least one item.
    size_t last = first + 1;
    while (last < FItems.size() && !FItems[last].BreakColumn) ++last;
    int width = textLeft + 2 * kPadding;
    for (size_t i = first; i < last; ++i)
      width = std::max(width, textLeft + metrics.horizontalAdvance(QString::fromStdString(FItems[i].Caption)) +
                                  2 * kPadding);
    for (size_t i = first; i < last; ++i)
      FRects[i] = QRect(left, static_cast<int>(i - first) * rowHeight, width, rowHeight);
    tallest = std::max(tallest, static_cast<int>(last - first) * rowHeight);
    left += width;
    first = last;
  }
  resize(std::max(left, 1), std::max(tallest, 1));
  FLaidOut = true;
}

QRect TQelPopupMenu::ItemRect(int32_t index) {
  Layout();
  return index >= 0 && index < Count() ? FRects[static_cast<size_t>(index)] : QRect();
}

int32_t TQelPopupMenu::ItemAt(QPoint point) {
  Layout();
  for (int32_t i = 0; i < Count(); ++i)
    if (FRects[static_cast<size_t>(i)].contains(point)) return i;
  return -1;
}

int32_t TQelPopupMenu::ColumnCount() {
  Layout();
  int32_t columns = 0;
  for (int32_t i = 0; i < Count(); ++i)
    if (i == 0 || FItems[static_cast<size_t>(i)].BreakColumn) ++columns;
  return columns;
}

void TQelPopupMenu::Popup(QPoint screenPoint) {
  if (FItems.empty()) return;
  Layout();
  // Arms hideEvent: from here a hide that does not come from Choose is reported to
  // OnCloseWithoutChoice.
  FChosen = false;
  FPressedInMenu = false;
  FHighlighted = -1;
  move(screenPoint);
  show();
  setFocus(Qt::PopupFocusReason);
  update();
}

void TQelPopupMenu::Choose(int32_t index) {
  if (index < 0 || index >= Count()) return;
  // The action may rebuild the menu: it works on a copy of the item.
  const TQelMenuItem item = FItems[static_cast<size_t>(index)];
  if (!item.OnClick) return;
  // Has to be set before hide(), which runs hideEvent at once and would otherwise report a close
  // without a choice.
  FChosen = true;
  hide();
  item.OnClick(item);
}

void TQelPopupMenu::MoveHighlight(int32_t step) {
  if (FItems.empty()) return;
  // From no highlight, down starts at the first item and up at the last; after that the position
  // wraps, so with 5 items up from 0 gives (0 - 1 + 5) % 5 = 4. Items without an action are
  // stepped over, and the count of tries ends the search when none has one.
  int32_t next = FHighlighted;
  for (int32_t tries = 0; tries < Count(); ++tries) {
    next = next < 0 ? (step > 0 ? 0 : Count() - 1) : (next + step + Count()) % Count();
    if (FItems[static_cast<size_t>(next)].OnClick) break;
  }
  FHighlighted = next;
  update();
}

void TQelPopupMenu::paintEvent(QPaintEvent*) {
  Layout();
  QImage buffer(size(), QImage::Format_RGB32);
  buffer.fill(palette().color(QPalette::Base));
  {
    QPainter painter(&buffer);
    painter.setFont(font());
    for (int32_t i = 0; i < Count(); ++i) {
      const TQelMenuItem& item = FItems[static_cast<size_t>(i)];
      const QRect r = FRects[static_cast<size_t>(i)];
      const bool lit = i == FHighlighted && item.OnClick;
      if (lit) painter.fillRect(r, palette().color(QPalette::Highlight));
      painter.setPen(palette().color(lit ? QPalette::HighlightedText
                                         : (item.OnClick ? QPalette::Text : QPalette::PlaceholderText)));
      if (item.Checked) {
        const QPoint c(r.left() + kCheckWidth / 2, r.center().y());
        painter.drawPolyline(QPolygon({c + QPoint(-4, 0), c + QPoint(-1, 3), c + QPoint(4, -3)}));
      }
      int textLeft = r.left() + kCheckWidth + kPadding;
      if (item.Bitmap.Width() > 0) {
        // DrawBitmapInto writes to the image itself, so the painter lets go of it first. begin()
        // resets the painter, which is why font and pen are set again.
        painter.end();
        DrawBitmapInto(buffer, r.left() + kCheckWidth, r.top() + (r.height() - item.Bitmap.Height()) / 2, item.Bitmap,
                       true);
        painter.begin(&buffer);
        painter.setFont(font());
        painter.setPen(palette().color(lit ? QPalette::HighlightedText : QPalette::Text));
        textLeft += item.Bitmap.Width() + 4;
      }
      painter.drawText(QRect(textLeft, r.top(), r.right() - textLeft, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                       QString::fromStdString(item.Caption));
    }
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  QPainter(this).drawImage(0, 0, buffer);
}

void TQelPopupMenu::mouseMoveEvent(QMouseEvent* event) {
  const int32_t at = ItemAt(event->position().toPoint());
  if (at != FHighlighted) {
    FHighlighted = at;
    update();
  }
}

void TQelPopupMenu::mousePressEvent(QMouseEvent* event) {
  // A popup window also receives presses made outside it; such a press dismisses the menu.
  FPressedInMenu = rect().contains(event->position().toPoint());
  if (!FPressedInMenu) hide();
}

void TQelPopupMenu::mouseReleaseEvent(QMouseEvent* event) {
  const int32_t at = ItemAt(event->position().toPoint());
  if (at >= 0 && FItems[static_cast<size_t>(at)].OnClick) {
    Choose(at);
    return;
  }
  // The release of the press that opened the menu leaves it open.
  if (FPressedInMenu) hide();
}

void TQelPopupMenu::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape: hide(); break;
    case Qt::Key_Up: MoveHighlight(-1); break;
    case Qt::Key_Down: MoveHighlight(1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: Choose(FHighlighted); break;
    default: QWidget::keyPressEvent(event);
  }
}

void TQelPopupMenu::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!FChosen && OnCloseWithoutChoice) OnCloseWithoutChoice();
  // Another hide without a new Popup() then reports nothing.
  FChosen = true;
}
