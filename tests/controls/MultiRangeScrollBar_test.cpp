#include "controls/MultiRangeScrollBar.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "ControlsTestSupport.h"
#include "pipeline/ControlledParameterKinds.h"

using namespace vantorel::test;

namespace {

// Three thumbs over 0..1000 on a bar 316 pixels long: the free length is
// 316 - 3 * 16 - 1 = 267.
class MultiRangeTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureWidgetApplication();
    Form.resize(400, 100);
    Bar = new TMultiRangeScrollBar(&Form);
    Bar->SetName("Rings");
    Bar->setGeometry(10, 10, 316, 16);
    Bar->SetMax(1000);
    Bar->SetDotCount(3);
    Place(100, 500, 900);
    Bar->OnChange = Log.Record("Change");
    Bar->OnChangeStart = Log.Record("Start");
    Bar->OnChangeEnd = Log.Record("End");
  }

  void Place(int a, int b, int c) {
    Bar->SetThumbPosition(2, c);
    Bar->SetThumbPosition(1, b);
    Bar->SetThumbPosition(0, a);
  }
  std::array<int, 3> Positions() const {
    return {Bar->GetThumbPosition(0), Bar->GetThumbPosition(1), Bar->GetThumbPosition(2)};
  }
  // A point over the middle of thumb i.
  QPoint OnThumb(int i) { return QPoint(Bar->GetThumbRect(i).left() + Bar->ThumbSize / 2, 5); }

  EventLog Log;
  QWidget Form;
  TMultiRangeScrollBar* Bar = nullptr;
};

struct PushCase {
  int Thumb, Value;
  std::array<int, 3> Expected;
};

TEST_F(MultiRangeTest, ThumbsKeepTheirOrderByPushingEachOther) {
  const PushCase cases[] = {
      {2, 50, {49, 49, 50}},      // both earlier thumbs pushed to one below
      {2, 0, {1, 1, 2}},          // room kept for the two thumbs before
      {0, 1000, {998, 999, 999}}, // and for the two after
      {1, 500, {100, 500, 900}},  // no neighbour in the way
      {1, -7, {0, 1, 900}},
  };
  for (const PushCase& c : cases) {
    Place(100, 500, 900);
    Bar->SetThumbPosition(c.Thumb, c.Value);
    EXPECT_EQ(Positions(), c.Expected) << "thumb " << c.Thumb << " to " << c.Value;
  }
  // An unchanged position fires nothing; a change fires once.
  Log.Clear();
  Bar->SetThumbPosition(1, 1);
  EXPECT_TRUE(Log.Events.empty());
  Bar->SetThumbPosition(1, 2);
  EXPECT_EQ(Log.Events, std::vector<std::string>{"Change"});
}

TEST_F(MultiRangeTest, CtrlClickSpreadsThumbsEvenly) {
  Place(100, 400, 800);
  Press(Bar, OnThumb(1), Qt::ControlModifier);
  EXPECT_EQ(Bar->GetThumbPosition(1), 500);
  Release(Bar, OnThumb(1), Qt::ControlModifier);
  Press(Bar, OnThumb(2), Qt::ControlModifier);
  EXPECT_EQ(Bar->GetThumbPosition(2), 1000);
  Release(Bar, OnThumb(2), Qt::ControlModifier);
  Press(Bar, OnThumb(0), Qt::ControlModifier);
  EXPECT_EQ(Bar->GetThumbPosition(0), 0);
  EXPECT_FALSE(Bar->Dragging());
}

TEST_F(MultiRangeTest, NormalisedValuesFollowReverseOnlyWhereTheyShould) {
  Bar->Reverse = true;
  Bar->SetThumbS(1, 0.5f);
  EXPECT_EQ(Bar->GetThumbPosition(1), 500);
  EXPECT_FLOAT_EQ(Bar->GetSubValueS(1), 0.5f);
  Bar->SetThumbS(2, 0.25f);
  EXPECT_EQ(Bar->GetThumbPosition(2), 750);
  EXPECT_FLOAT_EQ(Bar->GetControllerValueS(), 0.9f);
  EXPECT_FLOAT_EQ(Bar->GetThumbValueS(0), 0.1f);
  // Sub-controller indexes are held inside the thumbs.
  EXPECT_FLOAT_EQ(Bar->GetSubValueS(-4), 0.1f);
  EXPECT_FLOAT_EQ(Bar->GetSubValueS(9), 0.75f);
  // The silent setter clamps to the range only and pushes nobody.
  Log.Clear();
  Bar->Reverse = false;
  Bar->SetControllerValueSSilent(0.6f);
  EXPECT_EQ(Positions(), (std::array<int, 3>{600, 500, 750}));
  EXPECT_TRUE(Log.Events.empty());
  Bar->Isolate = 1;
  Bar->SetControllerValueS(0.0f);
  Bar->SetSubValueS(1, 0.0f);
  EXPECT_EQ(Positions(), (std::array<int, 3>{600, 500, 750}));
}

