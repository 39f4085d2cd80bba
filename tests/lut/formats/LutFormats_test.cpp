/*
 * Tests the layer that picks a reader or writer by file extension. Files go through LoadFromFile,
 * and the result is held against a reference: OpenColorIO's command-line tool for third-party
 * LUTs, or a direct call of the ICC or DCP reader, which must give the same bytes. Refused files
 * must leave the target LUT as it was and report the reason. The registry tests then pin the
 * format numbers, names and extensions, and check that mismatched export options are turned down.
 */
#include "lut/formats/LutFormats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "../DcpTestBuilder.h"
#include "../LutTestSupport.h"
#include "colour/LcmsHandles.h"
#include "io/Images_FreeImage.h"
#include "lut/formats/DcpLut.h"
#include "lut/formats/IccLut.h"
#include "lut/formats/LutExport.h"
#include "platform/PlatformMessages.h"
#include "support/TestSupport.h"

using vantorel::test::TempDir;
using vantorel::test::WriteFileBytes;

namespace {

using luttest::LutReadersTest;
using luttest::WorstIdentityError;

// Case is ignored and the last extension decides, so ".cube.bak" is rejected although it contains
// a known one.
TEST_F(LutReadersTest, DialogFilter) {
  for (const char* yes : {"a.CUBE", "b.cube", "c.tif", "d.3DL", "e.icm", "f.dcp", "g.Tiff", "h.png", "i.icc"})
    EXPECT_TRUE(LutOpenDialogFilter(yes)) << yes;
  for (const char* no : {"a.jpg", "noext", "x.cub", ".cube.bak"}) EXPECT_FALSE(LutOpenDialogFilter(no)) << no;
}

// Every third-party .cube and .3dl either loads and agrees with OpenColorIO
// at random inputs, or is refused for the reason listed here.
struct SharedLutCase {
  const char* File;
  const char* Refusal;  // nullptr when the file must load
};

// Paths are relative to the shared data folder, and entries missing there are skipped. The refusal
// text is shown when an expectation fails; the test compares whether the file loaded, not the
// wording.
const SharedLutCase kSharedLuts[] = {
    {"ocio/iridas_1d.cube", "1D only: no LUT_3D_SIZE"},
    {"ocio/lut3d_arbitrary.csp", nullptr},
    {"ocio/iridas_3d.cube", "input domain other than 0..1"},
    {"ocio/resolve_1d3d.cube", "a 1D shaper in front of the cube is not read"},
    {"ocio/discreet-3d-lut.3dl", nullptr},
    {"ocio/crosstalk.3dl", nullptr},
    {"ocio/lustre_33x33x33.3dl", nullptr},  // no shaper line: sized by its 33^3 data lines
    {"ocio/error_truncated_file.3dl", "truncated"},
    {"colour/iridas_cube/ACES_Proxy_10_to_ACES.cube", "1D only: no LUT_3D_SIZE"},
    {"colour/iridas_cube/Colour_Correct.cube", nullptr},
    {"colour/iridas_cube/Demo.cube", "1D only: no LUT_3D_SIZE"},
    {"colour/iridas_cube/RGB_1_0.5_0.25.cube", nullptr},
    {"colour/iridas_cube/Three_Dimensional_Table.cube", nullptr},
    {"colour/iridas_cube/Unit.cube", nullptr},
    {"colour/iridas_cube/eotf_sRGB_3D.cube", "input domain other than 0..1"},
    {"colour/resolve_cube/ACES_Proxy_10_to_ACES.cube", "1D only: no LUT_3D_SIZE"},
    {"colour/resolve_cube/Colour_Correct.cube", nullptr},
    {"colour/resolve_cube/Demo.cube", "1D only: no LUT_3D_SIZE"},
    {"colour/resolve_cube/LogC_Video.cube", "a 1D shaper in front of the cube is not read"},
    {"colour/resolve_cube/RGB_1_0.5_0.25.cube", nullptr},
    {"colour/resolve_cube/Three_Dimensional_Table.cube", nullptr},
    {"colour/resolve_cube/Three_Dimensional_Table_With_Shaper.cube", "a 1D shaper in front of the cube is not read"},
    {"colour/resolve_cube/Unit.cube", nullptr},
    {"colour/resolve_cube/eotf_sRGB_3D.cube", "input domain other than 0..1"},
};

bool ReadOcio(const std::filesystem::path& file, float r, float g, float b, float out[3]) {
  char cmd[1024];
  // Nine significant digits are enough to restore a float32 exactly, so the tool sees the same
  // input as our LUT. Its error output is dropped; a failed run shows up as fewer than three
  // numbers parsed.
  std::snprintf(cmd, sizeof cmd, "ociochecklut '%s' %.9g %.9g %.9g 2>/dev/null", file.c_str(), r, g, b);
  std::FILE* p = popen(cmd, "r");
  if (!p) return false;
  const int n = std::fscanf(p, "%f %f %f", &out[0], &out[1], &out[2]);
  pclose(p);
  return n == 3;
}

TEST_F(LutReadersTest, ThirdPartyLutsLoadOrAreRefusedForAStatedReason) {
  if (vantorel::test::SharedDataFolder().empty()) GTEST_SKIP() << "shared data folder absent";
  // Without the tool, the test still checks which files load and which are refused, and leaves out
  // the colour comparison.
  const bool haveOcio = std::system("command -v ociochecklut >/dev/null 2>&1") == 0;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (const auto& c : kSharedLuts) {
    const auto file = vantorel::test::SharedDataFolder() / c.File;
    if (!std::filesystem::exists(file)) continue;
    T3DLut lut;
    const bool loaded = LoadFromFile(lut, file, false, {}, LutImageFileIO());
    EXPECT_EQ(loaded, c.Refusal == nullptr) << c.File << (c.Refusal ? std::string(": ") + c.Refusal : "");
    if (!loaded || !haveOcio) continue;
    // One reference process per colour; run them side by side.
    struct Probe {
      float In[3];
      float Want[3];
      std::future<bool> Done;
    };
    // Sized once and never grown: each task holds a reference to its element, which a reallocation
    // would leave dangling. Futures from std::async wait in their destructor, so an early return
    // from a failed assertion still joins the running tasks before the vector's memory goes.
    std::vector<Probe> probes(50);
    for (auto& p : probes) {
      // Inputs are drawn on this thread before the task starts, so the generator needs no lock and
      // the sequence stays repeatable.
      for (float& x : p.In) x = unit(rng);
      p.Done =
          std::async(std::launch::async, [&file, &p] { return ReadOcio(file, p.In[0], p.In[1], p.In[2], p.Want); });
    }
    for (auto& p : probes) {
      // Waiting here is also what makes it valid to read Want, which the task fills on another
      // thread.
      ASSERT_TRUE(p.Done.get()) << c.File;
      // The lookup changes its arguments in place, so it works on copies of the probe's input.
      float r = p.In[0], g = p.In[1], b = p.In[2];
      lut.ProcessColorTetrahedralSingle(r, g, b);
      EXPECT_NEAR(r, p.Want[0], 1e-4) << c.File;
      EXPECT_NEAR(g, p.Want[1], 1e-4) << c.File;
      EXPECT_NEAR(b, p.Want[2], 1e-4) << c.File;
    }
  }
}

// ---------------------------------------------------------------------------
// ICC (.icm) and DCP through the dispatcher

TEST_F(LutReadersTest, IcmFilesGoToTheIccReader) {
  TempDir dir;
  const auto file = dir / "look.icm";
  // Builds an abstract profile with a 17-point grid, contrast 1.2, a hue shift of 15 and
  // saturation 1.1, enough to move colours clearly away from the identity.
  const TProfileHolder look(cmsCreateBCHSWabstractProfile(17, 0, 1.2, 15, 1.1, 0, 0));
  ASSERT_TRUE(cmsSaveProfileToFile(look.get(), file.c_str()));
  T3DLut viaFile, direct;
  ASSERT_TRUE(LoadFromFile(viaFile, file, true));
  TReport report;
  ASSERT_TRUE(ICCTo3DLUT(file, direct, nullptr, report, 0, false));
  // Guards the memcmp below, which takes its length from one LUT and would read past the other if
  // that were smaller. The factor 4 is the size of a float32.
  ASSERT_EQ(viaFile.NodeCount, direct.NodeCount);
  EXPECT_EQ(std::memcmp(viaFile.G.get(), direct.G.get(), size_t(direct.NodeCount) * 4), 0);
  EXPECT_GT(WorstIdentityError(viaFile), 0.01f);  // the look does something
  EXPECT_EQ(FSink->Count(), 0u);

  // A display profile is not a LUT: refused with the ICC reader's words.
  VANTOREL_REQUIRE_SHARED(display, "ocio/icc-test-3.icm");
  EXPECT_FALSE(LoadFromFile(viaFile, display, true));
  EXPECT_EQ(FSink->Texts(),
            std::vector<std::string>{"Can't load profile from " + display.string() + ": not Abstract or Input class!"});
  // viaFile still holds the earlier look, so equal bytes show that the refused load did not touch
  // it.
  EXPECT_EQ(std::memcmp(viaFile.G.get(), direct.G.get(), size_t(direct.NodeCount) * 4), 0);
}

TEST_F(LutReadersTest, DcpFilesGoToTheDcpReaderWithTheirOptions) {
  TempDir dir;
  const auto file = dir / "camera.dcp";
  const std::string profile = dcptest::SmallProfile().Build();
  WriteFileBytes(file, profile);
  for (bool hueSat : {true, false}) {
    T3DLut viaFile, direct;
    double fm[9] = {}, fmDirect[9] = {};
    TProfileLutOptions options;
    options.UseHueSatMap = hueSat;
    // The options carry a plain pointer to fm, so the array must outlive the load, which writes
    // the matrix through it.
    options.ForwardMatrix = fm;
    ASSERT_TRUE(LoadFromFile(viaFile, file, true, options)) << hueSat;
    TReport report;
    ASSERT_TRUE(LoadFromDCPFile(direct, file, hueSat, nullptr, fmDirect, report)) << hueSat;
    ASSERT_EQ(viaFile.NodeCount, direct.NodeCount);
    EXPECT_EQ(std::memcmp(viaFile.R.get(), direct.R.get(), size_t(direct.NodeCount) * 4), 0) << hueSat;
    EXPECT_EQ(viaFile.Name, file.string());
    EXPECT_EQ(std::memcmp(fm, fmDirect, sizeof fm), 0);
    // Both arrays start as zeros and would compare equal if neither were filled; a definite value
    // rules that out.
    EXPECT_DOUBLE_EQ(fm[0], 0.7);
    // In this pass direct was read without the map, so a second read with it must differ.
    // Otherwise the comparisons above would hold even if the switch did nothing.
    if (!hueSat) {
      // The switch reaches the reader: the hue/saturation map moves colours.
      T3DLut withMap;
      ASSERT_TRUE(LoadFromDCPFile(withMap, file, true, nullptr, nullptr, report));
      EXPECT_NE(std::memcmp(withMap.R.get(), direct.R.get(), size_t(direct.NodeCount) * 4), 0);
    }
  }
  // A damaged header: refused, the LUT kept, the reason reported.
  luttest::ScopedReportCapture reports;
  std::string damaged = profile;
  // Bytes 2 and 3 become 2A 00. Read low byte first they give 0x2A, the number of an ordinary
  // TIFF, and the message below quotes it as 0000002A.
  damaged[2] = 0x2A;
  damaged[3] = 0;
  WriteFileBytes(file, damaged);
  T3DLut lut;
  // Gives the LUT known contents before the failing load. Four levels make 64 nodes, so index 17
  // is in range.
  luttest::MakeTwisted(lut, 4);
  const float kept = lut.G[17];
  EXPECT_FALSE(LoadFromFile(lut, file, true));
  EXPECT_EQ(lut.NumLevels, 4);
  EXPECT_EQ(lut.G[17], kept);
  ASSERT_EQ(reports.Texts().size(), 1u);
  EXPECT_EQ(reports.Texts()[0], "Can't load DNG profile from " + file.string() + ": MN: 0000002A");
}

// "Default Save type" is stored as a format's number: every format keeps
// the number it had, and every extension leads to one format only.
TEST(LutFormatRegistry, EveryFormatKeepsTheNumberPreferencesStore) {
  const std::pair<int32_t, const char*> stored[] = {
      {0, "3DL"},        {1, "Cube"},    {2, "Houdini LUT"}, {3, "CSP"},
      {4, "Nucoda CMS"}, {5, "PNG LUT"}, {6, "ICC"},         {7, "DNG Profile (DCP)"}};
  // Has to stop the test on a mismatch, since the loop indexes LutFormats() by position.
  ASSERT_EQ(LutFormats().size(), std::size(stored));
  for (size_t i = 0; i < std::size(stored); ++i) {
    const auto [number, name] = stored[i];
    const TLutFormat* format = LutFormatNumbered(number);
    ASSERT_NE(format, nullptr) << number;
    EXPECT_STREQ(format->Name, name);
    EXPECT_EQ(LutFormats()[i], format) << "listed in the order of its number";
  }
  // One step outside either end of the range must give null rather than a neighbouring format.
  EXPECT_EQ(LutFormatNumbered(-1), nullptr);
  EXPECT_EQ(LutFormatNumbered(8), nullptr);
  // Compares pointers, so if two formats claimed the same extension, the lookup could match just
  // one of them and the other would fail here.
  for (const TLutFormat* format : LutFormats())
    for (const std::string& ext : format->Extensions) EXPECT_EQ(LutFormatForFile("x" + ext), format) << ext;
}

// The options of one format handed to another are refused before anything
// is written.
TEST(LutFormatRegistry, OptionsOfAnotherFormatAreRefused) {
  TempDir dir;
  T3DLut lut;
  luttest::MakeTwisted(lut, 5);
  for (const char* name : {"x.icc", "x.cube"}) {
    TLutExportOptions options;
    // DCP options go to an ICC and a Cube export. With ShowErrors off, the reason must still
    // arrive in the report, and the missing file shows that the check comes before any output.
    options.FormatOptions = TDcpLutExportOptions{};
    options.ShowErrors = false;
    TReport report;
    EXPECT_FALSE(ExportLutToFile(lut, dir / name, options, nullptr, report)) << name;
    EXPECT_NE(report.Text().find("Export options of another format"), std::string::npos) << report.Text();
    EXPECT_FALSE(std::filesystem::exists(dir / name));
  }
}

}  // namespace
