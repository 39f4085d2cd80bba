#include "base/MiscPortableGUI.h"

#include <stdexcept>

#include "base/WideStringList.h"
#include "platform/PlatformDrops.h"
#include "platform/PlatformKeys.h"
#include "platform/PlatformPaths.h"
#include "platform/PlatformProcess.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string Trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

}  // namespace

std::string GetTempDirW() {
  std::string dir = TempFolderPath();
  while (dir.size() > 1 && IsSeparator(dir.back())) dir.pop_back();
  return dir;
}

std::string GetSpecialFolderW(int csidl) {
  std::string path;
  switch (csidl) {
    case CSIDL_DESKTOP:
      path = XdgFolder("XDG_DESKTOP_DIR", "Desktop").string();
      break;
    case CSIDL_PERSONAL:
      path = XdgFolder("XDG_DOCUMENTS_DIR", "Documents").string();
      break;
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
      path = XdgFolder("XDG_DATA_HOME", ".local/share").string();
      break;
    case CSIDL_MYPICTURES:
      path = XdgFolder("XDG_PICTURES_DIR", "Pictures").string();
      break;
    case CSIDL_PROFILE:
      path = UserHomeFolder().string();
      break;
    default:
      throw std::runtime_error("Shell function SHGetSpecialFolderPath fails.");
  }
  path = Trimmed(path);
  if (path.empty()) throw std::runtime_error("Shell function SHGetSpecialFolderPath return an empty string.");
  if (!IsSeparator(path.back())) path += '/';
  return path;
}

std::string GetAppDataFolderW() { return GetSpecialFolderW(CSIDL_APPDATA); }

bool IsShiftDown() { return KeyStateDown(VK_SHIFT); }
bool IsCtrlDown() { return KeyStateDown(VK_CONTROL); }
bool IsAltDown() { return KeyStateDown(VK_MENU) || KeyStateDown(VK_LMENU) || KeyStateDown(VK_RMENU); }
bool IsSpaceDown() { return KeyStateDown(VK_SPACE); }

void MinimizePathForCanvas(const std::string& path, const TTextWidthFunc& textWidth, int maxWidth,
                           std::string& result) {
  result = path;
  // Windows-style paths keep their backslashes; others use "/".
  const char sep = path.find('\\') != std::string::npos ? '\\' : '/';
  const std::string ellipsis = std::string("...") + sep;
  const size_t cut = path.find_last_of("/\\");
  std::string dir = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  std::string drive;
  if (dir.size() >= 2 && dir[1] == ':') {
    drive = dir.substr(0, 2);
    dir.erase(0, 2);
  }
  const std::string rootEllipsis = std::string(1, sep) + ellipsis;
  while (!dir.empty() || !drive.empty()) {
    if (!textWidth || textWidth(result) <= maxWidth) break;
    if (dir == rootEllipsis) {
      drive.clear();
      dir = ellipsis;
    } else if (!dir.empty()) {
      if (dir.size() == 1 && IsSeparator(dir[0])) {
        dir.clear();
      } else {
        std::string lead;
        if (IsSeparator(dir[0])) {
          lead = dir.substr(0, 1);
          dir.erase(0, 1);
        }
        // An earlier "...\" goes before the next folder is cut.
        if (!dir.empty() && dir[0] == '.') dir.erase(0, std::min<size_t>(4, dir.size()));
        const size_t slash = dir.find_first_of("/\\");
        dir = slash == std::string::npos ? std::string() : ellipsis + dir.substr(slash + 1);
        dir = lead + dir;
      }
    } else {
      drive.clear();
    }
    result = drive + dir + name;
  }
}

int32_t RectWidth(const TRect& r) { return r.Right - r.Left; }
int32_t RectHeight(const TRect& r) { return r.Bottom - r.Top; }

void CenterRectIn(const TRect& outer, const TRect& inner, TRect& result) {
  const int32_t w = RectWidth(inner), h = RectHeight(inner);
  result.Left = outer.Left + (RectWidth(outer) - w) / 2;
  result.Top = outer.Top + (RectHeight(outer) - h) / 2;
  result.Right = result.Left + w;
  result.Bottom = result.Top + h;
}

std::unique_ptr<TWideStringList> GetDroppedFiles(const QMimeData& drop) {
  auto list = std::make_unique<TWideStringList>();
  for (const std::string& name : DroppedFileNames(drop)) list->Add(name);
  return list;
}

void RunProgram(const std::string& fileOrUrl) { OpenWithAssociatedProgram(fileOrUrl); }

int64_t GetProcessMemoryUsage() {
  const int64_t bytes = ProcessPrivateBytes();
  if (bytes < 0) throw std::runtime_error("The process memory counters cannot be read.");
  return bytes;
}
