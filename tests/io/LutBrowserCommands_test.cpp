// Loading LUTs from the browser into a fake main window, locally and from a
// local HTTPS storage server, and reading the storage's callback replies.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "TestHttpsServer.h"
#include "base/ShowMessageUniversal.h"
#include "io/HTTPThread.h"
#include "io/LutBrowserCommands.h"
#include "lut/Lib3DLUTStatistics.h"
#include "support/TestSupport.h"

using vantorel::test::THttpRequest;
using vantorel::test::THttpResponse;
using vantorel::test::TestHttpsServer;

namespace {

// Records what the browser asked of the main window, in order.
class FakeHost : public TLutBrowserHost {
public:
  bool PresetsPreferred = true;
  // The answer of both preset loaders; false plays a LUT that carries no preset and drives the
  // browser to its fallback.
  bool PresetAvailable = true;
  std::vector<std::string> Calls;
  // Depth of LockUpdates calls not yet undone. It must be back at 0 after a command, or the window
  // would stay frozen.
  int Locks = 0;

  bool LoadLutPresetsPreferred() const override { return PresetsPreferred; }
  bool LoadPresetFromLutFile(const std::filesystem::path& fileName, bool) override {
    Calls.push_back("preset file " + fileName.string());
    return PresetAvailable;
  }
  bool LoadPresetFromStream(const std::string& bytes, const std::string& name) override {
    Calls.push_back("preset stream " + name + " " + std::to_string(bytes.size()));
    return PresetAvailable;
  }
  void LoadExternalLUT(const std::filesystem::path& fileName) override {
    // Loading while updates are locked leaves a mark in the text, so a lock held too long fails
    // the comparison of the calls.
    Calls.push_back("external " + fileName.string() + (Locks ? " locked" : ""));
  }
  void LoadExternalLUTFromStream(const std::string& bytes, const std::string& name) override {
    // The first four bytes are enough to tell which of the server's two replies arrived.
    Calls.push_back("external stream " + name + " " + bytes.substr(0, 4));
  }
  void ResetPreset() override { Calls.push_back(Locks ? "reset locked" : "reset unlocked"); }
  void LockUpdates() override { ++Locks; }
  void UnlockUpdates() override { --Locks; }
  void PageControl1Change() override { Calls.push_back("changed"); }
  void AddUndoStep(const std::string& text) override { Calls.push_back("undo " + text); }
  void ShowNotification(const std::string& text) override { Calls.push_back("notify " + text); }
};

using TCalls = std::vector<std::string>;

// The two flags stand for Shift and Alt. The result is true when a preset was loaded and false
// when the LUT went in as an external one, so false does not mean failure here.
TEST(LutBrowserLoad, LocalLutAsPresetAsExternalAndKeepingTheAdjustments) {
  FakeHost host;
  EXPECT_TRUE(LutBrowserLoadLocalLut(host, "/l/a.cube", false, false));
  EXPECT_EQ(host.Calls, TCalls({"preset file /l/a.cube"}));
  // Shift: the external LUT even though presets are preferred.
  host.Calls.clear();
  EXPECT_FALSE(LutBrowserLoadLocalLut(host, "/l/a.cube", true, false));
  // The lock covers the reset alone: the reset is recorded as locked, the external load after it
  // is not. The window is told of the change once, at the end.
  EXPECT_EQ(host.Calls, TCalls({"reset locked", "external /l/a.cube", "changed"}));
  // Alt: the adjustments stay.
  host.Calls.clear();
  EXPECT_FALSE(LutBrowserLoadLocalLut(host, "/l/a.cube", true, true));
  EXPECT_EQ(host.Calls, TCalls({"external /l/a.cube", "changed"}));
  // A LUT without a preset falls back to the external LUT.
  host.Calls.clear();
  host.PresetAvailable = false;
  EXPECT_FALSE(LutBrowserLoadLocalLut(host, "/l/a.cube", false, false));
  // The preset is tried first, and nothing is reset until that attempt has failed.
  EXPECT_EQ(host.Calls, TCalls({"preset file /l/a.cube", "reset locked", "external /l/a.cube", "changed"}));
  EXPECT_EQ(host.Locks, 0);
}

TEST(LutBrowserDelete, LocalFileGoesToTheTrashAndAFailureIsNotified) {
  vantorel::test::TempDir dir;
  // The trash lies under XDG_DATA_HOME, so pointing it into the temporary folder keeps the test
  // out of the user's real trash.
  const vantorel::test::ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
  std::filesystem::create_directories(dir / "luts");
  const std::string lut = (dir / "luts" / "a.cube").string();
  vantorel::test::WriteFileBytes(lut, "LUT_3D_SIZE 2\n");
  FakeHost host;
  EXPECT_TRUE(LutBrowserDeleteEntry(host, lut, nullptr, "", true));
  EXPECT_FALSE(std::filesystem::exists(lut));
  EXPECT_TRUE(std::filesystem::exists(dir / "data" / "Trash" / "files" / "a.cube"));
  // The same path again: the file is already in the trash, so this time the deletion fails and the
  // user is told.
  EXPECT_FALSE(LutBrowserDeleteEntry(host, lut, nullptr, "", true));
  EXPECT_EQ(host.Calls, TCalls({"notify LUT \"" + lut + "\" deleted", "notify Failed to delete \"" + lut + "\""}));
  host.Calls.clear();
  // With the last argument false the command ends without a deletion and without a notification.
  EXPECT_FALSE(LutBrowserDeleteEntry(host, lut, nullptr, "", false));
  EXPECT_TRUE(host.Calls.empty());
}

// The storage's address and session and the accepted certificates are shared by the whole program.
// They are cleared around each test, so that no test talks to the server of an earlier one.
class OnlineLoadTest : public ::testing::Test {
protected:
  void SetUp() override { LutStorageReset(); }
  void TearDown() override {
    HTTPSetTrustedCertificates("");
    LutStorageReset();
  }
};

TEST_F(OnlineLoadTest, ShiftLoadsThePlainLutAsExternalNamedVrs) {
  TestHttpsServer server([](const THttpRequest& r) {
    // The reply depends on the query, so the bytes the host receives show which kind of LUT was
    // asked for.
    return THttpResponse{200, r.Target.find("preset=1") != std::string::npos ? "PRESET" : "VRBl-lut-bytes"};
  });
  // The server's certificate comes from its own authority, which must be known before the first
  // request or the connection is refused.
  HTTPSetTrustedCertificates(server.AuthorityPem());
  ASSERT_TRUE(LutStorageSetService(server.BaseUrl(), "k"));
  TOnlineLutRecord record;
  record.id = 12;
  record.lutname = "Teal";
  FakeHost host;
  EXPECT_FALSE(LutBrowserLoadOnlineLut(host, record, "", true, false));
  // The name gets ".vrs" on the way to the external loader, while the undo text uses it plain. The
  // undo step comes last, after the window was told of the change.
  EXPECT_EQ(host.Calls, TCalls({"reset locked", "external stream Teal.vrs VRBl", "changed", "undo Load preset from Teal"}));
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].Target.find("preset"), std::string::npos);

  host.Calls.clear();
  EXPECT_TRUE(LutBrowserLoadOnlineLut(host, record, "", false, false));
  // "PRESET" has 6 bytes. A loaded preset needs no reset and no change call from the browser, but
  // still gets its undo step.
  EXPECT_EQ(host.Calls, TCalls({"preset stream Teal 6", "undo Load preset from Teal"}));
}

