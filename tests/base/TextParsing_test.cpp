#include "base/TextParsing.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/ShowMessageUniversal.h"

namespace {

using KeyReader = std::string (*)(const std::string&, const std::string&);

struct AfterKeyCase {
  const char* reader;
  KeyReader fn;
  std::string text;
  std::string key;
  std::string expected;
};

std::ostream& operator<<(std::ostream& os, const AfterKeyCase& c) {
  return os << c.reader << "(" << testing::PrintToString(c.text) << ", " << testing::PrintToString(c.key) << ")";
}

class AfterKeyTest : public ::testing::TestWithParam<AfterKeyCase> {};

TEST_P(AfterKeyTest, ReadsUpToTheReadersStopCharacter) {
  const auto& c = GetParam();
  EXPECT_EQ(c.fn(c.text, c.key), c.expected);
}

const std::string kGridTag = R"(<grid colcount="5" rowcount="7" minx="-1.5">)";

INSTANTIATE_TEST_SUITE_P(
    Readers, AfterKeyTest,
    ::testing::Values(
        // A blank ends a value but not a text.
        AfterKeyCase{"Value", ParseValueAfterKey, "name=my file", "name=", "my"},
        AfterKeyCase{"Text", ParseTextAfterKey, "name=my file", "name=", "my file"},
        AfterKeyCase{"Value", ParseValueAfterKey, "k=   v&w", "k=", "v"},
        AfterKeyCase{"Value", ParseValueAfterKey, "k=v<x", "k=", "v"},
        AfterKeyCase{"Value", ParseValueAfterKey, "k=v\nw", "k=", "v"},
        AfterKeyCase{"Value", ParseValueAfterKey, "k=v\r\nw", "k=", "v\r"},
        AfterKeyCase{"Value", ParseValueAfterKey, "a=1 a=2", "a=", "1"},
        AfterKeyCase{"Value", ParseValueAfterKey, "k=", "k=", ""},
        AfterKeyCase{"Value", ParseValueAfterKey, "no key here", "k=", ""},
        AfterKeyCase{"Value", ParseValueAfterKey, "K=1", "k=", ""},
        AfterKeyCase{"Value", ParseValueAfterKey, "k=1", "", ""},
        // Only code 32 counts as a leading blank.
        AfterKeyCase{"Value", ParseValueAfterKey, "k=\tv w", "k=", "\tv"},
        AfterKeyCase{"Text", ParseTextAfterKey, "k= a b&c", "k=", "a b"},
        AfterKeyCase{"Line", ParseLineAfterKey, "k= a b&c\r\nd", "k=", "a b&c"},
        AfterKeyCase{"Line", ParseLineAfterKey, "k=a b<c", "k=", "a b"},
        AfterKeyCase{"LineW", ParseLineAfterKeyW, "Title: Grüße aus Köln\r\nx", "title:", "Grüße aus Köln"},
        AfterKeyCase{"LineW", ParseLineAfterKeyW, "ÄÖ Größe= 12 m<b", "größe=", "12 m"},
        AfterKeyCase{"LineW", ParseLineAfterKeyW, "Stadt: KÖLN  Dom", "stadt: köln", "Dom"},
        AfterKeyCase{"LineW", ParseLineAfterKeyW, "KÖLN=Dom\nx", "köln=", "Dom"},
        AfterKeyCase{"LineW", ParseLineAfterKeyW, "abc", "", ""},
        AfterKeyCase{"Number", GetNumberAfterKey, kGridTag, "colcount=\"", "5"},
        AfterKeyCase{"Number", GetNumberAfterKey, kGridTag, "minx=\"", "-1.5"},
        // A missing attribute leaves the caller's default in force.
        AfterKeyCase{"Number", GetNumberAfterKey, kGridTag, "maxx=\"", ""},
        AfterKeyCase{"Number", GetNumberAfterKey, "n=  12e3", "n=", "12"},
        // The escape example: > a \" b \\ c <  gives  a " b \ c
        AfterKeyCase{"Escaped", ParseEscapedAfterKey, ">a\\\"b\\\\c<", ">", "a\"b\\c"},
        AfterKeyCase{"Escaped", ParseEscapedAfterKey, ">a'b", ">", "a"},
        AfterKeyCase{"Escaped", ParseEscapedAfterKey, "> a", ">", " a"},
        AfterKeyCase{"Escaped", ParseEscapedAfterKey, ">a\\<b&c", ">", "a<b"},
        AfterKeyCase{"Escaped", ParseEscapedAfterKey, ">ab\\", ">", "ab"},
        AfterKeyCase{"Json", ParseJsonStringAfterKey, R"("k":"a\"b\/c\\d\ne")", "\"k\":\"", "a\"b/c\\dne"},
        AfterKeyCase{"Json", ParseJsonStringAfterKey, R"("k":"caf\u00e9")", "\"k\":\"", "caf\\u00e9"},
        AfterKeyCase{"Json", ParseJsonStringAfterKey, "\"k\":\"it's & <b>", "\"k\":\"", "it's & "},
        AfterKeyCase{"Json", ParseJsonStringAfterKey, "\"k\":\"ab\\", "\"k\":\"", "ab"}));

