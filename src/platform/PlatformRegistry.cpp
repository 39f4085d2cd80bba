#include "platform/PlatformRegistry.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

#include "platform/PlatformPaths.h"

namespace {

std::mutex gFileMutex;

// The batches (TRegistryWriteBatch) open now, and the file's content as the
// keys closed in them left it; both guarded by gFileMutex.
int gBatchDepth = 0;
std::optional<QJsonObject> gPending;

std::filesystem::path& FileOverride() {
  static std::filesystem::path file;
  return file;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

std::string NormalKey(const std::string& key) {
  std::string k = key;
  std::replace(k.begin(), k.end(), '/', '\\');
  const size_t first = k.find_first_not_of('\\');
  if (first == std::string::npos) return {};
  const size_t last = k.find_last_not_of('\\');
  k = k.substr(first, last - first + 1);
  // Doubled separators name the same key as single ones.
  std::string out;
  for (char c : k)
    if (!(c == '\\' && !out.empty() && out.back() == '\\')) out += c;
  return out;
}

const char* TypeTag(TRegistryDataType type) {
  switch (type) {
    case TRegistryDataType::String:
      return "s";
    case TRegistryDataType::Integer:
      return "i";
    case TRegistryDataType::Boolean:
      return "b";
    case TRegistryDataType::Float:
      return "f";
    default:
      return "";
  }
}

// The whole file; an empty object when it does not exist. False when it
// exists but cannot be read or parsed.
bool ReadAll(QJsonObject& keys) {
  if (gPending) {
    keys = *gPending;
    return true;
  }
  keys = QJsonObject();
  QFile file(QString::fromStdString(RegistryFile().string()));
  if (!file.exists()) return true;
  if (!file.open(QIODevice::ReadOnly)) return false;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return false;
  keys = doc.object();
  return true;
}

bool WriteAll(const QJsonObject& keys) {
  std::error_code ec;
  std::filesystem::create_directories(RegistryFile().parent_path(), ec);
  QSaveFile file(QString::fromStdString(RegistryFile().string()));
  if (!file.open(QIODevice::WriteOnly)) return false;
  const QByteArray bytes = QJsonDocument(keys).toJson(QJsonDocument::Indented);
  // A short write (a full disk, a size limit) is no error to the file
  // itself: without this check the truncated file would replace the old one.
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    file.commit();
    return false;
  }
  return file.commit();
}

// What CloseKey writes: to the file, or while a batch is open to its copy.
bool Store(const QJsonObject& keys) {
  if (gBatchDepth == 0) return WriteAll(keys);
  gPending = keys;
  return true;
}

std::optional<int32_t> StoredInteger(const QJsonValue& data) {
  if (!data.isDouble()) return std::nullopt;
  const double v = data.toDouble();
  if (!(v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) || v != std::trunc(v))
    return std::nullopt;
  return static_cast<int32_t>(v);
}

// The stored spelling of a key, found without regard to case; "" when none.
QString FindKey(const QJsonObject& keys, const std::string& key) {
  const std::string wanted = Lower(key);
  for (auto it = keys.begin(); it != keys.end(); ++it)
    if (Lower(it.key().toStdString()) == wanted) return it.key();
  return {};
}

}  // namespace

std::filesystem::path RegistryFile() {
  return FileOverride().empty() ? UserConfigFolder() / "registry.json" : FileOverride();
}

std::filesystem::path SetRegistryFile(const std::filesystem::path& file) {
  std::lock_guard lock(gFileMutex);
  std::filesystem::path previous = FileOverride();
  FileOverride() = file;
  return previous;
}

TRegistryWriteBatch::TRegistryWriteBatch() {
  std::lock_guard lock(gFileMutex);
  ++gBatchDepth;
}

TRegistryWriteBatch::~TRegistryWriteBatch() { Finish(); }

bool TRegistryWriteBatch::Finish() {
  if (!FOpen) return FOk;
  FOpen = false;
  std::lock_guard lock(gFileMutex);
  if (--gBatchDepth > 0 || !gPending) return FOk;
  FOk = WriteAll(*gPending);
  gPending.reset();
  return FOk;
}

TRegistry::~TRegistry() { CloseKey(); }

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  CloseKey();
  const std::string path = NormalKey(key);
  QJsonObject keys;
  {
    std::lock_guard lock(gFileMutex);
    if (!ReadAll(keys)) return false;
  }
  const QString stored = FindKey(keys, path);
  if (stored.isEmpty() && !canCreate) return false;
  FValues.clear();
  const QJsonObject values = keys.value(stored).toObject();
  for (auto it = values.begin(); it != values.end(); ++it) {
    const QJsonObject v = it.value().toObject();
    TValue value;
    value.Name = it.key().toStdString();
    const QString tag = v.value("t").toString();
    const QJsonValue data = v.value("v");
    if (tag == "s") {
      value.Type = TRegistryDataType::String;
      value.Text = data.toString().toStdString();
    } else if (tag == "i") {
      // Integers are written as 32-bit values; a number that is none of
      // them (a fraction, beyond the range, or no number) counts as absent,
      // and is range-checked before any conversion.
      const std::optional<int32_t> integer = StoredInteger(data);
      if (!integer) continue;
      value.Type = TRegistryDataType::Integer;
      value.Integer = *integer;
    } else if (tag == "b") {
      value.Type = TRegistryDataType::Boolean;
      value.Integer = data.toBool() ? 1 : 0;
    } else if (tag == "f") {
      if (!data.isDouble() || !std::isfinite(data.toDouble())) continue;
      value.Type = TRegistryDataType::Float;
      value.Float = data.toDouble();
    } else {
      continue;
    }
    FValues.push_back(std::move(value));
  }
  FKey = stored.isEmpty() ? path : stored.toStdString();
  FOpen = true;
  // A created key exists from now on, even without values.
  FDirty = stored.isEmpty();
  return true;
}

