#include "platform/PlatformRegistry.h"

#include <gtest/gtest.h>


#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/TestSupport.h"
#include "support/WriteFaults.h"

using vantorel::test::FolderEntries;
using vantorel::test::ReadFileBytes;
using vantorel::test::ScopedEnv;
using vantorel::test::ScopedFileSizeLimit;
using vantorel::test::ScopedOrdinaryFileRights;
using vantorel::test::TempDir;
using vantorel::test::WriteFileBytes;

namespace {

class RegistryTest : public ::testing::Test {
protected:
  void SetUp() override { FPrevious = SetRegistryFile(FDir / "registry.json"); }
  void TearDown() override { SetRegistryFile(FPrevious); }
  TempDir FDir;
  std::filesystem::path FPrevious;
};

TEST_F(RegistryTest, ValuesOfEveryTypeSurviveClosingAndReopening) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel\\Prefs\\", true));
    reg.WriteString("Folder", "/home/ü/Łuty");
    reg.WriteInteger("Size", -33);
    reg.WriteBool("Clip", true);
    reg.WriteFloat("Position", 0.1f);
    ASSERT_TRUE(reg.CloseKey());
  }
  TRegistry reg;
  // Keys and names compare without case; separators at the ends do not count.
  ASSERT_TRUE(reg.OpenKey("software\\VANTOREL\\prefs", false));
  EXPECT_EQ(reg.ReadString("folder"), "/home/ü/Łuty");
  EXPECT_EQ(reg.ReadInteger("Size"), -33);
  EXPECT_TRUE(reg.ReadBool("Clip"));
  EXPECT_EQ(static_cast<float>(reg.ReadFloat("Position")), 0.1f);
  EXPECT_EQ(reg.GetDataType("Size"), TRegistryDataType::Integer);
  // A value of another type gives the fallback.
  EXPECT_EQ(reg.ReadInteger("Folder", 7), 7);
  EXPECT_FALSE(reg.ValueExists("Missing"));
}

// A settings file may hold any number where the program wrote a 32-bit
// integer: whatever is not one is checked before any conversion and counts
// as absent, so the reader's fallback stands.
TEST_F(RegistryTest, StoredNumbersOutsideTheirTypeCountAsAbsent) {
  struct TCase {
    const char* Json;
    bool Kept;
    int32_t Read;
  };
  const TCase cases[] = {
      {R"({"t":"i","v":-2147483648})", true, INT32_MIN},
      {R"({"t":"i","v":2147483647})", true, INT32_MAX},
      {R"({"t":"i","v":2147483648})", false, 77},
      {R"({"t":"i","v":-2147483649})", false, 77},
      {R"({"t":"i","v":1e300})", false, 77},
      {R"({"t":"i","v":-1e300})", false, 77},
      {R"({"t":"i","v":1.5})", false, 77},
      {R"({"t":"i","v":"12"})", false, 77},
      {R"({"t":"i","v":true})", false, 77},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Json);
    WriteFileBytes(FDir / "registry.json", std::string(R"({"Software\\Vantorel":{"WindowHeight":)") + c.Json + "}}");
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", false));
    EXPECT_EQ(reg.ValueExists("WindowHeight"), c.Kept);
    EXPECT_EQ(reg.ReadInteger("WindowHeight", 77), c.Read);
  }
  WriteFileBytes(FDir / "registry.json", R"({"Software\\Vantorel":{"Gamma":{"t":"f","v":1e999}}})");
  // A float too large for a double: the file is refused whole or the value
  // is absent, either way the fallback stands.
  TRegistry reg;
  if (reg.OpenKey("Software\\Vantorel", false)) {
    EXPECT_EQ(reg.ReadFloat("Gamma", 2.2), 2.2);
  }
}

TEST_F(RegistryTest, MissingKeysOpenOnlyWhenCreationIsAllowed) {
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey("Software\\Vantorel\\None", false));
  EXPECT_FALSE(reg.KeyExists("Software\\Vantorel\\None"));
  ASSERT_TRUE(reg.OpenKey("Software\\Vantorel\\None", true));
  ASSERT_TRUE(reg.CloseKey());
  EXPECT_TRUE(reg.KeyExists("Software\\Vantorel\\None"));
}

