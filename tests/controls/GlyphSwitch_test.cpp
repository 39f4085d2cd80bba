/*
 * Checks the switch in its kinds, tumbler, button and selector: what a click does to the state,
 * which events follow in which order, and which picture is painted. Each test picks a kind through
 * MakeKind or uses the switch as created, then acts by mouse, by setter or through a bound integer
 * parameter. The log tells loud changes from silent ones. Painting is checked by comparing the
 * rendered switch with the skin's own pictures.
 */
#include "controls/GlyphSwitch.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "ControlsTestSupport.h"
#include "pipeline/ParamsTestSupport.h"
#include "controls/StyleGui.h"
#include "pipeline/ControlledParameters.h"

using namespace vantorel::test;

namespace {

class SwitchTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureWidgetApplication();
    Skin = new TStyleGui(&Form);
    Skin->SetStyleType(stBlack);
    Switch = new TGlyphSwitch(&Form);
    Switch->SetName("FlagSwitch");
    Switch->resize(40, 20);
    Switch->OnChange = Log.Record("Change");
    Switch->OnClick = Log.Record("Click");
    Switch->OnSilentChange = Log.Record("Silent");
  }

  // Kind and caption are set before the skin draws, because the pictures depend on them; a
  // selector's caption holds one field per frame, split at semicolons.
  void MakeKind(TSwitchKind kind, const std::string& caption) {
    Switch->SetKind(kind);
    Switch->SetCaption(caption);
    Skin->DrawGlyphSwitch(Switch, false, false);
  }

  void Click() { QTest::mouseClick(Switch, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5)); }

  // The log outlives the form: widgets going away may still report.
  EventLog Log;
  QWidget Form;
  TStyleGui* Skin = nullptr;
  TGlyphSwitch* Switch = nullptr;
};

TEST_F(SwitchTest, BoundTumblerTogglesWritesTheParameterAndReportsOnce) {
  MakeKind(skTumbler, "Flag");
  TControlledParameterInteger parameter(nullptr, nullptr, "Flag", 0);
  Switch->ConnectToParameter(&parameter, true);
  Click();
  EXPECT_TRUE(Switch->State());
  EXPECT_EQ(parameter.Value, 1);
  // The parameter's notification of the switch's own write fires nothing more.
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Change", "Click"}));
  Click();
  EXPECT_FALSE(Switch->State());
  EXPECT_EQ(parameter.Value, 0);
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Change", "Click", "Change", "Click"}));
  // A change from outside moves the switch and reports it once.
  Log.Clear();
  // Unlike a click, a change from outside adds no "Click".
  parameter.SetValue(1);
  EXPECT_TRUE(Switch->State());
  EXPECT_EQ(Log.Events, std::vector<std::string>{"Change"});
}

TEST_F(SwitchTest, ADoubleClickIsTwoClicks) {
  MakeKind(skTumbler, "Flag");
  DoubleClick(Switch, QPoint(5, 5));
  // Two toggles bring the tumbler back to off, and both are reported in full.
  EXPECT_FALSE(Switch->State());
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Change", "Click", "Change", "Click"}));
}

TEST_F(SwitchTest, OnlyOneMeansOnButAnyPositiveValueSwitchesOnSilently) {
  MakeKind(skTumbler, "Flag");
  // Starts on, since otherwise the fall to off caused by 2 could not be seen.
  Switch->SetState(true);
  Log.Clear();
  Switch->SetControllerValue(2);
  EXPECT_FALSE(Switch->State());
  EXPECT_EQ(Log.Events, std::vector<std::string>{"Change"});
  Log.Clear();
  Switch->SetControllerValueSilent(2);
  EXPECT_TRUE(Switch->State());
  EXPECT_TRUE(Log.Events.empty());
}

TEST_F(SwitchTest, HoldKeepsATumblerAndAButtonReportsClickThenChange) {
  MakeKind(skTumbler, "Flag");
  Switch->Hold = true;
  Click();
  EXPECT_FALSE(Switch->State());
  // A held tumbler keeps its state and reports in the opposite order to a normal click, which
  // gives "Change" first.
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Click", "Change"}));
  Log.Clear();
  Switch->Hold = false;
  Switch->SetKind(skButton);
  // Set on silently, the button goes off with the click. That adds a "Change" ahead of its usual
  // "Click" and "Change".
  Switch->SetStateSilent(true);
  Click();
  EXPECT_FALSE(Switch->State());
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Change", "Click", "Change"}));
}

