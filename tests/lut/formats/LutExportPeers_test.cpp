// The exported files against the programs that read them elsewhere:
// OpenColorIO, ffmpeg and ImageMagick, and the PNG layouts against our own
// image readers. Each peer test skips with a reason when its tool is absent.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../LutTestSupport.h"
#include "base/ImageHolder.h"
#include "base/Images64.h"
#include "io/Images_FreeImage.h"
#include "lut/formats/ImageLut.h"
#include "lut/formats/LutExport.h"
#include "lut/formats/ThreeDLLut.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using vantorel::test::TempDir;

namespace {

bool HaveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

bool Export(const T3DLut& lut, const fs::path& file, const std::string& preset = {}, TLutExportOptions options = {}) {
  std::istringstream stream(preset);
  options.ImageIO = LutImageFileIO();
  return ExportLutToFile(lut, file, options, preset.empty() ? nullptr : &stream);
}

// The LUT resampled tetrahedrally at node (r, g, b) of N levels, as 16-bit
// codes: what every PNG layout stores.
std::array<uint16_t, 3> ResampledCode(const T3DLut& lut, int n, int r, int g, int b) {
  float R = r / float(n - 1), G = g / float(n - 1), B = b / float(n - 1);
  lut.ProcessColorTetrahedralSingle(R, G, B);
  auto code = [](float v) { return static_cast<uint16_t>(std::nearbyint(65535.0 * std::clamp(v, 0.0f, 1.0f))); };
  return {code(R), code(G), code(B)};
}

struct PngCase {
  TPngLutLayout Layout;
  int32_t SizeIndex;
  int32_t Levels;
  int32_t Width, Height;
};

std::ostream& operator<<(std::ostream& os, const PngCase& c) {
  return os << static_cast<int>(c.Layout) << " size " << c.SizeIndex;
}

class PngLayout : public ::testing::TestWithParam<PngCase> {};

// Each layout through a real PNG file: the size it promises, and every
// node within half a 16-bit code of the resampled LUT when read back by the
// Hald reader (HALD) or the tiled reader (the others; Unity and
// AmplifyColor turned upside down first, as their green runs upward).
TEST_P(PngLayout, ReadsBackTheResampledNodes) {
  const PngCase c = GetParam();
  ASSERT_EQ(PngLutLevels(c.Layout, c.SizeIndex), c.Levels);
  TempDir dir;
  T3DLut lut;
  luttest::MakeTwisted(lut, 17);
  TLutExportOptions options;
  options.FormatOptions = TPngLutExportOptions{c.Layout, c.SizeIndex};
  const fs::path file = dir / "lut.png";
  ASSERT_TRUE(Export(lut, file, {}, options));
  TImage64Holder image;
  ASSERT_TRUE(LoadImage64FromFile(image.I, file, false, 1.0f));
  ASSERT_EQ(image.I.Width, c.Width);
  ASSERT_EQ(image.I.Height, c.Height);
  const bool upward = c.Layout == TPngLutLayout::Unity || c.Layout == TPngLutLayout::AmplifyColor;
  if (upward) TImage64::FlipVertical(image.I);
  T3DLut back;
  ASSERT_TRUE(c.Layout == TPngLutLayout::Hald ? LoadFromHaldImage(back, image.I, true)
                                              : LoadFromGPUImage(back, image.I, true));
  ASSERT_EQ(back.NumLevels, c.Levels);
  const int n = c.Levels;
  double worst = 0;
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        const auto want = ResampledCode(lut, n, r, g, b);
        const int k = r + n * (g + n * b);
        worst = std::max({worst, std::fabs(back.R[k] * 65535.0 - want[0]), std::fabs(back.G[k] * 65535.0 - want[1]),
                          std::fabs(back.B[k] * 65535.0 - want[2])});
      }
  EXPECT_LE(worst, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Layouts, PngLayout,
                         ::testing::Values(PngCase{TPngLutLayout::Hald, 0, 25, 125, 125},
                                           PngCase{TPngLutLayout::Hald, 1, 64, 512, 512},
                                           PngCase{TPngLutLayout::GPUImage, 0, 25, 125, 125},
                                           PngCase{TPngLutLayout::GPUImage, 1, 64, 512, 512},
                                           PngCase{TPngLutLayout::Unity, 0, 16, 256, 16},
                                           PngCase{TPngLutLayout::Unity, 1, 32, 1024, 32},
                                           // Its size choice is hidden: a leftover index still gives 32.
                                           PngCase{TPngLutLayout::AmplifyColor, 0, 32, 1024, 32},
                                           PngCase{TPngLutLayout::AmplifyColor, 1, 32, 1024, 32}));

TEST(PngLayout, GpuImageIdentityMatchesTheSharedLookupImage) {
  VANTOREL_REQUIRE_SHARED(lookup, "gpuimage/lookup.png");
  TempDir dir;
  T3DLut lut;
  luttest::MakeIdentity(lut, 33);
  TLutExportOptions options;
  options.FormatOptions = TPngLutExportOptions{TPngLutLayout::GPUImage, 1};
  const fs::path file = dir / "identity.png";
  ASSERT_TRUE(Export(lut, file, {}, options));
  TImage64Holder ours, theirs;
  ASSERT_TRUE(LoadImage64FromFile(ours.I, file, false, 1.0f));
  ASSERT_TRUE(LoadImage64FromFile(theirs.I, lookup, false, 1.0f));
  ASSERT_EQ(ours.I.Width, theirs.I.Width);
  ASSERT_EQ(ours.I.Height, theirs.I.Height);
  int worst = 0;
  for (int64_t i = 0; i < ours.I.Size; ++i)
    for (auto [a, b] : {std::pair{ours.I.Data[i].R, theirs.I.Data[i].R},
                        {ours.I.Data[i].G, theirs.I.Data[i].G},
                        {ours.I.Data[i].B, theirs.I.Data[i].B}})
      worst = std::max(worst, std::abs(int(std::nearbyint(a / 257.0)) - int(std::nearbyint(b / 257.0))));
  EXPECT_LE(worst, 1);
}

// ----- OpenColorIO --------------------------------------------------------

bool ReadOcio(const fs::path& file, const float in[3], double out[3]) {
  char cmd[1024];
  std::snprintf(cmd, sizeof cmd, "ociochecklut '%s' %.9g %.9g %.9g 2>/dev/null", file.c_str(), in[0], in[1], in[2]);
  std::FILE* p = popen(cmd, "r");
  if (!p) return false;
  const int n = std::fscanf(p, "%lf %lf %lf", &out[0], &out[1], &out[2]);
  pclose(p);
  return n == 3;
}

// A one-row portable float map of RGB pixels (little-endian: negative scale).
void WritePfm(const fs::path& file, const std::vector<std::array<float, 3>>& pixels) {
  std::string bytes = "PF\n" + std::to_string(pixels.size()) + " 1\n-1.0\n";
  for (const auto& p : pixels)
    for (float v : p) {
      uint32_t u;
      std::memcpy(&u, &v, 4);
      for (int k = 0; k < 4; ++k) bytes += static_cast<char>((u >> (8 * k)) & 255);
    }
  vantorel::test::WriteFileBytes(file, bytes);
}

// The pixels of an uncompressed, little-endian TIFF of 32-bit float RGB in
// one strip, as OpenImageIO writes a one-row float image.
bool ReadFloatTiff(const fs::path& file, size_t count, std::vector<std::array<float, 3>>& pixels) {
  const std::string b = vantorel::test::ReadFileBytes(file);
  auto u16 = [&](size_t at) { return at + 2 <= b.size() ? uint32_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8) : 0u; };
  auto u32 = [&](size_t at) { return at + 4 <= b.size() ? u16(at) | u16(at + 2) << 16 : 0u; };
  if (b.size() < 8 || b.compare(0, 4, std::string("II*\0", 4)) != 0) return false;
  const size_t ifd = u32(4);
  uint32_t compression = 1, samples = 0, format = 1, offset = 0, offsets = 0;
  for (uint32_t e = 0, entries = u16(ifd); e < entries; ++e) {
    const size_t at = ifd + 2 + 12 * e;
    // The first value; a SHORT field of more than two values lies elsewhere.
    const uint32_t tag = u16(at), type = u16(at + 2), n = u32(at + 4);
    const uint32_t value = type != 3 ? u32(at + 8) : n > 2 ? u16(u32(at + 8)) : u16(at + 8);
    if (tag == 259) compression = value;
    if (tag == 277) samples = value;
    if (tag == 339) format = value;
    if (tag == 273) offset = value, offsets = n;
  }
  if (compression != 1 || samples != 3 || format != 3 || offsets != 1 || offset + count * 12 > b.size()) return false;
  pixels.resize(count);
  for (size_t i = 0; i < count; ++i)
    for (int c = 0; c < 3; ++c) {
      const uint32_t u = u32(offset + 12 * i + 4 * c);
      std::memcpy(&pixels[i][c], &u, 4);
    }
  return true;
}

