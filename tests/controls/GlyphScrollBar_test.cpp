/*
 * Checks the scroll bar's position arithmetic, its mouse and wheel handling, its tie to a
 * parameter, its painting and its pop-up editor. The fixture makes a skinned bar with one pixel of
 * thumb travel per position in the default range 0..100, so expected positions can be read from
 * pointer distances. Position is the raw value, while UserValue and the value between 0 and 1 are
 * mirrored when Reverse is set. PopupEditorTest adds an active window, because the editor needs
 * the keyboard focus.
 */
#include "controls/GlyphScrollBar.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "ControlsTestSupport.h"
#include "controls/StyleGui.h"
#include "pipeline/ControlledParameters.h"

using namespace vantorel::test;

namespace {

// A skinned bar 116 x 20: the thumb is 16 pixels long, so the free track
// is 100 pixels.
class ScrollBarTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureWidgetApplication();
    Form.resize(400, 300);
    Skin = new TStyleGui(&Form);
    Skin->SetStyleType(stBlack);
    Bar = new TGlyphScrollBar(&Form);
    Bar->SetName("Slider");
    Bar->setGeometry(50, 50, 116, 20);
    // The skin draws the bar after it has its size, and the vertical test draws again after its
    // resize. A skinned bar has no end buttons, unlike the plain bar in ButtonsStepBySmallChange.
    Skin->DrawGlyphScrollBar(Bar);
    Bar->OnChange = Log.Record("Change");
    Bar->OnChangeStart = Log.Record("Start");
    Bar->OnChangeEnd = Log.Record("End");
  }

  // The pointer's x over the thumb's middle.
  int ThumbMiddle() { return Bar->Layout().ThumbStart + Bar->Layout().ThumbLength / 2; }

  // The log outlives the form: widgets going away may still report.
  EventLog Log;
  QWidget Form;
  TStyleGui* Skin = nullptr;
  TGlyphScrollBar* Bar = nullptr;
};

// With Reverse the user value is Min + Max - Position, so 100 reads -100 in this range. The
// normalised value is mirrored as well: 0.25 stands for 0.75 of the way from -100 to 100, which is
// position 50.
TEST_F(ScrollBarTest, ReverseMirrorsTheUserValueAndTheNormalisedValue) {
  Bar->SetMin(-100);
  Bar->SetMax(100);
  Bar->Reverse = true;
  Bar->SetPosition(100);
  EXPECT_EQ(Bar->UserValue(), -100);
  EXPECT_EQ(Bar->GetControllerValue(), -100);
  EXPECT_FLOAT_EQ(Bar->SPosition(), 0.0f);
  Bar->SetSPosition(0.25f);
  EXPECT_EQ(Bar->Position(), 50);
  EXPECT_EQ(Bar->UserValue(), -50);
  Bar->SetUserValue(30);
  EXPECT_EQ(Bar->Position(), -30);
  Bar->Reverse = false;
  Bar->SetSPosition(0.25f);
  EXPECT_EQ(Bar->Position(), -50);
}

