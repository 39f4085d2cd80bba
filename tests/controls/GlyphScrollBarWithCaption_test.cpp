/*
 * Drives the captioned slider through its setters, its edit box, its two draggable parts and a
 * bound parameter, and checks that caption, slider, value text and parameter agree afterwards. The
 * fixture shows one control in an active window and records its change events in a log. Tests
 * clear that log after their preparation, so that it holds just the events of the step under test.
 * Two parameterised suites reuse the fixture for the number of decimals and for the sharing of the
 * width.
 */
#include "controls/GlyphScrollBarWithCaption.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "ControlsTestSupport.h"
#include "controls/GlyphScrollBar.h"
#include "controls/LabelBox.h"
#include "pipeline/ControlledParameters.h"

using namespace vantorel::test;

namespace {

class CaptionSliderTest : public ::testing::Test {
protected:
  // The handlers are attached after the name, geometry and caption are set. If the window does not
  // become active, the fatal assertion makes gtest skip the test body, which could not type
  // without the focus.
  void SetUp() override {
    EnsureWidgetApplication();
    Form.resize(400, 100);
    Slider = new TGlyphScrollBarWithCaption(&Form);
    Slider->SetName("Exposure");
    Slider->setGeometry(10, 10, 300, 20);
    Slider->SetCaption("Exposure");
    Slider->OnChange = Log.Record("Change");
    Slider->OnChangeEnd = Log.Record("End");
    Slider->SetOnChangeStart(Log.Record("Start"));
    // Shown, so that resizing lays the parts out at once and the edit box
    // can take the focus.
    Form.show();
    QApplication::setActiveWindow(&Form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
  }

  std::string Shown() const { return Slider->ValueBox()->Caption(); }

  // Clicks the value, selects the edit text and types.
  void Type(const std::string& text) {
    // The click is what opens the edit box. A failed assertion leaves just this helper, so the
    // calling test still runs on.
    QTest::mouseClick(Slider->ValueBox(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_TRUE(Slider->Editing());
    // With the whole text selected, the first key replaces the old number. The keys arrive one by
    // one, so "70" passes through "7" and may report more than one change.
    Slider->EditBox()->selectAll();
    QTest::keyClicks(Slider->EditBox(), QString::fromStdString(text));
  }

  // The log outlives the form: widgets going away may still report.
  EventLog Log;
  QWidget Form;
  TGlyphScrollBarWithCaption* Slider = nullptr;
};

TEST_F(CaptionSliderTest, ScaledValueWithUnitsAndTypingDividesByTheScale) {
  // 1234 and 500 both lie beyond the default range 0..100, so the range is widened before the
  // value is set.
  Slider->SetMax(2000);
  Slider->SetValueScale(0.01f);
  Slider->SetUnitsStr("°");
  Slider->SetValue(1234);
  EXPECT_EQ(Shown(), "12.34°");
  EXPECT_EQ(Slider->CaptionBox()->Value(), 1234);
  Log.Clear();
  // The typed 5 is a scaled number: 5 / 0.01 gives the raw value 500, which is shown again with
  // two decimals and the unit.
  Type("5");
  EXPECT_EQ(Slider->Value(), 500);
  EXPECT_EQ(Shown(), "5.00°");
  EXPECT_EQ(Slider->CaptionBox()->Value(), 500);
  // One key gives one change. There is no "End" because the editor is still open.
  EXPECT_EQ(Log.Events, std::vector<std::string>{"Change"});
}

TEST_F(CaptionSliderTest, TypedCommaReadsAsDecimalPoint) {
  Slider->SetValueScale(0.1f);
  // 1.5 / 0.1 gives the raw value 15.
  Type("1,5");
  EXPECT_EQ(Slider->Value(), 15);
  Slider->EditBox()->selectAll();
  QTest::keyClicks(Slider->EditBox(), "x");
  EXPECT_EQ(Slider->Value(), 15) << "text that is no number changes nothing";
}

// A raw value and the text expected for it under one scale.
struct ScaleCase {
  float Scale;
  int32_t Value;
  std::string Text;
};

class CaptionSliderScaleTest : public CaptionSliderTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(CaptionSliderScaleTest, DecimalsFollowTheScale) {
  Slider->SetMax(20000);
  // The value is set before the scale, so the test also shows that a new scale rewrites the texts
  // already on display.
  Slider->SetValue(GetParam().Value);
  Slider->SetValueScale(GetParam().Scale);
  EXPECT_EQ(Slider->ValueText(GetParam().Value), GetParam().Text);
  EXPECT_EQ(Shown(), GetParam().Text);
  EXPECT_EQ(Slider->EditBox()->text().toStdString(), GetParam().Text);
}

// The scale decides the decimals: 0.0001 gives four, 0.05 two (7 * 0.05 = 0.35), 0.1 one and 1
// none. Raw 5 at 0.01 keeps its zero, "0.05".
INSTANTIATE_TEST_SUITE_P(Scales, CaptionSliderScaleTest,
                         ::testing::Values(ScaleCase{0.0001f, 1234, "0.1234"}, ScaleCase{0.05f, 7, "0.35"},
                                           ScaleCase{1.0f, 1234, "1234"}, ScaleCase{0.1f, 5, "0.5"},
                                           ScaleCase{0.01f, 5, "0.05"},
                                           // Our choice above 1: the scaled value as a whole number.
                                           ScaleCase{10.0f, 7, "70"}));

TEST_F(CaptionSliderTest, ScaleAboveOneShowsWhatMayBeTypedBack) {
  Slider->SetValueScale(10.0f);
  // The inverse of the 10.0 case above: 70 / 10 gives the raw value 7, which reads "70" again.
  Type("70");
  EXPECT_EQ(Slider->Value(), 7);
  EXPECT_EQ(Shown(), "70");
}

// Where the slider is shown, the three widths add up to Width, as in 85 + 180 + 35 = 300. The
// range matters too: with a Max of 20000 the value part grows from 35 to 50 pixels, at the
// slider's cost.
struct LayoutCase {
  int Width;
  int32_t Max;
  int CaptionWidth, SliderWidth, ValueWidth;  // slider 0: hidden
};

class CaptionSliderLayoutTest : public CaptionSliderTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(CaptionSliderLayoutTest, PartsShareTheWidth) {
  const LayoutCase& c = GetParam();
  Slider->SetMax(c.Max);
  // SetUp already made the control 300 x 20, and Qt sends no resize event for an unchanged size.
  // In the 300 pixel cases the wider value part therefore has to come from SetMax.
  Slider->resize(c.Width, 20);
  EXPECT_EQ(Slider->CaptionBox()->geometry(), QRect(0, 0, c.CaptionWidth, 20));
  EXPECT_EQ(Slider->EditBox()->geometry(), QRect(c.Width - c.ValueWidth, 0, c.ValueWidth, 20));
  // The value box shares the edit box's left edge but is one pixel narrower.
  EXPECT_EQ(Slider->ValueBox()->geometry(), QRect(c.Width - c.ValueWidth, 0, c.ValueWidth - 1, 20));
  EXPECT_EQ(!Slider->Slider()->isHidden(), c.SliderWidth > 0);
  if (c.SliderWidth > 0) {
    EXPECT_EQ(Slider->Slider()->geometry(), QRect(c.CaptionWidth, 0, c.SliderWidth, 20));
  }
}

// 121 = 75 + 11 + 35 is the narrowest width here that keeps the slider. At 60 the caption is wider
// than the control and the value part, starting at 25, overlaps it.
INSTANTIATE_TEST_SUITE_P(Widths, CaptionSliderLayoutTest,
                         ::testing::Values(LayoutCase{300, 100, 85, 180, 35}, LayoutCase{300, 20000, 85, 165, 50},
                                           LayoutCase{250, 100, 75, 140, 35}, LayoutCase{121, 100, 75, 11, 35},
                                           // Narrower than caption + value + 11: no slider.
                                           LayoutCase{120, 100, 75, 0, 35}, LayoutCase{60, 100, 75, 0, 35}));

TEST_F(CaptionSliderTest, ExplicitWidthsWin) {
  Slider->SetLabelBoxWidth(120);
  Slider->SetEditWidth(60);
  EXPECT_EQ(Slider->CaptionBox()->width(), 120);
  EXPECT_EQ(Slider->EditBox()->width(), 60);
  // The slider takes what the fixed parts leave, 300 - 120 - 60 = 120, without a resize in
  // between.
  EXPECT_EQ(Slider->Slider()->width(), 120);
}

TEST_F(CaptionSliderTest, OutsideParameterChangeMovesEverythingAndReportsAChange) {
  TControlledParameterSingle parameter(nullptr, nullptr, "Exposure", 0.5f);
  Slider->ConnectToParameter(&parameter, true);
  EXPECT_EQ(Slider->Value(), 50);
  EXPECT_EQ(Shown(), "50");
  // Drops what binding reported, as it moved the slider from 0 to 50.
  Log.Clear();
  parameter.SetValue(0.25f);
  EXPECT_EQ(Slider->Slider()->Position(), 25);
  EXPECT_EQ(Slider->CaptionBox()->Value(), 25);
  EXPECT_EQ(Shown(), "25");
  EXPECT_EQ(Slider->EditBox()->text(), "25");
  // The slider reports the moved position and then the value it was given;
  // an outside change never ends an edit.
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Change", "Change"}));
  // The parameter keeps the value set from outside; the slider's own reports do not alter it.
  EXPECT_FLOAT_EQ(parameter.Value, 0.25f);
}

TEST_F(CaptionSliderTest, DraggingTheSliderWritesTheParameter) {
  // Starts at the slider's own value 0, so binding reports nothing and the log needs no clearing.
  TControlledParameterSingle parameter(nullptr, nullptr, "Exposure", 0.0f);
  Slider->ConnectToParameter(&parameter, true);
  TGlyphScrollBar* bar = Slider->Slider();
  bar->SetPosition(40);
  EXPECT_FLOAT_EQ(parameter.Value, 0.4f);
  EXPECT_EQ(Shown(), "40");
  EXPECT_EQ(Log.Events, std::vector<std::string>{"Change"});
  // The slider's own end of a change is the control's.
  Press(bar, QPoint(0, 5));
  Release(bar, QPoint(0, 5));
  // The first "Change" belongs to SetPosition. The press at the left end is off the thumb and
  // moves the value, which is reported ahead of "Start".
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Change", "Change", "Start", "End"}));
  // Entry 2 is "Start", which carries no sender.
  EXPECT_EQ(Log.Senders[2], nullptr);
}

TEST_F(CaptionSliderTest, DraggingTheCaptionMovesTheSlider) {
  TControlledParameterSingle parameter(nullptr, nullptr, "Exposure", 0.5f);
  Slider->ConnectToParameter(&parameter, true);
  Log.Clear();
  TLabelBox* caption = Slider->CaptionBox();
  Press(caption, QPoint(10, 10));
  // 100 pixels on the caption move the value by 10, from 50 to 60.
  Move(caption, QPoint(110, 10));
  Release(caption, QPoint(110, 10));
  EXPECT_EQ(Slider->Value(), 60);
  EXPECT_EQ(Shown(), "60");
  EXPECT_FLOAT_EQ(parameter.Value, 0.6f);
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Change", "End"}));
}

TEST_F(CaptionSliderTest, EscapeRestoresAndEndsTheChangeOnlyIfSomethingChanged) {
  Slider->SetValue(30);
  Log.Clear();
  Type("70");
  EXPECT_EQ(Slider->Value(), 70);
  QTest::keyClick(Slider->EditBox(), Qt::Key_Escape);
  EXPECT_EQ(Slider->Value(), 30);
  EXPECT_FALSE(Slider->Editing());
  EXPECT_TRUE(Slider->EditBox()->isHidden());
  EXPECT_FALSE(Slider->ValueBox()->isHidden());
  EXPECT_EQ(Shown(), "30");
  // "End" is counted and the number of changes left open, since typing "70" reports as the keys
  // arrive.
  EXPECT_EQ(Log.Count("End"), 1);
  EXPECT_EQ(Log.Events.back(), "End");
  Log.Clear();
  // Opened and closed without typing, the editor must leave the log empty, even of "End".
  QTest::mouseClick(Slider->ValueBox(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  QTest::keyClick(Slider->EditBox(), Qt::Key_Escape);
  EXPECT_EQ(Slider->Value(), 30);
  EXPECT_TRUE(Log.Events.empty());
}

TEST_F(CaptionSliderTest, EnterKeepsTheTypedValueAndArrowsStepTheSlider) {
  Slider->SetValue(30);
  Type("42");
  // Arrow keys go on from the typed value: Up adds 1 to give 43, and Ctrl with Down takes off 10
  // to give 33.
  QTest::keyClick(Slider->EditBox(), Qt::Key_Up);
  EXPECT_EQ(Slider->Value(), 43);
  QTest::keyClick(Slider->EditBox(), Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(Slider->Value(), 33);
  Log.Clear();
  QTest::keyClick(Slider->EditBox(), Qt::Key_Return);
  EXPECT_FALSE(Slider->Editing());
  EXPECT_EQ(Slider->Value(), 33);
  EXPECT_EQ(Shown(), "33");
  EXPECT_EQ(Log.Events, std::vector<std::string>{"End"});
}

TEST_F(CaptionSliderTest, SilentValuesMoveThePartsWithoutEvents) {
  Slider->SetValueSilent(64);
  EXPECT_EQ(Slider->Value(), 64);
  EXPECT_EQ(Shown(), "64");
  // 0.125 of 0..100 is 12.5, which rounds up to 13.
  Slider->SetControllerValueSSilent(0.125f);
  EXPECT_EQ(Slider->Value(), 13);
  EXPECT_EQ(Slider->CaptionBox()->Value(), 13);
  EXPECT_TRUE(Log.Events.empty());
}

TEST_F(CaptionSliderTest, RangeAndDefaultsReachBothDraggableParts) {
  Slider->SetMin(-50);
  Slider->SetMax(50);
  Slider->SetDefaultValue(10);
  Slider->SetDefaultValue2(-20);
  // Both parts are reached through their common base, so one loop checks the defaults of either.
  for (TController* part :
       {static_cast<TController*>(Slider->Slider()), static_cast<TController*>(Slider->CaptionBox())}) {
    EXPECT_EQ(part->DefaultValue, 10);
    EXPECT_EQ(part->DefaultValue2, -20);
  }
  EXPECT_EQ(Slider->Slider()->Min(), -50);
  EXPECT_EQ(Slider->CaptionBox()->Max(), 50);
  Slider->ResetToDefault();
  EXPECT_EQ(Slider->Value(), 10);
  // The value stands at the first default, so the double click on the thumb goes to the second
  // one, -20.
  DoubleClick(Slider->Slider(), QPoint(Slider->Slider()->Layout().ThumbStart, 5));
  EXPECT_EQ(Slider->Value(), -20);
}

}  // namespace
