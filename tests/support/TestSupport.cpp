/*
 * Gives test programs private folders, scoped changes to the environment and to the thread's file
 * rights, and small file helpers. A program calls UsePrivateFolders first, so that the variables
 * are set before the tests run, and passes the folder on to RunTestsIn, which deletes it
 * afterwards. The scoped classes record the earlier state in their constructor and put it back in
 * their destructor.
 */
#include "support/TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/PlatformThreads.h"

namespace vantorel::test {

std::filesystem::path SharedDataFolder() {
  std::filesystem::path p(VANTOREL_SHARED_DATA);
  std::error_code ec;
  return std::filesystem::is_directory(p, ec) ? p : std::filesystem::path();
}

std::filesystem::path UsePrivateFolders(const std::string& kind) {
  const std::filesystem::path runtime =
      std::filesystem::temp_directory_path() / ("vantorel-" + kind + "-" + std::to_string(getpid()));
  std::filesystem::create_directories(runtime);
  // The mode of a new folder depends on the umask, so it is set outright to 0700, owner only, as a
  // runtime folder must be.
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  setenv("XDG_STATE_HOME", (runtime / "state").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (runtime / "config").c_str(), 1);
  // pocl reads its kernel cache folder once per process, so it must outlive
  // every test that builds a kernel.
  setenv("POCL_CACHE_DIR", (runtime / "pocl").c_str(), 1);
  return runtime;
}

TempDir::TempDir() {
  std::random_device rd;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    FPath = base / ("vantorel-test-" + std::to_string(rd()));
    std::error_code ec;
    // True comes back only when this call made the folder; a name already taken gives false and
    // another number is drawn.
    if (std::filesystem::create_directory(FPath, ec)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(FPath, ec);
}

bool OpenCLDriverRegistered() {
  if (const char* vendors = std::getenv("OCL_ICD_VENDORS"); vendors && *vendors) return false;
  std::error_code ec;
  // With the error code passed, a missing folder gives an empty loop and so false, not an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator("/etc/OpenCL/vendors", ec))
    if (entry.path().extension() == ".icd") return true;
  return false;
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : FName(name) {
  // The old value is copied before setenv, which may invalidate getenv's pointer. FHad tells a
  // variable that was set but empty from one that was unset.
  if (const char* old = std::getenv(name)) {
    FHad = true;
    FOld = old;
  }
  setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (FHad)
    setenv(FName.c_str(), FOld.c_str(), 1);
  else
    unsetenv(FName.c_str());
}

int RunTestsIn(const std::filesystem::path& runtime, int& argc, char** argv) {
  MarkMainThread();
  ::testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(runtime, ec);
  return rc;
}

namespace {

// The two rights that let a privileged thread past a file's mode.
constexpr unsigned kFileOverrideRights = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

// Version 3 of the interface splits the rights over two 32-bit words, hence the array of two; pid
// 0 in the header means the calling thread.
bool ThreadRights(__user_cap_data_struct (&data)[2]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return syscall(SYS_capget, &header, data) == 0;
}

bool SetThreadRights(__user_cap_data_struct (&data)[2]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

ScopedOrdinaryFileRights::ScopedOrdinaryFileRights() {
  __user_cap_data_struct data[2]{};
  if (!ThreadRights(data)) {
    ADD_FAILURE() << "the thread's rights could not be read";
    return;
  }
  FEffective = data[0].effective;
  // An ordinary user's thread has neither right, so FDropped stays false and the destructor
  // changes nothing.
  if ((FEffective & kFileOverrideRights) == 0) return;
  // The two rights are numbers 1 and 2, so the mask is 2 | 4 = 6, all in the first word. Only the
  // effective set is cut: the permitted set keeps them, which lets the destructor raise them
  // again.
  data[0].effective &= ~kFileOverrideRights;
  FDropped = SetThreadRights(data);
  if (!FDropped) ADD_FAILURE() << "the thread keeps the right to pass over file permissions";
}

ScopedOrdinaryFileRights::~ScopedOrdinaryFileRights() {
  if (!FDropped) return;
  __user_cap_data_struct data[2]{};
  if (!ThreadRights(data)) return;
  data[0].effective = FEffective;
  SetThreadRights(data);
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace vantorel::test
