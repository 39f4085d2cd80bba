/*
 * Lets the user choose two sets of primaries and white points, from lists or as typed xy numbers,
 * and shows the primaries as dots on a chromaticity chart. The edits hold the working values: a
 * list entry writes into them, typing turns that side's lists to their last entry, and both ways
 * end in UpdateChart, which reads the edits back into the dots. FUpdating marks text the dialog
 * writes itself, so that it is not taken for typing. StoredMatrix and ImageProfile must be set
 * before showing, because FormShow reads them.
 */
#include "app/dialogs/VantorelColorMatrixDlg.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>

#include <cmath>
#include <cstdio>
#include <memory>

#include "app/document/Texts.h"
#include "base/Rounding.h"
#include "colour/CIEObserver.h"
#include "platform/PlatformMessages.h"

namespace {

// Both chart axes run over this range in thousandths, so x and y go from -0.1 to 0.9 and one pixel
// of the 250 covers 4 units.
constexpr int kPlaneMin = -100, kPlaneMax = 900;
constexpr int kChartSize = 250;
// Dot colours of the red, green and blue columns (0x00BBGGRR).
constexpr uint32_t kDotColors[3] = {255, 0x8000, 0xFF0000};

std::unique_ptr<TVantorelColorMatrixDlg> Instance;

class TChartWidget : public QWidget {
public:
  explicit TChartWidget(TVantorelColorMatrixDlg& dlg, QWidget* parent) : QWidget(parent), FDlg(dlg) {
    setEnabled(false);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (!FDlg.ChartBackground.Image().isNull()) p.drawImage(0, 0, FDlg.ChartBackground.Image());
    // Maps thousandths to pixels: with an extent of 250, 0 lands at 100 * 250 / 1000 = 25 and 640
    // at 185. Vertical positions are subtracted from the height because widget y grows downwards.
    const auto px = [&](int32_t v, int extent) { return double(v - kPlaneMin) * extent / (kPlaneMax - kPlaneMin); };
    p.setPen(QColor(128, 128, 128));
    p.drawLine(QPointF(px(0, width()), 0), QPointF(px(0, width()), height()));
    p.drawLine(QPointF(0, height() - px(0, height())), QPointF(width(), height() - px(0, height())));
    for (int row = 0; row < 2; ++row)
      for (int col = 0; col < 3; ++col) {
        const uint32_t c = kDotColors[col];
        p.setBrush(QColor(int(c & 255), int((c >> 8) & 255), int((c >> 16) & 255)));
        p.setPen(row == 0 ? Qt::white : Qt::black);
        const auto& d = FDlg.ChartDots[size_t(row)][size_t(col)];
        p.drawEllipse(QPointF(px(d[0], width()), height() - px(d[1], height())), 4, 4);
      }
  }

private:
  TVantorelColorMatrixDlg& FDlg;
};

// Accepts a comma or a point as the decimal sign, so 0,3127 reads as 0.3127. Empty, half-typed or
// non-finite text counts as 0, so a zero from here may stand for unreadable input.
double EditValue(const QLineEdit* e) {
  bool ok = false;
  const double v = e->text().trimmed().replace(',', '.').toDouble(&ok);
  return ok && std::isfinite(v) ? v : 0.0;
}

}  // namespace

std::string FormatCoordinate(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", v);
  return text;
}

