#pragma once
// A small HTTPS server on 127.0.0.1 for the tests of the HTTP layer and the
// storage client: a test certificate authority made at start, a server
// certificate for 127.0.0.1 and localhost (or for another name, to see it
// refused), one thread per connection, and a handler that answers each
// request. "localhost" reaches the same server as another host would.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantorel::test {

struct THttpRequest {
  std::string Method;
  std::string Target;  // path and query as sent
  std::string Body;
  std::chrono::steady_clock::time_point Arrived;
};

struct THttpResponse {
  int Status = 200;
  std::string Body;
  // Close without answering (the client's time-out is what is tested).
  bool Silent = false;
  // Header lines added to the reply ("Location: ...").
  std::vector<std::string> Headers = {};
  // Sends no Content-Length: the body ends where the connection does.
  bool NoLength = false;
  // Declares the whole body but closes the connection after this many of
  // its bytes (a transfer that fails half way).
  size_t CutAfter = SIZE_MAX;
  // Sends the body one byte at a time with this pause between bytes.
  std::chrono::milliseconds Trickle{0};
};

class TestHttpsServer {
public:
  using THandler = std::function<THttpResponse(const THttpRequest&)>;
  // CertificateName: "127.0.0.1" gives an IP entry and a DNS entry for
  // localhost, anything else a DNS entry.
  explicit TestHttpsServer(THandler handler, const std::string& certificateName = "127.0.0.1");
  ~TestHttpsServer();
  TestHttpsServer(const TestHttpsServer&) = delete;
  TestHttpsServer& operator=(const TestHttpsServer&) = delete;

  // "https://127.0.0.1:<port>"
  std::string BaseUrl() const;
  // "https://localhost:<port>": the same server under another host name.
  std::string OtherHostUrl() const;
  // The authority's certificate, for HTTPSetTrustedCertificates.
  const std::string& AuthorityPem() const { return FAuthorityPem; }
  std::vector<THttpRequest> Requests() const;
  // Connections whose handshake failed.
  int FailedHandshakes() const { return FFailedHandshakes.load(); }

private:
  void AcceptLoop();
  void Serve(int socket);

  THandler FHandler;
  std::string FAuthorityPem;
  struct TTls;
  std::unique_ptr<TTls> FTls;
  int FListen = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<int> FFailedHandshakes{0};
  mutable std::mutex FLock;
  std::vector<THttpRequest> FRequests;
  std::vector<std::thread> FConnections;
  std::thread FAcceptor;
};

}  // namespace vantorel::test
