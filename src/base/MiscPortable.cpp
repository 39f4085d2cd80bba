/*
 * Converts between numbers, text and bytes, and picks fields out of separated text, without
 * keeping any state between calls. The fixed-decimal writers go through FormatFixed, which falls
 * back on FloatToStrGeneral for values it cannot hold. The field functions differ in their
 * separator and share a few helpers; those for blanks run NormalizeBlanks first. Text is held as
 * UTF-8 and becomes UTF-16 only for hex text and for the length-prefixed strings in streams, so
 * both converters must agree with each other. The text readers are lenient: they take what they
 * can and mostly give 0 for the rest.
 */
#include "base/MiscPortable.h"

#include <cfenv>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <limits>

#include "base/StreamBytes.h"
#include "base/StreamEndWatch.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Both limits are exactly representable as doubles (2^63).
constexpr double kInt64Edge = 9223372036854775808.0;

// Pads the digits alone, so a sign put in front comes on top of the width: -5 at width 3 becomes
// "-005".
std::string MagnitudeDigits(uint64_t magnitude, int width) {
  std::string digits = std::to_string(magnitude);
  if (width > 0 && digits.size() < static_cast<size_t>(width))
    digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
  return digits;
}

// Negating as unsigned keeps the lowest int64_t defined: it gives 2^63, which has no positive
// int64_t.
uint64_t Magnitude(int64_t v) {
  return v < 0 ? static_cast<uint64_t>(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

// x·10^N in extended precision, to the nearest integer with halves to even,
// then written with N decimals. Falls back to the general form when the
// rounded value does not fit 64 bits.
std::string FormatFixed(long double x, int decimals, double generalSource) {
  static constexpr long double kPow10[] = {1.0L,      10.0L,      100.0L,      1000.0L,     10000.0L,
                                           100000.0L, 1000000.0L, 10000000.0L, 100000000.0L};
  // Decimals indexes the table, so it must lie within 0 to 8.
  const long double v = std::nearbyintl(x * kPow10[decimals]);
  if (!std::isfinite(v) || std::fabs(v) >= static_cast<long double>(kInt64Edge))
    return FloatToStrGeneral(generalSource);
  const int64_t i = static_cast<int64_t>(v);
  // One digit more than the decimals leaves a zero before the point: -0.05 with two decimals is
  // -5, padded to "-005", then "-0.05". A value that rounds to zero loses its minus sign, since
  // the integer has none.
  std::string text = Int64ToStrZeroPad(i, decimals + 1);
  text.insert(text.size() - static_cast<size_t>(decimals), ".");
  return text;
}

// Cuts off Index leading fields, then whatever follows the next separator. Past the end it stops
// at the last field instead of giving nothing: field 5 of "a,b" is "b". A negative index acts as
// 0.
std::string ExtractFieldWith(std::string text, char sep, int64_t index) {
  for (int64_t k = 0; k < index; ++k) {
    const size_t p = text.find(sep);
    if (p == std::string::npos) break;
    text.erase(0, p + 1);
  }
  const size_t p = text.find(sep);
  if (p != std::string::npos) text.resize(p);
  return text;
}

int64_t CountChar(const std::string& text, char c) {
  return static_cast<int64_t>(std::count(text.begin(), text.end(), c));
}

// Gives one field more than there are separators, so an empty text has one empty field and "a;b;"
// ends with an empty one.
std::vector<std::string> SplitAll(const std::string& text, char sep) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t p = text.find(sep, start);
    if (p == std::string::npos) {
      fields.push_back(text.substr(start));
      return fields;
    }
    fields.push_back(text.substr(start, p - start));
    start = p + 1;
  }
}

int64_t IndexIn(const std::vector<std::string>& fields, const std::string& value) {
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i] == value) return static_cast<int64_t>(i);
  return -1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The -1 for any other character is what the callers test to find where hex digits stop.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Decodes strictly: a sequence that is cut short, overlong, a surrogate or above U+10FFFF yields
