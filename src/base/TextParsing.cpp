#include "base/TextParsing.h"

#include <QString>

#include <algorithm>
#include <string_view>

#include "base/LogFile.h"
#include "base/MiscPortable.h"
#include "base/ShowMessageUniversal.h"

namespace {

constexpr char kBlank = ' ';
constexpr char kLF = '\n';
constexpr char kCR = '\r';

// Byte index just past the first occurrence of key, or npos.
std::size_t EndOfKey(const std::string& text, const std::string& key) {
  if (key.empty()) return std::string::npos;
  const std::size_t p = text.find(key);
  return p == std::string::npos ? p : p + key.size();
}

std::size_t SkipBlanks(const std::string& text, std::size_t i) {
  while (i < text.size() && text[i] == kBlank) ++i;
  return i;
}

// The common shape of the plain after-key readers.
std::string CopyUntilStop(const std::string& text, const std::string& key, bool skipBlanks, std::string_view stops) {
  std::size_t i = EndOfKey(text, key);
  if (i == std::string::npos) return {};
  if (skipBlanks) i = SkipBlanks(text, i);
  std::size_t end = i;
  while (end < text.size() && stops.find(text[end]) == std::string_view::npos) ++end;
  return text.substr(i, end - i);
}

QString FromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

std::string ToUtf8(const QString& s) {
  const QByteArray bytes = s.toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a backslash-u escape starting at src[i] (the backslash);
// -1 when the four characters after the u are not all hex digits.
int32_t EscapedUnitAt(const std::string& src, std::size_t i) {
  if (i + 6 > src.size()) return -1;
  if (src[i] != '\\' || src[i + 1] != 'u') return -1;
  int32_t unit = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    const int h = HexValue(src[k]);
    if (h < 0) return -1;
    unit = unit * 16 + h;
  }
  return unit;
}

bool IsHighSurrogate(int32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(int32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

constexpr char32_t kReplacementChar = 0xFFFD;

// The tag name of an element name that may carry an attribute.
std::string TagNameOf(const std::string& name) { return name.substr(0, name.find(kBlank)); }

}  // namespace

// ---- Values after a key -----------------------------------------------------

std::string ParseValueAfterKey(const std::string& text, const std::string& key) {
  return CopyUntilStop(text, key, true, "\n &<");
}

std::string ParseTextAfterKey(const std::string& text, const std::string& key) {
  return CopyUntilStop(text, key, true, "\n&<");
}

std::string ParseLineAfterKey(const std::string& text, const std::string& key) {
  return CopyUntilStop(text, key, true, "\n\r<");
}

std::string ParseLineAfterKeyW(const std::string& text, const std::string& key) {
  if (key.empty()) return {};
  // Searching the UTF-16 form directly: an upper-cased 8-bit copy would shift
  // positions wherever a character takes more than one byte.
  const QString text16 = FromUtf8(text);
  const QString key16 = FromUtf8(key);
  const qsizetype p = text16.indexOf(key16, 0, Qt::CaseInsensitive);
  if (p < 0) return {};
  qsizetype i = p + key16.size();
  while (i < text16.size() && text16[i] == QChar(kBlank)) ++i;
  qsizetype end = i;
  while (end < text16.size()) {
    const QChar c = text16[end];
    if (c == QChar(kLF) || c == QChar(kCR) || c == QChar('<')) break;
    ++end;
  }
  return ToUtf8(text16.mid(i, end - i));
}

std::string GetNumberAfterKey(const std::string& text, const std::string& key) {
  std::size_t i = EndOfKey(text, key);
  if (i == std::string::npos) return {};
  i = SkipBlanks(text, i);
  std::size_t end = i;
  while (end < text.size()) {
    const char c = text[end];
    if (!((c >= '0' && c <= '9') || c == '-' || c == '.')) break;
    ++end;
  }
  return text.substr(i, end - i);
}

std::string ParseEscapedAfterKey(const std::string& text, const std::string& key) {
  std::size_t i = EndOfKey(text, key);
  if (i == std::string::npos) return {};
  constexpr std::string_view stops = "\n\"'&<";
  std::string value;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\\') {
      if (++i >= text.size()) break;
      value += text[i++];
      continue;
    }
    if (stops.find(c) != std::string_view::npos) break;
    value += c;
    ++i;
  }
  return value;
}

