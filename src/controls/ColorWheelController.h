#pragma once
// TColorWheelController: the small control that sets one colour-wheel
// point, a position in a plane (the host draws the colour circle into
// Background) and a brightness of -128..128. As a value control it fills
// three controller slots (X, Y and brightness, each 0..1), so the
// controllers array saves and restores it like three sliders. Its plane
// mapping and mouse handling follow the grid lattice editor's for a single
// point without rotation. Also DrawCrossMarker, the colour mark that the
// grid editors' hosts draw.

#include <QPoint>

#include <cstdint>
#include <memory>
#include <string>

#include "controls/ControlWidget.h"
#include "controls/PlaneCalibration.h"
#include "pipeline/ControlledParameterKinds.h"

class QPainter;

// A white cross of half size r at (x, y) with a black shadow one pixel lower.
void DrawCrossMarker(QPainter& painter, int x, int y, int r);

class TColorWheelController : public TControlWidget {
  Q_OBJECT

public:
  explicit TColorWheelController(QWidget* parent = nullptr);
  ~TColorWheelController() override;

  int32_t MinX() const { return FBounds.MinX; }
  int32_t MaxX() const { return FBounds.MaxX; }
  int32_t MinY() const { return FBounds.MinY; }
  int32_t MaxY() const { return FBounds.MaxY; }
  // Each stores the bound, zooms to the range and recalibrates.
  void SetMinX(int32_t v) { SetBound(&TPlaneBounds::MinX, v); }
  void SetMaxX(int32_t v) { SetBound(&TPlaneBounds::MaxX, v); }
  void SetMinY(int32_t v) { SetBound(&TPlaneBounds::MinY, v); }
  void SetMaxY(int32_t v) { SetBound(&TPlaneBounds::MaxY, v); }
  int32_t ZoomX = 200;
  int32_t ZoomY = 200;
  int32_t Margin() const { return FMargin; }
  void SetMargin(int32_t v);
  // Takes its 15-pixel strip from the plane at the next recalibration.
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& caption);
  uint32_t CursorColor = 0xC0C0C0;
  bool RulerShowCenter() const { return FRulers.Center; }
  bool RulerShowDiagonal() const { return FRulers.Diagonal; }
  void SetRulerShowCenter(bool v);
  void SetRulerShowDiagonal(bool v);
  bool AllowBrightnessEdit() const { return FAllowBrightnessEdit; }
  void SetAllowBrightnessEdit(bool v);
  bool AllowPointsMove = true;
  bool ShowValues = false;
  // Always False; the wheel is never turned.
  bool Rotated() const { return false; }
  void SetRotated(bool) { update(); }
  const TBitmap& Background() const { return FBackground; }
  void SetBackground(const TBitmap& picture);
  // Stored only.
  int32_t DotSize = 3;
  bool AllowDisabling = false;
  bool ShowStartDotsPos = false;
  bool ShowStartDotsPosOnlyTouched = false;
  int32_t NumberOfButtons = 7;
  int32_t CurrentPosition = -1;

  TControllerNotifyEvent OnChangeStart;
  TControllerNotifyEvent OnChange;
  TControllerNotifyEvent OnChangeStep;
  TControllerNotifyEvent OnChangeEnd;
  TControllerNotifyEvent OnPaint;
  TControllerNotifyEvent OnResize;

  // The point edited: the own record or the bound parameter's.
  TCWDotPoint& Point() { return *FPoint; }
  const TCWDotPoint& Point() const { return *FPoint; }
  const TPlaneCalibration& Calibration() const { return FCalibration; }
  const QImage& GraphBoxBitmap() const { return FBackBuffer; }

  void CalcZero();
  QPoint Calibrate(int32_t x, int32_t y, bool toPixels) const;
  void BoxOnResize();
  void PaintGraph();
  void SetFocus();

  void SetParameter(TControlledParameterColorWheel* parameter);
  TControlledParameterColorWheel* WheelParameter() const { return FWheel; }
  void ReleaseParameter(TControlledParameter* P) override;
  using TController::ParameterChanged;
  // The bound parameter changed from outside.
  void ParameterChanged();

  void MoveBy(int32_t dx, int32_t dy, int32_t db);
  // Slots 0 X, 1 Y, 2 brightness, each 0..1.
  float GetSubValueS(int32_t slot) override;
  void SetSubValueS(int32_t slot, float v) override;
  void Randomize();
  void Reset();
  bool IsZero() const;

  bool Dragging() const { return FDragging; }
  bool BrightnessDrag() const { return FBrightnessDrag; }
  bool ValueHintShown() const { return FHintWindow && FHintWindow->isVisible(); }

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

private:
  void Press(QMouseEvent* event, bool doublePress);
  void AfterBoundChange();
  void SetBound(int32_t TPlaneBounds::*bound, int32_t v);
  // Stores a changed value, repaints and tells the host.
  void ChangeValue(int32_t& field, int32_t value);
  void ChangeDone();

  TCWDotPoint FOwnPoint;
  TCWDotPoint* FPoint = &FOwnPoint;
  TControlledParameterColorWheel* FWheel = nullptr;
  TPlaneBounds FBounds{0, 100, 0, 100};
  TPlaneCalibration FCalibration;
  TPlaneRulers FRulers{true, false, false};
  int32_t FMargin = 0;
  std::string FCaption;
  bool FAllowBrightnessEdit = true;
  TBitmap FBackground;
  std::unique_ptr<TPressHintWindow> FHintWindow;

  QPoint FPressPos;
  bool FPressPending = false;
  bool FDragging = false;
  bool FBrightnessDrag = false;
  int32_t FBrightnessRefY = -10000;
  QPoint FDragOffset;
};