TEST_F(MultiRangeTest, DotCountAndColoursStayInRange) {
  Bar->SetDotCount(9);
  EXPECT_EQ(Bar->DotCount(), 5);
  EXPECT_EQ(Bar->ControllersCount, 5);
  Bar->SetDotCount(0);
  EXPECT_EQ(Bar->DotCount(), 1);
  EXPECT_EQ(Bar->ControllersCount, 1);
  Bar->SetThumbColor(4, 0x0000FF);
  EXPECT_EQ(Bar->GetThumbColor(4), 0x0000FFu);
  // Indexes past the five thumbs are ignored, not written past the colours.
  Bar->SetThumbColor(5, 0x00FF00);
  Bar->SetThumbColor(-1, 0x00FF00);
  EXPECT_EQ(Bar->GetThumbColor(5), 0u);
  EXPECT_EQ(Bar->GetThumbColor(3), 0u);
  // Nothing beside the colours was overwritten.
  EXPECT_EQ(Bar->BoundParameter(), nullptr);
  EXPECT_EQ(Bar->GetThumbPosition(0), 100);
}

TEST_F(MultiRangeTest, RangeBoundsPullThumbsIn) {
  Bar->SetMax(600);
  EXPECT_EQ(Positions(), (std::array<int, 3>{100, 500, 600}));
  Bar->SetMin(700);
  EXPECT_EQ(Bar->Max(), 700);
  EXPECT_EQ(Positions(), (std::array<int, 3>{700, 700, 700}));
  EXPECT_TRUE(Log.Events.empty());
}

TEST_F(MultiRangeTest, APressWithAnEmptyRangeStartsNoDrag) {
  Bar->SetMax(0);
  EXPECT_EQ(Bar->Min(), 0);
  // Thumbs are found by their index offsets alone: thumb 1 centres at 24.
  EXPECT_EQ(Bar->ThumbAt(24), 1);
  EXPECT_EQ(Bar->ThumbAt(40), 2);
  EXPECT_EQ(Bar->ThumbAt(200), -1);
  Press(Bar, QPoint(24, 5));
  EXPECT_FALSE(Bar->Dragging());
  EXPECT_EQ(Log.Count("Start"), 0);
  Release(Bar, QPoint(24, 5));
}

TEST_F(MultiRangeTest, DragReportsStartWithoutSenderChangesAndEnd) {
  Press(Bar, OnThumb(1));
  ASSERT_TRUE(Bar->Dragging());
  EXPECT_EQ(Bar->ActiveThumb(), 1);
  Move(Bar, OnThumb(1) + QPoint(-200, 0));
  Release(Bar, OnThumb(1));
  // Dragged past thumb 0, which gave way.
  EXPECT_LT(Bar->GetThumbPosition(1), 100);
  EXPECT_EQ(Bar->GetThumbPosition(0), Bar->GetThumbPosition(1) - 1);
  ASSERT_GE(Log.Events.size(), 3u);
  EXPECT_EQ(Log.Events.front(), "Start");
  EXPECT_EQ(Log.Senders.front(), nullptr);
  EXPECT_EQ(Log.Events.back(), "End");
  EXPECT_EQ(Log.Senders.back(), Bar);
  EXPECT_FALSE(Bar->Dragging());
}