// A format, a size and how far the peer may part from our apply.
struct PeerCase {
  const char* Extension;
  int32_t Levels;
  double Tolerance;
};

std::ostream& operator<<(std::ostream& os, const PeerCase& c) { return os << c.Extension << " " << c.Levels; }

void ClampNodes(T3DLut& lut) {
  for (int32_t k = 0; k < lut.NodeCount; ++k)
    for (float* v : {&lut.R[k], &lut.G[k], &lut.B[k]}) *v = std::clamp(*v, 0.0f, 1.0f);
}

// The twisted LUT, in range (so that clipping in the .3dl codes does not
// count), exported with a preset; Written receives what the file holds:
// the 12-bit codes of a .3dl differ from the nodes.
void ExportForPeer(const PeerCase& c, const fs::path& file, T3DLut& written) {
  T3DLut lut;
  luttest::MakeTwisted(lut, c.Levels);
  ClampNodes(lut);
  ASSERT_TRUE(Export(lut, file, std::string(1000, 'p')));
  TBlobList blob;
  TReport report;
  if (std::string(c.Extension) == ".3dl") {
    ASSERT_TRUE(LoadFrom3DLFile(&written, file, report, false, blob)) << report.Text();
  } else {
    written.CopyFrom(&lut);
  }
}

class OcioReadsTheExport : public ::testing::TestWithParam<PeerCase> {};

