#include "base/MiscPortableFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <istream>
#include <system_error>

#include "platform/AtomicFileWrite.h"
#include "base/MiscPortable.h"
#include "platform/PlatformPaths.h"

namespace fs = std::filesystem;

namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

void DeleteWhileDoubled(std::string& s, const char* pair) {
  for (size_t pos; (pos = s.find(pair)) != std::string::npos;) s.erase(pos, 1);
}

// Byte offsets at which the UTF-8 characters of Text start.
std::vector<size_t> CharStarts(const std::string& text) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  return starts;
}

bool CharIs(const std::string& text, const std::vector<size_t>& starts, size_t index, char c) {
  const size_t begin = starts[index];
  const size_t end = index + 1 < starts.size() ? starts[index + 1] : text.size();
  return end - begin == 1 && text[begin] == c;
}

// Index of the last separator (including a drive letter's colon), or npos.
size_t LastSeparator(const std::string& path) {
  size_t last = std::string::npos;
  for (size_t i = 0; i < path.size(); ++i)
    if (IsSep(path[i])) last = i;
  const bool drive =
      path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (drive && (last == std::string::npos || last < 1)) last = 1;
  return last;
}

bool OpenForReading(const std::string& fileName, std::FILE*& file) {
  const fs::path native = ToNativePath(fileName);
  std::error_code ec;
  if (fileName.empty() || fs::is_directory(native, ec)) return false;
  file = std::fopen(native.c_str(), "rb");
  return file != nullptr;
}

// Reads up to Count bytes; the number actually read.
size_t ReadUpTo(std::FILE* file, char* out, size_t count) {
  size_t done = 0;
  while (done < count) {
    const size_t got = std::fread(out + done, 1, count - done, file);
    if (got == 0) break;
    done += got;
  }
  return done;
}

int64_t OpenFileSize(std::FILE* file) {
  if (fseeko(file, 0, SEEK_END) != 0) return -1;
  const off_t size = ftello(file);
  if (fseeko(file, 0, SEEK_SET) != 0) return -1;
  return size;
}

bool WriteWholeFile(const std::string& fileName, const char* data, size_t size, const TFileErrorProc& onError) {
  return WriteFileAtomically(ToNativePath(fileName), data, size, [&](const TFileWriteFailure& failure) {
    if (onError) onError((failure.Created ? "Failed to write file " : "Failed to create file ") + fileName);
  });
}

// --- desktop trash (freedesktop.org trash layout) --------------------

// Copies Source to a new Target whole or not at all, with Source's permission bits.
bool CopyFileWhole(const fs::path& source, const fs::path& target) {
  std::FILE* in = std::fopen(source.c_str(), "rb");
  if (in == nullptr) return false;
  const bool copied = WriteFileAtomically(target, [&](std::FILE* out) {
    std::vector<char> buffer(1 << 16);
    for (size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;)
      if (std::fwrite(buffer.data(), 1, got, out) != got) return false;
    return std::ferror(in) == 0;
  });
  std::fclose(in);
  std::error_code ec;
  if (copied) fs::permissions(target, fs::status(source, ec).permissions(), ec);
  return copied;
}

// Empty without a home: nothing is moved where other users could read it.
fs::path TrashFolder() {
  const fs::path data = XdgFolder("XDG_DATA_HOME", ".local/share");
  return data.empty() ? data : data / "Trash";
}

std::string EncodeTrashPath(const std::string& path) { return PercentEncode(path, "/"); }

std::string DeletionDateNow() {
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&t, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
  return buf;
}

}  // namespace

// --- path texts --------------------------------------------------------------

void IncludeTrailingBackslashA(std::string& path) {
  if (path.empty() || IsSep(path.back())) return;
  path += path.find('\\') != std::string::npos ? '\\' : '/';
}

void IncludeTrailingBackslashW(std::string& path) { IncludeTrailingBackslashA(path); }

void ExcludeTrailingBackslashA(std::string& path) {
  if (path.size() >= 2 && IsSep(path.back())) path.pop_back();
}

void ExcludeTrailingBackslashW(std::string& path) { ExcludeTrailingBackslashA(path); }

void SlashesToBackslashesW(std::string& path) {
  for (char& c : path)
    if (c == '/') c = '\\';
}

void CollapseDoubleSlashes(std::string& path) {
  DeleteWhileDoubled(path, "\\\\");
  DeleteWhileDoubled(path, "//");
  DeleteWhileDoubled(path, "\\/");
  DeleteWhileDoubled(path, "/\\");
}

void CollapseDoubleSlashesW(std::string& path) {
  DeleteWhileDoubled(path, "\\\\");
  DeleteWhileDoubled(path, "//");
}

