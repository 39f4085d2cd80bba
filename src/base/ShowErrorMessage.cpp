#include "base/ShowErrorMessage.h"

#include <algorithm>
#include <atomic>

#include "platform/PlatformMessages.h"

namespace {
std::atomic<bool> gSuppressed{false};
}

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
  gSuppressed.store(ShowMessageBoxRequest(request));
}

bool ErrorMessagesSuppressed() { return gSuppressed.load(); }

void ResetErrorMessageSuppression() { gSuppressed.store(false); }
