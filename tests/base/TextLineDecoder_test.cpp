#include "base/TextLineDecoder.h"

#include <gtest/gtest.h>

#include <random>

#include <string>
#include <vector>

namespace {

struct DecodeCase {
  int mode;
  std::string line;
  std::string bytes;
};

std::ostream& operator<<(std::ostream& os, const DecodeCase& c) {
  return os << "mode " << c.mode << " " << testing::PrintToString(c.line);
}

class DecodeTextLineTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTextLineTest, GivesBytes) {
  const auto& c = GetParam();
  EXPECT_EQ(DecodeTextLine(c.mode, c.line), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Base64, DecodeTextLineTest,
                         ::testing::Values(DecodeCase{1, "QUJD", "ABC"}, DecodeCase{2, "QUJD", "ABC"},
                                           // A backslash ends the data at once.
                                           DecodeCase{1, "QUJD\\RUZH", "ABC"}, DecodeCase{1, "QU\\JD", "A\x40"},
                                           // "^" is skipped without taking a value.
                                           DecodeCase{1, "QU^JD", "ABC"}, DecodeCase{1, "^^QUJD^", "ABC"},
                                           // Padding decides the byte count.
                                           DecodeCase{1, "QUI=", "AB"}, DecodeCase{1, "QQ==", "A"},
                                           DecodeCase{1, "QUJDRA==", "ABCD"},
                                           DecodeCase{1, "AP8A/w==", std::string("\x00\xFF\x00\xFF", 4)},
                                           DecodeCase{1, "+/+/", "\xFB\xFF\xBF"}, DecodeCase{1, "", ""},
                                           DecodeCase{1, "====", ""}, DecodeCase{1, "Q", ""},
                                           // Data that runs out keeps a partly filled last byte.
                                           DecodeCase{1, "QUJD\\", "ABC"}, DecodeCase{1, "QUJ^^^", "AB\x40"}));

INSTANTIATE_TEST_SUITE_P(Uuencode, DecodeTextLineTest,
                         ::testing::Values(DecodeCase{0, "#8V%T", "cat"}, DecodeCase{0, "#8V%T`````", "cat"},
                                           // The grave accent stands for the value 0.
                                           DecodeCase{0, "#````", std::string(3, '\0')}, DecodeCase{0, "`", ""},
                                           DecodeCase{0, " ", ""},
                                           // In uuencode "\" and "^" are ordinary data characters.
                                           DecodeCase{0, "!\\^", "\xF3"},
                                           // A count larger than the data: cut, partial byte kept.
                                           DecodeCase{0, "&8V", "c\x60"},
                                           // Bad length characters give nothing.
                                           DecodeCase{0, "N8V%T", ""}, DecodeCase{0, "a8V%T", ""},
                                           DecodeCase{0,
                                                      "\x1F"
                                                      "8V%T",
                                                      ""},
                                           DecodeCase{0, "", ""}));

INSTANTIATE_TEST_SUITE_P(UnknownModes, DecodeTextLineTest,
                         ::testing::Values(DecodeCase{3, "QUJD", ""}, DecodeCase{-1, "#8V%T", ""}));

TEST(DecodeTextLine, Base64RoundTripOfAllByteValues) {
  // Encode every byte value with a plain encoder, split into lines of 76
  // characters as a file comment would carry them, and decode line by line.
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  bytes += "tail";
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 2]);
    encoded += alphabet[(v >> 18) & 63];
    encoded += alphabet[(v >> 12) & 63];
    encoded += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
    encoded += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
  }
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < encoded.size(); i += 76) lines.push_back(encoded.substr(i, 76));
  ASSERT_GT(lines.size(), 3u);
  EXPECT_EQ(DecodeTextLinesToStream(lines), bytes);
}

TEST(DecodeTextLinesToStream, AppendsLinesInModeOne) {
  EXPECT_EQ(DecodeTextLinesToStream({"QUJD", "", "RA==", "Q"}), "ABCD");
  EXPECT_EQ(DecodeTextLinesToStream({}), "");
}

TEST(DecodeTextLine, RandomLinesStayWithinTheirByteCount) {
  // Lines of any characters: never more bytes than the mode allows.
  std::mt19937 rng(777);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<std::size_t> len(0, 40);
  for (int round = 0; round < 2000; ++round) {
    std::string line(len(rng), ' ');
    for (auto& c : line) c = static_cast<char>(byte(rng));
    if (round % 3 == 0 && !line.empty()) line[0] = static_cast<char>(' ' + round % 46);
    const std::size_t uu = DecodeTextLine(0, line).size();
    const std::size_t b64 = DecodeTextLine(1, line).size();
    const auto first = line.empty() ? 0 : static_cast<unsigned char>(line[0]);
    EXPECT_LE(uu, line.empty() ? 0u : static_cast<std::size_t>((first - 32) & 63));
    EXPECT_LE(uu, line.size() * 6 / 8 + 1);
    EXPECT_LE(b64, line.size() * 3 / 4);
  }
}

TEST(EncodeStreamToTextLines, StandardBase64WithPadding) {
  // The three padding cases, against the usual base64 alphabet.
  EXPECT_EQ(EncodeStreamToTextLines("Man"), std::vector<std::string>{"TWFu"});
  EXPECT_EQ(EncodeStreamToTextLines("Ma"), std::vector<std::string>{"TWE="});
  EXPECT_EQ(EncodeStreamToTextLines("M"), std::vector<std::string>{"TQ=="});
  EXPECT_TRUE(EncodeStreamToTextLines("").empty());
}

TEST(EncodeStreamToTextLines, LinesOf76DecodeBackByteForByte) {
  // Lengths around the 57-byte line boundary, and a preset-sized blob.
  std::mt19937 rng(2026);
  std::uniform_int_distribution<int> byte(0, 255);
  for (std::size_t size : {1u, 2u, 56u, 57u, 58u, 114u, 1000u}) {
    std::string bytes(size, '\0');
    for (auto& c : bytes) c = static_cast<char>(byte(rng));
    const std::vector<std::string> lines = EncodeStreamToTextLines(bytes);
    ASSERT_EQ(lines.size(), (size + 56) / 57) << size;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 76u) << size;
    EXPECT_LE(lines.back().size(), 76u);
    EXPECT_EQ(DecodeTextLinesToStream(lines), bytes) << size;
  }
}

}  // namespace