// Without a home (and no XDG_CONFIG_HOME) there is no settings file: what
// the run writes it reads back while it runs, and nothing is written
// anywhere, least of all in a folder other users share.
TEST_F(RegistryTest, WithoutAHomeTheSettingsLastTheRunAndAreKeptNowhere) {
  SetRegistryFile({});
  ScopedEnv home("HOME", (FDir / "gone").string());
  ScopedEnv config("XDG_CONFIG_HOME", "");
  EXPECT_TRUE(RegistryFile().empty()) << RegistryFile();
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", true));
    reg.WriteInteger("SplitterLeft", 600);
    ASSERT_TRUE(reg.CloseKey());
  }
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", false));
  EXPECT_EQ(reg.ReadInteger("SplitterLeft"), 600);
  EXPECT_TRUE(FolderEntries(FDir.Path()).empty());
  EXPECT_FALSE(std::filesystem::exists("registry.json"));
  EXPECT_TRUE(TakeRegistryNotices().empty());
}

TEST_F(RegistryTest, TwoKeysWrittenInTurnKeepEachOthersValues) {
  TRegistry a, b;
  ASSERT_TRUE(a.OpenKey("Software\\Vantorel\\A", true));
  ASSERT_TRUE(b.OpenKey("Software\\Vantorel\\B", true));
  a.WriteInteger("X", 1);
  b.WriteInteger("Y", 2);
  ASSERT_TRUE(a.CloseKey());
  ASSERT_TRUE(b.CloseKey());
  ASSERT_TRUE(a.OpenKey("Software\\Vantorel\\A", false));
  EXPECT_EQ(a.ReadInteger("X"), 1);
  ASSERT_TRUE(b.OpenKey("Software\\Vantorel\\B", false));
  EXPECT_EQ(b.ReadInteger("Y"), 2);
}

TEST_F(RegistryTest, DeletedValuesAreGoneAfterReopening) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Vantorel\\Recent", true));
  reg.WriteString("RecentFileImages1", "a");
  reg.WriteString("RecentFileImages2", "b");
  ASSERT_TRUE(reg.CloseKey());
  ASSERT_TRUE(reg.OpenKey("Software\\Vantorel\\Recent", false));
  EXPECT_TRUE(reg.DeleteValue("RecentFileImages2"));
  EXPECT_FALSE(reg.DeleteValue("RecentFileImages9"));
  ASSERT_TRUE(reg.CloseKey());
  ASSERT_TRUE(reg.OpenKey("Software\\Vantorel\\Recent", false));
  EXPECT_EQ(reg.GetValueNames(), std::vector<std::string>{"RecentFileImages1"});
}

// A settings file as a run of the program leaves it: two keys, values of
// every type, texts that need escapes. Each value's name is its own in the
// whole file.
struct TSampleValue {
  std::string Key, Name;
  TRegistryDataType Type;
  std::string Text;
  int32_t Integer;
};

std::vector<TSampleValue> SampleValues() {
  std::vector<TSampleValue> values;
  const char* keys[] = {"Software\\Vantorel", "Software\\Vantorel\\Recent"};
  for (int i = 0; i < 24; ++i) {
    TSampleValue v{keys[i % 3 == 2 ? 1 : 0], "Value" + std::to_string(100 + i), TRegistryDataType::None, {}, 0};
    switch (i % 4) {
      case 0:
        v.Type = TRegistryDataType::String;
        v.Text = "/home/ü/\"quoted\" \\ path " + std::to_string(i);
        break;
      case 1:
        v.Type = TRegistryDataType::Integer;
        v.Integer = i * 1000 - 7000;
        break;
      case 2:
        v.Type = TRegistryDataType::Boolean;
        v.Integer = i % 8 == 2;
        break;
      default:
        v.Type = TRegistryDataType::Float;
        v.Integer = i;
        break;
    }
    values.push_back(v);
  }
  return values;
}

void WriteSample(const std::vector<TSampleValue>& values) {
  for (const TSampleValue& v : values) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(v.Key, true));
    switch (v.Type) {
      case TRegistryDataType::String:
        reg.WriteString(v.Name, v.Text);
        break;
      case TRegistryDataType::Integer:
        reg.WriteInteger(v.Name, v.Integer);
        break;
      case TRegistryDataType::Boolean:
        reg.WriteBool(v.Name, v.Integer != 0);
        break;
      default:
        reg.WriteFloat(v.Name, v.Integer + 0.25);
        break;
    }
    ASSERT_TRUE(reg.CloseKey());
  }
}

