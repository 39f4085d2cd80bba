#include "base/DebugLog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <thread>

#include "base/LogFile.h"
#include "base/UniversalMessage.h"
#include "platform/PlatformMessages.h"
#include "support/TestSupport.h"

using vantorel::test::ReadFileBytes;
using vantorel::test::ScopedEnv;
using vantorel::test::TempDir;

namespace {

std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string cur;
  for (char c : bytes) {
    if (c == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else if (c != '\r') {
      cur += c;
    }
  }
  return lines;
}

std::vector<std::string> gUniversal;
void RecordUniversal(const std::string& t) { gUniversal.push_back(t); }

class DebugLogTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetDebugLogState();
    gUniversal.clear();
    SetUniversalMessageProc(&RecordUniversal);
  }
  void TearDown() override {
    SetUniversalMessageProc(nullptr);
    ResetDebugLogState();
  }
  // The user's private folder in the temporary folder FTemp.
  std::filesystem::path LogFolder() const { return FTemp / ("vantorel-" + std::to_string(::getuid())); }
  TempDir FTemp;
};

TEST_F(DebugLogTest, WritesNamedFileWithIndentedTimestampedLines) {
  // A trailing backslash on TEMP must not double the separator.
  ScopedEnv temp("TEMP", FTemp.Path().string() + "\\");
  SetDebugLogProgramName("Vantorel Pro");
  EXPECT_EQ(DebugLogFilePath(), LogFolder().string() + "\\VantorelPro_debug.log");

  DebugLogAdd("ignored level", 0);
  DebugLogAdd("Stage Start", +1);
  DebugLogAdd("Inner Start", +1);
  DebugLogAdd("deep", 0);
  DebugLogAdd("Inner End", -1);
  DebugLogAdd("Stage End", -1);

  const auto lines = Lines(ReadFileBytes(LogFolder() / "VantorelPro_debug.log"));
  ASSERT_EQ(lines.size(), 6u);
  const std::regex stamp(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \[M\] )");
  for (const auto& l : lines) EXPECT_TRUE(std::regex_search(l, stamp)) << l;
  const std::vector<std::string> tails = {"ignored level", "Stage Start",  "   Inner Start",
                                          "      deep",    "   Inner End", "Stage End"};
  for (size_t i = 0; i < tails.size(); ++i) EXPECT_EQ(lines[i].substr(28), tails[i]) << i;
  EXPECT_EQ(DebugLogLevel.load(), 0);
}

