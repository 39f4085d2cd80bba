/*
 * Shows a lattice of dots in a plane and lets the user select, drag, pin and reset them by mouse
 * and keyboard. All work goes through FLattice, which points to the box's own lattice or to that
 * of the bound parameter. A press picks the current dot into EditCol and EditRow, moves write new
 * plane positions into it and its selected companions, and the release reports the finished
 * change. Pixels and plane are converted by Calibrate, which relies on CalcZero having run after
 * every change of size or bounds. Hosts can also start drags and shift whole cells from outside.
 */
#include "controls/DisplacementGridBox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

#include "base/LumaModes.h"
#include "base/Rounding.h"
#include "base/ShowMessageUniversal.h"
#include "pipeline/ControlledParameterGrid.h"
#include "platform/PlatformMessages.h"

namespace {

// Sine and cosine of 45 degrees, the turn of a rotated lattice.
constexpr double kHalfRoot2 = 0.7071;
// A brightness reference row at or below this value means that none is set; the first brightness
// move then takes its own row as reference and changes nothing.
constexpr int32_t kNoReference = -10000;
constexpr uint32_t kFocusedFrame = 0xFFFFFF;

// The bounds may come in either order, while std::clamp requires the lower one first.
// ClampBetween(120, 100, -100) gives 100.
int32_t ClampBetween(int32_t v, int32_t a, int32_t b) { return std::clamp(v, std::min(a, b), std::max(a, b)); }

// Visits column by column, rows inside. The callback gets the dot by reference and may change it,
// and later visits see those changes.
void EachDot(T2DEnvelopeDots& lattice, const std::function<void(TDotPoint&, int32_t, int32_t)>& f) {
  for (int32_t i = 0; i < lattice.Cols; ++i)
    for (int32_t j = 0; j < lattice.Rows; ++j) f(lattice.Dots[i][j], i, j);
}

}  // namespace

TDisplacementGridBox::TDisplacementGridBox(QWidget* parent) : TControlWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // Moves have to arrive with no button down too, since mouseMoveEvent uses them to publish the
  // dot under the pointer.
  setMouseTracking(true);
  FOwnLattice.SetSize(1, 1);
  FOwnLattice.SetBounds(-100, -100, 100, 100);
  // An index of -1 means no dot: Edit is the dot being edited, Editor the one under the pointer.
  FOwnLattice.EditCol = FOwnLattice.EditRow = -1;
  FOwnLattice.EditorCol = FOwnLattice.EditorRow = -1;
  FOwnLattice.Box = this;
  FOwnLattice.OnChange = [this](T2DEnvelopeDots*) { update(); };
  FOwnLattice.OnBoundsChange = [this](T2DEnvelopeDots*) { LatticeBoundsChanged(); };
  BoxOnResize();
}

TDisplacementGridBox::~TDisplacementGridBox() {
  // A bound lattice outlives the box: it must not call a freed one.
  DisconnectGridParameter();
  // Both callbacks capture this box, so they are cleared before its members are destroyed.
  FOwnLattice.OnChange = nullptr;
  FOwnLattice.OnBoundsChange = nullptr;
}

// ------------------------------------------------------------- properties

void TDisplacementGridBox::SetDotsCount(int32_t cols, int32_t rows) {
  SetNumberOfDotsRow(rows);
  SetNumberOfDotsCol(cols);
}

// Makes the zoom equal to the range, so that the whole plane fits: bounds -100..100 give 200. The
// offsets depend on the bounds as well, hence CalcZero.
void TDisplacementGridBox::AfterBoundChange() {
  ZoomX = MaxX() - MinX();
  ZoomY = MaxY() - MinY();
  CalcZero();
}

void TDisplacementGridBox::SetBound(void (T2DEnvelopeDots::*setter)(int32_t), int32_t v) {
  (FLattice->*setter)(v);
  AfterBoundChange();
}

// Sets the zoom only. CalcZero is not needed, since neither scale nor offset is computed from the
// zoom, and no repaint is requested here.
void TDisplacementGridBox::ZoomToRange() {
  ZoomY = MaxY() - MinY();
  ZoomX = MaxX() - MinX();
}

void TDisplacementGridBox::SetMargin(int32_t v) {
  // The margin enters the scale and offset that CalcZero computes, so the whole resize path runs,
  // including OnResize.
  FMargin = v;
  BoxOnResize();
}

void TDisplacementGridBox::SetRotated(bool v) {
  FLattice->Rotated = v;
  update();
}

void TDisplacementGridBox::SetManualFocus(bool v) {
  // The event fires on a real change only, so a handler that sets the same value again does not
  // recurse. The field is stored first, so that handler already reads the new state.
  if (FManualFocus == v) return;
  FManualFocus = v;
  Fire(OnManualFocusChange);
  update();
}

void TDisplacementGridBox::SetBackground(const TBitmap& picture) {
  FBackground = picture;
  update();
}

void TDisplacementGridBox::StoreAndRepaint(bool& field, bool v) {
  field = v;
  update();
}

void TDisplacementGridBox::SetFocus() {
  setFocus(Qt::OtherFocusReason);
  // Painting treats manual focus like keyboard focus, so the frame stays highlighted after the
  // keyboard focus moves elsewhere.
  SetManualFocus(true);
  update();
}

// ------------------------------------------------------ geometry and binding

void TDisplacementGridBox::CalcZero() {
  const T2DEnvelopeDots& L = *FLattice;
  // Equal horizontal bounds would divide by zero; the previous calibration is kept.
  if (L.MaxX == L.MinX) return;
  // 64-bit, because a bound times a pixel size may not fit 32 bits.
  const int64_t W = width(), H = height(), M = FMargin;
  TPlaneCalibration& c = FCalibration;
  if (!L.Rotated) {
    // With bounds -100..100, a box of 220 by 220 and margin 10, both scales are 200. OffsetX is
    // 100 * 220 / 200 = 110 and OffsetY is 100 * 200 / 200 + 10 = 110, so plane zero lies in the
    // middle. Reversed vertical bounds give the same offset, as both signs change.
    c.ScaleX = static_cast<int32_t>(W - 2 * M);
    c.ScaleY = static_cast<int32_t>(H - 2 * M);
    c.OffsetX = static_cast<int32_t>(-int64_t{L.MinX} * W / (int64_t{L.MaxX} - L.MinX));
    c.OffsetY = L.MaxY == L.MinY
                    ? 0
                    : static_cast<int32_t>(-int64_t{L.MinY} * c.ScaleY / (int64_t{L.MaxY} - L.MinY) + M);
  } else {
    // One scale for both axes, taken from the smaller side, so that the turned square keeps its
    // shape in a box that is not square.
    c.ScaleX = c.ScaleY = static_cast<int32_t>(std::min(W - 2, H - 2));
    c.OffsetX = static_cast<int32_t>(-int64_t{L.MinX} * W / (int64_t{L.MaxX} - L.MinX) - 1);
    // Equal vertical bounds have no scale to divide by; the plane then sits
    // at the bottom as it does unrotated.
    c.OffsetY = L.MaxY == L.MinY ? 0 : static_cast<int32_t>(-int64_t{L.MinY} * H / (int64_t{L.MaxY} - L.MinY) - 1);
  }
  update();
}

