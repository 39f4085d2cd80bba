// The scale the program chooses for a screen the desktop leaves unscaled,
// and that it never overrides a scale the desktop or the user gave.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/ScreenScale.h"

namespace {

TEST(ScreenScale, AScreenIsScaledByTheWholeFullHdDesktopsItHolds) {
  const struct {
    QSize Pixels;
    int32_t Scale;
  } cases[] = {{{1366, 768}, 1},  {{1920, 1080}, 1}, {{2560, 1440}, 1}, {{3440, 1440}, 1}, {{3840, 2160}, 2},
               {{3840, 1600}, 1}, {{5120, 2880}, 2}, {{7680, 4320}, 4}, {{0, 0}, 1},       {{-5, 900}, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(ScaleForScreenSize(c.Pixels), c.Scale) << c.Pixels.width() << "x" << c.Pixels.height();
}

TEST(ScreenScale, OnlyScreensWithoutADesktopScaleGetTheProgramsOwn) {
  const TScreenFacts plain4k{{3840, 2160}, 96, 1};
  const TScreenFacts fullHd{{1920, 1080}, 96, 1};
  const TScreenFacts scaled4k{{3840, 2160}, 96, 2};      // the desktop's scale, applied by Qt
  const TScreenFacts fontDpi4k{{3840, 2160}, 144, 1};    // the desktop's text size
  // Screen by screen, in Qt's order.
  EXPECT_EQ(ScreenScaleFactors("xcb", {plain4k}), "2");
  EXPECT_EQ(ScreenScaleFactors("xcb", {fullHd, plain4k}), "1;2");
  EXPECT_EQ(ScreenScaleFactors("offscreen", {plain4k}), "2");
  // Nothing to set: every screen keeps what it has.
  EXPECT_EQ(ScreenScaleFactors("xcb", {fullHd}), "");
  EXPECT_EQ(ScreenScaleFactors("xcb", {scaled4k}), "");
  EXPECT_EQ(ScreenScaleFactors("xcb", {fontDpi4k}), "");
  EXPECT_EQ(ScreenScaleFactors("wayland", {plain4k}), "");
  EXPECT_EQ(ScreenScaleFactors("xcb", {}), "");
}

TEST(ScreenScale, QtsOwnVariablesMeanTheScaleWasChosen) {
  for (const char* name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING",
                           "QT_USE_PHYSICAL_DPI", "QT_FONT_DPI"}) {
    const std::map<std::string, std::string> set{{name, "1"}};
    EXPECT_TRUE(ScaleChosenOutside([&](const char* n) {
      const auto found = set.find(n);
      return found == set.end() ? std::string() : found->second;
    })) << name;
  }
  EXPECT_FALSE(ScaleChosenOutside([](const char*) { return std::string(); }));
}

}  // namespace