// 200 random colours through OpenColorIO against our tetrahedral apply of
// the LUT we wrote; the file carries a preset where the format can, so
// OpenColorIO must read past it to the same values. .3dl holds 12-bit codes.
// ociochecklut converts one colour a run and parses the whole file each
// time, so all colours go through ocioconvert as one float image (one
// parse); ociochecklut, for the first colour, shows both agree.
TEST_P(OcioReadsTheExport, MatchesOurTetrahedralApply) {
  if (!HaveTool("ociochecklut") || !HaveTool("ocioconvert"))
    GTEST_SKIP() << "ociochecklut or ocioconvert (opencolorio-tools) not installed";
  const PeerCase c = GetParam();
  TempDir dir;
  const fs::path file = dir / (std::string("x") + c.Extension);
  T3DLut written;
  ExportForPeer(c, file, written);
  if (HasFatalFailure()) return;
  std::mt19937 rng(c.Levels);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<std::array<float, 3>> in(200), out;
  for (auto& p : in)
    for (float& x : p) x = unit(rng);
  WritePfm(dir / "in.pfm", in);
  const std::string cmd = "cd '" + dir.Path().string() + "' && ocioconvert --lut " + file.filename().string() +
                          " in.pfm out.tif --string-attribute compression=none >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  ASSERT_TRUE(ReadFloatTiff(dir / "out.tif", in.size(), out));
  double worst = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    float r = in[i][0], g = in[i][1], b = in[i][2];
    written.ProcessColorTetrahedralSingle(r, g, b);
    worst = std::max(
        {worst, std::fabs(double(r) - out[i][0]), std::fabs(double(g) - out[i][1]), std::fabs(double(b) - out[i][2])});
  }
  EXPECT_LE(worst, c.Tolerance);
  double checked[3];
  ASSERT_TRUE(ReadOcio(file, in[0].data(), checked));
  for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(checked[ch], out[0][ch], 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Formats, OcioReadsTheExport,
                         ::testing::Values(PeerCase{".cube", 17, 1e-6}, PeerCase{".cube", 33, 1e-6},
                                           PeerCase{".cube", 65, 1e-6}, PeerCase{".csp", 17, 1e-6},
                                           PeerCase{".csp", 33, 1e-6}, PeerCase{".csp", 65, 1e-6},
                                           PeerCase{".lut", 17, 1e-6}, PeerCase{".lut", 33, 1e-6},
                                           PeerCase{".lut", 65, 1e-6}, PeerCase{".3dl", 17, 1.3e-4},
                                           PeerCase{".3dl", 33, 1.3e-4}, PeerCase{".3dl", 65, 1.3e-4}));

