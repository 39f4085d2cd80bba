// The storage client: its signature against RFC 4231 and an independent
// HMAC, the exact requests it sends to a local HTTPS server, how it reads
// the service's replies, and that nothing is sent without an https address.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TestHttpsServer.h"
#include "base/DebugLog.h"
#include "base/ShowMessageUniversal.h"
#include "io/HTTPThread.h"
#include "io/LutStorage.h"
#include "platform/GuiCalls.h"
#include "platform/PlatformPaths.h"
#include "support/TestSupport.h"

using namespace std::chrono;
using vantorel::test::THttpRequest;
using vantorel::test::THttpResponse;
using vantorel::test::TestHttpsServer;

namespace {

// The two signatures below were computed for exactly this key, so changing it means computing both
// again. They do not come from HmacSha512Hex, which keeps the URL tests from merely agreeing with
// the code they test.
const std::string TestKey = "TestServiceKey+/0123456789";
// HMAC-SHA-512 under TestKey, computed with Python's hmac module.
const std::string SignatureOfPrefix =
    "310052f5ca99d0b8867a69aee51da0b6a8f1169ddf094b9fe2896cd2f853886b8ec7c8b67f818e6d83804616fc1fc83bc35020541c3baae9"
    "32682b3ac329914e";
// The same prefix followed by "-3", the id of the folder in the preview test.
const std::string SignatureOfPrefixMinus3 =
    "a29049e2575e20c5199263c9ca09ffc5f6dabded7bec4b767b6e103fe34783ffa3ea615ecfea86b27669330cc4360b7a42b3b926377c9817"
    "366f544b3663d744";

// The message hook is installed as a plain function, so the list it fills has to live outside the
// fixture. SetUp empties it, and tests with several cases also clear it between them.
std::vector<std::string> Reports;
void RecordReport(const std::string& text) { Reports.push_back(text); }

// The service address, the session, the trusted certificates and the message hook all outlive a
// single test. The fixture resets them on both sides so that no test depends on what ran before
// it.
class LutStorageTest : public ::testing::Test {
protected:
  void SetUp() override {
    LutStorageReset();
    Reports.clear();
    FPrevious = SetShowMessageProc(RecordReport);
  }
  void TearDown() override {
    SetShowMessageProc(FPrevious);
    // A request's result is delivered through the GUI queue, so the queue is kept running while
    // the workers finish. The wait gives up after 30 seconds so that a stuck request cannot hang
    // the whole run.
    RunGuiCallsUntil([] { return HTTPThreadCount.load() == 0; }, steady_clock::now() + seconds(30));
    // Joining comes after the wait because it deals with workers that have already ended.
    HTTPJoinEndedWorkers();
    // Takes back the test authority that Connect installed, so that the next test starts without
    // trusting this server.
    HTTPSetTrustedCertificates("");
    LutStorageReset();
  }
  // The test server signs with an authority of its own, which has to be trusted before the first
  // request or the TLS handshake fails. The extra slash checks on the way that request targets
  // still start with a single one.
  void Connect(const TestHttpsServer& server) {
    HTTPSetTrustedCertificates(server.AuthorityPem());
    ASSERT_TRUE(LutStorageSetService(server.BaseUrl() + "/", TestKey));
  }
  TShowMessageProc FPrevious = nullptr;
};

// Key and Message are raw bytes, and Hex is the full 64-byte digest in lower-case digits.
struct THmacCase {
  std::string Key, Message, Hex;
};

TEST(HmacSha512, ReproducesRfc4231) {
  // Bytes such as 0xaa and 0xdd are negative where char is signed, so these cases also catch a
  // missing conversion to unsigned. Key and data lengths must come from the string, not from a
  // terminator.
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
  // For the root folder the message is the bare prefix, since the folder name that follows it is
  // empty. The language is "en" until it is set.
  EXPECT_EQ(LutStorageBrowseUrl(""), "https://storage.test/api/lutbrowse.php?folder=&email=&desktop=1&language=en"
                                     "&session=" + SignatureOfPrefix);
  // This setting is shared by the whole process. The browse test further down expects "en" again
  // and relies on the fixture's reset for that.
  LutStorageLanguage() = "ZH_CN";
  // The URL carries the blank as %20 and keeps the slash, but the signature covers the folder name
  // as it was before escaping. Signing the escaped form would give another digest.
  EXPECT_EQ(LutStorageBrowseUrl("My Looks/"),
            "https://storage.test/api/lutbrowse.php?folder=My%20Looks/&email=&desktop=1&language=ZH_CN&session=" +
                HmacSha512Hex(TestKey, "CrpuYzoylzbMy Looks/"));
}

TEST_F(LutStorageTest, FolderPreviewSignsTheIdAndAsksForTheFolderIcon) {
  // This address has no trailing slash, unlike the one in the test above, and the URLs come out
  // with exactly one either way.
  ASSERT_TRUE(LutStorageSetService("https://storage.test", TestKey));
  // A negative id stands for a folder, so the request goes to luticon.php with the folder's name,
  // and the id appears only in the signature. The email stays empty although one was passed,
  // because there is no session.
  EXPECT_EQ(LutStoragePreviewUrl(-3, "Film \"A\"", "me@example.org"),
            "https://storage.test/luticon.php?folder=Film%20%22A%22&email=&session=" + SignatureOfPrefixMinus3);
  // A positive id is a LUT: it goes to lutload.php by id, and the folder argument does not appear
  // in the URL.
  EXPECT_EQ(LutStoragePreviewUrl(17, "Film", "me@example.org"),
            "https://storage.test/lutload.php?id=17&email=&session=" + HmacSha512Hex(TestKey, "CrpuYzoylzb17"));
  // With a session the id is signed with it and the account goes along.
  LutStorageSession() = "S1";
  // The session takes the place of the fixed prefix, so the signed message is "S1" followed by
  // "17", that is "S117". The last argument adds preset=1.
  EXPECT_EQ(LutStorageLoadUrl(17, "me@example.org", true),
            "https://storage.test/lutload.php?id=17&preset=1&email=me%40example.org&session=" +
                HmacSha512Hex(TestKey, "S117"));
}

// One refused setup: the three arguments for LutStorageSetService and the words by which the user
// can tell what is wrong.
struct TServiceCase {
  std::string Address, Key, Authority;  // Authority: a file name in the test's folder, or ""
  const char* Problem;                  // a part of what the user is told
};

// Nothing is sent until an https address and a key are set; what the user
// is told names what is missing.
TEST_F(LutStorageTest, WithoutAddressAndKeyNothingIsSentAndTheProblemIsTold) {
  vantorel::test::TempDir dir;
  vantorel::test::WriteFileBytes(dir / "empty.pem", "");
  // The PEM markers alone are not enough. What stands between them must be readable as a
  // certificate, so this file is answered like the empty one.
  vantorel::test::WriteFileBytes(dir / "text.pem", "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n");
  // 1 << 20 is 1048576 bytes, and one more puts the file just over the limit of 1 MB.
  vantorel::test::WriteFileBytes(dir / "huge.pem", std::string((1 << 20) + 1, 'A'));
  // Checked before any address was set, so the reset state itself already counts as unconfigured
  // and has its explanation ready.
  EXPECT_FALSE(LutStorageConfigured());
  EXPECT_NE(LutStorageServiceProblem().find("No online storage service is set"), std::string::npos);
  const std::vector<TServiceCase> cases = {
      {"", TestKey, "", "No online storage service is set"},
      {"http://storage.test/", TestKey, "", "is not an https address"},
      {"storage.test", TestKey, "", "is not an https address"},
      {"https://storage.test/", "", "", "No key for the online storage service"},
      {"https://storage.test/", TestKey, "missing.pem", "cannot be read"},
      {"https://storage.test/", TestKey, "empty.pem", "holds no PEM certificate"},
      {"https://storage.test/", TestKey, "text.pem", "holds no PEM certificate"},
      {"https://storage.test/", TestKey, "huge.pem", "larger than 1 MB"},
  };
  for (const TServiceCase& c : cases) {
    // A good service goes in first, so the case also shows that a refused setup clears the earlier
    // one. Otherwise requests would go on to the old address after the user tried to change it.
    ASSERT_TRUE(LutStorageSetService("https://ok.test/", TestKey));
    Reports.clear();
    // An empty Authority is passed as an empty path, which means no authority file. Joining it to
    // dir would name the folder instead and fail for another reason.
    EXPECT_FALSE(LutStorageSetService(c.Address, c.Key, c.Authority.empty() ? std::filesystem::path() : dir / c.Authority))
        << c.Problem;
    EXPECT_FALSE(LutStorageConfigured());
    EXPECT_NE(LutStorageServiceProblem().find(c.Problem), std::string::npos) << LutStorageServiceProblem();
    // Each of these returns its failure at once and shows no message, the image request included
    // although its last argument is true.
    EXPECT_FALSE(LutStorageBrowse("", "", [](const std::string&) {}));
    EXPECT_FALSE(LutStorageLoadLut(5, "").has_value());
    EXPECT_FALSE(LutStorageSetFavorite(5, "me@example.org", 1));
    EXPECT_FALSE(LutStorageLoadMobileImage("me@example.org", dir / "phone.jpg", true));
    // Signing in, with or without an account, tells the problem once.
    EXPECT_FALSE(LutStorageLogin("me@example.org", "pw", true));
    EXPECT_FALSE(LutStorageSignIn("", "", true));
    // Exactly two messages since the clear above, one for each sign-in call. A third would mean
    // that the setup or one of the requests had spoken up too.
    EXPECT_EQ(Reports, std::vector<std::string>(2, LutStorageServiceProblem()));
  }
  // No worker was even started, so the refusal comes before any network code runs.
  EXPECT_EQ(HTTPThreadCount.load(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "phone.jpg"));
}

// One answer of the service and the state it must leave behind. Told is the single message for the
// user, and an empty one means silence.
struct TLoginCase {
  std::string Reply;
  bool SignedIn;
  std::string Session;
  // Kept apart from Folders because the two can differ: result 3 with only folder1 gives a count
  // of 2 but a list of one name.
  int32_t FolderCount;
  std::vector<std::string> Folders;
  std::string Told;  // the one message, or none
};

// The sign-in posts the account and reads the service's JSON answer; every
// failure code has its sentence, and only a usable token becomes a session.
TEST_F(LutStorageTest, LoginPostsTheAccountAndReadsTheAnswer) {
  std::string reply;
  // The handler reads reply by reference at the time of each request, so one server can serve all
  // cases. LutStorageLogin returns only after the answer, so reply is not changed during a
  // request.
  TestHttpsServer server([&](const THttpRequest&) { return THttpResponse{200, reply}; });
  Connect(server);
  // In the successful cases the folder count is the result less one. Failures are told apart by
  // how far the answer could be read: empty gives "Can't connect", no result field "Can't login",
  // an unusable result or token "Error logging in". Code -5 fails without a message.
  const std::vector<TLoginCase> cases = {
      {R"({"result":1,"session":"abc"})", true, "abc", 0, {}, ""},
      {R"({"result":3,"session":"abc","folder1":"Up","folder2":"Two"})", true, "abc", 2, {"Up", "Two"}, ""},
      {R"({"result":3,"session":"abc","folder1":"Up"})", true, "abc", 2, {"Up"}, ""},
      {R"({"session":"abc","result":2})", true, "abc", 1, {}, ""},  // the result may end the object
      {R"({"result":-1})", false, "", 0, {}, "Password incorrect. Please enter your password in preferences"},
      {R"({"result":-2})", false, "", 0, {}, "Login incorrect"},
      {R"({"result":-3})", false, "", 0, {}, "Can't login. Too many login attempts, please try later"},
      {R"({"result":-4})", false, "", 0, {}, "Your client software version is outdated, please update."},
      {R"({"result":-5})", false, "", 0, {}, ""},
      {R"({"result":"x"})", false, "", 0, {},
       "Error logging in, please check your internet connection and firewall settings."},
      {R"({"answer":1})", false, "", 0, {}, "Can't login, please check your internet connection and firewall settings."},
      {"", false, "", 0, {}, "Can't connect, please check your internet connection and firewall settings."},
      // A token with a blank or a control character, or a huge one, is refused.
      {R"({"result":1,"session":"a b"})", false, "", 0, {},
       "Error logging in, please check your internet connection and firewall settings."},
      {R"({"result":1,"session":")" + std::string(600, 's') + R"("})", false, "", 0, {},
       "Error logging in, please check your internet connection and firewall settings."},
  };
  for (const TLoginCase& c : cases) {
    Reports.clear();
    // A leftover session is planted so that a failed sign-in has to clear it. Without this, an
    // untouched empty session would pass as well.
    LutStorageSession() = "old";
    reply = c.Reply;
    EXPECT_EQ(LutStorageLogin(" me+x@example.org ", "p&w ord", true), c.SignedIn) << c.Reply;
    EXPECT_EQ(LutStorageSession(), c.Session) << c.Reply;
    // The folder data is compared only after a success, so these cases promise nothing about it
    // after a failed sign-in.
    if (c.SignedIn) {
      EXPECT_EQ(LutStorageFolderList(), c.Folders) << c.Reply;
      EXPECT_EQ(LutStorageFolderCount(), c.FolderCount) << c.Reply;
    }
    EXPECT_EQ(Reports, c.Told.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Told}) << c.Reply;
  }
  const THttpRequest last = server.Requests().back();
  EXPECT_EQ(last.Method, "POST");
  EXPECT_EQ(last.Target, "/lutlogin.php");
  // Trimmed and made safe as query values: the form cannot be split open.
  EXPECT_EQ(last.Body, "desktop=1&email=me+x@example.org&password=p_w%20ord&version=1&json=1");
  // An empty account is told, and asked all the same.
  Reports.clear();
  reply = R"({"result":-2})";
  // The account is empty once trimmed. With false as the last argument the sentence for code -2 is
  // left out, but the one about the empty email is still shown.
  EXPECT_FALSE(LutStorageLogin("  ", "pw", false));
  EXPECT_EQ(Reports, std::vector<std::string>{"Can't login: email is empty. Please contact support about that problem"});
  EXPECT_EQ(server.Requests().back().Body, "desktop=1&email=&password=pw&version=1&json=1");
}

