/*
 * Fills an image with a hue wheel, pixel by pixel: the angle around the centre picks the hue and
 * the distance sets the saturation. Both wheels share the same centre, radius and angle, and
 * overwrite the whole image, corners included.
 */
#include "colour/ColorWheelImages.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/MiscPortable.h"
#include "colour/ColorHSL.h"

namespace {

struct WheelFrame {
  int32_t R, Cx, Cy;
};

WheelFrame Frame(const TImage32& image) {
  // A one-pixel image would have radius 0; its single pixel is the centre.
  return {std::max(std::min(image.Width, image.Height) / 2, 1), image.Width / 2, image.Height / 2};
}

// The angle of (x, y) around the centre: 0 straight down, growing clockwise
// on screen (towards -x first), in (-pi, pi].
double WheelAngle(const WheelFrame& f, int32_t x, int32_t y) { return std::atan2(double(f.Cx) - x, double(y) - f.Cy); }

}  // namespace

void DrawColorWheel(TImage32& image) {
  if (!image.Data || image.Width <= 0 || image.Height <= 0) return;
  const WheelFrame f = Frame(image);
  for (int32_t y = 0; y < image.Height; ++y)
    for (int32_t x = 0; x < image.Width; ++x) {
      const double dx = double(x) - f.Cx, dy = double(y) - f.Cy;
      const double dist = std::sqrt(dx * dx + dy * dy) / f.R / 1.03;
      // Rounds to whole degrees in -180..180; the shift below brings the negative half to
      // 180..359.
      int64_t hue = RoundHalfEven(WheelAngle(f, x, y) * 360 / 2 / std::numbers::pi);
      if (hue < 0) hue += 360;
      // Saturation grows up to dist 0.5 and value falls from there: 0.25 gives s = 0.5, v = 1, and
      // 0.75 gives s = 1, v = 0.5.
      const double v = std::clamp((1 - dist) * 2, 0.0, 1.0);
      const double s = std::min(2 * dist, 1.0);
      image.Data[int64_t{y} * image.Width + x] =
          HSVToColor(static_cast<float>(hue), static_cast<float>(s), static_cast<float>(v)) | 0xFF000000u;
    }
}

void DrawColorCircle(TImage32& image, int32_t lightness) {
  if (!image.Data || image.Width <= 0 || image.Height <= 0) return;
  const WheelFrame f = Frame(image);
  const int l = lightness * 240 / 256;
  const double r2 = double(f.R) * f.R;
  for (int32_t y = 0; y < image.Height; ++y)
    for (int32_t x = 0; x < image.Width; ++x) {
      const double dx = double(x) - f.Cx, dy = double(y) - f.Cy;
      const float q = static_cast<float>((dx * dx + dy * dy) / r2);
      const double s = (double(q) + std::sqrt(double(q))) / 2;
      int64_t hue = RoundHalfEven(WheelAngle(f, x, y) * 256 / 2 / std::numbers::pi);
      if (hue < 0) hue += 256;
      // In the corners q exceeds 1, so the saturation has to be capped at 255.
      const int sat = static_cast<int>(std::min<int64_t>(RoundHalfEven(s * 255), 255));
      image.Data[int64_t{y} * image.Width + x] = HSLToRGB8(static_cast<int>(hue), sat, l) | 0xFF000000u;
    }
}
