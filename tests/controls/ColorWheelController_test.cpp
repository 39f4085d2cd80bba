/*
 * Exercises a wheel control that edits a point with X, Y and brightness. Tests reach it by mouse,
 * keyboard, normalised slot values, a bound parameter or a controllers array, then check the point
 * and often the exact order of the events fired. The fixture attaches one shared log to the
 * wheel's handlers, so a changed firing order fails as surely as a wrong value. Painting tests
 * read pixels from the wheel's bitmap or from an image holding the cross marker.
 */
#include "controls/ColorWheelController.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <sstream>

#include <QtTest/QTest>

#include "ControlsTestSupport.h"
#include "base/RandomGenerator.h"

using namespace vantorel::test;

namespace {

// A wheel of 200 x 200 over -100..100 as the hosts set it up: plane (x, y)
// at pixel (x + 100, 99 - y).
class WheelTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureWidgetApplication();
    Form.resize(300, 300);
    Wheel = new TColorWheelController(&Form);
    Wheel->setGeometry(10, 10, 200, 200);
    Wheel->SetMinX(-100);
    Wheel->SetMinY(-100);
    Form.show();
    // Handlers are attached after the set-up calls, so the log starts empty whatever those calls
    // fire.
    Wheel->OnChangeStart = Log.Record("Start");
    Wheel->OnChange = Log.Record("Change");
    Wheel->OnChangeStep = Log.Record("Step");
    Wheel->OnChangeEnd = Log.Record("End");
    Wheel->OnMouseDown = Log.Record("Down");
    Wheel->OnMouseUp = Log.Record("Up");
    Wheel->OnMouseMove = Log.Record("Move");
  }
  // The random source is shared beyond the fixture; resetting it keeps a fixed draw from leaking
  // into later tests.
  void TearDown() override { SetRandomSource(nullptr); }

  // Form owns Wheel as its child and is declared after Log, so the wheel is gone before the log
  // its handlers point to.
  EventLog Log;
  QWidget Form;
  TColorWheelController* Wheel = nullptr;
};

TEST_F(WheelTest, NormalisedValuesSpanTheBounds) {
  EXPECT_EQ(Wheel->ControllersCount, 3);
  // Slots 0, 1 and 2 are X, Y and brightness. X = 0 gives (0 + 100) / 200 = 0.5, and brightness 0
  // is the middle of -128 to 128.
  EXPECT_FLOAT_EQ(Wheel->GetSubValueS(0), 0.5f);
  EXPECT_FLOAT_EQ(Wheel->GetSubValueS(2), 0.5f);
  Wheel->Point().X = 100;
  Wheel->Point().Y = -100;
  EXPECT_FLOAT_EQ(Wheel->GetSubValueS(0), 1.0f);
  EXPECT_FLOAT_EQ(Wheel->GetSubValueS(1), 0.0f);
  // Collapsing the Y range alone is enough to make the X slot read 0 as well, which avoids a
  // division by zero.
  Wheel->SetMaxY(-100);
  EXPECT_FLOAT_EQ(Wheel->GetSubValueS(0), 0.0f);  // equal bounds give 0 for every slot
}

TEST_F(WheelTest, SettingANormalisedValueFiresOnlyWhenItChanges) {
  Wheel->SetSubValueS(2, 1.0f);
  EXPECT_EQ(Wheel->Point().Brightness, 128);
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Change", "End"}));
  // Setting the value already held must add no events, hence the count stays at 2.
  Wheel->SetSubValueS(2, 1.0f);
  EXPECT_EQ(Log.Events.size(), 2u);
  Wheel->SetSubValueS(2, 0.0f);
  EXPECT_EQ(Wheel->Point().Brightness, -128);
  // 0.25 maps to -100 + 0.25 * 200 = -50, and 0.75 to 50.
  Wheel->SetSubValueS(0, 0.25f);
  Wheel->SetSubValueS(1, 0.75f);
  EXPECT_EQ(QPoint(Wheel->Point().X, Wheel->Point().Y), QPoint(-50, 50));
  // The controllers array's normalised value is slot 0.
  EXPECT_FLOAT_EQ(Wheel->GetControllerValueS(), 0.25f);
}

TEST_F(WheelTest, AShiftDragChangesTheBrightnessOneLevelAPixel) {
  const QPoint at(100, 99);
  Press(Wheel, at, Qt::ShiftModifier);
  Move(Wheel, at, Qt::ShiftModifier);
  Move(Wheel, at + QPoint(0, 40), Qt::ShiftModifier);
  EXPECT_EQ(Wheel->Point().Brightness, -40);
  // 300 pixels down would give -300, but brightness stops at -128. X and Y stay untouched for the
  // whole Shift drag.
  Move(Wheel, at + QPoint(0, 300), Qt::ShiftModifier);
  Release(Wheel, at + QPoint(0, 300), Qt::ShiftModifier);
  EXPECT_EQ(Wheel->Point().Brightness, -128);
  EXPECT_EQ(QPoint(Wheel->Point().X, Wheel->Point().Y), QPoint(0, 0));
}

