// The HTTP layer against a local HTTPS server with a certificate authority of
// its own: replies, retries and time-outs, the two callback forms, the live
// worker count, and the refusals that keep traffic on checked HTTPS.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "TestHttpsServer.h"
#include "io/HTTPThread.h"
#include "platform/GuiCalls.h"
#include "platform/PlatformThreads.h"

using namespace std::chrono;
using vantorel::test::THttpRequest;
using vantorel::test::THttpResponse;
using vantorel::test::TestHttpsServer;

namespace {

// Runs the GUI thread's queue (where the callbacks arrive) until Done.
// Polls, since some conditions (the server's request log) wake nobody.
bool WaitOnGuiThread(const std::function<bool()>& done, seconds limit = seconds(30)) {
  const auto deadline = steady_clock::now() + limit;
  while (steady_clock::now() < deadline) {
    RunGuiCallsUntil(done, steady_clock::now() + milliseconds(10));
    if (done()) return true;
  }
  return done();
}

class HTTPThreadTest : public ::testing::Test {
protected:
  void TearDown() override {
    WaitOnGuiThread([] { return HTTPThreadCount.load() == 0; });
    HTTPJoinEndedWorkers();
    HTTPSetTrustedCertificates("");
  }
  void Trust(const TestHttpsServer& server) { HTTPSetTrustedCertificates(server.AuthorityPem()); }
};

TEST_F(HTTPThreadTest, TextReplyArrivesOnTheGuiThreadAsUrlSeparatorAndLines) {
  TestHttpsServer server([](const THttpRequest&) { return THttpResponse{200, "abc"}; });
  Trust(server);
  const std::string url = server.BaseUrl() + "/reply.php?a=1";
  std::string text;
  bool onGui = false;
  HTTPGetAsync(url, [&](const std::string& t) {
    text = t;
    onGui = IsMainThread();
  });
  ASSERT_TRUE(WaitOnGuiThread([&] { return !text.empty(); }));
  EXPECT_EQ(text, url + '\xF8' + "abc\r\n");
  EXPECT_TRUE(onGui);
}

TEST_F(HTTPThreadTest, MultiLineBodyIsRejoinedWithCrLf) {
  TestHttpsServer server([](const THttpRequest&) { return THttpResponse{200, "one\ntwo\r\nthree\rfour"}; });
  Trust(server);
  std::string text;
  HTTPGetAsync(server.BaseUrl() + "/x", [&](const std::string& t) { text = t; });
  ASSERT_TRUE(WaitOnGuiThread([&] { return !text.empty(); }));
  EXPECT_EQ(text.substr(text.find('\xF8') + 1), "one\r\ntwo\r\nthree\r\nfour\r\n");
}

TEST_F(HTTPThreadTest, ServerFailingTwiceIsAskedThreeTimesWithGrowingPauses) {
  std::atomic<int> calls{0};
  TestHttpsServer server([&](const THttpRequest&) {
    return ++calls < 3 ? THttpResponse{503, "busy"} : THttpResponse{200, "done"};
  });
  Trust(server);
  std::string text;
  HTTPGetAsync(server.BaseUrl() + "/retry", [&](const std::string& t) { text = t; });
  ASSERT_TRUE(WaitOnGuiThread([&] { return !text.empty(); }));
  EXPECT_EQ(text.substr(text.find('\xF8') + 1), "done\r\n");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_GE(requests[1].Arrived - requests[0].Arrived, milliseconds(500));
  EXPECT_GE(requests[2].Arrived - requests[1].Arrived, milliseconds(1000));
}

TEST_F(HTTPThreadTest, ServerFailingAlwaysGivesHttpErrorWithItsStatus) {
  TestHttpsServer server([](const THttpRequest&) { return THttpResponse{404, "missing"}; });
  Trust(server);
  std::string text;
  const std::string url = server.BaseUrl() + "/gone";
  HTTPGetAsync(url, [&](const std::string& t) { text = t; });
  ASSERT_TRUE(WaitOnGuiThread([&] { return !text.empty(); }));
  EXPECT_EQ(text, url + '\xF8' + "HTTP Error 404");
  EXPECT_EQ(server.Requests().size(), 3u);
}

TEST_F(HTTPThreadTest, SilentFirstTryIsAbandonedAfterItsThreeSecondTimeOut) {
  std::atomic<int> calls{0};
  TestHttpsServer server([&](const THttpRequest&) {
    return ++calls == 1 ? THttpResponse{200, "", true} : THttpResponse{200, "late"};
  });
  Trust(server);
  std::string text;
  HTTPGetAsync(server.BaseUrl() + "/slow", [&](const std::string& t) { text = t; });
  ASSERT_TRUE(WaitOnGuiThread([&] { return !text.empty(); }));
  EXPECT_EQ(text.substr(text.find('\xF8') + 1), "late\r\n");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // The first try's 3 s time-out plus the 500 ms pause, and not its doubled 6 s.
  const auto gap = requests[1].Arrived - requests[0].Arrived;
  EXPECT_GE(gap, milliseconds(3400));
  EXPECT_LT(gap, milliseconds(6000));
}

TEST_F(HTTPThreadTest, EscapesAreDecodedForTheStreamCallbackOnly) {
  TestHttpsServer server([](const THttpRequest&) { return THttpResponse{200, std::string("\x00\x01body", 6)}; });
  Trust(server);
  const std::string url = server.BaseUrl() + "/icon.php?folder=My%20LUTs";
  std::string streamUrl, streamBody, text;
  bool streamOnGui = false;
  HTTPGetAsyncStream(url, [&](const std::string& u, const std::string& body) {
    streamUrl = u;
    streamBody = body;
    streamOnGui = IsMainThread();
  });
  HTTPGetAsync(url, [&](const std::string& t) { text = t; });
  ASSERT_TRUE(WaitOnGuiThread([&] { return !streamUrl.empty() && !text.empty(); }));
  EXPECT_EQ(streamUrl, server.BaseUrl() + "/icon.php?folder=My LUTs");
  EXPECT_EQ(streamBody, std::string("\x00\x01body", 6));
  EXPECT_TRUE(streamOnGui);
  EXPECT_EQ(text.substr(0, text.find('\xF8')), url);
  for (const THttpRequest& r : server.Requests()) EXPECT_EQ(r.Target, "/icon.php?folder=My%20LUTs");
}

TEST_F(HTTPThreadTest, FailedStreamRequestStillCallsBack) {
  TestHttpsServer server([](const THttpRequest&) { return THttpResponse{500, ""}; });
  Trust(server);
  bool called = false;
  std::string body = "untouched";
  HTTPGetAsyncStream(server.BaseUrl() + "/x", [&](const std::string&, const std::string& b) {
    called = true;
    body = b;
  });
  ASSERT_TRUE(WaitOnGuiThread([&] { return called; }));
  EXPECT_EQ(body, "");
}

TEST_F(HTTPThreadTest, ThreadCountCountsEveryWorkerUntilItEnds) {
  std::mutex lock;
  std::condition_variable wake;
  int held = 0;
  bool release = false;
  TestHttpsServer server([&](const THttpRequest&) {
    std::unique_lock l(lock);
    ++held;
    wake.notify_all();
    wake.wait(l, [&] { return release; });
    return THttpResponse{200, "ok"};
  });
  Trust(server);
  ASSERT_EQ(HTTPThreadCount.load(), 0);
  std::atomic<int> replies{0};
  std::vector<int32_t> countAtEachReply;
  for (int i = 0; i < 11; ++i)
    HTTPGetAsync(server.BaseUrl() + "/hold?i=" + std::to_string(i), [&](const std::string&) {
      countAtEachReply.push_back(HTTPThreadCount.load());
      ++replies;
    });
  EXPECT_EQ(HTTPThreadCount.load(), 11);
  {
    std::unique_lock l(lock);
    ASSERT_TRUE(wake.wait_for(l, seconds(20), [&] { return held == 11; }));
    EXPECT_EQ(HTTPThreadCount.load(), 11);
    release = true;
  }
  wake.notify_all();
  ASSERT_TRUE(WaitOnGuiThread([&] { return replies == 11; }));
  // A worker still counts while its callback runs.
  ASSERT_FALSE(countAtEachReply.empty());
  EXPECT_EQ(countAtEachReply.front(), 11);
  ASSERT_TRUE(WaitOnGuiThread([] { return HTTPThreadCount.load() == 0; }));
}

TEST_F(HTTPThreadTest, CertificateForAnotherNameIsRefused) {
  TestHttpsServer server([](const THttpRequest&) { return THttpResponse{200, "secret"}; }, "other.example");
  Trust(server);
  std::string text;
  HTTPGetAsync(server.BaseUrl() + "/x", [&](const std::string& t) { text = t; });
  ASSERT_TRUE(WaitOnGuiThread([&] { return !text.empty(); }));
  EXPECT_EQ(text.substr(text.find('\xF8') + 1), "HTTP Error 0");
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_FALSE(HTTPGetSync(server.BaseUrl() + "/x").has_value());
}

TEST_F(HTTPThreadTest, AuthorityNotTrustedIsRefused) {
  TestHttpsServer server([](const THttpRequest&) { return THttpResponse{200, "secret"}; });
  // The system's store does not know the test authority.
  EXPECT_FALSE(HTTPGetSync(server.BaseUrl() + "/x").has_value());
  EXPECT_TRUE(server.Requests().empty());
  // The server counts the refused handshake on its own thread.
  EXPECT_TRUE(WaitOnGuiThread([&] { return server.FailedHandshakes() >= 1; }, seconds(10)));
}

TEST_F(HTTPThreadTest, PlainHttpIsRefusedWithoutAConnection) {
  TestHttpsServer server([](const THttpRequest&) { return THttpResponse{200, "plain"}; });
  Trust(server);
  const std::string plain = "http" + server.BaseUrl().substr(5);
  std::string text, reply = "kept";
  HTTPGetAsync(plain + "/x", [&](const std::string& t) { text = t; });
  ASSERT_TRUE(WaitOnGuiThread([&] { return !text.empty(); }));
  EXPECT_EQ(text, plain + "/x" + '\xF8' + "HTTP Error 0");
  EXPECT_FALSE(HTTPGetSync(plain + "/x").has_value());
  HTTPPostText(plain + "/x", "a=1", reply);
  EXPECT_EQ(reply, "kept");
  EXPECT_EQ(server.FailedHandshakes(), 0);
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(HTTPThreadTest, PostSendsTheFormAndRetries) {
  std::atomic<int> calls{0};
  TestHttpsServer server([&](const THttpRequest&) {
    return ++calls == 1 ? THttpResponse{502, ""} : THttpResponse{200, "ok\nsecond"};
  });
  Trust(server);
  std::string text = "before";
  HTTPPostText(server.BaseUrl() + "/lutfavorite.php", "lutid=5&favorite=1", text);
  EXPECT_EQ(text, "ok\r\nsecond\r\n");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Method, "POST");
  EXPECT_EQ(requests[1].Body, "lutid=5&favorite=1");
  EXPECT_GE(requests[1].Arrived - requests[0].Arrived, milliseconds(500));

  std::string stream = "head:";
  EXPECT_TRUE(HTTPPostToStream(server.BaseUrl() + "/x", "a=b", stream));
  EXPECT_EQ(stream, "head:ok\nsecond");
}

TEST_F(HTTPThreadTest, SyncGetReturnsTheBodyOrNothing) {
  TestHttpsServer server([](const THttpRequest& r) {
    return r.Target == "/ok" ? THttpResponse{200, std::string(3000, 'x')} : THttpResponse{403, "no"};
  });
  Trust(server);
  const auto body = HTTPGetSync(server.BaseUrl() + "/ok");
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(body->size(), 3000u);
  EXPECT_FALSE(HTTPGetSync(server.BaseUrl() + "/no").has_value());
  EXPECT_EQ(server.Requests().size(), 2u);  // one try each
}

TEST_F(HTTPThreadTest, ShutdownCancelsWaitingWorkersAndDropsTheirCallbacks) {
  TestHttpsServer server([](const THttpRequest&) { return THttpResponse{200, "", true}; });
  Trust(server);
  std::atomic<int> callbacks{0};
  for (int i = 0; i < 3; ++i) HTTPGetAsync(server.BaseUrl() + "/never", [&](const std::string&) { ++callbacks; });
  ASSERT_TRUE(WaitOnGuiThread([&] { return server.Requests().size() == 3; }));
  HTTPShutdown();
  EXPECT_EQ(HTTPThreadCount.load(), 0);
  RunPendingGuiCalls();
  EXPECT_EQ(callbacks.load(), 0);
  HTTPResetShutdown();
}

TEST(HTTPHelpers, RedactedUrlHidesEveryQueryValue) {
  EXPECT_EQ(HTTPRedactedUrl("https://h/p.php?id=3&session=abcdef&email="), "https://h/p.php?id=...&session=...&email=...");
  EXPECT_EQ(HTTPRedactedUrl("https://h/p.php"), "https://h/p.php");
}

}  // namespace
