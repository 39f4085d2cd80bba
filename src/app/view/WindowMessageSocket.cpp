#include "app/view/WindowMessageSocket.h"

#include <QSocketNotifier>
#include <QStandardPaths>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <system_error>

TWindowMessageSocket::~TWindowMessageSocket() { Stop(); }

bool TWindowMessageSocket::Start() {
  if (FSocket >= 0) return true;
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (runtime.isEmpty()) return false;
  const std::filesystem::path path =
      std::filesystem::path(runtime.toStdString()) / ("vantorel-" + std::to_string(::getpid()) + ".socket");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  ::unlink(path.c_str());
  // Armed before the socket's file exists: a termination signal that comes
  // the moment after it appears still takes it away.
  FRemoval.emplace(path);
  if (!FRemoval->Armed()) {
    FRemoval.reset();
    ::close(fd);
    return false;
  }
  // Only the user may send: the socket is made without any access for
  // others, then its mode is set to the owner's alone.
  const mode_t previous = ::umask(0077);
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  ::umask(previous);
  if (bound != 0 || ::chmod(path.c_str(), 0600) != 0) {
    ::close(fd);
    ::unlink(path.c_str());
    FRemoval.reset();
    return false;
  }
  FSocket = fd;
  FPath = path;
  FNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, [this] { Ready(); });
  return true;
}

void TWindowMessageSocket::Stop() {
  if (FNotifier) delete FNotifier.data();
  if (FSocket >= 0) {
    ::close(FSocket);
    FSocket = -1;
    std::error_code ec;
    std::filesystem::remove(FPath, ec);
    FRemoval.reset();
    FPath.clear();
  }
}

void TWindowMessageSocket::Ready() {
  // Each datagram is one command: its number as text ("16" or "17"); a
  // sender of another user is turned away by the socket's mode already.
  char buffer[64];
  for (;;) {
    const ssize_t got = ::recv(FSocket, buffer, sizeof(buffer) - 1, 0);
    if (got < 0) break;
    buffer[got] = 0;
    std::string text(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    if (text == std::to_string(UpdateImage))
      emit MessageArrived(UpdateImage);
    else if (text == std::to_string(Repaint))
      emit MessageArrived(Repaint);
  }
}