// Converts plane to pixels or back. The turn of a rotated lattice is done in pixel space around
// the middle of the scaled area: last on the way to pixels, first on the way back. With no zoom or
// no area the result is (0, 0).
QPoint TDisplacementGridBox::Calibrate(int32_t x, int32_t y, bool toPixels) const {
  const int W = width(), H = height();
  if (ZoomX == 0 || ZoomY == 0 || W <= 0 || H <= 0) return {};
  const int32_t hx = FCalibration.ScaleX / 2, hy = FCalibration.ScaleY / 2;
  const double k = kHalfRoot2;
  if (toPixels) {
    QPoint p = PlaneToPixels(FCalibration, ZoomX, ZoomY, W, H, x, y);
    if (FLattice->Rotated) {
      // Turns by 45 degrees and shrinks by the same factor, so the square becomes a diamond within
      // its old extent. A corner at (100, 100) from the middle lands at (100, 0).
      const double a = p.x() - hx, b = p.y() - hy;
      p = QPoint(RoundHalfEven<int32_t>((a * k + b * k) * k) + hx, RoundHalfEven<int32_t>((-a * k + b * k) * k) + hy);
    }
    return p;
  }
  if (FLattice->Rotated) {
    // The inverse turns back and divides by the factor where the forward way multiplied: (100, 0)
    // from the middle becomes (100, 100) again.
    const double a = x - hx, b = y - hy;
    x = RoundHalfEven<int32_t>((a * k - b * k) / k) + hx;
    y = RoundHalfEven<int32_t>((a * k + b * k) / k) + hy;
  }
  return PixelsToPlane(FCalibration, ZoomX, ZoomY, W, H, x, y, "TDisplacementGrid: Exception in Calibrate");
}

void TDisplacementGridBox::BoxOnResize() {
  // Calibration and buffer are renewed before OnResize, so a handler already works with the new
  // geometry.
  CalcZero();
  SizeBackBuffer();
  Fire(OnResize);
  update();
}

void TDisplacementGridBox::resizeEvent(QResizeEvent* event) {
  TControlWidget::resizeEvent(event);
  BoxOnResize();
}

void TDisplacementGridBox::CreateGrid() {
  try {
    if (FLattice->Circular)
      FLattice->InitializeCircular(true);
    else
      FLattice->InitializeRectangular(true);
    // A saved selection of the old grid has no meaning for the new one, so it is replaced by an
    // empty one of the new size. The max guards against a negative count turning into a huge
    // size_t.
    FLattice->SavedSelection.assign(static_cast<size_t>(std::max(FLattice->Cols, 0)),
                                    std::vector<uint8_t>(static_cast<size_t>(std::max(FLattice->Rows, 0)), 0));
    update();
    DoChange(false);
  } catch (const std::exception&) {
    PlainMessageBox("Exception in TDisplacementGridBox.CreateGrid");
  }
}

// Binds a parameter's lattice to this box. Another grid or null first lets go of the current
// parameter and falls back to the own lattice; connecting the same grid again just refreshes its
// lattice pointer and callbacks.
void TDisplacementGridBox::ConnectGridParameter(TControlledParameterGrid* grid) {
  if (FGrid != nullptr && FGrid != grid) {
    // The lattice of the parameter let go keeps no pointer to this box.
    FGrid->Controller = nullptr;
    FGrid->OnChange = nullptr;
    FLattice->Box = nullptr;
    FLattice->OnBoundsChange = nullptr;
    FLattice = &FOwnLattice;
  }
  if (grid != nullptr) {
    // A parameter has one controller. The old one releases it before the callbacks and Controller
    // are set, so whatever it does on release comes ahead of the new binding.
    if (grid->Controller != nullptr && grid->Controller != this) grid->Controller->ReleaseParameter(grid);
    FLattice = grid->Lattice.get();
    grid->OnChange = [this](TControlledParameter*) { ParameterChanged(); };
    grid->Controller = this;
  }
  FGrid = grid;
  Parameter = grid;
  // Runs for the own lattice too, which becomes the active one again after a parameter was let go.
  // Zoom and calibration then follow the bounds of whichever lattice is active.
  FLattice->Box = this;
  FLattice->OnBoundsChange = [this](T2DEnvelopeDots*) { LatticeBoundsChanged(); };
  ZoomX = MaxX() - MinX();
  ZoomY = MaxY() - MinY();
  CalcZero();
}

void TDisplacementGridBox::ReleaseParameter(TControlledParameter* P) {
  // Only the bound grid is handled here; the base class deals with any other parameter.
  if (P != nullptr && P == FGrid)
    DisconnectGridParameter();
  else
    TControlWidget::ReleaseParameter(P);
}

// Unlike DoChange this does not call the parameter owner's OnOwnerChange, since the change came
// from the parameter's side.
void TDisplacementGridBox::ParameterChanged() {
  update();
  Fire(OnChange);
}

// Called by the lattice when its bounds change without the box's setters. Without it dots would
// still be drawn and hit by the old range.
void TDisplacementGridBox::LatticeBoundsChanged() {
  ZoomX = MaxX() - MinX();
  ZoomY = MaxY() - MinY();
  CalcZero();
  update();
}

// Tells the parameter's owner first and the host after it. Drags pass false for each move and true
// once at the release, so OnChangeEnd marks a finished edit.
void TDisplacementGridBox::DoChange(bool isEnd) {
  if (FGrid != nullptr && FGrid->Owner != nullptr && FGrid->Owner->OnOwnerChange)
    FGrid->Owner->OnOwnerChange(FGrid->Owner);
  Fire(OnChange);
  if (isEnd) Fire(OnChangeEnd);
}

// ------------------------------------------------------------------ painting

void TDisplacementGridBox::paintEvent(QPaintEvent*) {
  if (!FLattice->HasDots()) return;
  PaintGraph();
  PresentBackBuffer();
  // The painter of PresentBackBuffer has ended by now, so a handler may open its own on the
  // widget.
  Fire(OnPaint);
}

