#pragma once
// The socket other processes of the same user send the window's two
// commands to: a datagram socket in the user's runtime folder, named after
// the process, that only its owner may write to. Each datagram carrying a
// known command becomes one MessageArrived.

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/TerminationSignals.h"

class QSocketNotifier;

class TWindowMessageSocket : public QObject {
  Q_OBJECT

public:
  // The commands: 16 recomputes, 17 repaints as a pass's end does.
  static constexpr int32_t UpdateImage = 16;
  static constexpr int32_t Repaint = 17;

  TWindowMessageSocket() = default;
  ~TWindowMessageSocket() override;
  TWindowMessageSocket(const TWindowMessageSocket&) = delete;
  TWindowMessageSocket& operator=(const TWindowMessageSocket&) = delete;

  // Listens (user-only); false when the socket cannot be made. Listening
  // already counts as made.
  bool Start();
  // Closes the socket and removes its file; nothing when not listening.
  void Stop();
  // Empty while not listening.
  std::filesystem::path Path() const { return FPath; }

signals:
  void MessageArrived(int32_t message);

private:
  void Ready();

  int FSocket = -1;
  QPointer<QSocketNotifier> FNotifier;
  std::filesystem::path FPath;
  std::optional<TRemovedOnTermination> FRemoval;
};
