#pragma once
// Message boxes without Windows: every box the program shows goes through one
// replaceable sink, so that the GUI shows real dialogs, a console build prints,
// and tests record what would have been shown.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

enum class TMessageBoxKind {
  Plain,   // application title as caption, one OK button
  System,  // system message box, caption chosen by the caller
  Error,   // caption "Error"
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
  // ErrorWithCheck, false otherwise.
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

// Shows any request through the sink in force; returns the check-box state.
bool ShowMessageBoxRequest(const TMessageBoxRequest& request);

// Modal box with the application title as caption and one OK button.
void PlainMessageBox(const std::string& text);
// Modal system box without owner window.
void SystemMessageBox(const std::string& caption, const std::string& text);
// Modal box with the caption "Error".
void ErrorMessageBox(const std::string& text);
