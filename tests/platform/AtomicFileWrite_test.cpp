/*
 * Exercises WriteFileAtomically on a real folder: a write either puts the whole new content in
 * place or leaves the folder as it was and reports why. A test writes in the fixture's folder,
 * then compares file bytes, the folder listing and the reports gathered through Recorder. The
 * listing is what exposes a forgotten temporary file. Reports pile up in FFailures, so loops over
 * failing cases clear it before each one.
 */
#include "platform/AtomicFileWrite.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "support/WriteFaults.h"

using vantorel::test::FolderEntries;
using vantorel::test::ReadFileBytes;
using vantorel::test::RunWithoutPrivileges;
using vantorel::test::ScopedFileSizeLimit;
using vantorel::test::TempDir;
using vantorel::test::WriteFileBytes;

namespace fs = std::filesystem;

namespace {

using TNames = std::set<std::string>;

// Bytes that show a partial or shifted copy at once.
std::string Pattern(size_t size, unsigned seed) {
  std::string s(size, '\0');
  // 131 is odd, so the 256 bytes of a block all differ, and i >> 8 moves each block on by one:
  // with seed 1, byte 0 is 7 and byte 256 is 8. Data shifted by one block still compares unequal.
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
  return s;
}

// The three forms of the writer, each writing Data to File.
struct FormCase {
  const char* Name;
  bool (*Write)(const fs::path& file, const std::string& data, const TFileWriteFailureProc& onFailure);
};

const FormCase kForms[] = {
    {"buffer", [](const fs::path& f, const std::string& d,
                  const TFileWriteFailureProc& e) { return WriteFileAtomically(f, d.data(), d.size(), e); }},
    {"string", [](const fs::path& f, const std::string& d,
                  const TFileWriteFailureProc& e) { return WriteFileAtomically(f, std::string_view(d), e); }},
    {"stream in pieces",
     [](const fs::path& f, const std::string& d, const TFileWriteFailureProc& e) {
       return WriteFileAtomically(
           f,
           [&](std::FILE* file) {
             // 2500 bytes go out as 1000, 1000 and 500. Empty data skips the loop and returns
             // true, which must give an empty file, not a failure.
             for (size_t at = 0; at < d.size(); at += 1000)
               if (std::fwrite(d.data() + at, 1, std::min<size_t>(1000, d.size() - at), file) == 0) return false;
             return true;
           },
           e);
     }},
};

class AtomicFileWriteTest : public ::testing::Test {
protected:
  // Records every report the writer makes.
  TFileWriteFailureProc Recorder() {
    return [this](const TFileWriteFailure& f) { FFailures.push_back(f); };
  }
  TempDir FDir;
  std::vector<TFileWriteFailure> FFailures;
};

TEST_F(AtomicFileWriteTest, EveryFormCreatesAndReplacesWholeFiles) {
  for (const FormCase& form : kForms) {
    SCOPED_TRACE(form.Name);
    const fs::path file = FDir / (std::string(form.Name) + ".bin");
    const std::string first = Pattern(70000, 1), second = Pattern(2500, 2);
    ASSERT_TRUE(form.Write(file, first, Recorder()));
    EXPECT_EQ(ReadFileBytes(file), first);
    ASSERT_TRUE(form.Write(file, second, Recorder()));  // shorter: nothing of the old tail stays
    EXPECT_EQ(ReadFileBytes(file), second);
    ASSERT_TRUE(form.Write(file, "", Recorder()));
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), 0u);
  }
  EXPECT_TRUE(FFailures.empty());
  EXPECT_EQ(FolderEntries(FDir.Path()), (TNames{"buffer.bin", "string.bin", "stream in pieces.bin"}));
}

TEST_F(AtomicFileWriteTest, TemporaryFileSitsBesideTheTargetWithItsExtension) {
  const fs::path file = FDir / "photo.final.png";
  fs::path seen;
  ASSERT_TRUE(WriteFileAtomically(file, [&](std::FILE* f) {
    // The callback gets only a stream, so the temporary name is read from the kernel's link for
    // its descriptor, and read here because the rename takes that name away. The link holds a
    // resolved path, hence fs::canonical below.
    seen = fs::read_symlink("/proc/self/fd/" + std::to_string(fileno(f)));
    return std::fputs("x", f) >= 0;
  }));
  // The rename is atomic only within one file system, hence the same folder.
  EXPECT_EQ(seen.parent_path(), fs::canonical(FDir.Path()));
  const std::string name = seen.filename().string();
  // rfind at position 0 tests for a prefix: the stem photo.final gains a leading dot and .tmp,
  // while .png still ends the name.
  EXPECT_EQ(name.rfind(".photo.final.tmp", 0), 0u) << name;
  EXPECT_EQ(seen.extension(), ".png");
  EXPECT_FALSE(fs::exists(seen));
  EXPECT_EQ(ReadFileBytes(file), "x");
}

