/*
 * Drives TKnob with simulated mouse, wheel and key events and through its setters, then checks the
 * value, the pointer's geometry, the mask, the painted face and the log of callbacks. The fixture
 * builds a fresh form, knob and log for each test. Where a test sets no range of its own, its
 * numbers count on 0..200 and a starting value of 0. Tests that compare a whole log clear it
 * first, because preparing the knob may already have reported.
 */
#include "controls/Knob.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <cstring>
#include <limits>

#include "ControlsTestSupport.h"
#include "base/Rounding.h"

using namespace vantorel::test;

namespace {

// A 40 x 40 knob on a shown form: drags need a knob that can take the focus.
class KnobTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureWidgetApplication();
    // The press point (20, 20) of the knob lies at 300 + 20 + 20 = 340 in global y. On a screen
    // whose top is 0, a drag can thus climb 300 pixels without meeting the edge, where the cursor
    // would be put back.
    Form.setGeometry(100, 300, 200, 200);
    Knob = new TKnob(&Form);
    Knob->setGeometry(20, 20, 40, 40);
    Form.show();
    Knob->OnChange = Log.Record("Change");
    Knob->OnChangeEnd = Log.Record("End");
    Knob->OnControllerChange = Log.RecordChange("Controller");
  }

  // Members are destroyed in reverse order: the form goes first and deletes its child knob while
  // the log that the callbacks write to still exists.
  EventLog Log;
  QWidget Form;
  TKnob* Knob = nullptr;
};

TEST_F(KnobTest, HalfWayThePointerStandsStraightUp) {
  Knob->SetMin(-100);
  Knob->SetMax(100);
  Knob->SetValue(0);
  EXPECT_FLOAT_EQ(Knob->ValueS(), 0.5f);
  EXPECT_EQ(Knob->GetControllerValue(), 16384);
  QPoint outer, inner;
  ASSERT_TRUE(Knob->PointerSegment(outer, inner));
  EXPECT_EQ(outer.x(), inner.x());
  EXPECT_EQ(outer.x(), 20);
  EXPECT_LT(outer.y(), inner.y());
  EXPECT_LT(inner.y(), 20);
  // At the ends it points down to the left and down to the right.
  Knob->SetValue(-100);
  ASSERT_TRUE(Knob->PointerSegment(outer, inner));
  EXPECT_LT(outer.x(), inner.x());
  EXPECT_GT(outer.y(), inner.y());
  Knob->SetValue(100);
  ASSERT_TRUE(Knob->PointerSegment(outer, inner));
  EXPECT_GT(outer.x(), inner.x());
  EXPECT_GT(outer.y(), inner.y());
}

