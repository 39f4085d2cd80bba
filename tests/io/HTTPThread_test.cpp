// The HTTP layer against a local HTTPS server with a certificate authority of
// its own: replies, retries and time-outs, the two callback forms, the live
// worker count, and the refusals that keep traffic on checked HTTPS.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <QCoreApplication>

#include <optional>
#include <thread>

#include "TestHttpsServer.h"
#include "support/ProcessRun.h"
#include "base/ShowMessageUniversal.h"
#include "io/HTTPThread.h"
#include "platform/GuiCalls.h"
#include "platform/PlatformThreads.h"
#include "support/QtApplicationForTests.h"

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
    // Serves the queue for about 10 ms at a time, so a condition changed on a server thread is
    // noticed soon even when nothing is posted here.
    RunGuiCallsUntil(done, steady_clock::now() + milliseconds(10));
    if (done()) return true;
  }
  // A last look after the deadline, so a condition met during the final pass, or a limit of zero,
  // still gives the right answer.
  return done();
}

// The body a background stream request hands its callback; nothing when
// the callback never came.
std::optional<std::string> StreamedBody(const std::string& url, THTTPReplyKind kind = THTTPReplyKind::List) {
  // Kept apart from the body because a failed request calls back with an empty one, which must not
  // be mistaken for no callback at all.
  bool called = false;
  std::string body = "untouched";
  HTTPGetAsyncStream(url, [&](const std::string&, const std::string& b) {
    called = true;
    body = b;
  }, kind);
  if (!WaitOnGuiThread([&] { return called; })) return std::nullopt;
  return body;
}

// Cleans up what the HTTP layer keeps between tests: running workers, ended workers still to be
// joined, and the trusted test authority.
class HTTPThreadTest : public ::testing::Test {
protected:
  void TearDown() override {
    // This wait also runs the GUI queue, so callbacks still on their way are delivered and the
    // count can fall to 0 before the ended workers are joined.
    WaitOnGuiThread([] { return HTTPThreadCount.load() == 0; });
    HTTPJoinEndedWorkers();
    // The trust set by Trust() outlives the fixture object. AuthorityNotTrustedIsRefused needs to
    // start without it.
    HTTPSetTrustedCertificates("");
  }
  // Call this before the first request: the server's certificate comes from its own authority,
  // which the system's store does not know.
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
  // The text callback gets a single string: the URL, the byte 0xF8, then the body with CR LF after
  // each line. The server sent "abc" without a line end, and one is added.
  EXPECT_EQ(text, url + '\xF8' + "abc\r\n");
  EXPECT_TRUE(onGui);
}

TEST_F(HTTPThreadTest, MultiLineBodyIsRejoinedWithCrLf) {
  TestHttpsServer server([](const THttpRequest&) { return THttpResponse{200, "one\ntwo\r\nthree\rfour"}; });
  Trust(server);
  std::string text;
  HTTPGetAsync(server.BaseUrl() + "/x", [&](const std::string& t) { text = t; });
  ASSERT_TRUE(WaitOnGuiThread([&] { return !text.empty(); }));
  // LF, CR LF and a lone CR each end one line, and the unfinished last line gets an ending too.
  // The +1 steps over the 0xF8 separator.
  EXPECT_EQ(text.substr(text.find('\xF8') + 1), "one\r\ntwo\r\nthree\r\nfour\r\n");
}

