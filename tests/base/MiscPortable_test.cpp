#include "base/MiscPortable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

TEST(RoundingTest, RoundHalvesToEvenAndTruncTowardZero) {
  struct Case {
    double X;
    int64_t Round, Trunc;
  };
  const Case cases[] = {{0.5, 0, 0},    {1.5, 2, 1},    {2.5, 2, 2}, {-0.5, 0, 0},
                        {-1.5, -2, -1}, {-2.7, -3, -2}, {2.7, 3, 2}, {1e10 + 0.5, 10000000000, 10000000000},
                        {-3.0, -3, -3}};
  for (const auto& c : cases) {
    EXPECT_EQ(RoundHalfEven(c.X), c.Round) << c.X;
    EXPECT_EQ(TruncTowardZero(c.X), c.Trunc) << c.X;
  }
  EXPECT_EQ(RoundHalfEven(std::nan("")), 0);
  EXPECT_EQ(RoundHalfEven(1e300), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(TruncTowardZero(-1e300), std::numeric_limits<int64_t>::min());
}

TEST(MinMaxTest, PicksExtremesAndClamps) {
  EXPECT_EQ(MaxF10(1, 2, 3, 4, 5, 6, 7, 8, 9, -10), 9.0f);
  EXPECT_EQ(MaxF7(-1, -2, -3, -4, -5, -6, -0.5f), -0.5f);
  EXPECT_EQ(MinF5(3, 2, 1, 0, 4), 0.0f);
  EXPECT_EQ(MinD4(3, -2, 1, 0), -2.0);
  EXPECT_EQ(MaxI6(1, 9, 3, 4, 5, 6), 9);
  EXPECT_EQ(MinI3(4, -1, 2), -1);
  EXPECT_EQ(ClampByte(-5), 0);
  EXPECT_EQ(ClampByte(300), 255);
  EXPECT_EQ(ClampByte(17), 17);
  EXPECT_EQ(OneIfZero(0), 1);
  EXPECT_EQ(OneIfZero(-3), -3);
}

TEST(MinMaxTest, MedianOfFiveForEveryOrder) {
  std::array<int, 5> v = {1, 2, 3, 4, 5};
  do {
    ASSERT_EQ(MedianI5(v[0], v[1], v[2], v[3], v[4]), 3);
  } while (std::next_permutation(v.begin(), v.end()));
  std::array<int, 5> d = {7, 7, 1, 9, 9};
  std::sort(d.begin(), d.end());
  do {
    ASSERT_EQ(MedianI5(d[0], d[1], d[2], d[3], d[4]), 7);
  } while (std::next_permutation(d.begin(), d.end()));
}

struct FloatTextCase {
  std::string (*Format)(float);
  float X;
  const char* Expected;
};

TEST(FloatToStrTest, FixedDecimalsRoundHalfToEvenOnTheSingleValue) {
  const FloatTextCase cases[] = {
      {FloatToStrDec1, 0.05f, "0.1"},  // the nearest single lies just above 0.05
      {FloatToStrDec1, 0.25f, "0.2"},  // exact half goes to even
      {FloatToStrDec1, 0.35f, "0.3"},  // the nearest single lies just below
      {FloatToStrDec1, -1.25f, "-1.2"},
      {FloatToStrDec1, 123.45f, "123.4"},
      {FloatToStrDec1, 0.0f, "0.0"},
      {FloatToStrDec2, 0.125f, "0.12"},
      {FloatToStrDec2, 0.375f, "0.38"},
      {FloatToStrDec2, -0.004f, "0.00"},  // a rounded-away negative loses its sign
      {FloatToStrDec2, -12.5f, "-12.50"},
      {FloatToStrDec2, 123456789.0f, "123456792"},  // general form of the single
      {FloatToStrDec2, -1e8f, "-100000000"},
      {FloatToStrDec3, 1.0005f, "1.000"},
      {FloatToStrDec3, 9999999.0f, "9999999.000"},
      {FloatToStrDec3, 99999999.0f, "100000000"},  // that single is 1e8: general form
      {FloatToStrDec4, 1.0f, "1.0000"},
      {FloatToStrDec4, 214748.3647f, "214748.3594"},
      {FloatToStrDec5, -0.5f, "-0.50000"},
      {FloatToStrSignedDec1, -0.01f, "+0.0"},
      {FloatToStrSignedDec1, 2.0f, "+2.0"},
      {FloatToStrSignedDec1, -2.0f, "-2.0"},
      {FloatToStrSignedDec2, -0.001f, "0.00"},
      {FloatToStrSignedDec2, 0.0f, "+0.00"},
      {FloatToStrSignedDec2, 1.5f, "+1.50"},
      {FloatToStrSignedDec2, 2e8f, "200000000"},  // never a sign on the general form
  };
  for (const auto& c : cases) EXPECT_EQ(c.Format(c.X), c.Expected) << c.X;
}

TEST(FloatToStrTest, DoubleFormattersAndGeneralForm) {
  EXPECT_EQ(FloatToStrDec8(1e-9), "0.00000000");
  EXPECT_EQ(FloatToStrDec8(-1.5), "-1.50000000");
  EXPECT_EQ(FloatToStrDec8(12345.678901234), "12345.67890123");
  EXPECT_EQ(FloatToStrDec6(0.0000025), "0.000003");  // the double lies just above the half
  EXPECT_EQ(FloatToStrDec6(-3.0), "-3.000000");
  // Beyond the 32-bit range the fixed text is still correct.
  EXPECT_EQ(FloatToStrDec6(5000.0), "5000.000000");
  EXPECT_EQ(FloatToStrDec4(1e6f), "1000000.0000");

  EXPECT_EQ(FloatToStrGeneral(1e15), "1E15");
  EXPECT_EQ(FloatToStrGeneral(1125899906842624.0), "1.12589990684262E15");
  EXPECT_EQ(FloatToStrGeneral(999999999999999.0), "999999999999999");
  EXPECT_EQ(FloatToStrGeneral(0.0001), "0.0001");
  EXPECT_EQ(FloatToStrGeneral(0.00001), "1E-5");
  EXPECT_EQ(FloatToStrGeneral(-2.5), "-2.5");
  EXPECT_EQ(FloatToStrGeneral(0.0), "0");
  EXPECT_EQ(FloatToStrGeneral(std::numeric_limits<double>::infinity()), "INF");
  EXPECT_EQ(FloatToStrDec2(std::nanf("")), "NAN");
  EXPECT_EQ(FloatToStrDec1(-std::numeric_limits<float>::infinity()), "-INF");
  EXPECT_EQ(FloatToStrDec5(3e38f), "3.00000000549776E38");
}

TEST(IntToStrTest, PaddingAndSigns) {
  EXPECT_EQ(IntToStrZeroPad(5, 3), "005");
  EXPECT_EQ(IntToStrZeroPad(-5, 3), "-005");
  EXPECT_EQ(IntToStrZeroPad(12345, 3), "12345");
  EXPECT_EQ(IntToStrZeroPad(std::numeric_limits<int32_t>::min(), 1), "-2147483648");
  EXPECT_EQ(Int64ToStrZeroPad(-7, 9), "-000000007");
  EXPECT_EQ(Int64ToStrZeroPad(std::numeric_limits<int64_t>::min(), 1), "-9223372036854775808");
  EXPECT_EQ(IntToStrPad3(7), "  7");
  EXPECT_EQ(IntToStrPad3(-7), " -7");
  EXPECT_EQ(IntToStrPad3(1234), "1234");
  EXPECT_EQ(IntToStrSigned(0), " 0");
  EXPECT_EQ(IntToStrSigned(4), "+4");
  EXPECT_EQ(IntToStrSigned(-4), "-4");
  EXPECT_EQ(IntToStrSignedPad3(5), " +5");
  EXPECT_EQ(IntToStrSignedPad3(0), " +0");
  EXPECT_EQ(IntToStrSignedPad3(-12), "-12");
  EXPECT_EQ(IntToStrSignedPad3(123), "+123");
  EXPECT_EQ(BoolToStrTrueFalse(true), "True");
  EXPECT_EQ(BoolToStrOnOff(false), "Off");
}

TEST(AmplitudeToDbTest, DecibelsWithFloor) {
  EXPECT_FLOAT_EQ(AmplitudeToDb(1.0f), 0.0f);
  EXPECT_FLOAT_EQ(AmplitudeToDb(10.0f), 20.0f);
  EXPECT_FLOAT_EQ(AmplitudeToDb(0.0f), -200.0f);
  EXPECT_FLOAT_EQ(AmplitudeToDb(-1.0f), -200.0f);
  EXPECT_NEAR(AmplitudeToDb(1e-9f), -180.0f, 1e-3);
}

TEST(StrToNumberTest, FloatTakesLongestNumberAtStart) {
  struct Case {
    const char* Text;
    double Expected;
  };
  const Case cases[] = {{"  -3.5e2ab", -350.0}, {".5", 0.5},   {"-", 0.0},   {"1.5abc", 1.5},
                        {"1,5", 1.0},           {"12 ", 12.0}, {"2e", 2.0},  {"-1.5e+", -1.5},
                        {"abc", 0.0},           {"", 0.0},     {"+7", 7.0},  {"5.", 5.0},
                        {"1e-3", 0.001},        {"\t1", 0.0},  {"0.1", 0.1}, {"-.25E1x", -2.5},
                        {"1e-400", 0.0},        {".", 0.0},    {"+-1", 0.0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(StrToFloatLoose(c.Text), c.Expected) << c.Text;
  EXPECT_EQ(StrToFloatLoose("1e400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(StrToFloatLoose("-1e400"), -std::numeric_limits<double>::infinity());
}

TEST(StrToNumberTest, IntegerDecimalAndHex) {
  struct Case {
    const char* Text;
    int32_t Expected;
  };
  const Case cases[] = {{"12abc", 12},
                        {"-12 ", -12},
                        {"$FF", 255},
                        {"abc", 0},
                        {"0x1f", 31},
                        {"X10", 16},
                        {"-$10", -16},
                        {"  +42", 42},
                        {"0xg", 0},
                        {"$", 0},
                        {"", 0},
                        {"007", 7},
                        {"99999999999", 2147483647},
                        {"-99999999999999999999", -2147483647 - 1}};
  for (const auto& c : cases) EXPECT_EQ(StrToIntLoose(c.Text), c.Expected) << c.Text;
}

TEST(StrToNumberTest, HexToInt64WrapsAndRejects) {
  EXPECT_EQ(HexToInt64("FFh"), 255);
  EXPECT_EQ(HexToInt64("ff"), 255);
  EXPECT_EQ(HexToInt64("FFFFFFFFFFFFFFFF"), -1);
  EXPECT_EQ(HexToInt64("1FFFFFFFFFFFFFFFF"), -1);  // wraps in 64 bits
  EXPECT_EQ(HexToInt64("12G"), 0);
  EXPECT_EQ(HexToInt64(" 1"), 0);
  EXPECT_EQ(HexToInt64(""), 0);
  EXPECT_EQ(HexToInt64("H"), 0);
  EXPECT_EQ(HexToInt64("7fffffffffffffff"), std::numeric_limits<int64_t>::max());
}

TEST(FieldsTest, CountAndExtract) {
  EXPECT_EQ(CountLines("a\nb\n"), 3);
  EXPECT_EQ(CountFieldsSemicolon(""), 1);
  EXPECT_EQ(CountFieldsComma("a,b,c"), 3);
  EXPECT_EQ(CountFieldsBar("|"), 2);
  EXPECT_EQ(CountFieldsTab("a\tb"), 2);
  EXPECT_EQ(CountFieldsBlank("a\t\tb  c"), 3);
  EXPECT_EQ(CountFieldsBlank(" 1 2"), 3);

  EXPECT_EQ(ExtractFieldSemicolon("a;b", 3), "b");
  EXPECT_EQ(ExtractFieldComma("a,b,c", 5), "c");
  EXPECT_EQ(ExtractFieldComma("a,b,c", 1), "b");
  EXPECT_EQ(ExtractFieldComma("a,b,c", -1), "a");
  EXPECT_EQ(ExtractFieldComma("a,,c", 1), "");
  EXPECT_EQ(ExtractFieldBar("a|b", 3), "");
  EXPECT_EQ(ExtractFieldBar("a|b", 1), "b");
  EXPECT_EQ(ExtractFieldSemicolonW("\xC3\xA9;\xE2\x82\xAC", 1), "\xE2\x82\xAC");
  EXPECT_EQ(ExtractFieldTabW("x\ty\tz", 2), "z");
  EXPECT_EQ(ExtractFieldBlank(" 1 2", 0), "");
  EXPECT_EQ(ExtractFieldBlank(" 1 2", 1), "1");
  EXPECT_EQ(ExtractFieldBlank("a\t\tb  c", 2), "c");
}

TEST(FieldsTest, IndexOfAndKeyLines) {
  EXPECT_EQ(IndexOfField("a;b;c", "c"), 2);
  EXPECT_EQ(IndexOfField("a;B", "b"), -1);
  EXPECT_EQ(IndexOfField("a;b", ""), -1);
  EXPECT_EQ(IndexOfField("", "a"), -1);
  EXPECT_EQ(IndexOfField("a;;b", "b"), 2);
  EXPECT_EQ(IndexOfFieldBlank("x\t y  z", "z"), 2);

  const std::vector<std::string> lines = {"gamma 1.0", "size\t33 extra", "SIZE\t65 more", "X"};
  std::string value = "unchanged";
  EXPECT_TRUE(FindKeyLineValue(lines, "size", value));
  EXPECT_EQ(value, "65");  // only upper-case occurrences match
  value = "unchanged";
  EXPECT_FALSE(FindKeyLineValue(lines, "missing", value));
  EXPECT_EQ(value, "unchanged");
  EXPECT_FALSE(FindKeyLineValue(lines, "x", value));  // "X" without a following blank
}

// Keys and extensions are compared upper-cased; a UTF-8 name must come
// through byte for byte whatever the locale would make of its bytes.
TEST(UpperCaseTest, OnlyAsciiLettersChange) {
  EXPECT_EQ(UpperAscii("lut_3d_size 33"), "LUT_3D_SIZE 33");
  EXPECT_EQ(UpperAscii(".Cube"), ".CUBE");
  EXPECT_EQ(UpperAscii("gr\xC3\xBCn \xC3\xA9t\xC3\xA9 @[`{"), "GR\xC3\xBCN \xC3\xA9T\xC3\xA9 @[`{");
  EXPECT_EQ(UpperAscii(""), "");
}

TEST(TrimTest, BlanksTabsAndNulls) {
  std::string s = " \t a b \t ";
  TrimLeftBlanks(s);
  EXPECT_EQ(s, "a b \t ");
  TrimRightBlanks(s);
  EXPECT_EQ(s, "a b \t");
  std::string all = "  \t";
  TrimLeftBlanks(all);
  EXPECT_EQ(all, "");
  std::string n("ab\0\0", 4);
  TrimTrailingNulls(n);
  EXPECT_EQ(n, "ab");
  std::string w = "\xC3\xA9  ";
  TrimRightBlanksW(w);
  EXPECT_EQ(w, "\xC3\xA9");
}

TEST(WideTextTest, HexDumpOfUtf16Units) {
  EXPECT_EQ(WideStringToHexText(""), "(2)");
  EXPECT_EQ(WideStringToHexText("A\xE2\x82\xAC"), "(2) 0041 20AC");
  EXPECT_EQ(WideStringToHexText("\xF0\x9F\x98\x80"), "(2) D83D DE00");
}

TEST(WideTextTest, Utf8Utf16RoundTripAndMalformedInput) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  EXPECT_EQ(UTF8ToUTF16(text), (std::u16string{u'a', 0xE9, 0x20AC, 0xD83D, 0xDE00}));
  EXPECT_EQ(UTF16ToUTF8(UTF8ToUTF16(text)), text);
  // Truncated sequence, stray continuation, overlong form, encoded surrogate.
  EXPECT_EQ(UTF8ToUTF16("\xE2\x82"), (std::u16string{0xFFFD, 0xFFFD}));
  EXPECT_EQ(UTF8ToUTF16("\x80x"), (std::u16string{0xFFFD, u'x'}));
  EXPECT_EQ(UTF8ToUTF16("\xC0\xAF"), (std::u16string{0xFFFD, 0xFFFD}));
  EXPECT_EQ(UTF8ToUTF16("\xED\xA0\x80"), (std::u16string{0xFFFD, 0xFFFD, 0xFFFD}));
  EXPECT_EQ(UTF16ToUTF8(std::u16string{0xD800, u'a'}),
            "\xEF\xBF\xBD"
            "a");
  EXPECT_EQ(UTF16ToUTF8(std::u16string{0xDC00}), "\xEF\xBF\xBD");
}

// Query-breaking characters become "_" and blanks "%20"; the rest passes.
TEST(SanitizeForUrlTest, ReplacesQueryCharactersAndEncodesBlanks) {
  struct Case {
    const char* Text;
    const char* Expected;
  };
  const Case cases[] = {
      {"a%b&c=d?e!f g", "a_b_c_d_e_f%20g"},
      {"my lut&x=1", "my%20lut_x_1"},
      {"a%20b", "a%20b"},  // an already encoded blank stays one blank
      {"50%", "50_"},
      {"%2", "_2"},
      {"  ", "%20%20"},
      {"a+b#c/d;e", "a+b#c/d;e"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SanitizeForUrl(c.Text), c.Expected) << c.Text;
}

// Trash records keep the path's separators; URL values keep nothing else.
TEST(PercentEncodeTest, KeepsOnlyUnreservedAndTheBytesAskedFor) {
  EXPECT_EQ(PercentEncode("/home/a b/l\xC3\xBCt%.cube", "/"), "/home/a%20b/l%C3%BCt%25.cube");
  EXPECT_EQ(PercentEncode("/a:b", ""), "%2Fa%3Ab");
  EXPECT_EQ(PercentEncode(std::string("a\0b", 3)), "a%00b");
}

TEST(PercentDecodeTest, UndoesTheEncodingAndLeavesBrokenEscapes) {
  const std::string text = std::string("/home/a b/l\xC3\xBCt%.cube&x=\0", 24);
  EXPECT_EQ(PercentDecode(PercentEncode(text)), text);
  EXPECT_EQ(PercentDecode("a%20b%2fc%zz%4"), "a b/c%zz%4");
  EXPECT_EQ(PercentDecode("%"), "%");
}

TEST(AllocPCharTest, ZeroFilledAndTerminated) {
  auto p = AllocPChar(16);
  for (int i = 0; i <= 16; ++i) EXPECT_EQ(p[i], '\0');
}

TEST(AngleTest, DiffWrapsIntoHalfTurn) {
  EXPECT_NEAR(AngleDiff(3.0f, -3.0f), 6.0 - 2 * M_PI, 1e-6);
  EXPECT_NEAR(AngleDiff(-3.0f, 3.0f), -6.0 + 2 * M_PI, 1e-6);
  EXPECT_NEAR(AngleDiff(1.0f, 0.5f), 0.5, 1e-7);
}

TEST(AngleTest, InRangeIsStrictAndWraps) {
  EXPECT_TRUE(AngleInRange(1.0f, 0.0f, 0.5f));
  EXPECT_FALSE(AngleInRange(1.0f, 0.0f, 1.0f));
  EXPECT_FALSE(AngleInRange(1.0f, 0.0f, 0.0f));
  EXPECT_FALSE(AngleInRange(1.0f, 0.0f, 2.0f));
  // An angle just below a full turn counts as slightly negative.
  EXPECT_TRUE(AngleInRange(0.5f, -0.5f, static_cast<float>(2 * M_PI - 0.2)));
}

}  // namespace