// Once signed in, the per-id requests carry the account and sign with the
// session; a favourite can be set. Signing out goes back to signing without.
TEST_F(LutStorageTest, ASessionSignsThePerIdRequests) {
  std::string reply;
  TestHttpsServer server([&](const THttpRequest& r) {
    // The sign-in gets its token whatever reply holds, so reply is free for the requests that
    // follow.
    if (r.Target.rfind("/lutlogin.php", 0) == 0) return THttpResponse{200, R"({"result":1,"session":"T0k"})"};
    return THttpResponse{200, reply};
  });
  Connect(server);
  ASSERT_TRUE(LutStorageSignIn("me@example.org", "pw", true));
  EXPECT_EQ(LutStorageSession(), "T0k");
  // The line end after "ok" is expected to be ignored when the answer is compared.
  reply = "ok\r\n";
  EXPECT_TRUE(LutStorageSetFavorite(12, "me@example.org", 1));
  // A favourite is sent as a POST, so its fields are in the body and not in the target. The signed
  // message is the session followed by the id, "T0k12".
  EXPECT_EQ(server.Requests().back().Body,
            "lutid=12&email=me%40example.org&session=" + HmacSha512Hex(TestKey, "T0k12") + "&favorite=1");
  reply = std::string(2000, 'L');
  // The bytes are handed back without being read as a LUT, so plain letters will do.
  ASSERT_TRUE(LutStorageLoadLut(12, "me@example.org").has_value());
  EXPECT_EQ(server.Requests().back().Target,
            "/lutload.php?id=12&email=me%40example.org&session=" + HmacSha512Hex(TestKey, "T0k12"));
  // Without an account the storage is browsed signed out: nothing is posted.
  const size_t sent = server.Requests().size();
  // An empty password means browsing signed out, which counts as success. The session from the
  // earlier sign-in is dropped and the request count stays the same.
  EXPECT_TRUE(LutStorageSignIn("me@example.org", "", true));
  EXPECT_EQ(LutStorageSession(), "");
  EXPECT_EQ(server.Requests().size(), sent);
  EXPECT_TRUE(Reports.empty());
}

