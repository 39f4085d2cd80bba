#pragma once
// The LUTs and the base profile the ICC and DCP export benchmarks and the
// byte comparison of exported profiles share.

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "lut/Lib3DLUT.h"
#include "lut/dng_camera_profile.h"

namespace profile_export {

// Every node of an N-level LUT from Grade(x, y, z, out), red fastest.
template <class Grade>
void FillLut(T3DLut& lut, int n, Grade grade) {
  lut.SetSize(n);
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        double out[3];
        grade(r / double(n - 1), g / double(n - 1), b / double(n - 1), out);
        const int k = r + n * (g + n * b);
        lut.R[k] = float(out[0]);
        lut.G[k] = float(out[1]);
        lut.B[k] = float(out[2]);
      }
}

// A grade that bends colours, lifts the shadows and twists two hues: every
// part of the writers' fits has work to do.
inline void MakeGrade(T3DLut& lut, int n) {
  FillLut(lut, n, [](double x, double y, double z, double out[3]) {
    const double grey = (x + y + z) / 3, tone = 0.9 * std::pow(grey, 0.95) + 0.02;
    out[0] = tone + 1.15 * (x - grey) + 0.05 * (y - z);
    out[1] = tone + 1.1 * (y - grey);
    out[2] = tone + 0.95 * (z - grey) - 0.03 * (x - y);
  });
}

// Saturation 1.2 with Rec. 709 luma, as the text-format export bench bakes.
inline void MakeSaturation(T3DLut& lut, int n) {
  FillLut(lut, n, [](double x, double y, double z, double out[3]) {
    const double luma = 0.2126 * x + 0.7152 * y + 0.0722 * z;
    out[0] = luma + 1.2 * (x - luma);
    out[1] = luma + 1.2 * (y - luma);
    out[2] = luma + 1.2 * (z - luma);
  });
}

// The fixture folder: VANTOREL_SHARED_DATA from the environment, else the
// one the build was configured with.
inline std::filesystem::path SharedData() {
  if (const char* env = std::getenv("VANTOREL_SHARED_DATA")) return env;
  return VANTOREL_SHARED_DATA;
}

// The Nikon D850 camera profile of the shared fixtures (a hue/sat map and a
// look table to inherit); false when it is not there.
inline bool LoadNikonBase(TDNGCameraProfile& base) {
  const std::filesystem::path file = SharedData() / "rawtherapee-dcp/NIKON D850.dcp";
  std::ifstream in(file, std::ios::binary);
  return in && base.LoadFromStream(in);
}

}  // namespace profile_export
