// The storage client: its signature against RFC 4231 and an independent
// HMAC, the exact requests it sends to a local HTTPS server, how it reads
// the service's replies, and that nothing is sent without an https address.

#include <gtest/gtest.h>

#include <chrono>

#include "TestHttpsServer.h"
#include "base/ShowMessageUniversal.h"
#include "io/HTTPThread.h"
#include "io/LutStorage.h"
#include "platform/GuiCalls.h"
#include "support/TestSupport.h"

using namespace std::chrono;
using vantorel::test::THttpRequest;
using vantorel::test::THttpResponse;
using vantorel::test::TestHttpsServer;

namespace {

const std::string TestKey = "TestServiceKey+/0123456789";
// HMAC-SHA-512 under TestKey, computed with Python's hmac module.
const std::string SignatureOfPrefix =
    "310052f5ca99d0b8867a69aee51da0b6a8f1169ddf094b9fe2896cd2f853886b8ec7c8b67f818e6d83804616fc1fc83bc35020541c3baae9"
    "32682b3ac329914e";
const std::string SignatureOfPrefixMinus3 =
    "a29049e2575e20c5199263c9ca09ffc5f6dabded7bec4b767b6e103fe34783ffa3ea615ecfea86b27669330cc4360b7a42b3b926377c9817"
    "366f544b3663d744";

std::vector<std::string> Reports;
void RecordReport(const std::string& text) { Reports.push_back(text); }

class LutStorageTest : public ::testing::Test {
protected:
  void SetUp() override {
    LutStorageReset();
    Reports.clear();
    FPrevious = SetShowMessageProc(RecordReport);
  }
  void TearDown() override {
    SetShowMessageProc(FPrevious);
    RunGuiCallsUntil([] { return HTTPThreadCount.load() == 0; }, steady_clock::now() + seconds(30));
    HTTPJoinEndedWorkers();
    HTTPSetTrustedCertificates("");
    LutStorageReset();
  }
  void Connect(const TestHttpsServer& server) {
    HTTPSetTrustedCertificates(server.AuthorityPem());
    ASSERT_TRUE(LutStorageSetService(server.BaseUrl() + "/", TestKey));
  }
  TShowMessageProc FPrevious = nullptr;
};

struct THmacCase {
  std::string Key, Message, Hex;
};

TEST(HmacSha512, ReproducesRfc4231) {
  const std::vector<THmacCase> cases = {
      {std::string(20, '\x0b'), "Hi There",
       "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f17"
       "02e696c203a126854"},
      {"Jefe", "what do ya want for nothing?",
       "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4"
       "b636e070a38bce737"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'),
       "fa73b0089d56a284efb0f0756c890be9b1b5dbdd8ee81a3655f83e33b2279d39bf3e848279a722c806b485a47e67c807b946a337bee8942"
       "674278859e13292fb"},
      // Keys longer than the 128-byte block are hashed first.
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f3526b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0ae"
       "c8b915a985d786598"},
      {std::string(131, '\xaa'),
       "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
       "hashed before being used by the HMAC algorithm.",
       "e37b6a775dc87dbaa4dfa9f96e5e3ffddebd71f8867289865df5a32d20cdc944b6022cac3c4982b10d5eeb55c3e4de15134676fb6de0446"
       "065c97440fa8c6a58"},
  };
  for (const THmacCase& c : cases) EXPECT_EQ(HmacSha512Hex(c.Key, c.Message), c.Hex) << c.Message;
}

TEST_F(LutStorageTest, RootBrowseUrlAndSignatureAreExact) {
  ASSERT_TRUE(LutStorageSetService("https://storage.test/api/", TestKey));
  EXPECT_EQ(LutStorageBrowseUrl(""), "https://storage.test/api/lutbrowse.php?folder=&email=&desktop=1&language=en"
                                     "&session=" + SignatureOfPrefix);
  LutStorageLanguage() = "ZH_CN";
  EXPECT_EQ(LutStorageBrowseUrl("My Looks/"),
            "https://storage.test/api/lutbrowse.php?folder=My%20Looks/&email=&desktop=1&language=ZH_CN&session=" +
                HmacSha512Hex(TestKey, "CrpuYzoylzbMy Looks/"));
}

