/*
 * Exports generated LUTs into a temporary folder and checks them in two ways: by loading them back
 * with the .cube and .3dl readers and comparing nodes, tags or the embedded preset, and by
 * searching the raw text for exact lines. Calls go through the Export helper, which turns a preset
 * string into the stream that ExportLutToFile takes. Failure tests read the message from a
 * recording sink and list the folder, so a leftover temporary or backup shows up as an extra name.
 * The last tests write no files: they check how the output name and folder are chosen.
 */
#include "lut/formats/LutExport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../LutTestSupport.h"
#include "base/TextLineDecoder.h"
#include "lut/formats/CubeLut.h"
#include "lut/formats/ThreeDLLut.h"
#include "platform/PlatformMessages.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using vantorel::test::ReadFileBytes;
using vantorel::test::TempDir;
using vantorel::test::WriteFileBytes;

namespace {

// The fixed seed makes a failure repeatable. The distribution runs over int because the standard
// does not allow char as its type; values 128 to 255 become the upper char codes, so zeros, line
// breaks and non-ASCII bytes can all occur.
std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(byte(rng));
  return s;
}

// An empty preset becomes a null stream pointer, which means "no preset" to the exporter, so an
// empty stream can't be tested through this helper. The stream is local and has to last just for
// the call.
bool Export(const T3DLut& lut, const fs::path& file, const std::string& preset = {}, TLutExportOptions options = {}) {
  std::istringstream stream(preset);
  return ExportLutToFile(lut, file, options, preset.empty() ? nullptr : &stream);
}

// Files left in a folder other than the expected ones: temporaries and
// stray backups.
std::vector<std::string> FolderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // Directory iteration has no defined order, and callers compare the result with a literal list,
  // so the names must be sorted.
  std::sort(names.begin(), names.end());
  return names;
}

// The loop runs over the nodes of a, so b must have at least as many; compare the level counts
// first when the sizes could differ.
float WorstNodeDifference(const T3DLut& a, const T3DLut& b) {
  float worst = 0;
  for (int32_t k = 0; k < a.NodeCount; ++k)
    worst = std::max({worst, std::fabs(a.R[k] - b.R[k]), std::fabs(a.G[k] - b.G[k]), std::fabs(a.B[k] - b.B[k])});
  return worst;
}

struct RoundTripCase {
  const char* Extension;
  int32_t Levels;
};

// GoogleTest prints a failing parameter through this operator; without it the struct would appear
// as raw bytes.
std::ostream& operator<<(std::ostream& os, const RoundTripCase& c) { return os << c.Extension << " " << c.Levels; }

class CubeFamilyRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// .cube and .cms keep every value, out-of-range ones included, to six
// decimals: the reader gets each float32 back within the printed rounding.
TEST_P(CubeFamilyRoundTrip, ReadsBackEveryNode) {
  const RoundTripCase c = GetParam();
  TempDir dir;
  T3DLut lut;
  luttest::MakeTwisted(lut, c.Levels);
  // Exercises three changes to the title at once: the folder goes, the extension goes, and the
  // inner double quotes become single ones, since they would otherwise end the quoted TITLE early.
  lut.Name = "/elsewhere/Warm \"Look\".vrp";
  const fs::path file = dir / (std::string("x") + c.Extension);
  ASSERT_TRUE(Export(lut, file));
  T3DLut back;
  TBlobList blob;
  TReport report;
  ASSERT_TRUE(LoadFromCubeFile(&back, file, report, false, blob));
  ASSERT_EQ(back.NumLevels, c.Levels);
  // Rounding to six decimals moves a value by at most 5e-7; the extra 1e-8 leaves room for float32
  // arithmetic.
  EXPECT_LE(WorstNodeDifference(lut, back), 5.1e-7f);
  const std::string text = ReadFileBytes(file);
  EXPECT_NE(text.find("TITLE \"Warm 'Look'\"\n"), std::string::npos);
  // The folder was empty before, so there was nothing to back up and the exported file must be the
  // sole entry.
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{file.filename().string()});
}

INSTANTIATE_TEST_SUITE_P(Sizes, CubeFamilyRoundTrip,
                         ::testing::Values(RoundTripCase{".cube", 2}, RoundTripCase{".cube", 17},
                                           RoundTripCase{".cube", 33}, RoundTripCase{".cube", 65},
                                           RoundTripCase{".cube", 256}, RoundTripCase{".cms", 2},
                                           RoundTripCase{".cms", 17}, RoundTripCase{".cms", 33},
                                           RoundTripCase{".cms", 65}, RoundTripCase{".cms", 256}));

class ThreeDLRoundTrip : public ::testing::TestWithParam<int32_t> {};