std::string ParseJsonStringAfterKey(const std::string& text, const std::string& key) {
  std::size_t i = EndOfKey(text, key);
  if (i == std::string::npos) return {};
  constexpr std::string_view stops = "\"\n<";
  std::string value;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\\') {
      if (++i >= text.size()) break;
      if (text[i] == 'u') value += '\\';
      value += text[i++];
      continue;
    }
    if (stops.find(c) != std::string_view::npos) break;
    value += c;
    ++i;
  }
  return value;
}

double ParseFloatAfterKey(const std::string& text, const std::string& key) {
  const std::string value = ParseValueAfterKey(text, key);
  return StrToFloatLoose(value.substr(std::min(value.find_first_not_of(" \t"), value.size())));
}

// ---- JSON-like replies ------------------------------------------------------

std::string JsonGetString(const std::string& text, const std::string& key) {
  return ParseJsonStringAfterKey(text, "\"" + key + "\":\"");
}

std::string JsonGetValue(const std::string& text, const std::string& key) {
  std::string value = ParseJsonStringAfterKey(text, "\"" + key + "\":");
  // A string member's opening quote stops the first reading at once.
  if (value.empty()) value = ParseJsonStringAfterKey(text, "\"" + key + "\":\"");
  return value.substr(0, value.find(','));
}

std::string UnescapeJsonString(const std::string& src) {
  std::string dest;
  dest.reserve(src.size());
  std::size_t i = 0;
  while (i < src.size()) {
    const char c = src[i];
    if (c != '\\') {
      dest += c;
      ++i;
      continue;
    }
    if (i + 1 >= src.size()) throw ETextParsingError("Unexpected end of string");
    if (src[i + 1] == '\\') {
      dest += '\\';
      i += 2;
      continue;
    }
    const int32_t unit = EscapedUnitAt(src, i);
    if (unit < 0) {
      // Not an escape this routine finishes: keep the backslash, read on.
      dest += '\\';
      ++i;
      continue;
    }
    i += 6;
    if (IsHighSurrogate(unit)) {
      const int32_t low = EscapedUnitAt(src, i);
      if (IsLowSurrogate(low)) {
        AppendUtf8(dest,
                   0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00));
        i += 6;
      } else {
        AppendUtf8(dest, kReplacementChar);
      }
    } else if (IsLowSurrogate(unit)) {
      AppendUtf8(dest, kReplacementChar);
    } else {
      AppendUtf8(dest, static_cast<char32_t>(unit));
    }
  }
  return dest;
}

std::string NormalizeNFC(const std::string& text) {
  return ToUtf8(FromUtf8(text).normalized(QString::NormalizationForm_C));
}

std::string DecodeJsonText(const std::string& src) {
  // The system code page is UTF-8, so no conversion follows normalisation.
  return NormalizeNFC(UnescapeJsonString(src));
}

// ---- XML-like elements ------------------------------------------------------

std::string XMLGetHeader(const std::string& tag) {
  std::string header;
  try {
    if (tag.size() > 2 && tag[0] == '<') {
      const std::size_t close = tag.find('>');
      if (close != std::string::npos) header = tag.substr(1, close - 1);
    }
  } catch (const std::exception&) {
    LogException("Exception in XMLGetHeader: " + tag);
    ShowMessageProc("Exception in XMLGetHeader " + std::to_string(tag.size()));
    header.clear();
  }
  return header;
}

std::string XMLStripTag(const std::string& element) {
  const std::size_t close = element.find('>');
  std::string inner = close == std::string::npos ? element : element.substr(close + 1);
  while (inner.size() > 1) {
    inner.pop_back();
    if (inner.back() == '<') {
      inner.pop_back();
      break;
    }
  }
  return inner;
}

