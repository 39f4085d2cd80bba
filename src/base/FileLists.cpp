#include "base/FileLists.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/MiscPortable.h"
#include "base/MiscPortableFiles.h"
#include "base/RandomGenerator.h"
#include "base/WideStringList.h"
#include "platform/PlatformPaths.h"

namespace fs = std::filesystem;

namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

char SeparatorOf(const std::string& folder) { return folder.find('\\') != std::string::npos ? '\\' : '/'; }

std::string FoldAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::vector<std::string> SplitMasks(const std::string& masks) {
  std::vector<std::string> out;
  const int64_t n = CountFieldsSemicolon(masks);
  size_t start = 0;
  for (int64_t i = 0; i < n; ++i) {
    const size_t p = masks.find(';', start);
    const size_t end = p == std::string::npos ? masks.size() : p;
    out.push_back(masks.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

struct TEntry {
  std::string Name;
  bool Directory = false;
  bool Link = false;
};

// Entries of one folder in name order; empty when it cannot be read.
std::vector<TEntry> ListFolder(const std::string& folder) {
  std::vector<TEntry> entries;
  std::error_code ec;
  fs::directory_iterator it(ToNativePath(folder.empty() ? "." : folder), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    TEntry e;
    e.Name = it->path().filename().string();
    std::error_code ignored;
    e.Directory = it->is_directory(ignored);
    e.Link = it->is_symlink(ignored);
    entries.push_back(std::move(e));
  }
  std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return a.Name < b.Name; });
  return entries;
}

// Splits a mask into its folder (relative masks use Folder) and name pattern.
void ResolveMask(const std::string& folder, const std::string& mask, std::string& maskFolder, std::string& pattern) {
  const std::string own = ExtractFilePathW(mask);
  maskFolder = own.empty() ? folder : own;
  if (!own.empty() && !(own.size() >= 1 && IsSep(own[0])) && !(own.size() >= 2 && own[1] == ':'))
    maskFolder = folder + own;  // a relative sub-folder of the scanned folder
  pattern = ExtractFileNameW(mask);
  IncludeTrailingBackslashW(maskFolder);
}

void AddOnce(TWideStringList& list, const std::string& item) {
  if (list.IndexOf(item) < 0) list.Add(item);
}

void FindFilesIn(const std::string& folder, const std::vector<std::string>& masks, const std::string& namePart,
                 TWideStringList& list, bool includeDirs, bool recursive, int depth) {
  const char sep = SeparatorOf(folder);
  if (includeDirs || recursive) {
    if (includeDirs) {
      std::string up = folder + ".." + sep;
      CollapseDoubleSlashesW(up);
      AddOnce(list, up);
    }
    for (const TEntry& e : ListFolder(folder)) {
      if (!e.Directory) continue;
      std::string sub = folder + e.Name + sep;
      CollapseDoubleSlashesW(sub);
      if (includeDirs) AddOnce(list, sub);
      // A generous bound as a second guard against cycles through bind mounts.
      if (recursive && !e.Link && depth < 64)
        FindFilesIn(sub, SplitMasks(namePart), namePart, list, includeDirs, recursive, depth + 1);
    }
  }
  for (const std::string& mask : masks) {
    std::string maskFolder, pattern;
    ResolveMask(folder, mask, maskFolder, pattern);
    if (pattern.empty()) continue;
    for (const TEntry& e : ListFolder(maskFolder)) {
      if (!MatchesMask(e.Name, pattern)) continue;
      std::string item = maskFolder + e.Name;
      CollapseDoubleSlashesW(item);
      AddOnce(list, item);
    }
  }
}

std::vector<std::string> SortedFolderFiles(const std::string& fileName, const std::string& masks, std::string& folder) {
  folder = ExtractFilePathW(fileName);
  if (folder.empty()) {
    std::error_code ec;
    folder = fs::current_path(ec).string();
    IncludeTrailingBackslashW(folder);
  }
  std::vector<std::string> files;
  for (const std::string& mask : SplitMasks(masks)) FindFiles(folder + mask, files);
  std::stable_sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
    const std::string fa = FoldAscii(a), fb = FoldAscii(b);
    return fa != fb ? fa < fb : a < b;
  });
  return files;
}