// In debug mode the sign-in's reply is logged without its session, and
// neither the password nor the key is written.
TEST_F(LutStorageTest, TheDebugLogKeepsTheSignInReplyWithoutItsSecrets) {
  TestHttpsServer server([](const THttpRequest&) { return THttpResponse{200, R"({"result":1,"session":"S3cr3tT0k"})"}; });
  Connect(server);
  vantorel::test::TempDir temp;
  // The log file goes under TEMP, so pointing that at the test's folder keeps the real log out of
  // it. The variable is set before the program name and debug mode, so nothing is logged elsewhere
  // first.
  vantorel::test::ScopedEnv folder("TEMP", temp.Path().string());
  SetDebugLogProgramName("StorageTest");
  // Debug mode is on for the sign-in alone, and the log is read and reset before the first ASSERT.
  // A failed check therefore cannot leave logging on for later tests.
  DebugMode = true;
  const bool signedIn = LutStorageLogin("me@example.org", "Pa55word", false);
  DebugMode = false;
  const std::string log = vantorel::test::ReadFileBytes(ToNativePath(DebugLogFilePath()));
  ResetDebugLogState();
  ASSERT_TRUE(signedIn);
  EXPECT_EQ(LutStorageSession(), "S3cr3tT0k");
  // The reply stays readable for support while the token's value is replaced by three dots.
  EXPECT_NE(log.find(R"(LutStorageLogin: {"result":1,"session":"..."})"), std::string::npos) << log;
  for (const std::string& secret : {std::string("S3cr3tT0k"), std::string("Pa55word"), TestKey})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// The login's reply is bounded like every other: one larger than a list may
// be is refused whole, and no session comes of it.
TEST_F(LutStorageTest, ALoginReplyLargerThanItsLimitIsRefused) {
  // Apart from its length this is a valid answer that would sign the user in, so the refusal can
  // come only from the limit. The padding of 5000 bytes is far above the 1000 set below.
  TestHttpsServer server([](const THttpRequest&) {
    return THttpResponse{200, R"({"result":1,"session":"abc","pad":")" + std::string(5000, 'p') + "\"}"};
  });
  Connect(server);
  HTTPSetReplyLimit(THTTPReplyKind::List, 1000);
  EXPECT_FALSE(LutStorageLogin("me@example.org", "pw", true));
  // The limit is global, so it is set back before the ASSERT that could end the test early.
  HTTPSetReplyLimit(THTTPReplyKind::List, 0);
  EXPECT_EQ(LutStorageSession(), "");
  // The transfer names the limit first. The sign-in then sees no reply at all and adds its usual
  // connection message, the same as for an empty answer.
  ASSERT_EQ(Reports.size(), 2u);
  EXPECT_NE(Reports[0].find("was refused: it is larger than 1000 bytes"), std::string::npos) << Reports[0];
  EXPECT_EQ(Reports[1], "Can't connect, please check your internet connection and firewall settings.");
}