TVantorelColorMatrixDlg::TVantorelColorMatrixDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromStdString(Tr("Create color matrix")));
  // The fields take what their numbers and names need in the window's
  // font; the chart keeps its square beside them.
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(4);
  const char* labels[] = {"Red", "Green", "Blue", "White"};
  const int numberWidth = fontMetrics().horizontalAdvance(QStringLiteral("-0.0000")) + 12;
  for (int side = 0; side < 2; ++side) {
    // The input side takes grid rows 0 to 3 and the output side 5 to 8; row 4 is the gap between
    // them and the buttons stand in row 10.
    const int top = side == 0 ? 0 : 5;
    auto* title = new QLabel(QString::fromStdString(Tr(side == 0 ? "Input primaries" : "Output primaries")), this);
    grid->addWidget(title, top, 0);
    auto* combo = new QComboBox(this);
    combo->setMaxVisibleItems(20);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    grid->addWidget(combo, top, 1, 1, 8);
    (side == 0 ? InputPrimariesComboBox : OutputPrimariesComboBox) = combo;
    grid->addWidget(new QLabel(QStringLiteral("x, y"), this), top + 2, 0);
    for (int k = 0; k < 4; ++k) {
      auto* l = new QLabel(QString::fromStdString(Tr(labels[k])), this);
      grid->addWidget(l, top + 1, 1 + 2 * k, 1, 2);
      for (int c = 0; c < 2; ++c) {
        auto* e = new QLineEdit("0.00", this);
        e->setFixedWidth(numberWidth);
        e->setProperty("tag", side + 1);
        e->installEventFilter(this);
        // Slot 2 * k + c fixes the order that Primaries, White and SetPrimaries count on: green y
        // is k = 1, c = 1, slot 3, and the white takes 6 and 7.
        Edits(side)[size_t(2 * k + c)] = e;
        grid->addWidget(e, top + 2, 1 + 2 * k + c);
        connect(e, &QLineEdit::textChanged, this, [this, side](const QString&) { InputRedXEditChange(side); });
      }
    }
    auto* white = new QComboBox(this);
    white->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    grid->addWidget(white, top + 3, 5, 1, 4, Qt::AlignRight);
    (side == 0 ? InputWhiteComboBox : OutputWhiteComboBox) = white;
  }
  grid->setRowMinimumHeight(4, 8);
  grid->setRowStretch(9, 1);
  auto* ok = new QPushButton(QString::fromStdString(Tr("OK")), this);
  ok->setDefault(true);
  auto* cancel = new QPushButton(QString::fromStdString(Tr("Cancel")), this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addStretch();
  grid->addLayout(buttons, 10, 0, 1, 9);
  XYDisplacementGridBox = new TChartWidget(*this, this);
  XYDisplacementGridBox->setFixedSize(kChartSize, kChartSize);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 8, 8, 8);
  row->addLayout(grid);
  row->addWidget(XYDisplacementGridBox, 0, Qt::AlignTop);
  row->setSizeConstraint(QLayout::SetFixedSize);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // The lists are filled before their signals are connected below, so filling them runs no handler
  // and the edits keep 0.00 until FormShow.
  FormCreate();
  connect(InputPrimariesComboBox, &QComboBox::currentIndexChanged, this,
          [this](int) { InputPrimariesComboBoxChange(0); });
  connect(OutputPrimariesComboBox, &QComboBox::currentIndexChanged, this,
          [this](int) { InputPrimariesComboBoxChange(1); });
  connect(InputWhiteComboBox, &QComboBox::currentIndexChanged, this, [this](int) { InputWhiteComboBoxChange(0); });
  connect(OutputWhiteComboBox, &QComboBox::currentIndexChanged, this, [this](int) { InputWhiteComboBoxChange(1); });
}

void TVantorelColorMatrixDlg::FormCreate() {
  try {
    FUpdating = 1;
    // The order is a contract: index 0 asks the profile, 1 to 4 are cast to TMatrixWhite, and the
    // custom entry has to stay last because InputRedXEditChange selects count() - 1.
    for (const char* w : {"Auto by profile", "D50", "D55", "D60", "D65", "Custom"})
      InputWhiteComboBox->addItem(QString::fromStdString(Tr(w)));
    for (int i = 0; i < InputWhiteComboBox->count(); ++i) OutputWhiteComboBox->addItem(InputWhiteComboBox->itemText(i));
    InputWhiteComboBox->setCurrentIndex(0);
    OutputWhiteComboBox->setCurrentIndex(0);
    FillPrimariesLists();
    InputPrimariesComboBox->setCurrentIndex(0);
    OutputPrimariesComboBox->setCurrentIndex(0);
    FUpdating = 0;
  } catch (const std::exception&) {
    FUpdating = 0;
    PlainMessageBox("Exception in VantorelColorMatrixDlg.FormCreate");
  }
}

void TVantorelColorMatrixDlg::FillPrimariesLists() {
  for (QComboBox* c : {InputPrimariesComboBox, OutputPrimariesComboBox}) {
    const int keep = c->currentIndex();
    // Refilling moves the current index, so without the blocker the change handlers would run and
    // overwrite the edits.
    const QSignalBlocker block(c);
    c->clear();
    for (int i = 0; i < ColorSpaceEntryCount; ++i) {
      const char* name = ColorMatrixSpaces()[size_t(i)].Name;
      c->addItem(QString::fromStdString(i == 0 ? Tr(name) : std::string(name)));
    }
    c->setCurrentIndex(keep >= 0 && keep < c->count() ? keep : 0);
  }
}

