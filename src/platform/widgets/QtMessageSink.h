#pragma once
// The GUI's message boxes: Qt dialogs, shown on the GUI thread.

#include "platform/PlatformMessages.h"

class TQtMessageSink : public TMessageSink {
public:
  bool Show(const TMessageBoxRequest& request) override;
};

// Installs the Qt sink and a dispatcher that runs worker hand-offs on the
// GUI thread through the Qt event loop. Call once a QApplication exists.
void InstallQtMessaging();
