#pragma once
// Reading the program's XML-like settings text and JSON-like service replies
// without a parser: values are cut out after a key, elements are found by tag
// name with a simple nesting count.
//
// Texts are UTF-8. Searches are case-sensitive and byte-exact unless a routine
// says otherwise; positions handed out are 1-based, offsets 0-based.
// A key or separator that is empty never matches.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// Raised by UnescapeJsonString for a text that ends in the middle of an escape.
class ETextParsingError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// ---- Values after a key -----------------------------------------------------
// Each finds the first occurrence of Key and copies what follows it up to a
// stop character or the end of the text; empty when Key does not occur.

// Skips leading blanks; stops before LF, blank, "&", "<".
std::string ParseValueAfterKey(const std::string& text, const std::string& key);
// Skips leading blanks; stops before LF, "&", "<" (blanks inside stay).
std::string ParseTextAfterKey(const std::string& text, const std::string& key);
// Skips leading blanks; stops before LF, CR, "<".
std::string ParseLineAfterKey(const std::string& text, const std::string& key);
// As ParseLineAfterKey, but the key is found without regard to case (full
// Unicode case folding, not only A-Z).
std::string ParseLineAfterKeyW(const std::string& text, const std::string& key);
// Skips leading blanks; takes digits, "-" and "." only.
std::string GetNumberAfterKey(const std::string& text, const std::string& key);
// No blank skipping; stops before LF, double quote, apostrophe, "&", "<".
// A backslash is dropped and makes the next character literal.
std::string ParseEscapedAfterKey(const std::string& text, const std::string& key);
// No blank skipping; stops before double quote, LF, "<". A backslash is dropped
// and the next character copied as it is, except that backslash-u stays as the
// two characters for UnescapeJsonString to finish.
std::string ParseJsonStringAfterKey(const std::string& text, const std::string& key);

// The number after Key (ParseValueAfterKey, leading blanks and tabs removed,
// then StrToFloatLoose); 0 when there is none.
double ParseFloatAfterKey(const std::string& text, const std::string& key);

// ---- JSON-like replies ------------------------------------------------------

// The string member Key: "Key":"value".
std::string JsonGetString(const std::string& text, const std::string& key);
// A number or literal member (or a string member when no blank follows the
// colon), cut at its first comma. A value that ends an object keeps the
// closing brace: {"last":true} gives "true}".
std::string JsonGetValue(const std::string& text, const std::string& key);

// JSON unescaping of the backslash-backslash and backslash-u-XXXX forms; other
// bytes pass through unchanged (the text is UTF-8 already). Escaped UTF-16
// code units are paired into code points and written as UTF-8; a surrogate
// without its partner becomes U+FFFD. A backslash-u not followed by four hex
// digits, or a backslash before any other character, stays a backslash.
// Throws ETextParsingError("Unexpected end of string") when the text ends in
// a lone backslash.
std::string UnescapeJsonString(const std::string& src);
// Unicode normalisation form C. Unlike a fixed-size output buffer, a result
// longer than the input is returned whole.
std::string NormalizeNFC(const std::string& text);
// UnescapeJsonString then NormalizeNFC; throws as UnescapeJsonString does.
std::string DecodeJsonText(const std::string& src);

// ---- XML-like elements ------------------------------------------------------

// The text between a start tag's leading "<" and its first ">"; empty unless
// Tag is longer than 2 characters and begins with "<".
std::string XMLGetHeader(const std::string& tag);
// The element without its start tag and end tag. A text with no "<" after
// its start tag leaves only its first character.
std::string XMLStripTag(const std::string& element);
// The first element that starts with "<" + Name, up to its nesting-matched end
// tag. Name may carry an attribute (section name="x") that the start tag must
// match too; the tag name is Name up to its first blank. Matching is by
// prefix: "<block1" also counts "<block10". An unbalanced element gives the
// rest of the text from its start tag. InnerOnly strips the outer tags.
std::string XMLGetTagContent(const std::string& text, const std::string& name, bool innerOnly);
// The element number Index (0-based) among those that start with "<" + Name,
// with no nesting counted (for flat lists). Empty when there are fewer
// elements or Index is negative; a last element without its end tag gives
// the rest of the text.
std::string XMLGetIndexedTagContent(const std::string& text, const std::string& name, int64_t index);

// ---- Small text tools -------------------------------------------------------

// The text after the first Separator; the whole text when it does not occur.
std::string TextAfter(const std::string& text, const std::string& separator);
std::string DeleteUpToSeparator(const std::string& text, const std::string& separator);
// The text before the first Separator; the whole text when it does not occur.
std::string TextBefore(const std::string& text, const std::string& separator);
std::string DeleteFromSeparator(const std::string& text, const std::string& separator);

// The first line that contains Text; empty when none does.
std::string FindLineContaining(const std::vector<std::string>& lines, const std::string& text);
// True when Sub stands in Text right after its first Offset characters.
bool MatchAt(const std::string& text, int64_t offset, const std::string& sub);
int64_t CountChar(const std::string& text, char ch);
std::string RemoveChar(const std::string& text, char ch);
// 1-based position of the N-th character that differs from Ch, counted from
// the left for N > 0 and from the right for N < 0 (N = 0 counts as 1);
// 0 when there are fewer.
int64_t PosOfNthOtherChar(char ch, const std::string& text, int64_t n);
