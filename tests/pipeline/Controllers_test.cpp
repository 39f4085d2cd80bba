#include "pipeline/Controllers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "ParamsTestSupport.h"
#include "pipeline/ControlledParameters.h"

using vantorel::test::LE32;
using vantorel::test::LEFloat;
using vantorel::test::ReadLE32;
using vantorel::test::ReportRecorder;

namespace {

// A small value control: a normalised value, an integer value and, when it
// spans several slots, sub-values; it counts what reached it.
class TTestControl : public TController {
public:
  explicit TTestControl(const std::string& name, int32_t number = 0, int32_t count = 1) {
    Name = name;
    Text = name + "-text";
    ControllerNumber = number;
    ControllersCount = count;
    Sub.assign(static_cast<size_t>(count), 0.0f);
  }
  std::string ClassName() const override { return "TTestControl"; }
  float GetControllerValueS() override { return ControllersCount > 1 ? TController::GetControllerValueS() : ValueS; }
  void SetControllerValueS(float V) override {
    ValueS = V;
    ++VisibleSets;
    TController::SetControllerValueS(V);
  }
  void SetControllerValueSSilent(float V) override { ValueS = V; }
  int32_t GetControllerValue() override { return ValueI; }
  void SetControllerValue(int32_t V) override {
    ValueI = V;
    ++VisibleSets;
    if (auto* p = dynamic_cast<TControlledParameterInteger*>(Parameter)) {
      ++ChangeLock;
      p->SetValue(V);
      --ChangeLock;
    }
  }
  void SetControllerValueSilent(int32_t V) override { ValueI = V; }
  float GetSubValueS(int32_t I) override { return Sub.at(static_cast<size_t>(I)); }
  void SetSubValueS(int32_t I, float V) override { Sub.at(static_cast<size_t>(I)) = V; }
  void TakeFocus() override { ++Focused; }

  float ValueS = 0.0f;
  int32_t ValueI = 0;
  std::vector<float> Sub;
  int VisibleSets = 0;
  int Focused = 0;
};

// A container of controls, for the walks over a page.
class TTestPanel : public TControlNode {
public:
  std::vector<TControlNode*> ChildControls() const override { return Children; }
  std::vector<TControlNode*> Children;
};

class TTestCurveEditor : public TTestPanel {
public:
  bool IsCurveEditor() const override { return true; }
  void SetCurveEditorIsolate(bool v) override { Isolated = v; }
  bool Isolated = false;
};

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

}  // namespace

TEST(ControllersArray, DuplicateNumberIsRefusedAndFirstKeepsTheSlot) {
  ReportRecorder reports;
  TControllersArray arr;
  TTestControl a("A", 5), b("B", 5);
  a.SetControllersArray(&arr);
  b.SetControllersArray(&arr);
  EXPECT_EQ(arr.Slot(5), &a);
  EXPECT_EQ(b.ControllersArray, nullptr);
  EXPECT_TRUE(
      reports.Contains("TController: Can't register B (TTestControl) in ControllersArray: Controller 5 "
                       "already registered for A (A-text)"));
  // Renumbering moves the control to its new slot.
  a.SetControllerNumber(9);
  EXPECT_EQ(arr.Slot(5), nullptr);
  EXPECT_EQ(arr.Slot(9), &a);
  a.SetControllerNumber(5000);  // beyond the slots: refused
  EXPECT_EQ(a.ControllerNumber, 9);
}

TEST(ControllersArray, UnnumberedControlIsNeverRegistered) {
  TControllersArray arr;
  TTestControl a("A");
  a.SetControllersArray(&arr);
  EXPECT_EQ(arr.HighestSlot(), 1);
  EXPECT_EQ(arr.Slot(0), nullptr);
}

TEST(ControllersArray, SlotsThreeAndSevenBlock) {
  TControllersArray arr;
  TTestControl a("A", 3), b("B", 7);
  a.SetControllersArray(&arr);
  b.SetControllersArray(&arr);
  a.ValueS = 0.25f;
  b.ValueS = 0.75f;
  std::stringstream s;
  EXPECT_EQ(arr.SaveToStream(s), 44);
  const std::string bytes = s.str();
  ASSERT_EQ(bytes.size(), 44u);
  EXPECT_EQ(bytes.substr(0, 4), "CtrV");
  EXPECT_EQ(ReadLE32(bytes, 4), 36u);
  EXPECT_EQ(ReadLE32(bytes, 8), 8u);
  for (int i : {0, 1, 2, 4, 5, 6}) EXPECT_EQ(ReadLE32(bytes, 12 + 4 * i), 0xFFC00000u) << i;
  EXPECT_EQ(ReadLE32(bytes, 12 + 12), Bits(0.25f));
  EXPECT_EQ(ReadLE32(bytes, 12 + 28), Bits(0.75f));

  a.ValueS = b.ValueS = 0.0f;
  std::istringstream in(bytes + "NEXT");
  EXPECT_TRUE(arr.LoadFromStream(in));
  EXPECT_EQ(a.ValueS, 0.25f);
  EXPECT_EQ(b.ValueS, 0.75f);
  EXPECT_EQ(a.VisibleSets, 1);
  EXPECT_EQ(in.tellg(), 44);
}