// Twelve-bit codes, clipped to 0..1: back within half a code of the
// clipped node.
TEST_P(ThreeDLRoundTrip, ReadsBackWithinHalfACode) {
  const int32_t n = GetParam();
  TempDir dir;
  T3DLut lut;
  luttest::MakeTwisted(lut, n);
  const fs::path file = dir / "x.3dl";
  ASSERT_TRUE(Export(lut, file));
  T3DLut back;
  TBlobList blob;
  TReport report;
  ASSERT_TRUE(LoadFrom3DLFile(&back, file, report, false, blob));
  ASSERT_EQ(back.NumLevels, n);
  float worst = 0;
  for (int32_t k = 0; k < lut.NodeCount; ++k)
    for (auto [a, b] : {std::pair{lut.R[k], back.R[k]}, {lut.G[k], back.G[k]}, {lut.B[k], back.B[k]}})
      worst = std::max(worst, std::fabs(std::clamp(a, 0.0f, 1.0f) - b));
  EXPECT_LE(worst, 0.5f / 4095 + 1e-7f);
  // The shaper line: round(1023 i / (n - 1)), the last one 1023.
  const std::string text = ReadFileBytes(file);
  std::string shaper;
  // For n = 4 the line is "0 341 682 1023". For n = 17 the step is 63.9375, so the second entry
  // rounds to 64.
  for (int32_t i = 0; i < n; ++i)
    shaper += (i ? " " : "") + std::to_string(static_cast<int>(std::nearbyint(1023.0 * i / (n - 1))));
  EXPECT_NE(text.find("\n" + shaper + "\n"), std::string::npos);
  for (const char* absent : {"3DMESH", "Mesh"}) EXPECT_EQ(text.find(absent), std::string::npos) << absent;
}

// Starts at 4 levels, the smallest size the exporter accepts for 3DL; the refusal cases below
// cover 3.
INSTANTIATE_TEST_SUITE_P(Sizes, ThreeDLRoundTrip, ::testing::Values(4, 17, 33, 65, 256));

// A LUT whose largest 12-bit code stays below 1024 would be read as 10-bit
// data and come back four times as bright; it is written in 10 bits.
TEST(ThreeDLExport, DarkLutIsWrittenInTenBits) {
  TempDir dir;
  T3DLut lut;
  luttest::MakeIdentity(lut, 9);
  // Scales the identity so its peak is 0.2. In 12 bits that is 0.2 * 4095 = 819, below 1024, which
  // triggers the 10-bit form; there the peak is 0.2 * 1023 = 204.6, written as 205.
  for (int32_t k = 0; k < lut.NodeCount; ++k) lut.R[k] *= 0.2f, lut.G[k] *= 0.2f, lut.B[k] *= 0.2f;
  const fs::path file = dir / "dark.3dl";
  ASSERT_TRUE(Export(lut, file));
  T3DLut back;
  TBlobList blob;
  TReport report;
  ASSERT_TRUE(LoadFrom3DLFile(&back, file, report, false, blob));
  EXPECT_LE(WorstNodeDifference(lut, back), 0.5f / 1023 + 1e-7f);
  // The brightest node, 0.2 in 10 bits, is the last line.
  EXPECT_NE(ReadFileBytes(file).find("\n205 205 205\n"), std::string::npos);
}

TEST(TextExport, TagsComeBackThroughBothReaders) {
  TempDir dir;
  T3DLut lut;
  luttest::MakeIdentity(lut, 5);
  // The blank inside the value matters: a reader that stopped at the first space would return just
  // "Adobe".
  lut.ImageProfile = "Adobe RGB";
  lut.InputGamma = "LogC";
  for (const char* ext : {".cube", ".cms", ".3dl"}) {
    const fs::path file = dir / (std::string("t") + ext);
    ASSERT_TRUE(Export(lut, file)) << ext;
    T3DLut back;
    TBlobList blob;
    TReport report;
    ASSERT_TRUE(std::string(ext) == ".3dl" ? LoadFrom3DLFile(&back, file, report, false, blob)
                                           : LoadFromCubeFile(&back, file, report, false, blob))
        << ext << report.Text();
    EXPECT_EQ(back.ImageProfile, "Adobe RGB") << ext;
    EXPECT_EQ(back.InputGamma, "LogC") << ext;
  }
}

class PresetCarrier : public ::testing::TestWithParam<const char*> {};

