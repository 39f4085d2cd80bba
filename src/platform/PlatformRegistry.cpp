#include "platform/PlatformRegistry.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/AtomicFileWrite.h"
#include "platform/LenientJson.h"
#include "platform/PlatformPaths.h"

namespace fs = std::filesystem;

namespace {

// No settings file of the program comes near this; a larger one is not
// read into memory, and is kept aside as any other that cannot be read.
constexpr int64_t kMaxFileBytes = int64_t(16) << 20;

// One key's changes: each value written (with its value) or deleted
// (without), by its lower-case name.
struct TKeyChange {
  std::string Key;
  std::vector<std::pair<std::string, std::optional<TRegistry::TValue>>> Values;
};

// Guards everything below, and every read and write of the file.
std::mutex gFileMutex;

// The batches (TRegistryWriteBatch) open now, and the changes of the keys
// closed in them.
int gBatchDepth = 0;
std::vector<TKeyChange> gPending;

std::vector<TRegistryNotice> gNotices;
// What the user was last told of, until it no longer holds: the error of a
// failed write (until a write succeeds), the error that kept a damaged file
// in its place (until it is kept aside).
int gToldWriteError = 0;
int gToldLeftInPlace = 0;

// The runs open now (TRegistryRun), and what they have seen of each value,
// by key and name (SeenName): as first read or last written; none where it
// was deleted, of no type where it was held in a form no write makes.
int gRunDepth = 0;
std::map<std::string, std::optional<TRegistry::TValue>> gSeen;

// The folder lock's holders in this process and its descriptor.
int gLockDepth = 0;
int gLockFd = -1;

// The settings of a run that has no settings file (no home): the defaults,
// and what the run changes, for as long as it runs.
QJsonObject gUnkeptKeys;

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

std::string SeenName(const std::string& key, const std::string& lowerName) {
  return Lower(NormalKey(key)) + '\n' + lowerName;
}

bool SameValue(const std::optional<TRegistry::TValue>& a, const std::optional<TRegistry::TValue>& b) {
  if (!a || !b) return !a && !b;
  if (a->Type != b->Type) return false;
  switch (a->Type) {
    case TRegistryDataType::String:
      return a->Text == b->Text;
    case TRegistryDataType::Float:
      return a->Float == b->Float;
    default:
      return a->Integer == b->Integer;
  }
}

// Whether a run has seen the value named so as Value. Under gFileMutex.
bool SeenAs(const std::string& key, const std::string& lowerName, const std::optional<TRegistry::TValue>& value) {
  if (gRunDepth == 0) return false;
  const auto seen = gSeen.find(SeenName(key, lowerName));
  return seen != gSeen.end() && SameValue(seen->second, value);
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

std::optional<int32_t> StoredInteger(const QJsonValue& data) {
  if (!data.isDouble()) return std::nullopt;
  const double v = data.toDouble();
  if (!(v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) || v != std::trunc(v))
    return std::nullopt;
  return static_cast<int32_t>(v);
}

// A stored value as the program wrote it: {"t": its type, "v": the value}.
// Anything else (another type under the tag, a number no write makes) is
// no value of the program's.
std::optional<TRegistry::TValue> DecodeValue(const QString& name, const QJsonValue& stored) {
  if (!stored.isObject()) return std::nullopt;
  const QJsonObject v = stored.toObject();
  const QString tag = v.value("t").toString();
  const QJsonValue data = v.value("v");
  TRegistry::TValue value;
  value.Name = name.toStdString();
  if (tag == "s" && data.isString()) {
    value.Type = TRegistryDataType::String;
    value.Text = data.toString().toStdString();
  } else if (tag == "i") {
    // Integers are written as 32-bit values; a number that is none of them
    // (a fraction, beyond the range) is range-checked before any conversion.
    const std::optional<int32_t> integer = StoredInteger(data);
    if (!integer) return std::nullopt;
    value.Type = TRegistryDataType::Integer;
    value.Integer = *integer;
  } else if (tag == "b" && data.isBool()) {
    value.Type = TRegistryDataType::Boolean;
    value.Integer = data.toBool() ? 1 : 0;
  } else if (tag == "f" && data.isDouble() && std::isfinite(data.toDouble())) {
    value.Type = TRegistryDataType::Float;
    value.Float = data.toDouble();
  } else {
    return std::nullopt;
  }
  return value;
}

QJsonObject EncodeValue(const TRegistry::TValue& value) {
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
  return v;
}

// The stored spelling of a key, found without regard to case; "" when none.
QString FindKey(const QJsonObject& keys, const std::string& key) {
  const std::string wanted = Lower(key);
  for (auto it = keys.begin(); it != keys.end(); ++it)
    if (Lower(it.key().toStdString()) == wanted) return it.key();
  return {};
}

void Apply(QJsonObject& keys, const TKeyChange& change) {
  const QString stored = FindKey(keys, change.Key);
  const QString name = stored.isEmpty() ? QString::fromStdString(change.Key) : stored;
  QJsonObject values = keys.value(name).toObject();
  for (const auto& [lower, value] : change.Values) {
    for (auto it = values.begin(); it != values.end();)
      if (Lower(it.key().toStdString()) == lower)
        it = values.erase(it);
      else
        ++it;
    if (value) values.insert(QString::fromStdString(value->Name), EncodeValue(*value));
  }
  keys.insert(name, values);
}

// ---- reading the file ----

// What reading the settings file found.
struct TFileRead {
  enum class TState { Missing, Sound, Damaged };
  TState State = TState::Missing;
  // Sound: the file's keys; Damaged: what could still be read of them.
  QJsonObject Keys;
  // Damaged: the file's bytes, when all of them could be read.
  QByteArray Bytes;
  bool Complete = false;
  TRegistryNotice::TDamage Damage = TRegistryNotice::TDamage::None;
  int64_t DamageAt = -1;
  int ReadError = 0;
  size_t Values = 0;
};

// The file's keys laid out as the program writes them: every key an object
// of values, every value an object. False when anything is otherwise.
bool KeysInShape(const QJsonObject& keys) {
  for (auto it = keys.begin(); it != keys.end(); ++it) {
    if (!it.value().isObject()) return false;
    const QJsonObject values = it.value().toObject();
    for (auto v = values.begin(); v != values.end(); ++v)
      if (!v.value().isObject()) return false;
  }
  return true;
}

// The keys and values of a damaged file that can still be read, as the
// program would write them.
QJsonObject Salvage(const QJsonValue& read, size_t& count) {
  QJsonObject keys;
  const QJsonObject found = read.toObject();
  for (auto it = found.begin(); it != found.end(); ++it) {
    if (!it.value().isObject()) continue;
    const QJsonObject values = it.value().toObject();
    QJsonObject kept;
    for (auto v = values.begin(); v != values.end(); ++v)
      if (std::optional<TRegistry::TValue> value = DecodeValue(v.key(), v.value())) {
        kept.insert(v.key(), EncodeValue(*value));
        ++count;
      }
    keys.insert(it.key(), kept);
  }
  return keys;
}

TFileRead ReadSettingsFile(const fs::path& file) {
  TFileRead r;
  const auto unreadable = [&r](int error) {
    r.State = TFileRead::TState::Damaged;
    r.Damage = TRegistryNotice::TDamage::Unreadable;
    r.ReadError = error;
    return r;
  };
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? r : unreadable(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return unreadable(error);
  }
  QByteArray bytes;
  char block[65536];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return unreadable(error);
    }
    if (n == 0) break;
    bytes.append(block, n);
    if (bytes.size() > kMaxFileBytes) break;
  }
  ::close(fd);
  r.State = TFileRead::TState::Damaged;
  if (bytes.size() > kMaxFileBytes) {
    r.Damage = TRegistryNotice::TDamage::TooLarge;
    r.DamageAt = std::max<int64_t>(st.st_size, bytes.size());
    return r;
  }
  r.Complete = true;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
  if (error.error == QJsonParseError::NoError && doc.isObject() && KeysInShape(doc.object())) {
    r.State = TFileRead::TState::Sound;
    r.Keys = doc.object();
    return r;
  }
  r.Bytes = bytes;
  if (bytes.trimmed().isEmpty()) {
    r.Damage = TRegistryNotice::TDamage::Empty;
    return r;
  }
  const TLenientJson lenient = ReadJsonLeniently(bytes);
  r.Damage = lenient.EndsEarly ? TRegistryNotice::TDamage::EndsEarly : TRegistryNotice::TDamage::Damaged;
  r.DamageAt = lenient.FirstDamage >= 0 ? lenient.FirstDamage : -1;
  r.Keys = Salvage(lenient.Value, r.Values);
  return r;
}

