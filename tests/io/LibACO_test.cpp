/*
 * Checks loading and saving of ACO colour palettes, whose files are rows of big-endian 16-bit
 * words: a version and a count, then five words a colour. Shared fixtures are loaded and compared
 * with the colours ExpectedFromCsv works out from the .csv beside them, or with the count in their
 * own header. Small files built by Words cover refusals and mixed entries. A palette is an image
 * one pixel high, and a load that fails must leave the caller's palette as it was.
 */
#include "io/LibACO.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/ImageHolder.h"
#include "platform/PlatformMessages.h"
#include "support/TestSupport.h"

using vantorel::test::ReadFileBytes;
using vantorel::test::TempDir;
using vantorel::test::WriteFileBytes;

namespace {

// The colours of a fixture's .csv ("name,space_id,#hex") as the reader's
// pixels: RGB keeps each word's high byte, grey turns ink into grey.
std::vector<uint32_t> ExpectedFromCsv(const std::filesystem::path& csv) {
  std::ifstream in(csv);
  std::string line;
  // The first line holds the column names and is read only to get past it.
  std::getline(in, line);
  std::vector<uint32_t> pixels;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const std::string hex = line.substr(line.rfind('#') + 1);
    // The search starts two characters before '#', past the comma in front of it, and so finds the
    // comma before the number. In "Red,0,#..." '#' is at 6, the comma found is at 3, and stoi
    // reads the 0 and stops at the next comma. Commas inside the name do no harm.
    const int space = std::stoi(line.substr(line.rfind(',', line.rfind('#') - 2) + 1));
    std::vector<uint32_t> words;
    // Four hex digits make a word. A shorter rest, such as a carriage return at the line's end, is
    // left out.
    for (size_t i = 0; i + 4 <= hex.size(); i += 4) words.push_back(std::stoul(hex.substr(i, 4), nullptr, 16));
    if (space == 0) pixels.push_back((words[0] >> 8) << 16 | (words[1] >> 8) << 8 | (words[2] >> 8));
    // Ink 0 gives 255, white, and ink 10000 gives 0, black; multiplying by 0x010101 copies the
    // grey into all three colours. Entries of other colour spaces add no pixel.
    if (space == 8) pixels.push_back(((10000 - words[0]) * 255 / 10000) * 0x010101u);
  }
  return pixels;
}

// Alpha is masked off because the .csv side computes colours alone.
std::vector<uint32_t> Rgb(const TImage32& image) {
  std::vector<uint32_t> v;
  for (int64_t i = 0; i < image.Size; ++i) v.push_back(image.Data[i] & 0xFFFFFF);
  return v;
}

// Builds file content high byte first, whatever the machine's own byte order: {2, 1} becomes 00 02
// 00 01.
std::string Words(std::initializer_list<uint16_t> words) {
  std::string bytes;
  for (uint16_t w : words) bytes += char(w >> 8), bytes += char(w & 0xFF);
  return bytes;
}

TEST(LibACO, RgbAndGreyscaleFixturesReadAsTheirCsv) {
  for (const char* name : {"rgb", "grayscale"}) {
    VANTOREL_REQUIRE_SHARED(aco, std::string("adobe-color-swatch/") + name + ".aco");
    ScopedRecordingSink sink;
    TImage32Holder colors;
    ASSERT_TRUE(LoadACOPalette(aco, colors.I)) << name;
    EXPECT_EQ(colors.I.Height, 1);
    EXPECT_EQ(Rgb(colors.I), ExpectedFromCsv(aco.parent_path() / (std::string(name) + ".csv"))) << name;
    EXPECT_EQ(sink->Count(), 0u);
  }
}

