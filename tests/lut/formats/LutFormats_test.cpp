#include "lut/Lib3DLUTReaders.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <random>
#include <sstream>

#include "../DcpTestBuilder.h"
#include "../LutTestSupport.h"
#include "base/ImageHolder.h"
#include "base/Images64.h"
#include "colour/LcmsHandles.h"
#include "io/Images_FreeImage.h"
#include "lut/formats/DcpLut.h"
#include "lut/formats/IccLut.h"
#include "platform/PlatformMessages.h"
#include "support/TestSupport.h"

using vantorel::test::TempDir;
using vantorel::test::WriteFileBytes;

namespace {

std::string CubeText(int n, const std::string& header = "", const std::string& trailer = "", int drop = 0) {
  std::ostringstream s;
  s << header << "LUT_3D_SIZE " << n << "\n";
  const int count = n * n * n - drop;
  for (int k = 0; k < count; ++k) {
    const int r = k % n, g = (k / n) % n, b = k / (n * n);
    s << r / double(n - 1) << " " << g / double(n - 1) << " " << 0.5 * b / double(n - 1) << "\n";
  }
  s << trailer;
  return s.str();
}

// A .3dl whose data are red slowest, with a chosen top value.
std::string ThreeDLText(int n, int top) {
  std::ostringstream s;
  s << "#IMAGEPROFILE sRGB\n#INPUTGAMMA  Linear \n";
  for (int i = 0; i < n; ++i) s << (i == n - 1 ? 1023 : i * 64) << (i + 1 < n ? " " : "\n");
  for (int r = 0; r < n; ++r)
    for (int g = 0; g < n; ++g)
      for (int b = 0; b < n; ++b)
        s << r * top / (n - 1) << "  " << g * top / (n - 1) << " " << b * top / (n - 1) << "\n";
  return s.str();
}

float Node(const float* plane, const T3DLut& lut, int r, int g, int b) {
  return plane[r + lut.NumLevels * (g + lut.NumLevels * b)];
}

// Largest distance of any node from the identity.
float WorstIdentityError(const T3DLut& lut) {
  const int n = lut.NumLevels;
  float worst = 0;
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r)
        worst = std::max({worst, std::abs(Node(lut.R.get(), lut, r, g, b) - r / float(n - 1)),
                          std::abs(Node(lut.G.get(), lut, r, g, b) - g / float(n - 1)),
                          std::abs(Node(lut.B.get(), lut, r, g, b) - b / float(n - 1))});
  return worst;
}

class LutReadersTest : public ::testing::Test {
protected:
  ScopedRecordingSink FSink;
  TBlobList FBlob;
};

TEST_F(LutReadersTest, CubeWithTitleDomainAndCommentsReadsRedFastest) {
  T3DLut lut;
  const std::string text =
      CubeText(17, "TITLE \"demo\"\n# comment\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\n#IMAGEPROFILE  sRGB \n");
  ASSERT_TRUE(LoadFromCube(&lut, text, "demo.cube", true, false, FBlob));
  EXPECT_EQ(lut.NumLevels, 17);
  EXPECT_FLOAT_EQ(Node(lut.R.get(), lut, 16, 0, 0), 1.0f);
  EXPECT_FLOAT_EQ(Node(lut.G.get(), lut, 0, 8, 0), 0.5f);
  EXPECT_FLOAT_EQ(Node(lut.B.get(), lut, 0, 0, 16), 0.5f);
  EXPECT_EQ(lut.ImageProfile, "sRGB");
  EXPECT_EQ(lut.Name, "demo.cube");
  EXPECT_FALSE(FBlob.has_value());
  EXPECT_EQ(FSink->Count(), 0u);
}

struct CubeRefusal {
  std::string Text;
  bool ShowErrors;
  std::string Message;  // empty: refused silently
};