// ----- ffmpeg and ImageMagick ---------------------------------------------

// A binary PPM of 8- or 16-bit samples (16-bit ones big-endian).
struct TPpm {
  int Width = 0, Height = 0, Max = 0;
  std::vector<uint16_t> Samples;  // three a pixel
};

void WritePpm(const fs::path& file, const TPpm& ppm) {
  std::string bytes =
      "P6\n" + std::to_string(ppm.Width) + " " + std::to_string(ppm.Height) + "\n" + std::to_string(ppm.Max) + "\n";
  for (uint16_t v : ppm.Samples) {
    if (ppm.Max > 255) bytes += static_cast<char>(v >> 8);
    bytes += static_cast<char>(v & 255);
  }
  vantorel::test::WriteFileBytes(file, bytes);
}

bool ReadPpm(const fs::path& file, TPpm& ppm) {
  std::istringstream in(vantorel::test::ReadFileBytes(file));
  std::string magic;
  in >> magic >> ppm.Width >> ppm.Height >> ppm.Max;
  in.get();
  if (magic != "P6" || !in) return false;
  ppm.Samples.resize(static_cast<size_t>(ppm.Width) * ppm.Height * 3);
  for (uint16_t& v : ppm.Samples) {
    const int hi = in.get();
    v = static_cast<uint16_t>(ppm.Max > 255 ? (hi << 8) | in.get() : hi);
  }
  return static_cast<bool>(in);
}

TPpm RandomPpm(int max, uint32_t seed) {
  TPpm ppm{64, 64, max, {}};
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> sample(0, max);
  ppm.Samples.resize(64 * 64 * 3);
  for (uint16_t& v : ppm.Samples) v = static_cast<uint16_t>(sample(rng));
  return ppm;
}

void TetrahedralApply(const T3DLut& lut, float rgb[3]) { lut.ProcessColorTetrahedralSingle(rgb[0], rgb[1], rgb[2]); }

void TrilinearApply(const T3DLut& lut, float rgb[3]) {
  const float scale = float(lut.NumLevels - 1);
  const float b = rgb[2] * scale, g = rgb[1] * scale, r = rgb[0] * scale;
  rgb[0] = TrilinearInterpolation(lut, lut.R.get(), b, g, r);
  rgb[1] = TrilinearInterpolation(lut, lut.G.get(), b, g, r);
  rgb[2] = TrilinearInterpolation(lut, lut.B.get(), b, g, r);
}

// Largest difference in codes between a tool's output and our apply of Lut
// to the same input, clipped and rounded as images are.
double WorstAgainstOurApply(const T3DLut& lut, const TPpm& in, const TPpm& out,
                            void (*apply)(const T3DLut&, float[3]) = TetrahedralApply) {
  double worst = 0;
  for (size_t i = 0; i < in.Samples.size(); i += 3) {
    float rgb[3];
    for (int c = 0; c < 3; ++c) rgb[c] = in.Samples[i + c] / float(in.Max);
    apply(lut, rgb);
    for (int c = 0; c < 3; ++c)
      worst = std::max(
          worst, std::fabs(out.Samples[i + c] - std::nearbyint(out.Max * double(std::clamp(rgb[c], 0.0f, 1.0f)))));
  }
  return worst;
}

class FfmpegReadsTheExport : public ::testing::TestWithParam<PeerCase> {};

