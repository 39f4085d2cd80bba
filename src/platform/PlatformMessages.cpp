/*
 * Routes message boxes straight to the current sink or, for a worker while a waker is installed,
 * into a queue that the GUI thread drains. The box functions build a request for ShowThroughSink,
 * which tries QueueForGuiThread first and calls ShowNow otherwise. The sink is looked up only when
 * a box is shown, so a queued box goes to the sink in force at that later moment. Sink, title and
 * queue each have their own mutex, and none of the three is held while a box is up.
 */
#include "platform/PlatformMessages.h"

#include <cstdio>
#include <deque>

#include "platform/PlatformThreads.h"

namespace {

std::mutex gSinkMutex;
std::shared_ptr<TMessageSink> gSink;

std::mutex gTitleMutex;
std::string gTitle = "Vantorel Pro";

TConsoleMessageSink& ConsoleSink() {
  static TConsoleMessageSink sink;
  return sink;
}

std::shared_ptr<TMessageSink> LoadSink() {
  std::lock_guard lock(gSinkMutex);
  return gSink;
}

bool ShowNow(const TMessageBoxRequest& request) {
  // Hold a reference while the box is up so that a sink replaced meanwhile
  // stays alive until it returns.
  std::shared_ptr<TMessageSink> sink = LoadSink();
  if (sink) return sink->Show(request);
  return ConsoleSink().Show(request);
}

// Mutex guards the other three fields. Draining is true while a ShowQueuedReports call is working
// through Pending.
struct TReportQueue {
  std::mutex Mutex;
  std::deque<std::function<void()>> Pending;
  TReportWaker Waker;
  bool Draining = false;
};

TReportQueue& Queue() {
  static TReportQueue queue;
  return queue;
}

// Takes Show into the queue and wakes the GUI thread when reports made on
// this thread are queued; false (Show untouched) otherwise.
bool QueueForGuiThread(std::function<void()>& show) {
  TReportQueue& queue = Queue();
  std::lock_guard lock(queue.Mutex);
  // Tested under the same lock as the push, so nothing is queued once SetReportWaker has removed
  // the waker.
  if (!queue.Waker || IsMainThread()) return false;
  queue.Pending.push_back(std::move(show));
  // Under the lock, so that once SetReportWaker has replaced a waker (the GUI
  // going away) no worker is still inside the old one.
  queue.Waker();
  return true;
}

bool ShowThroughSink(const TMessageBoxRequest& request) {
  // Captures a copy of the request, because the caller's object may be gone when the queue runs
  // this.
  std::function<void()> later = [request] { ShowNow(request); };
  if (QueueForGuiThread(later)) return false;
  return ShowNow(request);
}

}  // namespace

bool TConsoleMessageSink::Show(const TMessageBoxRequest& request) {
  std::fprintf(stderr, "[%s] %s\n", request.Caption.c_str(), request.Text.c_str());
  std::fflush(stderr);
  return false;
}

bool RecordingMessageSink::Show(const TMessageBoxRequest& request) {
  std::lock_guard lock(FMutex);
  FRequests.push_back(request);
  return request.Kind == TMessageBoxKind::ErrorWithCheck && FCheckAnswer;
}

std::vector<TMessageBoxRequest> RecordingMessageSink::Requests() const {
  std::lock_guard lock(FMutex);
  return FRequests;
}

std::vector<std::string> RecordingMessageSink::Texts() const {
  std::lock_guard lock(FMutex);
  std::vector<std::string> texts;
  texts.reserve(FRequests.size());
  for (const auto& r : FRequests) texts.push_back(r.Text);
  return texts;
}

size_t RecordingMessageSink::Count() const {
  std::lock_guard lock(FMutex);
  return FRequests.size();
}

void RecordingMessageSink::Clear() {
  std::lock_guard lock(FMutex);
  FRequests.clear();
}

void RecordingMessageSink::SetCheckAnswer(bool ticked) {
  std::lock_guard lock(FMutex);
  FCheckAnswer = ticked;
}

std::shared_ptr<TMessageSink> SetMessageSink(std::shared_ptr<TMessageSink> sink) {
  std::lock_guard lock(gSinkMutex);
  std::swap(gSink, sink);
  return sink;
}

// FSink is declared before FPrevious and so exists when it is installed here.
ScopedRecordingSink::ScopedRecordingSink()
    : FSink(std::make_shared<RecordingMessageSink>()), FPrevious(SetMessageSink(FSink)) {}

// Nested guards must end in reverse order: if the outer one ended first, the inner one would put
// the outer's recording sink back.
ScopedRecordingSink::~ScopedRecordingSink() { SetMessageSink(FPrevious); }

std::string ApplicationTitle() {
  std::lock_guard lock(gTitleMutex);
  return gTitle;
}

void SetApplicationTitle(const std::string& title) {
  std::lock_guard lock(gTitleMutex);
  gTitle = title;
}

bool ShowMessageBoxRequest(const TMessageBoxRequest& request) { return ShowThroughSink(request); }

void PlainMessageBox(const std::string& text) {
  ShowThroughSink({TMessageBoxKind::Plain, ApplicationTitle(), text, 0, 0});
}

void SystemMessageBox(const std::string& caption, const std::string& text) {
  ShowThroughSink({TMessageBoxKind::System, caption, text, 0, 0});
}

void ErrorMessageBox(const std::string& text) { ShowThroughSink({TMessageBoxKind::Error, "Error", text, 0, 0}); }

void SetReportWaker(TReportWaker waker) {
  TReportQueue& queue = Queue();
  std::lock_guard lock(queue.Mutex);
  // Reports already in Pending stay there until ShowQueuedReports runs. The old waker ends up in
  // the parameter and is destroyed after the lock is released.
  std::swap(queue.Waker, waker);
}

bool ReportsQueuedOnThisThread() {
  TReportQueue& queue = Queue();
  std::lock_guard lock(queue.Mutex);
  return queue.Waker && !IsMainThread();
}

void ShowOnGuiThread(std::function<void()> show) {
  // A false result leaves the function unmoved, so it can still be called here.
  if (!QueueForGuiThread(show)) show();
}

void ShowQueuedReports() {
  if (!IsMainThread()) return;
  TReportQueue& queue = Queue();
  {
    std::lock_guard lock(queue.Mutex);
    if (queue.Draining) return;
    queue.Draining = true;
  }
  for (;;) {
    std::function<void()> next;
    {
      std::lock_guard lock(queue.Mutex);
      // The empty test and the reset of Draining share one lock: a report queued just afterwards
      // finds Draining false, so the call its waker prompts is not turned away.
      if (queue.Pending.empty()) {
        queue.Draining = false;
        return;
      }
      next = std::move(queue.Pending.front());
      queue.Pending.pop_front();
    }
    // The box runs unlocked so that workers can go on queueing. If it throws, Draining must be
    // reset or every later call would return at once; the reports behind it stay queued.
    try {
      next();
    } catch (...) {
      std::lock_guard lock(queue.Mutex);
      queue.Draining = false;
      throw;
    }
  }
}

size_t QueuedReportCount() {
  TReportQueue& queue = Queue();
  std::lock_guard lock(queue.Mutex);
  return queue.Pending.size();
}
