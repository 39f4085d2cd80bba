#pragma once
// Shared helpers of the test programs.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vantorel::test {

// The folder of third-party fixtures, or empty when it is not there.
std::filesystem::path SharedDataFolder();

// A test program's own runtime folder (Kind names the program's kind), made
// private to the user, which the runtime, state, settings and kernel cache
// folders of the process are set to, whatever the developer's shell has
// set: what tests write stays out of the real home folder.
std::filesystem::path UsePrivateFolders(const std::string& kind);
// Runs the test program's tests on this thread (the program's main thread),
// then removes Runtime, the folder UsePrivateFolders gave.
int RunTestsIn(const std::filesystem::path& runtime, int& argc, char** argv);

// A fresh folder removed again when the object goes.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return FPath; }
  std::filesystem::path operator/(const std::string& name) const { return FPath / name; }

private:
  std::filesystem::path FPath;
};

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  std::string FName;
  bool FHad = false;
  std::string FOld;
};

// Whether the OpenCL loader has a driver to offer on this machine, read from
// its own list of drivers; false when the environment names another list.
bool OpenCLDriverRegistered();

// While the object lives, the calling thread is held to the files' own
// permissions as an ordinary user is: a process run by root (as CI does)
// otherwise reads and writes every file and folder whatever its mode, so a
// read-only folder or an unreadable file could not be made. Only the calling
// thread is held, so the operation under test must run on it.
class ScopedOrdinaryFileRights {
public:
  ScopedOrdinaryFileRights();
  ~ScopedOrdinaryFileRights();
  ScopedOrdinaryFileRights(const ScopedOrdinaryFileRights&) = delete;
  ScopedOrdinaryFileRights& operator=(const ScopedOrdinaryFileRights&) = delete;

private:
  bool FDropped = false;
  unsigned FEffective = 0;
};

std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace vantorel::test

// Skips the current test when a fixture under the shared data folder is absent;
// otherwise yields its full path in `var`.
#define VANTOREL_REQUIRE_SHARED(var, relative)                                       \
  std::filesystem::path var = ::vantorel::test::SharedDataFolder() / (relative);     \
  if (::vantorel::test::SharedDataFolder().empty() || !std::filesystem::exists(var)) \
  GTEST_SKIP() << "third-party fixture not present: " << (relative)
