#include "platform/TerminationSignals.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// What the handler reads: a fixed buffer and a flag, since a handler may
// touch nothing that allocates or locks.
char gPath[PATH_MAX];
std::atomic<bool> gArmed{false};
static_assert(std::atomic<bool>::is_always_lock_free);

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void RemoveAndEnd(int signal) {
  if (gArmed.load()) ::unlink(gPath);
  // The handler was installed to run once (SA_RESETHAND): the signal raised
  // again is delivered with its default action when the handler returns.
  ::raise(signal);
}

void InstallHandlers() {
  for (const int signal : kSignals) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0) continue;
    // A handler of the program's own or an ignored signal is left alone.
    if (current.sa_handler != SIG_DFL || (current.sa_flags & SA_SIGINFO) != 0) continue;
    struct sigaction removal {};
    removal.sa_handler = RemoveAndEnd;
    sigemptyset(&removal.sa_mask);
    removal.sa_flags = SA_RESETHAND;
    ::sigaction(signal, &removal, nullptr);
  }
}

std::mutex gLock;

}  // namespace

bool RemoveFileOnTermination(const std::filesystem::path& file) {
  std::lock_guard lock(gLock);
  const std::string& text = file.native();
  if (text.empty() || text.size() >= sizeof gPath) return false;
  gArmed.store(false);
  std::memcpy(gPath, text.c_str(), text.size() + 1);
  gArmed.store(true);
  InstallHandlers();
  return true;
}

void ForgetFileOnTermination() {
  std::lock_guard lock(gLock);
  gArmed.store(false);
}

std::filesystem::path FileRemovedOnTermination() {
  std::lock_guard lock(gLock);
  return gArmed.load() ? std::filesystem::path(gPath) : std::filesystem::path();
}