// U+FFFD. Only its first byte is then skipped, so decoding resumes at the very next byte and one
// bad sequence can give several replacement characters.
std::u16string UTF8ToUTF16(const std::string& s) {
  std::u16string out;
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else {
      int extra = 0;
      // The smallest code point that needs this many bytes; anything below it is an overlong form.
      uint32_t minimum = 0;
      if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
        minimum = 0x80;
      } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
        minimum = 0x800;
      } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
        minimum = 0x10000;
      }
      // Still 0 extra bytes here means a stray continuation byte or a lead byte that UTF-8 does
      // not have.
      bool ok = extra > 0;
      for (int k = 1; ok && k <= extra; ++k) {
        if (i + static_cast<size_t>(k) >= n) {
          ok = false;
          break;
        }
        const unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if ((cc & 0xC0) != 0x80) {
          ok = false;
          break;
        }
        // Each continuation byte adds six bits: C3 A9 gives 3 * 64 + 41 = 233, U+00E9.
        cp = (cp << 6) | (cc & 0x3F);
      }
      if (ok && (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
      if (ok) {
        len = static_cast<size_t>(extra) + 1;
      } else {
        cp = 0xFFFD;
        len = 1;
      }
    }
    if (cp >= 0x10000) {
      // Beyond U+FFFF the remaining 20 bits are split into a surrogate pair: U+1F600 leaves F600,
      // giving D83D and DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

std::string UTF16ToUTF8(const std::u16string& units) {
  std::string out;
  out.reserve(units.size());
  const size_t n = units.size();
  for (size_t i = 0; i < n; ++i) {
    char32_t cp = units[i];
    // A high surrogate counts only with a low one right behind it; the pair is then consumed
    // together by the extra step of i.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // a surrogate without its partner
    }
    AppendUtf8(out, cp);
  }
  return out;
}

// Picks the shortest form for the code point: U+20AC falls in the three-byte range and becomes E2
// 82 AC. Nothing is checked here, so callers pass a valid code point; a surrogate would be written
// as three bytes that UTF8ToUTF16 rejects.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

int MedianI5(int a, int b, int c, int d, int e) {
  // Sorting network that places the median in c.
  auto order = [](int& x, int& y) {
    if (x > y) std::swap(x, y);
  };
  order(a, b);
  order(d, e);
  order(a, d);  // a is now the smallest of a, b, d, e: not the median
  order(b, e);  // e is now the largest of b, d, e: not the median
  // The median is now the middle one of b, c and d, which these three exchanges sort. For 5, 1, 4,
  // 2, 3 they hold 3, 4, 2 at this point and c ends as 3.
  order(b, c);
  order(c, d);
  order(b, c);
  return c;
}

// --- number to text --------------------------------------------------------

std::string FloatToStrGeneral(double x) {
  // Writes up to 15 significant digits without trailing zeros. These three cases come first
  // because the digit handling below needs a finite value; negative zero also ends as "0".
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
  if (x == 0) return "0";
  char buf[64];
  // The sign is left out here and put back below, so that buf starts with a digit.
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(x));
  // buf is d.dddddddddddddde[+-]xx
  std::string mantissa;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p != '.') mantissa += *p;
  const int exponent = std::atoi(p + 1);
  while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
  std::string text = x < 0 ? "-" : "";
  // Exponents from -4 to 14 are written in plain notation, others with an E: 1e15 gives "1E15" and
  // 0.000015 gives "1.5E-5".
  if (exponent >= 15 || exponent < -4) {
    text += mantissa[0];
    if (mantissa.size() > 1) text += "." + mantissa.substr(1);
    text += "E" + std::to_string(exponent);
  } else if (exponent < 0) {
    // 0.00012 has digits "12" and exponent -4, so three zeros go between the point and the digits.
    text += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + mantissa;
  } else {
    const size_t intDigits = static_cast<size_t>(exponent) + 1;
    // 1234.5 has digits "12345" and exponent 3, so four stand before the point. With fewer digits
    // than that, zeros fill up: 1200 has only "12".
    if (mantissa.size() <= intDigits) {
      text += mantissa + std::string(intDigits - mantissa.size(), '0');
    } else {
      text += mantissa.substr(0, intDigits) + "." + mantissa.substr(intDigits);
    }
  }
  return text;
}

std::string FloatToStrDec1(float x) { return FormatFixed(x, 1, x); }