// The preset comes back byte for byte from the reader that the preset
// loading uses for the extension (.cube and .cms the .cube reader, every
// other one the .3dl reader), and the LUT still reads unchanged.
TEST_P(PresetCarrier, RandomPresetReturnsByteForByte) {
  const std::string ext = GetParam();
  TempDir dir;
  T3DLut lut;
  luttest::MakeTwisted(lut, 9);
  const std::string preset = RandomBytes(1000, 99);
  const fs::path file = dir / ("p" + ext);
  ASSERT_TRUE(Export(lut, file, preset));
  TBlobList blob;
  const bool cubeReader = ext == ".cube" || ext == ".cms";
  TReport report;
  // No LUT is passed and the flag is true, so the call is made for the preset alone. A .csp file
  // takes the .3dl branch here.
  ASSERT_TRUE(cubeReader ? LoadFromCubeFile(nullptr, file, report, true, blob)
                         : LoadFrom3DLFile(nullptr, file, report, true, blob))
      << report.Text();
  // Must stop the test on failure, because the next line dereferences the optional.
  ASSERT_TRUE(blob.has_value());
  EXPECT_EQ(DecodeTextLinesToStream(*blob), preset);
  for (const std::string& line : *blob) EXPECT_LE(line.size(), 76u);

  const fs::path plain = dir / ("plain" + ext);
  TLutExportOptions dont;
  // The option has to win even though a preset stream is still handed over.
  dont.DontSavePreset = true;
  ASSERT_TRUE(Export(lut, plain, preset, dont));
  EXPECT_EQ(ReadFileBytes(plain).find("#64BLOB"), std::string::npos);
  // The data before the preset are the same bytes either way.
  EXPECT_EQ(ReadFileBytes(file).rfind(ReadFileBytes(plain), 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Carriers, PresetCarrier, ::testing::Values(".cube", ".cms", ".3dl", ".csp"));

TEST(HoudiniExport, CarriesNoPresetAndEndsWithTheBrace) {
  TempDir dir;
  T3DLut lut;
  luttest::MakeIdentity(lut, 3);
  const fs::path file = dir / "h.lut";
  // A preset is passed on purpose; the export must still succeed and leave it out, with the
  // closing brace as the last line.
  ASSERT_TRUE(Export(lut, file, RandomBytes(100, 1)));
  const std::string text = ReadFileBytes(file);
  EXPECT_EQ(text.find("#64BLOB"), std::string::npos);
  EXPECT_EQ(text.rfind("}\n"), text.size() - 2);
  EXPECT_EQ(text.rfind("Version\t\t2\n", 0), 0u);
  EXPECT_NE(text.find("Length\t\t3\nLUT:\n{\n"), std::string::npos);
}

struct RefusalCase {
  const char* File;
  int32_t Levels;
  const char* Message;
};

std::ostream& operator<<(std::ostream& os, const RefusalCase& c) { return os << c.File << " " << c.Levels; }

class ExportRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ExportRefusal, SaysWhyAndWritesNothing) {
  const RefusalCase c = GetParam();
  TempDir dir;
  // Serves two purposes: it is the one entry that must remain afterwards, and the last case uses
  // it as if it were a folder, so creating a file beneath it fails.
  WriteFileBytes(dir / "plain.txt", "x");
  T3DLut lut;
  luttest::MakeIdentity(lut, c.Levels);
  ScopedRecordingSink sink;
  const fs::path file = dir / c.File;
  EXPECT_FALSE(Export(lut, file));
  ASSERT_EQ(sink->Count(), 1u);
  EXPECT_NE(sink->Texts()[0].find(c.Message), std::string::npos) << sink->Texts()[0];
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"plain.txt"});
}

// The first three cases sit one step outside a format's range: 1 below 2, 3 below 4 and 256 above
// 255. The last two have a valid size and format and fail on the path instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportRefusal,
    ::testing::Values(RefusalCase{"a.cube", 1, "Can't export a LUT of 1 levels as Cube (2 to 256)"},
                      RefusalCase{"a.3dl", 3, "Can't export a LUT of 3 levels as 3DL (4 to 256)"},
                      RefusalCase{"a.icc", 256, "Can't export a LUT of 256 levels as ICC (2 to 255)"},
                      RefusalCase{"a.xyz", 17, "Unknown LUT file format"},
                      RefusalCase{"missing/a.cube", 17, "Failed to create file"},
                      RefusalCase{"plain.txt/a.cube", 17, "Failed to create file"}));

TEST(ExportRefusal, QuietWithoutShowErrors) {
  TempDir dir;
  T3DLut lut;
  luttest::MakeIdentity(lut, 3);
  ScopedRecordingSink sink;
  TLutExportOptions quiet;
  // Three levels are too few for 3DL, so the export is refused as above; the return value still
  // tells the caller, but no message may reach the sink.
  quiet.ShowErrors = false;
  EXPECT_FALSE(Export(lut, dir / "a.3dl", {}, quiet));
  EXPECT_EQ(sink->Count(), 0u);
}