TEST_F(WheelTest, ADragEndsWithOnChangeEndThenOnChange) {
  Press(Wheel, QPoint(100, 99));
  Move(Wheel, QPoint(130, 79));
  Release(Wheel, QPoint(130, 79));
  // Pixel row 79 gives Y = 99 - 79 = 20, while pixel column 130 reads back as X = 31.
  EXPECT_EQ(QPoint(Wheel->Point().X, Wheel->Point().Y), QPoint(31, 20));
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Start", "Down", "Move", "Change", "End", "Change", "Up"}));
  Log.Clear();
  // Beyond the plane the point stays on its edge.
  Press(Wheel, QPoint(100, 99));
  Move(Wheel, QPoint(-80, 500));
  Release(Wheel, QPoint(-80, 500));
  EXPECT_EQ(QPoint(Wheel->Point().X, Wheel->Point().Y), QPoint(-100, -100));
  Log.Clear();
  // A press and release without a move leaves the point where the previous drag put it, yet still
  // fires Start, End and the closing Change.
  Press(Wheel, QPoint(100, 99));
  Release(Wheel, QPoint(100, 99));
  EXPECT_EQ(QPoint(Wheel->Point().X, Wheel->Point().Y), QPoint(-100, -100));
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Start", "Down", "End", "Change", "Up"}));
}

TEST_F(WheelTest, ADoubleClickResetsThePoint) {
  Wheel->Point() = {30, 40, 0, 0, 50};
  // With Shift only the brightness is reset; a plain double click clears X and Y too. The click
  // position does not matter: the point is not moved to (5, 5).
  SendMouse(Wheel, QEvent::MouseButtonDblClick, QPoint(5, 5), Qt::ShiftModifier);
  EXPECT_EQ(Wheel->Point().Brightness, 0);
  EXPECT_EQ(Wheel->Point().X, 30);
  SendMouse(Wheel, QEvent::MouseButtonDblClick, QPoint(5, 5));
  EXPECT_TRUE(Wheel->IsZero());
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Start", "Change", "End", "Down", "Start", "Change", "End", "Down"}));
}

TEST_F(WheelTest, RandomizeStaysInTheInnerHalf) {
  for (const double draw : {0.0, 0.99999}) {
    SetRandomSource([draw] { return draw; });
    Wheel->Point().Brightness = 7;
    Wheel->Randomize();
    // The inner half runs from -50 to 50. A draw of 0 gives -50, and 0.99999 gives -50 + 99.999,
    // cut to the whole number 49.
    const int expected = draw == 0.0 ? -50 : 49;
    EXPECT_EQ(QPoint(Wheel->Point().X, Wheel->Point().Y), QPoint(expected, expected));
    EXPECT_EQ(Wheel->Point().Brightness, 7);
  }
  Wheel->Reset();
  EXPECT_TRUE(Wheel->IsZero());
}

TEST_F(WheelTest, KeysStepByTenOrByOneWithShiftOrCtrl) {
  struct Case {
    Qt::Key Key;
    Qt::KeyboardModifiers Keys;
    int X, Y, Brightness;
  };
  // Brightness is tested with the keypad's plus and minus, and this modifier marks the key as a
  // keypad one. Ctrl with plus is expected to do nothing.
  const Qt::KeyboardModifiers pad = Qt::KeypadModifier;
  for (const Case& c : {Case{Qt::Key_Right, Qt::NoModifier, 10, 0, 0}, Case{Qt::Key_Right, Qt::ShiftModifier, 1, 0, 0},
                        Case{Qt::Key_Down, Qt::ControlModifier, 0, -1, 0}, Case{Qt::Key_Up, Qt::NoModifier, 0, 10, 0},
                        Case{Qt::Key_Plus, pad | Qt::ControlModifier, 0, 0, 0},
                        Case{Qt::Key_Plus, pad | Qt::ShiftModifier, 0, 0, 1}, Case{Qt::Key_Minus, pad, 0, 0, -10}}) {
    // Writing through Point fires no events by itself, so clearing the log afterwards leaves only
    // what the key press causes.
    Wheel->Point() = {};
    Log.Clear();
    QTest::keyClick(Wheel, c.Key, c.Keys);
    EXPECT_EQ(Wheel->Point().X, c.X) << c.Key << " " << c.Keys;
    EXPECT_EQ(Wheel->Point().Y, c.Y) << c.Key << " " << c.Keys;
    EXPECT_EQ(Wheel->Point().Brightness, c.Brightness) << c.Key << " " << c.Keys;
    const bool moved = c.X != 0 || c.Y != 0 || c.Brightness != 0;
    // A key step reports Step and then Change, without the Start and End of a drag; a key that
    // moves nothing reports nothing.
    EXPECT_EQ(Log.Events, moved ? (std::vector<std::string>{"Step", "Change"}) : std::vector<std::string>{});
  }
}

