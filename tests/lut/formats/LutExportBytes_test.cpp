// Every export format written from one fixed grade, byte for byte: the
// digests below were taken from the program's own export before its
// formats were rearranged, and any change to what a file holds shows here.
// ICC profiles carry the time they were made in their header: those twelve
// bytes are zeroed before the digest. The profile formats are written on
// one worker thread and on eight; both must give the listed bytes.

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cmath>
#include <cstdio>
#include <any>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../DcpTestBuilder.h"
#include "../LutTestSupport.h"
#include "base/ImageRowWorkers.h"
#include "colour/LcmsHandles.h"
#include "colour/LibColorSpaces.h"
#include "io/Images_FreeImage.h"
#include "lut/formats/DcpLut.h"
#include "lut/formats/IccLut.h"
#include "lut/formats/ImageLut.h"
#include "lut/formats/LutExport.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using vantorel::test::ReadFileBytes;
using vantorel::test::TempDir;
using vantorel::test::WriteFileBytes;

namespace {

std::string Sha256(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  std::string hex;
  char two[3];
  for (unsigned int i = 0; i < size; ++i) {
    std::snprintf(two, sizeof two, "%02x", digest[i]);
    hex += two;
  }
  return hex;
}

// The header's dateTimeNumber.
constexpr size_t kIccDateStart = 24, kIccDateEnd = 36;

// A preset as the text formats carry it: any bytes at all.
std::string FixedPreset() {
  std::string preset;
  uint32_t x = 12345;
  for (int i = 0; i < 700; ++i) {
    x = x * 1103515245u + 12345u;
    preset += static_cast<char>(x >> 24);
  }
  return preset;
}

// A small camera profile with something of each kind to inherit: a hue/sat
// map, a look table with varying entries, a tone curve and matrices.
std::string BaseDcp() {
  std::vector<float> map, look;
  for (int v = 0; v < 1; ++v)
    for (int h = 0; h < 6; ++h)
      for (int s = 0; s < 4; ++s) map.insert(map.end(), {float(2 * h - 5), 1.0f + 0.02f * s, 1.0f - 0.01f * h});
  for (int v = 0; v < 3; ++v)
    for (int h = 0; h < 8; ++h)
      for (int s = 0; s < 4; ++s)
        look.insert(look.end(), {float(h % 3) - 1.0f, 1.0f + 0.03f * s - 0.01f * v, 1.0f + 0.02f * (h % 2)});
  dcptest::DcpBuilder b;
  b.Text(50708, "Test Camera")
      .Matrix(50721, {0.8, -0.2, -0.05, -0.4, 1.2, 0.2, -0.05, 0.15, 0.6})
      .Matrix(50722, {0.9, -0.3, -0.05, -0.35, 1.25, 0.1, -0.1, 0.2, 0.7})
      .Short(50778, 17)
      .Short(50779, 21)
      .Text(50936, "Test base")
      .Longs(50937, {6, 4, 1})
      .Floats(50938, map)
      .Floats(50940, {0, 0, 0.25f, 0.2f, 0.5f, 0.55f, 0.75f, 0.82f, 1, 1})
      .Longs(50941, {3})
      .Text(50942, "CC0")
      .Matrix(50964, {0.7, 0.1, 0.16, 0.28, 0.7, 0.02, 0.0, 0.05, 0.77})
      .Longs(50981, {8, 4, 3})
      .Floats(50982, look)
      .Longs(51108, {1});
  return b.Build();
}

struct BytesCase {
  const char* Name;
  const char* Extension;
  int32_t Levels;
  // The format's own options, given the folder of the base profiles;
  // empty for their initial values.
  std::function<std::any(const fs::path& folder)> Options;
  const char* Digest;
};

std::ostream& operator<<(std::ostream& os, const BytesCase& c) { return os << c.Name; }

std::any None(const fs::path&) { return {}; }

// Options of type O as Set leaves them.
template <class O>
std::function<std::any(const fs::path&)> With(std::function<void(O&, const fs::path&)> set) {
  return [set](const fs::path& folder) {
    O o;
    set(o, folder);
    return std::any(o);
  };
}

using Png = TPngLutExportOptions;
using Icc = TIccLutExportOptions;
using Dcp = TDcpLutExportOptions;

const BytesCase kCases[] = {
    {"3dl", ".3dl", 17, None, "7c7ed56bb4386efbf7f6372a9e652eca7e3844ef231f3bd374f2b78ac5be293f"},
    {"cube", ".cube", 17, None, "374170f2093f721695f9bb695baf362ec988745a381a334c45aa30b39b5c3315"},
    {"houdini", ".lut", 17, None, "3853a4ce9bd21ca253570d3476c91bf1405f0f3ee2c4fd0641a2121caf6965b8"},
    {"csp", ".csp", 17, None, "f3a0ffa411f3d6d509595260b4bb8edd86294dd68c189e1677e439644cc02197"},
    {"nucoda", ".cms", 17, None, "8332f26d1d4e1d45c868446c2f1534556eed1577cef7cdede719f3f7ef35de1b"},
    {"png_gpuimage", ".png", 17, None, "3073ae2ab8ea09f8131baaf09bcf372f2713c634861f140d5941bc30f922029f"},
    {"png_unity", ".png", 17, With<Png>([](Png& o, const fs::path&) { o.Layout = TPngLutLayout::Unity; }),
     "c41b4a4a8c6114a74dd9f51f733d7c8615f8068e9b139e892849ecac8d9d15ac"},
    {"png_hald_64", ".png", 17, With<Png>([](Png& o, const fs::path&) {
       o.Layout = TPngLutLayout::Hald;
       o.SizeIndex = 1;
     }),
     "f681a0e75c196cfaf9db0fb541ced90b49b16112fa0bba14f45722c3c231931e"},
    {"png_amplifycolor", ".png", 17, With<Png>([](Png& o, const fs::path&) { o.Layout = TPngLutLayout::AmplifyColor; }),
     "1fdea3051e0f6f9e548780263bbce698a14075f9a51d7628d53d753028995c88"},
    {"png_hald", ".png", 17, With<Png>([](Png& o, const fs::path&) { o.Layout = TPngLutLayout::Hald; }),
     "e25a04ce50c22682fb4878ade335e5231b041875e6b8e2e34823e1d225214780"},
    {"icc_abstract", ".icc", 17, None, "a69335207e74c691b330ebcf5caf932ae881ef1c86218df38fb0d846a3de4d9d"},
    {"icc_abstract_65", ".icc", 65, None, "a242cd96843bed1f759caa901dbc4538652a240b67a1c53f2e3f2cee635e8814"},
    {"icc_printer", ".icc", 17, With<Icc>([](Icc& o, const fs::path&) { o.Type = TIccLutClass::Printer; }),
     "a42dfe5ee4efb3a70f2e6dc5708d98d11d42526fc63c262f740c40e3845ea309"},
    {"icc_display", ".icm", 17, With<Icc>([](Icc& o, const fs::path&) { o.Type = TIccLutClass::Display; }),
     "f5dcb503cbac512bb60913d7d63370d2022262c89ce29a2eaae3ee4a8d2cae8d"},
    {"icc_display_65", ".icc", 65, With<Icc>([](Icc& o, const fs::path&) { o.Type = TIccLutClass::Display; }),
     "abc6651c93accf1762598479b1ec2170a8d7a1d44fbcd87413cd0f0c0d4c17d2"},
    {"icc_input", ".icc", 17, With<Icc>([](Icc& o, const fs::path&) { o.Type = TIccLutClass::Input; }),
     "00498af498e2a2bc85568dca93f924d441a96d3b53a8f43db3c555be05aaa6d7"},
    {"icc_input_logc", ".icc", 17, With<Icc>([](Icc& o, const fs::path&) {
       o.Type = TIccLutClass::Input;
       o.LogC = true;
       o.ResetWhiteBalance = false;
       o.Gamma18 = false;
     }),
     "5cb0584f3d00ffe6730599612575ebf726e79b4b4606cd451c137e35b9f6a2ab"},
    {"icc_input_based", ".icc", 17, With<Icc>([](Icc& o, const fs::path& folder) {
       o.Type = TIccLutClass::Input;
       o.BaseOnProfile = true;
       o.BaseProfile = folder / "camera.icc";
     }),
     "700d43aab69d1ab4e9f7039e8e6a9a516085eefcddc268f863cb3c61a5cf508c"},
    {"dcp", ".dcp", 17, With<Dcp>([](Dcp& o, const fs::path& folder) { o.BaseProfile = folder / "base.dcp"; }),
     "2152257fdaa38e8db04ac9b393cce017fcfcbee94468e70b22c5dfdebdd5a1a6"},
    {"dcp_small_own_look", ".dcp", 17, With<Dcp>([](Dcp& o, const fs::path& folder) {
       o.BaseProfile = folder / "base.dcp";
       o.Dimensions = 0;
       o.InheritHSV = false;
       o.InheritLookTable = false;
       o.ResetWhiteBalance = false;
       o.LogC = true;
     }),
     "2b93a1bed064a0e8a1fb94f74a296faaf164cfae393677e47f91ef1ae1e0125c"},
};

class ExportBytes : public ::testing::TestWithParam<BytesCase> {
protected:
  void SetUp() override {
    WriteFileBytes(dir / "base.dcp", BaseDcp());
    TProfileHolder adobe(CreateAdobeRGBProfile());
    ASSERT_TRUE(adobe);
    cmsSetDeviceClass(adobe.get(), cmsSigInputClass);
    ASSERT_TRUE(cmsSaveProfileToFile(adobe.get(), (dir / "camera.icc").c_str()));
  }
  void TearDown() override { vantorel::detail::SetImageFilterThreads(0); }