TEST_F(HTTPThreadTest, ServerFailingTwiceIsAskedThreeTimesWithGrowingPauses) {
  std::atomic<int> calls{0};
  TestHttpsServer server([&](const THttpRequest&) {
    // The counter is raised before the comparison, so requests 1 and 2 get 503 and request 3 gets
    // 200.
    return ++calls < 3 ? THttpResponse{503, "busy"} : THttpResponse{200, "done"};
  });
  Trust(server);
  std::string text;
  HTTPGetAsync(server.BaseUrl() + "/retry", [&](const std::string& t) { text = t; });
  ASSERT_TRUE(WaitOnGuiThread([&] { return !text.empty(); }));
  EXPECT_EQ(text.substr(text.find('\xF8') + 1), "done\r\n");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  // The pause doubles from 500 ms to 1000 ms. Only lower bounds are tested, since a busy machine
  // can stretch either gap.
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
  // The server's own text "missing" is not handed on. The error text takes the body's place after
  // the separator and, unlike a body, gets no CR LF.
  EXPECT_EQ(text, url + '\xF8' + "HTTP Error 404");
  EXPECT_EQ(server.Requests().size(), 3u);
}

TEST_F(HTTPThreadTest, SilentFirstTryIsAbandonedAfterItsThreeSecondTimeOut) {
  std::atomic<int> calls{0};
  TestHttpsServer server([&](const THttpRequest&) {
    // The third value, true, makes this the silent reply; the second request is answered at once.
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
  // The bound lies 100 ms below the expected 3500 ms, because the try's clock starts before the
  // server has noted the request's arrival.
  EXPECT_GE(gap, milliseconds(3400));
  EXPECT_LT(gap, milliseconds(6000));
}

TEST_F(HTTPThreadTest, EscapesAreDecodedForTheStreamCallbackOnly) {
  // The length is given explicitly because the body starts with a zero byte, which would otherwise
  // end the string at once.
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
  // Only the URL handed to the stream callback has %20 turned into a space. The text callback gets
  // the URL as it was passed in, and both requests reach the server with the escape intact.
  EXPECT_EQ(streamUrl, server.BaseUrl() + "/icon.php?folder=My LUTs");
  EXPECT_EQ(streamBody, std::string("\x00\x01body", 6));
  EXPECT_TRUE(streamOnGui);
  EXPECT_EQ(text.substr(0, text.find('\xF8')), url);
  for (const THttpRequest& r : server.Requests()) EXPECT_EQ(r.Target, "/icon.php?folder=My%20LUTs");
}

TEST_F(HTTPThreadTest, FailedStreamRequestStillCallsBack) {
  TestHttpsServer server([](const THttpRequest&) { return THttpResponse{500, ""}; });
  Trust(server);
  // An empty body means the callback came. Had it not come, StreamedBody would return nullopt,
  // which does not equal "".
  EXPECT_EQ(StreamedBody(server.BaseUrl() + "/x"), "");
}

TEST_F(HTTPThreadTest, ThreadCountCountsEveryWorkerUntilItEnds) {
  std::mutex lock;
  std::condition_variable wake;
  int held = 0;
  bool release = false;
  // Every handler waits here until the test releases them all, so the requests stay open together
  // and no worker gets its answer early.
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
      // Callbacks run one after another on the GUI thread, so the vector needs no lock.
      countAtEachReply.push_back(HTTPThreadCount.load());
      ++replies;
    });
  // The count is already 11 straight after the loop: a worker counts from the call that asks for
  // it, not from the moment its request reaches the server.
  EXPECT_EQ(HTTPThreadCount.load(), 11);
  {
    // The block ends the lock's hold before the wait for replies; the handlers need the same mutex
    // to wake up and answer.
    std::unique_lock l(lock);
    ASSERT_TRUE(wake.wait_for(l, seconds(20), [&] { return held == 11; }));
    EXPECT_EQ(HTTPThreadCount.load(), 11);
    release = true;
  }
  wake.notify_all();
  ASSERT_TRUE(WaitOnGuiThread([&] { return replies == 11; }));
  // A worker still counts while its callback runs.
  ASSERT_FALSE(countAtEachReply.empty());
  // Only the first reading is certain. Once the first callback has returned, its worker may end,
  // so later callbacks can see fewer than 11.
  EXPECT_EQ(countAtEachReply.front(), 11);
  ASSERT_TRUE(WaitOnGuiThread([] { return HTTPThreadCount.load() == 0; }));
}

