#pragma once
// TDisplacementGridBox: the panel on which the user edits a lattice of
// control dots (T2DEnvelopeDots) that displaces a colour plane. It draws the
// lattice over rulers and an optional host picture, maps between plane units
// and pixels (optionally turned by 45 degrees), and edits the dots with the
// mouse and the keyboard: picking, dragging in the plane or in brightness,
// group drags of a selection, selection rectangles, resets and pins. It
// shows either a lattice of its own or the lattice of a bound grid
// parameter. The hosts' menu and picker tools call the selection and cell
// operations at the end.

#include <QPoint>
#include <QRect>

#include <cstdint>
#include <memory>
#include <string>

#include "controls/ControlWidget.h"
#include "controls/PlaneCalibration.h"
#include "pipeline/Envelope2DDots.h"

class TControlledParameterGrid;

class TDisplacementGridBox : public TControlWidget {
  Q_OBJECT

public:
  explicit TDisplacementGridBox(QWidget* parent = nullptr);
  ~TDisplacementGridBox() override;

  // ---- published properties ----
  int32_t NumberOfDotsCol() const { return FLattice->Cols; }
  int32_t NumberOfDotsRow() const { return FLattice->Rows; }
  void SetNumberOfDotsCol(int32_t n) { FLattice->SetNumberOfDotsCol(n); }
  void SetNumberOfDotsRow(int32_t n) { FLattice->SetNumberOfDotsRow(n); }
  // Rows first, then columns.
  void SetDotsCount(int32_t cols, int32_t rows);
  int32_t MinX() const { return FLattice->MinX; }
  int32_t MaxX() const { return FLattice->MaxX; }
  int32_t MinY() const { return FLattice->MinY; }
  int32_t MaxY() const { return FLattice->MaxY; }
  // Each writes the bound into the lattice, zooms to the range and recalibrates.
  void SetMinX(int32_t v) { SetBound(&T2DEnvelopeDots::SetMinX, v); }
  void SetMaxX(int32_t v) { SetBound(&T2DEnvelopeDots::SetMaxX, v); }
  void SetMinY(int32_t v) { SetBound(&T2DEnvelopeDots::SetMinY, v); }
  void SetMaxY(int32_t v) { SetBound(&T2DEnvelopeDots::SetMaxY, v); }
  // Plane units across the drawing width and height; stored only.
  int32_t ZoomX = 200;
  int32_t ZoomY = 200;
  void ZoomToRange();
  int32_t Margin() const { return FMargin; }
  void SetMargin(int32_t v);
  int32_t DotSize = 3;
  bool Rotated() const { return FLattice->Rotated; }
  void SetRotated(bool v);
  bool RulerShowCenter() const { return FRulers.Center; }
  bool RulerShowZero() const { return FRulers.Zero; }
  bool RulerShowDiagonal() const { return FRulers.Diagonal; }
  void SetRulerShowCenter(bool v) { StoreAndRepaint(FRulers.Center, v); }
  void SetRulerShowZero(bool v) { StoreAndRepaint(FRulers.Zero, v); }
  void SetRulerShowDiagonal(bool v) { StoreAndRepaint(FRulers.Diagonal, v); }
  bool ShowStartDotsPos() const { return FShowStartDotsPos; }
  bool ShowStartDotsPosOnlyTouched() const { return FShowStartDotsPosOnlyTouched; }
  bool AllowBrightnessEdit() const { return FAllowBrightnessEdit; }
  void SetShowStartDotsPos(bool v) { StoreAndRepaint(FShowStartDotsPos, v); }
  void SetShowStartDotsPosOnlyTouched(bool v) { StoreAndRepaint(FShowStartDotsPosOnlyTouched, v); }
  void SetAllowBrightnessEdit(bool v) { StoreAndRepaint(FAllowBrightnessEdit, v); }
  bool ShowValues = false;
  bool AllowPointsMove = true;
  bool AllowMultiSelect = true;
  bool AllowDisabling = false;
  // The four corner dots cannot be picked with the mouse.
  bool StopMoveangle = false;
  bool ManualFocus() const { return FManualFocus; }
  void SetManualFocus(bool v);
  const TBitmap& Background() const { return FBackground; }
  void SetBackground(const TBitmap& picture);
  // Stored only.
  int32_t NumberOfButtons = 7;
  int32_t CurrentPosition = -1;
  // The last column joins back to the first when lines are drawn.
  bool ClosedColumns = false;

  TControllerNotifyEvent OnChangeStart;
  TControllerNotifyEvent OnChange;
  TControllerNotifyEvent OnChangeStep;
  TControllerNotifyEvent OnChangeEnd;
  TControllerNotifyEvent OnSelectDots;
  TControllerNotifyEvent OnManualFocusChange;
  TControllerNotifyEvent OnPaint;
  TControllerNotifyEvent OnResize;

  // The lattice shown and edited: the own one or the bound parameter's.
  T2DEnvelopeDots* Lattice() const { return FLattice; }
  TControlledParameterGrid* GridParameter() const { return FGrid; }
  const TPlaneCalibration& Calibration() const { return FCalibration; }
  // The off-screen picture of the last paint.
  const QImage& GraphBoxBitmap() const { return FBackBuffer; }

  // ---- geometry and painting ----
  QPoint Calibrate(int32_t x, int32_t y, bool toPixels) const;
  QPoint CalibrateDot(const TDotPoint& dot, bool toPixels) const { return Calibrate(dot.X, dot.Y, toPixels); }
  void CalcZero();
  void BoxOnResize();
  // Lays the current lattice out afresh (polar when circular).
  void CreateGrid();
  // Draws into GraphBoxBitmap.
  void PaintGraph();
  void SetFocus();