// A service with an authority of its own is trusted through that
// authority's file, for its own host only; verification stays on.
TEST_F(LutStorageTest, TheServicesAuthorityIsTrustedForItsHostAlone) {
  // Each server signs with an authority of its own, so trusting one must not open the way to the
  // other.
  TestHttpsServer service([](const THttpRequest&) { return THttpResponse{200, "[]"}; });
  TestHttpsServer other([](const THttpRequest&) { return THttpResponse{200, "x"}; });
  vantorel::test::TempDir dir;
  vantorel::test::WriteFileBytes(dir / "ca.pem", service.AuthorityPem());
  ASSERT_TRUE(LutStorageSetService(service.BaseUrl(), TestKey, dir / "ca.pem"));
  std::string text;
  ASSERT_TRUE(LutStorageBrowse("", "", [&](const std::string& t) { text = t; }));
  // The browse call returns at once and its callback runs from the GUI queue, so the test has to
  // keep that queue running until the text arrives.
  ASSERT_TRUE(RunGuiCallsUntil([&] { return !text.empty(); }, steady_clock::now() + seconds(30)));
  // The callback's text has a leading part that ends at the byte 0xF8, and the reply follows with
  // a line end added. If that byte were missing, find() + 1 would wrap to 0 and the whole text
  // would be compared.
  EXPECT_EQ(text.substr(text.find('\xF8') + 1), "[]\r\n");
  // Another host signed by another authority is not trusted by it.
  // The server counts a refused handshake once its side of it has ended.
  auto refusedOnce = [](const TestHttpsServer& s) {
    // Polls for up to 1000 * 10 ms, that is 10 seconds, because the client can see the failure
    // before the server has counted it. The count must be exactly 1, so a second attempt would
    // fail the test.
    for (int i = 0; i < 1000 && s.FailedHandshakes() != 1; ++i) std::this_thread::sleep_for(milliseconds(10));
    return s.FailedHandshakes() == 1;
  };
  EXPECT_FALSE(HTTPGetSync(other.BaseUrl() + "/x").has_value());
  EXPECT_TRUE(refusedOnce(other));
  // Another service address drops the trust of the first.
  ASSERT_TRUE(LutStorageSetService(other.BaseUrl(), TestKey));
  // The same server answered a moment ago. It is refused now because the new service was set
  // without an authority file, and its one failed handshake is this one.
  EXPECT_FALSE(HTTPGetSync(service.BaseUrl() + "/lutbrowse.php").has_value());
  EXPECT_TRUE(refusedOnce(service));
}

