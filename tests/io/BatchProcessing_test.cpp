#include "io/BatchProcessing.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "FakeMainWindow.h"
#include "TestDng.h"
#include "base/ImageHolder.h"
#include "base/ShowMessageUniversal.h"
#include "colour/LibColorSpaces.h"
#include "io/Images_FreeImage.h"
#include "IoReports.h"
#include "support/ImageIdentify.h"
#include "support/JpegReference.h"
#include "support/TestSupport.h"

using vantorel::test::ReadFileBytes;
using vantorel::test::ScopedEnv;
using vantorel::test::TempDir;
using vantorel::test::TFakeMainWindow;
using vantorel::test::WriteFileBytes;

namespace {

using ReportRecorder = vantorel::test::IoReportRecorder;

// --- naming ---

struct TNameCase {
  const char* Name;
  TBatchSettings Settings;
  const char* Input;
  const char* Output;  // empty: refused
};

TBatchSettings With(std::function<void(TBatchSettings&)> set) {
  TBatchSettings s;
  set(s);
  return s;
}

TEST(BatchNaming, OutputNamesFollowTheRules) {
  const TNameCase cases[] = {
      {"prefix into subfolder, raw gets LogC",
       With([](auto& s) { s.SaveTo = 1; s.AttachToFilename = 1; }), "/in/a.cr2", "/in/Processed/ProcLogCa.tif"},
      {"original name into subfolder", With([](auto& s) { s.SaveTo = 1; }), "/in/a.cr2", "/in/Processed/a.tif"},
      {"subfolders become prefixes",
       With([](auto& s) {
         s.ProcessFolder = true;
         s.Folder = "/in";
         s.Subfolders = true;
         s.ConvertSubfoldersToPrefixes = true;
         s.TargetFormat = 1;
       }),
       "/in/X/Y/b.jpg", "/in/_X_Y_b.png"},
      {"subfolders kept as folders",
       With([](auto& s) {
         s.ProcessFolder = true;
         s.Folder = "/in/";
         s.Subfolders = true;
         s.TargetFormat = 1;
       }),
       "/in/X/Y/b.jpg", "/in/X/Y/b.png"},
      {"postfix into a specified folder",
       With([](auto& s) { s.SaveTo = 2; s.DestinationFolder = "/out"; s.AttachToFilename = 2; s.TargetFormat = 2; }),
       "/in/c.png", "/out/cProc.jpg"},
      {"a name without extension stays whole", TBatchSettings{}, "/in/photo", "/in/photo.tif"},
      {"four-letter extension", TBatchSettings{}, "/in/d.tiff", "/in/d.tif"},
      {"no folder part", TBatchSettings{}, "a.jpg", ""},
      {"no destination", With([](auto& s) { s.SaveTo = 2; }), "/in/a.jpg", ""},
      {"no destination, only a sub-folder part",
       With([](auto& s) {
         s.SaveTo = 2;
         s.ProcessFolder = true;
         s.Folder = "/in";
         s.Subfolders = true;
       }),
       "/in/X/b.jpg", ""},
  };
  for (const TNameCase& c : cases) {
    std::string output, error;
    const bool ok = BatchOutputName(c.Settings, c.Input, output, error);
    EXPECT_EQ(ok, *c.Output != 0) << c.Name << ": " << error;
    if (ok) {
      EXPECT_EQ(output, c.Output) << c.Name;
    }
  }
  std::string output, error;
  BatchOutputName(TBatchSettings{}, "a.jpg", output, error);
  EXPECT_EQ(error, "Vantorel Pro error: file path missing: a.jpg");
  BatchOutputName(With([](auto& s) { s.SaveTo = 2; }), "/in/a.jpg", output, error);
  EXPECT_EQ(error, "Vantorel Pro error: Destination path not set");
}

// --- presets ---

std::string Utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

TEST(BatchPresets, MissingKeysTakeThePresetDefaults) {
  TempDir dir;
  WriteFileBytes(dir / "p.lub", Utf16("[Main]\nProcessFolder=0\nSaveTo=1\nDestinationSubfolder=Out\n\n"));
  TBatchSettings s;
  s.SkipExisting = false;
  s.PrefixPostfix = "Other";
  ASSERT_TRUE(LoadBatchFile(dir / "p.lub", s));
  EXPECT_TRUE(s.SkipExisting);
  EXPECT_EQ(s.PrefixPostfix, "Proc");
  EXPECT_FALSE(s.ProcessFolder);
  EXPECT_EQ(s.SaveTo, 1);
  EXPECT_EQ(s.DestinationSubfolder, "Out");
  EXPECT_TRUE(s.ProcessByLUT);
  // Any integer but 0 is true; a value that is no integer takes the default.
  WriteFileBytes(dir / "q.lub", Utf16("[Other]\nSkipExisting=0\n[Main]\nSkipExisting=-3\nProcessByLUT=yes\n"));
  s.ProcessByLUT = false;
  ASSERT_TRUE(LoadBatchFile(dir / "q.lub", s));
  EXPECT_TRUE(s.SkipExisting);
  EXPECT_TRUE(s.ProcessByLUT);
}

// Defaults stand in for missing keys, but a file with none of the keys is
// no batch preset: it is refused and every setting stays as it was.
TEST(BatchPresets, AFileWithNoneOfTheKeysIsRefused) {
  TempDir dir;
  const std::pair<const char*, std::string> files[] = {
      {"empty", ""},
      {"other bytes", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
      {"another section only", Utf16("[Other]\nProcessFolder=0\nSaveTo=2\n\n")},
      {"unknown keys only", Utf16("[Main]\nColour=red\n\n")},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    WriteFileBytes(dir / "x.lub", bytes);
    TBatchSettings s;
    s.ProcessFolder = false;
    s.SkipExisting = false;
    s.PrefixPostfix = "Mine";
    s.SaveTo = 2;
    ReportRecorder reports;
    EXPECT_FALSE(LoadBatchFile(dir / "x.lub", s));
    ASSERT_EQ(reports.Texts().size(), 1u);
    EXPECT_EQ(reports.Texts()[0], "Batch preset " + (dir / "x.lub").string() +
                                      " refused: it holds no batch setting (section [Main])");
    EXPECT_FALSE(s.ProcessFolder);
    EXPECT_FALSE(s.SkipExisting);
    EXPECT_EQ(s.PrefixPostfix, "Mine");
    EXPECT_EQ(s.SaveTo, 2);
  }
}

// The three choices keep to their items whatever number the file holds.
TEST(BatchPresets, ChoicesAreClampedToTheirItems) {
  TempDir dir;
  WriteFileBytes(dir / "c.lub", Utf16("[Main]\nSaveTo=-7\nTargetFormat=2147483647\nAttachToFilename=3\n\n"));
  TBatchSettings s;
  ASSERT_TRUE(LoadBatchFile(dir / "c.lub", s));
  EXPECT_EQ(s.SaveTo, 0);
  EXPECT_EQ(s.TargetFormat, 2);
  EXPECT_EQ(s.AttachToFilename, 2);
}

TEST(BatchPresets, SaveLoadSaveIsByteIdentical) {
  TempDir dir;
  TBatchSettings s;
  s.ProcessFolder = true;
  s.Folder = "/photos/2024 trip";
  s.Subfolders = true;
  s.SaveTo = 2;
  s.DestinationFolder = "/out/é";
  s.DestinationSubfolder = "Done";
  s.SkipExisting = true;
  s.TargetFormat = 2;
  s.AttachToFilename = 2;
  s.PrefixPostfix = "_graded";
  s.ProcessByLUT = false;
  ASSERT_TRUE(SaveBatchFile(dir / "a.lub", s));
  TBatchSettings read;
  ASSERT_TRUE(LoadBatchFile(dir / "a.lub", read));
  ASSERT_TRUE(SaveBatchFile(dir / "b.lub", read));
  const std::string a = ReadFileBytes(dir / "a.lub");
  EXPECT_EQ(a, ReadFileBytes(dir / "b.lub"));
  // UTF-16LE without byte-order mark, a line feed after each line.
  EXPECT_EQ(a.substr(0, 14), Utf16("[Main]\n"));
  EXPECT_EQ(a.substr(a.size() - 4), Utf16("\n\n"));
  EXPECT_EQ(BatchPresetIniText(read), BatchPresetIniText(s));
}

TEST(BatchPresets, TextsThatLeaveTheFolderAreRefused) {
  TempDir dir;
  const char* bad[] = {
      "DestinationSubfolder=..", "DestinationSubfolder=a/../../etc", "DestinationSubfolder=/etc",
      "DestinationSubfolder=..\\up", "PrefixPostfix=../x", "PrefixPostfix=a\\b",
  };
  for (const char* line : bad) {
    WriteFileBytes(dir / "bad.lub", Utf16(std::string("[Main]\n") + line + "\n"));
    TBatchSettings s;
    s.Folder = "untouched";
    ReportRecorder reports;
    EXPECT_FALSE(LoadBatchFile(dir / "bad.lub", s)) << line;
    EXPECT_EQ(s.Folder, "untouched") << line;
    EXPECT_EQ(reports.Texts().size(), 1u) << line;
  }
  WriteFileBytes(dir / "ok.lub", Utf16("[Main]\nDestinationSubfolder=a/..b/c..\nPrefixPostfix=..x\n"));
  TBatchSettings s;
  EXPECT_TRUE(LoadBatchFile(dir / "ok.lub", s));
}

// --- the run ---

class TRecordingHost : public IBatchRunHost {
public:
  std::map<int, std::string> Lines;
  std::vector<std::string> Asked;
  std::vector<TOverwriteAnswer> Answers;
  int Waits = 0;

  void FileListChanged() override {}
  void SetStatusLine(int index, const std::string& text) override { Lines[index] = text; }
  void Progress(int, int) override {}
  TOverwriteAnswer AskOverwrite(const std::string& name) override {
    Asked.push_back(name);
    const TOverwriteAnswer a = Answers.empty() ? TOverwriteAnswer::No : Answers.front();
    if (!Answers.empty()) Answers.erase(Answers.begin());
    return a;
  }
  void ProcessMessages() override {}
  void WaitBetweenFiles() override { ++Waits; }
};

// A LUT far from the identity: R to its square root, G squared, B inverted.
std::unique_ptr<T3DLut> BentLut(int n = 33) {
  auto lut = std::make_unique<T3DLut>();
  lut->SetSize(n);
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        const size_t i = size_t(r) + size_t(n) * (g + size_t(n) * b);
        const float fr = float(r) / (n - 1), fg = float(g) / (n - 1), fb = float(b) / (n - 1);
        lut->R[i] = std::sqrt(fr);
        lut->G[i] = fg * fg;
        lut->B[i] = 1 - fb;
      }
  return lut;
}

// An 8-bit RGB picture with a spread of colours.
void WritePicture(const std::filesystem::path& file, int w, int h) {
  TImage32Holder image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image->Data[y * w + x] = 0xFF000000u | uint32_t((x * 255 / (w - 1)) << 16) | uint32_t((y * 255 / (h - 1)) << 8) |
                               uint32_t(((x * 7 + y * 13) % 256));
  ASSERT_TRUE(SaveImage32ToFile(image.I, file, TICCProfileBlob{}));
}

struct TBitmap8 {
  int W = 0, H = 0, Bpp = 0;
  std::vector<uint8_t> RGB;
};

TBitmap8 ReadBitmap(const std::filesystem::path& file) {
  TBitmap8 out;
  FIBITMAP* b = FreeImage_Load(FreeImage_GetFileType(file.c_str(), 0), file.c_str(), 0);
  if (!b) return out;
  out.W = int(FreeImage_GetWidth(b));
  out.H = int(FreeImage_GetHeight(b));
  out.Bpp = int(FreeImage_GetBPP(b));
  if (out.Bpp == 24 || out.Bpp == 32)
    for (int y = 0; y < out.H; ++y)
      for (int x = 0; x < out.W; ++x) {
        const uint8_t* p = FreeImage_GetScanLine(b, out.H - 1 - y) + x * out.Bpp / 8;
        out.RGB.insert(out.RGB.end(), {p[FI_RGBA_RED], p[FI_RGBA_GREEN], p[FI_RGBA_BLUE]});
      }
  FreeImage_Unload(b);
  return out;
}

class BatchRunTest : public ::testing::Test {
protected:
  TempDir Dir;
  ScopedEnv Temp{"TEMP", Dir.Path().string()};
  TFakeMainWindow Main;
  TRecordingHost Host;
  TBatchRunner Runner;
  TBatchSettings Settings;
  ReportRecorder Reports;
};

TEST_F(BatchRunTest, ProcessWithLUTOutputsAreTheInputThroughTheLUT) {
  std::filesystem::create_directories(Dir / "in" / "sub");
  WritePicture(Dir / "in" / "a.png", 40, 30);
  WritePicture(Dir / "in" / "sub" / "b.png", 17, 9);
  // Wide enough that the LUT goes over it in two bands of rows, the second
  // part-filled.
  WritePicture(Dir / "in" / "wide.png", 4100, 70);
  Main.Lut = BentLut();
  Settings.ProcessFolder = true;
  Settings.Folder = (Dir / "in").string();
  Settings.Subfolders = true;
  Settings.TargetFormat = 1;
  Settings.SaveTo = 1;
  ASSERT_TRUE(Runner.Run(Settings, Host, Main));
  EXPECT_TRUE(Reports.Texts().empty());
  EXPECT_EQ(Main.Calls.front(), "CompileLut 33");
  ASSERT_EQ(Runner.FileList.size(), 3u);
  EXPECT_EQ(Host.Waits, 2);
  int worst = 0;
  for (const char* name : {"a", "sub/b", "wide"}) {
    const TBitmap8 in = ReadBitmap(Dir / "in" / (std::string(name) + ".png"));
    const TBitmap8 out = ReadBitmap(Dir / "in" / "Processed" / (std::string(name) + ".png"));
    ASSERT_EQ(out.W, in.W) << name;
    ASSERT_EQ(out.H, in.H) << name;
    for (size_t i = 0; i < in.RGB.size(); i += 3) {
      float r = in.RGB[i] / 255.0f, g = in.RGB[i + 1] / 255.0f, b = in.RGB[i + 2] / 255.0f;
      Main.Lut->ProcessColorTetrahedralSingle(r, g, b);
      const float want[3] = {r, g, b};
      for (int c = 0; c < 3; ++c) worst = std::max(worst, int(std::abs(out.RGB[i + c] - std::lround(want[c] * 255))));
    }
  }
  EXPECT_LE(worst, 1);
  for (const auto& [index, line] : Host.Lines) EXPECT_NE(line.find(" processed."), std::string::npos) << line;
}

TEST_F(BatchRunTest, WithoutProcessWithLUTTheInputPassesUnchanged) {
  WritePicture(Dir / "a.png", 20, 10);
  Main.Lut = BentLut();
  Settings.ProcessByLUT = false;
  Settings.TargetFormat = 1;
  Settings.AttachToFilename = 1;
  Runner.FileList = {(Dir / "a.png").string()};
  ASSERT_TRUE(Runner.Run(Settings, Host, Main));
  EXPECT_EQ(ReadBitmap(Dir / "a.png").RGB, ReadBitmap(Dir / "Proca.png").RGB);
}

TEST_F(BatchRunTest, FailuresAreListedAsFailedAndStopTheRun) {
  WriteFileBytes(Dir / "broken.png", "\x89PNG\r\n\x1a\n not really");
  WritePicture(Dir / "c.png", 8, 8);
  Runner.FileList = {(Dir / "broken.png").string(), (Dir / "c.png").string()};
  EXPECT_FALSE(Runner.Run(Settings, Host, Main));
  EXPECT_EQ(Host.Lines[0], (Dir / "broken.png").string() + " failed.");
  EXPECT_EQ(Host.Lines.count(1), 0u);
  ASSERT_FALSE(Reports.Texts().empty());
  EXPECT_EQ(Reports.Texts()[0].rfind("Failed to load image: " + (Dir / "broken.png").string(), 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(Dir / "c.tif"));
}

TEST_F(BatchRunTest, MissingInputCancelsTheBatch) {
  Runner.FileList = {(Dir / "gone.png").string()};
  EXPECT_FALSE(Runner.Run(Settings, Host, Main));
  ASSERT_EQ(Reports.Texts().size(), 1u);
  EXPECT_EQ(Reports.Texts()[0], "File not found: " + (Dir / "gone.png").string() + "\nBatch canceled");
}

TEST_F(BatchRunTest, ExistingOutputsFollowTheSkipAndTheAnswers) {
  WritePicture(Dir / "a.png", 8, 8);
  WritePicture(Dir / "b.png", 8, 8);
  WritePicture(Dir / "c.png", 8, 8);
  for (const char* n : {"a.tif", "b.tif", "c.tif"}) WriteFileBytes(Dir / n, "old");
  Runner.FileList = {(Dir / "a.png").string(), (Dir / "b.png").string(), (Dir / "c.png").string()};

  Settings.SkipExisting = true;
  ASSERT_TRUE(Runner.Run(Settings, Host, Main));
  EXPECT_TRUE(Host.Asked.empty());
  EXPECT_EQ(ReadFileBytes(Dir / "a.tif"), "old");
  EXPECT_EQ(Host.Lines[2], (Dir / "c.png").string() + " exists, skipped.");

  // No, then Yes to all: asked twice, the last two replaced.
  Settings.SkipExisting = false;
  Host.Answers = {TOverwriteAnswer::No, TOverwriteAnswer::YesToAll};
  ASSERT_TRUE(Runner.Run(Settings, Host, Main));
  EXPECT_EQ(Host.Asked.size(), 2u);
  EXPECT_EQ(ReadFileBytes(Dir / "a.tif"), "old");
  EXPECT_EQ(ReadBitmap(Dir / "c.tif").W, 8);

  // Cancel aborts at the first file.
  Host.Asked.clear();
  Host.Answers = {TOverwriteAnswer::Cancel};
  EXPECT_FALSE(Runner.Run(Settings, Host, Main));
  EXPECT_TRUE(Runner.Aborted);
  EXPECT_EQ(Host.Lines[0], (Dir / "a.png").string() + " exists, canceled.");
}

// A picture with an alpha channel converted to TIFF or PNG keeps it while
// "Save Alpha channel to TIFF & PNG files" is checked, and is written
// without it while it is not; the colours are the same either way.
TEST_F(BatchRunTest, TheAlphaChannelGoesIntoTheFilesAsThePreferenceSays) {
  TImage32Holder cutOut(24, 16);
  for (int64_t i = 0; i < cutOut->Size; ++i)
    cutOut->Data[i] = uint32_t((i * 11) % 256) << 24 | uint32_t(i * 5 % 256) << 16 | 0x8040u;
  ASSERT_TRUE(SaveImage32ToFile(cutOut.I, Dir / "cut-out.png", TICCProfileBlob{}));
  ASSERT_EQ(ReadBitmap(Dir / "cut-out.png").Bpp, 32);
  struct TCase {
    int Format;
    const char* Extension;
    bool SaveAlpha;
    int Bpp;
  } cases[] = {{0, ".tif", true, 64}, {0, ".tif", false, 48}, {1, ".png", true, 64}, {1, ".png", false, 48}};
  TImage64Holder in;
  ASSERT_TRUE(LoadImage64FromFile(in.I, Dir / "cut-out.png", false, 1.0f));
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Extension) + (c.SaveAlpha ? " with alpha" : " without"));
    Main.SaveAlpha = c.SaveAlpha;
    Settings.ProcessByLUT = false;
    Settings.TargetFormat = c.Format;
    Settings.AttachToFilename = 1;
    Settings.SkipExisting = false;
    const std::filesystem::path out = Dir / (std::string("Proccut-out") + c.Extension);
    std::filesystem::remove(out);
    Runner.FileList = {(Dir / "cut-out.png").string()};
    ASSERT_TRUE(Runner.Run(Settings, Host, Main));
    // Converted as a 16-bit picture.
    EXPECT_EQ(ReadBitmap(out).Bpp, c.Bpp);
    TImage64Holder saved;
    ASSERT_TRUE(LoadImage64FromFile(saved.I, out, false, 1.0f));
    ASSERT_EQ(saved->Size, in->Size);
    for (int64_t i = 0; i < in->Size; ++i) {
      const TRGBAPixel64 &a = in->Data[i], &b = saved->Data[i];
      // The batch widens 8 bits by 257 as the loader does: white stays
      // white, every colour and alpha the same word.
      ASSERT_TRUE(a.R == b.R && a.G == b.G && a.B == b.B)
          << i << ": " << a.R << "," << a.G << "," << a.B << " became " << b.R << "," << b.G << "," << b.B;
      ASSERT_EQ(b.A, c.SaveAlpha ? a.A : 65535) << i;
    }
  }
}