// ---- writing it ----

// Instances of the program take turns at the file, so that one's read,
// merge and write is never interleaved with another's: a lock of the folder
// (the file itself is replaced by every write). Holders nested in this
// process (under gFileMutex) share the first one's.
class TFolderLock {
public:
  explicit TFolderLock(const fs::path& folder) {
    if (gLockDepth++ > 0) return;
    gLockFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (gLockFd < 0) return;
    // Another instance holds it for one write. One stopped half way (in a
    // debugger, in a suspended terminal) must not hang this one for ever:
    // the write is atomic without the lock too.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::flock(gLockFd, LOCK_EX | LOCK_NB) != 0) {
      if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > deadline) {
        ::close(gLockFd);
        gLockFd = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ~TFolderLock() {
    if (--gLockDepth > 0 || gLockFd < 0) return;
    ::flock(gLockFd, LOCK_UN);
    ::close(gLockFd);
    gLockFd = -1;
  }
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;
};

bool WriteKeys(const fs::path& file, const QJsonObject& keys, int& error) {
  const QByteArray bytes = QJsonDocument(keys).toJson(QJsonDocument::Indented);
  return WriteFileAtomically(file, std::string_view(bytes.constData(), size_t(bytes.size())),
                             [&error](const TFileWriteFailure& failure) { error = failure.Error; });
}

// A name beside File that nothing has yet, which says what it is and when
// it was put there: "registry.damaged-20250102-103000.json", "-2" before
// the extension for the second in a second.
fs::path AsideName(const fs::path& file, int n) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string name = file.stem().string() + ".damaged-" + stamp;
  if (n > 1) name += "-" + std::to_string(n);
  return file.parent_path() / (name + file.extension().string());
}

