#include "lut/formats/IccLut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../LutTestSupport.h"
#include "base/ImageHolder.h"
#include "base/Images64.h"
#include "colour/LcmsHandles.h"
#include "platform/PlatformMessages.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using luttest::LutReadersTest;
using luttest::Node;

constexpr int kLevels = 81;  // the identity image's steps a channel

bool HaveTransicc() { return std::system("command -v transicc >/dev/null 2>&1") == 0; }

// Camera input profiles: RawTherapee's (the Sigma matrix profiles and a few
// LUT-based ones) and the ImBack camera's from the shared fixtures.
std::vector<fs::path> InputProfiles() {
  std::vector<fs::path> all;
  const fs::path rt = "/usr/share/rawtherapee/iccprofiles/input";
  if (fs::is_directory(rt))
    for (const auto& e : fs::directory_iterator(rt)) all.push_back(e.path());
  std::sort(all.begin(), all.end());
  std::vector<fs::path> chosen;
  int others = 0;
  for (const fs::path& p : all) {
    const std::string name = p.filename().string();
    if (name.rfind("sd1", 0) == 0 || name.rfind("sd14", 0) == 0 || (p.extension() == ".icc" && others++ % 6 == 0))
      chosen.push_back(p);
  }
  const fs::path shared = vantorel::test::SharedDataFolder();
  if (!shared.empty() && fs::exists(shared / "imbraw2dng" / "ImBack ImB35mm.icc"))
    chosen.push_back(shared / "imbraw2dng" / "ImBack ImB35mm.icc");
  return chosen;
}

// Little CMS's own calculator, in floating point and unbounded, on 0..255
// RGB triples; its answers clipped to 0..255 as a 16-bit image clips them.
std::vector<std::array<double, 3>> Transicc(const fs::path& profile, const std::vector<std::array<double, 3>>& in,
                                            const vantorel::test::TempDir& dir) {
  std::ostringstream text;
  text.precision(10);
  for (const auto& c : in) text << c[0] << ' ' << c[1] << ' ' << c[2] << '\n';
  vantorel::test::WriteFileBytes(dir / "in.txt", text.str());
  const std::string command = "transicc -n -t0 -i'" + profile.string() + "' < '" + (dir / "in.txt").string() + "' > '" +
                              (dir / "out.txt").string() + "' 2>/dev/null";
  std::vector<std::array<double, 3>> out;
  if (std::system(command.c_str()) != 0) return out;
  std::istringstream answers(vantorel::test::ReadFileBytes(dir / "out.txt"));
  std::array<double, 3> c;
  while (answers >> c[0] >> c[1] >> c[2]) {
    for (double& v : c) v = std::clamp(v, 0.0, 255.0);
    out.push_back(c);
  }
  return out;
}

TEST(IccInputProfiles, NodesAgreeWithTransicc) {
  if (!HaveTransicc()) GTEST_SKIP() << "transicc (liblcms2-utils) is not installed";
  const std::vector<fs::path> profiles = InputProfiles();
  if (profiles.empty()) GTEST_SKIP() << "no camera input profiles (rawtherapee-data, shared fixtures) present";
  ScopedRecordingSink boxes;
  vantorel::test::TempDir dir;
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> level(0, kLevels - 1);
  const struct {
    TGammaProfileId Gamma;
    bool Gamma18;
  } encodings[] = {{0, false}, {1, true}};
  int compared = 0;
  for (size_t i = 0; i < profiles.size(); ++i) {
    const fs::path& profile = profiles[i];
    const auto& enc = encodings[i % 2];
    T3DLut lut;
    TReport report;
    ASSERT_TRUE(ICCTo3DLUT(profile, lut, nullptr, report, enc.Gamma, enc.Gamma18)) << profile;
    ASSERT_EQ(lut.NumLevels, kLevels);
    // The camera data each node was made from.
    TImage64Holder q;
    TImage64::MakeHaldIdentity(q.I, 9);
    ASSERT_TRUE(q.I.Data);
    PrepareIccCameraData(q.I, enc.Gamma, enc.Gamma18);
    std::vector<int> nodes;
    std::vector<std::array<double, 3>> in;
    for (int k = 0; k < 300; ++k) {
      const int node = level(rng) + kLevels * (level(rng) + kLevels * level(rng));
      nodes.push_back(node);
      const TRGBAPixel64& p = q.I.Data[node];
      in.push_back({p.R * 255.0 / 65535.0, p.G * 255.0 / 65535.0, p.B * 255.0 / 65535.0});
    }
    const auto want = Transicc(profile, in, dir);
    ASSERT_EQ(want.size(), in.size()) << profile;
    double worst = 0;
    for (size_t k = 0; k < nodes.size(); ++k) {
      const float got[3] = {lut.R[nodes[k]], lut.G[nodes[k]], lut.B[nodes[k]]};
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::fabs(got[c] * 255.0 - want[k][c]));
    }
    EXPECT_LE(worst, 0.5) << profile << " (8-bit code values)";
    ++compared;
  }
  EXPECT_EQ(boxes->Count(), 0u);
  EXPECT_GE(compared, 3);
}