TEST_F(MultiRangeTest, ShiftDragMovesATenthAsFar) {
  // Two thumbs on a free length of exactly 500 pixels: 2 units a pixel.
  Bar->setGeometry(10, 10, 533, 16);
  Bar->SetDotCount(2);
  Place(100, 600, 900);
  const QPoint press = OnThumb(0);
  Press(Bar, press);
  Move(Bar, press + QPoint(100, 0));
  Release(Bar, press + QPoint(100, 0));
  const int plain = Bar->GetThumbPosition(0) - 100;
  EXPECT_EQ(plain, 200);
  Bar->SetThumbPosition(0, 100);
  Press(Bar, press, Qt::ShiftModifier);
  Move(Bar, press + QPoint(100, 0), Qt::ShiftModifier);
  Release(Bar, press + QPoint(100, 0));
  EXPECT_EQ(Bar->GetThumbPosition(0) - 100, plain / 10);
}

TEST_F(MultiRangeTest, APressCanShowTheHintAndReportThumbZero) {
  Bar->HintShowOnPress = true;
  Bar->OnControllerChange = Log.RecordChange("Controller");
  Press(Bar, OnThumb(2));
  EXPECT_TRUE(Bar->PressHintShown());
  // An empty hint still shows something to hold the place.
  EXPECT_EQ(Bar->PressHintText(), "-");
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Controller", "Start"}));
  EXPECT_FLOAT_EQ(Log.Values.front(), 100.0f);
  Release(Bar, OnThumb(2));
  EXPECT_FALSE(Bar->PressHintShown());
  // A press beside every thumb shows nothing and starts nothing.
  Log.Clear();
  Press(Bar, QPoint(90, 5));
  EXPECT_FALSE(Bar->PressHintShown());
  EXPECT_TRUE(Log.Events.empty());
}

TEST_F(MultiRangeTest, AHiddenThumbCanStillBeDragged) {
  Bar->SetThumbColor(1, TMultiRangeScrollBar::HiddenThumbColor);
  Press(Bar, OnThumb(1));
  EXPECT_EQ(Bar->ActiveThumb(), 1);
  EXPECT_TRUE(Bar->Dragging());
  Release(Bar, OnThumb(1));
}

TEST_F(MultiRangeTest, LayoutFollowsTheKind) {
  // Horizontal: thumb i is shifted by i thumb widths along the free length.
  EXPECT_EQ(Bar->GetThumbRect(0), QRect(26, 0, 16, 15));
  EXPECT_EQ(Bar->GetThumbRect(1), QRect(133 + 16, 0, 16, 15));
  EXPECT_EQ(Bar->GetThumbRect(2), QRect(240 + 32, 0, 16, 15));
  // Vertical: the thumbs lie along the height, without a shift per thumb.
  Bar->SetKind(sbVertical);
  Bar->setGeometry(10, 10, 20, 248);
  Bar->ShadowSize = 2;
  EXPECT_EQ(Bar->GetThumbRect(1), QRect(0, 99, 20, 16));
  EXPECT_EQ(Bar->ThumbAt(99 + 8), 1);
  EXPECT_EQ(Bar->ThumbAt(178 + 8), 2);
}

TEST_F(MultiRangeTest, ThumbsAreTrianglesInTheirColoursOverTheRail) {
  Bar->BackgroundColor = 0x102030;
  Bar->SetThumbColor(0, 0x0000FF);
  Bar->SetThumbColor(1, TMultiRangeScrollBar::HiddenThumbColor);
  Bar->SetThumbColor(2, 0x00FF00);
  QImage face = Face(Bar);
  // Thumb 0 (left 26) leans on its left edge, thumb 2 (right 288) on its right.
  EXPECT_EQ(Bgr(face.pixel(26, 9)), 0x0000FFu);
  EXPECT_EQ(Bgr(face.pixel(28, 13)), 0x404040u);
  EXPECT_EQ(Bgr(face.pixel(40, 5)), 0x102030u);
  EXPECT_EQ(Bgr(face.pixel(288, 9)), 0x00FF00u);
  // The hidden middle thumb leaves the rail bare.
  EXPECT_EQ(Bgr(face.pixel(157, 12)), 0x102030u);
  Bar->SetThumbColor(1, 0xFF0000);
  face = Face(Bar);
  EXPECT_EQ(Bgr(face.pixel(157, 12)), 0x404040u);
  // A disabled bar shows the rail alone.
  Bar->setEnabled(false);
  face = Face(Bar);
  EXPECT_EQ(Bgr(face.pixel(26, 9)), 0x102030u);
  EXPECT_EQ(Bgr(face.pixel(157, 12)), 0x102030u);
}

