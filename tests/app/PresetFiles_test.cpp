// Which reader a preset or LUT file goes to, the preset a LUT file carries,
// and the name the save command proposes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/document/PresetFiles.h"
#include "base/TextLineDecoder.h"
#include "lut/Lib3DLUT.h"
#include "lut/formats/CubeLut.h"
#include "lut/formats/ThreeDLLut.h"
#include "support/TestSupport.h"

namespace {

std::string Bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 37 + 11) & 0xFF);
  return s;
}

std::unique_ptr<T3DLut> Identity(int32_t n) {
  auto lut = std::make_unique<T3DLut>();
  lut->SetSize(n);
  lut->SetDefault();
  return lut;
}

// The preset the writers embed comes back byte for byte through both readers.
TEST(PresetFiles, WrittenPresetsComeBackWhole) {
  const std::unique_ptr<T3DLut> idLut = Identity(3);
  const T3DLut& lut = *idLut;
  for (size_t size : {size_t(1), size_t(57), size_t(58), size_t(3000)}) {
    const std::string preset = Bytes(size);
    EXPECT_EQ(ExtractLutPreset(SaveToCube(lut, preset), "a.cube", TLutPresetReader::Cube), preset) << size;
    EXPECT_EQ(ExtractLutPreset(SaveTo3DL(lut, preset), "a.3dl", TLutPresetReader::ThreeDL), preset) << size;
  }
  EXPECT_EQ(ExtractLutPreset(SaveToCube(lut, ""), "a.cube", TLutPresetReader::Cube), std::nullopt);
}

struct TBlobCase {
  const char* Name;
  std::string Tail;  // what follows the LUT data
  std::optional<std::string> Expected;
};

class BlobLines : public ::testing::TestWithParam<TBlobCase> {};

TEST_P(BlobLines, AreCollectedAfterTheMarker) {
  const TBlobCase& c = GetParam();
  const std::string cube = SaveToCube(*Identity(2), "") + c.Tail;
  EXPECT_EQ(ExtractLutPreset(cube, "t.cube", TLutPresetReader::Cube), c.Expected);
}

const std::string Line1 = EncodeStreamToTextLines("first part of it")[0];
const std::string Line2 = EncodeStreamToTextLines("second")[0];

INSTANTIATE_TEST_SUITE_P(
    Cases, BlobLines,
    ::testing::Values(TBlobCase{"none", "# a comment\n", std::nullopt},
                      TBlobCase{"upper", "#64BLOB\n#" + Line1 + "\n", "first part of it"},
                      TBlobCase{"lower", "#64blob\n#" + Line1 + "\n", "first part of it"},
                      TBlobCase{"lone hash adds nothing", "#64BLOB\n#\n#" + Line1 + "\n#\n", "first part of it"},
                      TBlobCase{"two lines in order", "#64BLOB\n#" + Line1 + "\n#" + Line2 + "\n",
                                "first part of itsecond"},
                      TBlobCase{"marker only", "#64BLOB\n", ""},
                      TBlobCase{"lines before the marker ignored", "#" + Line2 + "\n#64BLOB\n#" + Line1 + "\n",
                                "first part of it"}),
    [](const auto& info) {
      std::string n = info.param.Name;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(PresetFiles, ExtensionsChooseTheReaders) {
  struct {
    const char* File;
    TPresetFileKind Kind;
    TLutPresetReader Reader;
    TExtLutFormat Format;
  } cases[] = {
      {"a.lux", TPresetFileKind::XML, TLutPresetReader::ThreeDL, TExtLutFormat::Unknown},
      {"a.VRP", TPresetFileKind::Binary, TLutPresetReader::ThreeDL, TExtLutFormat::Unknown},
      {"a.Cube", TPresetFileKind::InsideLut, TLutPresetReader::Cube, TExtLutFormat::Cube},
      {"a.cms", TPresetFileKind::InsideLut, TLutPresetReader::Cube, TExtLutFormat::Unknown},
      {"a.3dl", TPresetFileKind::InsideLut, TLutPresetReader::ThreeDL, TExtLutFormat::ThreeDL},
      {"a.png", TPresetFileKind::InsideLut, TLutPresetReader::ThreeDL, TExtLutFormat::Image},
      {"a.TIFF", TPresetFileKind::InsideLut, TLutPresetReader::ThreeDL, TExtLutFormat::Image},
      {"a.icm", TPresetFileKind::InsideLut, TLutPresetReader::ThreeDL, TExtLutFormat::ICC},
      {"a.dcp", TPresetFileKind::InsideLut, TLutPresetReader::ThreeDL, TExtLutFormat::DCP},
      {"a.vrs", TPresetFileKind::InsideLut, TLutPresetReader::ThreeDL, TExtLutFormat::VRS},
      {"a.XML", TPresetFileKind::InsideLut, TLutPresetReader::ThreeDL, TExtLutFormat::Unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    EXPECT_EQ(PresetFileKindFor(c.File), c.Kind);
    EXPECT_EQ(LutPresetReaderFor(c.File), c.Reader);
    EXPECT_EQ(ExtLutFormatFor(c.File), c.Format);
  }
  EXPECT_TRUE(IsGPUImageLutName("/x/my_GpuImage_look.png"));
  EXPECT_FALSE(IsGPUImageLutName("/gpu/image/hald.png"));
}

TEST(PresetFiles, ProposedNameDropsTheExtensionAndPlaceholders) {
  EXPECT_EQ(ProposedPresetFileName("/p/warm.vrp", "/img/a.jpg"), "/p/warm");
  EXPECT_EQ(ProposedPresetFileName("", "/img/a.jpg"), "/img/a");
  EXPECT_EQ(ProposedPresetFileName("", " *** Image from clipboard ***"), "");
  EXPECT_EQ(ProposedPresetFileName("", ""), "");
}

TEST(PresetFiles, UnreadableFilesCarryNoPreset) {
  vantorel::test::TempDir dir;
  EXPECT_EQ(ReadLutFilePreset(dir / "missing.cube"), std::nullopt);
  vantorel::test::WriteFileBytes(dir / "p.cube", SaveToCube(*Identity(2), "abc"));
  EXPECT_EQ(ReadLutFilePreset(dir / "p.cube"), "abc");
}

}  // namespace