TEST_F(LutReadersTest, CubeRefusalsKeepThePreviousLut) {
  const std::vector<CubeRefusal> cases = {
      {CubeText(2).replace(0, 13, "LUT_3D_SIZE 257"), true, "Cube Import error, LUT_3D_SIZE is too high: x.cube"},
      {"LUT_3D_SIZE 1\n0 0 0\n", true, "Cube Import error: LUT_3D_Size missing - Corrupt file: x.cube"},
      {"0 0 0\n1 1 1\n", true, "Cube Import error: LUT_3D_Size missing - Corrupt file: x.cube"},
      {"LUT_3D_SIZE 2\n0 0 0\n", false, ""},  // quiet when asked to be
      {"LUT_3D_SIZE 2\nDOMAIN_MAX 2 2 2\n", true,
       "Cube Import error, an input domain other than 0..1 is not supported: x.cube"},
      {CubeText(3, "", "", 1), false, ""},
      {CubeText(3, "", "", 1), true, "CUBE Import - Corrupt file: x.cube"},
      {"LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 x\n", true,
       "CUBE Import - Corrupt file: x.cube"},
      {"LUT_1D_SIZE 4\nLUT_3D_SIZE 2\n", true,
       "Cube Import error, a 1D shaper before the 3D table is not supported: x.cube"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    T3DLut lut;
    lut.SetSize(5);
    lut.SetDefault();
    lut.Name = "before";
    FSink->Clear();
    EXPECT_FALSE(LoadFromCube(&lut, cases[i].Text, "x.cube", cases[i].ShowErrors, false, FBlob)) << i;
    EXPECT_EQ(lut.NumLevels, 5) << i;
    EXPECT_EQ(lut.Name, "before") << i;
    EXPECT_FLOAT_EQ(Node(lut.R.get(), lut, 4, 0, 0), 1.0f) << i;
    if (cases[i].Message.empty())
      EXPECT_EQ(FSink->Count(), 0u) << i;
    else
      EXPECT_EQ(FSink->Texts(), std::vector<std::string>{cases[i].Message}) << i;
  }
  T3DLut big;
  EXPECT_TRUE(LoadFromCube(&big, "LUT_3D_SIZE 256\n", "x", false, false, FBlob) == false);  // no data
}

TEST_F(LutReadersTest, BlobSectionIsCollectedOnlyWhenAsked) {
  const std::string text = CubeText(2, "", "#64BLOB\n#abcd\n#\n#efgh\n");
  T3DLut lut;
  ASSERT_TRUE(LoadFromCube(&lut, text, "b.cube", true, false, FBlob));
  EXPECT_FALSE(FBlob.has_value());
  ASSERT_TRUE(LoadFromCube(&lut, text, "b.cube", true, true, FBlob));
  ASSERT_TRUE(FBlob.has_value());
  EXPECT_EQ(*FBlob, (std::vector<std::string>{"abcd", "efgh"}));
  // Without a LUT the reader only collects the blob.
  TBlobList only;
  EXPECT_TRUE(LoadFromCube(nullptr, text, "b.cube", true, true, only));
  EXPECT_EQ(*only, (std::vector<std::string>{"abcd", "efgh"}));
}

TEST_F(LutReadersTest, ThreeDLRangeOrderAndTags) {
  struct Case {
    int Top;
    float Divisor;
  } cases[] = {{4095, 4095.0f}, {1000, 1023.0f}, {65535, 65535.0f}};
  for (const auto& c : cases) {
    T3DLut lut;
    ASSERT_TRUE(LoadFrom3DL(&lut, ThreeDLText(17, c.Top), "x.3dl", true, false, FBlob)) << c.Top;
    EXPECT_EQ(lut.NumLevels, 17);
    EXPECT_NEAR(Node(lut.R.get(), lut, 16, 0, 0), c.Top / c.Divisor, 1e-6);
    // Second data line is node (0, 0, 1): blue moves fastest in the file.
    EXPECT_NEAR(Node(lut.B.get(), lut, 0, 0, 1), (c.Top / 16) / c.Divisor, 1e-6);
    EXPECT_FLOAT_EQ(Node(lut.R.get(), lut, 0, 0, 1), 0.0f);
    EXPECT_EQ(lut.ImageProfile, " sRGB");  // kept as written after the tag
    EXPECT_EQ(lut.InputGamma, "Linear");
  }
  EXPECT_EQ(FSink->Count(), 0u);
}

TEST_F(LutReadersTest, ThreeDLTruncatedOrOverlongIsRefused) {
  std::string text = ThreeDLText(5, 1023);
  T3DLut lut;
  EXPECT_FALSE(LoadFrom3DL(&lut, text.substr(0, text.size() / 2), "t.3dl", true, false, FBlob));
  EXPECT_FALSE(LoadFrom3DL(&lut, text + "1 2 3\n", "t.3dl", true, false, FBlob));
  EXPECT_EQ(lut.NumLevels, 0);
  ASSERT_EQ(FSink->Count(), 2u);
  EXPECT_EQ(FSink->Texts()[0], "3DL Import - Corrupt file: t.3dl\nLUT Size: 5");
}

TEST_F(LutReadersTest, HaldAndTiledImages) {
  TImage64Holder hald;
  TImage64::MakeHaldIdentity(hald.I, 8);  // 512 x 512, 64 levels
  T3DLut lut;
  ASSERT_TRUE(LoadFromHaldImage(lut, hald.I, true));
  EXPECT_EQ(lut.NumLevels, 64);
  EXPECT_NEAR(Node(lut.G.get(), lut, 3, 40, 7), 40 / 63.0f, 1.0f / 65535);

  // 64 tiles of 64 x 64 in one row: tile b is blue level b.
  TImage64Holder tiled;
  TImage64::Alloc(tiled.I, 4096, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 4096; ++x)
      tiled.I.Data[y * 4096 + x] = MakeRGBA64(static_cast<uint16_t>((x % 64) * 1040), static_cast<uint16_t>(y * 1040),
                                              static_cast<uint16_t>((x / 64) * 1040), 65535);
  T3DLut gpu;
  ASSERT_TRUE(LoadFromGPUImage(gpu, tiled.I, true));
  EXPECT_FLOAT_EQ(Node(gpu.R.get(), gpu, 5, 6, 7), 5 * 1040 / 65535.0f);
  EXPECT_FLOAT_EQ(Node(gpu.G.get(), gpu, 5, 6, 7), 6 * 1040 / 65535.0f);
  EXPECT_FLOAT_EQ(Node(gpu.B.get(), gpu, 5, 6, 7), 7 * 1040 / 65535.0f);

  TImage64Holder wrong;
  TImage64::Alloc(wrong.I, 500, 500);
  EXPECT_FALSE(LoadFromHaldImage(lut, wrong.I, true));
  EXPECT_FALSE(LoadFromGPUImage(lut, wrong.I, true));
  EXPECT_EQ(FSink->Texts(), (std::vector<std::string>{"T3DLut.LoadFromHaldImage: Incorrect image size",
                                                      "T3DLut.LoadFromGPUImage: Incorrect image size"}));
  EXPECT_EQ(lut.NumLevels, 64);
}

TEST_F(LutReadersTest, DialogFilter) {
  for (const char* yes : {"a.CUBE", "b.cube", "c.tif", "d.3DL", "e.icm", "f.dcp", "g.Tiff", "h.png", "i.icc"})
    EXPECT_TRUE(LutOpenDialogFilter(yes)) << yes;
  for (const char* no : {"a.jpg", "noext", "x.cub", ".cube.bak"}) EXPECT_FALSE(LutOpenDialogFilter(no)) << no;
}

TEST_F(LutReadersTest, ImageMagickHaldIdentityLoadsAsIdentity) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick not installed";
  TempDir dir;
  const auto file = dir / "hald.png";
  const std::string cmd = "convert hald:8 -depth 16 " + file.string() + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  T3DLut lut;
  ASSERT_TRUE(LoadFromFile(lut, file, true, {}, LutImageFileIO()));
  ASSERT_EQ(lut.NumLevels, 64);
  const float worst = WorstIdentityError(lut);
  EXPECT_LE(worst * 65535, 1.01f);
  EXPECT_EQ(lut.Name, file.string());
}

