#include "io/HTTPThread.h"

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/LogFile.h"
#include "base/MiscPortable.h"
#include "base/ShowMessageUniversal.h"
#include "lut/LutTextLines.h"
#include "platform/GuiCalls.h"
#include "platform/PlatformThreads.h"

std::atomic<int32_t> HTTPThreadCount{0};

namespace {

constexpr long WorkerFirstTimeoutMs = 3000;
constexpr long PostTimeoutMs = 3000;
constexpr long SyncTimeoutMs = 90000;
constexpr int Tries = 3;
constexpr int RetryPauseStepMs = 500;

std::atomic<bool> ShuttingDown{false};
std::mutex PauseLock;
std::condition_variable PauseWake;

std::mutex TrustLock;
std::string TrustedPem;

struct TTransfer {
  bool Ok = false;
  long Status = 0;
  std::string Body;
};

size_t AppendBody(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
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

// One request. Anything but https fails without a connection; a transport
// failure has status 0.
TTransfer Perform(const std::string& url, const std::string* postBody, long timeoutMs) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  TTransfer result;
  if (!IsHttpsUrl(url)) return result;
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw std::runtime_error("curl_easy_init");
  std::string pem;
  {
    std::lock_guard lock(TrustLock);
    pem = TrustedPem;
  }
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!pem.empty()) {
    curl_blob blob{pem.data(), pem.size(), CURL_BLOB_COPY};
    curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
  }
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, AppendBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &result.Body);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, CancelWhenShuttingDown);
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, curl_slist_free_all);
  if (postBody) {
    headers.reset(curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded"));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(postBody->size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, postBody->c_str());
  }
  const CURLcode code = curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.Status);
  result.Ok = code == CURLE_OK && result.Status >= 200 && result.Status < 300;
  return result;
}

// Sleeps, but wakes at once when the program ends. False when it did.
bool PauseBeforeRetry(int ms) {
  std::unique_lock lock(PauseLock);
  return !PauseWake.wait_for(lock, std::chrono::milliseconds(ms), [] { return ShuttingDown.load(); });
}

// Tries a request up to three times; the worker doubles its time-out at each
// retry, the POST calls keep theirs.
TTransfer PerformWithRetries(const std::string& url, const std::string* postBody, long timeoutMs, bool growTimeout) {
  TTransfer result = Perform(url, postBody, timeoutMs);
  for (int retry = 1; !result.Ok && retry < Tries; ++retry) {
    if (!PauseBeforeRetry(RetryPauseStepMs * retry)) break;
    if (growTimeout) timeoutMs *= 2;
    result = Perform(url, postBody, timeoutMs);
  }
  return result;
}

struct TWorkerJob {
  std::string Url;
  THTTPTextCallback Callback;
  THTTPStreamCallback CallbackFile;
  bool StreamMode = false;
};

void ReportCallbackFailure(const std::string& logText, const std::string& url) {
  LogException(logText);
  ShowMessageProc("Exception in Callback for url " + HTTPRedactedUrl(url));
}

void RunWorker(const TWorkerJob& job) {
  std::string reply;
  TTransfer transfer;
  try {
    transfer = PerformWithRetries(job.Url, nullptr, WorkerFirstTimeoutMs, true);
    if (!job.StreamMode)
      reply = transfer.Ok ? HTTPBodyAsLines(transfer.Body) : "HTTP Error " + std::to_string(transfer.Status);
  } catch (...) {
    reply = "No internet";
  }
  if (ShuttingDown.load()) return;
  try {
    CallOnGuiThreadAndWait([&] {
      if (ShuttingDown.load()) return;
      if (!job.StreamMode) {
        if (!job.Callback) return;
        try {
          job.Callback(job.Url + HTTPReplySeparator + reply);
        } catch (...) {
          ReportCallbackFailure("HTTPGetThread exception in callback " + HTTPRedactedUrl(job.Url), job.Url);
        }
      } else {
        if (!job.CallbackFile) return;
        try {
          job.CallbackFile(PercentDecode(job.Url), transfer.Body);
        } catch (...) {
          ReportCallbackFailure("HTTPGetThread exception in CallbackFile", job.Url);
        }
      }
    });
  } catch (...) {
  }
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

void StartWorker(TWorkerJob job) {
  JoinEndedWorkers();
  const std::string redacted = HTTPRedactedUrl(job.Url);
  try {
    std::lock_guard lock(WorkersLock);
    const uint64_t id = NextWorkerId++;
    ++HTTPThreadCount;
    try {
      Workers.emplace(id, std::thread([id, job = std::move(job)] {
        RunWorker(job);
        {
          std::lock_guard ending(WorkersLock);
          EndedWorkers.push_back(id);
          --HTTPThreadCount;
        }
        WakeGuiCallWaiters();
      }));
    } catch (...) {
      --HTTPThreadCount;
      throw;
    }
  } catch (const std::system_error&) {
    LogException("HTTPGetThread exception: Can't create a new thread: " + redacted);
    ShowMessageProc("Can't create a new thread");
  }
}

}  // namespace

void HTTPGetAsync(const std::string& url, THTTPTextCallback callback) {
  StartWorker(TWorkerJob{url, std::move(callback), {}, false});
}

void HTTPGetAsyncStream(const std::string& url, THTTPStreamCallback callback) {
  StartWorker(TWorkerJob{url, {}, std::move(callback), true});
}

std::optional<std::string> HTTPGetSync(const std::string& url) {
  try {
    TTransfer transfer = Perform(url, nullptr, SyncTimeoutMs);
    if (transfer.Ok) return std::move(transfer.Body);
  } catch (...) {
  }
  return std::nullopt;
}

bool HTTPPostToStream(const std::string& url, const std::string& body, std::string& reply) {
  try {
    TTransfer transfer = PerformWithRetries(url, &body, PostTimeoutMs, false);
    if (!transfer.Ok) return false;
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