TEST(ParseFloatAfterKey, ReadsLooseNumberAfterTheKey) {
  struct Case {
    std::string text;
    std::string key;
    double value;
  };
  const Case cases[] = {
      {R"(<p minx="-1.5" maxx="2">)", "minx=\"", -1.5},
      {"gain=  -3.5e2ab&x", "gain=", -350.0},
      {"gain=\t\t0.25<", "gain=", 0.25},
      {"gain=1,5", "gain=", 1.0},
      {"gain=.5", "gain=", 0.5},
      {"gain=abc", "gain=", 0.0},
      {"gain= ", "gain=", 0.0},
      {"other=7", "gain=", 0.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ParseFloatAfterKey(c.text, c.key), c.value) << c.text;
}

struct JsonCase {
  std::string text;
  std::string key;
  std::string value;
};

class JsonGetValueTest : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonGetValueTest, ReadsNumbersLiteralsAndStrings) {
  const auto& c = GetParam();
  EXPECT_EQ(JsonGetValue(c.text, c.key), c.value);
}

INSTANTIATE_TEST_SUITE_P(Members, JsonGetValueTest,
                         ::testing::Values(JsonCase{R"({"size":12,"name":"x"})", "size", "12"},
                                           JsonCase{R"({"size":12,"name":"x"})", "name", "x"},
                                           JsonCase{R"({"last":true})", "last", "true}"},
                                           JsonCase{R"({"a":1,"last":-2.5})", "last", "-2.5}"},
                                           JsonCase{R"({"name":"a,b"})", "name", "a"},
                                           JsonCase{R"({"n": 7})", "n", " 7}"}, JsonCase{R"({"n":7})", "missing", ""}));

TEST(JsonGetString, ReadsOnlyStringMembers) {
  const std::string reply = R"({"id":17,"user":"Ann \"A\" Lee","path":"a\/b"})";
  EXPECT_EQ(JsonGetString(reply, "user"), "Ann \"A\" Lee");
  EXPECT_EQ(JsonGetString(reply, "path"), "a/b");
  EXPECT_EQ(JsonGetString(reply, "id"), "");
}

struct UnescapeCase {
  std::string src;
  std::string expected;
};

class UnescapeJsonTest : public ::testing::TestWithParam<UnescapeCase> {};

