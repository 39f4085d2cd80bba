#pragma once
// The registry without Windows: the keys and values the program keeps under
// HKEY_CURRENT_USER ("Software\Vantorel\...") live in one settings file in
// the user's config folder. Key paths use "\" and, like value names, compare
// without regard to case. Texts are UTF-8.
//
// The file is read when a key is opened. A key closed with changes writes
// them into the file as it is then (another instance of the program may have
// written it meanwhile; the instances take turns through a lock on the
// folder), and only the values it changed: values this program does not
// know, or cannot read, stay as they are. Every write is atomic (a temporary
// file beside it, flushed to the disk, then renamed over it; through a
// symbolic link, its target), so a failed write leaves the previous file
// whole.
//
// A file that cannot be read (empty, cut short, damaged, unreadable) is
// never written over: it is kept aside under a new name beside it, what can
// still be read of it is taken over into a fresh file, and the program goes
// on with that. Where it cannot be kept aside it is left as it is and
// nothing is written over it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

enum class TRegistryDataType { None, String, Integer, Boolean, Float };

// What became of the settings file that its user should hear of. The store
// keeps them until the program takes them (TakeRegistryNotices) and words
// them; each happens once: a write that fails again for the same reason is
// no new notice until one has succeeded.
struct TRegistryNotice {
  enum class TKind {
    KeptAside,    // the file could not be read: it lies at KeptAs now, and
                  // a fresh file holds what could still be read of it
    LeftInPlace,  // the file could not be read, nor kept aside (Error): it
                  // stays as it is and nothing is written over it
    NotSaved      // a write could not complete (Error): the file is as it was
  };
  enum class TDamage {
    None,
    Empty,
    EndsEarly,   // cut short after DamageAt bytes
    Damaged,     // not what the program writes, from byte DamageAt on
    TooLarge,    // larger than any settings file (DamageAt bytes)
    Unreadable   // it could not be read at all (ReadError)
  };
  TKind Kind = TKind::NotSaved;
  std::filesystem::path File;
  std::filesystem::path KeptAs;
  TDamage Damage = TDamage::None;
  int64_t DamageAt = -1;
  int ReadError = 0;
  // errno of the keeping aside (LeftInPlace) or of the write (NotSaved).
  int Error = 0;
  // The values taken over from the file that could not be read.
  size_t ValuesKept = 0;
};

// The notices since the last call, oldest first.
std::vector<TRegistryNotice> TakeRegistryNotices();

// The settings file in use: UserConfigFolder()/registry.json unless set.
// Empty where the user has no config folder (no home): the settings are
// then the defaults and what the run changes, and nothing is kept.
std::filesystem::path RegistryFile();
// Points the registry at another file (tests use a temporary folder); an
// empty path goes back to the default. Returns the previous setting. The
// notices of the file left behind go with it.
std::filesystem::path SetRegistryFile(const std::filesystem::path& file);

// While a batch lives, the changes of the keys closed (on any thread) are
// held, every key opened meanwhile reads them over the file, and the file is
// written once, when the last batch finishes: saving all the settings
// writes and syncs it once rather than once a key.
class TRegistryWriteBatch {
public:
  TRegistryWriteBatch();
  ~TRegistryWriteBatch();
  TRegistryWriteBatch(const TRegistryWriteBatch&) = delete;
  TRegistryWriteBatch& operator=(const TRegistryWriteBatch&) = delete;
  // Ends the batch (later calls do nothing); the last batch to end writes
  // what was closed in it. False when that write failed.
  bool Finish();

private:
  bool FOpen = true;
  bool FOk = true;
};

// One run of the program, from its start to its end. While it lives the
// store remembers each value of the settings file as this run first read
// it, or last wrote it, and a key closed writes only the values that differ
// from that: a value written as this run saw it is no change of this run's
// and leaves the file as it is. So a copy of the program that runs beside
// another on the same settings never puts back, as it quits, what it read
// at its start over what the other saved meanwhile. (A value this run never
// read it writes.) Without a run every value written is written.
class TRegistryRun {
public:
  TRegistryRun();
  ~TRegistryRun();
  TRegistryRun(const TRegistryRun&) = delete;
  TRegistryRun& operator=(const TRegistryRun&) = delete;
};

class TRegistry {
public:
  TRegistry() = default;
  // Closes the open key, writing what changed.
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  // Key paths are below HKEY_CURRENT_USER, "\"-separated; leading and
  // trailing separators do not count. False when the key does not exist and
  // may not be created. A file that cannot be read gives what could still
  // be read of it.
  bool OpenKey(const std::string& key, bool canCreate);
  // Writes the values changed into the file; false when that failed (or,
  // in a batch, when the batch's write does).
  bool CloseKey();
  bool KeyExists(const std::string& key);
  const std::string& CurrentPath() const { return FKey; }

  bool ValueExists(const std::string& name) const;
  // Whether the key holds a value of that name in a form no write of the
  // program makes (another type under its tag, a number no write makes,
  // no tagged value at all): damaged, where ValueExists tells of none.
  bool ValueUnreadable(const std::string& name) const;
  TRegistryDataType GetDataType(const std::string& name) const;
  std::vector<std::string> GetValueNames() const;
  // A missing value, or one of another type, gives the fallback. So does a
  // value the file holds in a form no write makes: an integer that is not a
  // whole number within 32 bits, a float that is not finite.
  std::string ReadString(const std::string& name, const std::string& fallback = {}) const;
  int32_t ReadInteger(const std::string& name, int32_t fallback = 0) const;
  bool ReadBool(const std::string& name, bool fallback = false) const;
  double ReadFloat(const std::string& name, double fallback = 0) const;
  // Without an open key the writes do nothing.
  void WriteString(const std::string& name, const std::string& value);
  void WriteInteger(const std::string& name, int32_t value);
  void WriteBool(const std::string& name, bool value);
  void WriteFloat(const std::string& name, double value);
  bool DeleteValue(const std::string& name);

  struct TValue {
    std::string Name;
    TRegistryDataType Type = TRegistryDataType::None;
    std::string Text;
    int64_t Integer = 0;
    double Float = 0;
  };

private:
  const TValue* Find(const std::string& name) const;
  void Put(TValue value);
  void Touch(const std::string& name);

  bool FOpen = false;
  // The key was made by this opening: it is written even without values.
  bool FCreated = false;
  std::string FKey;
  std::vector<TValue> FValues;
  // The names (lower case) written or deleted since the key was opened.
  std::vector<std::string> FTouched;
  // The names (lower case) of the values held in a form no write makes.
  std::vector<std::string> FUnreadable;
};
