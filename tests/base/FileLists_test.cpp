#include "base/FileLists.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "base/WideStringList.h"
#include "support/TestSupport.h"

using vantorel::test::TempDir;
using vantorel::test::WriteFileBytes;

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

TEST(MatchesMaskTest, Wildcards) {
  struct Case {
    const char* Name;
    const char* Mask;
    bool Match;
  };
  const Case cases[] = {{"a.cube", "*.cube", true},
                        {"A.CUBE", "*.cube", true},
                        {"a.cube2", "*.cube", false},
                        {"abc", "a?c", true},
                        {"ac", "a?c", false},
                        {"noext", "*.*", true},
                        {"x.y.z", "*.z", true},
                        {"[1].png", "[1].png", true},
                        {"\xC3\xA9.png", "?.png", true},  // one character, two bytes
                        {"aXbXc", "a*b*c", true},
                        {"", "*", true}};
  for (const auto& c : cases) EXPECT_EQ(MatchesMask(c.Name, c.Mask), c.Match) << c.Name << " " << c.Mask;
}

class FileListsTest : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directory(FDir / "x");
    WriteFileBytes(FDir / "2.3dl", "");
    WriteFileBytes(FDir / "1.cube", "");
    WriteFileBytes(FDir / "x" / "3.cube", "");
    WriteFileBytes(FDir / ".hidden.cube", "");
    WriteFileBytes(FDir / "notes.txt", "");
  }
  std::string Folder() const { return FDir.Path().string() + "/"; }
  TempDir FDir;
};

TEST_F(FileListsTest, FindFilesWListsFoldersThenMasksInOrder) {
  TWideStringList list;
  FindFilesW(Folder() + "*.cube;*.3dl", list, true, false);
  EXPECT_EQ(list.ToStringList(), (Lines{Folder() + "../", Folder() + "x/", Folder() + ".hidden.cube",
                                        Folder() + "1.cube", Folder() + "2.3dl"}));
  // A second scan adds nothing twice.
  FindFilesW(Folder() + "*.cube;*.3dl", list, true, false);
  EXPECT_EQ(list.GetCount(), 5);
}

TEST_F(FileListsTest, FindFilesWRecursesIntoSubfolders) {
  TWideStringList list;
  FindFilesW(Folder() + "*.cube", list, false, true);
  EXPECT_EQ(list.ToStringList(), (Lines{Folder() + "x/3.cube", Folder() + ".hidden.cube", Folder() + "1.cube"}));
}

TEST_F(FileListsTest, FindFilesWSurvivesLinkLoopsAndMissingFolders) {
  fs::create_directory_symlink(FDir.Path(), FDir / "x" / "loop");
  TWideStringList list;
  FindFilesW(Folder() + "*.cube", list, true, true);
  EXPECT_LT(list.GetCount(), 20);
  EXPECT_GE(list.IndexOf(Folder() + "x/loop/"), 0);  // listed, not entered

  TWideStringList none;
  FindFilesW(Folder() + "missing/*.cube", none, true, true);
  EXPECT_EQ(none.ToStringList(), (Lines{Folder() + "missing/../"}));
}

TEST_F(FileListsTest, FindFilesWithBackslashFolder) {
  std::string folder = Folder();
  folder.back() = '\\';
  TWideStringList list;
  FindFilesW(folder + "*.3dl", list, true, false);
  EXPECT_EQ(list.ToStringList(), (Lines{folder + "..\\", folder + "x\\", folder + "2.3dl"}));
}

TEST_F(FileListsTest, FindFilesSkipsDotNamesAndIgnoresCase) {
  Lines list = {Folder() + "1.CUBE"};
  FindFiles(Folder() + "*.cube;*.3dl;x/", list);
  EXPECT_EQ(list, (Lines{Folder() + "1.CUBE", Folder() + "2.3dl", Folder() + "x/3.cube"}));
}

TEST_F(FileListsTest, FindFilesListsAWholeFolderForAMaskEndingInASeparator) {
  const struct {
    std::string Masks;
    Lines Expected;
  } cases[] = {
      {Folder(), {Folder() + "1.cube", Folder() + "2.3dl", Folder() + "notes.txt", Folder() + "x"}},
      {Folder() + "x/", {Folder() + "x/3.cube"}},
      {Folder() + "x/;*.cube", {Folder() + "x/3.cube"}},  // later masks are relative to x/, nothing twice
      {Folder() + "x/;../",
       {Folder() + "x/3.cube", Folder() + "x/../1.cube", Folder() + "x/../2.3dl", Folder() + "x/../notes.txt",
        Folder() + "x/../x"}},
  };
  for (const auto& c : cases) {
    Lines list;
    FindFiles(c.Masks, list);
    EXPECT_EQ(list, c.Expected) << c.Masks;
  }
}

TEST_F(FileListsTest, StepsThroughFolderWithoutWrapping) {
  WriteFileBytes(FDir / "B.cube", "");
  const std::string masks = "*.cube;*.3dl";
  std::string r = "stale";
  GetNextFileInFolder(Folder() + "1.cube", masks, r);
  EXPECT_EQ(r, Folder() + "2.3dl");
  GetNextFileInFolder(Folder() + "2.3dl", masks, r);
  EXPECT_EQ(r, Folder() + "B.cube");
  GetNextFileInFolder(Folder() + "b.CUBE", masks, r);  // last one; compared without case
  EXPECT_EQ(r, "");
  GetPrevFileInFolder(Folder() + "1.cube", masks, r);
  EXPECT_EQ(r, "");
  GetPrevFileInFolder(Folder() + "B.cube", masks, r);
  EXPECT_EQ(r, Folder() + "2.3dl");
  GetNextFileInFolder(Folder() + "notes.txt", masks, r);  // matches no mask
  EXPECT_EQ(r, "");

  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    GetRandomFileInFolder(Folder() + "notes.txt", masks, r);
    seen.insert(r);
  }
  EXPECT_EQ(seen, (std::set<std::string>{Folder() + "1.cube", Folder() + "2.3dl", Folder() + "B.cube"}));
  GetRandomFileInFolder(Folder() + "a.none", "*.none", r);
  EXPECT_EQ(r, "");
}

}  // namespace
