#include "platform/TerminationSignals.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "support/TestSupport.h"

using vantorel::test::TempDir;
using vantorel::test::WriteFileBytes;

namespace {

// Runs Setup in a child that then waits for a signal; the parent sends
// Signal and returns how the child ended.
int ChildEndedBy(int signal, const std::function<void()>& setup) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::close(ready[0]);
    setup();
    const char go = 'g';
    if (::write(ready[1], &go, 1) != 1) ::_exit(3);
    for (int i = 0; i < 200; ++i) ::usleep(10000);
    ::_exit(2);
  }
  ::close(ready[1]);
  char go = 0;
  const bool started = ::read(ready[0], &go, 1) == 1;
  ::close(ready[0]);
  if (started) ::kill(pid, signal);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// Each normal termination signal removes every armed file (the command
// socket and the temporaries of writes under way at once) and still ends
// the program as that signal does.
TEST(TerminationSignals, EachOneRemovesTheArmedFilesAndEndsTheProgram) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    TempDir dir;
    const std::filesystem::path files[] = {dir / "vantorel-1.socket", dir / ".photo.tmpAbCdEf.tif",
                                           dir / ".grade.tmpGhIjKl.cube"};
    for (const auto& file : files) WriteFileBytes(file, "");
    // Armed in the child until the signal ends it.
    const int status = ChildEndedBy(signal, [&] {
      for (const auto& file : files)
        if (!(new TRemovedOnTermination(file))->Armed()) ::_exit(4);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    for (const auto& file : files) EXPECT_FALSE(std::filesystem::exists(file)) << file;
  }
}

// A file disarmed is left; a signal the program was started to ignore stays
// ignored.
TEST(TerminationSignals, DisarmedFilesStayAndIgnoredSignalsStayIgnored) {
  TempDir dir;
  const std::filesystem::path file = dir / "kept", armed = dir / "armed";
  WriteFileBytes(file, "");
  WriteFileBytes(armed, "");
  int status = ChildEndedBy(SIGTERM, [&] {
    { const TRemovedOnTermination removal(file); }
    new TRemovedOnTermination(armed);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_FALSE(std::filesystem::exists(armed));

  status = ChildEndedBy(SIGHUP, [&] {
    ::signal(SIGHUP, SIG_IGN);
    new TRemovedOnTermination(file);
    // After the ignored signal the child lives on and ends by itself.
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(TerminationSignals, APathTooLongIsRefused) {
  EXPECT_FALSE(TRemovedOnTermination(std::filesystem::path("/" + std::string(5000, 'a'))).Armed());
  EXPECT_FALSE(TRemovedOnTermination(std::filesystem::path()).Armed());
}

}  // namespace