TEST_F(LutStorageTest, FolderPreviewSignsTheIdAndAsksForTheFolderIcon) {
  ASSERT_TRUE(LutStorageSetService("https://storage.test", TestKey));
  EXPECT_EQ(LutStoragePreviewUrl(-3, "Film \"A\"", "me@example.org"),
            "https://storage.test/luticon.php?folder=Film%20%22A%22&email=&session=" + SignatureOfPrefixMinus3);
  EXPECT_EQ(LutStoragePreviewUrl(17, "Film", "me@example.org"),
            "https://storage.test/lutload.php?id=17&email=&session=" + HmacSha512Hex(TestKey, "CrpuYzoylzb17"));
  // With a session the id is signed with it and the account goes along.
  LutStorageSession() = "S1";
  EXPECT_EQ(LutStorageLoadUrl(17, "me@example.org", true),
            "https://storage.test/lutload.php?id=17&preset=1&email=me%40example.org&session=" +
                HmacSha512Hex(TestKey, "S117"));
}

TEST_F(LutStorageTest, WithoutAnHttpsAddressNothingIsSent) {
  EXPECT_FALSE(LutStorageConfigured());
  EXPECT_FALSE(LutStorageBrowse("", "", [](const std::string&) {}));
  EXPECT_FALSE(LutStorageLoadLut(5, "").has_value());
  EXPECT_FALSE(LutStorageLogin("", "", true));
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_NE(Reports[0].find("not configured"), std::string::npos);
  EXPECT_FALSE(LutStorageSetService("http://storage.test/", TestKey));
  EXPECT_FALSE(LutStorageSetService("storage.test", TestKey));
  EXPECT_FALSE(LutStorageConfigured());
  EXPECT_EQ(HTTPThreadCount.load(), 0);
}

TEST_F(LutStorageTest, LoginSendsNothingAndLeavesNoSession) {
  TestHttpsServer server([](const THttpRequest&) { return THttpResponse{200, "{\"result\":1}"}; });
  Connect(server);
  LutStorageSession() = "old";
  LutStorageFolderCount() = 3;
  EXPECT_TRUE(LutStorageLogin("me@example.org", "pw", true));
  EXPECT_EQ(LutStorageSession(), "");
  EXPECT_EQ(LutStorageFolderCount(), 0);
  EXPECT_TRUE(server.Requests().empty());
  // Without a session a favourite is refused before any request.
  EXPECT_FALSE(LutStorageSetFavorite(5, "me@example.org", 1));
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(LutStorageTest, BrowseReachesTheServerAndTheCallback) {
  TestHttpsServer server([](const THttpRequest&) { return THttpResponse{200, "ACCESS DENIED"}; });
  Connect(server);
  std::string text;
  ASSERT_TRUE(LutStorageBrowse("", "me@example.org", [&](const std::string& t) { text = t; }));
  ASSERT_TRUE(RunGuiCallsUntil([&] { return !text.empty(); }, steady_clock::now() + seconds(30)));
  EXPECT_EQ(text.substr(text.find('\xF8') + 1), "ACCESS DENIED\r\n");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].Target,
            "/lutbrowse.php?folder=&email=&desktop=1&language=en&session=" + SignatureOfPrefix);
}

struct TDeleteCase {
  std::string Reply;
  bool Deleted;
};

TEST_F(LutStorageTest, DeleteSucceedsOnlyOnOne) {
  std::string reply;
  TestHttpsServer server([&](const THttpRequest&) { return THttpResponse{200, reply}; });
  Connect(server);
  for (const TDeleteCase& c : std::vector<TDeleteCase>{{"1", true}, {"1\r\n", true}, {"ok", false}, {"11", false}}) {
    reply = c.Reply;
    Reports.clear();
    EXPECT_EQ(LutStorageDeleteLut(8, ""), c.Deleted) << c.Reply;
    EXPECT_EQ(Reports.size(), c.Deleted ? 0u : 1u);
  }
  EXPECT_EQ(server.Requests().back().Target,
            "/lutload.php?method=delete&id=8&email=&session=" + HmacSha512Hex(TestKey, "CrpuYzoylzb8"));
}

TEST_F(LutStorageTest, MobileImageIsSavedFromAThousandBytes) {
  std::string reply;
  TestHttpsServer server([&](const THttpRequest&) { return THttpResponse{200, reply}; });
  Connect(server);
  vantorel::test::TempDir dir;
  const auto target = dir / "phone.jpg";
  reply = std::string(999, 'j');
  EXPECT_FALSE(LutStorageLoadMobileImage("me@example.org", target, false));
  EXPECT_FALSE(std::filesystem::exists(target));
  reply = std::string(1000, 'j');
  EXPECT_TRUE(LutStorageLoadMobileImage("me@example.org", target, false));
  EXPECT_EQ(vantorel::test::ReadFileBytes(target), reply);
  reply = "-1";
  EXPECT_FALSE(LutStorageLoadMobileImage("me@example.org", target, true));
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0], "Failed to load image from the Cloud: Login incorrect");
  EXPECT_EQ(vantorel::test::ReadFileBytes(target).size(), 1000u);
  // The image request is signed with the (empty) session and carries the account.
  EXPECT_EQ(server.Requests().back().Target,
            "/mobileimage.php?email=me%40example.org&session=" + HmacSha512Hex(TestKey, ""));
  EXPECT_FALSE(LutStorageLoadMobileImage("", target, true));
  EXPECT_EQ(server.Requests().size(), 3u);
}

