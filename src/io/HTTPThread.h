#pragma once
// The program's HTTP layer: one worker thread per background GET whose reply
// reaches a callback on the GUI thread, and blocking GET and form POST calls.
// It knows nothing of any service: it takes a complete URL and returns text
// or bytes.
//
// Only https:// addresses are fetched, with the peer's certificate and host
// name checked; any other scheme fails before a connection is made. URLs are
// never written to a log with their query values: a query may carry a
// signature or an account.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Text mode: URL, the character 0xF8, then the body with CR LF after every
// line, or "HTTP Error " + status code, or "No internet".
using THTTPTextCallback = std::function<void(const std::string& text)>;
// Stream mode: the URL with its %XX escapes decoded and the reply body (the
// body of a failed request too, often empty). The body is valid during the
// call only.
using THTTPStreamCallback = std::function<void(const std::string& url, const std::string& body)>;

// Number of background GET workers alive: raised when a starter creates one,
// lowered as the worker ends, after its callback returned.
extern std::atomic<int32_t> HTTPThreadCount;

// The character that separates the URL from the reply in text mode.
inline constexpr char HTTPReplySeparator = '\xF8';

// Background GET with three tries (time-outs 3, 6 and 12 s, pauses of 0.5
// and 1 s between them); the callback runs on the GUI thread while the worker
// waits.
void HTTPGetAsync(const std::string& url, THTTPTextCallback callback);
void HTTPGetAsyncStream(const std::string& url, THTTPStreamCallback callback);
// Blocking GET, one try, 90 s: the body, or nothing on failure.
std::optional<std::string> HTTPGetSync(const std::string& url);
// Blocking form POST (application/x-www-form-urlencoded), up to three tries
// of 3 s each. True when a try succeeded; its body is appended to Reply.
bool HTTPPostToStream(const std::string& url, const std::string& body, std::string& reply);
// As above; on success Reply becomes the body with CR LF after every line,
// on failure it keeps its value.
void HTTPPostText(const std::string& url, const std::string& body, std::string& reply);

// Certificates (PEM) trusted instead of the system's store; empty restores
// the system store. Tests trust their own authority this way.
void HTTPSetTrustedCertificates(const std::string& pem);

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
