#include "platform/LenientJson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <charconv>
#include <optional>
#include <utility>

namespace {

// Deeper nesting than any file of the program holds is damage, not content;
// the reader's stack stays small whatever the text.
constexpr int kMaxDepth = 64;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class TReader {
public:
  explicit TReader(const QByteArray& text) : FText(text) {}

  TLenientJson Read() {
    TLenientJson result;
    SkipSpace();
    std::optional<QJsonValue> value;
    if (AtEnd())
      EndedEarly();
    else if (Peek() == '{')
      value = ReadObject(1, true);
    else
      value = ReadValue(0);
    if (value) result.Value = *value;
    SkipSpace();
    if (!AtEnd()) Damage(FPos);
    result.FirstDamage = FFirstDamage;
    result.EndsEarly = FEndsEarly;
    return result;
  }

private:
  bool AtEnd() const { return FPos >= FText.size(); }
  char Peek() const { return FText[FPos]; }
  void SkipSpace() {
    while (!AtEnd() && IsSpace(Peek())) ++FPos;
  }
  void Damage(qsizetype at) {
    if (FFirstDamage < 0) FFirstDamage = at;
  }
  void EndedEarly() {
    if (FFirstDamage >= 0) return;
    FFirstDamage = FText.size();
    FEndsEarly = true;
  }

  // Skips the rest of a damaged line and, when that line opens a container
  // at its end, the lines up to where the container closes: damage in a
  // member's name costs that member, not the members after it.
  void SkipDamagedLine() {
    qsizetype end = FPos;
    while (end < FText.size() && FText[end] != '\n') ++end;
    qsizetype last = end;
    while (last > FPos && IsSpace(FText[last - 1])) --last;
    const bool opens = last > FPos && (FText[last - 1] == '{' || FText[last - 1] == '[');
    FPos = end;
    if (!opens) return;
    int depth = 1;
    bool inString = false;
    while (!AtEnd() && depth > 0) {
      const char c = FText[FPos++];
      if (c == '\n') {
        // A string never spans lines: a quote lost on one line does not
        // turn the next into text.
        inString = false;
      } else if (inString) {
        if (c == '\\')
          ++FPos;
        else if (c == '"')
          inString = false;
      } else if (c == '"') {
        inString = true;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        --depth;
      }
    }
  }

  std::optional<QJsonValue> ReadValue(int depth) {
    SkipSpace();
    if (AtEnd()) {
      EndedEarly();
      return std::nullopt;
    }
    const char c = Peek();
    if (c == '{' || c == '[') {
      if (depth >= kMaxDepth) {
        Damage(FPos);
        return std::nullopt;
      }
      return c == '{' ? ReadObject(depth + 1, false) : ReadArray(depth + 1);
    }
    std::optional<QJsonValue> value;
    if (c == '"') {
      if (std::optional<QString> text = ReadString()) value = QJsonValue(*text);
    } else if (c == 't') {
      value = ReadWord("true", QJsonValue(true));
    } else if (c == 'f') {
      value = ReadWord("false", QJsonValue(false));
    } else if (c == 'n') {
      value = ReadWord("null", QJsonValue(QJsonValue::Null));
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      value = ReadNumber();
    } else {
      Damage(FPos);
    }
    // A value the text ends with may have been cut: 12 of 1234. Only what
    // the text goes on after is whole.
    if (value && AtEnd()) {
      EndedEarly();
      return std::nullopt;
    }
    return value;
  }

  std::optional<QJsonValue> ReadWord(const char* word, const QJsonValue& value) {
    const QByteArray expected(word);
    const QByteArray found = FText.mid(FPos, expected.size());
    if (found == expected) {
      FPos += expected.size();
      return value;
    }
    if (FPos + found.size() == FText.size() && expected.startsWith(found))
      EndedEarly();
    else
      Damage(FPos);
    return std::nullopt;
  }

  std::optional<QJsonValue> ReadNumber() {
    const qsizetype start = FPos;
    while (!AtEnd()) {
      const char c = Peek();
      if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E')) break;
      ++FPos;
    }
    double number = 0;
    const char* first = FText.constData() + start;
    const char* last = FText.constData() + FPos;
    const auto [end, error] = std::from_chars(first, last, number);
    // A number too large for a double is no number the program wrote.
    if (error != std::errc() || end != last) {
      Damage(start);
      return std::nullopt;
    }
    return QJsonValue(number);
  }

  // At the opening quote. A string ends at its closing quote; a control
  // character (a line's end among them) or the text's end comes first only
  // in damaged text.
  std::optional<QString> ReadString() {
    ++FPos;
    QString text;
    qsizetype plain = FPos;
    const auto takePlain = [&] { text += QString::fromUtf8(FText.constData() + plain, FPos - plain); };
    while (!AtEnd()) {
      const char c = Peek();
      if (c == '"') {
        takePlain();
        ++FPos;
        return text;
      }
      if (static_cast<unsigned char>(c) < 0x20) {
        Damage(FPos);
        return std::nullopt;
      }
      if (c != '\\') {
        ++FPos;
        continue;
      }
      takePlain();
      if (!ReadEscape(text)) return std::nullopt;
      plain = FPos;
    }
    EndedEarly();
    return std::nullopt;
  }

  // At the backslash; appends the character it stands for.
  bool ReadEscape(QString& text) {
    const qsizetype at = FPos++;
    if (AtEnd()) {
      EndedEarly();
      return false;
    }
    const char e = FText[FPos++];
    static constexpr std::pair<char, char> kPlain[] = {{'"', '"'},  {'\\', '\\'}, {'/', '/'},  {'b', '\b'},
                                                      {'f', '\f'}, {'n', '\n'},   {'r', '\r'}, {'t', '\t'}};
    for (const auto& [escape, character] : kPlain)
      if (e == escape) {
        text += QChar(character);
        return true;
      }
    if (e != 'u') {
      Damage(at);
      return false;
    }
    char16_t unit = 0;
    for (int i = 0; i < 4; ++i, ++FPos) {
      if (AtEnd()) {
        EndedEarly();
        return false;
      }
      const int digit = HexDigit(Peek());
      if (digit < 0) {
        Damage(at);
        return false;
      }
      unit = char16_t(unit * 16 + digit);
    }
    // Halves of a surrogate pair come as two escapes; QString joins them.
    text += QChar(unit);
    return true;
  }

  // The members of an object or the items of an array, up to Close, each
  // read by ReadMember, which says whether it was whole. A comma lost or
  // doubled between them is damage that costs nothing; a damaged member
  // costs the rest of its line. The whole text's object (Root) may close
  // early: a container whose opening was lost closed it, and the members
  // after it are read into it still.
  template <class TReadMember>
  void ReadMembers(char close, bool root, TReadMember readMember) {
    ++FPos;
    bool separated = true;  // no member since the opening or the last comma
    bool comma = false;
    for (;;) {
      SkipSpace();
      if (AtEnd()) {
        EndedEarly();
        return;
      }
      const char c = Peek();
      if (c == close) {
        if (comma) Damage(FPos);
        ++FPos;
        if (!root) return;
        SkipSpace();
        if (AtEnd()) return;
        Damage(FPos);
        separated = true;
        comma = false;
        continue;
      }
      if (c == ',') {
        if (separated) Damage(FPos);
        ++FPos;
        separated = comma = true;
        continue;
      }
      if (!separated) Damage(FPos);
      separated = comma = false;
      if (readMember()) continue;
      if (AtEnd()) return;
      SkipDamagedLine();
      separated = true;
    }
  }

  QJsonValue ReadObject(int depth, bool root) {
    QJsonObject object;
    ReadMembers('}', root, [&] {
      if (Peek() != '"') {
        Damage(FPos);
        return false;
      }
      const std::optional<QString> name = ReadString();
      if (!name) return false;
      SkipSpace();
      if (AtEnd()) {
        EndedEarly();
        return false;
      }
      if (Peek() != ':') {
        Damage(FPos);
        return false;
      }
      ++FPos;
      const std::optional<QJsonValue> value = ReadValue(depth);
      if (value) object.insert(*name, *value);
      return value.has_value();
    });
    return object;
  }

  QJsonValue ReadArray(int depth) {
    QJsonArray array;
    ReadMembers(']', false, [&] {
      const std::optional<QJsonValue> value = ReadValue(depth);
      if (value) array.append(*value);
      return value.has_value();
    });
    return array;
  }

  const QByteArray& FText;
  qsizetype FPos = 0;
  int64_t FFirstDamage = -1;
  bool FEndsEarly = false;
};

}  // namespace

TLenientJson ReadJsonLeniently(const QByteArray& text) { return TReader(text).Read(); }
