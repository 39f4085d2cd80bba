/*
 * Checks how TLabelBox turns drags, clicks, wheel steps, keys and setter calls into a value, and
 * in which order its callbacks fire. The fixture wires the callbacks to one log, and its Drag
 * helper plays a press, two moves and a release; a parameterised fixture repeats that for the drag
 * directions. The range is set before the value, because lowering the maximum later moves the
 * value with it. Where the exact events matter, the log is cleared after this preparation.
 */
#include "controls/LabelBox.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "ControlsTestSupport.h"

using namespace vantorel::test;

namespace {

class LabelBoxTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureWidgetApplication();
    Box = new TLabelBox(&Form);
    Box->SetName("Hue");
    Box->resize(60, 20);
    Box->OnChange = Log.Record("Change");
    Box->OnChangeEnd = Log.Record("End");
    Box->OnControllerChange = Log.RecordChange("Controller");
    Box->OnMouseDown = Log.Record("Down");
    Box->OnMouseUp = Log.Record("Up");
    Box->OnClick = Log.Record("Click");
    // Only a shown box drags.
    Form.show();
  }

  // Press at From, move through Via, release at To.
  void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    Press(Box, from, keys);
    // The stop halfway catches a drag that adds up distances from the press point: for 100 pixels
    // on a range of 200, 50 + 100 would give 30 instead of 20.
    Move(Box, (from + to) / 2, keys);
    Move(Box, to, keys);
    Release(Box, to, keys);
  }

  // The log outlives the form: widgets going away may still report.
  EventLog Log;
  QWidget Form;
  TLabelBox* Box = nullptr;
};

// One drag and its outcome. Travel is in pixels, with negative y upwards; Change is relative to
// the starting value 100 in the range 0..200.
struct DragCase {
  TChangeDirection Direction;
  QPoint Travel;
  Qt::KeyboardModifiers Keys;
  int Change;
};

class LabelBoxDragTest : public LabelBoxTest, public ::testing::WithParamInterface<DragCase> {};

// A thousand pixels cover the range (0..200), ten thousand with Shift.
TEST_P(LabelBoxDragTest, HundredPixelsMoveAFifthOfTheRange) {
  Box->SetMax(200);
  Box->SetValue(100);
  Box->ChangeDirection = GetParam().Direction;
  Log.Clear();
  const QPoint from(30, 300);
  // 100 of 1000 pixels on a range of 200 make 20, and 100 of 10000 with Shift make 2. The case
  // with 1000 pixels asks for 100 + 200 and is held at 200, hence its change of 100.
  Drag(from, from + GetParam().Travel, GetParam().Keys);
  EXPECT_EQ(Box->Value(), 100 + GetParam().Change);
  // Changes while dragging, then the end, then the report with the value.
  ASSERT_GE(Log.Events.size(), 4u);
  EXPECT_EQ(Log.Events.front(), "Down");
  // The check for at least four events makes end() - 3 valid and keeps the leading "Down" out of
  // the tail.
  const std::vector<std::string> tail(Log.Events.end() - 3, Log.Events.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"End", "Controller", "Up"}));
  EXPECT_FLOAT_EQ(Log.Values.back(), static_cast<float>(Box->GetControllerValue()));
}

INSTANTIATE_TEST_SUITE_P(
    Directions, LabelBoxDragTest,
    ::testing::Values(DragCase{cdVertical, QPoint(0, -100), Qt::NoModifier, 20},
                      DragCase{cdVertical, QPoint(0, -100), Qt::ShiftModifier, 2},
                      DragCase{cdVertical, QPoint(0, 100), Qt::NoModifier, -20},
                      DragCase{cdHorizontal, QPoint(100, 0), Qt::NoModifier, 20},
                      DragCase{cdHorizontalInverted, QPoint(-100, 0), Qt::NoModifier, 20},
                      // Our choice for the inverted vertical direction: dragging down raises the value.
                      DragCase{cdVerticalInverted, QPoint(0, 100), Qt::NoModifier, 20},
                      DragCase{cdVertical, QPoint(0, -1000), Qt::NoModifier, 100}));

TEST_F(LabelBoxTest, ChangeSpeedSlowsTheDrag) {
  Box->SetMax(200);
  Box->ChangeSpeed = 2;
  // 100 of 1000 pixels would make 20; a ChangeSpeed of 2 halves that.
  Drag(QPoint(10, 300), QPoint(10, 200));
  EXPECT_EQ(Box->Value(), 10);
}