TEST(ExportBackup, OldFileIsKeptUnderTheBackupName) {
  TempDir dir;
  T3DLut first, second;
  luttest::MakeIdentity(first, 5);
  luttest::MakeTwisted(second, 5);
  const fs::path file = dir / "look.cube";
  ASSERT_TRUE(Export(first, file));
  const std::string old = ReadFileBytes(file);
  ASSERT_TRUE(Export(second, file));
  EXPECT_EQ(ReadFileBytes(dir / "look.bak.cube"), old);
  // Proves the two exports differ, without which the backup comparison could pass whichever file
  // was kept.
  EXPECT_NE(ReadFileBytes(file), old);
  // A later save replaces the backup, a save without backups leaves it.
  const std::string middle = ReadFileBytes(file);
  ASSERT_TRUE(Export(first, file));
  EXPECT_EQ(ReadFileBytes(dir / "look.bak.cube"), middle);
  TLutExportOptions noBackup;
  noBackup.SaveBackup = false;
  ASSERT_TRUE(Export(second, file, {}, noBackup));
  EXPECT_EQ(ReadFileBytes(dir / "look.bak.cube"), middle);
  EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"look.bak.cube", "look.cube"}));
}

// A full disk, stood in for by a file-size limit in a child process: the
// write fails, says so, leaves the previous file byte for byte and no
// temporary; the backup made first holds the old file.
TEST(ExportSafeWrite, DiskFullLeavesThePreviousFile) {
  TempDir dir;
  T3DLut small, large;
  luttest::MakeIdentity(small, 3);
  luttest::MakeTwisted(large, 33);
  const fs::path file = dir / "look.cube";
  ASSERT_TRUE(Export(small, file));
  const std::string old = ReadFileBytes(file);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default, crossing the file-size limit kills the process with SIGXFSZ. With the signal
    // ignored, the write returns an error instead, which the exporter can report.
    signal(SIGXFSZ, SIG_IGN);
    // The old file has 27 nodes and fits into 8192 bytes, so its backup can still be made. The new
    // one has 33^3 = 35937 lines and can't fit. The limit applies to the child alone.
    rlimit limit{8192, 8192};
    setrlimit(RLIMIT_FSIZE, &limit);
    ScopedRecordingSink sink;
    const bool ok = Export(large, file);
    // _exit skips destructors and exit handlers, so the child's copy of TempDir can't clean up the
    // folder that the parent still has to inspect. Assertions in the child would not reach the
    // parent, hence the exit codes.
    _exit(ok ? 10 : sink->Count() == 1 && sink->Texts()[0].find("Failed to write file") != std::string::npos ? 0 : 11);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: the write succeeded, 11: no or another message";
  EXPECT_EQ(ReadFileBytes(file), old);
  EXPECT_EQ(ReadFileBytes(dir / "look.bak.cube"), old);
  EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"look.bak.cube", "look.cube"}));
}

struct NameCase {
  const char* BaseName;
  const char* Want;
};

class ExportFileName : public ::testing::TestWithParam<NameCase> {};

// A preset's file, or a LUT name from another machine, gives only its base
// name; the folder is always the chosen one.
TEST_P(ExportFileName, KeepsOnlyTheBaseName) {
  const NameCase c = GetParam();
  EXPECT_EQ(LutExportFileName(c.BaseName, "/out", ".cube"), fs::path(c.Want));
}

// Backslashes must count as separators too, though a POSIX path treats them as ordinary
// characters. Leading ".." parts can't lead out of the chosen folder, and just the last extension
// is replaced: "warm.v2.vrp" keeps its ".v2".
INSTANTIATE_TEST_SUITE_P(Names, ExportFileName,
                         ::testing::Values(NameCase{"look", "/out/look.cube"},
                                           NameCase{"/home/other/presets/look.vrp", "/out/look.cube"},
                                           NameCase{"C:\\Users\\Other\\Presets\\look.vrp", "/out/look.cube"},
                                           NameCase{"../../etc/look.lux", "/out/look.cube"},
                                           NameCase{"warm.v2.vrp", "/out/warm.v2.cube"}));

// The number picks the first, second or third folder. When the picked one is empty, the result
// falls back to the first, as the last two lines show for choices 2 and 1.
TEST(ExportFolder, FollowsTheSaveToChoice) {
  EXPECT_EQ(LutExportFolder(0, "/img", "/custom", "/last"), fs::path("/img"));
  EXPECT_EQ(LutExportFolder(1, "/img", "/custom", "/last"), fs::path("/custom"));
  EXPECT_EQ(LutExportFolder(2, "/img", "/custom", "/last"), fs::path("/last"));
  EXPECT_EQ(LutExportFolder(2, "/img", "/custom", ""), fs::path("/img"));
  EXPECT_EQ(LutExportFolder(1, "/img", "", "/last"), fs::path("/img"));
}

}  // namespace