std::string StripFileExt(const std::string& path) {
  const std::vector<size_t> starts = CharStarts(path);
  const size_t n = starts.size();
  if (n > 4 && CharIs(path, starts, n - 4, '.')) return path.substr(0, starts[n - 4]);
  if (n > 5 && CharIs(path, starts, n - 5, '.')) return path.substr(0, starts[n - 5]);
  return path;
}

std::string StripFileExtW(const std::string& path) { return StripFileExt(path); }

void StripFileExtTrimW(std::string& path) {
  while (path.size() > 1 && path.back() == ' ') path.pop_back();
  const std::vector<size_t> starts = CharStarts(path);
  const size_t n = starts.size();
  auto notBlank = [&](size_t i) { return !CharIs(path, starts, i, ' '); };
  if (n >= 5 && CharIs(path, starts, n - 4, '.') && notBlank(n - 3) && notBlank(n - 2)) {
    path.resize(starts[n - 4]);
  } else if (n >= 6 && CharIs(path, starts, n - 5, '.') && notBlank(n - 4) && notBlank(n - 3) && notBlank(n - 2)) {
    path.resize(starts[n - 5]);
  }
}

std::string ExtractFilePathW(const std::string& path) {
  const size_t p = LastSeparator(path);
  return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

std::string ExtractFileNameW(const std::string& path) {
  const size_t p = LastSeparator(path);
  return p == std::string::npos ? path : path.substr(p + 1);
}

std::string GetExeFolderW() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    const auto& args = CommandLineArguments();
    exe = fs::absolute(args.empty() ? fs::path() : fs::path(args[0]), ec);
  }
  std::string folder = exe.parent_path().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string GetExeFolder() { return GetExeFolderW(); }

// --- tests and folders -------------------------------------------------------

int32_t FileGetAttrW(const std::string& path) {
  if (path.empty()) return -1;
  const fs::path native = ToNativePath(path);
  std::error_code ec;
  const fs::file_status link = fs::symlink_status(native, ec);
  if (ec || !fs::exists(link)) return -1;
  const fs::file_status target = fs::status(native, ec);
  int32_t attr = 0;
  if (fs::is_directory(target))
    attr |= faDirectory;
  else
    attr |= faArchive;
  if (fs::is_symlink(link)) attr |= faSymLink;
  // Asked with the rights a write would be checked against (the effective ones).
  if (faccessat(AT_FDCWD, native.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES) attr |= faReadOnly;
  const std::string name = native.filename().string();
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") attr |= faHidden;
  return attr;
}

bool FileExistsW(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  const fs::file_status s = fs::status(ToNativePath(path), ec);
  return !ec && fs::exists(s) && !fs::is_directory(s);
}

bool DriveExists(const std::string& path) { return !path.empty() && IsSep(path[0]); }

bool DirectoryExistsW(const std::string& path) {
  if (path.empty()) return false;
  if (path.size() == 3 && path[1] == ':') return DriveExists(path);
  std::string p = path;
  ExcludeTrailingBackslashW(p);
  std::error_code ec;
  return fs::is_directory(ToNativePath(p), ec);
}

bool IsDirectoryPathW(const std::string& path) {
  return (!path.empty() && IsSep(path.back())) || DirectoryExistsW(path);
}

bool CreateDirW(const std::string& path) {
  std::string p = path;
  ExcludeTrailingBackslashW(p);
  if (p.empty()) return false;
  std::error_code ec;
  return fs::create_directory(ToNativePath(p), ec) && !ec;
}

bool ForceDirectoriesW(const std::string& path) {
  // A separator that stands first is the root: nothing to create there.
  for (size_t i = 1; i < path.size(); ++i) {
    if (!IsSep(path[i])) continue;
    const std::string prefix = path.substr(0, i + 1);
    if (IsSep(path[i - 1])) continue;  // "a//b": the doubled separator names no new folder
    if (!DirectoryExistsW(prefix) && !CreateDirW(prefix)) return false;
  }
  return true;
}

// --- whole files and streams -------------------------------------------------

bool SaveStringToFileW(const std::string& fileName, const std::string& data, const TFileErrorProc& onError) {
  return WriteWholeFile(fileName, data.data(), data.size(), onError);
}

bool SaveBufferToFileW(const std::string& fileName, const void* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return false;
  return WriteWholeFile(fileName, static_cast<const char*>(buffer), size, {});
}

bool LoadFileToStringW(const std::string& fileName, std::string& data) {
  std::FILE* file = nullptr;
  if (!OpenForReading(fileName, file)) return false;
  const int64_t size = OpenFileSize(file);
  if (size < 0) {
    std::fclose(file);
    return false;
  }
  std::string bytes(static_cast<size_t>(size), '\0');
  const size_t got = ReadUpTo(file, bytes.data(), bytes.size());
  std::fclose(file);
  bytes.resize(got);
  data = std::move(bytes);
  return got == static_cast<size_t>(size);
}

bool LoadFileToBufferW(const std::string& fileName, std::vector<uint8_t>& buffer, int64_t& size, int64_t maxSize) {
  std::FILE* file = nullptr;
  if (!OpenForReading(fileName, file)) return false;
  const int64_t fileSize = OpenFileSize(file);
  if (fileSize < 0 || maxSize < 0) {
    std::fclose(file);
    return false;
  }
  size = fileSize;
  if (maxSize == 0) maxSize = fileSize;
  buffer.assign(static_cast<size_t>(maxSize), 0);
  const size_t wanted = static_cast<size_t>(std::min(fileSize, maxSize));
  const size_t got = ReadUpTo(file, reinterpret_cast<char*>(buffer.data()), wanted);
  std::fclose(file);
  return got == wanted;
}

bool ReadStreamToString(std::istream& stream, std::string& data) {
  const auto here = stream.tellg();
  if (here < 0) return false;
  stream.seekg(0, std::ios::end);
  const auto end = stream.tellg();
  stream.seekg(here);
  if (end < 0) return false;
  const size_t size = static_cast<size_t>(end);
  data.assign(size, '\0');
  stream.read(data.data(), static_cast<std::streamsize>(size));
  const size_t got = static_cast<size_t>(stream.gcount());
  data.resize(got);
  return got == size;
}

bool DeleteFileByWideName(const std::string& fileName) {
  if (fileName.empty()) return false;
  const fs::path native = ToNativePath(fileName);
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(native, ec))) return false;
  return fs::remove(native, ec) && !ec;
}

