#include "io/HTTPThread.h"

#include <curl/curl.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "base/LogFile.h"
#include "base/MiscPortable.h"
#include "base/ShowMessageUniversal.h"
#include "lut/LutTextLines.h"
#include "platform/GuiCalls.h"
#include "platform/PlatformThreads.h"
#include "platform/RuntimeLibrary.h"

std::atomic<int32_t> HTTPThreadCount{0};

namespace {

constexpr long WorkerFirstTimeoutMs = 3000;
constexpr long PostTimeoutMs = 3000;
constexpr long DefaultBlockingTimeoutMs = 30000;
// A blocking transfer slower than this for that long has stalled: a server
// that trickles its reply must not hold the caller to the full time-out.
constexpr long StallBytesPerSecond = 1024;
constexpr long StallSeconds = 10;
constexpr int Tries = 3;
constexpr int RetryPauseStepMs = 500;
constexpr int MaxRedirects = 5;

constexpr size_t MiB = size_t{1} << 20;

// The transfer library, opened at the first request: most runs make none,
// and it would bring some thirty libraries into every start.
struct TCurlApi {
  decltype(&::curl_global_init) GlobalInit = nullptr;
  decltype(&::curl_easy_init) EasyInit = nullptr;
  decltype(&::curl_easy_cleanup) EasyCleanup = nullptr;
  decltype(&::curl_easy_setopt) EasySetopt = nullptr;
  decltype(&::curl_easy_perform) EasyPerform = nullptr;
  decltype(&::curl_easy_getinfo) EasyGetinfo = nullptr;
  decltype(&::curl_slist_append) SlistAppend = nullptr;
  decltype(&::curl_slist_free_all) SlistFreeAll = nullptr;
  decltype(&::curl_url) Url = nullptr;
  decltype(&::curl_url_cleanup) UrlCleanup = nullptr;
  decltype(&::curl_url_set) UrlSet = nullptr;
  decltype(&::curl_url_get) UrlGet = nullptr;
  decltype(&::curl_free) Free = nullptr;
};

// The library with every entry point bound and initialised once; null when
// it cannot be opened or lacks one (no request can then be made).
const TCurlApi* Curl() {
  static const TCurlApi* const api = []() -> const TCurlApi* {
    static TCurlApi bound;
    void* library = OpenRuntimeLibrary("libcurl.so.4");
    const bool ok = BindRuntimeEntry(library, bound.GlobalInit, "curl_global_init") &&
                    BindRuntimeEntry(library, bound.EasyInit, "curl_easy_init") &&
                    BindRuntimeEntry(library, bound.EasyCleanup, "curl_easy_cleanup") &&
                    BindRuntimeEntry(library, bound.EasySetopt, "curl_easy_setopt") &&
                    BindRuntimeEntry(library, bound.EasyPerform, "curl_easy_perform") &&
                    BindRuntimeEntry(library, bound.EasyGetinfo, "curl_easy_getinfo") &&
                    BindRuntimeEntry(library, bound.SlistAppend, "curl_slist_append") &&
                    BindRuntimeEntry(library, bound.SlistFreeAll, "curl_slist_free_all") &&
                    BindRuntimeEntry(library, bound.Url, "curl_url") &&
                    BindRuntimeEntry(library, bound.UrlCleanup, "curl_url_cleanup") &&
                    BindRuntimeEntry(library, bound.UrlSet, "curl_url_set") &&
                    BindRuntimeEntry(library, bound.UrlGet, "curl_url_get") &&
                    BindRuntimeEntry(library, bound.Free, "curl_free");
    if (!ok || bound.GlobalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &bound;
  }();
  return api;
}

struct TKindInfo {
  size_t Limit;
  const char* Name;
};

// A LUT list of thousands of entries stays far below its limit; a LUT of
// 129 nodes a side with its preset is about 30 MB.
constexpr TKindInfo KindInfo[] = {
    {16 * MiB, "a list"},            // List
    {4 * MiB, "a folder icon"},      // Icon
    {32 * MiB, "a thumbnail's LUT"}, // Thumbnail
    {64 * MiB, "a LUT"},             // Lut
    {64 * MiB, "an image"},          // Image
};
constexpr size_t KindCount = std::size(KindInfo);

std::atomic<size_t> LimitOverride[KindCount] = {};
std::atomic<long> BlockingTimeoutOverride{0};

size_t KindIndex(THTTPReplyKind kind) { return std::min(static_cast<size_t>(kind), KindCount - 1); }

std::atomic<bool> ShuttingDown{false};
std::mutex PauseLock;
std::condition_variable PauseWake;

std::mutex TrustLock;
std::string TrustedPem;
// Origin (OriginOf) -> the certificates trusted for it alone.
std::map<std::string, std::string> TrustedPemByOrigin;

struct TTransfer {
  bool Ok = false;
  long Status = 0;
  // The body passed the limit of its kind and the transfer was abandoned.
  bool TooLarge = false;
  // Only the body of a transfer that succeeded; a failed one keeps none.
  std::string Body;
};

// How one transfer may run.
struct TTransferRules {
  long TimeoutMs = 0;
  size_t Limit = 0;
  bool StallAbort = false;
};

struct TReceiver {
  std::string* Body;
  size_t Limit;
  bool TooLarge = false;
};

size_t AppendBody(char* data, size_t size, size_t count, void* target) {
  auto* receiver = static_cast<TReceiver*>(target);
  const size_t n = size * count;
  // The body never passes the limit, so the room left cannot wrap.
  if (n > receiver->Limit - receiver->Body->size()) {
    receiver->TooLarge = true;
    return 0;  // curl abandons the transfer
  }
  receiver->Body->append(data, n);
  return n;
}

// A non-zero answer makes curl abandon the transfer: how the program's end
// reaches a worker that waits for a slow server.
int CancelWhenShuttingDown(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return ShuttingDown.load() ? 1 : 0;
}

bool IsHttpsUrl(const std::string& url) {
  static constexpr std::string_view Scheme = "https://";
  if (url.size() <= Scheme.size()) return false;
  for (size_t i = 0; i < Scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != Scheme[i]) return false;
  return true;
}

// The scheme, host and port the transfer library reads from a URL; empty when it cannot.
std::string OriginOf(const std::string& url) {
  const TCurlApi* curl = Curl();
  if (!curl) return {};
  std::unique_ptr<CURLU, void (*)(CURLU*)> parsed(curl->Url(), curl->UrlCleanup);
  if (!parsed || curl->UrlSet(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  std::string origin;
  for (const CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
    char* text = nullptr;
    if (curl->UrlGet(parsed.get(), part, &text, CURLU_DEFAULT_PORT) != CURLUE_OK || !text) return {};
    origin += text;
    origin += '\n';
    curl->Free(text);
  }
  std::transform(origin.begin(), origin.end(), origin.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return origin;
}

bool IsRedirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// One request without following redirects; Location receives the target of
// a redirect. A transport failure has status 0.
TTransfer PerformOnce(const std::string& url, const std::string* postBody, const TTransferRules& rules,
                      std::string& location) {
  TTransfer result;
  location.clear();
  const TCurlApi* api = Curl();
  if (!api) return result;
  std::unique_ptr<CURL, void (*)(CURL*)> curl(api->EasyInit(), api->EasyCleanup);
  if (!curl) throw std::runtime_error("curl_easy_init");
  std::string pem;
  {
    const std::string origin = OriginOf(url);
    std::lock_guard lock(TrustLock);
    const auto own = origin.empty() ? TrustedPemByOrigin.end() : TrustedPemByOrigin.find(origin);
    pem = own != TrustedPemByOrigin.end() ? own->second : TrustedPem;
  }
  TReceiver receiver{&result.Body, rules.Limit};
  CURL* c = curl.get();
  api->EasySetopt(c, CURLOPT_URL, url.c_str());
  api->EasySetopt(c, CURLOPT_PROTOCOLS_STR, "https");
  api->EasySetopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  api->EasySetopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  api->EasySetopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!pem.empty()) {
    curl_blob blob{pem.data(), pem.size(), CURL_BLOB_COPY};
    api->EasySetopt(c, CURLOPT_CAINFO_BLOB, &blob);
  }
  api->EasySetopt(c, CURLOPT_NOSIGNAL, 1L);
  api->EasySetopt(c, CURLOPT_FORBID_REUSE, 1L);
  api->EasySetopt(c, CURLOPT_TIMEOUT_MS, rules.TimeoutMs);
  if (rules.StallAbort) {
    api->EasySetopt(c, CURLOPT_LOW_SPEED_LIMIT, StallBytesPerSecond);
    api->EasySetopt(c, CURLOPT_LOW_SPEED_TIME, StallSeconds);
  }
  // A declared length above the limit is refused before any byte of it.
  api->EasySetopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(rules.Limit));
  api->EasySetopt(c, CURLOPT_WRITEFUNCTION, AppendBody);
  api->EasySetopt(c, CURLOPT_WRITEDATA, &receiver);
  api->EasySetopt(c, CURLOPT_NOPROGRESS, 0L);
  api->EasySetopt(c, CURLOPT_XFERINFOFUNCTION, CancelWhenShuttingDown);
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, api->SlistFreeAll);
  if (postBody) {
    headers.reset(api->SlistAppend(nullptr, "Content-Type: application/x-www-form-urlencoded"));
    api->EasySetopt(c, CURLOPT_HTTPHEADER, headers.get());
    api->EasySetopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(postBody->size()));
    api->EasySetopt(c, CURLOPT_POSTFIELDS, postBody->c_str());
  }
  const CURLcode code = api->EasyPerform(c);
  api->EasyGetinfo(c, CURLINFO_RESPONSE_CODE, &result.Status);
  result.TooLarge = receiver.TooLarge || code == CURLE_FILESIZE_EXCEEDED;
  result.Ok = code == CURLE_OK && result.Status >= 200 && result.Status < 300;
  if (code == CURLE_OK && IsRedirect(result.Status)) {
    char* target = nullptr;
    if (api->EasyGetinfo(c, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target) location = target;
  }
  if (!result.Ok) result.Body.clear();
  return result;
}

// One request, following up to five redirects over https within the
// request's time. A form goes on to a 307 or 308 target only on the same
// scheme, host and port (another host is refused: the transfer fails); the
// other redirects turn it into a GET without the form, as browsers do.
TTransfer Perform(const std::string& url, const std::string* postBody, const TTransferRules& rules) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(rules.TimeoutMs);
  std::string current = url;
  const std::string* body = postBody;
  for (int hop = 0;; ++hop) {
    if (!IsHttpsUrl(current)) return {};
    const long remaining = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (remaining <= 0) return {};
    TTransferRules step = rules;
    step.TimeoutMs = remaining;
    std::string location;
    TTransfer result = PerformOnce(current, body, step, location);
    if (location.empty()) return result;
    if (hop == MaxRedirects) return result;
    if (body) {
      const bool keepsForm = result.Status == 307 || result.Status == 308;
      if (keepsForm && OriginOf(location) != OriginOf(current)) return result;
      if (!keepsForm) body = nullptr;
    }
    current = location;
  }
}

// Sleeps, but wakes at once when the program ends. False when it did.
bool PauseBeforeRetry(int ms) {
  std::unique_lock lock(PauseLock);
  return !PauseWake.wait_for(lock, std::chrono::milliseconds(ms), [] { return ShuttingDown.load(); });
}

// Tries a request up to three times; the worker doubles its time-out at each
// retry, the POST calls keep theirs. A reply too large is not asked again.
TTransfer PerformWithRetries(const std::string& url, const std::string* postBody, TTransferRules rules,
                             bool growTimeout) {
  TTransfer result = Perform(url, postBody, rules);
  for (int retry = 1; !result.Ok && !result.TooLarge && retry < Tries; ++retry) {
    if (!PauseBeforeRetry(RetryPauseStepMs * retry)) break;
    if (growTimeout) rules.TimeoutMs *= 2;
    result = Perform(url, postBody, rules);
  }
  return result;
}

// A blocking transfer. On the GUI thread it runs beside it while the GUI
// keeps serving paints, timers and handed-over calls; user input waits, so
// the operation that asked cannot be started again meanwhile.
TTransfer RunBlocking(const std::function<TTransfer()>& transfer) {
  if (!IsMainThread() || !QCoreApplication::instance()) return transfer();
  std::mutex lock;
  bool finished = false;
  TTransfer result;
  std::exception_ptr failure;
  std::thread worker([&] {
    TTransfer done;
    std::exception_ptr caught;
    try {
      done = transfer();
    } catch (...) {
      caught = std::current_exception();
    }
    {
      std::lock_guard guard(lock);
      result = std::move(done);
      failure = caught;
      finished = true;
    }
    WakeGuiCallWaiters();
  });
  auto isFinished = [&] {
    std::lock_guard guard(lock);
    return finished;
  };
  while (!isFinished()) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    RunGuiCallsUntil(isFinished, std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
  }
  worker.join();
  if (failure) std::rethrow_exception(failure);
  return result;
}

void ReportCallbackFailure(const std::string& logText, const std::string& url) {
  LogException(logText);
  ShowMessageProc("Exception in Callback for url " + HTTPRedactedUrl(url));
}

// Workers are joined, never detached, so that none is still running when the
// program's statics go away. A worker records its end here; the next start or
// the shutdown joins it.
std::mutex WorkersLock;
std::map<uint64_t, std::thread> Workers;
std::vector<uint64_t> EndedWorkers;
uint64_t NextWorkerId = 0;

void JoinEndedWorkers() {
  std::vector<std::thread> ended;
  {
    std::lock_guard lock(WorkersLock);
    for (uint64_t id : EndedWorkers) {
      auto found = Workers.find(id);
      if (found == Workers.end()) continue;
      ended.push_back(std::move(found->second));
      Workers.erase(found);
    }
    EndedWorkers.clear();
  }
  for (std::thread& t : ended) t.join();
}

std::string ByteCountText(size_t bytes) {
  if (bytes >= MiB && bytes % MiB == 0) return std::to_string(bytes / MiB) + " MB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

size_t HTTPReplyLimit(THTTPReplyKind kind) {
  const size_t i = KindIndex(kind);
  const size_t set = LimitOverride[i].load();
  return set > 0 ? set : KindInfo[i].Limit;
}

void HTTPSetReplyLimit(THTTPReplyKind kind, size_t bytes) { LimitOverride[KindIndex(kind)].store(bytes); }

std::string HTTPReplyTooLargeText(const std::string& url, THTTPReplyKind kind) {
  return "The reply from " + HTTPRedactedUrl(url) + " was refused: it is larger than " +
         ByteCountText(HTTPReplyLimit(kind)) + ", the most " + KindInfo[KindIndex(kind)].Name + " may be.";
}

long HTTPBlockingTimeoutMs() {
  const long set = BlockingTimeoutOverride.load();
  return set > 0 ? set : DefaultBlockingTimeoutMs;
}

void HTTPSetBlockingTimeoutMs(long ms) { BlockingTimeoutOverride.store(ms > 0 ? ms : 0); }

THTTPGetThread::THTTPGetThread(std::string url, THTTPReplyKind kind) : URL(std::move(url)), FKind(kind) {}

void THTTPGetThread::Resume(std::unique_ptr<THTTPGetThread> thread) {
  if (!thread) return;
  JoinEndedWorkers();
  const std::string redacted = HTTPRedactedUrl(thread->URL);
  try {
    std::lock_guard lock(WorkersLock);
    const uint64_t id = NextWorkerId++;
    ++HTTPThreadCount;
    try {
      // The lambda owns the object only once the thread exists; until then
      // a failed start leaves it with the caller's pointer.
      THTTPGetThread* raw = thread.get();
      Workers.emplace(id, std::thread([id, raw] {
        std::unique_ptr<THTTPGetThread> self(raw);
        self->Execute();
        self.reset();
        {
          std::lock_guard ending(WorkersLock);
          EndedWorkers.push_back(id);
          --HTTPThreadCount;
        }
        WakeGuiCallWaiters();
      }));
      thread.release();
    } catch (...) {
      --HTTPThreadCount;
      throw;
    }
  } catch (const std::system_error&) {
    LogException("HTTPGetThread exception: Can't create a new thread: " + redacted);
    ShowMessageProc("Can't create a new thread");
  }
}

void THTTPGetThread::Execute() {
  Reply.clear();
  TTransfer transfer;
  try {
    transfer = PerformWithRetries(URL, nullptr, {WorkerFirstTimeoutMs, HTTPReplyLimit(FKind), false}, true);
    if (!StreamMode) {
      if (transfer.Ok)
        Reply = HTTPBodyAsLines(transfer.Body);
      else
        Reply = transfer.TooLarge ? std::string(HTTPReplyTooLarge) : "HTTP Error " + std::to_string(transfer.Status);
    }
  } catch (...) {
    transfer = {};
    Reply = "No internet";
  }
  FBody = std::move(transfer.Body);
  if (ShuttingDown.load()) return;
  try {
    CallOnGuiThreadAndWait([&] {
      if (ShuttingDown.load()) return;
      if (transfer.TooLarge) ShowMessageProc(HTTPReplyTooLargeText(URL, FKind));
      if (!StreamMode) {
        if (!Callback) return;
        try {
          Callback(URL + HTTPReplySeparator + Reply);
        } catch (...) {
          ReportCallbackFailure("HTTPGetThread exception in callback " + HTTPRedactedUrl(URL), URL);
        }
      } else {
        if (!CallbackFile) return;
        try {
          CallbackFile(PercentDecode(URL), FBody);
        } catch (...) {
          ReportCallbackFailure("HTTPGetThread exception in CallbackFile", URL);
        }
      }
    });
  } catch (...) {
  }
}

void HTTPGetAsync(const std::string& url, THTTPTextCallback callback, THTTPReplyKind kind) {
  auto thread = std::make_unique<THTTPGetThread>(url, kind);
  thread->Callback = std::move(callback);
  THTTPGetThread::Resume(std::move(thread));
}

void HTTPGetAsyncStream(const std::string& url, THTTPStreamCallback callback, THTTPReplyKind kind) {
  auto thread = std::make_unique<THTTPGetThread>(url, kind);
  thread->CallbackFile = std::move(callback);
  thread->StreamMode = true;
  THTTPGetThread::Resume(std::move(thread));
}

std::optional<std::string> HTTPGetSync(const std::string& url, THTTPReplyKind kind) {
  try {
    TTransfer transfer = RunBlocking(
        [&] { return Perform(url, nullptr, {HTTPBlockingTimeoutMs(), HTTPReplyLimit(kind), true}); });
    if (transfer.Ok) return std::move(transfer.Body);
    if (transfer.TooLarge) ShowMessageProc(HTTPReplyTooLargeText(url, kind));
  } catch (...) {
  }
  return std::nullopt;
}

bool HTTPPostToStream(const std::string& url, const std::string& body, std::string& reply, THTTPReplyKind kind) {
  try {
    TTransfer transfer = RunBlocking([&] {
      return PerformWithRetries(url, &body, {PostTimeoutMs, HTTPReplyLimit(kind), true}, false);
    });
    if (!transfer.Ok) {
      if (transfer.TooLarge) ShowMessageProc(HTTPReplyTooLargeText(url, kind));
      return false;
    }
    reply += transfer.Body;
    return true;
  } catch (...) {
    return false;
  }
}

void HTTPPostText(const std::string& url, const std::string& body, std::string& reply) {
  std::string received;
  if (HTTPPostToStream(url, body, received)) reply = HTTPBodyAsLines(received);
}

void HTTPSetTrustedCertificates(const std::string& pem) {
  std::lock_guard lock(TrustLock);
  TrustedPem = pem;
}

void HTTPSetTrustedCertificatesFor(const std::string& url, const std::string& pem) {
  const std::string origin = OriginOf(url);
  if (origin.empty()) return;
  std::lock_guard lock(TrustLock);
  if (pem.empty())
    TrustedPemByOrigin.erase(origin);
  else
    TrustedPemByOrigin[origin] = pem;
}

void HTTPShutdown() {
  {
    std::lock_guard lock(PauseLock);
    ShuttingDown = true;
  }
  PauseWake.notify_all();
  // The GUI thread keeps running handed-over calls while it waits, so a
  // worker blocked in its hand-over is released (and its callback dropped).
  if (IsMainThread()) {
    RunGuiCallsUntil([] { return HTTPThreadCount.load() == 0; }, std::chrono::steady_clock::time_point::max());
  } else {
    while (HTTPThreadCount.load() != 0) SleepMs(5);
  }
  HTTPJoinEndedWorkers();
}

void HTTPJoinEndedWorkers() { JoinEndedWorkers(); }

void HTTPResetShutdown() { ShuttingDown = false; }

std::string HTTPBodyAsLines(const std::string& body) {
  std::string text;
  text.reserve(body.size() + 2);
  for (std::string_view line : vantorel::detail::SplitLines(body)) {
    text.append(line);
    text += "\r\n";
  }
  return text;
}

std::string HTTPRedactedUrl(const std::string& url) {
  const size_t query = url.find('?');
  if (query == std::string::npos) return url;
  std::string out = url.substr(0, query + 1);
  size_t pos = query + 1;
  while (pos <= url.size()) {
    size_t end = url.find('&', pos);
    if (end == std::string::npos) end = url.size();
    const std::string pair = url.substr(pos, end - pos);
    const size_t eq = pair.find('=');
    out += eq == std::string::npos ? pair : pair.substr(0, eq + 1) + "...";
    if (end == url.size()) break;
    out += '&';
    pos = end + 1;
  }
  return out;
}
