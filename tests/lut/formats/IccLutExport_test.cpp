// The exported ICC profiles, judged by Little CMS's own transicc and read
// back by our ICC reader.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../LutTestSupport.h"
#include "base/ImageRowWorkers.h"
#include "colour/LcmsHandles.h"
#include "colour/LibColorSpaces.h"
#include "colour/LogGamma.h"
#include "lut/formats/IccLut.h"
#include "lut/formats/LutExport.h"
#include "lut/formats/LutWriterSupport.h"
#include "platform/PlatformMessages.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using vantorel::test::TempDir;

namespace {

bool HaveTransicc() { return std::system("command -v transicc >/dev/null 2>&1") == 0; }

using TTriples = std::vector<std::array<double, 3>>;

// Runs transicc on the triples (one per line) and reads its terse output.
bool Transicc(const TempDir& dir, const std::string& flags, const TTriples& in, TTriples& out) {
  {
    std::ofstream f(dir / "in.txt");
    f.precision(9);
    for (const auto& t : in) f << t[0] << " " << t[1] << " " << t[2] << "\n";
  }
  const std::string cmd =
      "cd '" + dir.Path().string() + "' && transicc -n " + flags + " < in.txt > out.txt 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return false;
  std::ifstream f(dir / "out.txt");
  out.clear();
  std::array<double, 3> t;
  while (f >> t[0] >> t[1] >> t[2]) out.push_back(t);
  return out.size() == in.size();
}

// A grade that bends colours and keeps greys grey, and black black: Little
// CMS forces black point compensation on perceptual transforms into a
// version 4 profile (its own sRGB), so a lifted black comes back down to 0
// in transicc and in our reader alike, which no profile can prevent.
void MakeGrade(T3DLut& lut, int n) {
  luttest::MakeGreyKeepingGrade(lut, n, {0.9, 0.95, 0.0, {1.2, 1.1, 0.9}, 0.1, 0.05});
}

TTriples RandomRgb255(size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> v(0, 255);
  TTriples t(count);
  for (auto& c : t) c = {double(v(rng)), double(v(rng)), double(v(rng))};
  return t;
}

// What the LUT makes of an sRGB colour of 0..255 values, in 0..255.
std::array<double, 3> Graded(const T3DLut& lut, const std::array<double, 3>& rgb) {
  float r = float(rgb[0] / 255), g = float(rgb[1] / 255), b = float(rgb[2] / 255);
  lut.ProcessColorTetrahedralSingle(r, g, b);
  return {255.0 * std::clamp(r, 0.0f, 1.0f), 255.0 * std::clamp(g, 0.0f, 1.0f), 255.0 * std::clamp(b, 0.0f, 1.0f)};
}

struct Spread {
  double Worst = 0;
  double Share4 = 0;  // of colours within 4 codes
};

Spread Compare(const T3DLut& lut, const TTriples& in, const TTriples& out) {
  Spread s;
  size_t within = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    const auto want = Graded(lut, in[i]);
    double d = 0;
    // transicc works unbounded; an image clips.
    for (int c = 0; c < 3; ++c) d = std::max(d, std::fabs(std::clamp(out[i][c], 0.0, 255.0) - want[c]));
    s.Worst = std::max(s.Worst, d);
    within += d <= 4;
  }
  s.Share4 = double(within) / in.size();
  return s;
}

fs::path ExportIcc(const T3DLut& lut, const TempDir& dir, TIccLutClass type) {
  TIccLutExportOptions icc;
  icc.Type = type;
  TLutExportOptions options;
  options.FormatOptions = icc;
  const fs::path file = dir / "p.icc";
  EXPECT_TRUE(ExportLutToFile(lut, file, options));
  return file;
}

TEST(IccExport, AbstractProfileAppliesTheLutThroughLab) {
  if (!HaveTransicc()) GTEST_SKIP() << "transicc (liblcms2-utils) not installed";
  TempDir dir;
  T3DLut lut;
  MakeGrade(lut, 64);
  const fs::path file = ExportIcc(lut, dir, TIccLutClass::Abstract);
  const TTriples rgb = RandomRgb255(1000, 1);
  TTriples lab, edited, back;
  ASSERT_TRUE(Transicc(dir, "-i '*sRGB' -o '*Lab'", rgb, lab));
  ASSERT_TRUE(Transicc(dir, "-l '" + file.string() + "'", lab, edited));
  ASSERT_TRUE(Transicc(dir, "-i '*Lab' -o '*sRGB'", edited, back));
  const Spread s = Compare(lut, rgb, back);
  EXPECT_GE(s.Share4, 0.99);
  EXPECT_LE(s.Worst, 6.0);
}

