#pragma once
// Small routines used all over the program: rounding, minimum and maximum,
// locale-free number formatting and forgiving parsing, field splitting of
// configuration-like texts, and a few angle helpers.
//
// Texts are UTF-8. Routines whose names end in W keep their established names;
// they take UTF-8 like the others.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/Rounding.h"

// ---------------------------------------------------------------------------
// UTF-8 in memory, UTF-16 where a byte format stores it. Malformed input
// (bad UTF-8 bytes, a surrogate without its partner) becomes U+FFFD.

std::u16string UTF8ToUTF16(const std::string& text);
std::string UTF16ToUTF8(const std::u16string& units);
// Appends one code point as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

// ---------------------------------------------------------------------------
// Minimum, maximum and clamps (inner-loop routines, kept inline).

inline float MaxF(float a, float b) { return a > b ? a : b; }
inline float MaxF3(float a, float b, float c) { return MaxF(MaxF(a, b), c); }
inline float MaxF4(float a, float b, float c, float d) { return MaxF(MaxF(a, b), MaxF(c, d)); }
inline float MaxF5(float a, float b, float c, float d, float e) { return MaxF(MaxF4(a, b, c, d), e); }
inline float MaxF7(float a, float b, float c, float d, float e, float f, float g) {
  return MaxF(MaxF4(a, b, c, d), MaxF3(e, f, g));
}
inline float MaxF10(float a, float b, float c, float d, float e, float f, float g, float h, float i, float j) {
  return MaxF(MaxF5(a, b, c, d, e), MaxF5(f, g, h, i, j));
}
inline float MinF(float a, float b) { return a < b ? a : b; }
inline float MinF3(float a, float b, float c) { return MinF(MinF(a, b), c); }
inline float MinF4(float a, float b, float c, float d) { return MinF(MinF(a, b), MinF(c, d)); }
inline float MinF5(float a, float b, float c, float d, float e) { return MinF(MinF4(a, b, c, d), e); }
inline double MinD4(double a, double b, double c, double d) { return std::min(std::min(a, b), std::min(c, d)); }
inline int MaxI(int a, int b) { return a > b ? a : b; }
inline int MaxI3(int a, int b, int c) { return MaxI(MaxI(a, b), c); }
inline int MaxI6(int a, int b, int c, int d, int e, int f) { return MaxI(MaxI3(a, b, c), MaxI3(d, e, f)); }
inline int MinI(int a, int b) { return a < b ? a : b; }
inline int MinI3(int a, int b, int c) { return MinI(MinI(a, b), c); }
inline int ClampByte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
// A divisor guard.
inline int OneIfZero(int v) { return v == 0 ? 1 : v; }
// The median of five (the third in sorted order).
int MedianI5(int a, int b, int c, int d, int e);

// ---------------------------------------------------------------------------
// Number to text: "." as decimal separator always, never the locale.
// The fixed-decimal formatters round half to even. Where |x|*10^N reaches
// 2^31 they still give the correctly rounded fixed text as long as it fits
// 64 bits, and the general form (FloatToStrGeneral) beyond that and for NaN
// and infinities.

std::string FloatToStrDec1(float x);
// As FloatToStrDec1 with "+" in front when the text does not start with "-".
std::string FloatToStrSignedDec1(float x);
// General form from magnitude 1e8 on.
std::string FloatToStrDec2(float x);
// "+" in front when x >= 0 (never on the general form).
std::string FloatToStrSignedDec2(float x);
// General form from magnitude 1e8 on.
std::string FloatToStrDec3(float x);
std::string FloatToStrDec4(float x);
std::string FloatToStrDec5(float x);
std::string FloatToStrDec6(double x);
std::string FloatToStrDec8(double x);
// The general float text: up to 15 significant digits, no trailing zeros,
// scientific ("1E15", "1.5E-7") from exponent 15 on and below -5;
// "NAN", "INF", "-INF" for the special values.
std::string FloatToStrGeneral(double x);

// Magnitude zero-padded to Width digits, "-" in front of negatives.
std::string IntToStrZeroPad(int32_t v, int width);
std::string Int64ToStrZeroPad(int64_t v, int width);
// Right-aligned in 3 characters with blanks; longer numbers unpadded.
std::string IntToStrPad3(int32_t v);
// "-", "+" or one blank (zero), then the magnitude.
std::string IntToStrSigned(int32_t v);
// "+" (also zero) or "-", the magnitude, blanks in front up to 3 characters.
std::string IntToStrSignedPad3(int32_t v);
std::string BoolToStrTrueFalse(bool b);
std::string BoolToStrOnOff(bool b);
// 20*log10(x); -200 below 1e-9.
float AmplitudeToDb(float x);

// ---------------------------------------------------------------------------
// Text to number: the value of the longest well-formed number at the start
// (after leading blanks), 0 when there is none. Never throws.

// Optional sign, digits, optional "." and digits, optional exponent. A comma is
// not part of a number. Overflow gives +-infinity.
double StrToFloatLoose(const std::string& text);
// Optional sign, decimal digits; "$", "x", "X", "0x" or "0X" makes them
// hexadecimal. Values beyond the 32-bit range saturate.
int32_t StrToIntLoose(const std::string& text);
// Hex digits (an optional trailing "H"), wrapping in 64 bits; any other
// character makes the result 0.
int64_t HexToInt64(const std::string& text);

