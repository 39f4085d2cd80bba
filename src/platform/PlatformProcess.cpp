/*
 * Reads memory figures from /proc and the control-group files, and starts desktop helper programs.
 * The memory functions return -1 for a figure that cannot be had. OpenWithAssociatedProgram checks
 * its target, spawns the launcher and returns without waiting; a detached thread collects the exit
 * status and reports a failure through the callback. ShowInFileManager does wait for its helper,
 * and falls back to opening the containing folder through OpenWithAssociatedProgram. One mutex
 * guards both helper names, which are copied out before the spawn.
 */
#include "platform/PlatformProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <thread>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Handed to the spawned programs, which need the session's variables, such as DISPLAY, to reach
// the desktop.
extern char** environ;

namespace {

std::mutex gLauncherMutex;
std::string gLauncher = "xdg-open";
std::string gBusSender = "dbus-send";

// Value of a "Name:   1234 kB" line of /proc/self/status, in bytes.
int64_t StatusField(const std::string& text, const std::string& name) {
  // The newline ties the name to the start of a line, which is why callers put one before the
  // file's text: otherwise the first line could never match.
  const std::string key = "\n" + name + ":";
  size_t at = text.find(key);
  if (at == std::string::npos) return -1;
  at += key.size();
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  int64_t value = 0;
  bool any = false;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
    value = value * 10 + (text[at] - '0');
    ++at;
    any = true;
  }
  // Without digits the result is -1, which keeps "unknown" apart from a true 0. A field of "12 kB"
  // gives 12 * 1024 = 12288.
  return any ? value * 1024 : -1;
}

bool IsWebAddress(const std::string& target) {
  auto startsWith = [&](const char* prefix) {
    const std::string p(prefix);
    if (target.size() <= p.size()) return false;
    for (size_t i = 0; i < p.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(target[i])) != p[i]) return false;
    return true;
  };
  return startsWith("http://") || startsWith("https://");
}

}  // namespace

int64_t ProcessPrivateBytes() {
  std::ifstream in("/proc/self/status");
  if (!in) return -1;
  std::string text = "\n";
  text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const int64_t anon = StatusField(text, "RssAnon");
  if (anon < 0) return -1;
  const int64_t swap = StatusField(text, "VmSwap");
  // Anonymous memory that was swapped out still belongs to the process, so it is added; a missing
  // VmSwap counts as 0.
  return anon + (swap > 0 ? swap : 0);
}

namespace {

// A number alone in a control-group file; -1 for "max" or an unreadable file.
int64_t CgroupNumber(const char* path) {
  std::ifstream in(path);
  std::string word;
  // The digit test turns away "max"; a number too large for stoll throws below and gives -1 as
  // well.
  if (!(in >> word) || word.empty() || !std::isdigit(static_cast<unsigned char>(word[0]))) return -1;
  try {
    return std::stoll(word);
  } catch (...) {
    return -1;
  }
}

}  // namespace