TEST_P(UnescapeJsonTest, GivesUtf8) { EXPECT_EQ(UnescapeJsonString(GetParam().src), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Escapes, UnescapeJsonTest,
    ::testing::Values(UnescapeCase{"plain", "plain"}, UnescapeCase{"caf\\u00e9", "caf\xC3\xA9"},
                      UnescapeCase{"\\u00E9\\u20ac", "\xC3\xA9\xE2\x82\xAC"}, UnescapeCase{"a\\\\b", "a\\b"},
                      // Raw UTF-8 passes through untouched.
                      UnescapeCase{"K\xC3\xB6ln", "K\xC3\xB6ln"},
                      // A surrogate pair is one code point (U+1F600).
                      UnescapeCase{"\\ud83d\\ude00!", "\xF0\x9F\x98\x80!"},
                      // Halves without their partner cannot be UTF-8.
                      UnescapeCase{"\\ud83dx", "\xEF\xBF\xBDx"}, UnescapeCase{"\\ude00", "\xEF\xBF\xBD"},
                      UnescapeCase{"\\ud83d\\u0041",
                                   "\xEF\xBF\xBD"
                                   "A"},
                      // Not a finished escape: the backslash stays.
                      UnescapeCase{"\\n", "\\n"}, UnescapeCase{"\\u12", "\\u12"}, UnescapeCase{"\\u12g4", "\\u12g4"},
                      UnescapeCase{"\\u0000", std::string(1, '\0')}));

TEST(UnescapeJsonString, TrailingBackslashRaises) {
  for (const std::string src : {"\\", "abc\\", "\\\\\\"}) {
    try {
      UnescapeJsonString(src);
      ADD_FAILURE() << "no exception for " << src;
    } catch (const ETextParsingError& e) {
      EXPECT_STREQ(e.what(), "Unexpected end of string");
    }
  }
  EXPECT_EQ(UnescapeJsonString("\\\\"), "\\");
}

TEST(NormalizeNFC, ComposesAndKeepsLongerResults) {
  EXPECT_EQ(NormalizeNFC("e\xCC\x81"), "\xC3\xA9");  // e + combining acute
  EXPECT_EQ(NormalizeNFC("\xC3\xA9"), "\xC3\xA9");
  EXPECT_EQ(NormalizeNFC(""), "");
  // U+0958 is excluded from composition: its form C is two characters and
  // longer than the input, and must not be lost.
  EXPECT_EQ(NormalizeNFC("\xE0\xA5\x98"), "\xE0\xA4\x95\xE0\xA4\xBC");
}

TEST(DecodeJsonText, UnescapesThenComposes) {
  EXPECT_EQ(DecodeJsonText("\\u00e9"), "\xC3\xA9");
  EXPECT_EQ(DecodeJsonText("Cafe\\u0301 \\\\o/"), "Caf\xC3\xA9 \\o/");
  EXPECT_THROW(DecodeJsonText("x\\"), ETextParsingError);
}

TEST(XMLGetHeader, TextBetweenLessThanAndFirstGreaterThan) {
  EXPECT_EQ(XMLGetHeader(R"(<grid colcount="5" name="a">inner</grid>)"), R"(grid colcount="5" name="a")");
  EXPECT_EQ(XMLGetHeader("<a>"), "a");
  EXPECT_EQ(XMLGetHeader("<>"), "");
  EXPECT_EQ(XMLGetHeader("<ab"), "");
  EXPECT_EQ(XMLGetHeader("x<ab>"), "");
  EXPECT_EQ(XMLGetHeader(""), "");
}

struct StripCase {
  std::string element;
  std::string inner;
};

class XMLStripTagTest : public ::testing::TestWithParam<StripCase> {};

TEST_P(XMLStripTagTest, RemovesStartAndEndTag) { EXPECT_EQ(XMLStripTag(GetParam().element), GetParam().inner); }

INSTANTIATE_TEST_SUITE_P(Elements, XMLStripTagTest,
                         ::testing::Values(StripCase{"<a>x</a>", "x"}, StripCase{"<a k=\"1\"><b>y</b></a>", "<b>y</b>"},
                                           StripCase{"<a></a>", ""},
                                           // No "<" left: only the first character stays.
                                           StripCase{"<a>xyz", "x"}, StripCase{"<a>", ""}, StripCase{"", ""},
                                           StripCase{"no tag", "n"}));

struct TagContentCase {
  std::string text;
  std::string name;
  bool innerOnly;
  std::string expected;
};

std::ostream& operator<<(std::ostream& os, const TagContentCase& c) {
  return os << testing::PrintToString(c.text) << " name=" << c.name << " inner=" << c.innerOnly;
}

class XMLGetTagContentTest : public ::testing::TestWithParam<TagContentCase> {};

TEST_P(XMLGetTagContentTest, FindsNestingMatchedElement) {
  const auto& c = GetParam();
  EXPECT_EQ(XMLGetTagContent(c.text, c.name, c.innerOnly), c.expected);
}

const std::string kPreset =
    "<preset>\n"
    "<section name=\"Grid\"><p>1</p></section>\n"
    "<section name=\"Curves\"><section name=\"Inner\">i</section><p>2</p></section>\n"
    "</preset>";

INSTANTIATE_TEST_SUITE_P(
    Texts, XMLGetTagContentTest,
    ::testing::Values(
        TagContentCase{"<a><a>x</a></a>tail", "a", false, "<a><a>x</a></a>"},
        TagContentCase{"<a><a>x</a></a>tail", "a", true, "<a>x</a>"},
        TagContentCase{"head<b>1</b><b>2</b>", "b", false, "<b>1</b>"},
        // Prefix match: block1 also finds block10.
        TagContentCase{"<block10>x</block10><block1>y</block1>", "block1", false, "<block10>x</block10>"},
        // The attribute picks the element; nesting is counted by tag name.
        TagContentCase{kPreset, "section name=\"Curves\"", true, "<section name=\"Inner\">i</section><p>2</p>"},
        TagContentCase{kPreset, "section name=\"Grid\"", false, "<section name=\"Grid\"><p>1</p></section>"},
        TagContentCase{kPreset, "preset", true,
                       "\n<section name=\"Grid\"><p>1</p></section>\n"
                       "<section name=\"Curves\"><section name=\"Inner\">i</section><p>2</p>"
                       "</section>\n"},
        // Unbalanced or unterminated: the rest of the text from the start tag.
        TagContentCase{"x<a><a>y</a>z", "a", false, "<a><a>y</a>z"}, TagContentCase{"<a>y</a", "a", false, "<a>y</a"},
        TagContentCase{"<a", "a", false, "<a"}, TagContentCase{"<a>y</", "a", true, "y"},
        TagContentCase{"<a>x</a>", "b", false, ""}, TagContentCase{"", "a", true, ""}));

TEST(XMLGetTagContent, CopesWithDegenerateNames) {
  // No crash and a result taken from the text, whatever the name.
  EXPECT_EQ(XMLGetTagContent("<a>x</a>", "", false), "<a>x</a>");
  EXPECT_EQ(XMLGetTagContent("<a>x</a>", " a", false), "");
  EXPECT_EQ(XMLGetTagContent("<<<<", "<", false), "<<<<");
}

struct IndexedCase {
  std::string text;
  std::string name;
  int64_t index;
  std::string expected;
};

class XMLGetIndexedTagContentTest : public ::testing::TestWithParam<IndexedCase> {};

TEST_P(XMLGetIndexedTagContentTest, CountsFlatElements) {
  const auto& c = GetParam();
  EXPECT_EQ(XMLGetIndexedTagContent(c.text, c.name, c.index), c.expected);
}

const std::string kPoints = "<p>1</p><p>2</p><p>3</p>";
const std::string kDots = "<dot id=\"0\">a</dot><dot id=\"1\">b</dot><dot id=\"2\">c</dot>";

INSTANTIATE_TEST_SUITE_P(Lists, XMLGetIndexedTagContentTest,
                         ::testing::Values(IndexedCase{kPoints, "p", 0, "<p>1</p>"},
                                           IndexedCase{kPoints, "p", 1, "<p>2</p>"},
                                           IndexedCase{kPoints, "p", 2, "<p>3</p>"}, IndexedCase{kPoints, "p", 3, ""},
                                           IndexedCase{kPoints, "p", -1, ""}, IndexedCase{kPoints, "q", 0, ""},
                                           // The end tag of a name with an attribute is the tag name's.
                                           IndexedCase{kDots, "dot id=\"1\"", 0, "<dot id=\"1\">b</dot>"},
                                           IndexedCase{kDots, "dot", 2, "<dot id=\"2\">c</dot>"},
                                           IndexedCase{kDots, "dot ", 1, "<dot id=\"1\">b</dot>"},
                                           // An unterminated last element: the rest of the text.
                                           IndexedCase{"<p>1</p><p>2", "p", 1, "<p>2"},
                                           IndexedCase{"<p>1<p>2", "p", 1, ""}));

struct SeparatorCase {
  std::string text;
  std::string separator;
  std::string after;
  std::string before;
};

class SeparatorTest : public ::testing::TestWithParam<SeparatorCase> {};

TEST_P(SeparatorTest, SplitsAtFirstOccurrence) {
  const auto& c = GetParam();
  EXPECT_EQ(TextAfter(c.text, c.separator), c.after);
  EXPECT_EQ(DeleteUpToSeparator(c.text, c.separator), c.after);
  EXPECT_EQ(TextBefore(c.text, c.separator), c.before);
  EXPECT_EQ(DeleteFromSeparator(c.text, c.separator), c.before);
}

INSTANTIATE_TEST_SUITE_P(Texts, SeparatorTest,
                         ::testing::Values(SeparatorCase{"key=value=x", "=", "value=x", "key"},
                                           SeparatorCase{"a::b::c", "::", "b::c", "a"},
                                           SeparatorCase{"=x", "=", "x", ""}, SeparatorCase{"x=", "=", "", "x"},
                                           SeparatorCase{"none", "=", "none", "none"},
                                           SeparatorCase{"abc", "", "abc", "abc"}, SeparatorCase{"", "=", "", ""}));

TEST(FindLineContaining, FirstMatchingLineOrEmpty) {
  const std::vector<std::string> lines = {"first line", "Title: A", "Title: B"};
  EXPECT_EQ(FindLineContaining(lines, "Title"), "Title: A");
  EXPECT_EQ(FindLineContaining(lines, "line"), "first line");
  EXPECT_EQ(FindLineContaining(lines, "title"), "");
  EXPECT_EQ(FindLineContaining(lines, ""), "");
  EXPECT_EQ(FindLineContaining({}, "x"), "");
}

TEST(MatchAt, ChecksBoundsOnEitherSide) {
  struct Case {
    std::string text;
    int64_t offset;
    std::string sub;
    bool match;
  };
  const Case cases[] = {
      {"<a></a>", 0, "<a", true}, {"<a></a>", 3, "</a", true}, {"<a></a>", 4, "</a", false},
      {"<a></a>", 5, "a>", true}, {"<a></a>", 6, "a>", false}, {"<a></a>", 7, "", true},
      {"<a></a>", 8, "", false},  {"<a></a>", -1, "<", false}, {"", 0, "x", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchAt(c.text, c.offset, c.sub), c.match) << c.text << " @" << c.offset << " " << c.sub;
}

TEST(CharRoutines, CountAndRemove) {
  EXPECT_EQ(CountChar("a,b,,c", ','), 3);
  EXPECT_EQ(CountChar("", ','), 0);
  EXPECT_EQ(RemoveChar("a,b,,c", ','), "abc");
  EXPECT_EQ(RemoveChar(",,,", ','), "");
  EXPECT_EQ(RemoveChar("abc", 'x'), "abc");
}

TEST(PosOfNthOtherChar, CountsFromEitherEnd) {
  struct Case {
    char ch;
    std::string text;
    int64_t n;
    int64_t pos;
  };
  const Case cases[] = {
      {'=', "QUE=", -1, 3}, {'=', "QUJD", -1, 4},  {'=', "QQ==", -1, 2}, {'=', "====", -1, 0},
      {'=', "", -1, 0},     {'=', "==ab", 1, 3},   {'=', "==ab", 0, 3},  {'=', "==ab", 2, 4},
      {'=', "==ab", 3, 0},  {'=', "a=b==", -2, 1}, {' ', "  x ", 1, 3},  {' ', "  x ", -1, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(PosOfNthOtherChar(c.ch, c.text, c.n), c.pos) << c.text << " n=" << c.n;
}

// Random fragments of markup, escapes and keys: every routine must return
// something that obeys its rules, or raise its own error, never crash.
TEST(TextParsingRobustness, RandomMalformedInputKeepsInvariants) {
  const std::string alphabet = "<>/a b=\"\\u0Fd8'&\n\r^:{},";
  std::mt19937 rng(12345);
  std::uniform_int_distribution<std::size_t> len(0, 24);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  auto randomText = [&] {
    std::string s(len(rng), ' ');
    for (auto& c : s) c = alphabet[pick(rng)];
    return s;
  };
  for (int round = 0; round < 3000; ++round) {
    const std::string text = randomText();
    const std::string key = randomText().substr(0, 3);
    SCOPED_TRACE(testing::PrintToString(text) + " key " + testing::PrintToString(key));

    EXPECT_EQ(ParseValueAfterKey(text, key).find_first_of("\n &<"), std::string::npos);
    EXPECT_EQ(ParseLineAfterKey(text, key).find_first_of("\n\r<"), std::string::npos);
    EXPECT_EQ(ParseLineAfterKeyW(text, key).find_first_of("\n\r<"), std::string::npos);
    EXPECT_LE(ParseEscapedAfterKey(text, key).size(), text.size());
    EXPECT_LE(ParseJsonStringAfterKey(text, key).size(), text.size());
    EXPECT_EQ(JsonGetValue(text, key).find(','), std::string::npos);

    const std::string name = key.substr(0, key.find_first_of("<>"));
    const std::size_t start = text.find("<" + name);
    const std::string element = XMLGetTagContent(text, name, false);
    if (start == std::string::npos) {
      EXPECT_EQ(element, "");
    } else {
      // Always a leading piece of the text from the start tag on.
      EXPECT_EQ(text.compare(start, element.size(), element), 0);
      EXPECT_GE(element.size(), name.size() + 1);
    }
    EXPECT_LE(XMLGetTagContent(text, name, true).size(), text.size());
    const std::string indexed = XMLGetIndexedTagContent(text, name, round % 4);
    EXPECT_TRUE(indexed.empty() || text.find(indexed) != std::string::npos);
    EXPECT_LE(XMLStripTag(text).size(), text.size());
    EXPECT_LE(XMLGetHeader(text).size(), text.size());

    try {
      const std::string plain = UnescapeJsonString(text);
      EXPECT_LE(plain.size(), text.size() * 3);
    } catch (const ETextParsingError& e) {
      EXPECT_STREQ(e.what(), "Unexpected end of string");
      EXPECT_EQ(text.back(), '\\');
    }
  }
}

}  // namespace
