// Draws the demo image the program grades when `make run` finds no display:
// a 16-bit sRGB TIFF with a band of hues from pale to vivid above a sky-like
// gradient, a row of skin and foliage tones and a grey ramp, so that a grade
// shows on every kind of colour. Usage: vantorel_make_demo_image <file.tif>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "base/Images64.h"
#include "colour/ColorHSL.h"
#include "colour/ICCProfileBlob.h"
#include "io/Images_FreeImage.h"

namespace {

constexpr int32_t Width = 480;
constexpr int32_t Height = 320;

uint16_t Word(double v) { return static_cast<uint16_t>(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0)); }

void Put(TImage64& image, int32_t x, int32_t y, double r, double g, double b) {
  TRGBAPixel64& p = image.Data[static_cast<int64_t>(y) * image.Width + x];
  p = TRGBAPixel64{Word(r), Word(g), Word(b), 65535};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <file.tif>\n", argv[0]);
    return 2;
  }
  TImage64 image{};
  if (!TImage64::Alloc(image, Width, Height)) return 1;
  // Muted and natural tones: skin, foliage, sand, stone, water, brick.
  const double swatches[][3] = {{0.80, 0.60, 0.50}, {0.55, 0.40, 0.30}, {0.35, 0.45, 0.25}, {0.75, 0.70, 0.55},
                                {0.50, 0.50, 0.48}, {0.30, 0.45, 0.55}, {0.60, 0.30, 0.25}, {0.45, 0.35, 0.50}};
  for (int32_t y = 0; y < Height; ++y)
    for (int32_t x = 0; x < Width; ++x) {
      const double u = x / static_cast<double>(Width - 1);
      float r = 0, g = 0, b = 0;
      if (y < 160) {
        // Hues across, saturation rising downwards, mid lightness.
        const double sat = 0.15 + 0.7 * y / 159.0;
        HSLToRGB(r, g, b, static_cast<float>(u), static_cast<float>(sat), 0.5f);
        Put(image, x, y, r, g, b);
      } else if (y < 220) {
        // A pale sky fading into haze.
        const double t = (y - 160) / 59.0;
        Put(image, x, y, 0.45 + 0.4 * t, 0.60 + 0.3 * t, 0.85 + 0.05 * t - 0.1 * u);
      } else if (y < 280) {
        const double* c = swatches[std::min<int32_t>(7, x * 8 / Width)];
        Put(image, x, y, c[0], c[1], c[2]);
      } else {
        Put(image, x, y, u, u, u);
      }
    }
  TICCProfileBlob profile;
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  const bool haveProfile = SaveProfileToBlob(srgb, profile);
  cmsCloseProfile(srgb);
  const bool ok = haveProfile && SaveImage64ToFile(image, argv[1], profile);
  TImage64::Dispose(image);
  if (!ok) {
    std::fprintf(stderr, "could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
