#include "platform/PlatformMessages.h"

#include <atomic>
#include <cstdio>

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

bool ShowThroughSink(const TMessageBoxRequest& request) {
  // Hold a reference while the box is up so that a sink replaced meanwhile
  // stays alive until it returns.
  std::shared_ptr<TMessageSink> sink = LoadSink();
  if (sink) return sink->Show(request);
  return ConsoleSink().Show(request);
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

ScopedRecordingSink::ScopedRecordingSink()
    : FSink(std::make_shared<RecordingMessageSink>()), FPrevious(SetMessageSink(FSink)) {}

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

void ErrorMessageBox(const std::string& text) {
  ShowThroughSink({TMessageBoxKind::Error, "Error", text, 0, 0});
}
