#include "controls/RegistryControls.h"

#include <QApplication>
#include <QScreen>

#include <climits>

#include "ControlsTestSupport.h"
#include "platform/PlatformMessages.h"
#include "platform/PlatformRegistry.h"
#include "support/TestSupport.h"

using namespace vantorel::test;

namespace {

const char kKey[] = "Software\\Vantorel\\Preferences";

class RegistryControlsTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureWidgetApplication();
    FPrevious = SetRegistryFile(FDir / "registry.json");
  }
  void TearDown() override { SetRegistryFile(FPrevious); }
  TempDir FDir;
  std::filesystem::path FPrevious;
};

TEST(RegistryValueNameTest, KindWordsGoWhateverTheirCase) {
  EXPECT_EQ(RegistryValueName("ClipToWhiteCheckBox"), "ClipToWhite");
  EXPECT_EQ(RegistryValueName("LutSaveDirectory"), "LutSaveDirectory");
  EXPECT_EQ(RegistryValueName("ProofingDirectorySelector"), "Proofing");
  EXPECT_EQ(RegistryValueName("editAuthorEDIT"), "Author");
  EXPECT_EQ(RegistryValueName("SizeComboBoxTrackBar"), "Size");
  // Two controls that differ only by the kind word share a value.
  EXPECT_EQ(RegistryValueName("GammaEdit"), RegistryValueName("GammaTrackBar"));
}

TEST_F(RegistryControlsTest, PlacementIsKeptOnTheScreenAndAtLeast100Wide) {
  const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
  struct Case {
    int Left, Top, Width, Height;
    QRect Expected;
  };
  for (const Case& c : {Case{100, 50, 400, 300, QRect(100, 50, 400, 300)},
                        Case{100, 50, 50, 300, QRect(100, 50, 100, 300)},
                        // Wider than the screen: as wide as the screen, from its left edge.
                        Case{300, 50, desktop.width() + 200, 300, QRect(desktop.left(), 50, desktop.width(), 300)},
                        Case{-500, -500, 400, 300, QRect(desktop.left(), desktop.top(), 400, 300)},
                        // Any integer a settings file may hold: each is kept to what a window can
                        // be (at most 32767 pixels, at least 1 high) before any arithmetic, and the
                        // window then to the screen.
                        Case{0, 0, INT_MAX, INT_MIN, QRect(desktop.left(), desktop.top(), desktop.width(), 1)},
                        Case{INT_MIN, INT_MAX, INT_MIN, INT_MAX, QRect(desktop.left(), desktop.top(), 100, desktop.height())},
                        Case{INT_MAX, INT_MIN, 400, 300, QRect(desktop.left() + desktop.width() - 400, desktop.top(), 400, 300)}}) {
    {
      TRegistry reg;
      ASSERT_TRUE(reg.OpenKey(kKey, true));
      reg.WriteInteger("MainWindowLeft", c.Left);
      reg.WriteInteger("MainWindowTop", c.Top);
      reg.WriteInteger("MainWindowWidth", c.Width);
      reg.WriteInteger("MainWindowHeight", c.Height);
      reg.WriteBool("MainWindowVisible", false);
    }
    QWidget window;
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    EXPECT_FALSE(LoadFormPlacement(reg, &window, "Main", true, false));
    EXPECT_EQ(window.geometry(), c.Expected) << c.Left << "," << c.Width;
    EXPECT_FALSE(window.isVisible());
  }
}

TEST_F(RegistryControlsTest, PlacementRoundTripsAndRestoresVisibility) {
  QWidget window;
  window.setGeometry(120, 80, 500, 400);
  window.show();
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    SaveFormPlacement(reg, &window, "Analyzer");
  }
  window.hide();
  window.setGeometry(0, 0, 200, 200);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  EXPECT_EQ(reg.GetValueNames().size(), 6u);
  EXPECT_TRUE(LoadFormPlacement(reg, &window, "Analyzer", true, false));
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.geometry(), QRect(120, 80, 500, 400));
  // Without RestoreVisible a hidden window stays hidden.
  window.hide();
  EXPECT_FALSE(LoadFormPlacement(reg, &window, "Analyzer", false, false));
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(LoadFormPlacement(reg, nullptr, "Analyzer", true, false));
}

}  // namespace
