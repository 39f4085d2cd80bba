// The main window as the program shows it: skinned when it is shown, its
// page selector naming every page on its buttons.

#include <gtest/gtest.h>

#include <QImage>

#include <set>
#include <string>
#include <vector>

#include "app/PagesTestSupport.h"
#include "controls/GlyphSwitch.h"
#include "controls/QelRadioGroup.h"
#include "controls/StyleGui.h"

using namespace vantorel::test;

namespace {

class SkinnedWindowTest : public PagesTest {
protected:
  void SetUp() override {
    EnsureApplication<QApplication>();
    InstallProgramSkin();
    PagesTest::SetUp();
  }
  void TearDown() override {
    PagesTest::TearDown();
    UninstallProgramSkin();
  }
};

int DistinctColours(const QImage& image) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
  return static_cast<int>(colours.size());
}

TEST_F(SkinnedWindowTest, TheWindowIsSkinnedWhenShown) {
  ASSERT_NE(WindowSkin(form.get()), nullptr);
  EXPECT_EQ(WindowSkin(form.get())->StyleType(), stBlack);
}

TEST_F(SkinnedWindowTest, ThePageSelectorShowsEveryPageName) {
  TQelRadioGroup* selector = pages->PagesRadioGroup;
  ASSERT_NE(selector, nullptr);
  const std::vector<std::string> names = {"Channels", "Volume", "A/B", "C/L", "Curves", "2DCurves", "Mask"};
  ASSERT_EQ(selector->ButtonCount(), static_cast<int32_t>(names.size()));
  for (int32_t i = 0; i < selector->ButtonCount(); ++i) {
    TGlyphSwitch* button = selector->SwitchButton(i);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->accessibleName().toStdString(), names[static_cast<size_t>(i)]);
    EXPECT_TRUE(button->isVisible()) << names[static_cast<size_t>(i)];
    // The caption and the on/off switch are drawn: far more than a face colour.
    const QImage face = button->grab().toImage();
    EXPECT_GT(DistinctColours(face), 8) << names[static_cast<size_t>(i)];
    EXPECT_FALSE(button->OffGlyph().Image().isNull()) << names[static_cast<size_t>(i)];
  }
  EXPECT_EQ(selector->accessibleName().toStdString(), "Channels, Volume, A/B, C/L, Curves, 2DCurves, Mask");
}

}  // namespace