TEST(LutStorageParse, ReplyThatIsNoListGivesTheErrorEntry) {
  TOnlineLutRecordArray records(3);
  LutStorageParseLutList("ACCESS DENIED", records);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].id, -404);
  EXPECT_EQ(records[0].lutname, "Error connecting to Cirrovault");
}

TEST(LutStorageParse, UnreadableIdReplacesTheWholeList) {
  TOnlineLutRecordArray records;
  LutStorageParseLutList(R"([{"id":"5","lutname":"A"},{"id":"x","lutname":"B"}])", records);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].id, 0);
  EXPECT_EQ(records[0].lutname, "Error connecting to Cirrovault");
}

TEST(LutStorageParse, ReadsEveryFieldOfEachRecord) {
  const std::string reply =
      R"([{"id":"-3","lutname":"Looks\\\\","lutshortname":"L","authorname":"Jos\u00e9","manualtags":"warm",)"
      R"("autotags":"High","comment":"c","folder":"Looks","url":"","usecount":"12","inputcurve":"Log C",)"
      R"("favorite":"1","blocked":"1"},{"id":"42","lutname":"Teal","lutshortname":"T","authorname":"","manualtags":"",)"
      R"("autotags":"","comment":"","folder":"Looks","url":"https://example.org/","usecount":"0","inputcurve":"",)"
      R"("favorite":"0","blocked":1}])";
  TOnlineLutRecordArray records;
  LutStorageParseLutList(reply, records);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].id, -3);
  EXPECT_EQ(records[0].lutname, "Looks\\");
  EXPECT_EQ(records[0].authorname, "Jos\xC3\xA9");
  EXPECT_EQ(records[0].manualtags, "warm");
  EXPECT_EQ(records[0].folder, "Looks");
  EXPECT_EQ(records[0].usecount, 12);
  EXPECT_EQ(records[0].inputcurve, "Log C");
  EXPECT_TRUE(records[0].favorite);
  EXPECT_FALSE(records[0].blocked);  // a quoted "1" is not a number
  EXPECT_EQ(records[1].id, 42);
  EXPECT_EQ(records[1].url, "https://example.org/");
  EXPECT_FALSE(records[1].favorite);
  EXPECT_TRUE(records[1].blocked);
}

TEST(LutStorageParse, LongValuesAreCutToTheirFieldsAndEmptyNamesReported) {
  std::vector<std::string> reports;
  static std::vector<std::string>* sink = nullptr;
  sink = &reports;
  const TShowMessageProc previous = SetShowMessageProc([](const std::string& t) { sink->push_back(t); });
  const std::string reply = R"([{"id":"1","lutname":")" + std::string(70, 'n') + R"(","inputcurve":")" +
                            std::string(40, 'c') + R"("},{"id":"2","lutname":""}])";
  TOnlineLutRecordArray records;
  LutStorageParseLutList(reply, records);
  SetShowMessageProc(previous);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].lutname, std::string(63, 'n'));
  EXPECT_EQ(records[0].inputcurve, std::string(32, 'c'));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].rfind("Error parsing JSON: ", 0), 0u);
}

// A list of thousands of records without a name is told once, quoting the
// first of them within bounds, not once a record.
TEST(LutStorageParse, RecordsWithoutANameAreToldOnceForTheWholeReply) {
  std::vector<std::string> reports;
  static std::vector<std::string>* sink = nullptr;
  sink = &reports;
  const TShowMessageProc previous = SetShowMessageProc([](const std::string& t) { sink->push_back(t); });
  std::string reply = "[";
  for (int i = 0; i < 5000; ++i)
    reply += std::string(i ? "," : "") + R"({"id":")" + std::to_string(i + 1) + R"(","comment":")" +
             std::string(1000, 'c') + R"("})";
  reply += "]";
  TOnlineLutRecordArray records;
  LutStorageParseLutList(reply, records);
  SetShowMessageProc(previous);
  EXPECT_EQ(records.size(), 5000u);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].rfind("Error parsing JSON: [{\"id\":\"1\",\"comment\":\"ccc", 0), 0u) << reports[0];
  EXPECT_NE(reports[0].find("(5000 records without a name)"), std::string::npos);
  EXPECT_LT(reports[0].size(), 300u);
}

}  // namespace