TEST_F(KnobTest, ControllerScaleIs32768) {
  Knob->SetControllerValue(8192);
  EXPECT_EQ(Knob->Value(), 50);
  EXPECT_EQ(Knob->GetControllerValue(), 8192);
  Log.Clear();
  Knob->SetControllerValueSSilent(1.0f);
  EXPECT_EQ(Knob->Value(), 200);
  EXPECT_TRUE(Log.Events.empty());
  // Out of range and not-a-number values are held in the range.
  Knob->SetValueS(-3.0f);
  EXPECT_EQ(Knob->Value(), 0);
  // NaN compares false with both bounds, so a plain pair of comparisons would let it through; the
  // value has to be 0 afterwards.
  Knob->SetValueS(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(Knob->Value(), 0);
  Knob->SetValue(900);
  EXPECT_EQ(Knob->Value(), 200);
}

TEST_F(KnobTest, DragUpRaisesTheValueFourHundredPixelsForTheRange) {
  const QPoint press(20, 20);
  Press(Knob, press);
  EXPECT_TRUE(Knob->Dragging());
  EXPECT_EQ(Knob->cursor().shape(), Qt::BlankCursor);
  // Travel counts from the press point, not from the last move: 200 pixels up give 200 / 400 =
  // 0.5, and the next move, 300 pixels up in total, gives 0.75.
  Move(Knob, press - QPoint(0, 200));
  EXPECT_FLOAT_EQ(Knob->ValueS(), 0.5f);
  Move(Knob, press - QPoint(0, 300));
  Release(Knob, press - QPoint(0, 300));
  EXPECT_FLOAT_EQ(Knob->ValueS(), 0.75f);
  EXPECT_FALSE(Knob->Dragging());
  EXPECT_NE(Knob->cursor().shape(), Qt::BlankCursor);
  ASSERT_GE(Log.Events.size(), 3u);
  // The release reports the end of the change first and the final controller value last: 0.75 *
  // 32768 = 24576.
  EXPECT_EQ(Log.Events[Log.Events.size() - 2], "End");
  EXPECT_EQ(Log.Events.back(), "Controller");
  EXPECT_FLOAT_EQ(Log.Values.back(), 24576.0f);
  // A press and release without a change ends nothing.
  Log.Clear();
  Press(Knob, press);
  Release(Knob, press);
  EXPECT_TRUE(Log.Events.empty());
}

TEST_F(KnobTest, DraggingPastTheRangeStaysAtTheEnd) {
  const QPoint press(20, 20);
  Press(Knob, press);
  Move(Knob, press - QPoint(0, 250));
  Move(Knob, press - QPoint(0, 260));  // still below the screen's top
  Move(Knob, press + QPoint(0, 3));
  EXPECT_EQ(Knob->Value(), 0);
  // The 3 pixels below the press point were held at 0 and are not carried along: 200 * 100 / 400 =
  // 50, whereas counting 103 pixels from the lowest point would give 51.5.
  Move(Knob, press - QPoint(0, 100));
  EXPECT_EQ(Knob->Value(), 50);
  Release(Knob, press - QPoint(0, 100));
  Knob->SetValue(190);
  Press(Knob, press);
  Move(Knob, press - QPoint(0, 200));
  EXPECT_EQ(Knob->Value(), 200);
  EXPECT_FLOAT_EQ(Knob->ValueS(), 1.0f);
  Release(Knob, press - QPoint(0, 200));
}

TEST_F(KnobTest, ReachingTheScreenTopPutsTheCursorBackAndTheDragGoesOn) {
  // Wayland does not let a client place the cursor freely, so the jump back cannot be checked
  // there.
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) GTEST_SKIP();
  const QPoint press(20, 20);
  const int top = Knob->screen()->geometry().top();
  const int toTop = Knob->mapToGlobal(press).y() - top;
  Press(Knob, press);
  Move(Knob, press - QPoint(0, toTop));
  // The later move adds 10 pixels. Below 390 the sum stays under 400, so the expected value is not
  // cut off at 200. With toTop = 340 the two values are 170 and 175.
  ASSERT_LT(toTop, 390);
  EXPECT_EQ(Knob->Value(), RoundHalfEven<int32_t>(200.0 * toTop / 400));
  EXPECT_EQ(QCursor::pos(), Knob->mapToGlobal(press));
  // The cursor is back at the press point; moving up from there goes on raising.
  Move(Knob, press - QPoint(0, 10));
  const int32_t further = RoundHalfEven<int32_t>(200.0 * (toTop + 10) / 400);
  EXPECT_EQ(Knob->Value(), further);
  Release(Knob, press - QPoint(0, 10));
  EXPECT_EQ(Knob->Value(), further);
}

TEST_F(KnobTest, SetMaxKeepsThePointerWhereItIs) {
  Knob->SetValue(100);
  Knob->SetMax(100);
  EXPECT_EQ(Knob->Value(), 50);
  EXPECT_FLOAT_EQ(Knob->ValueS(), 0.5f);
  // Unlike SetMax, SetMin does not rescale here: 50 lies below the new minimum and is raised to
  // 80, while keeping the place 0.5 would give 90.
  Knob->SetMin(80);
  EXPECT_EQ(Knob->Value(), 80);
}

TEST_F(KnobTest, CtrlClickAlternatesBetweenTheDefaults) {
  Knob->SetDefaultValue(100);
  Knob->SetDefaultValue2(0);
  Knob->SetValue(30);
  const int expected[] = {100, 0, 100};
  for (int value : expected) {
    Press(Knob, QPoint(20, 20), Qt::ControlModifier);
    Release(Knob, QPoint(20, 20), Qt::ControlModifier);
    EXPECT_EQ(Knob->Value(), value);
    EXPECT_FALSE(Knob->Dragging());
  }
}