// Whether the value reads back as written; false when it is absent.
bool ReadsBack(const TSampleValue& v) {
  TRegistry reg;
  if (!reg.OpenKey(v.Key, false) || reg.GetDataType(v.Name) != v.Type) return false;
  switch (v.Type) {
    case TRegistryDataType::String:
      return reg.ReadString(v.Name) == v.Text;
    case TRegistryDataType::Integer:
      return reg.ReadInteger(v.Name) == v.Integer;
    case TRegistryDataType::Boolean:
      return reg.ReadBool(v.Name) == (v.Integer != 0);
    default:
      return reg.ReadFloat(v.Name) == v.Integer + 0.25;
  }
}

// Where the value's entry ends in the file's text: the line end after the
// value itself, which a file cut after it still holds whole.
size_t EntryEnd(const std::string& text, const TSampleValue& v) {
  const size_t at = text.find("\"" + v.Name + "\": {");
  return at == std::string::npos ? std::string::npos : text.find('\n', text.find("\"v\": ", at));
}

// The line of the file's text that holds the byte At, with its line end.
std::pair<size_t, size_t> LineAt(const std::string& text, size_t at) {
  const size_t begin = text.rfind('\n', at) + 1;
  return {begin, text.find('\n', at) + 1 - begin};
}

std::string Replaced(std::string text, std::pair<size_t, size_t> range, const std::string& by) {
  return text.replace(range.first, range.second, by);
}

// A file that cannot be read, however it was damaged, is kept aside whole
// under a new name beside it, which the one notice names; a fresh file
// takes its place with every value that could still be read of it, and the
// program reads and writes that from then on, without another notice.
TEST_F(RegistryTest, AFileThatCannotBeReadIsKeptAsideAndWhatCanBeReadIsTakenOver) {
  using TDamage = TRegistryNotice::TDamage;
  const std::vector<TSampleValue> values = SampleValues();
  WriteSample(values);
  const std::string sound = ReadFileBytes(FDir / "registry.json");
  ASSERT_GT(sound.size(), 1000u);
  const TSampleValue& middle = values[10];  // a Boolean of the first key
  const TSampleValue& named = values[13];   // an integer of the first key
  struct TCase {
    std::string What;
    std::string Text;
    TDamage Damage;
    std::function<bool(const TSampleValue&)> Lost;
  };
  std::vector<TCase> cases;
  for (const size_t cut : {size_t(1), sound.size() / 4, sound.size() / 2, sound.size() * 3 / 4, sound.size() - 2})
    cases.push_back({"cut after " + std::to_string(cut) + " bytes", sound.substr(0, cut), TDamage::EndsEarly,
                     [&sound, cut](const TSampleValue& v) { return EntryEnd(sound, v) >= cut; }});
  const auto none = [](const TSampleValue&) { return false; };
  const auto all = [](const TSampleValue&) { return true; };
  cases.push_back({"emptied", "", TDamage::Empty, all});
  cases.push_back({"blank", "\n\n  \n", TDamage::Empty, all});
  std::string noise(sound.size(), '\0');
  std::mt19937 random(5);
  for (char& c : noise) c = char(random());
  cases.push_back({"random bytes", noise, TDamage::Damaged, all});
  cases.push_back({"another kind of file", "<?xml version=\"1.0\"?>\n<settings/>\n", TDamage::Damaged, all});
  // Deeper than any reader's stack would take, one level a byte.
  cases.push_back({"nested beyond any file", "{\"a\": " + std::string(1000000, '['), TDamage::Damaged, all});
  cases.push_back({"a value's line overwritten",
                   Replaced(sound, LineAt(sound, EntryEnd(sound, middle) - 1),
                            "\x01\x7f garbage\n"),
                   TDamage::Damaged, [&](const TSampleValue& v) { return v.Name == middle.Name; }});
  cases.push_back({"a value's name overwritten",
                   Replaced(sound, LineAt(sound, sound.find("\"" + named.Name + "\"")), "        Value#13\": {\n"),
                   TDamage::Damaged, [&](const TSampleValue& v) { return v.Name == named.Name; }});
  cases.push_back({"a comma lost by a hand edit", Replaced(sound, {sound.find("},", EntryEnd(sound, middle)) + 1, 1}, ""),
                   TDamage::Damaged, none});
  cases.push_back({"a key that holds no values", "{\"Broken\": 5," + sound.substr(1), TDamage::Damaged, none});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::filesystem::remove_all(FDir.Path());
    std::filesystem::create_directory(FDir.Path());
    WriteFileBytes(FDir / "registry.json", c.Text);
    TakeRegistryNotices();

    size_t kept = 0;
    for (const TSampleValue& v : values) {
      EXPECT_EQ(ReadsBack(v), !c.Lost(v)) << v.Name;
      kept += c.Lost(v) ? 0 : 1;
    }
    const std::vector<TRegistryNotice> notices = TakeRegistryNotices();
    ASSERT_EQ(notices.size(), 1u);
    const TRegistryNotice& n = notices[0];
    EXPECT_EQ(n.Kind, TRegistryNotice::TKind::KeptAside);
    EXPECT_EQ(n.File, FDir / "registry.json");
    EXPECT_EQ(n.Damage, c.Damage);
    if (c.Damage == TDamage::EndsEarly) {
      EXPECT_EQ(n.DamageAt, int64_t(c.Text.size()));
    }
    EXPECT_EQ(n.ValuesKept, kept);
    // Beside the file, named as what it is, and whole.
    EXPECT_EQ(n.KeptAs.parent_path(), FDir.Path());
    EXPECT_EQ(n.KeptAs.filename().string().rfind("registry.damaged-", 0), 0u) << n.KeptAs;
    EXPECT_EQ(n.KeptAs.extension(), ".json");
    EXPECT_EQ(ReadFileBytes(n.KeptAs), c.Text);
    EXPECT_EQ(FolderEntries(FDir.Path()),
              (std::set<std::string>{"registry.json", n.KeptAs.filename().string()}));

    // The fresh file is read and written as any other.
    {
      TRegistry reg;
      ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", true));
      reg.WriteInteger("Afterwards", 42);
      EXPECT_TRUE(reg.CloseKey());
    }
    for (const TSampleValue& v : values) EXPECT_EQ(ReadsBack(v), !c.Lost(v)) << v.Name;
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", false));
    EXPECT_EQ(reg.ReadInteger("Afterwards"), 42);
    EXPECT_TRUE(TakeRegistryNotices().empty());
    EXPECT_EQ(ReadFileBytes(n.KeptAs), c.Text);
  }
}