// Draws into the back buffer only, from back to front: background, rulers, frame, displacement
// lines, labels, dots, brightness number, selection rectangle.
void TDisplacementGridBox::PaintGraph() {
  T2DEnvelopeDots& L = *FLattice;
  if (!L.HasDots() || !SizeBackBuffer()) return;
  try {
    // Drags merely set Changed; the free dots catch up here, before anything is drawn from their
    // positions.
    if (L.Changed) L.InterpolateUntouchedDots();
    const bool focused = hasFocus() || FManualFocus;
    const auto toPixels = [this](int32_t x, int32_t y) { return Calibrate(x, y, true); };
    // An exception in the backdrop is reported here and the dots are still painted. The block also
    // ends the first painter, as an image can have only one active painter at a time.
    try {
      PaintPlaneBackground(FBackBuffer, FBackground);
      QPainter painter(&FBackBuffer);
      PaintPlaneRulers(painter, {L.MinX, L.MaxX, L.MinY, L.MaxY}, FRulers, toPixels);
      const QColor frame = ColorToQColor(focused ? kFocusedFrame : 0);
      painter.setPen(frame);
      painter.setBrush(Qt::NoBrush);
      if (L.Rotated) {
        // A turned plane is a diamond, so the frame joins the calibrated corners of the bounds,
        // each shifted by 2 pixels, instead of following the widget's edge.
        const QPoint corners[4] = {toPixels(L.MinX, L.MinY) + QPoint(0, 2), toPixels(L.MaxX, L.MinY) + QPoint(2, 0),
                                   toPixels(L.MaxX, L.MaxY) + QPoint(0, -2), toPixels(L.MinX, L.MaxY) + QPoint(-2, 0)};
        painter.drawPolygon(corners, 4);
      } else {
        // An outline one pixel wide covers one pixel more than the given size, so the size is
        // reduced to keep the right and bottom lines inside.
        painter.drawRect(0, 0, width() - 1, height() - 1);
      }
      if (FShowStartDotsPos) {
        painter.setPen(ColorToQColor(0x6060A0));
        EachDot(L, [&](TDotPoint& d, int32_t i, int32_t j) {
          if (FShowStartDotsPosOnlyTouched && !d.Pinned) return;
          painter.drawLine(CalibrateDot(L.StartDots[i][j], true), CalibrateDot(d, true));
        });
      }
    } catch (const std::exception&) {
      PlainMessageBox("TDisplacementGridBox: Exception in Paint3");
    }
    QPainter painter(&FBackBuffer);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(Qt::black);
    // Labels may have fewer columns or rows than the lattice; dots beyond them have no text.
    for (int32_t i = 0; i < L.Cols && i < static_cast<int32_t>(L.Labels.size()); ++i)
      for (int32_t j = 0; j < L.Rows && j < static_cast<int32_t>(L.Labels[i].size()); ++j) {
        const std::string& label = L.Labels[i][j];
        if (label.empty()) continue;
        const QPoint p = CalibrateDot(L.Dots[i][j], true);
        // Three pixels to the left per byte of text roughly centre the label: four letters start
        // 12 pixels left of the dot.
        painter.drawText(QRect(p.x() - 3 * static_cast<int>(label.size()), p.y() + 6, 200, 20),
                         Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(label));
      }
    PaintDots(painter, focused);
    if (FBrightnessDrag) {
      if (const TDotPoint* d = CurrentDot()) {
        const QPoint p = CalibrateDot(*d, true);
        painter.setPen(Qt::white);
        // The number goes below the dot unless it would come too near the bottom. In a box 200
        // high a dot at 185 gives 195 > 190, so the text starts at 163, above the dot.
        const int y = p.y() + 10 > height() - 10 ? p.y() - 22 : p.y() + 10;
        painter.drawText(QRect(p.x() - 10, y, 60, 14), Qt::AlignLeft | Qt::AlignTop, QString::number(d->Z));
      }
    }
    if (FSelecting) {
      // XOR inverts part of what lies beneath, so the dashed line shows on light and dark
      // backgrounds. The rectangle is normalized because the user may drag up or left.
      painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      painter.setPen(QPen(ColorToQColor(0x7F7F7F), 1, Qt::DashDotLine));
      painter.drawRect(QRect(FSelectionStart, FSelectionEnd).normalized());
    }
  } catch (const std::exception&) {
    PlainMessageBox("TDisplacementGridBox: Exception in Paint");
  }
}

void TDisplacementGridBox::PaintDots(QPainter& painter, bool focused) {
  T2DEnvelopeDots& L = *FLattice;
  // A closed lattice gets one more column, wrapped to column 0 by the modulo. With 6 columns, i =
  // 5 draws the closing line to column 0, and i = 6 paints column 0 again on top of it.
  const int32_t extra = (ClosedColumns || L.Circular) ? 1 : 0;
  // Declared outside the try so that the message below can name the column that failed.
  int32_t i = 0;
  try {
    for (i = 0; i < L.Cols + extra; ++i)
      for (int32_t j = 0; j < L.Rows; ++j) {
        const TDotPoint& d = L.Dots[i % L.Cols][j];
        if (!d.Enabled) continue;
        const QPoint p = CalibrateDot(d, true);
        painter.setPen(QPen(Qt::black, 1));
        const TDotPoint& right = L.Dots[(i + 1) % L.Cols][j];
        if (i + 1 < L.Cols + extra && right.Enabled) painter.drawLine(p, CalibrateDot(right, true));
        if (j + 1 < L.Rows && L.Dots[i % L.Cols][j + 1].Enabled)
          painter.drawLine(p, CalibrateDot(L.Dots[i % L.Cols][j + 1], true));
        // While brightness can be edited, the fill shows Z as a grey and the outline keeps the
        // dot's own colour.
        const uint32_t fill = FAllowBrightnessEdit ? BrightnessGrey(d.Z) : static_cast<uint32_t>(d.Color);
        painter.setBrush(ColorToQColor(fill));
        painter.setPen(ColorToQColor(static_cast<uint32_t>(d.Color)));
        // Pinned dots are drawn larger: with DotSize 3 the half size is 5. The selection frame
        // lies 4 pixels further out and the mark frame 5, so both stay visible on one dot.
        const int s = d.Pinned ? DotSize + 2 : DotSize;
        painter.drawRect(QRect(QPoint(p.x() - s, p.y() - s), QPoint(p.x() + s, p.y() + s)));
        painter.setBrush(Qt::NoBrush);
        if (d.Selected) {
          painter.setPen(ColorToQColor(focused ? kFocusedFrame : 0x808080));
          painter.drawRect(QRect(QPoint(p.x() - s - 4, p.y() - s - 4), QPoint(p.x() + s + 4, p.y() + s + 4)));
        }
        if (d.MarkColor != 0) {
          painter.setPen(ColorToQColor(static_cast<uint32_t>(d.MarkColor)));
          painter.drawRect(QRect(QPoint(p.x() - s - 5, p.y() - s - 5), QPoint(p.x() + s + 5, p.y() + s + 5)));
        }
        if (d.Mark && AllowDisabling) {
          painter.setPen(ColorToQColor(0x0000FF));
          painter.drawLine(p + QPoint(-7, -7), p + QPoint(7, 7));
          painter.drawLine(p + QPoint(-7, 7), p + QPoint(7, -7));
        }
      }
  } catch (const std::exception&) {
    PlainMessageBox("TDisplacementGridBox: Exception in Paint2 " + std::to_string(i) + " - " + std::to_string(L.Rows));
  }
}