TEST_F(LutReadersTest, SharedGpuAndFilmSimulationImages) {
  VANTOREL_REQUIRE_SHARED(identity, "gpuimage/lookup.png");
  TImage64Holder img;
  ASSERT_TRUE(LoadImage64FromFile(img.I, identity, false, 1.0f));
  T3DLut lut;
  ASSERT_TRUE(LoadFromGPUImage(lut, img.I, true));
  ASSERT_EQ(lut.NumLevels, 64);
  const float worst = WorstIdentityError(lut);
  // An 8-bit image: each node within one 8-bit step of the identity.
  EXPECT_LE(worst, 1.0f / 255 + 1e-6f);
  for (const char* other : {"gpuimage/lookup_amatorka.png", "gpuimage/lookup_miss_etikate.png",
                            "gpuimage/lookup_soft_elegance_1.png", "gpuimage/lookup_soft_elegance_2.png"}) {
    TImage64Holder o;
    ASSERT_TRUE(LoadImage64FromFile(o.I, vantorel::test::SharedDataFolder() / other, false, 1.0f)) << other;
    EXPECT_TRUE(LoadFromGPUImage(lut, o.I, true)) << other;
  }
  for (const auto& entry :
       std::filesystem::directory_iterator(vantorel::test::SharedDataFolder() / "rawtherapee-filmsim")) {
    if (entry.path().extension() != ".png") continue;
    T3DLut film;
    EXPECT_TRUE(LoadFromFile(film, entry.path(), true, {}, LutImageFileIO())) << entry.path();
    EXPECT_GE(film.NumLevels, 2) << entry.path();
  }
  EXPECT_EQ(FSink->Count(), 0u);
}