// Values the program cannot read (of a type it does not know, or not of
// their tag's type) are ignored when read, and stay as they are when the
// key they are in is written: a newer release's settings survive an older
// release's run.
TEST_F(RegistryTest, ValuesThisProgramCannotReadStayInTheFile) {
  const std::string odd = R"({"t":"i","v":"twelve"})";
  const std::string future = R"({"t":"q","v":[1,2]})";
  const std::string half = R"({"t":"b"})";
  WriteFileBytes(FDir / "registry.json", R"({"Software\\Vantorel":{"Known":{"t":"i","v":1},"Odd":)" + odd +
                                             R"(,"Future":)" + future + R"(,"Half":)" + half +
                                             R"(},"Other":{"X":{"t":"s","v":"x"}}})");
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", false));
    for (const char* name : {"Odd", "Future", "Half"}) {
      EXPECT_FALSE(reg.ValueExists(name)) << name;
      EXPECT_EQ(reg.ReadInteger(name, 5), 5) << name;
    }
    reg.WriteInteger("Known", 2);
    ASSERT_TRUE(reg.CloseKey());
  }
  const QJsonObject stored = QJsonDocument::fromJson(QByteArray::fromStdString(ReadFileBytes(FDir / "registry.json")))
                                 .object()
                                 .value("Software\\Vantorel")
                                 .toObject();
  const auto json = [](const std::string& text) { return QJsonDocument::fromJson(QByteArray::fromStdString(text)); };
  EXPECT_EQ(QJsonDocument(stored.value("Odd").toObject()), json(odd));
  EXPECT_EQ(QJsonDocument(stored.value("Future").toObject()), json(future));
  EXPECT_EQ(QJsonDocument(stored.value("Half").toObject()), json(half));
  EXPECT_EQ(stored.value("Known").toObject().value("v").toInt(), 2);
  EXPECT_TRUE(TakeRegistryNotices().empty());
  // Deleted by name, whatever it holds.
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", false));
  EXPECT_FALSE(reg.DeleteValue("Odd"));
  ASSERT_TRUE(reg.CloseKey());
  EXPECT_EQ(ReadFileBytes(FDir / "registry.json").find("twelve"), std::string::npos);
  ASSERT_TRUE(reg.OpenKey("Other", false));
  EXPECT_EQ(reg.ReadString("X"), "x");
}