bool TDisplacementGridBox::ValueHintShown() const { return FHintWindow && FHintWindow->isVisible(); }

void TDisplacementGridBox::HideValueHint() { FHintWindow.reset(); }

// ------------------------------------------------------------- mouse editing

TDotPoint* TDisplacementGridBox::CurrentDot() {
  T2DEnvelopeDots& L = *FLattice;
  // The indices are -1 when no dot was hit and may be too large after the lattice shrank; callers
  // get null in both cases and must test for it.
  if (L.EditCol < 0 || L.EditRow < 0 || L.EditCol >= L.Cols || L.EditRow >= L.Rows) return nullptr;
  return &L.Dots[L.EditCol][L.EditRow];
}

bool TDisplacementGridBox::ActivelyShown() const {
  return isVisible() && isEnabled() && focusPolicy() != Qt::NoFocus;
}

// Finds the dot to grab, by the sum of the horizontal and vertical pixel distance, at most 10.
// Disabled dots and corners held by StopMoveangle are never returned; (-1, -1) means no hit.
QPoint TDisplacementGridBox::DotAtPixel(int x, int y) const {
  const T2DEnvelopeDots& L = *FLattice;
  QPoint result(-1, -1);
  // One above the highest possible score, a free dot at distance 10, so the first dot in reach is
  // accepted.
  int best = 111;
  for (int32_t i = 0; i < L.Cols; ++i)
    for (int32_t j = 0; j < L.Rows; ++j) {
      const TDotPoint& d = L.Dots[i][j];
      const QPoint p = CalibrateDot(d, true);
      const int dist = std::abs(p.x() - x) + std::abs(p.y() - y);
      // A free dot counts 100 more: pinned dots are what the user works with.
      const int score = d.Pinned ? dist : dist + 100;
      if (score <= best && dist <= 10 && d.Enabled) {
        best = score;
        if (!(StopMoveangle && L.IsCorner(i, j))) result = QPoint(i, j);
      }
    }
  return result;
}

// Keeps the lattice as it was when a group drag began; DragSelection computes each move from this
// copy.
void TDisplacementGridBox::SnapshotDots() { FSnapshot.Assign(*FLattice); }

// Row 0 is held once per column, yet its dots stand for one point, so a change to one is written
// to all. Flags such as Pinned and Selected are not copied.
void TDisplacementGridBox::CopyToCentreRow(const TDotPoint& dot) {
  for (int32_t c = 0; c < FLattice->Cols; ++c) {
    TDotPoint& centre = FLattice->Dots[c][0];
    centre.X = dot.X;
    centre.Y = dot.Y;
    centre.Z = dot.Z;
  }
}

// Pressing a dot that is already selected drags the whole selection; pressing another makes it the
// only selected one. OnChangeStart comes first, while the selection is still the old one.
void TDisplacementGridBox::StartDotDrag(TDotPoint& dot, bool withCentreRow) {
  T2DEnvelopeDots& L = *FLattice;
  Fire(OnChangeStart);
  if (dot.Selected) {
    SnapshotDots();
    FGroupDrag = true;
    return;
  }
  L.DeselectAll();
  FGroupDrag = false;
  dot.Selected = 1;
  if (withCentreRow && IsCentreRow(L.EditRow))
    for (int32_t c = 0; c < L.Cols; ++c) L.Dots[c][0].Selected = 1;
}

void TDisplacementGridBox::mousePressEvent(QMouseEvent* event) { Press(event, false); }

void TDisplacementGridBox::mouseDoubleClickEvent(QMouseEvent* event) { Press(event, true); }

// Decides by modifiers and button what a press means. It leaves FPressPending set for the cases
// that may turn into a drag or a selection rectangle, and the first move then completes the press
// through RepeatPress.
void TDisplacementGridBox::Press(QMouseEvent* event, bool doublePress) {
  T2DEnvelopeDots& L = *FLattice;
  const QPoint at = event->position().toPoint();
  const Qt::KeyboardModifiers keys = event->modifiers();
  const bool shift = keys & Qt::ShiftModifier, ctrl = keys & Qt::ControlModifier, alt = keys & Qt::AltModifier;
  setFocus(Qt::MouseFocusReason);
  FDragOffset = QPoint();
  FPressPos = at;
  FPressPending = true;
  if (!AllowPointsMove) {
    L.EditCol = L.EditRow = -1;
    Fire(OnMouseDown);
    return;
  }
  const QPoint hit = DotAtPixel(at.x(), at.y());
  L.EditCol = hit.x();
  L.EditRow = hit.y();
  TDotPoint* dot = CurrentDot();
  if (dot == nullptr) {
    if (AllowMultiSelect) {
      FSelecting = true;
      FSelectionStart = FSelectionEnd = at;
    }
    Fire(OnMouseDown);
    return;
  }
  const TDotPoint& start = L.StartDots[L.EditCol][L.EditRow];
  // Tested first, because the Ctrl test below would match this combination too.
  if (shift && ctrl && alt) {
    L.PinSelected();
    L.InterpolateUntouchedDots();
    DoChange(true);
    return;
  }
  if (ctrl) {
    dot->Selected = dot->Selected ? 0 : 1;
    // Cleared so that the next move does not turn the toggle into a drag.
    FPressPending = false;
    Fire(OnMouseDown);
    return;
  }
  // A right press on a selected dot resets the whole selection, on another dot just that one's
  // pinned state. Positions come back only without Shift and with RestoreOnReset. The
  // interpolation afterwards lets the dots that are now free follow their neighbours.
  if (event->button() == Qt::RightButton) {
    if (dot->Selected)
      L.ResetSelected(shift, L.PinAllMode);
    else
      dot->Pinned = start.Pinned;
    if (!shift && L.RestoreOnReset) {
      if (IsCentreRow(L.EditRow))
        L.RestorePositions();
      else
        CopyPosition(*dot, start);
    }
    L.InterpolateUntouchedDots();
    DoChange(true);
    FDragging = FBrightnessDrag = false;
    update();
    Fire(OnSelectDots);
    FPressPending = false;
    return;
  }
  StartDotDrag(*dot, true);
  // Alt selects without dragging; Shift makes the drag change brightness instead of position.
  FDragging = !alt;
  FBrightnessDrag = shift && FDragging;
  FBrightnessRefY = at.y();
  // A double press puts the dot back to its start position, or with Shift leaves the position
  // alone, and sets Z to 0 in both cases. On the centre row column 0 is edited and then copied to
  // all columns.
  if (doublePress) {
    if (IsCentreRow(L.EditRow)) L.EditCol = 0;
    dot = CurrentDot();
    const TDotPoint& origin = L.StartDots[L.EditCol][L.EditRow];
    if (!shift) {
      dot->X = origin.X;
      dot->Y = origin.Y;
    }
    dot->Z = 0;
    if (IsCentreRow(L.EditRow)) CopyToCentreRow(*dot);
    L.InterpolateUntouchedDots();
    update();
    DoChange(false);
    Fire(OnSelectDots);
    FDragging = FBrightnessDrag = false;
  } else if (FDragging) {
    // A pinned dot is not moved by interpolation, so it stays where the drag puts it.
    dot->Pinned = 1;
    Fire(OnSelectDots);
  }
  Fire(OnMouseDown);
}

