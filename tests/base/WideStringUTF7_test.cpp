#include "base/WideStringUTF7.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/MiscPortable.h"

namespace {

struct Utf7Case {
  const char* Text;  // UTF-8
  const char* Utf7;
};

TEST(UTF7Test, EncodesAndDecodesRfcForms) {
  const Utf7Case cases[] = {
      {"1+1", "1+-1"},
      {"\xC3\xA9", "+AOk"},  // no closing hyphen at the end
      {"\xC3\xA9"
       "a",
       "+AOk-a"},                                             // next is a base64 character
      {"\xC3\xA9.", "+AOk."},                                 // next is direct and not base64
      {"\xC3\xA9-", "+AOk--"},                                // next is a hyphen
      {"\xC3\xA9+", "+AOk-+-"},                               // next is a plus sign
      {"Hi Mom -\xE2\x98\xBA-!", "Hi Mom -+Jjo--!"},          // RFC 2152's example
      {"A\xE2\x89\xA2\xCE\x91.", "A+ImIDkQ."},                // RFC 2152's example
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "+ZeVnLIqe"},  // RFC 2152's example
      {"a\\b~", "a+AFw-b+AH4"},                               // "\" and "~" are not direct
      {"\xF0\x9F\x98\x80", "+2D3eAA"},                        // a surrogate pair in one run
      {"tab\tcr\rlf\n!\"#$%&*;<=>@[]^_`{|}", "tab\tcr\rlf\n!\"#$%&*;<=>@[]^_`{|}"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WideStringToUTF7(c.Text), c.Utf7) << c.Text;
    EXPECT_EQ(UTF7ToWideString(c.Utf7), c.Text) << c.Utf7;
  }
  // A decoder also accepts runs closed at every opportunity and direct "~".
  EXPECT_EQ(UTF7ToWideString("+AOk-"), "\xC3\xA9");
  EXPECT_EQ(UTF7ToWideString("a~b"), "a~b");
}

TEST(UTF7Test, MalformedInputThrows) {
  const char* bad[] = {
      "+",         // truncated right after the plus sign
      "abc+",      // the same at the end
      "+AO",       // truncated run: leftover bits are not zero
      "+AOl",      // non-zero padding bits
      "+!",        // plus followed by neither base64 nor hyphen
      "\xC3\xA9",  // bytes above 127
  };
  for (const char* b : bad) {
    try {
      UTF7ToWideString(b);
      ADD_FAILURE() << "accepted " << b;
    } catch (const EUTF7Error& e) {
      EXPECT_STREQ(e.what(), "Invalid UTF7");
    }
  }
  EXPECT_EQ(UTF7ToWideString("+AA"), "");  // zero leftover bits are fine
}

TEST(UTF7Test, RoundTripsEveryBmpUnitGroup) {
  std::u16string units;
  for (char32_t c = 1; c < 0xD800; c += 37) units.push_back(static_cast<char16_t>(c));
  for (char32_t c = 0xE000; c < 0x10000; c += 41) units.push_back(static_cast<char16_t>(c));
  const std::string text = UTF16ToUTF8(units);
  const std::string utf7 = WideStringToUTF7(text);
  for (char ch : utf7) ASSERT_LT(static_cast<unsigned char>(ch), 128);
  EXPECT_EQ(UTF7ToWideString(utf7), text);
}

TEST(WidePosTest, OneBasedOrZero) {
  EXPECT_EQ(WidePos("b", "abcb"), 2);
  EXPECT_EQ(WidePos("x", "abc"), 0);
  EXPECT_EQ(WidePos("", "abc"), 0);
  EXPECT_EQ(WidePos("\xE2\x82\xAC", "a\xE2\x82\xAC"), 2);
}

TEST(WideStringReplaceTest, FirstOrAll) {
  struct Case {
    const char* Text;
    const char* Old;
    const char* New;
    bool All;
    const char* Expected;
  };
  const Case cases[] = {
      {"a.b.c", ".", "::", false, "a::b.c"},
      {"a.b.c", ".", "::", true, "a::b::c"},
      {"aaa", "a", "aa", true, "aaaaaa"},  // the scan goes on after each insertion
      {"abc", "", "x", true, "abc"},
      {"", "a", "x", true, ""},
      {"AbA", "a", "x", true, "AbA"},  // case-sensitive
      {"x\xC3\xA9y", "\xC3\xA9", "e", true, "xey"},
  };
  for (const auto& c : cases) {
    std::string result = "stale";
    WideStringReplace(c.Text, c.Old, c.New, result, c.All);
    EXPECT_EQ(result, c.Expected) << c.Text << " " << c.Old;
  }
}

TEST(WideStringStreamTest, BlockFormBytes) {
  std::stringstream s;
  WriteWideStringToStream("", s);
  WriteWideStringToStream("Ab\xE2\x82\xAC", s);
  EXPECT_EQ(s.str(), std::string("\0\0\0\0\x03\0\0\0A\0b\0\xAC\x20", 14));
  std::string text = "stale";
  ReadWideStringFromStream(s, text);
  EXPECT_EQ(text, "");
  EXPECT_EQ(s.tellg(), 4);
  ReadWideStringFromStream(s, text);
  EXPECT_EQ(text, "Ab\xE2\x82\xAC");
  EXPECT_EQ(s.tellg(), 14);
  EXPECT_THROW(ReadWideStringFromStream(s, text), EReadError);
  EXPECT_EQ(WideStringToStreamBytes("Ab\xE2\x82\xAC"), s.str().substr(4));
}

TEST(WideStringStreamTest, CountsThatDoNotFitGiveEmptyText) {
  struct Case {
    std::string Bytes;
    const char* Expected;
    int64_t PositionAfter;
  };
  const Case cases[] = {
      {std::string("\x05\0\0\0"
                   "abcdef",
                   10),
       "", 4},  // 5 units, 6 bytes left
      {std::string("\x03\0\0\0"
                   "a\0b\0c\0",
                   10),
       "abc", 10},  // exactly fits
      {std::string("\xFF\xFF\xFF\xFF"
                   "a\0",
                   6),
       "", 4},  // negative count
      {std::string("\xFF\xFF\xFF\x7F"
                   "a\0",
                   6),
       "", 4},  // huge count
  };
  for (const auto& c : cases) {
    std::stringstream s(c.Bytes);
    std::string text = "stale";
    ReadWideStringFromStream(s, text);
    EXPECT_EQ(text, c.Expected);
    EXPECT_EQ(static_cast<int64_t>(s.tellg()), c.PositionAfter);

    size_t pos = 0;
    text = "stale";
    ASSERT_TRUE(ReadWideStringFromBytes(reinterpret_cast<const uint8_t*>(c.Bytes.data()), c.Bytes.size(), pos, text));
    EXPECT_EQ(text, c.Expected);
    EXPECT_EQ(static_cast<int64_t>(pos), c.PositionAfter);
  }
  std::stringstream shortStream(std::string("\x01\0", 2));
  std::string text;
  EXPECT_THROW(ReadWideStringFromStream(shortStream, text), EReadError);
  size_t pos = 0;
  EXPECT_FALSE(ReadWideStringFromBytes(reinterpret_cast<const uint8_t*>("\x01\0"), 2, pos, text));
  EXPECT_EQ(pos, 0u);
}

}  // namespace