TEST_F(ScrollBarTest, PositionsStayInsideTheRange) {
  Bar->SetPosition(250);
  EXPECT_EQ(Bar->Position(), 100);
  // Narrowing the range pulls the position along.
  Bar->SetMax(40);
  EXPECT_EQ(Bar->Position(), 40);
  // A minimum above the maximum of 40 pushes the maximum up to 60, so the range is never inverted
  // here and holds the single value 60.
  Bar->SetMin(60);
  EXPECT_EQ(Bar->Max(), 60);
  EXPECT_EQ(Bar->Position(), 60);
  // NaN compares false with everything, so plain clamping could let it through; the position must
  // stay at 60.
  Bar->SetSPosition(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(Bar->Position(), 60);
}

// One pixel is one position, so 55 pixels move by 55. With Shift they are worth 5.5, which arrives
// as 5, and 100 pixels are worth 10.
TEST_F(ScrollBarTest, DraggingFollowsThePointerAndShiftMakesItTenTimesFiner) {
  struct Case {
    Qt::KeyboardModifiers Keys;
    int Travel;
    int Expected;
  };
  for (const Case& c :
       {Case{Qt::ShiftModifier, 55, 5}, Case{Qt::NoModifier, 55, 55}, Case{Qt::ShiftModifier, 100, 10}}) {
    Bar->SetPosition(0);
    // Going back to 0 reports a change from the second case on, so the log is cleared after it.
    Log.Clear();
    // Read anew after the reset, because the thumb moves with the position.
    const int x = ThumbMiddle();
    Press(Bar, QPoint(x, 10), c.Keys);
    EXPECT_TRUE(Bar->Dragging());
    Move(Bar, QPoint(x + c.Travel, 10), c.Keys);
    Release(Bar, QPoint(x + c.Travel, 10), c.Keys);
    EXPECT_EQ(Bar->Position(), c.Expected) << "travel " << c.Travel << " keys " << c.Keys;
    EXPECT_FALSE(Bar->Dragging());
    EXPECT_EQ(Log.Events, (std::vector<std::string>{"Start", "Change", "End"}));
    // The start of a change comes without a sender, the others with the bar.
    EXPECT_EQ(Log.Senders, (std::vector<TController*>{nullptr, Bar, Bar}));
  }
}

TEST_F(ScrollBarTest, VerticalBarsDragFineWithShiftToo) {
  Bar->SetKind(sbVertical);
  Bar->resize(20, 116);
  Skin->DrawGlyphScrollBar(Bar);
  ASSERT_EQ(Bar->Layout().ThumbLength, 16);
  const int y = Bar->Layout().ThumbStart + 8;
  Press(Bar, QPoint(10, y), Qt::ShiftModifier);
  Move(Bar, QPoint(10, y + 55), Qt::ShiftModifier);
  // The release comes without Shift at the same point and must not turn the 5 into 55.
  Release(Bar, QPoint(10, y + 55));
  EXPECT_EQ(Bar->Position(), 5);
  // The second drag starts at 5 and adds 30. Its release far away, at 0, does not move the bar.
  Press(Bar, QPoint(10, Bar->Layout().ThumbStart + 8));
  Move(Bar, QPoint(10, Bar->Layout().ThumbStart + 8 + 30));
  Release(Bar, QPoint(10, 0));
  EXPECT_EQ(Bar->Position(), 35);
}

// With Reverse set, a default of 40 is a user value, so the raw position becomes 60. As no drag
// began, the later move changes nothing and the log has no "Start".
TEST_F(ScrollBarTest, CtrlClickSetsTheDefaultValueWithoutADrag) {
  Bar->SetDefaultValue(40);
  Bar->Reverse = true;
  const int x = ThumbMiddle();
  Press(Bar, QPoint(x, 10), Qt::ControlModifier);
  EXPECT_EQ(Bar->UserValue(), 40);
  EXPECT_FALSE(Bar->Dragging());
  Move(Bar, QPoint(x + 30, 10));
  Release(Bar, QPoint(x + 30, 10));
  EXPECT_EQ(Bar->UserValue(), 40);
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Change", "End"}));
}

TEST_F(ScrollBarTest, TrackPressesJumpByLargeChangeUpToTheBarsEnds) {
  Bar->SetPosition(50);
  Press(Bar, QPoint(0, 10));
  Release(Bar, QPoint(0, 10));
  // The press left of the thumb takes off 4; the one at 115, the last column of the 116, adds 4
  // again.
  EXPECT_EQ(Bar->Position(), 46) << "a bar without buttons has track, not a button, at its first column";
  Press(Bar, QPoint(115, 10));
  Release(Bar, QPoint(115, 10));
  EXPECT_EQ(Bar->Position(), 50);
}

TEST_F(ScrollBarTest, ButtonsStepBySmallChange) {
  // This bar skips the skin and so keeps its buttons. It is destroyed before Form, which lets Qt
  // take it off the parent's list of children.
  TGlyphScrollBar bar(&Form);
  bar.resize(200, 16);
  bar.SetPosition(50);
  ASSERT_TRUE(bar.HasButtons);
  Press(&bar, QPoint(3, 8));
  Release(&bar, QPoint(3, 8));
  EXPECT_EQ(bar.Position(), 49);
  Press(&bar, QPoint(198, 8));
  Release(&bar, QPoint(198, 8));
  EXPECT_EQ(bar.Position(), 50);
}

TEST_F(ScrollBarTest, DoubleClickTogglesTheDefaultsWhenThePopupEditorIsOff) {
  Bar->PopupEditorEnable = false;
  Bar->SetDefaultValue(10);
  Bar->SetDefaultValue2(70);
  Bar->SetPosition(33);
  // 33 is neither default, so the first double click goes to 10. From 10 the next goes to 70, and
  // from there back to 10.
  const int expected[] = {10, 70, 10};
  for (int value : expected) {
    DoubleClick(Bar, QPoint(ThumbMiddle(), 10));
    EXPECT_EQ(Bar->UserValue(), value);
  }
  // With the pop-up switched off, no editor is even created.
  EXPECT_EQ(Bar->PopupEditor(), nullptr);
}

// Max - Min is 0 here, so layout, dragging and painting must all manage without dividing by the
// length of the range.
TEST_F(ScrollBarTest, OneValueRangeIgnoresPressesAndKeepsTheThumbAtTheStart) {
  Bar->SetMin(20);
  Bar->SetMax(20);
  Bar->Stretched = true;
  Bar->ThumbArea = 10;
  const TGlyphScrollBar::TLayout layout = Bar->Layout();
  EXPECT_EQ(layout.ThumbStart, 0);
  EXPECT_EQ(layout.ThumbLength, 116) << "a stretched thumb over a one-value range covers the track";
  Log.Clear();
  Press(Bar, QPoint(100, 10));
  Move(Bar, QPoint(10, 10));
  EXPECT_EQ(Bar->Position(), 20);
  EXPECT_FALSE(Bar->Dragging());
  EXPECT_FALSE(Face(Bar).isNull());
  Bar->Stretched = false;
  EXPECT_EQ(Bar->Layout().ThumbStart, 0);
}

TEST_F(ScrollBarTest, StretchedThumbCoversThumbAreaOfTheRange) {
  Bar->Stretched = true;
  Bar->ThumbArea = 50;
  Bar->SetPosition(100);
  const TGlyphScrollBar::TLayout layout = Bar->Layout();
  // 50 of a range of 100 is half of the 116 pixel track. At the last position the thumb ends
  // exactly at the track's end.
  EXPECT_EQ(layout.ThumbLength, 58);
  EXPECT_EQ(layout.ThumbStart, 116 - 58);
}

TEST_F(ScrollBarTest, BoundParameterFollowsAndOwnWriteBacksAreIgnored) {
  TControlledParameterSingle parameter(nullptr, nullptr, "Gain", 0.5f);
  Bar->ConnectToParameter(&parameter, true);
  EXPECT_EQ(Bar->Position(), 50);
  Log.Clear();
  Bar->SetPosition(30);
  EXPECT_FLOAT_EQ(parameter.Value, 0.3f);
  // One change only: the parameter's notification of the bar's own write is not reported again.
  EXPECT_EQ(Log.Events, std::vector<std::string>{"Change"});
  // The value the bar already shows changes nothing.
  Log.Clear();
  Bar->SetControllerValueS(Bar->SPosition());
  EXPECT_TRUE(Log.Events.empty());
  // From outside: the position moves, and the set value is reported after
  // the moved position.
  parameter.SetValue(0.75f);
  EXPECT_EQ(Bar->Position(), 75);
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Change", "Change"}));
  // An isolated bar stays, but still reports the value it was given.
  Log.Clear();
  Bar->Isolate = 1;
  parameter.SetValue(0.1f);
  EXPECT_EQ(Bar->Position(), 75);
  EXPECT_EQ(Log.Events, std::vector<std::string>{"Change"});
}

// Wheel steps count in user values. With Reverse, one step up takes the user value from 50 to 51
// and the raw position from 50 to 49; two steps down give 49.
TEST_F(ScrollBarTest, WheelStepsTheUserValue) {
  Bar->SetPosition(50);
  Bar->Reverse = true;
  Wheel(Bar, QPoint(20, 10), 120);
  EXPECT_EQ(Bar->UserValue(), 51);
  EXPECT_EQ(Bar->Position(), 49);
  Wheel(Bar, QPoint(20, 10), -120);
  Wheel(Bar, QPoint(20, 10), -120);
  EXPECT_EQ(Bar->UserValue(), 49);
}

TEST_F(ScrollBarTest, PressHintShowsWhileDraggingAndTakesNewTexts) {
  Bar->HintShowOnPress = true;
  Bar->Reverse = true;
  Bar->SetPosition(20);
  // The form writes the hint from the value reported at the press.
  Bar->OnControllerChange = [this](TController* sender, int32_t, float value) {
    EXPECT_EQ(sender, Bar);
    Bar->ShowValueHint("at " + std::to_string(static_cast<int>(value)));
  };
  Press(Bar, QPoint(ThumbMiddle(), 10));
  EXPECT_TRUE(Bar->PressHintShown());
  // Position 20 reads 80 under Reverse. The press reports this value although nothing has moved
  // yet, which is what fills the hint.
  EXPECT_EQ(Bar->PressHintText(), "at 80");
  Bar->ShowValueHint("");
  // An empty text is shown as "-".
  EXPECT_EQ(Bar->PressHintText(), "-");
  Release(Bar, QPoint(ThumbMiddle(), 10));
  EXPECT_FALSE(Bar->PressHintShown());
  // A press off the thumb starts no drag and shows no hint.
  Press(Bar, QPoint(110, 10));
  EXPECT_FALSE(Bar->PressHintShown());
  Release(Bar, QPoint(110, 10));
}

TEST_F(ScrollBarTest, DisabledBarShowsTheRailWithoutThumb) {
  // At position 0 the thumb covers columns 0 to 15. The 100 columns from 16 on are bare rail and
  // must look the same in both pictures.
  Bar->SetPosition(0);
  const QImage enabled = Face(Bar);
  Bar->setEnabled(false);
  const QImage disabled = Face(Bar);
  EXPECT_NE(enabled, disabled);
  EXPECT_EQ(disabled, Whole(Bar->Pic_Rail()));
  EXPECT_EQ(enabled.copy(16, 0, 100, 20), disabled.copy(16, 0, 100, 20));
}

// The pop-up editor: the bar follows the typing, "," reads as ".", numbers
// outside the range go to its ends, Escape restores the opening value.
class PopupEditorTest : public ScrollBarTest {
protected:
  // The base SetUp goes first, as it creates the bar that the editor opens over.
  void SetUp() override {
    ScrollBarTest::SetUp();
    Form.show();
    QApplication::setActiveWindow(&Form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
  }

  // An ASSERT macro needs a function returning void, so this helper uses EXPECT and the tests
  // check the pointer again before they use it.
  TPopupEdit* Open() {
    DoubleClick(Bar, QPoint(ThumbMiddle(), 10));
    TPopupEdit* editor = Bar->PopupEditor();
    EXPECT_NE(editor, nullptr);
    return editor;
  }
};

TEST_F(PopupEditorTest, OpensOverTheBarWithTheUserValue) {
  Bar->Reverse = true;
  Bar->SetPosition(30);
  TPopupEdit* editor = Open();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->text(), "70");
  // The editor is a child of the form, so its geometry is in form coordinates. It is 50 wide and
  // centred over the bar, 50 + 33 = 83, and may be taller than the bar.
  EXPECT_EQ(editor->geometry(), QRect(50 + (116 - 50) / 2, 50, 50, 25));
  EXPECT_EQ(editor->parentWidget(), &Form);
  EXPECT_TRUE(editor->hasFocus());
  EXPECT_EQ(Bar->Position(), 30) << "opening sends nothing";
}

TEST_F(PopupEditorTest, CommaReadsAsDecimalPoint) {
  Bar->SetMax(4);
  TPopupEdit* editor = Open();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "1,5");
  // The comma is replaced in the edit text itself, not just when the number is read.
  EXPECT_EQ(editor->text(), "1.5");
  // 1.5 of 0..4 is 24576 / 65535, a hair above 3/8, so position 2 (1 would mean "1").
  EXPECT_EQ(Bar->Position(), 2);
}