TEST_F(HTTPThreadTest, CertificateForAnotherNameIsRefused) {
  TestHttpsServer server([](const THttpRequest&) { return THttpResponse{200, "secret"}; }, "other.example");
  Trust(server);
  std::string text;
  HTTPGetAsync(server.BaseUrl() + "/x", [&](const std::string& t) { text = t; });
  ASSERT_TRUE(WaitOnGuiThread([&] { return !text.empty(); }));
  // Trusting the authority is not enough, since the certificate names other.example and the URL
  // another host. No HTTP reply was received, hence status 0, and the server's empty log shows
  // that no request got through.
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
  // Drops the five letters of "https" and puts "http" in front, keeping host and port. A
  // connection made by mistake would therefore reach this very server.
  const std::string plain = "http" + server.BaseUrl().substr(5);
  std::string text, reply = "kept";
  HTTPGetAsync(plain + "/x", [&](const std::string& t) { text = t; });
  ASSERT_TRUE(WaitOnGuiThread([&] { return !text.empty(); }));
  EXPECT_EQ(text, plain + "/x" + '\xF8' + "HTTP Error 0");
  EXPECT_FALSE(HTTPGetSync(plain + "/x").has_value());
  HTTPPostText(plain + "/x", "a=1", reply);
  // A failed post leaves the caller's string as it was.
  EXPECT_EQ(reply, "kept");
  // Plain HTTP sent to this port would have spoiled a TLS handshake. No failed handshake and no
  // request together show that nothing was sent.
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
  // The old content is replaced, and the lines are rejoined with CR LF as for a text GET, but
  // without the URL and separator in front.
  EXPECT_EQ(text, "ok\r\nsecond\r\n");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Method, "POST");
  EXPECT_EQ(requests[1].Body, "lutid=5&favorite=1");
  EXPECT_GE(requests[1].Arrived - requests[0].Arrived, milliseconds(500));

  std::string stream = "head:";
  EXPECT_TRUE(HTTPPostToStream(server.BaseUrl() + "/x", "a=b", stream));
  // The stream form appends to what the string holds and leaves the body's line ends alone. The
  // counter is past 1 by now, so this post succeeds on its first try.
  EXPECT_EQ(stream, "head:ok\nsecond");
}

// The transfer library is opened by the first request, not at the
// program's start: a run that asks for no page never maps it. It stays once
// opened, so this runs in a process of its own.
TEST_F(HTTPThreadTest, TheTransferLibraryIsOpenedByTheFirstRequest) {
  // The checks below run only in the child process. In a shared process an earlier test's request
  // would already have opened the library.
  if (!vantorel::test::InAChildProcess()) return;
  EXPECT_FALSE(vantorel::test::LibraryLoaded("libcurl.so.4"));
  TestHttpsServer server([](const THttpRequest&) { return THttpResponse{200, "first"}; });
  Trust(server);
  EXPECT_EQ(HTTPGetSync(server.BaseUrl() + "/page").value_or(""), "first");
  EXPECT_TRUE(vantorel::test::LibraryLoaded("libcurl.so.4"));
}

// Unlike the background text call, the blocking one hands back the bare body, 3000 bytes in and
// 3000 out with no CR LF added, and gives no value instead of an error text.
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
  // Shutdown must meet workers that are already waiting for a reply, so all three requests have to
  // be at the server first.
  ASSERT_TRUE(WaitOnGuiThread([&] { return server.Requests().size() == 3; }));
  HTTPShutdown();
  // Read before the GUI queue runs again, so HTTPShutdown itself must have seen the workers end.
  EXPECT_EQ(HTTPThreadCount.load(), 0);
  // Runs whatever may have been queued, so a callback posted in spite of the shutdown would be
  // counted here.
  RunPendingGuiCalls();
  EXPECT_EQ(callbacks.load(), 0);
  // Later tests in this process need the layer to accept requests again.
  HTTPResetShutdown();
}

