#pragma once
// The about box: a picture of the program's own making on top, the text the
// main window's About command writes below it; any click closes it. And the
// separate image window, the frame the main window moves its image view
// into while "Separate image window" is on, a window of the main window
// that stays above it; it tells the window when the user closed it and
// when it came to rest after a move or resize.

#include <QDialog>
#include <QImage>
#include <QWidget>

class QLabel;
class QTimer;

class TVantorelAboutForm : public QDialog {
public:
  explicit TVantorelAboutForm(QWidget* parent = nullptr);

  QLabel* Image1 = nullptr;
  QLabel* AboutLabel = nullptr;

  void FormClick() { close(); }
  void Image1Click() { close(); }

protected:
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The about box's 801 x 255 picture: the hue circle of the program's
// colour wheel unrolled into bands over a dark ground, lightness rising to
// the top, with the program's name. Drawn, not stored, so it needs no file.
QImage MakeAboutPicture();

class TVantorelImageWindowForm : public QWidget {
  Q_OBJECT

public:
  explicit TVantorelImageWindowForm(QWidget* parent = nullptr);

signals:
  // The window was hidden once the program had started.
  void Hidden();
  // A move or resize ended: the window kept still a moment.
  void Settled();

protected:
  void hideEvent(QHideEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  // A move or resize counts as ended once the window kept still a moment.
  QTimer* FSettle = nullptr;
};
