#pragma once
// The program's HTTP layer: THTTPGetThread, one worker per background GET
// whose reply reaches a callback on the GUI thread, and blocking GET and form
// POST calls. It knows nothing of any service: it takes a complete URL and
// returns text or bytes.
//
// Only https:// addresses are fetched, with the peer's certificate and host
// name checked; any other scheme fails before a connection is made. URLs are
// never written to a log with their query values: a query may carry a
// signature or an account.
//
// Everything a server sends is bounded: a reply larger than the limit of its
// kind is refused as soon as it passes the limit (with a message saying so),
// and a failed transfer never hands on the part of a body it received. A
// redirect is followed over https only, and a form's body goes along only to
// the host it was meant for.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// Text mode: URL, the character 0xF8, then the body with CR LF after every
// line, or "HTTP Error " + status code, "No internet", or HTTPReplyTooLarge.
using THTTPTextCallback = std::function<void(const std::string& text)>;
// Stream mode: the URL with its %XX escapes decoded and the reply body; the
// body of a failed request is empty. The body is valid during the call only.
using THTTPStreamCallback = std::function<void(const std::string& url, const std::string& body)>;

// Number of background GET workers alive: raised when a starter creates one,
// lowered as the worker ends, after its callback returned.
extern std::atomic<int32_t> HTTPThreadCount;

// The character that separates the URL from the reply in text mode.
inline constexpr char HTTPReplySeparator = '\xF8';
// The text-mode reply of a transfer refused for its size.
inline constexpr const char* HTTPReplyTooLarge = "Reply too large";

// What a reply holds, which decides how large it may be.
enum class THTTPReplyKind {
  List,       // text: LUT lists, the service's short answers, the update check
  Icon,       // a folder's picture
  Thumbnail,  // the LUT a thumbnail is rendered from
  Lut,        // a LUT or preset to load
  Image,      // a photograph sent from the phone app
};
// The most bytes a reply of the kind may hold.
size_t HTTPReplyLimit(THTTPReplyKind kind);
// Replaces a kind's limit (tests); 0 restores the built-in one.
void HTTPSetReplyLimit(THTTPReplyKind kind, size_t bytes);
// The sentence the user is told when a reply passed its kind's limit.
std::string HTTPReplyTooLargeText(const std::string& url, THTTPReplyKind kind);

// One background GET. A starter constructs it (nothing is sent yet), sets a
// callback and resumes it: the request then runs on a thread of its own, up
// to three tries (time-outs 3, 6 and 12 s, pauses of 0.5 and 1 s between
// them), and the callback runs on the GUI thread while the worker waits.
// The worker owns the object from Resume on and frees it when it ends.
class THTTPGetThread {
public:
  explicit THTTPGetThread(std::string url, THTTPReplyKind kind = THTTPReplyKind::List);
  THTTPGetThread(const THTTPGetThread&) = delete;
  THTTPGetThread& operator=(const THTTPGetThread&) = delete;

  // Starts the request. When no thread can be made, the failure is logged
  // and reported and nothing is sent.
  static void Resume(std::unique_ptr<THTTPGetThread> thread);

  const std::string URL;
  THTTPTextCallback Callback;
  THTTPStreamCallback CallbackFile;
  // The reply text or the error text of the text mode.
  std::string Reply;
  bool StreamMode = false;

private:
  // The thread body: the request, then the hand-over to the GUI thread.
  void Execute();

  const THTTPReplyKind FKind;
  std::string FBody;
};

// The starters: a THTTPGetThread in text or stream mode, resumed at once.
void HTTPGetAsync(const std::string& url, THTTPTextCallback callback, THTTPReplyKind kind = THTTPReplyKind::List);
void HTTPGetAsyncStream(const std::string& url, THTTPStreamCallback callback,
                        THTTPReplyKind kind = THTTPReplyKind::List);

// The blocking calls. On the GUI thread the transfer runs beside it and the
// GUI keeps painting and running handed-over calls (user input waits), so
// the window never freezes; a transfer that takes longer than the blocking
// time-out, or that moves less than a kilobyte a second for ten seconds, is
// given up.
// Blocking GET, one try: the body, or nothing on failure.
std::optional<std::string> HTTPGetSync(const std::string& url, THTTPReplyKind kind = THTTPReplyKind::List);
// Blocking form POST (application/x-www-form-urlencoded), up to three tries
// of 3 s each. True when a try succeeded; its body is appended to Reply.
bool HTTPPostToStream(const std::string& url, const std::string& body, std::string& reply,
                      THTTPReplyKind kind = THTTPReplyKind::List);
// As above; on success Reply becomes the body with CR LF after every line,
// on failure it keeps its value.
void HTTPPostText(const std::string& url, const std::string& body, std::string& reply);

// The time-out of a blocking GET in milliseconds (30 s); tests shorten it,
// 0 restores it.
long HTTPBlockingTimeoutMs();
void HTTPSetBlockingTimeoutMs(long ms);

// Certificates (PEM) trusted instead of the system's store; empty restores
// the system store. Tests trust their own authority this way.
void HTTPSetTrustedCertificates(const std::string& pem);
// Certificates (PEM) trusted instead of any other for requests to Url's
// scheme, host and port alone (a service with an authority of its own);
// empty Pem removes them. Verification stays on either way.
void HTTPSetTrustedCertificatesFor(const std::string& url, const std::string& pem);

// Program end, on the GUI thread: outstanding transfers are cancelled, no
// callback runs any more, and the call returns once every worker has ended.
void HTTPShutdown();
// Joins the workers that have ended (each start does so too); after the
// count reached 0 no worker thread is left running.
void HTTPJoinEndedWorkers();
// Allows requests again after HTTPShutdown (tests).
void HTTPResetShutdown();

// Small helpers shared with the storage client.
// Body text as the text mode delivers it: every line followed by CR LF.
std::string HTTPBodyAsLines(const std::string& body);
// The URL with every query value replaced by "...", for logs and messages.
std::string HTTPRedactedUrl(const std::string& url);