int64_t PositionOf(const std::vector<std::string>& files, const std::string& folder, const std::string& fileName) {
  const std::string wanted = FoldAscii(folder + ExtractFileNameW(fileName));
  for (size_t i = 0; i < files.size(); ++i)
    if (FoldAscii(files[i]) == wanted) return static_cast<int64_t>(i);
  return -1;
}

}  // namespace

bool MatchesMask(const std::string& name, const std::string& mask) {
  const std::u16string n = UTF8ToUTF16(FoldAscii(name));
  std::u16string m = UTF8ToUTF16(FoldAscii(mask));
  if (m == u"*.*") m.resize(1);  // "*.*" means every name, with or without a dot
  // Iterative wildcard match with one back-tracking point per "*".
  size_t i = 0, j = 0, star = std::u16string::npos, mark = 0;
  while (i < n.size()) {
    if (j < m.size() && (m[j] == u'?' || m[j] == n[i])) {
      ++i;
      ++j;
    } else if (j < m.size() && m[j] == u'*') {
      star = j++;
      mark = i;
    } else if (star != std::u16string::npos) {
      j = star + 1;
      i = ++mark;
    } else {
      return false;
    }
  }
  while (j < m.size() && m[j] == u'*') ++j;
  return j == m.size();
}

void FindFilesW(const std::string& masks, TWideStringList& list, bool includeDirs, bool recursive) {
  std::vector<std::string> maskList = SplitMasks(masks);
  std::string folder = ExtractFilePathW(maskList.empty() ? std::string() : maskList[0]);
  IncludeTrailingBackslashW(folder);
  if (!maskList.empty()) maskList[0] = ExtractFileNameW(maskList[0]);
  const std::string namePart = ExtractFileNameW(masks);
  list.BeginUpdate();
  try {
    FindFilesIn(folder, maskList, namePart, list, includeDirs, recursive, 0);
  } catch (const std::exception&) {
    // A failing scan ends quietly; what was found stays.
  }
  list.EndUpdate();
}

void FindFiles(const std::string& masks, std::vector<std::string>& list) {
  std::vector<std::string> maskList = SplitMasks(masks);
  for (std::string& mask : maskList)
    if (!mask.empty() && IsSep(mask.back())) mask += '*';
  std::string folder = ExtractFilePathW(maskList.empty() ? std::string() : maskList[0]);
  IncludeTrailingBackslashW(folder);
  CollapseDoubleSlashes(folder);
  if (!maskList.empty()) maskList[0] = ExtractFileNameW(maskList[0]);
  try {
    for (const std::string& mask : maskList) {
      std::string maskFolder, pattern;
      ResolveMask(folder, mask, maskFolder, pattern);
      if (pattern.empty()) continue;
      for (const TEntry& e : ListFolder(maskFolder)) {
        if (e.Name.empty() || e.Name[0] == '.' || !MatchesMask(e.Name, pattern)) continue;
        const std::string item = maskFolder + e.Name;
        const std::string folded = FoldAscii(item);
        const bool present =
            std::any_of(list.begin(), list.end(), [&](const std::string& s) { return FoldAscii(s) == folded; });
        if (!present) list.push_back(item);
      }
    }
  } catch (const std::exception&) {
  }
}

void GetPrevFileInFolder(const std::string& fileName, const std::string& masks, std::string& result) {
  result.clear();
  std::string folder;
  const auto files = SortedFolderFiles(fileName, masks, folder);
  const int64_t p = PositionOf(files, folder, fileName);
  if (p > 0) result = files[static_cast<size_t>(p - 1)];
}

void GetNextFileInFolder(const std::string& fileName, const std::string& masks, std::string& result) {
  result.clear();
  std::string folder;
  const auto files = SortedFolderFiles(fileName, masks, folder);
  const int64_t p = PositionOf(files, folder, fileName);
  if (p >= 0 && static_cast<size_t>(p) + 1 < files.size()) result = files[static_cast<size_t>(p + 1)];
}

void GetRandomFileInFolder(const std::string& fileName, const std::string& masks, std::string& result) {
  result.clear();
  std::string folder;
  const auto files = SortedFolderFiles(fileName, masks, folder);
  if (files.empty()) return;
  result = files[static_cast<size_t>(RandomInt(static_cast<int32_t>(std::min<size_t>(files.size(), INT32_MAX))))];
}