TEST_F(LabelBoxTest, TravelBeyondAnEndIsAbsorbedUntilThePointerComesBack) {
  Box->SetMax(200);
  Box->SetValue(190);
  Press(Box, QPoint(10, 500));
  Move(Box, QPoint(10, 400));
  EXPECT_EQ(Box->Value(), 200);
  // 50 pixels beyond the end; on the way back the value moves again once
  // the pointer passes the place where the end was reached.
  Move(Box, QPoint(10, 440));
  EXPECT_EQ(Box->Value(), 200);
  // The end was reached at y = 450. At 490 the travel from the press is 10 pixels, so 190 + 2 =
  // 192; a drag started afresh at y = 400 would have come back 90 pixels to 182.
  Move(Box, QPoint(10, 490));
  EXPECT_EQ(Box->Value(), 192);
  Release(Box, QPoint(10, 490));
}

TEST_F(LabelBoxTest, PressAndReleaseInPlaceChangeNothingEvenOnAWideRange) {
  // One step of the 32768 controller scale spans about three values here, so a value passed
  // through it and back would turn 12345 into 12344.
  Box->SetMax(100000);
  Box->SetValue(12345);
  Log.Clear();
  Press(Box, QPoint(10, 10));
  Release(Box, QPoint(10, 10));
  EXPECT_EQ(Box->Value(), 12345);
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Down", "Click", "Up"}));
}

TEST_F(LabelBoxTest, LoweringMaxKeepsTheValuesPlaceInTheRange) {
  Box->SetMax(200);
  Box->SetValue(100);
  Box->SetMax(100);
  EXPECT_EQ(Box->Value(), 50);
  // A maximum below the minimum takes the minimum down with it, and SetMin lifts the maximum in
  // the same way, so Min never ends up above Max.
  Box->SetMax(-10);
  EXPECT_EQ(Box->Min(), -10);
  Box->SetMin(0);
  EXPECT_EQ(Box->Max(), 0);
}

TEST_F(LabelBoxTest, ControllerValueIsTheNormalisedValueTimes32768) {
  Box->SetMax(200);
  Box->SetValue(100);
  EXPECT_EQ(Box->GetControllerValue(), 16384);
  EXPECT_FLOAT_EQ(Box->GetControllerValueS(), 0.5f);
  Box->SetControllerValue(8192);
  EXPECT_EQ(Box->Value(), 50);
  Log.Clear();
  // The value really moves from 50 to 150 here, so the empty log shows that the setter is silent,
  // not that nothing changed.
  Box->SetControllerValueSSilent(0.75f);
  EXPECT_EQ(Box->Value(), 150);
  EXPECT_TRUE(Log.Events.empty());
  Box->SetControllerValueS(0.75f);
  EXPECT_TRUE(Log.Events.empty()) << "the value it has changes nothing";
  // 1.5 is held at 1.0. The step from 150 to 200 fires OnChange once, and OnControllerChange stays
  // quiet for this setter.
  Box->SetControllerValueS(1.5f);
  EXPECT_EQ(Box->Value(), 200);
  EXPECT_EQ(Log.Events, std::vector<std::string>{"Change"});
}

TEST_F(LabelBoxTest, LockedBoxShowsItsHintWhilePressedAndNeverDrags) {
  Box->SetMax(200);
  Box->SetValue(60);
  Box->Locked = true;
  Box->Hint = "Saturation 60";
  Log.Clear();
  Press(Box, QPoint(10, 300));
  EXPECT_TRUE(Box->PressHintShown());
  EXPECT_EQ(Box->PressHintText(), "Saturation 60");
  // On an unlocked box these 200 pixels would raise the value by 40.
  Move(Box, QPoint(10, 100));
  EXPECT_TRUE(Box->PressHintShown());
  Release(Box, QPoint(10, 100));
  EXPECT_FALSE(Box->PressHintShown());
  EXPECT_EQ(Box->Value(), 60);
  // The press reports the value so that the form can set the hint; no
  // mouse-down and no end of a change follow.
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Controller", "Change", "Up"}));
}

TEST_F(LabelBoxTest, HintOnPressDoesNotStopTheDrag) {
  Box->SetMax(200);
  Box->HintShowOnPress = true;
  Box->Hint = "value";
  Press(Box, QPoint(10, 300));
  EXPECT_TRUE(Box->PressHintShown());
  // Unlike Locked, the hint leaves the drag working: 50 of 1000 pixels on a range of 200 give 10.
  Move(Box, QPoint(10, 250));
  Release(Box, QPoint(10, 250));
  EXPECT_EQ(Box->Value(), 10);
  EXPECT_FALSE(Box->PressHintShown());
}

