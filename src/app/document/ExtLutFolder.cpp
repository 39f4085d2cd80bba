#include "app/document/ExtLutFolder.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "base/FileLists.h"
#include "base/MiscPortable.h"

namespace fs = std::filesystem;

TIndexDraw IndexDrawFrom(std::mt19937_64& engine) {
  return [&engine](size_t n) {
    if (n <= 1) return size_t(0);
    return std::uniform_int_distribution<size_t>(0, n - 1)(engine);
  };
}

namespace {

// The LUT files of the folder of Current, sorted as the stepping commands sort.
std::vector<std::string> FolderLuts(const std::string& current) {
  std::vector<std::string> files;
  const fs::path folder = fs::path(current).parent_path();
  std::string masks = ExtLutFolderMasks;
  if (!folder.empty()) masks = (folder / "").string() + masks;
  FindFiles(masks, files);
  std::sort(files.begin(), files.end(),
            [](const std::string& a, const std::string& b) { return UpperAscii(a) < UpperAscii(b); });
  return files;
}

bool SameFile(const std::string& a, const std::string& b) { return UpperAscii(a) == UpperAscii(b); }

}  // namespace

TExtLutStepResult StepExtLutFolder(const std::string& current, TExtLutStep step, const TIndexDraw& draw) {
  TExtLutStepResult result;
  if (current.empty()) return result;
  std::string found;
  if (step == TExtLutStep::Previous) {
    GetPrevFileInFolder(current, ExtLutFolderMasks, found);
  } else if (step == TExtLutStep::Next) {
    GetNextFileInFolder(current, ExtLutFolderMasks, found);
  } else {
    const std::vector<std::string> files = FolderLuts(current);
    if (!files.empty() && draw) {
      do {
        found = files[std::min(draw(files.size()), files.size() - 1)];
        ++result.Draws;
      } while (SameFile(found, current) && result.Draws < ExtLutRandomDraws);
    }
  }
  if (!found.empty() && !SameFile(found, current)) result.File = found;
  return result;
}

std::string ExtLutStepFailureText(TExtLutStep step) {
  switch (step) {
    case TExtLutStep::Previous:
      return "No LUT found prior to current Ext. LUT";
    case TExtLutStep::Next:
      return "No LUT found after the current Ext. LUT";
    case TExtLutStep::Random:
      break;
  }
  return "No LUT found in the current Ext. LUT folder";
}

TExtLutReadout ExtLutReadout(const std::string& name, bool empty, int64_t presetBytes, const TTextWidthFunc& textWidth,
                             int maxWidth, bool suffixOwnLine) {
  TExtLutReadout r;
  r.HasPreset = presetBytes >= 0;
  if (name.empty() || empty) {
    r.Caption = r.Hint = "[No 3DLUT loaded]";
    return r;
  }
  const std::string suffix =
      r.HasPreset ? " [Preset " + std::to_string(presetBytes / 1024) + " kb]" : std::string(" [No preset]");
  std::string shortName = name;
  if (textWidth) {
    const int room = suffixOwnLine ? maxWidth : maxWidth - textWidth(suffix);
    MinimizePathForCanvas(name, textWidth, room, shortName);
    // A name without folders to leave out loses letters from its middle.
    for (size_t keep = shortName.size(); textWidth(shortName) > room && keep > 4;) {
      --keep;
      const size_t head = (keep + 1) / 2, tail = keep - head;
      shortName = name.substr(0, head) + "..." + name.substr(name.size() - tail);
    }
  }
  r.Caption = suffixOwnLine ? shortName + "\n" + suffix.substr(1) : shortName + suffix;
  r.Hint = name;
  return r;
}