// ffmpeg's lut3d filter, tetrahedral, on 16-bit random colours. Its .3dl
// reader assumes 17 levels and divides by 4096, so .3dl is judged at 17
// only and loosely. The .cube and .csp files carry a preset ffmpeg must
// pass over.
TEST_P(FfmpegReadsTheExport, MatchesOurApplyIn16Bits) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  const PeerCase c = GetParam();
  TempDir dir;
  const fs::path file = dir / (std::string("x") + c.Extension);
  T3DLut written;
  ExportForPeer(c, file, written);
  if (HasFatalFailure()) return;
  const TPpm in = RandomPpm(65535, c.Levels);
  WritePpm(dir / "in.ppm", in);
  const std::string cmd = "cd '" + dir.Path().string() +
                          "' && ffmpeg -v error -y -i in.ppm -vf lut3d=file=" + file.filename().string() +
                          ":interp=tetrahedral -pix_fmt rgb48be out.ppm";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  TPpm out;
  ASSERT_TRUE(ReadPpm(dir / "out.ppm", out));
  ASSERT_EQ(out.Samples.size(), in.Samples.size());
  EXPECT_LE(WorstAgainstOurApply(written, in, out), c.Tolerance);
}

INSTANTIATE_TEST_SUITE_P(Formats, FfmpegReadsTheExport,
                         ::testing::Values(PeerCase{".cube", 17, 1}, PeerCase{".cube", 33, 1}, PeerCase{".cube", 65, 1},
                                           PeerCase{".csp", 17, 1}, PeerCase{".csp", 33, 1}, PeerCase{".csp", 65, 1},
                                           PeerCase{".3dl", 17, 20}));

class ImageMagickHaldClut : public ::testing::TestWithParam<int> {};

// "-hald-clut" of ImageMagick's own identity Hald through our HALD PNG
// gives our nodes back (16-bit), and a random 8-bit image comes out as our
// apply of the LUT the PNG holds does.
TEST_P(ImageMagickHaldClut, AppliesOurHaldAsWeDo) {
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick not installed";
  const int level = GetParam();
  TempDir dir;
  T3DLut lut;
  luttest::MakeTwisted(lut, 17);
  ClampNodes(lut);
  TLutExportOptions options;
  options.FormatOptions = TPngLutExportOptions{TPngLutLayout::Hald, level == 8 ? 1 : 0};
  const fs::path hald = dir / "hald.png";
  ASSERT_TRUE(Export(lut, hald, {}, options));
  const std::string d = "'" + dir.Path().string() + "/";
  std::string cmd = "convert hald:" + std::to_string(level) + " " + d + "hald.png' -hald-clut -depth 16 " + d +
                    "nodes.ppm' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  TPpm nodes;
  ASSERT_TRUE(ReadPpm(dir / "nodes.ppm", nodes));
  TImage64Holder ours;
  ASSERT_TRUE(LoadImage64FromFile(ours.I, hald, false, 1.0f));
  ASSERT_EQ(static_cast<int64_t>(nodes.Samples.size()), ours.I.Size * 3);
  int worst = 0;
  for (int64_t i = 0; i < ours.I.Size; ++i) {
    const TRGBAPixel64& p = ours.I.Data[i];
    for (auto [a, b] : {std::pair{int(p.R), int(nodes.Samples[i * 3])},
                        {int(p.G), int(nodes.Samples[i * 3 + 1])},
                        {int(p.B), int(nodes.Samples[i * 3 + 2])}})
      worst = std::max(worst, std::abs(a - b));
  }
  EXPECT_LE(worst, 1);

  // A random 8-bit image: ImageMagick interpolates between the Hald nodes
  // trilinearly, so it is judged against our trilinear apply at every size
  // (our tetrahedral one parts from it by up to 2 codes at 25 levels on this
  // strongly bent LUT), and against our tetrahedral apply at 64 levels.
  WritePpm(dir / "in.ppm", RandomPpm(255, level));
  cmd = "convert " + d + "in.ppm' " + d + "hald.png' -hald-clut -depth 8 " + d + "out.ppm' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  TPpm in, out;
  ASSERT_TRUE(ReadPpm(dir / "in.ppm", in));
  ASSERT_TRUE(ReadPpm(dir / "out.ppm", out));
  ASSERT_EQ(out.Samples.size(), in.Samples.size());
  T3DLut held;
  ASSERT_TRUE(LoadFromHaldImage(held, ours.I, true));
  EXPECT_LE(WorstAgainstOurApply(held, in, out, TrilinearApply), 1.0);
  if (level == 8) {
    EXPECT_LE(WorstAgainstOurApply(held, in, out), 1.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, ImageMagickHaldClut, ::testing::Values(5, 8));

}  // namespace