bool DeleteToRecycleBin(void* /*ownerWindow*/, const std::string& fileName, bool /*confirm*/) {
  if (fileName.empty()) return false;
  std::error_code ec;
  const fs::path source = fs::absolute(ToNativePath(fileName), ec);
  if (ec || !fs::exists(fs::symlink_status(source, ec)) || fs::is_directory(source, ec)) return false;
  const fs::path trash = TrashFolder();
  if (trash.empty()) return false;
  const fs::path files = trash / "files";
  const fs::path info = trash / "info";
  fs::create_directories(files, ec);
  fs::create_directories(info, ec);
  if (!fs::is_directory(files, ec) || !fs::is_directory(info, ec)) return false;
  fs::permissions(trash, fs::perms::owner_all, fs::perm_options::replace, ec);

  // Reserve a unique name by creating its .trashinfo exclusively.
  const std::string stem = source.stem().string();
  const std::string ext = source.extension().string();
  for (int n = 1; n < 10000; ++n) {
    const std::string name = n == 1 ? source.filename().string() : stem + "." + std::to_string(n) + ext;
    const fs::path infoFile = info / (name + ".trashinfo");
    std::FILE* f = std::fopen(infoFile.c_str(), "wx");
    if (f == nullptr) {
      if (errno == EEXIST) continue;
      return false;
    }
    const std::string text =
        "[Trash Info]\nPath=" + EncodeTrashPath(source.string()) + "\nDeletionDate=" + DeletionDateNow() + "\n";
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const bool closed = std::fclose(f) == 0;
    const fs::path target = files / name;
    bool moved = false;
    if (written && closed && !fs::exists(fs::symlink_status(target, ec))) {
      fs::rename(source, target, ec);
      moved = !ec;
      if (!moved && ec == std::errc::cross_device_link) {
        // Another file system: copy, then delete the source only when the copy is whole.
        ec.clear();
        moved = CopyFileWhole(source, target) && fs::remove(source, ec);
        if (!moved) fs::remove(target, ec);
      }
    }
    if (!moved) fs::remove(infoFile, ec);
    return moved;
  }
  return false;
}

// --- command line ------------------------------------------------------------

std::string ParamStrW(int64_t index) {
  if (index == 0) {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) return exe.string();
  }
  const auto& args = CommandLineArguments();
  if (index < 0 || static_cast<uint64_t>(index) >= args.size()) return {};
  return args[static_cast<size_t>(index)];
}

size_t NextParamW(const std::string& commandLine, size_t pos, std::string& param) {
  const size_t n = commandLine.size();
  auto separator = [](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 32;
  };
  for (;;) {
    while (pos < n && separator(commandLine[pos])) ++pos;
    if (pos + 1 < n && commandLine[pos] == '"' && commandLine[pos + 1] == '"')
      pos += 2;
    else
      break;
  }
  param.clear();
  while (pos < n && commandLine[pos] != '\0' && !separator(commandLine[pos])) {
    if (commandLine[pos] == '"') {
      ++pos;
      while (pos < n && commandLine[pos] != '\0' && commandLine[pos] != '"') param += commandLine[pos++];
      if (pos < n && commandLine[pos] == '"') ++pos;
    } else {
      param += commandLine[pos++];
    }
  }
  return pos;
}