TPrimaries TVantorelColorMatrixDlg::Primaries(int side) const {
  const auto& e = Edits(side);
  return {{EditValue(e[0]), EditValue(e[1])}, {EditValue(e[2]), EditValue(e[3])}, {EditValue(e[4]), EditValue(e[5])}};
}

TChromaticity TVantorelColorMatrixDlg::White(int side) const {
  const auto& e = Edits(side);
  return {EditValue(e[6]), EditValue(e[7])};
}

// Callers raise FUpdating first, since each changed text emits textChanged and would otherwise
// switch the lists to custom. The values are rounded to four decimals here, and Primaries later
// reads the rounded ones.
void TVantorelColorMatrixDlg::SetPrimaries(int side, const TPrimaries& p) {
  auto& e = Edits(side);
  const double v[6] = {p.Red.x, p.Red.y, p.Green.x, p.Green.y, p.Blue.x, p.Blue.y};
  for (int i = 0; i < 6; ++i) e[size_t(i)]->setText(QString::fromStdString(FormatCoordinate(v[i])));
}

void TVantorelColorMatrixDlg::FormShow() {
  try {
    if (ChartBackground.Width() == 0) {
      const int w = XYDisplacementGridBox->width(), h = XYDisplacementGridBox->height();
      // The limits are the dots' own range, 0.9 and -0.1, so background and dots line up.
      const TImage32Holder chart =
          DrawChromaticityChart(w, h, kPlaneMax / 1000.0, kPlaneMin / 1000.0, kPlaneMax / 1000.0, kPlaneMin / 1000.0);
      if (chart.I.Data) {
        ChartBackground = TBitmap(w, h, pf32bit);
        for (int y = 0; y < h; ++y) {
          auto* row = reinterpret_cast<uint32_t*>(ChartBackground.ScanLine(y));
          for (int x = 0; x < w; ++x) row[x] = chart.I.Data[size_t(y) * size_t(w) + size_t(x)] | 0xFF000000u;
        }
      }
    }
    // The output side goes first because recovering the input primaries from the matrix needs the
    // output primaries and white.
    InputPrimariesComboBoxChange(1);
    bool isZero = true;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) isZero = isZero && StoredMatrix.At(r, c) == 0;
    // With a zero or identity matrix the input side takes its list's current entry; another matrix
    // is solved back into input primaries, shown under the custom entry. If that fails, the input
    // edits stay as they were.
    if (isZero || IsIdentityMatrix(StoredMatrix)) {
      InputPrimariesComboBoxChange(0);
    } else {
      TChromaticity w = White(1);
      const int wi = OutputWhiteComboBox->currentIndex();
      // A named white comes straight from MatrixWhitePoint instead of the four decimals in the
      // edits; the profile and custom choices use the edits.
      if (wi >= 1 && wi <= 4) w = MatrixWhitePoint(static_cast<TMatrixWhite>(wi), w);
      // Turning a chromaticity into XYZ divides by y, so a y of 0, as unreadable text gives, is
      // replaced by daylight at 6504 K.
      if (!(w.y > 0)) w = DaylightWhite(6504);
      TPrimaries in{};
      if (PrimariesFromMatrix(Primaries(1), w, StoredMatrix, in)) {
        ++FUpdating;
        SetPrimaries(0, in);
        InputPrimariesComboBox->setCurrentIndex(ColorSpaceCustomEntry);
        --FUpdating;
        UpdateChart();
      }
    }
  } catch (const std::exception&) {
    PlainMessageBox("Exception in VantorelColorMatrixDlg.InputPrimariesComboBoxChange");
  }
}

void TVantorelColorMatrixDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, for instance on restoring a minimised
  // window; refilling then would discard what the user typed.
  if (!event->spontaneous()) FormShow();
}