TEST_F(PopupEditorTest, NumbersOutsideTheRangeGoToItsEnds) {
  Bar->SetMax(10);
  Bar->SetPosition(5);
  TPopupEdit* editor = Open();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "-20");
  EXPECT_EQ(Bar->Position(), 0);
  editor->selectAll();
  QTest::keyClicks(editor, "2000");
  EXPECT_EQ(Bar->Position(), 10);
  editor->selectAll();
  QTest::keyClicks(editor, "abc");
  EXPECT_EQ(Bar->Position(), 10) << "text that is no number sends nothing";
}

// A number's share of this range would be a division by zero, so 12 has to end up at 7.
TEST_F(PopupEditorTest, OneValueRangeTakesAnyNumberAsItsOnlyPosition) {
  Bar->SetMin(7);
  Bar->SetMax(7);
  TPopupEdit* editor = Open();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "12");
  EXPECT_EQ(Bar->Position(), 7);
}

TEST_F(PopupEditorTest, EscapeRestoresTheOpeningValueAndClosesTheEditor) {
  Bar->SetMax(10);
  Bar->SetPosition(3);
  TPopupEdit* editor = Open();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "7");
  EXPECT_EQ(Bar->Position(), 7);
  Log.Clear();
  QTest::keyClick(editor, Qt::Key_Escape);
  EXPECT_EQ(Bar->Position(), 3);
  EXPECT_FALSE(editor->isVisible());
  EXPECT_TRUE(Bar->hasFocus());
  // Restoring from 7 to 3 reports twice, as an outside change does: the moved position and then
  // the value given. "End" closes the edit.
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Change", "Change", "End"}));
}

TEST_F(PopupEditorTest, EnterClosesAndTheTypedNumberArrivesAfterwards) {
  Bar->SetMax(10);
  Bar->SetPosition(3);
  TPopupEdit* editor = Open();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "8");
  EXPECT_EQ(Bar->Position(), 8);
  // Moved elsewhere meanwhile: the number Enter keeps must still arrive.
  Bar->SetPosition(2);
  Log.Clear();
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_FALSE(editor->isVisible());
  EXPECT_TRUE(Bar->hasFocus());
  // Enter closes the editor and reports "End" at once, but its number waits for the event loop.
  // Until then the bar still stands at 2.
  EXPECT_EQ(Bar->Position(), 2);
  EXPECT_EQ(Log.Events, std::vector<std::string>{"End"});
  QCoreApplication::processEvents();
  EXPECT_EQ(Bar->Position(), 8);
  // A handler of "End" therefore runs before the kept number is in the bar.
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"End", "Change", "Change"}));
}

}  // namespace
