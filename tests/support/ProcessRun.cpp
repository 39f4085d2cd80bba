#include "support/ProcessRun.h"

#include <sys/wait.h>
#include <unistd.h>

namespace vantorel::test {

// fork and exec rather than QProcess: ThreadSanitizer follows a fork, not the
// raw clone Qt's process launcher uses.
TProcessRun RunProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       bool withStandardOutput) {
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
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
  return run;
}

}  // namespace vantorel::test
