#pragma once
// The GUI's message boxes: Qt dialogs, shown on the GUI thread only. Boxes
// asked for on other threads reach it through the report queue of
// platform/PlatformMessages.h, which the GUI thread empties from its event loop.

#include "platform/PlatformMessages.h"

class TQtMessageSink : public TMessageSink {
public:
  // Off the GUI thread (only when messaging is not installed) the box is
  // printed to standard error instead: widgets live on the GUI thread.
  bool Show(const TMessageBoxRequest& request) override;
};

// Makes the calling thread the GUI thread, installs the Qt sink, the waker
// that lets the application's event loop show reports queued by workers, and
// the dispatcher of blocking hand-offs. Call once a QApplication exists; the
// application's destruction undoes it.
void InstallQtMessaging();
// Stops queueing, puts the console sink back and prints what is still queued.
void UninstallQtMessaging();