TEST(ControllersArray, MultiValueControlFillsTheSlotsItCovers) {
  TControllersArray arr;
  TTestControl m("M", 10, 3);
  m.SetControllersArray(&arr);
  m.Sub = {0.1f, 0.2f, 0.3f};
  std::stringstream s;
  arr.SaveToStream(s);
  const std::string bytes = s.str();
  EXPECT_EQ(ReadLE32(bytes, 8), 11u);  // only slot 10 is registered
  EXPECT_EQ(ReadLE32(bytes, 12 + 40), Bits(0.1f));
  // Slots 11 and 12 lie beyond N and are not written; a longer block fills them.
  std::string block = "CtrV" + LE32(4 * 13 + 4) + LE32(13);
  for (int i = 0; i < 13; ++i) block += i >= 10 ? LEFloat(0.5f + 0.1f * (i - 10)) : LE32(0xFFC00000u);
  std::istringstream in(block);
  EXPECT_TRUE(arr.LoadFromStream(in));
  EXPECT_FLOAT_EQ(m.Sub[0], 0.5f);
  EXPECT_FLOAT_EQ(m.Sub[1], 0.6f);
  EXPECT_FLOAT_EQ(m.Sub[2], 0.7f);
  // With another control registered above, the block covers 11 and 12 too.
  TTestControl top("T", 20);
  top.SetControllersArray(&arr);
  std::stringstream s2;
  arr.SaveToStream(s2);
  const std::string b2 = s2.str();
  EXPECT_EQ(ReadLE32(b2, 12 + 44), Bits(0.6f));
  EXPECT_EQ(ReadLE32(b2, 12 + 48), Bits(0.7f));
  EXPECT_EQ(ReadLE32(b2, 12 + 52), 0xFFC00000u);
}

TEST(ControllersArray, IsolatedControlsKeepTheirValues) {
  TControllersArray arr;
  TTestControl a("A", 1), b("B", 2);
  a.SetControllersArray(&arr);
  b.SetControllersArray(&arr);
  TControlledParameterSingle p(nullptr, nullptr, "P", 0.0f);
  b.ConnectToParameter(&p, true);
  a.Isolate = 1;
  p.SetIsolate(true);
  const std::string block = "CtrV" + LE32(16) + LE32(3) + LE32(0xFFC00000u) + LEFloat(0.4f) + LEFloat(0.6f);
  std::istringstream in(block);
  EXPECT_TRUE(arr.LoadFromStream(in));
  EXPECT_EQ(a.ValueS, 0.0f);
  EXPECT_EQ(b.ValueS, 0.0f);
  EXPECT_EQ(p.Value, 0.0f);
  p.SetIsolate(false);
  std::istringstream again(block);
  EXPECT_TRUE(arr.LoadFromStream(again));
  EXPECT_EQ(b.ValueS, 0.6f);
  EXPECT_EQ(p.Value, 0.6f);  // the control writes its parameter
}

TEST(ControllersArray, WrongMagicAndTruncationsLeaveStreamAndControls) {
  ReportRecorder reports;
  TControllersArray arr;
  TTestControl a("A", 2);
  a.SetControllersArray(&arr);
  a.ValueS = 0.5f;
  std::stringstream s;
  arr.SaveToStream(s);
  const std::string full = s.str();
  a.ValueS = 0.1f;
  for (size_t len = 0; len < full.size(); ++len) {
    std::istringstream in(full.substr(0, len));
    EXPECT_FALSE(arr.LoadFromStream(in)) << len;
    EXPECT_EQ(in.tellg(), 0) << len;
    EXPECT_EQ(a.ValueS, 0.1f) << len;
  }
  std::istringstream bad("EnvG" + full.substr(4));
  EXPECT_FALSE(arr.LoadFromStream(bad));
  EXPECT_EQ(bad.tellg(), 0);
  EXPECT_TRUE(reports.Contains("Error loading controller values from stream - Preset is probably corrupt!"));
}

