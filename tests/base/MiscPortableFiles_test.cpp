#include "base/MiscPortableFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "platform/PlatformPaths.h"
#include "support/TestSupport.h"
#include "support/WriteFaults.h"

using vantorel::test::ReadFileBytes;
using vantorel::test::ScopedEnv;
using vantorel::test::TempDir;
using vantorel::test::WriteFileBytes;

namespace fs = std::filesystem;

namespace {

using TInPlace = void (*)(std::string&);

struct InPlaceCase {
  TInPlace Routine;
  const char* In;
  const char* Out;
};

TEST(PathTextTest, InPlaceRoutines) {
  const InPlaceCase cases[] = {
      {IncludeTrailingBackslashW, "C:/dir/", "C:/dir/"},
      {IncludeTrailingBackslashW, "C:\\dir", "C:\\dir\\"},
      {IncludeTrailingBackslashW, "/home/u", "/home/u/"},
      {IncludeTrailingBackslashA, "", ""},
      {ExcludeTrailingBackslashW, "C:\\", "C:"},
      {ExcludeTrailingBackslashW, "/home/u/", "/home/u"},
      {ExcludeTrailingBackslashA, "/", "/"},
      {ExcludeTrailingBackslashA, "a\\\\", "a\\"},  // one separator only
      {SlashesToBackslashesW, "a/b/c", "a\\b\\c"},
      {CollapseDoubleSlashes, "\\\\server\\share", "\\server\\share"},
      {CollapseDoubleSlashes, "a\\/b/\\c//d", "a/b\\c/d"},
      {CollapseDoubleSlashes, "a\\\\\\b", "a\\b"},
      {CollapseDoubleSlashesW, "a\\/b//c", "a\\/b/c"},  // mixed pairs stay
      {StripFileExtTrimW, "photo.jpg  ", "photo"},
      {StripFileExtTrimW, "photo.jpeg", "photo"},
      {StripFileExtTrimW, "a. jp", "a. jp"},  // blank inside the would-be extension
      {StripFileExtTrimW, "   ", " "},
      {StripFileExtTrimW, "x.tiff", "x"},
  };
  for (const auto& c : cases) {
    std::string s = c.In;
    c.Routine(s);
    EXPECT_EQ(s, c.Out) << c.In;
  }
}

TEST(PathTextTest, ExtensionsAndParts) {
  struct Case {
    const char* In;
    const char* Stripped;
  };
  const Case strip[] = {{"photo.jpeg", "photo"},
                        {"photo.jpg", "photo"},
                        {"archive.tar.gz", "archive.tar.gz"},
                        {".cube", ".cube"},
                        {"a.b", "a.b"},
                        {"name", "name"},
                        {"/d/\xC3\xA9t\xC3\xA9.cube", "/d/\xC3\xA9t\xC3\xA9"},
                        {"x.\xC3\xA9\xC3\xA9", "x.\xC3\xA9\xC3\xA9"}};  // counts characters
  for (const auto& c : strip) {
    EXPECT_EQ(StripFileExt(c.In), c.Stripped) << c.In;
    EXPECT_EQ(StripFileExtW(c.In), c.Stripped) << c.In;
  }
  EXPECT_EQ(ExtractFilePathW("C:\\a\\b.txt"), "C:\\a\\");
  EXPECT_EQ(ExtractFilePathW("/a/b.txt"), "/a/");
  EXPECT_EQ(ExtractFilePathW("C:b.txt"), "C:");
  EXPECT_EQ(ExtractFilePathW("b.txt"), "");
  EXPECT_EQ(ExtractFilePathW("a:b/c:d"), "a:b/");  // a colon counts only as a drive letter's
  EXPECT_EQ(ExtractFileNameW("C:\\a\\b.txt"), "b.txt");
  EXPECT_EQ(ExtractFileNameW("/a/dir/"), "");
  EXPECT_EQ(ExtractFileNameW("b.txt"), "b.txt");
}

TEST(PathTextTest, ExeFolderAndParameters) {
  const std::string folder = GetExeFolderW();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(GetExeFolder(), folder);
  EXPECT_EQ(ExtractFilePathW(ParamStrW(0)), folder);
  EXPECT_TRUE(fs::exists(ParamStrW(0)));

  const std::vector<std::string> saved = CommandLineArguments();
  SetCommandLineArguments({"/opt/vantorel/vantorel", "/home/u/My Photos/a b.jpg", "DEBUG"});
  EXPECT_EQ(ParamStrW(1), "/home/u/My Photos/a b.jpg");
  EXPECT_EQ(ParamStrW(2), "DEBUG");
  EXPECT_EQ(ParamStrW(3), "");
  EXPECT_EQ(ParamStrW(-1), "");
  SetCommandLineArguments(saved);
}

TEST(PathTextTest, NextParamSplitsWindowsStyleCommandLine) {
  const std::string line = "prog.exe \"C:\\My Photos\\a b.jpg\"  \"\" DEBUG\tx\"y z\"w";
  std::vector<std::string> params;
  std::string p;
  size_t pos = 0;
  for (;;) {
    pos = NextParamW(line, pos, p);
    if (p.empty()) break;
    params.push_back(p);
  }
  EXPECT_EQ(params, (std::vector<std::string>{"prog.exe", "C:\\My Photos\\a b.jpg", "DEBUG", "xy zw"}));
  EXPECT_EQ(pos, line.size());
  // An unterminated quote runs to the end.
  NextParamW("\"open end", 0, p);
  EXPECT_EQ(p, "open end");
}

class FilesTest : public ::testing::Test {
protected:
  TempDir FDir;
  std::string P(const std::string& name) const { return (FDir / name).string(); }
  // The same path written with backslashes.
  std::string B(const std::string& name) const {
    std::string s = FDir.Path().string() + "\\" + name;
    for (char& c : s)
      if (c == '/') c = '\\';
    return s;
  }
};

TEST_F(FilesTest, ExistenceAndAttributes) {
  WriteFileBytes(FDir / "f.txt", "x");
  fs::create_directory(FDir / "d");
  WriteFileBytes(FDir / ".hidden", "");
  EXPECT_TRUE(FileExistsW(P("f.txt")));
  EXPECT_TRUE(FileExistsW(B("f.txt")));
  EXPECT_FALSE(FileExistsW(P("d")));
  EXPECT_FALSE(FileExistsW(""));
  EXPECT_TRUE(DirectoryExistsW(P("d")));
  EXPECT_TRUE(DirectoryExistsW(B("d") + "\\"));
  EXPECT_FALSE(DirectoryExistsW(P("f.txt")));
  EXPECT_FALSE(DirectoryExistsW(""));
  EXPECT_FALSE(DirectoryExistsW("C:\\"));
  EXPECT_TRUE(DirectoryExistsW("/"));
  EXPECT_TRUE(DriveExists("/home"));
  EXPECT_FALSE(DriveExists("C:\\x"));
  EXPECT_FALSE(DriveExists("rel"));
  EXPECT_TRUE(IsDirectoryPathW("not/there/"));
  EXPECT_TRUE(IsDirectoryPathW(P("d")));
  EXPECT_FALSE(IsDirectoryPathW(P("f.txt")));

  EXPECT_EQ(FileGetAttrW(P("missing")), -1);
  EXPECT_EQ(FileGetAttrW(P("f.txt")) & (faDirectory | faArchive | faHidden), faArchive);
  EXPECT_EQ(FileGetAttrW(P("d")) & faDirectory, faDirectory);
  EXPECT_EQ(FileGetAttrW(P(".hidden")) & faHidden, faHidden);
  fs::create_symlink(FDir / "d", FDir / "link");
  EXPECT_EQ(FileGetAttrW(P("link")) & (faDirectory | faSymLink), faDirectory | faSymLink);
}

TEST_F(FilesTest, CreatingFolders) {
  EXPECT_TRUE(CreateDirW(P("one") + "/"));
  EXPECT_TRUE(fs::is_directory(FDir / "one"));
  EXPECT_FALSE(CreateDirW(P("one")));  // already there
  EXPECT_FALSE(CreateDirW(P("no/such/parent")));
  EXPECT_FALSE(CreateDirW(""));

  EXPECT_TRUE(ForceDirectoriesW(B("a\\b\\c")));
  EXPECT_TRUE(fs::is_directory(FDir / "a" / "b"));
  EXPECT_FALSE(fs::exists(FDir / "a" / "b" / "c"));  // the part after the last separator
  EXPECT_TRUE(ForceDirectoriesW(P("x//y/z/")));
  EXPECT_TRUE(fs::is_directory(FDir / "x" / "y" / "z"));
  WriteFileBytes(FDir / "file", "");
  EXPECT_FALSE(ForceDirectoriesW(P("file/sub/")));
}

TEST_F(FilesTest, SaveAndLoadWholeFiles) {
  const std::string data("bytes\0with zero", 15);
  ASSERT_TRUE(SaveStringToFileW(B("s.bin"), data));
  EXPECT_EQ(ReadFileBytes(FDir / "s.bin"), data);
  ASSERT_TRUE(SaveStringToFileW(P("s.bin"), "ab"));  // replaces
  EXPECT_EQ(ReadFileBytes(FDir / "s.bin"), "ab");
  ASSERT_TRUE(SaveStringToFileW(P("empty.bin"), ""));
  EXPECT_EQ(ReadFileBytes(FDir / "empty.bin"), "");

  std::vector<std::string> errors;
  const std::string bad = P("no/such/f.bin");
  EXPECT_FALSE(SaveStringToFileW(bad, "x", [&](const std::string& t) { errors.push_back(t); }));
  EXPECT_EQ(errors, std::vector<std::string>{"Failed to create file " + bad});
  EXPECT_FALSE(SaveStringToFileW(bad, "x"));  // no handler: no call

  EXPECT_FALSE(SaveBufferToFileW(P("b.bin"), nullptr, 4));
  EXPECT_FALSE(SaveBufferToFileW(P("b.bin"), "abc", 0));
  EXPECT_FALSE(fs::exists(FDir / "b.bin"));
  EXPECT_TRUE(SaveBufferToFileW(P("b.bin"), "abc", 3));
  EXPECT_FALSE(SaveBufferToFileW(bad, "abc", 3));

  std::string loaded = "untouched";
  EXPECT_FALSE(LoadFileToStringW(P("missing"), loaded));
  EXPECT_EQ(loaded, "untouched");
  EXPECT_FALSE(LoadFileToStringW(FDir.Path().string(), loaded));  // a folder
  EXPECT_EQ(loaded, "untouched");
  EXPECT_TRUE(LoadFileToStringW(B("b.bin"), loaded));
  EXPECT_EQ(loaded, "abc");
  EXPECT_TRUE(LoadFileToStringW(P("empty.bin"), loaded));
  EXPECT_EQ(loaded, "");
}

TEST_F(FilesTest, LoadToBufferKeepsFullSize) {
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += static_cast<char>(i);
  WriteFileBytes(FDir / "h.bin", hundred);
  std::vector<uint8_t> buffer;
  int64_t size = -7;
  ASSERT_TRUE(LoadFileToBufferW(P("h.bin"), buffer, size, 10));
  EXPECT_EQ(size, 100);
  ASSERT_EQ(buffer.size(), 10u);
  EXPECT_EQ(buffer[9], 9);
  ASSERT_TRUE(LoadFileToBufferW(P("h.bin"), buffer, size, 0));
  EXPECT_EQ(buffer.size(), 100u);
  ASSERT_TRUE(LoadFileToBufferW(P("h.bin"), buffer, size, 150));  // block larger than the file
  EXPECT_EQ(buffer.size(), 150u);
  EXPECT_EQ(buffer[99], 99);
  EXPECT_EQ(buffer[149], 0);

  std::vector<uint8_t> untouched = {1, 2};
  size = 5;
  EXPECT_FALSE(LoadFileToBufferW(P("missing"), untouched, size, 0));
  EXPECT_EQ(untouched, (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(size, 5);
}

TEST_F(FilesTest, UnreadableFileIsRefusedWithOutputsUntouched) {
  WriteFileBytes(FDir / "locked", "secret");
  fs::permissions(FDir / "locked", fs::perms::none);
  vantorel::test::ScopedOrdinaryFileRights asAUser;
  std::string data = "untouched";
  EXPECT_FALSE(LoadFileToStringW(P("locked"), data));
  EXPECT_EQ(data, "untouched");
  std::vector<uint8_t> buffer;
  int64_t size = 0;
  EXPECT_FALSE(LoadFileToBufferW(P("locked"), buffer, size, 0));
  EXPECT_EQ(FileGetAttrW(P("locked")) & faReadOnly, faReadOnly);
  fs::permissions(FDir / "locked", fs::perms::owner_all);
}

TEST(ReadStreamToStringTest, WholeStreamOnlyFromTheStart) {
  std::istringstream s("abcdef");
  std::string data;
  EXPECT_TRUE(ReadStreamToString(s, data));
  EXPECT_EQ(data, "abcdef");
  std::istringstream t("abcdef");
  t.seekg(2);
  EXPECT_FALSE(ReadStreamToString(t, data));
  EXPECT_EQ(data, "cdef");
}

TEST_F(FilesTest, AFailedSaveKeepsThePreviousFile) {
  const std::string previous(3000, 'p');
  WriteFileBytes(FDir / "s.bin", previous);
  std::vector<std::string> errors;
  {
    vantorel::test::ScopedFileSizeLimit full(16 * 1024);
    EXPECT_FALSE(
        SaveStringToFileW(B("s.bin"), std::string(100000, 'n'), [&](const std::string& t) { errors.push_back(t); }));
    EXPECT_FALSE(SaveBufferToFileW(P("s.bin"), std::string(100000, 'n').data(), 100000));
  }
  EXPECT_EQ(errors, std::vector<std::string>{"Failed to write file " + B("s.bin")});
  EXPECT_EQ(ReadFileBytes(FDir / "s.bin"), previous);
  EXPECT_EQ(vantorel::test::FolderEntries(FDir.Path()), std::set<std::string>{"s.bin"});
}

// The trash on another file system receives a copy, which must be whole
// before the deleted file goes.
TEST_F(FilesTest, TrashOnAnotherFileSystemGetsAWholeCopy) {
  struct stat here {};
  struct stat there {};
  if (stat("/dev/shm", &there) != 0 || access("/dev/shm", W_OK) != 0 || stat(FDir.Path().c_str(), &here) != 0 ||
      here.st_dev == there.st_dev)
    GTEST_SKIP() << "no writable /dev/shm on another file system";
  const fs::path data = fs::path("/dev/shm") / ("vantorel-trash-" + std::to_string(getpid()));
  ScopedEnv xdg("XDG_DATA_HOME", data.string());
  const std::string bytes(200000, 'c');
  WriteFileBytes(FDir / "far.cube", bytes);
  fs::permissions(FDir / "far.cube", fs::perms(0640));
  {
    // A copy that cannot be finished keeps the deleted file where it was.
    vantorel::test::ScopedFileSizeLimit full(64 * 1024);
    EXPECT_FALSE(DeleteToRecycleBin(nullptr, P("far.cube"), false));
  }
  EXPECT_EQ(ReadFileBytes(FDir / "far.cube"), bytes);
  EXPECT_TRUE(fs::is_empty(data / "Trash/files"));
  EXPECT_TRUE(fs::is_empty(data / "Trash/info"));

  ASSERT_TRUE(DeleteToRecycleBin(nullptr, P("far.cube"), false));
  EXPECT_FALSE(fs::exists(FDir / "far.cube"));
  EXPECT_EQ(ReadFileBytes(data / "Trash/files/far.cube"), bytes);
  EXPECT_EQ(fs::status(data / "Trash/files/far.cube").permissions(), fs::perms(0640));
  EXPECT_EQ(vantorel::test::FolderEntries(data / "Trash/files"), std::set<std::string>{"far.cube"});
  std::error_code ec;
  fs::remove_all(data, ec);
}

TEST_F(FilesTest, DeleteAndTrash) {
  WriteFileBytes(FDir / "gone.txt", "x");
  fs::create_directory(FDir / "dir");
  EXPECT_TRUE(DeleteFileByWideName(B("gone.txt")));
  EXPECT_FALSE(fs::exists(FDir / "gone.txt"));
  EXPECT_FALSE(DeleteFileByWideName(P("gone.txt")));
  EXPECT_FALSE(DeleteFileByWideName(P("dir")));
  EXPECT_TRUE(fs::exists(FDir / "dir"));

  TempDir data;
  ScopedEnv xdg("XDG_DATA_HOME", data.Path().string());
  WriteFileBytes(FDir / "my lut.cube", "first");
  ASSERT_TRUE(DeleteToRecycleBin(nullptr, P("my lut.cube"), true));
  EXPECT_FALSE(fs::exists(FDir / "my lut.cube"));
  EXPECT_EQ(ReadFileBytes(data / "Trash/files/my lut.cube"), "first");
  const std::string info = ReadFileBytes(data / "Trash/info/my lut.cube.trashinfo");
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u) << info;
  EXPECT_NE(info.find("my%20lut.cube\nDeletionDate="), std::string::npos) << info;

  // A second file of the same name gets a fresh trash name.
  WriteFileBytes(FDir / "my lut.cube", "second");
  ASSERT_TRUE(DeleteToRecycleBin(nullptr, B("my lut.cube"), false));
  EXPECT_EQ(ReadFileBytes(data / "Trash/files/my lut.2.cube"), "second");
  EXPECT_TRUE(fs::exists(data / "Trash/info/my lut.2.cube.trashinfo"));

  EXPECT_FALSE(DeleteToRecycleBin(nullptr, P("missing"), false));
  EXPECT_FALSE(DeleteToRecycleBin(nullptr, P("dir"), false));
  EXPECT_EQ(std::distance(fs::directory_iterator(data / "Trash/info"), fs::directory_iterator()), 2);
}

}  // namespace
