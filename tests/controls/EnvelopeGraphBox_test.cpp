/*
 * Drives the curve editor with synthetic mouse, wheel and key events, button clicks and direct
 * calls, then compares the curve's points, the order of the callbacks and, in places, pixels or
 * widget geometry. The fixture's callbacks append their names to Events, so an expected list fixes
 * both which notifications come and in what order. SetPoints loads a curve without adding to that
 * list. X runs from 0 to 16384 and Y up to 32767; in the fixture one pixel is 64 units of X and,
 * at height 100, 327.68 units of Y.
 */
#include "controls/EnvelopeGraphBox.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QtTest/QTest>

#include "ControlsTestSupport.h"
#include "controls/ControlWidget.h"
#include "pipeline/ControlledParameterKinds.h"

using namespace vantorel::test;

namespace {

// SetCount comes first so that the entries exist before Point(i) writes them. Recalc still runs
// inside the edit scope, which ends only when the function returns.
void SetPoints(TEnvelopeDots& curve, const std::vector<TEnvelopePoint>& points) {
  const TEnvelopeDots::TEditScope edit(curve);
  curve.SetCount(static_cast<int32_t>(points.size()));
  for (size_t i = 0; i < points.size(); ++i) curve.Point(static_cast<int32_t>(i)) = points[i];
  curve.Recalc();
}

// Returns a copy, so a snapshot taken before an action keeps its values and can be compared
// afterwards.
std::vector<TEnvelopePoint> Points(const TEnvelopeDots& curve) {
  std::vector<TEnvelopePoint> out;
  for (int32_t i = 0; i < curve.Count(); ++i) out.push_back(curve.Point(i));
  return out;
}

// A unipolar box without buttons whose drawing area is 256 pixels wide from
// x = 8 (X / 64 pixels) and Height pixels high from y = 8.
class CurveBoxTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureWidgetApplication();
    Form.resize(400, 400);
    Box = new TEnvelopeGraphBox(&Form);
    Box->SetNumberOfButtons(0);
    Box->SetBipolar(false);
    SetHeight(100);
    Form.show();
    // The handlers are attached after the setup calls, so anything those raise stays out of
    // Events.
    Box->OnChange = [this](TEnvelopeGraphBox*) { Events.push_back("Change"); };
    Box->OnChangeEnd = [this](TEnvelopeGraphBox*) { Events.push_back("End"); };
    Box->OnMouseDown = [this](TEnvelopeGraphBox*, Qt::KeyboardModifiers, int, int) { Events.push_back("Down"); };
    Box->OnMouseUp = [this](TEnvelopeGraphBox*, Qt::KeyboardModifiers, int, int) { Events.push_back("Up"); };
    Box->OnMouseMove = [this](TEnvelopeGraphBox*, Qt::KeyboardModifiers, int, int) { Events.push_back("Move"); };
  }

  // The drawing area loses 8 pixels on each side, so a width of 272 leaves 256.
  void SetHeight(int height) { Box->setGeometry(10, 10, 272, height + 16); }
  TEnvelopeDots& Curve() { return *Box->CurrentDots(); }
  QPoint PixelOf(int32_t i) { return Box->PointToPixel(Curve().Point(i)); }
  void RightClick(QPoint at) {
    SendMouse(Box, QEvent::MouseButtonPress, at, Qt::NoModifier, Qt::RightButton);
    SendMouse(Box, QEvent::MouseButtonRelease, at, Qt::NoModifier, Qt::RightButton);
  }

  // Declared before Form and therefore destroyed after it: a handler that fires while Form deletes
  // its child Box still finds the list.
  std::vector<std::string> Events;
  QWidget Form;
  TEnvelopeGraphBox* Box = nullptr;
};

using Names = std::vector<std::string>;