// --- What a hostile server may send --------------------------------------

// Every report of the layer, in order.
std::vector<std::string> Reported;
void RecordReport(const std::string& text) { Reported.push_back(text); }

// Adds to the base fixture a recorder for the layer's messages, and puts back the message handler,
// reply limits and blocking time-out that these tests change.
class HTTPHostileTest : public HTTPThreadTest {
protected:
  void SetUp() override {
    Reported.clear();
    FPrevious = SetShowMessageProc(RecordReport);
  }
  void TearDown() override {
    // The base clean-up goes first because it waits for the workers: a late report then still
    // reaches RecordReport, and the limits do not change under a running transfer.
    HTTPThreadTest::TearDown();
    SetShowMessageProc(FPrevious);
    for (THTTPReplyKind kind : {THTTPReplyKind::List, THTTPReplyKind::Icon, THTTPReplyKind::Thumbnail,
                                THTTPReplyKind::Lut, THTTPReplyKind::Image})
      HTTPSetReplyLimit(kind, 0);
    HTTPSetBlockingTimeoutMs(0);
  }
  TShowMessageProc FPrevious = nullptr;
};

// A reply one byte above the built-in limit of a LUT list, and one at it:
// the larger is refused whole, with one message naming the limit, and is
// not asked for again.
TEST_F(HTTPHostileTest, AListReplyAboveItsLimitIsRefusedAndSaidSo) {
  const size_t limit = HTTPReplyLimit(THTTPReplyKind::List);
  // 16 << 20 is 16,777,216 bytes. The server sends exactly that many for /fits and one more for
  // /big.
  ASSERT_EQ(limit, size_t{16} << 20);
  // A declared length can give the size away before the body comes; without one, only counting the
  // bytes as they arrive can. Both must end the same way.
  for (const bool declared : {true, false}) {
    SCOPED_TRACE(declared ? "length declared" : "length not declared");
    TestHttpsServer server([&](const THttpRequest& r) {
      THttpResponse reply{200, std::string(r.Target == "/big" ? limit + 1 : limit, 'x')};
      reply.NoLength = !declared;
      return reply;
    });
    Trust(server);
    Reported.clear();
    std::string big, fits;
    HTTPGetAsync(server.BaseUrl() + "/big", [&](const std::string& t) { big = t; });
    HTTPGetAsync(server.BaseUrl() + "/fits", [&](const std::string& t) { fits = t; });
    ASSERT_TRUE(WaitOnGuiThread([&] { return !big.empty() && !fits.empty(); }));
    EXPECT_EQ(big.substr(big.find('\xF8') + 1), "Reply too large");
    // The limit applies to the body as received, so the text handed on may be two bytes longer.
    EXPECT_EQ(fits.size() - fits.find('\xF8') - 1, limit + 2);  // the body and its CR LF
    ASSERT_EQ(Reported.size(), 1u);
    EXPECT_EQ(Reported[0], "The reply from " + server.BaseUrl() +
                               "/big was refused: it is larger than 16 MB, the most a list may be.");
    int bigAsked = 0;
    for (const THttpRequest& r : server.Requests()) bigAsked += r.Target == "/big";
    EXPECT_EQ(bigAsked, 1);
  }
}

