/*
 * Checks the process's memory figures against a real allocation and the machine's physical memory,
 * and how targets are handed to a launcher program. For the latter, the fixture installs a shell
 * script that records its arguments in a file. The tests open a target and poll for that file, as
 * the script may still be running when the call returns.
 */
#include "platform/PlatformProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/PlatformThreads.h"
#include "support/TestSupport.h"

using vantorel::test::ReadFileBytes;
using vantorel::test::TempDir;
using vantorel::test::WriteFileBytes;

namespace {

TEST(PlatformProcess, PrivateBytesGrowWithTouchedMemory) {
  const int64_t before = ProcessPrivateBytes();
  ASSERT_GT(before, 0);
  // Filling with 1 writes to every page, so the 64 MiB count as private memory and are not merely
  // reserved.
  std::vector<char> block(64 << 20, 1);
  const int64_t after = ProcessPrivateBytes();
  // Half the block is enough, which leaves room for other memory released meanwhile.
  EXPECT_GT(after, before + (32 << 20));
  EXPECT_EQ(block[12345], 1);
}

TEST(PlatformProcess, AvailableMemoryIsSomeOfTheMachine) {
  const int64_t available = AvailableMemoryBytes();
  const int64_t machine = static_cast<int64_t>(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGESIZE);
  EXPECT_GT(available, 0);
  EXPECT_LE(available, machine);
}

class LauncherTest : public ::testing::Test {
protected:
  void SetUp() override {
    FScript = FDir / "launcher.sh";
    FOut = FDir / "args.txt";
    // Writes the argument count, then each argument on its own line. The rename at the end keeps
    // WaitForArgs from reading a half-written file.
    WriteFileBytes(FScript, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + FOut.string() + ".tmp\"\nmv \"" +
                                FOut.string() + ".tmp\" \"" + FOut.string() + "\"\n");
    ::chmod(FScript.c_str(), 0700);
    SetAssociatedProgramLauncher(FScript.string());
  }
  void TearDown() override { SetAssociatedProgramLauncher(""); }

  // The launcher's argument lines, waiting up to five seconds for them.
  std::string WaitForArgs() {
    for (int i = 0; i < 500 && !std::filesystem::exists(FOut); ++i) SleepMs(10);
    return std::filesystem::exists(FOut) ? ReadFileBytes(FOut) : std::string();
  }

  TempDir FDir;
  std::filesystem::path FScript, FOut;
};

TEST_F(LauncherTest, PassesTheTargetAsOneArgumentWithoutAShell) {
  const auto doc = FDir / "a b; echo $(id) 'q'.txt";
  WriteFileBytes(doc, "x");
  ASSERT_TRUE(OpenWithAssociatedProgram(doc.string()));
  // The leading 1 is the count: a target split at its spaces would give more.
  EXPECT_EQ(WaitForArgs(), "1\n" + doc.string() + "\n");
}

TEST_F(LauncherTest, OpensWebAddresses) {
  ASSERT_TRUE(OpenWithAssociatedProgram("https://example.org/a?b=c&d"));
  EXPECT_EQ(WaitForArgs(), "1\nhttps://example.org/a?b=c&d\n");
}

TEST_F(LauncherTest, RefusesWhatIsNeitherADocumentNorAWebAddress) {
  for (const std::string& target : {std::string(), (FDir / "missing.txt").string(), std::string("--help"),
                                    std::string("ftp://host/x"), std::string("javascript:alert(1)")}) {
    EXPECT_FALSE(OpenWithAssociatedProgram(target)) << target;
  }
  // Gives a launcher started by mistake time to write its file before its absence is checked.
  SleepMs(50);
  EXPECT_FALSE(std::filesystem::exists(FOut)) << "the launcher never ran";
}

TEST_F(LauncherTest, MissingLauncherIsAFailureNotACrash) {
  SetAssociatedProgramLauncher((FDir / "no-such-launcher").string());
  EXPECT_FALSE(OpenWithAssociatedProgram("https://example.org"));
}

}  // namespace