TEST_F(CurveBoxTest, TheDrawingAreaLeavesRoomForTheButtons) {
  EXPECT_EQ(Box->DrawLeft(), 8);
  EXPECT_EQ(Box->DrawWidth(), 256);
  EXPECT_EQ(Box->DrawHeight(), 100);
  EXPECT_EQ(Box->ResetButton(), nullptr);
  Box->SetNumberOfButtons(6);
  EXPECT_EQ(Box->DrawLeft(), 8 + 56);
  EXPECT_EQ(Box->DrawWidth(), 256 - 56);
  // Invert needs a bipolar curve; the others keep their places without it.
  EXPECT_EQ(Box->InvertButton(), nullptr);
  ASSERT_NE(Box->ReverseButton(), nullptr);
  // Rows step by 24 pixels from y 8, so y 56 is the third place and y 128 the sixth.
  EXPECT_EQ(Box->ResetButton()->geometry(), QRect(7, 8, 52, 20));
  EXPECT_EQ(Box->ReverseButton()->geometry(), QRect(7, 56, 52, 20));
  EXPECT_EQ(Box->DoubleButton()->geometry(), QRect(7, 128, 52, 20));
  Box->SetBipolar(true);
  EXPECT_NE(Box->InvertButton(), nullptr);
}

TEST_F(CurveBoxTest, ARightClickResetsAnEndOfATwoPointCurveByItsKindOrDeletesIt) {
  Curve().Kind = 2;
  SetPoints(Curve(), {{0, 3000, 0}, {16384, 20000, 0}});
  RightClick(PixelOf(0));
  RightClick(PixelOf(1));
  // Kind 2 resets either end to 16387, while Kind 0 below puts the last point at 32767. A right
  // click reports no Down.
  EXPECT_EQ(Points(Curve()), (std::vector<TEnvelopePoint>{{0, 16387, 0}, {16384, 16387, 0}}));
  EXPECT_EQ(Events, (Names{"Change", "End", "Up", "Change", "End", "Up"}));
  Curve().Kind = 0;
  SetPoints(Curve(), {{0, 3000, 0}, {16384, 20000, 0}});
  RightClick(PixelOf(1));
  EXPECT_EQ(Curve().Point(1).Y, 32767);
  SetPoints(Curve(), {{0, 3000, 0}, {8192, 9000, 0}, {16384, 20000, 0}});
  RightClick(PixelOf(2));
  // With three points the end is deleted instead of reset, so the curve now stops at 8192.
  EXPECT_EQ(Points(Curve()), (std::vector<TEnvelopePoint>{{0, 3000, 0}, {8192, 9000, 0}}));
  EXPECT_EQ(Curve().SelectedIndex, -1);
}

TEST_F(CurveBoxTest, AnInnerPointDraggedFarBelowTheAreaIsDeleted) {
  struct Case {
    int32_t Point;
    int Below;  // pixels below the area's bottom
    int32_t Count, Y;
  };
  // The limit lies between 150 and 160 pixels below the area. Past it an inner point is deleted,
  // but the end point 0 stays, with its Y held at 0.
  for (const Case& c : {Case{1, 160, 2, -1}, Case{1, 150, 3, 0}, Case{0, 160, 3, 0}}) {
    SetPoints(Curve(), {{0, 8000, 0}, {8192, 16384, 0}, {16384, 32767, 0}});
    Events.clear();
    const QPoint at = PixelOf(c.Point);
    Press(Box, at);
    // A pixel is coarser than a unit of Y: 8000 is 24.4 pixels up and drawn at 24, so pressing
    // there gives 24 * 32768 / 100 = 7864.
    EXPECT_EQ(Curve().Point(c.Point).Y, c.Point == 1 ? 16384 : 7864);  // the point jumps to the pointer
    Move(Box, QPoint(at.x(), 8 + 100 + c.Below));
    Release(Box, QPoint(at.x(), 8 + 100 + c.Below));
    EXPECT_EQ(Curve().Count(), c.Count) << c.Point << " " << c.Below;
    if (c.Count == 3) {
      EXPECT_EQ(Curve().Point(c.Point).Y, c.Y);
      EXPECT_EQ(Events, (Names{"Move", "Change", "Down", "Move", "Change", "Change", "End", "Up"}));
    } else {
      // Unlike the kept point, a deleted one reports no Move for the drag, and a single Change
      // before End.
      EXPECT_EQ(Events, (Names{"Move", "Change", "Down", "Change", "End", "Up"}));
      EXPECT_EQ(Curve().SelectedIndex, -1) << "the deleted point stays selected";
    }
  }
}