TEST_F(BatchRunTest, QuarterSizeRoundsDown) {
  WritePicture(Dir / "big.png", 1000, 750);
  Settings.Resize = 2;
  Settings.TargetFormat = 2;
  Runner.FileList = {(Dir / "big.png").string()};
  ASSERT_TRUE(Runner.Run(Settings, Host, Main));
  const TBitmap8 out = ReadBitmap(Dir / "big.jpg");
  EXPECT_EQ(out.W, 250);
  EXPECT_EQ(out.H, 187);
  EXPECT_EQ(out.Bpp, 24);
}

TEST_F(BatchRunTest, LUTInputIsAppliedToTheCurrentImage) {
  // An identity .cube with red and blue exchanged at the corners.
  WriteFileBytes(Dir / "swap.cube", "LUT_3D_SIZE 2\n0 0 0\n0 0 1\n0 1 0\n0 1 1\n1 0 0\n1 0 1\n1 1 0\n1 1 1\n");
  Runner.FileList = {(Dir / "swap.cube").string()};
  EXPECT_FALSE(Runner.Run(Settings, Host, Main));
  ASSERT_EQ(Reports.Texts().size(), 1u);
  EXPECT_EQ(Reports.Texts()[0], "Can not batch process LUT because you didn't load any image.");

  // The image through the LUT keeps its alpha: an opaque one is written
  // without an alpha channel, a half-transparent one with its own.
  for (const uint16_t alpha : {uint16_t(65535), uint16_t(32768)}) {
    SCOPED_TRACE(alpha);
    TImage64::Dispose(Main.Source);
    TImage64::Alloc(Main.Source, 4, 2);
    for (int i = 0; i < 8; ++i) Main.Source.Data[i] = {uint16_t(i * 8000), 30000, 1000, alpha};
    std::filesystem::remove(Dir / "swap.tif");
    ASSERT_TRUE(Runner.Run(Settings, Host, Main));
    FIBITMAP* out = FreeImage_Load(FIF_TIFF, (Dir / "swap.tif").c_str(), 0);
    ASSERT_NE(out, nullptr);
    const bool withAlpha = alpha != 65535;
    EXPECT_EQ(FreeImage_GetImageType(out), withAlpha ? FIT_RGBA16 : FIT_RGB16);
    const int step = FreeImage_GetImageType(out) == FIT_RGBA16 ? 4 : 3;
    const auto* row = reinterpret_cast<const uint16_t*>(FreeImage_GetScanLine(out, 1));
    for (int x = 0; x < 4; ++x) {
      EXPECT_NEAR(row[step * x], 1000, 2) << x;
      EXPECT_NEAR(row[step * x + 2], x * 8000, 2) << x;
      if (step == 4) {
        EXPECT_EQ(row[step * x + 3], alpha) << x;
      }
    }
    FreeImage_Unload(out);
  }
}