std::string FloatToStrSignedDec1(float x) {
  std::string t = FloatToStrDec1(x);
  // The sign is judged on the finished text, so -0.04, which rounds to "0.0", becomes "+0.0".
  return (!t.empty() && t[0] == '-') ? t : "+" + t;
}

std::string FloatToStrDec2(float x) {
  // From a hundred million on, the general form without fixed decimals is used.
  if (std::fabs(x) >= 1e8f) return FloatToStrGeneral(x);
  return FormatFixed(x, 2, x);
}

std::string FloatToStrSignedDec2(float x) {
  if (std::fabs(x) >= 1e8f) return FloatToStrGeneral(x);
  const std::string t = FormatFixed(x, 2, x);
  // The sign is judged on the value here, unlike with one decimal: -0.001 gives "0.00" with no
  // sign. Large values returned above carry no plus either.
  return x >= 0 ? "+" + t : t;
}

std::string FloatToStrDec3(float x) {
  if (std::fabs(x) >= 1e8f) return FloatToStrGeneral(x);
  return FormatFixed(x, 3, x);
}

std::string FloatToStrDec4(float x) { return FormatFixed(x, 4, x); }
std::string FloatToStrDec5(float x) { return FormatFixed(x, 5, x); }
std::string FloatToStrDec6(double x) { return FormatFixed(x, 6, x); }
std::string FloatToStrDec8(double x) { return FormatFixed(x, 8, x); }

std::string IntToStrZeroPad(int32_t v, int width) { return Int64ToStrZeroPad(v, width); }

std::string Int64ToStrZeroPad(int64_t v, int width) {
  return (v < 0 ? "-" : "") + MagnitudeDigits(Magnitude(v), width);
}

std::string IntToStrPad3(int32_t v) {
  std::string t = std::to_string(v);
  if (t.size() < 3) t.insert(0, 3 - t.size(), ' ');
  return t;
}

std::string IntToStrSigned(int32_t v) {
  // Zero gets a blank in the sign's place, so it stays as wide as a signed digit.
  const char* sign = v < 0 ? "-" : (v > 0 ? "+" : " ");
  return sign + MagnitudeDigits(Magnitude(v), 0);
}

std::string IntToStrSignedPad3(int32_t v) {
  // Zero counts as positive here: 0 gives " +0" and -12 gives "-12". Longer numbers are not cut.
  std::string t = (v < 0 ? "-" : "+") + MagnitudeDigits(Magnitude(v), 0);
  if (t.size() < 3) t.insert(0, 3 - t.size(), ' ');
  return t;
}

std::string BoolToStrTrueFalse(bool b) { return b ? "True" : "False"; }
std::string BoolToStrOnOff(bool b) { return b ? "On" : "Off"; }

float AmplitudeToDb(float x) {
  // Also catches zero and negative input, for which the logarithm has no finite value. The
  // smallest amplitude let through gives about -180, so -200 stands apart as the floor.
  if (x < 1e-9f) return -200.0f;
  return static_cast<float>(20.0 * std::log10(static_cast<double>(x)));
}

// --- text to number --------------------------------------------------------

double StrToFloatLoose(const std::string& text) {
  // Collects the longest number at the start of the text into a cleaned string for from_chars,
  // which does not depend on the locale. Text after the number is ignored, and "12.5 mm" gives
  // 12.5.
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  std::string number;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    // A plus is dropped, because from_chars does not accept one in front.
    if (text[i] == '-') number += '-';
    ++i;
  }
  size_t intDigits = 0;
  while (i < n && IsDigit(text[i])) {
    number += text[i++];
    ++intDigits;
  }
  size_t fracDigits = 0;
  // The point counts only with a digit behind it, so "5." reads as 5 and ".5" as 0.5.
  if (i + 1 < n && text[i] == '.' && IsDigit(text[i + 1])) {
    number += '.';
    ++i;
    while (i < n && IsDigit(text[i])) {
      number += text[i++];
      ++fracDigits;
    }
  }
  if (intDigits + fracDigits == 0) return 0.0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    std::string exponent = "e";
    if (j < n && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
    // The exponent is added only once a digit is found, so "3em" still reads as 3.
    if (j < n && IsDigit(text[j])) {
      while (j < n && IsDigit(text[j])) exponent += text[j++];
      number += exponent;
    }
  }
  double value = 0.0;
  const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves value untouched here: tell overflow from underflow.
    const size_t e = number.find('e');
    const bool negativeExponent = e != std::string::npos && e + 1 < number.size() && number[e + 1] == '-';
    if (negativeExponent) return number[0] == '-' ? -0.0 : 0.0;
    return number[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  return value;
}