TEST_F(DebugLogTest, LevelTwoLineMatchesPattern) {
  ScopedEnv temp("TEMP", FTemp.Path().string());
  SetDebugLogProgramName("Vantorel Pro");
  DebugLogLevel = 2;
  DebugLogAdd("two deep", 0);
  const auto lines = Lines(ReadFileBytes(LogFolder() / "VantorelPro_debug.log"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(
      std::regex_match(lines[0], std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \[M\]       two deep)")))
      << lines[0];
}

TEST_F(DebugLogTest, WorkerThreadLinesAreTaggedAndNegativeLevelGivesNoIndent) {
  ScopedEnv temp("TEMP", FTemp.Path().string());
  SetDebugLogProgramName("X");
  DebugLogLevel = -3;
  std::thread([] { DebugLogAdd("from worker", 0); }).join();
  const auto lines = Lines(ReadFileBytes(LogFolder() / "X_debug.log"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(23), " [s] from worker");
}

TEST_F(DebugLogTest, WithoutProgramNameShowsBoxAndWritesNothing) {
  ScopedEnv temp("TEMP", FTemp.Path().string());
  ScopedRecordingSink sink;
  DebugLogAdd("hello", 0);
  ASSERT_EQ(sink->Count(), 1u);
  EXPECT_EQ(sink->Texts()[0], "DebugLogAdd - Program name not set for hello");
  EXPECT_TRUE(std::filesystem::is_empty(FTemp.Path()));
}

TEST_F(DebugLogTest, MissingTempFolderDropsLineSilently) {
  ScopedEnv temp("TEMP", (FTemp / "does-not-exist").string());
  SetDebugLogProgramName("X");
  ScopedRecordingSink sink;
  DebugLogAdd("lost", +1);
  EXPECT_EQ(sink->Count(), 0u);
  EXPECT_EQ(DebugLogBusy.load(), 0);
  EXPECT_FALSE(std::filesystem::exists(FTemp / "does-not-exist"));
}

TEST_F(DebugLogTest, BusyLogTimesOutAfterAboutOneSecondAndStillWrites) {
  ScopedEnv temp("TEMP", FTemp.Path().string());
  SetDebugLogProgramName("X");
  DebugLogBusy = 1;  // a writer that never finishes
  const auto start = std::chrono::steady_clock::now();
  DebugLogAdd("late", 0);
  const auto waited = std::chrono::steady_clock::now() - start;
  DebugLogBusy = 0;
  EXPECT_GE(waited, std::chrono::milliseconds(900));
  EXPECT_EQ(gUniversal, std::vector<std::string>{"DebugLogAdd - block timeout"});
  EXPECT_EQ(Lines(ReadFileBytes(LogFolder() / "X_debug.log")).size(), 1u);
}

// The log goes to the user's private folder, never to the shared temporary
// folder itself: a link planted there under the log's name is left alone,
// and so is what it points at.
TEST_F(DebugLogTest, ALinkPlantedInTheSharedTemporaryFolderIsNotWrittenThrough) {
  ScopedEnv temp("TEMP", FTemp.Path().string());
  TempDir elsewhere;
  vantorel::test::WriteFileBytes(elsewhere / "victim", "kept");
  std::filesystem::create_symlink(elsewhere / "victim", FTemp / "X_debug.log");
  SetDebugLogProgramName("X");
  DebugLogAdd("line", 0);
  EXPECT_EQ(ReadFileBytes(elsewhere / "victim"), "kept");
  EXPECT_EQ(Lines(ReadFileBytes(LogFolder() / "X_debug.log")).size(), 1u);
  struct stat folder {};
  ASSERT_EQ(::lstat(LogFolder().c_str(), &folder), 0);
  EXPECT_TRUE(S_ISDIR(folder.st_mode));
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

// The traced routines call DebugLog unconditionally: with the switch off it
// must neither write nor complain about the missing program name, and with
// it on it writes and moves the level like DebugLogAdd.
TEST_F(DebugLogTest, DebugLogWritesOnlyWhileDebugModeIsOn) {
  ScopedEnv temp("TEMP", FTemp.Path().string());
  ScopedRecordingSink sink;
  DebugLog("before the name", +1);
  EXPECT_EQ(sink->Count(), 0u);
  EXPECT_EQ(DebugLogLevel.load(), 0);
  SetDebugLogProgramName("X");
  DebugLog("off", 0);
  EXPECT_FALSE(std::filesystem::exists(LogFolder() / "X_debug.log"));
  DebugMode = true;
  DebugLog("Stage Start", +1);
  DebugLog("inside", 0);
  const auto lines = Lines(ReadFileBytes(LogFolder() / "X_debug.log"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(28), "Stage Start");
  EXPECT_EQ(lines[1].substr(28), "   inside");
  EXPECT_EQ(DebugLogLevel.load(), 1);
}

struct DebugArgsCase {
  std::vector<std::string> Args;
  bool Expected;
};

class InitDebugModeTest : public ::testing::TestWithParam<DebugArgsCase> {};

TEST_P(InitDebugModeTest, LooksAtFileNamePartOfFirstThreeParameters) {
  ResetDebugLogState();
  InitDebugModeFrom(GetParam().Args);
  EXPECT_EQ(DebugMode.load(), GetParam().Expected);
  ResetDebugLogState();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InitDebugModeTest,
    ::testing::Values(DebugArgsCase{{"prog", "debug"}, true}, DebugArgsCase{{"prog", "photo.jpg", "DEBUG"}, true},
                      DebugArgsCase{{"prog", "a", "b", "Debug.Txt"}, true},
                      DebugArgsCase{{"prog", "C:\\logs\\debug.txt"}, true},
                      DebugArgsCase{{"prog", "/home/u/DEBUG"}, true},
                      DebugArgsCase{{"prog", "a", "b", "c", "debug"}, false},
                      DebugArgsCase{{"prog", "debugging"}, false}, DebugArgsCase{{"debug"}, false}),
    [](const ::testing::TestParamInfo<DebugArgsCase>& info) { return std::to_string(info.index); });

TEST(LogFileTest, AppendAndCountLines) {
  TempDir dir;
  const auto f = dir / "log.txt";
  EXPECT_EQ(CountFileLines(f), 0);
  EXPECT_TRUE(LogAppend(f, "one"));
  EXPECT_TRUE(LogAppend(f, "two"));
  EXPECT_EQ(ReadFileBytes(f), "one\r\ntwo\r\n");
  EXPECT_EQ(CountFileLines(f), 2);
  vantorel::test::WriteFileBytes(f, "a\nb\r\nc");
  EXPECT_EQ(CountFileLines(f), 3);
}

// A log is created for its user alone, an older one is closed to others,
// and a link in a log's place is never followed.
TEST(LogFileTest, LogsAreTheUsersAloneAndLinksAreNotFollowed) {
  TempDir dir;
  const mode_t previous = ::umask(022);
  EXPECT_TRUE(LogAppend(dir / "new.log", "x"));
  ::umask(previous);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "new.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  vantorel::test::WriteFileBytes(dir / "old.log", "a\r\n");
  ASSERT_EQ(::chmod((dir / "old.log").c_str(), 0644), 0);
  EXPECT_TRUE(LogAppend(dir / "old.log", "b"));
  ASSERT_EQ(::stat((dir / "old.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadFileBytes(dir / "old.log"), "a\r\nb\r\n");

  vantorel::test::WriteFileBytes(dir / "victim", "kept");
  std::filesystem::create_symlink(dir / "victim", dir / "link.log");
  std::filesystem::create_symlink(dir / "nothing", dir / "dangling.log");
  EXPECT_FALSE(LogAppend(dir / "link.log", "x"));
  EXPECT_FALSE(LogAppend(dir / "dangling.log", "x"));
  EXPECT_EQ(ReadFileBytes(dir / "victim"), "kept");
  EXPECT_FALSE(std::filesystem::exists(dir / "nothing"));
  // The line end is the caller's to choose.
  EXPECT_TRUE(LogAppend(dir / "lf.log", "y", "\n"));
  EXPECT_EQ(ReadFileBytes(dir / "lf.log"), "y\n");
}

TEST(LogFileTest, FailuresReturnFalseAndReport) {
  TempDir dir;
  gUniversal.clear();
  SetUniversalMessageProc(&RecordUniversal);
  EXPECT_FALSE(LogAppend(dir / "no" / "such.log", "x"));
  EXPECT_FALSE(LogAppendTimestamped(dir.Path(), "text"));  // a folder is not a file
  SetUniversalMessageProc(nullptr);
  ASSERT_EQ(gUniversal.size(), 1u);
  EXPECT_EQ(gUniversal[0], "Exception in LogAppendTimestamped, Filename=" + dir.Path().string() + " Text: text");
}

TEST(LogFileTest, ExceptionsLogGoesToUserLogFolder) {
  TempDir dir;
  ScopedEnv state("XDG_STATE_HOME", dir.Path().string());
  EXPECT_TRUE(LogException("boom"));
  const auto text = ReadFileBytes(dir / "Vantorel" / "Exceptions.log");
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} boom\r\n)"))) << text;
}

TEST(UniversalMessageTest, DoesNothingWithoutTarget) {
  SetUniversalMessageProc(nullptr);
  UniversalMessage("nobody listens");  // must simply return
  gUniversal.clear();
  SetUniversalMessageProc(&RecordUniversal);
  UniversalMessage("heard");
  SetUniversalMessageProc(nullptr);
  EXPECT_EQ(gUniversal, std::vector<std::string>{"heard"});
}

}  // namespace