std::string XMLGetTagContent(const std::string& text, const std::string& name, bool innerOnly) {
  const std::string tagName = TagNameOf(name);
  const std::size_t start = text.find("<" + name);
  if (start == std::string::npos) return {};
  std::string result = text.substr(start);
  const std::string open = "<" + tagName;
  const std::string close = "</" + tagName;
  const int64_t last = static_cast<int64_t>(result.size()) - static_cast<int64_t>(tagName.size()) - 2;
  int64_t depth = 0;
  for (int64_t i = 0; i <= last; ++i) {
    if (MatchAt(result, i, open)) ++depth;
    if (MatchAt(result, i, close)) {
      --depth;
      if (depth == 0) {
        // Cut after the end tag's ">". Looking for it rather than taking the
        // next character keeps the whole end tag of a prefix-matched name
        // ("</block10>" found through "</block1").
        const std::size_t gt = result.find('>', static_cast<std::size_t>(i) + close.size());
        if (gt != std::string::npos) result.resize(gt + 1);
        break;
      }
    }
  }
  return innerOnly ? XMLStripTag(result) : result;
}

std::string XMLGetIndexedTagContent(const std::string& text, const std::string& name, int64_t index) {
  if (index < 0) return {};
  const std::string open = "<" + name;
  // The end tag carries the tag name alone, also while skipping, so that a
  // name with an attribute can still be counted past its earlier elements.
  const std::string close = "</" + TagNameOf(name) + ">";
  std::size_t pos = 0;
  for (int64_t k = 0; k < index; ++k) {
    const std::size_t s = text.find(open, pos);
    if (s == std::string::npos) return {};
    const std::size_t e = text.find(close, s);
    if (e == std::string::npos) return {};
    pos = e + close.size();
  }
  const std::size_t s = text.find(open, pos);
  if (s == std::string::npos) return {};
  const std::size_t e = text.find(close, s);
  if (e == std::string::npos) return text.substr(s);
  return text.substr(s, e + close.size() - s);
}

// ---- Small text tools -------------------------------------------------------

std::string TextAfter(const std::string& text, const std::string& separator) {
  const std::size_t p = separator.empty() ? std::string::npos : text.find(separator);
  return p == std::string::npos ? text : text.substr(p + separator.size());
}

std::string DeleteUpToSeparator(const std::string& text, const std::string& separator) {
  return TextAfter(text, separator);
}

std::string TextBefore(const std::string& text, const std::string& separator) {
  const std::size_t p = separator.empty() ? std::string::npos : text.find(separator);
  return p == std::string::npos ? text : text.substr(0, p);
}

std::string DeleteFromSeparator(const std::string& text, const std::string& separator) {
  return TextBefore(text, separator);
}

std::string FindLineContaining(const std::vector<std::string>& lines, const std::string& text) {
  if (text.empty()) return {};
  for (const auto& line : lines)
    if (line.find(text) != std::string::npos) return line;
  return {};
}

bool MatchAt(const std::string& text, int64_t offset, const std::string& sub) {
  if (offset < 0 || static_cast<uint64_t>(offset) > text.size()) return false;
  if (sub.size() > text.size() - static_cast<std::size_t>(offset)) return false;
  return text.compare(static_cast<std::size_t>(offset), sub.size(), sub) == 0;
}

int64_t CountChar(const std::string& text, char ch) {
  int64_t n = 0;
  for (char c : text)
    if (c == ch) ++n;
  return n;
}

std::string RemoveChar(const std::string& text, char ch) {
  std::string result;
  result.reserve(text.size());
  for (char c : text)
    if (c != ch) result += c;
  return result;
}

int64_t PosOfNthOtherChar(char ch, const std::string& text, int64_t n) {
  if (n == 0) n = 1;
  const int64_t len = static_cast<int64_t>(text.size());
  if (n > 0) {
    for (int64_t i = 0; i < len; ++i)
      if (text[static_cast<std::size_t>(i)] != ch && --n == 0) return i + 1;
  } else {
    for (int64_t i = len - 1; i >= 0; --i)
      if (text[static_cast<std::size_t>(i)] != ch && ++n == 0) return i + 1;
  }
  return 0;
}
