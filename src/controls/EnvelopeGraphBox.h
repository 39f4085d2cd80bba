#pragma once
// TEnvelopeGraphBox: the panel on which the user edits curves
// (TEnvelopeDots). It shows up to four curves, each its own or the curve of
// a bound curve parameter, and edits one of them, the current envelope:
// points are added, picked, dragged, deleted and reset with the mouse,
// moved with the arrow keys and the wheel, and typed in 0..255 units in two
// small value boxes. A column of command buttons reshapes the current curve
// and an optional amplitude bar sets its amplitude.

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "lut/EnvelopeDots.h"
#include "pipeline/Controllers.h"
#include "platform/TBitmap.h"

class QPushButton;
class QScrollBar;
class TControlledParameterCurve;
class TEnvelopeGraphBox;
class TPressHintWindow;

using TGraphBoxNotifyEvent = std::function<void(TEnvelopeGraphBox* Sender)>;
using TGraphBoxMouseEvent = std::function<void(TEnvelopeGraphBox* Sender, Qt::KeyboardModifiers Keys, int X, int Y)>;
using TGraphBoxKeyEvent = std::function<void(TEnvelopeGraphBox* Sender, int Key, Qt::KeyboardModifiers Keys)>;

// One of the two value boxes: it hands its keys and focus changes to the box.
class TCurveValueEdit : public QLineEdit {
  Q_OBJECT

public:
  TCurveValueEdit(TEnvelopeGraphBox* owner, bool isY);
  bool IsY() const { return FIsY; }
  // The line edit's own handling of a key.
  void DefaultKey(QKeyEvent* event) { QLineEdit::keyPressEvent(event); }

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  TEnvelopeGraphBox* FOwner;
  bool FIsY;
};

class TEnvelopeGraphBox : public QWidget, public TControlNode, public TEnvelopeGraphBoxLink {
  Q_OBJECT

public:
  static constexpr int32_t kSlots = 4;

  explicit TEnvelopeGraphBox(QWidget* parent = nullptr);
  ~TEnvelopeGraphBox() override;

  // ---- the controllers array and the curves ----
  bool IsCurveEditor() const override { return true; }
  void SetCurveEditorIsolate(bool value) override { SetIsolate(value); }
  // Repaint after a curve changed.
  void Invalidate() override { update(); }
  // Empties every slot that holds the parameter; the box then edits its own envelope there.
  void UnlinkParameterCurve(TControlledParameter* curveParameter) override;

  // ---- published properties ----
  int32_t NumberOfEnvelopes() const { return FNumberOfEnvelopes; }
  void SetNumberOfEnvelopes(int32_t n);
  int32_t CurrentEnvelope() const { return FCurrentEnvelope; }
  void SetCurrentEnvelope(int32_t i);
  bool Bipolar() const { return FCurrentDots->Bipolar != 0; }
  // Written into the curves of all slots; resets the current one.
  void SetBipolar(bool value);
  int32_t LineColor() const { return GetEnvelope(0)->LineColor; }
  void SetLineColor(int32_t color);
  // The parent's colour until set.
  uint32_t Color() const;
  void SetColor(uint32_t color);
  uint32_t RulerColor = 0x00FF00;
  uint32_t BackgroundFrameColor = 0;
  int32_t Margin() const { return FMargin; }
  void SetMargin(int32_t v);
  bool ShowDiagonal() const { return FShowDiagonal; }
  void SetShowDiagonal(bool v);
  bool BoldLines() const { return FBoldLines; }
  void SetBoldLines(bool v);
  bool ShowCurveValues = true;
  bool ShowValues = false;
  bool ShowNumbers = false;  // stored only
  int32_t NumberOfButtons() const { return FNumberOfButtons; }
  // Destroys the command buttons and makes the ones the count asks for.
  void SetNumberOfButtons(int32_t n);
  bool AmplitudeScrollBarVisible() const { return FAmplitudeVisible; }
  void SetAmplitudeScrollBarVisible(bool v);
  bool Isolate() const { return FIsolate; }
  void SetIsolate(bool v);
  const TBitmap& Background() const { return FBackground; }
  void SetBackground(const TBitmap& picture);

  TGraphBoxNotifyEvent OnChange;
  TGraphBoxNotifyEvent OnChangeEnd;
  // In place of OnChangeEnd: a drag took the point its press added off the
  // curve again, so the curve is as it was before the press and the drag
  // leaves nothing to record.
  TGraphBoxNotifyEvent OnChangeUndone;
  TGraphBoxMouseEvent OnMouseDown;
  TGraphBoxMouseEvent OnMouseUp;
  TGraphBoxMouseEvent OnMouseMove;
  TGraphBoxKeyEvent OnKeyDown;
  TGraphBoxKeyEvent OnKeyUp;

  // ---- slots ----
  // The linked parameter's curve, else the own envelope of slot i.
  TEnvelopeDots* GetEnvelope(int32_t i) const;
  TEnvelopeDots* CurrentDots() const { return FCurrentDots; }
  TControlledParameterCurve* LinkedParameter(int32_t i) const { return FLinks[static_cast<size_t>(i)]; }
  void LinkParameterCurve(int32_t i, TControlledParameterCurve* parameter);
  // An own envelope changed: repaint, and tell the host unless the curve is locked.
  void EnvelopeChanged(TEnvelopeDots* curve);

