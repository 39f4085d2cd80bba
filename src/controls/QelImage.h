#pragma once
// Small pieces of the control set that show pictures and frames:
//  - TQelImage, a focusable panel showing a picture its owner renders, with
//    an optional caption, a bevel frame and enter and leave notifications;
//  - TQelImageDraggable, which turns drags into an accumulated horizontal
//    distance and a clamped vertical offset (the vectorscope, the HSL-mask
//    preview);
//  - TQelBevel, a bevel line or frame;
//  - TQelScrollBox, a scroll box that scrolls by the wheel, reports its
//    scrolling and lets its owner see its keys.

#include <QScrollArea>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/TBitmap.h"

class TQelImage : public QWidget {
  Q_OBJECT
  Q_PROPERTY(uint Color READ GetColor WRITE SetColor)

public:
  using TNotifyEvent = std::function<void(TQelImage* sender)>;

  explicit TQelImage(QWidget* parent = nullptr);

  TNotifyEvent OnPaint;
  // For owners that cache a rendering; the control itself never fires it.
  TNotifyEvent OnRenderCache;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;

  const TBitmap& Background() const { return FBackground; }
  void SetBackground(const TBitmap& picture);
  int32_t Bevel() const { return FBevel; }
  void SetBevel(int32_t width);
  uint32_t BevelColor() const { return FBevelColor; }
  void SetBevelColor(uint32_t color);
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& caption);
  // 0x00BBGGRR, the fill of what the picture leaves uncovered.
  uint GetColor() const { return FColor; }
  void SetColor(uint color);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

private:
  TBitmap FBackground;
  int32_t FBevel = 0;
  uint32_t FBevelColor = 0x808080;
  std::string FCaption;
  uint32_t FColor = 0xF0F0F0;
};

class TQelImageDraggable : public TQelImage {
  Q_OBJECT

public:
  explicit TQelImageDraggable(QWidget* parent = nullptr);

  // On the press, on every move of a drag and on the release.
  TNotifyEvent OnDragged;
  int32_t YMax = 100;
  int32_t YMin = 0;
  bool DragRightClick = false;
  bool DragBothButtons = false;

  bool Dragging() const { return FDragging; }
  // The sum of all horizontal drag movements, never clamped.
  int32_t DragX() const { return FDragX; }
  int32_t YShift() const { return FYShift; }
  void SetYShift(int32_t value) { FYShift = value; }

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void FireDragged();

  bool FDragging = false;
  int32_t FDragX = 0;
  int32_t FYShift = 0;
  int32_t FLastX = 0;
  int32_t FLastY = 0;
};

enum TQelBevelStyle : uint8_t { bsLowered = 0, bsRaised = 1 };
enum TQelBevelShape : uint8_t { bsBox = 0, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };

class TQelBevel : public QWidget {
  Q_OBJECT

public:
  explicit TQelBevel(QWidget* parent = nullptr);

  TQelBevelStyle Style() const { return FStyle; }
  void SetStyle(TQelBevelStyle style);
  TQelBevelShape Shape() const { return FShape; }
  void SetShape(TQelBevelShape shape);
  bool Flat() const { return FFlat; }
  void SetFlat(bool flat);
  // The shadow colour for a lowered bevel, the highlight for a raised one;
  // Color2 is the other. Both are the palette's button colours.
  uint32_t Color1() const;
  uint32_t Color2() const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  TQelBevelStyle FStyle = bsLowered;
  TQelBevelShape FShape = bsBox;
  bool FFlat = true;
};

class TQelScrollBox : public QScrollArea {
  Q_OBJECT

public:
  using TNotifyEvent = std::function<void(TQelScrollBox* sender)>;
  using TKeyEvent = std::function<void(TQelScrollBox* sender, int key, Qt::KeyboardModifiers keys)>;

  explicit TQelScrollBox(QWidget* parent = nullptr);

  TNotifyEvent OnScrollVert;
  TNotifyEvent OnScrollHorz;
  // Every key pressed in the box, arrows included, before the box scrolls.
  TKeyEvent OnKeyDown;

protected:
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};