// Every third-party .cube and .3dl either loads and agrees with OpenColorIO
// at random inputs, or is refused for the reason listed here.
struct SharedLutCase {
  const char* File;
  const char* Refusal;  // nullptr when the file must load
};

const SharedLutCase kSharedLuts[] = {
    {"ocio/iridas_1d.cube", "1D only: no LUT_3D_SIZE"},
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
  std::snprintf(cmd, sizeof cmd, "ociochecklut '%s' %.9g %.9g %.9g 2>/dev/null", file.c_str(), r, g, b);
  std::FILE* p = popen(cmd, "r");
  if (!p) return false;
  const int n = std::fscanf(p, "%f %f %f", &out[0], &out[1], &out[2]);
  pclose(p);
  return n == 3;
}

TEST_F(LutReadersTest, ThirdPartyLutsLoadOrAreRefusedForAStatedReason) {
  if (vantorel::test::SharedDataFolder().empty()) GTEST_SKIP() << "shared data folder absent";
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
    std::vector<Probe> probes(50);
    for (auto& p : probes) {
      for (float& x : p.In) x = unit(rng);
      p.Done =
          std::async(std::launch::async, [&file, &p] { return ReadOcio(file, p.In[0], p.In[1], p.In[2], p.Want); });
    }
    for (auto& p : probes) {
      ASSERT_TRUE(p.Done.get()) << c.File;
      float r = p.In[0], g = p.In[1], b = p.In[2];
      lut.ProcessColorTetrahedralSingle(r, g, b);
      EXPECT_NEAR(r, p.Want[0], 1e-4) << c.File;
      EXPECT_NEAR(g, p.Want[1], 1e-4) << c.File;
      EXPECT_NEAR(b, p.Want[2], 1e-4) << c.File;
    }
  }
}

TEST_F(LutReadersTest, AbstractIccProfileMatchesDirectTransformAndDisplayProfilesAreRefused) {
  const char* cine = "/usr/share/color/icc/CineLogCurve.icc";
  if (!std::filesystem::exists(cine)) GTEST_SKIP() << "icc-profiles-free not installed";
  T3DLut lut;
  ASSERT_TRUE(ICCTo3DLUT(cine, lut, nullptr, true, 0, false));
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
  EXPECT_FALSE(ICCTo3DLUT(display, untouched, nullptr, true, 0, false));
  EXPECT_EQ(FSink->Texts().back(),
            std::string("Can't load profile from ") + display + ": not Abstract or Input class!");
  EXPECT_EQ(untouched.NumLevels, 0);
  // Truncated bytes: "File corrupt?".
  EXPECT_FALSE(ICCTo3DLUTFromStream(std::string(100, 'x'), "bad.icc", untouched, nullptr, true, 0, false));
  EXPECT_EQ(FSink->Texts().back(), "Can't load profile from bad.icc: File corrupt?");
  FSink->Clear();
  EXPECT_FALSE(ICCTo3DLUTFromStream(std::string(100, 'x'), "bad.icc", untouched, nullptr, false, 0, false));
  EXPECT_EQ(FSink->Count(), 0u);
}

// ---------------------------------------------------------------------------
// .3dl output depth and files without a shaper line