  // ---- geometry and painting ----
  void BoxOnResize();
  int32_t DrawLeft() const { return FDrawLeft; }
  int32_t DrawTop() const { return FDrawTop; }
  int32_t DrawWidth() const { return FDrawWidth; }
  int32_t DrawHeight() const { return FDrawHeight; }
  // Pixel rows of the plane: Half from the top to value 0, Range the values over DrawHeight.
  int32_t Half() const { return Bipolar() ? FDrawHeight / 2 : FDrawHeight; }
  int32_t Range() const { return Bipolar() ? 65536 : 32768; }
  QPoint PointToPixel(const TEnvelopePoint& p) const;
  void PaintToBitmap();
  const QImage& TmpBmp() const { return FTmpBmp; }
  // Shows a curve in a modal window of its own, for diagnosis.
  static void ShowCurveDebugWindow(const TEnvelopeDots* curve);

  // ---- command buttons and the amplitude bar ----
  QPushButton* ResetButton() const { return FButtons[0]; }
  QPushButton* InvertButton() const { return FButtons[1]; }
  QPushButton* ReverseButton() const { return FButtons[2]; }
  QPushButton* FadeInButton() const { return FButtons[3]; }
  QPushButton* FadeOutButton() const { return FButtons[4]; }
  QPushButton* DoubleButton() const { return FButtons[5]; }
  QScrollBar* AmplitudeScrollBar() const { return FAmplitudeBar; }
  // Two points (0, 0) and (16384, 0).
  void ResetEnvelope();

  // ---- editing ----
  // The point nearest to a pixel within 11; -1 when none.
  int32_t PointAtPixel(int x, int y) const;
  void MovePointBy(int32_t dx, int32_t dy);
  // Starts a drag of a point from outside, the pointer having gone down at
  // the screen point PressedAt: the point moves by as much as the pointer
  // moves from there. Added: the press added the point (a drag that ends by
  // dragging it off the box then leaves the curve as it was). Returns
  // PressedAt.
  QPoint SelectPointAndMoveCursor(int32_t index, QPoint pressedAt, bool added = false);
  // While OnChangeEnd runs for a point a drag or a right click took off the
  // curve: that point's index as it was; else -1.
  int32_t RemovedPoint() const { return FRemovedPoint; }
  void UpdateEdits();
  QLineEdit* EditX() const { return FEditX; }
  QLineEdit* EditY() const { return FEditY; }
  bool Dragging() const { return FDragging; }
  bool ValueHintShown() const;
  // The value hint window while it is shown, else nullptr.
  const TPressHintWindow* ValueHint() const;

  // What the value boxes hand on.
  void ValueEditKey(TCurveValueEdit* edit, QKeyEvent* event);
  void ValueEditLostFocus(TCurveValueEdit* edit);

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;

private:
  void Fire(const TGraphBoxNotifyEvent& event) {
    if (event) event(this);
  }
  void FireMouse(const TGraphBoxMouseEvent& event, Qt::KeyboardModifiers keys, QPoint at) {
    if (event) event(this, keys, at.x(), at.y());
  }
  void Press(QMouseEvent* event);
  void DragTo(QPoint at, Qt::KeyboardModifiers keys);
  // The curve was reshaped: recompute, repaint, tell the host.
  // Removed: the index a point taken off the curve had (-1: none).
  void Reshaped(bool withEnd, int32_t removed = -1);
  void EndChange(int32_t removed);
  bool HasSelectedPoint() const;
  bool Focused() const;
  void HideEdits();
  void EditTextChanged(TCurveValueEdit* edit);
  // The command buttons' actions on the current envelope.
  void InvertEnvelope();
  void ReverseEnvelope();
  void FadeEnvelope(bool in);
  void DoubleEnvelope();
  void RunCommand(int index);

  std::array<TControlledParameterCurve*, kSlots> FLinks{};
  std::array<std::unique_ptr<TEnvelopeDots>, kSlots> FOwn;
  std::array<std::unique_ptr<TEnvelopeDots>, kSlots> FBackup;
  // The current curve as it was before the drag in progress began (before
  // its press added a point): a drag that takes its own point off again
  // changed nothing.
  std::unique_ptr<TEnvelopeDots> FBeforeDrag = std::make_unique<TEnvelopeDots>();
  int32_t FRemovedPoint = -1;
  TEnvelopeDots* FCurrentDots = nullptr;
  int32_t FNumberOfEnvelopes = 1;
  int32_t FCurrentEnvelope = 0;
  uint32_t FColor = 0;
  bool FColorSet = false;
  int32_t FMargin = 8;
  bool FShowDiagonal = true;
  bool FBoldLines = true;
  int32_t FNumberOfButtons = 0;
  bool FAmplitudeVisible = false;
  bool FIsolate = false;
  TBitmap FBackground;
  QImage FTmpBmp;
  int32_t FDrawLeft = 0, FDrawTop = 0, FDrawWidth = 1, FDrawHeight = 1;
  std::array<QPushButton*, 6> FButtons{};
  QScrollBar* FAmplitudeBar = nullptr;
  TCurveValueEdit* FEditX = nullptr;
  TCurveValueEdit* FEditY = nullptr;
  int32_t FEditUpdate = 0;
  std::unique_ptr<TPressHintWindow> FHintWindow;
  bool FDragging = false;
  QPoint FDragOffset;
};
