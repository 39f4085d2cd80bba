#pragma once
// While the program works at something the user must wait for (a photo
// being opened), its windows say so and keep still: the busy cursor shows
// over them, they go on painting, and no press, move, key, wheel or drop
// reaches them, so that nothing a hand does meanwhile is taken as an edit of
// what is about to be replaced. A question or box shown meanwhile (a modal
// window) still gets its input. A window closed meanwhile closes once the
// work is over.

#include <QObject>
#include <QPointer>

#include <vector>

class QWidget;

class TBusyWindows : public QObject {
public:
  TBusyWindows();
  // Input that arrived while the program was busy and is still waiting in
  // the queue is dropped as well; then the windows closed meanwhile close.
  ~TBusyWindows() override;
  TBusyWindows(const TBusyWindows&) = delete;
  TBusyWindows& operator=(const TBusyWindows&) = delete;

  // While the returned guard lives the user is asked something: the usual
  // cursor shows over the question.
  class TAsking {
  public:
    TAsking();
    ~TAsking();
    TAsking(const TAsking&) = delete;
    TAsking& operator=(const TAsking&) = delete;
  };

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  std::vector<QPointer<QWidget>> FCloseAsked;
};