// A write that stops half way, however it stops, leaves the previous file
// byte for byte and nothing else in the folder.
TEST_F(AtomicFileWriteTest, AWriteThatFailsHalfWayLeavesThePreviousFile) {
  const fs::path file = FDir / "keep.cube";
  const std::string previous = Pattern(5000, 3);
  const std::string fresh = Pattern(300000, 4);

  struct FailureCase {
    const char* Name;
    std::function<bool()> Write;
    int Error;  // 0: any
  };
  const FailureCase cases[] = {
      {"writer gives up after part of the data",
       [&] {
         return WriteFileAtomically(
             file,
             [&](std::FILE* f) {
               // Half is 150000 bytes; the flush pushes them out of the stream's buffer, so the
               // writer gives up with data already in the file.
               std::fwrite(fresh.data(), 1, fresh.size() / 2, f);
               std::fflush(f);
               return false;
             },
             Recorder());
       },
       0},
      {"disk full during a buffer write",
       [&] {
         ScopedFileSizeLimit full(64 * 1024);
         return WriteFileAtomically(file, fresh.data(), fresh.size(), Recorder());
       },
       EFBIG},
      {"disk full during a streamed write whose writer does not look",
       [&] {
         ScopedFileSizeLimit full(64 * 1024);
         return WriteFileAtomically(
             file,
             [&](std::FILE* f) {
               // The callback claims success despite the short write, so WriteFileAtomically has
               // to notice the stream's failure itself, or a cut-off file would replace the old
               // one.
               std::fwrite(fresh.data(), 1, fresh.size(), f);
               return true;
             },
             Recorder());
       },
       EFBIG},
      {"disk full only at the final flush",
       [&] {
         // The limit is 5000 bytes and the data 6000: the buffer takes them, fwrite returns 6000
         // and the callback returns true.
         ScopedFileSizeLimit full(previous.size());
         return WriteFileAtomically(
             file,
             [&](std::FILE* f) {
               // Everything fits the stream's buffer, so only the flush meets the full disk.
               setvbuf(f, nullptr, _IOFBF, 65536);
               return std::fwrite(fresh.data(), 1, 6000, f) == 6000;
             },
             Recorder());
       },
       EFBIG},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFileBytes(file, previous);
    FFailures.clear();
    EXPECT_FALSE(c.Write());
    EXPECT_EQ(ReadFileBytes(file), previous);
    EXPECT_EQ(FolderEntries(FDir.Path()), TNames{"keep.cube"});
    ASSERT_EQ(FFailures.size(), 1u);
    // These writes fail once copying has begun, so the report must say the file was created; the
    // refused targets in the next test must say the opposite.
    EXPECT_TRUE(FFailures[0].Created);
    EXPECT_NE(FFailures[0].Error, 0);
    if (c.Error != 0) {
      EXPECT_EQ(FFailures[0].Error, c.Error);
    }
  }
}

TEST_F(AtomicFileWriteTest, RefusedTargetsAreReportedAndNothingIsTouched) {
  fs::create_directory(FDir / "folder");
  const struct {
    fs::path File;
    int Error;
  } cases[] = {
      {FDir / "missing" / "x.txt", ENOENT},
      {FDir / "folder", EISDIR},
      {FDir / "", EISDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File.string());
    FFailures.clear();
    EXPECT_FALSE(WriteFileAtomically(c.File, std::string_view("data"), Recorder()));
    ASSERT_EQ(FFailures.size(), 1u);
    EXPECT_FALSE(FFailures[0].Created);
    EXPECT_EQ(FFailures[0].Error, c.Error);
  }
  EXPECT_FALSE(fs::exists(FDir / "missing"));
  EXPECT_TRUE(fs::is_empty(FDir / "folder"));
  EXPECT_EQ(FolderEntries(FDir.Path()), TNames{"folder"});
  // No procedure: the same refusal, silently.
  EXPECT_FALSE(WriteFileAtomically(FDir / "missing" / "x.txt", std::string_view("data")));
}

// Codes the unprivileged child returns.
constexpr int kRefused = 10, kWritten = 11, kFailedOtherwise = 12;