// Reads a decimal number, or a hexadecimal one after "$", "x" or "0x", up to the first character
// that is no digit. No digits give 0, and values out of range stop at the nearest 32-bit limit:
// "$FFFFFFFF" gives 2147483647, not -1.
int32_t StrToIntLoose(const std::string& text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 2 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
             HexDigitValue(text[i + 2]) >= 0) {
    base = 16;
    i += 2;
  }
  // Accumulate with a ceiling well above the 32-bit range, then saturate.
  constexpr int64_t kCeiling = int64_t{1} << 40;
  int64_t value = 0;
  for (; i < n; ++i) {
    const int d = base == 16 ? HexDigitValue(text[i]) : (IsDigit(text[i]) ? text[i] - '0' : -1);
    if (d < 0) break;
    // Capped at each digit, so the next multiplication by 16 stays far inside 64 bits however long
    // the text is.
    value = std::min<int64_t>(value * base + d, kCeiling);
  }
  if (negative) value = -value;
  value = std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  return static_cast<int32_t>(value);
}

// Unlike StrToIntLoose, one character that is no hex digit makes the whole result 0. A final H is
// allowed: "1Ah" gives 26. Beyond 16 digits the upper ones are shifted out, and sixteen F give -1.
int64_t HexToInt64(const std::string& text) {
  std::string t = text;
  if (!t.empty() && (t.back() == 'H' || t.back() == 'h')) t.pop_back();
  uint64_t value = 0;
  for (char c : t) {
    const int d = HexDigitValue(c);
    if (d < 0) return 0;
    value = (value << 4) + static_cast<uint64_t>(d);
  }
  return static_cast<int64_t>(value);
}

// --- fields and lines ------------------------------------------------------

int64_t CountLines(const std::string& text) { return 1 + CountChar(text, '\n'); }
// Like its siblings it counts separators plus one, so an empty text still has one field.
int64_t CountFieldsComma(const std::string& text) { return 1 + CountChar(text, ','); }
int64_t CountFieldsSemicolon(const std::string& text) { return 1 + CountChar(text, ';'); }
int64_t CountFieldsBar(const std::string& text) { return 1 + CountChar(text, '|'); }
int64_t CountFieldsTab(const std::string& text) { return 1 + CountChar(text, '\t'); }
// A leading or trailing blank survives normalizing and counts as a separator: " a" has two fields.
int64_t CountFieldsBlank(const std::string& text) { return 1 + CountChar(NormalizeBlanks(text), ' '); }

