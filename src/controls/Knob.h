#pragma once
// TKnob: the rotary value control. An integer Value between Min and Max is
// shown as a pointer on a face picture that sweeps RangeAngle degrees. A
// vertical drag of 400 pixels covers the whole range; the cursor is hidden
// and put back at the press point whenever it reaches the top or bottom of
// its screen, so the drag never runs out of room. The wheel, the up and down
// keys and Ctrl+click (between DefaultValue and DefaultValue2) change it too.
// As a controller its integer scale is 32768 for the whole range.

#include <QPoint>

#include <cstdint>
#include <string>

#include "controls/ControlWidget.h"

class TKnob : public TControlWidget {
  Q_OBJECT

public:
  static constexpr int32_t DragPixels = 400;

  explicit TKnob(QWidget* parent = nullptr);

  uint32_t FocusedColor = 0x202020;
  bool Locked = false;
  TControllerNotifyEvent OnChange;
  TControllerNotifyEvent OnChangeEnd;

  int32_t Value() const { return FValue; }
  int32_t Min() const { return FMin; }
  int32_t Max() const { return FMax; }
  void SetValue(int32_t x);
  void SetMin(int32_t x);
  // The pointer keeps its place: the value is scaled to the new range.
  void SetMax(int32_t x);
  // 0..1 over the range, 0 when Min = Max.
  float ValueS() const;
  void SetValueS(float v);
  void SetValueSSilent(float v);
  int32_t Margin() const { return FMargin; }
  void SetMargin(int32_t m);
  int32_t RangeAngle() const { return FRangeAngle; }
  void SetRangeAngle(int32_t a);
  const TBitmap& Glyph() const { return FGlyph; }
  void SetGlyph(const TBitmap& picture);
  void SetGlyphList(const TImageList* list);
  // The hint text; an open press hint shows it at once.
  void SetHintText(const std::string& text);
  bool Dragging() const { return FDragging; }
  QPoint PressPoint() const { return FPressPoint; }
  // The pointer's two ends in control coordinates; false when none is drawn.
  bool PointerSegment(QPoint& outer, QPoint& inner) const;

  float GetControllerValueS() override;
  void SetControllerValueS(float V) override;
  void SetControllerValueSSilent(float V) override;
  int32_t GetControllerValue() override;
  void SetControllerValue(int32_t V) override;

protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void EndStep();
  void Redraw();
  // The pointer's half vector (rx, ry) and the sheen's cross vector (px, py).
  void PointerVectors(int& rx, int& ry, int& px, int& py) const;
  void DrawFace();
  void DrawPlainFace();
  // Where the cursor may go while dragging: the knob's screen.
  QRect CursorClipRect() const;
  void WarpCursorToPressPoint();
  void DragTo(int y);

  QImage FFace;
  bool FNeedsRedraw = true;
  TBitmap FGlyph;
  const TImageList* FGlyphList = nullptr;
  int32_t FValue = 0;
  int32_t FMin = 0;
  int32_t FMax = 200;
  int32_t FMargin = 4;
  int32_t FRangeAngle = 270;
  int32_t FDragOffset = 0;
  QPoint FPressPoint;
  bool FDragging = false;
  bool FChanged = false;
  bool FWarping = false;
};
