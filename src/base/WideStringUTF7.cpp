/*
 * Translates between UTF-8 texts and UTF-7 by way of UTF-16 code units, and finds one text inside
 * another. Both directions use a small bit accumulator: the encoder takes in 16 bits and gives out
 * 6, the decoder does the opposite. The character tests decide where a base64 run starts and
 * stops, so the alphabet, its reverse lookup and those tests must agree.
 */
#include "base/WideStringUTF7.h"

#include "base/MiscPortable.h"

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool IsBase64Char(char16_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The inverse of indexing kBase64; -1 tells the decoder that the run has ended.
int Base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Set D, Set O, and the four white-space characters written as they are.
bool IsDirect(char16_t c) {
  if (c >= 128) return false;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '\'':
    case '(':
    case ')':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case '?':
    case '!':
    case '"':
    case '#':
    case '$':
    case '%':
    case '&':
    case '*':
    case ';':
    case '<':
    case '=':
    case '>':
    case '@':
    case '[':
    case ']':
    case '^':
    case '_':
    case '`':
    case '{':
    case '|':
    case '}':
    case ' ':
    case '\t':
    case '\r':
    case '\n':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string WideStringToUTF7(const std::string& text) {
  const std::u16string units = UTF8ToUTF16(text);
  std::string out;
  size_t i = 0;
  const size_t n = units.size();
  while (i < n) {
    const char16_t c = units[i];
    // Tested apart because "+" opens a run and IsDirect does not accept it.
    if (c == '+') {
      out += "+-";
      ++i;
    } else if (IsDirect(c)) {
      out += static_cast<char>(c);
      ++i;
    } else {
      out += '+';
      uint32_t bits = 0;
      int bitCount = 0;
      // Both halves of a surrogate pair are above 127, so they stay in the same run.
      while (i < n && units[i] != '+' && !IsDirect(units[i])) {
        bits = (bits << 16) | units[i];
        bitCount += 16;
        while (bitCount >= 6) {
          bitCount -= 6;
          out += kBase64[(bits >> bitCount) & 63];
        }
        // At most 4 bits are carried over, so the next shift by 16 fits easily into 32 bits.
        bits &= (1u << bitCount) - 1;
        ++i;
      }
      // Leftover bits are filled with zeros on the right. For U+00E9 the 16 bits give 0, 14 and
      // the rest 1001, padded to 36: "+AOk".
      if (bitCount > 0) out += kBase64[(bits << (6 - bitCount)) & 63];
      // With "a" next the result is "+AOk-a"; without the "-" the "a" would be decoded as base64.
      if (i < n && (IsBase64Char(units[i]) || units[i] == '-')) out += '-';
    }
  }
  return out;
}

std::string UTF7ToWideString(const std::string& utf7) {
  std::u16string units;
  size_t i = 0;
  const size_t n = utf7.size();
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(utf7[i]);
    if (c > 127) throw EUTF7Error();
    if (c != '+') {
      units.push_back(c);
      ++i;
      continue;
    }
    ++i;
    if (i >= n) throw EUTF7Error();  // a run cut off right after its "+"
    if (utf7[i] == '-') {
      units.push_back(u'+');
      ++i;
      continue;
    }
    if (Base64Value(static_cast<unsigned char>(utf7[i])) < 0) throw EUTF7Error();
    uint32_t bits = 0;
    int bitCount = 0;
    while (i < n) {
      const int v = Base64Value(static_cast<unsigned char>(utf7[i]));
      // The ending character is not consumed here; unless it is "-", the outer loop reads it as
      // ordinary text.
      if (v < 0) break;
      bits = (bits << 6) | static_cast<uint32_t>(v);
      bitCount += 6;
      if (bitCount >= 16) {
        bitCount -= 16;
        units.push_back(static_cast<char16_t>((bits >> bitCount) & 0xFFFF));
      }
      bits &= (1u << bitCount) - 1;
      ++i;
    }
    // Padding must be zero: "+AOk" leaves 00 after its 16 bits and passes, "+AOl" leaves 01 and
    // throws.
    if (bits != 0) throw EUTF7Error();
    if (i < n && utf7[i] == '-') ++i;
  }
  return UTF16ToUTF8(units);
}

int64_t WidePos(const std::string& sub, const std::string& text) {
  if (sub.empty()) return 0;
  const size_t p = text.find(sub);
  // Adding 1 keeps a match at the very start apart from 0, which means absent.
  return p == std::string::npos ? 0 : static_cast<int64_t>(p) + 1;
}