TEST(ControllersArray, CountBeyondTheSlotsReadsAtMost1500AndSkipsTheRest) {
  TControllersArray arr;
  TTestControl last("Last", 1499);
  last.SetControllersArray(&arr);
  const int32_t n = 2000;
  std::string block = "CtrV" + LE32(4 * n + 4) + LE32(n);
  for (int i = 0; i < n; ++i) block += LEFloat(i == 1499 ? 0.9f : 0.3f);
  std::istringstream in(block + "NEXT");
  EXPECT_TRUE(arr.LoadFromStream(in));
  EXPECT_EQ(last.ValueS, 0.9f);
  EXPECT_EQ(static_cast<size_t>(in.tellg()), block.size());
  // N larger than the values present: only those present are read.
  std::string shortBlock = "CtrV" + LE32(8) + LE32(100) + LEFloat(0.2f);
  std::istringstream in2(shortBlock + "NEXT");
  EXPECT_TRUE(arr.LoadFromStream(in2));
  EXPECT_EQ(static_cast<size_t>(in2.tellg()), shortBlock.size());
}

TEST(ControllersArray, DestroyingEitherSideUnregisters) {
  auto arr = std::make_unique<TControllersArray>();
  TTestControl a("A", 4);
  {
    TTestControl b("B", 6);
    b.SetControllersArray(arr.get());
    EXPECT_EQ(arr->Slot(6), &b);
  }
  EXPECT_EQ(arr->Slot(6), nullptr);
  a.SetControllersArray(arr.get());
  arr.reset();
  EXPECT_EQ(a.ControllersArray, nullptr);
}

// Every registered control shows its array's offset; a control without an
// array shows 0, as does one whose array is fresh.
TEST(ControllersArray, ControlsShowTheArraysOffset) {
  TControllersArray arr;
  TTestControl a("A", 4), loose("L", 5);
  a.SetControllersArray(&arr);
  EXPECT_EQ(a.ControllerOffset(), 0);
  arr.ControllerOffset = 100;
  EXPECT_EQ(a.ControllerOffset(), 100);
  EXPECT_EQ(loose.ControllerOffset(), 0);
  a.SetControllersArray(nullptr);
  EXPECT_EQ(a.ControllerOffset(), 0);
}

TEST(ControllersArray, AttachIsolateAndList) {
  TControllersArray arr;
  TTestPanel page, group;
  TTestCurveEditor curves;
  TTestControl a("A", 4), b("B", 9, 2), c("C", 12);
  group.Children = {&b, &curves};
  curves.Children = {&c};
  page.Children = {&a, &group};
  arr.AttachControls(page);
  EXPECT_EQ(arr.Slot(4), &a);
  EXPECT_EQ(arr.Slot(9), &b);
  EXPECT_EQ(arr.Slot(12), &c);
  SetControllersIsolate(page, true);
  EXPECT_TRUE(a.GetIsolate() && b.GetIsolate() && c.GetIsolate());
  EXPECT_TRUE(curves.Isolated);
  SetControllersIsolate(page, false);
  EXPECT_FALSE(a.GetIsolate() || c.GetIsolate() || curves.Isolated);
  // The array frees what it holds, wherever it sits.
  SetControllersIsolate(page, true);
  ClearControllersIsolate(arr);
  EXPECT_FALSE(a.GetIsolate() || b.GetIsolate() || c.GetIsolate());
  EXPECT_EQ(arr.ListControllers(), "4:A(A-text)\t\n\r9..10:B(B-text)\t\n\r12:C(C-text)\t");
  arr.SetValueSByNumber(12, 0.3f);
  EXPECT_EQ(c.ValueS, 0.3f);
  arr.SetValueSByNumber(13, 0.3f);  // empty slot: nothing
}

// ---------------------------------------------------------------------------
// Binding

TEST(ControllerBinding, FromParameterMovesTheControlOnly) {
  TSectionPreset s(nullptr, nullptr, "S");
  auto* p = s.CreateParameter<TControlledParameterSingle>("V", 0.8f);
  int owner = 0;
  s.OnOwnerChange = [&](TControlledParameter*) { ++owner; };
  TTestControl c("C");
  c.ValueS = 0.1f;
  c.ConnectToParameter(p, true);
  EXPECT_EQ(c.ValueS, 0.8f);
  EXPECT_EQ(c.VisibleSets, 0);
  EXPECT_EQ(p->Value, 0.8f);
  EXPECT_EQ(owner, 0);
  EXPECT_EQ(p->Controller, &c);
}