// Raw colour items pair the decoder's output with the profile of their
// caption, as the main window does.
TEST_F(BatchRunTest, RawOutputsCarryTheProfileOfTheirCaption) {
  vantorel::test::WriteTestDng(Dir / "r.dng");
  Runner.FileList = {(Dir / "r.dng").string()};
  Settings.ProcessByLUT = false;
  Settings.AttachToFilename = 2;
  Settings.PrefixPostfix = "";
  const std::pair<int, std::string> items[] = {
      {0, "sRGB"}, {1, "Adobe"}, {2, "ProPhoto"}, {3, "sRGB"}, {4, "Adobe"}, {5, "ProPhoto"}, {9, "sRGB"}};
  for (const auto& [item, wanted] : items) {
    Main.RawItem = item;
    std::filesystem::remove(Dir / "rLogC.tif");
    ASSERT_TRUE(Runner.Run(Settings, Host, Main)) << item;
    TICCProfileBlob blob;
    {
      FIBITMAP* b = FreeImage_Load(FIF_TIFF, (Dir / "rLogC.tif").c_str(), 0);
      ASSERT_NE(b, nullptr);
      blob = GetBitmapProfile(b);
      FreeImage_Unload(b);
    }
    ASSERT_TRUE(blob.HasData()) << item;
    cmsHPROFILE p = cmsOpenProfileFromMem(blob.Data.data(), blob.Size());
    ASSERT_NE(p, nullptr);
    const std::string description = GetProfileDescription(p);
    cmsCloseProfile(p);
    EXPECT_NE(description.find(wanted), std::string::npos) << "item " << item << ": " << description;
  }
}