// Each kind has its own limit, and every call that reads a reply keeps it:
// the background stream call hands on no body, the blocking ones nothing.
TEST_F(HTTPHostileTest, EveryCallKeepsTheLimitOfItsKind) {
  struct TCase {
    THTTPReplyKind Kind;
    const char* Name;
  };
  const TCase kinds[] = {{THTTPReplyKind::Icon, "a folder icon"},
                         {THTTPReplyKind::Thumbnail, "a thumbnail's LUT"},
                         {THTTPReplyKind::Lut, "a LUT"},
                         {THTTPReplyKind::Image, "an image"}};
  EXPECT_EQ(HTTPReplyLimit(THTTPReplyKind::Icon), size_t{4} << 20);
  TestHttpsServer server([](const THttpRequest&) { return THttpResponse{200, std::string(3000, 'b')}; });
  Trust(server);
  for (const TCase& c : kinds) {
    SCOPED_TRACE(c.Name);
    // One byte less than the 3000 the server sends, so all three calls below are refused. Raising
    // it to 3000 further down lets the same body through, as a reply exactly at its limit is
    // allowed.
    HTTPSetReplyLimit(c.Kind, 2999);
    Reported.clear();
    EXPECT_EQ(StreamedBody(server.BaseUrl() + "/s", c.Kind), "");
    EXPECT_FALSE(HTTPGetSync(server.BaseUrl() + "/g", c.Kind).has_value());
    std::string reply = "kept";
    EXPECT_FALSE(HTTPPostToStream(server.BaseUrl() + "/p", "a=1", reply, c.Kind));
    EXPECT_EQ(reply, "kept");
    // One report for each of the three calls: background stream, blocking GET and blocking POST.
    ASSERT_EQ(Reported.size(), 3u);
    for (const std::string& r : Reported)
      EXPECT_NE(r.find("larger than 2999 bytes, the most " + std::string(c.Name) + " may be."), std::string::npos)
          << r;
    HTTPSetReplyLimit(c.Kind, 3000);
    EXPECT_EQ(HTTPGetSync(server.BaseUrl() + "/g", c.Kind).value_or(""), std::string(3000, 'b'));
    HTTPSetReplyLimit(c.Kind, 0);
  }
}

// A transfer that breaks off half way hands on nothing of what came.
TEST_F(HTTPHostileTest, AFailedTransferHandsOnNoPartOfItsBody) {
  TestHttpsServer server([](const THttpRequest&) {
    THttpResponse reply{200, std::string(200000, 'p')};
    // The connection breaks off after 100000 of the 200000 bytes, so there is a large part that
    // could wrongly be handed on.
    reply.CutAfter = 100000;
    return reply;
  });
  Trust(server);
  EXPECT_EQ(StreamedBody(server.BaseUrl() + "/cut"), "");
  // Counted before the blocking GET below adds a request of its own.
  EXPECT_EQ(server.Requests().size(), 3u) << "a broken transfer is tried again";
  EXPECT_FALSE(HTTPGetSync(server.BaseUrl() + "/cut").has_value());
}

// A blocking request on the GUI thread whose reply trickles in is given up
// at its time-out, and the GUI thread runs what workers hand it meanwhile.
TEST_F(HTTPHostileTest, ABlockingRequestKeepsTheGuiServedAndEnds) {
  vantorel::test::EnsureApplication<QCoreApplication>();
  ASSERT_TRUE(IsMainThread());
  TestHttpsServer server([](const THttpRequest&) {
    THttpResponse reply{200, std::string(200, 't')};
    reply.Trickle = milliseconds(100);
    return reply;
  });
  Trust(server);
  // A byte arrives every 100 ms, so a time-out that only watched for silence would never end this
  // request. The 1500 ms must cover the whole transfer.
  HTTPSetBlockingTimeoutMs(1500);
  std::atomic<bool> handedOver{false}, done{false};
  bool ranBeforeTheEnd = false;
  std::thread worker([&] {
    // Posts at about 300 ms, well inside the 1500 ms for which the GUI thread is held by
    // HTTPGetSync.
    std::this_thread::sleep_for(milliseconds(300));
    handedOver = true;
    // Reads done when the call runs, not when it is posted. A call left over until
    // RunPendingGuiCalls below would find it true and fail the test.
    PostGuiCall([&] { ranBeforeTheEnd = !done.load(); });
  });
  // The whole reply, 200 bytes at 100 ms each, would take 20 s.
  const std::optional<std::string> body = HTTPGetSync(server.BaseUrl() + "/slow", THTTPReplyKind::Lut);
  done = true;
  // Joined first so that the call is certainly queued, then run, so that nothing holding
  // references to these locals stays in the queue.
  worker.join();
  RunPendingGuiCalls();
  EXPECT_FALSE(body.has_value());
  EXPECT_TRUE(handedOver.load());
  EXPECT_TRUE(ranBeforeTheEnd);
}