TEST_F(OnlineLoadTest, OnlineDeleteAsksTheStorage) {
  TestHttpsServer server([](const THttpRequest& r) {
    // The '&' after the number keeps id=3 from matching 30 or 31. "1" with a line end is the
    // storage's sign of success; any other text counts as a refusal.
    return THttpResponse{200, r.Target.find("id=3&") != std::string::npos ? "1\r\n" : "no such LUT"};
  });
  HTTPSetTrustedCertificates(server.AuthorityPem());
  ASSERT_TRUE(LutStorageSetService(server.BaseUrl(), "k"));
  std::vector<std::string> reports;
  // A static can be used in the lambda without being captured. It points to the local list, so the
  // previous procedure has to be put back before that list goes out of scope.
  static std::vector<std::string>* sink = nullptr;
  sink = &reports;
  const TShowMessageProc previous = SetShowMessageProc([](const std::string& t) { sink->push_back(t); });
  FakeHost host;
  TOnlineLutRecord record;
  record.id = 3;
  EXPECT_TRUE(LutBrowserDeleteEntry(host, "Teal", &record, "", true));
  record.id = 4;
  EXPECT_FALSE(LutBrowserDeleteEntry(host, "Warm", &record, "", true));
  SetShowMessageProc(previous);
  EXPECT_EQ(host.Calls, TCalls({"notify LUT \"Teal\" deleted", "notify Failed to delete \"Warm\""}));
  // The server's own words reach the user, with a line end that the reply itself did not have.
  EXPECT_EQ(reports, std::vector<std::string>({"no such LUT\r\n"}));
}