// Every output keeps its input's profile (a raw file's is that of its
// caption); a batch to JPEG writes JPEG files other programs read, whatever
// the input: 8 bits a channel, the quality "JPEG Save quality" names, no
// alpha.
TEST_F(BatchRunTest, OutputsKeepTheProfileOfEveryInputAndJpegsTheirQuality) {
  TICCProfileBlob adobe;
  {
    cmsHPROFILE profile = CreateAdobeRGBProfile();
    ASSERT_TRUE(SaveProfileToBlob(profile, adobe));
    cmsCloseProfile(profile);
  }
  const int w = 48, h = 40;
  // Smooth ramps of 0..1, so the JPEG's own error stays small.
  auto ramp = [&](int x, int y, int channel) {
    return channel == 0   ? float(x) / (w - 1)
           : channel == 1 ? float(y) / (h - 1)
                          : 0.25f + 0.5f * float(x + y) / (w + h);
  };
  {
    TImage64Holder deep(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        deep->Data[y * w + x] = {uint16_t(std::lround(ramp(x, y, 0) * 65535)),
                                 uint16_t(std::lround(ramp(x, y, 1) * 65535)),
                                 uint16_t(std::lround(ramp(x, y, 2) * 65535)), 65535};
    ASSERT_TRUE(SaveImage64ToFile(deep.I, Dir / "deep.tif", adobe));
    TImage32Holder cutOut(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        cutOut->Data[y * w + x] = uint32_t((x * 5) & 0xFF) << 24 | uint32_t(std::lround(ramp(x, y, 0) * 255)) << 16 |
                                  uint32_t(std::lround(ramp(x, y, 1) * 255)) << 8 |
                                  uint32_t(std::lround(ramp(x, y, 2) * 255));
    ASSERT_TRUE(SaveImage32ToFile(cutOut.I, Dir / "cut-out.png", adobe));
    FIBITMAP* light = FreeImage_AllocateT(FIT_RGBF, w, h);
    ASSERT_NE(light, nullptr);
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<FIRGBF*>(FreeImage_GetScanLine(light, h - 1 - y));
      for (int x = 0; x < w; ++x) row[x] = {ramp(x, y, 0), ramp(x, y, 1), ramp(x, y, 2)};
    }
    ASSERT_TRUE(FreeImage_Save(FIF_EXR, light, (Dir / "light.exr").c_str(), EXR_FLOAT));
    FreeImage_Unload(light);
    vantorel::test::WriteTestDng(Dir / "r.dng");
  }
  const struct {
    const char* Input;
    int TargetFormat;
    const char* Output;
    int QualityItem;
    int Quality;  // of a JPEG
    const char* Profile;
    bool Ramp;  // the output is the ramps (a raw file's is its own)
  } cases[] = {
      {"deep.tif", 2, "deep.jpg", 3, 100, "AdobeRGB (1998)", true},
      {"deep.tif", 1, "deep.png", 3, 0, "AdobeRGB (1998)", false},
      {"cut-out.png", 2, "cut-out.jpg", 2, 95, "AdobeRGB (1998)", true},
      {"light.exr", 2, "light.jpg", 2, 95, "", true},
      {"r.dng", 2, "r.jpg", 1, 75, "ProPhoto", false},
  };
  Main.RawItem = 2;
  Settings.ProcessByLUT = false;
  Settings.SkipExisting = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Output);
    Main.JpegItem = c.QualityItem;
    Settings.TargetFormat = c.TargetFormat;
    Runner.FileList = {(Dir / c.Input).string()};
    EXPECT_TRUE(Runner.Run(Settings, Host, Main));
    const vantorel::test::TIdentified seen = vantorel::test::Identify(Dir / c.Output);
    EXPECT_EQ(seen.Format, c.TargetFormat == 2 ? "JPEG" : "PNG") << seen.Output;
    if (c.TargetFormat == 2) {
      EXPECT_EQ(seen.Quality, c.Quality);
    }
    if (*c.Profile) {
      EXPECT_NE(seen.Profile.find(c.Profile), std::string::npos) << "profile \"" << seen.Profile << "\"";
    } else {
      EXPECT_EQ(seen.Profile, "");
    }
    if (!c.Ramp) continue;
    EXPECT_EQ(seen.Width, w);
    EXPECT_EQ(seen.Height, h);
    const vantorel::test::TJpegPixels decoded = vantorel::test::DecodeJpegStandard(Dir / c.Output);
    if (decoded.Width != w || decoded.Height != h) {
      ADD_FAILURE() << "libjpeg read " << decoded.Width << " x " << decoded.Height;
      continue;
    }
    int worst = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int ch = 0; ch < 3; ++ch)
          worst = std::max(worst, int(std::abs(decoded.At(x, y, ch) - std::lround(ramp(x, y, ch) * 255))));
    // The JPEG's own loss at its quality.
    EXPECT_LE(worst, c.Quality == 100 ? 4 : 8);
  }
  EXPECT_TRUE(Reports.Texts().empty()) << Reports.Texts().front();
}

}  // namespace
