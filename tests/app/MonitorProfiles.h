#pragma once
// Monitor profiles as a colour-managed desktop hands them over: displays
// with sRGB's red and blue and a green of their own, named, and their
// bytes as the root window's _ICC_PROFILE carries them.

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "colour/LcmsHandles.h"
#include "colour/LibColorSpaces.h"

namespace vantorel::test {

inline TProfileHolder MonitorProfile(const std::string& description, double greenX, double greenY) {
  cmsCIExyYTRIPLE primaries = {{0.66, 0.32, 1}, {greenX, greenY, 1}, {0.15, 0.06, 1}};
  cmsCIExyY white = {0.3127, 0.3290, 1};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  TProfileHolder p(cmsCreateRGBProfile(&white, &primaries, curves));
  cmsFreeToneCurve(gamma);
  SetProfileDescription(p.get(), description);
  return p;
}

inline std::vector<uint8_t> ProfileBytes(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  EXPECT_TRUE(cmsSaveProfileToMem(profile, nullptr, &size));
  std::vector<uint8_t> bytes(size);
  EXPECT_TRUE(cmsSaveProfileToMem(profile, bytes.data(), &size));
  return bytes;
}

}  // namespace vantorel::test