// Completes a press at the first move after it. The hit test uses the pressed position, not the
// current one, so the dot under the original press is taken even if the pointer has already left
// it.
void TDisplacementGridBox::RepeatPress(QPoint at, Qt::KeyboardModifiers keys) {
  T2DEnvelopeDots& L = *FLattice;
  const bool shift = keys & Qt::ShiftModifier, ctrl = keys & Qt::ControlModifier, alt = keys & Qt::AltModifier;
  FPressPending = false;
  const QPoint hit = DotAtPixel(FPressPos.x(), FPressPos.y());
  L.EditCol = hit.x();
  L.EditRow = hit.y();
  TDotPoint* dot = CurrentDot();
  if (dot == nullptr) {
    if (AllowMultiSelect && !L.Rotated) {
      FSelecting = true;
      FSelectionStart = FSelectionEnd = FPressPos;
    }
    return;
  }
  // Press has normally selected this dot already, so the group branch runs and takes the snapshot;
  // a single dot is then dragged as a group of one.
  StartDotDrag(*dot, false);
  if (!alt) FDragging = true;
  FBrightnessDrag = shift && FDragging;
  FBrightnessRefY = at.y();
  // With Ctrl down at the first move the dot is reset instead of dragged: Shift clears brightness
  // only, otherwise the start position returns too.
  if (ctrl && !L.RestoreOnReset) {
    if (shift) {
      if (FGroupDrag)
        L.ResetSelected(true, true);
      else
        dot->Z = 0;
    } else {
      const TDotPoint& start = L.StartDots[L.EditCol][L.EditRow];
      dot->X = start.X;
      dot->Y = start.Y;
      dot->Z = 0;
    }
    L.InterpolateUntouchedDots();
    update();
    DoChange(true);
    FDragging = FBrightnessDrag = false;
  } else if (FDragging) {
    dot->Pinned = 1;
  }
}

void TDisplacementGridBox::mouseMoveEvent(QMouseEvent* event) {
  T2DEnvelopeDots& L = *FLattice;
  QPoint at = event->position().toPoint();
  const Qt::KeyboardModifiers keys = event->modifiers();
  // Keeps the distance between pointer and dot when the drag began away from it. A dot at (50, 40)
  // and a press at (200, 100) give the offset (-150, -60); a pointer at (203, 100) then puts the
  // dot at (53, 40).
  if (FDragging) at += FDragOffset;
  if (FPressPending && AllowPointsMove) RepeatPress(at, keys);
  if (!ActivelyShown()) return;
  if (FSelecting) {
    FSelectionEnd = at;
    update();
  }
  TDotPoint* dot = CurrentDot();
  // Without a drag the move only publishes the dot under the pointer, or -1, and leaves the
  // lattice alone.
  if (dot == nullptr || (!FDragging && !FBrightnessDrag)) {
    const QPoint hover = DotAtPixel(at.x(), at.y());
    L.EditorCol = hover.x();
    L.EditorRow = hover.y();
    Fire(OnMouseMove);
    return;
  }
  if (FBrightnessDrag) {
    if (FBrightnessRefY <= kNoReference) FBrightnessRefY = at.y();
    // One unit per pixel, upwards is brighter: from row 100 to row 95 adds 5. As the reference row
    // follows each move, turning back at the limit takes effect at once.
    dot->Z = std::clamp(dot->Z + FBrightnessRefY - at.y(), -128, 128);
    // Comes after the current dot has its new value, because the others follow its difference from
    // the snapshot.
    if (FGroupDrag) DragSelection();
    L.Changed = true;
    FBrightnessRefY = at.y();
    // Paints at once rather than later. As Changed is set, painting also interpolates the free
    // dots, so the handlers called next find them in place.
    repaint();
    Fire(OnMouseMove);
    DoChange(false);
    return;
  }
  const QPoint plane = Calibrate(at.x(), at.y(), false);
  if (ShowValues) ShowValueHint(FHintWindow, this, PlaneValueHintText(plane.y()));
  dot->X = std::min(std::max(plane.x(), L.MinX), L.MaxX);
  // Vertical bounds may be reversed, with MinY above MaxY, so the limits are sorted first.
  dot->Y = ClampBetween(plane.y(), L.MinY, L.MaxY);
  if (IsCentreRow(L.EditRow))
    for (int32_t c = 0; c < L.Cols; ++c) {
      L.Dots[c][0].X = dot->X;
      L.Dots[c][0].Y = dot->Y;
    }
  L.Changed = true;
  if (FGroupDrag) DragSelection();
  repaint();
  Fire(OnMouseMove);
  DoChange(false);
}

void TDisplacementGridBox::mouseReleaseEvent(QMouseEvent* event) { Release(event); }

void TDisplacementGridBox::Release(QMouseEvent* event) {
  T2DEnvelopeDots& L = *FLattice;
  const QPoint at = event->position().toPoint();
  const Qt::KeyboardModifiers keys = event->modifiers();
  // FPressPending is still set if the pointer never moved, so a plain click on empty ground does
  // not touch the selection.
  if (FSelecting && !FPressPending) {
    FSelectionEnd = at;
    FSelecting = false;
    const QRect area = QRect(FSelectionStart, FSelectionEnd).normalized();
    // With Shift or Ctrl the rectangle adds to the selection; otherwise it replaces it.
    if (!(keys & (Qt::ShiftModifier | Qt::ControlModifier))) L.DeselectAll();
    EachDot(L, [&](TDotPoint& d, int32_t, int32_t) {
      const QPoint p = CalibrateDot(d, true);
      if (p.x() >= area.left() && p.x() <= area.right() && p.y() >= area.top() && p.y() <= area.bottom())
        d.Selected = 1;
    });
    Fire(OnSelectDots);
    update();
    return;
  }
  FSelecting = false;
  FPressPending = false;
  if (CurrentDot() != nullptr && (FDragging || FBrightnessDrag)) {
    update();
    // The kind of drag is noted before its flag is cleared, and both flags are cleared before the
    // final events, so handlers see the drag as finished.
    FLastDragWasBrightness = FBrightnessDrag;
    FDragging = FBrightnessDrag = false;
    DoChange(true);
  }
  HideValueHint();
  Fire(OnMouseUp);
  // The offset belongs to one drag only; a later one would start displaced by it.
  FDragOffset = QPoint();
}