// A write that cannot complete (a full disk, a folder or a file the user
// may not write, a folder that cannot be made) leaves the file exactly as it
// was and nothing of its own behind, and the user hears of it once: a second
// failure for the same reason is no news, a success ends it, and a failure
// after that is news again.
TEST_F(RegistryTest, AWriteThatCannotCompleteLeavesTheFileAndIsToldOnce) {
  namespace fs = std::filesystem;
  WriteSample(SampleValues());
  const fs::path folder = FDir.Path();
  const std::string before = ReadFileBytes(folder / "registry.json");
  const fs::path locked = folder / "locked";
  struct TCase {
    std::string What;
    fs::path File;
    int Error;
    rlim_t SizeLimit;  // 0: the user's own rights instead of root's
    std::function<void()> Fault;
  };
  const std::vector<TCase> cases = {
      // Smaller than the writer's buffer: such a write once failed only when
      // the buffer was flushed, and the file was replaced all the same.
      {"a file-size limit below the new file's size", folder / "registry.json", EFBIG, before.size() / 2, [] {}},
      {"a read-only folder", folder / "registry.json", EACCES, 0,
       [&] { fs::permissions(folder, fs::perms(0555)); }},
      {"a read-only file", folder / "registry.json", EACCES, 0,
       [&] { fs::permissions(folder / "registry.json", fs::perms(0444)); }},
      {"a folder that cannot be made", locked / "Vantorel" / "registry.json", EACCES, 0, [&] {
         fs::remove_all(locked);
         fs::create_directory(locked);
         fs::permissions(locked, fs::perms(0555));
       }},
  };
  const auto lift = [&] {
    fs::permissions(folder, fs::perms(0755));
    fs::permissions(folder / "registry.json", fs::perms(0644));
    if (fs::exists(locked)) fs::permissions(locked, fs::perms(0755));
  };
  const auto write = [](const std::string& value) {
    TRegistry reg;
    if (!reg.OpenKey("Software\\Vantorel", true)) return false;
    reg.WriteString("Added", value);
    return reg.CloseKey();
  };
  // Under the fault: the size limit, or the rights of an ordinary user.
  struct THeldFault {
    explicit THeldFault(const TCase& c) {
      c.Fault();
      if (c.SizeLimit)
        Limit.emplace(c.SizeLimit);
      else
        Rights.emplace();
    }
    std::optional<ScopedFileSizeLimit> Limit;
    std::optional<ScopedOrdinaryFileRights> Rights;
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    SetRegistryFile(c.File);
    std::vector<TRegistryNotice> notices;
    {
      const THeldFault fault(c);
      // Where the write would have put its temporary file, or its folder.
      const fs::path watched = fs::exists(c.File.parent_path()) ? c.File.parent_path() : c.File.parent_path().parent_path();
      const std::set<std::string> entries = FolderEntries(watched);
      EXPECT_FALSE(write(std::string(600, 'a')));
      notices = TakeRegistryNotices();
      EXPECT_FALSE(write(std::string(600, 'b')));
      EXPECT_TRUE(TakeRegistryNotices().empty()) << "told twice";
      EXPECT_EQ(FolderEntries(watched), entries);
    }
    lift();
    EXPECT_EQ(ReadFileBytes(folder / "registry.json"), before);
    EXPECT_EQ(FolderEntries(folder).count("registry.json"), 1u);
    for (const std::string& name : FolderEntries(folder)) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].Kind, TRegistryNotice::TKind::NotSaved);
    EXPECT_EQ(notices[0].File, c.File);
    EXPECT_EQ(notices[0].Error, c.Error) << std::strerror(notices[0].Error);
    // The fault gone, the write goes through; back, it is told again.
    EXPECT_TRUE(write("fine"));
    EXPECT_TRUE(TakeRegistryNotices().empty());
    {
      const THeldFault fault(c);
      EXPECT_FALSE(write(std::string(600, 'c')));
    }
    lift();
    EXPECT_EQ(TakeRegistryNotices().size(), 1u);
    fs::remove_all(locked);
    WriteFileBytes(folder / "registry.json", before);
  }
}

