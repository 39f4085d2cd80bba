#include "platform/ScreenScaleRule.h"

#include <algorithm>

namespace {

// The desktop the windows are laid out for.
constexpr QSize LaidOutFor(1920, 1080);

}  // namespace

int32_t ScaleForScreenSize(QSize pixels) {
  if (pixels.width() <= 0 || pixels.height() <= 0) return 1;
  const int32_t across = pixels.width() / LaidOutFor.width(), down = pixels.height() / LaidOutFor.height();
  return std::max(1, std::min(across, down));
}