// Moves the other selected dots by the total shift of the current dot since the snapshot, not by
// the last step, so limits do not distort the group for good. A dot from 90 shifted by 20 stops at
// a bound of 100; when the shift shrinks to 5 it stands at 95.
void TDisplacementGridBox::DragSelection() {
  T2DEnvelopeDots& L = *FLattice;
  const TDotPoint* current = CurrentDot();
  // If the lattice changed size during the drag, the snapshot's indices no longer match and
  // nothing is moved.
  if (current == nullptr || FSnapshot.Cols != L.Cols || FSnapshot.Rows != L.Rows) return;
  const int32_t ci = L.EditCol, cj = L.EditRow;
  const TDotPoint& currentBefore = FSnapshot.Dots[ci][cj];
  const bool currentOnCentre = IsCentreRow(cj);
  EachDot(L, [&](TDotPoint& d, int32_t i, int32_t j) {
    if ((i == ci && j == cj) || !(d.Selected || (currentOnCentre && IsCentreRow(j)))) return;
    const TDotPoint& before = FSnapshot.Dots[i][j];
    d.Pinned = 1;
    d.X = ClampBetween(before.X + (current->X - currentBefore.X), L.MinX, L.MaxX);
    d.Y = ClampBetween(before.Y + (current->Y - currentBefore.Y), L.MinY, L.MaxY);
    d.Z = std::clamp(before.Z + (current->Z - currentBefore.Z), -128, 128);
  });
  // Dots that interpolation would put within 4 units of where the drag put
  // them are left free, so the lattice stays smooth.
  EachDot(L, [&](TDotPoint& d, int32_t i, int32_t j) {
    if ((i == ci && j == cj) || !d.Selected || FSnapshot.Dots[i][j].Pinned) return;
    // Frees the dot on trial and compares. Dragged to (50, 50, 0), it stays free if interpolation
    // gives (52, 51, 0), a sum of 3, but is put back and pinned at (53, 52, 0), a sum of 5. Dots
    // are tried one by one, so each trial builds on the earlier decisions; those pinned before the
    // drag are not tried.
    const int32_t x = d.X, y = d.Y, z = d.Z;
    d.Pinned = 0;
    L.InterpolateUntouchedDots();
    if (std::abs(x - d.X) + std::abs(y - d.Y) + std::abs(z - d.Z) > 4) {
      d.X = x;
      d.Y = y;
      d.Z = z;
      d.Pinned = 1;
    }
  });
  L.Changed = true;
}

// ---------------------------------------------------------------- keyboard

bool TDisplacementGridBox::event(QEvent* event) {
  return ClaimEditingKeys(event, true, false) || TControlWidget::event(event);
}

// Steps the current dot through the lattice with the arrow keys and selects it; Ctrl keeps the
// rest of the selection. The caller must have checked that the lattice has dots, as CurrentDot is
// used without a test.
bool TDisplacementGridBox::HandleNavigationKey(int key, Qt::KeyboardModifiers keys) {
  T2DEnvelopeDots& L = *FLattice;
  if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down) return true;
  if (L.EditCol < 0 || L.EditRow < 0) L.EditCol = L.EditRow = 0;
  int32_t col = L.EditCol + (key == Qt::Key_Right ? 1 : key == Qt::Key_Left ? -1 : 0);
  const int32_t row = L.EditRow + (key == Qt::Key_Up ? 1 : key == Qt::Key_Down ? -1 : 0);
  // Columns of a circular lattice wrap round: with 8 columns, right from 7 leads to 0. Rows always
  // stop at the ends.
  if (col >= L.Cols) col = L.Circular ? 0 : L.Cols - 1;
  if (col < 0) col = L.Circular ? L.Cols - 1 : 0;
  L.EditCol = col;
  L.EditRow = std::clamp(row, 0, L.Rows - 1);
  if (!(keys & Qt::ControlModifier)) L.DeselectAll();
  CurrentDot()->Selected = 1;
  Fire(OnSelectDots);
  update();
  return true;
}

void TDisplacementGridBox::keyPressEvent(QKeyEvent* event) {
  T2DEnvelopeDots& L = *FLattice;
  const Qt::KeyboardModifiers keys = event->modifiers();
  const int key = event->key();
  if (!L.HasDots()) {
    TControlWidget::keyPressEvent(event);
    return;
  }
  // Alt or Shift makes the arrows choose a dot; without them they move the selected dots.
  if (keys & (Qt::AltModifier | Qt::ShiftModifier)) {
    HandleNavigationKey(key, keys);
    return;
  }
  // With nothing selected the key goes to the base class, so a parent may still use it.
  if (L.SelectedCount() == 0) {
    TControlWidget::keyPressEvent(event);
    return;
  }
  const bool ctrl = keys & Qt::ControlModifier;
  const bool keypad = keys & Qt::KeypadModifier;
  const int32_t step = ctrl ? 1 : 10;
  switch (key) {
    case Qt::Key_Left:
      MoveSelected(-step, 0, 0);
      break;
    case Qt::Key_Right:
      MoveSelected(step, 0, 0);
      break;
    case Qt::Key_Up:
      MoveSelected(0, step, 0);
      break;
    case Qt::Key_Down:
      MoveSelected(0, -step, 0);
      break;
    case Qt::Key_PageUp:
      MoveSelected(0, 0, step);
      break;
    case Qt::Key_PageDown:
      MoveSelected(0, 0, -step);
      break;
    case Qt::Key_Plus:
    case Qt::Key_Minus:
      // Only the keypad's plus and minus change brightness; those of the main keys are passed on.
      // With Ctrl the keypad ones are consumed without effect.
      if (!keypad) {
        TControlWidget::keyPressEvent(event);
        return;
      }
      if (!ctrl) MoveSelected(0, 0, key == Qt::Key_Plus ? 10 : -10);
      break;
    case Qt::Key_Backspace:
      L.ToggleSelectedMarks();
      break;
    case Qt::Key_Delete:
      L.UnpinSelected();
      Fire(OnChange);
      Fire(OnChangeEnd);
      break;
    default:
      TControlWidget::keyPressEvent(event);
      return;
  }
  update();
}

