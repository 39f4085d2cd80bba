// One small damaged file per kind of damage the LUT readers must refuse:
// each is made from a valid file that loads (a truncation, a patched header,
// a NaN or a huge value), and each must be refused with its message (when
// messages are on) while the destination keeps every node, its size, name,
// tags and settings, and a block's stream stays at the block's start.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "LutTestSupport.h"
#include "base/ImageHolder.h"
#include "base/Images64.h"
#include "base/Report.h"
#include "io/Images_FreeImage.h"
#include "lut/Lib1DLUT.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUTReaders.h"
#include "platform/PlatformMessages.h"
#include "support/TestSupport.h"

namespace {

// ---------------------------------------------------------------------------
// Valid sources

// A 3-level .cube, red fastest, one data row per line from line 2 on.
std::string Cube3() {
  std::ostringstream s;
  s << "LUT_3D_SIZE 3\n";
  for (int k = 0; k < 27; ++k) s << (k % 3) * 0.5 << " " << (k / 3 % 3) * 0.5 << " " << (k / 9) * 0.25 << "\n";
  return s.str();
}

// A 3-level .3dl after Header; Shaper empty for a file without shaper line.
// Data from line 1 + header lines + shaper lines on.
std::string ThreeDL3(const std::string& header, const std::string& shaper, int top) {
  std::ostringstream s;
  s << header << shaper;
  for (int k = 0; k < 27; ++k)
    s << (k / 9) * top / 2 << " " << (k / 3 % 3) * top / 2 << " " << (k % 3) * top / 2 << "\n";
  return s.str();
}

// A 3-level .csp with identity pre-LUTs, red fastest: the sizes on line 14,
// the data from line 15 on.
std::string Csp3() {
  std::ostringstream s;
  s << "CSPLUTV100\n3D\n\n";
  for (int c = 0; c < 3; ++c) s << "2\n0.0 1.0\n0.0 1.0\n";
  s << "\n3 3 3\n";
  for (int k = 0; k < 27; ++k) s << (k % 3) * 0.5 << " " << (k / 3 % 3) * 0.5 << " " << (k / 9) * 0.25 << "\n";
  return s.str();
}

std::string Cube1D3() { return "LUT_1D_SIZE 3\n0 0 0\n0.5 0.5 0.5\n1 1 1\n"; }

std::string Block(const std::function<void(std::ostream&)>& save) {
  std::stringstream s;
  save(s);
  return s.str();
}

std::string Block3DLB() {
  T3DLut lut;
  luttest::MakeTwisted(lut, 3);
  return Block([&](std::ostream& s) { lut.SaveToStream(s, false); });
}

std::string Block3DLA() {
  T3DLut mask;
  luttest::MakeTwisted(mask, 3);
  return Block([&](std::ostream& s) { mask.SaveToStreamSingleChannel(s); });
}

std::string Block1DLB() {
  T1DLut curve;
  curve.SetSize(5);
  curve.SetDefault();
  return Block([&](std::ostream& s) { curve.SaveToStream(s); });
}

// A Hald image of Level (Level^3 levels per axis ... Level^6 pixels),
// cropped to Height rows, as PNG bytes.
std::string HaldPng(int level, int height) {
  TImage64Holder hald, cropped;
  TImage64::MakeHaldIdentity(hald.I, level);
  TImage64::Alloc(cropped.I, hald.I.Width, height);
  std::memcpy(cropped.I.Data, hald.I.Data, sizeof(TRGBAPixel64) * size_t(hald.I.Width) * size_t(height));
  vantorel::test::TempDir dir;
  const auto file = dir / "hald.png";
  EXPECT_TRUE(SaveImage64ToFile(cropped.I, file, {}));
  return vantorel::test::ReadFileBytes(file);
}

// ---------------------------------------------------------------------------
// Damage

// Line Line (1-based) of the text with field Field (0-based) replaced.
std::string PatchField(std::string text, int line, int field, const std::string& value) {
  size_t at = 0;
  for (int l = 1; l < line; ++l) at = text.find('\n', at) + 1;
  const size_t end = text.find('\n', at);
  std::istringstream in(text.substr(at, end - at));
  std::string f, out;
  for (int i = 0; in >> f; ++i) out += (out.empty() ? "" : " ") + (i == field ? value : f);
  return text.replace(at, end - at, out);
}

// Float number Index of a block's payload starting at Offset set to Value.
std::string PatchFloat(std::string bytes, size_t offset, size_t index, float value) {
  std::memcpy(&bytes[offset + 4 * index], &value, 4);
  return bytes;
}

std::string DropLastLine(std::string text) {
  text.pop_back();
  return text.substr(0, text.rfind('\n') + 1);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Payload offsets of blocks written with an empty name: "3DLB" and "3DLA"
// have seven int32 and the name count before the nodes ("3DLA" also its
// AllZero flag), "1DLB" four int32 and the name count.
constexpr size_t k3DLBNodes = 32, k3DLANodes = 36, k1DLBEntries = 20;

// ---------------------------------------------------------------------------
// The table

enum class TReader { Cube, ThreeDL, Cube1D, Block3DLB, Block3DLA, Block1DLB, LutFile };

struct Damaged {
  const char* What;
  TReader Reader;
  std::function<std::string()> Source;
  std::function<std::string(const std::string&)> Damage;
  std::string Message;  // the refusal with messages on; "{}" stands for the file's name
  // The blocks and the 1D reader's short-file text report whatever a
  // caller asks; every other refusal is quiet when asked to be.
  bool SpeaksWhenQuiet = false;
  const char* FileName = "damaged";
};

const std::string kNotFinite = " is not a finite number between -65504 and 65504";

std::vector<Damaged> Cases() {
  auto cubeValue = [](int line, int field, const char* value) {
    return [=](const std::string& s) { return PatchField(s, line, field, value); };
  };
  const std::string mesh12 = "3DMESH\nMesh 1 12\n";
  return {
      {"cube: a row beyond the declared cube", TReader::Cube, Cube3, [](const std::string& s) { return s + "0 0 0\n"; },
       "CUBE Import - Corrupt file: {} at line 29: data beyond the LUT_3D_SIZE 3 cube"},
      {"cube: nan", TReader::Cube, Cube3, cubeValue(6, 1, "nan"),
       "CUBE Import - Corrupt file: {} at line 6: value nan" + kNotFinite},
      {"cube: nan as first field", TReader::Cube, Cube3, cubeValue(4, 0, "nan"),
       "CUBE Import - Corrupt file: {} at line 4: value nan" + kNotFinite},
      {"cube: inf as first field", TReader::Cube, Cube3, cubeValue(2, 0, "inf"),
       "CUBE Import - Corrupt file: {} at line 2: value inf" + kNotFinite},
      {"cube: -nan", TReader::Cube, Cube3, cubeValue(28, 2, "-nan"),
       "CUBE Import - Corrupt file: {} at line 28: value -nan" + kNotFinite},
      {"cube: 1e308", TReader::Cube, Cube3, cubeValue(10, 2, "1e308"),
       "CUBE Import - Corrupt file: {} at line 10: value 1e308" + kNotFinite},
      {"cube: 1e39", TReader::Cube, Cube3, cubeValue(11, 0, "1e39"),
       "CUBE Import - Corrupt file: {} at line 11: value 1e39" + kNotFinite},
      {"cube: just beyond the half-float range", TReader::Cube, Cube3, cubeValue(12, 1, "-65505"),
       "CUBE Import - Corrupt file: {} at line 12: value -65505" + kNotFinite},
      {"cube: one row short", TReader::Cube, Cube3, DropLastLine,
       "CUBE Import - Corrupt file: {} at line 27: the file ends before the 27 data lines of a LUT_3D_SIZE 3 cube"},
      {"cube: a word for a value", TReader::Cube, Cube3, cubeValue(15, 2, "x"),
       "CUBE Import - Corrupt file: {} at line 15: value x is not a number"},
      {"cube: two values on a line", TReader::Cube, Cube3, [](const std::string& s) { return PatchField(s, 8, 2, ""); },
       "CUBE Import - Corrupt file: {} at line 8: not a line of three numbers"},

      {"3dl: a 12-digit value", TReader::ThreeDL, [] { return ThreeDL3("", "0 512 1023\n", 1023); },
       [](const std::string& s) { return PatchField(s, 9, 1, "244000000000"); },
       "3DL Import - Corrupt file: {} at line 9: value 244000000000 beyond 16 bits"},
      {"3dl: a value beyond the Mesh depth", TReader::ThreeDL, [=] { return ThreeDL3(mesh12, "0 512 1023\n", 4094); },
       [](const std::string& s) { return PatchField(s, 20, 2, "4096"); },
       "3DL Import - Corrupt file: {} at line 20: value 4096 beyond 12 bits"},
      {"3dl: a Mesh line without output depth", TReader::ThreeDL,
       [=] { return ThreeDL3(mesh12, "0 512 1023\n", 4095); },
       [](const std::string& s) { return PatchField(s, 2, 2, "x"); },
       "3DL Import - Corrupt file: {} at line 2: Mesh line without an output depth of 8 to 16 bits"},
      {"3dl: a shaper line not evenly spaced", TReader::ThreeDL, [] { return ThreeDL3("", "0 512 1023\n", 1023); },
       [](const std::string& s) { return PatchField(s, 1, 1, "300"); },
       "3DL Import error, a shaper line that is not evenly spaced is not supported: {} at line 1"},
      {"3dl: no shaper line, one data line short", TReader::ThreeDL, [=] { return ThreeDL3(mesh12, "", 4095); },
       DropLastLine,
       "3DL Import - Corrupt file: {}\nData lines: 26 at line 3: no shaper line, and 26 lines of three values make no "
       "cube"},
      {"3dl: one data line short", TReader::ThreeDL, [] { return ThreeDL3("", "0 512 1023\n", 1023); }, DropLastLine,
       "3DL Import - Corrupt file: {}\nLUT Size: 3 at line 27: the file ends after 26 of the 27 data lines"},
      {"3dl: a line of two numbers", TReader::ThreeDL, [] { return ThreeDL3("", "0 512 1023\n", 1023); },
       [](const std::string& s) { return PatchField(s, 14, 2, ""); },
       "3DL Import - Corrupt file: {} at line 14: not a line of three whole numbers"},

      {"1D cube: nan", TReader::Cube1D, Cube1D3, cubeValue(3, 0, "nan"),
       "1D CUBE Import - Corrupt file: {} at line 3: value nan" + kNotFinite},
      {"1D cube: infinity", TReader::Cube1D, Cube1D3, cubeValue(4, 2, "-inf"),
       "1D CUBE Import - Corrupt file: {} at line 4: value -inf" + kNotFinite},
      {"1D cube: 1e39", TReader::Cube1D, Cube1D3, cubeValue(2, 1, "1e39"),
       "1D CUBE Import - Corrupt file: {} at line 2: value 1e39" + kNotFinite},
      {"1D cube: 65537 entries declared, three rows", TReader::Cube1D, Cube1D3,
       [](const std::string& s) { return PatchField(s, 1, 1, "65537"); },
       "1D CUBE Import - Corrupt file: {} at line 4: the file ends before the 65537 entries of LUT_1D_SIZE", true},

      {"3DLB: a NaN node", TReader::Block3DLB, Block3DLB,
       [](const std::string& s) { return PatchFloat(s, k3DLBNodes, 3 * 13 + 1, kNaN); },
       "Exception in T3DLut.LoadFromStream 2", true},
      {"3DLB: an infinite node", TReader::Block3DLB, Block3DLB,
       [](const std::string& s) { return PatchFloat(s, k3DLBNodes, 80, -kInf); },
       "Exception in T3DLut.LoadFromStream 2", true},
      {"3DLA: a NaN node", TReader::Block3DLA, Block3DLA,
       [](const std::string& s) { return PatchFloat(s, k3DLANodes, 26, kNaN); },
       "Exception in T3DLut.LoadFromStreamSingleChannel 2", true},
      {"1DLB: a NaN entry", TReader::Block1DLB, Block1DLB,
       [](const std::string& s) { return PatchFloat(s, k1DLBEntries, 5 + 2, kNaN); },
       "Exception in T1DLut.LoadFromStream 2", true},

      {"csp: nan", TReader::LutFile, Csp3, cubeValue(20, 1, "nan"),
       "CSP Import - Corrupt file: {} at line 20: value nan" + kNotFinite, false, "damaged.csp"},
      {"csp: a word for a value", TReader::LutFile, Csp3, cubeValue(30, 2, "x"),
       "CSP Import - Corrupt file: {} at line 30: value x is not a number", false, "damaged.csp"},
      {"csp: one row short", TReader::LutFile, Csp3, DropLastLine,
       "CSP Import - Corrupt file: {} at line 40: the file ends before the 27 data lines of a 3-level cube", false,
       "damaged.csp"},
      {"csp: a row beyond the cube", TReader::LutFile, Csp3, [](const std::string& s) { return s + "0 0 0\n"; },
       "CSP Import - Corrupt file: {} at line 42: data beyond the 27 lines of the cube", false, "damaged.csp"},
      {"csp: a pre-LUT that is not the identity", TReader::LutFile, Csp3, cubeValue(9, 1, "0.9"),
       "CSP Import error, a pre-LUT other than the identity is not supported: {} at line 7", false, "damaged.csp"},
      {"csp: a pre-LUT of one point", TReader::LutFile, Csp3, cubeValue(4, 0, "1"),
       "CSP Import - Corrupt file: {} at line 4: not a pre-LUT point count of 2 to 65536", false, "damaged.csp"},
      {"csp: sizes that differ", TReader::LutFile, Csp3, cubeValue(14, 2, "4"),
       "CSP Import error, a cube of different sizes per axis is not supported: {} at line 14", false, "damaged.csp"},
      {"csp: a 1D file", TReader::LutFile, Csp3, cubeValue(2, 0, "1D"),
       "CSP Import error, only 3D LUTs are read: {} at line 2", false, "damaged.csp"},

      {"Hald image of the wrong size", TReader::LutFile, [] { return HaldPng(2, 8); },
       [](const std::string&) { return HaldPng(2, 7); }, "T3DLut.LoadFromHaldImage: Incorrect image size: {}", false,
       "hald.png"},
      {"tiled image of the wrong size", TReader::LutFile, [] { return HaldPng(2, 8); },
       [](const std::string&) { return HaldPng(2, 7); }, "T3DLut.LoadFromGPUImage: Incorrect image size: {}", false,
       "GPUIMAGE.png"},
  };
}

// ---------------------------------------------------------------------------
// Destinations and what must survive a refusal

struct Snapshot {
  int32_t NumLevels, NodeCount, NLRH, NLGS, NLBL;
  std::string Name, Profile, Gamma, Settings;
  std::vector<float> Planes;

  static Snapshot Of(const TLut& lut) {
    Snapshot s{lut.NumLevels, lut.NodeCount, 0, 0, 0, lut.Name, "", "", "", {}};
    for (const auto* p : {&lut.R, &lut.G, &lut.B, &lut.W})
      if (*p) s.Planes.insert(s.Planes.end(), p->get(), p->get() + lut.NodeCount);
    if (const auto* l3 = dynamic_cast<const T3DLut*>(&lut)) {
      s.NLRH = l3->NLRH;
      s.NLGS = l3->NLGS;
      s.NLBL = l3->NLBL;
      s.Profile = l3->ImageProfile;
      s.Gamma = l3->InputGamma;
      if (l3->Settings) s.Settings = l3->Settings->str();
    }
    return s;
  }
  bool operator==(const Snapshot& o) const {
    return NumLevels == o.NumLevels && NodeCount == o.NodeCount && NLRH == o.NLRH && NLGS == o.NLGS && NLBL == o.NLBL &&
           Name == o.Name && Profile == o.Profile && Gamma == o.Gamma && Settings == o.Settings &&
           Planes.size() == o.Planes.size() &&
           std::memcmp(Planes.data(), o.Planes.data(), Planes.size() * sizeof(float)) == 0;
  }
};

void Seed(T3DLut& lut) {
  luttest::MakeTwisted(lut, 5);
  for (int i = 0; i < lut.NodeCount; ++i) lut.W[i] = 0.25f;
  lut.Name = "before";
  lut.ImageProfile = "profile";
  lut.InputGamma = "gamma";
  lut.Settings = std::make_unique<std::stringstream>(std::string("settings"));
}

void Seed(T1DLut& curve) {
  curve.SetSize(4);
  for (int i = 0; i < 4; ++i) {
    curve.R[i] = 0.1f * i;
    curve.G[i] = 0.2f * i;
    curve.B[i] = 0.3f * i;
  }
  curve.Name = "before";
}

class DamagedFiles : public ::testing::TestWithParam<Damaged> {
protected:
  // Feeds Bytes to the case's reader with the given flag; the destination
  // is a seeded 3D or 1D LUT, and Position receives where a block's stream
  // stands afterwards.
  bool Read(const std::string& bytes, bool showErrors, TLut*& dest, std::streamoff& position) {
    const Damaged& c = GetParam();
    const bool is1D = c.Reader == TReader::Cube1D || c.Reader == TReader::Block1DLB;
    dest = is1D ? static_cast<TLut*>(&F1D) : static_cast<TLut*>(&F3D);
    std::stringstream stream(bytes);
    bool changed = false, ok = false;
    switch (c.Reader) {
      case TReader::Cube:
        ok = LoadFromCube(&F3D, bytes, FileName(), showErrors, false, FBlob);
        break;
      case TReader::ThreeDL:
        ok = LoadFrom3DL(&F3D, bytes, FileName(), showErrors, false, FBlob);
        break;
      case TReader::Cube1D:
        ok = F1D.LoadFromCUBEText(bytes, FileName(), showErrors);
        break;
      case TReader::Block3DLB:
        ok = F3D.LoadFromStream(stream, changed);
        break;
      case TReader::Block3DLA:
        ok = F3D.LoadFromStreamSingleChannel(stream, changed);
        break;
      case TReader::Block1DLB:
        ok = F1D.LoadFromStream(stream, changed);
        break;
      case TReader::LutFile:
        vantorel::test::WriteFileBytes(FDir / c.FileName, bytes);
        ok = LoadFromFile(F3D, FDir / c.FileName, showErrors, {}, LutImageFileIO());
        break;
    }
    position = stream.tellg();
    return ok;
  }

  std::string FileName() const {
    return GetParam().Reader == TReader::LutFile ? (FDir / GetParam().FileName).string() : GetParam().FileName;
  }

  vantorel::test::TempDir FDir;
  T3DLut F3D;
  T1DLut F1D;
  TBlobList FBlob;
};

TEST_P(DamagedFiles, SourceLoadsAndDamagedFileIsRefusedLeavingTheDestination) {
  const Damaged& c = GetParam();
  const std::string source = c.Source();
  const std::string damaged = c.Damage(source);
  ASSERT_NE(damaged, source);
  ScopedRecordingSink sink;
  TLut* dest = nullptr;
  std::streamoff position = 0;

  Seed(F3D);
  Seed(F1D);
  ASSERT_TRUE(Read(source, true, dest, position)) << "the undamaged file must load";
  EXPECT_EQ(sink->Count(), 0u);

  std::string message = c.Message;
  if (const size_t at = message.find("{}"); at != std::string::npos) message.replace(at, 2, FileName());
  for (bool showErrors : {true, false}) {
    Seed(F3D);
    Seed(F1D);
    const Snapshot before3 = Snapshot::Of(F3D), before1 = Snapshot::Of(F1D);
    sink->Clear();
    EXPECT_FALSE(Read(damaged, showErrors, dest, position)) << showErrors;
    EXPECT_TRUE(Snapshot::Of(F3D) == before3) << "3D destination changed, messages " << showErrors;
    EXPECT_TRUE(Snapshot::Of(F1D) == before1) << "1D destination changed, messages " << showErrors;
    if (showErrors || c.SpeaksWhenQuiet)
      EXPECT_EQ(sink->Texts(), std::vector<std::string>{message}) << showErrors;
    else
      EXPECT_EQ(sink->Count(), 0u) << sink->Texts().front();
    // A refused block leaves its stream where it started.
    if (c.Reader == TReader::Block3DLB || c.Reader == TReader::Block3DLA || c.Reader == TReader::Block1DLB) {
      EXPECT_EQ(position, 0);
    }
  }
}

std::string CaseName(const ::testing::TestParamInfo<Damaged>& info) {
  std::string n = info.param.What;
  for (auto& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Classes, DamagedFiles, ::testing::ValuesIn(Cases()), CaseName);

// The files the dispatcher reads, read again through a report: each refusal
// is one entry that names the file and, for a text format, the line its
// message names, and nothing is shown.
class DamagedFileReports : public DamagedFiles {};

TEST_P(DamagedFileReports, NameTheFileAndTheLine) {
  const Damaged& c = GetParam();
  const std::string ext = c.Reader == TReader::Cube ? ".cube" : c.Reader == TReader::ThreeDL ? ".3dl" : "";
  const std::filesystem::path file = FDir / (ext.empty() ? std::string(c.FileName) : "damaged" + ext);
  vantorel::test::WriteFileBytes(file, c.Damage(c.Source()));
  std::string message = c.Message;
  message.replace(message.find("{}"), 2, file.string());
  const size_t at = message.find(" at line ");
  const int64_t line = at == std::string::npos ? 0 : std::stoll(message.substr(at + 9));

  ScopedRecordingSink sink;
  Seed(F3D);
  const Snapshot before = Snapshot::Of(F3D);
  TReport report;
  EXPECT_FALSE(LoadFromFile(F3D, file, report, {}, LutImageFileIO()));
  EXPECT_TRUE(Snapshot::Of(F3D) == before);
  EXPECT_EQ(sink->Count(), 0u);
  ASSERT_EQ(report.Entries().size(), 1u);
  const TReportEntry& entry = report.Entries()[0];
  EXPECT_EQ(entry.File, file.string());
  EXPECT_EQ(entry.Line, line);
  EXPECT_EQ(entry.Text, message);
}

std::vector<Damaged> FileCases() {
  std::vector<Damaged> files;
  for (Damaged& c : Cases())
    if (c.Reader == TReader::Cube || c.Reader == TReader::ThreeDL || c.Reader == TReader::LutFile)
      files.push_back(std::move(c));
  return files;
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedFileReports, ::testing::ValuesIn(FileCases()), CaseName);

}  // namespace