// A 3-level .3dl, red slowest, values k * Top / 2 for level k.
std::string ThreeDL3(const std::string& header, bool withShaper, int top, const std::string& trailer = "") {
  std::ostringstream s;
  s << header << (withShaper ? "0 512 1023\n" : "");
  for (int r = 0; r < 3; ++r)
    for (int g = 0; g < 3; ++g)
      for (int b = 0; b < 3; ++b) s << r * top / 2 << " " << g * top / 2 << " " << b * top / 2 << "\n";
  return s.str() + trailer;
}

TEST_F(LutReadersTest, ThreeDLMeshLineStatesTheOutputDepth) {
  struct Case {
    const char* Header;
    int Top;
    double Divisor;
  } cases[] = {
      {"", 1000, 1023},                     // depth from the values: 10 bits
      {"3DMESH\nMesh 1 12\n", 1000, 4095},  // a dark 12-bit file stays dark
      {"3DMESH\nMesh 1 10\n", 1000, 1023},
      {"mesh 1 16\n", 4000, 65535},
      {"", 4000, 4095},
  };
  for (const auto& c : cases) {
    for (bool withShaper : {true, false}) {
      T3DLut lut;
      ASSERT_TRUE(LoadFrom3DL(&lut, ThreeDL3(c.Header, withShaper, c.Top), "d.3dl", true, false, FBlob))
          << c.Header << withShaper;
      ASSERT_EQ(lut.NumLevels, 3);
      EXPECT_FLOAT_EQ(Node(lut.R.get(), lut, 2, 0, 0), float(c.Top / c.Divisor)) << c.Header << withShaper;
      EXPECT_FLOAT_EQ(Node(lut.B.get(), lut, 0, 0, 1), float(c.Top / 2 / c.Divisor)) << c.Header << withShaper;
    }
  }
  EXPECT_EQ(FSink->Count(), 0u);
}

TEST_F(LutReadersTest, ThreeDLWithoutShaperLineIsSizedByItsDataLines) {
  // As Lustre writes them: a Mesh header, comments, the data from a line
  // that does not start with 0, and keywords after the data.
  const std::string text = ThreeDL3("3DMESH\n\nMesh 1 12\n\n# 3 columns rgb\n\n", false, 4095, "\nLUT8\ngamma 1.0\n");
  std::string lustre = text;
  lustre.replace(lustre.find("\n0 0 0\n") + 1, 5, "2 4 4");
  T3DLut lut;
  ASSERT_TRUE(LoadFrom3DL(&lut, lustre, "l.3dl", true, false, FBlob));
  ASSERT_EQ(lut.NumLevels, 3);
  EXPECT_FLOAT_EQ(lut.R[0], 2 / 4095.0f);
  EXPECT_FLOAT_EQ(Node(lut.R.get(), lut, 1, 0, 0), 2047 / 4095.0f);  // red slowest
  EXPECT_FLOAT_EQ(Node(lut.B.get(), lut, 0, 0, 2), 1.0f);
  // A first line of three evenly spaced values is still a shaper when 27
  // lines follow it.
  T3DLut shaped;
  ASSERT_TRUE(LoadFrom3DL(&shaped, ThreeDL3("", true, 1023), "s.3dl", true, false, FBlob));
  EXPECT_FLOAT_EQ(Node(shaped.G.get(), shaped, 0, 2, 0), 1.0f);
  EXPECT_EQ(FSink->Count(), 0u);
}

// ---------------------------------------------------------------------------
// ICC (.icm) and DCP through the dispatcher