void TDisplacementGridBox::MoveSelected(int32_t dx, int32_t dy, int32_t dz) {
  T2DEnvelopeDots& L = *FLattice;
  // Turns the step by 45 degrees into the axes of the rotated plane: right (10, 0) becomes (10,
  // -10) and up (0, 10) becomes (10, 10).
  if (L.Rotated) {
    const int32_t rx = dx + dy, ry = dy - dx;
    dx = rx;
    dy = ry;
  }
  // With reversed vertical bounds the sign flips, so that up still leads towards MaxY.
  if (L.MinY > L.MaxY) dy = -dy;
  EachDot(L, [&](TDotPoint& d, int32_t, int32_t) {
    if (!d.Selected) return;
    d.Pinned = 1;
    d.X = std::min(std::max(d.X + dx, L.MinX), L.MaxX);
    d.Y = ClampBetween(d.Y + dy, L.MinY, L.MaxY);
    d.Z = std::clamp(d.Z + dz, -128, 128);
  });
  // The centre dots have to remain one point, so a selected one passes its new position and
  // brightness to all columns before the free dots are interpolated.
  if (L.Circular)
    for (int32_t c = 0; c < L.Cols; ++c)
      if (L.Dots[c][0].Selected) CopyToCentreRow(L.Dots[c][0]);
  L.InterpolateUntouchedDots();
  update();
  Fire(OnChangeStep);
  Fire(OnChange);
}

// ------------------------------------------------------- operations of hosts

void TDisplacementGridBox::SelectDotAt(int32_t x, int32_t y, bool add) {
  int32_t c = 0, r = 0;
  FLattice->NearestIndexAt(x, y, c, r);
  if (!FLattice->HasDots()) return;
  // Adding marks the nearest dot as selected; otherwise it only becomes the current dot and the
  // selection stays as it is.
  if (add) {
    FLattice->Dots[c][r].Selected = 1;
  } else {
    FLattice->EditCol = c;
    FLattice->EditRow = r;
  }
}

QPoint TDisplacementGridBox::DragOffsetOnto(const TDotPoint& dot, QPoint pressedAt) {
  // Where the pointer went down, not where it is now: moves and the release
  // may already be queued behind the press, and the drag is theirs.
  const QPoint p = CalibrateDot(dot, true);
  // Stores how far the dot lies from the press, for mouseMoveEvent to add to the pointer. The
  // result is the dot's place on the screen.
  FDragOffset = p - mapFromGlobal(pressedAt);
  return mapToGlobal(p);
}

// Starts dragging the dot nearest to a plane position at a host's request, without a press in this
// box. The dot becomes the only selected one and is pinned; an empty lattice returns (0, 0) and
// starts nothing.
QPoint TDisplacementGridBox::EditPoint(int32_t x, int32_t y, QPoint pressedAt) {
  T2DEnvelopeDots& L = *FLattice;
  if (!L.HasDots()) return {};
  FDragging = true;
  FGroupDrag = false;
  L.DeselectAll();
  L.NearestIndexAt(x, y, L.EditCol, L.EditRow);
  TDotPoint& dot = L.Dots[L.EditCol][L.EditRow];
  dot.Selected = 1;
  dot.Pinned = 1;
  const QPoint screen = DragOffsetOnto(dot, pressedAt);
  Fire(OnSelectDots);
  return screen;
}

// Gives the column and row of the cell's first corner. With 5 columns over -100..100, x = 30 gives
// 4 * 130 / 200 = 2.6, so column 2.
QPoint TDisplacementGridBox::CellOfPoint(int32_t x, int32_t y) const {
  const T2DEnvelopeDots& L = *FLattice;
  const int32_t N = L.Cols, M = L.Rows;
  int32_t c = 0, r = 0;
  if (!L.Circular) {
    // Equal bounds have no cells across them: everything is in cell 0.
    if (L.MaxX != L.MinX) c = TruncTowardZero<int32_t>(double(N - 1) * (x - L.MinX) / (double(L.MaxX) - L.MinX));
    if (L.MaxY != L.MinY) r = TruncTowardZero<int32_t>(double(M - 1) * (y - L.MinY) / (double(L.MaxY) - L.MinY));
  } else if (N > 0) {
    const double pi = std::numbers::pi;
    const double R = (double(L.MaxX) - L.MinX) / 2;
    // The angle runs from the Y axis towards X. Two full turns are added so that it is positive
    // and the remainder for the column cannot be negative. With 6 columns, (10, 0) gives 4.5 pi,
    // then 13.5, cut to 13, and 13 % 6 = 1.
    const double theta = std::atan2(double(x), double(y)) + 4 * pi;
    const int64_t u = TruncTowardZero(N * theta / pi);
    const double delta = (pi / N) * double(u % 2 != 0 ? u + 1 : u) - theta;
    c = static_cast<int32_t>(TruncTowardZero(N * theta / (2 * pi)) % N);
    if (R != 0.0)
      r = TruncTowardZero<int32_t>((M - 1) * (std::sqrt(double(x) * x + double(y) * y) / R) * std::cos(delta) /
                                   std::cos(pi / N));
  }
  // Points outside the plane count to the nearest border cell. The inner max keeps the clamp
  // limits in order for an empty lattice.
  return {std::clamp(c, 0, std::max(N - 1, 0)), std::clamp(r, 0, std::max(M - 1, 0))};
}

// Selects the corners of the cell around a plane position and starts a group drag led by its first
// corner.
void TDisplacementGridBox::SelectCellAt(int32_t x, int32_t y, QPoint pressedAt) {
  T2DEnvelopeDots& L = *FLattice;
  Fire(OnChangeStart);
  if (!L.HasDots()) return;
  FDragging = true;
  FGroupDrag = true;
  const QPoint cell = CellOfPoint(x, y);
  int32_t c = cell.x();
  const int32_t r = cell.y();
  L.DeselectAll();
  for (const int32_t dc : {0, 1})
    for (const int32_t dr : {0, 1}) {
      int32_t i = c + dc;
      const int32_t j = r + dr;
      // The last column of a circular lattice borders on the first: with 6 columns, cell 5 takes
      // columns 5 and 0. In a plain lattice, corners past the edge are left out.
      if (L.Circular && i >= L.Cols) i = 0;
      if (i < L.Cols && j < L.Rows) L.Dots[i][j].Selected = 1;
    }
  if (L.Circular)
    c = c < 0 ? L.Cols - 1 : c >= L.Cols ? 0 : c;
  else
    c = std::clamp(c, 0, L.Cols - 1);
  L.EditCol = c;
  L.EditRow = std::clamp(r, 0, L.Rows - 1);
  TDotPoint& dot = L.Dots[L.EditCol][L.EditRow];
  dot.Pinned = 1;
  // The group drag that follows moves the cell from where it is now.
  SnapshotDots();
  DragOffsetOnto(dot, pressedAt);
}

