// The DCP export on a real camera profile: read back by our DCP reader, it
// renders what the base profile renders followed by the LUT; exiftool
// finds nothing worse than minor warnings in it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "../DcpTestBuilder.h"
#include "../LutTestSupport.h"
#include "base/ImageRowWorkers.h"
#include "colour/ColorHSL.h"
#include "colour/LogGamma.h"
#include "lut/dng_camera_profile.h"
#include "lut/formats/DcpLut.h"
#include "lut/formats/LutExport.h"
#include "platform/PlatformMessages.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using vantorel::test::TempDir;

namespace {

// A grade that bends colours and keeps greys grey.
void MakeGreyKeepingGrade(T3DLut& lut, int n) {
  luttest::MakeGreyKeepingGrade(lut, n, {0.9, 0.95, 0.02, {1.15, 1.1, 0.95}, 0.05, 0.03});
}

fs::path ExportDcp(const T3DLut& grade, const fs::path& base, const fs::path& file) {
  TDcpLutExportOptions dcp;
  dcp.BaseProfile = base;
  TLutExportOptions options;
  options.FormatOptions = dcp;
  EXPECT_TRUE(ExportLutToFile(grade, file, options));
  return file;
}

TEST(DcpExport, RendersTheBaseThenTheLut) {
  VANTOREL_REQUIRE_SHARED(base, "rawtherapee-dcp/NIKON D850.dcp");
  TempDir dir;
  T3DLut grade;
  MakeGreyKeepingGrade(grade, 33);
  const fs::path file = ExportDcp(grade, base, dir / "graded.dcp");
  T3DLut back, rendered;
  TReport report;
  ASSERT_TRUE(LoadFromDCPFile(back, file, true, nullptr, nullptr, report));
  ASSERT_TRUE(LoadFromDCPFile(rendered, base, true, nullptr, nullptr, report));
  const int n = back.NumLevels;
  std::vector<double> others;
  double worstGrey = 0;
  for (int b = 0; b < n; b += 3)
    for (int g = 0; g < n; g += 3)
      for (int r = 0; r < n; r += 3) {
        float c[3] = {r / float(n - 1), g / float(n - 1), b / float(n - 1)};
        float want[3] = {c[0], c[1], c[2]};
        rendered.ProcessColorTetrahedralSingle(want[0], want[1], want[2]);
        const float mid[3] = {want[0], want[1], want[2]};
        grade.ProcessColorTetrahedralSingle(want[0], want[1], want[2]);
        const int k = r + n * (g + n * b);
        const float got[3] = {back.R[k], back.G[k], back.B[k]};
        // Only where nothing clips on either road.
        bool inside = true;
        for (const float* v : {mid, static_cast<const float*>(want), got})
          for (int ch = 0; ch < 3; ++ch) inside = inside && v[ch] > 0.002f && v[ch] < 0.998f;
        if (!inside) continue;
        double d = 0;
        for (int ch = 0; ch < 3; ++ch) d = std::max(d, 255.0 * std::fabs(got[ch] - want[ch]));
        float h, s, v;
        RGBToHSV(h, s, v, c[0], c[1], c[2]);
        if (s < 0.1f)
          worstGrey = std::max(worstGrey, d);
        else
          others.push_back(d);
      }
  ASSERT_GT(others.size(), 1000u);
  std::sort(others.begin(), others.end());
  EXPECT_LE(worstGrey, 2.0);
  EXPECT_LE(others[others.size() / 2], 0.5);
  EXPECT_LE(others[others.size() * 99 / 100], 6.0);
}

// The look table is fitted on worker threads: how its planes are cut must
// not show in a single byte of the file.
TEST(DcpExport, WorkerThreadsGiveTheSameBytesAsOneThread) {
  VANTOREL_REQUIRE_SHARED(base, "rawtherapee-dcp/NIKON D850.dcp");
  struct ThreadsGuard {
    ~ThreadsGuard() { vantorel::detail::SetImageFilterThreads(0); }
  } restore;
  TDNGCameraProfile profile;
  {
    std::ifstream in(base, std::ios::binary);
    ASSERT_TRUE(profile.LoadFromStream(in));
  }
  T3DLut grade;
  MakeGreyKeepingGrade(grade, 17);
  TDcpLutWriteOptions options;
  options.Dims = DcpLookTableDims(0);
  std::string one;
  double greyCast = 0;
  vantorel::detail::SetImageFilterThreads(1);
  ASSERT_TRUE(SaveToDCP(grade, profile, options, one, greyCast));
  ASSERT_FALSE(one.empty());
  for (int threads : {3, 8}) {
    vantorel::detail::SetImageFilterThreads(threads);
    std::string many;
    ASSERT_TRUE(SaveToDCP(grade, profile, options, many, greyCast));
    EXPECT_TRUE(many == one) << threads << " threads";
  }
}

TEST(DcpExport, ExiftoolFindsOnlyMinorWarnings) {
  VANTOREL_REQUIRE_SHARED(base, "rawtherapee-dcp/NIKON D850.dcp");
  if (std::system("command -v exiftool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "exiftool (libimage-exiftool-perl) not installed";
  TempDir dir;
  T3DLut grade;
  MakeGreyKeepingGrade(grade, 9);
  const fs::path file = ExportDcp(grade, base, dir / "graded.dcp");
  const std::string cmd = "exiftool -validate -warning -error -a -s '" + file.string() + "' 2>&1";
  std::FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string text;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, p)) text += buffer;
  pclose(p);
  EXPECT_NE(text.find("Validate"), std::string::npos) << text;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Warning", 0) == 0 || line.rfind("Error", 0) == 0) {
      EXPECT_NE(line.find("[Minor]"), std::string::npos) << line;
    }
}

