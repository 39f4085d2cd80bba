#include "platform/PlatformRegistry.h"

#include <gtest/gtest.h>


#include <climits>
#include <cstdint>
#include <filesystem>

#include "support/TestSupport.h"
#include "support/WriteFaults.h"

using vantorel::test::ReadFileBytes;
using vantorel::test::ScopedFileSizeLimit;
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

TEST_F(RegistryTest, AFileThatCannotBeReadIsNeitherUsedNorReplaced) {
  WriteFileBytes(FDir / "registry.json", "{ not json");
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey("Software\\Vantorel", true));
  EXPECT_EQ(ReadFileBytes(FDir / "registry.json"), "{ not json");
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