class IccDeviceExport : public ::testing::TestWithParam<TIccLutClass> {};

// sRGB colours into the profile as output: its B2A0 applies the LUT.
TEST_P(IccDeviceExport, OutputDirectionAppliesTheLut) {
  if (!HaveTransicc()) GTEST_SKIP() << "transicc (liblcms2-utils) not installed";
  TempDir dir;
  T3DLut lut;
  MakeGrade(lut, 64);
  const fs::path file = ExportIcc(lut, dir, GetParam());
  const TTriples rgb = RandomRgb255(1000, 2);
  TTriples out;
  ASSERT_TRUE(Transicc(dir, "-i '*sRGB' -o '" + file.string() + "'", rgb, out));
  const Spread s = Compare(lut, rgb, out);
  EXPECT_GE(s.Share4, 0.99);
  EXPECT_LE(s.Worst, 6.0);
}

// The identity through a display profile: the Lab grid and the linear
// device values with their offset and output curves lose under a code.
TEST(IccExport, IdentityDisplayProfileIsTheIdentity) {
  if (!HaveTransicc()) GTEST_SKIP() << "transicc (liblcms2-utils) not installed";
  TempDir dir;
  T3DLut lut;
  luttest::MakeIdentity(lut, 64);
  const fs::path file = ExportIcc(lut, dir, TIccLutClass::Display);
  const TTriples rgb = RandomRgb255(1000, 4);
  TTriples out;
  ASSERT_TRUE(Transicc(dir, "-i '*sRGB' -o '" + file.string() + "'", rgb, out));
  EXPECT_LE(Compare(lut, rgb, out).Worst, 1.0);
}

