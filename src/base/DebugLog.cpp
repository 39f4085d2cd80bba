#include "base/DebugLog.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>

#include "base/LogFile.h"
#include "base/MiscPortable.h"
#include "base/UniversalMessage.h"
#include "platform/PlatformMessages.h"
#include "platform/PlatformPaths.h"
#include "platform/PlatformThreads.h"

std::atomic<bool> DebugMode{false};
std::atomic<int64_t> DebugLogLevel{0};
std::atomic<int64_t> DebugLogBusy{0};

namespace {

std::mutex gNameMutex;
std::string gProgramName;

void DeleteWhileDoubled(std::string& s, const char* pair) {
  for (size_t pos; (pos = s.find(pair)) != std::string::npos;) s.erase(pos, 1);
}

// The module initialisation reads the command line before anything logs.
[[maybe_unused]] const bool gInitialised = (InitDebugMode(), true);

}  // namespace

void SetDebugLogProgramName(const std::string& name) {
  std::string n;
  for (char c : name)
    if (c != ' ') n += c;
  std::lock_guard lock(gNameMutex);
  gProgramName = n;
}

std::string DebugLogProgramName() {
  std::lock_guard lock(gNameMutex);
  return gProgramName;
}

std::string DebugLogFilePath() {
  std::string folder = PrivateTempFolder().string();
  if (folder.empty()) return {};
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  std::string path = folder + "\\" + DebugLogProgramName() + "_debug.log";
  DeleteWhileDoubled(path, "\\\\");
  DeleteWhileDoubled(path, "//");
  DeleteWhileDoubled(path, "\\/");
  DeleteWhileDoubled(path, "/\\");
  return path;
}

void DebugLog(const std::string& text, int delta) {
  if (DebugMode.load()) DebugLogAdd(text, delta);
}

void DebugLogAdd(const std::string& text, int delta) {
  const std::string name = DebugLogProgramName();
  if (name.empty()) {
    PlainMessageBox("DebugLogAdd - Program name not set for " + text);
    return;
  }
  int waits = 0;
  while (DebugLogBusy.load() > 0) {
    if (waits == 100) {
      UniversalMessage("DebugLogAdd - block timeout");
      break;
    }
    SleepMs(10);
    ++waits;
  }
  ++DebugLogBusy;
  // The log goes only to the user's private folder in the temporary folder;
  // without one the line is dropped.
  if (const std::string path = DebugLogFilePath(); !path.empty()) {
    int64_t level;
    if (delta < 0)
      level = (DebugLogLevel += delta);
    else
      level = DebugLogLevel.load();
    std::string line = LogTimestamp();
    line += IsMainThread() ? " [M] " : " [s] ";
    if (level > 0) line.append(static_cast<size_t>(level) * 3, ' ');
    line += text;
    LogAppend(ToNativePath(path), line);
    if (delta > 0) DebugLogLevel += delta;
  }
  --DebugLogBusy;
}

void InitDebugModeFrom(const std::vector<std::string>& args) {
  if (DebugMode.load()) return;
  for (size_t i = 1; i <= 3 && i < args.size(); ++i) {
    std::string p = args[i];
    const size_t cut = p.find_last_of("\\/:");
    if (cut != std::string::npos) p = p.substr(cut + 1);
    p = UpperAscii(p);
    if (p == "DEBUG" || p == "DEBUG.TXT") DebugMode.store(true);
  }
}

void InitDebugMode() { InitDebugModeFrom(CommandLineArguments()); }

void ResetDebugLogState() {
  DebugMode.store(false);
  DebugLogLevel.store(0);
  DebugLogBusy.store(0);
  std::lock_guard lock(gNameMutex);
  gProgramName.clear();
}