bool Taken(const fs::path& name) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(name, ec));
}

enum class TAside { None, Linked, Copied, Moved };

// Keeps the unreadable file whole under a new name beside it, before a
// fresh one takes its place: a second name for the file itself where the
// file system allows one (its own bytes, mode and times, however much of it
// could be read), else a copy of its bytes, else the file itself (through a
// link, the link) moved there.
TAside KeepAside(const fs::path& file, const TFileRead& read, fs::path& keptAs, int& error) {
  std::error_code ec;
  fs::path content = file;
  if (fs::is_symlink(fs::symlink_status(file, ec)))
    if (fs::path target = fs::canonical(file, ec); !ec) content = target;
  error = 0;
  for (int n = 1; n <= 100; ++n) {
    keptAs = AsideName(file, n);
    if (::link(content.c_str(), keptAs.c_str()) == 0) return TAside::Linked;
    if (errno != EEXIST) break;
  }
  error = errno;
  for (int n = 1; n <= 100 && read.Complete; ++n) {
    keptAs = AsideName(file, n);
    if (Taken(keptAs)) continue;
    const std::string_view bytes(read.Bytes.constData(), size_t(read.Bytes.size()));
    if (WriteFileAtomically(keptAs, bytes, [&error](const TFileWriteFailure& f) { error = f.Error; }))
      return TAside::Copied;
    break;
  }
  for (int n = 1; n <= 100; ++n) {
    keptAs = AsideName(file, n);
    if (Taken(keptAs)) continue;
    if (::rename(file.c_str(), keptAs.c_str()) == 0) return TAside::Moved;
    error = errno;
    break;
  }
  return TAside::None;
}

void UndoAside(TAside aside, const fs::path& file, const fs::path& keptAs) {
  if (aside == TAside::Moved)
    ::rename(keptAs.c_str(), file.c_str());
  else if (aside != TAside::None)
    ::unlink(keptAs.c_str());
}