// ---------------------------------------------------------------------------
// Fields and lines.

int64_t CountLines(const std::string& text);
int64_t CountFieldsComma(const std::string& text);
int64_t CountFieldsSemicolon(const std::string& text);
int64_t CountFieldsBar(const std::string& text);
int64_t CountFieldsTab(const std::string& text);
// Field count after blank normalisation (tabs to blanks, runs to one blank).
int64_t CountFieldsBlank(const std::string& text);

// Field Index (0-based); an index past the end gives the last field, a
// negative one the first.
std::string ExtractFieldComma(const std::string& text, int64_t index);
std::string ExtractFieldSemicolon(const std::string& text, int64_t index);
std::string ExtractFieldSemicolonW(const std::string& text, int64_t index);
std::string ExtractFieldTabW(const std::string& text, int64_t index);
std::string ExtractFieldBlank(const std::string& text, int64_t index);
// As above with "|", but an index past the end gives an empty text.
std::string ExtractFieldBar(const std::string& text, int64_t index);

// Letters a..z to A..Z; every other byte (so every UTF-8 sequence) stays,
// whatever the locale.
std::string UpperAscii(std::string_view text);
// Tabs to blanks, every run of blanks to one blank.
std::string NormalizeBlanks(const std::string& text);

// First ";"-field equal to Value (case-sensitive); -1 when none or either is empty.
int64_t IndexOfField(const std::string& fieldsText, const std::string& value);
// The same for blank-separated fields.
int64_t IndexOfFieldBlank(const std::string& fieldsText, const std::string& value);
// Value := the second blank-separated field of the first line holding the
// upper-cased Key followed by a blank. Value stays unchanged (and the result
// is false) when no line matches.
bool FindKeyLineValue(const std::vector<std::string>& list, const std::string& key, std::string& value);

// Leading blanks and tabs removed.
void TrimLeftBlanks(std::string& text);
// Trailing blanks removed (tabs stay).
void TrimRightBlanks(std::string& text);
void TrimRightBlanksW(std::string& text);
void TrimTrailingNulls(std::string& text);
// "(2)" and, per UTF-16 unit of the text, a blank and four upper-case hex digits.
std::string WideStringToHexText(const std::string& text);
// Every byte outside RFC 3986's unreserved set (letters, digits, "-", ".",
// "_", "~") and outside Keep becomes "%" and two upper-case hex digits.
std::string PercentEncode(const std::string& text, std::string_view keep = {});
// "%" and two hex digits (either case) to that byte; a "%" without two hex
// digits stays as it is.
std::string PercentDecode(const std::string& text);
// A text safe as one URL query value: an existing "%20" is read as a blank,
// every "%", "&", "=", "?" and "!" becomes "_" (so the value can neither end
// itself, start another key nor hold an escape), and every blank becomes
// "%20". Other bytes pass as they are: "a%b&c=d?e!f g" gives
// "a_b_c_d_e_f%20g".
std::string SanitizeForUrl(const std::string& text);
// A zero-filled buffer of Size characters and one more for the terminator.
std::unique_ptr<char[]> AllocPChar(size_t size);

// ---------------------------------------------------------------------------
// Angles (radians).

// A - B brought into (-pi, pi] by at most one turn each way.
float AngleDiff(float a, float b);
// True when C lies strictly between B (lower end) and A (upper end).
bool AngleInRange(float a, float b, float c);

// ---------------------------------------------------------------------------
// Wide strings inside binary blocks (names in LUT blocks): a signed 32-bit
// little-endian count of UTF-16 code units, then the units little-endian; no
// terminator, no padding. Count 0 has no units.

// The stream's read error: a block ended before its count.
class EReadError : public std::runtime_error {
public:
  EReadError() : std::runtime_error("Stream read error") {}
};

// Writes the block form of Text (UTF-8, stored as UTF-16LE). Throws
// std::length_error for a text of 2^31 units or more.
void WriteWideStringToStream(const std::string& text, std::ostream& stream);
// Reads the count (EReadError when fewer than 4 bytes remain). A count <= 0,
// or one whose units do not fit in what remains of the stream, gives an empty
// Text and leaves the stream right after the count; otherwise the units are
// read and converted to UTF-8.
void ReadWideStringFromStream(std::istream& stream, std::string& text);
// The same on a byte buffer: the bytes WriteWideStringToStream would write,
// and a reader that starts at Pos and advances it. False (Pos unchanged) when
// fewer than 4 bytes remain.
std::string WideStringToStreamBytes(const std::string& text);
bool ReadWideStringFromBytes(const uint8_t* data, size_t size, size_t& pos, std::string& text);

// Result := Text with the first (or, with ReplaceAll, every) occurrence of Old
// replaced by New; case-sensitive; the scan goes on after each inserted New.
// An empty Old or Text gives Text unchanged.
void WideStringReplace(const std::string& text, const std::string& oldText, const std::string& newText,
                       std::string& result, bool replaceAll);
