/*
 * Checks how a TQelColorPlate stores, reports, isolates and paints its colour. The fixture writes
 * the plate's events into one ordered log, so tests see both how often and in what order they
 * fire. Colours arrive through the setters, a bound parameter, or a double click answered by a
 * scripted colour dialog.
 */
#include "controls/QelColorPlate.h"

#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "pipeline/ControlledParameters.h"

using namespace vantorel::test;

namespace {

// Puts a scripted colour dialog in place of the platform's for one test.
class ScriptedColorDialog {
public:
  // The routine holds this, so it must not stay installed longer than the object lives; the
  // destructor puts back the routine returned here.
  ScriptedColorDialog(bool confirm, uint32_t choice) {
    FPrevious = SetColorDialogRoutine([this, confirm, choice](QWidget*, uint32_t& color) {
      ++Calls;
      // Read before the choice overwrites color, so Offered keeps what the plate passed in.
      Offered = color;
      if (confirm) color = choice;
      return confirm;
    });
  }
  ~ScriptedColorDialog() { SetColorDialogRoutine(FPrevious); }
  int Calls = 0;
  uint32_t Offered = 0;

private:
  TColorDialogRoutine FPrevious;
};

class ColorPlateTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureWidgetApplication();
    Plate = new TQelColorPlate(&Form);
    Plate->setGeometry(0, 0, 20, 12);
    // The starting colour goes in before the handlers are attached, so the log is empty when a
    // test begins.
    Plate->SetControllerValueSilent(0x102030);
    Plate->OnChange = Log.Record("Change");
    Plate->OnChangeEnd = Log.Record("End");
    Plate->OnDblClick = Log.Record("DblClick");
  }

  // Declared before Form and so destroyed after it, which keeps the log there for the handlers
  // while the form goes down.
  EventLog Log;
  QWidget Form;
  TQelColorPlate* Plate = nullptr;
};

TEST_F(ColorPlateTest, SettingTheSameColourStillReports) {
  // SetUp already stored this colour, so neither call changes anything; four events show there is
  // no early return for an equal value.
  Plate->SetColor(0x102030);
  Plate->SetColor(0x102030);
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Change", "End", "Change", "End"}));
  EXPECT_EQ(Plate->GetControllerValue(), 0x102030);
}

TEST_F(ColorPlateTest, ABoundIntegerParameterEchoesTheChangeOnce) {
  TControlledParameterInteger parameter(nullptr, nullptr, "MaskColor", 0x102030);
  Plate->ConnectToParameter(&parameter, true);
  Plate->SetColor(0x405060);
  EXPECT_EQ(parameter.Value, 0x405060);
  // The parameter's notification comes back through SetControllerValue: the
  // inner pair of events first, then the plate's own.
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Change", "End", "Change", "End"}));
  // An unchanged colour is written too; the parameter ignores it.
  Log.Clear();
  Plate->SetColor(0x405060);
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Change", "End"}));
}

TEST_F(ColorPlateTest, IsolationStopsOnlyTheReportingSetter) {
  Plate->Isolate = true;
  Plate->SetControllerValue(0x0000FF);
  EXPECT_EQ(Plate->GetControllerValue(), 0x102030);
  EXPECT_TRUE(Log.Events.empty());
  Plate->SetControllerValueSilent(0x00FF00);
  EXPECT_EQ(Plate->GetControllerValue(), 0x00FF00);
  EXPECT_TRUE(Log.Events.empty());
  // The user's pick in the dialog is still taken.
  ScriptedColorDialog dialog(true, 0xFF0000);
  DoubleClick(Plate, QPoint(5, 5));
  EXPECT_EQ(Plate->GetControllerValue(), 0xFF0000);
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Change", "End"}));
}

TEST_F(ColorPlateTest, TheDialogStartsFromTheColourAndACancelChangesNothing) {
  TControlledParameterInteger parameter(nullptr, nullptr, "MaskColor", 0x102030);
  Plate->ConnectToParameter(&parameter, true);
  {
    // The block puts the earlier routine back before the second dialog is installed. Without
    // confirmation the routine leaves color alone, so 0xFF0000 never reaches the plate.
    ScriptedColorDialog dialog(false, 0xFF0000);
    DoubleClick(Plate, QPoint(5, 5));
    EXPECT_EQ(dialog.Calls, 1);
    EXPECT_EQ(dialog.Offered, 0x102030u);
  }
  EXPECT_EQ(Plate->GetControllerValue(), 0x102030);
  EXPECT_TRUE(Log.Events.empty());
  ScriptedColorDialog dialog(true, 0x00FF00);
  DoubleClick(Plate, QPoint(5, 5));
  EXPECT_EQ(Plate->GetControllerValue(), 0x00FF00);
  // The pick is reported; writing it into the parameter is the owner's job.
  EXPECT_EQ(parameter.Value, 0x102030);
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Change", "End"}));
}

TEST_F(ColorPlateTest, TheBevelFramesTheColour) {
  Plate->BevelColor = 0x808080;
  QImage face = Face(Plate);
  // The corners show the fill although BevelColor is set, because no bevel width has been given
  // yet.
  EXPECT_EQ(Bgr(face.pixel(0, 0)), 0x102030u);
  EXPECT_EQ(Bgr(face.pixel(19, 11)), 0x102030u);
  Plate->SetBevel(2);
  face = Face(Plate);
  // On a 20 by 12 plate a bevel of 2 covers columns 0, 1, 18 and 19 and rows 0, 1, 10 and 11,
  // which leaves the fill x 2 to 17 and y 2 to 9.
  for (QPoint p : {QPoint(0, 0), QPoint(1, 6), QPoint(18, 6), QPoint(10, 11), QPoint(10, 1)})
    EXPECT_EQ(Bgr(face.pixel(p)), 0x808080u) << p.x() << "," << p.y();
  for (QPoint p : {QPoint(2, 2), QPoint(17, 9), QPoint(10, 6)}) EXPECT_EQ(Bgr(face.pixel(p)), 0x102030u);
}

}  // namespace