bool TRegistry::CloseKey() {
  if (!FOpen) return true;
  FOpen = false;
  bool ok = true;
  if (FDirty) {
    std::lock_guard lock(gFileMutex);
    QJsonObject keys;
    // Other keys may have changed since this one was read: merge into the
    // file as it is now.
    if (!ReadAll(keys)) keys = QJsonObject();
    const QString stored = FindKey(keys, FKey);
    if (!stored.isEmpty()) keys.remove(stored);
    QJsonObject values;
    for (const TValue& value : FValues) {
      QJsonObject v;
      v.insert("t", TypeTag(value.Type));
      switch (value.Type) {
        case TRegistryDataType::String:
          v.insert("v", QString::fromStdString(value.Text));
          break;
        case TRegistryDataType::Boolean:
          v.insert("v", value.Integer != 0);
          break;
        case TRegistryDataType::Float:
          v.insert("v", value.Float);
          break;
        default:
          v.insert("v", static_cast<double>(value.Integer));
          break;
      }
      values.insert(QString::fromStdString(value.Name), v);
    }
    keys.insert(QString::fromStdString(FKey), values);
    ok = Store(keys);
  }
  FDirty = false;
  FValues.clear();
  FKey.clear();
  return ok;
}

bool TRegistry::KeyExists(const std::string& key) {
  QJsonObject keys;
  std::lock_guard lock(gFileMutex);
  return ReadAll(keys) && !FindKey(keys, NormalKey(key)).isEmpty();
}

const TRegistry::TValue* TRegistry::Find(const std::string& name) const {
  const std::string wanted = Lower(name);
  for (const TValue& value : FValues)
    if (Lower(value.Name) == wanted) return &value;
  return nullptr;
}

void TRegistry::Put(TValue value) {
  if (!FOpen) return;
  FDirty = true;
  const std::string wanted = Lower(value.Name);
  for (TValue& old : FValues)
    if (Lower(old.Name) == wanted) {
      value.Name = old.Name;
      old = std::move(value);
      return;
    }
  FValues.push_back(std::move(value));
}

bool TRegistry::ValueExists(const std::string& name) const { return Find(name) != nullptr; }

TRegistryDataType TRegistry::GetDataType(const std::string& name) const {
  const TValue* value = Find(name);
  return value ? value->Type : TRegistryDataType::None;
}

std::vector<std::string> TRegistry::GetValueNames() const {
  std::vector<std::string> names;
  for (const TValue& value : FValues) names.push_back(value.Name);
  return names;
}

std::string TRegistry::ReadString(const std::string& name, const std::string& fallback) const {
  const TValue* value = Find(name);
  return value && value->Type == TRegistryDataType::String ? value->Text : fallback;
}

int32_t TRegistry::ReadInteger(const std::string& name, int32_t fallback) const {
  const TValue* value = Find(name);
  return value && value->Type == TRegistryDataType::Integer ? static_cast<int32_t>(value->Integer) : fallback;
}

bool TRegistry::ReadBool(const std::string& name, bool fallback) const {
  const TValue* value = Find(name);
  return value && value->Type == TRegistryDataType::Boolean ? value->Integer != 0 : fallback;
}

double TRegistry::ReadFloat(const std::string& name, double fallback) const {
  const TValue* value = Find(name);
  return value && value->Type == TRegistryDataType::Float ? value->Float : fallback;
}

namespace {
TRegistry::TValue Typed(const std::string& name, TRegistryDataType type) {
  TRegistry::TValue value;
  value.Name = name;
  value.Type = type;
  return value;
}
}  // namespace

void TRegistry::WriteString(const std::string& name, const std::string& text) {
  TValue value = Typed(name, TRegistryDataType::String);
  value.Text = text;
  Put(std::move(value));
}

void TRegistry::WriteInteger(const std::string& name, int32_t number) {
  TValue value = Typed(name, TRegistryDataType::Integer);
  value.Integer = number;
  Put(std::move(value));
}

void TRegistry::WriteBool(const std::string& name, bool flag) {
  TValue value = Typed(name, TRegistryDataType::Boolean);
  value.Integer = flag ? 1 : 0;
  Put(std::move(value));
}

void TRegistry::WriteFloat(const std::string& name, double number) {
  TValue value = Typed(name, TRegistryDataType::Float);
  value.Float = number;
  Put(std::move(value));
}

bool TRegistry::DeleteValue(const std::string& name) {
  if (!FOpen) return false;
  const std::string wanted = Lower(name);
  const auto it =
      std::find_if(FValues.begin(), FValues.end(), [&](const TValue& v) { return Lower(v.Name) == wanted; });
  if (it == FValues.end()) return false;
  FValues.erase(it);
  FDirty = true;
  return true;
}
