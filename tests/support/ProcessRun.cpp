/*
 * Starts another program through fork and execve and gathers what it prints through a pipe. On top
 * of that, a test can run itself again in a fresh process: the child is the same executable,
 * filtered to the current test and marked by an environment variable, and the parent checks its
 * exit code and output.
 */
#include "support/ProcessRun.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace vantorel::test {

// fork and exec rather than QProcess: ThreadSanitizer follows a fork, not the
// raw clone Qt's process launcher uses.
TProcessRun RunProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       bool withStandardOutput) {
  // execve takes pointers to writable chars and a null-ended array, so the pointers lead into
  // these copies, which must stay unchanged until the call.
  std::vector<std::string> argText = args, envText = env;
  std::vector<char*> argv, envp;
  for (std::string& a : argText) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  TProcessRun run;
  if (args.empty()) return run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  const pid_t pid = fork();
  if (pid == 0) {
    if (withStandardOutput) dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // The parent's own write end has to go before reading, or read would never report the end of the
  // output.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return run;
  }
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) run.Output.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // 127 also stands for a program that could not be started, as the child leaves with it when
  // execve returns.
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
  return run;
}

namespace {

// Set in the process a test starts for the part of its journey that needs
// a process of its own.
constexpr const char* ChildMarker = "VANTOREL_TEST_CHILD";

}  // namespace

bool InAChildProcess(const std::vector<std::pair<std::string, std::string>>& env) {
  if (std::getenv(ChildMarker)) return true;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) envText.emplace_back(*e);
  for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
  envText.push_back(std::string(ChildMarker) + "=1");
  const TProcessRun run = RunProcess({std::filesystem::read_symlink("/proc/self/exe").string(),
                                      std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()},
                                     envText, true);
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  // An exit code of 0 is not enough: a filter that matches no test, or a skipped test, can give it
  // too.
  EXPECT_NE(run.Output.find("[  PASSED  ] 1 test"), std::string::npos) << run.Output;
  return false;
}

bool LibraryLoaded(const char* name) {
  // RTLD_NOLOAD loads nothing, but a handle it returns still counts as a reference, hence the
  // dlclose.
  void* handle = dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

}  // namespace vantorel::test