TEST_F(LutReadersTest, IcmFilesGoToTheIccReader) {
  TempDir dir;
  const auto file = dir / "look.icm";
  const TProfileHolder look(cmsCreateBCHSWabstractProfile(17, 0, 1.2, 15, 1.1, 0, 0));
  ASSERT_TRUE(cmsSaveProfileToFile(look.get(), file.c_str()));
  T3DLut viaFile, direct;
  ASSERT_TRUE(LoadFromFile(viaFile, file, true));
  ASSERT_TRUE(ICCTo3DLUT(file, direct, nullptr, true, 0, false));
  ASSERT_EQ(viaFile.NodeCount, direct.NodeCount);
  EXPECT_EQ(std::memcmp(viaFile.G.get(), direct.G.get(), size_t(direct.NodeCount) * 4), 0);
  EXPECT_GT(WorstIdentityError(viaFile), 0.01f);  // the look does something
  EXPECT_EQ(FSink->Count(), 0u);

  // A display profile is not a LUT: refused with the ICC reader's words.
  VANTOREL_REQUIRE_SHARED(display, "ocio/icc-test-3.icm");
  EXPECT_FALSE(LoadFromFile(viaFile, display, true));
  EXPECT_EQ(FSink->Texts(),
            std::vector<std::string>{"Can't load profile from " + display.string() + ": not Abstract or Input class!"});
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
    options.ForwardMatrix = fm;
    ASSERT_TRUE(LoadFromFile(viaFile, file, true, options)) << hueSat;
    ASSERT_TRUE(LoadFromDCPFile(direct, file, hueSat, nullptr, fmDirect)) << hueSat;
    ASSERT_EQ(viaFile.NodeCount, direct.NodeCount);
    EXPECT_EQ(std::memcmp(viaFile.R.get(), direct.R.get(), size_t(direct.NodeCount) * 4), 0) << hueSat;
    EXPECT_EQ(viaFile.Name, file.string());
    EXPECT_EQ(std::memcmp(fm, fmDirect, sizeof fm), 0);
    EXPECT_DOUBLE_EQ(fm[0], 0.7);
    if (!hueSat) {
      // The switch reaches the reader: the hue/saturation map moves colours.
      T3DLut withMap;
      ASSERT_TRUE(LoadFromDCPFile(withMap, file, true, nullptr, nullptr));
      EXPECT_NE(std::memcmp(withMap.R.get(), direct.R.get(), size_t(direct.NodeCount) * 4), 0);
    }
  }
  // A damaged header: refused, the LUT kept, the reason reported.
  luttest::ScopedReportCapture reports;
  std::string damaged = profile;
  damaged[2] = 0x2A;
  damaged[3] = 0;
  WriteFileBytes(file, damaged);
  T3DLut lut;
  luttest::MakeTwisted(lut, 4);
  const float kept = lut.G[17];
  EXPECT_FALSE(LoadFromFile(lut, file, true));
  EXPECT_EQ(lut.NumLevels, 4);
  EXPECT_EQ(lut.G[17], kept);
  ASSERT_EQ(reports.Texts().size(), 1u);
  EXPECT_EQ(reports.Texts()[0], "Can't load DNG profile from " + file.string() + ": MN: 0000002A");
}

// ---------------------------------------------------------------------------
// Running out of memory

// The fresh LUT a reader fills is allocated before the destination is
// touched: when that fails, the reader says so and the destination keeps
// its nodes. Shown in a child process whose address space is capped just
// above what it already uses; the sanitizers reserve address space of
// their own, so the cap means nothing under them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

int64_t VirtualMemoryBytes() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  int64_t kb = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmSize: %" SCNd64 " kB", &kb) == 1) break;
  std::fclose(f);
  return kb * 1024;
}

// The child: exits 0 when the capped load was refused with its message and
// left the LUT's nodes.
[[noreturn]] void LoadHaldUnderAddressSpaceCap() {
  // 2048 x 1024 pixels: a LUT of 128 levels, four planes of 8 MB.
  TImage64 image;
  TImage64::Alloc(image, 2048, 1024);
  T3DLut lut;
  luttest::MakeTwisted(lut, 5);
  const std::vector<float> before(lut.B.get(), lut.B.get() + lut.NodeCount);
  const std::vector<std::string> expected = {
      "Error in T3DLut.LoadFromHaldImage: not enough memory for a LUT of 128 levels"};
  ScopedRecordingSink sink;
  const int64_t used = VirtualMemoryBytes();
  const auto limit = static_cast<rlim_t>(used + (4 << 20));
  const rlimit cap{limit, limit};
  if (used < 0 || setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(2);
  const bool loaded = LoadFromHaldImage(lut, image, true);
  const bool kept = lut.NumLevels == 5 && std::equal(before.begin(), before.end(), lut.B.get());
  std::_Exit(!loaded && kept && sink->Texts() == expected ? 0 : 1);
}

TEST(LutReadersMemory, AFailedAllocationIsReportedAndLeavesTheLut) {
  if (kSanitized) GTEST_SKIP() << "address-space cap has no meaning under the sanitizers";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(LoadHaldUnderAddressSpaceCap(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