TEST_F(LutStorageTest, BrowseReachesTheServerAndTheCallback) {
  // The refusal arrives with status 200, so for the transfer it is an ordinary reply and goes to
  // the callback unchanged. Making an error entry of it is the parser's work, tested below.
  TestHttpsServer server([](const THttpRequest&) { return THttpResponse{200, "ACCESS DENIED"}; });
  Connect(server);
  std::string text;
  ASSERT_TRUE(LutStorageBrowse("", "me@example.org", [&](const std::string& t) { text = t; }));
  ASSERT_TRUE(RunGuiCallsUntil([&] { return !text.empty(); }, steady_clock::now() + seconds(30)));
  EXPECT_EQ(text.substr(text.find('\xF8') + 1), "ACCESS DENIED\r\n");
  ASSERT_EQ(server.Requests().size(), 1u);
  // The account passed in is left out of the request because nobody is signed in.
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
  // The whole answer has to be "1" once its line end is gone. "11" is there to catch a check of
  // the first character only, and "ok", which is enough for a favourite, is not enough here.
  for (const TDeleteCase& c : std::vector<TDeleteCase>{{"1", true}, {"1\r\n", true}, {"ok", false}, {"11", false}}) {
    reply = c.Reply;
    Reports.clear();
    EXPECT_EQ(LutStorageDeleteLut(8, ""), c.Deleted) << c.Reply;
    // A failed deletion is told exactly once and a successful one not at all.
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
  // One byte short of the smallest size taken as an image. The reply is dropped without creating
  // the file, and with false as the last argument there is no message.
  reply = std::string(999, 'j');
  EXPECT_FALSE(LutStorageLoadMobileImage("me@example.org", target, false));
  EXPECT_FALSE(std::filesystem::exists(target));
  reply = std::string(1000, 'j');
  EXPECT_TRUE(LutStorageLoadMobileImage("me@example.org", target, false));
  EXPECT_EQ(vantorel::test::ReadFileBytes(target), reply);
  // A short numeric reply is an error code instead of an image. With true as the last argument its
  // meaning is told, and this is the only message of the test so far.
  reply = "-1";
  EXPECT_FALSE(LutStorageLoadMobileImage("me@example.org", target, true));
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0], "Failed to load image from the Cloud: Login incorrect");
  // The image saved before is still there, so a failed download does not empty or truncate the
  // target.
  EXPECT_EQ(vantorel::test::ReadFileBytes(target).size(), 1000u);
  // The image request is signed with the (empty) session and carries the account.
  EXPECT_EQ(server.Requests().back().Target,
            "/mobileimage.php?email=me%40example.org&session=" + HmacSha512Hex(TestKey, ""));
  // Without an account the call fails before sending, so the server still has the three requests
  // from above.
  EXPECT_FALSE(LutStorageLoadMobileImage("", target, true));
  EXPECT_EQ(server.Requests().size(), 3u);
}