void TDisplacementGridBox::MoveCellToTarget(float sourceBrightness, float sourceX, float sourceY,
                                            float targetBrightness, float targetX, float targetY, bool moveHue,
                                            bool scaleChroma, bool setBrightness) {
  T2DEnvelopeDots& L = *FLattice;
  if (!L.HasDots()) return;
  float dx = sourceX, dy = sourceY, dz = 0.0f;
  // From here on dx and dy stand for where the lattice takes the source now. The shift is measured
  // from there, so an existing displacement is not added twice: source 40 already taken to 45,
  // with target 60, needs 15.
  L.Interpolation(dx, dy, dz);
  const QPoint cell = CellOfPoint(static_cast<int32_t>(sourceX), static_cast<int32_t>(sourceY));
  const int32_t c = cell.x(), r = cell.y();
  // The source's lightness goes to the target's.
  const int32_t z = DotBrightnessFor(sourceBrightness, targetBrightness);
  if (!L.Circular) {
    // A point on the last column or row has no complete cell, and the corners are then left alone.
    if (c >= 0 && r >= 0 && c + 1 < L.Cols && r + 1 < L.Rows) {
      const int32_t Dx = RoundHalfEven<int32_t>(double(targetX) - dx);
      const int32_t Dy = RoundHalfEven<int32_t>(double(targetY) - dy);
      for (const int32_t i : {c, c + 1})
        for (const int32_t j : {r, r + 1}) {
          TDotPoint& d = L.Dots[i][j];
          d.Pinned = 1;
          if (moveHue) {
            d.X += Dx;
            d.Y += Dy;
          }
          if (setBrightness) d.Z = z;
        }
    }
  } else if (c >= 0 && r >= 0 && r + 1 < L.Rows) {
    const double sourceRadius2 = double(sourceX) * sourceX + double(sourceY) * sourceY;
    const bool single = sourceRadius2 < 3;
    const int32_t c2 = single ? c : (c + 1) % L.Cols;
    const int32_t r2 = single ? r : r + 1;
    const double alpha = std::atan2(double(dx), double(dy));
    const double rho = std::sqrt(double(dx) * dx + double(dy) * dy);
    const double beta = std::atan2(double(targetX), double(targetY));
    const double tau = std::sqrt(double(targetX) * targetX + double(targetY) * targetY);
    TDotPoint* four[4] = {&L.Dots[c][r], &L.Dots[c2][r], &L.Dots[c][r2], &L.Dots[c2][r2]};
    for (TDotPoint* d : four) d->Pinned = 1;
    if (moveHue)
      for (TDotPoint* d : four) d->Rotate(static_cast<float>(alpha - beta));
    if (scaleChroma) {
      // The corners are scaled by the ratio of the radii, so 50 to 75 gives 1.5. Close to the
      // centre that ratio would blow up, so the first corner is placed on the target directly.
      if (rho > 3 && sourceRadius2 > 3) {
        for (TDotPoint* d : four) d->Scale(static_cast<float>(tau / rho));
      } else {
        L.Dots[c][r].X = RoundHalfEven<int32_t>(targetX);
        L.Dots[c][r].Y = RoundHalfEven<int32_t>(targetY);
      }
    }
    if (setBrightness) {
      L.Dots[c][r].Z = z;
      L.Dots[c2][r].Z = z;
      if (rho > 3) {
        L.Dots[c][r2].Z = z;
        L.Dots[c2][r2].Z = z;
      }
    }
    if (r == 0 || r2 == 0) {
      // Copies the whole dot, flags included, to row 0 of each column, so the centre remains one
      // point.
      const TDotPoint centre = L.Dots[c][0];
      for (int32_t i = 0; i < L.Cols; ++i) L.Dots[i][0] = centre;
    }
  }
  // This method itself neither repaints nor fires a change event; the host has to do so after its
  // edits.
  L.FixGrid();
  L.InterpolateUntouchedDots();
}

// The selection is kept in the lattice, not in the box, so it stays with a parameter's lattice
// when another box takes it over.
void TDisplacementGridBox::SaveSelection() {
  T2DEnvelopeDots& L = *FLattice;
  L.SavedSelection.assign(static_cast<size_t>(std::max(L.Cols, 0)),
                          std::vector<uint8_t>(static_cast<size_t>(std::max(L.Rows, 0)), 0));
  EachDot(L, [&](TDotPoint& d, int32_t i, int32_t j) { L.SavedSelection[i][j] = d.Selected; });
}

void TDisplacementGridBox::LoadSelection() {
  T2DEnvelopeDots& L = *FLattice;
  // Each column is checked as well, because the copy below indexes the saved lists by the
  // lattice's present size.
  const bool sameSize = static_cast<int32_t>(L.SavedSelection.size()) == L.Cols &&
                        std::all_of(L.SavedSelection.begin(), L.SavedSelection.end(),
                                    [&](const std::vector<uint8_t>& c) { return static_cast<int32_t>(c.size()) == L.Rows; });
  if (!sameSize) {
    PlainMessageBox("Can not restore selection: size is different");
    return;
  }
  EachDot(L, [&](TDotPoint& d, int32_t i, int32_t j) { d.Selected = L.SavedSelection[i][j]; });
  update();
}

void TDisplacementGridBox::SelectMovedDots() {
  T2DEnvelopeDots& L = *FLattice;
  L.DeselectAll();
  EachDot(L, [&](TDotPoint& d, int32_t i, int32_t j) {
    const TDotPoint& s = L.StartDots[i][j];
    // Position differences of 1 are taken as rounding, while brightness must match exactly. From a
    // start of (10, 10, 0), a pinned dot at (11, 10, 0) is not selected, but one at (12, 10, 0)
    // is.
    if (d.Pinned && (std::abs(d.X - s.X) > 1 || std::abs(d.Y - s.Y) > 1 || d.Z != s.Z)) d.Selected = 1;
  });
  update();
}

// Replaces the selection by the pinned dots; like the other selection helpers here it does not
// fire OnSelectDots.
void TDisplacementGridBox::SelectPinnedDots() {
  T2DEnvelopeDots& L = *FLattice;
  L.DeselectAll();
  EachDot(L, [](TDotPoint& d, int32_t, int32_t) { d.Selected = d.Pinned; });
  update();
}

void TDisplacementGridBox::ExpandSelection() {
  FLattice->GrowSelection();
  update();
}