// Two instances of the program write the same file at the same time: each
// key and value either closed stays in it, and it is whole at every moment.
TEST_F(RegistryTest, TwoInstancesWritingAtOnceLoseNothingOfEachOther) {
  constexpr int kWrites = 40;
  const auto instance = [](int which) {
    for (int i = 0; i < kWrites; ++i) {
      TRegistry reg;
      if (!reg.OpenKey("Software\\Vantorel", true)) return 1;
      reg.WriteInteger("Instance" + std::to_string(which) + "Value" + std::to_string(i), i);
      if (!reg.CloseKey()) return 2;
      if (!reg.OpenKey("Software\\Vantorel\\Instance" + std::to_string(which) + "Key" + std::to_string(i), true))
        return 3;
      if (!reg.CloseKey()) return 4;
      if (!TakeRegistryNotices().empty()) return 5;
    }
    return 0;
  };
  pid_t children[2];
  for (int which = 0; which < 2; ++which) {
    children[which] = fork();
    ASSERT_GE(children[which], 0);
    if (children[which] == 0) _exit(instance(which));
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", false));
  for (int which = 0; which < 2; ++which)
    for (int i = 0; i < kWrites; ++i) {
      const std::string name = "Instance" + std::to_string(which) + "Value" + std::to_string(i);
      EXPECT_EQ(reg.ReadInteger(name, -1), i) << name;
      EXPECT_TRUE(reg.KeyExists("Software\\Vantorel\\Instance" + std::to_string(which) + "Key" + std::to_string(i)));
    }
  EXPECT_TRUE(TakeRegistryNotices().empty());
  EXPECT_EQ(FolderEntries(FDir.Path()), std::set<std::string>{"registry.json"});
}

// The settings file kept elsewhere through a link (a folder of the user's
// own files under version control): writes replace what the link points
// to, and a damaged one is kept aside beside the link, where the user looks,
// the link left in place. A folder not there yet is made by the first write.
TEST_F(RegistryTest, ALinkedFileStaysLinkedAndAMissingFolderIsMade) {
  std::filesystem::create_directories(FDir / "dotfiles");
  std::filesystem::create_directories(FDir / "config" / "Vantorel");
  const std::filesystem::path real = FDir / "dotfiles" / "registry.json";
  const std::filesystem::path link = FDir / "config" / "Vantorel" / "registry.json";
  SetRegistryFile(link);
  WriteFileBytes(real, "{}");
  std::filesystem::create_symlink(real, link);
  const std::vector<TSampleValue> values = SampleValues();
  WriteSample(values);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(FolderEntries(FDir / "dotfiles"), std::set<std::string>{"registry.json"});
  const std::string sound = ReadFileBytes(real);
  WriteFileBytes(real, sound.substr(0, sound.size() / 2));
  for (const TSampleValue& v : values)
    EXPECT_EQ(ReadsBack(v), EntryEnd(sound, v) < sound.size() / 2) << v.Name;
  const std::vector<TRegistryNotice> notices = TakeRegistryNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].KeptAs.parent_path(), link.parent_path());
  EXPECT_EQ(ReadFileBytes(notices[0].KeptAs), sound.substr(0, sound.size() / 2));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(std::filesystem::read_symlink(link), real);
  EXPECT_TRUE(QJsonDocument::fromJson(QByteArray::fromStdString(ReadFileBytes(real))).isObject());

  SetRegistryFile(FDir / "new" / "deeper" / "registry.json");
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", true));
  reg.WriteInteger("First", 1);
  EXPECT_TRUE(reg.CloseKey());
  EXPECT_TRUE(std::filesystem::is_regular_file(FDir / "new" / "deeper" / "registry.json"));
  EXPECT_TRUE(TakeRegistryNotices().empty());
}