TEST_F(MultiRangeTest, ABoundArrayHoldsThePositionsInPlace) {
  TControlledParameterIntegerArray bands(nullptr, nullptr, "Bands", 3, 3);
  EXPECT_EQ(bands.Values, (std::vector<int32_t>{0, 500, 1000}));
  Bar->SetParameter(&bands);
  EXPECT_EQ(bands.Controller, Bar);
  EXPECT_EQ(Positions(), (std::array<int, 3>{0, 500, 1000}));
  // The bar writes the values itself, without the parameter's notification.
  Log.Clear();
  Bar->SetThumbPosition(1, 1000);
  EXPECT_EQ(bands.Values, (std::vector<int32_t>{0, 999, 1000}));
  EXPECT_EQ(Log.Events, std::vector<std::string>{"Change"});
  // A change made through the parameter reaches the bar's owner.
  Log.Clear();
  bands.SetValue(0, 300);
  EXPECT_EQ(Bar->GetThumbPosition(0), 300);
  EXPECT_EQ(Log.Events, std::vector<std::string>{"Change"});
  // Unbound, the bar shows its own positions again.
  Bar->SetParameter(nullptr);
  EXPECT_EQ(bands.Controller, nullptr);
  EXPECT_EQ(Positions(), (std::array<int, 3>{100, 500, 900}));
}

TEST_F(MultiRangeTest, AShortBoundArrayLimitsTheThumbsInUse) {
  TControlledParameterIntegerArray bands(nullptr, nullptr, "Bands", 2, 2);
  Bar->SetDotCount(5);
  Bar->SetParameter(&bands);
  EXPECT_EQ(Bar->UsedThumbs(), 2);
  Bar->SetThumbPosition(4, 10);
  Bar->SetThumbSSilent(3, 0.5f);
  EXPECT_EQ(bands.Values.size(), 2u);
  EXPECT_EQ(Bar->GetThumbPosition(4), 0);
  // Pushing stops at the array's end.
  Bar->SetThumbPosition(1, 300);
  Bar->SetThumbPosition(0, 900);
  EXPECT_EQ(bands.Values, (std::vector<int32_t>{900, 901}));
  // A later load may shrink the array further; painting reads only what is there.
  bands.Values.clear();
  EXPECT_EQ(Bar->UsedThumbs(), 0);
  EXPECT_FALSE(Bar->grab().isNull());
  EXPECT_EQ(Bar->ThumbAt(8), -1);
}

TEST(MultiRangeBinding, ABarFreedBeforeItsParameterLeavesItUnbound) {
  EnsureWidgetApplication();
  TControlledParameterIntegerArray bands(nullptr, nullptr, "Bands", 3, 3);
  {
    TMultiRangeScrollBar bar;
    bar.SetParameter(&bands);
    ASSERT_EQ(bands.Controller, &bar);
  }
  EXPECT_EQ(bands.Controller, nullptr);
  EXPECT_FALSE(bands.OnChange);
  bands.SetValue(1, 10);  // must not call the freed bar
  EXPECT_EQ(bands.Values[1], 10);
}

TEST(MultiRangeBinding, AParameterFreedBeforeItsBarUnbindsIt) {
  EnsureWidgetApplication();
  TMultiRangeScrollBar bar;
  bar.SetDotCount(3);
  {
    TControlledParameterIntegerArray bands(nullptr, nullptr, "Bands", 3, 3);
    bar.SetParameter(&bands);
  }
  EXPECT_EQ(bar.BoundParameter(), nullptr);
  bar.SetThumbPosition(2, 50);
  EXPECT_EQ(bar.GetThumbPosition(2), 50);
}

TEST(MultiRangeBinding, AnotherBarTakingTheParameterReleasesTheFirst) {
  EnsureWidgetApplication();
  TControlledParameterIntegerArray bands(nullptr, nullptr, "Bands", 3, 3);
  TMultiRangeScrollBar first, second;
  first.SetParameter(&bands);
  second.SetParameter(&bands);
  EXPECT_EQ(first.BoundParameter(), nullptr);
  EXPECT_EQ(bands.Controller, &second);
}

}  // namespace