TEST_F(LutReadersTest, AbstractIccProfileMatchesDirectTransformAndDisplayProfilesAreRefused) {
  const char* cine = "/usr/share/color/icc/CineLogCurve.icc";
  if (!std::filesystem::exists(cine)) GTEST_SKIP() << "icc-profiles-free not installed";
  T3DLut lut;
  TReport report;
  ASSERT_TRUE(ICCTo3DLUT(cine, lut, nullptr, report, 0, false));
  ASSERT_EQ(lut.NumLevels, 81);
  // The same chain directly through Little CMS, node by node, unoptimised
  // as the loader runs it.
  const cmsUInt32Number exact = cmsFLAGS_NOOPTIMIZE;
  TProfileHolder srgb(cmsCreate_sRGBProfile());
  TProfileHolder lab(cmsCreateLab2Profile(cmsD50_xyY()));
  TProfileHolder abst(cmsOpenProfileFromFile(cine, "r"));
  TTransformHolder t1(
      cmsCreateTransform(srgb.get(), TYPE_RGB_16, lab.get(), TYPE_Lab_16, INTENT_ABSOLUTE_COLORIMETRIC, exact));
  cmsHPROFILE chain2[3] = {lab.get(), abst.get(), lab.get()};
  TTransformHolder t2(
      cmsCreateMultiprofileTransform(chain2, 3, TYPE_Lab_16, TYPE_Lab_16, INTENT_ABSOLUTE_COLORIMETRIC, exact));
  TTransformHolder t3(
      cmsCreateTransform(lab.get(), TYPE_Lab_16, srgb.get(), TYPE_RGB_16, INTENT_ABSOLUTE_COLORIMETRIC, exact));
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> level(0, 80);
  int worst = 0;
  for (int i = 0; i < 2000; ++i) {
    const int r = level(rng), g = level(rng), b = level(rng);
    uint16_t in[3] = {static_cast<uint16_t>(r * 65535 / 80), static_cast<uint16_t>(g * 65535 / 80),
                      static_cast<uint16_t>(b * 65535 / 80)};
    uint16_t labv[3], labw[3], out[3];
    cmsDoTransform(t1.get(), in, labv, 1);
    cmsDoTransform(t2.get(), labv, labw, 1);
    cmsDoTransform(t3.get(), labw, out, 1);
    const float* planes[3] = {lut.R.get(), lut.G.get(), lut.B.get()};
    for (int c = 0; c < 3; ++c)
      worst =
          std::max(worst, std::abs(static_cast<int>(std::lround(Node(planes[c], lut, r, g, b) * 65535.0f)) - out[c]));
  }
  EXPECT_LE(worst, 1);

  // A display profile is neither abstract nor input.
  const char* display = "/usr/share/color/icc/sRGB.icc";
  T3DLut untouched;
  TReport refused;
  EXPECT_FALSE(ICCTo3DLUT(display, untouched, nullptr, refused, 0, false));
  ASSERT_FALSE(refused.Empty());
  EXPECT_EQ(refused.Entries().back().Text,
            std::string("Can't load profile from ") + display + ": not Abstract or Input class!");
  EXPECT_EQ(untouched.NumLevels, 0);
  // Truncated bytes: "File corrupt?".
  EXPECT_FALSE(ICCTo3DLUTFromStream(std::string(100, 'x'), "bad.icc", untouched, nullptr, true, 0, false));
  EXPECT_EQ(FSink->Texts().back(), "Can't load profile from bad.icc: File corrupt?");
  FSink->Clear();
  EXPECT_FALSE(ICCTo3DLUTFromStream(std::string(100, 'x'), "bad.icc", untouched, nullptr, false, 0, false));
  EXPECT_EQ(FSink->Count(), 0u);
}

}  // namespace
