#include "app/dialogs/VantorelAboutForm.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include <cmath>

#include "app/document/Texts.h"
#include "app/document/ProgramFlags.h"
#include "platform/PlatformMessages.h"

QImage MakeAboutPicture() {
  constexpr int W = 801, H = 255;
  QImage image(W, H, QImage::Format_RGB32);
  for (int y = 0; y < H; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    // Lightness rises towards the top; the lower third fades to black.
    const double l = std::pow(1.0 - double(y) / H, 1.6);
    for (int x = 0; x < W; ++x) {
      const double hue = 6.0 * x / W;
      const int sector = int(hue) % 6;
      const double f = hue - std::floor(hue);
      double r = 0, g = 0, b = 0;
      switch (sector) {
        case 0:
          r = 1, g = f;
          break;
        case 1:
          r = 1 - f, g = 1;
          break;
        case 2:
          g = 1, b = f;
          break;
        case 3:
          g = 1 - f, b = 1;
          break;
        case 4:
          r = f, b = 1;
          break;
        default:
          r = 1, b = 1 - f;
          break;
      }
      // Bands of 3D-LUT-like steps: the hue quantised as a coarse LUT would.
      const double band = (int(x / 25) % 2 == 0) ? 1.0 : 0.85;
      row[x] = qRgb(int(255 * r * l * band), int(255 * g * l * band), int(255 * b * l * band));
    }
  }
  QPainter p(&image);
  QFont font("DejaVu Sans");
  font.setPixelSize(72);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(255, 255, 255));
  p.drawText(QRect(0, 60, W, 120), Qt::AlignCenter, "Vantorel");
  return image;
}

TVantorelAboutForm::TVantorelAboutForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Vantorel");
  setFixedSize(801, 630);
  setStyleSheet("background-color: black;");
  Image1 = new QLabel(this);
  Image1->setGeometry(0, 0, 801, 255);
  Image1->setPixmap(QPixmap::fromImage(MakeAboutPicture()));
  Image1->installEventFilter(this);
  AboutLabel = new QLabel(this);
  AboutLabel->setGeometry(16, 265, 769, 355);
  AboutLabel->setStyleSheet("color: white;");
  AboutLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  AboutLabel->setWordWrap(true);
  AboutLabel->installEventFilter(this);
}

void TVantorelAboutForm::mousePressEvent(QMouseEvent*) { FormClick(); }

bool TVantorelAboutForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    if (watched == Image1)
      Image1Click();
    else
      FormClick();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// A window of the main window, as its tool windows are: the window system
// keeps it above the main window while the user works there (a plain
// window of its own would go behind it), and it may still be maximised and
// closed (its close button, Alt+F4: a window system that honours the
// buttons a window asks for gave it neither). It has no minimise button:
// the window system would take the main window down with it.
TVantorelImageWindowForm::TVantorelImageWindowForm(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint) {
  setWindowTitle(QString::fromStdString(Tr("Image window")));
  resize(1137, 750);
  setMinimumSize(200, 200);
  FSettle = new QTimer(this);
  FSettle->setSingleShot(true);
  FSettle->setInterval(300);
  connect(FSettle, &QTimer::timeout, this, [this] {
    if (AppReady) emit Settled();
  });
}

void TVantorelImageWindowForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // During start-up the window's own state is still being set up: a hide
  // then changes no menu state.
  if (!AppReady) return;
  // Minimised by the window system it stays open, in the task bar.
  if (event->spontaneous()) return;
  emit Hidden();
}

void TVantorelImageWindowForm::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  FSettle->start();
}

void TVantorelImageWindowForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FSettle->start();
}