TEST_F(SwitchTest, SelectorCyclesAndMapsPositionsOntoZeroToOne) {
  MakeKind(skSelector, "A;B;C;D");
  // Set before binding, so that the parameter's 3 is a valid position.
  Switch->SelectorModesCount = 4;
  TControlledParameterInteger parameter(nullptr, nullptr, "Mode", 3);
  Switch->ConnectToParameter(&parameter, true);
  EXPECT_EQ(Switch->SelectorPosition(), 3);
  EXPECT_EQ(Log.Events, std::vector<std::string>{"Silent"}) << "binding takes the parameter's value silently";
  Log.Clear();
  // From the last position, 3, a click wraps round to 0 and the parameter follows.
  Click();
  EXPECT_EQ(Switch->SelectorPosition(), 0);
  EXPECT_EQ(parameter.Value, 0);
  EXPECT_EQ(Switch->PreviousItemIndex(), 3);
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Change", "Click"}));
  Switch->SetSelectorPosition(2);
  // Positions are divided by the count less one: 2 of 0..3 is 2/3. Backwards, 0.6 * 3 = 1.8 rounds
  // to position 2.
  EXPECT_FLOAT_EQ(Switch->GetControllerValueS(), 2.0f / 3.0f);
  Switch->SetSelectorPosition(0);
  Switch->SetControllerValueS(0.6f);
  EXPECT_EQ(Switch->SelectorPosition(), 2);
  EXPECT_EQ(parameter.Value, 2);
  Log.Clear();
  Switch->SetControllerValueSSilent(1.0f);
  EXPECT_EQ(Switch->SelectorPosition(), 3);
  EXPECT_EQ(Log.Events, std::vector<std::string>{"Silent"});
}

TEST_F(SwitchTest, SelectorOfOnePositionReadsZero) {
  MakeKind(skSelector, "Only");
  // With a count of 1 the divisor, count less one, is 0, and with 0 it is negative. Both have to
  // read as 0.
  for (int32_t count : {1, 0}) {
    Switch->SelectorModesCount = count;
    EXPECT_EQ(Switch->GetControllerValueS(), 0.0f) << count;
  }
  // A click makes it a two-position selector.
  Switch->SelectorModesCount = 1;
  Click();
  EXPECT_EQ(Switch->SelectorModesCount, 2);
  EXPECT_EQ(Switch->SelectorPosition(), 1);
}

TEST_F(SwitchTest, SelectorBeyondItsCaptionFieldsPaintsTheLastFrame) {
  MakeKind(skSelector, "A;B;C");
  Switch->SelectorModesCount = 6;
  Switch->SetSelectorPosition(5);
  Log.Clear();
  // The frames lie below one another, 20 rows each as the switch is 20 high. Three caption fields
  // make frame 2 the last one, starting at row 40.
  EXPECT_EQ(Face(Switch), Rows(Switch->OffGlyph(), 40, 20));
  // After painting, the position 5 has come down to 2 without an event.
  EXPECT_EQ(Switch->SelectorPosition(), 2);
  EXPECT_TRUE(Log.Events.empty());
  // Frames 1 and 2 must differ, or the comparison above would prove nothing.
  EXPECT_NE(Rows(Switch->OffGlyph(), 40, 20), Rows(Switch->OffGlyph(), 20, 20));
}

TEST_F(SwitchTest, ButtonLooksOnAtRestAndShowsDownOnWhileHeld) {
  MakeKind(skButton, "Go");
  // The state is off here, yet a button at rest uses the "on" picture.
  EXPECT_EQ(Face(Switch), Whole(Switch->OnGlyph()));
  Press(Switch, QPoint(5, 5));
  EXPECT_TRUE(Switch->Pressed());
  EXPECT_EQ(Face(Switch), Whole(Switch->DownOnGlyph()));
  Release(Switch, QPoint(5, 5));
  // Still under the pointer: the hovered "on" picture.
  EXPECT_EQ(Face(Switch), Whole(Switch->GlyphHoverOn()));
  // The leave event is sent by hand, because the test's mouse events do not move a real pointer
  // away.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(Switch, &leave);
  EXPECT_EQ(Face(Switch), Whole(Switch->OnGlyph()));
  EXPECT_NE(Whole(Switch->OnGlyph()), Whole(Switch->DownOnGlyph()));
  EXPECT_NE(Whole(Switch->OnGlyph()), Whole(Switch->GlyphHoverOn()));
}