// A point dragged off the curve: one the curve had is removed as a change
// that names it (its index, while the change end runs); one the press had
// just added leaves the curve as it was, which ends as no change at all.
TEST_F(CurveBoxTest, APointDraggedOffTheCurveIsAChangeOnlyWhenTheCurveHadIt) {
  Box->OnChangeUndone = [this](TEnvelopeGraphBox*) { Events.push_back("Undone"); };
  std::vector<int32_t> removed;
  Box->OnChangeEnd = [&](TEnvelopeGraphBox* box) {
    Events.push_back("End");
    removed.push_back(box->RemovedPoint());
  };
  const std::vector<TEnvelopePoint> curve = {{0, 0, 0}, {8192, 16384, 0}, {16384, 32767, 0}};
  // In the box: a press on the point, and a press beside the curve that
  // adds one; from outside: a point picked, and a point added first.
  enum TStart { OnThePoint, AddedByThePress, PickedFromOutside, AddedFromOutside };
  for (const TStart start : {OnThePoint, AddedByThePress, PickedFromOutside, AddedFromOutside}) {
    SCOPED_TRACE(start);
    SetPoints(Curve(), curve);
    Events.clear();
    removed.clear();
    QPoint at = PixelOf(1);
    if (start == OnThePoint || start == AddedByThePress) {
      // The line between the last two points has the value 16384 + 3808 * 16383 / 8192 = 23999 at
      // X 12000, so the press lands on the curve but away from its points.
      if (start == AddedByThePress) at = Box->PointToPixel({12000, 23999, 0});
      Press(Box, at);
    } else {
      int32_t index = 1;
      if (start == AddedFromOutside) index = Curve().AddPoint(12000, Curve().GetValue(12000), 100);
      at = QPoint(20, 30);
      // The last argument tells the box that the caller has just added this point; dragging it off
      // then ends in Undone instead of End.
      Box->SelectPointAndMoveCursor(index, Box->mapToGlobal(at), start == AddedFromOutside);
    }
    // Drops what the press raised, so the lists below hold only the drag and the release.
    Events.clear();
    Move(Box, at + QPoint(0, 400));
    Release(Box, at + QPoint(0, 400));
    const bool had = start == OnThePoint || start == PickedFromOutside;
    if (had) {
      EXPECT_EQ(Points(Curve()), (std::vector<TEnvelopePoint>{curve[0], curve[2]}));
      EXPECT_EQ(Events, (Names{"Change", "End", "Up"}));
      EXPECT_EQ(removed, std::vector<int32_t>{1});
    } else {
      EXPECT_EQ(Points(Curve()), curve);
      EXPECT_EQ(Events, (Names{"Change", "Undone", "Up"}));
    }
    EXPECT_EQ(Box->RemovedPoint(), -1);
  }
}

TEST_F(CurveBoxTest, AReleaseSnapsToTheZeroLineWithinFourPixels) {
  SetHeight(128);
  // At height 128 a pixel is 256 units, so four pixels are 1024: 1000 snaps to zero and 1100
  // stays.
  for (const auto& [y, expected] : {std::pair{200, 0}, std::pair{1000, 0}, std::pair{1100, 1100}, std::pair{-900, 0}}) {
    SetPoints(Curve(), {{0, 0, 0}, {8000, y, 0}, {16384, 5000, 0}});
    Curve().Bipolar = y < 0 ? 1 : 0;
    Events.clear();
    Box->SelectPointAndMoveCursor(1, Box->mapToGlobal(QPoint(3, 4)));
    EXPECT_TRUE(Box->Dragging());
    // The release position itself moves nothing, or 1100 would not survive a release at the top
    // left corner.
    Release(Box, QPoint(0, 0));
    EXPECT_EQ(Curve().Point(1).Y, expected) << y;
    EXPECT_EQ(Events, (Names{"Change", "End", "Up"}));
  }
}

