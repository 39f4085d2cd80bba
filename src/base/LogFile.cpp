#include "base/LogFile.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "base/UniversalMessage.h"
#include "platform/PlatformPaths.h"

bool LogAppend(const std::filesystem::path& fileName, const std::string& line) {
  std::FILE* f = std::fopen(fileName.c_str(), "ab");
  if (!f) return false;
  bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
  ok = (std::fwrite("\r\n", 1, 2, f) == 2) && ok;
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

std::string LogTimestamp() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tmLocal{};
  localtime_r(&t, &tmLocal);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tmLocal.tm_year + 1900, tmLocal.tm_mon + 1,
                tmLocal.tm_mday, tmLocal.tm_hour, tmLocal.tm_min, tmLocal.tm_sec, static_cast<int>(ms));
  return buf;
}

bool LogAppendTimestamped(const std::filesystem::path& fileName, const std::string& text) {
  if (LogAppend(fileName, LogTimestamp() + " " + text)) return true;
  UniversalMessage("Exception in LogAppendTimestamped, Filename=" + fileName.string() + " Text: " + text);
  return false;
}

int64_t CountFileLines(const std::filesystem::path& fileName) {
  std::FILE* f = std::fopen(fileName.c_str(), "rb");
  if (!f) return 0;
  int64_t lines = 0;
  int prev = '\n';
  int c;
  // CR LF, lone CR and lone LF each end a line.
  while ((c = std::fgetc(f)) != EOF) {
    if (c == '\n') {
      if (prev != '\r') ++lines;
    } else if (c == '\r') {
      ++lines;
    }
    prev = c;
  }
  if (prev != '\n' && prev != '\r') ++lines;
  std::fclose(f);
  return lines;
}

std::filesystem::path ExceptionsLogPath() {
  const std::filesystem::path folder = UserLogFolder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder / "Exceptions.log";
}

bool LogException(const std::string& text) { return LogAppendTimestamped(ExceptionsLogPath(), text); }