TEST_F(SwitchTest, PictureFollowsStateHoverPressAndEnabling) {
  MakeKind(skTumbler, "Flag");
  struct Case {
    bool State, Hover, Pressed, Enabled;
    const TBitmap& Expected;
  };
  // While pressed, the picture is that of the state a release would bring: on shows "down off",
  // off shows "down on". Pressing wins over hovering, and a disabled switch shows "off" whatever
  // its state.
  const Case cases[] = {
      {false, false, false, true, Switch->OffGlyph()},     {true, false, false, true, Switch->OnGlyph()},
      {false, true, false, true, Switch->GlyphHoverOff()}, {true, true, false, true, Switch->GlyphHoverOn()},
      {true, true, true, true, Switch->DownOffGlyph()},    {false, true, true, true, Switch->DownOnGlyph()},
      {true, false, false, false, Switch->OffGlyph()},     {true, true, true, false, Switch->OffGlyph()},
  };
  for (const Case& c : cases) {
    // Enabled again first, because a disabled widget would not take the press.
    Switch->setEnabled(true);
    Switch->SetStateSilent(c.State);
    if (c.Pressed) Press(Switch, QPoint(5, 5));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), Switch->mapToGlobal(QPointF(5, 5)));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(Switch, c.Hover ? static_cast<QEvent*>(&enter) : &leave);
    Switch->setEnabled(c.Enabled);
    EXPECT_EQ(Face(Switch), Whole(c.Expected))
        << "state " << c.State << " hover " << c.Hover << " pressed " << c.Pressed << " enabled " << c.Enabled;
    // The point lies outside the 40 x 20 switch, so the release is no click.
    if (c.Pressed) Release(Switch, QPoint(50, 50));
  }
}

TEST_F(SwitchTest, FloatParameterIsRefusedAndTheBindingKept) {
  TControlledParameterInteger integer(nullptr, nullptr, "Flag", 1);
  TControlledParameterSingle single(nullptr, nullptr, "Gain", 0.5f);
  Switch->ConnectToParameter(&integer, true);
  ReportRecorder reports;
  Switch->ConnectToParameter(&single, true);
  EXPECT_EQ(ReportRecorder::Texts(),
            std::vector<std::string>{"TGlyphSwitch.ConnectToParameter error connecting to Gain"});
  EXPECT_EQ(Switch->Parameter, &integer);
  // The refused parameter must not keep a link to the switch either.
  EXPECT_EQ(single.Controller, nullptr);
  // Unbinds before the local parameters go out of scope, while the switch lives on in the fixture.
  Switch->ConnectToParameter(nullptr, false);
  EXPECT_EQ(Switch->Parameter, nullptr);
}

TEST_F(SwitchTest, InnerSwitchIsASmallRegisteredTumbler) {
  TControllersArray controllers;
  Switch->Tag = 7;
  Switch->SetSwitchControllerNumber(12);
  Switch->ControllersArray = &controllers;
  Switch->SetOnSwitchClick(Log.Record("InnerClick"));
  // Tag, number, array and handler are set beforehand, and the inner switch has them once it is
  // created.
  Switch->SetHasSwitch(true);
  TGlyphSwitch* inner = Switch->SwitchControl();
  ASSERT_NE(inner, nullptr);
  // Centred in the height of 20: (20 - 10) / 2 = 5.
  EXPECT_EQ(inner->geometry(), QRect(2, 5, 15, 10));
  EXPECT_EQ(inner->Tag, 7);
  EXPECT_EQ(controllers.Slot(12), inner);
  QTest::mouseClick(inner, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  EXPECT_TRUE(Switch->SwitchState());
  // A click on the inner switch reports neither "Change" nor "Click" for the outer one.
  EXPECT_EQ(Log.Events, std::vector<std::string>{"InnerClick"});
  Switch->SetHasSwitch(false);
  EXPECT_FALSE(Switch->HasSwitch());
  // Taking the inner switch away also frees its slot.
  EXPECT_EQ(controllers.Slot(12), nullptr);
  // The unnumbered switch was never registered: it must not outlive its array's pointer.
  Switch->ControllersArray = nullptr;
}

TEST_F(SwitchTest, GlyphListPicturesByStateAndPress) {
  TImageList pictures;
  for (int i = 0; i < 4; ++i) {
    TBitmap picture(40, 20, pf24bit);
    // The red value is ten times the index, so dividing a painted pixel's red by 10 tells which
    // picture was used.
    const_cast<QImage&>(picture.Image()).fill(QColor(10 * i, 0, 0));
    pictures.push_back(picture);
  }
  Switch->SetGlyphList(&pictures);
  auto shown = [&] { return qRed(Face(Switch).pixel(20, 10)) / 10; };
  // The order in the list is off, pressed while on, on, pressed while off.
  EXPECT_EQ(shown(), 0);
  Switch->SetStateSilent(true);
  EXPECT_EQ(shown(), 2);
  Press(Switch, QPoint(5, 5));
  EXPECT_EQ(shown(), 1);
  Switch->SetStateSilent(false);
  EXPECT_EQ(shown(), 3);
  // Released outside the switch, so the press ends without a click.
  Release(Switch, QPoint(50, 50));
}

}  // namespace