TEST(ControllerBinding, ToParameterWritesItAndNotifiesTheOwner) {
  TSectionPreset s(nullptr, nullptr, "S");
  auto* p = s.CreateParameter<TControlledParameterSingle>("V", 0.8f);
  auto* i = s.CreateParameter<TControlledParameterInteger>("I", 1);
  int owner = 0;
  s.OnOwnerChange = [&](TControlledParameter*) { ++owner; };
  TTestControl c("C"), d("D");
  c.ValueS = 0.3f;
  c.ConnectToParameter(p, false);
  EXPECT_EQ(p->Value, 0.3f);
  EXPECT_EQ(owner, 1);
  d.ValueI = 5;
  d.ConnectToParameter(i, false);
  EXPECT_EQ(i->Value, 5);
  EXPECT_EQ(owner, 2);
  // Both ways afterwards, each change reaching the other side once.
  c.SetControllerValueS(0.6f);
  EXPECT_EQ(p->Value, 0.6f);
  EXPECT_EQ(owner, 3);
  const int before = c.VisibleSets;
  p->SetValue(0.9f);
  EXPECT_EQ(c.ValueS, 0.9f);
  EXPECT_EQ(c.VisibleSets, before + 1);
  EXPECT_EQ(owner, 4);
  i->SetValue(8);
  EXPECT_EQ(d.ValueI, 8);
  EXPECT_EQ(owner, 5);
}

TEST(ControllerBinding, MessagesSetTheValueAndFocus) {
  TTestControl c("C");
  EXPECT_TRUE(c.HandleMessage(TController::MsgSetValue, 65535));
  EXPECT_EQ(c.ValueS, 1.0f);
  c.HandleMessage(TController::MsgSetValue, 32768);
  EXPECT_NEAR(c.ValueS, 0.5f, 1e-4);
  EXPECT_TRUE(c.HandleMessage(TController::MsgTakeFocus, 0));
  EXPECT_EQ(c.Focused, 1);
  EXPECT_FALSE(c.HandleMessage(1027, 0));
}

TEST(ControllerBinding, FreedParameterUnbindsItsControlAndFreedControlItsParameter) {
  TTestControl c("C");
  {
    TSectionPreset s(nullptr, nullptr, "S");
    auto* p = s.CreateParameter<TControlledParameterSingle>("V", 0.5f);
    c.ConnectToParameter(p, true);
    EXPECT_EQ(c.Parameter, p);
  }
  EXPECT_EQ(c.Parameter, nullptr);
  c.SetControllerValueS(0.2f);  // no parameter left to write

  TControlledParameterSingle q(nullptr, nullptr, "Q", 0.5f);
  {
    TTestControl d("D");
    d.ConnectToParameter(&q, true);
  }
  EXPECT_EQ(q.Controller, nullptr);
  EXPECT_FALSE(static_cast<bool>(q.OnChange));
  q.SetValue(0.1f);  // nobody left to call
}

TEST(ControllerBinding, RebindingMovesTheParameterBetweenControls) {
  TControlledParameterSingle p(nullptr, nullptr, "P", 0.5f);
  TTestControl a("A"), b("B");
  a.ConnectToParameter(&p, true);
  b.ConnectToParameter(&p, true);
  EXPECT_EQ(a.Parameter, nullptr);
  EXPECT_EQ(b.Parameter, &p);
  EXPECT_EQ(p.Controller, &b);
  a.ConnectToParameter(nullptr, false);
  EXPECT_EQ(p.Controller, &b);  // unbinding A leaves B's binding alone
}

TEST(ControllerBinding, BaseDefaults) {
  ReportRecorder reports;
  TController base;
  EXPECT_EQ(base.GetControllerValue(), -1);
  EXPECT_EQ(base.GetControllerValueS(), -1.0f);
  base.SetControllerValueSilent(3);
  EXPECT_TRUE(reports.Contains("TController.SetControllerValueSilent Abstract error"));
  base.SetDefaultValue(7);
  base.SetDefaultValue2(8);
  EXPECT_EQ(base.DefaultValue, 7);
  EXPECT_EQ(base.DefaultValue2, 8);
  TTestControl multi("M", 0, 2);
  multi.Sub = {0.4f, 0.7f};
  EXPECT_EQ(multi.GetControllerValueS(), 0.4f);
  multi.SetControllerValueS(0.9f);
  EXPECT_EQ(multi.Sub[0], 0.9f);
}