int64_t AvailableMemoryBytes() {
  int64_t available = -1;
  if (std::ifstream in("/proc/meminfo"); in) {
    std::string text = "\n";
    text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    available = StatusField(text, "MemAvailable");
  }
  // Containers see the host's figure in /proc/meminfo; their own limit is in
  // the control group (version 2, then version 1, whose "no limit" is a huge
  // number that the comparison below ignores).
  const std::pair<const char*, const char*> groups[] = {
      {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory.current"},
      {"/sys/fs/cgroup/memory/memory.limit_in_bytes", "/sys/fs/cgroup/memory/memory.usage_in_bytes"}};
  for (const auto& [limitFile, usageFile] : groups) {
    const int64_t limit = CgroupNumber(limitFile);
    const int64_t usage = CgroupNumber(usageFile);
    // A group without a usable limit and usage says nothing, so the figure found so far stands.
    if (limit <= 0 || usage < 0) continue;
    const int64_t headroom = limit > usage ? limit - usage : 0;
    // The smallest figure wins: with 8 GB available on the host, a limit of 2 GB and 1.5 GB in
    // use, the result is 0.5 GB. Usage above the limit counts as no headroom, and an unknown host
    // figure is replaced.
    if (available < 0 || headroom < available) available = headroom;
  }
  return available;
}

void SetAssociatedProgramLauncher(const std::string& launcher) {
  std::lock_guard lock(gLauncherMutex);
  gLauncher = launcher.empty() ? "xdg-open" : launcher;
}

bool OpenWithAssociatedProgram(const std::string& target, TOpenFailed failed) {
  // Calls the callback on the caller's thread before returning false. It refers to the parameter,
  // which is moved into the waiting thread further down, so it must not be used after that.
  const auto refuse = [&failed](TOpenFailure why) {
    if (failed) failed(why, -1);
    return false;
  };
  // The launcher gets a C string, which would end at an embedded NUL and name a different target.
  if (target.empty() || target.find('\0') != std::string::npos) return refuse(TOpenFailure::Refused);
  // A name that starts with "-" would be read as an option by the launcher.
  if (target[0] == '-') return refuse(TOpenFailure::Refused);
  // Whatever is not http or https must exist in the file system, so an address such as "mailto:x"
  // is refused unless a file has that name.
  if (!IsWebAddress(target)) {
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) return refuse(TOpenFailure::Refused);
  }
  std::string launcher;
  {
    std::lock_guard lock(gLauncherMutex);
    launcher = gLauncher;
  }
  // These pointers refer to the local launcher copy and to the target; both outlive the spawn
  // call, which is all that is needed.
  std::vector<char*> argv{launcher.data(), const_cast<char*>(target.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  // The launcher is looked up in PATH. The error number is the return value, not errno.
  const int rc = posix_spawnp(&pid, launcher.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return refuse(TOpenFailure::NoProgram);
  // Reap the launcher in the background so that it leaves no zombie; the
  // program it starts lives on by itself. xdg-open ends with 3 when it
  // finds no program for the target.
  std::thread([pid, failed = std::move(failed)] {
    int status = 0;
    // A signal can interrupt the wait, which must then be repeated for the child to be reaped.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!failed) return;
    if (!WIFEXITED(status))
      failed(TOpenFailure::ProgramFailed, -1);
    else if (WEXITSTATUS(status) == 3)
      failed(TOpenFailure::NoProgram, 3);
    else if (WEXITSTATUS(status) != 0)
      failed(TOpenFailure::ProgramFailed, WEXITSTATUS(status));
  }).detach();
  // True means only that the launcher started; a later failure reaches the callback on the
  // background thread.
  return true;
}

void SetFileManagerBusSender(const std::string& program) {
  std::lock_guard lock(gLauncherMutex);
  gBusSender = program.empty() ? "dbus-send" : program;
}

std::string FileUriOfPath(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char c : path) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      uri += c;
    } else {
      uri += '%';
      uri += hex[u >> 4];
      uri += hex[u & 15];
    }
  }
  return uri;
}

bool ShowInFileManager(const std::string& fileName) {
  if (fileName.empty() || fileName[0] != '/' || fileName.find('\0') != std::string::npos) return false;
  std::string sender;
  {
    std::lock_guard lock(gLauncherMutex);
    sender = gBusSender;
  }
  // The address is percent-encoded, so the "," that separates the items of
  // dbus-send's array can never come from the file name.
  std::vector<std::string> args{sender,
                                "--session",
                                "--print-reply",
                                "--reply-timeout=3000",
                                "--dest=org.freedesktop.FileManager1",
                                "--type=method_call",
                                "/org/freedesktop/FileManager1",
                                "org.freedesktop.FileManager1.ShowItems",
                                "array:string:" + FileUriOfPath(fileName),
                                "string:"};
  // The pointers lead into the strings of args, which must not be changed or resized until the
  // spawn is done.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, sender.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc == 0) {
    int status = 0;
    // Blocks the caller until dbus-send ends. With --print-reply it waits for the answer, so its
    // exit status tells whether the call succeeded.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  }
  // No file manager on the bus: at least its folder.
  const size_t slash = fileName.rfind('/');
  // For "/a.txt" the part before the slash is empty and would be refused, so "/" is passed;
  // "/home/x/a.txt" gives "/home/x".
  return OpenWithAssociatedProgram(slash == 0 ? std::string("/") : fileName.substr(0, slash));
}