void TVantorelColorMatrixDlg::InputPrimariesComboBoxChange(int side) {
  try {
    QComboBox* combo = side == 0 ? InputPrimariesComboBox : OutputPrimariesComboBox;
    QComboBox* white = side == 0 ? InputWhiteComboBox : OutputWhiteComboBox;
    const int index = combo->currentIndex();
    if (index < 0 || index >= ColorSpaceEntryCount) return;
    const TColorSpaceEntry& entry = ColorMatrixSpaces()[size_t(index)];
    TPrimaries p = entry.Primaries;
    if (entry.FromProfile) {
      TChromaticity w{};
      if (!ImageProfile || !ImageProfile(p, w)) p = ColorMatrixSpaces()[1].Primaries;
    } else if (!entry.HasPrimaries) {
      // An entry without primaries leaves the edits alone. This handler does not test FUpdating,
      // so this return is what protects the values when code selects such an entry.
      return;
    }
    ++FUpdating;
    SetPrimaries(side, p);
    if (entry.White != TMatrixWhite::Custom) white->setCurrentIndex(static_cast<int>(entry.White));
    --FUpdating;
    // Called directly because setCurrentIndex emits nothing when the index stays the same, and
    // index 0 must fetch the profile's white anew.
    InputWhiteComboBoxChange(side);
    UpdateChart();
  } catch (const std::exception&) {
    FUpdating = 0;
    PlainMessageBox("Exception in VantorelColorMatrixDlg.InputPrimariesComboBoxChange");
  }
}

void TVantorelColorMatrixDlg::InputWhiteComboBoxChange(int side) {
  QComboBox* white = side == 0 ? InputWhiteComboBox : OutputWhiteComboBox;
  const int index = white->currentIndex();
  try {
    if (index < 0 || index > 4) return;
    TChromaticity w{};
    if (index == 0) {
      TPrimaries p{};
      if (!ImageProfile || !ImageProfile(p, w)) w = DaylightWhite(6504);
    } else {
      w = MatrixWhitePoint(static_cast<TMatrixWhite>(index), w);
    }
    ++FUpdating;
    Edits(side)[6]->setText(QString::fromStdString(FormatCoordinate(w.x)));
    Edits(side)[7]->setText(QString::fromStdString(FormatCoordinate(w.y)));
    --FUpdating;
  } catch (const std::exception&) {
    FUpdating = 0;
    PlainMessageBox("Exception in InputWhiteComboBoxChange: " + std::to_string(index));
  }
}

void TVantorelColorMatrixDlg::InputRedXEditChange(int side) {
  // Zero means the user typed or stepped a value, so neither named choice on this side holds any
  // more, even if only the white was edited.
  if (FUpdating == 0) {
    QComboBox* combo = side == 0 ? InputPrimariesComboBox : OutputPrimariesComboBox;
    QComboBox* white = side == 0 ? InputWhiteComboBox : OutputWhiteComboBox;
    ++FUpdating;
    combo->setCurrentIndex(combo->count() - 1);
    white->setCurrentIndex(white->count() - 1);
    --FUpdating;
  }
  UpdateChart();
}

void TVantorelColorMatrixDlg::UpdateChart() {
  for (int row = 0; row < 2; ++row) {
    const TPrimaries p = Primaries(row);
    const TChromaticity c[3] = {p.Red, p.Green, p.Blue};
    for (int k = 0; k < 3; ++k) {
      // Dots are whole thousandths: 0.3127 becomes 313. The whites get no dot.
      ChartDots[size_t(row)][size_t(k)][0] = RoundHalfEven<int32_t>(1000 * c[k].x);
      ChartDots[size_t(row)][size_t(k)][1] = RoundHalfEven<int32_t>(1000 * c[k].y);
    }
  }
  XYDisplacementGridBox->update();
}

void TVantorelColorMatrixDlg::EditStep(QLineEdit* edit, int direction) {
  // One step from 0.3127 gives 0.3132 or 0.3122. FUpdating is not raised, so a step counts as
  // typing; nothing limits the value, which can go below 0.
  const double v = EditValue(edit) + 0.0005 * direction;
  edit->setText(QString::fromStdString(FormatCoordinate(v)));
}

bool TVantorelColorMatrixDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (edit && (key == Qt::Key_Up || key == Qt::Key_Down)) {
      EditStep(edit, key == Qt::Key_Up ? 1 : -1);
      // Returning true keeps the arrow key from the line edit; other keys go on to it.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

TVantorelColorMatrixDlg& VantorelColorMatrixDlg() {
  // Built on first use and kept, so the list choices last from one opening to the next; without a
  // parent, Instance is the sole owner.
  if (!Instance) Instance = std::make_unique<TVantorelColorMatrixDlg>(nullptr);
  return *Instance;
}

// Ends the life of any reference VantorelColorMatrixDlg handed out; the next call builds a fresh
// dialog. It has to run while QApplication still exists, as widgets cannot outlive it.
void FreeColorMatrixDlg() { Instance.reset(); }
