#include "app/document/UpdateCheck.h"

#include <charconv>
#include <chrono>

#include "io/HTTPThread.h"
#include "platform/PlatformRegistry.h"

double DateTimeNow() {
  // The Unix epoch is day 25569 of that calendar.
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return 25569.0 + std::chrono::duration<double>(since).count() / 86400.0;
}

float UpdateReplyVersion(const std::string& reply) {
  const size_t byteMarker = reply.find('\xF8');
  const size_t utf8Marker = reply.find("\xC3\xB8");
  size_t start = 0;
  if (byteMarker != std::string::npos && (utf8Marker == std::string::npos || byteMarker < utf8Marker))
    start = byteMarker + 1;
  else if (utf8Marker != std::string::npos)
    start = utf8Marker + 2;
  // Leading digits and at most one point; anything else ends the number.
  std::string number;
  bool point = false;
  for (size_t i = start; i < reply.size(); ++i) {
    const char ch = reply[i];
    if (ch >= '0' && ch <= '9') {
      number += ch;
    } else if (ch == '.' && !point) {
      point = true;
      number += ch;
    } else {
      break;
    }
  }
  if (number.empty() || number == ".") return 0.0f;
  // Not the C library's reader: Qt sets the user's locale, whose decimal
  // separator may not be the point.
  double value = 0;
  std::from_chars(number.data(), number.data() + number.size(), value);
  return static_cast<float>(value);
}

std::string UpdateCheckUrl(const std::string& serviceAddress) {
  // The reply decides what the user is told, so it only comes over a
  // checked connection.
  if (serviceAddress.rfind("https://", 0) != 0 || serviceAddress.size() <= 8) return {};
  std::string url = serviceAddress;
  if (url.back() != '/') url += '/';
  return url + "checkupdate.php";
}

namespace {
TUpdateCheckServices DefaultServices() {
  TUpdateCheckServices s;
  s.Get = [](const std::string& url, std::function<void(const std::string&)> reply) {
    HTTPGetAsync(url, std::move(reply));
  };
  s.Now = &DateTimeNow;
  return s;
}
}  // namespace

TUpdateCheckServices& UpdateCheckServices() {
  static TUpdateCheckServices services = DefaultServices();
  return services;
}

void ResetUpdateCheckServices() { UpdateCheckServices() = DefaultServices(); }

std::string UpdateServiceAddress() {
  TRegistry reg;
  if (!reg.OpenKey("Software\\Vantorel", false)) return {};
  return reg.ReadString("UpdateServiceAddress");
}