// A damaged file that cannot be kept aside (its folder is read-only) is
// read for what it still holds, left as it is, never written over, and told
// of once.
TEST_F(RegistryTest, ADamagedFileThatCannotBeKeptAsideIsLeftAsItIs) {
  const std::vector<TSampleValue> values = SampleValues();
  WriteSample(values);
  const std::string sound = ReadFileBytes(FDir / "registry.json");
  const std::string cut = sound.substr(0, sound.size() * 3 / 4);
  WriteFileBytes(FDir / "registry.json", cut);
  std::filesystem::permissions(FDir.Path(), std::filesystem::perms(0555));
  std::vector<TRegistryNotice> notices;
  {
    const ScopedOrdinaryFileRights rights;
    for (const TSampleValue& v : values)
      EXPECT_EQ(ReadsBack(v), EntryEnd(sound, v) < cut.size()) << v.Name;
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", true));
    reg.WriteInteger("Changed", 1);
    EXPECT_FALSE(reg.CloseKey());
    notices = TakeRegistryNotices();
  }
  std::filesystem::permissions(FDir.Path(), std::filesystem::perms(0755));
  EXPECT_EQ(ReadFileBytes(FDir / "registry.json"), cut);
  EXPECT_EQ(FolderEntries(FDir.Path()), std::set<std::string>{"registry.json"});
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].Kind, TRegistryNotice::TKind::LeftInPlace);
  EXPECT_EQ(notices[0].Damage, TRegistryNotice::TDamage::EndsEarly);
  EXPECT_EQ(notices[0].Error, EACCES);
  // Once the folder may be written, it is kept aside as any other.
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", false));
  notices = TakeRegistryNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].Kind, TRegistryNotice::TKind::KeptAside);
  EXPECT_EQ(ReadFileBytes(notices[0].KeptAs), cut);
}

TEST_F(RegistryTest, AWriteThatCannotFinishLeavesThePreviousFile) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", true));
    reg.WriteInteger("Kept", 5);
  }
  const std::string before = ReadFileBytes(FDir / "registry.json");
  // A file-size limit stops the write half way, whatever the user's rights.
  bool closed = true;
  {
    const ScopedFileSizeLimit limit(4096);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", false));
    reg.WriteString("Big", std::string(100000, 'x'));
    closed = reg.CloseKey();
  }
  EXPECT_FALSE(closed);
  EXPECT_EQ(ReadFileBytes(FDir / "registry.json"), before);
  // No temporary file is left behind.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(FDir.Path())) ++files;
  EXPECT_EQ(files, 1);
}

}  // namespace

// Keys closed while a batch lives reach the file in one write when the last
// (outermost) batch ends; until then the file is as it was, and keys opened
// meanwhile read what was closed. A batch whose write cannot finish says so
// and leaves the previous file.
TEST_F(RegistryTest, KeysClosedInABatchReachTheFileInOneWriteAtItsEnd) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", true));
    reg.WriteInteger("Kept", 5);
  }
  const std::string before = ReadFileBytes(FDir / "registry.json");
  TRegistryWriteBatch outer;
  {
    TRegistryWriteBatch inner;
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", false));
    reg.WriteInteger("First", 1);
    ASSERT_TRUE(reg.CloseKey());
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel\\Recent", true));
    reg.WriteString("Second", "two");
    ASSERT_TRUE(reg.CloseKey());
    EXPECT_TRUE(inner.Finish());
  }
  EXPECT_EQ(ReadFileBytes(FDir / "registry.json"), before);
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", false));
    EXPECT_EQ(reg.ReadInteger("First", 0), 1);
    EXPECT_EQ(reg.ReadInteger("Kept", 0), 5);
  }
  EXPECT_TRUE(outer.Finish());
  EXPECT_TRUE(outer.Finish());
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Vantorel\\Recent", false));
  EXPECT_EQ(reg.ReadString("Second", ""), "two");
  ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", false));
  EXPECT_EQ(reg.ReadInteger("First", 0), 1);
  reg.CloseKey();

  const std::string written = ReadFileBytes(FDir / "registry.json");
  bool finished = true;
  {
    const ScopedFileSizeLimit limit(4096);
    TRegistryWriteBatch batch;
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", false));
    reg.WriteString("Big", std::string(100000, 'x'));
    EXPECT_TRUE(reg.CloseKey());
    finished = batch.Finish();
  }
  EXPECT_FALSE(finished);
  EXPECT_EQ(ReadFileBytes(FDir / "registry.json"), written);
}

