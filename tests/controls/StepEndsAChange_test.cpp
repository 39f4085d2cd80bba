// A key or wheel step on a value control is a whole change: it ends the
// change as releasing a drag does, so the owner records it (the main window
// makes an undo step of it). A step that the range stops ends nothing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include <functional>
#include <memory>
#include <string>

#include "ControlsTestSupport.h"
#include "controls/GlyphScrollBar.h"
#include "controls/Knob.h"
#include "controls/LabelBox.h"

using namespace vantorel::test;

namespace {

void Key(QWidget* w, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

// A control of 0..10 on a shown form, its notifications logged; Step takes
// one step up (+1) or down (-1) the way the case says; Value reads it.
struct TStepped {
  std::unique_ptr<QWidget> Form;
  std::function<void(int)> Step;
  std::function<int()> Value;
  std::function<void(int)> Set;
};

struct TStepCase {
  const char* Name;
  std::function<TStepped(EventLog&)> Make;
};

TStepped MakeKnob(EventLog& log, bool wheel) {
  TStepped s;
  s.Form = std::make_unique<QWidget>();
  auto* k = new TKnob(s.Form.get());
  k->setGeometry(0, 0, 40, 40);
  k->SetMax(10);
  k->OnChangeEnd = log.Record("End");
  k->OnControllerChange = log.RecordChange("Controller");
  // One wheel notch moves the knob by 0.005 of its range: a range of 200
  // makes it one unit.
  if (wheel) k->SetMax(200);
  s.Step = [k, wheel](int d) {
    if (wheel)
      Wheel(k, QPoint(20, 20), d * 120);
    else
      Key(k, d > 0 ? Qt::Key_Up : Qt::Key_Down);
  };
  s.Value = [k] { return k->Value(); };
  s.Set = [k, wheel](int v) { k->SetValue(wheel && v == 10 ? 200 : v); };
  return s;
}

TStepped MakeLabelBox(EventLog& log, bool wheel) {
  TStepped s;
  s.Form = std::make_unique<QWidget>();
  auto* b = new TLabelBox(s.Form.get());
  b->resize(60, 20);
  b->SetMin(0);
  b->SetMax(wheel ? 200 : 10);
  b->OnChangeEnd = log.Record("End");
  b->OnControllerChange = log.RecordChange("Controller");
  s.Step = [b, wheel](int d) {
    if (wheel)
      Wheel(b, QPoint(10, 10), d * 120);
    else
      Key(b, d > 0 ? Qt::Key_Up : Qt::Key_Down);
  };
  s.Value = [b] { return b->Value(); };
  s.Set = [b, wheel](int v) { b->SetValue(wheel && v == 10 ? 200 : v); };
  return s;
}

TStepped MakeScrollBar(EventLog& log) {
  TStepped s;
  s.Form = std::make_unique<QWidget>();
  auto* b = new TGlyphScrollBar(s.Form.get());
  b->setGeometry(0, 0, 120, 20);
  b->SetMin(0);
  b->SetMax(10);
  b->OnChangeEnd = log.Record("End");
  s.Step = [b](int d) { Wheel(b, QPoint(60, 10), d * 120); };
  s.Value = [b] { return b->UserValue(); };
  s.Set = [b](int v) { b->SetUserValue(v); };
  return s;
}

class StepEndsAChange : public ::testing::TestWithParam<TStepCase> {
protected:
  void SetUp() override { EnsureWidgetApplication(); }
  EventLog Log;
};

TEST_P(StepEndsAChange, OneEndPerStepThatMovedTheValue) {
  TStepped c = GetParam().Make(Log);
  c.Form->show();
  c.Set(5);
  Log.Clear();
  const int start = c.Value();
  c.Step(+1);
  ASSERT_GT(c.Value(), start);
  EXPECT_EQ(Log.Count("End"), 1);
  c.Step(-1);
  EXPECT_EQ(c.Value(), start);
  EXPECT_EQ(Log.Count("End"), 2);

  // At the top of the range the step moves nothing and ends nothing.
  c.Set(10);
  Log.Clear();
  const int top = c.Value();
  c.Step(+1);
  EXPECT_EQ(c.Value(), top);
  EXPECT_EQ(Log.Count("End"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, StepEndsAChange,
    ::testing::Values(TStepCase{"KnobKeys", [](EventLog& l) { return MakeKnob(l, false); }},
                      TStepCase{"KnobWheel", [](EventLog& l) { return MakeKnob(l, true); }},
                      TStepCase{"LabelBoxKeys", [](EventLog& l) { return MakeLabelBox(l, false); }},
                      TStepCase{"LabelBoxWheel", [](EventLog& l) { return MakeLabelBox(l, true); }},
                      TStepCase{"ScrollBarWheel", [](EventLog& l) { return MakeScrollBar(l); }}),
    [](const ::testing::TestParamInfo<TStepCase>& info) { return std::string(info.param.Name); });

}  // namespace
