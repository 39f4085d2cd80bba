#pragma once
// TLabelBox: a caption that is also a value control. It shows a text
// (usually its owner writes the value into it) and changes an integer Value
// between Min and Max when the user drags over it, turns the wheel or
// presses the arrow keys. Dragging is relative and slow: a thousand pixels
// (times ChangeSpeed) cover the whole range, ten times more with Shift held
// at the press. It never writes a bound parameter itself; its owner does
// that from OnChange.

#include <QFont>

#include <cstdint>
#include <string>

#include "controls/ControlWidget.h"

// Which way a drag raises the value: up, right, down or left.
enum TChangeDirection : uint8_t {
  cdVertical = 0,
  cdHorizontal = 1,
  cdVerticalInverted = 2,
  cdHorizontalInverted = 3,
};

enum TAlignment : uint8_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

class TLabelBox : public TControlWidget {
  Q_OBJECT

public:
  explicit TLabelBox(QWidget* parent = nullptr);

  bool Locked = false;
  bool ResetOnDoubleClick = true;
  TAlignment Alignment = taCenter;
  TChangeDirection ChangeDirection = cdVertical;
  int32_t ChangeSpeed = 1;
  TControllerNotifyEvent OnChange;
  TControllerNotifyEvent OnChangeEnd;

  int32_t Value() const { return FValue; }
  void SetValue(int32_t value);
  int32_t Min() const { return FMin; }
  int32_t Max() const { return FMax; }
  void SetMin(int32_t value);
  // The value keeps its relative place in the range.
  void SetMax(int32_t value);
  // 0..1 over the range (0 when Min = Max).
  double Normalised() const;
  void SetNormalised(double value);
  void SetNormalisedSilent(double value);

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& caption);
  const TBitmap& Glyph() const { return FGlyph; }
  void SetGlyph(const TBitmap& picture);
  void SetGlyphList(const TImageList* list);
  uint32_t FontColor() const { return FFontColor; }
  void SetFontColor(uint32_t color);
  bool TabStop() const { return focusPolicy() != Qt::NoFocus; }
  void SetTabStop(bool value) { setFocusPolicy(value ? Qt::StrongFocus : Qt::NoFocus); }
  bool Dragging() const { return FDragging; }

  int32_t GetControllerValue() override;
  void SetControllerValue(int32_t V) override;
  float GetControllerValueS() override;
  void SetControllerValueS(float V) override;
  void SetControllerValueSSilent(float V) override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void EndStep();
  // Pixels for the whole range.
  double DragScale() const;
  // The pointer's coordinate along the drag, signed so that more raises the value.
  int32_t Signed(const QPointF& point) const;
  // Steps of the press that come before any drag: Ctrl resets, a locked or
  // hinting box reports and shows its hint. True when the press ends there.
  bool PressPreamble(QMouseEvent* event);
  void DragTo(const QPointF& point);
  int32_t ValueAt(double normalised) const;

  int32_t FValue = 0;
  int32_t FMin = 0;
  int32_t FMax = 200;
  int32_t FOffset = 0;
  int32_t FValueAtPress = 0;
  QPointF FPressPoint;
  bool FChangedDuringDrag = false;
  bool FMoved = false;
  bool FFineDrag = false;
  bool FDragging = false;
  bool FPressedInside = false;  // a left press that a release inside makes a click
  std::string FCaption;
  TBitmap FGlyph;
  const TImageList* FGlyphList = nullptr;
  uint32_t FFontColor = 0;
};