namespace {

// The value named Name of the key "Software\Vantorel" as another copy of
// the program saves it meanwhile, straight into the file: Json is the
// value's stored form, none to take it out.
void SaveAsAnotherCopy(const std::filesystem::path& file, const char* name, const std::optional<std::string>& json) {
  QJsonObject keys = QJsonDocument::fromJson(QByteArray::fromStdString(ReadFileBytes(file))).object();
  QJsonObject values = keys.value("Software\\Vantorel").toObject();
  if (json)
    values.insert(name,
                  QJsonDocument::fromJson(QByteArray::fromStdString(R"({"x":)" + *json + "}")).object().value("x"));
  else
    values.remove(name);
  keys.insert("Software\\Vantorel", values);
  WriteFileBytes(file, QJsonDocument(keys).toJson().toStdString());
}

std::string Integer(int v) { return R"({"t":"i","v":)" + std::to_string(v) + "}"; }

// Two copies of the program run on one settings file. This one reads its
// settings as it starts, the other saves some of its own meanwhile, and
// this one then saves all of its settings, as it does when it quits (and
// once more later): what it changed reaches the file, and what it left as
// it read it does not put back what the other saved. Without a run of the
// program every value written is written.
TEST_F(RegistryTest, ARunWritesOnlyWhatItChangedOverWhatAnotherCopySaved) {
  struct TCase {
    const char* What;
    std::optional<std::string> AtStart;
    std::optional<std::string> Other;
    // What this run writes at each save (none: it deletes the value).
    std::vector<std::optional<int>> Saves;
    std::optional<int> Stored;
    bool InARun = true;
  };
  const TCase cases[] = {
      {"left as read, changed by the other", Integer(1), Integer(2), {1}, 2},
      {"left as read, deleted by the other", Integer(1), std::nullopt, {1}, std::nullopt},
      {"changed here, and by the other", Integer(1), Integer(2), {3}, 3},
      {"changed here alone", Integer(1), Integer(1), {3}, 3},
      {"deleted here", Integer(1), Integer(1), {std::nullopt}, std::nullopt},
      {"deleted here, changed by the other", Integer(1), Integer(2), {std::nullopt}, std::nullopt},
      {"not there as this run started", std::nullopt, Integer(2), {3}, 3},
      {"damaged as this run read it", R"({"t":"i","v":"x"})", R"({"t":"i","v":"x"})", {1}, 1},
      {"of another type as this run read it", R"({"t":"s","v":"1"})", R"({"t":"s","v":"1"})", {1}, 1},
      // Written once, it is this run's as written: saved again unchanged,
      // what the other saved after it stays.
      {"saved twice, changed by the other in between", Integer(1), Integer(1), {3, 3}, 4},
      {"left as read, outside a run", Integer(1), Integer(2), {1}, 1, false},
  };
  const std::filesystem::path file = FDir / "registry.json";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    WriteFileBytes(file, R"({"Software\\Vantorel":{"Other":{"t":"i","v":7}}})");
    SaveAsAnotherCopy(file, "Value", c.AtStart);
    std::optional<TRegistryRun> run;
    if (c.InARun) run.emplace();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", false));
    reg.CloseKey();
    bool first = true;
    for (const std::optional<int>& save : c.Saves) {
      if (first)
        SaveAsAnotherCopy(file, "Value", c.Other);
      else
        SaveAsAnotherCopy(file, "Value", Integer(4));
      first = false;
      ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", false));
      if (save)
        reg.WriteInteger("Value", *save);
      else
        reg.DeleteValue("Value");
      reg.WriteInteger("Other", 7);
      ASSERT_TRUE(reg.CloseKey());
    }
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", false));
    EXPECT_EQ(reg.ValueExists("Value"), c.Stored.has_value());
    if (c.Stored) {
      EXPECT_EQ(reg.ReadInteger("Value", -1), *c.Stored);
    }
    EXPECT_EQ(reg.ReadInteger("Other", -1), 7);
  }
}

// A value held in a form no write of the program makes is told apart from
// one that is not there: a reader may refuse what it belongs to. (A value
// that is no object at all makes the file one the program cannot read.)
TEST_F(RegistryTest, AValueHeldInAFormNoWriteMakesIsToldOfAsUnreadable) {
  WriteFileBytes(FDir / "registry.json",
                 R"({"Software\\Vantorel":{"Sound":{"t":"i","v":1},"Word":{"t":"i","v":"x"},)"
                 R"("Listed":{"t":"s","v":[1]},"Nothing":{"t":"b","v":null},"Untagged":{"v":2}}})");
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", false));
  EXPECT_FALSE(reg.ValueUnreadable("Sound"));
  EXPECT_FALSE(reg.ValueUnreadable("Missing"));
  for (const char* name : {"Word", "listed", "Nothing", "Untagged"}) {
    EXPECT_TRUE(reg.ValueUnreadable(name)) << name;
    EXPECT_FALSE(reg.ValueExists(name)) << name;
  }
  // Written, it is the program's again.
  reg.WriteInteger("Word", 3);
  EXPECT_FALSE(reg.ValueUnreadable("Word"));
}

}  // namespace