TEST(LutStorageParse, ReplyThatIsNoListGivesTheErrorEntry) {
  // The three records already in the array must be gone afterwards: the parser replaces the
  // contents and does not append.
  TOnlineLutRecordArray records(3);
  LutStorageParseLutList("ACCESS DENIED", records);
  ASSERT_EQ(records.size(), 1u);
  // -404 marks a reply that is no list. The next test gets 0 for a list with an unreadable id, so
  // the two failures can be told apart although the name shown is the same.
  EXPECT_EQ(records[0].id, -404);
  EXPECT_EQ(records[0].lutname, "Error connecting to Cirrovault");
}

TEST(LutStorageParse, UnreadableIdReplacesTheWholeList) {
  TOnlineLutRecordArray records;
  // The first record is fine and is lost all the same: one bad id makes the whole reply count as
  // damaged, and no partial list is shown.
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
  // The raw literal holds four backslashes, JSON unescaping makes two of them, and the parsed name
  // keeps one, so the doubled backslash is halved a second time.
  EXPECT_EQ(records[0].lutname, "Looks\\");
  EXPECT_EQ(records[0].authorname, "Jos\xC3\xA9");
  EXPECT_EQ(records[0].manualtags, "warm");
  EXPECT_EQ(records[0].folder, "Looks");
  EXPECT_EQ(records[0].usecount, 12);
  EXPECT_EQ(records[0].inputcurve, "Log C");
  // The favourite flag is read from a quoted "1", unlike the blocked flag, which is true only for
  // a bare number as in the second record.
  EXPECT_TRUE(records[0].favorite);
  EXPECT_FALSE(records[0].blocked);  // a quoted "1" is not a number
  EXPECT_EQ(records[1].id, 42);
  EXPECT_EQ(records[1].url, "https://example.org/");
  EXPECT_FALSE(records[1].favorite);
  EXPECT_TRUE(records[1].blocked);
}