  // ---- binding ----
  void ConnectGridParameter(TControlledParameterGrid* grid);
  void DisconnectGridParameter() { ConnectGridParameter(nullptr); }
  void ReleaseParameter(TControlledParameter* P) override;
  using TController::ParameterChanged;
  // The bound parameter changed from outside (undo, a preset load).
  void ParameterChanged();
  void LatticeBoundsChanged();
  // The owner of a bound parameter hears first, then OnChange, then OnChangeEnd when isEnd.
  void DoChange(bool isEnd);

  // ---- mouse and keyboard editing ----
  // (col, row) of the dot picked at a pixel; (-1, -1) when none.
  QPoint DotAtPixel(int x, int y) const;
  void SnapshotDots();
  const T2DEnvelopeDots& SnapshotLattice() const { return FSnapshot; }
  // The other selected dots follow the current one of a group drag.
  void DragSelection();
  void MoveSelected(int32_t dx, int32_t dy, int32_t dz);
  bool Dragging() const { return FDragging; }
  bool GroupDrag() const { return FGroupDrag; }
  bool BrightnessDrag() const { return FBrightnessDrag; }
  bool LastDragWasBrightness() const { return FLastDragWasBrightness; }
  bool SelectionActive() const { return FSelecting; }
  QRect SelectionRect() const { return QRect(FSelectionStart, FSelectionEnd).normalized(); }
  QPoint DragOffset() const { return FDragOffset; }
  // -10000 or below: the next pointer y becomes the reference.
  void SetBrightnessDrag(bool v) { FBrightnessDrag = v; }
  void SetBrightnessReference(int32_t y) { FBrightnessRefY = y; }
  bool ValueHintShown() const;
  // The value hint window while it is shown, else nullptr.
  const TPressHintWindow* ValueHint() const { return ValueHintShown() ? FHintWindow.get() : nullptr; }

  // ---- operations of the hosts ----
  void SelectDotAt(int32_t x, int32_t y, bool add);
  // Starts a drag of the dot nearest to a plane point; returns its screen
  // position. PressedAt: the screen point where the pointer went down for
  // the drag; the dot moves by as much as the pointer moves from there.
  QPoint EditPoint(int32_t x, int32_t y, QPoint pressedAt);
  // Starts a group drag of the four dots of the cell that holds a plane
  // point, from the press at PressedAt as EditPoint does.
  void SelectCellAt(int32_t x, int32_t y, QPoint pressedAt);
  // (column, row) of the lattice cell that holds a plane point.
  QPoint CellOfPoint(int32_t x, int32_t y) const;
  // Moves the lattice so that the colour at the source goes to the target.
  void MoveCellToTarget(float sourceBrightness, float sourceX, float sourceY, float targetBrightness, float targetX,
                        float targetY, bool moveHue, bool scaleChroma, bool setBrightness);
  void SaveSelection();
  void LoadSelection();
  void SelectMovedDots();
  void SelectPinnedDots();
  void ExpandSelection();

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

private:
  void StoreAndRepaint(bool& field, bool v);
  void AfterBoundChange();
  void SetBound(void (T2DEnvelopeDots::*setter)(int32_t), int32_t v);
  void Press(QMouseEvent* event, bool doublePress);
  // The start of a drag of a dot: a selected one takes the selection along,
  // another becomes the only selected dot (with the centre row, when asked).
  void StartDotDrag(TDotPoint& dot, bool withCentreRow);
  // A press taken up again by the first move after it.
  void RepeatPress(QPoint at, Qt::KeyboardModifiers keys);
  void Release(QMouseEvent* event);
  bool HandleNavigationKey(int key, Qt::KeyboardModifiers keys);
  bool IsCentreRow(int32_t row) const { return FLattice->Circular && row == 0; }
  // Every column's centre dot takes the position of the given dot.
  void CopyToCentreRow(const TDotPoint& dot);
  TDotPoint* CurrentDot();
  bool ActivelyShown() const;
  void HideValueHint();
  // The offset that makes later pointer positions land on the dot, the
  // pointer having gone down at PressedAt (a screen point).
  QPoint DragOffsetOnto(const TDotPoint& dot, QPoint pressedAt);
  void PaintDots(QPainter& painter, bool focused);

  T2DEnvelopeDots FOwnLattice;
  T2DEnvelopeDots FSnapshot;
  T2DEnvelopeDots* FLattice = &FOwnLattice;
  TControlledParameterGrid* FGrid = nullptr;
  TPlaneCalibration FCalibration;
  TPlaneRulers FRulers{true, false, false};
  int32_t FMargin = 0;
  bool FShowStartDotsPos = false;
  bool FShowStartDotsPosOnlyTouched = false;
  bool FAllowBrightnessEdit = true;
  bool FManualFocus = false;
  TBitmap FBackground;
  std::unique_ptr<TPressHintWindow> FHintWindow;

  QPoint FPressPos;
  bool FPressPending = false;
  bool FDragging = false;
  bool FGroupDrag = false;
  bool FBrightnessDrag = false;
  bool FLastDragWasBrightness = false;
  int32_t FBrightnessRefY = -10000;
  QPoint FDragOffset;
  bool FSelecting = false;
  QPoint FSelectionStart, FSelectionEnd;
};