// The point moves by as much as the pointer moved from where it went down,
// wherever the pointer is by the time the press is handled.
TEST_F(CurveBoxTest, ACursorDragMovesThePointFromWhereThePointerWentDown) {
  SetPoints(Curve(), {{0, 0, 0}, {8192, 16384, 0}, {16384, 32767, 0}});
  const QPoint pressedAt(11, 13);
  // The real cursor is put somewhere else first, so the test fails if the box measures the drag
  // from there instead of from pressedAt.
  QCursor::setPos(Box->mapToGlobal(QPoint(90, 60)));
  const QPoint cursor = Box->mapFromGlobal(Box->SelectPointAndMoveCursor(1, Box->mapToGlobal(pressedAt)));
  EXPECT_EQ(cursor, pressedAt);
  Move(Box, pressedAt + QPoint(16, -10));
  EXPECT_EQ(Curve().Point(1).X, 8192 + 16 * 64);
  // 16384 is drawn 50 pixels below the top; ten up makes 40, which leaves a height of 60 pixels,
  // or 19660.
  EXPECT_EQ(Curve().Point(1).Y, (100 - 40) * 32768 / 100);
}

TEST_F(CurveBoxTest, ValueBoxesShowAndTakeBytes) {
  SetPoints(Curve(), {{0, 0, 0}, {16384, 32767, 0}});
  Curve().SelectedIndex = 1;
  Box->UpdateEdits();
  EXPECT_EQ(Box->EditX()->text(), "255");
  EXPECT_EQ(Box->EditY()->text(), "255");
  Curve().SelectedIndex = 0;
  Box->UpdateEdits();
  EXPECT_EQ(Box->EditX()->text(), "0");
  EXPECT_EQ(Box->EditY()->text(), "0");
  // UpdateEdits fills the boxes without raising a change; the setText calls below do raise one
  // each.
  EXPECT_TRUE(Events.empty());
  Box->EditY()->setText("128");
  // The byte range 0 to 255 is spread over the whole of Y, so 128 becomes about 128 * 32768 / 255
  // = 16448.
  EXPECT_EQ(Curve().Point(0).Y, 16448);
  Box->EditX()->setText("300");  // clamped to 255
  EXPECT_EQ(Curve().Point(0).X, 16384);
  EXPECT_EQ(Events, (Names{"Change", "Change"}));
  Curve().SelectedIndex = -1;
  Box->UpdateEdits();
  EXPECT_FALSE(Box->EditX()->isEnabled());
  EXPECT_TRUE(Box->EditY()->text().isEmpty());
}

