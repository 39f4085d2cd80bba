#pragma once
// The headless platform's screens as its configuration file describes them
// (QT_QPA_PLATFORM=offscreen:configfile=<file>): each Width x Height control
// pixels, side by side from X, at Scale device pixels to a control pixel.
// The tests and the benchmarks open their windows on such screens.

#include <string>
#include <vector>

namespace vantorel::harness {

struct TOffscreenScreen {
  std::string Name;
  int X = 0;
  int Width = 0, Height = 0;
  int Scale = 1;
};

inline std::string OffscreenScreensConfig(const std::vector<TOffscreenScreen>& screens) {
  std::string text = "{\"screens\": [";
  for (size_t i = 0; i < screens.size(); ++i) {
    const TOffscreenScreen& s = screens[i];
    if (i > 0) text += ", ";
    text += "{\"name\": \"" + s.Name + "\", \"x\": " + std::to_string(s.X) + ", \"y\": 0, \"width\": " +
            std::to_string(s.Width) + ", \"height\": " + std::to_string(s.Height) +
            ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": " + std::to_string(s.Scale) + "}";
  }
  return text + "]}\n";
}

}  // namespace vantorel::harness