void Notice(TRegistryNotice::TKind kind, const fs::path& file, const TFileRead* read, int error,
            const fs::path& keptAs = {}) {
  TRegistryNotice n;
  n.Kind = kind;
  n.File = file;
  n.KeptAs = keptAs;
  n.Error = error;
  if (read) {
    n.Damage = read->Damage;
    n.DamageAt = read->DamageAt;
    n.ReadError = read->ReadError;
    n.ValuesKept = read->Values;
  }
  gNotices.push_back(std::move(n));
}

// The file's keys. One that cannot be read is kept aside first and a fresh
// file made of what could be read of it; where that cannot be done the
// keys that could be read are given, and Writable is false: nothing may
// replace the file. Under gFileMutex.
QJsonObject FileKeys(bool& writable) {
  writable = true;
  const fs::path file = RegistryFile();
  if (file.empty()) return gUnkeptKeys;
  TFileRead read = ReadSettingsFile(file);
  if (read.State != TFileRead::TState::Damaged) return read.Keys;
  const TFolderLock lock(file.parent_path());
  // Another instance may have dealt with it meanwhile.
  read = ReadSettingsFile(file);
  if (read.State != TFileRead::TState::Damaged) return read.Keys;
  fs::path keptAs;
  int error = 0;
  const TAside aside = KeepAside(file, read, keptAs, error);
  if (aside != TAside::None) {
    if (WriteKeys(file, read.Keys, error)) {
      gToldLeftInPlace = 0;
      Notice(TRegistryNotice::TKind::KeptAside, file, &read, 0, keptAs);
      return read.Keys;
    }
    UndoAside(aside, file, keptAs);
  }
  writable = false;
  if (gToldLeftInPlace != error) {
    gToldLeftInPlace = error;
    Notice(TRegistryNotice::TKind::LeftInPlace, file, &read, error);
  }
  return read.Keys;
}

// What a reader sees: the file with the changes of the open batches over it.
QJsonObject CurrentKeys() {
  bool writable = true;
  QJsonObject keys = FileKeys(writable);
  for (const TKeyChange& change : gPending) Apply(keys, change);
  return keys;
}

// Writes Changes into the file as it is now. Under gFileMutex.
bool WriteChanges(const std::vector<TKeyChange>& changes) {
  const fs::path file = RegistryFile();
  if (file.empty()) {
    for (const TKeyChange& change : changes) Apply(gUnkeptKeys, change);
    return true;
  }
  const fs::path folder = file.parent_path();
  int error = 0;
  std::error_code ec;
  // A new user's config folder may not be there yet.
  if (!folder.empty()) fs::create_directories(folder, ec);
  if (ec) {
    error = ec.value();
  } else {
    const TFolderLock lock(folder);
    bool writable = true;
    QJsonObject keys = FileKeys(writable);
    // The user has heard why already.
    if (!writable) return false;
    for (const TKeyChange& change : changes) Apply(keys, change);
    if (WriteKeys(file, keys, error)) {
      gToldWriteError = 0;
      // What the file holds now is what the run last wrote.
      if (gRunDepth > 0)
        for (const TKeyChange& change : changes)
          for (const auto& [lower, value] : change.Values) gSeen[SeenName(change.Key, lower)] = value;
      return true;
    }
  }
  if (gToldWriteError != error) {
    gToldWriteError = error;
    Notice(TRegistryNotice::TKind::NotSaved, file, nullptr, error);
  }
  return false;
}

}  // namespace

std::vector<TRegistryNotice> TakeRegistryNotices() {
  std::lock_guard lock(gFileMutex);
  std::vector<TRegistryNotice> notices;
  notices.swap(gNotices);
  return notices;
}

std::filesystem::path RegistryFile() {
  if (!FileOverride().empty()) return FileOverride();
  const std::filesystem::path folder = UserConfigFolder();
  return folder.empty() ? folder : folder / "registry.json";
}

std::filesystem::path SetRegistryFile(const std::filesystem::path& file) {
  std::lock_guard lock(gFileMutex);
  std::filesystem::path previous = FileOverride();
  FileOverride() = file;
  gUnkeptKeys = QJsonObject();
  gNotices.clear();
  // Nothing of another file was seen in this one.
  gSeen.clear();
  gToldWriteError = 0;
  gToldLeftInPlace = 0;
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
  if (--gBatchDepth > 0 || gPending.empty()) return FOk;
  const std::vector<TKeyChange> changes = std::move(gPending);
  gPending.clear();
  FOk = WriteChanges(changes);
  return FOk;
}

