/*
 * Appends lines to log files and counts the lines of a text file. LogException finds the
 * exceptions log, LogAppendTimestamped puts the time before the text, and LogAppend opens, checks,
 * writes and closes the file anew for each line, so no descriptor is kept between calls.
 */
#include "base/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "base/UniversalMessage.h"
#include "platform/PlatformPaths.h"

namespace {

// Writes all of Bytes; false on the first failed write.
bool WriteAll(int fd, std::string_view bytes) {
  // A write may take only part of the bytes or be interrupted by a signal, so the rest is tried
  // again.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

bool LogAppend(const std::filesystem::path& fileName, const std::string& line, std::string_view lineEnd) {
  // A link planted where the log goes is never followed, and a log is
  // readable by its user alone: it may hold paths and names of the user's
  // files.
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat st {};
  // Asked of the open descriptor, so the answer concerns the very file written to.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid();
  // The mode given to open counts only for a new file; an existing one is narrowed here, before
  // the line goes in.
  if (ok && (st.st_mode & 077) != 0) ok = ::fchmod(fd, 0600) == 0;
  if (ok) ok = WriteAll(fd, std::string(line).append(lineEnd));
  ok = (::close(fd) == 0) && ok;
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
  // Starting as if after a line end makes an empty file count 0.
  int prev = '\n';
  int c;
  // CR LF, lone CR and lone LF each end a line.
  while ((c = std::fgetc(f)) != EOF) {
    if (c == '\n') {
      // The CR before this LF was already counted.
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
  if (folder.empty()) return folder;
  std::error_code ec;
  // If the folder cannot be made, the append fails on opening instead.
  std::filesystem::create_directories(folder, ec);
  return folder / "Exceptions.log";
}

bool LogException(const std::string& text) {
  const std::filesystem::path file = ExceptionsLogPath();
  return !file.empty() && LogAppendTimestamped(file, text);
}