// A printer profile carries a gamut tag, a display profile none. The tag
// maps Lab to 0 inside the work space and to a non-zero value outside it.
TEST(IccExport, PrinterProfileMarksColoursOutsideTheWorkSpace) {
  T3DLut lut;
  MakeGrade(lut, 33);
  for (TIccLutClass type : {TIccLutClass::Printer, TIccLutClass::Display}) {
    SCOPED_TRACE(static_cast<int>(type));
    TIccLutWriteOptions options;
    options.Class = type;
    std::string bytes;
    ASSERT_TRUE(SaveToICCProfile(lut, options, bytes));
    TProfileHolder profile(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
    ASSERT_TRUE(profile);
    if (type == TIccLutClass::Display) {
      EXPECT_FALSE(cmsIsTag(profile.get(), cmsSigGamutTag));
      continue;
    }
    ASSERT_TRUE(cmsIsTag(profile.get(), cmsSigGamutTag));
    const auto* gamut = static_cast<const cmsPipeline*>(cmsReadTag(profile.get(), cmsSigGamutTag));
    ASSERT_NE(gamut, nullptr);
    ASSERT_EQ(cmsPipelineInputChannels(gamut), 3u);
    ASSERT_EQ(cmsPipelineOutputChannels(gamut), 1u);
    struct Case {
      cmsCIELab Lab;
      bool Inside;
    };
    // Greys, a muted colour, then colours far beyond sRGB's primaries and
    // a white brighter than white.
    for (const Case& c : {Case{{50, 0, 0}, true}, Case{{20, 0, 0}, true}, Case{{85, 0, 0}, true},
                          Case{{60, 15, -20}, true}, Case{{50, 110, -110}, false}, Case{{85, -110, 90}, false},
                          Case{{30, 60, 100}, false}, Case{{100.3, 0, 0}, false}}) {
      cmsUInt16Number in[3], out[1];
      cmsFloat2LabEncodedV2(in, &c.Lab);
      cmsPipelineEval16(in, out, gamut);
      if (c.Inside)
        EXPECT_EQ(out[0], 0) << c.Lab.L << " " << c.Lab.a << " " << c.Lab.b;
      else
        EXPECT_GT(out[0], 0) << c.Lab.L << " " << c.Lab.a << " " << c.Lab.b;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Classes, IccDeviceExport, ::testing::Values(TIccLutClass::Display, TIccLutClass::Printer));

// Camera data prepared as the reader prepares its identity (sRGB curve
// decoded, gamma 1.8, exposure curve) comes out of the input profile as the
// LUT's result for the undecoded colour.
TEST(IccExport, InputProfileUndoesTheCameraPreparation) {
  if (!HaveTransicc()) GTEST_SKIP() << "transicc (liblcms2-utils) not installed";
  TempDir dir;
  T3DLut lut;
  MakeGrade(lut, 64);
  TIccLutExportOptions icc;
  icc.Type = TIccLutClass::Input;
  icc.Gamma18 = true;
  TLutExportOptions options;
  options.FormatOptions = icc;
  const fs::path file = dir / "in.icc";
  ASSERT_TRUE(ExportLutToFile(lut, file, options));
  const TTriples rgb = RandomRgb255(1000, 3);
  TTriples camera(rgb.size()), out;
  for (size_t i = 0; i < rgb.size(); ++i)
    for (int c = 0; c < 3; ++c) {
      const float linear = GammaToLinear(0, float(rgb[i][c] / 255));
      camera[i][c] = 255.0 * SaturatingExposureCurve(LinearToGamma(10, linear));
    }
  ASSERT_TRUE(Transicc(dir, "-i '" + file.string() + "' -o '*sRGB'", camera, out));
  EXPECT_LE(Compare(lut, rgb, out).Worst, 3.0);

  // Our reader, asked to prepare camera data the same way, gets the LUT.
  T3DLut back;
  TReport report;
  ASSERT_TRUE(ICCTo3DLUT(file, back, nullptr, report, 0, true));
  double worst = 0;
  for (const auto& c : rgb) {
    const auto want = Graded(lut, c);
    float r = float(c[0] / 255), g = float(c[1] / 255), b = float(c[2] / 255);
    back.ProcessColorTetrahedralSingle(r, g, b);
    worst = std::max({worst, std::fabs(255 * r - want[0]), std::fabs(255 * g - want[1]), std::fabs(255 * b - want[2])});
  }
  EXPECT_LE(worst, 3.0);
}

// Our reader reads the exported abstract profile as transicc applies it.
TEST(IccExport, ReaderAgreesWithTransiccOnTheAbstractProfile) {
  if (!HaveTransicc()) GTEST_SKIP() << "transicc (liblcms2-utils) not installed";
  TempDir dir;
  T3DLut lut;
  MakeGrade(lut, 17);
  const fs::path file = ExportIcc(lut, dir, TIccLutClass::Abstract);
  T3DLut back;
  TReport report;
  ASSERT_TRUE(ICCTo3DLUT(file, back, nullptr, report, 0, false));
  ASSERT_EQ(back.NumLevels, 81);
  // The reader's nodes sit at multiples of 1/80: k * 255 / 80 in 8-bit.
  TTriples nodes;
  for (int r = 0; r <= 80; r += 8)
    for (int g = 0; g <= 80; g += 8)
      for (int b = 0; b <= 80; b += 8) nodes.push_back({r * 255.0 / 80, g * 255.0 / 80, b * 255.0 / 80});
  TTriples lab, edited, viaTransicc;
  ASSERT_TRUE(Transicc(dir, "-i '*sRGB' -o '*Lab'", nodes, lab));
  ASSERT_TRUE(Transicc(dir, "-l '" + file.string() + "'", lab, edited));
  ASSERT_TRUE(Transicc(dir, "-i '*Lab' -o '*sRGB'", edited, viaTransicc));
  double worst = 0;
  for (size_t i = 0; i < nodes.size(); ++i) {
    float r = float(nodes[i][0] / 255), g = float(nodes[i][1] / 255), b = float(nodes[i][2] / 255);
    back.ProcessColorTetrahedralSingle(r, g, b);
    const double ours[3] = {255.0 * r, 255.0 * g, 255.0 * b};
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::fabs(ours[c] - std::clamp(viaTransicc[i][c], 0.0, 255.0)));
  }
  EXPECT_LE(worst, 1.0);
}

TEST(IccExport, MissingBaseProfileIsRefused) {
  TempDir dir;
  T3DLut lut;
  luttest::MakeIdentity(lut, 9);
  TIccLutExportOptions icc;
  icc.Type = TIccLutClass::Input;
  icc.BaseOnProfile = true;
  icc.BaseProfile = dir / "absent.icm";
  TLutExportOptions options;
  options.FormatOptions = icc;
  ScopedRecordingSink sink;
  EXPECT_FALSE(ExportLutToFile(lut, dir / "p.icc", options));
  ASSERT_EQ(sink->Count(), 1u);
  EXPECT_EQ(sink->Texts()[0], "Base profile " + (dir / "absent.icm").string() + " not found");
  EXPECT_FALSE(fs::exists(dir / "p.icc"));
}

// A warm cast on grey goes; the gain is per channel, so a neutral LUT is
// left as it was.
TEST(ResetLutWhiteBalance, MakesMidGreyNeutral) {
  T3DLut lut;
  luttest::MakeIdentity(lut, 9);
  for (int32_t k = 0; k < lut.NodeCount; ++k) lut.R[k] *= 1.2f, lut.B[k] *= 0.8f;
  ResetLutWhiteBalance(lut);
  float r = 0.5f, g = 0.5f, b = 0.5f;
  lut.ProcessColorTetrahedralSingle(r, g, b);
  EXPECT_NEAR(r, 0.5f, 1e-6);
  EXPECT_NEAR(g, 0.5f, 1e-6);
  EXPECT_NEAR(b, 0.5f, 1e-6);
  T3DLut neutral;
  luttest::MakeTwisted(neutral, 5);
  for (int32_t k = 0; k < neutral.NodeCount; ++k) neutral.G[k] = neutral.B[k] = neutral.R[k];
  T3DLut copy;
  copy.CopyFrom(&neutral);
  ResetLutWhiteBalance(copy);
  for (int32_t k = 0; k < neutral.NodeCount; ++k) EXPECT_FLOAT_EQ(copy.R[k], neutral.R[k]);
}

// "Base on profile": the camera data go through the base as before, then
// through the LUT; read back, the profile gives the grade of what the base
// gave.
TEST(IccExport, InputProfileBasedOnAProfileAppliesTheBaseThenTheLut) {
  TempDir dir;
  TProfileHolder adobe(CreateAdobeRGBProfile());
  ASSERT_TRUE(adobe);
  cmsSetDeviceClass(adobe.get(), cmsSigInputClass);
  const fs::path basePath = dir / "camera.icc";
  ASSERT_TRUE(cmsSaveProfileToFile(adobe.get(), basePath.c_str()));
  T3DLut lut;
  MakeGrade(lut, 33);
  TIccLutExportOptions icc;
  icc.Type = TIccLutClass::Input;
  icc.BaseOnProfile = true;
  icc.BaseProfile = basePath;
  icc.Gamma18 = false;
  TLutExportOptions options;
  options.FormatOptions = icc;
  const fs::path file = dir / "graded.icc";
  ASSERT_TRUE(ExportLutToFile(lut, file, options));
  T3DLut viaBase, ours;
  TReport report;
  ASSERT_TRUE(ICCTo3DLUT(basePath, viaBase, nullptr, report, 0, false));
  ASSERT_TRUE(ICCTo3DLUT(file, ours, nullptr, report, 0, false));
  double worst = 0;
  int inside = 0;
  for (const auto& c : RandomRgb255(1000, 5)) {
    float r = float(c[0] / 255), g = float(c[1] / 255), b = float(c[2] / 255);
    float R = r, G = g, B = b;
    viaBase.ProcessColorTetrahedralSingle(r, g, b);
    // Where the base leaves the work space the reader clips its colour,
    // while the profile lets the LUT extrapolate: judged inside only.
    if (std::min({r, g, b}) < 0.002f || std::max({r, g, b}) > 0.998f) continue;
    ++inside;
    const auto want = Graded(lut, {255.0 * r, 255.0 * g, 255.0 * b});
    ours.ProcessColorTetrahedralSingle(R, G, B);
    worst = std::max({worst, std::fabs(255 * R - want[0]), std::fabs(255 * G - want[1]), std::fabs(255 * B - want[2])});
  }
  EXPECT_GT(inside, 150);
  // The base's colours meet the LUT's grid between its nodes: 3.3 codes.
  EXPECT_LE(worst, 4.0);
}

// The grids are sampled and fitted across the image workers: every class
// comes out the same bytes on one worker and on several (but for the time
// of making in the header).
TEST(IccExport, WorkerThreadsGiveTheSameBytesAsOneThread) {
  struct ThreadsGuard {
    ~ThreadsGuard() { vantorel::detail::SetImageFilterThreads(0); }
  } restore;
  T3DLut lut;
  MakeGrade(lut, 17);
  auto save = [&](TIccLutClass type, int threads) {
    vantorel::detail::SetImageFilterThreads(threads);
    TIccLutWriteOptions options;
    options.Class = type;
    options.GammaId = 1;
    std::string bytes;
    EXPECT_TRUE(SaveToICCProfile(lut, options, bytes));
    // The header's dateTimeNumber.
    if (bytes.size() >= 36) std::fill(bytes.begin() + 24, bytes.begin() + 36, '\0');
    return bytes;
  };
  for (TIccLutClass type :
       {TIccLutClass::Abstract, TIccLutClass::Printer, TIccLutClass::Display, TIccLutClass::Input}) {
    SCOPED_TRACE(static_cast<int>(type));
    const std::string one = save(type, 1);
    ASSERT_FALSE(one.empty());
    for (int threads : {3, 8}) EXPECT_TRUE(save(type, threads) == one) << threads << " threads";
  }
}

}  // namespace