TEST(LibACO, GreyscaleRunsFromWhiteToBlack) {
  VANTOREL_REQUIRE_SHARED(aco, "adobe-color-swatch/grayscale.aco");
  TImage32Holder colors;
  ASSERT_TRUE(LoadACOPalette(aco, colors.I));
  // At least three colours are needed for the first and last to be the ends of a run.
  ASSERT_GT(colors.I.Size, 2);
  EXPECT_EQ(colors.I.Data[0] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(colors.I.Data[colors.I.Size - 1] & 0xFFFFFF, 0u);
}

TEST(LibACO, PalettesOfOtherProgramsLoad) {
  for (const char* name : {"454306_iColorpalette.aco", "Material Palette.aco", "Zeldman-v1.aco", "arne-v20-16.aco",
                           "davis-colors-concrete-pigments.aco"}) {
    VANTOREL_REQUIRE_SHARED(aco, std::string("colorpalettecodable/") + name);
    ScopedRecordingSink sink;
    TImage32Holder colors;
    EXPECT_TRUE(LoadACOPalette(aco, colors.I)) << name;
    const std::string bytes = ReadFileBytes(aco);
    // Bytes 2 and 3 are the count, high byte first; the casts keep a byte above 0x7F from turning
    // negative. A size equal to the count means that no entry was ignored.
    const int count = (uint8_t(bytes[2]) << 8) | uint8_t(bytes[3]);
    EXPECT_EQ(colors.I.Size, count) << name;
  }
}

TEST(LibACO, CmykAndHsbPalettesAreIgnoredAndFail) {
  for (const char* name : {"cmyk.aco", "utf.aco", "utf-new.aco"}) {
    VANTOREL_REQUIRE_SHARED(aco, std::string("adobe-color-swatch/") + name);
    ScopedRecordingSink sink;
    // The palette is filled beforehand so that the checks after the failed load can tell "kept"
    // from "emptied".
    TImage32Holder colors(2, 1);
    colors.I.Data[0] = 0x11223344, colors.I.Data[1] = 0x55667788;
    EXPECT_FALSE(LoadACOPalette(aco, colors.I)) << name;
    EXPECT_EQ(colors.I.Width, 2);
    EXPECT_EQ(colors.I.Data[1], 0x55667788u);
    const std::vector<std::string> texts = sink->Texts();
    // At least one message for an ignored colour and then the closing one, which comes last
    // because it is known only after all entries were read.
    ASSERT_GE(texts.size(), 2u);
    EXPECT_NE(texts.front().find("format! Ignoring."), std::string::npos) << texts.front();
    EXPECT_EQ(texts.back(), "No colors in the palette file " + aco.string());
  }
}

TEST(LibACO, SavedPaletteReadsBackUnchanged) {
  TempDir dir;
  TImage32Holder colors(256, 1);
  // Alpha switches between 0 and 255 while red, green and blue follow different patterns, so
  // swapped channels or a lost alpha change the result.
  for (int i = 0; i < 256; ++i)
    colors.I.Data[i] =
        uint32_t(i % 2 ? 255 : 0) << 24 | uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint32_t(i * 7 % 256);
  ASSERT_TRUE(SaveACOPalette(dir / "p.aco", colors.I));
  // Two header words are 4 bytes and five words a colour are 10, together 2564 for 256 colours;
  // nothing may follow them.
  EXPECT_EQ(ReadFileBytes(dir / "p.aco").size(), 4u + 10 * 256);
  TImage32Holder back;
  ASSERT_TRUE(LoadACOPalette(dir / "p.aco", back.I));
  ASSERT_EQ(back.I.Size, 256);
  EXPECT_TRUE(std::equal(back.I.Data, back.I.Data + 256, colors.I.Data));
}

struct TRefusal {
  std::string Bytes;
  std::string Message;
};

class Refusals : public ::testing::TestWithParam<TRefusal> {};

TEST_P(Refusals, ABadFileIsRefusedAndTheListKept) {
  TempDir dir;
  WriteFileBytes(dir / "bad.aco", GetParam().Bytes);
  ScopedRecordingSink sink;
  TImage32Holder colors(1, 1);
  colors.I.Data[0] = 0xABCDEF01;
  EXPECT_FALSE(LoadACOPalette(dir / "bad.aco", colors.I));
  EXPECT_EQ(colors.I.Data[0], 0xABCDEF01u);
  // One message a file: the reader stops at the first problem. The path is part of the text, so it
  // is appended here and left out of the cases.
  ASSERT_EQ(sink->Count(), 1u);
  EXPECT_EQ(sink->Texts()[0], GetParam().Message + (dir / "bad.aco").string());
}

// In order: no bytes at all, a first word of 2, a count of 0, a count one above the limit of 768,
// and a count of 2 whose second colour ends after three of its five words.
INSTANTIATE_TEST_SUITE_P(LibACO, Refusals,
                         ::testing::Values(TRefusal{"", "Corrupt palette file: "},
                                           TRefusal{Words({2, 1, 0, 1, 2, 3, 4}), "Corrupt palette file header: "},
                                           TRefusal{Words({1, 0}), "No colors in the palette file "},
                                           TRefusal{Words({1, 769}), "Too many colors in the palette file "},
                                           TRefusal{Words({0, 2, 0, 1, 2, 3, 4, 0, 1, 2}),
                                                    "Palette file corrupt: unexpected end of file in "}));

TEST(LibACO, GreyHalfInkIs127AndIgnoredEntriesAreLeftOut) {
  TempDir dir;
  // Grey 5000 with alpha word 10000, a CMYK entry, an RGB entry with z = 0.
  WriteFileBytes(dir / "mix.aco", Words({0, 3, 8, 5000, 0, 0, 10000, 2, 1, 2, 3, 4, 0, 0x8000, 0x4000, 0x2000, 0}));
  ScopedRecordingSink sink;
  TImage32Holder colors;
  ASSERT_TRUE(LoadACOPalette(dir / "mix.aco", colors.I));
  ASSERT_EQ(colors.I.Size, 2);
  EXPECT_EQ(colors.I.Data[0], 0xFF7F7F7Fu);
  EXPECT_EQ(colors.I.Data[1], 0x00804020u);
  // Colours are counted from 1 and ignored ones count too, so the CMYK entry is number 2.
  EXPECT_EQ(sink->Texts(), std::vector<std::string>{"Color 2 has CMYK format! Ignoring."});
}

TEST(LibACO, SaveRefusesEmptyAndOverlongLists) {
  TempDir dir;
  ScopedRecordingSink sink;
  TImage32Holder none;
  EXPECT_FALSE(SaveACOPalette(dir / "a.aco", none.I));
  TImage32Holder many(769, 1);
  std::fill(many.I.Data, many.I.Data + many.I.Size, 0u);
  EXPECT_FALSE(SaveACOPalette(dir / "b.aco", many.I));
  // The size is checked before the file is created, so a refused save leaves no empty file behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "a.aco"));
  EXPECT_FALSE(std::filesystem::exists(dir / "b.aco"));
  EXPECT_EQ(sink->Texts(), (std::vector<std::string>{"No colors to save!", "Too many colors to save!"}));
  // 768 is the largest list allowed, the same limit the loader keeps, so what can be saved can be
  // loaded again.
  TImage32Holder most(768, 1);
  std::fill(most.I.Data, most.I.Data + most.I.Size, 0u);
  EXPECT_TRUE(SaveACOPalette(dir / "c.aco", most.I));
}

}  // namespace
