#include "platform/AtomicFileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#include "platform/TerminationSignals.h"

namespace fs = std::filesystem;

namespace {

// Long names leave room for the temporary's additions within NAME_MAX (255).
constexpr size_t kMaxTempStemBytes = 200;

// A symbolic link is followed, so that the link stays and what it points to
// is replaced; a dangling link is replaced itself.
fs::path ResolveTarget(const fs::path& fileName) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(fileName, ec))) return fileName;
  fs::path real = fs::canonical(fileName, ec);
  return ec ? fileName : real;
}

std::string RandomSuffix() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string s(6, ' ');
  for (char& c : s) c = kChars[random() % (sizeof kChars - 1)];
  return s;
}

std::string ClippedStem(const fs::path& target) {
  std::string stem = target.stem().string();
  if (stem.size() <= kMaxTempStemBytes) return stem;
  size_t cut = kMaxTempStemBytes;
  while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;  // whole UTF-8 characters
  return stem.substr(0, cut);
}

// Creates the temporary file exclusively, armed for removal on a termination
// signal before it exists; the kernel applies the umask to 0666 as it does
// for any new file. -1 with errno set on failure.
int CreateTemporary(const fs::path& target, fs::path& temp, std::optional<TRemovedOnTermination>& removal) {
  const fs::path folder = target.parent_path();
  const std::string stem = "." + ClippedStem(target) + ".tmp";
  const std::string ext = target.extension().string();
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = folder / (stem + RandomSuffix() + ext);
    removal.emplace(temp);
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    const int error = errno;
    // Another file's name: it is none of this write's to remove.
    removal.reset();
    errno = error;
    if (error != EEXIST) return -1;
  }
  return -1;
}

// A replaced file keeps who owns it and who may read it; refusals (another
// user's file) are not errors, the new content matters more.
void TakeOverAttributes(int fd, const struct stat& old) {
  if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
    [[maybe_unused]] const int ignored = ::fchown(fd, old.st_uid, old.st_gid);
  }
  ::fchmod(fd, old.st_mode & 07777);
}

// Makes the rename itself survive a crash; best effort, the data is safe already.
void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Owns the temporary file until it has taken the target's place.
class TTemporaryFile {
public:
  ~TTemporaryFile() {
    if (FFile != nullptr) {
      std::fclose(FFile);  // closes FFd too
    } else if (FFd >= 0) {
      ::close(FFd);
    }
    if (!FPath.empty()) ::unlink(FPath.c_str());
  }
  int FFd = -1;
  std::FILE* FFile = nullptr;
  fs::path FPath;
  // Disarmed only after the file is gone or has taken the target's place.
  std::optional<TRemovedOnTermination> FRemoval;
};

int ErrnoOr(int fallback) { return errno != 0 ? errno : fallback; }

}  // namespace

bool WriteFileAtomically(const fs::path& fileName, const TFileContentWriter& write,
                         const TFileWriteFailureProc& onFailure) {
  auto fail = [&](bool created, int error) {
    if (onFailure) onFailure(TFileWriteFailure{created, error});
    return false;
  };
  const fs::path target = ResolveTarget(fileName);
  struct stat old {};
  const bool replacing = ::stat(target.c_str(), &old) == 0;
  if (replacing && S_ISDIR(old.st_mode)) return fail(false, EISDIR);
  // A file the user may not write stays protected, as it was when files were
  // overwritten in place; the rename alone would not ask. Asked with the
  // rights the write itself goes by (the effective ones).
  if (replacing && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return fail(false, ErrnoOr(EACCES));

  TTemporaryFile temp;
  temp.FFd = CreateTemporary(target, temp.FPath, temp.FRemoval);
  if (temp.FFd < 0) {
    const int error = ErrnoOr(EIO);
    temp.FPath.clear();
    return fail(false, error);
  }
  if (replacing) TakeOverAttributes(temp.FFd, old);
  temp.FFile = ::fdopen(temp.FFd, "w+b");
  if (temp.FFile == nullptr) return fail(true, ErrnoOr(EIO));

  errno = 0;
  if (!write(temp.FFile) || std::ferror(temp.FFile)) return fail(true, ErrnoOr(EIO));
  if (std::fflush(temp.FFile) != 0 || ::fsync(temp.FFd) != 0) return fail(true, ErrnoOr(EIO));
  const int closed = std::fclose(temp.FFile);
  temp.FFile = nullptr;
  temp.FFd = -1;
  if (closed != 0) return fail(true, ErrnoOr(EIO));
  if (::rename(temp.FPath.c_str(), target.c_str()) != 0) return fail(true, ErrnoOr(EIO));
  temp.FPath.clear();
  SyncFolder(target.parent_path());
  return true;
}

bool WriteFileAtomically(const fs::path& fileName, const void* data, size_t size,
                         const TFileWriteFailureProc& onFailure) {
  return WriteFileAtomically(
      fileName, [&](std::FILE* file) { return size == 0 || std::fwrite(data, 1, size, file) == size; }, onFailure);
}

bool WriteFileAtomically(const fs::path& fileName, std::string_view data, const TFileWriteFailureProc& onFailure) {
  return WriteFileAtomically(fileName, data.data(), data.size(), onFailure);
}