TEST_F(KnobTest, AnEmptyRangeIgnoresValuesAndDrawsNoPointer) {
  // A flat grey face; its black bottom-left pixel is the transparent key.
  QImage grey(40, 40, QImage::Format_RGB32);
  grey.fill(QColor(90, 90, 90));
  // Without this pixel the grey itself would be the key, and the face would vanish.
  grey.setPixel(0, 39, qRgb(0, 0, 0));
  TBitmap glyph(40, 40, pf32bit);
  for (int y = 0; y < 40; ++y) std::memcpy(glyph.ScanLine(y), grey.constScanLine(y), 40 * 4);
  Knob->SetGlyph(glyph);
  const QImage withPointer = Face(Knob);
  Knob->SetMin(50);
  Knob->SetMax(50);
  Knob->SetValue(10);
  Knob->SetValueS(0.3f);
  EXPECT_EQ(Knob->Value(), 50);
  QPoint outer, inner;
  EXPECT_FALSE(Knob->PointerSegment(outer, inner));
  const QImage bare = Face(Knob);
  // Inside the knob's ellipse only the face shows now.
  bool pointerWasThere = false;
  for (int y = 10; y < 30; ++y)
    for (int x = 10; x < 30; ++x) {
      ASSERT_EQ(Bgr(bare.pixel(x, y)), 0x5A5A5Au) << x << "," << y;
      pointerWasThere |= withPointer.pixel(x, y) != bare.pixel(x, y);
    }
  // If the first picture had shown no pointer in this square either, finding none in the second
  // would prove nothing.
  EXPECT_TRUE(pointerWasThere);
}

TEST_F(KnobTest, WheelTurnsOnlyOverTheKnob) {
  Knob->SetValue(100);
  Wheel(Knob, QPoint(200, 200), 120);
  EXPECT_EQ(Knob->Value(), 100);
  Wheel(Knob, QPoint(20, 20), 120);
  EXPECT_EQ(Knob->Value(), 101);
  Wheel(Knob, QPoint(20, 20), -120);
  Wheel(Knob, QPoint(20, 20), -120);
  EXPECT_EQ(Knob->Value(), 99);
}

TEST_F(KnobTest, ArrowKeysStepByOne) {
  Knob->SetValue(10);
  QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  QApplication::sendEvent(Knob, &up);
  EXPECT_EQ(Knob->Value(), 11);
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(Knob, &down);
  QApplication::sendEvent(Knob, &down);
  EXPECT_EQ(Knob->Value(), 9);
  QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Down, Qt::NoModifier);
  // Qt events start out accepted, so the flag is cleared first. An accepted override makes Qt
  // deliver the key to the knob instead of triggering a shortcut.
  override.ignore();
  QApplication::sendEvent(Knob, &override);
  EXPECT_TRUE(override.isAccepted());
}

TEST_F(KnobTest, APressShowsTheHintAndTheOwnerRetextsIt) {
  Knob->HintShowOnPress = true;
  Knob->Hint = "Hue";
  Knob->SetValue(40);
  Log.Clear();
  Press(Knob, QPoint(20, 20));
  EXPECT_TRUE(Knob->PressHintShown());
  EXPECT_EQ(Knob->PressHintText(), "Hue");
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Controller", "Change"}));
  EXPECT_TRUE(Knob->Dragging());
  Knob->SetHintText("41");
  EXPECT_EQ(Knob->PressHintText(), "41");
  Release(Knob, QPoint(20, 20));
  EXPECT_FALSE(Knob->PressHintShown());
}

TEST_F(KnobTest, ALockedKnobOnlyShowsItsHint) {
  Knob->Locked = true;
  Knob->Hint = "Locked";
  Press(Knob, QPoint(20, 20));
  EXPECT_FALSE(Knob->Dragging());
  EXPECT_TRUE(Knob->PressHintShown());
  // On an unlocked knob these 20 pixels would add 200 * 20 / 400 = 10.
  Move(Knob, QPoint(20, 0));
  EXPECT_EQ(Knob->Value(), 0);
  Release(Knob, QPoint(20, 0));
  EXPECT_FALSE(Knob->PressHintShown());
}

TEST_F(KnobTest, TheRegionIsTheEllipseInsideTheMargin) {
  EXPECT_TRUE(Knob->mask().contains(QPoint(20, 20)));
  EXPECT_FALSE(Knob->mask().contains(QPoint(5, 5)));
  EXPECT_TRUE(Knob->mask().contains(QPoint(5, 20)));
  Knob->SetMargin(10);
  // The margin shrinks the radius to 10: this point is 15 from the centre and drops out, while
  // (11, 20), at 9, stays.
  EXPECT_FALSE(Knob->mask().contains(QPoint(5, 20)));
  EXPECT_TRUE(Knob->mask().contains(QPoint(11, 20)));
}

}  // namespace