  // The digest of the file the case writes on Threads workers.
  std::string Written(const BytesCase& c, int threads) {
    T3DLut grade;
    luttest::MakeGreyKeepingGrade(grade, c.Levels, {0.9, 0.95, 0.02, {1.15, 1.1, 0.95}, 0.05, 0.03});
    TLutExportOptions options;
    options.ImageIO = LutImageFileIO();
    options.SaveBackup = false;
    options.FormatOptions = c.Options(dir.Path());
    const fs::path file = dir / (std::string("graded") + c.Extension);
    const std::string preset = FixedPreset();
    std::istringstream stream(preset);
    vantorel::detail::SetImageFilterThreads(threads);
    EXPECT_TRUE(ExportLutToFile(grade, file, options, &stream));
    std::string bytes = ReadFileBytes(file);
    fs::remove(file);
    const std::string ext = c.Extension;
    if ((ext == ".icc" || ext == ".icm") && bytes.size() > kIccDateEnd)
      std::fill(bytes.begin() + kIccDateStart, bytes.begin() + kIccDateEnd, '\0');
    return Sha256(bytes);
  }

  TempDir dir;
};

TEST_P(ExportBytes, AreWhatTheyWere) {
  const BytesCase& c = GetParam();
  const std::string ext = c.Extension;
  const bool profile = ext == ".icc" || ext == ".icm" || ext == ".dcp";
  for (int threads : profile ? std::vector<int>{1, 8} : std::vector<int>{0})
    EXPECT_EQ(Written(c, threads), c.Digest) << c.Name << " on " << threads << " threads";
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, ExportBytes, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BytesCase>& info) { return std::string(info.param.Name); });

}  // namespace