TEST_F(OnlineLoadTest, LinksFoldersAndFailedFetchesLoadNothing) {
  TestHttpsServer server([](const THttpRequest&) { return THttpResponse{500, ""}; });
  HTTPSetTrustedCertificates(server.AuthorityPem());
  ASSERT_TRUE(LutStorageSetService(server.BaseUrl(), "k"));
  FakeHost host;
  TOnlineLutRecord link;
  link.id = 5;
  // A record with an address is a link, and one with a negative id is a folder. Both are turned
  // away before any request is sent.
  link.url = "https://example.org/look";
  EXPECT_FALSE(LutBrowserLoadOnlineLut(host, link, "", false, false));
  TOnlineLutRecord folder;
  folder.id = -2;
  EXPECT_FALSE(LutBrowserLoadOnlineLut(host, folder, "", false, false));
  EXPECT_TRUE(server.Requests().empty());
  TOnlineLutRecord lut;
  lut.id = 5;
  // The fetch comes before any change to the window: after the server's error the host has seen no
  // reset and no undo step, and the request is not repeated.
  EXPECT_FALSE(LutBrowserLoadOnlineLut(host, lut, "", true, false));
  EXPECT_TRUE(host.Calls.empty());
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(LutBrowserReplies, CallbackTextsAndUrls) {
  // The callback text is the address, the byte 0xF8 and then the reply, which is handed on with
  // its line end.
  EXPECT_EQ(BrowseReplyOf(std::string("https://h/b?x=1\xF8[{\"id\":\"1\"}]\r\n")), "[{\"id\":\"1\"}]\r\n");
  EXPECT_TRUE(IsAccessDeniedReply("Access denied\r\n"));
  EXPECT_FALSE(IsAccessDeniedReply("[{\"id\":\"1\"}]"));
  EXPECT_EQ(PreviewIdOfUrl("https://h/lutload.php?id=42&email=&session=ab"), 42);
  // -1 stands for an address without an id. The folder name in the next check may contain blanks
  // and ends at the '&'.
  EXPECT_EQ(PreviewIdOfUrl("https://h/luticon.php?folder=x"), -1);
  EXPECT_EQ(IconFolderOfUrl("https://h/luticon.php?folder=My Looks&email=&session=ab"), "My Looks");
}

TEST(LutBrowserReplies, AccessDeniedListsAgainOnceThenShowsTheMessage) {
  LutStorageReset();
  LutStorageSession() = "S";
  int32_t retries = 0;
  // The literal is split on purpose: a hex escape takes in all hex digits that follow, so
  // "\xF8ACCE" in one piece would be a single oversized character.
  const std::string denied = BrowseReplyOf(std::string("u\xF8") + "ACCESS DENIED\r\n");
  // The first denial is taken as a session that has run out: the session is cleared, the attempt
  // is counted in retries and the list is asked for again. The count stops a second denial from
  // starting an endless loop.
  EXPECT_EQ(BrowseReplyStep(denied, retries), TBrowseReplyStep::ListAgain);
  EXPECT_EQ(LutStorageSession(), "");
  EXPECT_EQ(BrowseReplyStep(denied, retries), TBrowseReplyStep::ShowAccessDenied);
  EXPECT_EQ(BrowseReplyStep("[{\"id\":\"1\",\"lutname\":\"A\"}]", retries), TBrowseReplyStep::List);
  // Opening the storage again allows one more attempt.
  retries = 0;
  EXPECT_EQ(BrowseReplyStep(denied, retries), TBrowseReplyStep::ListAgain);
}

TEST(LutBrowserReplies, OnlyHttpLinksMayBeOpened) {
  for (const char* url : {"https://example.org/", "HTTP://example.org/a"}) EXPECT_TRUE(IsOpenableRecordUrl(url)) << url;
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "https://", "", "/usr/bin/xterm", "smb://x/y"})
    EXPECT_FALSE(IsOpenableRecordUrl(url)) << url;
}

