// What the chart panel decides without its widgets.

#include "app/pages/ChartPanel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "matching/ChartTemplates.h"

TEST(ChartPanel, TypeItemsAreRecognisedFromTheEndOfTheList) {
  const std::vector<std::string> items = ChartTypeItems();
  const auto count = static_cast<int32_t>(items.size());
  ASSERT_EQ(count, kChartTemplateCount + 4);
  EXPECT_EQ(items.front(), "X-Rite ColorChecker");
  EXPECT_EQ(items.back(), "Color swatches");
  struct Case {
    int32_t Index;
    TChartTypeKind Kind;
    int32_t Template;
  };
  for (const Case& c : {Case{0, TChartTypeKind::Template, 0}, Case{14, TChartTypeKind::Template, 14},
                        Case{count - 4, TChartTypeKind::Custom, -1}, Case{count - 3, TChartTypeKind::Load, -1},
                        Case{count - 2, TChartTypeKind::Save, -1}, Case{count - 1, TChartTypeKind::Swatches, -1},
                        Case{-1, TChartTypeKind::None, -1}, Case{count, TChartTypeKind::None, -1}}) {
    const TChartTypeItem item = ChartTypeItemAt(c.Index, count);
    EXPECT_EQ(item.Kind, c.Kind) << c.Index;
    EXPECT_EQ(item.Template, c.Template) << c.Index;
  }
  // A shorter list (a translation that drops cards) still ends the same way.
  EXPECT_EQ(ChartTypeItemAt(3, 8).Kind, TChartTypeKind::Template);
  EXPECT_EQ(ChartTypeItemAt(4, 8).Kind, TChartTypeKind::Custom);
}

TEST(ChartPanel, CustomLatticeSidesTakeOneToFifty) {
  struct Case {
    std::optional<std::string> Answer;
    std::optional<int32_t> Side;
  };
  for (const Case& c : {Case{"6", 6}, Case{" 50 ", 50}, Case{"1", 1}, Case{"0", std::nullopt},
                        Case{"51", std::nullopt}, Case{"-3", std::nullopt}, Case{"4x", std::nullopt},
                        Case{"", std::nullopt}, Case{std::nullopt, std::nullopt}})
    EXPECT_EQ(CustomLatticeSide(c.Answer), c.Side) << c.Answer.value_or("<cancel>");
}

TEST(ChartPanel, SmallRulesOfTheReadoutsAndCommands) {
  EXPECT_EQ(NextDeltaEFormula(TDeltaEFormula::CIE76), TDeltaEFormula::CIE94);
  EXPECT_EQ(NextDeltaEFormula(TDeltaEFormula::CIE94), TDeltaEFormula::CIEDE2000);
  EXPECT_EQ(NextDeltaEFormula(TDeltaEFormula::CIEDE2000), TDeltaEFormula::CIE76);
  EXPECT_EQ(ExposureShiftMenuCaption(0), "Reference exposure shift: 0.00 ...");
  EXPECT_EQ(ExposureShiftMenuCaption(-1.256), "Reference exposure shift: -1.26 ...");
  // The overlay and the panel.
  EXPECT_TRUE(ChartOverlayShown(true, false, false));
  EXPECT_FALSE(ChartOverlayShown(true, true, false));
  EXPECT_FALSE(ChartOverlayShown(true, false, true));
  EXPECT_FALSE(ChartOverlayShown(false, false, false));
  EXPECT_TRUE(ChartPanelShown(false, -8, false));
  EXPECT_TRUE(ChartPanelShown(false, 0, true));
  EXPECT_FALSE(ChartPanelShown(false, 0, false));
}

TEST(ChartPanel, ProgressRepaintsAtMostEveryFiftyMilliseconds) {
  using namespace std::chrono;
  steady_clock::time_point now{};
  TChartProgressThrottle throttle([&] { return now; });
  std::vector<int> due;
  for (int ms : {0, 10, 49, 50, 51, 99, 100, 300}) {
    now = steady_clock::time_point{} + milliseconds(ms);
    if (throttle.Due()) due.push_back(ms);
  }
  EXPECT_EQ(due, (std::vector<int>{0, 50, 100, 300}));
  throttle.Reset();
  EXPECT_TRUE(throttle.Due());
}