TEST(LutStorageParse, LongValuesAreCutToTheirFieldsAndEmptyNamesReported) {
  std::vector<std::string> reports;
  // A lambda without captures can still use a static local, and only such a lambda converts to a
  // plain function for the hook. The pointer is set anew on each run because reports is a local of
  // the test.
  static std::vector<std::string>* sink = nullptr;
  sink = &reports;
  const TShowMessageProc previous = SetShowMessageProc([](const std::string& t) { sink->push_back(t); });
  // 70 and 40 letters are more than the fields take, so the name is cut to 63 and the curve to 32.
  // The second record has an empty name, which is reported, yet the record stays in the list.
  const std::string reply = R"([{"id":"1","lutname":")" + std::string(70, 'n') + R"(","inputcurve":")" +
                            std::string(40, 'c') + R"("},{"id":"2","lutname":""}])";
  TOnlineLutRecordArray records;
  LutStorageParseLutList(reply, records);
  // This test has no fixture to restore the hook, so it is done by hand, and before the first
  // ASSERT, which could leave the test while the sink still points at a local.
  SetShowMessageProc(previous);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].lutname, std::string(63, 'n'));
  EXPECT_EQ(records[0].inputcurve, std::string(32, 'c'));
  ASSERT_EQ(reports.size(), 1u);
  // rfind with position 0 matches only at the start, so this checks the beginning of the message.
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
  // Builds about 5 MB of valid JSON whose records have ids and long comments but no name field.
  // The field missing altogether is treated like the empty name above.
  for (int i = 0; i < 5000; ++i)
    reply += std::string(i ? "," : "") + R"({"id":")" + std::to_string(i + 1) + R"(","comment":")" +
             std::string(1000, 'c') + R"("})";
  reply += "]";
  TOnlineLutRecordArray records;
  LutStorageParseLutList(reply, records);
  SetShowMessageProc(previous);
  // A missing name costs no record: all 5000 are kept, and the message only tells how many are
  // affected.
  EXPECT_EQ(records.size(), 5000u);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].rfind("Error parsing JSON: [{\"id\":\"1\",\"comment\":\"ccc", 0), 0u) << reports[0];
  EXPECT_NE(reports[0].find("(5000 records without a name)"), std::string::npos);
  // One comment alone has 1000 letters, so staying under 300 shows that the quoted record is cut
  // short.
  EXPECT_LT(reports[0].size(), 300u);
}

}  // namespace