// A redirect may take a form's body to the host it was posted to, never to
// another; the redirects that change the method drop the form.
TEST_F(HTTPHostileTest, AFormFollowsARedirectOnlyToItsOwnHost) {
  struct TCase {
    const char* What;
    int Status;
    bool OtherHost;
    bool Reaches;            // the target is asked at all
    const char* TargetMethod;
    bool TargetGetsTheForm;
  };
  // A 307 or 308 repeats the method and the body, so towards another host it must not be followed
  // at all. After a 302 or 303 the request becomes a GET without the form, so it may go elsewhere.
  const TCase cases[] = {
      {"307 to the same host", 307, false, true, "POST", true},
      {"308 to the same host", 308, false, true, "POST", true},
      {"307 to another host", 307, true, false, "", false},
      {"308 to another host", 308, true, false, "", false},
      {"303 to another host", 303, true, true, "GET", false},
      {"302 to another host", 302, true, true, "GET", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Filled in once the server runs, because its address is not known earlier. The handler holds
    // a reference and reads it at each request.
    std::string location;
    TestHttpsServer server([&](const THttpRequest& r) {
      if (r.Target == "/lutfavorite.php") return THttpResponse{c.Status, "", false, {"Location: " + location}};
      return THttpResponse{200, "ok"};
    });
    Trust(server);
    location = (c.OtherHost ? server.OtherHostUrl() : server.BaseUrl()) + "/landing";
    std::string reply = "kept";
    HTTPPostText(server.BaseUrl() + "/lutfavorite.php", "email=me%40example.org&session=abc", reply);
    const auto requests = server.Requests();
    // Points into the copied request list above, which therefore has to outlive it.
    const THttpRequest* landing = nullptr;
    for (const THttpRequest& r : requests)
      if (r.Target == "/landing") landing = &r;
    ASSERT_EQ(landing != nullptr, c.Reaches);
    // A followed redirect gives the landing page's text, while a refused one counts as a failed
    // post and leaves the string alone.
    EXPECT_EQ(reply, c.Reaches ? "ok\r\n" : "kept");
    if (!landing) continue;
    EXPECT_EQ(landing->Method, c.TargetMethod);
    EXPECT_EQ(landing->Body, c.TargetGetsTheForm ? "email=me%40example.org&session=abc" : "");
  }
}

TEST_F(HTTPHostileTest, AGetFollowsARedirectToAnotherHttpsHostButNotToPlainHttp) {
  std::string location;
  TestHttpsServer server([&](const THttpRequest& r) {
    if (r.Target == "/moved") return THttpResponse{302, "", false, {"Location: " + location}};
    return THttpResponse{200, "landed"};
  });
  Trust(server);
  location = server.OtherHostUrl() + "/landing";
  EXPECT_EQ(HTTPGetSync(server.BaseUrl() + "/moved").value_or(""), "landed");
  // The same landing page over plain HTTP. The handler reads the new location at the next request,
  // so the second GET is sent there and must give nothing.
  location = "http" + server.OtherHostUrl().substr(5) + "/landing";
  EXPECT_FALSE(HTTPGetSync(server.BaseUrl() + "/moved").has_value());
}

TEST(HTTPHelpers, RedactedUrlHidesEveryQueryValue) {
  // Parameter names stay readable while each value becomes three dots. The empty email value does
  // too, so the result does not tell whether a value was given.
  EXPECT_EQ(HTTPRedactedUrl("https://h/p.php?id=3&session=abcdef&email="), "https://h/p.php?id=...&session=...&email=...");
  EXPECT_EQ(HTTPRedactedUrl("https://h/p.php"), "https://h/p.php");
}

}  // namespace
