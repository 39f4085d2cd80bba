#include "TestHttpsServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace vantorel::test {

namespace {

using TKey = std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)>;
using TCert = std::unique_ptr<X509, void (*)(X509*)>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test TLS setup failed: ") + what);
}

TKey NewKey() { return TKey(EVP_EC_gen("P-256"), EVP_PKEY_free); }

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  Check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

TCert NewCert(EVP_PKEY* key, const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey, long serial) {
  TCert cert(X509_new(), X509_free);
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                             -1, -1, 0);
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (!issuer) {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    const std::string san = commonName == "127.0.0.1" ? "IP:127.0.0.1,DNS:localhost" : "DNS:" + commonName;
    AddExtension(cert.get(), signer, NID_subject_alt_name, san.c_str());
    AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
  }
  Check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "sign");
  return cert;
}

std::string ToPem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(size));
  BIO_free(bio);
  return pem;
}

}  // namespace

struct TestHttpsServer::TTls {
  SSL_CTX* Context = nullptr;
  ~TTls() {
    if (Context) SSL_CTX_free(Context);
  }
};

TestHttpsServer::TestHttpsServer(THandler handler, const std::string& certificateName)
    : FHandler(std::move(handler)), FTls(std::make_unique<TTls>()) {
  // A client that drops the connection must not end the test program.
  signal(SIGPIPE, SIG_IGN);
  TKey authorityKey = NewKey();
  TKey serverKey = NewKey();
  Check(authorityKey && serverKey, "key");
  TCert authority = NewCert(authorityKey.get(), "Vantorel Test Authority", nullptr, nullptr, 1);
  TCert server = NewCert(serverKey.get(), certificateName, authority.get(), authorityKey.get(), 2);
  FAuthorityPem = ToPem(authority.get());

  FTls->Context = SSL_CTX_new(TLS_server_method());
  Check(FTls->Context != nullptr, "context");
  Check(SSL_CTX_use_certificate(FTls->Context, server.get()) == 1, "certificate");
  Check(SSL_CTX_use_PrivateKey(FTls->Context, serverKey.get()) == 1, "private key");

  FListen = socket(AF_INET, SOCK_STREAM, 0);
  Check(FListen >= 0, "socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  Check(bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
  Check(listen(FListen, 64) == 0, "listen");
  socklen_t length = sizeof address;
  getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length);
  FPort = ntohs(address.sin_port);
  FAcceptor = std::thread([this] { AcceptLoop(); });
}

TestHttpsServer::~TestHttpsServer() {
  FStop = true;
  if (FAcceptor.joinable()) FAcceptor.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(FLock);
    connections.swap(FConnections);
  }
  for (std::thread& t : connections) t.join();
  close(FListen);
}

std::string TestHttpsServer::BaseUrl() const { return "https://127.0.0.1:" + std::to_string(FPort); }

std::string TestHttpsServer::OtherHostUrl() const { return "https://localhost:" + std::to_string(FPort); }

std::vector<THttpRequest> TestHttpsServer::Requests() const {
  std::lock_guard lock(FLock);
  return FRequests;
}

void TestHttpsServer::AcceptLoop() {
  while (!FStop) {
    pollfd p{FListen, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    const int socket = accept(FListen, nullptr, nullptr);
    if (socket < 0) continue;
    std::lock_guard lock(FLock);
    FConnections.emplace_back([this, socket] { Serve(socket); });
  }
}

void TestHttpsServer::Serve(int socket) {
  timeval guard{5, 0};
  setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
  SSL* ssl = SSL_new(FTls->Context);
  SSL_set_fd(ssl, socket);
  // Reads what is there, waiting in short steps so that the server can stop.
  auto readSome = [&](std::string& into) {
    while (!FStop) {
      if (SSL_pending(ssl) == 0) {
        pollfd p{socket, POLLIN, 0};
        if (poll(&p, 1, 20) == 0) continue;
      }
      char buffer[4096];
      const int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n <= 0) return false;
      into.append(buffer, static_cast<size_t>(n));
      return true;
    }
    return false;
  };
  if (SSL_accept(ssl) != 1) {
    ++FFailedHandshakes;
  } else {
    std::string data;
    size_t headerEnd = std::string::npos;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos)
      if (!readSome(data)) break;
    if (headerEnd != std::string::npos) {
      THttpRequest request;
      request.Arrived = std::chrono::steady_clock::now();
      const std::string head = data.substr(0, headerEnd);
      const size_t space1 = head.find(' ');
      const size_t space2 = head.find(' ', space1 + 1);
      request.Method = head.substr(0, space1);
      request.Target = head.substr(space1 + 1, space2 - space1 - 1);
      size_t contentLength = 0;
      for (const char* key : {"Content-Length: ", "content-length: "}) {
        const size_t at = head.find(key);
        if (at != std::string::npos) contentLength = std::stoul(head.substr(at + std::string(key).size()));
      }
      request.Body = data.substr(headerEnd + 4);
      while (request.Body.size() < contentLength)
        if (!readSome(request.Body)) break;
      {
        std::lock_guard lock(FLock);
        FRequests.push_back(request);
      }
      const THttpResponse response = FHandler(request);
      if (response.Silent) {
        std::string ignored;
        while (readSome(ignored)) {
        }
      } else {
        std::string head = "HTTP/1.1 " + std::to_string(response.Status) + " Test\r\n";
        if (!response.NoLength) head += "Content-Length: " + std::to_string(response.Body.size()) + "\r\n";
        for (const std::string& line : response.Headers) head += line + "\r\n";
        head += "Connection: close\r\n\r\n";
        const std::string body = response.Body.substr(0, std::min(response.CutAfter, response.Body.size()));
        bool sent = SSL_write(ssl, head.data(), static_cast<int>(head.size())) > 0;
        if (response.Trickle.count() == 0) {
          for (size_t at = 0; sent && at < body.size() && !FStop; at += 1 << 20) {
            const size_t n = std::min<size_t>(body.size() - at, 1 << 20);
            sent = SSL_write(ssl, body.data() + at, static_cast<int>(n)) > 0;
          }
        } else {
          for (size_t at = 0; sent && at < body.size() && !FStop; ++at) {
            std::this_thread::sleep_for(response.Trickle);
            sent = SSL_write(ssl, body.data() + at, 1) > 0;
          }
        }
        // A cut transfer ends without the closing handshake, as a dropped
        // connection does.
        if (response.CutAfter >= response.Body.size()) SSL_shutdown(ssl);
      }
    }
  }
  SSL_free(ssl);
  close(socket);
}

}  // namespace vantorel::test
