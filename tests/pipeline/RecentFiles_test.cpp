#include "pipeline/RecentFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/PlatformRegistry.h"
#include "support/TestSupport.h"

using vantorel::test::TempDir;

namespace {

class FakeMenu : public TMenuView {
public:
  struct TItem {
    std::string Caption;
    int32_t Tag = 0;
    TClickHandler OnClick;
  };
  std::vector<TItem> Items;
  bool IsEnabled = true;

  int32_t ItemCount() const override { return static_cast<int32_t>(Items.size()); }
  void AppendItem() override { Items.emplace_back(); }
  std::string ItemCaption(int32_t I) const override { return Items.at(static_cast<size_t>(I)).Caption; }
  int32_t ItemTag(int32_t I) const override { return Items.at(static_cast<size_t>(I)).Tag; }
  void SetItem(int32_t I, const std::string& Caption, int32_t Tag, TClickHandler OnClick) override {
    Items.at(static_cast<size_t>(I)) = {Caption, Tag, std::move(OnClick)};
  }
  void DeleteItem(int32_t I) override { Items.erase(Items.begin() + I); }
  bool Enabled() const override { return IsEnabled; }
  void SetEnabled(bool Value) override { IsEnabled = Value; }
  // As a real menu does, the click runs on a handler the item no longer owns
  // once the list rebuilds the menu.
  void Click(int32_t I) {
    const TClickHandler handler = Items.at(static_cast<size_t>(I)).OnClick;
    if (handler) handler(Items.at(static_cast<size_t>(I)).Tag);
  }
  std::vector<std::string> Captions() const {
    std::vector<std::string> out;
    for (const TItem& i : Items) out.push_back(i.Caption);
    return out;
  }
};

std::vector<std::string> Entries(const TRecentFiles& r) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < r.Count(); ++i) out.push_back(r.Files.Get(i));
  return out;
}

class RecentFilesRegistry : public ::testing::Test {
protected:
  void SetUp() override { FPrevious = SetRegistryFile(FDir / "registry.json"); }
  void TearDown() override { SetRegistryFile(FPrevious); }
  TempDir FDir;
  std::filesystem::path FPrevious;
};

}  // namespace

TEST(RecentFiles, AddMovesToTheTopAndKeepsTen) {
  TRecentFiles r;
  for (const char* n : {"c", "b", "a"}) r.Add(n);
  EXPECT_EQ(Entries(r), (std::vector<std::string>{"a", "b", "c"}));
  r.Add("c");
  EXPECT_EQ(Entries(r), (std::vector<std::string>{"c", "a", "b"}));

  TRecentFiles full;
  for (int i = 1; i <= 11; ++i) full.Add("/img/" + std::to_string(i) + ".tif");
  ASSERT_EQ(full.Count(), 10);
  EXPECT_EQ(full.Files.Get(0), "/img/11.tif");
  EXPECT_EQ(full.Files.Get(9), "/img/2.tif");
  EXPECT_EQ(full.Files.IndexOf("/img/1.tif"), -1);
}

TEST(RecentFiles, FillMenuMirrorsTheListAndIsEnabledOnlyWithItems) {
  TRecentFiles r;
  FakeMenu menu;
  menu.Items.resize(4);
  r.FillMenu(menu);
  EXPECT_EQ(menu.ItemCount(), 0);
  EXPECT_FALSE(menu.IsEnabled);
  for (const char* n : {"/a.vrp", "/b.vrp", "/ü.vrp"}) r.Add(n);
  r.FillMenu(menu);
  EXPECT_EQ(menu.Captions(), (std::vector<std::string>{"/ü.vrp", "/b.vrp", "/a.vrp"}));
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(menu.ItemTag(i), i);
  EXPECT_TRUE(menu.IsEnabled);
}

TEST_F(RecentFilesRegistry, SavedListsLoadBackAndStoreNothingBeyondTheirCount) {
  TRecentFiles r;
  for (int i = 10; i >= 1; --i) r.Add("/photos/été " + std::to_string(i) + " 写真.jpg");
  r.SaveToRegistry("Vantorel", "Images");
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel\\", false));
    EXPECT_EQ(reg.ReadString("RecentFileImages1"), "/photos/été 1 写真.jpg");
    EXPECT_TRUE(reg.ValueExists("RecentFileImages10"));
  }
  TRecentFiles back;
  back.LoadFromRegistry("Vantorel", "Images");
  EXPECT_EQ(Entries(back), Entries(r));

  // Shrunk to nine: the tenth value goes, so the entry does not come back.
  r.Files.Delete(4);
  r.SaveToRegistry("Vantorel", "Images");
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel\\", false));
    EXPECT_FALSE(reg.ValueExists("RecentFileImages10"));
    EXPECT_TRUE(reg.ValueExists("RecentFileImages9"));
  }
  back.LoadFromRegistry("Vantorel", "Images");
  EXPECT_EQ(Entries(back), Entries(r));

  // Another list under the same key is left alone.
  TRecentFiles presets;
  presets.Add("/p.vrp");
  presets.SaveToRegistry("Vantorel", "Presets");
  back.LoadFromRegistry("Vantorel", "Images");
  EXPECT_EQ(back.Count(), 9);
}

