/*
 * Compares CreateUnitGammaFloatTransform with Little CMS's own cmsCreateTransform, bit for bit.
 * Probe builds one list of colours, and for each pair of profiles both transforms are made from
 * the same open profiles, formats and intent, then run over that list. The library's output is the
 * expected value, so no colour numbers are written down here.
 */
#include "colour/UnitGammaTransforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "colour/LcmsHandles.h"
#include "colour/LibColorSpaces.h"

namespace {

// Colours inside and around the unit cube, with every channel taking each
// of the edge values somewhere: zeros of both signs, the smallest floats,
// values near and beyond where the library's curves stop, infinities and
// not-a-number.
std::vector<float> Probe() {
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> edges = {0.0f,   -0.0f, std::numeric_limits<float>::denorm_min(), -1e-40f, 1e-30f, 1.0f,
                              -1.0f,  1e20f, 9.9e20f, 1e21f,  1.01e21f, 5e21f, 1e22f, -1e22f, 1.0001e22f,
                              -2e22f, 3e30f, inf,     -inf,   std::numeric_limits<float>::quiet_NaN()};
  std::vector<float> rgb;
  // The grid runs from -0.5 to 1.5 in steps of 0.05, 0.2 and 0.4 for the three channels: 41 * 11 *
  // 6 = 2706 colours.
  for (int i = 0; i <= 40; ++i)
    for (int j = 0; j <= 40; j += 4)
      for (int k = 0; k <= 40; k += 8) {
        const float v[3] = {-0.5f + i * 0.05f, -0.5f + j * 0.05f, -0.5f + k * 0.05f};
        rgb.insert(rgb.end(), v, v + 3);
      }
  for (size_t e = 0; e < edges.size(); ++e)
    for (int c = 0; c < 3; ++c) {
      float v[3] = {0.25f, 0.5f, 0.75f};
      v[c] = edges[e];
      rgb.insert(rgb.end(), v, v + 3);
      // Puts a second edge value into the next channel. As 7 and the 20 edges share no factor,
      // each edge serves once as partner per channel, and never beside itself: edge 0 meets edge
      // 3, edge 1 meets edge 10.
      v[(c + 1) % 3] = edges[(e * 7 + 3) % edges.size()];
      rgb.insert(rgb.end(), v, v + 3);
    }
  return rgb;
}

// Input and Output create a new profile at each call, and the caller has to close it.
struct TPair {
  const char* Name;
  cmsHPROFILE (*Input)();
  cmsHPROFILE (*Output)();
  cmsUInt32Number Intent;
};

cmsHPROFILE MakeSRGB() { return cmsCreate_sRGBProfile(); }

// Every channel's bits as the library's own transform gives them, whether a
// straight curve set sits at the start, the end, both ends or neither.
TEST(UnitGammaTransformsTest, GiveTheLibrarysOwnBitsForEveryValue) {
  const TPair pairs[] = {
      {"linear ProPhoto to sRGB", &CreateProPhotoLinearProfile, &MakeSRGB, INTENT_ABSOLUTE_COLORIMETRIC},
      {"sRGB to linear ProPhoto", &MakeSRGB, &CreateProPhotoLinearProfile, INTENT_ABSOLUTE_COLORIMETRIC},
      {"linear ProPhoto to linear sRGB", &CreateProPhotoLinearProfile, &CreateSRGBLinearProfile,
       INTENT_RELATIVE_COLORIMETRIC},
      {"linear sRGB to linear ProPhoto", &CreateSRGBLinearProfile, &CreateProPhotoLinearProfile, INTENT_PERCEPTUAL},
      {"sRGB to ProPhoto (no straight curve)", &MakeSRGB, &CreateProPhotoProfile, INTENT_ABSOLUTE_COLORIMETRIC},
  };
  const std::vector<float> in = Probe();
  // Counts colours, not floats, as cmsDoTransform expects; Probe adds three floats at a time.
  const auto count = static_cast<cmsUInt32Number>(in.size() / 3);
  for (const TPair& pair : pairs) {
    SCOPED_TRACE(pair.Name);
    TProfileHolder input(pair.Input()), output(pair.Output());
    ASSERT_TRUE(input && output);
    TTransformHolder library(
        cmsCreateTransform(input.get(), TYPE_RGB_FLT, output.get(), TYPE_RGB_FLT, pair.Intent, 0));
    TTransformHolder straight(
        CreateUnitGammaFloatTransform(input.get(), TYPE_RGB_FLT, output.get(), TYPE_RGB_FLT, pair.Intent, 0));
    ASSERT_TRUE(library && straight);
    std::vector<float> expected(in.size()), got(in.size());
    cmsDoTransform(library.get(), in.data(), expected.data(), count);
    cmsDoTransform(straight.get(), in.data(), got.data(), count);
    size_t differing = 0;
    for (size_t i = 0; i < in.size(); ++i)
      if (std::memcmp(&expected[i], &got[i], sizeof(float)) != 0 && ++differing <= 5)
        ADD_FAILURE() << "value " << i << " (in " << in[i] << "): " << expected[i] << " against " << got[i];
    // Reports the full number of mismatches, including those beyond the five printed.
    EXPECT_EQ(differing, 0u);
  }
}

}  // namespace