// Root passes over permission bits, so the writes run in a child without privileges. The read-only
// file in the open folder is the telling case: a rename needs rights on the folder only, so it
// would succeed unless the writer heeds the target's own mode.
TEST_F(AtomicFileWriteTest, ReadOnlyFoldersAndFilesRefuseTheWrite) {
  const fs::path locked = FDir / "locked";
  const fs::path open = FDir / "open";
  fs::create_directory(locked);
  fs::create_directory(open);
  WriteFileBytes(locked / "old.txt", "old");
  WriteFileBytes(open / "readonly.txt", "kept");
  fs::permissions(locked / "old.txt", fs::perms(0666));  // writable file, read-only folder
  fs::permissions(locked, fs::perms(0555));
  fs::permissions(open, fs::perms(0777));
  fs::permissions(open / "readonly.txt", fs::perms(0444));
  // Without search permission on this parent the child could reach neither subfolder, and the
  // control case would fail too.
  fs::permissions(FDir.Path(), fs::perms(0755));

  const struct {
    fs::path File;
    int Expected;
  } cases[] = {
      {locked / "new.txt", kRefused},
      {locked / "old.txt", kRefused},
      {open / "readonly.txt", kRefused},
      {open / "new.txt", kWritten},  // the control: the same user may write here
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File.string());
    const int got = RunWithoutPrivileges([&] {
      bool reported = false, created = true;
      const bool ok = WriteFileAtomically(c.File, std::string_view("new"), [&](const TFileWriteFailure& f) {
        reported = true;
        created = f.Created;
      });
      if (ok) return kWritten;
      // A silent failure, or one reported after creation, must not pass for a refusal.
      return reported && !created ? kRefused : kFailedOtherwise;
    });
    EXPECT_EQ(got, c.Expected);
  }
  EXPECT_EQ(FolderEntries(locked), TNames{"old.txt"});
  EXPECT_EQ(ReadFileBytes(locked / "old.txt"), "old");
  EXPECT_EQ(FolderEntries(open), (TNames{"new.txt", "readonly.txt"}));
  EXPECT_EQ(ReadFileBytes(open / "readonly.txt"), "kept");
  EXPECT_EQ(ReadFileBytes(open / "new.txt"), "new");
  // Gives the write bit back so the folder's content can be removed. The checks above are EXPECTs,
  // which carry on after a failure, so this line is still reached.
  fs::permissions(locked, fs::perms(0755));
}

TEST_F(AtomicFileWriteTest, NewFilesFollowTheUmaskReplacedFilesKeepTheirMode) {
  // The mask belongs to the whole process, so the results are kept in variables and asserted only
  // after it is restored; an early return would leave it set for later tests.
  const mode_t oldMask = umask(027);
  const fs::path fresh = FDir / "fresh.txt";
  const fs::path kept = FDir / "kept.txt";
  WriteFileBytes(kept, "old");
  // The mask 027 would cut 0604 to 0600, so finding 0604 afterwards shows that the old mode was
  // carried over.
  chmod(kept.c_str(), 0604);
  const bool wroteFresh = WriteFileAtomically(fresh, std::string_view("a"));
  const bool wroteKept = WriteFileAtomically(kept, std::string_view("b"));
  umask(oldMask);
  ASSERT_TRUE(wroteFresh && wroteKept);
  struct stat s {};
  ASSERT_EQ(stat(fresh.c_str(), &s), 0);
  // 0666 without the bits of 027 is 0640; 07777 drops the file type bits from st_mode.
  EXPECT_EQ(s.st_mode & 07777, 0640u);
  ASSERT_EQ(stat(kept.c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 07777, 0604u);
  EXPECT_EQ(ReadFileBytes(kept), "b");
}

// A plain rename onto link.cube would replace the link itself, so the writer has to find the real
// file first. The last listing shows that no temporary file stays beside it.
TEST_F(AtomicFileWriteTest, ALinkStaysALinkAndItsTargetIsReplaced) {
  fs::create_directory(FDir / "real");
  WriteFileBytes(FDir / "real" / "lut.cube", "old");
  fs::create_symlink(FDir / "real" / "lut.cube", FDir / "link.cube");
  ASSERT_TRUE(WriteFileAtomically(FDir / "link.cube", std::string_view("new")));
  EXPECT_TRUE(fs::is_symlink(FDir / "link.cube"));
  EXPECT_EQ(ReadFileBytes(FDir / "real" / "lut.cube"), "new");
  EXPECT_EQ(FolderEntries(FDir / "real"), TNames{"lut.cube"});
}

}  // namespace
