#include "platform/TerminationSignals.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace {

// A slot's name is written by the thread that arms it and read by a handler
// that may run on any thread at any moment, so every byte is an atomic and
// the slot's version tells the handler whether the name it copied stayed
// armed and whole while it copied: odd while armed, and every arming or
// disarming adds one.
struct TSlot {
  std::atomic<bool> Taken{false};
  std::atomic<uint32_t> Version{0};
  std::atomic<char> Path[PATH_MAX];
};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free &&
              std::atomic<char>::is_always_lock_free);

// More than the files a run writes at once (a batch's workers each write
// one) and its command socket.
constexpr int kSlots = 64;
TSlot gSlots[kSlots];

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void RemoveArmed(TSlot& slot) {
  char path[PATH_MAX];
  // A slot armed again while it was read is read again; one that keeps
  // changing belongs to a write that is moving on.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const uint32_t version = slot.Version.load(std::memory_order_acquire);
    if ((version & 1) == 0) return;
    size_t i = 0;
    while (i + 1 < sizeof path && (path[i] = slot.Path[i].load(std::memory_order_relaxed)) != 0) ++i;
    path[i] = 0;
    std::atomic_thread_fence(std::memory_order_acquire);
    if (slot.Version.load(std::memory_order_relaxed) == version) {
      ::unlink(path);
      return;
    }
  }
}

void RemoveAndEnd(int signal) {
  for (TSlot& slot : gSlots) RemoveArmed(slot);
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

}  // namespace

TRemovedOnTermination::TRemovedOnTermination(const std::filesystem::path& file) {
  const std::string& text = file.native();
  if (text.empty() || text.size() >= PATH_MAX) return;
  for (int i = 0; i < kSlots && FSlot < 0; ++i) {
    bool free = false;
    if (gSlots[i].Taken.compare_exchange_strong(free, true)) FSlot = i;
  }
  if (FSlot < 0) return;
  TSlot& slot = gSlots[FSlot];
  // A handler that copies any of the new name sees that the slot was
  // disarmed since it read the version.
  std::atomic_thread_fence(std::memory_order_release);
  for (size_t i = 0; i <= text.size(); ++i) slot.Path[i].store(text.c_str()[i], std::memory_order_relaxed);
  slot.Version.fetch_add(1, std::memory_order_release);
  InstallHandlers();
}

TRemovedOnTermination::~TRemovedOnTermination() {
  if (FSlot < 0) return;
  gSlots[FSlot].Version.fetch_add(1, std::memory_order_release);
  gSlots[FSlot].Taken.store(false);
}