TEST_F(CurveBoxTest, EnterShowsTheValueBoxesAndEnterInABoxHidesThem) {
  Box->setFocus();
  SetPoints(Curve(), {{0, 0, 0}, {16384, 32767, 0}});
  QTest::keyClick(Box, Qt::Key_Return);
  EXPECT_TRUE(Box->EditX()->isVisible() && Box->EditY()->isVisible());
  EXPECT_EQ(Curve().SelectedIndex, 0);
  QTest::keyClick(Box->EditY(), Qt::Key_Up);
  EXPECT_EQ(Box->EditY()->text(), "1");
  // One step of the byte is about 128.5 units of Y, stored as 128.
  EXPECT_EQ(Curve().Point(0).Y, 128);
  QTest::keyClick(Box->EditY(), Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_EQ(Curve().SelectedIndex, 1);
  EXPECT_EQ(Box->EditY()->text(), "255");
  QTest::keyClick(Box->EditY(), Qt::Key_Return);
  EXPECT_FALSE(Box->EditX()->isVisible() || Box->EditY()->isVisible());
}

TEST_F(CurveBoxTest, CommandsReshapeTheCurrentCurve) {
  SetPoints(Curve(), {{0, 0, 0}, {4000, 100, 0}, {16384, 300, 0}});
  Box->SetNumberOfButtons(6);
  Box->ReverseButton()->click();
  // Reverse mirrors X, 16384 - 4000 = 12384, and also turns the order of the points, so that X
  // still rises.
  EXPECT_EQ(Points(Curve()), (std::vector<TEnvelopePoint>{{0, 300, 0}, {12384, 100, 0}, {16384, 0, 0}}));
  SetPoints(Curve(), {{0, 1000, 0}, {8192, 1000, 0}, {16384, 1000, 0}});
  Box->FadeInButton()->click();
  // Fade-in scales Y by X / 16384: the middle point keeps half of its 1000 and the last one all of
  // it.
  EXPECT_EQ(Points(Curve()), (std::vector<TEnvelopePoint>{{0, 0, 0}, {8192, 500, 0}, {16384, 1000, 0}}));
  Box->ResetButton()->click();
  EXPECT_EQ(Points(Curve()), (std::vector<TEnvelopePoint>{{0, 0, 0}, {16384, 0, 0}}));
  EXPECT_EQ(Events, (Names{"Change", "Change", "Change"}));
}

TEST_F(CurveBoxTest, DoubleActsOnlyWhileTheResultFits) {
  Box->SetNumberOfButtons(6);
  // 65 points double to 130, which fits; 66 would need 132 and are left alone. The pair for 2 has
  // to stay last, because the check after the loop reads its result.
  for (const auto& [count, expected] : {std::pair{65, 130}, std::pair{66, 66}, std::pair{2, 4}}) {
    Curve().Reset(count);
    Box->DoubleButton()->click();
    EXPECT_EQ(Curve().Count(), expected) << count;
  }
  // Both halves meet at 8192; the curve keeps its X rising by one.
  EXPECT_EQ(Points(Curve()), (std::vector<TEnvelopePoint>{{0, 0, 0}, {8192, 32767, 0}, {8193, 0, 0}, {16384, 32767, 0}}));
}

TEST_F(CurveBoxTest, AClickOnEmptySpaceAddsAPointUnlessTheCurveIsFull) {
  Curve().Reset(TEnvelopeDots::MaxPoints);
  ASSERT_EQ(Curve().Count(), 130);
  // AddPoint takes one more after Reset, so the click meets a curve of 131 points. It then adds
  // nothing and raises no event.
  Curve().AddPoint(50, 100, 0);
  ASSERT_EQ(Curve().Count(), 131);
  const std::vector<TEnvelopePoint> full = Points(Curve());
  Press(Box, QPoint(8 + 100, 10));
  EXPECT_EQ(Points(Curve()), full);
  EXPECT_TRUE(Events.empty());
  SetPoints(Curve(), {{0, 0, 0}, {16384, 0, 0}});
  // Far from the curve: the new point sits on the curve, not under the pointer.
  Press(Box, QPoint(8 + 128, 20));
  Release(Box, QPoint(8 + 128, 20));
  // 128 pixels into the area is X 128 * 64 = 8192. Adding a point this way reports End without a
  // Change before it.
  EXPECT_EQ(Points(Curve()), (std::vector<TEnvelopePoint>{{0, 0, 0}, {8192, 0, 0}, {16384, 0, 0}}));
  EXPECT_EQ(Events, (Names{"End", "Down", "Up"}));
}

TEST_F(CurveBoxTest, TheWheelMovesThePointUnderThePointer) {
  SetPoints(Curve(), {{0, 0, 0}, {8192, 60, 0}, {16384, 0, 0}});
  Move(Box, PixelOf(1));  // hovering is no drag: nothing happens
  EXPECT_TRUE(Events.empty());
  Wheel(Box, PixelOf(1), -120);
  // The wheel delta goes into Y as it is: 60 - 120 = -60.
  EXPECT_EQ(Curve().Point(1).Y, -60);
  EXPECT_EQ(Events, Names{"Change"});
}

TEST_F(CurveBoxTest, ArrowKeysStopTenUnitsBeforeANeighbour) {
  SetPoints(Curve(), {{0, 0, 0}, {8192, 100, 0}, {8230, 200, 0}, {16384, 0, 0}});
  Curve().SelectedIndex = 1;
  QTest::keyClick(Box, Qt::Key_Right);
  // The neighbour at 8230 less 10 gives 8220, where the step is cut short.
  EXPECT_EQ(Curve().Point(1).X, 8220);
  QTest::keyClick(Box, Qt::Key_Down);
  QTest::keyClick(Box, Qt::Key_Down);
  QTest::keyClick(Box, Qt::Key_Down);
  EXPECT_EQ(Curve().Point(1).Y, 0);
  QTest::keyClick(Box, Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_EQ(Curve().SelectedIndex, 2);
  // One Change for each of the four arrow presses; keypad plus only moves the selection and
  // reports nothing.
  EXPECT_EQ(Events, (Names{"Change", "Change", "Change", "Change"}));
}

TEST_F(CurveBoxTest, ShiftAndCtrlTogglesTheSplineAndShiftTheSegment) {
  SetPoints(Curve(), {{0, 0, 0}, {8192, 100, 0}, {16384, 0, 0}});
  Press(Box, QPoint(50, 50), Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_EQ(Curve().NaturalSpline, 1);
  Press(Box, QPoint(8 + 200, 50), Qt::ShiftModifier);
  // The press is at X 200 * 64 = 12800, between points 1 and 2. A segment's flag is kept in the
  // point at its left end.
  EXPECT_EQ(Curve().Point(1).Attr, 1);
  EXPECT_EQ(Events, (Names{"Change", "End", "Change", "End"}));
}

TEST_F(CurveBoxTest, ABrokenCurveIsResetWhenItIsPainted) {
  SetPoints(Curve(), {{16384, 500, 0}});
  // Painting can change the curve: a single point is replaced by a flat two-point curve, and the
  // host is told through Change.
  Box->PaintToBitmap();
  EXPECT_EQ(Points(Curve()), (std::vector<TEnvelopePoint>{{0, 0, 0}, {16384, 0, 0}}));
  EXPECT_EQ(Events, Names{"Change"});
}

TEST_F(CurveBoxTest, LinkedCurvesAreEditedAndLetGoWhenFreed) {
  TEnvelopeDots* own = Box->GetEnvelope(0);
  SetPoints(*own, {{0, 10, 0}, {16384, 20, 0}});
  {
    // This block ends the linked curve's life while the box still shows it. The box has to let go
    // of it at that moment, or the later calls would reach freed points.
    TControlledParameterCurve curve(nullptr, nullptr, "Master", 0);
    Box->LinkParameterCurve(0, &curve);
    EXPECT_EQ(Box->CurrentDots(), curve.Dots.get());
    EXPECT_EQ(curve.Dots->Box, Box);
    Box->SetNumberOfButtons(6);
    Box->FadeOutButton()->click();
    EXPECT_EQ(curve.Dots->Point(0).Y, 0);
    EXPECT_EQ(curve.Dots->Point(1).Y, 0);
    // The fade-out went into the linked curve, so the box's own curve keeps its last value.
    EXPECT_EQ(own->Point(1).Y, 20);
  }
  EXPECT_EQ(Box->CurrentDots(), own);
  EXPECT_EQ(Box->LinkedParameter(0), nullptr);
  Box->PaintToBitmap();
  EXPECT_EQ(own->Point(1).Y, 20);
}

TEST_F(CurveBoxTest, ChangesOfTheOwnCurvesReachTheHostUnlessLocked) {
  Curve().Changed();
  Curve().OnChange(Box);
  EXPECT_EQ(Events, Names{"Change"});
  // A LockCount above zero keeps the change from the host; back at zero, nothing held back is
  // delivered later in this test.
  Curve().LockCount = 1;
  Curve().OnChange(Box);
  EXPECT_EQ(Events, Names{"Change"});
  Curve().LockCount = 0;
  Box->SetNumberOfEnvelopes(3);
  // With three envelopes the highest index is 2, and 5 is clamped to it.
  Box->SetCurrentEnvelope(5);
  EXPECT_EQ(Box->CurrentEnvelope(), 2);
  EXPECT_EQ(Box->CurrentDots(), Box->GetEnvelope(2));
}

}  // namespace

namespace {

TEST_F(CurveBoxTest, AnAltDragBringsTheOtherPointsAlong) {
  SetPoints(Curve(), {{0, 0, 0}, {4096, 8000, 0}, {8192, 16384, 0}, {16384, 32767, 0}});
  const QPoint at = PixelOf(2);
  Press(Box, at);
  Move(Box, at + QPoint(0, -20), Qt::AltModifier);
  Release(Box, at + QPoint(0, -20), Qt::AltModifier);
  // Point 2 goes from 50 to 70 pixels high, which is 22937, a rise of 6553. Point 1 lies halfway
  // between it and the start, so it gets 3276 and ends at 11276.
  const int32_t raised = (100 - 30) * 32768 / 100;
  EXPECT_EQ(Curve().Point(2).Y, raised);
  // The inner point left of it rises by half the move, as far from the start.
  EXPECT_EQ(Curve().Point(1).Y, 8000 + (raised - 16384) * 4096 / 8192);
  EXPECT_EQ(Curve().Point(0).Y, 0);
}

TEST_F(CurveBoxTest, TheValueHintShowsTheDraggedYUnderTheLeftEdge) {
  Box->ShowValues = true;
  SetPoints(Curve(), {{0, 0, 0}, {8192, 16384, 0}, {16384, 32767, 0}});
  Press(Box, PixelOf(1));
  ASSERT_TRUE(Box->ValueHintShown());
  // 16384 / 32768 * 100 gives 50.0.
  EXPECT_EQ(Box->ValueHint()->text().toStdString(), "50.0");
  EXPECT_EQ(Box->ValueHint()->x() + Box->ValueHint()->width() / 2, Box->mapToGlobal(QPoint(0, 0)).x());
  Release(Box, PixelOf(1));
  EXPECT_FALSE(Box->ValueHintShown());
}

TEST_F(CurveBoxTest, TheAmplitudeBarSetsTheCurrentCurvesAmplitude) {
  EXPECT_FALSE(Box->AmplitudeScrollBar()->isVisible());
  Box->SetAmplitudeScrollBarVisible(true);
  EXPECT_TRUE(Box->AmplitudeScrollBar()->isVisible());
  // The box is 116 pixels high, so 116 - 8 - 150 is negative and the bar's height falls back to 1.
  EXPECT_EQ(Box->AmplitudeScrollBar()->geometry(), QRect(7, 150, 16, 116 - 8 - 150 > 1 ? 116 - 8 - 150 : 1));
  Box->AmplitudeScrollBar()->setValue(200);
  EXPECT_EQ(Curve().AmplitudeReduction, 200);
  EXPECT_EQ(Events, Names{"Change"});
}

TEST_F(CurveBoxTest, BipolarGoesIntoEveryCurveAndResetsTheCurrentOne) {
  Box->SetNumberOfEnvelopes(2);
  SetPoints(Curve(), {{0, 500, 0}, {16384, 500, 0}});
  Box->SetBipolar(true);
  // Envelope 3 lies beyond the two in use and gets the setting all the same, so raising the number
  // later finds it already bipolar.
  EXPECT_TRUE(Box->GetEnvelope(0)->Bipolar && Box->GetEnvelope(3)->Bipolar);
  EXPECT_EQ(Points(Curve()), (std::vector<TEnvelopePoint>{{0, 0, 0}, {16384, 0, 0}}));
  EXPECT_EQ(Box->Half(), 50);
  // The zero line sits at 8 + 50, and the lowest value is another 50 pixels below it.
  EXPECT_EQ(Box->PointToPixel({8192, -32768, 0}), QPoint(8 + 128, 8 + 50 + 50));
}

TEST_F(CurveBoxTest, MarkersAreDrawnAtTheirXAndTheCurvesValueThere) {
  Box->SetColor(0x202020);
  // Turned off so that the diagonal cannot cross the sampled pixels.
  Box->SetShowDiagonal(false);
  SetPoints(Curve(), {{0, 16384, 0}, {16384, 16384, 0}});
  Curve().MarkerX = 4096 + 512;  // between ruler lines
  Box->PaintToBitmap();
  const QImage& face = Box->TmpBmp();
  // 4608 * 256 / 16384 = 72, so x is 80. The flat curve at half height gives y 59.
  const int x = 8 + 4608 * 256 / 16384, y = 8 + 100 - 16384 * 100 / 32768 + 1;
  const uint32_t marker = ((0u >> 2) & 0x3F3F3Fu) + 0x545454u;
  EXPECT_EQ(Bgr(face.pixel(x, 20)), marker);
  EXPECT_EQ(Bgr(face.pixel(210, y)), marker);
  EXPECT_EQ(Bgr(face.pixel(x + 5, 20)), 0x202020u);
}

TEST(CurveDebugWindow, ShowsTheCurveInAModalWindow) {
  EnsureWidgetApplication();
  TEnvelopeDots curve;
  SetPoints(curve, {{0, 100, 0}, {9000, 200, 0}, {16384, 300, 0}});
  QSize formSize;
  QRect boxGeometry;
  std::vector<TEnvelopePoint> shown;
  // ShowCurveDebugWindow blocks until its window closes, so the timer is queued first and fires
  // inside the modal loop. It copies out what the checks need, because the window may be gone
  // afterwards, and closes the form; without that close the call would not return.
  QTimer::singleShot(0, [&] {
    QWidget* form = QApplication::activeModalWidget();
    ASSERT_NE(form, nullptr);
    formSize = form->size();
    if (auto* box = form->findChild<TEnvelopeGraphBox*>()) {
      boxGeometry = box->geometry();
      shown = Points(*box->CurrentDots());
    }
    form->close();
  });
  TEnvelopeGraphBox::ShowCurveDebugWindow(&curve);
  EXPECT_EQ(formSize, QSize(1100, 800));
  EXPECT_EQ(boxGeometry, QRect(10, 10, 1000, 700));
  EXPECT_EQ(shown, Points(curve));
}

}  // namespace

namespace {

TEST_F(CurveBoxTest, ValueBoxesCloseWhenTheFocusGoesElsewhere) {
  auto* other = new QLineEdit(&Form);
  other->setGeometry(300, 300, 50, 20);
  other->show();
  Form.activateWindow();
  // Widgets get keyboard focus only in an active window, so the focus checks below mean nothing
  // until Form is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
  SetPoints(Curve(), {{0, 0, 0}, {16384, 32767, 0}});
  Box->setFocus();
  QTest::keyClick(Box, Qt::Key_Return);
  ASSERT_TRUE(Box->EditX()->isVisible());
  EXPECT_TRUE(Box->EditX()->hasFocus());
  Box->EditY()->setFocus();  // the other box: both stay
  EXPECT_TRUE(Box->EditX()->isVisible() && Box->EditY()->isVisible());
  // Focus going to a widget other than the two value boxes hides both, and the box then takes the
  // focus itself instead of leaving it with this one.
  other->setFocus();
  EXPECT_FALSE(Box->EditX()->isVisible() || Box->EditY()->isVisible());
  EXPECT_TRUE(Box->hasFocus());
  // Enter twice shows and hides them again.
  QTest::keyClick(Box, Qt::Key_Enter);
  QTest::keyClick(Box, Qt::Key_Enter);
  EXPECT_FALSE(Box->EditX()->isVisible());
}

}  // namespace