TEST(DcpExport, MissingBaseIsRefusedAndAGreyCastIsReported) {
  TempDir dir;
  T3DLut grade;
  MakeGreyKeepingGrade(grade, 9);
  {
    ScopedRecordingSink sink;
    TDcpLutExportOptions dcp;
    dcp.BaseProfile = dir / "absent.dcp";
    TLutExportOptions options;
    options.FormatOptions = dcp;
    EXPECT_FALSE(ExportLutToFile(grade, dir / "x.dcp", options));
    ASSERT_EQ(sink->Count(), 1u);
    EXPECT_EQ(sink->Texts()[0], "Base profile " + (dir / "absent.dcp").string() + " not found");
    EXPECT_FALSE(fs::exists(dir / "x.dcp"));
  }
  VANTOREL_REQUIRE_SHARED(base, "rawtherapee-dcp/NIKON D850.dcp");
  for (int32_t k = 0; k < grade.NodeCount; ++k) grade.B[k] *= 0.9f;
  for (bool reset : {false, true}) {
    ScopedRecordingSink sink;
    TDcpLutExportOptions dcp;
    dcp.BaseProfile = base;
    dcp.ResetWhiteBalance = reset;
    TLutExportOptions options;
    options.FormatOptions = dcp;
    EXPECT_TRUE(ExportLutToFile(grade, dir / "cast.dcp", options));
    EXPECT_EQ(sink->Count(), reset ? 0u : 1u) << reset;
    if (!reset && sink->Count() == 1) {
      EXPECT_NE(sink->Texts()[0].find("cannot tint greys"), std::string::npos);
    }
  }
}

// A LUT made for LogC that only turns LogC back into sRGB coding changes
// nothing: the profile renders as its base does.
TEST(DcpExport, LogCLutTakesLogCodedInput) {
  VANTOREL_REQUIRE_SHARED(base, "rawtherapee-dcp/NIKON D850.dcp");
  TempDir dir;
  T3DLut fromLogC;
  const int n = 65;
  ASSERT_TRUE(fromLogC.SetSize(n));
  for (int k = 0; k < fromLogC.NodeCount; ++k) {
    const int idx[3] = {k % n, (k / n) % n, k / (n * n)};
    float* planes[3] = {fromLogC.R.get(), fromLogC.G.get(), fromLogC.B.get()};
    for (int c = 0; c < 3; ++c) planes[c][k] = LinearToGamma(0, LogCToLinear(idx[c] / float(n - 1)));
  }
  TDcpLutExportOptions dcp;
  dcp.BaseProfile = base;
  dcp.LogC = true;
  TLutExportOptions options;
  options.FormatOptions = dcp;
  ASSERT_TRUE(ExportLutToFile(fromLogC, dir / "logc.dcp", options));
  T3DLut back, rendered;
  TReport report;
  ASSERT_TRUE(LoadFromDCPFile(back, dir / "logc.dcp", true, nullptr, nullptr, report));
  ASSERT_TRUE(LoadFromDCPFile(rendered, base, true, nullptr, nullptr, report));
  std::vector<double> errors;
  const int m = back.NumLevels;
  for (int k = 0; k < back.NodeCount; k += 37) {
    float c[3] = {(k % m) / float(m - 1), ((k / m) % m) / float(m - 1), (k / (m * m)) / float(m - 1)};
    rendered.ProcessColorTetrahedralSingle(c[0], c[1], c[2]);
    const float got[3] = {back.R[k], back.G[k], back.B[k]};
    bool inside = true;
    for (int ch = 0; ch < 3; ++ch)
      inside = inside && c[ch] > 0.002f && c[ch] < 0.998f && got[ch] > 0.002f && got[ch] < 0.998f;
    if (!inside) continue;
    double d = 0;
    for (int ch = 0; ch < 3; ++ch) d = std::max(d, 255.0 * std::fabs(got[ch] - c[ch]));
    errors.push_back(d);
  }
  ASSERT_GT(errors.size(), 1000u);
  std::sort(errors.begin(), errors.end());
  EXPECT_LE(errors[errors.size() / 2], 1.0);
}

