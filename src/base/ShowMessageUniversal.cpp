#include "base/ShowMessageUniversal.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>

#include "base/DebugLog.h"
#include "platform/PlatformMessages.h"
#include "platform/PlatformThreads.h"

namespace {

constexpr int64_t kMaxBoxesPerRun = 10;

std::atomic<TShowMessageProc> gShowMessageProc{&ShowMessageConsole};
std::atomic<int64_t> gBoxCount{0};

std::mutex gTextMutex;
std::string gAccumulated;

std::mutex gOnceMutex;
std::set<std::string> gShownOnce;

// Adds the text to the accumulated text and shows all of it in a plain box;
// the box gets the text as it stands now, whenever it comes up.
void ShowAccumulatedWith(const char* separator, const std::string& text) {
  std::string all;
  {
    std::lock_guard lock(gTextMutex);
    gAccumulated += separator;
    gAccumulated += text;
    all = gAccumulated;
  }
  PlainMessageBox(all);
}

}  // namespace

void ShowMessageProc(const std::string& text) { gShowMessageProc.load()(text); }

TShowMessageProc SetShowMessageProc(TShowMessageProc proc) {
  return gShowMessageProc.exchange(proc ? proc : &ShowMessageConsole);
}

TShowMessageProc GetShowMessageProc() { return gShowMessageProc.load(); }

void ShowMessageConsole(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void ShowMessageLogged(const std::string& text) {
  if (DebugMode.load()) DebugLogAdd("ShowMessage: " + text, 0);
  // Claim one of the boxes of the run before showing it, so that reports
  // racing in from several threads never show more than the limit.
  int64_t shown = gBoxCount.load();
  do {
    if (shown >= kMaxBoxesPerRun) return;
  } while (!gBoxCount.compare_exchange_weak(shown, shown + 1));
  if (IsMainThread()) {
    SystemMessageBox("Message", text);
    return;
  }
  // A worker's box shows everything reported from workers so far; the box
  // itself is queued for the GUI thread and the worker goes on at once.
  ShowAccumulatedWith("\n", text);
}

void ShowMessageAppend(const std::string& text) { ShowAccumulatedWith("\n\r", text); }

void ShowMessageOnce(const std::string& text) {
  {
    std::lock_guard lock(gOnceMutex);
    if (!gShownOnce.insert(text).second) return;
  }
  ShowMessageProc(text);
}

int64_t ShowMessageBoxCount() { return gBoxCount.load(); }

std::string AccumulatedMessageText() {
  std::lock_guard lock(gTextMutex);
  return gAccumulated;
}

void InstallLoggedReporting() { SetShowMessageProc(&ShowMessageLogged); }

void ResetShowMessageState() {
  gBoxCount.store(0);
  {
    std::lock_guard lock(gTextMutex);
    gAccumulated.clear();
  }
  std::lock_guard lock(gOnceMutex);
  gShownOnce.clear();
}