TEST_F(LabelBoxTest, EqualMinAndMaxNeverChangeTheValue) {
  Box->SetMin(5);
  Box->SetMax(5);
  const int32_t before = Box->Value();
  Log.Clear();
  Drag(QPoint(10, 300), QPoint(10, 0));
  Wheel(Box, QPoint(5, 5), 120);
  Box->SetTabStop(true);
  QTest::keyClick(Box, Qt::Key_Up);
  Box->SetValue(3);
  Box->SetControllerValueS(0.9f);
  EXPECT_EQ(Box->Value(), before);
  // With Min equal to Max the place in the range would be a division by zero; it is defined as 0.
  EXPECT_EQ(Box->Normalised(), 0.0);
  EXPECT_EQ(Log.Count("Change"), 0);
  EXPECT_EQ(Log.Count("End"), 0);
}

TEST_F(LabelBoxTest, DoubleClickTogglesTheDefaultsUnlessSwitchedOff) {
  Box->SetMax(200);
  Box->SetDefaultValue(100);
  Box->SetDefaultValue2(40);
  Box->SetValue(100);
  // The value already equals the first default, so the reset goes to the second one, 40, and the
  // next double click returns to 100.
  DoubleClick(Box, QPoint(10, 10));
  EXPECT_EQ(Box->Value(), 40);
  DoubleClick(Box, QPoint(10, 10));
  EXPECT_EQ(Box->Value(), 100);
  Box->ResetOnDoubleClick = false;
  Box->SetValue(70);
  Log.Clear();
  DoubleClick(Box, QPoint(10, 10));
  EXPECT_EQ(Box->Value(), 70);
  EXPECT_EQ(Log.Count("End"), 0);
}

TEST_F(LabelBoxTest, CtrlClickResetsToTheDefaultAndEndsTheChange) {
  Box->SetMax(200);
  Box->SetDefaultValue(100);
  Box->SetValue(20);
  Log.Clear();
  Press(Box, QPoint(10, 10), Qt::ControlModifier);
  // As a drag these 10 pixels would add 2, but the press has already reset the value and started
  // no drag. That is also why "Change" and "End" come before "Down" in the log.
  Move(Box, QPoint(10, 0), Qt::ControlModifier);
  Release(Box, QPoint(10, 0), Qt::ControlModifier);
  EXPECT_EQ(Box->Value(), 100);
  EXPECT_FALSE(Box->Dragging());
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Change", "End", "Down", "Click", "Up"}));
}

TEST_F(LabelBoxTest, WheelAndArrowKeysStepTheValue) {
  Box->SetMax(200);
  Box->SetValue(100);
  Wheel(Box, QPoint(5, 5), 120);
  EXPECT_EQ(Box->Value(), 101);
  Wheel(Box, QPoint(5, 5), -120);
  Wheel(Box, QPoint(5, 5), -120);
  EXPECT_EQ(Box->Value(), 99);
  QTest::keyClick(Box, Qt::Key_Up);
  QTest::keyClick(Box, Qt::Key_Up);
  QTest::keyClick(Box, Qt::Key_Down);
  EXPECT_EQ(Box->Value(), 100);
}

TEST_F(LabelBoxTest, PaintsColourGlyphAndCaptionButNotTheValue) {
  Box->SetColor(0x204080);
  const QImage empty = Face(Box);
  EXPECT_EQ(Bgr(empty.pixel(0, 0)), 0x204080u);
  EXPECT_EQ(Bgr(empty.pixel(59, 19)), 0x204080u);
  Box->SetValue(77);
  // The pictures must match pixel for pixel: a new value alone may not alter the face.
  EXPECT_EQ(Face(Box), empty);
  Box->SetFontColor(0xFFFFFF);
  Box->SetCaption("Hue");
  EXPECT_NE(Face(Box), empty);
  TBitmap glyph(60, 20, pf24bit);
  // Image() gives read-only access, so the cast is needed to draw into the bitmap's own pixels.
  const_cast<QImage&>(glyph.Image()).fill(QColor(0, 0, 0));
  const_cast<QImage&>(glyph.Image()).setPixel(5, 5, qRgb(0, 255, 0));
  // The caption is removed so that its text cannot cover the pixels read below.
  Box->SetCaption("");
  Box->SetGlyph(glyph);
  const QImage withGlyph = Face(Box);
  // The glyph is drawn transparent: its bottom-left colour lets the box's colour through.
  EXPECT_EQ(Bgr(withGlyph.pixel(5, 5)), 0x00FF00u);
  EXPECT_EQ(Bgr(withGlyph.pixel(6, 5)), 0x204080u);
}

}  // namespace