// Bytes outside a to z pass unchanged, which keeps multi-byte UTF-8 characters whole whatever the
// locale.
std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Turns tabs into blanks and joins runs of them into one. Nothing is trimmed: one blank stays at
// either end if the text had any there.
std::string NormalizeBlanks(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\t') c = ' ';
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

std::string ExtractFieldComma(const std::string& text, int64_t index) { return ExtractFieldWith(text, ',', index); }
std::string ExtractFieldSemicolon(const std::string& text, int64_t index) { return ExtractFieldWith(text, ';', index); }
std::string ExtractFieldSemicolonW(const std::string& text, int64_t index) {
  return ExtractFieldWith(text, ';', index);
}
std::string ExtractFieldTabW(const std::string& text, int64_t index) { return ExtractFieldWith(text, '\t', index); }
std::string ExtractFieldBlank(const std::string& text, int64_t index) {
  return ExtractFieldWith(NormalizeBlanks(text), ' ', index);
}
// The added bar puts an empty field at the end, so an index past the last field gives an empty
// text instead of repeating the last one.
std::string ExtractFieldBar(const std::string& text, int64_t index) { return ExtractFieldWith(text + "|", '|', index); }

int64_t IndexOfField(const std::string& fieldsText, const std::string& value) {
  // An empty value is never found, even where the list has an empty field.
  if (fieldsText.empty() || value.empty()) return -1;
  return IndexIn(SplitAll(fieldsText, ';'), value);
}

int64_t IndexOfFieldBlank(const std::string& fieldsText, const std::string& value) {
  if (fieldsText.empty() || value.empty()) return -1;
  return IndexIn(SplitAll(NormalizeBlanks(fieldsText), ' '), value);
}

bool FindKeyLineValue(const std::vector<std::string>& list, const std::string& key, std::string& value) {
  // Only the key is raised to upper case, so lines must hold it that way. The blank behind it
  // keeps "GAM" from matching "GAMMA 2.2"; tabs in the line are made blanks first for the same
  // test. Value is left alone when nothing matches.
  const std::string upperKey = UpperAscii(key) + ' ';
  for (std::string line : list) {
    std::replace(line.begin(), line.end(), '\t', ' ');
    if (line.find(upperKey) != std::string::npos) {
      value = ExtractFieldBlank(line, 1);
      return true;
    }
  }
  return false;
}

void TrimLeftBlanks(std::string& text) {
  // Tabs go too on this side, while TrimRightBlanks removes blanks only.
  const size_t p = text.find_first_not_of(" \t");
  text.erase(0, p == std::string::npos ? text.size() : p);
}

void TrimRightBlanks(std::string& text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
}

void TrimRightBlanksW(std::string& text) { TrimRightBlanks(text); }

void TrimTrailingNulls(std::string& text) {
  while (!text.empty() && text.back() == '\0') text.pop_back();
}

// Writes each UTF-16 unit as four hex digits after the fixed prefix: "A" gives "(2) 0041", and a
// character beyond U+FFFF takes two groups.
std::string WideStringToHexText(const std::string& text) {
  std::string out = "(2)";
  char buf[8];
  for (char16_t u : UTF8ToUTF16(text)) {
    std::snprintf(buf, sizeof buf, " %04X", static_cast<unsigned>(u));
    out += buf;
  }
  return out;
}

std::string PercentEncode(const std::string& text, std::string_view keep) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    // Unsigned, because a negative char would give a wrong index into kHex. Encoding goes byte by
    // byte, so U+00E9 becomes "%C3%A9".
    const unsigned char c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved || keep.find(ch) != std::string_view::npos) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string PercentDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A percent sign without two hex digits behind it is copied as it stands, so "100%" comes back
    // unchanged. A plus is not turned into a blank.
    if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 && HexDigitValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string SanitizeForUrl(const std::string& text) {
  std::string out = text;
  // An already encoded blank is read as a blank first, so that it comes out
  // as one "%20" again and not as "_20".
  for (size_t p; (p = out.find("%20")) != std::string::npos;) out.replace(p, 3, " ");
  for (char& c : out)
    if (c == '%' || c == '&' || c == '=' || c == '?' || c == '!') c = '_';
  std::string encoded;
  encoded.reserve(out.size());
  for (const char c : out) encoded += c == ' ' ? std::string("%20") : std::string(1, c);
  return encoded;
}

// The extra char holds a terminator; make_unique zeroes the whole array.
std::unique_ptr<char[]> AllocPChar(size_t size) { return std::make_unique<char[]>(size + 1); }

// --- angles ----------------------------------------------------------------

float AngleDiff(float a, float b) {
  // One turn at most is added or taken off, which suffices for angles that are each within -pi to
  // pi: 3 and -3 differ by 6, which becomes about -0.28.
  float d = a - b;
  if (d < -kPi) d = static_cast<float>(d + 2 * kPi);
  if (d > kPi) d = static_cast<float>(d - 2 * kPi);
  return d;
}

// Tells whether C lies strictly between B, the lower limit, and A, the upper one; with A not above
// B it is false. M is the point opposite the middle of the range, and a C beyond it is taken one
// turn back: for 0.5 and -0.5, C = 6 becomes about -0.28 and is inside. C is never moved up a
// turn.
bool AngleInRange(float a, float b, float c) {
  const double m = (static_cast<double>(a) + b) / 2 + kPi;
  double cc = c;
  if (cc > m) cc -= 2 * kPi;
  return b < cc && cc < a;
}

