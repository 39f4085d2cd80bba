/*
 * Finds the program's folders from environment variables with fallbacks, and keeps the command
 * line. The log, settings and data folders go through XdgFolder, which asks UserHomeFolder only
 * when its variable is unset or empty. An empty path means "not to be had" and is passed up
 * unchanged, so callers must test for it before appending a name. Of the folders named here, only
 * the private temporary one is created; the others may not exist yet.
 */
#include "platform/PlatformPaths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

namespace {

// A variable that is set but empty counts as unset.
std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : fallback;
}

std::mutex gArgsMutex;
std::vector<std::string> gArgs;
bool gArgsSet = false;

// Each argument in /proc/self/cmdline ends with a NUL, so "a", NUL, NUL, "b", NUL gives "a", ""
// and "b": empty arguments keep their place. An unreadable file gives an empty list.
std::vector<std::string> ReadOwnCommandLine() {
  std::vector<std::string> args;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string cur;
  for (char c : all) {
    if (c == '\0') {
      args.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) args.push_back(cur);
  return args;
}

}  // namespace

std::string TempFolderPath() {
  // The loop below strips trailing separators but keeps the last character, so "/tmp//" becomes
  // "/tmp" while "/" stays "/".
  std::string t = EnvOr("TEMP", EnvOr("TMPDIR", "/tmp"));
  while (t.size() > 1 && (t.back() == '/' || t.back() == '\\')) t.pop_back();
  return t;
}

std::filesystem::path PrivateTempFolder(std::string* problem) {
  const std::string folder = TempFolderPath() + "/vantorel-" + std::to_string(::getuid());
  auto fail = [&](const std::string& why) {
    if (problem) *problem = folder + ": " + why;
    return std::filesystem::path();
  };
  // EEXIST is no failure here: a folder that already stands must pass the same checks below as a
  // new one.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(std::strerror(errno));
  struct stat st {};
  // lstat does not follow links, so a link to a folder fails the S_ISDIR test.
  if (::lstat(folder.c_str(), &st) != 0) return fail(std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return fail("not a folder");
  if (st.st_uid != ::getuid()) return fail("owned by another user");
  // Any group or other bit refuses the folder: 0700 & 077 is 0, but 0750 & 077 is 050.
  if ((st.st_mode & 077) != 0) return fail("open to other users");
  return std::filesystem::path(folder);
}

std::filesystem::path UserHomeFolder(std::string* problem) {
  std::string home = EnvOr("HOME", "");
  if (home.empty()) {
    // A service or a cron job may start the program without HOME: the
    // user's entry in the password database names the home then.
    struct passwd entry {};
    struct passwd* found = nullptr;
    // The strings of the entry lie in this buffer, so the home name is copied out while it still
    // exists.
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
      home = found->pw_dir;
    if (home.empty()) {
      if (problem) *problem = "HOME is not set and the password database names no home for this user";
      return {};
    }
  }
  // A home that is not there (a service account's /nonexistent) is not
  // made: nothing of the program's belongs there.
  struct stat st {};
  if (::stat(home.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (problem) *problem = "the home folder " + home + " is not there";
    return {};
  }
  return std::filesystem::path(home);
}

std::filesystem::path XdgFolder(const char* variable, const char* belowHome) {
  const char* v = std::getenv(variable);
  if (v && *v) return std::filesystem::path(v);
  const std::filesystem::path home = UserHomeFolder();
  // Appending to an empty home would give a relative path such as ".config", which would land in
  // the current folder.
  return home.empty() ? home : home / belowHome;
}

std::filesystem::path UserLogFolder() {
  const std::filesystem::path base = XdgFolder("XDG_STATE_HOME", ".local/state");
  return base.empty() ? base : base / "Vantorel";
}

std::filesystem::path UserConfigFolder() {
  const std::filesystem::path base = XdgFolder("XDG_CONFIG_HOME", ".config");
  return base.empty() ? base : base / "Vantorel";
}

std::vector<std::filesystem::path> DataFolders() {
  std::vector<std::filesystem::path> folders;
  if (std::filesystem::path home = XdgFolder("XDG_DATA_HOME", ".local/share"); !home.empty())
    folders.push_back(std::move(home));
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  const std::string list = (dirs && *dirs) ? dirs : "/usr/local/share:/usr/share";
  // Empty items are skipped: "a::b" gives "a" and "b". A missing colon is taken as the end of the
  // list, and the step past it ends the loop.
  for (size_t start = 0; start <= list.size();) {
    const size_t colon = std::min(list.find(':', start), list.size());
    if (colon > start) folders.emplace_back(list.substr(start, colon - start));
    start = colon + 1;
  }
  return folders;
}

std::filesystem::path ToNativePath(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  return std::filesystem::path(p);
}

const std::vector<std::string>& CommandLineArguments() {
  std::lock_guard lock(gArgsMutex);
  // The flag decides, not emptiness, so a list set to empty stays empty and is not read from the
  // process.
  if (!gArgsSet) {
    gArgs = ReadOwnCommandLine();
    gArgsSet = true;
  }
  return gArgs;
}

void SetCommandLineArguments(int argc, const char* const* argv) {
  std::vector<std::string> args;
  // A null entry becomes an empty string, so later arguments keep their index.
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  SetCommandLineArguments(std::move(args));
}

void SetCommandLineArguments(std::vector<std::string> args) {
  std::lock_guard lock(gArgsMutex);
  gArgs = std::move(args);
  gArgsSet = true;
}
