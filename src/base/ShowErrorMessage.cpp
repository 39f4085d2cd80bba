#include "base/ShowErrorMessage.h"

#include <algorithm>
#include <atomic>

#include "base/DebugLog.h"
#include "platform/PlatformMessages.h"

namespace {
std::atomic<bool> gSuppressed{false};

// Runs where the user can be asked: on the GUI thread, or on any thread while
// reports are not queued.
void AskWhetherToSuppress(const TMessageBoxRequest& request) {
  // A box queued before the user silenced them is not shown any more.
  if (gSuppressed.load()) return;
  if (ShowMessageBoxRequest(request)) gSuppressed.store(true);
}

}  // namespace

void ShowErrorMessageOnce(const std::string& caption, const std::string& text) {
  if (gSuppressed.load()) return;
  const int lineFeeds = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  TMessageBoxRequest request;
  request.Kind = TMessageBoxKind::ErrorWithCheck;
  request.Caption = caption;
  request.Text = text;
  // The check box sits under the text, which grows by 12 pixels a line.
  request.Height = 145 + 12 * lineFeeds;
  request.CheckTop = 119 + 12 * lineFeeds;
  if (ReportsQueuedOnThisThread() && DebugMode.load())
    DebugLogAdd(
        "ShowErrorMessageOnce from a worker: queued for the GUI thread, not silenced until the user answers: " + text,
        0);
  ShowOnGuiThread([request] { AskWhetherToSuppress(request); });
}

bool ErrorMessagesSuppressed() { return gSuppressed.load(); }

void ResetErrorMessageSuppression() { gSuppressed.store(false); }