// A compact "VRBl" block of an identity LUT with 17 points (8-bit values).
std::string IdentityBlock() {
  std::string block = "VRBl";
  auto i32 = [&](int32_t v) { block.append(reinterpret_cast<const char*>(&v), 4); };
  i32(0);   // version
  i32(0);   // flags: 8-bit values
  for (int k = 0; k < 3; ++k) i32(17);
  char name[64] = {};
  // The name field is 64 bytes long whatever the name: a length byte, the characters, then zeros.
  name[0] = 3;
  std::memcpy(name + 1, "Id.", 3);
  block.append(name, 64);
  for (int b = 0; b < 17; ++b)
    for (int g = 0; g < 17; ++g)
      for (int r = 0; r < 17; ++r)
        for (int v : {r, g, b}) block += static_cast<char>(std::min(255, v * 16));
  // Steps of 16 reach 256 at the last point, which would wrap to 0 in a byte; the limit makes it
  // 255.
  return block;
}

TEST(LutBrowserReplies, PreviewLutComesOnlyFromAWholeBlockOfOverAThousandBytes) {
  TOnlineLutRecord record;
  record.authorname = "Ana";
  record.manualtags = "cool";
  record.inputcurve = "Log C";
  record.usecount = 9;
  const std::string block = IdentityBlock();
  // Makes sure the shortened block below is refused for its missing byte and not for being under
  // the size limit.
  ASSERT_GT(block.size(), 1000u);
  T3DLUTWithStatistics lut;
  EXPECT_FALSE(ReadOnlinePreviewLut(std::string(1000, 'x'), record, lut));
  EXPECT_FALSE(ReadOnlinePreviewLut(block.substr(0, block.size() - 1), record, lut));  // cut short
  EXPECT_FALSE(ReadOnlinePreviewLut(std::string(5000, 'x'), record, lut));
  EXPECT_TRUE(T3DLut::IsEmpty(&lut));
  // A refused block must not leave the record's texts on an empty LUT; they are copied only after
  // the block was read.
  EXPECT_EQ(lut.Author, "");
  ASSERT_TRUE(ReadOnlinePreviewLut(block, record, lut));
  EXPECT_FALSE(T3DLut::IsEmpty(&lut));
  EXPECT_EQ(lut.Author, "Ana");
  EXPECT_EQ(lut.UserTags, "cool");
  EXPECT_EQ(lut.InputGamma, "Log C");
  EXPECT_EQ(lut.UseCount, 9);
}

}  // namespace
