#include "base/MiscPortableGUI.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>

#include <stdexcept>

#include "base/WideStringList.h"
#include "platform/PlatformKeys.h"
#include "support/TestSupport.h"

using vantorel::test::ScopedEnv;
using vantorel::test::TempDir;

namespace {

TEST(MiscPortableGUI, TempDirDropsTrailingSeparator) {
  {
    ScopedEnv temp("TEMP", "C:\\Temp\\");
    EXPECT_EQ(GetTempDirW(), "C:\\Temp");
  }
  {
    ScopedEnv temp("TEMP", "/var/tmp/x/");
    EXPECT_EQ(GetTempDirW(), "/var/tmp/x");
  }
}

TEST(MiscPortableGUI, SpecialFoldersComeFromXdgWithTrailingSeparator) {
  TempDir someone;
  ScopedEnv home("HOME", someone.Path().string());
  {
    ScopedEnv data("XDG_DATA_HOME", "  /data/home ");
    EXPECT_EQ(GetAppDataFolderW(), "/data/home/");
  }
  {
    ScopedEnv data("XDG_DATA_HOME", "");
    EXPECT_EQ(GetSpecialFolderW(CSIDL_APPDATA), someone.Path().string() + "/.local/share/");
    EXPECT_EQ(GetSpecialFolderW(CSIDL_PROFILE), someone.Path().string() + "/");
  }
  EXPECT_THROW(
      {
        try {
          GetSpecialFolderW(9999);
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "Shell function SHGetSpecialFolderPath fails.");
          throw;
        }
      },
      std::runtime_error);
  // A home that is not there is none.
  ScopedEnv noHome("HOME", (someone / "gone").string());
  ScopedEnv data("XDG_DATA_HOME", "");
  try {
    GetAppDataFolderW();
    FAIL() << "expected an exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Shell function SHGetSpecialFolderPath return an empty string.");
  }
}

class KeyQueries : public ::testing::Test {
protected:
  void SetUp() override { ClearKeyStates(); }
  void TearDown() override {
    ClearKeyStates();
    SetKeyStateHook({});
  }
};

TEST_F(KeyQueries, EachQueryReadsItsKeys) {
  struct Case {
    int Key;
    bool Shift, Ctrl, Alt, Space;
  } cases[] = {
      {VK_SHIFT, true, false, false, false}, {VK_CONTROL, false, true, false, false},
      {VK_MENU, false, false, true, false},  {VK_LMENU, false, false, true, false},
      {VK_RMENU, false, false, true, false}, {VK_SPACE, false, false, false, true},
      {65, false, false, false, false},
  };
  for (const Case& c : cases) {
    ClearKeyStates();
    SetKeyDown(c.Key, true);
    EXPECT_EQ(IsShiftDown(), c.Shift) << c.Key;
    EXPECT_EQ(IsCtrlDown(), c.Ctrl) << c.Key;
    EXPECT_EQ(IsAltDown(), c.Alt) << c.Key;
    EXPECT_EQ(IsSpaceDown(), c.Space) << c.Key;
  }
  SetKeyDown(VK_SPACE, false);
  EXPECT_FALSE(IsSpaceDown());
}

TEST_F(KeyQueries, HookReplacesTheRecordedState) {
  SetKeyDown(VK_SHIFT, true);
  SetKeyStateHook([](int key) { return key == VK_RMENU; });
  EXPECT_FALSE(IsShiftDown());
  EXPECT_TRUE(IsAltDown()) << "only the right Alt key is down";
  SetKeyStateHook({});
  EXPECT_TRUE(IsShiftDown());
}

// One pixel per character keeps the widths easy to follow.
int CharWidth(const std::string& s) { return static_cast<int>(s.size()); }

TEST(MiscPortableGUI, MinimizePathShortensFolderByFolder) {
  const std::string path = "C:\\aaa\\bbb\\ccc\\file.txt";
  // Every candidate is measured in turn until one fits.
  std::vector<std::string> measured;
  std::string result;
  MinimizePathForCanvas(
      path,
      [&](const std::string& s) {
        measured.push_back(s);
        return 1000;
      },
      1, result);
  EXPECT_EQ(measured, (std::vector<std::string>{path, "C:\\...\\bbb\\ccc\\file.txt", "C:\\...\\ccc\\file.txt",
                                                "C:\\...\\file.txt", "...\\file.txt"}));
  EXPECT_EQ(result, "file.txt") << "the last may still be too wide";

  struct Case {
    int Width;
    std::string Expected;
  } cases[] = {
      {100, path},
      {23, path},
      {22, "C:\\...\\ccc\\file.txt"},  // the first cut is as long as the path
      {15, "C:\\...\\file.txt"},
      {14, "...\\file.txt"},
      {1, "file.txt"},
  };
  for (const Case& c : cases) {
    MinimizePathForCanvas(path, CharWidth, c.Width, result);
    EXPECT_EQ(result, c.Expected) << "width " << c.Width;
  }
}

TEST(MiscPortableGUI, MinimizePathWorksOnUnixPaths) {
  std::string result;
  MinimizePathForCanvas("/home/u/pics/a.jpg", CharWidth, 15, result);
  EXPECT_EQ(result, "/.../pics/a.jpg");
  MinimizePathForCanvas("/home/u/pics/a.jpg", CharWidth, 1, result);
  EXPECT_EQ(result, "a.jpg");
  MinimizePathForCanvas("a.jpg", CharWidth, 1, result);
  EXPECT_EQ(result, "a.jpg");
}

TEST(MiscPortableGUI, RectangleHelpers) {
  const TRect outer = MakeRect(10, 20, 111, 70);
  EXPECT_EQ(RectWidth(outer), 101);
  EXPECT_EQ(RectHeight(outer), 50);
  TRect r;
  CenterRectIn(outer, MakeRect(0, 0, 40, 20), r);
  EXPECT_EQ(r, MakeRect(40, 35, 80, 55));
  CenterRectIn(MakeRect(0, 0, 10, 10), MakeRect(0, 0, 13, 13), r);
  EXPECT_EQ(r, MakeRect(-1, -1, 12, 12)) << "halving truncates toward zero";
}

TEST(MiscPortableGUI, DroppedFilesKeepOrderAndSkipNonFiles) {
  QMimeData drop;
  drop.setUrls(
      {QUrl::fromLocalFile("/tmp/b.png"), QUrl("https://example.org/x"), QUrl::fromLocalFile("/tmp/a dir/é.tif")});
  auto list = GetDroppedFiles(drop);
  ASSERT_EQ(list->GetCount(), 2);
  EXPECT_EQ(list->Get(0), "/tmp/b.png");
  EXPECT_EQ(list->Get(1), "/tmp/a dir/é.tif");
}

TEST(MiscPortableGUI, ProcessMemoryIsPositive) {
  const int64_t bytes = GetProcessMemoryUsage();
  EXPECT_GT(bytes, 0);
  EXPECT_LT(bytes, int64_t{1} << 44);
}

}  // namespace
