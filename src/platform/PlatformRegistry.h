#pragma once
// The registry without Windows: the keys and values the program keeps under
// HKEY_CURRENT_USER ("Software\Vantorel\...") live in one settings file in
// the user's config folder. Key paths use "\" and, like value names, compare
// without regard to case. Texts are UTF-8. The file is read when a key is
// opened and written, atomically (a temporary file in the same folder, then a
// rename), when a changed key is closed.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

enum class TRegistryDataType { None, String, Integer, Boolean, Float };

// The settings file in use: UserConfigFolder()/registry.json unless set.
std::filesystem::path RegistryFile();
// Points the registry at another file (tests use a temporary folder); an
// empty path goes back to the default. Returns the previous setting.
std::filesystem::path SetRegistryFile(const std::filesystem::path& file);

// While a batch lives, the keys closed (on any thread) are merged into one
// copy of the file, which every key opened meanwhile reads, and the file is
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

class TRegistry {
public:
  TRegistry() = default;
  // Closes the open key, writing what changed.
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  // Key paths are below HKEY_CURRENT_USER, "\"-separated; leading and
  // trailing separators do not count. False when the key does not exist and
  // may not be created, or the file cannot be read.
  bool OpenKey(const std::string& key, bool canCreate);
  // Writes the file when a value changed; false when that failed.
  bool CloseKey();
  bool KeyExists(const std::string& key);
  const std::string& CurrentPath() const { return FKey; }

  bool ValueExists(const std::string& name) const;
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

  bool FOpen = false;
  bool FDirty = false;
  std::string FKey;
  std::vector<TValue> FValues;
};