TEST_F(RecentFilesRegistry, MissingValuesAreSkippedAndAMissingKeyLeavesTheListEmpty) {
  TRecentFiles r;
  r.Add("stale");
  r.LoadFromRegistry("Vantorel", "LUTs");
  EXPECT_EQ(r.Count(), 0);
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", true));
    for (int n = 1; n <= 10; ++n)
      if (n != 3 && n != 7) reg.WriteString("RecentFileLUTs" + std::to_string(n), "/lut" + std::to_string(n) + ".cube");
    ASSERT_TRUE(reg.CloseKey());
  }
  r.LoadFromRegistry("Vantorel", "LUTs");
  EXPECT_EQ(Entries(r), (std::vector<std::string>{"/lut1.cube", "/lut2.cube", "/lut4.cube", "/lut5.cube",
                                                  "/lut6.cube", "/lut8.cube", "/lut9.cube", "/lut10.cube"}));
}

// Earlier releases stored the lists under "Software\Software\Vantorel":
// the first load moves a list from there to "Software\Vantorel" and removes
// it from the old key, so it is neither lost nor read twice; a list the right
// key already holds wins, and the old copy of it is left alone.
TEST_F(RecentFilesRegistry, ListsUnderTheDoubledKeyMoveOnceToTheRightKey) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Software\\Vantorel", true));
    reg.WriteString("RecentFileImages1", "/old/a.jpg");
    reg.WriteString("RecentFileImages2", "/old/b.jpg");
    reg.WriteString("RecentFileLUTs1", "/old/stale.cube");
    reg.WriteString("Other", "kept");
    ASSERT_TRUE(reg.CloseKey());
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", true));
    reg.WriteString("RecentFileLUTs1", "/new/grade.cube");
    ASSERT_TRUE(reg.CloseKey());
  }
  TRecentFiles images, luts;
  images.LoadFromRegistry("Vantorel", "Images");
  luts.LoadFromRegistry("Vantorel", "LUTs");
  EXPECT_EQ(Entries(images), (std::vector<std::string>{"/old/a.jpg", "/old/b.jpg"}));
  EXPECT_EQ(Entries(luts), (std::vector<std::string>{"/new/grade.cube"}));
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", false));
    EXPECT_EQ(reg.ReadString("RecentFileImages1"), "/old/a.jpg");
    EXPECT_EQ(reg.ReadString("RecentFileImages2"), "/old/b.jpg");
    ASSERT_TRUE(reg.OpenKey("Software\\Software\\Vantorel", false));
    EXPECT_FALSE(reg.ValueExists("RecentFileImages1"));
    EXPECT_FALSE(reg.ValueExists("RecentFileImages2"));
    EXPECT_EQ(reg.ReadString("RecentFileLUTs1"), "/old/stale.cube");
    EXPECT_EQ(reg.ReadString("Other"), "kept");
  }
  // A list emptied since then stays empty: the old key has nothing left.
  images.Files.Clear();
  images.SaveToRegistry("Vantorel", "Images");
  TRecentFiles back;
  back.LoadFromRegistry("Vantorel", "Images");
  EXPECT_EQ(back.Count(), 0);
}

TEST(RecentFiles, ClickingAnEntryWhoseFileIsGoneSelectsItThenRemovesIt) {
  TempDir dir;
  const std::string kept = (dir / "kept.vrp").string();
  const std::string gone = (dir / "gone.vrp").string();
  vantorel::test::WriteFileBytes(kept, "VRPS");
  TRecentFiles r;
  r.Add(kept);
  r.Add(gone);
  r.Add("/elsewhere.vrp");
  FakeMenu menu;
  r.FillMenu(menu);

  // Without a handler a click does nothing.
  menu.Click(1);
  EXPECT_EQ(r.Count(), 3);

  std::vector<std::string> selected;
  r.OnSelect = [&](TRecentFiles*, const std::string& name) { selected.push_back(name); };
  menu.Click(1);
  EXPECT_EQ(selected, (std::vector<std::string>{gone}));
  EXPECT_EQ(Entries(r), (std::vector<std::string>{"/elsewhere.vrp", kept}));
  EXPECT_EQ(menu.Captions(), Entries(r));

  // An owner that opens the file adds it at the top: the entry stays.
  r.OnSelect = [&](TRecentFiles* sender, const std::string& name) { sender->Add(name); };
  menu.Click(1);
  EXPECT_EQ(Entries(r), (std::vector<std::string>{kept, "/elsewhere.vrp"}));

  // A tag beyond the list (a stale item) is ignored.
  r.MenuClick(menu, 7);
  EXPECT_EQ(r.Count(), 2);
}
