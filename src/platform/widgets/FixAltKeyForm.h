#pragma once
// The form base class of dialogs that show keyboard cues (underlined
// mnemonics): when the cue state changes, as it does when Alt is pressed or
// released, the whole form repaints so that no control keeps stale
// underlines. Also the helper that lets the GUI thread handle its waiting
// events in the middle of a long operation.

#include <QWidget>

// No Q_OBJECT of its own: it adds no signals or slots, and derived forms
// declare theirs.
class TFixAltKeyForm : public QWidget {
public:
  explicit TFixAltKeyForm(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Dialog);

protected:
  bool event(QEvent* event) override;
};

// Lets the GUI thread handle every waiting event, then returns.
void ProcessPendingMessages();

// Feeds the key-state table (platform/PlatformKeys.h) from the application's
// key events: Shift, Ctrl, Alt and space as the GUI thread takes them from
// its queue; everything is released when the application loses focus.
// Call once a QApplication exists.
void InstallKeyStateFeeder();