TRegistryRun::TRegistryRun() {
  std::lock_guard lock(gFileMutex);
  if (gRunDepth++ == 0) gSeen.clear();
}

TRegistryRun::~TRegistryRun() {
  std::lock_guard lock(gFileMutex);
  if (--gRunDepth == 0) gSeen.clear();
}

TRegistry::~TRegistry() { CloseKey(); }

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  CloseKey();
  const std::string path = NormalKey(key);
  QJsonObject keys;
  {
    std::lock_guard lock(gFileMutex);
    keys = CurrentKeys();
  }
  const QString stored = FindKey(keys, path);
  if (stored.isEmpty() && !canCreate) return false;
  FValues.clear();
  FTouched.clear();
  FUnreadable.clear();
  FKey = stored.isEmpty() ? path : stored.toStdString();
  std::vector<std::pair<std::string, std::optional<TValue>>> read;
  const QJsonObject values = keys.value(stored).toObject();
  for (auto it = values.begin(); it != values.end(); ++it) {
    std::optional<TValue> value = DecodeValue(it.key(), it.value());
    if (value) {
      FValues.push_back(*value);
    } else {
      FUnreadable.push_back(Lower(it.key().toStdString()));
      // Seen, as a value of no type: any write changes it.
      value = TValue();
      value->Name = it.key().toStdString();
    }
    read.emplace_back(Lower(it.key().toStdString()), std::move(value));
  }
  {
    std::lock_guard lock(gFileMutex);
    // As this run first read each; what it read or wrote before stands.
    if (gRunDepth > 0)
      for (auto& [lower, value] : read) gSeen.try_emplace(SeenName(FKey, lower), std::move(value));
  }
  FOpen = true;
  FCreated = stored.isEmpty();
  return true;
}

bool TRegistry::CloseKey() {
  if (!FOpen) return true;
  FOpen = false;
  bool ok = true;
  if (FCreated || !FTouched.empty()) {
    std::lock_guard lock(gFileMutex);
    TKeyChange change{FKey, {}};
    for (const std::string& name : FTouched) {
      const TValue* value = Find(name);
      std::optional<TValue> now = value ? std::optional<TValue>(*value) : std::nullopt;
      // Written as this run saw it: no change of this run's.
      if (!SeenAs(FKey, name, now)) change.Values.emplace_back(name, std::move(now));
    }
    if (!FCreated && change.Values.empty()) {
      // Nothing to write.
    } else if (gBatchDepth > 0) {
      gPending.push_back(std::move(change));
    } else {
      ok = WriteChanges({change});
    }
  }
  FCreated = false;
  FValues.clear();
  FTouched.clear();
  FUnreadable.clear();
  FKey.clear();
  return ok;
}

bool TRegistry::KeyExists(const std::string& key) {
  std::lock_guard lock(gFileMutex);
  return !FindKey(CurrentKeys(), NormalKey(key)).isEmpty();
}

const TRegistry::TValue* TRegistry::Find(const std::string& name) const {
  const std::string wanted = Lower(name);
  for (const TValue& value : FValues)
    if (Lower(value.Name) == wanted) return &value;
  return nullptr;
}

void TRegistry::Touch(const std::string& name) {
  const std::string lower = Lower(name);
  FUnreadable.erase(std::remove(FUnreadable.begin(), FUnreadable.end(), lower), FUnreadable.end());
  if (std::find(FTouched.begin(), FTouched.end(), lower) == FTouched.end()) FTouched.push_back(lower);
}

void TRegistry::Put(TValue value) {
  if (!FOpen) return;
  Touch(value.Name);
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

bool TRegistry::ValueUnreadable(const std::string& name) const {
  return std::find(FUnreadable.begin(), FUnreadable.end(), Lower(name)) != FUnreadable.end();
}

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
  // A value stored in a form this program cannot read goes too.
  Touch(name);
  const std::string wanted = Lower(name);
  const auto it =
      std::find_if(FValues.begin(), FValues.end(), [&](const TValue& v) { return Lower(v.Name) == wanted; });
  if (it == FValues.end()) return false;
  FValues.erase(it);
  return true;
}
