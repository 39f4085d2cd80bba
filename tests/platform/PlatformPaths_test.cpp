#include "platform/PlatformPaths.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <optional>
#include <thread>

#include "platform/PlatformThreads.h"
#include "support/TestSupport.h"

using vantorel::test::ScopedEnv;
using vantorel::test::TempDir;

namespace {

TEST(PlatformPathsTest, TempFolderFallsBackFromTempToTmpdirToTmp) {
  ScopedEnv temp("TEMP", "/a/temp\\");
  ScopedEnv tmpdir("TMPDIR", "/b/tmpdir");
  EXPECT_EQ(TempFolderPath(), "/a/temp");
  unsetenv("TEMP");
  EXPECT_EQ(TempFolderPath(), "/b/tmpdir");
  unsetenv("TMPDIR");
  EXPECT_EQ(TempFolderPath(), "/tmp");
}

TEST(PlatformPathsTest, BackslashesBecomeSlashes) {
  EXPECT_EQ(ToNativePath("C:\\work\\lut.cube").string(), "C:/work/lut.cube");
  EXPECT_EQ(ToNativePath("/mixed\\path/x").string(), "/mixed/path/x");
}

TEST(PlatformPathsTest, UserFoldersFollowXdgVariables) {
  ScopedEnv state("XDG_STATE_HOME", "/s");
  ScopedEnv config("XDG_CONFIG_HOME", "/c");
  EXPECT_EQ(UserLogFolder(), std::filesystem::path("/s/Vantorel"));
  EXPECT_EQ(UserConfigFolder(), std::filesystem::path("/c/Vantorel"));
}

// The user's data folder first, then the system's in their order; empty
// entries of the list count for nothing, and without the variables the
// usual folders serve.
TEST(PlatformPathsTest, DataFoldersFollowXdgVariables) {
  TempDir h;
  ScopedEnv home("HOME", h.Path().string());
  ScopedEnv dataHome("XDG_DATA_HOME", "/d");
  ScopedEnv dataDirs("XDG_DATA_DIRS", "/one::/two/");
  using Paths = std::vector<std::filesystem::path>;
  EXPECT_EQ(DataFolders(), (Paths{"/d", "/one", "/two/"}));
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_DATA_DIRS");
  EXPECT_EQ(DataFolders(), (Paths{h / ".local/share", "/usr/local/share", "/usr/share"}));
}

// The user's folders lie in the home HOME names, else in the one the
// password database gives the user (a service or a cron job may run the
// program without HOME), never in a folder every user shares. A home that
// is not there gives none, and the reason: the program then keeps nothing.
TEST(PlatformPathsTest, TheHomeIsHomeOrThePasswordDatabasesAndOneThatIsNotThereIsNone) {
  TempDir h;
  ScopedEnv config("XDG_CONFIG_HOME", "");
  ScopedEnv state("XDG_STATE_HOME", "");
  const struct passwd* entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr);
  const std::filesystem::path own = entry->pw_dir;
  ASSERT_TRUE(std::filesystem::is_directory(own)) << own;
  const struct {
    std::optional<std::string> Home;
    std::filesystem::path Expected;
    const char* Problem;
  } cases[] = {
      {h.Path().string(), h.Path(), ""},
      {std::nullopt, own, ""},
      {"", own, ""},
      {(h / "gone" / "home").string(), {}, "is not there"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Home.value_or("(unset)"));
    ScopedEnv home("HOME", c.Home.value_or(""));
    if (!c.Home) unsetenv("HOME");
    std::string problem;
    EXPECT_EQ(UserHomeFolder(&problem), c.Expected);
    EXPECT_NE(problem.find(c.Problem), std::string::npos) << problem;
    EXPECT_EQ(UserConfigFolder(), c.Expected.empty() ? c.Expected : c.Expected / ".config" / "Vantorel");
    EXPECT_EQ(UserLogFolder(), c.Expected.empty() ? c.Expected : c.Expected / ".local" / "state" / "Vantorel");
  }
  EXPECT_FALSE(std::filesystem::exists(h / "gone"));
}

TEST(PlatformPathsTest, CommandLineCanBeSetAndIsReadFromTheProcessOtherwise) {
  const auto saved = CommandLineArguments();
  ASSERT_FALSE(saved.empty());  // read from the running process
  const char* argv[] = {"prog", "photo.jpg", "DEBUG"};
  SetCommandLineArguments(3, argv);
  EXPECT_EQ(CommandLineArguments(), (std::vector<std::string>{"prog", "photo.jpg", "DEBUG"}));
  SetCommandLineArguments(saved);
}

TEST(PlatformThreadsTest, MainThreadTestAndInlineHandOff) {
  EXPECT_TRUE(IsMainThread());
  bool workerIsMain = true;
  bool ranOnWorker = false;
  std::thread([&] {
    workerIsMain = IsMainThread();
    // Without a dispatcher the hand-off runs on the caller.
    RunOnMainThreadBlocking([&] { ranOnWorker = !IsMainThread(); });
  }).join();
  EXPECT_FALSE(workerIsMain);
  EXPECT_TRUE(ranOnWorker);
}

}  // namespace
