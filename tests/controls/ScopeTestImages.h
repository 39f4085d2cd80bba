#pragma once
// Small images for the statistics, scope and plot tests: built from a list
// of pixels, and a report recorder.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/ImageHolder.h"
#include "base/Images.h"
#include "base/ShowMessageUniversal.h"

namespace vantorel::test {

// An opaque (or given alpha) pixel 0xAARRGGBB.
constexpr uint32_t Px(int r, int g, int b, int a = 255) {
  return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

inline TImage32Holder ImageOf(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
  TImage32Holder image(width, height);
  for (int64_t i = 0; i < image.I.Size; ++i) image.I.Data[i] = pixels[static_cast<size_t>(i) % pixels.size()];
  return image;
}

inline TImage32Holder RowOf(std::initializer_list<uint32_t> pixels) {
  return ImageOf(static_cast<int32_t>(pixels.size()), 1, std::vector<uint32_t>(pixels));
}

inline std::vector<std::string>& RecordedReports() {
  static std::vector<std::string> reports;
  return reports;
}

// Collects the reports made while it lives.
class ReportLog {
public:
  ReportLog() : FPrevious(SetShowMessageProc([](const std::string& t) { RecordedReports().push_back(t); })) {
    RecordedReports().clear();
  }
  ~ReportLog() { SetShowMessageProc(FPrevious); }
  const std::vector<std::string>& Texts() const { return RecordedReports(); }

private:
  TShowMessageProc FPrevious;
};

// Channel bytes of a pixel.
inline int RedOf(uint32_t p) { return (p >> 16) & 0xFF; }
inline int GreenOf(uint32_t p) { return (p >> 8) & 0xFF; }
inline int BlueOf(uint32_t p) { return p & 0xFF; }

}  // namespace vantorel::test
