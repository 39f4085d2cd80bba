#pragma once
// Message boxes without Windows: every box the program shows goes through one
// replaceable sink, so that the GUI shows real dialogs, a console build prints,
// and tests record what would have been shown.
//
// A report never makes a worker wait for the user. Once the GUI has installed
// a waker (SetReportWaker), a box asked for on any thread but the GUI thread
// is queued, and the GUI thread shows the queued boxes one after another when
// its event loop runs ShowQueuedReports. So only the GUI thread ever asks the
// user anything: a question (a box whose answer the caller reads, such as the
// "Don't show me again." tick) asked on a worker is queued like any report and
// answered false, the answer that changes nothing, at once. Without a waker
// (console runs, tests) every thread hands its boxes straight to the sink.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

enum class TMessageBoxKind {
  Plain,          // application title as caption, one OK button
  System,         // system message box, caption chosen by the caller
  Error,          // caption "Error"
  ErrorWithCheck  // error dialog with a "Don't show me again." check box
};

struct TMessageBoxRequest {
  TMessageBoxKind Kind = TMessageBoxKind::Plain;
  std::string Caption;
  std::string Text;
  // Geometry of the error dialog with a check box; zero for other kinds.
  int Height = 0;
  int CheckTop = 0;
};

class TMessageSink {
public:
  virtual ~TMessageSink() = default;
  // Shows the box modally; returns the state of the check box for
  // ErrorWithCheck, false otherwise. Called on the GUI thread, or on any
  // thread while no waker is installed.
  virtual bool Show(const TMessageBoxRequest& request) = 0;
};

// Prints each box as one line on standard error.
class TConsoleMessageSink : public TMessageSink {
public:
  bool Show(const TMessageBoxRequest& request) override;
};

// Keeps every request; thread-safe. CheckAnswer is what the user "ticks".
class RecordingMessageSink : public TMessageSink {
public:
  bool Show(const TMessageBoxRequest& request) override;
  std::vector<TMessageBoxRequest> Requests() const;
  std::vector<std::string> Texts() const;
  size_t Count() const;
  void Clear();
  void SetCheckAnswer(bool ticked);

private:
  mutable std::mutex FMutex;
  std::vector<TMessageBoxRequest> FRequests;
  bool FCheckAnswer = false;
};

// Installs a sink (nullptr restores the console sink, the start value);
// returns the previous one.
std::shared_ptr<TMessageSink> SetMessageSink(std::shared_ptr<TMessageSink> sink);

// Installs a RecordingMessageSink for the lifetime of the guard.
class ScopedRecordingSink {
public:
  ScopedRecordingSink();
  ~ScopedRecordingSink();
  ScopedRecordingSink(const ScopedRecordingSink&) = delete;
  ScopedRecordingSink& operator=(const ScopedRecordingSink&) = delete;
  RecordingMessageSink& operator*() { return *FSink; }
  RecordingMessageSink* operator->() { return FSink.get(); }

private:
  std::shared_ptr<RecordingMessageSink> FSink;
  std::shared_ptr<TMessageSink> FPrevious;
};

// The application's title, the caption of the plain message box.
std::string ApplicationTitle();
void SetApplicationTitle(const std::string& title);

// Shows any request through the sink in force; returns the check-box state,
// or false at once when the request is queued for the GUI thread.
bool ShowMessageBoxRequest(const TMessageBoxRequest& request);

// Modal box with the application title as caption and one OK button.
void PlainMessageBox(const std::string& text);
// Modal system box without owner window.
void SystemMessageBox(const std::string& caption, const std::string& text);
// Modal box with the caption "Error".
void ErrorMessageBox(const std::string& text);

// Tells the GUI thread, without waiting for it, that reports are queued; it is
// called once for every queued report, and never after SetReportWaker has
// returned with another one. It runs under the queue's lock, so it must not
// report or touch the queue itself. An empty function stops the queueing.
using TReportWaker = std::function<void()>;
void SetReportWaker(TReportWaker waker);
// True when a box asked for on the calling thread would be queued.
bool ReportsQueuedOnThisThread();
// Queues Show for the GUI thread where reports are queued, otherwise runs it
// now. Show displays a box (or decides not to) and must not wait for anything
// but the user.
void ShowOnGuiThread(std::function<void()> show);
// Runs the queued reports in order on the calling thread, the GUI thread,
// including those queued while it runs; on any other thread it does nothing.
// A call made while a queued box is up
// (from that box's own event loop) returns at once, so that the boxes come
// one after another instead of piling up.
void ShowQueuedReports();
size_t QueuedReportCount();