// While a parameter is bound, Point refers to the parameter's point, so MoveBy changes the
// parameter and leaves the wheel's own point at 0. Binding also routes the parameter's OnChange to
// the wheel's handler. The inner block ends the parameter's life before the wheel's, to check that
// the wheel lets go of it.
TEST_F(WheelTest, TheBoundParametersPointIsEdited) {
  {
    TControlledParameterColorWheel wheel(nullptr, nullptr, "Gain");
    wheel.Point.X = 25;
    Wheel->SetParameter(&wheel);
    EXPECT_EQ(wheel.Controller, Wheel);
    EXPECT_EQ(Wheel->Point().X, 25);
    Wheel->MoveBy(5, 0, 0);
    EXPECT_EQ(wheel.Point.X, 30);
    Log.Clear();
    wheel.OnChange(&wheel);
    EXPECT_EQ(Log.Events, std::vector<std::string>{"Change"});
  }
  // The freed parameter let the wheel go back to its own point.
  EXPECT_EQ(Wheel->WheelParameter(), nullptr);
  EXPECT_EQ(Wheel->Point().X, 0);
}

TEST_F(WheelTest, ACaptionTakesItsStripAtTheNextRecalibration) {
  const int before = Wheel->Calibration().ScaleY;
  Wheel->SetCaption("Gain");
  EXPECT_EQ(Wheel->Calibration().ScaleY, before);
  Wheel->CalcZero();
  EXPECT_EQ(Wheel->Calibration().ScaleY, before - 15);
  // The caption strip takes 15 of the 200 pixels: 100 * 185 / 200 is 92 in integer arithmetic,
  // plus 15 makes 107.
  EXPECT_EQ(Wheel->Calibration().OffsetY, 100 * 185 / 200 + 15);
}

TEST(CrossMarker, IsAWhiteCrossWithABlackShadowOnePixelLower) {
  EnsureWidgetApplication();
  QImage image(20, 20, QImage::Format_RGB32);
  image.fill(QColor(100, 100, 100));
  {
    // The inner block ends the painter before the image's pixels are read.
    QPainter painter(&image);
    DrawCrossMarker(painter, 10, 10, 4);
  }
  EXPECT_EQ(Bgr(image.pixel(10, 10)), 0xFFFFFFu);
  EXPECT_EQ(Bgr(image.pixel(10, 11)), 0u);
  EXPECT_EQ(Bgr(image.pixel(6, 6)), 0xFFFFFFu);
  EXPECT_EQ(Bgr(image.pixel(6, 7)), 0u);
  EXPECT_EQ(Bgr(image.pixel(14, 6)), 0xFFFFFFu);
  EXPECT_EQ(Bgr(image.pixel(10, 4)), 0x646464u);
}

}  // namespace

namespace {

TEST_F(WheelTest, TheCursorIsDrawnAtThePointInItsBrightness) {
  Wheel->Point() = {20, -30, 0, 0, -28};
  Wheel->PaintGraph();
  const QImage& face = Wheel->GraphBoxBitmap();
  // The point (20, -30) lands at pixel (20 + 100, 99 + 30). Its grey is 128 - 28 = 100, which is
  // 0x64 in each channel.
  const QPoint p(120, 129);
  EXPECT_EQ(Bgr(face.pixel(p)), 0x646464u);
  EXPECT_EQ(Bgr(face.pixel(p + QPoint(-5, 0))), 0xC0C0C0u);
  Wheel->SetAllowBrightnessEdit(false);
  Wheel->Point().Unused2 = 0x0000FF;  // the point's own colour
  Wheel->PaintGraph();
  EXPECT_EQ(Bgr(Wheel->GraphBoxBitmap().pixel(p)), 0x0000FFu);
}

TEST_F(WheelTest, TheValueHintShowsTheDraggedY) {
  Wheel->ShowValues = true;
  Press(Wheel, QPoint(100, 99));
  // Row 0 is the top edge, so the dragged Y is 99 - 0 = 99. The hint shows only while the button
  // is held.
  Move(Wheel, QPoint(100, 0));
  ASSERT_TRUE(Wheel->ValueHintShown());
  Release(Wheel, QPoint(100, 0));
  EXPECT_FALSE(Wheel->ValueHintShown());
  EXPECT_EQ(Wheel->Point().Y, 99);
}

}  // namespace

namespace {

TEST_F(WheelTest, TheControllersArraySavesAndRestoresAllThreeValues) {
  TControllersArray controllers;
  Wheel->SetControllerNumber(10);
  Wheel->SetControllersArray(&controllers);
  // The block ends at the highest registered control, as on the hosts' pages.
  TColorWheelController later(&Form);
  // This control lives on the stack with Form as its parent; it leaves scope before the fixture's
  // Form, so Qt detaches it and does not delete it again.
  later.SetControllerNumber(20);
  later.SetControllersArray(&controllers);
  // These values are 0.25, 0.75 and 0.75 in normalised form, which a float holds exactly.
  Wheel->Point() = {-50, 50, 0, 0, 64};
  std::stringstream stream;
  controllers.SaveToStream(stream);
  // Clearing the point first proves that the values checked below come from the stream.
  Wheel->Reset();
  stream.seekg(0);
  ASSERT_TRUE(controllers.LoadFromStream(stream));
  EXPECT_EQ(QPoint(Wheel->Point().X, Wheel->Point().Y), QPoint(-50, 50));
  EXPECT_EQ(Wheel->Point().Brightness, 64);
}

}  // namespace
