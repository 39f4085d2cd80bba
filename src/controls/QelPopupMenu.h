#pragma once
// TQelPopupMenu: the item menu that the radio group's sub-tools and the combo
// box pop up. It is a window of our own rather than a Qt menu because a combo
// with many items must start a new column at items of our choosing. Items
// have a caption, an optional picture, a tag, a check mark and an action;
// an item without an action is shown but cannot be chosen.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/TBitmap.h"

class TQelPopupMenu;

struct TQelMenuItem {
  std::string Caption;
  std::string Hint;
  TBitmap Bitmap;  // drawn with its bottom-left colour left out
  int32_t Tag = 0;
  bool Checked = false;
  bool BreakColumn = false;  // the item starts a new column
  std::function<void(const TQelMenuItem& item)> OnClick;
};

class TQelPopupMenu : public QWidget {
  Q_OBJECT

public:
  explicit TQelPopupMenu(QWidget* owner = nullptr);

  // Called when the menu closes without a choice.
  std::function<void()> OnCloseWithoutChoice;

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TQelMenuItem& Item(int32_t index) { return FItems.at(static_cast<size_t>(index)); }
  const TQelMenuItem& Item(int32_t index) const { return FItems.at(static_cast<size_t>(index)); }
  TQelMenuItem& Add(const TQelMenuItem& item);
  void Clear();

  // Where each item lies in the menu window, after the layout for the
  // current items.
  QRect ItemRect(int32_t index);
  // The item under a point of the menu window, -1 for none.
  int32_t ItemAt(QPoint point);
  int32_t ColumnCount();

  // Shows the menu with its top-left corner at a screen point.
  void Popup(QPoint screenPoint);
  // Closes the menu and runs the item's action (nothing for an item without one).
  void Choose(int32_t index);
  int32_t Highlighted() const { return FHighlighted; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void Layout();
  void MoveHighlight(int32_t step);

  std::vector<TQelMenuItem> FItems;
  std::vector<QRect> FRects;
  bool FLaidOut = false;
  bool FChosen = false;
  bool FPressedInMenu = false;
  int32_t FHighlighted = -1;
};