// Sets the folders the default base profile is looked for in, for one test.
class ScopedDcpFolders {
public:
  explicit ScopedDcpFolders(std::vector<fs::path> folders) : FPrevious(SetDcpProfileFolders(std::move(folders))) {}
  ~ScopedDcpFolders() { SetDcpProfileFolders(FPrevious); }

private:
  std::vector<fs::path> FPrevious;
};

// With no base profile chosen the export takes the camera profile the
// system offers: the first folder holding one, the camera the form has
// always proposed when it is there, else the first by name.
TEST(DcpExport, WithoutAChosenBaseTheSystemsProfileIsUsed) {
  TempDir dir;
  const std::string profile = dcptest::SmallProfile().Build();
  for (const char* folder : {"empty", "second", "third"}) fs::create_directories(dir / folder);
  vantorel::test::WriteFileBytes(dir / "second" / "Nikon Z 6.dcp", profile);
  vantorel::test::WriteFileBytes(dir / "second" / "Canon EOS 5D Mark II.dcp", profile);
  vantorel::test::WriteFileBytes(dir / "second" / "Apple iPhone.txt", "not a profile");
  vantorel::test::WriteFileBytes(dir / "third" / "B.dcp", profile);
  vantorel::test::WriteFileBytes(dir / "third" / "A.DCP", profile);
  {
    ScopedDcpFolders folders({dir / "missing", dir / "empty", dir / "second", dir / "third"});
    EXPECT_EQ(FindDefaultDcpBaseProfile().Profile, dir / "second" / "Canon EOS 5D Mark II.dcp");
  }
  ScopedDcpFolders folders({dir / "third"});
  EXPECT_EQ(FindDefaultDcpBaseProfile().Profile, dir / "third" / "A.DCP");

  T3DLut grade;
  MakeGreyKeepingGrade(grade, 9);
  TDcpLutExportOptions chosen;
  chosen.Dimensions = 0;
  chosen.BaseProfile = dir / "third" / "A.DCP";
  TDcpLutExportOptions none = chosen;
  none.BaseProfile.clear();
  // The profile is named after the file: the same name in two folders.
  for (const char* folder : {"chosen", "default"}) fs::create_directories(dir / folder);
  TLutExportOptions options;
  options.FormatOptions = chosen;
  ASSERT_TRUE(ExportLutToFile(grade, dir / "chosen" / "graded.dcp", options));
  options.FormatOptions = none;
  ASSERT_TRUE(ExportLutToFile(grade, dir / "default" / "graded.dcp", options));
  EXPECT_TRUE(vantorel::test::ReadFileBytes(dir / "default" / "graded.dcp") ==
              vantorel::test::ReadFileBytes(dir / "chosen" / "graded.dcp"));
}

// Neither a chosen nor a found base: the message says what is missing and
// where it was looked for, and nothing is written.
TEST(DcpExport, WithoutAnyBaseTheMessageNamesWhatIsMissing) {
  TempDir dir;
  ScopedDcpFolders folders({dir / "nothing here"});
  T3DLut grade;
  MakeGreyKeepingGrade(grade, 9);
  TLutExportOptions options;
  options.FormatOptions = TDcpLutExportOptions{};
  TReport report;
  EXPECT_FALSE(ExportLutToFile(grade, dir / "x.dcp", options, nullptr, report));
  const std::string text = report.Text();
  EXPECT_NE(text.find("No base profile for the DCP export"), std::string::npos) << text;
  EXPECT_NE(text.find("rawtherapee-data"), std::string::npos) << text;
  EXPECT_NE(text.find((dir / "nothing here").string()), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(dir / "x.dcp"));
}

}  // namespace