// --- wide strings in blocks ------------------------------------------------

std::string WideStringToStreamBytes(const std::string& text) {
  const std::u16string units = UTF8ToUTF16(text);
  // The count is read back as a signed 32-bit number, so a larger one would come out negative.
  if (units.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw std::length_error("WriteWideStringToStream: text too long");
  // Four bytes of unit count, then two per unit, lowest byte first: "A" becomes 01 00 00 00 41 00.
  std::string bytes(4 + 2 * units.size(), '\0');
  vantorel::detail::PutUInt32LE(bytes.data(), static_cast<uint32_t>(units.size()));
  for (size_t i = 0; i < units.size(); ++i) vantorel::detail::PutUInt16LE(&bytes[4 + 2 * i], units[i]);
  return bytes;
}

void WriteWideStringToStream(const std::string& text, std::ostream& stream) {
  const std::string bytes = WideStringToStreamBytes(text);
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {

// The caller makes sure that 2 * Count bytes can be read at B.
std::string UnitsFromLE(const uint8_t* b, size_t count) {
  std::u16string units(count, u'\0');
  for (size_t i = 0; i < count; ++i) units[i] = static_cast<char16_t>(vantorel::detail::GetUInt16LE(b + 2 * i));
  return UTF16ToUTF8(units);
}

}  // namespace

// Returns false, with Pos and Text unchanged, only when the four count bytes are not there. A
// count that is not positive or exceeds the remaining bytes gives an empty text and true, with Pos
// just behind the count.
bool ReadWideStringFromBytes(const uint8_t* data, size_t size, size_t& pos, std::string& text) {
  // Comparing Pos first keeps the subtraction from wrapping around.
  if (pos > size || size - pos < 4) return false;
  const int32_t count = vantorel::detail::GetInt32LE(data + pos);
  pos += 4;
  if (count <= 0 || 2 * static_cast<uint64_t>(count) > size - pos) {
    text.clear();
    return true;
  }
  text = UnitsFromLE(data + pos, static_cast<size_t>(count));
  pos += 2 * static_cast<size_t>(count);
  return true;
}

void ReadWideStringFromStream(std::istream& stream, std::string& text) {
  char head[4];
  stream.read(head, 4);
  // A missing count throws, whereas a count too large for the stream only leaves the text empty.
  if (stream.gcount() != 4) throw EReadError();
  const int32_t count = vantorel::detail::GetInt32LE(head);
  text.clear();
  if (count <= 0) return;
  const auto here = stream.tellg();
  if (here < 0) return;
  // The rest of the stream is measured before the buffer is made, so a damaged count cannot ask
  // for gigabytes. The position is put back behind the count afterwards.
  stream.seekg(0, std::ios::end);
  const auto end = stream.tellg();
  stream.seekg(here);
  if (end < here || 2 * static_cast<int64_t>(count) > static_cast<int64_t>(end - here)) {
    NoteReadPastEnd(stream);
    return;
  }
  std::string raw(2 * static_cast<size_t>(count), '\0');
  stream.read(raw.data(), static_cast<std::streamsize>(raw.size()));
  if (stream.gcount() != static_cast<std::streamsize>(raw.size())) throw EReadError();
  text = UnitsFromLE(reinterpret_cast<const uint8_t*>(raw.data()), static_cast<size_t>(count));
}

void WideStringReplace(const std::string& text, const std::string& oldText, const std::string& newText,
                       std::string& result, bool replaceAll) {
  // An empty search text would match at each step without moving on, and the loop would not end.
  if (text.empty() || oldText.empty()) {
    result = text;
    return;
  }
  // Built apart from Result, which may therefore be the same string as one of the inputs. The
  // search runs over the original text only, so inserted text is not searched again: replacing "a"
  // by "aa" in "aa" gives "aaaa".
  std::string out;
  size_t from = 0;
  for (;;) {
    const size_t p = text.find(oldText, from);
    if (p == std::string::npos) break;
    out.append(text, from, p - from);
    out += newText;
    from = p + oldText.size();
    if (!replaceAll) break;
  }
  out.append(text, from, std::string::npos);
  result = std::move(out);
}
